// Mouse picking through the camera's transforms: the near limit around the focus, the penalty,
// the terrain along the ray, the hover flags' two slacks, a vertical ray, and random scenes
// against a reference in double precision.
#include <cmath>
#include <random>

#include "Engine/Gr/GrTrans.h"
#include "Kx/AgentView/AvUtil.h"
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvPickTests {

namespace {

using namespace AvTest;

constexpr f32 DEPTH = 20000;

class AvPicking : public AvFixture {
protected:
    // The camera's transforms and the views' camera at the eye, looking at the target.
    void Look(const f32 eye[3], const f32 target[3], const GrVec3& up = {0, 0, -1}) {
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, DEPTH, 4.0f / 3.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, up);
        AvSetCamera(eye, target);
        Gather();
    }
    // Looking along +y at mid-body height from y = 0 on the line x = 1000.
    void LookAlongY() {
        const f32 eye[3] = {1000, 0, -40}, target[3] = {1000, 100, -40};
        Look(eye, target);
    }
    u32 PickAt(f32 x = 0, f32 y = 0, u32 mask = AV_TYPE_GADGET) {
        const f32 point[2] = {x, y};
        return AvPick(mask, point);
    }
};

TEST_F(AvPicking, TheFocusBodyInsideTheNearLimitIsIgnored) {
    struct Case {
        const char* name;
        f32 focusY;  // 0: no focus view
        u32 picked;
    } cases[] = {
        {"no focus: 500 units are too near", 0, 12},
        {"the focus just ahead", 300, 12},
        {"the focus far enough", 800, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View(11, 1000, c.focusY ? c.focusY : 300);
        View(12, 1000, 1500);
        AvManagerSetFocusAgent(c.focusY ? 11 : 0);
        LookAlongY();
        EXPECT_EQ(PickAt(), c.picked);
        AvManagerRemoveView(ManagerFindAgent(11));
        AvManagerRemoveView(ManagerFindAgent(12));
        AgentClearAll(1);
    }
}

TEST_F(AvPicking, PenaltiesAndTheTerrainLengthenAndShortenTheRay) {
    struct Case {
        const char* name;
        u32 nearPenalty, farPenalty;
        f32 farY;
        u32 picked;
    } cases[] = {
        {"nearer wins", 0, 0, 1100, 11},
        {"200 a penalty point: the farther wins", 1, 0, 1100, 12},
        {"the farther is more than 200 beyond", 1, 0, 1210, 11},
        {"both penalised", 1, 1, 1100, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View(11, 1000, 1000, AV_TYPE_GADGET, 30, 80, c.nearPenalty);
        View(12, 1000, c.farY, AV_TYPE_GADGET, 30, 80, c.farPenalty);
        LookAlongY();
        EXPECT_EQ(PickAt(), c.picked);
        AvManagerRemoveView(ManagerFindAgent(11));
        AvManagerRemoveView(ManagerFindAgent(12));
        AgentClearAll(1);
    }
    // Ground rising across the ray (z = 100 - 0.15 y) meets it at y 933: no view beyond.
    TestSupport::MapFakeSetSlope(100, 0, -0.15f);
    View(11, 1000, 1500);
    LookAlongY();
    EXPECT_EQ(PickAt(), 0u);
    View(12, 1000, 800);
    Gather();
    EXPECT_EQ(PickAt(), 12u);
}

TEST_F(AvPicking, HoverTakesANarrowSlackAndKeepsAWideOne) {
    AvTestView* v = View(11, 1000, 1000);
    AvTestView* other = View(12, 2500, 2500);
    LookAlongY();
    struct Step {
        f32 offset;  // the view's distance from the ray, sideways, about 980 units along it
        bool hover;
    } steps[] = {
        {60, false},   // beyond 30 + 0.025 x 980
        {50, true},    // within it
        {140, true},   // kept within 30 + 0.125 x 980
        {160, false},  // beyond that: dropped
        {0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        v->m_position[0] = 1000 + s.offset;
        PickAt();
        EXPECT_EQ((v->m_flags & AV_FLAG_HOVER) != 0, s.hover);
        EXPECT_FALSE(other->m_flags & AV_FLAG_HOVER);
    }
    // Without hover picking no view gains the flag; a suspended manager drops them.
    AvManagerSetFlags(AV_MANAGER_FLAG_NO_HOVER);
    v->m_position[0] = 1000 + 160;
    PickAt();
    v->m_position[0] = 1000;
    PickAt();
    EXPECT_FALSE(v->m_flags & AV_FLAG_HOVER);
    AvManagerClearFlags(AV_MANAGER_FLAG_NO_HOVER);
    PickAt();
    EXPECT_TRUE(v->m_flags & AV_FLAG_HOVER);
    AvManagerSuspend();
    PickAt();
    EXPECT_FALSE(v->m_flags & AV_FLAG_HOVER);
    AvManagerResume();
    // A removed view leaves the hover list.
    v->m_position[0] = 1000;
    PickAt();
    ASSERT_TRUE(v->m_flags & AV_FLAG_HOVER);
    AvManagerRemoveView(v);
    PickAt();
}

TEST_F(AvPicking, AVerticalRayPicksTheViewBelow) {
    View(11, 2000, 2000);
    View(12, 2200, 2000);
    const f32 eye[3] = {2000, 2000, -3000}, target[3] = {2000, 2000, 0};
    Look(eye, target, {0, 1, 0});
    EXPECT_EQ(PickAt(), 11u);
    // Straight down on the cylinder's axis: both tests take the vertical line.
    IAgentView::CAgentView* v = ManagerFindAgent(11);
    const f32 origin[3] = {2000, 2000, -3000}, down[3] = {0, 0, 1};
    EXPECT_TRUE(v->RayTestCylinder(origin, down, 5000, 0));
    f32 d = 5000;
    EXPECT_TRUE(v->PickTest(origin, down, &d));
    EXPECT_NEAR(d, 3000 - 80 - 1, 1e-3);  // the top of the cylinder, which stands a unit above the ground
    const f32 beside[3] = {2040, 2000, -3000};
    EXPECT_FALSE(v->RayTestCylinder(beside, down, 5000, 0));
    EXPECT_TRUE(v->RayTestCylinder(beside, down, 5000, 0.01f));  // 30 + 0.01 x 2919 > 40
    const f32 up[3] = {0, 0, -1};
    EXPECT_FALSE(v->RayTestCylinder(origin, up, 5000, 0));
}

// The pick of a scene in double precision from the same ray: the cylinders' crossings, the
// penalty, the near limit and the ground.
struct RefView {
    u32 id;
    double x, y, z, r, h;
    u32 penalty;
};

// The nearer crossing of the ray with the cylinder within length, as AvUtilRayCylinder takes it.
bool RefCross(const RefView& v, const double o[3], const double d[3], double length, double* t) {
    const double ex = o[0] - v.x, ey = o[1] - v.y;
    const double a = d[0] * d[0] + d[1] * d[1];
    const double b = 2 * (d[0] * ex + d[1] * ey);
    const double c = ex * ex + ey * ey - v.r * v.r;
    const double disc = b * b - 4 * a * c;
    if (a == 0 || disc < 0)
        return false;
    const double t1 = (-b - std::sqrt(disc)) / (2 * a), t2 = (-b + std::sqrt(disc)) / (2 * a);
    if (t1 > length && t2 > length)
        return false;
    const double z1 = o[2] + t1 * d[2], z2 = o[2] + t2 * d[2];
    const double top = v.z - v.h, bottom = v.z;
    if ((z1 < top && z2 < top) || (z1 > bottom && z2 > bottom))
        return false;
    *t = t1;
    return true;
}

TEST_F(AvPicking, RandomScenesPickAsTheReferenceDoes) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> unit(0, 1);
    u32 compared = 0;
    for (u32 scene = 0; scene < 40; ++scene) {
        std::vector<RefView> views;
        for (u32 i = 0; i < 30; ++i) {
            // A view stands at z 0 until it moves or takes a model.
            RefView v{20 + i, 300 + 2700 * unit(rng), 300 + 2700 * unit(rng), 0, 10 + 60 * unit(rng),
                      20 + 150 * unit(rng), (u32)(rng() % 3)};
            View(v.id, (f32)v.x, (f32)v.y, AV_TYPE_GADGET, (f32)v.r, (f32)v.h, v.penalty);
            views.push_back(v);
        }
        const f32 eye[3] = {(f32)(-2000 + 400 * unit(rng)), (f32)(-2000 + 400 * unit(rng)), (f32)(-100 - 300 * unit(rng))};
        const f32 target[3] = {1500, 1500, 0};
        Look(eye, target);
        for (u32 k = 0; k < 25; ++k) {
            const f32 sx = (f32)(unit(rng) * 1.6 - 0.8), sy = (f32)(unit(rng) * 1.6 - 0.8);
            GrVec3 n, f;
            GrTransformUnprojectRayPoint(&n, sx, sy, false);
            GrTransformUnprojectRayPoint(&f, sx, sy, true);
            const double o[3] = {n.x, n.y, n.z};
            double d[3] = {(double)f.x - n.x, (double)f.y - n.y, (double)f.z - n.z};
            const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (double& c : d)
                c /= len;
            double length = 5000;
            if (d[2] > 0)
                length = std::min(length, -o[2] / d[2]);  // flat ground at z 0
            // In agent-id order, each view's own hit counts with its penalty.
            double best = length, second = 1e30;
            u32 bestId = 0;
            for (const RefView& v : views) {
                double t;
                if (!RefCross(v, o, d, best, &t))
                    continue;
                const double candidate = std::min(t + 200.0 * v.penalty, length);
                if (candidate > 500 && candidate <= best) {
                    second = best;
                    best = candidate;
                    bestId = v.id;
                } else if (candidate > 500) {
                    second = std::min(second, candidate);
                }
            }
            // Scenes whose two best candidates lie within rounding of each other are skipped.
            if (bestId && std::fabs(second - best) < 0.05)
                continue;
            ++compared;
            EXPECT_EQ(PickAt(sx, sy), bestId) << "scene " << scene << " point " << sx << ", " << sy;
        }
        for (const RefView& v : views)
            AvManagerRemoveView(ManagerFindAgent(v.id));
        AgentClearAll(1);
    }
    EXPECT_GT(compared, 900u);
}

}  // namespace

}  // namespace AvPickTests
