// The body-scale page: the slider stretched between the two screen heights the pregame scene
// answers (message 73), hidden while the scene has none, and a slider value of -8 stored in the
// word as its four bits 8 and read back as -8.
#include <gtest/gtest.h>

#include <optional>

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Tests/Support/UiWindowFixture.h"

namespace CrBodyScaleTests {

namespace {

float s_span[2] = {0, 0};

i32 SceneProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == 73) {
        auto* out = reinterpret_cast<float*>(lparam);
        out[0] = s_span[0];
        out[1] = s_span[1];
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CrBodyScalePage : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        PrefLoad();
        s_span[0] = s_span[1] = 0;
        m_view = FrameCreate(Root(), 0, 1, SceneProc, 0, nullptr);
        m_ctx.emplace(m_view);
        m_ctx->SetPvp(false);
        m_page = FrameCreate(Root(), 0, 2, CrBodyScaleProc, (uintptr_t)&*m_ctx, u"BodyScale");
    }
    void TearDown() override {
        FrameDestroy(m_page);
        m_ctx.reset();
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    FrameId Slider() const { return FrameGetChild(m_page, 1); }
    static void Render() {
        const float frame = 1.0f / 60;
        FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&frame, 0);
    }

    FrameId m_view = 0, m_page = 0;
    std::optional<CrContext> m_ctx;
};

}  // namespace

TEST_F(CrBodyScalePage, TheSliderStandsBetweenTheScenesTwoHeights) {
    s_span[0] = -0.5f;
    s_span[1] = 0.5f;
    Render();
    const FrameVec2 root = FrameGetRootSize();
    const float ya = 0.25f * root.y, yb = 0.75f * root.y;
    FramePlacement p{};
    FrameGetPosition(Slider(), &p);
    EXPECT_FLOAT_EQ(p.x1, 0);
    EXPECT_FLOAT_EQ(p.y1, ya - 48);
    EXPECT_FLOAT_EQ(p.x2 - p.x1, root.x / 2);
    EXPECT_FLOAT_EQ(p.y2 - p.y1, yb - ya + 32);
    FrameGetPosition(FrameGetChild(m_page, 2), &p);
    EXPECT_FLOAT_EQ(p.x1, root.x / 2 - 32);
    EXPECT_FLOAT_EQ(p.y1, ya - 32);
    EXPECT_FLOAT_EQ(p.y2 - p.y1, yb - ya);
    // A change under a tenth of the top height keeps the slider where it is.
    s_span[1] = 0.52f;
    Render();
    FrameGetPosition(Slider(), &p);
    EXPECT_FLOAT_EQ(p.y2 - p.y1, yb - ya + 32);
}

TEST_F(CrBodyScalePage, MinusEightIsStoredAsItsFourBits) {
    const struct {
        i32 value;
        u32 bits;
    } rows[] = {{-8, 8}, {-1, 15}, {0, 0}, {7, 7}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        FrameMsgNotify(FrameFromId(Slider()), CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)(intptr_t)row.value, 0);
        EXPECT_EQ(CrWordGet(m_ctx->Appearance(), CR_PROP_BODY_SCALE), row.bits);
        EXPECT_EQ(CrBodyScale(m_ctx->Appearance()), row.value);
        i32 shown = 99;
        FrameSendMessage(Slider(), CTL_SLIDER_MSG_GET_VALUE, 0, (uintptr_t)&shown);
        EXPECT_EQ(shown, row.value) << "the slider follows the word";
    }
}

}  // namespace CrBodyScaleTests
