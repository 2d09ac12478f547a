// The animated selection band on the test clock: its speed by the frame's style, the band's
// texture moved back by the distance run (one round wraps to the start), the model scaled to the
// frame's rectangle in the top layer, and the unit geometry (u in quarters round the rectangle,
// the band's width by style).
#include <cmath>
#include <vector>

#include "Engine/Gr/GrModel.h"
#include "Kx/Ui/Controls/UiCtlAnimSelection.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace {

class UiCtlAnimSelectionTest : public CtlTest::DrawFixture {
protected:
    // A frame of 200 x 50 at (100, 100) wearing the band.
    FrameId Selected(u32 style) {
        const FrameId f = FrameCreate(root, style, 1, FrameTest::Proc, 0, nullptr);
        FrameSetRect(f, {100, 100}, {200, 50});
        FrameAddClass(f, UiCtlAnimSelectionProc, 0);
        Pass();
        return f;
    }
    static HGrModel Band(FrameId f) {
        const std::vector<HGrModel> models = CtlTest::LayerModels(f, UI_CTL_ANIM_SELECTION_LAYER);
        return models.size() == 1 ? models[0] : nullptr;
    }
    // The band texture's shift along the rectangle (u).
    static float Shift(FrameId f) {
        u32 n = 0;
        const CGrMatrix* t = nullptr;
        GrModelGetTextureTransforms(GrModelFromHandle(Band(f)), &n, &t);
        return n ? t[0].m[0][3] : NAN;
    }
    // Timer periods of the test clock.
    void Ticks(u32 count) {
        for (u32 i = 0; i < count; ++i)
            FrameTimersAdvance(UI_CTL_ANIM_SELECTION_PERIOD);
        Pass();
    }
};

TEST_F(UiCtlAnimSelectionTest, TheBandRunsAtTheSpeedOfItsStyle) {
    struct Case {
        u32 style;
        u32 ticks;
        float shift;  // minus the rounds run, past whole ones
    } cases[] = {
        {0, 60, -0.5f * 60 * UI_CTL_ANIM_SELECTION_PERIOD},
        {UI_CTL_ANIM_SELECTION_STYLE_SLOW, 60, -0.2f * 60 * UI_CTL_ANIM_SELECTION_PERIOD},
        // Past one round the band starts again: 150 periods run 1.2495 rounds.
        {0, 150, -(0.5f * 150 * UI_CTL_ANIM_SELECTION_PERIOD - 1)},
    };
    for (const Case& c : cases) {
        const FrameId f = Selected(c.style);
        ASSERT_TRUE(Band(f)) << c.style;
        Ticks(c.ticks);
        EXPECT_NEAR(Shift(f), c.shift, 1e-4f) << c.style << " " << c.ticks;
        FrameDestroy(f);
    }
}

// The unit model is laid over the frame: (0, 0) on its bottom left, (1, 1) on its top right
// (frame-local units).
TEST_F(UiCtlAnimSelectionTest, TheBandCoversTheFrame) {
    const FrameId f = Selected(0);
    CGrMatrix world;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(Band(f)), 0, &world));
    EXPECT_EQ((std::vector<float>{world.m[0][0], world.m[0][1], world.m[0][3], world.m[1][0], world.m[1][1],
                                  world.m[1][3]}),
              (std::vector<float>{200, 0, 0, 0, 50, 0}));
    FrameDestroy(f);
}

// Five stations round the rectangle from the bottom left (the first again at the end) at u 0,
// 1/4, 1/2, 3/4, 1; the outer strip runs from the edge to the band's middle, the inner from
// there to its inner edge.
TEST_F(UiCtlAnimSelectionTest, TheBandsGeometry) {
    struct Case {
        u32 vertex;
        float x, y, u, v;
    } cases[] = {
        {0, 0, 0, 0, 0},               // the bottom left corner, on the edge
        {1, 0.065f, 0.065f, 0, 0.5f},  // and on the band's middle line
        {3, 0.935f, 0.065f, 0.25f, 0.5f},
        {4, 1, 1, 0.5f, 0},            // the top right corner
        {6, 0, 1, 0.75f, 0},
        {9, 0.065f, 0.065f, 1, 0.5f},  // round again at the bottom left
        {10, 0.065f, 0.065f, 0, 0.5f}, // the inner strip
        {11, 0.13f, 0.13f, 0, 1},
        {15, 0.87f, 0.87f, 0.5f, 1},
        {19, 0.13f, 0.13f, 1, 1},
    };
    UiCtlAnimSelectionVertex v[UI_CTL_ANIM_SELECTION_VERTICES];
    u16 indices[UI_CTL_ANIM_SELECTION_INDICES];
    UiCtlAnimSelectionGeometry(UI_CTL_ANIM_SELECTION_NORMAL.width, v, indices);
    for (const Case& c : cases) {
        const UiCtlAnimSelectionVertex& p = v[c.vertex];
        EXPECT_NEAR(p.x, c.x, 1e-6f) << c.vertex;
        EXPECT_NEAR(p.y, c.y, 1e-6f) << c.vertex;
        EXPECT_NEAR(p.u, c.u, 1e-6f) << c.vertex;
        EXPECT_NEAR(p.v, c.v, 1e-6f) << c.vertex;
    }
    // Eight triangles a strip, each within its strip.
    for (u32 i = 0; i < UI_CTL_ANIM_SELECTION_INDICES; ++i)
        EXPECT_EQ(indices[i] / 10, i / 24) << i;
}

}  // namespace
