// The water's programs as assembly text: a vertex program (shader model 1.1) and a pixel
// program (shader model 2.0) for each pass of techniques 3 and 4, with the names of the
// constants each reads, register by register.
//
// The disc's vertices carry a position and a normal. The vertex programs take the camera-space
// position through the model's texture transforms: transform 0 gives the pattern's
// coordinates, 1 the reflection target's (projective: divided by w), 2 the perturbation's and 3
// the specular highlight's (projective); the fresnel lookup's u is |cos| of the angle between
// the view ray and the normal. The pixel programs offset the projective coordinates by the
// perturbation texel through waterBumpMatrix, then: pass 1 mixes the absorption colour and the
// reflection by the fresnel term (waterFresnel times the lookup's alpha) and lays the pattern
// over it; pass 2 adds the sun's highlight in waterSpecularColor, weighed by the fresnel term.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Map/MapProgram.h"

enum : u32 {
    MAP_WATER_PASS_SURFACE,   // techniques 3 and 4: perturbation, reflection, fresnel, pattern
    MAP_WATER_PASS_SPECULAR,  // technique 4: perturbation, specular, fresnel
    MAP_WATER_PASSES,
};

using MapWaterProgram = MapProgramText;

const MapWaterProgram& MapWaterPixelProgram(u32 pass);
const MapWaterProgram& MapWaterVertexProgram(u32 pass);
