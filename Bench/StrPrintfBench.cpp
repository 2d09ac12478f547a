// The narrow formatter against the C library's, on a format with four mixed arguments, on one
// thread; the two texts are checked equal for the first arguments before timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "Base/Rtl/Str.h"

namespace {

const char* const FORMAT = "%s: %d items, %.2f%% done (0x%08x)";

bool SameText(benchmark::State& state) {
    char ours[128], peer[128];
    for (int i = 0; i < 64; ++i) {
        StrPrintfA(ours, sizeof(ours), FORMAT, "Download", 1234 + (i & 7), 56.789 + i, 0xBEEFu);
        std::snprintf(peer, sizeof(peer), FORMAT, "Download", 1234 + (i & 7), 56.789 + i, 0xBEEFu);
        if (std::strcmp(ours, peer) != 0) {
            state.SkipWithError("the formatted texts differ");
            return false;
        }
    }
    return true;
}

void StrPrintfOurs(benchmark::State& state) {
    if (!SameText(state))
        return;
    char buf[128];
    int i = 0;
    for (auto _ : state) {
        int n = StrPrintfA(buf, sizeof(buf), FORMAT, "Download", 1234 + (i & 7), 56.789 + i, 0xBEEFu);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}

void StrPrintfSnprintf(benchmark::State& state) {
    if (!SameText(state))
        return;
    char buf[128];
    int i = 0;
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof(buf), FORMAT, "Download", 1234 + (i & 7), 56.789 + i, 0xBEEFu);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}

}  // namespace

BENCHMARK(StrPrintfOurs)->Name("StrPrintf/ours");
BENCHMARK(StrPrintfSnprintf)->Name("StrPrintf/snprintf");
