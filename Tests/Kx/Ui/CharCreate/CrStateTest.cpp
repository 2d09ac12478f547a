// The creation window's state bar: the camera preset it turns the pregame scene to in each state
// (before the appearance state wide, after it the name view), a left click on a button jumping to
// its state with the click sound, and the current state's button wide with its label while the
// others are 32-unit squares.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Engine/Frame/FrameInt.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Support/UiWindowFixture.h"

namespace CrStateTests {

namespace {

std::vector<u32> s_presets, s_sounds;

i32 ViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == 81) {
        s_presets.push_back((u32)wparam);
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CrStateBar : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        PrefLoad();
        s_presets.clear();
        s_sounds.clear();
        m_gm.uiSoundPlay = [](u32 file) { s_sounds.push_back(file); };
        GmSetUiProcs(&m_gm);
        m_view = FrameCreate(Root(), 0, 1, ViewProc, 0, nullptr);
        m_ctx.emplace(m_view);
        m_ctx->SetPvp(false);
        m_bar = FrameCreate(Root(), 0, 2, CrStateProc, (uintptr_t)&*m_ctx, u"State");
    }
    void TearDown() override {
        FrameDestroy(m_bar);
        m_ctx.reset();
        GmSetUiProcs(nullptr);
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    FrameId Button(u32 state) const { return FrameGetChild(m_bar, state); }
    void Press(u32 state, u32 button) const {
        const FrameMouseMsg mouse{button, 0, 1, 1, 1, 0, 0};
        FrameMsgNotify(FrameFromId(Button(state)), FRAME_NOTIFY_MOUSE_DOWN, (uintptr_t)&mouse, 0);
    }

    GmUiProcs m_gm{};
    FrameId m_view = 0, m_bar = 0;
    std::optional<CrContext> m_ctx;
};

}  // namespace

TEST_F(CrStateBar, EachStateTurnsTheCameraToItsPreset) {
    EXPECT_EQ(s_presets, std::vector<u32>{0}) << "state 0 at creation";
    const struct {
        u32 state, preset;
    } steps[] = {{1, 0}, {2, 0}, {3, 2}, {4, 1}, {5, 3}, {2, 3}, {0, 3}, {4, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.state);
        s_presets.clear();
        m_ctx->SetState(s.state);
        EXPECT_EQ(s_presets, std::vector<u32>{s.preset});
    }
}

TEST_F(CrStateBar, ALeftClickOnAButtonJumpsToItsState) {
    Press(4, 1);  // the right button
    EXPECT_EQ(m_ctx->State(), CR_STATE_CHAPTER);
    EXPECT_TRUE(s_sounds.empty());
    Press(4, 0);
    EXPECT_EQ(m_ctx->State(), CR_STATE_BODY);
    Press(1, 0);
    EXPECT_EQ(m_ctx->State(), CR_STATE_PROFESSION);
    EXPECT_EQ(s_sounds, (std::vector<u32>{175328, 175328}));
}

TEST_F(CrStateBar, TheCurrentButtonIsWideWithItsLabel) {
    m_ctx->SetState(CR_STATE_SEX);
    for (u32 s = 0; s < CR_STATES; ++s) {
        SCOPED_TRACE(s);
        const FrameId label = FrameGetChild(Button(s), 1);
        ASSERT_TRUE(label);
        const FrameVec2 size = FrameMeasure(Button(s), {1024, 768});
        const float labelWidth = FrameMeasure(label, {100000, 100000}).x;
        EXPECT_FLOAT_EQ(size.x, s == CR_STATE_SEX ? 32 + labelWidth : 32);
        EXPECT_FLOAT_EQ(size.y, 32);
        EXPECT_EQ(FrameIsShown(label), s == CR_STATE_SEX);
    }
}

}  // namespace CrStateTests
