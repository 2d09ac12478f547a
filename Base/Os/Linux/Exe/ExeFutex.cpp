/*
 * Wraps the Linux futex call for sleeping on and waking a 32-bit word, plus a bounded spin to try
 * before sleeping. Both waits re-read the word themselves, so an early return from the kernel does
 * no harm.
 */
#include "Base/Os/Linux/Exe/ExeFutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "Base/Os/Linux/Exe/ExeEvent.h"

// The kernel reads the word as a plain u32, so the atomic must have no extra state.
static_assert(sizeof(std::atomic<u32>) == sizeof(u32) && std::atomic<u32>::is_always_lock_free);

namespace {

u64 NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000000ull + (u64)ts.tv_nsec;
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A relative time-out of ns nanoseconds; ~0 waits without one.
void FutexWaitNs(std::atomic<u32>* word, u32 expected, u64 ns) {
    timespec timeout{(time_t)(ns / 1000000000ull), (long)(ns % 1000000000ull)};
    // The result is ignored because the caller checks word and clock again.
    syscall(SYS_futex, (u32*)word, FUTEX_WAIT_PRIVATE, expected, ns == ~0ull ? nullptr : &timeout, nullptr, 0);
}

}  // namespace

void ExeFutexWake(std::atomic<u32>* word, u32 count) {
    syscall(SYS_futex, (u32*)word, FUTEX_WAKE_PRIVATE, (int)count, nullptr, nullptr, 0);
}

bool ExeFutexWaitWhileEqual(std::atomic<u32>* word, u32 expected, u32 timeoutMs) {
    // An end of 0 marks a wait without limit.
    u64 end = timeoutMs == EXE_WAIT_INFINITE ? 0 : NowNs() + (u64)timeoutMs * 1000000ull;
    while (word->load(std::memory_order_acquire) == expected) {
        u64 left = ~0ull;
        if (end) {
            u64 now = NowNs();
            if (now >= end)
                return false;
            left = end - now;
        }
        // The kernel sleeps only if the word still equals expected, so a change just after the
        // load is not missed.
        FutexWaitNs(word, expected, left);
    }
    return true;
}

bool ExeSpinWhileEqual(const std::atomic<u32>* word, u32 expected, u32 spinNs) {
    if (word->load(std::memory_order_acquire) != expected)
        return true;
    if (!spinNs)
        return false;
    u64 end = NowNs() + spinNs;
    for (;;) {
        // The clock is read once per 64 pauses, so the spin can run slightly past spinNs.
        for (u32 i = 0; i < 64; ++i) {
            CpuRelax();
            if (word->load(std::memory_order_acquire) != expected)
                return true;
        }
        if (NowNs() >= end)
            return false;
    }
}
