// The map's exploration: one 2,048 x 2,048 map's strips (run lengths, 16 rows a strip) in
// chunks of 256 bytes through the character client's handlers, then 50,000 marks of the 3 x 3
// cells around a point and 10^6 cell tests; against CRoaring, decoding by the same rules into a
// compressed bitmap, marking the same cells and answering the same tests.
#include <roaring/roaring.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Kx/Char/Cli/ChCli.h"

namespace {

constexpr u32 SIDE = 2048;
constexpr u32 STRIP_ROWS = 16;
constexpr u32 MARKS = 50000;
constexpr u32 TESTS = 1000000;
constexpr u32 CHUNK_WORDS = 64;

struct Input {
    std::vector<u8> data;                       // every strip: u16 length, then its runs
    std::vector<std::pair<u32, u32>> marks;     // points marked
    std::vector<std::pair<u32, u32>> tests;     // cells tested
};

// A run's bytes: 255 continues into the next byte.
void PutRun(std::vector<u8>* out, u32 length) {
    while (length >= 255) {
        out->push_back(255);
        length -= 255;
    }
    out->push_back((u8)length);
}

Input MakeInput() {
    std::mt19937 engine(75);
    Input in;
    const u32 stripBits = SIDE * STRIP_ROWS;
    for (u32 strip = 0; strip < SIDE / STRIP_ROWS; ++strip) {
        std::vector<u8> runs;
        u32 pos = 0;
        bool first = true;
        while (pos < stripBits) {
            // Long runs of land seen and unseen, as an explored map has.
            const u32 length = 1 + engine() % 900;
            PutRun(&runs, first ? length : length - 1);  // later runs count one more
            first = false;
            pos += length;
        }
        in.data.push_back((u8)runs.size());
        in.data.push_back((u8)(runs.size() >> 8));
        in.data.insert(in.data.end(), runs.begin(), runs.end());
    }
    while (in.data.size() % 4)
        in.data.push_back(0);  // the last chunk's padding
    for (u32 i = 0; i < MARKS; ++i)
        in.marks.push_back({(u32)engine() % SIDE, (u32)engine() % SIDE});
    for (u32 i = 0; i < TESTS; ++i)
        in.tests.push_back({(u32)engine() % SIDE, (u32)engine() % SIDE});
    return in;
}

const Input& TheInput() {
    static const Input s_input = MakeInput();
    return s_input;
}

void MapExploreOurs(benchmark::State& state) {
    const Input& in = TheInput();
    u32 count = 0;
    const ProtoHandler* handlers = CharCliGetHandlers(&count);
    MsgHandler start = nullptr, data = nullptr, mark = nullptr;
    for (u32 i = 0; i < count; ++i) {
        if (handlers[i].id == 0x8a)
            start = handlers[i].handler;
        else if (handlers[i].id == 0x89)
            data = handlers[i].handler;
        else if (handlers[i].id == 0x8b)
            mark = handlers[i].handler;
    }
    u64 explored = 0;
    for (auto _ : state) {
        PropContext* context = PropContextCreate(0);
        PropContextSet(context);
        const u32 begin[4] = {0x8a, SIDE, SIDE, (u32)in.data.size()};
        start(begin, nullptr);
        u32 chunk[2 + CHUNK_WORDS];
        chunk[0] = 0x89;
        for (size_t at = 0; at < in.data.size(); at += 4 * CHUNK_WORDS) {
            const u32 bytes = (u32)std::min<size_t>(4 * CHUNK_WORDS, in.data.size() - at);
            chunk[1] = bytes / 4;
            memcpy(chunk + 2, in.data.data() + at, bytes);
            data(chunk, nullptr);
        }
        for (const auto& p : in.marks) {
            const u32 m[3] = {0x8b, p.first, p.second};
            mark(m, nullptr);
        }
        explored = 0;
        for (const auto& t : in.tests)
            explored += CharCliMapIsExplored(t.first, t.second);
        benchmark::DoNotOptimize(explored);
        CharCliMapReset();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    state.counters["explored"] = (double)explored;
    state.SetItemsProcessed((int64_t)state.iterations() * (MARKS + TESTS));
}

// The peer: the chunks gathered into one buffer, each strip's runs added as ranges, the word a
// strip's runs end inside cleared, the marks' cells added as ranges, the tests as lookups.
void DecodeStrip(roaring_bitmap_t* bits, const u8* p, const u8* end, u64 base, u64 stripBits) {
    u64 pos = 0;
    bool set = false, first = true;
    while (p < end && pos < stripBits) {
        u64 length = 0;
        u8 b;
        do {
            b = *p++;
            length += b;
        } while (b == 255 && p < end);
        if (!first)
            ++length;
        first = false;
        const u64 to = std::min(stripBits, pos + length);
        if (set && to > pos)
            roaring_bitmap_add_range(bits, base + pos, base + to);
        pos = to;
        set = !set;
    }
    if (pos < stripBits && pos % 32) {
        const u64 word = base + pos / 32 * 32;
        roaring_bitmap_remove_range(bits, word, word + 32);
    }
}

void MapExploreRoaring(benchmark::State& state) {
    const Input& in = TheInput();
    u64 explored = 0;
    for (auto _ : state) {
        std::vector<u8> gathered(in.data.size());
        for (size_t at = 0; at < in.data.size(); at += 4 * CHUNK_WORDS) {
            const size_t bytes = std::min<size_t>(4 * CHUNK_WORDS, in.data.size() - at);
            memcpy(gathered.data() + at, in.data.data() + at, bytes);
        }
        roaring_bitmap_t* bits = roaring_bitmap_create();
        const u8* p = gathered.data();
        const u8* end = p + gathered.size();
        const u64 stripBits = (u64)SIDE * STRIP_ROWS;
        for (u32 strip = 0; strip < SIDE / STRIP_ROWS && end - p >= 2; ++strip) {
            const u32 length = p[0] | (u32)p[1] << 8;
            p += 2;
            const u8* stripEnd = p + std::min<u64>(length, (u64)(end - p));
            DecodeStrip(bits, p, stripEnd, strip * stripBits, stripBits);
            p = stripEnd;
        }
        roaring_bitmap_run_optimize(bits);
        for (const auto& m : in.marks) {
            const u64 left = m.first ? m.first - 1 : 0, right = std::min<u64>(m.first + 2, SIDE);
            for (i64 row = (i64)m.second - 1; row <= (i64)m.second + 1; ++row) {
                const u64 r = (u64)std::clamp<i64>(row, 0, SIDE - 1);
                roaring_bitmap_add_range(bits, r * SIDE + left, r * SIDE + right);
            }
        }
        explored = 0;
        for (const auto& t : in.tests)
            explored += roaring_bitmap_contains(bits, t.second * SIDE + t.first);
        benchmark::DoNotOptimize(explored);
        roaring_bitmap_free(bits);
    }
    state.counters["explored"] = (double)explored;
    state.SetItemsProcessed((int64_t)state.iterations() * (MARKS + TESTS));
}

}  // namespace

BENCHMARK(MapExploreOurs)->Name("MapExplore/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MapExploreRoaring)->Name("MapExplore/roaring")->Unit(benchmark::kMillisecond);
