// Replays a fuzzer's seed corpus and a fixed set of generated inputs through its entry
// point, so that builds without libFuzzer still exercise every parser of outside data.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs the linked fuzz entry point without a fuzzing engine. Each path on the command line is
// walked first: a file goes through the entry point at once and its bytes are kept as a seed.
// After that come 2000 generated inputs, which draw on those seeds, so the walk has to finish
// before they start. Results are not inspected here; an input fails by ending the process, and
// reaching the end returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

void RunPath(const std::string& path, std::vector<std::vector<uint8_t>>* seeds) {
    struct stat st{};
    // A path that cannot be examined is skipped silently and adds nothing to the seed count
    // printed at the end.
    if (stat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (!dir)
            return;
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                RunPath(path + "/" + name, seeds);
        }
        closedir(dir);
        return;
    }
    RunFile(path);
    std::ifstream in(path, std::ios::binary);
    seeds->emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i)
        RunPath(argv[i], &seeds);

    // Generated inputs: random buffers, and each seed with bytes flipped and cut short.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    // Xorshift from a fixed non-zero start, so each run draws the same sequence; a state of zero
    // would stay zero forever.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<uint8_t> buf;
    for (int round = 0; round < 2000; ++round) {
        // Odd rounds mutate a seed and even rounds are random bytes; without seeds every round is
        // random.
        if (!seeds.empty() && (round & 1)) {
            buf = seeds[next() % seeds.size()];
            if (!buf.empty()) {
                for (int flips = 1 + (int)(next() % 4); flips > 0; --flips)
                    buf[next() % buf.size()] ^= (uint8_t)(1u << (next() % 8));
                // The remainder is below the current size, so this only shortens: 10 bytes become
                // 0 to 9.
                if (next() % 4 == 0)
                    buf.resize(next() % buf.size());
            }
        } else {
            buf.resize(next() % 512);
            for (auto& b : buf)
                b = (uint8_t)next();
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("replayed %zu seed files and 2000 generated inputs\n", seeds.size());
    return 0;
}
