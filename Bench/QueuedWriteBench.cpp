// Writes through the file workers against the same writes made directly with pwrite from
// one thread: the cost of the queue, the hand-over and the wait.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "Base/Os/Linux/Exe/ExeIo.h"

namespace {

constexpr u32 WRITES_PER_BATCH = 16;

// For each block size both sides write the same bytes from the same memory into the same
// file, which exists in full (written once in blocks of that size, as the runs write it) and
// holds no unwritten changes when a run starts. Neither side pays for growing the file, and
// neither gets a source buffer or file pages that sit worse in the caches than the other's:
// with a buffer and a file each, two copies of the same pwrite loop in one process measured
// several percent apart, either way round.
struct SharedTarget {
    explicit SharedTarget(u32 block) {
        char pattern[] = "/tmp/thv-bench-XXXXXX";
        if (mkdtemp(pattern))
            folder = pattern;
        path = (folder.empty() ? std::string("/tmp") : folder) + "/queued-write";
        data = static_cast<char*>(aligned_alloc(4096, (block + 4095) & ~4095u));
        memset(data, 'q', block);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (u32 i = 0; fd >= 0 && i < WRITES_PER_BATCH; ++i)
            benchmark::DoNotOptimize(pwrite(fd, data, block, (off_t)i * block));
        if (fd >= 0)
            close(fd);
    }
    ~SharedTarget() {
        unlink(path.c_str());
        if (!folder.empty())
            rmdir(folder.c_str());
        free(data);
    }
    // Writes back what the previous run left, so that every run starts from a clean file.
    void Settle() const {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            fdatasync(fd);
            close(fd);
        }
    }
    std::string folder;
    std::string path;
    char* data;
};

const SharedTarget& Target(u32 block) {
    static std::map<u32, std::unique_ptr<SharedTarget>> s_targets;
    std::unique_ptr<SharedTarget>& target = s_targets[block];
    if (!target)
        target = std::make_unique<SharedTarget>(block);
    return *target;
}

void NoNotify(HExeFile, u32, ExeIoOp*, uintptr_t*) {}

void QueuedWriteOurs(benchmark::State& state) {
    u32 block = (u32)state.range(0);
    const SharedTarget& target = Target(block);
    target.Settle();
    std::u16string path(target.path.begin(), target.path.end());
    u32 error;
    HExeFile file = ExeFileOpen(path.c_str(), NoNotify, &error, EXE_FILE_OPEN_WRITE, 0, nullptr, nullptr);
    if (!file) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        u32 key = 0;
        for (u32 i = 0; i < WRITES_PER_BATCH; ++i)
            key = ExeFileWrite(file, (u64)i * block, target.data, block, 0, 0);
        ExeIoWait(file, key, 0xFFFFFFFF);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * WRITES_PER_BATCH * block);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

void QueuedWritePwrite(benchmark::State& state) {
    u32 block = (u32)state.range(0);
    const SharedTarget& target = Target(block);
    target.Settle();
    int fd = open(target.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        for (u32 i = 0; i < WRITES_PER_BATCH; ++i)
            benchmark::DoNotOptimize(pwrite(fd, target.data, block, (off_t)i * block));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * WRITES_PER_BATCH * block);
    close(fd);
}

}  // namespace

BENCHMARK(QueuedWriteOurs)->Name("QueuedWrite/ours")->Arg(4096)->Arg(1 << 20)->UseRealTime();
BENCHMARK(QueuedWritePwrite)->Name("QueuedWrite/pwrite")->Arg(4096)->Arg(1 << 20)->UseRealTime();
