// Imaging throughput on 1024 x 1024 photographs, in pixels per second, against peer libraries:
// DXT1 encoding (libsquish range fit, stb normal mode) and decoding, packing to RGB565 (pixman,
// libyuv), blending (pixman OVER), box mips and Catmull-Rom scaling (stb's resizer). Quality
// figures ride along as counters: RMSE of the encoders, largest difference of the scalers.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>
#include <squish.h>
#include <stb/stb_dxt.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Bench/BenchThreads.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Engine/Gr/Img/ImgScale.h"

namespace {

// A multiple of 4 keeps the image whole in DXT blocks: 1024 / 4 gives 256 blocks a side, and at 8
// bytes a block DXT1 takes 524,288 bytes, which is the PIXELS / 2 the encoders allocate. It must
// also stay even, since the mip runs halve it.
constexpr u32 SIDE = 1024;
constexpr size_t PIXELS = (size_t)SIDE * SIDE;
const char* const PHOTOS[] = {"astronaut", "chelsea", "coffee", "motorcycle_left"};
const char* const PHOTO_DIR = "/usr/lib/python3/dist-packages/skimage/data/";

// ARGB words: the photo tiled (mirrored at its edges) to 1024 x 1024; a generated picture when
// the photo is missing.
std::vector<u32> Photo(u32 index) {
    // Both sources below fill the whole square, so the result always holds PIXELS words whether or
    // not the file loads.
    std::vector<u32> out(PIXELS);
    int w = 0, h = 0, n = 0;
    const std::string path = std::string(PHOTO_DIR) + PHOTOS[index % 4] + ".png";
    // The final 4 asks stb for RGBA bytes whatever the file stores; n receives the file's own
    // channel count and is not used.
    unsigned char* rgba = stbi_load(path.c_str(), &w, &h, &n, 4);
    for (u32 y = 0; y < SIDE; ++y)
        for (u32 x = 0; x < SIDE; ++x) {
            if (!rgba) {
                out[y * SIDE + x] = 0xFF000000 | ((x * 255 / SIDE) << 16) | ((y * 255 / SIDE) << 8) | ((x ^ y) & 0xFF);
                continue;
            }
            // Odd-numbered tiles run backwards, so neighbouring tiles meet on the same pixel and
            // no hard seam adds false detail. With w = 512, x = 511 and x = 512 both read column
            // 511, and x = 1023 reads column 0.
            const u32 tx = (x / w) & 1 ? w - 1 - x % w : x % w, ty = (y / h) & 1 ? h - 1 - y % h : y % h;
            const unsigned char* p = rgba + 4 * ((size_t)ty * w + tx);
            out[y * SIDE + x] = (u32)p[3] << 24 | (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
        }
    // Also reached with a null pointer after a failed load, which the free underneath accepts.
    stbi_image_free(rgba);
    return out;
}

// Loads a photo on first use and keeps it for the life of the process, so the returned reference
// stays valid and repeated runs skip the file. The index must be 0 to 3: it goes into the array
// directly, without the wrap that Photo applies. Callers that write to the pixels take a copy
// first, because the other benchmarks share this one.
const std::vector<u32>& Cached(u32 index) {
    static std::vector<u32> photos[4];
    if (photos[index].empty())
        photos[index] = Photo(index);
    return photos[index];
}

// Reorders words into the R, G, B, A byte sequence that squish and stb take; 0xFF102030 becomes 10
// 20 30 FF. Shifts rather than a cast make the result independent of the host's byte order.
// Callers convert outside their timed loops.
std::vector<u8> ToRgba(const std::vector<u32>& argb) {
    std::vector<u8> out(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        out[4 * i] = (u8)(argb[i] >> 16);
        out[4 * i + 1] = (u8)(argb[i] >> 8);
        out[4 * i + 2] = (u8)argb[i];
        out[4 * i + 3] = (u8)(argb[i] >> 24);
    }
    return out;
}

// Root mean square error over the three colour channels; the shifts 0, 8 and 16 leave alpha out,
// hence 3 values a pixel in the divisor. If every channel is off by 2 the result is 2. Needs b at
// least as long as a, and a not empty.
double Rmse(const std::vector<u32>& a, const std::vector<u32>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (u32 s = 0; s < 24; s += 8) {
            const double d = (double)((a[i] >> s) & 0xFF) - (double)((b[i] >> s) & 0xFF);
            sum += d * d;
        }
    return std::sqrt(sum / (3.0 * a.size()));
}

// The blocks must already be sized to PIXELS / 2 bytes, since the blit gets a bare pointer and no
// length.
void OurEncode(const std::vector<u32>& src, std::vector<u8>* blocks) {
    u8* d[1] = {blocks->data()};
    const u8* s[1] = {(const u8*)src.data()};
    ImgBlt(d, nullptr, GR_FORMAT_DXT1, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr, {SIDE, SIDE}, 1, 0, nullptr);
}

// All three encoders are scored through this one decoder, so their RMSE figures differ by what was
// encoded and not by how it was decoded.
std::vector<u32> OurDecode(const std::vector<u8>& blocks) {
    std::vector<u32> out(PIXELS);
    u8* d[1] = {(u8*)out.data()};
    const u8* s[1] = {blocks.data()};
    ImgBlt(d, nullptr, GR_FORMAT_ARGB8888, nullptr, s, nullptr, GR_FORMAT_DXT1, nullptr, {SIDE, SIDE}, 1, 0, nullptr);
    return out;
}

// stb compresses one 4 x 4 block per call, so the image is cut into tiles here, and that copying
// is part of the time measured for it.
void StbEncode(const std::vector<u8>& rgba, std::vector<u8>* blocks) {
    unsigned char tile[64];
    for (u32 by = 0; by < SIDE / 4; ++by)
        for (u32 bx = 0; bx < SIDE / 4; ++bx) {
            // Gathers four rows of 16 bytes. For by = 1, bx = 1, r = 2 the source offset is 4 * (6
            // * 1024 + 4) = 24,592, and the finished block goes to byte 8 * (256 + 1) = 2,056.
            for (u32 r = 0; r < 4; ++r)
                memcpy(tile + 16 * r, &rgba[4 * ((size_t)(4 * by + r) * SIDE + 4 * bx)], 16);
            stb_compress_dxt_block(&(*blocks)[8 * ((size_t)by * (SIDE / 4) + bx)], tile, 0, STB_DXT_NORMAL);
        }
}

void Dxt1EncodeOurs(benchmark::State& state) {
    const std::vector<u32>& src = Cached((u32)state.range(0));
    std::vector<u8> blocks(PIXELS / 2);
    for (auto _ : state) {
        OurEncode(src, &blocks);
        // Makes the compiler treat the output as read, so the writes of an iteration cannot be
        // dropped as dead. The other loops use it for the same purpose.
        benchmark::ClobberMemory();
    }
    // Scored after the loop, from the blocks of the last iteration, so the decode does not count
    // towards the time.
    state.counters["rmse"] = Rmse(src, OurDecode(blocks));
    // kIsRate divides the total by the measured time, turning megapixels processed into megapixels
    // a second.
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// libsquish held to one thread, as ours runs.
void Dxt1EncodeSquish(benchmark::State& state) {
    BenchOneOmpThread oneThread;
    const std::vector<u32>& src = Cached((u32)state.range(0));
    const std::vector<u8> rgba = ToRgba(src);
    std::vector<u8> blocks(PIXELS / 2);
    for (auto _ : state) {
        squish::CompressImage(rgba.data(), SIDE, SIDE, blocks.data(), squish::kDxt1 | squish::kColourRangeFit);
        benchmark::ClobberMemory();
    }
    state.counters["rmse"] = Rmse(src, OurDecode(blocks));
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void Dxt1EncodeStb(benchmark::State& state) {
    const std::vector<u32>& src = Cached((u32)state.range(0));
    const std::vector<u8> rgba = ToRgba(src);
    std::vector<u8> blocks(PIXELS / 2);
    for (auto _ : state) {
        StbEncode(rgba, &blocks);
        benchmark::ClobberMemory();
    }
    state.counters["rmse"] = Rmse(src, OurDecode(blocks));
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void Dxt1DecodeOurs(benchmark::State& state) {
    std::vector<u8> blocks(PIXELS / 2);
    // The input is encoded once before timing, and by our encoder for both decoders, so they read
    // identical blocks.
    OurEncode(Cached(0), &blocks);
    std::vector<u32> out(PIXELS);
    for (auto _ : state) {
        u8* d[1] = {(u8*)out.data()};
        const u8* s[1] = {blocks.data()};
        ImgBlt(d, nullptr, GR_FORMAT_ARGB8888, nullptr, s, nullptr, GR_FORMAT_DXT1, nullptr, {SIDE, SIDE}, 1, 0,
               nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Both sides on one thread (libsquish would spread the image over every core). The outputs
// are checked before the timing: the same colours, ours as ARGB words, libsquish's as RGBA
// bytes, except that the two in-between colours may differ by one in a channel (ours rounds
// the thirds, libsquish truncates them); "differing" counts those channels.
void Dxt1DecodeSquish(benchmark::State& state) {
    BenchOneOmpThread oneThread;
    std::vector<u8> blocks(PIXELS / 2);
    OurEncode(Cached(0), &blocks);
    std::vector<u8> out(PIXELS * 4);
    squish::DecompressImage(out.data(), SIDE, SIDE, blocks.data(), squish::kDxt1);
    const std::vector<u8> ours = ToRgba(OurDecode(blocks));
    int worst = 0;
    size_t differing = 0;
    // Compares all four channels, alpha included. With end colours 0 and 8 an in-between value is
    // 2.67, which gives 3 when rounded and 2 when truncated: a difference of 1, counted but
    // accepted.
    for (size_t i = 0; i < ours.size(); ++i) {
        const int d = std::abs((int)ours[i] - (int)out[i]);
        worst = std::max(worst, d);
        differing += d != 0;
    }
    // A larger gap means the two do different work and their times cannot be compared, so the run
    // ends before the timed loop.
    if (worst > 1) {
        state.SkipWithError("the decoders disagree");
        return;
    }
    state.counters["differing"] = (double)differing;
    for (auto _ : state) {
        squish::DecompressImage(out.data(), SIDE, SIDE, blocks.data(), squish::kDxt1);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void Blit565Ours(benchmark::State& state) {
    const std::vector<u32>& src = Cached(1);
    std::vector<u16> out(PIXELS);
    for (auto _ : state) {
        u8* d[1] = {(u8*)out.data()};
        const u8* s[1] = {(const u8*)src.data()};
        ImgBlt(d, nullptr, GR_FORMAT_RGB565, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr, {SIDE, SIDE}, 1, 0,
               nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void Blit565Pixman(benchmark::State& state) {
    // A copy, because pixman takes a pointer to writable pixels and the cached photo is const.
    std::vector<u32> src = Cached(1);
    std::vector<u16> out(PIXELS);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, src.data(), SIDE * 4);
    // Strides are in bytes and pixman wants them in multiples of 4; 1024 * 2 = 2048 meets that
    // without row padding.
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, SIDE, SIDE, (uint32_t*)out.data(), SIDE * 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        benchmark::ClobberMemory();
    }
    // Drops the image objects only; the pixels belong to the vectors, which have to outlive both
    // images.
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void Blit565Libyuv(benchmark::State& state) {
    const std::vector<u32>& src = Cached(1);
    std::vector<u16> out(PIXELS);
    for (auto _ : state) {
        // libyuv names ARGB by the word, so in memory the bytes run B, G, R, A, which is how these
        // words lie on a little-endian host. No conversion is needed.
        libyuv::ARGBToRGB565((const uint8_t*)src.data(), SIDE * 4, (uint8_t*)out.data(), SIDE * 2, SIDE, SIDE);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// A half-transparent copy of a photo to draw over another.
std::vector<u32> Overlay() {
    std::vector<u32> out = Cached(2);
    // Alpha steps by 7 modulo 256, and as 7 is odd every value from 0 to 255 turns up once in each
    // 256 pixels: 0, 7, 14, and 3 at i = 37. The blenders thus meet clear, opaque and partial
    // pixels closely mixed, with no long runs of one kind to shortcut. Colour bits are kept as
    // they were.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (out[i] & 0xFFFFFF) | (u32)((i * 7) & 0xFF) << 24;
    return out;
}

void BlendOverOurs(benchmark::State& state) {
    const std::vector<u32> src = Overlay();
    // A private copy, since the blend writes into it. It is not restored between iterations: each
    // one draws over the result of the last, here and in the pixman run alike.
    std::vector<u32> dst = Cached(3);
    for (auto _ : state) {
        u8* d[1] = {(u8*)dst.data()};
        const u8* s[1] = {(const u8*)src.data()};
        ImgBlt(d, nullptr, GR_FORMAT_ARGB8888, nullptr, s, nullptr, GR_FORMAT_ARGB8888, nullptr, {SIDE, SIDE}, 1,
               GR_BLT_ALPHA_BLEND, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BlendOverPixman(benchmark::State& state) {
    std::vector<u32> src = Overlay();
    std::vector<u32> dst = Cached(3);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, src.data(), SIDE * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, dst.data(), SIDE * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void MipBoxOurs(benchmark::State& state) {
    std::vector<u32> src = Cached(0);
    std::vector<u32> dst(PIXELS / 4);
    for (auto _ : state) {
        // Level 0 is the source and level 1 the 512 x 512 result, which is why dst holds PIXELS /
        // 4 words.
        u8* chain[2] = {(u8*)src.data(), (u8*)dst.data()};
        ImgMipGenerate(chain, GR_FORMAT_ARGB8888, {SIDE, SIDE}, nullptr, 1, 2);
        benchmark::ClobberMemory();
    }
    // Counts source pixels, not the quarter as many written; the stb run counts the same way.
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void MipBoxStbir(benchmark::State& state) {
    const std::vector<u8> src = ToRgba(Cached(0));
    std::vector<u8> dst(PIXELS);
    for (auto _ : state) {
        // A stride of 0 means tightly packed rows. The 4, 3, 0 are four channels, alpha in channel
        // 3 and no flags, so stb weights colour by alpha while filtering.
        stbir_resize_uint8_generic(src.data(), SIDE, SIDE, 0, dst.data(), SIDE / 2, SIDE / 2, 0, 4, 3, 0,
                                   STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter((double)PIXELS * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// An enlargement by one half, to 1536 pixels a side.
constexpr u32 UP = SIDE * 3 / 2;

void ScaleOurs(benchmark::State& state) {
    const std::vector<u32>& src = Cached(1);
    std::vector<u32> dst((size_t)UP * UP);
    for (auto _ : state) {
        ImgScaleBicubic(dst.data(), {UP, UP}, src.data(), {SIDE, SIDE}, 0.5f);
        benchmark::ClobberMemory();
    }
    // Largest channel difference from the peer on the same photo.
    std::vector<u8> peer((size_t)UP * UP * 4);
    // The comparison picture is made after the loop, so neither it nor the conversion is timed.
    const std::vector<u8> rgba = ToRgba(src);
    stbir_resize_uint8_generic(rgba.data(), SIDE, SIDE, 0, peer.data(), UP, UP, 0, 4, 3, 0, STBIR_EDGE_WRAP,
                               STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    int worst = 0;
    for (size_t i = 0; i < dst.size(); ++i) {
        // Our words are split into red, green and blue to line up with the peer's RGBA bytes;
        // alpha is not compared.
        const int d[3] = {(int)((dst[i] >> 16) & 0xFF) - peer[4 * i], (int)((dst[i] >> 8) & 0xFF) - peer[4 * i + 1],
                          (int)(dst[i] & 0xFF) - peer[4 * i + 2]};
        for (int v : d)
            worst = std::abs(v) > worst ? std::abs(v) : worst;
    }
    state.counters["maxdiff"] = worst;
    // Scaling is rated by pixels written, 1536 * 1536 or about 2.36 million an iteration, unlike
    // the benchmarks above, which count the 1024 x 1024 source.
    state.counters["Mpixel/s"] =
        benchmark::Counter((double)UP * UP * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void ScaleStbir(benchmark::State& state) {
    const std::vector<u8> src = ToRgba(Cached(1));
    std::vector<u8> dst((size_t)UP * UP * 4);
    for (auto _ : state) {
        stbir_resize_uint8_generic(src.data(), SIDE, SIDE, 0, dst.data(), UP, UP, 0, 4, 3, 0, STBIR_EDGE_WRAP,
                                   STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter((double)UP * UP * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

// The range 0 to 3 gives one run per photo and matches the indices Cached accepts. UseRealTime
// makes the rates divide by wall time instead of the thread's CPU time.
BENCHMARK(Dxt1EncodeOurs)->Name("Dxt1Encode/ours")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dxt1EncodeSquish)->Name("Dxt1Encode/squish")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dxt1EncodeStb)->Name("Dxt1Encode/stb")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
// From here on no argument is passed; each benchmark names its photo itself.
BENCHMARK(Dxt1DecodeOurs)->Name("Dxt1Decode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dxt1DecodeSquish)->Name("Dxt1Decode/squish")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Blit565Ours)->Name("Blit565/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Blit565Pixman)->Name("Blit565/pixman")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Blit565Libyuv)->Name("Blit565/libyuv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BlendOverOurs)->Name("BlendOver/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BlendOverPixman)->Name("BlendOver/pixman")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MipBoxOurs)->Name("MipBox/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MipBoxStbir)->Name("MipBox/stbir")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScaleOurs)->Name("Scale/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScaleStbir)->Name("Scale/stbir")->Unit(benchmark::kMillisecond)->UseRealTime();
