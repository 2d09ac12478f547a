// Target cycling: the nearest view ahead of the focus, the next and previous ones on the list of
// views visited, and the next one to the right or left on screen.
#include <cmath>

#include "Engine/Gr/GrTrans.h"
#include "Kx/AgentView/AvInt.h"
#include "Kx/AgentView/AvManager.h"

using IAgentView::CAgentView;
using IAgentView::Mgr;

namespace {

constexpr f32 PI = 3.1415927f;
constexpr f32 TWO_PI = 6.2831855f;
constexpr f32 ANGLE_WEIGHT = 3.1830988f;
constexpr f32 PENALTY_WEIGHT = 750.0f;
constexpr f32 SCORE_LIMIT = 4500.0f;

f32 Turn(f32 angle) {
    angle = std::fmod(angle, TWO_PI);
    return angle < 0 ? angle + TWO_PI : angle;
}

// The cycle's score of a view from the focus stored at the last step; false when the view does
// not answer the mask or scores above the limit.
bool Score(CAgentView* view, f32* score) {
    const IAgentView::ManagerState& m = Mgr();
    u32 penalty = 0;
    if (!view->QueryMask(m.cycleMask, &penalty))
        return false;
    const f32 dx = view->m_position[0] - m.cycleFocus[0], dy = view->m_position[1] - m.cycleFocus[1];
    f32 angle = Turn(m.cycleFacing - Turn(std::atan2(dy, dx)));
    if (angle > PI)
        angle = TWO_PI - angle;
    *score = angle * ANGLE_WEIGHT + std::sqrt(dx * dx + dy * dy) + (f32)penalty * PENALTY_WEIGHT;
    return *score <= SCORE_LIMIT;
}

bool Scores(CAgentView* view) {
    f32 score;
    return Score(view, &score);
}

// A step's common part: a new mask restarts the cycle; the focus view's place and facing are
// taken. False without a focus view.
bool Begin(u32 mask) {
    IAgentView::ManagerState& m = Mgr();
    if (mask != m.cycleMask) {
        m.cycleCurrent = nullptr;
        m.cycleList.UnlinkAll();
        m.cycleMask = mask;
    }
    const CAgentView* focus = ManagerFindAgent(m.focusAgent);
    if (!focus)
        return false;
    m.cycleFocus[0] = focus->m_position[0];
    m.cycleFocus[1] = focus->m_position[1];
    m.cycleFacing = Turn(std::atan2(focus->m_direction[1], focus->m_direction[0]));
    return true;
}

CAgentView* MakeCurrent(CAgentView* view) {
    Mgr().cycleCurrent = view;
    return view;
}

// The first entry from `from` on (forward or backward) that still scores; the others are
// dropped from the list on the way.
CAgentView* Walk(CAgentView* from, bool forward) {
    TList<CAgentView>& list = Mgr().cycleList;
    for (CAgentView* view = from; view;) {
        CAgentView* next = forward ? list.Next(view) : list.Prev(view);
        if (Scores(view))
            return view;
        list.Unlink(view);
        view = next;
    }
    return nullptr;
}

// The view off the list with the smallest (or largest) score; of equal scores the later one.
CAgentView* BestOffList(bool smallest) {
    CAgentView* best = nullptr;
    f32 bestScore = 0;
    AvManagerForEachView([&](CAgentView* view) {
        f32 score;
        if (view->m_selectLink.IsLinked() || !Score(view, &score))
            return;
        if (!best || (smallest ? score <= bestScore : score >= bestScore)) {
            best = view;
            bestScore = score;
        }
    });
    return best;
}

// The screen position of a view: false when it lies behind the camera.
bool ScreenOf(const CAgentView* view, f32* x, f32* y) {
    GrVec3 p{view->m_position[0], view->m_position[1], view->m_position[2]};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
    f32 clip[1][4] = {{p.x, p.y, p.z, 1}};
    GrTransformProjectPoints(1, clip);
    if (!(clip[0][3] > 0))
        return false;
    *x = clip[0][0] / clip[0][3];
    *y = clip[0][1] / clip[0][3];
    return true;
}

CAgentView* CycleSideways(u32 mask, f32 side) {
    if (!Begin(mask))
        return nullptr;
    IAgentView::ManagerState& m = Mgr();
    CAgentView* current = m.cycleCurrent;
    f32 reference = 0, y = 0;
    if (current && !ScreenOf(current, &reference, &y))
        reference = 0;
    CAgentView* beyond = nullptr;
    f32 beyondX = side;
    CAgentView* wrap = nullptr;
    f32 wrapX = side;
    AvManagerForEachView([&](CAgentView* view) {
        f32 x;
        if (view == current || !Scores(view) || !ScreenOf(view, &x, &y) || x < -1 || x > 1 || y < -1 || y > 1)
            return;
        if (side * (x - reference) > 0) {
            if (side * (x - beyondX) < 0) {
                beyond = view;
                beyondX = x;
            }
        } else if (-side * (x - wrapX) > 0) {
            wrap = view;
            wrapX = x;
        }
    });
    CAgentView* result = beyond ? beyond : wrap;
    if (!result)
        return current;
    m.cycleList.Unlink(result);
    m.cycleList.LinkTail(result);
    return MakeCurrent(result);
}

}  // namespace

namespace IAgentView {

void CycleForget(CAgentView* view) {
    ManagerState& m = Mgr();
    if (view == m.cycleCurrent) {
        CAgentView* next = m.cycleList.Next(view);
        while (next && !Scores(next))
            next = m.cycleList.Next(next);
        CAgentView* previous = next ? nullptr : m.cycleList.Prev(view);
        while (previous && !Scores(previous))
            previous = m.cycleList.Prev(previous);
        m.cycleCurrent = next ? next : previous;
    }
    m.cycleList.Unlink(view);
}

}  // namespace IAgentView

CAgentView* AvCycleNearest(u32 mask) {
    IAgentView::ManagerState& m = Mgr();
    m.cycleCurrent = nullptr;
    m.cycleList.UnlinkAll();
    m.cycleMask = mask;
    if (!Begin(mask))
        return nullptr;
    CAgentView* best = nullptr;
    f32 bestScore = SCORE_LIMIT;
    AvManagerForEachView([&](CAgentView* view) {
        f32 score;
        if (Score(view, &score) && score < bestScore) {
            best = view;
            bestScore = score;
        }
    });
    if (!best)
        return nullptr;
    m.cycleList.LinkTail(best);
    return MakeCurrent(best);
}

CAgentView* AvCycleNext(u32 mask) {
    if (!Begin(mask))
        return nullptr;
    IAgentView::ManagerState& m = Mgr();
    CAgentView* from = m.cycleCurrent ? m.cycleList.Next(m.cycleCurrent) : m.cycleList.Head();
    if (CAgentView* view = Walk(from, true))
        return MakeCurrent(view);
    if (CAgentView* view = BestOffList(true)) {
        m.cycleList.LinkTail(view);
        return MakeCurrent(view);
    }
    if (CAgentView* view = Walk(m.cycleList.Head(), true)) {
        m.cycleList.Unlink(view);
        m.cycleList.LinkTail(view);
        return MakeCurrent(view);
    }
    return MakeCurrent(nullptr);
}

CAgentView* AvCyclePrevious(u32 mask) {
    if (!Begin(mask))
        return nullptr;
    IAgentView::ManagerState& m = Mgr();
    CAgentView* from = m.cycleCurrent ? m.cycleList.Prev(m.cycleCurrent) : m.cycleList.Tail();
    if (CAgentView* view = Walk(from, false))
        return MakeCurrent(view);
    if (CAgentView* view = BestOffList(false)) {
        m.cycleList.LinkHead(view);
        return MakeCurrent(view);
    }
    return MakeCurrent(Walk(m.cycleList.Tail(), false));
}

CAgentView* AvCycleRight(u32 mask) {
    return CycleSideways(mask, 1);
}

CAgentView* AvCycleLeft(u32 mask) {
    return CycleSideways(mask, -1);
}

void AvCycleReset() {
    IAgentView::ManagerState& m = Mgr();
    m.cycleCurrent = nullptr;
    m.cycleMask = 0;
    m.cycleList.UnlinkAll();
}
