// The effect floater's tracks and life on the test clock, and the upkeep tooltip's lines. The
// expected values are worked by hand from the tracks: the pop-in's scale runs 0.25 -> 4.0 by a
// cube root over 0.2 s, then 4.0 -> 1.0 cubed over 0.3 s, so halfway through the second segment
// it is 4.0 + 0.5^3 (1.0 - 4.0) = 3.625.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmEffectFloater.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"

namespace GmEffectFloaterTests {

constexpr GmEffectFloaterKey POP_SCALE[] = {
    {0, 0, 0.25f}, {0.2f, GM_EFFECT_FLOATER_CUBE_ROOT, 4.0f}, {0.3f, GM_EFFECT_FLOATER_CUBIC, 1.0f}};

TEST(GmEffectFloaterTrack, ValuesAlongTheTrack) {
    struct Case {
        const GmEffectFloaterKey* keys;
        u32 count;
        float t, value;
    };
    const GmEffectFloaterKey linear[] = {{0, 0, 2}, {1, GM_EFFECT_FLOATER_LINEAR, 4}};
    const GmEffectFloaterKey jump[] = {{0, 0, 1}, {1, 0, 5}};
    const GmEffectFloaterKey one[] = {{3, GM_EFFECT_FLOATER_LINEAR, 7}};
    const Case cases[] = {
        {POP_SCALE, 3, 0, 0.25f},
        {POP_SCALE, 3, 0.1f, 0.25f + 3.75f * std::cbrt(0.5f)},
        {POP_SCALE, 3, 0.2f, 4.0f},
        {POP_SCALE, 3, 0.35f, 3.625f},
        {POP_SCALE, 3, 0.5f, 1.0f},
        {POP_SCALE, 3, 9, 1.0f},
        {linear, 2, 0.25f, 2.5f},
        {linear, 2, -1, 2},
        {jump, 2, 0.99f, 1},  // interpolation 0 holds, then jumps at the key
        {jump, 2, 1, 5},
        {one, 1, 0, 7},  // a one-key track holds its value; its time counts as 0
        {one, 1, 100, 7},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GmEffectFloaterEval(c.keys, c.count, c.t), c.value, 1e-5f) << "t " << c.t;
}

// A parent that records its children's done notifications.
std::vector<u32> s_notified;
i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY && wparam && ((const NotifyParams*)wparam)->notifyId == GM_EFFECT_FLOATER_NOTIFY_DONE) {
        s_notified.push_back(GM_EFFECT_FLOATER_NOTIFY_DONE);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmEffectFloaterTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_notified.clear();
        m_parent = FrameCreate(root, 0, 1, ParentProc, 0, nullptr);
        FrameSetRect(m_parent, {100, 100}, {52, 52});
        // The empty skill's picture as the model.
        m_image = FrameCreate(root, 0, 2, GmCtlSkImageProc, 0, nullptr);
        FrameSetRect(m_image, {0, 0}, {52, 52});
        Pass();
        FrameSendMessage(m_image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, (uintptr_t)&m_model, 0);
    }
    void TearDown() override {
        HandleCloseSafe(m_model.model);
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Floater(const GmEffectFloaterKey* scale, u32 scaleCount) {
        const GmEffectFloaterKey opacity[] = {{0, 0, 0}, {0.2f, GM_EFFECT_FLOATER_CUBE_ROOT, 1}};
        const GmEffectFloaterPointKey position[] = {{0, 0, 0.5f, 0.5f}};
        const GmEffectFloaterCreate c{m_model.model, m_model.x0, m_model.y0, m_model.x1, m_model.y1, 1, 1,
                                      opacity, scaleCount == 1 ? 1u : 2u, position, 1, scale, scaleCount};
        const FrameId f = FrameCreate(m_parent, GM_EFFECT_FLOATER_STYLE_RELATIVE, 1, GmEffectFloaterProc, (uintptr_t)&c, nullptr);
        FrameSetRect(f, {0, 0}, {52, 52});
        return f;
    }
    // Time passes on the frames' clock.
    void Update(float seconds) {
        const float s[2] = {seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)s, 0);
        Pass(seconds);
    }
    static GmEffectFloaterState State(FrameId f) {
        GmEffectFloaterState s{};
        FrameSendMessage(f, GM_EFFECT_FLOATER_MSG_GET_STATE, (uintptr_t)&s, 0);
        return s;
    }
    FrameId m_parent = 0, m_image = 0;
    GmCtlSkIconModel m_model{};
};

// The pop-in on the test clock: the floater's scale and opacity follow the tracks, it is done
// (notification 6, once) at 0.5 s and stays at its last state until its parent destroys it.
TEST_F(GmEffectFloaterTest, PopInRunsOutAndStays) {
    ASSERT_NE(m_model.model, nullptr);
    const FrameId f = Floater(POP_SCALE, 3);
    EXPECT_FLOAT_EQ(State(f).scale, 0.25f);
    EXPECT_FLOAT_EQ(State(f).opacity, 0);
    EXPECT_FLOAT_EQ(State(f).duration, 0.5f);
    struct Step {
        float seconds, scale, opacity;
        bool done;
    };
    const Step steps[] = {{0.2f, 4.0f, 1, false}, {0.15f, 3.625f, 1, false}, {0.2f, 1.0f, 1, true}, {1, 1.0f, 1, true}};
    for (const Step& s : steps) {
        Update(s.seconds);
        EXPECT_NEAR(State(f).scale, s.scale, 1e-4f);
        EXPECT_NEAR(State(f).opacity, s.opacity, 1e-4f);
        EXPECT_EQ(State(f).done != 0, s.done);
    }
    EXPECT_EQ(s_notified, std::vector<u32>{GM_EFFECT_FLOATER_NOTIFY_DONE});
    EXPECT_NE(FrameGetChild(m_parent, 1), 0u);
}

// Tracks of one key each: done on the first update.
TEST_F(GmEffectFloaterTest, OneKeyTracksAreDoneAtOnce) {
    ASSERT_NE(m_model.model, nullptr);
    const GmEffectFloaterKey scale[] = {{0, 0, 1}};
    const FrameId f = Floater(scale, 1);
    EXPECT_EQ(State(f).done, 0u);
    Update(0.016f);
    EXPECT_EQ(State(f).done, 1u);
    EXPECT_EQ(s_notified, std::vector<u32>{GM_EFFECT_FLOATER_NOTIFY_DONE});
}

// The upkeep tooltip: the skill's name in its colour, the target's name when it has a character
// view (else text 704), then text 1114.
TEST_F(GmEffectFloaterTest, UpkeepTooltipLines) {
    SkillsTest::Make(33, 3);
    GmUiProcs p = GmProcs();
    p.avCharExists = [](u32 agent) { return agent == 5; };
    p.charAgentGetName = [](u32) -> const char16_t* { return u"\x108\x107Tessa\x1"; };
    GmSetUiProcs(&p);
    struct Case {
        u32 target;
        std::u16string line1;
    };
    const Case cases[] = {{5, u"\x108\x107Tessa\x1"}, {6, TextEncodeId(GM_UPKEEP_INFO_TEXT_NO_TARGET)}};
    for (const Case& c : cases) {
        const GmUpkeepInfoCreate create{9, 33, c.target};
        const FrameId tip = FrameCreate(root, 0, 3, GmUpkeepInfoProc, (uintptr_t)&create, nullptr);
        auto coded = [&](u32 line) {
            TArray<char16_t> text;
            FrameSendMessage(FrameGetChild(tip, line), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&text);
            return std::u16string(text.Ptr() ? text.Ptr() : u"");
        };
        auto color = [&](u32 line) {
            u32 value = 0;
            FrameSendMessage(FrameGetChild(tip, line), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&value);
            return value;
        };
        EXPECT_EQ(coded(GM_UPKEEP_INFO_SKILL), std::u16string(TextEncodeId(3000 + 33)));
        EXPECT_EQ(coded(GM_UPKEEP_INFO_TARGET), c.line1);
        EXPECT_EQ(coded(GM_UPKEEP_INFO_NOTE), std::u16string(TextEncodeId(GM_UPKEEP_INFO_TEXT_NOTE)));
        EXPECT_EQ(color(GM_UPKEEP_INFO_SKILL), 0xFFFFFF80u);
        EXPECT_EQ(color(GM_UPKEEP_INFO_TARGET), 0xFFFFFFFFu);
        FrameDestroy(tip);
    }
}

}  // namespace GmEffectFloaterTests
