// The item client's lookup of an item by id (ItemCliValidate) against Abseil's flat hash map
// from id to record: 10^5 items, ids dense (0 up) or spread over 32 bits, looked up once each,
// all hits or all misses.
//
// Where the two part: dense ids index the client's array directly, and a miss past its end
// touches no memory at all, while every call of ours also fetches the thread's item context.
// Spread ids go through the intrusive hash table, whose entries are separately allocated nodes
// scattered among the item records: a lookup is a chain of dependent loads (slot head, then
// node after node; at 10^5 items about 1.8 nodes a hit and 0.8 a miss over 131,072 slots),
// most of them cache misses, where the flat map probes one contiguous array that stays in cache.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_set>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Kx/Item/ItemCliInt.h"

namespace {

constexpr u32 ITEMS = 100000;

// Arg 0: dense, 1: spread. Arg 1: 0 hits, 1 misses.
struct Ids {
    std::vector<u32> present, asked;
    Ids(bool spread, bool misses) {
        std::mt19937 random(77);
        std::vector<u32> all;
        std::unordered_set<u32> seen;
        for (u32 i = 0; all.size() < 2 * ITEMS; ++i) {
            const u32 id = spread ? (u32)random() : i;
            if (seen.insert(id).second)
                all.push_back(id);
        }
        present.assign(all.begin(), all.begin() + ITEMS);
        asked.assign(misses ? all.begin() + ITEMS : all.begin(), misses ? all.end() : all.begin() + ITEMS);
        std::shuffle(asked.begin(), asked.end(), random);
    }
};

void ItemLookupOurs(benchmark::State& state) {
    const Ids ids(state.range(0), state.range(1));
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    for (u32 id : ids.present) {
        if (!ItemClient::Find(id))
            ItemClient::Create(id);
    }
    for (auto _ : state) {
        u32 found = 0;
        for (u32 id : ids.asked)
            found += ItemCliValidate(id);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ITEMS);
    ItemCliReset();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

void ItemLookupAbsl(benchmark::State& state) {
    const Ids ids(state.range(0), state.range(1));
    absl::flat_hash_map<u32, ItemClient::CItem*> table;
    std::vector<ItemClient::CItem> items(ITEMS);
    for (u32 i = 0; i < ITEMS; ++i)
        table.emplace(ids.present[i], &items[i]);
    for (auto _ : state) {
        u32 found = 0;
        for (u32 id : ids.asked)
            found += table.find(id) != table.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ITEMS);
}

}  // namespace

BENCHMARK(ItemLookupOurs)->Name("ItemLookup/ours")->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"spread", "miss"});
BENCHMARK(ItemLookupAbsl)->Name("ItemLookup/absl")->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"spread", "miss"});
