// Textures and materials of one solid colour: a 4 x 4 block-compressed image whose three
// levels share the one block.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/Img/ImgDxt.h"

// The alpha byte picks the form. Alpha 0 ignores the colour and copies the shared transparent
// block, 255 writes one opaque block, and both fill just the first 8 bytes. Anything between, such
// as 0x80FF0000 with alpha 128, needs all 16.
u32 GrTextureEncodeSolidColor(u32 color, u8 block[16]) {
    const u32 alpha = color >> 24;
    if (alpha == 0) {
        std::copy(GR_TEX_TRANSPARENT_BLOCK, GR_TEX_TRANSPARENT_BLOCK + 8, block);
        return GR_FORMAT_DXT1;
    }
    if (alpha == 255) {
        ImgDxtSolidColor(block, color, true);
        return GR_FORMAT_DXT1;
    }
    // A DXT5 block holds its alpha half first and its colour half 8 bytes later.
    ImgDxtSolidAlpha(block, alpha);
    ImgDxtSolidColor(block + 8, color, false);
    return GR_FORMAT_DXT5;
}

HGrTexture GrTextureCreateSolidColorEx(u32 color, u32 flags) {
    u8 block[16];
    const u32 format = GrTextureEncodeSolidColor(color, block);
    const u8* const levels[3] = {block, block, block};
    // The bits live in this stack frame, so the ownership flag is masked out even when the caller
    // sets it.
    return GrTextureCreate(levels, format, Coord2u{4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrTexture GrTextureCreateSolidColor(u32 color) {
    return GrTextureCreateSolidColorEx(color, 0);
}

HGrTextureCube GrTextureCubeCreateSolidColor(u32 color, u32 flags) {
    u8 block[16];
    const u32 format = GrTextureEncodeSolidColor(color, block);
    u8* levels[3] = {block, block, block};
    // The six faces point to one level table, hence to one block.
    u8* const* faces[IMG_CUBE_FACES] = {levels, levels, levels, levels, levels, levels};
    return GrTextureCubeCreate(faces, format, Coord2u{4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}

HGrMaterial GrMaterialCreateSolidColorEx(u32 color, u32 materialFlags, u32 textureFlags) {
    HGrTexture texture = GrTextureCreateSolidColorEx(color, textureFlags);
    // Chosen by alpha alone: 255 gives the load operation, 0 to 254 give operation 7.
    const u32 op = (color >> 24) == 255 ? GR_TEXOP_LOAD : 7;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture);
    return material;
}

HGrMaterial GrMaterialCreateSolidColor(u32 color) {
    return GrMaterialCreateSolidColorEx(color, 0, 0);
}
