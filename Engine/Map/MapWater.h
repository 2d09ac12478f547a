// The map's water (element 6): one surface at a single level, drawn as a large disc that
// follows the viewer, with an oscillating level, scrolling pattern and bump textures, a
// reflection rendered into a texture, and fresnel and specular terms, in one of five
// techniques chosen by the device's capabilities and the environment's water values. Its own
// element data only chooses the reflection quality and names the 32 animated bump frames; its
// appearance comes every frame from the environment (MapWaterParams). Event thread only.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"

struct MapWaterParams;

constexpr u32 MAP_WATER_DATA_VERSION = 1;
constexpr u32 MAP_WATER_FRAMES = 32;
constexpr u32 MAP_WATER_TECHNIQUES = 5;
constexpr u32 MAP_WATER_REBUILD = 5;  // the technique while a rebuild is pending

enum : u32 {
    MAP_WATER_CONST_ABSORPTION,
    MAP_WATER_CONST_FRESNEL,
    MAP_WATER_CONST_PATTERN,
    MAP_WATER_CONST_SPECULAR_COLOR,
    MAP_WATER_CONST_BUMP_MATRIX,  // the programs' perturbation matrix (m00, m01, m10, m11)
    MAP_WATER_CONSTANTS,
};

struct CMapWater {
    u32 constants[MAP_WATER_CONSTANTS] = {};
    u32 techniqueOk[MAP_WATER_TECHNIQUES] = {1, 1, 1, 1, 1};
    u32 absorptionCache = 0xc0c0c0c0;
    f32 discRadius = 28072.0f;
    HGrMaterial material[MAP_WATER_FRAMES] = {};
    HGrModel model = nullptr;
    std::vector<std::u16string> noiseNames;  // empty, or the 32 frame names
    std::u16string patternName, perturbName;
    HGrMaterialProgram pixel[2] = {}, vertex[2] = {};
    u32 reflectQuality = 0;
    f32 altitude = 0;
    u32 technique = MAP_WATER_REBUILD;
    HGrTexture absorptionTexture = nullptr;
    HGrTexture fresnel = nullptr, noise[MAP_WATER_FRAMES] = {}, pattern = nullptr, perturbation = nullptr,
               specular = nullptr;
    HGrTexture reflectionTarget = nullptr;
    u32 reflectionWidth = 0, reflectionHeight = 0;
    u32 visible = 1;
    // A technique above 0 waits for a screen of at least 2 texels a side (none had one at the
    // last build); the build runs again when the screen's size changes.
    bool waitingForScreen = false;
    u32 screen[2] = {};  // the screen's size at the last build
    // The frame's animation: the pattern and bump scrolls, the bump frame clock and frame, and
    // the level's three oscillator phases.
    f32 patternScroll[2] = {}, bumpScroll[2] = {};
    f32 frameClock = 0;
    u32 frame = 0;
    f32 phases[3] = {};
};

// A water without data: quality 0, flat bump frames.
CMapWater* MapWaterCreateDefault();
// Element data (bytes, data: u32 version 1 and a quality flag byte; none gives quality 1) and
// its dependency names (0-terminated names closed by an empty one, or null). Anything but 32
// non-empty names gives flat bump frames (logged once). Never fails.
CMapWater* MapWaterLoad(u32 bytes, const void* data, const char16_t* names);
// Null is ignored.
void MapWaterDestroy(CMapWater* water);

f32 MapWaterGetAltitude(const CMapWater* water);
// A new pattern or perturbation texture by name (empty: none): everything is rebuilt at the
// next update.
void MapWaterSetPatternTexture(CMapWater* water, const char16_t* name);
void MapWaterSetPerturbTexture(CMapWater* water, const char16_t* name);
// The frame: the level, the technique (built when missing) and the per-frame state with the
// camera target, the sun's direction and its colour (b, g, r). Answers whether a reflection pass is wanted. Without a device only the
// level moves.
u32 MapWaterUpdate(CMapWater* water, f32 elapsed, const f32 target[3], const f32 sunDirection[3],
                   const u8 sunColor[3], const MapWaterParams& params);
// Appends the disc's model while the water is visible.
void MapWaterDraw(CMapWater* water, TArray<HGrModel>* models);
// Renders the models into the reflection target, clipped to what lies above the water.
void MapWaterRenderReflection(CMapWater* water, u32 count, const HGrModel* models);

// The technique's use of the reflection target.
bool MapWaterUsesReflection(u32 technique);
