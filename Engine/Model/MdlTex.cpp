// Model textures: the mip-level view and the white fallback texture.
#include "Engine/Model/MdlTex.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlInt.h"

namespace {

bool IsPowerOfTwo(u32 v) {
    return v && !(v & (v - 1));
}

}  // namespace

u32 ModelMipViewRecolor(u8* const* bits, u32 format, const Coord2u& dims, u32 tableLevels) {
    const bool dxt1 = format == GR_FORMAT_DXT1;
    const u32 blockBytes = dxt1 ? 8 : 16;
    const u32 colorAt = dxt1 ? 0 : 8;  // DXT3 and DXT5 carry their alpha block first
    u32 level = 1;
    for (u32 w = dims.x >> 1, h = dims.y >> 1; w && h && level < tableLevels; w >>= 1, h >>= 1, ++level) {
        const u16* colors = MODEL_MIP_VIEW_COLORS[level < 3 ? level - 1 : 2];
        // A level of at least sixteen pixels is recoloured whole: counting only (w h) / 16
        // blocks would leave half of a level such as 8 x 2 (two blocks) in its own colours.
        const u32 blocks = (w * h) / 16 ? ((w + 3) / 4) * ((h + 3) / 4) : 0;
        for (u32 b = 0; b < blocks; ++b) {
            u8* block = bits[level] + (size_t)b * blockBytes + colorAt;
            u16 c0 = colors[0], c1 = colors[1];
            if (dxt1 && LoadLe16(block) <= LoadLe16(block + 2))
                std::swap(c0, c1);  // the three-colour block stays one
            StoreLe16(block, c0);
            StoreLe16(block + 2, c1);
        }
    }
    return level;
}

HGrTexture ModelMipViewTextureLoad(const char16_t* modelFile, const char16_t* textureName) {
    char16_t path[PATH_MAX_CHARS];
    if (!textureName || !textureName[0] ||
        MdlResolveContentName(modelFile, textureName, path, PATH_MAX_CHARS) != MDL_NAME_OK)
        return nullptr;
    const FilePrintName printable(path);
    u8** bits = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{0, 0};
    if (!GrImageReadFile(path, &bits, nullptr, &format, &dims, &levels)) {
        LogMsg(2, "MdlTex: can't load texture '%S'", printable.Text());
        return nullptr;
    }
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y)) {
        LogMsg(2, "MdlTex: Invalid texture dimensions for '%S'", printable.Text());
        GrImageFree(bits);
        return nullptr;
    }
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
        GrImageFree(bits);
        return nullptr;
    }
    // The reader's level table holds the whole chain.
    const u32 reached = ModelMipViewRecolor(bits, format, dims, ImgCalcLevelCount(dims));
    return GrTextureCreate(bits, format, dims, reached, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTexture ModelCreateWhiteTexture(u32 flags) {
    // Both colours white, every index 2 (the first interpolated colour, also white).
    u8 block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    const u8* levels[3] = {block, block, block};
    return GrTextureCreate(levels, GR_FORMAT_DXT1, Coord2u{4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}
