// The software rasteriser against its peers: DXT1 picture decoding (the 512 x 360 logo)
// against libsquish (Dxt1DecodeLogo), and the alpha fill (A = 0xC0 over 512 x 360) against pixman's OVER fill
// on the same 24-bit buffer; pixman on x8r8g8b8 for context. Rates are pixels per second.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <squish.h>

#include <vector>

#include "Base/Compress/CmpApi.h"
#include "Bench/BenchThreads.h"
#include "Kx/Alert/DnDlg.h"
#include "Kx/Alert/Soft.h"

namespace {

constexpr u32 W = 512, H = 360;

std::vector<u8> LogoBlocks() {
    const SoftPicture* logo = DnGetLogoPicture();
    std::vector<u8> blocks(logo->dataBytes);
    CmpDecompress(blocks.data(), logo->dataBytes, logo->data, logo->compressedBytes, nullptr, 0);
    return blocks;
}

void Dxt1Ours(benchmark::State& state) {
    const std::vector<u8> blocks = LogoBlocks();
    std::vector<u8> bits(W * H * 3);
    SoftCanvas canvas = {bits.data(), {}, W, H, nullptr};
    for (auto _ : state) {
        SoftDrawPicture(canvas, {0, 0, (i32)W, (i32)H}, *DnGetLogoPicture(), blocks.data());
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * W * H);
}
BENCHMARK(Dxt1Ours)->Name("Dxt1DecodeLogo/ours")->UseRealTime();

void Dxt1Squish(benchmark::State& state) {
    BenchOneOmpThread oneThread;
    const std::vector<u8> blocks = LogoBlocks();
    std::vector<u8> rgba(W * H * 4);
    for (auto _ : state) {
        squish::DecompressImage(rgba.data(), (int)W, (int)H, blocks.data(), squish::kDxt1);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * W * H);
}
// Both sides on one thread, timed on the wall clock. Not the same output: ours decodes and
// draws the opaque texels into the 24-bit canvas, libsquish decodes to RGBA; the decoders'
// own pair (Dxt1Decode, on a photograph) checks equal colours.
BENCHMARK(Dxt1Squish)->Name("Dxt1DecodeLogo/squish")->UseRealTime();

void FillOurs(benchmark::State& state) {
    std::vector<u8> bits(W * H * 3, 0x40);
    SoftCanvas canvas = {bits.data(), {}, W, H, nullptr};
    for (auto _ : state) {
        SoftFillRect(canvas, 0xC0D4D0C8, {0, 0, (i32)W, (i32)H});
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * W * H);
}
BENCHMARK(FillOurs)->Name("AlphaFill/ours");

void FillPixman(benchmark::State& state, pixman_format_code_t format, u32 bytesPerPixel) {
    std::vector<u8> bits(W * H * bytesPerPixel, 0x40);
    pixman_image_t* image = pixman_image_create_bits(format, (int)W, (int)H, (uint32_t*)bits.data(),
                                                     (int)(W * bytesPerPixel));
    // 0xD4D0C8 at alpha 0xC0, premultiplied, 16 bits per channel.
    const pixman_color_t colour = {(u16)(0xD4 * 0xC0 / 255 * 257), (u16)(0xD0 * 0xC0 / 255 * 257),
                                   (u16)(0xC8 * 0xC0 / 255 * 257), (u16)(0xC0 * 257)};
    const pixman_rectangle16_t rect = {0, 0, (u16)W, (u16)H};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, image, &colour, 1, &rect);
        benchmark::DoNotOptimize(bits.data());
    }
    pixman_image_unref(image);
    state.SetItemsProcessed((int64_t)state.iterations() * W * H);
}

void FillPixman24(benchmark::State& state) {
    FillPixman(state, PIXMAN_r8g8b8, 3);
}
BENCHMARK(FillPixman24)->Name("AlphaFill/pixman");

void FillPixman32(benchmark::State& state) {
    FillPixman(state, PIXMAN_x8r8g8b8, 4);
}
BENCHMARK(FillPixman32)->Name("AlphaFill/pixman_x8r8g8b8");

}  // namespace
