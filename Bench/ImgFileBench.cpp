// Image files read from memory on 1024 x 1024 pictures, each side allocating its output, in
// MB/s of decoded pixels: ours through the front end's decode, stb_image through
// stbi_load_from_memory with the file's channel count. JPEG screenshots written from 32-bit
// rows at quality 95 with full-resolution chroma, in pixels a second: ours through the writer
// and its library stand-in, TurboJPEG's tjCompress2 directly.
#include <benchmark/benchmark.h>
#include <stb/stb_image.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgJpeg.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 SIDE = 1024;

// UI art (runs of equal pixels, alpha) as a 32-bit run-length TGA file.
const std::vector<u8>& TgaFile() {
    // Built on the first call and kept. If the writer fails the file stays empty, the next call
    // tries again, and the read benchmarks report a decode error.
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



// A photograph as a 24-bit bitmap with its rows right after the 54 bytes of headers (where
// stb_image wants them).
const std::vector<u8>& BmpFile() {
    static std::vector<u8> file;
    if (file.empty()) {
        const std::vector<u32> px = CbTextureImage(CB_TEXTURE_PHOTO, {SIDE, SIDE}, 2);
        // The headers are 14 + 40 bytes. Bitmap rows are padded to 4 bytes; 1024 * 3 = 3072
        // already is a multiple, so no padding is written. A SIDE that is not a multiple of 4
        // would need it.
        const u32 rowBytes = SIDE * 3, dataBytes = rowBytes * SIDE, total = 54 + dataBytes;
        file.assign(total, 0);
        u8* h = file.data();
        // Goes through memcpy because fields such as the one at offset 2 are not aligned. It
        // stores host byte order, which fits the little-endian format on a little-endian machine.
        auto put32 = [](u8* at, u32 v) { std::memcpy(at, &v, 4); };
        h[0] = 'B';
        h[1] = 'M';
        put32(h + 2, total);
        put32(h + 10, 54);
        put32(h + 14, 40);
        put32(h + 18, SIDE);
        put32(h + 22, SIDE);
        // One plane and 24 bits a pixel are 16-bit fields; setting the low byte is enough because
        // the buffer was zeroed.
        h[26] = 1;
        h[28] = 24;
        put32(h + 34, dataBytes);
        for (u32 y = 0; y < SIDE; ++y)
            for (u32 x = 0; x < SIDE; ++x) {
                // A positive height means the rows are stored bottom up, so file row 0 takes
                // picture row 1023.
                const u32 c = px[(size_t)(SIDE - 1 - y) * SIDE + x];
                // The low three bytes of the word are blue, green and red in memory, the order the
                // format wants; alpha is left behind.
                std::memcpy(h + 54 + (size_t)y * rowBytes + 3 * x, &c, 3);
            }
    }
    return file;
}



// UI art as an RGB document of PackBits rows (runs of 3 to 128 equal bytes, literals between).
const std::vector<u8>& PsdFile() {
    static std::vector<u8> file;
    if (!file.empty())
        return file;
    const std::vector<u32> px = CbTextureImage(CB_TEXTURE_UI, {SIDE, SIDE}, 3);
    // The document format is big-endian: 1024 is written as 04 00, or 00 00 04 00 through be32.
    auto be16 = [](std::vector<u8>& b, u32 v) {
        b.push_back((u8)(v >> 8));
        b.push_back((u8)v);
    };
    auto be32 = [&](std::vector<u8>& b, u32 v) {
        be16(b, v >> 16);
        be16(b, v);
    };
    // Signature, version 1 and six reserved bytes. Then come 3 channels, height, width, 8 bits a
    // channel, mode 3 for RGB, three empty sections given by zero lengths, and compression 1 for
    // PackBits.
    file = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    be16(file, 3);
    be32(file, SIDE);
    be32(file, SIDE);
    be16(file, 8);
    be16(file, 3);
    be32(file, 0);
    be32(file, 0);
    be32(file, 0);
    be16(file, 1);
    // The byte counts of all rows, 3 * 1024 of them, stand before the first row's data, so counts
    // and rows are collected apart and joined at the end.
    std::vector<u8> counts, rows, row(SIDE);
    for (u32 c = 0; c < 3; ++c)
        for (u32 y = 0; y < SIDE; ++y) {
            // Channels are stored as separate planes; the shift is 16, 8, then 0, for red, green,
            // blue.
            for (u32 x = 0; x < SIDE; ++x)
                row[x] = (u8)(px[(size_t)y * SIDE + x] >> (16 - 8 * c));
            const size_t start = rows.size();
            for (u32 x = 0; x < SIDE;) {
                u32 run = 1;
                while (x + run < SIDE && run < 128 && row[x + run] == row[x])
                    ++run;
                if (run >= 3) {
                    // A run's header is 257 minus its length: 3 gives 254 and 128 gives 129. The
                    // cap of 128 keeps the header clear of 128, which PackBits reserves as a
                    // no-op.
                    rows.push_back((u8)(257 - run));
                    rows.push_back(row[x]);
                    x += run;
                    continue;
                }
                u32 lit = 0;
                // Literals stop where three equal bytes begin. For 5 5 7 7 7 the output is header
                // 1 with 5 5, then 254 with 7. A run of 3 or more was handled above, so at least
                // one byte is taken here and lit - 1 cannot wrap.
                while (x + lit < SIDE && lit < 128 &&
                       !(x + lit + 2 < SIDE && row[x + lit] == row[x + lit + 1] && row[x + lit] == row[x + lit + 2]))
                    ++lit;
                rows.push_back((u8)(lit - 1));
                rows.insert(rows.end(), row.begin() + x, row.begin() + x + lit);
                x += lit;
            }
            be16(counts, (u32)(rows.size() - start));
        }
    file.insert(file.end(), counts.begin(), counts.end());
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}



// Each side decodes the file from memory into an image it allocates; bytes are the decoded
// pixels (`pixelBytes` each).
void ReadOurs(benchmark::State& state, const std::vector<u8>& file, u32 pixelBytes) {
    for (auto _ : state) {
        // Reset each time, because the decoder allocates the image and it is freed within the same
        // iteration; allocation is part of the measured time.
        u8** bits = nullptr;
        if (!GrImageReadData((u32)file.size(), file.data(), &bits, nullptr, nullptr, nullptr, nullptr)) {
            state.SkipWithError("the file did not decode");
            break;
        }
        benchmark::DoNotOptimize(bits);
        GrImageFree(bits);
    }
    // pixelBytes is the caller's word and is not checked against the decoded format. The 64-bit
    // cast matters: at 4 MiB an iteration, 1,024 iterations already pass 32 bits.
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * pixelBytes);
}

void ReadStb(benchmark::State& state, const std::vector<u8>& file, u32 pixelBytes) {
    for (auto _ : state) {
        int w, h, n;
        // pixelBytes doubles as the channel count requested, so the decoded size agrees with the
        // bytes reported.
        stbi_uc* px = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, (int)pixelBytes);
        if (!px) {
            state.SkipWithError("stb did not decode the file");
            break;
        }
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * SIDE * SIDE * pixelBytes);
}

void TgaReadOurs(benchmark::State& state) {
    // The file is built while the argument is evaluated, before the timed loop starts.
    ReadOurs(state, TgaFile(), 4);
    // Byte 2 of a TGA header is the image type, and bit 8 marks the run-length kinds (10 is 8 +
    // 2). The counter shows that the file really is compressed; the size test covers an empty
    // file.
    state.counters["rle"] = (TgaFile().size() > 2 && (TgaFile()[2] & 8)) ? 1 : 0;
}
void TgaReadStb(benchmark::State& state) {
    ReadStb(state, TgaFile(), 4);
}
void BmpReadOurs(benchmark::State& state) {
    ReadOurs(state, BmpFile(), 3);
}
void BmpReadStb(benchmark::State& state) {
    ReadStb(state, BmpFile(), 3);
}
void PsdReadOurs(benchmark::State& state) {
    ReadOurs(state, PsdFile(), 3);
}
void PsdReadStb(benchmark::State& state) {
    ReadStb(state, PsdFile(), 3);
}

// A photograph as XRGB words (blue, green, red, unused in memory).
const std::vector<u32>& ShotPixels() {
    static const std::vector<u32> px = CbTextureImage(CB_TEXTURE_PHOTO, {SIDE, SIDE}, 3);
    return px;
}

void JpegWriteOurs(benchmark::State& state) {
    const u8* const bits[1] = {(const u8*)ShotPixels().data()};
    size_t bytes = 0;
    for (auto _ : state) {
        // A new array for each picture, so growing the output is timed, as it is for the peer.
        TArray<u8> out;
        if (!ImgJpegWrite(bits, nullptr, GR_FORMAT_XRGB8888, {SIDE, SIDE}, 1, &out)) {
            state.SkipWithError("the writer refused the picture");
            break;
        }
        bytes = out.Count();
        benchmark::DoNotOptimize(out.Ptr());
    }
    state.counters["bytes"] = (double)bytes;
    state.SetItemsProcessed((int64_t)state.iterations() * SIDE * SIDE);
}

void JpegWriteTurbo(benchmark::State& state) {
    tjhandle handle = tjInitCompress();
    size_t bytes = 0;
    for (auto _ : state) {
        // Null with size 0 makes TurboJPEG allocate the output itself, and tjFree has to release
        // it.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // BGRX is how XRGB words lie in little-endian memory, so both writers read the same
        // pixels.
        if (tjCompress2(handle, (const unsigned char*)ShotPixels().data(), SIDE, SIDE * 4, SIDE, TJPF_BGRX, &out,
                        &size, TJSAMP_444, 95, 0) != 0) {
            // The message is fetched while the handle is alive; tjDestroy follows after the loop.
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
        bytes = size;
        benchmark::DoNotOptimize(out);
        tjFree(out);
    }
    tjDestroy(handle);
    // The size of the last file, to show whether both sides spend a similar number of bytes.
    state.counters["bytes"] = (double)bytes;
    state.SetItemsProcessed((int64_t)state.iterations() * SIDE * SIDE);
}

}  // namespace

// No UseRealTime here, so these rates are taken over CPU time.
BENCHMARK(JpegWriteOurs)->Name("JpegWrite/ours");
BENCHMARK(JpegWriteTurbo)->Name("JpegWrite/turbojpeg");
BENCHMARK(PsdReadOurs)->Name("PsdRead/ours");
BENCHMARK(PsdReadStb)->Name("PsdRead/stb");
BENCHMARK(BmpReadOurs)->Name("BmpRead/ours");
BENCHMARK(BmpReadStb)->Name("BmpRead/stb");
BENCHMARK(TgaReadOurs)->Name("TgaRead/ours");
BENCHMARK(TgaReadStb)->Name("TgaRead/stb");
