// The hardware self-test of the `stress` option: each frame spends about a given time on a
// deterministic floating-point and memory workload over 4 MiB (8 blocks of 65,536 doubles)
// and reports when a result comes out wrong; and the application name of the platform's
// message boxes.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 EXE_STRESS_BLOCKS = 8;
constexpr u32 EXE_STRESS_BLOCK_DOUBLES = 65536;
constexpr u32 EXE_STRESS_PASSES = 1024;
constexpr u32 EXE_STRESS_ROUNDS = 1024;
constexpr u32 EXE_STRESS_MIN_ITERATIONS = 10;

// 1 while every result so far was right; 0 once one was wrong (then on every later call).
u32 ExeStressTest(u32 budgetMs);
// The state a block reaches at the end of the pass under exact double arithmetic.
u32 ExeStressExpected(u32 pass);

// Tests: the state of the test, and a way to damage one element.
struct ExeStressInfo {
    bool allocated;
    u32 blockIndex;
    u32 pass;  // 1,024 or more: the blocks are filled next
    u32 blockState[EXE_STRESS_BLOCKS];
    u32 failed;
    u32 totalIterations;
    u32 totalMs;
    u32 lastIterations;  // run by the last call
};
void ExeStressGetInfo(ExeStressInfo* info);
void ExeStressCorruptForTest(u32 block, u32 element, double value);
void ExeStressSetTotalsForTest(u32 totalIterations, u32 totalMs);

void ExeSetAppName(const char* name);
const char* ExeGetAppName();
// Tells the user that the hardware may be faulty and ends the process with exit code 1.
[[noreturn]] void ExeHardwareFailure();
