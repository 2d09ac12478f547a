/*
 * Shows the world map in a window: frame messages become panning, zooming, dragging and dropping,
 * and a stack of layers is drawn through one viewport. GmMapWindowProc answers some messages
 * itself and passes the rest to the window instance. The viewport holds the centre, the pan target
 * and the bounds that the layers, the arrow and the hit tests read. A point travels from frame
 * coordinates to -1..1, then to map pixels, then to world units. Each frame steps the viewport,
 * updates the layers and then places the arrow. The layers are built on a pointer to the viewport,
 * so it must exist first and go last.
 */
#include "Kx/Ui/WorldMap/GmMapWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapLayer.h"
#include "Kx/Ui/WorldMap/GmMapView.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr f32 PAN_SMOOTH_TIME = 1.0f;
constexpr f32 WHEEL_STEP = 1.0f / 240;  // zoom per wheel unit: a notch of 120 is half a step
constexpr f32 DRAG_ZOOM_STEP = 0.25f;   // zoom per normalised unit of a right drag
// Seconds, counted down in Update, for which the view does not follow the focus after a drag.
constexpr f32 FOLLOW_DELAY = 1, FOLLOW_DELAY_OBSERVING = 6;
// This is 0.02 map pixels squared, so Update can compare a squared distance without a root.
constexpr f32 MOVED_SQ = 0.0004f;  // a focus moving less than this a frame is standing still
constexpr u32 HELD_LEFT = 0x1, HELD_RIGHT = 0x2;
constexpr u32 MODIFIERS_POSITION = MODIFIER_CTRL | MODIFIER_SHIFT;
constexpr u32 MOUSE_FLAGS_CREATE = 34, MOUSE_FLAGS_CLICKS = 8;
constexpr u32 DRAG_KIND_POINT = 0;
constexpr u32 TEXT_TITLE = 699, TEXT_TITLE_OF_MAP = 55784;  // the title, and the title with the map's name
constexpr u32 UI_MSG_LAYERS_LAST = UI_MSG_BASE + 0x166;  // the UI messages the layers see
constexpr f32 LOCAL_MAP_ZOOM = 2.5f;  // a map's own picture opens at this zoom every time
constexpr u32 MISSION_MAP_OUTPOST = 0;
// What the layers hear of the character client: the explored area, the command flags and the
// quests (the markers and agents subscribe their own).
constexpr u32 LAYER_MESSAGES[] = {
    UI_MSG_MAP_EXPLORED,      UI_MSG_HERO_COMMAND_POINT, UI_MSG_TRACKED_LOCATION_CHANGED, UI_MSG_CHALLENGE_ADDED,
    UI_MSG_CHALLENGE_LOCATION, UI_MSG_CHALLENGE_ACTIVATED, UI_MSG_CHALLENGE_MARKED, UI_MSG_CHALLENGE_ACTIVE_CLEARED,
    UI_MSG_CHALLENGE_REMOVED, UI_MSG_GUILD_LIST_DONE,
};

// std::clamp hands a NaN back unchanged, so coordinates are tested here before they can reach the
// pan state.
bool Finite(f32 x, f32 y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Layers are stored bottom first: drawing walks them forwards, while a mouse press is offered
// backwards, so the topmost one can take it before a drag begins.
class GmMapWindow final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const GmUiProcs& procs = GmProcs();
        if (FrameTestStyles(m_frameId, GM_MAP_WINDOW_INSET))
            m_viewport = std::make_unique<GmMapViewportInset>(m_frameId);
        else
            m_viewport = std::make_unique<GmMapViewportDialog>(m_frameId);
        // The layers are chosen once, from the map, the party and the observer mode at opening.
        GmMapViewport* vp = m_viewport.get();
        if (GmMapIsLocalMap()) {
            // This writes the zoom kept in the game context, so the value a user last chose is
            // replaced. The world map branch leaves that value as it is.
            vp->SetZoom(LOCAL_MAP_ZOOM);
            m_layers.push_back(std::make_unique<GmMapLayerLocal>(vp));
        } else {
            m_layers.push_back(std::make_unique<GmMapLayerWorld>(vp));
        }
        // An outpost gets no flags layer. Elsewhere one hero is enough, while without heroes both
        // the party flag and a henchman or hero count are needed.
        if (procs.missionGetMapKind() != MISSION_MAP_OUTPOST &&
            ((procs.partyIsFlag7() && procs.partyOwnHenchmenAndHeroes()) || procs.charHeroGetCount()))
            m_layers.push_back(std::make_unique<GmMapLayerPartyFlags>(vp));
        m_layers.push_back(std::make_unique<GmMapLayerMarkers>(vp, m_frameId));
        if (procs.missionIsObserver())
            m_layers.push_back(std::make_unique<GmMapLayerAgents>(vp, m_frameId));
        SetTitle();
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS_CREATE | MOUSE_FLAGS_CLICKS, 0);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        // These broadcasts come back through GmMapWindowProc, which forwards the range UI_MSG_BASE
        // to UI_MSG_LAYERS_LAST. A message added to the table from beyond that range would not
        // reach the layers.
        for (u32 msg : LAYER_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        // PlaceArrow uses m_arrow without a test, so the arrow has to be made first.
        m_arrow = std::make_unique<GmMapArrow>(GmProcs().missionIsObserver());
        PlaceArrow();
        m_lastFocus = m_viewport->GetFocusPosition();
        // Immediate, so the window opens on the focus instead of gliding to it.
        m_viewport->SetCentre(m_lastFocus, true);
    }
    u32 PendingTiles() const {
        size_t n = 0;
        for (const auto& layer : m_layers)
            n += layer->PendingTiles();
        return (u32)n;
    }
    void SetAnchor(FrameVec2 anchor) {
        // An unchanged anchor returns early, which spares the repaint when the owner sends the
        // same point again.
        if (!Finite(anchor.x, anchor.y) || (anchor.x == m_anchor.x && anchor.y == m_anchor.y))
            return;
        m_anchor = anchor;
        if (!m_viewport->HasNoCallout())
            FrameInvalidateContent(m_frameId);
    }
    // The inset's callout: a shadow wedge from the content's near corner towards the anchor,
    // one on each axis the anchor lies beyond.
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u) || m_viewport->HasNoCallout())
            return;
        const FrameId parent = FrameGetParent(m_frameId);
        const FrameVec2 a = parent ? FrameMapPoint(parent, m_anchor, m_frameId) : m_anchor;
        GmMapAddCallout(m_frameId, a, painted.rect);
    }
    void OnDestroy() override {
        // The layers go before the viewport because they still point to it.
        m_arrow.reset();
        m_layers.clear();
        m_viewport.reset();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        m_viewport->SetSize(layout.clientWidth, layout.clientHeight);
        // The clamp in SetCentre depends on the size, so the centre is worked out again. It starts
        // from the target, so a glide in progress ends at once.
        m_viewport->SetCentre(m_viewport->Target(), true);
    }
    // A long stall counts as one second at most and a non-finite time as zero, which keeps the pan
    // and the follow delay in range.
    void OnRenderUi(f32 seconds) override { Update(std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 1.0f) : 0); }
    void OnDraw(const void*) override {
        // Two passes, so that the overlay of a lower layer still lies above the pictures of the
        // layers over it.
        for (auto& l : m_layers)
            l->Render();
        for (auto& l : m_layers)
            l->RenderOverlay();
        // A map without a place on the world map has no arrow.
        if (m_arrow && m_viewport->MapRect().Usable()) {
            f32 view[4];
            m_viewport->GetViewRect(view);
            m_arrow->Render(view);
        }
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (!Finite(mouse.x, mouse.y))
            return;
        // Ctrl and Shift with the privilege: a position request at the point, on the map only.
        if (GmProcs().missionGetPlayerFlag2() && (mouse.modifiers & MODIFIERS_POSITION) == MODIFIERS_POSITION) {
            f32 w[2];
            // With both modifiers held the press ends here even off the map: it neither reaches a
            // layer nor starts a drag.
            if (WorldPointOnMap(mouse.x, mouse.y, w))
                GmProcs().charSendMapPoint(CharCliLocation{w[0], w[1], 0, 0});
            return;
        }
        for (auto l = m_layers.rbegin(); l != m_layers.rend(); ++l)
            if ((*l)->OnMouseDown(mouse))
                return;
        m_dragging = true;
        m_dragPoint = Normalised(mouse.x, mouse.y);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(GM_MAP_WINDOW_DRAG_CURSOR, path);
        FrameSetCursorImage(m_frameId, path, 6, 6);
    }
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        if (!Finite(mouse.x, mouse.y))
            return;
        // Layers get no hover while a drag runs.
        if (!m_dragging) {
            for (auto& l : m_layers)
                l->OnMouseHover(mouse);
            return;
        }
        const MathVec2 p = Normalised(mouse.x, mouse.y);
        if (mouse.buttonState & HELD_LEFT) {
            // Both points are converted with the same centre, so a - b is the drag in map pixels
            // and the grabbed spot stays under the cursor. In a frame 400 wide at zoom 2, moving
            // from x = 0 to 0.5 gives b 50 pixels right of a, and the centre moves 50 left.
            // Clamping at the bounds can stop this short.
            const MathVec2 c = m_viewport->Centre(), a = m_viewport->FrameToMap(m_dragPoint), b = m_viewport->FrameToMap(p);
            m_viewport->SetCentre({c.x + a.x - b.x, c.y + a.y - b.y}, true);
        }
        if (mouse.buttonState & HELD_RIGHT) {
            // Normalised y spans 2 over the frame's height, so a drag from bottom to top adds 0.5
            // to the zoom before SetZoom clamps it.
            m_viewport->SetZoom(m_viewport->GetZoom() + (p.y - m_dragPoint.y) * DRAG_ZOOM_STEP);
            ZoomChanged();
        }
        // Updated after both branches, since with both buttons held each needs the previous point.
        m_dragPoint = p;
    }
    void OnMouseUp(const FrameMouseMsg&) override {
        // The button is not looked at, so the first release ends the drag even if another button
        // is still down.
        if (!m_dragging)
            return;
        m_dragging = false;
        FrameClearCursor(m_frameId);
    }
    void OnWheel(i32 delta) {
        m_viewport->SetZoom(m_viewport->GetZoom() + (f32)delta * WHEEL_STEP);
        ZoomChanged();
    }
    // The world point under a frame point, and whether it lies on the current map.
    bool WorldPointOnMap(f32 x, f32 y, f32 out[2]) const {
        // A non-finite point leaves out unwritten. Any other point fills it, even when the result
        // is false.
        if (!Finite(x, y))
            return false;
        const MathVec2 w = m_viewport->MapToWorld(m_viewport->FrameToMap(Normalised(x, y)));
        f32 r[4];
        GmProcs().mapGetRect(r);
        out[0] = w.x, out[1] = w.y;
        // Half open: the lower edges belong to the map and the upper ones do not.
        return w.x >= r[0] && w.x < r[2] && w.y >= r[1] && w.y < r[3];
    }
    void OnDrop(const FrameDragMsg& drop) {
        f32 w[2];
        if (WorldPointOnMap(drop.x, drop.y, w))
            FrameNotifyParent(m_frameId, GM_MAP_WINDOW_DROP_NOTIFY, (uintptr_t)w, 0);
    }
    void OnDragOver(const FrameDragMsg& over) {
        // Other kinds of drag leave the accepted flag as the sender set it.
        if (over.dragType != DRAG_KIND_POINT || !over.accepted)
            return;
        f32 w[2];
        *(u32*)over.accepted = WorldPointOnMap(over.x, over.y, w) ? 1 : 0;
    }
    void OnUiMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) {
        for (auto& l : m_layers)
            l->OnUiMessage(msg, wparam, lparam);
    }
    const GmMapViewport& Viewport() const { return *m_viewport; }

private:
    MathVec2 Normalised(f32 x, f32 y) const { return m_viewport->Normalised(x, y); }
    void ZoomChanged() {
        // SetZoom does not tell the layers, so code that changes the zoom once they exist must
        // call this as well.
        for (auto& l : m_layers)
            l->OnZoomChanged();
    }
    // The title, with the current map's name when its record names it.
    void SetTitle() {
        const std::u16string title = TextEncodeId(TEXT_TITLE);
        const u32 mission = GmProcs().missionGetMapId();
        // A map id outside the table counts as a map without a name and gets the plain title.
        const u32 name = mission < MISSION_MAPS ? ConstMissionGet(mission)[MISSION_WORD_TEXT_A] : 0;
        if (!name) {
            FrameSetTitle(m_frameId, title.c_str());
            return;
        }
        const std::u16string coded = TextEncodeId(name);
        FrameSetTitle(m_frameId, TextEncode(TEXT_TITLE_OF_MAP, TEXT_PARAM_SEGMENT1, title.c_str(),
                                            TEXT_PARAM_SEGMENT1 + 1u, coded.c_str(), 0u));
    }
    void Update(f32 dt) {
        const MathVec2 f = m_viewport->GetFocusPosition();
        // The distance is that of a single frame, as m_lastFocus is replaced each time. Slow steps
        // below the threshold do not add up.
        const f32 dx = f.x - m_lastFocus.x, dy = f.y - m_lastFocus.y, moved = dx * dx + dy * dy;
        m_lastFocus = f;
        if (m_followDelay > 0)
            m_followDelay = std::max(0.0f, m_followDelay - dt);
        // Runs before the follow code, so a target set below begins to move the view on the next
        // frame.
        m_viewport->Step(dt);
        const bool observing = GmProcs().missionIsObserver();
        // While dragging, a player's delay is renewed only in frames where the focus moves, an
        // observer's in every frame. It runs out after the release.
        if (m_dragging) {
            if (moved > MOVED_SQ)
                m_followDelay = observing ? FOLLOW_DELAY_OBSERVING : FOLLOW_DELAY;
            else if (observing)
                m_followDelay = FOLLOW_DELAY_OBSERVING;
        } else if (observing) {
            // An observer's view moves on only when the focus leaves the inner box.
            const f32 zoom = m_viewport->GetZoom(), ex = m_viewport->Size()[0] / zoom, ey = m_viewport->Size()[1] / zoom;
            // With a visible extent of 200 by 160 the margin is 20, so the focus may stray 80
            // across and 60 up or down from the centre before the view follows.
            const f32 margin = std::min(ex, ey) * 0.125f;
            const MathVec2 c = m_viewport->Centre();
            const bool outside = f.x < c.x - (ex / 2 - margin) || f.x > c.x + (ex / 2 - margin) ||
                                 f.y < c.y - (ey / 2 - margin) || f.y > c.y + (ey / 2 - margin);
            if (outside && m_followDelay == 0)
                m_viewport->SetCentre(f, false);
        } else if (moved > MOVED_SQ && m_followDelay == 0) {
            // Following needs movement, so a view dragged away from a standing player stays there
            // until the player moves.
            m_viewport->SetCentre(f, false);
        }
        for (auto& l : m_layers)
            l->Update(dt);
        PlaceArrow();
    }
    // The arrow at the focus (an observer's at the camera's eye), turned as the camera looks,
    // as opaque as the window.
    void PlaceArrow() {
        const GmUiProcs& procs = GmProcs();
        MathVec2 p = m_viewport->GetFocusPosition();
        if (procs.missionIsObserver()) {
            f32 eye[3] = {0, 0, 0};
            procs.camGetEye(eye);
            const GmMapPoint m = GmMapWorldToMap(m_viewport->MapRect(), eye);
            // If the eye has no finite place on the map, the arrow stays at the focus.
            if (Finite(m.x, m.y))
                p = {m.x, m.y};
        }
        f32 look[3] = {0, 0, 0};
        procs.camGetViewDir(look);
        const f32 dir[2] = {look[0], look[1]};
        const f32 opacity = FrameGetOpacity(m_frameId);
        // An opacity that is not finite counts as fully opaque.
        const f32 alpha = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
        m_arrow->Place(p, dir, m_viewport->GetZoom(), (u32)std::floor(alpha * 255));
    }

    // Declared before m_layers: members are destroyed in reverse order, so the layers go first
    // even if OnDestroy did not run.
    std::unique_ptr<GmMapViewport> m_viewport;
    std::unique_ptr<GmMapArrow> m_arrow;
    FrameVec2 m_anchor{0, 0};  // the callout's anchor in the parent's coordinates
    std::vector<std::unique_ptr<GmMapLayer>> m_layers;
    bool m_dragging = false;
    // The last mouse point of the drag, normalised to -1..1, y up.
    MathVec2 m_dragPoint{0, 0};
    MathVec2 m_lastFocus{0, 0};
    // Seconds left before the view may follow again; zero permits it.
    f32 m_followDelay = 0;
};

}  // namespace

// Finds the map's rectangle and the bounds the centre is clamped to. A map with its own picture
// uses its own pixels for both, other maps take their place on the world map, and an id without a
// record leaves both at their initial values.
GmMapViewport::GmMapViewport(FrameId frame) : m_frameId(frame) {
    m_pan.smoothTime = PAN_SMOOTH_TIME;
    const u32 mission = GmProcs().missionGetMapId();
    const u32* record = mission < MISSION_MAPS ? ConstMissionGet(mission) : nullptr;
    if (record && GmMapIsLocalMap()) {
        // The map's own picture: its pixels from (0, 0), 96 world units each.
        m_world = record[GM_MAP_WORD_WORLD];
        f32 r[4];
        GmProcs().mapGetRect(r);
        // Partial pixels are dropped: 9,700 units across give 101 pixels.
        const f32 w = std::floor((r[2] - r[0]) / GM_MAP_WORLD_UNITS), h = std::floor((r[3] - r[1]) / GM_MAP_WORLD_UNITS);
        // Clamped before the cast, because converting a negative or too large float to u32 is
        // undefined.
        const u32 wu = std::isfinite(w) ? (u32)std::clamp(w, 0.0f, 1e6f) : 0;
        const u32 hu = std::isfinite(h) ? (u32)std::clamp(h, 0.0f, 1e6f) : 0;
        m_mapRect = {0, 0, wu, hu};
        m_bounds = {0, 0, (f32)wu, (f32)hu};
    } else if (record) {
        m_world = record[GM_MAP_WORD_WORLD];
        GmMapRect rect = GmMapGetMissionRect(mission);
        // Without a rectangle the map shrinks to its icon's point, which still gives m_focus a
        // usable start.
        if (rect.Zero()) {
            const u32 px = record[GM_MAP_WORD_ICON_X], py = record[GM_MAP_WORD_ICON_Y];
            rect = {px, py, px, py};
        }
        m_mapRect = rect;
        m_bounds = {(f32)rect.x0, (f32)rect.y0, (f32)rect.x1, (f32)rect.y1};
        if (m_world < WORLD_MAP_WORLDS) {
            // The world's rectangle when the map overlaps it on both axes.
            const ConstWorld* w = ConstWorldGet(m_world);
            const GmMapBox world{(f32)w->x, (f32)w->y, (f32)w->x + (f32)w->width, (f32)w->y + (f32)w->height};
            // The comparison is strict, so a map that merely touches the world's edge keeps its
            // own rectangle as bounds.
            if (std::max(world.x0, m_bounds.x0) < std::min(world.x1, m_bounds.x1) &&
                std::max(world.y0, m_bounds.y0) < std::min(world.y1, m_bounds.y1))
                m_bounds = world;
        }
    }
    // The middle of the map serves as focus until GetFocusPosition finds an agent or a marker.
    m_focus = {((f32)m_mapRect.x0 + (f32)m_mapRect.x1) / 2, ((f32)m_mapRect.y0 + (f32)m_mapRect.y1) / 2};
}

f32 GmMapViewportDialog::GetZoom() const {
    // Kept in the game context and not in the viewport, so it outlasts the window.
    return GmContextGet()->mapZoom;
}

// The requested point is ignored: the inset stays on the middle of its map, so dragging and
// following do not move it.
void GmMapViewportInset::SetCentre(MathVec2, bool) {
    m_pan.target = m_pan.current = ClampCentre(
        {((f32)m_mapRect.x0 + (f32)m_mapRect.x1) / 2, ((f32)m_mapRect.y0 + (f32)m_mapRect.y1) / 2});
}

// Shrinks the view to the part of the frame on screen and shifts it to match. A frame 200 wide
// with 50 cut off at the left shows 150, so the centre moves right by 25 and the remaining picture
// keeps its place and scale.
void GmMapViewportInset::AdjustView(f32 extent[2], MathVec2* centre) const {
    if (!Frame() || !FrameIsValid(Frame()))
        return;
    // The frame's rectangle clipped to the screen (its own visible rectangle is its parent's
    // unless it renders models of its own).
    const FrameRect r = FrameGetRect(Frame());
    const FrameVec2 screen = FrameGetRootSize();
    const FrameRect v{std::max(r.x0, 0.0f), std::max(r.y0, 0.0f), std::min(r.x1, screen.x), std::min(r.y1, screen.y)};
    const f32 vw = v.x1 - v.x0, vh = v.y1 - v.y0;
    // Written as a negation so that NaN also leaves the view unchanged.
    if (!(vw > 0 && vh > 0) || !Finite(vw, vh))
        return;
    // Frame y runs up, the map's down: cut off below, the part that shows lies higher on the map.
    if (extent[0] > vw)
        centre->x += v.x0 < 1 ? (extent[0] - vw) / 2 : -(extent[0] - vw) / 2;
    if (extent[1] > vh)
        centre->y += v.y0 < 1 ? -(extent[1] - vh) / 2 : (extent[1] - vh) / 2;
    extent[0] = vw, extent[1] = vh;
}

void GmMapViewport::SetZoom(f32 zoom) {
    // Also from the inset, whose own zoom stays 1: the dialog's is the one kept.
    GmContextGet()->mapZoom = std::isfinite(zoom) ? std::clamp(zoom, GM_MAP_ZOOM_MIN, GM_MAP_ZOOM_MAX) : GM_MAP_ZOOM_MIN;
    // A new zoom changes the visible extent and with it the permitted centres, so the target is
    // clamped again and applied at once.
    SetCentre(m_pan.target, true);
}

// Keeps the view inside the bounds. With bounds 0 to 1000 and an extent of 200 the centre may lie
// from 100 to 900; an extent of 1000 or more fixes it at 500. The test also keeps std::clamp's
// lower limit below its upper one.
MathVec2 GmMapViewport::ClampCentre(MathVec2 p) const {
    const f32 zoom = GetZoom();
    auto axis = [](f32 v, f32 extent, f32 b0, f32 b1) {
        if (extent < b1 - b0)
            return std::clamp(v, b0 + extent / 2, b1 - extent / 2);
        return (b0 + b1) / 2;
    };
    return {axis(p.x, m_size[0] / zoom, m_bounds.x0, m_bounds.x1), axis(p.y, m_size[1] / zoom, m_bounds.y0, m_bounds.y1)};
}

void GmMapViewport::SetCentre(MathVec2 p, bool immediate) {
    if (!Finite(p.x, p.y))
        return;
    m_pan.target = ClampCentre(p);
    // Without immediate, only the target changes and Step carries the view there. With it, the
    // velocity is cleared so that no earlier glide continues.
    if (immediate) {
        m_pan.current = m_pan.target;
        m_pan.velocity = {0, 0};
    }
}

MathVec2 GmMapViewport::FrameToMap(MathVec2 p) const {
    const f32 zoom = GetZoom();
    // Uses the centre now shown, not the target, so hits match the picture during a glide. y is
    // negated because the frame's runs up and the map's down.
    return {p.x * (m_size[0] / zoom) / 2 + m_pan.current.x, -p.y * (m_size[1] / zoom) / 2 + m_pan.current.y};
}

MathVec2 GmMapViewport::MapToWorld(MathVec2 m) const {
    f32 r[4];
    GmProcs().mapGetRect(r);
    // The map rectangle's top edge is the world's largest y. With a world rectangle of 0 to 9600
    // and a map corner at (10, 20), map point (12, 21) becomes (192, 9504).
    return {(m.x - (f32)m_mapRect.x0) * GM_MAP_WORLD_UNITS + r[0], r[3] - (m.y - (f32)m_mapRect.y0) * GM_MAP_WORLD_UNITS};
}

// Tries the focus agent, then the focus marker, and otherwise returns the last known place, so
// losing the focus does not make the view jump.
MathVec2 GmMapViewport::GetFocusPosition() {
    const GmUiProcs& procs = GmProcs();
    GmMapPoint p;
    CharCliMarkerInfo marker{};
    if (GmMapAgentToMap(m_mapRect, procs.avGetFocusAgent(), &p)) {
        m_focus = {p.x, p.y};
    } else if (const u32 id = procs.avGetFocusMarker(); id && procs.charGetMarker(id, &marker)) {
        const f32 at[2] = {marker.location.x, marker.location.y};
        p = GmMapWorldToMap(m_mapRect, at);
        if (Finite(p.x, p.y))
            m_focus = {p.x, p.y};
    }
    return m_focus;
}

MathVec2 GmMapViewport::Normalised(f32 x, f32 y) const {
    // A frame without size would divide by zero; its points count as the centre.
    if (m_size[0] <= 0 || m_size[1] <= 0)
        return {0, 0};
    return {x / m_size[0] * 2 - 1, y / m_size[1] * 2 - 1};
}

// Replaces the current view and projection matrices, so callers push both first, as RenderModels
// does. For a view from (100, 50) to (300, 200), the map's corner (100, 50) is modelled at (100,
// -50) and lands at (0, 150), the top left of the 200 by 150 projection.
void GmMapViewport::SetProjection() const {
    f32 view[4];
    GetViewRect(view);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{-view[0], view[3], 0});
    // From identity: the scene drawn before the interface leaves its camera's projection current.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{0, 0, view[2] - view[0], view[3] - view[1]}, 1);
}

void GmMapViewport::RenderModels(u32 count, const HGrModel* models) const {
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    SetProjection();
    GrModelSetViews(count, models);
    GrDeviceRenderModels(nullptr, count, (const void* const*)models, 0);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
    GrTransformPop(GR_TRANSFORM_VIEW);
}

void GmMapViewport::GetViewRect(f32 out[4]) const {
    const f32 zoom = GetZoom();
    f32 extent[2] = {m_size[0] / zoom, m_size[1] / zoom};
    MathVec2 c = m_pan.current;
    // AdjustView may change both extent and centre, so the edges are computed after it.
    AdjustView(extent, &c);
    out[0] = c.x - extent[0] / 2;
    out[1] = c.y - extent[1] / 2;
    out[2] = c.x + extent[0] / 2;
    out[3] = c.y + extent[1] / 2;
}

bool GmMapLayer::ShowTooltip(FrameId frame, const FrameMouseMsg& mouse, const char16_t* text) const {
    constexpr f32 OFFSET = 32;
    constexpr u32 PLACEMENT = 10, ANCHOR = 10;
    // False tells the caller that no tooltip was set.
    if (!text || !TextValidateCoded(text))
        return false;
    FrameSetTooltip(frame, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * (u32)sizeof(char16_t));
    const MathVec2 p = m_viewport->Normalised(mouse.x, mouse.y);
    const f32 w = m_viewport->Size()[0], h = m_viewport->Size()[1];
    // The y offset counts down from the frame's top: in a frame 300 high a mouse at y = 200 gives
    // 200 - 300 - 32 = -132, which is 32 below the cursor.
    FrameSetTooltipPlacement(frame, PLACEMENT, ANCHOR, FrameVec2{(p.x + 1) / 2 * w + OFFSET, (p.y + 1) / 2 * h - h - OFFSET});
    return true;
}

GmMapArrow::~GmMapArrow() {
    if (m_model)
        HandleClose(m_model);
}

void GmMapArrow::Place(MathVec2 p, const f32 dir[2], f32 zoom, u32 alpha) {
    if (!m_model || !Finite(p.x, p.y))
        return;
    const GmMapPoint h = GmMapHeading(dir);
    const f32 dx = h.x, dy = h.y;
    // The model's +y axis turned onto (dx, dy) of the map's model space (x east, y north).
    const f32 rows[3][4] = {{dy, dx, 0, 0}, {-dx, dy, 0, 0}, {0, 0, 1, 0}};
    // The world stack serves as scratch space to build the model's transform; the pop gives the
    // caller's matrix back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{p.x, -p.y, 0});
    GrTransformMultiply(GR_TRANSFORM_WORLD, rows);
    // Cancels the magnification of the view: at zoom 2 the arrow is half as large in map pixels
    // and keeps its size on screen.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::isfinite(zoom) && zoom > 0 ? 1 / zoom : 1);
    GrModelSetTransform(m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
    // Alpha fills the top byte over white. Without the limit, 256 would shift out of the 32 bits
    // and make the arrow invisible.
    GrModelSetColor(m_model, std::min(alpha, 255u) << 24 | 0xFFFFFF);
}

// Repeats the matrices of GmMapViewport::SetProjection for the given view; the two must stay alike
// or the arrow drifts off the map.
void GmMapArrow::Render(const f32 view[4]) const {
    if (!m_model)
        return;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{-view[0], view[3], 0});
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{0, 0, view[2] - view[0], view[3] - view[1]}, 1);
    GrModelSetView(m_model);
    const void* models[1] = {m_model};
    GrDeviceRenderModels(nullptr, 1, models, 0);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
    GrTransformPop(GR_TRANSFORM_VIEW);
}

namespace {
constexpr u32 MSG_PENDING_TILES = FRAME_MSG_EX + 1;  // lparam: u32* out; answers 1
}  // namespace

u32 GmMapWindowPendingTiles(FrameId frame) {
    u32 n = 0;
    // An invalid frame, or one that does not answer 1, counts as having no pending tiles.
    return FrameIsValid(frame) && FrameSendMessage(frame, MSG_PENDING_TILES, 0, (uintptr_t)&n) == 1 ? n : 0;
}

i32 GmMapWindowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // True once an instance is stored behind hdr.param. The branches that reach into the window
    // require it; the style request does not, and it goes on to UiCtlInstanceProc afterwards.
    const bool bound = hdr.param && *hdr.param;
    if (bound && hdr.msgId == MSG_PENDING_TILES && lparam) {
        *(u32*)lparam = UiCtlInstanceGet<GmMapWindow>(hdr)->PendingTiles();
        return 1;
    }
    // The frame system asks the window to draw its layers in its place (FRAME_MSG_RENDER_MODELS).
    if (hdr.msgId == FRAME_MSG_GET_BASE && wparam)
        *reinterpret_cast<const GetBaseParams*>(wparam)->styles |= FRAME_STYLE_MODEL_RENDER;
    if (bound && hdr.msgId == FRAME_MSG_MOUSE_WHEEL && wparam) {
        // The wheel's movement arrives in the button field and is cast to signed so that turning
        // back gives a negative delta.
        UiCtlInstanceGet<GmMapWindow>(hdr)->OnWheel((i32)((const FrameMouseMsg*)wparam)->button);
        return 0;
    }
    if (bound && hdr.msgId == FRAME_MSG_DROP && wparam) {
        UiCtlInstanceGet<GmMapWindow>(hdr)->OnDrop(*(const FrameDragMsg*)wparam);
        return 0;
    }
    if (bound && hdr.msgId == FRAME_MSG_DRAG_OVER && wparam) {
        UiCtlInstanceGet<GmMapWindow>(hdr)->OnDragOver(*(const FrameDragMsg*)wparam);
        return 0;
    }
    if (bound && hdr.msgId == GM_MAP_WINDOW_MSG_ANCHOR && wparam) {
        UiCtlInstanceGet<GmMapWindow>(hdr)->SetAnchor(*(const FrameVec2*)wparam);
        return 0;
    }
    // Both ends are included. Messages in this range stop here once the window exists and do not
    // reach UiCtlInstanceProc.
    if (bound && hdr.msgId >= UI_MSG_BASE && hdr.msgId <= UI_MSG_LAYERS_LAST) {
        UiCtlInstanceGet<GmMapWindow>(hdr)->OnUiMessage(hdr.msgId, wparam, lparam);
        return 0;
    }
    return UiCtlInstanceProc<GmMapWindow>(hdr, wparam, lparam);
}
