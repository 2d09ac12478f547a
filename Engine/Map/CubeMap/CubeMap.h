// Environment cube textures sampled at points of the map: reflective surfaces take the sample
// nearest to them; a map without samples answers with one solid grey cube texture.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrTexture.h"

constexpr u32 CUBE_MAP_DATA_MAGIC = 0x45425543;
constexpr u32 CUBE_MAP_DATA_VERSION = 2;
constexpr u32 CUBE_MAP_SAMPLE_HEADER = 20;
constexpr u32 CUBE_MAP_DEFAULT_COLOR = 0xFF808080;
constexpr u32 CUBE_MAP_FALLBACK_COLOR = 0xFFFFFFFF;

struct CCubeMap;

CCubeMap* CubeMapCreate();
CCubeMap* CubeMapImport(u32 dataBytes, const void* data, const char16_t* names);
void CubeMapDestroy(CCubeMap* cubeMap);
// Owned by the cube map.
HGrTextureCube CubeMapGetNearest(CCubeMap* cubeMap, const f32 point[3]);
// A new handle to the first sample's texture when n is 1 and that sample has flag bit 0.
HGrTextureCube CubeMapGetFirst(const CCubeMap* cubeMap, u32 n);
u32 CubeMapGetSampleCount(const CCubeMap* cubeMap);
