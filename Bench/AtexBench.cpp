// Texture files on the content builder's textures, in MB/s of block data: reading (each side
// turns its own stored form of the same levels into the same block arrays) against LZ4's safe
// decoder, zstd at level 3 and a plain copy, the floor; writing against zstd at level 3. Each
// reports its stored size over the block bytes as "ratio".
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zstd.h>

#include <cstring>
#include <vector>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

// One texture's levels as block arrays, and their stored forms.
struct Sample {
    u32 format;
    Coord2u dims;
    u32 levels;
    u8** bits;                // the image block the readers fill
    std::vector<u8> plain;    // the levels one after the other
    std::vector<u8> file;     // ours
    std::vector<char> lz4;    // LZ4 of plain
    std::vector<u8> zstd;     // zstd level 3 of plain
};

struct Corpus {
    std::vector<Sample> samples;
    size_t blockBytes = 0, fileBytes = 0, lz4Bytes = 0, zstdBytes = 0;

    Corpus() {
        for (const CbTexture& t : CbTextures()) {
            Sample s;
            if (!ImgAtexIdentify(t.data.data(), (u32)t.data.size(), &s.format, &s.dims, &s.levels))
                continue;
            s.bits = ImgMemAlloc(s.format, s.dims, 0, nullptr);
            ImgAtexRead(t.data.data(), (u32)t.data.size(), s.format, s.dims, s.levels, s.bits, nullptr);
            for (u32 l = 0; l < s.levels; ++l)
                s.plain.insert(s.plain.end(), s.bits[l], s.bits[l] + ImgCalcLevelBytes(s.format, s.dims, l));
            s.file.assign(t.data.begin(), t.data.end());
            s.lz4.resize(LZ4_compressBound((int)s.plain.size()));
            s.lz4.resize(LZ4_compress_default((const char*)s.plain.data(), s.lz4.data(), (int)s.plain.size(),
                                              (int)s.lz4.size()));
            s.zstd.resize(ZSTD_compressBound(s.plain.size()));
            s.zstd.resize(ZSTD_compress(s.zstd.data(), s.zstd.size(), s.plain.data(), s.plain.size(), 3));
            blockBytes += s.plain.size();
            fileBytes += s.file.size();
            lz4Bytes += s.lz4.size();
            zstdBytes += s.zstd.size();
            samples.push_back(std::move(s));
        }
    }
};

const Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

// Scatters a decoded run of levels into the block arrays, as a reader of that form would.
void Scatter(const Sample& s, const u8* plain) {
    for (u32 l = 0; l < s.levels; ++l) {
        const size_t n = ImgCalcLevelBytes(s.format, s.dims, l);
        std::memcpy(s.bits[l], plain, n);
        plain += n;
    }
}

void Report(benchmark::State& state, size_t stored) {
    const Corpus& c = TheCorpus();
    state.SetBytesProcessed((int64_t)(c.blockBytes * state.iterations()));
    state.counters["ratio"] = (double)stored / (double)c.blockBytes;
}

void AtexReadOurs(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state)
        for (const Sample& s : c.samples)
            benchmark::DoNotOptimize(
                ImgAtexRead(s.file.data(), (u32)s.file.size(), s.format, s.dims, s.levels, s.bits, nullptr));
    Report(state, c.fileBytes);
}

void AtexReadLz4(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    std::vector<char> out;
    for (auto _ : state)
        for (const Sample& s : c.samples) {
            out.resize(s.plain.size());
            benchmark::DoNotOptimize(LZ4_decompress_safe(s.lz4.data(), out.data(), (int)s.lz4.size(), (int)out.size()));
            Scatter(s, (const u8*)out.data());
        }
    Report(state, c.lz4Bytes);
}

void AtexReadZstd(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    std::vector<u8> out;
    for (auto _ : state)
        for (const Sample& s : c.samples) {
            out.resize(s.plain.size());
            benchmark::DoNotOptimize(ZSTD_decompressDCtx(ctx, out.data(), out.size(), s.zstd.data(), s.zstd.size()));
            Scatter(s, out.data());
        }
    ZSTD_freeDCtx(ctx);
    Report(state, c.zstdBytes);
}

void AtexReadMemcpy(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state)
        for (const Sample& s : c.samples) {
            Scatter(s, s.plain.data());
            benchmark::ClobberMemory();
        }
    Report(state, c.blockBytes);
}

void AtexWriteOurs(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    TArray<u8> out;
    for (auto _ : state)
        for (const Sample& s : c.samples) {
            ImgAtexWrite(s.bits, s.format, s.dims, s.levels, ATEX_MAGIC, &out);
            benchmark::DoNotOptimize(out.Ptr());
        }
    Report(state, c.fileBytes);
}

void AtexWriteZstd(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    std::vector<u8> out;
    std::vector<u8> plain;
    for (auto _ : state)
        for (const Sample& s : c.samples) {
            // The same start as ours: the levels where the image block holds them.
            plain.clear();
            for (u32 l = 0; l < s.levels; ++l)
                plain.insert(plain.end(), s.bits[l], s.bits[l] + ImgCalcLevelBytes(s.format, s.dims, l));
            out.resize(ZSTD_compressBound(plain.size()));
            benchmark::DoNotOptimize(ZSTD_compressCCtx(ctx, out.data(), out.size(), plain.data(), plain.size(), 3));
        }
    ZSTD_freeCCtx(ctx);
    Report(state, c.zstdBytes);
}

}  // namespace

BENCHMARK(AtexReadOurs)->Name("AtexRead/ours");
BENCHMARK(AtexReadLz4)->Name("AtexRead/lz4");
BENCHMARK(AtexReadZstd)->Name("AtexRead/zstd");
BENCHMARK(AtexReadMemcpy)->Name("AtexRead/memcpy");
BENCHMARK(AtexWriteOurs)->Name("AtexWrite/ours");
BENCHMARK(AtexWriteZstd)->Name("AtexWrite/zstd");
