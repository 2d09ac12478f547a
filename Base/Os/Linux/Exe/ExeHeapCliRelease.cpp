// The heap back end over the C library's heap. It keeps no record of its blocks, so the
// out-of-memory and leak reports have nothing to list; the report writer stays in place
// for a back end that does record blocks.
#include <malloc.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemTest.h"

namespace {

std::atomic<u32> s_outOfMemory{0};
std::atomic<u32> s_leakReportOff{0};

struct HeapReport {
    FILE* file = nullptr;
    bool prompt = false;
    const char* fileName = nullptr;
};

// Called once per live block. The C library back end walks nothing; a recording back end
// would call this with every block.
[[maybe_unused]] void ReportVisit(HeapReport* report, const void* addr, size_t size, const char* file,
                                  int line) {
    if (!report->file) {
        report->file = std::fopen(report->fileName, "wb");
        if (!report->file) {
            LogMsg(2, "Unable to create file '%s' (%u)", report->fileName, (unsigned)errno);
            return;
        }
    }
    std::fprintf(report->file, "offset %p size %u %s:%d\r\n", addr, (unsigned)size, file ? file : "", line);
}

void HeapWalk(HeapReport* /*report*/) {}

struct LeakReporter {
    ~LeakReporter() {
        if (s_leakReportOff.load())
            return;
        HeapReport report;
        report.prompt = true;
        report.fileName = "MemLeak.log";
        HeapWalk(&report);
        if (report.file)
            std::fclose(report.file);
    }
};
// Destroyed after the program's other static objects (initialised first, destroyed last).
[[gnu::init_priority(101)]] LeakReporter s_leakReporter;

// The tests' allocation-failure hook: off until a test arms it.
std::atomic<bool> s_failHookOn{false};
std::atomic<u64> s_allocations{0};
std::atomic<u64> s_failAt{0};
thread_local u64 t_allocations = 0;

// Whether this allocation is the one the test wants to fail.
bool FailForTest() {
    if (!s_failHookOn.load(std::memory_order_relaxed))
        return false;
    ++t_allocations;
    const u64 n = s_allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    return n == s_failAt.load(std::memory_order_relaxed);
}

void* HeapAllocate(size_t bytes, u32 flags, const char* file, int line) {
    void* block = FailForTest() ? nullptr : std::malloc(bytes ? bytes : 1);
    if (!block)
        MemOutOfMemory(file, line);
    if (flags & MEM_FLAG_ZERO)
        std::memset(block, 0, bytes);
    return block;
}

}  // namespace

void* MemAlloc(size_t bytes, u32 flags, const char* file, int line) {
    ASSERTMSG(bytes < MAX_ALLOC, "bytes < MAX_ALLOC");
    return HeapAllocate(bytes, flags, file, line);
}

void* MemRealloc(void* block, size_t bytes, u32 flags, const char* file, int line) {
    ASSERTMSG(bytes < MAX_ALLOC, "bytes < MAX_ALLOC");
    if (!block)
        return MemAlloc(bytes, flags, file, line);
    if (flags & MEM_FLAG_IN_PLACE) {
        // The C library has no expand-in-place; a block that is already large enough stays.
        return malloc_usable_size(block) >= bytes ? block : nullptr;
    }
    void* moved = FailForTest() ? nullptr : std::realloc(block, bytes ? bytes : 1);
    if (!moved)
        MemOutOfMemory(file, line);
    return moved;
}

void MemFree(void* block) {
    std::free(block);
}

size_t MemSize(const void* block) {
    return malloc_usable_size(const_cast<void*>(block));
}

void MemOutOfMemory(const char* file, int line) {
    if (s_outOfMemory.exchange(1)) {
        // Another thread is writing the report and will end the process.
        for (;;)
            pause();
    }
    HeapReport report;
    report.fileName = "MemErr.log";
    HeapWalk(&report);
    if (report.file)
        std::fclose(report.file);
    ErrAssert("Out of memory", file, line);
}

void MemGetStatus(MemStatus* status) {
    struct sysinfo info {};
    std::memset(status, 0, sizeof(*status));
    if (sysinfo(&info) != 0)
        return;
    const u64 unit = info.mem_unit ? info.mem_unit : 1;
    const u64 total = info.totalram * unit;
    const u64 avail = (info.freeram + info.bufferram) * unit;
    status->totalPhysMb = (u32)(total >> 20);
    status->availPhysMb = (u32)(avail >> 20);
    status->totalPageFileMb = (u32)(((u64)info.totalswap * unit + total) >> 20);
    status->availPageFileMb = (u32)(((u64)info.freeswap * unit + avail) >> 20);
    status->totalVirtualMb = (u32)((u64)1 << (47 - 20));
    status->availVirtualMb = status->totalVirtualMb;
    status->memoryLoad = total ? (u32)(100 - avail * 100 / total) : 0;
}

void MemDisableLeakReport() {
    s_leakReportOff.store(1);
}

void MemTestFailAllocation(u64 failAt) {
    s_allocations.store(0, std::memory_order_relaxed);
    s_failAt.store(failAt, std::memory_order_relaxed);
    s_failHookOn.store(true, std::memory_order_seq_cst);
}

u64 MemTestAllocationCount() {
    return s_allocations.load(std::memory_order_relaxed);
}

u64 MemTestThreadAllocationCount() {
    return t_allocations;
}
