// A probe of the host rather than of our code, for reading the pairs on a shared machine. A
// virtual core may share its physical core with another tenant's thread, which takes part of
// the core's issue width for as long as it runs. Code that issues many independent
// instructions a cycle then slows far more than code bound by the latency of one chain.
// Host/issue times eight independent adds, bounded by how many instructions the core issues
// for this thread: about 0.5 ns on a core of its own, and half as long again or more while the
// core is shared. Run with random interleaving, its repetitions show in which rounds the pairs
// ran on a shared core.
#include <benchmark/benchmark.h>

#include "Base/Rtl/Types.h"

namespace {

#if defined(__x86_64__)
void HostIssue(benchmark::State& state) {
    u64 a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
    for (auto _ : state) {
        asm volatile(
            "add $1, %0\n\tadd $1, %1\n\tadd $1, %2\n\tadd $1, %3\n\t"
            "add $1, %4\n\tadd $1, %5\n\tadd $1, %6\n\tadd $1, %7"
            : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
    }
    benchmark::DoNotOptimize(a + b + c + d + e + f + g + h);
}
BENCHMARK(HostIssue)->Name("Host/issue");
#endif

}  // namespace
