// The map window's layers: each draws one kind of content in world-map pixels (model space
// (x, -y)) through the window's viewport, and may take presses, show tooltips and react to the
// UI messages the window hands on. The window keeps them in draw order: the picture (the world
// map, or the current map's own picture), the party's command flags, the map markers and, for
// an observer, every agent; presses are offered from the last to the first.
//
// Outside data: marker records, flag points and agent positions come from the server and may be
// anything (ids up to 2^32 - 1, positions not finite or far away); none of them asserts or grows
// an array to its size. Event thread only.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

class GmMapView;
class GmMapViewport;
struct CharCliMarkerInfo;

class GmMapLayer {
public:
    explicit GmMapLayer(GmMapViewport* viewport) : m_viewport(viewport) {}
    virtual ~GmMapLayer() = default;
    GmMapLayer(const GmMapLayer&) = delete;
    GmMapLayer& operator=(const GmMapLayer&) = delete;

    virtual void Update(f32 dt) { (void)dt; }
    // A press or hover at a frame point of the window; true when the press was taken.
    virtual bool OnMouseDown(const FrameMouseMsg& mouse) { (void)mouse; return false; }
    virtual void OnMouseHover(const FrameMouseMsg& mouse) { (void)mouse; }
    // A UI message as broadcast: a bare value in wparam, or the address and count of its words.
    virtual void OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) { (void)msg, (void)wparam, (void)lparam; }
    virtual void OnZoomChanged() {}
    virtual void Render() {}
    virtual void RenderOverlay() {}
    // The picture's tiles still being read.
    virtual size_t PendingTiles() const { return 0; }

protected:
    // The tooltip of a coded text by the mouse point, on the window's frame; false for no text.
    bool ShowTooltip(FrameId frame, const FrameMouseMsg& mouse, const char16_t* text) const;

    GmMapViewport* m_viewport;
};

// The streamed picture of the current world (GmMapView) through the viewport's rectangle, with
// the trail and the active quest's marker.
class GmMapLayerWorld final : public GmMapLayer {
public:
    explicit GmMapLayerWorld(GmMapViewport* viewport);
    ~GmMapLayerWorld() override;

    void Update(f32 dt) override;
    void OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) override;
    void Render() override;
    void RenderOverlay() override;

    // The quest's marker at its world point (+infinity: on another map).
    void SetQuestMarker(u32 quest, GmMapPoint world);
    // Null on a world without a picture.
    const GmMapView* View() const { return m_view.get(); }
    size_t PendingTiles() const override;

private:
    std::unique_ptr<GmMapView> m_view;
};

// A map marker's place in the marker pages: its slot (handed out upward, never reused) and
// whether it shows. A marker gone from the character client keeps its slot, drawn clear.
struct GmMapMarkerEntry {
    u32 id;
    u32 slot;
    bool visible;
};

// A page of 16 marker icons of 32 x 32 in a 128 x 128 texture: slot s lies in page s / 16 at
// cell (s mod 4, (s / 4) mod 4). The geoset is rebuilt on the next update when null.
struct GmMapMarkerPage {
    HGrGeoset geoset;
    HGrMaterial material;
    HGrTexture texture;
};

constexpr u32 GM_MAP_MARKER_PAGE_IMAGE_COUNT = 16;
constexpr u32 GM_MAP_MARKER_HIGHLIGHT_FILE = 191421;

// The character client's map markers as icons packed in pages, their tooltips, and the
// highlight of the marker the view focuses.
class GmMapLayerMarkers final : public GmMapLayer {
public:
    GmMapLayerMarkers(GmMapViewport* viewport, FrameId frame);
    ~GmMapLayerMarkers() override;

    void Update(f32 dt) override;
    bool OnMouseDown(const FrameMouseMsg& mouse) override;
    void OnMouseHover(const FrameMouseMsg& mouse) override;
    void OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) override;
    void OnZoomChanged() override;
    void Render() override;

    void RefreshAll();
    // A marker added, changed or gone (read again from the character client).
    void UpdateMarker(u32 markerId);
    // The visible marker nearest to a frame point within 13 / zoom pixels (0: none).
    u32 FindMarker(f32 x, f32 y) const;

    // What the tests look at.
    u32 PageCount() const { return (u32)m_pages.size(); }
    const GmMapMarkerPage& Page(u32 page) const { return m_pages[page]; }
    HGrModel PageModel() const { return m_pageModel; }
    HGrModel HighlightModel() const { return m_highlightModel; }
    const GmMapMarkerEntry* Entry(u32 markerId) const;

private:
    void ReleasePageGeoset(u32 slot);
    void AddPage();
    bool MarkerPoint(u32 markerId, GmMapPoint* out) const;

    FrameId m_frameId;
    // By marker id: ids come from the server, so no array is grown to the largest one; the
    // pages are rebuilt in id order.
    std::map<u32, GmMapMarkerEntry> m_entries;
    HGrModel m_pageModel = nullptr;
    bool m_pagesAdded = false;
    u32 m_nextSlot = 0;
    std::vector<GmMapMarkerPage> m_pages;
    HGrModel m_highlightModel = nullptr;
    bool m_highlightShown = false;
    u32 m_hoverMarker = 0;
};

constexpr u32 GM_MAP_FLAG_SLOTS = 4;  // the party's flag, then the first three heroes'
constexpr u32 GM_MAP_FLAG_SHEET_FILE = 256682;

// The party's command flag and the flags of the first three heroes of the hero table, each at
// its world point (unset: not placed), drawn in the near variant when a shown marker stands
// within 384 world units.
class GmMapLayerPartyFlags final : public GmMapLayer {
public:
    explicit GmMapLayerPartyFlags(GmMapViewport* viewport);
    ~GmMapLayerPartyFlags() override;

    void OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) override;
    void OnZoomChanged() override;
    void Render() override;

    void SetFlag(u32 slot, GmMapPoint world);

    // What the tests look at.
    HGrModel Model(u32 slot) const { return m_flags[slot].model; }
    GmMapPoint Point(u32 slot) const { return m_flags[slot].point; }
    bool Near(u32 slot) const { return m_flags[slot].nearMarker; }

private:
    struct Flag {
        HGrModel model = nullptr;
        GmMapPoint point = GmMapPoint::Unset();
        bool nearMarker = false;
    };
    void PlaceFlag(u32 slot);
    bool NearShownMarker(GmMapPoint world) const;

    HFrameImageList m_images = nullptr;
    Flag m_flags[GM_MAP_FLAG_SLOTS];
};

constexpr u32 GM_MAP_AGENT_DOT_FILE = 50465, GM_MAP_AGENT_RING_FILE = 50466;

// An observer's agents: every agent of the seven query groups as a coloured dot, the ring
// around the focus agent, name tooltips, and the selection by a click.
class GmMapLayerAgents final : public GmMapLayer {
public:
    GmMapLayerAgents(GmMapViewport* viewport, FrameId frame);
    ~GmMapLayerAgents() override;

    void Update(f32 dt) override;
    bool OnMouseDown(const FrameMouseMsg& mouse) override;
    void OnMouseHover(const FrameMouseMsg& mouse) override;
    void OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) override;
    void Render() override;

    // The agent whose dot lies nearest to a frame point within 7 / zoom pixels (0: none).
    u32 FindAgent(f32 x, f32 y) const;

    // What the tests look at.
    u32 AgentCount() const { return m_ids.Count(); }
    HGrDynaset Dots() const { return m_dynaset; }
    HGrModel Ring() const { return m_ringModel; }

private:
    struct Vertex {
        f32 x, y, z;
        u32 color;
        f32 u, v;
    };
    u32 QueryGroup(u32 mask);
    void AddAgentQuad(Vertex* v, u32 agent, u32 flags, GmMapPoint p, u32 focus);

    FrameId m_frameId;
    TArray<u32> m_ids{64};
    HGrDynaset m_dynaset = nullptr;
    TArray<u32> m_query{64};
    bool m_clickSelected = false;
    HGrModel m_dotModel = nullptr;
    std::vector<GmMapPoint> m_positions;  // model space (x, -y), by index of m_ids
    HGrModel m_ringModel = nullptr;
    u32 m_hoverAgent = 0;
};

// The current map's own picture (a DXT1 image, word 26 of its record) cut into tiles of 256 x
// 256, and a border fading in along the bounds.
class GmMapLayerLocal final : public GmMapLayer {
public:
    explicit GmMapLayerLocal(GmMapViewport* viewport);
    ~GmMapLayerLocal() override;

    void Update(f32 dt) override;
    void Render() override;

    HGrModel Grid() const { return m_gridModel; }
    HGrModel Border() const { return m_borderModel; }

private:
    HGrModel m_borderModel = nullptr;
    GmMapBox m_visible{0, 0, 0, 0};
    bool m_visibleSet = false;
    HGrModel m_gridModel = nullptr;
};

// The tiles of a DXT1 image of w x h texels (blocks of 4 x 4 in 8 bytes, rows of ceil(w / 4)
// blocks): tile (c, r) of 256 x 256 texels holds the image's blocks from (64c, 64r), the blocks
// past the image zero. False for an image whose size does not fit its data.
constexpr u32 GM_MAP_LOCAL_TILE = 256;
bool GmMapLocalTile(const u8* dxt1, size_t bytes, u32 w, u32 h, u32 c, u32 r, std::vector<u8>* tile);
