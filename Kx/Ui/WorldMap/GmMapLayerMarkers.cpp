/*
 * Draws the character client's markers as icons packed into shared texture pages. A marker gets a
 * slot when first seen and keeps it from then on; the slot fixes its page and its cell there.
 * UpdateMarker redraws the icon and, if the visibility changed, closes the page's geoset. A null
 * geoset is the sign that a page is out of date: Update rebuilds such pages and remakes the model
 * when pages were added. Hit tests and the highlight ask the client for positions afresh, while
 * the quads hold those of the last rebuild.
 */
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/WorldMap/GmMapLayer.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 PAGE_SIDE = 128, CELL = 32, CELLS_A_ROW = PAGE_SIDE / CELL;
constexpr u32 PAGE_TEXTURE_FLAGS = 0x70, HIGHLIGHT_TEXTURE_FLAGS = 0x20;
constexpr u32 PAGE_OP = 7, PAGE_ARG = 66, MATERIAL_FLAGS = 992;
constexpr u32 HIGHLIGHT_OP = 4, SORT_GROUP = 6;
constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
// Both are white, but HIDDEN has an alpha of 0, so a hidden marker can keep its quad in the page.
constexpr u32 SHOWN = 0xFFFFFFFF, HIDDEN = 0x00FFFFFF;
constexpr f32 HALF_SIZE = 16, HIGHLIGHT_SIZE = 32, HIT_RADIUS = 13;
constexpr u32 MARKER_FLAG_EVERYWHERE = 0x1;

// Must match FVF field for field: position, diffuse colour and one texture pair, 24 bytes in all.
struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// A marker shows if its flag says so, on a local map, or where the map is explored. The last can
// change during play, so UpdateMarker asks again.
bool Shown(const GmMapRect& rect, const CharCliMarkerInfo& marker) {
    if ((marker.value2 & MARKER_FLAG_EVERYWHERE) || GmMapIsLocalMap())
        return true;
    const f32 at[2] = {marker.location.x, marker.location.y};
    return GmMapIsExplored(GmMapWorldToMap(rect, at));
}

}  // namespace

GmMapLayerMarkers::GmMapLayerMarkers(GmMapViewport* viewport, FrameId frame) : GmMapLayer(viewport), m_frameId(frame) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GM_MAP_MARKER_HIGHLIGHT_FILE, path);
    if (HGrTexture texture = GrTextureCreateFromFile(path, HIGHLIGHT_TEXTURE_FLAGS)) {
        const u32 op = HIGHLIGHT_OP;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
        HandleClose(texture);
        if (material) {
            m_highlightModel = GmMapQuadModelCreate({-0.5f, -0.5f, 0.5f, 0.5f}, material, 1, 1);
            HandleClose(material);
        }
        if (m_highlightModel)
            GrModelSetSortGroup(m_highlightModel, SORT_GROUP);
    }
    RefreshAll();
    FrameRegisterBroadcast(m_frameId, UI_MSG_MARKER_CHANGED);
}

GmMapLayerMarkers::~GmMapLayerMarkers() {
    for (GmMapMarkerPage& p : m_pages)
        for (void* h : {(void*)p.geoset, (void*)p.material, (void*)p.texture})
            if (h)
                HandleClose(h);
    for (void* h : {(void*)m_pageModel, (void*)m_highlightModel})
        if (h)
            HandleClose(h);
}

const GmMapMarkerEntry* GmMapLayerMarkers::Entry(u32 markerId) const {
    const auto it = m_entries.find(markerId);
    return it == m_entries.end() ? nullptr : &it->second;
}

// Adds markers not seen before and rechecks the known ones. Those the client no longer lists are
// not touched here; UpdateMarker hides them when it is called with their id.
void GmMapLayerMarkers::RefreshAll() {
    CharCliMarkerInfo marker{};
    for (u32 cursor = 0; GmProcs().charMarkerEnum(&cursor, &marker);)
        UpdateMarker(marker.id);
}

// The page is added even if its texture or material could not be made, because slots are turned
// into page indices by division.
void GmMapLayerMarkers::AddPage() {
    GmMapMarkerPage page{nullptr, nullptr, nullptr};
    page.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, Coord2u{PAGE_SIDE, PAGE_SIDE}, 0, PAGE_TEXTURE_FLAGS);
    if (page.texture) {
        const u32 op = PAGE_OP, arg = PAGE_ARG;
        page.material = GrMaterialCreate(1, &page.texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
    }
    m_pages.push_back(page);
    m_pagesAdded = true;
}

void GmMapLayerMarkers::ReleasePageGeoset(u32 slot) {
    GmMapMarkerPage& page = m_pages[slot / GM_MAP_MARKER_PAGE_IMAGE_COUNT];
    if (page.geoset)
        HandleClose(page.geoset);
    page.geoset = nullptr;
}

void GmMapLayerMarkers::UpdateMarker(u32 markerId) {
    CharCliMarkerInfo marker{};
    const auto it = m_entries.find(markerId);
    // Id 0 is refused, as FindMarker returns it for no marker.
    if (!markerId || !GmProcs().charGetMarker(markerId, &marker) || marker.id != markerId) {
        // Gone from the character client: it keeps its slot, drawn clear.
        if (it != m_entries.end()) {
            it->second.visible = false;
            ReleasePageGeoset(it->second.slot);
        }
        return;
    }
    const bool visible = Shown(m_viewport->MapRect(), marker);
    GmMapMarkerEntry* entry = nullptr;
    if (it == m_entries.end()) {
        // The page has to exist before the slot is used: slot 0 and each further multiple of the
        // page's image count open a new one.
        if (m_nextSlot % GM_MAP_MARKER_PAGE_IMAGE_COUNT == 0)
            AddPage();
        entry = &m_entries.emplace(markerId, GmMapMarkerEntry{markerId, m_nextSlot++, visible}).first->second;
        ReleasePageGeoset(entry->slot);
    } else {
        entry = &it->second;
        // A position change alone keeps the old quad until the page is next rebuilt.
        if (entry->visible != visible) {
            entry->visible = visible;
            ReleasePageGeoset(entry->slot);
        }
    }
    // The icon is drawn again on each call that gets here, even when the geoset is kept, since the
    // marker's look may have changed.
    GmMapBlitMarkerIcon(m_pages[entry->slot / GM_MAP_MARKER_PAGE_IMAGE_COUNT].texture,
                        entry->slot % GM_MAP_MARKER_PAGE_IMAGE_COUNT, marker);
}

// Fails for a marker the client does not have or whose point is not finite. The y returned is not
// negated: Update negates it for drawing, while FindMarker compares it as it is.
bool GmMapLayerMarkers::MarkerPoint(u32 markerId, GmMapPoint* out) const {
    CharCliMarkerInfo marker{};
    if (!GmProcs().charGetMarker(markerId, &marker) || marker.id != markerId)
        return false;
    const f32 at[2] = {marker.location.x, marker.location.y};
    *out = GmMapWorldToMap(m_viewport->MapRect(), at);
    return std::isfinite(out->x) && std::isfinite(out->y);
}

void GmMapLayerMarkers::Update(f32) {
    const f32 zoom = m_viewport->GetZoom();
    const bool complete = std::all_of(m_pages.begin(), m_pages.end(), [](const GmMapMarkerPage& p) { return p.geoset; });
    if (!complete) {
        // Quads are gathered for all pages, although only pages without a geoset are rebuilt from
        // them.
        std::vector<std::vector<Vertex>> lists(m_pages.size());
        const f32 half = HALF_SIZE / zoom;
        for (const auto& [id, e] : m_entries) {
            const u32 page = e.slot / GM_MAP_MARKER_PAGE_IMAGE_COUNT;
            // Checked before four more vertices go in, so that a page can't pass four for each of
            // its images.
            ASSERT(page < lists.size() && lists[page].size() <= 4 * (GM_MAP_MARKER_PAGE_IMAGE_COUNT - 1));
            GmMapPoint m{0, 0};
            // A marker without a usable point still gets its quad, at the origin, so its page's
            // list is not left empty.
            if (!MarkerPoint(id, &m))
                m = {0, 0};
            const f32 y = -m.y;
            const u32 color = e.visible ? SHOWN : HIDDEN;
            const u32 cell = e.slot % GM_MAP_MARKER_PAGE_IMAGE_COUNT;
            // Cell 6 lies in column 2 of row 1: uL is 64 / 128 = 0.5 and vT is 32 / 128 = 0.25,
            // and the quad reaches 0.25 further each way.
            const f32 uL = (f32)(cell % CELLS_A_ROW * CELL) / PAGE_SIDE, vT = (f32)(cell / CELLS_A_ROW * CELL) / PAGE_SIDE;
            const f32 uR = uL + 0.25f, vB = vT + 0.25f;
            lists[page].insert(lists[page].end(), {{m.x - half, y + half, 0, color, uL, vT},
                                                   {m.x + half, y + half, 0, color, uR, vT},
                                                   {m.x - half, y - half, 0, color, uL, vB},
                                                   {m.x + half, y - half, 0, color, uR, vB}});
        }
        for (size_t p = m_pages.size(); p-- > 0;) {
            GmMapMarkerPage& page = m_pages[p];
            if (page.geoset)
                continue;
            const std::vector<Vertex>& v = lists[p];
            ASSERT(!v.empty() && v.size() % 4 == 0);
            std::vector<u16> indices;
            for (u16 k = 0; k < v.size() / 4; ++k)
                for (u16 i : {0, 1, 2, 2, 1, 3})
                    indices.push_back((u16)(4 * k + i));
            page.geoset = GrGeosetCreate((u32)v.size(), FVF, v.data(), (u32)indices.size(), indices.data(), 0);
            // With no page added, the model already has the right number of parts and just takes
            // the new geoset; otherwise it is remade below from all the pages.
            if (m_pageModel && !m_pagesAdded && page.geoset)
                GrModelSetGeometry(m_pageModel, (u32)p, page.geoset);
        }
        if (m_pagesAdded) {
            const bool usable = std::all_of(m_pages.begin(), m_pages.end(),
                                            [](const GmMapMarkerPage& p) { return p.geoset && p.material; });
            if (m_pageModel)
                HandleClose(m_pageModel);
            m_pageModel = nullptr;
            // A page without a texture (the device refused it) leaves the markers undrawn.
            if (usable) {
                std::vector<const void*> geometry;
                std::vector<HGrMaterial> materials;
                for (const GmMapMarkerPage& p : m_pages)
                    geometry.push_back(p.geoset), materials.push_back(p.material);
                m_pageModel = GmMapModelCreate((u32)geometry.size(), geometry.data(), materials.data());
                if (m_pageModel)
                    GrModelSetSortGroup(m_pageModel, SORT_GROUP);
            }
            m_pagesAdded = false;
        }
    }
    // The focused marker's highlight (the server may focus a marker the client no longer has).
    m_highlightShown = false;
    GmMapPoint m;
    if (const u32 focus = GmProcs().avGetFocusMarker(); focus && m_highlightModel && MarkerPoint(focus, &m)) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{m.x, -m.y, 0});
        // The quad has a side of 1, so at zoom 2 the highlight spans 16 map units, or 32 frame
        // units, the same as an icon.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, HIGHLIGHT_SIZE / zoom);
        GrModelSetTransform(m_highlightModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
        m_highlightShown = true;
    }
}

// Returns the nearest visible marker within 13 frame units, or 0. That is tighter than the icon's
// half size of 16; at zoom 2 the radius is 6.5 map units and best starts at 42.25.
u32 GmMapLayerMarkers::FindMarker(f32 x, f32 y) const {
    const f32 zoom = m_viewport->GetZoom();
    const MathVec2 p = m_viewport->FrameToMap(m_viewport->Normalised(x, y));
    f32 best = (HIT_RADIUS / zoom) * (HIT_RADIUS / zoom);
    u32 found = 0;
    for (const auto& [id, e] : m_entries) {
        GmMapPoint m;
        if (!e.visible || !MarkerPoint(id, &m))
            continue;
        const f32 d = (m.x - p.x) * (m.x - p.x) + (m.y - p.y) * (m.y - p.y);
        if (d < best)
            best = d, found = id;
    }
    return found;
}

bool GmMapLayerMarkers::OnMouseDown(const FrameMouseMsg& mouse) {
    const u32 id = FindMarker(mouse.x, mouse.y);
    if (!id)
        return false;
    // Taken either way, so that no drag starts; only an observer follows the marker.
    if (GmProcs().missionIsObserver())
        GmProcs().charSelectMarker(id);
    return true;
}

// m_hoverMarker is set only once a tooltip is up, so one that failed is tried again at the next
// hover; moving off the marker clears it.
void GmMapLayerMarkers::OnMouseHover(const FrameMouseMsg& mouse) {
    const u32 id = FindMarker(mouse.x, mouse.y);
    if (id == m_hoverMarker)
        return;
    CharCliMarkerInfo marker{};
    if (id && GmProcs().charGetMarker(id, &marker) && ShowTooltip(m_frameId, mouse, marker.text)) {
        m_hoverMarker = id;
    } else if (m_hoverMarker) {
        m_hoverMarker = 0;
        FrameClearTooltip(m_frameId);
    }
}

// Exploring can change what Shown answers for many markers at once, so the whole list is gone
// through; a single changed marker comes by its id in wparam.
void GmMapLayerMarkers::OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t) {
    if (msg == UI_MSG_MAP_EXPLORED)
        RefreshAll();
    else if (msg == UI_MSG_MARKER_CHANGED)
        UpdateMarker((u32)wparam);
}

// The half size in map units is written into the vertices, so a new zoom makes the geosets stale;
// textures and materials stay as they are.
void GmMapLayerMarkers::OnZoomChanged() {
    // The quads are rebuilt at the new size on the next update.
    for (GmMapMarkerPage& page : m_pages)
        if (page.geoset) {
            HandleClose(page.geoset);
            page.geoset = nullptr;
        }
}

// The highlight is put into the list ahead of the icons.
void GmMapLayerMarkers::Render() {
    HGrModel models[2];
    u32 count = 0;
    if (m_highlightShown)
        models[count++] = m_highlightModel;
    if (m_pageModel)
        models[count++] = m_pageModel;
    if (count)
        m_viewport->RenderModels(count, models);
}
