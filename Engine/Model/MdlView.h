// Model views and the two global detail counters. A model view is the camera's position with the
// two billboard rotations derived from its viewing direction; the views form a stack whose top
// is current, pushed around drawing with another camera (doll windows, previews, impostors).
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

struct ModelView {
    float position[3];
    // Three rows of 4 (3 coefficients and a zero translation) of the full billboard rotation:
    // local x goes to the horizontal right, local y toward the camera, local z along their cross.
    float facing[3][4];
    // Three rows of 4 of the upright billboard rotation: about z only, local y toward the
    // camera's horizontal direction.
    float upright[3][4];
};
static_assert(sizeof(ModelView) == 108);

// The stack never holds this many views.
constexpr u32 MODEL_VIEW_ABUSE = 10;

// Fills the current view from the camera position and its forward vector. A forward with no
// horizontal part (straight up or down) leaves both rotations as they were.
void ModelViewSet(float px, float py, float pz, float fx, float fy, float fz);
// Pushes a copy of the current view; a push that would make 10 views is fatal.
void ModelViewPush();
// Removes the current view; removing the last one is fatal.
void ModelViewPop();
const ModelView* ModelViewCurrent();
u32 ModelViewCount();

// Balanced counters: each enable is paired with a disable by its caller. While the suppress
// count is above 0 no model is drawn as an impostor; while the full-detail count is above 0
// every model uses its full geosets.
void ModelSuppressImpostors(bool enable);
void ModelForceFullTexDetail(bool enable);
i32 ModelImpostorSuppressCount();
i32 ModelFullDetailCount();

// Back to one zero-filled view and zero counters (process start and tests).
void ModelViewReset();
