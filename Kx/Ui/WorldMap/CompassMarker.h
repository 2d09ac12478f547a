// The compass's map markers: the character client's markers drawn as small icons. Each marker's
// icon, tinted by its team colour, is copied once into a cell of a 128 x 128 atlas page (16
// cells of 32 x 32 a page); every update the visible markers become quads of their pages,
// fading near the centre and held on the rim when far away. A marker shows only where the
// player has explored (unless it is shown everywhere or the map has its own picture). The
// markers also answer which marker lies under a frame point and which lies near a world point.
#pragma once

#include <unordered_map>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"

struct CharCliMarkerInfo;

constexpr u32 COMPASS_MARKER_FLAG_EVERYWHERE = 0x1;  // shown whatever was explored
constexpr u32 COMPASS_MARKER_FLAG_COMPASS = 0x2;     // shown on the compass at all
constexpr u32 COMPASS_MARKER_PAGE_SIDE = 128;
constexpr u32 COMPASS_MARKER_CELL = 32;
constexpr u32 COMPASS_MARKER_CELLS = 16;  // a page's cells
constexpr u32 COMPASS_MARKER_LAYER = 9;

class CompassMarker {
public:
    explicit CompassMarker(const CompassRect& rect);
    ~CompassMarker();
    CompassMarker(const CompassMarker&) = delete;
    CompassMarker& operator=(const CompassMarker&) = delete;

    void Resize(const CompassRect& rect) { m_rect = rect; }
    void Paint(FrameId frame) const;
    // A marker added or changed (read again from the character client).
    void AddOrRefresh(u32 markerId);
    // The explored area changed: every marker tests its visibility again.
    void RetestVisibility();
    void Update(const float centre[2], const float dir[2]);

    // The visible marker whose drawn point is nearest to a frame point, within 0.046875 of the
    // compass's height (0: none; a tie goes to the lower id), and that point.
    u32 MarkerUnder(float x, float y, float at[2]) const;
    // The visible marker within about 519 world units of a world point (0: none; a tie goes to
    // the higher id).
    u32 MarkerNear(const float point[2]) const;
    void SetHovered(u32 markerId) { m_hovered = markerId; }

    // What the tests look at: the atlas pages, a marker's cell (0: none) and whether it shows.
    u32 PageCount() const { return (u32)m_pages.size(); }
    HGrModel PageModel(u32 page) const { return m_pages[page].model; }
    HGrDynaset PageSet(u32 page) const { return m_pages[page].dynaset; }
    u32 SlotOf(u32 markerId) const;
    bool IsVisible(u32 markerId) const;

private:
    struct Entry {
        bool visible = false;
        u32 slot = 0;  // 0: no cell
        float screen[2];
    };
    struct Vertex {
        float x, y, z;
        u32 color;
        float u, v;
    };
    struct Page {
        TArray<Vertex> vertices{10};
        HGrDynaset dynaset = nullptr;
        HGrModel model = nullptr;
        HGrTexture atlas = nullptr;
    };

    bool Visible(const CharCliMarkerInfo& marker) const;
    void CopyIcon(const CharCliMarkerInfo& marker, u32 slot);
    bool AddPage();

    CompassRect m_rect;
    // The map's rectangle on the world map (its pixels are 96 world units).
    i32 m_worldMapRect[4] = {};
    // By marker id: ids come from the server, so no array is grown to the largest one.
    std::unordered_map<u32, Entry> m_entries;
    std::vector<Page> m_pages;
    u32 m_nextSlot = 1;
    u32 m_hovered = 0;
};
