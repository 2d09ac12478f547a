// The map window: the world map around the player, panned by a left drag, zoomed by the wheel
// or a right drag, following the player while no drag holds it. It runs as the game view's map
// dialog and (frame style GM_MAP_WINDOW_INSET) as the full-screen map's inset, which always
// shows the current map whole at zoom 1. Everything it shows is drawn by its layers, in order;
// the window owns the viewport (GmMapViewport), the drag, the zoom and the following.
//
// Coordinates are world-map pixels (x right, y down); mouse points are normalised to -1..1
// across the frame, y up. Event thread only.
#pragma once

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

constexpr u32 GM_MAP_WINDOW_INSET = 0x1000;       // frame style: the inset viewport
constexpr u32 GM_MAP_WINDOW_DROP_NOTIFY = 6;      // notify id of a drop; data: const f32[2], a world point
constexpr u32 GM_MAP_WINDOW_DRAG_CURSOR = 89821;  // the cursor while the map is dragged
// The inset's callout anchor, in the parent frame's coordinates; wparam: const FrameVec2*.
constexpr u32 GM_MAP_WINDOW_MSG_ANCHOR = FRAME_MSG_EX;

// What the window shows through: the frame's size, the smoothed centre and the zoom, and the
// bounds the centre keeps to. Two kinds: the dialog's (GmMapViewportDialog), whose zoom is the
// game UI context's, and the full-screen map's inset (GmMapViewportInset), which always shows
// the current map whole at zoom 1 and keeps what it shows where the screen cuts it off.
class GmMapViewport {
public:
    explicit GmMapViewport(FrameId frame);
    virtual ~GmMapViewport() = default;
    GmMapViewport(const GmMapViewport&) = delete;
    GmMapViewport& operator=(const GmMapViewport&) = delete;

    // The extent (map pixels) and centre a drawing of the view uses, fitted to what shows.
    virtual void AdjustView(f32 extent[2], MathVec2* centre) const { (void)extent, (void)centre; }
    virtual f32 GetZoom() const = 0;
    // Whether the window draws no callout toward its anchor.
    virtual bool HasNoCallout() const = 0;
    virtual void SetCentre(MathVec2 p, bool immediate);

    // The current map's rectangle on the world map and the area the view may show.
    const GmMapRect& MapRect() const { return m_mapRect; }
    const GmMapBox& Bounds() const { return m_bounds; }
    u32 World() const { return m_world; }
    FrameId Frame() const { return m_frameId; }

    void SetZoom(f32 zoom);
    void SetSize(f32 w, f32 h) { m_size[0] = w, m_size[1] = h; }
    const f32* Size() const { return m_size; }
    MathVec2 Centre() const { return m_pan.current; }
    MathVec2 Target() const { return m_pan.target; }
    void Step(f32 dt) { MathSmoothDamp2(&m_pan, dt); }
    MathVec2 ClampCentre(MathVec2 p) const;
    // A normalised frame point on the world map, and a world-map point in the current map's world units.
    MathVec2 FrameToMap(MathVec2 p) const;
    MathVec2 MapToWorld(MathVec2 m) const;
    // The focus agent's (or focused marker's) position; the last one found while there is none.
    MathVec2 GetFocusPosition();
    // The shown rectangle in world-map pixels (x0, y0, x1, y1), y down, fitted by AdjustView.
    void GetViewRect(f32 out[4]) const;
    // A frame point of the window normalised to -1..1 across it, y up ((0, 0) before a layout).
    MathVec2 Normalised(f32 x, f32 y) const;
    // Loads the view and projection that show the shown rectangle (model space (x, -y)).
    void SetProjection() const;
    // Draws models under that projection, the caller's transforms kept.
    void RenderModels(u32 count, const HGrModel* models) const;

protected:
    MathSmoothDamp2State m_pan{};
    GmMapRect m_mapRect{0, 0, 0, 0};

private:
    MathVec2 m_focus{0, 0};
    FrameId m_frameId;
    f32 m_size[2] = {0, 0};
    GmMapBox m_bounds{0, 0, 0, 0};
    u32 m_world = 0;
};

class GmMapViewportDialog final : public GmMapViewport {
public:
    explicit GmMapViewportDialog(FrameId frame) : GmMapViewport(frame) {}
    f32 GetZoom() const override;
    bool HasNoCallout() const override { return true; }
};

class GmMapViewportInset final : public GmMapViewport {
public:
    explicit GmMapViewportInset(FrameId frame) : GmMapViewport(frame) {}
    // The frame's part on the screen, showing the same part of the map as when it is all there.
    void AdjustView(f32 extent[2], MathVec2* centre) const override;
    f32 GetZoom() const override { return 1; }
    bool HasNoCallout() const override { return false; }
    // The middle of the current map, whatever point is asked.
    void SetCentre(MathVec2 p, bool immediate) override;
};

// The player's arrow over the window's map: placed at a world-map point, turned so that its
// tip points along a horizontal direction of the world (x east, y north), drawn at 1 / zoom of
// its size so that it keeps its size on screen.
class GmMapArrow {
public:
    explicit GmMapArrow(bool observer) : m_model(GmMapArrowModelCreate(observer)) {}
    ~GmMapArrow();
    GmMapArrow(const GmMapArrow&) = delete;
    GmMapArrow& operator=(const GmMapArrow&) = delete;

    // A direction of length 0 (or not finite) points north; alpha 0..255.
    void Place(MathVec2 p, const f32 dir[2], f32 zoom, u32 alpha);
    // Drawn through the shown rectangle (world-map pixels, y down), as the picture is.
    void Render(const f32 view[4]) const;
    HGrModel Model() const { return m_model; }

private:
    HGrModel m_model;
};

i32 GmMapWindowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The tiles of the window's picture still being read (0 for a frame that is not a map window).
u32 GmMapWindowPendingTiles(FrameId frame);
