// The builder's texture files, written through the game's own texture writer: ATEX in all
// eight block formats, each with its full mip chain and as a single level, over generated UI
// art (transparent and solid blocks), the imaging benchmark's photographs and terrain tiles;
// and ATTX terrain textures at 256 x 256 in DXT3. The content set puts them where its files
// begin with "ATEX" or "ATTX", so that the client's expansion of downloaded textures finds
// real files.
#pragma once

#include <string>
#include <vector>

#include "Engine/Gr/Img/ImgFmt.h"

enum : u32 {
    CB_TEXTURE_UI = 0,
    CB_TEXTURE_PHOTO = 1,
    CB_TEXTURE_TERRAIN = 2,
    CB_TEXTURE_KINDS = 3,
};

struct CbTexture {
    std::string name;  // kind, dims, format and chain, e.g. "photo-64x64-DXT5-full"
    u32 magic;         // ATEX_MAGIC or ATTX_MAGIC
    u32 kind;
    u32 format;
    Coord2u dims;
    u32 levels;
    std::string data;  // the file
};

// The pictures' integer hash (their noise lattices and patterns draw from it).
u32 CbTextureHash(u32 x);
// ARGB8888 pixels of one source picture.
std::vector<u32> CbTextureImage(u32 kind, const Coord2u& dims, u32 seed);
// Level 0 of a picture and its full chain made by the image front end, in a format.
std::string CbWriteTexture(u32 magic, u32 kind, u32 format, const Coord2u& dims, bool fullChain, u32 seed);

// A given picture (ARGB8888, row by row from the top) as a file of one level in a format; and
// with its full chain of levels, each made from the one before by the image front end.
std::string CbWriteTexturePixels(u32 magic, u32 format, const Coord2u& dims, const std::vector<u32>& argb);
std::string CbWriteTextureChain(u32 magic, u32 format, const Coord2u& dims, const std::vector<u32>& argb);

// Every texture of the builder, smallest file first (built once per process, on first use).
const std::vector<CbTexture>& CbTextures();
// A texture for a content file whose head asks for `magic` and whose size should be about
// `bytes`: one of the largest files not above it (the smallest when none is), chosen by salt.
// ATTX files are large: a smaller request gets an ATEX texture.
const CbTexture& CbPickTexture(u32 magic, u32 bytes, u32 salt);
