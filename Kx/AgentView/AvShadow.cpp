/*
 * Draws a shadow on the ground under each agent, either a round blob with one shared texture or a
 * silhouette of the model rendered from the sun's side. Silhouettes need a texture from a limited
 * pool, split into groups by the shadow mode, so shadows are ranked by distance and the nearest
 * get them. An update fades the shadow, then places the blob or renders the model into a shared
 * target and copies that into the shadow's own texture. Ranks change through a transition: the
 * shadows concerned fade out, swap textures together and fade in. Init must run before silhouettes
 * can be drawn, and all of this shares one module state.
 */
#include "Kx/AgentView/AvShadow.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Model/MdlAnim.h"
#include "Kx/AgentView/AvAgent.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvModules.h"

namespace {

constexpr u32 BLOB_TEXTURE_FILE = 9087;
constexpr u32 BLOB_TEXTURE_FLAGS = 32;
constexpr u32 OVERLAY_LAYER_FLAGS = MAP_OVERLAY_LAYER_BLEND2 | MAP_OVERLAY_LAYER_STAGE;
constexpr u32 TARGET_SIZE = 256;
constexpr f32 COPY_EDGE = 1.0f / 1024.0f;
constexpr u32 COPY_MATERIAL_FLAGS = 256;
constexpr f32 SUN_MIN = 0.69813174f, SUN_MAX = 1.4835298f;  // 40 and 85 degrees
constexpr f32 BLOB_SCALE = 0.75f;
constexpr f32 FIT_MARGIN = 10.0f;
// A silhouette shrinks after this many updates in a row in which it did not have to grow.
constexpr u32 SHRINK_UPDATES = 500;
constexpr f32 FADE_RATE = 1.0f / AV_SHADOW_TRANSITION;
constexpr f32 SUN_DISTANCE = 12500.0f, ORTHO_DEPTH = 25000.0f;
// The picture keeps about 2.6 texels of the 256 free on each side. That border holds the clear
// value, so the silhouette does not touch the texture's edge.
constexpr f32 VIEWPORT_LOW = 0.01015625f, VIEWPORT_HIGH = 0.9898437f;
constexpr f32 HAZE_LOW = 1.0f / 1024.0f, HAZE_HIGH = 1.0009766f;
constexpr u32 MODEL_GATHER_PASS = MODEL_PASS_KEEP_DETAIL | MODEL_PASS_HIDE_CLOUDS;
constexpr f32 MAX_DARKNESS = 0.75f;
constexpr u32 PREF_QUALITY_HIGH = 4;

struct Group {
    u32 count, width, height;
};

// The texture groups of each mode.
const TArray<Group>& ModeGroups(u32 mode) {
    static const TArray<Group> s_none;
    static const TArray<Group> s_tables[3] = {
        [] {
            TArray<Group> t;
            t.Add(Group{1, 128, 128});
            return t;
        }(),
        [] {
            TArray<Group> t;
            t.Add(Group{9, 128, 128});
            return t;
        }(),
        [] {
            TArray<Group> t;
            t.Add(Group{32, 256, 256});
            return t;
        }(),
    };
    return mode >= 2 ? s_tables[mode - 2] : s_none;
}

// Group -1 is a blob. A texture index of 0 or more belongs to the free list of the shadow's
// present group, so the texture has to go back before group changes. The sizes are what the
// overlay covers, the seen values the largest need since the last resize, and dirty asks for a new
// fit. A shadow that is tooBig stays out of the ranking and remains a blob.
class CShadow : public CHandleObject {
public:
    ~CShadow() override;

    HMapOverlay overlay = nullptr;
    f32 sizeR = 0, sizeH = 0;
    f32 seenR = 0, seenH = 0;
    u32 resizeCount = 0;
    f32 alpha = 1;
    f32 fadeRate = 0;
    f32 position[3] = {};
    bool dirty = true;
    i32 group = -1;
    i32 texture = -1;
    i32 target = -1;
    bool inTransition = false;
    bool important = false;
    bool tooBig = false;
};

struct ShadowState {
    // These lists hold plain pointers and own nothing; a shadow takes itself out of both in its
    // destructor.
    TArray<CShadow*> all;
    TArray<CShadow*> transition;
    TArray<HGrTexture> pool;
    TArray<Group> groups;
    // Indices into the pool, one list a group. They stay valid because the pool is rebuilt as a
    // whole and not shortened.
    TArray<TArray<u32>> freeIndices;
    // How many shadows are on their way into each group in the running transition. AvShadowCreate
    // leaves that many free textures alone.
    TArray<u32> moving;
    HGrTexture blob = nullptr;
    HGrTexture target = nullptr;
    HGrModel copyQuad = nullptr;
    f32 sinE = 0, cosE = 0, cotE = 0;
    u32 mode = 0;
    bool initialised = false;
} s;

bool GroupsAvailable() {
    return (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & AV_SHADOW_CAPS_RENDER_TARGETS) != 0;
}

HGrTexture TextureOf(const CShadow* shadow) {
    return shadow->texture >= 0 ? s.pool[(u32)shadow->texture] : s.blob;
}

void ShowTexture(CShadow* shadow) {
    if (shadow->overlay)
        MapOverlaySetLayerTexture(shadow->overlay, 0, TextureOf(shadow));
}

// A texture of the group, or false when the group has none left.
bool TakeTexture(CShadow* shadow, i32 group) {
    ASSERTMSG((u32)group < s.freeIndices.Count(), "group < m_freeIndices.Count()");
    TArray<u32>& free = s.freeIndices[(u32)group];
    if (!free.Count())
        return false;
    shadow->texture = (i32)free.Pop();
    return true;
}

// Call this before changing the shadow's group, or the index lands in another group's free list
// and a texture of the wrong size is handed out later.
void ReturnTexture(CShadow* shadow) {
    if (shadow->texture < 0)
        return;
    ASSERTMSG((u32)shadow->texture < s.pool.Count(), "index < m_texture.Count()");
    s.freeIndices[(u32)shadow->group].Add((u32)shadow->texture);
    shadow->texture = -1;
}

// The shadow takes a texture of its group; when none is left (the moves of a transition past
// the pool) it is a blob.
void SettleInGroup(CShadow* shadow) {
    // The shadow must hold no texture at this point, since taking one overwrites the index and the
    // old one would be lost to its group.
    if (shadow->group >= 0 && !TakeTexture(shadow, shadow->group)) {
        LogMsg(2, "AgentView: shadow group %d has no texture left", shadow->group);
        shadow->group = -1;
        shadow->dirty = true;
    }
    ShowTexture(shadow);
}

// Shadows must have given up their indices before this, because the indices mean nothing in the
// next pool.
void FreePool() {
    for (HGrTexture texture : s.pool)
        HandleCloseSafe(texture);
    s.pool.Clear();
    s.freeIndices.Clear();
    s.moving.Clear();
}

void AvShadowBuildPool() {
    FreePool();
    // Without render targets the free lists stay empty, so new shadows become blobs whatever the
    // mode asks for.
    if (!GroupsAvailable())
        return;
    s.freeIndices.SetCount(s.groups.Count());
    s.moving.SetCount(s.groups.Count());
    for (u32 g = 0; g < s.groups.Count(); ++g) {
        s.moving[g] = 0;
        for (u32 i = 0; i < s.groups[g].count; ++i) {
            HGrTexture texture = GrTextureCreateRenderTarget(Coord2u{s.groups[g].width, s.groups[g].height}, 1);
            // A texture that cannot be created is left out, so a group may hold fewer than its
            // count. Shadows ranked into the gap end as blobs in SettleInGroup.
            if (!texture)
                continue;
            s.freeIndices[g].Add(s.pool.Count());
            s.pool.Add(texture);
        }
    }
    if (s.pool.Count())
        GrDeviceTouchTextures(nullptr, s.pool.Count(), reinterpret_cast<const void* const*>(s.pool.Ptr()));
}

// Groups and textures change at the end of a transition, not at its start, so cancelling needs no
// more than full strength and cleared marks; the shadows still hold what they had.
void CancelTransitions() {
    for (CShadow* shadow : s.transition) {
        shadow->inTransition = false;
        shadow->target = -1;
        shadow->alpha = 1;
        shadow->fadeRate = 0;
    }
    s.transition.Clear();
    for (u32& m : s.moving)
        m = 0;
}

void MakeBlob(CShadow* shadow) {
    ReturnTexture(shadow);
    shadow->group = -1;
    shadow->dirty = true;
    ShowTexture(shadow);
}

void ReleaseTarget() {
    HandleCloseSafe(s.copyQuad);
    HandleCloseSafe(s.target);
    s.copyQuad = nullptr;
    s.target = nullptr;
}

void MakeTarget() {
    // A mode chosen before init is just recorded; AvShadowInit makes the target later.
    if (s.target || !s.initialised)
        return;
    s.target = GrTextureCreateRenderTarget(Coord2u{TARGET_SIZE, TARGET_SIZE}, 1);
    if (!s.target)
        return;
    const u32 op = 0, arg = 0;
    HGrMaterial material = GrMaterialCreate(1, &s.target, &op, &arg, nullptr, nullptr, COPY_MATERIAL_FLAGS, 0);
    const f32 rect[4] = {-COPY_EDGE, -COPY_EDGE, COPY_EDGE, COPY_EDGE};
    if (material)
        s.copyQuad = GrBuildQuad(rect, COPY_EDGE, 1, material);
    HandleCloseSafe(material);
    if (s.copyQuad) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(s.copyQuad, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
}

// The render target copied into the texture: the copy quad seen straight on fills it.
void Copy(HGrTexture texture) {
    GrDeviceSetRenderTarget(nullptr, texture, false);
    if (s.copyQuad) {
        // The view and projection are overwritten here without being saved. AvShadowRender has
        // pushed both and pops them after the copy.
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{-COPY_EDGE, -COPY_EDGE, COPY_EDGE, COPY_EDGE}, 1);
        // The render before this left the viewport inset by its border; the copy has to cover the
        // whole texture.
        const f32 whole[4] = {0, 0, 1, 1};
        GrDeviceSetViewport(nullptr, whole);
        GrModelSetViews(1, &s.copyQuad);
        GrDeviceRenderModels(nullptr, 1, reinterpret_cast<const void* const*>(&s.copyQuad), 0);
    }
    GrDeviceFlush(nullptr);
    // The frame goes on drawing to the back buffer over all of it.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    const f32 whole[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, whole);
}

void AvShadowSetGroups(const TArray<Group>& groups) {
    if (!GroupsAvailable())
        return;
    bool same = groups.Count() == s.groups.Count();
    for (u32 i = 0; same && i < groups.Count(); ++i)
        same = groups[i].count == s.groups[i].count && groups[i].width == s.groups[i].width &&
               groups[i].height == s.groups[i].height;
    if (same)
        return;
    // The order matters: transitions end first, then the shadows return their textures to the old
    // free lists, and then the pool is replaced. Shadows that lose a texture stay blobs until a
    // later transition or assignment ranks them again.
    CancelTransitions();
    for (CShadow* shadow : s.all)
        if (shadow->group >= 0)
            MakeBlob(shadow);
    s.groups = groups;
    AvShadowBuildPool();
}

// The shadows that may hold a texture, nearest to the point first, important ones before all.
void AvShadowSortByDistance(const f32 point[3], TArray<CShadow*>* out) {
    struct Keyed {
        f32 key;
        CShadow* shadow;
    };
    TArray<Keyed> keyed;
    keyed.Reserve(s.all.Count());
    for (CShadow* shadow : s.all) {
        const f32 dx = shadow->position[0] - point[0], dy = shadow->position[1] - point[1],
                  dz = shadow->position[2] - point[2];
        // The small addend keeps an ordinary shadow exactly at the point behind the important
        // ones, whose key is 0.
        const f32 key = shadow->important ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
        // A key that is no number would break the ordering the sort relies on, so it counts as
        // farthest.
        keyed.Add(Keyed{std::isnan(key) ? HUGE_VALF : key, shadow});
    }
    // Equal keys keep the order of the shadow list, so shadows at the same distance do not change
    // places from the sort alone.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    out->Clear();
    for (const Keyed& k : keyed)
        out->Add(k.shadow);
}

// The same ranking as a transition but at once, without a fade. All textures that change hands are
// returned in the first passes and taken in the last loop; taking them on the way could find a
// group empty whose texture is about to come back.
void AvShadowAssignNow(const f32 point[3]) {
    CancelTransitions();
    TArray<CShadow*> ranked, moved;
    AvShadowSortByDistance(point, &ranked);
    u32 next = 0;
    for (u32 g = 0; g < s.groups.Count() && g < s.freeIndices.Count(); ++g)
        for (u32 i = 0; i < s.groups[g].count && next < ranked.Count(); ++i) {
            CShadow* shadow = ranked[next++];
            if (shadow->group == (i32)g)
                continue;
            ReturnTexture(shadow);
            // A former blob needs a new fit for its silhouette; a shadow moving between groups
            // keeps its size, as only the texture differs.
            if (shadow->group < 0)
                shadow->dirty = true;
            shadow->group = (i32)g;
            moved.Add(shadow);
        }
    for (; next < ranked.Count(); ++next) {
        CShadow* shadow = ranked[next];
        if (shadow->group >= 0) {
            ReturnTexture(shadow);
            shadow->group = -1;
            shadow->dirty = true;
            moved.Add(shadow);
        }
    }
    for (CShadow* shadow : moved)
        SettleInGroup(shadow);
}

// Starts the fade-out half; AvShadowTransitionFinish does the swap. Shadows already in the right
// group are left alone, and nothing starts while an earlier transition is still listed.
void AvShadowTransitionStart(const f32 point[3]) {
    if (!s.all.Count() || s.transition.Count())
        return;
    TArray<CShadow*> ranked;
    AvShadowSortByDistance(point, &ranked);
    auto join = [](CShadow* shadow, i32 target) {
        ASSERTMSG(!shadow->inTransition, "m_inProximityTransition == false");
        shadow->alpha = 1;
        shadow->fadeRate = FADE_RATE;
        shadow->target = target;
        shadow->inTransition = true;
        s.transition.Add(shadow);
    };
    u32 next = 0;
    for (u32 g = 0; g < s.groups.Count() && g < s.moving.Count(); ++g) {
        s.moving[g] = 0;
        for (u32 i = 0; i < s.groups[g].count && next < ranked.Count(); ++i) {
            CShadow* shadow = ranked[next++];
            if (shadow->group != (i32)g) {
                join(shadow, (i32)g);
                ++s.moving[g];
            }
        }
    }
    // Shadows ranked past the last group fade out to become blobs; those that are blobs already
    // need no transition.
    for (; next < ranked.Count(); ++next)
        if (ranked[next]->group >= 0)
            join(ranked[next], -1);
}

// The last entry fills the gap, so removal does not keep the list's order.
void Remove(TArray<CShadow*>* list, CShadow* shadow) {
    for (u32 i = 0; i < list->Count(); ++i)
        if ((*list)[i] == shadow) {
            (*list)[i] = (*list)[list->Count() - 1];
            list->Truncate(list->Count() - 1);
            return;
        }
}

CShadow::~CShadow() {
    HandleCloseSafe(overlay);
    // The group test covers a pool that has been cleared or rebuilt with fewer groups, where the
    // free list is gone.
    if (texture >= 0 && group >= 0 && (u32)group < s.freeIndices.Count())
        ReturnTexture(this);
    Remove(&s.all, this);
    Remove(&s.transition, this);
}

f32 Finite(f32 v) {
    return std::isfinite(v) ? v : 0.0f;
}

// The radius is three quarters of the model's scaled one: scale 2 and radius 20 give 30 units,
// before the limits apply.
void AvShadowBlob(CShadow* shadow, HModel model) {
    f32 radius = 0, top = 0, bottom = 0;
    ModelGetBoundingCylinder(model, 1, &radius, &top, &bottom);
    // An overlay circle is at least a unit wide.
    const f32 r = std::fmax(std::fmin(Finite(BLOB_SCALE * ModelGetScale(model) * radius), AV_SHADOW_MAX_RADIUS), 1.0f);
    if (shadow->overlay) {
        MapOverlaySetRadius(shadow->overlay, r);
    } else {
        const u32 flags = OVERLAY_LAYER_FLAGS;
        shadow->overlay = MapOverlayCreateCircle(r, 1, &s.blob, &flags);
    }
}

void AvShadowFit(CShadow* shadow, const TArray<HGrModel>& models, const f32 position[3]) {
    f32 bound = 0, range[2] = {0, 0};
    GrModelsBounds(models.Count(), models.Ptr(), position[0], position[1], &bound, range);
    const f32 r = Finite(std::fmin(bound, AV_SHADOW_MAX_RADIUS));
    // z grows downward, so the smallest z of the models is their top and the difference is the
    // height above the position.
    const f32 h = models.Count() ? Finite(std::fmin(position[2] - range[0], AV_SHADOW_MAX_HEIGHT)) : 0.0f;
    if (shadow->dirty) {
        shadow->sizeR = shadow->sizeH = 0;
        shadow->dirty = false;
    }
    bool grew = false;
    if (shadow->sizeR < r) {
        // The margin keeps an animated model from resizing its overlay at each step. A radius of
        // 50 gives a size of 60, and the next growth comes when the radius passes 60.
        shadow->sizeR = r + FIT_MARGIN;
        grew = true;
    }
    if (shadow->sizeH < h) {
        shadow->sizeH = h + FIT_MARGIN;
        grew = true;
    }
    // While nothing grows, the largest need is collected. At the 500th such update the size drops
    // to it, without a margin; each resize starts the count afresh.
    if (!grew) {
        shadow->seenR = std::fmax(shadow->seenR, r);
        shadow->seenH = std::fmax(shadow->seenH, h);
        if (++shadow->resizeCount < SHRINK_UPDATES)
            return;
        shadow->sizeR = shadow->seenR;
        shadow->sizeH = shadow->seenH;
    }
    shadow->seenR = shadow->seenH = 0;
    shadow->resizeCount = 0;
    const f32 R = shadow->sizeR;
    // A body of height h casts its shadow h x cot(e) beyond its foot. With the sun at 45 degrees,
    // radius 30 and height 80, the rectangle runs from -30 to 110 in x and from -30 to 30 in y.
    const f32 rect[4] = {-R, -R, R + shadow->sizeH * s.cotE, R};
    // An overlay's sides are at least a unit long.
    if (!(rect[2] - rect[0] >= 1 && rect[3] - rect[1] >= 1))
        return;
    if (shadow->overlay) {
        MapOverlaySetRect(shadow->overlay, rect);
    } else if (shadow->texture >= 0) {
        const u32 flags = OVERLAY_LAYER_FLAGS;
        const HGrTexture texture = TextureOf(shadow);
        shadow->overlay = MapOverlayCreate(rect, 1, &texture, &flags);
    }
}

// The shadow's strength by its fade and its camera distance; false when it shows nothing.
bool AvShadowFade(CShadow* shadow, f32 elapsed, f32 distance) {
    const f32 far = AvProcs().prefShadowQuality() == PREF_QUALITY_HIGH ? AV_SHADOW_FAR_HIGH : AV_SHADOW_FAR;
    // Falls in a straight line from 1 at the near distance to 0 at the far one; the clamp below
    // catches distances beyond that.
    f32 factor = distance <= AV_SHADOW_NEAR ? 1.0f : (far - distance) / (far - AV_SHADOW_NEAR);
    // A positive rate fades out and a negative one fades in. Reaching either end stops the fade.
    if (shadow->fadeRate != 0) {
        shadow->alpha = std::clamp(shadow->alpha - shadow->fadeRate * elapsed, 0.0f, 1.0f);
        if (shadow->alpha == 0 || shadow->alpha == 1)
            shadow->fadeRate = 0;
    }
    // The weaker of distance and fade counts, not their product, so a far shadow starts to change
    // once the fade drops below its distance strength.
    factor = std::clamp(std::fmin(factor, shadow->alpha), 0.0f, 1.0f);
    if (std::isnan(factor))
        factor = 0;
    // The end of the fade-out is signalled by this flag; AvShadowTransitionFinish waits for it.
    if (shadow->inTransition && shadow->fadeRate == 0)
        shadow->inTransition = false;
    MapLightGroup light{};
    MapGetLight(0, &light);
    const u8* sun = light.sunColor;  // b, g, r
    const f32 luminance =
        (0.71516f * sun[1] + 0.212671f * sun[2] + 0.072169f * sun[0]) * Finite(light.sunIntensity);
    // Bright sun and little ambient light give a strong shadow. A full white sun of intensity 1
    // has luminance 255, so with ambient intensity 0.3 the darkness is 0.3; an ambient channel of
    // 100 then gives 255 - 30 = 225 at full strength.
    const f32 darkness = std::fmin(1 - luminance / 255 + Finite(light.ambientIntensity), MAX_DARKNESS);
    if (shadow->overlay) {
        u8 rgba[4] = {0, 0, 0, 255};
        for (u32 i = 0; i < 3; ++i)
            rgba[i] = (u8)MathRoundU(std::clamp(factor * (255 - darkness * light.ambientColor[i]), 0.0f, 255.0f));
        // Set even at strength 0, because the caller then skips the rest of the update and the
        // overlay would keep its last colour.
        MapOverlaySetColor(shadow->overlay, rgba);
    }
    return factor != 0;
}

void Place(CShadow* shadow, const f32 position[3], u32 plane) {
    if (!shadow->overlay)
        return;
    // Unturned: the rectangle reaches past the position on the far side from the sun (+x) and the
    // render's columns run along x, rows along y. Turned by a quarter (direction (0, 1)) the
    // overlay's corners and its texture transform turn differently about the rectangle's
    // off-centre middle, and the silhouette would land beside the body that casts it.
    const f32 direction[2] = {1, 0};
    MapOverlaySetPosition(shadow->overlay, MapPoint{position[0], position[1], plane, nullptr}, direction);
}

// Gathers the model's parts, fits the overlay to them, renders them from the sun into the shared
// target and copies that into the overlay's texture. The haze is pushed before and popped on every
// path.
void AvShadowRender(CShadow* shadow, HModel model, const f32 position[3], u32 plane, f32 elapsed,
                    f32 factor) {
    Place(shadow, position, plane);
    GrDevicePushHaze(nullptr);
    const u32 white = 0xFFFFFFFF;
    GrDeviceSetHaze(nullptr, &white, HAZE_LOW, HAZE_HIGH);
    TArray<HGrModel> models;
    ModelUpdate(model, elapsed * factor, &models, MODEL_GATHER_PASS);
    AvShadowFit(shadow, models, position);
    if (shadow->overlay && s.target && models.Count()) {
        // Half the width of the body's box as the sun sees it. It matches the ground rectangle of
        // AvShadowFit: with 45 degrees, radius 30 and height 80, f is (30 + 40) x 0.707 = 49.5,
        // and the 140 units on the ground seen at that angle are 99, twice f. A change to one
        // needs the same change to the other, or the silhouette is stretched.
        const f32 side = shadow->sizeR, d = shadow->sizeH / 2, f = side * s.sinE + d * s.cosE;
        // The transforms multiply into the current ones: the sun's view starts afresh.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{-f, -side, f, side}, ORTHO_DEPTH);
        // The eye stands on the -x side and above, 12500 units from the body's middle height, so
        // shadows fall towards +x. With y as the up direction, the picture's sides run along the
        // overlay's sides.
        const GrVec3 eye{position[0] - SUN_DISTANCE * s.cosE, position[1], position[2] - d - SUN_DISTANCE * s.sinE};
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, GrVec3{position[0], position[1], position[2] - d}, GrVec3{0, 1, 0});
        GrModelSetViews(models.Count(), models.Ptr());
        GrDeviceSetRenderTarget(nullptr, s.target, true);
        const u32 clear = 0;
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
        const f32 viewport[4] = {VIEWPORT_LOW, VIEWPORT_LOW, VIEWPORT_HIGH, VIEWPORT_HIGH};
        GrDeviceSetViewport(nullptr, viewport);
        GrDeviceRenderModels(nullptr, models.Count(), reinterpret_cast<const void* const*>(models.Ptr()), 0);
        // The target must be finished before Copy reads from it.
        GrDeviceFlush(nullptr);
        if (HGrTexture layer = MapOverlayGetTexture(shadow->overlay, 0)) {
            Copy(layer);
            // The texture handle got from the overlay is closed here after use; the pool keeps its
            // own.
            HandleClose(layer);
        }
        GrTransformPop(GR_TRANSFORM_VIEW);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
    }
    GrDevicePopHaze(nullptr);
}

CShadow* Lookup(HShadow shadow) {
    return HandleLookupAs<CShadow>(shadow, 0);
}

}  // namespace

void AvShadowInit() {
    MapLightGroup light{};
    MapGetLight(1, &light);
    // An angle that is no finite number counts as 40 degrees. The clamp keeps the sine well above
    // 0, so the cotangent stays at about 1.19 or less and shadows of a low sun do not grow without
    // end.
    const f32 e = std::isfinite(light.sunAngle) ? std::clamp(light.sunAngle, SUN_MIN, SUN_MAX) : SUN_MIN;
    s.sinE = std::sin(e);
    s.cosE = std::cos(e);
    s.cotE = s.cosE / s.sinE;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(BLOB_TEXTURE_FILE, path);
    s.blob = GrTextureCreateFromFile(path, BLOB_TEXTURE_FLAGS);
    // Set before MakeTarget, which does nothing until it is true.
    s.initialised = true;
    if (s.mode >= 2)
        MakeTarget();
    s.groups = ModeGroups(s.mode);
    AvShadowBuildPool();
}

void AvShadowShutdown() {
    CancelTransitions();
    // Shadows still held keep their overlays, as blobs of no group.
    for (CShadow* shadow : s.all) {
        shadow->texture = -1;
        shadow->group = -1;
        shadow->dirty = true;
    }
    FreePool();
    HandleCloseSafe(s.blob);
    s.blob = nullptr;
    ReleaseTarget();
    // The shadows live on with their holders. Their destructors then find empty lists and no
    // texture to return. The mode is kept, so a later init starts with it.
    s.all.Clear();
    s.transition.Clear();
    s.initialised = false;
}

void AvShadowSetMode(u32 mode) {
    if (mode >= AV_SHADOW_MODES) {
        LogMsg(2, "AgentView: no shadow mode %u", mode);
        return;
    }
    if (mode == s.mode)
        return;
    s.mode = mode;
    if (mode < 2)
        ReleaseTarget();
    else
        MakeTarget();
    AvShadowSetGroups(ModeGroups(mode));
}

u32 AvShadowGetMode() {
    return s.mode;
}

HShadow AvShadowCreate(HModel model, const f32 position[3], bool important) {
    CShadow* shadow = new CShadow;
    for (u32 i = 0; i < 3; ++i)
        shadow->position[i] = position[i];
    shadow->important = important;
    f32 radius = 0, top = 0, bottom = 0;
    ModelGetBoundingCylinder(model, 0, &radius, &top, &bottom);
    const f32 scale = ModelGetScale(model);
    // Written as negated comparisons so that a size that is no number also counts as too big.
    shadow->tooBig = !(scale * radius < AV_SHADOW_MAX_RADIUS) || !(scale * (top - bottom) < AV_SHADOW_MAX_HEIGHT);
    // Takes the first group with a texture to spare beyond those promised to a running transition.
    // With 2 textures free and 2 shadows moving in, the new one starts as a blob.
    if (!shadow->tooBig)
        for (u32 g = 0; g < s.freeIndices.Count(); ++g)
            if (s.freeIndices[g].Count() > s.moving[g]) {
                shadow->group = (i32)g;
                TakeTexture(shadow, (i32)g);
                break;
            }
    if (shadow->group < 0) {
        AvShadowBlob(shadow, model);
        shadow->dirty = false;
    } else {
        TArray<HGrModel> models;
        // An update of 0 seconds collects the parts for the first fit without advancing the
        // animation.
        ModelUpdate(model, 0, &models, MODEL_GATHER_PASS);
        AvShadowFit(shadow, models, position);
    }
    if (!shadow->tooBig)
        s.all.Add(shadow);
    HShadow handle = HandleCreateAs<HShadow>(shadow, "HShadow", 0);
    // An important shadow does not wait for the next transition. It must be in the list by now, as
    // the ranking covers listed shadows only; its key of 0 puts it in front.
    if (important && !shadow->tooBig)
        AvShadowAssignNow(position);
    return handle;
}

void AvShadowUpdate(HShadow handle, HModel model, const f32 position[3], u32 plane, f32 elapsed, f32 factor,
                    f32 distance, bool* rendered) {
    *rendered = false;
    CShadow* shadow = Lookup(handle);
    if (!shadow || !std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2]))
        return;
    if (!(elapsed >= 0) || !std::isfinite(elapsed))
        elapsed = 0;
    if (!(factor >= 0) || !std::isfinite(factor))
        factor = 0;
    // Stored before the fade test, so that a shadow too far away to show is still ranked by where
    // it is now.
    for (u32 i = 0; i < 3; ++i)
        shadow->position[i] = position[i];
    if (!AvShadowFade(shadow, elapsed, distance))
        return;
    if (shadow->group < 0) {
        // A blob's size is worked out once and again after a change of group; each update just
        // moves it.
        if (shadow->dirty) {
            AvShadowBlob(shadow, model);
            shadow->dirty = false;
        }
        Place(shadow, position, plane);
        return;
    }
    AvShadowRender(shadow, model, position, plane, elapsed, factor);
    *rendered = true;
}

void AvShadowFadeOut(HShadow handle, f32 seconds) {
    CShadow* shadow = Lookup(handle);
    if (!shadow)
        return;
    shadow->alpha = 1;
    // The rate is strength per second: fading over 0.5 seconds gives 2, so a step of 0.1 seconds
    // lowers the strength by 0.2.
    shadow->fadeRate = seconds > 0 ? 1 / seconds : 0;
}

void AvShadowUpdateNear(u32 agentId) {
    // Without a view for the agent, the shadows are ranked by distance from the world's origin.
    f32 point[3] = {0, 0, 0};
    if (const IAgentView::CAgentView* view = ManagerFindAgent(agentId))
        for (u32 i = 0; i < 3; ++i)
            point[i] = view->m_position[i];
    AvShadowTransitionStart(point);
}

void AvShadowTransitionFinish() {
    // The first shadow in the list decides when the fade-out is over; all of them joined in one
    // call with the same rate.
    if (!s.transition.Count() || s.transition[0]->inTransition)
        return;
    // All textures go back before any is taken. The list has the arrivals before the shadows
    // leaving for blobs, so a single loop could find a full group empty for its newcomer.
    for (CShadow* shadow : s.transition) {
        ReturnTexture(shadow);
        shadow->dirty = true;
    }
    for (CShadow* shadow : s.transition) {
        shadow->group = shadow->target;
        shadow->target = -1;
        shadow->alpha = 0;
        // The negative rate fades the shadow in from 0. The list is empty after this call, so a
        // new transition may start while the fade-in still runs.
        shadow->fadeRate = -FADE_RATE;
        shadow->inTransition = false;
        SettleInGroup(shadow);
    }
    s.transition.Clear();
    for (u32& m : s.moving)
        m = 0;
}

AvShadowState AvShadowGetState(HShadow handle) {
    const CShadow* shadow = Lookup(handle);
    if (!shadow)
        return {-1, 0, false, nullptr};
    return {shadow->group, shadow->alpha, shadow->inTransition, shadow->overlay};
}
