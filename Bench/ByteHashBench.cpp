// The byte hash against XXH32 over short keys and 1 KiB blocks.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <vector>

#include "Base/Rtl/ByteHash.h"

namespace {

// Hashes the same generated bytes with both functions, at 16 and 1,024 bytes, and reports bytes
// per second, with the buffer filled before timing starts.
std::vector<u8> Bytes(size_t n) {
    std::vector<u8> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = (u8)(i * 131 + 7);
    return bytes;
}

void ByteHashOurs(benchmark::State& state) {
    std::vector<u8> bytes = Bytes((size_t)state.range(0));
    for (auto _ : state) {
        // Letting the address escape on each pass makes the compiler assume the bytes may have
        // changed, so it cannot move the hash out of the loop.
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(ByteHash(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

void ByteHashXxhash(benchmark::State& state) {
    std::vector<u8> bytes = Bytes((size_t)state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(XXH32(bytes.data(), bytes.size(), 0));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(ByteHashOurs)->Name("ByteHash/ours")->Arg(16)->Arg(1024);
BENCHMARK(ByteHashXxhash)->Name("ByteHash/xxhash")->Arg(16)->Arg(1024);
