// The narrow formatter against the C library's, on a format with four mixed arguments.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Base/Rtl/Str.h"

namespace {

const char* const FORMAT = "%s: %d items, %.2f%% done (0x%08x)";

void StrPrintfOurs(benchmark::State& state) {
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
