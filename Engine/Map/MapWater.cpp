// The map's water: its element data, the technique's build (textures, materials, the disc
// model), the per-frame state (level, texture transforms, colours, constants, bump frames) and
// the reflection pass.
#include "Engine/Map/MapWater.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapProgram.h"
#include "Engine/Map/MapWaterMaterials.h"
#include "Engine/Map/MapWaterPrograms.h"
#include "Engine/Map/MapWaterTextures.h"

namespace {

constexpr f32 TWO_PI = 6.2831855f;
constexpr f32 RATES[3] = {0.28611958f, 0.93360853f, 2.3271058f};
constexpr f32 WEIGHTS[3] = {0.75f, 0.5f, 0.25f};
constexpr u32 CAPS_PROGRAMS = 0x200;                // program materials
constexpr u32 CAPS_STAGES = 0x80000;                // techniques 1 to 4
constexpr u32 CAPS_SHADERS = 0x8000 | 0x800000;     // techniques 3 and 4
constexpr u32 FLAT_BUMP = 0xff808080, BLACK = 0xff000000;
constexpr u32 ABSORPTION_FLAGS = 0x40;
constexpr u32 SORT_GROUP = 7;
constexpr u32 SORT_ORDER = 5;
constexpr u32 PASS_BLEND = 7;
constexpr u32 RINGS = 16, RING_VERTICES = 24;
constexpr f32 FRAMES_PER_SECOND = 32.0f / 3;
constexpr u32 T = GR_TEXFLAG_TRANSFORM;
// The reflection's stage: its generated coordinates divided by their depth, as the projective
// rectangle map (the offset in the depth column) needs.
constexpr u32 PROJECTED = T | GR_TEXFLAG_COORDS_UNUSED;

// Build looks these names up by position and SetConstant picks the result by its MAP_WATER_CONST
// index, so the order here must follow those indices.
const char* const CONSTANT_NAMES[MAP_WATER_CONSTANTS] = {"waterAbsorption", "waterFresnel", "waterPattern",
                                                         "waterSpecularColor", "waterBumpMatrix"};

// The environment's nine surface values, in MapWaterParams::surface.
enum : u32 { SWELL, BUMP_SCALE, BUMP_STRENGTH, BUMP_SPEED, PATTERN_SCALE, PATTERN_SPEED, FRESNEL, SPECULAR,
             SPECULAR_SIZE };

// What each technique uses (the reflection target, the absorption texture, bump frames,
// perturbation, fresnel, specular).
struct TechniqueUse {
    bool reflection, absorption, frames, perturbation, fresnel, specular;
};
// One row a technique. A row must agree with the textures MakeMaterial binds for that technique,
// because Build closes those that the row denies.
constexpr TechniqueUse USES[MAP_WATER_TECHNIQUES] = {
    {false, false, false, false, false, false}, {true, true, true, false, false, false},
    {true, true, false, true, false, false},    {true, false, false, true, true, false},
    {true, false, false, true, true, true},
};

// Clearing the handle matters as much as closing it: MakeTextures, MakeTarget and MapWaterPrepare
// take a null handle as the sign that the thing must be made again.
template <class H>
void Close(H* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

u32 Metric(u32 metric) {
    return GrDeviceGetMetric(nullptr, metric);
}

// Packs blue, green, red, alpha bytes into one word with alpha on top: {0x10, 0x20, 0x30, 0x40}
// gives 0x40302010.
u32 Color(const u8 bgra[4]) {
    return (u32)bgra[0] | (u32)bgra[1] << 8 | (u32)bgra[2] << 16 | (u32)bgra[3] << 24;
}

// Copies each level's ready bytes into an image allocation and hands that to the texture, which
// then owns it, so nothing is freed here. The data of a level must have exactly the size the
// format needs at that level.
HGrTexture LevelsTexture(u32 format, u32 w, u32 h, const MapWaterLevels& levels) {
    u8** bits = GrImageAlloc(format, {w, h}, (u32)levels.size(), nullptr);
    for (u32 l = 0; l < levels.size(); ++l)
        std::memcpy(bits[l], levels[l].data(), levels[l].size());
    return GrTextureCreate(bits, format, {w, h}, (u32)levels.size(), GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// A 4 x 4 texture of one colour that a blit can recolour.
HGrTexture SolidArgb(u32 color, u32 flags) {
    u8** bits = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    for (u32 i = 0; i < 16; ++i)
        std::memcpy(bits[0] + 4 * i, &color, 4);
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, {4, 4}, 1, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Used alone when only the screen size changed, since the textures can then be kept. It must run
// before a Build that follows an earlier one, because Build expects material[0] to be empty.
void CloseMaterials(CMapWater* w) {
    Close(&w->model);
    for (HGrMaterial& m : w->material)
        Close(&m);
}

// Every texture and material and the model; the reflection target stays for the next build.
void ReleaseAll(CMapWater* w) {
    // The pixel and vertex programs stay too; only MapWaterDestroy closes them.
    CloseMaterials(w);
    Close(&w->absorptionTexture);
    Close(&w->fresnel);
    for (HGrTexture& t : w->noise)
        Close(&t);
    Close(&w->pattern);
    Close(&w->perturbation);
    Close(&w->specular);
}

// With the model gone, the next MapWaterPrepare runs a full Build, and until then MapWaterDraw
// adds nothing. The techniqueOk flags are left as they are, so a technique the device has refused
// is not tried again.
void Invalidate(CMapWater* w) {
    ReleaseAll(w);
    w->technique = MAP_WATER_REBUILD;
}

// The reflection target's size for the device's screen and the water's quality; quality 1
// becomes 0 for good below 64 MiB of video memory.
void TargetSize(CMapWater* w, u32* width, u32* height) {
    if (w->reflectQuality && Metric(GR_METRIC_VIDEO_MEMORY) < MAP_WATER_VIDEO_MEMORY_FOR_QUALITY)
        w->reflectQuality = 0;
    MapWaterReflectionSize(Metric(GR_METRIC_WIDTH), Metric(GR_METRIC_HEIGHT), w->reflectQuality, width, height);
}

void MakeTarget(CMapWater* w) {
    u32 width, height;
    TargetSize(w, &width, &height);
    // The screen size is noted before the early return below. Otherwise a new screen size that
    // leads to the same target size would look like a change to MapWaterPrepare at each update.
    w->screen[0] = Metric(GR_METRIC_WIDTH), w->screen[1] = Metric(GR_METRIC_HEIGHT);
    if (w->reflectionTarget && width == w->reflectionWidth && height == w->reflectionHeight)
        return;
    Close(&w->reflectionTarget);
    w->reflectionWidth = width, w->reflectionHeight = height;
    // A width of 0 means there is no target to make; Build sees the null handle and waits for the
    // screen.
    if (!width)
        return;
    w->reflectionTarget = GrTextureCreateRenderTarget({width, height}, 0);
    const void* texture = w->reflectionTarget;
    GrDeviceTouchTextures(nullptr, 1, &texture);
}

// Makes only what is missing, so a rebuild reuses the textures that are still open. It makes the
// textures of all techniques, as the one that will be drawn is not known until Build has tried the
// materials.
void MakeTextures(CMapWater* w) {
    // Starting from the cached colour keeps texture and cache equal, which is what lets
    // MapWaterApply skip the blit while the colour stays the same.
    if (!w->absorptionTexture)
        w->absorptionTexture = SolidArgb(w->absorptionCache, ABSORPTION_FLAGS);
    if (!w->fresnel)
        w->fresnel = LevelsTexture(GR_FORMAT_A8, MAP_WATER_FRESNEL_WIDTH, MAP_WATER_FRESNEL_HEIGHT,
                                   MapWaterFresnelLevels());
    // MapWaterLoad fills noiseNames with exactly MAP_WATER_FRAMES names or leaves it empty, so the
    // index is in range whenever names exist.
    for (u32 i = 0; i < MAP_WATER_FRAMES; ++i)
        if (!w->noise[i])
            w->noise[i] = w->noiseNames.empty() ? GrTextureCreateSolidColor(FLAT_BUMP)
                                                : GrTextureCreateFromFile(w->noiseNames[i].c_str(), 0);
    if (!w->pattern)
        w->pattern = w->patternName.empty() ? GrTextureCreateSolidColor(BLACK)
                                            : GrTextureCreateFromFile(w->patternName.c_str(), 0);
    if (!w->perturbation)
        w->perturbation = w->perturbName.empty() ? LevelsTexture(GR_FORMAT_VU88, MAP_WATER_BUMP_DIMS,
                                                                 MAP_WATER_BUMP_DIMS, MapWaterPerturbLevels())
                                                 : GrTextureCreateFromFile(w->perturbName.c_str(), 0);
    MakeTarget(w);
    if (!w->specular)
        w->specular = LevelsTexture(GR_FORMAT_L8, MAP_WATER_BUMP_DIMS, MAP_WATER_BUMP_DIMS, MapWaterSpecularLevels());
    // The programs depend on neither the screen nor the parameters, so they are made once;
    // pixel[0] stands for the whole set.
    if (!w->pixel[0])
        for (u32 p = 0; p < MAP_WATER_PASSES; ++p) {
            w->pixel[p] = MapProgramCreate(GR_PROGRAM_PIXEL, MapWaterPixelProgram(p));
            w->vertex[p] = MapProgramCreate(GR_PROGRAM_VERTEX, MapWaterVertexProgram(p));
        }
}

// The technique's material; technique 1's of the bump frame.
HGrMaterial MakeMaterial(const CMapWater& w, u32 technique, u32 frame) {
    const u32 blends[2] = {PASS_BLEND, PASS_BLEND};
    switch (technique) {
        case 0: {
            const u32 op = 8, flags = 0xe12;
            const i32 set = -1, slot = 0;
            return GrMaterialCreate(1, &w.pattern, &op, &flags, &set, &slot, 0, SORT_ORDER);
        }
        case 1: {
            // Pass one lays the reflection with the absorption colour, pass two the pattern with
            // the bump frame. Only the last texture depends on the frame, so the frames' materials
            // are otherwise alike.
            const u32 counts[2] = {2, 2}, args[4] = {0x9, 0x3, 0x109, 0x9};
            const HGrTexture textures[4] = {w.reflectionTarget, w.absorptionTexture, w.pattern, w.noise[frame]};
            const u32 colorOps[4] = {0, 0xd, 0xd, 0xe}, alphaOps[4] = {0, 0, 0, 0}, flags[4] = {PROJECTED, 0, T, T};
            const i32 sets[4] = {-1, -1, -1, -1}, slots[4] = {1, -1, 0, 2};
            return GrMaterialCreateStages(2, blends, counts, 4, args, textures, colorOps, alphaOps, flags, sets, slots,
                                          0, SORT_ORDER);
        }
        case 2: {
            const u32 counts[2] = {3, 2}, args[5] = {0x9, 0x9, 0x3, 0x1, 0x303};
            const HGrTexture textures[5] = {w.perturbation, w.reflectionTarget, w.absorptionTexture, w.perturbation,
                                            w.pattern};
            const u32 colorOps[5] = {0x17, 0, 0xd, 0x17, 0xd}, alphaOps[5] = {0x10, 0, 0, 0x10, 0xd};
            const u32 flags[5] = {T, PROJECTED, 0, T, T};
            const i32 sets[5] = {-1, -1, -1, -1, -1}, slots[5] = {2, 1, -1, 2, 0};
            return GrMaterialCreateStages(2, blends, counts, 5, args, textures, colorOps, alphaOps, flags, sets, slots,
                                          0, SORT_ORDER);
        }
        default: {
            // Technique 3 draws one pass with the first four textures; technique 4 adds a second
            // pass with the last three, seven in all.
            const u32 passes = technique == 4 ? 2 : 1, counts[2] = {4, 3};
            const HGrTexture textures[7] = {w.perturbation, w.reflectionTarget, w.fresnel,  w.pattern,
                                            w.perturbation, w.specular,         w.fresnel};
            if (Metric(GR_METRIC_CAPS) & CAPS_PROGRAMS)
                return GrMaterialCreateProgram(passes, w.pixel, w.vertex, counts, textures, nullptr, nullptr,
                                               nullptr, blends, 0, SORT_ORDER);
            // Without program materials the same programs come in a built-in file.
            const u32 which = technique == 4 ? MAP_WATER_FILE_SURFACE_SPECULAR : MAP_WATER_FILE_SURFACE;
            const MapWaterMaterialFile& file = MapWaterGetMaterialFile(which);
            const u32 transforms[4] = {0, 1, 2, 3};
            return GrMaterialCreateFromData(file.bytes, file.data, counts[0] + (passes - 1) * counts[1], textures,
                                            MapWaterFileTransforms(which), transforms, 0);
        }
    }
}

// The techniques the device can draw.
bool Allowed(u32 technique) {
    // Technique 0 needs no capability, so there is something to draw on every device. Techniques 3
    // and 4 need both bits of CAPS_SHADERS on top of CAPS_STAGES.
    const u32 caps = Metric(GR_METRIC_CAPS);
    if (technique == 0)
        return true;
    if (!(caps & CAPS_STAGES))
        return false;
    // Techniques 3 and 4 draw with programs, as program materials or in a built-in file.
    return technique < 3 || (caps & CAPS_SHADERS) == CAPS_SHADERS;
}

// Never answers 0: the plain technique is only what Build falls back to. With fresnel at 0 and a
// bump strength of 0.5 the answer is 2; any fresnel above 0 gives 3, or 4 when specular is not 0.
u32 Wanted(const MapWaterParams& p) {
    if (p.surface[FRESNEL] > 0)
        return p.surface[SPECULAR] == 0 ? 3 : 4;
    return p.surface[BUMP_STRENGTH] > 0 ? 2 : 1;
}

// Builds a flat disc around the origin, 1 + 16 * 24 = 385 vertices, which fits 16-bit indices.
// Height is left to MapWaterApply, which moves the model to the current altitude. Up is negative
// z, so the normals are (0, 0, -1).
void MapWaterMakeDisc(CMapWater* w) {
    struct Vertex {
        f32 x, y, z, nx, ny, nz;
    };
    std::vector<Vertex> vertices{{0, 0, 0, 0, 0, -1}};
    for (u32 k = 0; k < RINGS; ++k) {
        // Squared spacing crowds the rings near the centre, where the detail is: ring 1 lies at
        // 1/225 of the radius, ring 8 at 64/225 and ring 15 at the full radius.
        const f32 r = (f32)(k * k) / (f32)((RINGS - 1) * (RINGS - 1)) * w->discRadius;
        for (u32 i = 0; i < RING_VERTICES; ++i) {
            // Dividing by 23 rather than 24 puts the last vertex of a ring on the first one's
            // place. The ring closes that way, and the index loops below need no wrap-around.
            const f32 a = TWO_PI * (f32)i / 23;
            vertices.push_back({std::cos(a) * r, std::sin(a) * r, 0, 0, 0, -1});
        }
    }
    // The triangles face up, along the normal: the front faces of a camera above the water.
    std::vector<u16> indices;
    for (u32 i = 0; i + 1 < RING_VERTICES; ++i)
        indices.insert(indices.end(), {0, (u16)(2 + i), (u16)(1 + i)});
    for (u32 k = 0; k + 1 < RINGS; ++k)
        for (u32 i = 0; i + 1 < RING_VERTICES; ++i) {
            // The 1 skips the centre vertex, and b is the same spoke one ring further out. For k =
            // 1, i = 2, a is 27 and b is 51, giving triangles 27, 28, 51 and 28, 52, 51.
            const u16 a = (u16)(1 + k * RING_VERTICES + i), b = (u16)(a + RING_VERTICES);
            indices.insert(indices.end(), {a, (u16)(a + 1), b, (u16)(a + 1), (u16)(b + 1), b});
        }
    HGrGeoset disc = GrGeosetCreate((u32)vertices.size(), GR_FVF_POSITION | GR_FVF_NORMAL, vertices.data(),
                                    (u32)indices.size(), indices.data(), 0);
    const void* geometry = disc;
    w->model = GrModelCreate(1, &geometry, &w->material[0], nullptr, nullptr);
    GrModelSetSortGroup(w->model, SORT_GROUP);
    HandleClose(disc);
}

// Everything the technique needs, the technique chosen from the wanted one downward.
void Build(CMapWater* w, u32 wanted) {
    for (u32 i = 0; i < MAP_WATER_CONSTANTS; ++i)
        w->constants[i] = GrMatConstGet(CONSTANT_NAMES[i]);
    MakeTextures(w);
    const bool screen = w->reflectionTarget != nullptr;
    // While waiting, the techniques are skipped but not marked as failed, so they can be tried
    // once a target exists. The flag also keeps MapWaterPrepare from dropping and rebuilding
    // everything at each update just because technique 0 is not the wanted one.
    w->waitingForScreen = !screen && wanted > 0;
    w->technique = 0;
    // Example: if 4 is wanted but fails validation and 3 passes, the technique becomes 3 and
    // techniqueOk[4] becomes 0. That 0 then stops MapWaterPrepare from seeing the difference
    // between 4 and 3 as a reason to rebuild.
    for (u32 t = wanted; t > 0; --t) {
        if (!w->techniqueOk[t] || !screen)
            continue;
        if (!Allowed(t)) {
            w->techniqueOk[t] = 0;
            continue;
        }
        HGrMaterial material = MakeMaterial(*w, t, 0);
        if (material && GrDeviceValidateMaterial(nullptr, material)) {
            // A material still held here would be overwritten and its handle lost; callers come
            // with the materials closed.
            ASSERTMSG(!w->material[0], "!m_material[0]");
            w->material[0] = material;
            w->technique = t;
            break;
        }
        if (material)
            HandleClose(material);
        w->techniqueOk[t] = 0;
    }
    if (w->technique == 0)
        w->material[0] = MakeMaterial(*w, 0, 0);
    // The frames are shown by swapping the model's material, so technique 1 needs one for each
    // bump frame; material[0] already holds frame 0.
    if (w->technique == 1)
        for (u32 i = 1; i < MAP_WATER_FRAMES; ++i)
            w->material[i] = MakeMaterial(*w, 1, i);
    // Drops what the chosen technique does not use; MakeTextures makes it again if a later build
    // needs it. The pattern has no test because every technique draws it.
    const TechniqueUse& use = USES[w->technique];
    if (!use.absorption)
        Close(&w->absorptionTexture);
    if (!use.frames)
        for (HGrTexture& t : w->noise)
            Close(&t);
    if (!use.perturbation)
        Close(&w->perturbation);
    if (!use.fresnel)
        Close(&w->fresnel);
    if (!use.specular)
        Close(&w->specular);
    if (!use.reflection && !w->waitingForScreen) {
        Close(&w->reflectionTarget);
        w->reflectionWidth = w->reflectionHeight = 0;
    }
    // The new model starts with material[0], and frame must say so, or MapWaterApply could miss
    // the first swap. The disc comes last because its model takes that material.
    w->frame = 0;
    MapWaterMakeDisc(w);
}

// The rectangle of view space at unit depth onto texture space [0, 1]^2 (projective: the
// offset goes into the depth column), with an offset and scale.
void MapViewRect(u32 transform, const f32 offset[2], const f32 scale[2]) {
    f32 p[2];
    // The tangents are half the view's width and height at depth 1, so the rectangle from -p to p
    // is the whole screen and its centre falls on 0.5, 0.5 when offset is 0 and scale is 1.
    GrTransformGetFovTangents(p);
    GrTransformMapRect(transform, GrRectF{-p[0], -p[1], p[0], p[1]}, GrRectF{0, 0, 1, 1}, offset, scale, true);
}

void SetConstant(const CMapWater& w, u32 which, f32 x, f32 y, f32 z, f32 v) {
    const f32 value[4] = {x, y, z, v};
    GrDeviceSetConstant(nullptr, w.constants[which], value);
}

void MapWaterApply(CMapWater* w, f32 dt, const f32 target[3], const f32 sun[3], const u8 sunColor[3],
                   const MapWaterParams& p) {
    GrModelSetColor(w->model, Color(p.patternColor));
    // With both alphas at 0 nothing would show, so the rest is skipped; the scrolling and the bump
    // frames stand still meanwhile.
    w->visible = p.absorptionColor[3] || p.patternColor[3];
    if (!w->visible)
        return;
    const u32 t = w->technique;
    // The model takes its transform from the top of the stack, so the matrix is built between a
    // push and a pop that gives the caller's matrix back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, w->altitude});
    GrModelSetTransform(w->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);

    // Texture transforms take the camera-space position: the view undone, they are fixed in the world.
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    // The scroll is added up step by step instead of being worked out from the total time, so a
    // change of wind or speed bends the motion without a jump.
    const f32 patternStep = dt * 0.01f * p.surface[PATTERN_SPEED];
    w->patternScroll[0] += p.wind[0] * patternStep, w->patternScroll[1] += p.wind[1] * patternStep;
    // A pattern scale of 2 gives 0.0005, one repeat of the texture in 2000 world units.
    const f32 ps = p.surface[PATTERN_SCALE] * 0.00025f;
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {w->patternScroll[0], w->patternScroll[1], 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, {ps, ps, 1});
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
    GrModelSetTextureTransform(w->model, 0);
    if (t > 0) {
        const f32 none[2] = {0, 0}, one[2] = {1, 1};
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        MapViewRect(GR_TRANSFORM_TEXTURE0, none, one);
        GrModelSetTextureTransform(w->model, 1);
    }
    // Places the highlight at the sun's mirror image. A point one disc radius from the target,
    // against the sun vector, is mirrored in the water plane: at altitude 10, a height of z = -500
    // becomes 2 * 10 + 500 = 520. It is then projected to the screen.
    if (t == 4) {
        f32 point[4] = {target[0] - sun[0] * w->discRadius, target[1] - sun[1] * w->discRadius, 0, 1};
        point[2] = 2 * w->altitude - (target[2] - sun[2] * w->discRadius);
        GrVec3 v{point[0], point[1], point[2]};
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
        f32 projected[1][4] = {{v.x, v.y, v.z, 1}};
        GrTransformProjectPoints(1, projected);
        // A point in the camera's plane has a depth of 0; dividing by 1 instead keeps the result
        // finite.
        const f32 pw = projected[0][3] != 0 ? projected[0][3] : 1;
        const f32 sx = projected[0][0] / pw, sy = projected[0][1] / pw;
        // A larger size gives a smaller scale and so a wider highlight; the floor of 0.001 caps k
        // at 500. For size 0.25 and sx = 0.5, k is 2 and the x offset -0.5. The half is there
        // because the screen runs from -1 to 1 and the texture from 0 to 1.
        const f32 k = 1 / (2 * std::max(p.surface[SPECULAR_SIZE], 0.001f));
        const f32 offset[2] = {-sx * k / 2, -sy * k / 2}, scale[2] = {k, k};
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        MapViewRect(GR_TRANSFORM_TEXTURE0, offset, scale);
        GrModelSetTextureTransform(w->model, 3);
    }
    if (t >= 2) {
        const f32 bumpStep = dt * 0.02f * p.surface[BUMP_SPEED];
        // Subtracted where the pattern's scroll is added, so the bumps and the pattern drift in
        // opposite directions under the same wind.
        w->bumpScroll[0] -= p.wind[0] * bumpStep, w->bumpScroll[1] -= p.wind[1] * bumpStep;
        const f32 bs = p.surface[BUMP_SCALE] * 0.0005f;
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {w->bumpScroll[0], w->bumpScroll[1], 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE0, {bs, bs, 1});
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(w->model, 2);
        // The strength goes out twice for techniques 3 and 4: as effect transforms and as the
        // diagonal of a 2 x 2 matrix in a program constant. A bump strength of 5 gives 0.2, hence
        // 0.2, 0, 0, 0.2.
        const f32 strength = p.surface[BUMP_STRENGTH] * 0.04f;
        GrTransformPush(GR_TRANSFORM_TEXTURE1);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE1);
        GrTransformScale(GR_TRANSFORM_TEXTURE1, {strength, strength, 1});
        if (t == 2) {
            GrModelSetEffectTransform(w->model, 2);
        } else {
            GrModelSetEffectTransform(w->model, 1);
            GrModelSetEffectTransform(w->model, 0);
            if (t == 4)
                GrModelSetEffectTransform(w->model, 3);
            SetConstant(*w, MAP_WATER_CONST_BUMP_MATRIX, strength, 0, 0, strength);
        }
        GrTransformPop(GR_TRANSFORM_TEXTURE1);
    } else if (t == 1) {
        // No scroll here: in technique 1 the bumps move by changing frames. A bump scale of 1
        // repeats the texture every 1000 units, against 2000 in the techniques above.
        const f32 bs = p.surface[BUMP_SCALE] * 0.001f;
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformScale(GR_TRANSFORM_TEXTURE0, {bs, bs, 1});
        GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(w->model, 2);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE0);

    // Alpha 0 becomes 1 and 255 becomes 254, for the texture and the program constant alike. The
    // tests for visibility and for the reflection pass use the unclamped value.
    u8 absorption[4] = {p.absorptionColor[0], p.absorptionColor[1], p.absorptionColor[2],
                        std::clamp<u8>(p.absorptionColor[3], 1, 254)};
    const u32 color = Color(absorption);
    // The new colour is blitted into the texture the material already uses, so no material has to
    // be rebuilt. Build keeps that texture open for the techniques tested here.
    if (USES[t].absorption && color != w->absorptionCache) {
        w->absorptionCache = color;
        HGrTexture fresh = SolidArgb(color, 0);
        GrTextureBlt(w->absorptionTexture, {0, 0}, fresh, 0);
        HandleClose(fresh);
    }
    if (t >= 3) {
        // The colours are stored blue first while the constants take red first, hence the indices
        // 2, 1, 0.
        SetConstant(*w, MAP_WATER_CONST_ABSORPTION, absorption[2] / 255.0f, absorption[1] / 255.0f,
                    absorption[0] / 255.0f, absorption[3] / 255.0f);
        SetConstant(*w, MAP_WATER_CONST_PATTERN, p.patternColor[2] / 255.0f, p.patternColor[1] / 255.0f,
                    p.patternColor[0] / 255.0f, p.patternColor[3] / 255.0f);
        const f32 f = p.surface[FRESNEL];
        SetConstant(*w, MAP_WATER_CONST_FRESNEL, f, f, f, f);
        if (t == 4) {
            const f32 s = p.surface[SPECULAR] / 255.0f;
            SetConstant(*w, MAP_WATER_CONST_SPECULAR_COLOR, sunColor[2] * s, sunColor[1] * s, sunColor[0] * s, 1);
        }
    }
    if (USES[t].frames && p.surface[BUMP_SCALE] != 0) {
        // The clock wraps at the frame count, so it stays small and the frames loop. With dt = 0.3
        // it moves on by 3.2 frames, and frames in between are skipped.
        w->frameClock = std::fmod(w->frameClock + dt * FRAMES_PER_SECOND, (f32)MAP_WATER_FRAMES);
        const u32 frame = (u32)std::floor(w->frameClock) % MAP_WATER_FRAMES;
        if (frame != w->frame) {
            w->frame = frame;
            GrModelSetMaterial(w->model, 0, w->material[frame]);
        }
    }
}

// Readies the technique the values want: a change of it (while it may still be tried) or of the
// disc's radius drops everything built; a new screen size rebuilds the materials and the model
// while the reflection target is in use or awaited; without a model everything is built.
void MapWaterPrepare(CMapWater* w, const MapWaterParams& p) {
    const u32 wanted = Wanted(p);
    // The radius is tested apart from the technique because the disc's vertices depend on it, so a
    // new radius forces a rebuild even while the screen is awaited.
    if ((wanted != w->technique && w->techniqueOk[wanted] && !w->waitingForScreen) || p.radius != w->discRadius) {
        Invalidate(w);
        w->discRadius = p.radius;
    }
    if (w->model) {
        const bool screenChanged =
            Metric(GR_METRIC_WIDTH) != w->screen[0] || Metric(GR_METRIC_HEIGHT) != w->screen[1];
        if (screenChanged && (MapWaterUsesReflection(w->technique) || w->waitingForScreen)) {
            // The old materials refer to the old reflection target, so they go before Build makes
            // a new one. Build is given the wanted technique, not the current one, so a wait for
            // the screen can end here.
            CloseMaterials(w);
            Build(w, wanted);
        }
    } else {
        Build(w, wanted);
    }
}

}  // namespace

bool MapWaterUsesReflection(u32 technique) {
    // The bound keeps values outside the table from being used as an index.
    return technique < MAP_WATER_TECHNIQUES && USES[technique].reflection;
}

CMapWater* MapWaterCreateDefault() {
    return new CMapWater;
}

// Without data the reflection quality is 1. With data it is 1 only if there are at least 5 bytes,
// the first four hold the expected version in little-endian order and the fifth is not 0; data
// that is too short or of another version gives 0.
CMapWater* MapWaterLoad(u32 bytes, const void* data, const char16_t* names) {
    CMapWater* w = new CMapWater;
    u32 quality = 0;
    if (!data) {
        quality = 1;
    } else if (bytes >= 5) {
        const u8* b = static_cast<const u8*>(data);
        if (LoadLe32(b) == MAP_WATER_DATA_VERSION)
            quality = b[4] ? 1 : 0;
    }
    if (quality != w->reflectQuality) {
        Invalidate(w);
        w->reflectQuality = quality;
    }
    // The names are taken only when there is exactly one for each bump frame. Any other count
    // leaves noiseNames empty, and MakeTextures then uses flat frames; the message is logged once
    // for the whole run, not for each water.
    const std::vector<const char16_t*> list = MapPathIndex(names);
    if (list.size() == MAP_WATER_FRAMES) {
        for (const char16_t* name : list)
            w->noiseNames.emplace_back(name);
    } else if (!list.empty()) {
        static bool s_logged = false;
        if (!s_logged)
            LogMsg(2, "Water: %u bump frame names instead of %u; the frames are flat", (u32)list.size(),
                   MAP_WATER_FRAMES);
        s_logged = true;
    }
    return w;
}

void MapWaterDestroy(CMapWater* w) {
    if (!w)
        return;
    // The programs and the reflection target outlive ReleaseAll, so they are closed separately
    // before the object goes.
    ReleaseAll(w);
    for (u32 p = 0; p < MAP_WATER_PASSES; ++p) {
        Close(&w->pixel[p]);
        Close(&w->vertex[p]);
    }
    Close(&w->reflectionTarget);
    delete w;
}

f32 MapWaterGetAltitude(const CMapWater* w) {
    return w->altitude;
}

void MapWaterSetPatternTexture(CMapWater* w, const char16_t* name) {
    // The name is only read while textures are made, so everything built is dropped and the next
    // MapWaterUpdate loads the new texture.
    Invalidate(w);
    w->patternName = name ? name : u"";
}

void MapWaterSetPerturbTexture(CMapWater* w, const char16_t* name) {
    Invalidate(w);
    w->perturbName = name ? name : u"";
}

u32 MapWaterUpdate(CMapWater* w, f32 elapsed, const f32 target[3], const f32 sunDirection[3], const u8 sunColor[3],
                   const MapWaterParams& p) {
    f32 s = 0;
    for (u32 i = 0; i < 3; ++i) {
        w->phases[i] += RATES[i] * elapsed;
        // Taking off a full turn leaves the sine unchanged and keeps the phase small enough for
        // float precision to hold over a long run.
        if (w->phases[i] >= TWO_PI)
            w->phases[i] -= TWO_PI;
        s += WEIGHTS[i] * std::sin(w->phases[i]);
    }
    // The sum lies within 1.5 either way, so the surface moves by up to 3 times the swell. Level
    // counts upward while z grows downward, hence the minus: with swell 10, level 100 and all
    // sines at 1, the altitude is 30 - 100 = -70. This precedes the device test so that the
    // altitude stays current without a device.
    w->altitude = 2 * s * p.surface[SWELL] - p.level;
    if (!GrDeviceExists())
        return 0;

    // Must come before MapWaterApply, which sets its values on the model and by the technique
    // chosen here.
    MapWaterPrepare(w, p);
    MapWaterApply(w, elapsed, target, sunDirection, sunColor, p);
    // Tells the caller whether the reflection pass is worth drawing: not when the absorption alpha
    // is 0 or the pattern is fully opaque.
    return MapWaterUsesReflection(w->technique) && p.absorptionColor[3] != 0 && p.patternColor[3] != 255;
}

void MapWaterDraw(CMapWater* w, TArray<HGrModel>* models) {
    if (w->model && w->visible)
        models->Add(w->model);
}

void MapWaterRenderReflection(CMapWater* w, u32 count, const HGrModel* models) {
    if (!w->reflectionTarget)
        return;
    GrDeviceSetRenderTarget(nullptr, w->reflectionTarget, true);
    // Keeps what has z <= altitude + 1, that is everything above the water and one unit below it;
    // the extra unit avoids a gap along the shoreline. At altitude -70 the cut is at z = -69.
    const f32 planes[1][4] = {{0, 0, -1, w->altitude + 1}};
    GrDeviceSetClipPlanes(nullptr, 1, planes);
    const u32 black = 0;
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    GrDeviceRenderModels(nullptr, count, reinterpret_cast<const void* const*>(models), 0);
    // Flushed while the target and the clip plane are still set, so that pending drawing ends up
    // in the reflection; both are then reset for the drawing that follows.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}
