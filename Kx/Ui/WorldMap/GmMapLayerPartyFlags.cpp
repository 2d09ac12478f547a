/*
 * Draws the party's flag and the heroes' flags on the map, each as a model of its own. Slot 0 is
 * the party's, and slot n belongs to the hero at place n in the hero table. Points are kept in
 * world coordinates and reach m_flags through SetFlag, first from the constructor and then from
 * OnUiMessage. SetFlag picks the image and hands over to PlaceFlag, which sets position and scale,
 * so a zoom change needs just that second step.
 */
#include <cmath>
#include <cstring>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapLayer.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 SHEET_FORMAT = 17, SHEET_OP = 7, SHEET_ARG = 18, SHEET_IMAGES = 8;
constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
// 384 squared is 147456: offsets of 300 and 200 give 130000, which counts as near.
constexpr f32 NEAR_SQ = 384.0f * 384.0f;  // world units from a shown marker: the near variant
constexpr u32 MARKER_FLAG_EVERYWHERE = 0x1;

struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// A flag's quad of 32 x 32 about its point: column `slot` of the sheet, its lower row near a marker.
HGrGeoset BuildFlagGeoset(u32 slot, bool nearMarker) {
    // Slot 2 near a marker takes u from 0.5 to 0.75 and v from 0.5 to 1.
    const f32 uL = (f32)slot * 0.25f, vT = nearMarker ? 0.5f : 0;
    const Vertex v[4] = {{-16, 16, 0, 0xFFFFFFFF, uL, vT},
                         {16, 16, 0, 0xFFFFFFFF, uL + 0.25f, vT},
                         {-16, -16, 0, 0xFFFFFFFF, uL, vT + 0.5f},
                         {16, -16, 0, 0xFFFFFFFF, uL + 0.25f, vT + 0.5f}};
    const u16 indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, FVF, v, 6, indices, 0);
}

// The word carries the float's bits, not its value: 0x3F800000 becomes 1.0, where a plain cast
// would give 1065353216.
f32 FloatOfWord(uintptr_t word) {
    const u32 bits = (u32)word;
    f32 f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

GmMapLayerPartyFlags::GmMapLayerPartyFlags(GmMapViewport* viewport) : GmMapLayer(viewport) {
    const GmUiProcs& procs = GmProcs();
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GM_MAP_FLAG_SHEET_FILE, path);
    m_images = FrameImageListCreate(SHEET_FORMAT, SHEET_OP, SHEET_ARG, {32, 32}, {128, 64}, path, SHEET_IMAGES);
    // Without the sheet no models are made, yet SetFlag still stores the points below.
    for (u32 i = 0; i < GM_MAP_FLAG_SLOTS && m_images; ++i) {
        FrameVec2 dims{}, pos{};
        HGrMaterial material = FrameImageListGetImage(m_images, i, &dims, &pos);
        HGrGeoset geoset = BuildFlagGeoset(i, false);
        if (material && geoset) {
            const void* geometry[1] = {geoset};
            m_flags[i].model = GmMapModelCreate(1, geometry, &material);
        }
        for (void* h : {(void*)material, (void*)geoset})
            if (h)
                HandleClose(h);
    }
    f32 at[2];
    procs.charGetPartyFlag(at);
    SetFlag(0, {at[0], at[1]});
    for (u32 slot = 1; slot < GM_MAP_FLAG_SLOTS; ++slot) {
        f32 flag[2] = {INFINITY, INFINITY};
        // A hero without an active agent has no flag; infinity makes SetFlag treat the point as
        // unset, whatever the call wrote.
        if (!procs.charHeroActiveAgent(slot, flag))
            flag[0] = flag[1] = INFINITY;
        SetFlag(slot, {flag[0], flag[1]});
    }
}

GmMapLayerPartyFlags::~GmMapLayerPartyFlags() {
    for (Flag& f : m_flags)
        if (f.model)
            HandleClose(f.model);
    if (m_images)
        HandleClose(m_images);
}

bool GmMapLayerPartyFlags::NearShownMarker(GmMapPoint world) const {
    const bool local = GmMapIsLocalMap();
    CharCliMarkerInfo marker{};
    for (u32 cursor = 0; GmProcs().charMarkerEnum(&cursor, &marker);) {
        const f32 dx = marker.location.x - world.x, dy = marker.location.y - world.y;
        // Written as a negation so that a distance that is NaN is skipped too.
        if (!(dx * dx + dy * dy < NEAR_SQ))
            continue;
        const f32 at[2] = {marker.location.x, marker.location.y};
        if ((marker.value2 & MARKER_FLAG_EVERYWHERE) || local ||
            GmMapIsExplored(GmMapWorldToMap(m_viewport->MapRect(), at)))
            return true;
    }
    return false;
}

// The near variant is chosen here alone, so a marker or an explored area that changes later counts
// only when the flag is next set. The point is stored even if the slot has no model.
void GmMapLayerPartyFlags::SetFlag(u32 slot, GmMapPoint world) {
    if (slot >= GM_MAP_FLAG_SLOTS)
        return;
    Flag& flag = m_flags[slot];
    // A point that is not finite is no place on the map: the flag is taken away.
    if (!std::isfinite(world.x) || !std::isfinite(world.y))
        world = GmMapPoint::Unset();
    flag.point = world;
    if (!flag.model)
        return;
    if (!world.IsSet()) {
        GrModelSetVisible(flag.model, 0);
        return;
    }
    GrModelSetVisible(flag.model, 1);
    flag.nearMarker = NearShownMarker(world);
    if (HGrGeoset geoset = BuildFlagGeoset(slot, flag.nearMarker)) {
        GrModelSetGeometry(flag.model, 0, geoset);
        HandleClose(geoset);
    }
    PlaceFlag(slot);
}

// The quad is 32 units wide in its own space; scaling by 1 / zoom keeps it at 32 frame units,
// which is 16 map units at zoom 2.
void GmMapLayerPartyFlags::PlaceFlag(u32 slot) {
    const Flag& flag = m_flags[slot];
    const f32 at[2] = {flag.point.x, flag.point.y};
    const GmMapPoint m = GmMapWorldToMap(m_viewport->MapRect(), at);
    if (!std::isfinite(m.x) || !std::isfinite(m.y))
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{m.x, -m.y, 0});
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1 / m_viewport->GetZoom());
    GrModelSetTransform(flag.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

void GmMapLayerPartyFlags::OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) {
    // wparam points to an array of words and lparam is their number; both are checked before a
    // word is read. For a tracked location, word 0 is itself a pointer; for a hero, the words are
    // the agent and the bits of x and y.
    const auto* words = (const uintptr_t*)wparam;
    if (msg == UI_MSG_TRACKED_LOCATION_CHANGED) {
        if (!words || lparam < 1 || !words[0])
            return;
        const auto* at = (const CharCliLocation*)words[0];
        SetFlag(0, {at->x, at->y});
        return;
    }
    if (msg != UI_MSG_HERO_COMMAND_POINT || !words || lparam < 3)
        return;
    // The hero's place in the hero table gives the slot; an agent not in it takes the slot
    // after the last hero. Heroes past the third have no flag here.
    const GmUiProcs& procs = GmProcs();
    const u32 agent = (u32)words[0], heroes = procs.charHeroGetCount();
    u32 slot = heroes + 1;
    // With two heroes, an agent that is not found ends up in slot 3. Testing agent first keeps 0
    // from matching a hero without an active agent.
    for (u32 n = 1; n <= heroes && n < GM_MAP_FLAG_SLOTS + 1; ++n) {
        f32 unused[2];
        if (agent && procs.charHeroActiveAgent(n, unused) == agent) {
            slot = n;
            break;
        }
    }
    if (slot >= GM_MAP_FLAG_SLOTS) {
        LogMsg(2, "Map window: a flag moved for agent %u, hero slot %u has no flag; ignored", agent, slot);
        return;
    }
    SetFlag(slot, {FloatOfWord(words[1]), FloatOfWord(words[2])});
}

// Only the transform depends on the zoom, so the geosets and the near variant stay as they are.
void GmMapLayerPartyFlags::OnZoomChanged() {
    for (u32 slot = 0; slot < GM_MAP_FLAG_SLOTS; ++slot)
        if (m_flags[slot].model && m_flags[slot].point.IsSet())
            PlaceFlag(slot);
}

void GmMapLayerPartyFlags::Render() {
    HGrModel models[GM_MAP_FLAG_SLOTS];
    u32 count = 0;
    for (const Flag& f : m_flags)
        if (f.model && f.point.IsSet())
            models[count++] = f.model;
    if (count)
        m_viewport->RenderModels(count, models);
}
