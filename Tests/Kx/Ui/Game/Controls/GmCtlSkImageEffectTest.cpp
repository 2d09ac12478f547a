// The skill image's animated overlays on the test clock: key labels by code, the adrenaline
// fill steady until 4 seconds before its timer ends and hidden after, the countdown bar's
// value and rate, and the recharge sweep asking to be removed when its time has run out.
#include <cmath>
#include <vector>

#include "Engine/Controls/CtlProgress.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace GmCtlSkImageEffectTests {

class GmCtlSkImageEffectTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY && reinterpret_cast<NotifyParams*>(w)->notifyId >= FRAME_NOTIFY_EX)
                notifications.push_back(reinterpret_cast<NotifyParams*>(w)->notifyId);
            return FrameDefProc(hdr, w, l);
        };
    }
    FrameId Child(FrameProc proc) {
        const FrameId f = FrameCreate(root, 0, 1, proc, 0, nullptr);
        FrameSetRect(f, {100, 100}, {40, 40});
        Pass();
        return f;
    }
    void Tick(float seconds) {
        float record[2] = {seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)record, 0);
        Pass();
    }
    static size_t Models(FrameId f) { return CtlTest::LayerModels(f, 0).size(); }
    std::vector<u32> notifications;
};

TEST_F(GmCtlSkImageEffectTest, KeyLabelsByCode) {
    struct Case {
        u32 key, image;
    } cases[] = {{49, 0}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10}, {43, 21},
                 {60, GM_CTL_SK_KEY_NONE}, {0, GM_CTL_SK_KEY_NONE}, {105, GM_CTL_SK_KEY_NONE}};
    for (const Case& c : cases)
        EXPECT_EQ(GmCtlSkKeyImage(c.key), c.image) << c.key;
    const FrameId f = Child(GmCtlSkKeyProc);
    EXPECT_EQ(Models(f), 0u);  // no key yet
    for (const auto& [key, models] : std::vector<std::pair<u32, size_t>>{{49, 1}, {60, 0}, {95, 1}, {117, 0}}) {
        FrameSendMessage(f, GM_CTL_SK_KEY_MSG_SET_KEY, key, 0);
        Pass();
        EXPECT_EQ(Models(f), models) << key;
    }
    FrameDestroy(f);
}

// A 25 s timer: the half fill (two quads) stays for 21 s, then blinks ever faster and is gone
// at the end; a new timer brings it back.
TEST_F(GmCtlSkImageEffectTest, TheAdrenalineFillLapsesWithItsTimer) {
    const FrameId f = Child(GmCtlSkAdrenalineProc);
    const float half = 0.5f, timer = 25;
    FrameSendMessage(f, GM_CTL_SK_ADRENALINE_MSG_SET_FILL, (uintptr_t)&half, 0);
    FrameSendMessage(f, GM_CTL_SK_ADRENALINE_MSG_SET_TIMER, (uintptr_t)&timer, 0);
    Pass();
    for (int i = 1; i < 42; ++i) {
        Tick(0.5f);
        ASSERT_EQ(Models(f), 2u) << "at " << 0.5f * (float)i << " s";
    }
    std::vector<size_t> shown;
    for (int i = 42; i <= 50; ++i) {
        Tick(0.5f);
        shown.push_back(Models(f));
    }
    // 21 s: hidden (4 s left); 21.5: shown (next toggle 3.67); 22: hidden (3.25); 22.5: shown
    // (2.9); 23: hidden (2.54); 23.5: shown (2.2); 24: hidden (1.83); 24.5: shown (1.5); 25: gone.
    EXPECT_EQ(shown, (std::vector<size_t>{1, 2, 1, 2, 1, 2, 1, 2, 1}));
    Tick(5);
    EXPECT_EQ(Models(f), 1u);
    const float again = 10;
    FrameSendMessage(f, GM_CTL_SK_ADRENALINE_MSG_SET_TIMER, (uintptr_t)&again, 0);
    Tick(0.5f);
    EXPECT_EQ(Models(f), 2u);
    FrameDestroy(f);
}

// 5 of 10 s left: 5,000 of 10,000 falling 1,000 a second; no end holds it full, no time
// empty, a server's remaining past its total full.
TEST_F(GmCtlSkImageEffectTest, TheCountdownRunsDownFromThePartRemaining) {
    const FrameId f = Child(GmCtlSkCountdownProc);
    const FrameId bar = FrameGetChild(f, 0);
    ASSERT_TRUE(bar);
    const auto value = [&] {
        u32 v = 0;
        FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_CURRENT, 0, (uintptr_t)&v);
        return v;
    };
    const float time[2] = {5, 10};
    FrameSendMessage(f, GM_CTL_SK_COUNTDOWN_MSG_SET_TIME, (uintptr_t)time, 0);
    EXPECT_EQ(value(), 5000u);
    Tick(1);
    EXPECT_EQ(value(), 4000u);
    Tick(2);
    EXPECT_EQ(value(), 2000u);
    struct Case {
        float remaining, total;
        u32 value;
    } cases[] = {{INFINITY, INFINITY, 10000}, {1, 0, 0}, {30, 20, 10000}, {-3, 10, 0}, {NAN, 10, 0}};
    for (const Case& c : cases) {
        const float t[2] = {c.remaining, c.total};
        FrameSendMessage(f, GM_CTL_SK_COUNTDOWN_MSG_SET_TIME, (uintptr_t)t, 0);
        EXPECT_EQ(value(), c.value) << c.remaining << " of " << c.total;
    }
    // 85% of the width, centred, 4% of the height above the bottom.
    const FrameRect r = FrameGetRect(bar), outer = FrameGetRect(f);
    const float p = FrameGetPixelSize();
    EXPECT_EQ((std::vector<float>{r.x0 - outer.x0, r.y0 - outer.y0, r.x1 - outer.x0, r.y1 - r.y0}),
              (std::vector<float>{3, std::floor(1.6f / p) * p, 37, 3 * p}));
    FrameDestroy(f);
}

TEST_F(GmCtlSkImageEffectTest, TheSweepAsksToGoWhenItsTimeHasRunOut) {
    const FrameId f = Child(GmCtlSkSweepProc);
    const float time[2] = {10, 10};
    FrameSendMessage(f, GM_CTL_SK_SWEEP_MSG_SET_TIME, (uintptr_t)time, 0);
    Pass();
    EXPECT_EQ(Models(f), 1u);
    Tick(4);
    Tick(5.5f);
    EXPECT_TRUE(notifications.empty());
    Tick(0.5f);
    EXPECT_EQ(notifications, (std::vector<u32>{GM_CTL_SK_SWEEP_NOTIFY_DONE}));
    Tick(1);  // told once
    EXPECT_EQ(notifications.size(), 1u);
    FrameDestroy(f);
}

// A weapon requirement takes the required link's place; the failure mark lies under the
// marks; an unchanged record reports no change.
TEST_F(GmCtlSkImageEffectTest, RequirementMarks) {
    const FrameId f = Child(GmCtlSkRequirementsProc);
    struct Case {
        GmCtlSkRequirements record;
        u32 changed;
        size_t failure, marks;  // models in layers 0 and 5
    } cases[] = {
        {{1, GM_CTL_SK_LINK_NONE, GM_CTL_SK_WEAPON_NONE, 0}, 1, 0, 1},
        {{1, GM_CTL_SK_LINK_NONE, GM_CTL_SK_WEAPON_NONE, 0}, 0, 0, 1},
        {{1, 2, GM_CTL_SK_WEAPON_NONE, 1}, 1, 1, 2},
        {{GM_CTL_SK_LINK_NONE, 0, 5, 1}, 1, 1, 1},  // the weapon mark, not the required link
        {{GM_CTL_SK_LINK_NONE, GM_CTL_SK_LINK_NONE, GM_CTL_SK_WEAPON_NONE, 0}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        u32 changed = 7, failed = 7;
        FrameSendMessage(f, GM_CTL_SK_REQUIREMENTS_MSG_SET, (uintptr_t)&c.record, (uintptr_t)&changed);
        FrameSendMessage(f, GM_CTL_SK_REQUIREMENTS_MSG_GET_FAILED, (uintptr_t)&failed, 0);
        Pass();
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(failed, c.record.failed);
        EXPECT_EQ(Models(f), c.failure);
        EXPECT_EQ(CtlTest::LayerModels(f, 5).size(), c.marks);
    }
    FrameDestroy(f);
}

TEST_F(GmCtlSkImageEffectTest, EachPlainMarkShowsItsImage) {
    for (u32 mark = 0; mark < GM_CTL_SK_MARKS; ++mark) {
        const FrameId f = FrameCreate(root, 0, 1, GmCtlSkMarkProc, mark, nullptr);
        FrameSetRect(f, {100, 100}, {40, 40});
        Pass();
        EXPECT_EQ(Models(f), 1u) << mark;
        FrameDestroy(f);
    }
}

}  // namespace GmCtlSkImageEffectTests
