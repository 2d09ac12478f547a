// Lookups by 32-bit key: the intrusive hash table (slot array grown by its own rule, and
// presized) against std::unordered_map holding the same keys.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Hash.h"

namespace {

struct Entry {
    u32 key;
    u32 value;
    CHashLink hashLink;
};

std::vector<u32> Keys(size_t n) {
    std::mt19937 rng(42);
    std::vector<u32> keys(n);
    for (u32& k : keys)
        k = rng();
    return keys;
}

// Keys to look up: present ones in a random order.
std::vector<u32> Probes(const std::vector<u32>& keys) {
    std::mt19937 rng(7);
    std::vector<u32> probes(4096);
    for (u32& p : probes)
        p = keys[rng() % keys.size()];
    return probes;
}

void FindOurs(benchmark::State& state, u32 slots) {
    const std::vector<u32> keys = Keys((size_t)state.range(0));
    std::vector<Entry> entries(keys.size());
    THashTable<Entry> table(LINK_OFFSET(Entry, hashLink), slots);
    for (size_t i = 0; i < keys.size(); ++i) {
        entries[i].key = keys[i];
        entries[i].value = (u32)i;
        table.Add(&entries[i], HashU32(&entries[i].key));
    }
    const std::vector<u32> probes = Probes(keys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.FindU32(probes[i++ & 4095]));
    }
    state.counters["slots"] = table.SlotCount();
}

void HashTableFindOurs(benchmark::State& state) {
    FindOurs(state, HASH_DEFAULT_SLOTS);
}

// The same table given a slot count for its size up front.
void HashTableFindOursPresized(benchmark::State& state) {
    u32 slots = 2;
    while (slots < state.range(0))
        slots *= 2;
    FindOurs(state, slots);
}

void HashTableFindStd(benchmark::State& state) {
    const std::vector<u32> keys = Keys((size_t)state.range(0));
    std::unordered_map<u32, u32> map;
    for (size_t i = 0; i < keys.size(); ++i)
        map.emplace(keys[i], (u32)i);
    const std::vector<u32> probes = Probes(keys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(probes[i++ & 4095]));
    }
    // Its own growth policy keeps a lower load than ours (about 0.69 against 0.95 at 10^6
    // entries), so its lookups walk fewer entries.
    state.counters["buckets"] = (double)map.bucket_count();
}

// Sizes between the two ends as well: ours falls furthest behind the peer from about 3 * 10^5
// entries. Each probe touches a slot, an entry and a line of the first-two-bytes hash table,
// the peer's a bucket and two nodes; by count, the lines the 4,096 probes touch outgrow the
// second-level cache there for ours and not yet for the peer.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->Arg(1000000);
}

}  // namespace

BENCHMARK(HashTableFindOurs)->Name("HashTableFind/ours")->Apply(Sizes);
BENCHMARK(HashTableFindOursPresized)->Name("HashTableFind/ours_presized")->Apply(Sizes);
BENCHMARK(HashTableFindStd)->Name("HashTableFind/std")->Apply(Sizes);
