// Writes through the file workers against the same writes made directly with pwrite from
// one thread: the cost of the queue, the hand-over and the wait.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeIo.h"

namespace {

constexpr u32 WRITES_PER_BATCH = 16;

struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/thv-bench-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~BenchFolder() { rmdir(path.c_str()); }
    std::string path;
};

void NoNotify(HExeFile, u32, ExeIoOp*, uintptr_t*) {}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

void QueuedWriteOurs(benchmark::State& state) {
    BenchFolder folder;
    std::string path = folder.path + "/queued";
    u32 block = (u32)state.range(0);
    std::vector<char> data(block, 'q');
    u32 error;
    HExeFile file =
        ExeFileOpen(Wide(path).c_str(), NoNotify, &error, EXE_FILE_OPEN_WRITE, 0, nullptr, nullptr);
    if (!file) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        u32 key = 0;
        for (u32 i = 0; i < WRITES_PER_BATCH; ++i)
            key = ExeFileWrite(file, (u64)i * block, data.data(), block, 0, 0);
        ExeIoWait(file, key, 0xFFFFFFFF);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * WRITES_PER_BATCH * block);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    unlink(path.c_str());
}

void QueuedWritePwrite(benchmark::State& state) {
    BenchFolder folder;
    std::string path = folder.path + "/direct";
    u32 block = (u32)state.range(0);
    std::vector<char> data(block, 'p');
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        for (u32 i = 0; i < WRITES_PER_BATCH; ++i)
            benchmark::DoNotOptimize(pwrite(fd, data.data(), block, (off_t)i * block));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * WRITES_PER_BATCH * block);
    close(fd);
    unlink(path.c_str());
}

}  // namespace

BENCHMARK(QueuedWriteOurs)->Name("QueuedWrite/ours")->Arg(4096)->Arg(1 << 20)->UseRealTime();
BENCHMARK(QueuedWritePwrite)->Name("QueuedWrite/pwrite")->Arg(4096)->Arg(1 << 20)->UseRealTime();
