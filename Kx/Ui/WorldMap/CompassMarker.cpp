/*
 * Keeps one entry per marker id and turns the visible ones into textured quads. AddOrRefresh reads
 * a marker, decides whether it shows, gives it an atlas cell and copies its icon there; the
 * constructor runs it for the markers that already exist. Update then projects the entries,
 * collects quads page by page and uploads them, and Paint hands the page models to the frame.
 * Update also records where each icon was drawn, so MarkerUnder finds nothing before the first
 * Update, while MarkerNear works from world positions.
 */
#include "Kx/Ui/WorldMap/CompassMarker.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

namespace {

constexpr u32 SORT_GROUP = 6, SORT_ORDER = 11, MATERIAL_FLAGS = 0x3e0;
constexpr u32 PAGE_OP = 7, PAGE_ARG = 482;
constexpr u32 TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION;
constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr float WORLD_MAP_PIXEL = 96;  // world units
// First of four consecutive words in a mission record, copied in order into m_worldMapRect.
constexpr u32 WORD_OUTPOST_RECT = 18, WORD_GAME_RECT = 22;
// Hit radii: a point over a marker (in compass heights), a flag at a marker (compass units).
constexpr float UNDER_SQ = 0.0021972656f;  // 0.046875 squared
constexpr float NEAR_SQ = 0.002197265625f;
// Alpha by distance from the centre, in compass units.
constexpr float RIM_FADE_START = 0.328125f, RIM_FADE_SPAN = 0.078125f, NEAR_FADE = 0.1015625f;

u32 Alpha(float dist) {
    if (dist > COMPASS_RADIUS)
        return 191;
    if (dist > RIM_FADE_START)
        return (u32)std::floor((dist - RIM_FADE_START) / RIM_FADE_SPAN * 33.149994f + 158.1f);
    if (dist < NEAR_FADE)
        return (u32)std::floor(158.1f * dist / NEAR_FADE);
    return 158;
}

}  // namespace

CompassMarker::CompassMarker(const CompassRect& rect) : m_rect(rect) {
    const GmUiProcs& procs = GmProcs();
    if (GmMapIsLocalMap()) {
        float world[4];
        procs.mapGetRect(world);
        const float w = std::floor((world[2] - world[0]) / WORLD_MAP_PIXEL);
        const float h = std::floor((world[3] - world[1]) / WORLD_MAP_PIXEL);
        // Converting a float outside the integer's range is undefined, so the value is checked and
        // clamped before the cast. A map 9600 units wide gives 100 pixels.
        m_worldMapRect[2] = std::isfinite(w) ? (i32)std::clamp(w, 0.0f, 1e9f) : 0;
        m_worldMapRect[3] = std::isfinite(h) ? (i32)std::clamp(h, 0.0f, 1e9f) : 0;
    } else {
        const u32 map = procs.missionGetMapId();
        // A map id past the table gives no record and the rectangle stays all zero, which Visible
        // treats as empty.
        const u32* record = map < MISSION_MAPS ? ConstMissionGet(map) : nullptr;
        const u32 first = procs.missionGetMapKind() == 0 ? WORD_OUTPOST_RECT : WORD_GAME_RECT;
        // The record's words are unsigned; capping them at 0x7fffffff keeps a large one from
        // turning negative in the cast.
        for (u32 i = 0; record && i < 4; ++i)
            m_worldMapRect[i] = (i32)std::min(record[first + i], 0x7fffffffu);
    }
    CharCliMarkerInfo marker{};
    for (u32 cursor = 0; procs.charMarkerEnum(&cursor, &marker);)
        AddOrRefresh(marker.id);
}

// Page holds plain handles and does not close them itself, so moving pages when the vector grows
// is harmless and the closing happens here.
CompassMarker::~CompassMarker() {
    for (Page& p : m_pages) {
        for (void* h : {(void*)p.model, (void*)p.dynaset, (void*)p.atlas})
            if (h)
                HandleClose(h);
    }
}

void CompassMarker::Paint(FrameId frame) const {
    for (const Page& p : m_pages)
        if (p.model)
            FrameAddModels(frame, 1, &p.model, COMPASS_MARKER_LAYER);
}

// The tests run from cheap to costly, and the compass flag comes first because it overrides the
// "everywhere" flag.
bool CompassMarker::Visible(const CharCliMarkerInfo& marker) const {
    if (!(marker.value2 & COMPASS_MARKER_FLAG_COMPASS))
        return false;
    if ((marker.value2 & COMPASS_MARKER_FLAG_EVERYWHERE) || GmMapIsLocalMap())
        return true;
    // The marker's world-map pixel: the map's corner when its rectangle is empty or inverted.
    float px = (float)m_worldMapRect[0], py = (float)m_worldMapRect[1];
    if (m_worldMapRect[2] > m_worldMapRect[0] && m_worldMapRect[3] > m_worldMapRect[1]) {
        float world[4];
        GmProcs().mapGetRect(world);
        px += (marker.location.x - world[0]) / WORLD_MAP_PIXEL;
        // World y grows upwards and map pixels grow downwards, hence the subtraction from the top
        // edge. A marker 960 units right of the left edge and 480 below the top lies 10 pixels
        // across and 5 down from the rectangle's corner.
        py += (world[3] - marker.location.y) / WORLD_MAP_PIXEL;
    }
    return GmMapIsExplored({px, py});
}

// Pushes a page even when a resource could not be made, so that slot / COMPASS_MARKER_CELLS stays
// a valid index and the loop in AddOrRefresh ends. A page without a model is skipped by Paint.
bool CompassMarker::AddPage() {
    Page page;
    page.atlas = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, Coord2u{COMPASS_MARKER_PAGE_SIDE, COMPASS_MARKER_PAGE_SIDE},
                                      0, TEXTURE_FLAGS);
    page.dynaset = GrDynasetCreate(FVF, 0);
    HGrMaterial material = nullptr;
    if (page.atlas) {
        const u32 op = PAGE_OP, arg = PAGE_ARG;
        material = GrMaterialCreate(1, &page.atlas, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, SORT_ORDER);
    }
    if (material && page.dynaset) {
        const void* geometry = page.dynaset;
        page.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    }
    if (material)
        HandleClose(material);
    if (page.model) {
        GrModelSetSortGroup(page.model, SORT_GROUP);
        // Update writes vertices in frame units, so the model gets an identity world transform;
        // the push and pop leave the caller's transform as it was.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(page.model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
    m_pages.push_back(std::move(page));
    return m_pages.back().atlas != nullptr;
}

// The slot counts cells across all pages: slot 17 is cell 1 of page 1. The page must already
// exist.
void CompassMarker::CopyIcon(const CharCliMarkerInfo& marker, u32 slot) {
    GmMapBlitMarkerIcon(m_pages[slot / COMPASS_MARKER_CELLS].atlas, slot % COMPASS_MARKER_CELLS, marker);
}

void CompassMarker::AddOrRefresh(u32 markerId) {
    CharCliMarkerInfo marker{};
    if (!markerId || !GmProcs().charGetMarker(markerId, &marker) || marker.id != markerId) {
        // Gone from the character client: its cell stays its own, it no longer shows.
        if (auto it = m_entries.find(markerId); it != m_entries.end())
            it->second.visible = false;
        return;
    }
    auto [it, added] = m_entries.try_emplace(markerId);
    Entry& e = it->second;
    // Infinity means "not drawn yet"; MarkerUnder skips such an entry until Update stores a real
    // point.
    if (added)
        e.screen[0] = e.screen[1] = INFINITY;
    e.visible = Visible(marker);
    // A marker that is not for the compass takes no cell. One that is merely unexplored does get
    // its cell and icon below, so RetestVisibility can show it later by changing the flag alone.
    if (!(marker.value2 & COMPASS_MARKER_FLAG_COMPASS))
        return;
    // Slot 0 means no cell and numbering starts at 1, so the first cell of page 0 stays unused.
    // Slots are not given back; slot 16 is the first to need a second page.
    if (!e.slot) {
        e.slot = m_nextSlot++;
        while (m_pages.size() <= e.slot / COMPASS_MARKER_CELLS)
            AddPage();
    }
    // Copied on each refresh, also into an existing cell, since the marker's icon or colour may
    // have changed.
    CopyIcon(marker, e.slot);
}

void CompassMarker::RetestVisibility() {
    for (auto& [id, e] : m_entries) {
        CharCliMarkerInfo marker{};
        if (GmProcs().charGetMarker(id, &marker))
            e.visible = Visible(marker);
    }
}

void CompassMarker::Update(const float centre[2], const float dir[2]) {
    if (!(m_rect.Width() > 0 && m_rect.Height() > 0))
        return;
    const float size = std::min(m_rect.Width(), m_rect.Height());
    // On a compass 256 units wide this is 16, so an icon covers 32 units, the size of its atlas
    // cell.
    const float half = size * 16 / 256;
    for (auto& [id, e] : m_entries) {
        CharCliMarkerInfo marker{};
        if (!e.visible || !e.slot || !GmProcs().charGetMarker(id, &marker))
            continue;
        const float p[2] = {marker.location.x, marker.location.y};
        float rx = (p[0] - centre[0]) * COMPASS_WORLD_SCALE, ry = (p[1] - centre[1]) * COMPASS_WORLD_SCALE;
        const float dist = std::sqrt(rx * rx + ry * ry);
        if (!std::isfinite(dist))
            continue;
        // Scaling both parts by the same factor keeps the direction and puts the marker on the
        // rim. dist keeps its old value, so Alpha still sees the marker as far away.
        if (dist > COMPASS_RADIUS) {
            rx *= COMPASS_RADIUS / dist;
            ry *= COMPASS_RADIUS / dist;
        }
        const u32 alpha = id == m_hovered ? 255 : Alpha(dist);
        const u32 color = alpha << 24 | 0xFFFFFF;
        // Turns the offset so that dir points up, then moves the origin to the compass centre.
        // With dir (1, 0), a marker due east at rx 0.25 lands at half the width and three quarters
        // of the height.
        e.screen[0] = (dir[1] * rx - dir[0] * ry + 0.5f) * size;
        e.screen[1] = (dir[0] * rx + dir[1] * ry + 0.5f) * size + m_rect.y0;
        // Cells run four to a row: cell 6 is column 2, row 1, so left is 0.5 and top 0.25. A cell
        // spans 32 / 128 = 0.25 of the page.
        const u32 cell = e.slot % COMPASS_MARKER_CELLS;
        const float left = (float)(COMPASS_MARKER_CELL * (cell % 4)) / COMPASS_MARKER_PAGE_SIDE;
        const float top = (float)(COMPASS_MARKER_CELL * (cell / 4)) / COMPASS_MARKER_PAGE_SIDE;
        const float right = left + 0.25f, bottom = top + 0.25f;
        const float sx = e.screen[0], sy = e.screen[1];
        TArray<Vertex>& v = m_pages[e.slot / COMPASS_MARKER_CELLS].vertices;
        // Corner order is upper left, upper right, lower left, lower right; the index pattern
        // below depends on it.
        v.Add(Vertex{sx - half, sy + half, 0, color, left, top});
        v.Add(Vertex{sx + half, sy + half, 0, color, right, top});
        v.Add(Vertex{sx - half, sy - half, 0, color, left, bottom});
        v.Add(Vertex{sx + half, sy - half, 0, color, right, bottom});
    }
    // Pages without quads are uploaded too, with a count of zero, so that icons hidden since the
    // last update disappear.
    for (Page& page : m_pages) {
        const u32 count = page.vertices.Count();
        if (page.dynaset) {
            // (A lock of nothing may answer null; it is unlocked all the same.)
            if (auto* out = (Vertex*)GrDynasetLockVertices(page.dynaset, count))
                std::copy(page.vertices.Ptr(), page.vertices.Ptr() + count, out);
            GrDynasetUnlockVertices(page.dynaset, GrVec3{0, 0, 0}, GrVec3{256, 256, 256});
            if (u16* index = GrDynasetLockIndices(page.dynaset, count / 4 * 6)) {
                for (u32 b = 0; b + 4 <= count; b += 4) {
                    // Two triangles, 0-1-2 and 2-1-3, wound the same way and sharing the diagonal
                    // from 1 to 2.
                    const u16 quad[6] = {(u16)b, (u16)(b + 1), (u16)(b + 2), (u16)(b + 2), (u16)(b + 1), (u16)(b + 3)};
                    std::copy(quad, quad + 6, index + b / 4 * 6);
                }
            }
            GrDynasetUnlockIndices(page.dynaset);
        }
        // Cleared even when the page has no dynaset; otherwise the quads would pile up from update
        // to update.
        page.vertices.Clear();
    }
}

// Distances are divided by the height, so on a compass 256 high the reach is 12 units. The map has
// no fixed order, so the tie rule is what makes the answer repeatable. When nothing is hit, at is
// left untouched; it may be null.
u32 CompassMarker::MarkerUnder(float x, float y, float at[2]) const {
    const float h = m_rect.Height();
    if (!(h > 0) || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    u32 best = 0;
    float bestSq = 0;
    for (const auto& [id, e] : m_entries) {
        if (!e.visible || !std::isfinite(e.screen[0]))
            continue;
        const float dx = (x - e.screen[0]) / h, dy = (y - e.screen[1]) / h, sq = dx * dx + dy * dy;
        if (sq <= UNDER_SQ && (!best || sq < bestSq || (sq == bestSq && id < best))) {
            best = id;
            bestSq = sq;
            if (at)
                at[0] = e.screen[0], at[1] = e.screen[1];
        }
    }
    return best;
}

// Compares world positions, so a marker held on the rim is found at its real place, not where its
// icon is drawn.
u32 CompassMarker::MarkerNear(const float point[2]) const {
    u32 best = 0;
    float bestSq = 0;
    for (const auto& [id, e] : m_entries) {
        CharCliMarkerInfo marker{};
        if (!e.visible || !GmProcs().charGetMarker(id, &marker))
            continue;
        const float dx = (point[0] - marker.location.x) * COMPASS_WORLD_SCALE;
        const float dy = (point[1] - marker.location.y) * COMPASS_WORLD_SCALE;
        const float sq = dx * dx + dy * dy;
        if (sq <= NEAR_SQ && (!best || sq < bestSq || (sq == bestSq && id > best))) {
            best = id;
            bestSq = sq;
        }
    }
    return best;
}

u32 CompassMarker::SlotOf(u32 markerId) const {
    const auto it = m_entries.find(markerId);
    return it == m_entries.end() ? 0 : it->second.slot;
}

// Uses find rather than the index operator, so asking about an unknown id does not create an
// entry.
bool CompassMarker::IsVisible(u32 markerId) const {
    const auto it = m_entries.find(markerId);
    return it != m_entries.end() && it->second.visible;
}
