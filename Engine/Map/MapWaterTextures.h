// The water's procedural textures and its reflection target's size, apart from the device: the
// fresnel lookup (A8, 256 x 4), the perturbation bump map (VU88, 256 x 256) and the specular
// highlight (L8, 256 x 256), each with its whole mip chain, level 0 first, rows top down.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 MAP_WATER_FRESNEL_WIDTH = 256, MAP_WATER_FRESNEL_HEIGHT = 4;
constexpr u32 MAP_WATER_BUMP_DIMS = 256;
constexpr u32 MAP_WATER_VIDEO_MEMORY_FOR_QUALITY = 0x4000000;  // 64 MiB

using MapWaterLevels = std::vector<std::vector<u8>>;

// Texel column i of a level w wide: floor(255 / (1 + i / w)^8).
MapWaterLevels MapWaterFresnelLevels();
// Two signed bytes (u, v) a texel: the sum of four cosine waves over the level's coordinates
// and the same with sines, damped by 0.75 a level.
MapWaterLevels MapWaterPerturbLevels();
// 255 (1 - r / 0.6)^8 at the distance r from the level's centre, clamped to 0..255.
MapWaterLevels MapWaterSpecularLevels();

// The reflection target's size for the screen and quality (0 or 1): 0 x 0 below 2 texels a
// side; else powers of two under the screen (quality 0: at most 512 x 256, one step below the
// screen's highest bit; quality 1: at most 1,024 x 512, at it), no wider than 8 times its
// height and square when the height would pass the width.
void MapWaterReflectionSize(u32 screenWidth, u32 screenHeight, u32 quality, u32* width, u32* height);
