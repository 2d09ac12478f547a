// The compressor and decoder against zlib (raw deflate level 6 and inflate), and the decoder
// against libdeflate's whole-buffer decoder of the same level-6 streams, on one corpus:
// the benchmark program itself, C++ headers as text, random bytes and a long run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libdeflate.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Base/Compress/CmpApi.h"

namespace {

using Bytes = std::vector<u8>;

// Reads the whole file before cutting it to the limit, so the limit bounds the result and not the
// memory used on the way. A file that can't be opened gives an empty vector.
Bytes ReadAll(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() > limit)
        b.resize(limit);
    return b;
}

// Joins the directory's files into one text of at most limit bytes. The result is shorter when the
// files run out first, and empty when the directory can't be opened.
Bytes Headers(size_t limit) {
    Bytes out;
    const char* dir = "/usr/include/c++/12/bits";
    if (DIR* d = opendir(dir)) {
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
        // readdir promises no order; sorting keeps the joined text, and so the ratios, the same
        // from run to run on the same headers.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            Bytes f = ReadAll(std::string(dir) + "/" + n, limit);
            out.insert(out.end(), f.begin(), f.end());
            if (out.size() >= limit)
                break;
        }
    }
    // The last file added may overshoot the limit, since each is read with the full limit and not
    // with what is left of it.
    out.resize(std::min(out.size(), limit));
    return out;
}

// The push order is what the benchmark argument selects by: argument n is files[n - 1].
struct Corpus {
    std::vector<Bytes> files;
    size_t total = 0;
    Corpus() {
        files.push_back(ReadAll("/proc/self/exe", 4 << 20));
        files.push_back(Headers(2 << 20));
        // The fixed seed gives the same bytes on every run, so packed sizes can be compared
        // between runs.
        std::mt19937 rng(1);
        Bytes r(256 << 10);
        for (u8& x : r)
            x = u8(rng());
        files.push_back(r);
        files.push_back(Bytes(1 << 20, 'a'));
        for (const Bytes& f : files)
            total += f.size();
    }
};

// Built on the first call and kept until exit, so the pointers Files hands out stay valid.
const Corpus& GetCorpus() {
    static Corpus s_corpus;
    return s_corpus;
}

Bytes Ours(const Bytes& src) {
    Bytes out(src.size());
    u32 bytes = 0;
    CmpCompress(out.data(), &bytes, src.data(), u32(src.size()), nullptr, 0, 0);
    out.resize(bytes);
    return out;
}

// The negative window bits (-15) select raw deflate with a 32 KiB window and no zlib header or
// checksum. ZlibInflate and the libdeflate decoder both expect that form.
Bytes Zlib(const Bytes& src) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for these settings, so the single Z_FINISH call below
    // has room to write the whole stream.
    Bytes out(deflateBound(&z, src.size()));
    z.next_in = const_cast<u8*>(src.data());
    z.avail_in = uInt(src.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The caller sizes out to the original length beforehand. Only Z_STREAM_END counts as success, so
// a truncated stream or too small a buffer returns false.
bool ZlibInflate(const Bytes& packed, Bytes* out) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<u8*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

// The files a run covers: argument 0 the whole corpus, n its n-th file alone.
std::vector<const Bytes*> Files(const benchmark::State& state) {
    std::vector<const Bytes*> out;
    const Corpus& c = GetCorpus();
    for (size_t i = 0; i < c.files.size(); ++i)
        if (state.range(0) == 0 || size_t(state.range(0)) == i + 1)
            out.push_back(&c.files[i]);
    return out;
}

// Runs fn over each file again just to sum the packed sizes; callers do this after their timed
// loop, so it costs no measured time.
size_t TotalSize(const std::vector<const Bytes*>& files, Bytes (*fn)(const Bytes&)) {
    size_t n = 0;
    for (const Bytes* f : files)
        n += fn(*f).size();
    return n;
}

// Throughput counts unpacked bytes for compression and decompression alike, so the rates compare
// directly. For 1000 bytes packed to 300 where zlib needs 250, ratio is 0.3 and vsZlib 1.2; above
// 1 means larger than zlib's.
void Counters(benchmark::State& state, const std::vector<const Bytes*>& files, size_t packed,
              size_t peerPacked) {
    size_t total = 0;
    for (const Bytes* f : files)
        total += f->size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.counters["packed"] = double(packed);
    state.counters["ratio"] = double(packed) / double(total);
    state.counters["vsZlib"] = double(packed) / double(peerPacked);
}

void BM_CompressOurs(benchmark::State& state) {
    auto files = Files(state);
    for (auto _ : state)
        for (const Bytes* f : files)
            benchmark::DoNotOptimize(Ours(*f).size());
    Counters(state, files, TotalSize(files, Ours), TotalSize(files, Zlib));
}

void BM_CompressZlib(benchmark::State& state) {
    auto files = Files(state);
    for (auto _ : state)
        for (const Bytes* f : files)
            benchmark::DoNotOptimize(Zlib(*f).size());
    size_t z = TotalSize(files, Zlib);
    // zlib is its own peer here, so vsZlib reads 1.
    Counters(state, files, z, z);
}

// Packing and output allocation happen before the loop, so only decoding into reused buffers is
// timed.
void BM_DecompressOurs(benchmark::State& state) {
    auto files = Files(state);
    std::vector<Bytes> packed, out;
    for (const Bytes* f : files) {
        packed.push_back(Ours(*f));
        out.emplace_back(f->size());
    }
    for (auto _ : state)
        for (size_t i = 0; i < packed.size(); ++i)
            if (!CmpDecompress(out[i].data(), u32(out[i].size()), packed[i].data(), u32(packed[i].size()),
                               nullptr, 0))
                state.SkipWithError("corrupt");
    // Compared once after timing, against what the last iteration left in the buffers.
    for (size_t i = 0; i < packed.size(); ++i)
        if (out[i] != *files[i])
            state.SkipWithError("mismatch");
    Counters(state, files, TotalSize(files, Ours), TotalSize(files, Zlib));
}

void BM_DecompressZlib(benchmark::State& state) {
    auto files = Files(state);
    std::vector<Bytes> packed, out;
    for (const Bytes* f : files) {
        packed.push_back(Zlib(*f));
        out.emplace_back(f->size());
    }
    for (auto _ : state)
        for (size_t i = 0; i < packed.size(); ++i)
            if (!ZlibInflate(packed[i], &out[i]))
                state.SkipWithError("corrupt");
    size_t z = TotalSize(files, Zlib);
    Counters(state, files, z, z);
}

void BM_DecompressLibdeflate(benchmark::State& state) {
    auto files = Files(state);
    std::vector<Bytes> packed, out;
    for (const Bytes* f : files) {
        packed.push_back(Zlib(*f));
        out.emplace_back(f->size());
    }
    // One decompressor serves every iteration, so its allocation is not timed, whereas ZlibInflate
    // sets up and frees its state on each call.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    // With a null actual-size pointer, libdeflate reports success only if the stream fills the
    // output buffer exactly.
    for (auto _ : state)
        for (size_t i = 0; i < packed.size(); ++i)
            if (libdeflate_deflate_decompress(d, packed[i].data(), packed[i].size(), out[i].data(), out[i].size(),
                                              nullptr) != LIBDEFLATE_SUCCESS)
                state.SkipWithError("corrupt");
    libdeflate_free_decompressor(d);
    for (size_t i = 0; i < packed.size(); ++i)
        if (out[i] != *files[i])
            state.SkipWithError("mismatch");
    size_t z = TotalSize(files, Zlib);
    Counters(state, files, z, z);
}

}  // namespace

// Argument 0: the whole corpus; 1 to 4: the binary, the text, the random bytes, the run.
BENCHMARK(BM_DecompressOurs)->Name("Decompress/ours")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
// DenseRange includes both ends, giving five runs. The upper bound has to follow the number of
// corpus files: a larger argument would select none.
BENCHMARK(BM_DecompressZlib)->Name("Decompress/zlib")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressLibdeflate)->Name("Decompress/libdeflate")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressOurs)->Name("Compress/ours")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressZlib)->Name("Compress/zlib")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
