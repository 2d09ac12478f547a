// Map overlays: the objects behind the handles, their layers and material, the decal geometry
// taken from the ground or the prop under them, and the current map's list that draws and
// animates them.
#include "Engine/Map/MapOverlay.h"

#include <cmath>
#include <numbers>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Model/MdlCollision.h"

namespace {

// CIRCLE picks the circle query over the quad query on the ground. REBUILD asks the next draw to
// take the geometry again. HIDDEN keeps the overlay out of the draw without giving up its model.
enum : u32 {
    OVERLAY_CIRCLE = 0x1,
    OVERLAY_REBUILD = 0x2,
    OVERLAY_HIDDEN = 0x4,
};

// In the order of the parameter enum: a pulse of 0.5 at 0.5 Hz (one every two seconds), a breath
// of 0.1 at 2 Hz, and a spin of a quarter of pi a second, one turn in eight seconds. They take
// effect only where the layer's flags ask for them.
constexpr f32 LAYER_DEFAULTS[MAP_OVERLAY_PARAMS] = {0.5f, 0, 0.5f, 0.1f, 0, 2.0f, 0.7853982f};
constexpr u32 STAGE_OP = 7;
constexpr u32 BLEND = 2432, BLEND2 = 2458;
constexpr f32 LIFT = -0.5f;  // half a unit above the ground
constexpr f64 TWO_PI = 2 * std::numbers::pi;

// The layer owns its texture handle. params has no initial value, so whoever makes a layer must
// fill it, as Create does.
struct Layer {
    HGrTexture texture = nullptr;
    u32 flags = 0;
    f32 params[MAP_OVERLAY_PARAMS];
};

}  // namespace

// The object behind an HMapOverlay. It owns its geoset, material, model and layer textures.
// Setters mostly store state and raise OVERLAY_REBUILD; the geoset and model are made in the draw,
// so several changes between two draws cost one rebuild.
struct COverlay : CHandleObject {
    u8 color[4] = {255, 255, 255, 255};  // r, g, b, a
    f32 direction[2] = {1, 0};
    u32 flags = OVERLAY_REBUILD;
    HGrGeoset geoset = nullptr;
    // Goes with geoset: the decal queries take and update the two together, so they are reset
    // together.
    u32 key = 0;
    TArray<Layer> layers;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    MapPoint position{};
    f32 radius = 1;
    f32 extent[4] = {};
    f32 scale[2] = {1, 1};  // texture scales u, v
    f32 inverseScale = 1;
    TLink link;

    ~COverlay() override;
    void ReleaseGraphics();
};

// One for each map that has had an overlay: the clock all its animations share, the overlays in
// order of creation, and a flag that makes the next draw rebuild the overlays it draws.
struct MapOverlays {
    f64 clock = 0;
    TList<COverlay> list{LINK_OFFSET(COverlay, link)};
    bool cameraMoved = false;
};

COverlay::~COverlay() {
    ReleaseGraphics();
    HandleCloseSafe(material);
    for (Layer& l : layers)
        HandleCloseSafe(l.texture);
}

// The members are cleared as well as closed because this can run twice, first from MapOverlaysFree
// and later from the destructor. The material and textures stay.
void COverlay::ReleaseGraphics() {
    HandleCloseSafe(model);
    HandleCloseSafe(geoset);
    model = nullptr, geoset = nullptr, key = 0;
}

namespace {

COverlay* Lookup(HMapOverlay overlay) {
    COverlay* o = HandleLookupAs<COverlay>(overlay, MAP_OVERLAY_KEY);
    ASSERTMSG(o, "overlayPtr");
    return o;
}

// Alpha goes in the top byte, then r, g, b: color 255, 128, 0 with alpha 64 gives 0x40FF8000.
// Alpha is a parameter so that a pulse can replace it without changing the stored color.
u32 PackedColor(const COverlay& o, u8 alpha) {
    return (u32)alpha << 24 | (u32)o.color[0] << 16 | (u32)o.color[1] << 8 | o.color[2];
}

// Without a model the color just waits in the overlay; Rebuild calls this again once it has made
// one.
void ApplyColor(const COverlay& o) {
    if (o.model)
        GrModelSetSubmodelColor(o.model, 0, PackedColor(o, o.color[3]));
}

// One material stage for each layer, in layer order. A layer with flags 0xA gets op 15 (8 | 7) and
// the second blend; one with flags 0 gets op 7 and the first.
void BuildMaterial(COverlay* o) {
    const u32 n = o->layers.Count();
    TArray<HGrTexture> textures(n);
    TArray<u32> ops(n), flags(n);
    TArray<i32> slots(n);
    for (u32 i = 0; i < n; ++i) {
        const Layer& l = o->layers[i];
        textures.Add(l.texture);
        ops.Add((l.flags & MAP_OVERLAY_LAYER_STAGE) | STAGE_OP);
        flags.Add(l.flags & MAP_OVERLAY_LAYER_BLEND2 ? BLEND2 : BLEND);
        slots.Add((i32)i);
    }
    HandleCloseSafe(o->material);
    o->material = GrMaterialCreate(n, textures.Ptr(), ops.Ptr(), flags.Ptr(), nullptr, slots.Ptr(), 0, 0);
    // Rebuild makes a new model only when the geometry changed, so a model that stays must be
    // given the new material here.
    if (o->model)
        GrModelSetMaterialAll(o->model, o->material);
}

// Checks the parameters only of layers whose flags use them. The comparisons are written as a
// negated whole so that a NaN amount or frequency fails too.
bool Validated(const COverlay& o) {
    const Layer* pulse = nullptr;
    for (const Layer& l : o.layers) {
        if (l.flags & MAP_OVERLAY_LAYER_PULSE) {
            const f32* p = l.params;
            if (!(p[MAP_OVERLAY_PULSE_AMOUNT] > 0 && p[MAP_OVERLAY_PULSE_AMOUNT] <= 1 &&
                  p[MAP_OVERLAY_PULSE_FREQUENCY] >= 0))
                return false;
            // A pulse sets the color of the whole model, not of its layer, so pulsing layers that
            // differed would overwrite each other. Comparing each with the one before it is enough
            // to make all of them equal.
            if (pulse && (pulse->params[MAP_OVERLAY_PULSE_AMOUNT] != p[MAP_OVERLAY_PULSE_AMOUNT] ||
                          pulse->params[MAP_OVERLAY_PULSE_PHASE] != p[MAP_OVERLAY_PULSE_PHASE] ||
                          pulse->params[MAP_OVERLAY_PULSE_FREQUENCY] != p[MAP_OVERLAY_PULSE_FREQUENCY]))
                return false;
            pulse = &l;
        }
        if (l.flags & MAP_OVERLAY_LAYER_BREATHE) {
            const f32* p = l.params;
            if (!(p[MAP_OVERLAY_BREATHE_AMOUNT] > 0 && p[MAP_OVERLAY_BREATHE_AMOUNT] <= 1 &&
                  p[MAP_OVERLAY_BREATHE_FREQUENCY] >= 0))
                return false;
        }
    }
    return true;
}

void SetCircle(COverlay* o, f32 r) {
    o->flags |= OVERLAY_CIRCLE | OVERLAY_REBUILD;
    o->radius = r;
    o->extent[0] = -r, o->extent[1] = -r, o->extent[2] = r, o->extent[3] = r;
    // This is 1 / (2r), which lays the texture once across the circle's bounding square: with r =
    // 4 the scale is 0.125, and 8 units span 1 in u and v.
    o->scale[0] = o->scale[1] = 0.5f / r;
}

void SetRect(COverlay* o, const f32 rect[4]) {
    o->flags = (o->flags & ~OVERLAY_CIRCLE) | OVERLAY_REBUILD;
    for (u32 i = 0; i < 4; ++i)
        o->extent[i] = rect[i];
    const f32 w = rect[2] - rect[0], h = rect[3] - rect[1];
    // Half the diagonal, so a 6 by 8 rectangle gets 5. Only the prop path of Rebuild reads it for
    // a rectangle.
    o->radius = std::sqrt(w * w + h * h) / 2;
    // The texture spans the rectangle once each way. The minus sign makes v run against y.
    o->scale[0] = 1 / w, o->scale[1] = -1 / h;
}

// Shared end of both creators, called once the shape is set. It duplicates the textures, so the
// caller keeps its own handles, and makes no model: the flags start with OVERLAY_REBUILD, which
// leaves that to the first draw.
HMapOverlay Create(COverlay* o, u32 layerCount, const HGrTexture* textures, const u32* layerFlags) {
    CMap* map = MapGetCurrent();
    ASSERTMSG(map, "map");
    for (u32 i = 0; i < layerCount; ++i) {
        Layer l;
        l.texture = textures && textures[i] ? (HGrTexture)HandleDuplicate(textures[i]) : nullptr;
        l.flags = layerFlags ? layerFlags[i] : 0;
        for (u32 p = 0; p < MAP_OVERLAY_PARAMS; ++p)
            l.params[p] = LAYER_DEFAULTS[p];
        o->layers.Add(l);
    }
    BuildMaterial(o);
    if (!map->overlays)
        map->overlays = new MapOverlays;
    map->overlays->list.LinkTail(o);
    return HandleCreateAs<HMapOverlay>(o, "HMapOverlay", MAP_OVERLAY_KEY);
}

// The decal of the ground or prop layer under the overlay; the model is made again when the
// geometry changed.
void Rebuild(CMap* map, COverlay* o) {
    const MapModuleProcs& m = MapProcs();
    const MapPoint& p = o->position;
    u32 changed = 0;
    // A plane other than 0 stands for a layer of a prop. Failing to find the prop or its model
    // leaves the previous decal as it was.
    if (p.plane) {
        u32 propIndex = 0, propLayer = 0;
        if (!m.pathGetProp(map->path, p.plane, &propIndex, &propLayer))
            return;
        HModel prop = m.propsGetModel(map->props, propIndex);
        if (!prop)
            return;
        f32 altitude = 0;
        m.mapQueryAltitude(&p, o->radius, &altitude, nullptr);
        // The decal on a prop is centred at the altitude queried for the position, and is always
        // taken by radius, even for a rectangle.
        const f32 centre[3] = {p.x, p.y, altitude};
        ModelBuildLayerDecal(prop, centre, propLayer + 1, o->radius, &o->geoset, &o->key, &changed);
        // Matches propsGetModel; the geoset is all that is kept from the prop.
        HandleClose(prop);
    } else if (o->flags & OVERLAY_CIRCLE) {
        TrnQueryDecalCircle(map->terrain, {p.x, p.y, o->radius}, &o->geoset, &o->key, &changed);
    } else {
        const f32 c = o->direction[0], s = o->direction[1];
        const f32 corners[4][2] = {{o->extent[0], o->extent[1]},
                                   {o->extent[2], o->extent[1]},
                                   {o->extent[2], o->extent[3]},
                                   {o->extent[0], o->extent[3]}};
        f32 turned[4][2];
        for (u32 i = 0; i < 4; ++i) {
            // Turns each corner by the direction (cos, sin) about the position. With direction (0,
            // 1), corner (2, 0) lands at (0, 2) from the position.
            turned[i][0] = p.x + corners[i][0] * c - corners[i][1] * s;
            turned[i][1] = p.y + corners[i][0] * s + corners[i][1] * c;
        }
        TrnQueryDecalQuad(map->terrain, turned, &o->geoset, &o->key, &changed);
    }
    // Same geometry, so the model, with its color and material, still serves.
    if (!changed)
        return;
    HandleCloseSafe(o->model);
    o->model = nullptr;
    // No ground under the overlay gives no geoset; the overlay then has no model and the draw
    // passes over it.
    if (!o->geoset || !o->material)
        return;
    o->model = GrModelCreate(1, (const void* const*)&o->geoset, &o->material, nullptr, nullptr);
    // The lift is set through the world transform, pushed and popped so that the caller's is left
    // as it was. Up is negative z.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{0, 0, LIFT});
    GrModelSetTransform(o->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
    // The new model knows nothing of the color set on the old one.
    ApplyColor(*o);
}

// The layer's opacity, and its texture transform, at clock t.
void Animate(const COverlay& o, u32 index, f64 t) {
    const Layer& l = o.layers[index];
    const f32* p = l.params;
    if (l.flags & MAP_OVERLAY_LAYER_PULSE) {
        const f64 s = std::sin(TWO_PI * p[MAP_OVERLAY_PULSE_FREQUENCY] * (t + p[MAP_OVERLAY_PULSE_PHASE]));
        // Swings between 1 and 1 - amount. With amount 0.5, phase 0 and 0.5 Hz, an alpha of 200
        // gives 150 at t = 0, 100 at t = 0.5 and 200 at t = 1.5. An amount within (0, 1] keeps the
        // result inside a byte. The phase is in seconds, as it is added to the clock.
        const f64 opacity = 1 - (s + 1) * p[MAP_OVERLAY_PULSE_AMOUNT] / 2;
        GrModelSetSubmodelColor(o.model, 0, PackedColor(o, (u8)std::lround(opacity * o.color[3])));
    }
    f32 c = o.direction[0], s = o.direction[1];
    if (l.flags & MAP_OVERLAY_LAYER_SPIN) {
        const f64 angle = t * p[MAP_OVERLAY_SPIN_SPEED];
        // The spin replaces the overlay's direction for this layer's texture; the geometry keeps
        // the direction.
        c = (f32)std::cos(angle), s = (f32)std::sin(angle);
    }
    // A scale of 0.5 is held as 2 and doubles u and v, so the picture shrinks to half its size
    // while the decal's geometry stays.
    f32 u = o.inverseScale * o.scale[0], v = o.inverseScale * o.scale[1];
    if (l.flags & MAP_OVERLAY_LAYER_BREATHE) {
        const f64 wave = std::sin(TWO_PI * p[MAP_OVERLAY_BREATHE_FREQUENCY] * (p[MAP_OVERLAY_BREATHE_PHASE] + t));
        // The picture's size swings between 1 and 1 - amount, and g is its inverse: with amount
        // 0.1, g goes from 1 to 2 / 1.8, about 1.11, at which the picture is 0.9 as large.
        const f32 g = (f32)(2 / (2 - (wave + 1) * p[MAP_OVERLAY_BREATHE_AMOUNT]));
        u *= g, v *= g;
    }
    // uv = T(0.5, 0.5) S(u, v) R(c, s) T(-centre) of a world point.
    const f32 turn[3][4] = {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}};
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, 0.5f, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{u, v, 1});
    GrTransformMultiply(GR_TRANSFORM_TEXTURE0, turn);
    // For a circle the extents cancel out (r - r), leaving the negated position.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0,
                         GrVec3{-o.position.x - o.extent[0] - (o.extent[2] - o.extent[0]) / 2,
                                -o.position.y - o.extent[1] - (o.extent[3] - o.extent[1]) / 2, 0});
    GrModelSetTextureTransform(o.model, index);
}

}  // namespace

HMapOverlay MapOverlayCreate(const f32 rect[4], u32 layerCount, const HGrTexture* textures, const u32* layerFlags) {
    ASSERTMSG(rect[0] < rect[2] && rect[1] < rect[3], "!MathRectIsEmpty(rect)");
    // A short side grows at its far edge: (0, 0, 0.25, 3) becomes (0, 0, 1, 3).
    const f32 r[4] = {rect[0], rect[1], std::fmax(rect[2], rect[0] + 1), std::fmax(rect[3], rect[1] + 1)};
    COverlay* o = new COverlay;
    SetRect(o, r);
    return Create(o, layerCount, textures, layerFlags);
}

HMapOverlay MapOverlayCreateCircle(f32 radius, u32 layerCount, const HGrTexture* textures, const u32* layerFlags) {
    COverlay* o = new COverlay;
    SetCircle(o, std::fmax(radius, 1));
    return Create(o, layerCount, textures, layerFlags);
}

void MapOverlaySetPosition(HMapOverlay overlay, const MapPoint& point, const f32 direction[2]) {
    COverlay* o = Lookup(overlay);
    // Setting the same place again must not raise OVERLAY_REBUILD, or a still overlay would query
    // its decal at every draw.
    if (o->position.x == point.x && o->position.y == point.y && o->position.plane == point.plane &&
        o->direction[0] == direction[0] && o->direction[1] == direction[1])
        return;
    o->position = point;
    o->direction[0] = direction[0], o->direction[1] = direction[1];
    o->flags |= OVERLAY_REBUILD;
}

void MapOverlaySetRect(HMapOverlay overlay, const f32 rect[4]) {
    SetRect(Lookup(overlay), rect);
}

void MapOverlaySetRadius(HMapOverlay overlay, f32 radius) {
    SetCircle(Lookup(overlay), radius);
}

void MapOverlaySetScale(HMapOverlay overlay, f32 scale) {
    COverlay* o = Lookup(overlay);
    ASSERTMSG(scale <= 1.0f, "scale <= 1.0f");
    o->inverseScale = 1 / scale;
    o->flags |= OVERLAY_REBUILD;
}

void MapOverlaySetColor(HMapOverlay overlay, const u8 rgba[4]) {
    COverlay* o = Lookup(overlay);
    if (o->color[0] == rgba[0] && o->color[1] == rgba[1] && o->color[2] == rgba[2] && o->color[3] == rgba[3])
        return;
    for (u32 i = 0; i < 4; ++i)
        o->color[i] = rgba[i];
    ApplyColor(*o);
}

void MapOverlaySetAlpha(HMapOverlay overlay, u8 alpha) {
    COverlay* o = Lookup(overlay);
    if (o->color[3] == alpha)
        return;
    o->color[3] = alpha;
    ApplyColor(*o);
}

void MapOverlaySetLayerParams(HMapOverlay overlay, u32 count, const MapOverlayParam* entries) {
    COverlay* o = Lookup(overlay);
    // The check comes after the last entry, so pulsing layers can be moved to new common values
    // one by one within a single call. Split over two calls, the first would fail.
    for (u32 i = 0; i < count; ++i) {
        const MapOverlayParam& e = entries[i];
        ASSERTMSG(e.layerIndex < o->layers.Count(), "ptr->layerIndex < m_layerArray.Count()");
        ASSERTMSG(e.param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        o->layers[e.layerIndex].params[e.param] = e.value;
    }
    ASSERTMSG(Validated(*o), "validated");
}

void MapOverlaySetLayerTexture(HMapOverlay overlay, u32 layer, HGrTexture texture) {
    COverlay* o = Lookup(overlay);
    ASSERTMSG(layer < o->layers.Count(), "layerIndex < m_layerArray.Count()");
    // The new handle is taken before the old one is closed, so passing the texture the layer
    // already holds works.
    HGrTexture old = o->layers[layer].texture;
    o->layers[layer].texture = texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
    HandleCloseSafe(old);
    // The material was made from the old texture handles.
    BuildMaterial(o);
    o->flags |= OVERLAY_REBUILD;
}

HGrTexture MapOverlayGetTexture(HMapOverlay overlay, u32 layer) {
    COverlay* o = Lookup(overlay);
    ASSERTMSG(layer < o->layers.Count(), "layerIndex < m_layerArray.Count()");
    const HGrTexture texture = o->layers[layer].texture;
    return texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
}

void MapOverlayHide(HMapOverlay overlay) {
    Lookup(overlay)->flags |= OVERLAY_HIDDEN;
}

void MapOverlayShow(HMapOverlay overlay) {
    Lookup(overlay)->flags &= ~OVERLAY_HIDDEN;
}

// Called once a frame for the map: advances the clock, brings stale decals up to date, animates
// the layers and hands over the models to draw.
void MapOverlaysDraw(CMap* map, f32 elapsed, TArray<HGrModel>* models) {
    MapOverlays* list = map->overlays;
    if (!list)
        return;
    list->clock += elapsed;
    // With no overlays left the clock starts again from 0, so the next overlay's animation starts
    // near its phase.
    if (list->list.Empty())
        list->clock = 0;
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    for (COverlay* o = list->list.Head(); o; o = list->list.Next(o)) {
        // A skipped overlay keeps its OVERLAY_REBUILD, so changes made while it was hidden are
        // taken up when it is next drawn.
        if ((o->flags & OVERLAY_HIDDEN) || !o->color[3])
            continue;
        if ((o->flags & OVERLAY_REBUILD) || list->cameraMoved) {
            o->flags &= ~OVERLAY_REBUILD;
            Rebuild(map, o);
        }
        if (!o->model)
            continue;
        for (u32 i = 0; i < o->layers.Count(); ++i)
            Animate(*o, i, list->clock);
        // Added without a duplicate: the overlay still owns the model.
        models->Add(o->model);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
    list->cameraMoved = false;
}

void MapOverlaysCameraMoved(CMap* map) {
    if (map->overlays)
        map->overlays->cameraMoved = true;
}

void MapOverlaysFree(CMap* map) {
    MapOverlays* list = map->overlays;
    if (!list)
        return;
    // Overlays whose handles game code still holds leave the map with their graphics.
    while (COverlay* o = list->list.Head()) {
        // Each pass must unlink the head or the loop would not end. The objects live on for their
        // handles, and setters still work on them, but no draw reaches them again.
        list->list.Unlink(o);
        o->ReleaseGraphics();
    }
    delete list;
    map->overlays = nullptr;
}

f64 MapOverlaysClock(const CMap* map) {
    return map->overlays ? map->overlays->clock : 0;
}
