// CRC-32 throughput: ours against zlib's crc32, on one thread over the same block, each side's
// checksum checked against the other's before timing.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "Base/Rtl/Crc.h"

namespace {

// Times two CRC-32 routines over blocks of 4 KiB and 1 MiB. Each benchmark fills its own block
// from the same fixed starting value, so both read identical bytes, and calls SameCrc before its
// timed loop. A mismatch marks the run as failed and leaves before the loop starts.
std::vector<u8> Block(size_t bytes) {
    std::vector<u8> data(bytes);
    u32 x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        // The low bits of a generator that wraps at 2^32 repeat after a few steps (the lowest just
        // alternates), so the byte comes from bits 16 to 23.
        b = (u8)(x >> 16);
    }
    return data;
}

bool SameCrc(benchmark::State& state, const std::vector<u8>& data) {
    if (CrcCompute(0, data.data(), (u32)data.size()) == crc32(0, data.data(), (uInt)data.size()))
        return true;
    state.SkipWithError("the checksums differ");
    return false;
}

void Ours(benchmark::State& state) {
    const auto data = Block((size_t)state.range(0));
    if (!SameCrc(state, data))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcCompute(0, data.data(), (u32)data.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

void Zlib(benchmark::State& state) {
    const auto data = Block((size_t)state.range(0));
    if (!SameCrc(state, data))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), (uInt)data.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(Ours)->Name("Crc32/ours")->Arg(4096)->Arg(1 << 20);
BENCHMARK(Zlib)->Name("Crc32/zlib")->Arg(4096)->Arg(1 << 20);
