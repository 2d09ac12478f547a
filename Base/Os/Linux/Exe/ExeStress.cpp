/*
 * Tests the processor and memory by running a deterministic mix of integer and floating-point work
 * over a large buffer and comparing the result with a table computed at run time. Each call of
 * ExeStressTest does a slice of steps sized to a time budget, and the shared state carries the
 * position on to the next call. A mismatch is remembered for good, and every later test then
 * reports failure at once. ExeHardwareFailure, which tells the user and ends the process, is left
 * for the caller to invoke.
 */
#include "Base/Os/Linux/Exe/ExeStress.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

namespace {

constexpr u32 STRESS_BUFFER_BYTES = EXE_STRESS_BLOCKS * EXE_STRESS_BLOCK_DOUBLES * sizeof(double);
// Any pass number at or beyond EXE_STRESS_PASSES makes Step refill the blocks, so this start value
// and the end of the last pass take the same path.
constexpr u32 STRESS_NEEDS_FILL = 0xFFFFFFFFu;
constexpr u32 APP_NAME_CHARS = 256;
constexpr u32 FAILURE_CHARS = 512;

// One instance serves the process and nothing locks it, so calls that use it must not overlap.
struct StressState {
    double* buffer = nullptr;
    bool unavailable = false;
    u32 blockIndex = 0;
    u32 pass = STRESS_NEEDS_FILL;
    u32 blockState[EXE_STRESS_BLOCKS] = {};
    u32 failed = 0;
    u32 totalIterations = 0;
    u32 totalMs = 0;
    u32 lastIterations = 0;
};
StressState s_stress;
char s_appName[APP_NAME_CHARS] = "The application";

// Takes the sign, the exponent and the top 20 fraction bits, so 1.0 gives 0x3FF00000.
u32 Hi(double x) {
    u64 bits;
    std::memcpy(&bits, &x, 8);
    return (u32)(bits >> 32);
}

void FillBlock(double* e) {
    for (u32 i = 0; i < EXE_STRESS_BLOCK_DOUBLES; ++i)
        e[i] = (double)i + 1.0;
}

// The rounds of one test step on a block; the new state.
u32 RunRounds(double* e, u32 h) {
    // Every index comes from the low 16 bits of the running state, so a block must hold at least
    // 65536 doubles. The state depends on each value read before it, which lets one wrong bit
    // spread through the rest. The indices may coincide, so reordering these statements changes
    // the result.
    for (u32 round = 0; round < EXE_STRESS_ROUNDS; ++round) {
        h += 0x10293841u;
        const u32 p = h & 0xFFFF;
        h *= Hi(e[p]);
        const u32 q = h & 0xFFFF;
        h ^= Hi(e[q]);
        const u32 r = h & 0xFFFF;
        h -= Hi(e[r]);
        e[p] = e[q] + e[p];
        e[q] = e[r] + e[q];
        const u32 s = h & 0xFFFF;
        e[r] = e[r] + e[r];
        e[s] = e[s] + e[p];
        double n = (e[p] * e[q]) / (e[s] + ((e[q] + e[p]) + e[r]));
        // Keeps the stored value within 32-bit range so that sums do not grow without limit: 2 to
        // the power 40 becomes 2 to the power 24 after one turn.
        while (n > 4294967295.0)
            n = n * (1.0 / 65536.0);
        e[s] = n;
    }
    return h;
}

// The expected states, made once by running one block through every pass.
const u32* ExpectedTable() {
    // One table serves all blocks because each starts with the same fill and a state of 0. Block
    // and state carry over from pass to pass, so the entry for pass 2 holds only after passes 0
    // and 1 have run.
    static u32* s_table = [] {
        u32* table = new u32[EXE_STRESS_PASSES];
        double* block = new double[EXE_STRESS_BLOCK_DOUBLES];
        FillBlock(block);
        u32 h = 0;
        for (u32 pass = 0; pass < EXE_STRESS_PASSES; ++pass)
            table[pass] = h = RunRounds(block, h);
        delete[] block;
        return table;
    }();
    return s_table;
}

void ReleaseBuffer() {
    if (s_stress.buffer)
        munmap(s_stress.buffer, STRESS_BUFFER_BYTES);
    s_stress.buffer = nullptr;
}

void Step() {
    StressState& st = s_stress;
    double* e = st.buffer + (size_t)st.blockIndex * EXE_STRESS_BLOCK_DOUBLES;
    // Filling takes one step per block. After the last block the states return to 0 along with the
    // pass, as the expected table starts from there.
    if (st.pass >= EXE_STRESS_PASSES) {
        FillBlock(e);
        if (++st.blockIndex == EXE_STRESS_BLOCKS) {
            st.blockIndex = 0;
            st.pass = 0;
            std::memset(st.blockState, 0, sizeof(st.blockState));
        }
        return;
    }
    const u32 h = RunRounds(e, st.blockState[st.blockIndex]);
    st.blockState[st.blockIndex] = h;
    // On a mismatch the position stays where it is, so ExeStressGetInfo still shows the failing
    // block and pass.
    if (h != ExpectedTable()[st.pass]) {
        st.failed = 1;
        LogMsg(2, "Hardware self-test: block %u of pass %u reached %#x, %#x expected", st.blockIndex, st.pass,
               h, ExpectedTable()[st.pass]);
        return;
    }
    if (++st.blockIndex == EXE_STRESS_BLOCKS) {
        st.blockIndex = 0;
        ++st.pass;
    }
}

}  // namespace

u32 ExeStressExpected(u32 pass) {
    return pass < EXE_STRESS_PASSES ? ExpectedTable()[pass] : 0;
}

u32 ExeStressTest(u32 budgetMs) {
    StressState& st = s_stress;
    if (!st.buffer && !st.unavailable) {
        void* p =
            mmap(nullptr, STRESS_BUFFER_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            // Without its memory the test cannot run: it reports nothing wrong.
            st.unavailable = true;
            LogMsg(2, "Hardware self-test: no memory for its 4 MiB buffer");
        } else {
            st.buffer = (double*)p;
            st.blockIndex = 0;
            st.pass = STRESS_NEEDS_FILL;
            // Registered only once there is a mapping to release.
            std::atexit(ReleaseBuffer);
        }
    }
    if (st.failed)
        return 0;
    if (st.unavailable)
        return 1;
    const u32 start = ExeTimeGetMs();
    u32 iterations = EXE_STRESS_MIN_ITERATIONS;
    // Scales the budget by the speed measured so far: 300 iterations in 20 ms and a budget of 10
    // ms give 150, raised to the minimum if that is larger. With no time measured yet the minimum
    // is used, which also avoids dividing by zero.
    if (st.totalMs) {
        const u64 sized = (u64)budgetMs * st.totalIterations / st.totalMs;
        iterations = (u32)sized > EXE_STRESS_MIN_ITERATIONS ? (u32)sized : EXE_STRESS_MIN_ITERATIONS;
    }
    u32 run = 0;
    while (run < iterations && !st.failed) {
        Step();
        ++run;
    }
    // Unsigned subtraction stays right when the clock wraps between the two readings.
    const u32 elapsed = ExeTimeGetMs() - start;
    // Both totals restart together, so their ratio still describes a real speed, now that of this
    // run alone.
    if ((u64)st.totalIterations + run > 0xFFFFFFFFu || (u64)st.totalMs + elapsed > 0xFFFFFFFFu) {
        st.totalIterations = 0;
        st.totalMs = 0;
    }
    st.totalIterations += run;
    st.totalMs += elapsed;
    st.lastIterations = run;
    return st.failed ? 0 : 1;
}

void ExeStressGetInfo(ExeStressInfo* info) {
    const StressState& st = s_stress;
    info->allocated = st.buffer != nullptr;
    info->blockIndex = st.blockIndex;
    info->pass = st.pass;
    std::memcpy(info->blockState, st.blockState, sizeof(st.blockState));
    info->failed = st.failed;
    info->totalIterations = st.totalIterations;
    info->totalMs = st.totalMs;
    info->lastIterations = st.lastIterations;
}

// Does nothing before the first test has mapped the buffer or when an index is out of range. A
// value written before the fill has finished may be overwritten by it.
void ExeStressCorruptForTest(u32 block, u32 element, double value) {
    if (s_stress.buffer && block < EXE_STRESS_BLOCKS && element < EXE_STRESS_BLOCK_DOUBLES)
        s_stress.buffer[(size_t)block * EXE_STRESS_BLOCK_DOUBLES + element] = value;
}

void ExeStressSetTotalsForTest(u32 totalIterations, u32 totalMs) {
    s_stress.totalIterations = totalIterations;
    s_stress.totalMs = totalMs;
}

void ExeSetAppName(const char* name) {
    // A null name is stored as an empty one.
    StrCopyA(s_appName, name ? name : "", APP_NAME_CHARS);
}

const char* ExeGetAppName() {
    return s_appName;
}

void ExeHardwareFailure() {
    char text[FAILURE_CHARS];
    StrPrintfA(text, FAILURE_CHARS,
               "%s detected a possible hardware malfunction. This may be due to a faulty or overheating "
               "processor or "
               "memory chip. The application will now terminate.",
               s_appName);
    // Logged before the message box, so the record does not depend on someone closing it.
    LogMsg(2, "%s", text);
    OsMessageBox(nullptr, text, s_appName, OS_MB_OK);
    MemDisableLeakReport();
    // Ends the process without running exit handlers, so neither ReleaseBuffer nor the I/O layer's
    // shutdown runs on hardware that may be failing.
    _exit(1);
}
