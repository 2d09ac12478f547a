// The floaters drawn as models: their motion curves (scale, opacity and height over the seconds
// since they started), the curves' evaluation, the start that sizes them by the text scale, the
// player's preference and the camera's distance, and the step of each rendered frame.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

// Points are {seconds since the start, value}, and x must not fall within a table, because
// AtSplineEval finds the segment by binary search. Update multiplies scales and heights by
// m_baseScale.
constexpr AtCurvePoint SCALE_POSITIVE[] = {{0, 0.757401f}};
constexpr AtCurvePoint SCALE_NOT_POSITIVE[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtCurvePoint SCALE_MODEL_TEXT[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
// The first opacity is just above 0 on purpose: Update destroys the frame once the opacity is
// exactly 0, so a table starting at 0 could end the floater on a step with no elapsed time.
constexpr AtCurvePoint OPACITY_POSITIVE[] = {{0, 0.001f},        {0.200865f, 0.37137f}, {0.424039f, 1},
                                             {0.837391f, 1},     {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtCurvePoint OPACITY_FADE_OUT[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtCurvePoint HEIGHT_RISE[] = {{0, 42.102146f}, {1.25f, 150}};
constexpr AtCurvePoint HEIGHT_MODEL_TEXT[] = {{0, 22.102146f}};

template <size_t N>
constexpr AtCurve Curve(const AtCurvePoint (&points)[N], bool smooth) {
    return {points, (u32)N, smooth};
}

f32 LastX(const AtCurve& c) {
    return c.count ? c.points[c.count - 1].x : 0;
}

// The closing 0 is the duration not yet worked out; AtSplineGet fills it at the first request.
AtSpline s_splines[AT_SPLINES] = {
    {Curve(SCALE_POSITIVE, true), Curve(OPACITY_POSITIVE, true), Curve(HEIGHT_RISE, false), 0},
    {Curve(SCALE_NOT_POSITIVE, true), Curve(OPACITY_FADE_OUT, true), Curve(HEIGHT_RISE, true), 0},
    {Curve(SCALE_MODEL_TEXT, false), Curve(OPACITY_FADE_OUT, false), Curve(HEIGHT_MODEL_TEXT, false), 0},
};

f32 Eval(const AtCurve& c, f32 x) {
    return AtSplineEval(c.points, c.count, x, c.smooth);
}

constexpr f32 FIRST_SCALE = 0.0025f;
constexpr u32 PREF_FLOATER_SIZE = 7;
constexpr f32 NEAR_BOOST = 1.1f, FAR_LOSS = 0.3f, FAR_DIST2 = 3000000, MIN_BASE_SCALE = 0.5f;
constexpr f32 GAP = 10;
constexpr u32 MODEL_LAYER = 8;

}  // namespace

f32 AtSplineEval(const AtCurvePoint* p, u32 count, f32 x, bool smooth) {
    if (!count)
        return 0;
    // Finds the first point at or after x. Past the last point or up to the first one, the end
    // value holds. HEIGHT_RISE at 0.625 s gives k = 1, i = 0 and t = 0.5, so about 96.05.
    const u32 k = (u32)(std::lower_bound(p, p + count, x, [](const AtCurvePoint& a, f32 v) { return a.x < v; }) - p);
    if (k == count || count == 1)
        return p[count - 1].y;
    if (k == 0)
        return p[0].y;
    const u32 i = k - 1;
    const f32 span = p[i + 1].x - p[i].x;
    const f32 t = span != 0 ? (x - p[i].x) / span : 0;
    if (!smooth)
        return p[i].y + t * (p[i + 1].y - p[i].y);
    // A Catmull-Rom segment: t = 0 gives y1 and t = 1 gives y2, with the end point repeated where
    // there is no outer neighbour. It can overshoot its points: halfway between the two opacities
    // of 1 it gives about 1.079, hence the clamps in Update.
    const f32 y0 = p[i == 0 ? 0 : i - 1].y, y1 = p[i].y, y2 = p[i + 1].y, y3 = p[i + 2 < count ? i + 2 : i + 1].y;
    return 0.5f * (2 * y1 + (y2 - y0) * t + (2 * y0 - 5 * y1 + 4 * y2 - y3) * t * t +
                   (3 * y1 - y0 - 3 * y2 + y3) * t * t * t);
}

const AtSpline& AtSplineGet(u32 spline) {
    ASSERTMSG(spline < AT_SPLINES, "m_spline < FLOATER_SPLINES");
    AtSpline& s = s_splines[spline];
    // The longest of the three curves counts: for the first row 0, 1.25 and 1.25 give 1.25
    // seconds.
    if (s.duration == 0)
        s.duration = std::max({LastX(s.scale), LastX(s.opacity), LastX(s.height)});
    return s;
}

CAtModelFloat::~CAtModelFloat() {
    HandleCloseSafe(m_model);
}

void CAtModelFloat::Place() {
    if (!Project())
        return;
    PlaceBox(m_modelWidth * m_baseScale, m_modelHeight * m_baseScale);
}

// The size leaves out the scale curve, so the layout stays steady while the model grows or shrinks
// inside it.
void CAtModelFloat::Measure(f32 size[2]) {
    size[0] = m_modelWidth * m_baseScale;
    size[1] = m_modelHeight * m_baseScale;
}

void CAtModelFloat::SetModelScale(f32 scale) {
    if (!m_model)
        return;
    // Centred in the frame, standing on its foot.
    const f32 rows[3][4] = {{scale, 0, 0, m_modelWidth * m_baseScale / 2}, {0, scale, 0, 0}, {0, 0, scale, 0}};
    CGrMatrix m;
    m.SetRows(rows);
    GrModelSetTransforms(m_model, 0, 1, &m);
}

void CAtModelFloat::Start() {
    SetModelScale(FIRST_SCALE);
    f32 base = std::min(1 / FrameGetTextScale(), 1.0f);
    // The preference maps 0 to 0.7, 50 to 1.1 and 100 to 1.5.
    base *= 0.7f + 0.8f * (f32)PrefGetValue(PREF_FLOATER_SIZE) / 100;
    GmWorld& world = GmWorldGet();
    if (world.AgentValid(m_agent)) {
        f32 eye[3], target[3], fov, at[3];
        GmCamGetView(eye, target, &fov);
        world.AgentPosition(m_agent, at);
        const f32 dx = at[0] - eye[0], dy = at[1] - eye[1], dz = at[2] - eye[2];
        // Uses the squared distance, so no root is needed: 1.1 at the eye, 1.0 at 1000 units. Far
        // enough away it turns negative, which the minimum below catches.
        base *= NEAR_BOOST - FAR_LOSS * (dx * dx + dy * dy + dz * dz) / FAR_DIST2;
    }
    m_baseScale = std::max(base, MIN_BASE_SCALE);
    m_flags |= AT_FLAG_ABOVE_75;
    // Needs m_baseScale, which sets the size of the box.
    Place();
    FrameMove(m_frameId, m_origin);
    const CAtFloat* first = AtFloatListHead();
    if (AtFloatListCount() == 1 && first->m_rect.x0 == 0 && first->m_rect.y0 == 0 && first->m_rect.x1 == 0 &&
        first->m_rect.y1 == 0) {
        // The only other floater was never on screen: no rectangle to step off, so step by a width.
        const f32 d = m_modelWidth * m_baseScale + GAP;
        m_offset.x += d;
        m_rect.x0 += d;
        m_rect.x1 += d;
        m_origin.x += d;
    } else if (AtFloatListCount()) {
        SideStep(GAP);
    }
    // Taken after the side step, so that Update adds the height to the final starting offset.
    m_baseOffset = m_offset;
    HideUntilPlaced();
    FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER);
    // Joins only after the list was examined above, so the floater is not compared with itself.
    Join();
    FrameEnable(m_frameId, false);
}

void CAtModelFloat::Update(f32 seconds) {
    if (!m_model)
        return;
    const AtSpline& s = AtSplineGet(m_spline);
    m_elapsed += seconds;
    if (s.duration < m_elapsed) {
        // Destroying the frame can delete this object through the frame procedure, so no member
        // may be touched afterwards.
        FrameDestroy(m_frameId);
        return;
    }
    const f32 scale = std::max(Eval(s.scale, m_elapsed) * m_baseScale, 0.0f);
    m_opacity = std::clamp(Eval(s.opacity, m_elapsed), 0.0f, 1.0f);
    m_offset.y = m_baseOffset.y + Eval(s.height, m_elapsed) * m_baseScale;
    if (m_opacity == 0 || scale == 0) {
        FrameDestroy(m_frameId);
        return;
    }
    FrameSetOpacity(m_frameId, m_opacity);
    SetModelScale(scale);
    // Must follow the new m_offset.y, so that the frame moves to this step's position.
    Place();
    FrameMove(m_frameId, m_origin);
}

void CAtModelFloat::Paint(const FramePaintedMsg& p) {
    if (m_model && (p.layerMask & (1u << MODEL_LAYER)))
        FrameAddModels(m_frameId, 1, &m_model, MODEL_LAYER);
}
