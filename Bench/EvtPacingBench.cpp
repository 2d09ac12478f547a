// Frame pacing at 60 fps for 10 seconds: an interactive context ticked by the real worker
// threads against a clock_nanosleep loop to absolute deadlines. Reported: the worst and the
// 99th-percentile distance of a frame interval from 16,666 microseconds, and the process CPU
// time per second of the run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Bench/BenchSmoke.h"
#include "Engine/Event/Evt.h"

namespace {

constexpr double PERIOD_US = 1000000.0 / 60.0;
// Half a second in the smoke run, which only checks that the pacing runs and ends.
const double RUN_SECONDS = BenchSize(10.0, 0.5);
constexpr double STALL_SECONDS = 20.0;

double NowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

double CpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void Report(benchmark::State& state, const std::vector<double>& stamps, double cpu, double wall) {
    std::vector<double> errors;
    for (size_t i = 1; i < stamps.size(); ++i)
        errors.push_back(std::fabs(stamps[i] - stamps[i - 1] - PERIOD_US));
    std::sort(errors.begin(), errors.end());
    if (errors.empty())
        return;
    state.counters["frames"] = (double)stamps.size();
    state.counters["worst_us"] = errors.back();
    state.counters["p99_us"] = errors[(size_t)(errors.size() * 0.99)];
    state.counters["cpu_per_s"] = cpu / wall;
}

std::vector<double> s_stamps;
std::atomic<bool> s_done;

void Render(const EvtHeader*, const void*) {
    s_stamps.push_back(NowUs());
    if (s_stamps.size() >= (size_t)(RUN_SECONDS * 60) && !s_done.exchange(true))
        EvtQuitContext();
}

void Create(const EvtHeader*, const void*) {
    EvtSetMaxFps(60);
    EvtRegisterHandler(EVENT_RENDER, Render, 0);
}

void EvtPacingOurs(benchmark::State& state) {
    for (auto _ : state) {
        s_stamps.clear();
        s_stamps.reserve(1000);
        s_done = false;
        const double cpu0 = CpuSeconds(), wall0 = NowUs();
        EvtContextCreate(Create, 0, nullptr, nullptr);
        // A context that stops being ticked would hold the whole run: the wait gives up
        // once the run is well past its length.
        bool stalled = false;
        while (EvtContextCount() && !stalled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stalled = NowUs() - wall0 > (RUN_SECONDS + STALL_SECONDS) * 1e6;
        }
        if (stalled) {
            EvtQuit();
            state.SkipWithError("the context stopped being ticked");
            break;
        }
        Report(state, s_stamps, CpuSeconds() - cpu0, (NowUs() - wall0) / 1e6);
    }
    EvtSetMaxFps(0);
}

void EvtPacingNanosleep(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> stamps;
        const double cpu0 = CpuSeconds(), wall0 = NowUs();
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        const long periodNs = 16666667;
        for (int frame = 0; frame < (int)(RUN_SECONDS * 60); ++frame) {
            deadline.tv_nsec += periodNs;
            if (deadline.tv_nsec >= 1000000000) {
                deadline.tv_nsec -= 1000000000;
                ++deadline.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
            stamps.push_back(NowUs());
        }
        Report(state, stamps, CpuSeconds() - cpu0, (NowUs() - wall0) / 1e6);
    }
}

}  // namespace

BENCHMARK(EvtPacingOurs)->Name("EvtPacing/ours")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(EvtPacingNanosleep)->Name("EvtPacing/nanosleep")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
