// Texture files: identification, the reader and the bloat (at once and in steps) over files
// as they come, and over the writer's own files with bytes changed. Nothing may read or write
// out of bounds or stop the process, and the two ways of bloating must agree.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgAtex.h"

namespace {

const u32 s_formats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                         GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN};

// The harness decodes images of at most this many pixels (a file may name up to 16,384
// squared in a few bytes; that costs memory, not safety).
constexpr u64 MAX_PIXELS = 1u << 18;

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
};

// A file from the writer: a format, dims and levels from the input, blocks drawn from a few
// patterns (so that the coders find runs), then bytes changed where the input says.
std::vector<u8> Written(Reader& in) {
    const u32 format = s_formats[in.Byte() % 8];
    const u8 shape = in.Byte();
    Coord2u dims{1u + in.Byte() % 80, 1u + in.Byte() % 80};
    u32 magic = shape & 1 ? ATTX_MAGIC : ATEX_MAGIC;
    if ((shape & 6) == 6)
        dims = {256, 256};
    const u32 full = ImgCalcLevelCount(dims);
    const u32 levels = 1 + in.Byte() % full;
    u8 patterns[4][16];
    for (auto& p : patterns)
        for (u8& b : p)
            b = in.Byte();
    std::memset(patterns[0], 0xFF, 16);  // transparent and uniform shapes
    std::memset(patterns[1], 0, 16);
    u8** bits = ImgMemAlloc(format, dims, levels, nullptr);
    const u32 bb = format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
    for (u32 l = 0; l < levels; ++l) {
        const size_t bytes = ImgCalcLevelBytes(format, dims, l);
        for (size_t at = 0; at < bytes; at += bb)
            std::memcpy(bits[l] + at, patterns[(at / bb * 7 + shape) % 4], bb);
    }
    TArray<u8> out;
    std::vector<u8> file;
    if (ImgAtexWrite(bits, format, dims, levels, magic, &out))
        file.assign(out.Ptr(), out.Ptr() + out.Count());
    ImgMemFree(bits);
    for (u32 changes = in.Byte() % 8; changes && !file.empty(); --changes) {
        const u32 at = (in.Byte() << 8 | in.Byte()) % (u32)file.size();
        file[at] ^= in.Byte();
    }
    if (in.Byte() & 1 && !file.empty())
        file.resize(file.size() - (in.Byte() % file.size()));
    return file;
}

void Check(const std::vector<u8>& file) {
    u32 format, levels;
    Coord2u dims;
    if (!ImgAtexIdentify(file.data(), (u32)file.size(), &format, &dims, &levels))
        return;
    if ((u64)dims.x * dims.y > MAX_PIXELS)
        return;
    u8** bits = nullptr;
    if (GrImageReadData((u32)file.size(), file.data(), &bits, nullptr, &format, &dims, &levels)) {
        if (!ImgMemValidate(bits, format, dims, ImgCalcLevelCount(dims), false))
            __builtin_trap();
        GrImageFree(bits);
    }
    TArray<u8> once, steps;
    const int r1 = GrImageBloatAtex((u32)file.size(), file.data(), &once, nullptr);
    void* state = nullptr;
    int r2;
    u32 calls = 0;
    do {
        r2 = GrImageBloatAtex((u32)file.size(), file.data(), &steps, &state);
        if (++calls > 64)
            __builtin_trap();  // one read and two steps per missing level at most
    } while (state);
    if (r1 != r2 || (r1 && (once.Count() != steps.Count() || std::memcmp(once.Ptr(), steps.Ptr(), once.Count()))))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    if (in.Byte() & 1) {
        Check(Written(in));
    } else {
        Check(std::vector<u8>(in.p, in.p + in.n));
    }
    return 0;
}
