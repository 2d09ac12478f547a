// Model views and the detail counters.
#include "Engine/Model/MdlView.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Math.h"

namespace {

// The stack is bounded by MODEL_VIEW_ABUSE, so it lives in place; the bottom view exists from
// start-up, zero-filled until the first ModelViewSet.
ModelView s_views[MODEL_VIEW_ABUSE];
u32 s_viewCount = 1;

// Net enables minus disables, so nested uses add up and the effect ends only with the last
// disable.
i32 s_suppressImpostors;
i32 s_fullDetail;

}  // namespace

void ModelViewSet(float px, float py, float pz, float fx, float fy, float fz) {
    ASSERTMSG(s_viewCount != 0, "view");
    ModelView& view = s_views[s_viewCount - 1];
    view.position[0] = px;
    view.position[1] = py;
    view.position[2] = pz;
    // n points toward the camera; h is the horizontal right vector.
    MathVec3 n{-fx, -fy, -fz};
    // The position is already stored here, so a vertical view still moves the camera. With both
    // horizontal parts 0, h would have no length to normalise by.
    if (n.x == 0.0f && n.y == 0.0f)
        return;
    MathVec2 h{-fy, fx};
    MathVec2NormalizeSelf(&h);
    MathVec3NormalizeSelf(&n);
    // The columns are h, n and their cross h x n. A forward of (0, 0.6, -0.8) gives h = (-1, 0)
    // and n = (0, -0.6, 0.8), so local z goes to (0, 0.8, 0.6).
    const float facing[3][4] = {
        {h.x, n.x, h.y * n.z, 0.0f},
        {h.y, n.y, -h.x * n.z, 0.0f},
        {0.0f, n.z, h.x * n.y - h.y * n.x, 0.0f},
    };
    const float upright[3][4] = {
        {h.x, -h.y, 0.0f, 0.0f},
        {h.y, h.x, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
    };
    std::memcpy(view.facing, facing, sizeof(facing));
    std::memcpy(view.upright, upright, sizeof(upright));
}

void ModelViewPush() {
    ASSERTMSG(s_viewCount != 0, "view");
    ASSERTMSG(s_viewCount + 1 < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
    // The copy matters when the next ModelViewSet looks straight up or down: the rotations it
    // keeps are then those of the view below.
    s_views[s_viewCount] = s_views[s_viewCount - 1];
    ++s_viewCount;
}

void ModelViewPop() {
    ASSERTMSG(s_viewCount > 1, "s_modelView.Count()");
    --s_viewCount;
}

const ModelView* ModelViewCurrent() {
    ASSERTMSG(s_viewCount != 0, "view");
    // The pointer goes into the stack itself: a later ModelViewSet on this view changes what it
    // shows.
    return &s_views[s_viewCount - 1];
}

u32 ModelViewCount() {
    return s_viewCount;
}

void ModelSuppressImpostors(bool enable) {
    s_suppressImpostors += enable ? 1 : -1;
}

void ModelForceFullTexDetail(bool enable) {
    s_fullDetail += enable ? 1 : -1;
}

i32 ModelImpostorSuppressCount() {
    return s_suppressImpostors;
}

i32 ModelFullDetailCount() {
    return s_fullDetail;
}

void ModelViewReset() {
    std::memset(s_views, 0, sizeof(s_views));
    s_viewCount = 1;
    s_suppressImpostors = 0;
    s_fullDetail = 0;
}
