// Target cycling from the focus view: equal scores, the score limit, the list of views visited,
// a change of mask, removal of the current view, and the screen's right and left with wrapping.
#include "Engine/Gr/GrTrans.h"
#include "Kx/AgentView/AvInt.h"
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvCycleTests {

namespace {

using namespace AvTest;
using IAgentView::Mgr;

constexpr u32 MASK = AV_TYPE_GADGET;

class AvCycle : public AvFixture {
protected:
    // The focus: an item view at (1000, 1000) facing +x (items do not answer MASK).
    void Focus() {
        View(1, 1000, 1000, AV_TYPE_ITEM);
        AvManagerSetFocusAgent(1);
    }
    static u32 Id(IAgentView::CAgentView* view) { return view ? view->m_agentId : 0; }
};

TEST_F(AvCycle, EqualScoresAndTheLimit) {
    EXPECT_EQ(AvCycleNearest(MASK), nullptr);  // no focus view
    Focus();
    // Mirror images across the facing score alike: the nearest takes the lower id, a fresh
    // next the higher.
    View(11, 1100, 1100);
    View(12, 1100, 900);
    EXPECT_EQ(Id(AvCycleNearest(MASK)), 11u);
    AvCycleReset();
    EXPECT_EQ(Id(AvCycleNext(MASK)), 12u);
    AvCycleReset();
    EXPECT_EQ(Id(AvCyclePrevious(MASK)), 12u);
    AvManagerRemoveView(ManagerFindAgent(11));
    AvManagerRemoveView(ManagerFindAgent(12));

    // Straight ahead at 4,500 the score is exactly 4,500: next and previous take it, the
    // nearest needs less.
    View(13, 5500, 1000);
    EXPECT_EQ(AvCycleNearest(MASK), nullptr);
    EXPECT_EQ(Id(AvCycleNext(MASK)), 13u);
    AvCycleReset();
    EXPECT_EQ(Id(AvCyclePrevious(MASK)), 13u);
    // A penalty point counts 750 units.
    static_cast<AvTestView*>(ManagerFindAgent(13))->m_penalty = 1;
    AvCycleReset();
    EXPECT_EQ(AvCycleNext(MASK), nullptr);
}

TEST_F(AvCycle, NextAndPreviousWalkTheListOfViewsVisited) {
    Focus();
    // Scores (angle x 3.18 + distance): 11 ahead at 300, 12 at 600, 13 at 900.
    View(11, 1300, 1000);
    View(12, 1600, 1000);
    View(13, 1900, 1000);
    EXPECT_EQ(Id(AvCycleNearest(MASK)), 11u);
    EXPECT_EQ(Id(AvCycleNext(MASK)), 12u);
    EXPECT_EQ(Id(AvCycleNext(MASK)), 13u);
    // Every view visited: the walk starts again at the oldest, which goes to the end.
    EXPECT_EQ(Id(AvCycleNext(MASK)), 11u);
    EXPECT_EQ(Id(AvCyclePrevious(MASK)), 13u);
    EXPECT_EQ(Id(AvCyclePrevious(MASK)), 12u);
    // Previous from the oldest: the walk starts again at the newest.
    EXPECT_EQ(Id(AvCyclePrevious(MASK)), 11u);
    EXPECT_EQ(Id(AvCyclePrevious(MASK)), 13u);

    // Removing the current view makes the next entry that scores current, else the one before.
    EXPECT_EQ(Id(AvCycleNext(MASK)), 11u);  // the list is 12, 13, 11 since the wrap above
    AvManagerRemoveView(ManagerFindAgent(13));
    EXPECT_EQ(Id(Mgr().cycleCurrent), 11u);
    EXPECT_EQ(Id(AvCyclePrevious(MASK)), 12u);
    AvManagerRemoveView(ManagerFindAgent(12));
    EXPECT_EQ(Id(Mgr().cycleCurrent), 11u);
    AvManagerRemoveView(ManagerFindAgent(11));
    EXPECT_EQ(Mgr().cycleCurrent, nullptr);
}

TEST_F(AvCycle, AChangedMaskRestartsAndViewsThatStopScoringDrop) {
    Focus();
    AvTestView* a = View(11, 1300, 1000);
    AvTestView* b = View(12, 1600, 1000);
    EXPECT_EQ(Id(AvCycleNearest(MASK)), 11u);
    EXPECT_EQ(Id(AvCycleNext(MASK)), 12u);
    EXPECT_EQ(Mgr().cycleList.Count(), 2u);
    // Another mask forgets the list.
    EXPECT_EQ(Id(AvCycleNext(MASK | AV_TYPE_ITEM)), 1u);  // the focus answers items: score 0
    EXPECT_EQ(Mgr().cycleList.Count(), 1u);
    AvCycleReset();
    EXPECT_EQ(Id(AvCycleNearest(MASK)), 11u);
    EXPECT_EQ(Id(AvCycleNext(MASK)), 12u);
    // 11 stops answering the mask: the walk drops it.
    a->m_answers = 0;
    EXPECT_EQ(Id(AvCycleNext(MASK)), 12u);
    EXPECT_EQ(Mgr().cycleList.Count(), 1u);
    (void)b;
}

TEST_F(AvCycle, RightAndLeftFollowTheScreenAndWrap) {
    // The camera behind the focus looking along +y; views spread across the screen.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 20000, 4.0f / 3.0f, GR_PERSPECTIVE_VERTICAL);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {1000, 2000, -200}, {1000, 3000, 0}, {0, 0, -1});
    Agent(1, 1000, 2500, 0, 0, 1);
    TestSupport::AvTestViewAdd(1, AV_TYPE_ITEM, 30, 80);
    AvManagerSetFocusAgent(1);
    View(11, 700, 3500);   // one side of the screen's middle
    View(12, 1000, 3500);  // the middle
    View(13, 1300, 3500);  // the other side
    View(14, 1000, 1000);  // behind the camera: never a candidate
    f32 x[3];
    for (u32 i = 0; i < 3; ++i) {
        GrVec3 p{ManagerFindAgent(11 + i)->m_position[0], ManagerFindAgent(11 + i)->m_position[1], 0};
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
        f32 clip[1][4] = {{p.x, p.y, p.z, 1}};
        GrTransformProjectPoints(1, clip);
        x[i] = clip[0][0] / clip[0][3];
    }
    // Which way is right on this screen decides the order.
    const bool leftToRight = x[0] < x[2];
    const u32 leftmost = leftToRight ? 11 : 13, rightmost = leftToRight ? 13 : 11;
    // Without a current view the reference is the middle of the screen (0).
    EXPECT_EQ(Id(AvCycleRight(MASK)), rightmost);
    // Beyond the rightmost: wrap to the leftmost.
    EXPECT_EQ(Id(AvCycleRight(MASK)), leftmost);
    EXPECT_EQ(Id(AvCycleRight(MASK)), 12u);
    EXPECT_EQ(Id(AvCycleLeft(MASK)), leftmost);
    EXPECT_EQ(Id(AvCycleLeft(MASK)), rightmost);
    EXPECT_EQ(Mgr().cycleList.Tail()->m_agentId, rightmost);
    // Alone on screen, the current view stays.
    AvManagerRemoveView(ManagerFindAgent(11));
    AvManagerRemoveView(ManagerFindAgent(13));
    AvManagerRemoveView(ManagerFindAgent(12));
    EXPECT_EQ(AvCycleRight(MASK), nullptr);
}

}  // namespace

}  // namespace AvCycleTests
