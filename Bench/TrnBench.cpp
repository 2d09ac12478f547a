// The terrain's stored heights and compressed-block operations against peers. Heights: the
// builder's 4,096 x 4,096 terrain decoded into one f32 chunk-major array, ours from the stored
// stream, libdeflate's whole-buffer decoder from a level-12 DEFLATE of the array (MB/s out,
// stored sizes beside). Blocks: the peer decodes with libsquish, blends or averages at 8 bits
// and encodes with stb; blocks/s, with the RMSE of each result against the exact blend.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Bench/BenchSmoke.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Engine/Map/Terrain/TrnDxt.h"
#include "Tools/ContentBuilder/CbTerrain.h"

namespace {

// ---- Heights -----------------------------------------------------------------------------------

// 4,096 cells a side; a quarter of that in the smoke run (the builder takes a while over the whole).
const u32 CHUNKS = BenchSize(128u, 32u);

// Both stored forms come from one terrain, so the two decoders produce the same floats and their
// sizes compare directly. The constructor does the build and both encodings, keeping that cost out
// of the timed loops.
struct Heights {
    CbTerrain terrain;
    std::vector<u8> stream;    // our stored form
    std::vector<u8> deflated;  // the peer's
    // Size of the decoded array. Both height benchmarks use it for MB/s, so the rates measure
    // output and not how small each stored form is.
    size_t rawBytes;
    Heights() {
        CbTerrainParams p;
        p.chunksX = p.chunksY = CHUNKS;
        p.shadows = false;
        terrain = CbTerrainBuild(p);
        // The height stream is one byte range inside the stripped file; copying it out lets the
        // end of the vector serve as the decoder's end pointer.
        stream.assign(terrain.stripped.begin() + terrain.heightStreamOffset,
                      terrain.stripped.begin() + terrain.heightStreamOffset + terrain.heightStreamBytes);
        std::vector<float> chunkMajor(terrain.heights.size());
        const u32 w = terrain.w;
        // Reorders rows into 32 x 32 chunks of 1,024 floats, chunk after chunk. With w = 4,096,
        // cell (33, 1) lies in chunk 1 at row 1, column 1, so it goes to 1024 + 32 + 1 = 1057. The
        // index needs w to be a multiple of 32, or chunks would overlap.
        for (u32 y = 0; y < terrain.h; ++y)
            for (u32 x = 0; x < w; ++x)
                chunkMajor[((size_t)(y / 32) * (w / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32] =
                    terrain.heights[(size_t)y * w + x];
        rawBytes = chunkMajor.size() * sizeof(float);
        libdeflate_compressor* c = libdeflate_alloc_compressor(12);
        // The bound is the worst-case size, so the compressor cannot run out of room. The second
        // resize only shrinks the vector to the length returned and keeps the bytes.
        deflated.resize(libdeflate_deflate_compress_bound(c, rawBytes));
        deflated.resize(libdeflate_deflate_compress(c, chunkMajor.data(), rawBytes, deflated.data(), deflated.size()));
        libdeflate_free_compressor(c);
    }
};

const Heights& GetHeights() {
    // Built on the first call and shared by both height benchmarks. They call this before their
    // loops, so the build is not timed.
    static const Heights h;
    return h;
}

void HeightDecodeOurs(benchmark::State& state) {
    const Heights& h = GetHeights();
    std::vector<float> out(h.terrain.heights.size());
    for (auto _ : state) {
        // The decoder takes the cursor by address, so each pass starts a new one at the head of
        // the stream.
        const u8* cursor = h.stream.data();
        if (!TrnHeightDecode(h.terrain.w, h.terrain.h, &cursor, h.stream.data() + h.stream.size(), out.data()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides the total by the elapsed time. At 4,096 x 4,096 cells one pass yields 67.1
    // MB, so a 10 ms pass reads as about 6,711 MB/s.
    state.counters["MB/s"] = benchmark::Counter((double)h.rawBytes * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["stored"] = (double)h.stream.size();
}

void HeightDecodeDeflate(benchmark::State& state) {
    const Heights& h = GetHeights();
    std::vector<float> out(h.terrain.heights.size());
    // Allocated once outside the loop, so only decompression is timed.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        // With a null actual-size pointer libdeflate succeeds only if the output fills rawBytes
        // exactly, so this test also catches a short result.
        if (libdeflate_deflate_decompress(d, h.deflated.data(), h.deflated.size(), out.data(), h.rawBytes, nullptr) !=
            LIBDEFLATE_SUCCESS)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.counters["MB/s"] = benchmark::Counter((double)h.rawBytes * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["stored"] = (double)h.deflated.size();
}

// ---- Blocks ------------------------------------------------------------------------------------

constexpr u32 BLOCKS = 4096;

// Smooth random 4 x 4 RGBA blocks (gradients with noise), alpha 1..14 sixteenths when asked.
std::vector<u8> RandomRgba(std::mt19937& rng, bool partAlpha) {
    std::vector<u8> px(64);
    float base[3], dx[3], dy[3];
    for (int c = 0; c < 3; ++c) {
        base[c] = (float)(rng() % 256);
        // Slopes run from -20 to 20 per texel. The cast to int comes before the subtraction
        // because an unsigned result would wrap below zero.
        dx[c] = (float)((int)(rng() % 41) - 20);
        dy[c] = (float)((int)(rng() % 41) - 20);
    }
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            const float v = base[c] + dx[c] * (float)(i % 4) + dy[c] * (float)(i / 4) + (float)(rng() % 9) - 4;
            // Gradient and noise can leave the byte range, so the value is clamped before the
            // cast: base 250 with slope 10 reaches 280 at the fourth column and becomes 255.
            px[4 * i + c] = (u8)std::fmin(255.0f, std::fmax(0.0f, v));
        }
        // Gives 17 to 238 in steps of 17, the values DXT3's 4-bit alpha can hold exactly, so
        // encoding does not change the alpha. No such texel is fully clear or fully opaque.
        px[4 * i + 3] = partAlpha ? (u8)(17 * (1 + rng() % 14)) : 255;
    }
    return px;
}

// Inputs for the block benchmarks, laid out so that case i is contiguous: 48 bytes of dxt3 (bottom
// layer first), 32 bytes of dxt1, 16 bytes of light. The loops and the reference functions all
// rely on these strides.
struct Blocks {
    std::vector<u8> dxt3;  // 3 BLOCKS layers of 16 bytes, part-transparent
    std::vector<u8> dxt1;  // 4 BLOCKS blocks of 8 bytes
    std::vector<u8> light; // BLOCKS 4 x 4 value blocks
    Blocks() {
        // The fixed seed repeats the same blocks in every run. All three sets draw from this one
        // generator in turn, so changing an earlier set changes the later ones.
        std::mt19937 rng(77);
        dxt3.resize((size_t)3 * BLOCKS * 16);
        dxt1.resize((size_t)4 * BLOCKS * 8);
        light.resize((size_t)BLOCKS * 16);
        for (u32 i = 0; i < 3 * BLOCKS; ++i)
            squish::Compress(RandomRgba(rng, true).data(), &dxt3[(size_t)16 * i], squish::kDxt3 | squish::kColourRangeFit);
        for (u32 i = 0; i < 4 * BLOCKS; ++i)
            squish::Compress(RandomRgba(rng, false).data(), &dxt1[(size_t)8 * i], squish::kDxt1 | squish::kColourRangeFit);
        for (u32 i = 0; i < BLOCKS; ++i) {
            // The largest value is 199 + 7 * 6 + 5 = 246, so the cast to u8 never wraps.
            const int base = (int)(rng() % 200), slope = (int)(rng() % 8);
            for (int t = 0; t < 16; ++t)
                light[(size_t)16 * i + t] = (u8)(base + slope * (t % 4 + t / 4) + (int)(rng() % 6));
        }
    }
};

const Blocks& GetBlocks() {
    static const Blocks b;
    return b;
}

// The exact composite of three decoded DXT3 layers, in floats.
void ExactComposite(const u8* layers, float out[48]) {
    u8 rgba[3][64];
    for (int l = 0; l < 3; ++l)
        squish::Decompress(rgba[l], layers + 16 * l, squish::kDxt3);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            // The bottom layer counts as opaque and its alpha is ignored. The upper two are
            // blended over it in order without rounding: 200 at alpha 51 over 100 gives 0.2 * 200
            // + 0.8 * 100 = 120.
            float v = rgba[0][4 * i + c];
            for (int l = 1; l < 3; ++l) {
                const float a = rgba[l][4 * i + 3] / 255.0f;
                v = a * rgba[l][4 * i + c] + (1 - a) * v;
            }
            out[3 * i + c] = v;
        }
}

void ExactDownsample(const u8* blocks, float out[48]) {
    u8 rgba[4][64];
    for (int b = 0; b < 4; ++b)
        squish::Decompress(rgba[b], blocks + 8 * b, squish::kDxt1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        // The four blocks form an 8 x 8 image in the order top left, top right,
                        // bottom left, bottom right. For output texel (2, 1) the first source is
                        // (4, 2), which is texel 8 of block 1.
                        const int sx = 2 * x + i, sy = 2 * y + j;
                        sum += rgba[(sy / 4) * 2 + sx / 4][4 * ((sy % 4) * 4 + sx % 4) + c];
                    }
                out[3 * (4 * y + x) + c] = sum / 4;
            }
}

// Decodes each 8-byte result with squish, whichever encoder made it, and compares it with the
// float reference for the same input. Result i must therefore come from case i, and composite must
// name the operation that filled dxt1. The mean is over 48 values a block, 16 texels of RGB.
double Rmse(const std::vector<u8>& dxt1, bool composite) {
    const Blocks& b = GetBlocks();
    double sum = 0;
    for (u32 i = 0; i < BLOCKS; ++i) {
        float exact[48];
        if (composite)
            ExactComposite(&b.dxt3[(size_t)48 * i], exact);
        else
            ExactDownsample(&b.dxt1[(size_t)32 * i], exact);
        u8 rgba[64];
        squish::Decompress(rgba, &dxt1[(size_t)8 * i], squish::kDxt1);
        for (int t = 0; t < 16; ++t)
            for (int c = 0; c < 3; ++c) {
                const double d = rgba[4 * t + c] - exact[3 * t + c];
                sum += d * d;
            }
    }
    return std::sqrt(sum / (BLOCKS * 48.0));
}

// Counts output blocks, not input layers or quarters, so a composite of three blocks counts once.
void SetBlockRate(benchmark::State& state) {
    state.counters["blocks/s"] = benchmark::Counter((double)BLOCKS * state.iterations(), benchmark::Counter::kIsRate);
}

void CompositeOurs(benchmark::State& state) {
    const Blocks& b = GetBlocks();
    std::vector<u8> out((size_t)8 * BLOCKS);
    for (auto _ : state) {
        for (u32 i = 0; i < BLOCKS; ++i) {
            const u8* l = &b.dxt3[(size_t)48 * i];
            TrnDxtComposite(l, l + 16, l + 32, &out[(size_t)8 * i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBlockRate(state);
    // Measured after the loop, so the reference work is not timed; out still holds the last pass.
    state.counters["rmse"] = Rmse(out, true);
}

void CompositeStb(benchmark::State& state) {
    const Blocks& b = GetBlocks();
    std::vector<u8> out((size_t)8 * BLOCKS);
    for (auto _ : state) {
        for (u32 i = 0; i < BLOCKS; ++i) {
            u8 rgba[3][64];
            for (int l = 0; l < 3; ++l)
                squish::Decompress(rgba[l], &b.dxt3[(size_t)48 * i + 16 * l], squish::kDxt3);
            u8 blended[64];
            for (int t = 0; t < 16; ++t) {
                for (int c = 0; c < 3; ++c) {
                    u32 v = rgba[0][4 * t + c];
                    for (int l = 1; l < 3; ++l) {
                        const u32 d = rgba[l][4 * t + 3];
                        // Divides by 255 in integers, truncating: 200 at alpha 51 over 100 gives
                        // 30600 * 258 >> 16 = 120. The factor 258 keeps full white at 255, where
                        // 257 would give 254.
                        v = ((d * rgba[l][4 * t + c] + (255 - d) * v) * 258) >> 16;
                    }
                    blended[4 * t + c] = (u8)v;
                }
                blended[4 * t + 3] = 255;
            }
            // An alpha argument of 0 makes stb write just the 8-byte colour block, which matches
            // the stride of out.
            stb_compress_dxt_block(&out[(size_t)8 * i], blended, 0, STB_DXT_NORMAL);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBlockRate(state);
    state.counters["rmse"] = Rmse(out, true);
}

void DownsampleOurs(benchmark::State& state) {
    const Blocks& b = GetBlocks();
    std::vector<u8> out((size_t)8 * BLOCKS);
    for (auto _ : state) {
        for (u32 i = 0; i < BLOCKS; ++i) {
            // The same quarter order as ExactDownsample, top pair first; another order would
            // compare against the wrong texels.
            const u8* q = &b.dxt1[(size_t)32 * i];
            TrnDxtDownsample(q, q + 8, q + 16, q + 24, &out[(size_t)8 * i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBlockRate(state);
    state.counters["rmse"] = Rmse(out, false);
}

void DownsampleStb(benchmark::State& state) {
    const Blocks& b = GetBlocks();
    std::vector<u8> out((size_t)8 * BLOCKS);
    for (auto _ : state) {
        for (u32 i = 0; i < BLOCKS; ++i) {
            u8 rgba[4][64];
            for (int q = 0; q < 4; ++q)
                squish::Decompress(rgba[q], &b.dxt1[(size_t)32 * i + 8 * q], squish::kDxt1);
            u8 half[64];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        u32 sum = 0;
                        for (int j = 0; j < 2; ++j)
                            for (int k = 0; k < 2; ++k) {
                                const int sx = 2 * x + k, sy = 2 * y + j;
                                sum += rgba[(sy / 4) * 2 + sx / 4][4 * ((sy % 4) * 4 + sx % 4) + c];
                            }
                        // The shift drops the fraction, so a sum of 7 gives 1 where the reference
                        // keeps 1.75. That loss is part of this result's RMSE.
                        half[4 * (4 * y + x) + c] = (u8)(sum >> 2);
                    }
                    half[4 * (4 * y + x) + 3] = 255;
                }
            stb_compress_dxt_block(&out[(size_t)8 * i], half, 0, STB_DXT_NORMAL);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBlockRate(state);
    state.counters["rmse"] = Rmse(out, false);
}

void LightOurs(benchmark::State& state) {
    const Blocks& b = GetBlocks();
    std::vector<u8> out((size_t)16 * BLOCKS);
    u8 next[8];
    for (auto _ : state) {
        for (u32 i = 0; i < BLOCKS; ++i)
            TrnDxtLightBlock(&b.light[(size_t)16 * i], 4, 0x21042104, &out[(size_t)16 * i], next);
        benchmark::DoNotOptimize(out.data());
        // Nothing here reads next, so it is marked as used, like out.
        benchmark::DoNotOptimize(next);
    }
    SetBlockRate(state);
}

void LightStb(benchmark::State& state) {
    const Blocks& b = GetBlocks();
    std::vector<u8> out((size_t)16 * BLOCKS);
    for (auto _ : state) {
        for (u32 i = 0; i < BLOCKS; ++i) {
            // Builds a 16-byte block in the DXT5 layout: 8 bytes of BC4 from the inverted values,
            // two 16-bit colour endpoints, then 4 bytes of indices. The endpoints are equal and
            // the indices zero, so every texel has the same colour.
            u8 inverted[16];
            for (int t = 0; t < 16; ++t)
                inverted[t] = (u8)(255 - b.light[(size_t)16 * i + t]);
            u8* o = &out[(size_t)16 * i];
            stb_compress_bc4_block(o, inverted);
            const u32 colour = 0x21042104;
            std::memcpy(o + 8, &colour, 4);
            std::memset(o + 12, 0, 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetBlockRate(state);
}

}  // namespace

BENCHMARK(HeightDecodeOurs)->Name("TrnHeightDecode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeightDecodeDeflate)->Name("TrnHeightDecode/libdeflate")->Unit(benchmark::kMillisecond)->UseRealTime();
// From here on a time covers one pass over all 4,096 cases, not one block.
BENCHMARK(CompositeOurs)->Name("TrnDxtComposite/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CompositeStb)->Name("TrnDxtComposite/stb")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DownsampleOurs)->Name("TrnDxtDownsample/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DownsampleStb)->Name("TrnDxtDownsample/stb")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LightOurs)->Name("TrnDxtLight/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LightStb)->Name("TrnDxtLight/stb")->Unit(benchmark::kMicrosecond)->UseRealTime();
