// Mouse picking: the view under a screen point, with the hover flags of the views the ray
// passes through.
#include <cmath>

#include "Engine/Gr/GrTrans.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvManager.h"

using IAgentView::CAgentView;
using IAgentView::Mgr;

namespace {

constexpr f32 PICK_LENGTH = 5000.0f;
constexpr f32 NEAR_LIMIT_SHARE = 0.9f;
constexpr f32 NEAR_LIMIT_NO_FOCUS = 500.0f;
constexpr f32 MODEL_NEAR_LIMIT = 20.0f;
constexpr f32 PENALTY_DISTANCE = 200.0f;
// Wider than HOVER_SLACK, so a view already hovered keeps its flag a little outside the edge that
// gave it, and does not flicker there.
constexpr f32 HOVER_KEEP_SLACK = 0.125f;
constexpr f32 HOVER_SLACK = 0.025f;

}  // namespace

// Makes a ray from the screen point, refreshes the hover flags, then returns the nearest view by
// its pick test or, failing that, by its rendered models. Null when nothing is hit or the two
// unprojected points coincide.
CAgentView* AvManagerPick(u32 mask, const f32 screenPoint[2]) {
    IAgentView::ManagerState& m = Mgr();
    GrVec3 nearPoint, farPoint;
    GrTransformUnprojectRayPoint(&nearPoint, screenPoint[0], screenPoint[1], false);
    GrTransformUnprojectRayPoint(&farPoint, screenPoint[0], screenPoint[1], true);
    const f32 origin[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
    f32 dir[3] = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const f32 len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (!(len > 0))
        return nullptr;
    for (f32& c : dir)
        c /= len;

    f32 length = PICK_LENGTH;
    // Terrain shortens the ray, so views behind a hill are neither picked nor newly hovered.
    AvProcs().mapIntersectTerrain(origin, dir, &length);
    f32 nearLimit = NEAR_LIMIT_NO_FOCUS;
    if (const CAgentView* focus = ManagerFindAgent(m.focusAgent)) {
        const f32 dx = focus->m_position[0] - origin[0], dy = focus->m_position[1] - origin[1],
                  dz = focus->m_position[2] - origin[2];
        // Hits nearer than this are ignored, which keeps things between the camera and the focus
        // agent out of the way: with the focus 1,000 units off, a hit must lie beyond 900.
        nearLimit = NEAR_LIMIT_SHARE * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const bool active = AvManagerIsActive();
    const bool hover = active && !(m.flags & AV_MANAGER_FLAG_NO_HOVER);

    // Runs before the main pass, which skips views that are out of sight or fail the mask and so
    // would never clear their flags.
    for (CAgentView* view : m.hoverList) {
        u32 penalty;
        const bool keep = IAgentView::InVisibleCell(view) && view->QueryMask(mask, &penalty) && active &&
                          view->RayTestCylinder(origin, dir, length, HOVER_KEEP_SLACK);
        if (!keep)
            view->SetFlags(AV_FLAG_HOVER, false);
    }
    m.hoverList.Truncate(0);

    CAgentView* best = nullptr;
    f32 bestDistance = length;
    CAgentView* bestModel = nullptr;
    f32 bestModelDistance = length;
    AvManagerForEachView([&](CAgentView* view) {
        u32 penalty = 0;
        if (!IAgentView::InVisibleCell(view) || !view->QueryMask(mask, &penalty))
            return;
        if (hover) {
            if (view->m_flags & AV_FLAG_HOVER) {
                m.hoverList.Add(view);
            } else if (view->RayTestCylinder(origin, dir, length, HOVER_SLACK)) {
                m.hoverList.Add(view);
                view->SetFlags(AV_FLAG_HOVER, true);
            }
        }
        f32 hit = bestDistance;
        if (view->PickTest(origin, dir, &hit)) {
            // Each penalty step counts as 200 units: a hit at 1,000 with penalty 1 loses to one at
            // 1,100 with none. The cap at the ray length keeps a penalised hit eligible when
            // nothing better is found.
            const f32 candidate = std::fmin(hit + PENALTY_DISTANCE * (f32)penalty, length);
            if (candidate > nearLimit && candidate <= bestDistance) {
                bestDistance = candidate;
                best = view;
            }
        }
        // Once a pick test has succeeded the model result cannot be returned, so the costlier
        // model tests are skipped.
        if (best)
            return;
        f32 modelHit = length;
        bool any = false;
        for (u32 i = 0; i < view->m_renderCount; ++i) {
            const u32 index = view->m_renderFirst + i;
            // A view's recorded range may reach past the current render list; reading stops at its
            // end.
            if (index >= m.renderList.Count())
                break;
            f32 d = length;
            if (view->RayTestModel(m.renderList[index], origin, dir, &d)) {
                any = true;
                modelHit = std::fmin(modelHit, d);
            }
        }
        if (any) {
            const f32 candidate = std::fmin(modelHit + PENALTY_DISTANCE * (f32)penalty, length);
            if (candidate > MODEL_NEAR_LIMIT && candidate <= bestModelDistance) {
                bestModelDistance = candidate;
                bestModel = view;
            }
        }
    });
    return best ? best : bestModel;
}
