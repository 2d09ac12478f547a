// Sleeping on and waking a 32-bit word (the kernel's futex), and short bounded spins before a
// sleep. The word is an atomic: whoever changes it before a wake-up publishes with it.
#pragma once

#include <atomic>

#include "Base/Rtl/Types.h"

// Wakes up to count threads sleeping on word.
void ExeFutexWake(std::atomic<u32>* word, u32 count);
// Sleeps until *word no longer holds expected or timeoutMs has passed (EXE_WAIT_INFINITE:
// no limit); true when it changed.
bool ExeFutexWaitWhileEqual(std::atomic<u32>* word, u32 expected, u32 timeoutMs);
// Spins while *word holds expected, for at most spinNs nanoseconds; true when it changed.
bool ExeSpinWhileEqual(const std::atomic<u32>* word, u32 expected, u32 spinNs);
