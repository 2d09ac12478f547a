// The cloud plane: a disc of scrolling cloud texture at the environment's altitude, centred under
// the viewer, that fades as the eye nears its altitude and, where the terrain rises into it, by
// an alpha texture made once per map and altitude from the terrain's heights. It cross-fades the
// two heaviest environments of the blend.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/TiledGrid.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Terrain/Terrain.h"

namespace {

// Half of DISC_SPAN, so a disc vertex at x carries u = x / DISC_SPAN and the rim lies at 0.5.
// EnvCloudDraw relies on that ratio to turn disc coordinates into map positions; change the two
// together.
constexpr f32 DISC_RADIUS = 28072.0f;
constexpr f32 DISC_SPAN = 56144.0f;  // world units of one texture coordinate unit
// Ring 0 has radius zero and ring 6 is the rim. EnvCloudMakePlane divides by 6 and, around the
// ring, by 23, each one less than the counts here, so those divisors must follow any change.
constexpr u32 DISC_RINGS = 7;
constexpr u32 RING_VERTICES = 24;
constexpr f32 FADE_DISTANCE = 500.0f;  // the plane is gone at the eye's altitude, whole from here
constexpr f32 TWO_PI = 6.2831853f;

// Field order must match the format flags given to GrGeosetCreate: position, diffuse colour, one
// texture coordinate pair.
struct DiscVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// Rounds up and leaves powers of two alone: 0 and 1 give 1, 100 gives 128, 128 gives 128. v must
// not exceed 2^31, past which the shift would run out of bits before the loop ends.
u32 NextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// One pass blended in (operation 7): the cloud texture through texture transform 0, the alpha
// texture through transform 1 when there is one, the model's colour last.
HGrMaterial MakeMaterial(HGrTexture cloud, HGrTexture alpha) {
    const u32 blend = 7;
    if (alpha) {
        // These arrays run in parallel, one entry per stage. Stage 0 samples the cloud with
        // transform slot 0, stage 1 the alpha texture with slot 1, and the last stage has no
        // texture, hence slot -1. EnvCloudDraw fills the same slot numbers.
        const u32 stages = 3, args[3] = {0x23, 0x3, 0x8}, colorOps[3] = {0xd, 0xd, 0x10}, alphaOps[3] = {0xd, 0xd, 0xd};
        const HGrTexture textures[3] = {cloud, alpha, nullptr};
        const u32 flags[3] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM, 0};
        const i32 slots[3] = {0, 1, -1};
        return GrMaterialCreateStages(1, &blend, &stages, 3, args, textures, colorOps, alphaOps, flags, nullptr, slots,
                                      0, 0);
    }
    const u32 stages = 2, args[2] = {0x23, 0x8}, colorOps[2] = {0xd, 0x10}, alphaOps[2] = {0xd, 0xd};
    const HGrTexture textures[2] = {cloud, nullptr};
    const u32 flags[2] = {GR_TEXFLAG_TRANSFORM, 0};
    const i32 slots[2] = {0, -1};
    return GrMaterialCreateStages(1, &blend, &stages, 2, args, textures, colorOps, alphaOps, flags, nullptr, slots, 0,
                                  0);
}

// The material when the device can draw it; null otherwise.
HGrMaterial Validated(HGrMaterial material) {
    // Takes over the handle: a refused material is closed here, so the caller must go on with the
    // returned value only.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// Whether the texture's file has been read, as materials judge it (one that cannot be read ends
// as the fallback).
bool Loaded(HGrTexture texture) {
    // Without an installed textureIsIdle callback nothing can be asked, and the texture counts as
    // read.
    const GrMaterialSlots& slots = GrMaterialGetSlots();
    return !slots.textureIsIdle || slots.textureIsIdle(HandleLookup(texture, GR_TEXTURE_KEY));
}

// Exact comparison works because the stored altitude is a copy of an environment's own value. The
// fade band is no part of the match, so environments at one altitude share one texture. The handle
// stays the layer's; callers don't close it.
HGrTexture AlphaTextureAt(const CEnvCloudLayer& cloud, f32 altitude) {
    for (u32 i = 0; i < cloud.alphaCount; ++i)
        if (cloud.alphaAltitudes[i] == altitude)
            return cloud.alphaTextures[i];
    return nullptr;
}

// Nulling each slot keeps a second call from closing a handle twice and makes EnvCloudDraw skip
// the slot.
void CloseModels(CEnvCloudLayer* cloud) {
    for (HGrModel& model : cloud->models) {
        if (model)
            HandleClose(model);
        model = nullptr;
    }
}

// The models of the pairs; false, with none made, while a cloud texture is still loading (the
// device refuses a material whose textures are not in, so the validation waits for them) or
// while there is no device to validate on.
bool Rebuild(CEnvironment* env) {
    // A false result leaves selectKey unchanged in EnvCloudUpdate, which therefore tries again on
    // its next call. Old models are closed first, so during such a wait no cloud plane is drawn.
    CEnvCloudLayer& cloud = env->cloud;
    // Made on first need and kept across rebuilds, as its shape depends on no environment;
    // EnvCloudDestroy closes it.
    if (!cloud.planeGeoset)
        cloud.planeGeoset = EnvCloudMakePlane();
    CloseModels(&cloud);
    for (u32 i = 0; i < cloud.pairs.Count(); ++i) {
        cloud.hasAlpha[i] = 0;
        const EnvValues& v = EnvPairValues(env, cloud.pairs[i].index);
        if (!v.cloudTexture)
            continue;
        HGrTexture texture = GrTextureCreateFromFile(v.cloudTexture, 0);
        if (!Loaded(texture)) {
            HandleClose(texture);
            // Drops the models of earlier pairs too, so a cross-fade never shows one half of its
            // pair while the other is still loading.
            CloseModels(&cloud);
            return false;
        }
        HGrMaterial material = nullptr;
        if (HGrTexture alpha = AlphaTextureAt(cloud, v.altitude)) {
            material = Validated(MakeMaterial(texture, alpha));
            // Set only when the device took the two-texture material. Otherwise the plain material
            // below is tried, and EnvCloudDraw must not set a second texture transform for it.
            cloud.hasAlpha[i] = material != nullptr;
        }
        if (!material)
            material = Validated(MakeMaterial(texture, nullptr));
        if (!material && GrDeviceGetStatus(nullptr) == DDI_NO_DEVICE) {
            // No device to judge the material yet (its mode is still to be applied): asked
            // again next frame rather than settled without a plane.
            HandleClose(texture);
            CloseModels(&cloud);
            return false;
        }
        // A material refused while a device is present leaves this slot null, yet the rebuild
        // still counts as done: the layer stays undrawn until the selection changes or is
        // invalidated.
        if (material) {
            const void* geometry = cloud.planeGeoset;
            cloud.models[i] = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            GrModelSetSortGroup(cloud.models[i], 4);
            HandleClose(material);
        }
        if (texture)
            HandleClose(texture);
    }
    return true;
}

}  // namespace

// Builds one centre vertex and seven rings of 24, 169 vertices in all, so u16 indices suffice. The
// last vertex of a ring repeats the first one's angle, which closes the circle with 23 segments
// and no wrap-around in the index loops.
HGrGeoset EnvCloudMakePlane() {
    std::vector<DiscVertex> vertices;
    vertices.push_back({0, 0, 0, 0xFFFFFFFF, 0, 0});
    for (u32 k = 0; k < DISC_RINGS; ++k) {
        const f32 f = (f32)k / 6;
        // Opacity falls with the square of the radius: 255 at the centre, 191 at half radius (255
        // * 0.75), 0 at the rim, so the disc has no visible edge.
        const u32 alpha = (u32)(255 * (1 - f * f));
        for (u32 i = 0; i < RING_VERTICES; ++i) {
            const f32 a = TWO_PI * (f32)i / 23;
            vertices.push_back({std::cos(a) * DISC_RADIUS * f, std::sin(a) * DISC_RADIUS * f, 0,
                                alpha << 24 | 0xFFFFFF, 0.5f * f * std::cos(a), 0.5f * f * std::sin(a)});
        }
    }
    std::vector<u16> indices;
    for (u32 i = 0; i < RING_VERTICES - 1; ++i)
        indices.insert(indices.end(), {0, (u16)(1 + i), (u16)(2 + i)});
    for (u32 k = 0; k + 1 < DISC_RINGS; ++k)
        for (u32 i = 0; i < RING_VERTICES - 1; ++i) {
            // a lies on the inner ring and b at the same angle one ring out; the leading 1 skips
            // the centre vertex. With a = 1, b is 25 and the quad becomes triangles 1, 25, 26 and
            // 1, 26, 2.
            const u16 a = (u16)(1 + k * RING_VERTICES + i), b = (u16)(a + RING_VERTICES);
            indices.insert(indices.end(), {a, b, (u16)(b + 1), a, (u16)(b + 1), (u16)(a + 1)});
        }
    return GrGeosetCreate((u32)vertices.size(), GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1),
                          vertices.data(), (u32)indices.size(), indices.data(), 0);
}

void EnvCloudAddWeight(CEnvCloudLayer* cloud, i32 index, f32 weight) {
    EnvPairsAdd(&cloud->pairs, index, weight);
}

void EnvCloudNormalize(CEnvCloudLayer* cloud, f32 total) {
    EnvPairsNormalize(&cloud->pairs, total);
}

// Forgets which selection the models were built for. Needed when textures or values change behind
// unchanged pair indices, which the key comparison in EnvCloudUpdate can't notice.
void EnvCloudInvalidate(CEnvCloudLayer* cloud) {
    cloud->selectKey = ENV_KEY_NONE;
}

void EnvCloudAddAlpha(CEnvCloudLayer* cloud, const EnvValues& v, CTerrain* terrain) {
    // Skips environments that show no clouds, want no terrain fade, or sit at an altitude that
    // already has a texture; in the last case the first environment's fade band holds for both.
    if (!(v.flags & ENV_GROUP_CLOUDS) || !v.cloudTexture || v.fadeBand == 0 || AlphaTextureAt(*cloud, v.altitude))
        return;
    // Past the limit the environment still gets its cloud plane: Rebuild finds no alpha texture
    // for the altitude and uses the plain material.
    if (cloud->alphaCount == ENV_CLOUD_ALPHA_TEXTURES) {
        LogMsg(1, "Maps can have a maximum of %d cloud alpha textures.", (int)ENV_CLOUD_ALPHA_TEXTURES);
        return;
    }
    cloud->alphaAltitudes[cloud->alphaCount] = v.altitude;
    cloud->alphaTextures[cloud->alphaCount++] = EnvCloudMakeAlpha(terrain, v.altitude, v.fadeBand);
}

HGrTexture EnvCloudMakeAlpha(const CTerrain* terrain, f32 altitude, f32 fadeBand) {
    std::vector<u8> alpha;
    u32 w, h;
    EnvCloudAlphaTexels(terrain, altitude, fadeBand, &w, &h, &alpha);
    const u32 levels = GrImageCalcLevelCount({w, h});
    u8** argb = GrImageAlloc(GR_FORMAT_ARGB8888, {w, h}, levels, nullptr);
    // Only the top level is written by hand, white with the fade in alpha; the smaller levels are
    // derived from it before everything is compressed to DXT5.
    u32* pixels = (u32*)argb[0];
    for (u32 i = 0; i < w * h; ++i)
        pixels[i] = (u32)alpha[i] << 24 | 0xFFFFFF;
    GrImageGenerateMips(argb, nullptr, GR_FORMAT_ARGB8888, {w, h}, 1, levels, 0);
    u8** dxt = GrImageAlloc(GR_FORMAT_DXT5, {w, h}, levels, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, {w, h}, levels, 0);
    GrImageFree(argb);
    // The texture takes over the dxt buffer, so unlike argb it is not freed here.
    return GrTextureCreate(dxt, GR_FORMAT_DXT5, {w, h}, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}


// The reference points into the environment and lasts only as long as that entry. Apart from
// ENV_GLOBAL, index must be a valid position in env->regional; it is not checked.
const EnvValues& EnvPairValues(const CEnvironment* env, i32 index) {
    return index == ENV_GLOBAL ? env->global.values : env->regional[(u32)index]->values;
}

void EnvCloudAlphaTexels(const CTerrain* terrain, f32 altitude, f32 fadeBand, u32* w, u32* h, std::vector<u8>* alpha) {
    const TrnVertexRect rect = TrnGetVertexBounds(terrain);
    // Each side becomes half the next power of two, at least 1: 100 vertices give 128 / 2 = 64
    // texels. Texel c then reads vertex c * 100 / 64, at most 98, so the cursor stays inside the
    // bounds.
    const u32 vw = rect.x1 - rect.x0, vh = rect.y1 - rect.y0;
    *w = std::max(1u, NextPowerOfTwo(vw) / 2);
    *h = std::max(1u, NextPowerOfTwo(vh) / 2);
    alpha->assign((size_t)*w * *h, 0);
    TiledGridCursor cursor;
    TrnGetHeightCursor(terrain, rect, &cursor);
    const f32 t = 2 * fadeBand * altitude;
    for (u32 r = 0; r < *h; ++r)
        for (u32 c = 0; c < *w; ++c) {
            TiledGridCursorSeek(&cursor, rect.x0 + c * vw / *w, rect.y0 + r * vh / *h);
            f32 height;
            std::memcpy(&height, cursor.value, 4);
            // Heights are negative upwards, so the sign is turned to compare with the altitude.
            const f32 e = -height;
            // Alpha is 1 up to t below the cloud altitude and falls linearly to 0 at it. With
            // altitude 1000 and fadeBand 0.1, t is 200: terrain at 800 gives 255, at 900 gives
            // 127, at 1000 or higher gives 0.
            const f32 a = e <= altitude - t ? 1.0f : std::max(0.0f, 1 - (e - (altitude - t)) / t);
            (*alpha)[(size_t)r * *w + c] = (u8)(a * 255);
        }
}

void EnvCloudBuildAlpha(CEnvironment* env, CTerrain* terrain) {
    CEnvCloudLayer& cloud = env->cloud;
    for (u32 i = 0; i < cloud.alphaCount; ++i)
        HandleClose(cloud.alphaTextures[i]);
    // The count must be reset before adding, or AlphaTextureAt would match the closed handles. The
    // global environment goes first and so gets its texture before the regional ones use up the
    // limit.
    cloud.alphaCount = 0;
    EnvCloudAddAlpha(&cloud, env->global.values, terrain);
    for (const auto& entry : env->regional)
        EnvCloudAddAlpha(&cloud, entry->values, terrain);
    EnvCloudInvalidate(&cloud);
}

void EnvCloudUpdate(CEnvironment* env, f32 elapsed) {
    CEnvCloudLayer& cloud = env->cloud;
    EnvPairsSelect(&cloud.pairs);
    const u64 key = EnvPairsKey(cloud.pairs);
    if (key != cloud.selectKey && GrDeviceExists() && Rebuild(env))
        cloud.selectKey = key;
    // Speeds are mixed by weight: 0.75 of speed 2 and 0.25 of speed 6 give 3. Both layers share
    // one scroll offset, so they drift together during a cross-fade.
    f32 speed = 0;
    for (const EnvPair& p : cloud.pairs)
        speed += p.weight * EnvPairValues(env, p.index).scrollSpeed;
    cloud.scrollU += env->windDirection[0] * elapsed * speed * 0.01f;
    cloud.scrollV += env->windDirection[1] * elapsed * speed * 0.01f;
}

void EnvCloudDraw(CEnvironment* env, const f32 eye[3], TArray<HGrModel>* models) {
    CEnvCloudLayer& cloud = env->cloud;
    for (u32 i = 0; i < cloud.pairs.Count() && i < ENV_MAX_PAIRS; ++i) {
        const EnvValues& v = EnvPairValues(env, cloud.pairs[i].index);
        HGrModel model = cloud.models[i];
        if (!v.cloudTexture || !model)
            continue;
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
        // Adding eye / DISC_SPAN to the disc's own coordinate gives the map position over
        // DISC_SPAN, so the clouds stay put over the ground although the disc follows the viewer.
        // Tiling multiplies the offset as well, or the pattern would slide as the eye moves.
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE0, {v.tiling, v.tiling, 0},
                                  {(cloud.scrollU + eye[0] / DISC_SPAN) * v.tiling,
                                   (eye[1] / DISC_SPAN + cloud.scrollV) * v.tiling, 0});
        GrModelSetTextureTransform(model, 0);
        if (cloud.hasAlpha[i]) {
            const MapRect& r = env->rect;
            const f32 w = r.x1 - r.x0, h = r.y1 - r.y0;
            GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
            // Maps the disc onto the map rect: u runs from 0 at x0 to 1 at x1, v from 1 at y0 to 0
            // at y1. The stack entry is reused, so slot 0 must have been set before this.
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE0, {DISC_SPAN / w, -DISC_SPAN / h, 0},
                                      {(eye[0] - r.x0) / w, 1 - (eye[1] - r.y0) / h, 0});
            GrModelSetTextureTransform(model, 1);
        }
        GrTransformPop(GR_TRANSFORM_TEXTURE0);
        // The eye's altitude is -eye[2]. At 250 units above or below the plane near is 0.5, its
        // square 0.25, and with full opacity and weight the model's alpha is 63.
        const f32 near = std::min(1.0f, std::fabs(-eye[2] - v.altitude) / FADE_DISTANCE);
        const u32 b = (u32)(near * near * v.opacity * cloud.pairs[i].weight * 255);
        if (!b)
            return;  // nothing more this frame, a second pair neither
        GrModelSetColor(model, b << 24 | 0xFFFFFF);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        // Only the height is set: the view has its eye at x = y = 0, which centres the disc on the
        // viewer.
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, -v.altitude});
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
        models->Add(model);
    }
}

// Leaves the count at zero and the handles null, so a repeated call closes nothing twice.
void EnvCloudDestroy(CEnvCloudLayer* cloud) {
    for (u32 i = 0; i < cloud->alphaCount; ++i)
        HandleClose(cloud->alphaTextures[i]);
    cloud->alphaCount = 0;
    CloseModels(cloud);
    if (cloud->planeGeoset)
        HandleClose(cloud->planeGeoset);
    cloud->planeGeoset = nullptr;
}
