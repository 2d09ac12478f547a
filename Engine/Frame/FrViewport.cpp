// The two viewports a frame's layers are drawn in: the frame viewport (its parent's visible
// area, the whole interface for popups, overlays and the root) and the client viewport (the
// frame's own visible area). Each maps its pixel-snapped rectangle to -1..1 and places the
// frame's pixel-snapped origin at 0, 0.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrTrans.h"

namespace {

constexpr float VIEW_DEPTH = 1.0f;
constexpr float FOUR_THIRDS = 1.3333334f;

FrameRect RootRect() {
    const FrameGlobals& g = FrameG();
    return FrameRect{0, 0, g.rootWidth, g.rootHeight};
}

void Push(const CFrame* f, const FrameRect& area) {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    const FrameRect r = FrameSnapRectToPixel(area);
    // An empty area shows nothing: its viewport is never set, the identity stays.
    if (r.x1 > r.x0 && r.y1 > r.y0)
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{r.x0, r.y0, r.x1, r.y1}, VIEW_DEPTH);
    const FrameVec2 origin = FrameSnapPointToPixel(FrameVec2{f->rect.m_frame.x0, f->rect.m_frame.y0});
    GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{origin.x, origin.y, 0});
}

}  // namespace

FrameRect FrameFrameViewportRect(const CFrame* f) {
    if (!f->rel.m_parent || FrameIsPopupOrOverlay(f))
        return RootRect();
    return f->rel.m_parent->rect.m_visible;
}

FrameRect FrameClientViewportRect(const CFrame* f) {
    return f->rect.m_visible;
}

void FrameSetFrameViewportFrame(const CFrame* f) {
    Push(f, FrameFrameViewportRect(f));
}

void FrameSetClientViewportFrame(const CFrame* f) {
    Push(f, FrameClientViewportRect(f));
}

void FrameViewportPop() {
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION);
}

void FrameSetFrameViewport(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    FrameSetFrameViewportFrame(FrameFromId(frameId));
}

void FrameSetClientViewport(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    FrameSetClientViewportFrame(FrameFromId(frameId));
}

void FrameSetPerspective(FrameId frameId, float fov, float zFar, u32 flags) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(fov > 0.0f, "fov > 0.0f");
    ASSERTMSG(zFar > 0.0f, "zFar > 0.0f");
    const FrameRect v = FrameFromId(frameId)->rect.m_visible;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    const float w = v.x1 - v.x0, h = v.y1 - v.y0;
    if (w <= 0 || h <= 0)
        return;
    const float aspect = w / h;
    if (flags)
        fov = GrTransformConvertFov(fov, FOUR_THIRDS, GR_PERSPECTIVE_DIAGONAL, flags);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, zFar, aspect, flags);
}
