// Generated test images: smooth gradients with edges and noise, like photographs in miniature.
#pragma once

#include <vector>

#include "Engine/Gr/Img/ImgFmt.h"

// ARGB8888 pixels, opaque unless withAlpha.
std::vector<u32> ImgTestPhoto(const Coord2u& dims, u32 seed, bool withAlpha = false);
// Every byte random.
std::vector<u8> ImgTestBytes(size_t count, u32 seed);

// A file decoded by one kind's identification and reader into a full-chain block, with a
// palette for paletted formats (pre-filled with a marker, so that a reader must write every
// entry).
struct ImgTestDecoded {
    bool ok = false;
    u32 format = GR_FORMATS;
    Coord2u dims{0, 0};
    u32 levels = 0;
    u8** bits = nullptr;
    u32* palette = nullptr;

    ImgTestDecoded(bool (*identify)(const void*, u32, u32*, Coord2u*, u32*),
                   bool (*read)(const void*, u32, u32, const Coord2u&, u32, u8* const*, u32*),
                   const std::vector<u8>& file);
    ~ImgTestDecoded();
    ImgTestDecoded(const ImgTestDecoded&) = delete;
    ImgTestDecoded& operator=(const ImgTestDecoded&) = delete;
    // Level 0's bytes.
    std::vector<u8> Pixels() const;
};

// 256 opaque palette entries from 768 bytes, three (red, green, blue) per entry.
void ImgTestPalette(u32* palette, const u8* rgb);

// stb_image's decode of the file (RGBA, top row first) against the front end's, converted to
// ARGB8888; alpha is compared when `alpha`. False when stb does not take the file.
bool ImgTestSameAsStb(const std::vector<u8>& file, bool alpha);
