// The builder's terrains: seeded ground (noise, ridges and flats) written in the stored,
// compressed form with encoders of the builder's own: a forward 4 x 4 integer transform, a
// per-chunk canonical Huffman code of at most 18 bits with escapes, packed byte lists and the
// run lengths of the shadows the ground casts. Beside the bytes it keeps what a reader must
// get back from them.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct CbTerrainParams {
    u32 chunksX = 1, chunksY = 1;  // grid of W = 32 chunksX by H = 32 chunksY cells
    u32 seed = 1;
    u32 viewRangeChunks = 8;  // 0..63
    u8 sunCode = 113;         // angle = code x 282.74335 / 45720 radians (113: about 40 degrees)
    u16 shadowColour = 0x2104;
    u8 ambientCode = 70, diffuseCode = 89;  // factor = code x 2 / 255
    u32 tileCount = 5;                      // 0..255 (0: the lists are empty, every id 0)
    bool shadows = true;                    // shadows cast and written (false: no section)
    bool shiny = false;                     // the optional shiny block
    float shinyValues[4] = {0.25f, 2.0f, 0.5f, -40.0f};
};

struct CbTerrain {
    u32 w = 0, h = 0;               // cells
    std::vector<u8> stripped;       // the stored element data
    std::vector<float> heights;     // w x h, row-major: the heights a decoder gives back
    std::vector<u8> tileIds;        // w x h, row-major
    std::vector<u8> tileList, tileTypes;  // tileTypes below 128
    std::vector<u8> orientation;    // w x h / 4, row-major, 4 cells per byte
    std::vector<std::vector<u8>> shadowRuns;  // per chunk, row-major (none without shadows)
    std::vector<std::vector<u8>> shadowMasks;  // per chunk: the 272 x 272 bits, 34 bytes a row
    std::vector<std::vector<u8>> cellMasks;   // per chunk: 128 bytes
    u32 heightStreamOffset = 0, heightStreamBytes = 0;  // of the height codec stream in stripped
};

CbTerrain CbTerrainBuild(const CbTerrainParams& params);

// The parts, for tests of the readers.
// Coefficients of a 4 x 4 block of integer heights (row-major), rounded.
void CbTerrainForward(const i32 heights[16], i32 coef[16]);
// One chunk record of the height stream from its 64 blocks of coefficients (block rows top
// down, eight blocks a row; DC first); false when a DC or escaped value needs over 16 bits.
bool CbTerrainEncodeChunk(const i32 blocks[64][16], std::vector<u8>* out);
// Shadow runs of rows of bits (most significant bit first).
std::vector<u8> CbTerrainShadowRuns(const u8* rows, u32 rowBits, u32 stride, u32 rowCount);
// A packed byte list of entries of `width` bits (0: the narrowest that holds them).
std::vector<u8> CbTerrainPackList(const std::vector<u8>& values, u32 width = 0);
