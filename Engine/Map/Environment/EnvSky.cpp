// The sky: a dome around the viewer textured with a gradient and a scrolling cloud layer, a
// smaller dome for a second cloud layer, and a sun sprite, cross-fading the skies of the two
// environments the blend weighs most. Devices with programs draw the domes with the sky's
// programs (EnvSkyPrograms.h), or, without the program capability, with its built-in material
// files; others draw texture layers blended by the dome's colour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Environment/EnvSkyMaterials.h"
#include "Engine/Map/Environment/EnvSkyPrograms.h"
#include "Engine/Map/MapProgram.h"

namespace {

constexpr u32 CAPS_PROGRAMS = 0x200;
// Both bits must be present; a device with just one of them takes the fixed-function path.
constexpr u32 CAPS_SKY_SHADERS = 0x800000 | 0x8000;
constexpr u32 RINGS = 11;
// 23 segments and one extra vertex: the last lies on the first but has u = 0 where the first has u
// = 1, so the texture closes without running backwards across a segment.
constexpr u32 RING_VERTICES = 24;
constexpr f32 TWO_PI = 6.2831855f;
// Turns sunSize into half the sprite's side: 0.01 gives 250 units each way from the centre,
// whatever the dome's radius.
constexpr f32 SUN_SCALE = 25000.0f;
constexpr f32 SCROLL_RATE = 0.03125f;
constexpr u32 SORT_GROUP = 4;
constexpr u32 DOME_FLAGS = 0xc0;
constexpr u32 DOME_LAYER_FLAGS = 0x1c0;
constexpr u32 LAYER2_FLAGS = 0x1c1;
// The sort values rank the dome at 3, the sun at 4 and the second cloud layer at 7, independent of
// the order in which EnvSkyDraw adds the models.
constexpr u32 DOME_SORT = 3;
constexpr u32 LAYER2_SORT = 7;
// The sun sprite blends by its texture's alpha (its disc over a clear field) in the first of the
// depth-sorted orders, after the dome; an opaque sprite has no place in that order.
constexpr u32 SUN_SORT = 4;
constexpr u32 BLEND_OP = 7;  // the layer over what is below it by the texture's alpha
constexpr u32 BLEND_ALPHA = 7;

// Height factor, radius factor and v of each ring, from the horizon to the top.
constexpr f32 RING_TABLE[RINGS][3] = {
    {0, 1, 1},        {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},     {0.125f, 1, 0.875f},
    {0.25f, 1, 0.75f}, {1, 1, 0.25f},          {1, 0.5f, 0.125f},         {1, 0.25f, 0.0625f},
    {1, 0.125f, 0.03125f}, {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f},
};

// Handed to GrGeosetCreate as raw memory, so the fields must keep the order of its format:
// position, diffuse colour, one coordinate pair.
struct SkyVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// Indexed by the ENV_SKY_CONST values, so the order must match them. The names must equal those
// listed with the programs, or a register would not get its value.
const char* const CONSTANT_NAMES[ENV_SKY_CONSTANTS] = {"skyHazeScale", "skyBlendWeights0", "skyBlendWeights1",
                                                       "skyCloudScroll1", "skyCloudScroll2"};

template <class H>
void Close(H* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

u32 Caps() {
    return GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
}

// The rings form a cylinder with a flat lid: the first six rise at full radius from height 0 to 1,
// the other five shrink to the centre at height 1. Heights are negated because up is -z.
HGrGeoset MakeDome(f32 radius) {
    std::vector<SkyVertex> vertices;
    for (const auto& ring : RING_TABLE) {
        const f32 h = ring[0], r = ring[1], v = ring[2];
        // Grey grows with height as (1 - v) squared: the horizon gets the floor of 1, the ring at
        // v = 0.25 gets 143, and the top 254.
        const u32 grey = (u32)std::max((1 - v) * (1 - v) * 255, 1.0f);
        for (u32 i = 0; i < RING_VERTICES; ++i) {
            // The literal 23 here and in u is RING_VERTICES - 1 and must change together with it.
            const f32 a = TWO_PI * (f32)(i % 23) / 23;
            vertices.push_back({std::cos(a) * r * radius, std::sin(a) * r * radius, -h * radius,
                                0xFF000000u | grey << 16 | grey << 8 | grey, 1 - (f32)i / 23, v});
        }
    }
    std::vector<u16> indices;
    for (u32 k = 0; k + 1 < RINGS; ++k)
        for (u32 i = 0; i < RING_VERTICES - 1; ++i) {
            // Joins ring k to ring k + 1 with two triangles per segment. The loop stops one short
            // of the seam vertex, so the seam is not stitched back to vertex 0. 264 vertices fit
            // well within 16-bit indices.
            const u16 a = (u16)(k * RING_VERTICES + i), b = (u16)(a + RING_VERTICES);
            const u16 a1 = (u16)(k * RING_VERTICES + (i + 1) % RING_VERTICES), b1 = (u16)(a1 + RING_VERTICES);
            indices.insert(indices.end(), {a, b1, a1, a, b, b1});
        }
    return GrGeosetCreate((u32)vertices.size(), GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1),
                          vertices.data(), (u32)indices.size(), indices.data(), 0);
}

// The model takes its transform from the top of the world stack, so identity is pushed for the
// call and the caller's matrix comes back with the pop.
void SetIdentity(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

// Callers close their geoset and material handles right afterwards and rely on the model holding
// its own references.
HGrModel MakeModel(HGrGeoset geoset, HGrMaterial material) {
    const void* geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrModelSetSortGroup(model, SORT_GROUP);
    SetIdentity(model);
    return model;
}

// Transparent black: as a cloud layer its zero alpha leaves the gradient below unchanged, and as a
// gradient it draws black. The texture takes over the bits, so they are not freed here.
HGrTexture MakePlaceholder() {
    u8** bits = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    std::memset(bits[0], 0, 4 * 4 * 4);
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, {4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Without programs a gradient is read here and kept as RGB565; an image that cannot be read
// draws the placeholder.
HGrTexture LoadGradient(const CEnvSky& sky, const char16_t* name) {
    // Reads useShaders, and on failure the placeholder, so EnvSkyCreate sets both before it loads
    // gradients.
    if (sky.useShaders)
        return GrTextureCreateFromFile(name, 0);
    u8** bits = nullptr;
    u32* palette = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{};
    // Returns a duplicate, so the caller closes its handle the same way whether or not the read
    // worked.
    if (!GrImageReadFile(name, &bits, &palette, &format, &dims, &levels))
        return GrTextureDuplicate(sky.placeholder);
    // The converted copy passes to the texture; the bits and palette that were read stay ours and
    // are freed once the conversion is done.
    u8** rgb = GrImageAlloc(GR_FORMAT_RGB565, dims, levels, nullptr);
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB565, bits, palette, format, dims, levels, 0);
    GrImageFree(bits);
    if (palette)
        GrImageFree(palette);
    return GrTextureCreate(rgb, GR_FORMAT_RGB565, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The pointer goes into the vector and is invalid after the next push_back.
EnvSkyTexture* FindTexture(CEnvSky* sky, const char16_t* name) {
    for (EnvSkyTexture& t : sky->textures)
        if (t.name == name)
            return &t;
    return nullptr;
}

// A texture the selection holds until the materials took it: the placeholder for a missing
// name, the table's gradient, or the file.
HGrTexture Fetch(CEnvSky* sky, const char16_t* name, bool gradient) {
    // Each branch returns a handle of its own, which EnvSkySelect closes. A gradient that is not
    // in the table falls through to the file.
    if (!name)
        return GrTextureDuplicate(sky->placeholder);
    if (gradient)
        if (const EnvSkyTexture* t = FindTexture(sky, name))
            return GrTextureDuplicate(t->texture);
    return GrTextureCreateFromFile(name, 0);
}

// The fixed-function layers of the first dome; the second environment is blended in by the
// alpha of the dome's colour.
HGrMaterial DomeLayers(u32 count, const HGrTexture* textures, bool noClouds) {
    const u32 ops[4] = {GR_TEXOP_LOAD, BLEND_OP, BLEND_OP, BLEND_OP};
    // Textures come as gradient, clouds, then the same for the second environment. The entry of a
    // cloud layer adds 0x800 to its flags, that of the second environment adds 0x12.
    if (count == 1) {
        const u32 flags[2] = {0x300, 0xb00};
        return GrMaterialCreate(noClouds ? 1 : 2, textures, ops, flags, nullptr, nullptr, DOME_LAYER_FLAGS, DOME_SORT);
    }
    // With no clouds in either environment the two gradients, slots 0 and 2, are packed together
    // and two layers are saved.
    if (noClouds) {
        const HGrTexture gradients[2] = {textures[0], textures[2]};
        const u32 flags[2] = {0x300, 0x312};
        return GrMaterialCreate(2, gradients, ops, flags, nullptr, nullptr, DOME_LAYER_FLAGS, DOME_SORT);
    }
    const u32 flags[4] = {0x300, 0xb00, 0x312, 0xb12};
    return GrMaterialCreate(4, textures, ops, flags, nullptr, nullptr, DOME_LAYER_FLAGS, DOME_SORT);
}

HGrMaterial ProgramMaterial(HGrMaterialProgram pixel, HGrMaterialProgram vertex, u32 textureCount,
                            const HGrTexture* textures, u32 blend, u32 flags, u32 sort) {
    return GrMaterialCreateProgram(1, &pixel, &vertex, &textureCount, textures, nullptr, nullptr, nullptr, &blend,
                                   flags, sort);
}

HGrMaterial FileMaterial(u32 which, u32 textureCount, const HGrTexture* textures, u32 flags) {
    const EnvSkyMaterialFile& f = EnvSkyGetMaterialFile(which);
    return GrMaterialCreateFromData(f.bytes, f.data, textureCount, textures, 0, nullptr, flags);
}

// Turns a scroll in radians into a fraction of the texture's width: 9.424778 gives 0.5. fmod keeps
// the sign, so a negative scroll gives a value between -1 and 0.
f32 Turns(f32 scroll) {
    return std::fmod(scroll / TWO_PI, 1.0f);
}

// The handles are fetched only when useShaders is set, so callers test that first.
void SetConstant(const CEnvSky& sky, u32 which, f32 x, f32 y, f32 z, f32 w) {
    const f32 value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, sky.constants[which], value);
}

}  // namespace

// Callers add the weights, normalize them by their total, then call EnvSkyUpdate, which needs at
// least one pair.
void EnvSkyAddWeight(CEnvSky* sky, i32 index, f32 weight) {
    EnvPairsAdd(&sky->pairs, index, weight);
}

void EnvSkyNormalize(CEnvSky* sky, f32 total) {
    EnvPairsNormalize(&sky->pairs, total);
}

void EnvSkyCreate(CEnvironment* env) {
    CEnvSky& sky = env->sky;
    ASSERTMSG(sky.farDist != 0, "m_farDist");
    sky.domeRadius = sky.farDist;
    // Set before EnvSkyPreload runs: its calls to EnvSkyLoadTexture would otherwise queue names
    // with null textures after the loop that fills those in.
    sky.created = true;
    sky.placeholder = MakePlaceholder();
    sky.useShaders = (Caps() & CAPS_SKY_SHADERS) == CAPS_SKY_SHADERS;
    HGrGeoset dome = MakeDome(sky.domeRadius);
    // Stands in until EnvSkySelect sets the real materials.
    HGrMaterial black = GrMaterialCreateSolidColor(0xFF000000);
    sky.domeModel = MakeModel(dome, black);
    // The second dome exists only with shaders, so a null layer2Model is how later code knows to
    // leave it out. It shares the first dome's geometry and is scaled when drawn.
    if (sky.useShaders) {
        sky.layer2Model = MakeModel(dome, black);
        for (u32 i = 0; i < ENV_SKY_PIXEL_PROGRAMS; ++i)
            sky.pixel[i] = MapProgramCreate(GR_PROGRAM_PIXEL, EnvSkyPixelProgram(i));
        for (u32 i = 0; i < ENV_SKY_VERTEX_PROGRAMS; ++i)
            sky.vertex[i] = MapProgramCreate(GR_PROGRAM_VERTEX, EnvSkyVertexProgram(i));
        for (u32 i = 0; i < ENV_SKY_CONSTANTS; ++i)
            sky.constants[i] = GrMatConstGet(CONSTANT_NAMES[i]);
    }
    HandleClose(black);
    HandleClose(dome);
    f32 light[3];
    EnvLightGetDirection(env->light, light);
    EnvSkyBuildSun(&sky, env->lastValues, light);
    EnvSkyPreload(env);
}

// Loads gradients only, the first of an environment's three sky textures; the cloud textures are
// read from file when EnvSkySelect picks an environment. Regional entries without the sky group
// are passed over.
void EnvSkyPreload(CEnvironment* env) {
    CEnvSky& sky = env->sky;
    // Names asked for before the sky existed, then the environments' own gradients.
    for (EnvSkyTexture& t : sky.textures)
        if (!t.texture)
            t.texture = LoadGradient(sky, t.name.c_str());
    EnvSkyLoadTexture(&sky, env->global.values.skyTextures[0]);
    for (const auto& entry : env->regional)
        if (entry->values.flags & ENV_GROUP_SKY)
            EnvSkyLoadTexture(&sky, entry->values.skyTextures[0]);
}

// Replaces the sun model. Without a texture or with size 0 there is none, and EnvSkyDraw skips it.
void EnvSkyBuildSun(CEnvSky* sky, const EnvValues& v, const f32 light[3]) {
    Close(&sky->sunModel);
    if (!v.sunTexture || v.sunSize == 0)
        return;
    // The light's direction points away from the sun, so its negative points at it: light (0.707,
    // 0, 0.707) puts the sun at (-0.707, 0, -0.707), above the horizon as up is -z.
    const f32 d[3] = {-light[0], -light[1], -light[2]};
    // u = up x d with up = (0, 0, -1); a sun straight overhead takes the x axis.
    f32 u[3] = {d[1], -d[0], 0};
    f32 length = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    if (length > 0)
        u[0] /= length, u[1] /= length;
    else
        u[0] = 1, u[1] = 0;
    // w = d x u completes the basis, so the quad spanned by u and w faces the viewer at the
    // centre.
    f32 w[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (f32& c : w)
        c /= length;
    const f32 s = v.sunSize * SUN_SCALE, R = sky->domeRadius;
    SkyVertex corners[4];
    const f32 signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (u32 i = 0; i < 4; ++i) {
        const f32 a = signs[i][0] * s, b = signs[i][1] * s;
        corners[i] = {d[0] * R + a * u[0] + b * w[0], d[1] * R + a * u[1] + b * w[1], d[2] * R + a * u[2] + b * w[2],
                      0xFFFFFFFF, signs[i][0] > 0 ? 1.0f : 0.0f, signs[i][1] > 0 ? 1.0f : 0.0f};
    }
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset quad = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1), corners, 6, indices, 0);
    HGrTexture texture = GrTextureCreateFromFile(v.sunTexture, 0);
    HGrMaterial material = GrMaterialCreate(1, &texture, &BLEND_OP, nullptr, nullptr, nullptr, 0, SUN_SORT);
    sky->sunModel = MakeModel(quad, material);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(quad);
}

// Builds the materials for the chosen pairs. EnvPairsSelect must have run first: the local arrays
// have room for two environments.
void EnvSkySelect(CEnvironment* env) {
    CEnvSky& sky = env->sky;
    const u32 count = sky.pairs.Count();
    ASSERTMSG(count && count <= ENV_MAX_PAIRS, "pairs");
    HGrTexture dome[4], layer2[2];
    bool noClouds = true;
    sky.hasLayer2 = 0;
    for (u32 i = 0; i < count; ++i) {
        const EnvValues& v = EnvPairValues(env, sky.pairs[i].index);
        // This slot order, gradient then clouds for each environment, is what the pixel programs
        // and DomeLayers read.
        dome[2 * i] = Fetch(&sky, v.skyTextures[0], true);
        dome[2 * i + 1] = Fetch(&sky, v.skyTextures[1], false);
        layer2[i] = Fetch(&sky, v.skyTextures[2], false);
        noClouds = noClouds && !v.skyTextures[1];
        // One environment with a second layer is enough to draw it; the other one then contributes
        // the transparent placeholder.
        sky.hasLayer2 |= v.skyTextures[2] != nullptr;
    }
    const u32 caps = Caps();
    const bool programs = sky.useShaders && (caps & CAPS_PROGRAMS);
    HGrMaterial material = nullptr;
    if (programs) {
        material = ProgramMaterial(sky.pixel[count == 1 ? ENV_SKY_PS_ONE : ENV_SKY_PS_TWO], sky.vertex[ENV_SKY_VS_DOME],
                                   2 * count, dome, GR_TEXOP_LOAD, DOME_FLAGS, DOME_SORT);
        // A material the device rejects is dropped, and the null handle leads to DomeLayers below,
        // not to the material file.
        if (!GrDeviceValidateMaterial(nullptr, material)) {
            HandleClose(material);
            material = nullptr;
        }
    } else if (sky.useShaders) {
        material = FileMaterial(count == 1 ? ENV_SKY_FILE_ONE : ENV_SKY_FILE_TWO, 2 * count, dome, DOME_FLAGS);
    }
    if (!material)
        material = DomeLayers(count, dome, noClouds);
    GrModelSetMaterial(sky.domeModel, 0, material);
    HandleClose(material);
    if (sky.layer2Model) {
        HGrMaterial second =
            programs ? ProgramMaterial(sky.pixel[count == 1 ? ENV_SKY_PS_LAYER2_ONE : ENV_SKY_PS_LAYER2_TWO],
                                       sky.vertex[ENV_SKY_VS_LAYER2], count, layer2, BLEND_ALPHA, LAYER2_FLAGS,
                                       LAYER2_SORT)
                     : FileMaterial(count == 1 ? ENV_SKY_FILE_LAYER2_ONE : ENV_SKY_FILE_LAYER2_TWO, count, layer2,
                                    LAYER2_FLAGS);
        GrModelSetMaterial(sky.layer2Model, 0, second);
        HandleClose(second);
    }
    // The materials hold what they need by now, so the handles from Fetch are released, including
    // the layer2 textures that go unused when there is no second dome.
    for (u32 i = 0; i < count; ++i) {
        HandleClose(dome[2 * i]);
        HandleClose(dome[2 * i + 1]);
        HandleClose(layer2[i]);
    }
}


// The key covers indices alone, so a change to the textures of a selected environment needs this
// call to make the next update select again.
void EnvSkyInvalidate(CEnvSky* sky) {
    sky->selectKey = ENV_KEY_NONE;
}

void EnvSkyLoadTexture(CEnvSky* sky, const char16_t* name) {
    if (!name || FindTexture(sky, name))
        return;
    // Before the sky exists only the name is stored, with a null texture that EnvSkyPreload fills
    // in later.
    sky->textures.push_back({name, sky->created ? LoadGradient(*sky, name) : nullptr});
}

// Runs in a fixed order: pairs are cut down, the sky is created if needed, the sun is rebuilt on
// change, materials are selected on a new key, then weights and scrolls are set. The light must
// already be updated for these values, since the sun's place is read from it.
void EnvSkyUpdate(CEnvironment* env, f32 elapsed, const EnvValues& values) {
    CEnvSky& sky = env->sky;
    ASSERTMSG(sky.pairs.Count(), "pairs");
    EnvPairsSelect(&sky.pairs);
    if (!GrDeviceExists())
        return;  // the blend runs without a device; the graphics wait for one
    if (!sky.created)
        EnvSkyCreate(env);
    const EnvValues& last = env->lastValues;
    // Comparing sunTexture by pointer works for interned names, where equal text means an equal
    // pointer.
    if (values.sunSize != last.sunSize || values.sunTexture != last.sunTexture ||
        values.light.sunAngle != last.light.sunAngle) {
        f32 light[3];
        EnvLightGetDirection(env->light, light);
        EnvSkyBuildSun(&sky, values, light);
    }
    // The key depends on the order of the pairs. When the second environment overtakes the first,
    // the sort swaps them and the materials are rebuilt with swapped slots.
    const u64 key = EnvPairsKey(sky.pairs);
    if (key != sky.selectKey) {
        EnvSkySelect(env);
        sky.selectKey = key;
    }
    if (sky.pairs.Count() == 2) {
        if (!sky.useShaders) {
            // The second environment's share as a byte: a first weight of 0.75 gives 255 - 191 =
            // 64, and the multiplication copies it to all four channels as 0x40404040. The weight
            // must lie in 0..1, or the subtraction wraps.
            const u32 b = 255 - (u32)std::floor(sky.pairs[0].weight * 255);
            GrModelSetColor(sky.domeModel, b * 0x01010101u);
        } else {
            // The weight goes in the fourth component because the pixel programs read c0.a and
            // c1.a.
            SetConstant(sky, ENV_SKY_CONST_WEIGHTS0, 0, 0, 0, sky.pairs[0].weight);
            SetConstant(sky, ENV_SKY_CONST_WEIGHTS1, 0, 0, 0, sky.pairs[1].weight);
        }
    }
    // The sums grow without wrapping; Turns reduces them when drawing. A call that returned early
    // for lack of a device does not advance them.
    sky.scroll1 += last.cloudScroll1 * elapsed * SCROLL_RATE;
    sky.scroll2 += last.cloudScroll2 * elapsed * SCROLL_RATE;
}

void EnvSkyDraw(CEnvironment* env, TArray<HGrModel>* models) {
    CEnvSky& sky = env->sky;
    if (!sky.created)
        return;
    const EnvValues& v = env->lastValues;
    const f32 u1 = Turns(sky.scroll1);
    if (sky.useShaders) {
        const f32 d = v.skyHazeDistance;
        // x scales (1 - v) squared and y is added to it. Distance 0.5 with bias 0 gives a scale of
        // 4, so the factor is 0.25 at v = 0.75 and reaches 1 at v = 0.5. Distance 0 would divide
        // by zero and takes a huge scale instead.
        SetConstant(sky, ENV_SKY_CONST_HAZE_SCALE, d == 0 ? 100000000.0f : 1 / (d * d), -v.skyHazeBias, 0, 0);
        SetConstant(sky, ENV_SKY_CONST_SCROLL1, u1, 0, 0, 0);
        if (sky.layer2Model)
            SetConstant(sky, ENV_SKY_CONST_SCROLL2, Turns(sky.scroll2), 0, 0, 0);
    } else {
        // Without programs the scroll travels in the dome's texture transform, set through the
        // stack and popped again.
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {u1, 0, 0});
        GrModelSetTextureTransform(sky.domeModel, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0);
    }
    models->Add(sky.domeModel);
    if (sky.layer2Model && sky.hasLayer2) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        // Maps the scale to between half size and 0.975: 0.4 gives 0.7, and 0.95 or more gives
        // 0.975. The cap keeps the second dome inside the first, whose geometry it shares.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::min(0.95f, v.cloud2DomeScale) * 0.5f + 0.5f);
        GrModelSetTransform(sky.layer2Model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
        models->Add(sky.layer2Model);
    }
    if (sky.sunModel)
        models->Add(sky.sunModel);
}

void EnvSkyDestroy(CEnvSky* sky) {
    for (HGrModel* model : {&sky->domeModel, &sky->layer2Model, &sky->sunModel})
        Close(model);
    for (HGrMaterialProgram& p : sky->pixel)
        Close(&p);
    for (HGrMaterialProgram& p : sky->vertex)
        Close(&p);
    for (EnvSkyTexture& t : sky->textures)
        Close(&t.texture);
    // Drops the names as well. A later EnvSkyCreate finds the environments' own gradients again,
    // but other names must be asked for anew.
    sky->textures.clear();
    Close(&sky->placeholder);
    sky->created = false;
    // Without this an unchanged pair of environments would match the old key after a new creation,
    // and the domes would keep their black material.
    sky->selectKey = ENV_KEY_NONE;
}
