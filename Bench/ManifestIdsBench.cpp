// Manifest id streams: the mission client's decoder of a manifest's id stream against protobuf's
// varint reader (CodedInputStream::ReadVarint32) reading the same steps written as varints by
// protobuf's own writer: 100,000 ids of a generated manifest into an array, which each side
// keeps from run to run. Both sides' ids are checked against the manifest's before timing.
#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <string>
#include <vector>

#include "Kx/Mission/MissionIdStream.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace {

constexpr u32 MANIFEST_BENCH_IDS = 100000;

struct ManifestBenchData {
    std::vector<u32> ids;
    std::string stream;   // ours: the id stream as the game server writes it
    std::string varints;  // the peer's: the first id, then each step, as varints
};

// A map's files lie mostly near each other: nine steps in ten take one byte in our stream, most
// of the rest two (a few hundred apart), one in a hundred four (another range of the archive).
const ManifestBenchData& ManifestBenchGet() {
    static const ManifestBenchData data = [] {
        ManifestBenchData d;
        d.ids.reserve(MANIFEST_BENCH_IDS);
        u32 x = 0x2545F491, id = 0x60000;
        for (u32 i = 0; i < MANIFEST_BENCH_IDS; ++i) {
            d.ids.push_back(id);
            x = x * 1664525u + 1013904223u;
            const u32 r = x >> 8, kind = r % 100;
            id += kind < 90 ? 1 + (r >> 7) % 32 : kind < 99 ? 255 + (r >> 7) % 4000 : 70000 + (r >> 7) % 100000;
        }
        d.stream = SbManifest(d.ids);
        google::protobuf::io::StringOutputStream sink(&d.varints);
        {
            google::protobuf::io::CodedOutputStream out(&sink);
            out.WriteVarint32(d.ids[0]);
            for (u32 i = 1; i < MANIFEST_BENCH_IDS; ++i)
                out.WriteVarint32(d.ids[i] - d.ids[i - 1]);
        }
        return d;
    }();
    return data;
}

void ManifestDecodeOurs(const ManifestBenchData& d, std::vector<u32>* out) {
    out->clear();
    MissionIdStreamDecode((const u8*)d.stream.data(), (u32)d.stream.size(), out);
}

// The peer's array is written as ours is: room for an id a byte, cut to what was read.
void ManifestDecodeProtobuf(const ManifestBenchData& d, std::vector<u32>* out) {
    out->resize(d.varints.size());
    u32* to = out->data();
    google::protobuf::io::CodedInputStream in((const uint8_t*)d.varints.data(), (int)d.varints.size());
    u32 id, step;
    if (in.ReadVarint32(&id)) {
        *to++ = id;
        while (in.ReadVarint32(&step)) {
            id += step;
            *to++ = id;
        }
    }
    out->resize((size_t)(to - out->data()));
}

template <void (*Decode)(const ManifestBenchData&, std::vector<u32>*)>
void ManifestIdsRun(benchmark::State& state) {
    const ManifestBenchData& d = ManifestBenchGet();
    std::vector<u32> out;
    Decode(d, &out);
    if (out != d.ids) {
        state.SkipWithError("the ids read differ from the manifest's");
        return;
    }
    for (auto _ : state) {
        Decode(d, &out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MANIFEST_BENCH_IDS);
    state.counters["bytes"] = (double)(Decode == ManifestDecodeOurs ? d.stream.size() : d.varints.size());
}

}  // namespace

BENCHMARK(ManifestIdsRun<ManifestDecodeOurs>)->Name("ManifestIds/ours");
BENCHMARK(ManifestIdsRun<ManifestDecodeProtobuf>)->Name("ManifestIds/protobuf");
