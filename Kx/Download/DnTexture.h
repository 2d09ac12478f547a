// Expansion of downloaded textures: a texture file arrives with its first level and is stored
// with its full mip chain, made in steps that the file client spreads over its frames.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// The expander of DN_KIND_TEXTURE (a DnExpandProc): true while a step is pending and then
// when the file was rewritten; false when the file cannot be read (it is fetched again).
bool DnBloatTexture(u32 fileId, u32 bytes, const void* data, TArray<u8>* newData, void** state);
