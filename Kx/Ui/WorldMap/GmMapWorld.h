// The full-screen world map: the whole world the player is in, shown by its picture (with
// clouds) either in the detail view (one world-map pixel per frame unit, dragged with the middle
// button or a left drag) or in the overview (the whole world fitted to the frame's shorter
// side), with 0.4 s transitions between them: a left press in the overview zooms in on the
// pressed point, a left click in the detail view zooms out 0.2 s later. Worlds no larger than
// 2048 pixels each way never leave the detail view. The game view owns it (its child 133) and
// hides it on its notification GM_MAP_WORLD_NOTIFY_CLOSE.
//
// Coordinates are frame units (y up) and world-map pixels (x right, y down). Event thread only.
#pragma once

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 GM_MAP_WORLD_NOTIFY_CLOSE = 6;         // to the parent: hide the map
constexpr u32 GM_MAP_WORLD_MSG_SHOW = FRAME_MSG_EX;  // wparam 1 shown, 0 hidden
constexpr f32 GM_MAP_WORLD_LARGE = 2048;             // a world wider or taller than this has the overview

enum GmMapWorldState : u32 {
    GM_MAP_WORLD_STATE_DRAG = 0,
    GM_MAP_WORLD_STATE_DETAIL = 2,
    GM_MAP_WORLD_STATE_OVERVIEW = 3,
    GM_MAP_WORLD_STATE_ZOOM_IN = 4,
    GM_MAP_WORLD_STATE_ZOOM_OUT = 5,
    GM_MAP_WORLD_STATE_INIT = 6,
};

// What the full-screen map shows: between the whole world fitted to the view (blend 0) and the
// view's size in world-map pixels around the centre (blend 1).
class GmMapCamera {
public:
    GmMapCamera();
    void SetWorld(const f32 rect[4]);
    void SetViewSize(f32 w, f32 h);
    void SetBlend(f32 blend);
    f32 Blend() const { return m_blend; }
    MathVec2 Current() const { return m_damp.current; }
    MathVec2 Target() const { return m_damp.target; }
    // Both the target and the current centre (a finite point only).
    void Jump(MathVec2 p);
    // The target alone (a finite point only); the current centre follows in Step.
    void SetTarget(MathVec2 p);
    // The target kept so that the view stays on the world (centred on an axis it is larger on).
    void ClampCentre(bool immediate);
    // Smooths the current centre towards the target; whether it moved.
    bool Step(f32 dt);
    // The shown rectangle x0, y0, x1, y1 in world-map pixels.
    const f32* GetRect();
    void Invalidate() { m_valid = false; }
    const f32* ViewSize() const { return m_view; }
    const f32* WorldRect() const { return m_world; }

private:
    MathSmoothDamp2State m_damp{};
    f32 m_view[2] = {1, 1};
    f32 m_blend = 0;
    f32 m_rect[4] = {0, 0, 0, 0};
    bool m_valid = false;
    f32 m_world[4] = {0, 0, 0, 0};
};

// The full-screen map's state, for tests (nullptr when the frame is not one).
struct GmMapWorldInfo {
    u32 state;
    f32 blend;
    bool largeWorld;
    f32 rect[4];  // the camera's rectangle
    u32 pendingTiles;  // the world picture's tiles still being read
};
bool GmMapWorldGetInfo(FrameId frame, GmMapWorldInfo* out);

i32 GmMapWorldProcEntry(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
