// The smoke run: CI's step that runs every benchmark once at the shortest time, in one process,
// to find a benchmark that crashes, hangs, fails its own checks or leaves something behind for
// the next (scripts/test, THV_BENCH_SMOKE=1). Its figures mean nothing; a benchmark whose
// set-up or fixed run is long takes a smaller size there, so that the whole program runs in a
// minute or two on two cores.
#pragma once

// THV_BENCH_SMOKE is set (to anything but 0). Read when the benchmarks register, and after.
bool BenchSmoke();

// full in a measuring run, smoke in the smoke run.
template <class T>
T BenchSize(T full, T smoke) {
    return BenchSmoke() ? smoke : full;
}
