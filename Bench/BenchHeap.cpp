/*
 * Counts heap bytes by defining malloc, calloc, realloc and free as wrappers that forward to
 * glibc's __libc_ functions and update atomic counters. Counting never stops: BenchHeapBegin only
 * notes a base and restarts the peak from it, and BenchHeapPeak subtracts that base.
 */
#include "Bench/BenchHeap.h"

#include <malloc.h>

#include <atomic>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> s_inUse{0};
std::atomic<long long> s_peak{0};
std::atomic<long long> s_base{0};

void Added(void* p) {
    if (!p)
        return;
    // fetch_add returns the old total, so the size is added once more. The usable size, which can
    // exceed the request, is what Removed can read back later.
    long long now = s_inUse.fetch_add((long long)malloc_usable_size(p), std::memory_order_relaxed) +
                    (long long)malloc_usable_size(p);
    long long peak = s_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // one.
    while (now > peak && !s_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed))
        ;
}

void Removed(void* p) {
    if (p)
        s_inUse.fetch_sub((long long)malloc_usable_size(p), std::memory_order_relaxed);
}

}  // namespace

extern "C" {
void* malloc(size_t bytes) {
    void* p = __libc_malloc(bytes);
    Added(p);
    return p;
}
void* calloc(size_t n, size_t bytes) {
    void* p = __libc_calloc(n, bytes);
    Added(p);
    return p;
}
void* realloc(void* block, size_t bytes) {
    // Taken off before the call, while the block's size can still be read.
    Removed(block);
    void* p = __libc_realloc(block, bytes);
    // A failed resize leaves the old block allocated, so it is counted again; with 0 bytes a null
    // result counts nothing.
    Added(p ? p : (bytes ? block : nullptr));
    return p;
}
void free(void* block) {
    Removed(block);
    __libc_free(block);
}
}

void BenchHeapBegin() {
    long long now = s_inUse.load();
    s_base = now;
    s_peak = now;
}

size_t BenchHeapPeak() {
    long long peak = s_peak.load() - s_base.load();
    return peak > 0 ? (size_t)peak : 0;
}
