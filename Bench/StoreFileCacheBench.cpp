// The store's file cache in its per-render pass (StoreFileRequest on each file of the products
// on show, every file ready) against Abseil's flat hash map from file id to the same entry:
// 60 products of 4 files each, asked in the order the pass walks them.
//
// Where the two part: ours is the intrusive hash table that starts at 8 slots and doubles only
// when a slot already holds 4 entries, so a lookup walks a chain of separately allocated nodes
// (a dependent load each), where the flat map probes one contiguous array that stays in cache.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Bench/BenchArchive.h"
#include "Kx/Ui/Store/StoreFiles.h"

namespace {

constexpr u32 PRODUCTS = 60, FILES_EACH = 4, FIRST_FILE = 620000;

// The files of the pass: each product's four, products apart by a stride as the content's are.
std::vector<u32> PassFiles() {
    std::vector<u32> ids;
    for (u32 p = 0; p < PRODUCTS; ++p)
        for (u32 f = 0; f < FILES_EACH; ++f)
            ids.push_back(FIRST_FILE + p * 37 + f * 5);
    return ids;
}

void StoreFileCacheOurs(benchmark::State& state) {
    BenchArchive scratch{"storefilebench"};
    HArchive archive = scratch.Get();
    if (!archive) {
        state.SkipWithError("no scratch archive");
        return;
    }
    const std::vector<u32> ids = PassFiles();
    for (u32 id : ids) {
        HFile f = FileOpenFromArchive(archive, id, 0, FILE_OPEN_WRITE);
        const std::string bytes = "picture " + std::to_string(id);
        FileWrite(f, bytes.data(), (u32)bytes.size());
        HandleClose(f);
    }
    // Every file opened and read before the timing starts.
    for (u32 tries = 0;; ++tries) {
        u32 ready = 0;
        for (u32 id : ids)
            ready += StoreFileRequest(id, false);
        if (ready == ids.size())
            break;
        if (tries == 10000) {
            state.SkipWithError("the files never became ready");
            StoreFileCacheClear();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto _ : state) {
        u32 ready = 0;
        for (u32 id : ids)
            ready += StoreFileRequest(id, false);
        benchmark::DoNotOptimize(ready);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ids.size());
    StoreFileCacheClear();
}

struct PeerEntry {
    HFile file;
    u32 ready;
};

void StoreFileCacheAbseil(benchmark::State& state) {
    const std::vector<u32> ids = PassFiles();
    absl::flat_hash_map<u32, PeerEntry> table;
    for (u32 id : ids)
        table.emplace(id, PeerEntry{nullptr, 1});
    for (auto _ : state) {
        u32 ready = 0;
        for (u32 id : ids) {
            auto it = table.find(id);
            if (it == table.end())
                it = table.emplace(id, PeerEntry{nullptr, 0}).first;
            ready += it->second.ready;
        }
        benchmark::DoNotOptimize(ready);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ids.size());
}

}  // namespace

BENCHMARK(StoreFileCacheOurs)->Name("StoreFileCache/ours");
BENCHMARK(StoreFileCacheAbseil)->Name("StoreFileCache/abseil");
