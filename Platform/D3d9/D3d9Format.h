// Surface formats: sizes and pitches as Direct3D 9 lays them out, and decoding to 8-bit RGBA.
#pragma once

#include <vector>

#include "Platform/D3d9/D3d9.h"

namespace D3d9Format {

struct Info {
    bool known = false;
    bool compressed = false;  // 4x4 blocks
    u32 bytes = 0;            // per pixel, or per block when compressed
    bool depth = false;
};

Info Describe(D3DFORMAT format);
bool IsTextureFormat(D3DFORMAT format);
bool IsRenderTargetFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);

// Pitch of a locked level (bytes per row of pixels, or of blocks) and its total size.
u32 Pitch(D3DFORMAT format, u32 width);
u32 Rows(D3DFORMAT format, u32 height);
u32 LevelBytes(D3DFORMAT format, u32 width, u32 height);

// Decodes a level to RGBA bytes (R, G, B, A per pixel, rows top first) as a Direct3D 9
// sampler reads it: missing channels read 1 (alpha) or as the format defines (L8 replicates,
// A8 has black colour, V8U8 gives signed U and V biased into 0..255 with blue and alpha 1).
void DecodeToRgba(D3DFORMAT format, const u8* src, u32 pitch, u32 width, u32 height, u8* rgba);

// Decodes one DXT block (8 or 16 bytes) into 16 RGBA pixels.
void DecodeDxtBlock(D3DFORMAT format, const u8* block, u8 rgba[64]);

// Encodes RGBA bytes (rows top first) into a level of `format` (render-target read-back into
// system-memory surfaces): A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4.
bool EncodeFromRgba(D3DFORMAT format, const u8* rgba, u32 width, u32 height, u8* dst, u32 pitch);

}  // namespace D3d9Format
