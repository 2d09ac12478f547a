// The sky's programs as assembly text (shader model 1.1), with the names of the constants each
// reads, register by register. The sky assembles them when a device draws with programs; the
// content builder wraps the same text in the sky's built-in material files
// (EnvSkyMaterials.cpp, written by "thv-content sky-materials").
//
// Every program takes the dome's vertices (position, colour, one coordinate set: u around the
// dome, v from 1 at the horizon to 0 at the top). The vertex programs place the vertex by the
// world-view-projection rows, scroll the cloud layers along u by the scroll constant's x and
// hand the device's haze a fog factor saturate((1 - v)^2 x skyHazeScale.x + skyHazeScale.y):
// the dome fades into the haze toward the horizon. Pixel programs lay a cloud layer over its
// gradient by the cloud's alpha and cross-fade two environments by the alpha of
// skyBlendWeights0 and skyBlendWeights1.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Map/MapProgram.h"

enum : u32 {
    ENV_SKY_PS_ONE,         // first dome, one environment: gradient, clouds
    ENV_SKY_PS_TWO,         // first dome, two: gradient 0, clouds 0, gradient 1, clouds 1
    ENV_SKY_PS_LAYER2_ONE,  // second dome, one environment: its second cloud layer
    ENV_SKY_PS_LAYER2_TWO,  // second dome, two: the two second cloud layers
    ENV_SKY_PIXEL_PROGRAMS,
};
enum : u32 {
    ENV_SKY_VS_LAYER2,  // second dome: coordinates scrolled by skyCloudScroll2
    ENV_SKY_VS_DOME,    // first dome: cloud coordinates scrolled by skyCloudScroll1
    ENV_SKY_VERTEX_PROGRAMS,
};

using EnvSkyProgram = MapProgramText;

const EnvSkyProgram& EnvSkyPixelProgram(u32 which);
const EnvSkyProgram& EnvSkyVertexProgram(u32 which);
