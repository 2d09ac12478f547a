// Image files read from memory on 1024 x 1024 pictures, each side allocating its output, in
// MB/s of decoded pixels: ours through the front end's decode, stb_image through
// stbi_load_from_memory with the file's channel count.
#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 SIDE = 1024;

// UI art (runs of equal pixels, alpha) as a 32-bit run-length TGA file.
const std::vector<u8>& TgaFile() {
    static std::vector<u8> file;
    if (file.empty()) {
        const std::vector<u32> px = CbTextureImage(CB_TEXTURE_UI, {SIDE, SIDE}, 1);
        u8* const bits[1] = {(u8*)px.data()};
        TArray<u8> out;
        if (GrImageWrite(&out, u"art.tga", bits, nullptr, GR_FORMAT_ARGB8888, {SIDE, SIDE}, 1))
            file.assign(out.Ptr(), out.Ptr() + out.Count());
    }
    return file;
}

void TgaReadOurs(benchmark::State& state) {
    const std::vector<u8>& file = TgaFile();
    for (auto _ : state) {
        u8** bits = nullptr;
        GrImageReadData((u32)file.size(), file.data(), &bits, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(bits);
        GrImageFree(bits);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
    state.counters["rle"] = (file.size() > 2 && (file[2] & 8)) ? 1 : 0;
}

void TgaReadStb(benchmark::State& state) {
    const std::vector<u8>& file = TgaFile();
    for (auto _ : state) {
        int w, h, n;
        stbi_uc* px = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 4);
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * 4);
}

}  // namespace

BENCHMARK(TgaReadOurs)->Name("TgaRead/ours");
BENCHMARK(TgaReadStb)->Name("TgaRead/stb");
