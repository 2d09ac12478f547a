// The hide-interface button on the test clock, with the player's input raised in an event
// context as the input layer raises it: checked, it waits 1 s, counts "00:10" to "00:01" in its
// caption and hides the interface and the cursor at 0; input during the countdown brings the
// caption back and restarts the one-second wait, and input while hidden shows the interface;
// unchecking, destroying it or making a second button shows a hidden interface again.
#include <functional>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Event/EvtInternal.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Controls/UiCtlHideUi.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Engine/Event/EvtTestSupport.h"
#include "Tests/Support/DrawnTextRecorder.h"

namespace {

std::vector<std::function<void()>> s_hideUiWork;

void HideUiRunWork(const EvtHeader*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_hideUiWork);
    for (auto& w : work)
        w();
}

void HideUiContextCreate(const EvtHeader*, const void*) {
    EvtRegisterHandler(EVENT_UPDATE, HideUiRunWork, 0);
}

class UiCtlHideUiTest : public CtlTest::DrawFixture {
public:
    void SetUp() override {
        DrawFixture::SetUp();
        EvtContextCreate(HideUiContextCreate, 0, nullptr, nullptr);
        m_now = TimeGetMsSystem();
        EvtThreadRun(m_now, 1);
        // The texts, in the test's text cache and in the event context's; the test's cache may
        // hold an empty caption or time from an earlier test's decode.
        CtlTest::ForgetCachedTexts();
        CacheTexts();
        Do([] { CacheTexts(); });
        owner = Place("owner", 0, 0, 1024, 768);
        Do([this] { button = Make(1); });
        cursorShown = FrameCursorShowCount();
    }
    void TearDown() override {
        Do([this] { FrameDestroy(owner); });
        EvtQuit();
        EvtTest::RunUntilGone(&m_now, 16, 100);
        s_hideUiWork.clear();
        DrawFixture::TearDown();
    }
    static void CacheTexts() {
        CtlTest::CachedText(u"Hide interface", UI_CTL_HIDE_UI_TEXT_CAPTION);
        CtlTest::CachedText(u"%str1%", UI_CTL_HIDE_UI_TEXT_SPACE);
        CtlTest::CachedText(u"%str1%:%str2%", UI_CTL_HIDE_UI_TEXT_TIME);
    }
    FrameId Make(u32 childId) {
        const FrameId f = FrameCreate(owner, 0, childId, UiCtlHideUiProc, 0, nullptr);
        FrameSetRect(f, {400, 300}, {200, 24});
        return f;
    }
    // Runs the work on the event thread, in the next tick.
    void Do(std::function<void()> fn) {
        s_hideUiWork.push_back(std::move(fn));
        for (u32 i = 0; i < 10 && !s_hideUiWork.empty(); ++i) {
            m_now += 16;
            EvtThreadRun(m_now, 1);
        }
        ASSERT_TRUE(s_hideUiWork.empty());
    }
    // The player's input as the input layer raises it.
    void Input(u32 eventId) {
        Do([eventId] {
            EvtMouse mouse{EVT_BUTTON_NONE, 0, 0.5f, 0.5f, 0, 0};
            EvtKey key{32, 0, 0};
            const bool isKey = eventId == EVENT_KEY_DOWN;
            EvtRaise(EvtContextGet(), eventId, isKey ? sizeof(key) : sizeof(mouse),
                     isKey ? (const void*)&key : (const void*)&mouse, 0, true);
        });
    }
    // Seconds on the test clock: the frame timers and the update broadcast, in steps of 0.1 s.
    void Wait(float seconds) {
        for (float t = 0; t + 0.05f < seconds; t += 0.1f) {
            FrameTimersAdvance(0.1f);
            const float step[2] = {0.1f, 0.1f};
            FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)step, 0);
        }
    }
    void Check(bool checked) {
        Do([this, checked] { FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, checked, 0); });
    }
    // The caption the button last drew.
    std::u16string Caption() {
        Do([] {});  // a caption set on the event thread is decoded in its next tick
        DrawnTextRecorder drawn;
        FrameInvalidateContent(button);
        Pass();
        for (auto it = drawn.texts().rbegin(); it != drawn.texts().rend(); ++it)
            if (!it->first.empty())
                return it->first;
        return u"";
    }
    bool Hidden() const { return !FrameHideableFramesShown() || FrameCursorShowCount() < cursorShown; }

    FrameId owner = 0, button = 0;
    i32 cursorShown = 0;
    EvtTest::Fixture m_evt;
    u32 m_now = 0;
};

TEST_F(UiCtlHideUiTest, TheCountdownHidesTheInterfaceAndTheCursor) {
    EXPECT_EQ(Caption(), u"Hide interface");
    Check(true);
    Wait(0.9f);
    EXPECT_EQ(Caption(), u"Hide interface") << "no countdown before the second's wait";
    Wait(0.1f);
    EXPECT_EQ(Caption(), u"Hide interface 00:10");
    std::vector<std::u16string> shown;
    for (u32 i = 0; i < 10; ++i) {
        shown.push_back(Caption());
        EXPECT_FALSE(Hidden());
        Wait(1.0f);
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Hide interface 00:10", u"Hide interface 00:09",
                                                   u"Hide interface 00:08", u"Hide interface 00:07",
                                                   u"Hide interface 00:06", u"Hide interface 00:05",
                                                   u"Hide interface 00:04", u"Hide interface 00:03",
                                                   u"Hide interface 00:02", u"Hide interface 00:01"}));
    EXPECT_FALSE(FrameHideableFramesShown());
    EXPECT_EQ(FrameCursorShowCount(), cursorShown - 1);
    EXPECT_EQ(Caption(), u"Hide interface");
    Wait(20);
    EXPECT_EQ(FrameCursorShowCount(), cursorShown - 1) << "hidden once";

    // A key brings both back and the wait starts again.
    Input(EVENT_KEY_DOWN);
    EXPECT_TRUE(FrameHideableFramesShown());
    EXPECT_EQ(FrameCursorShowCount(), cursorShown);
    Wait(1.0f);
    EXPECT_EQ(Caption(), u"Hide interface 00:10");
}

TEST_F(UiCtlHideUiTest, InputDuringTheCountdownRestartsTheWait) {
    Check(true);
    Wait(1.0f + 4.0f);
    EXPECT_EQ(Caption(), u"Hide interface 00:06");
    // The player keeps moving the mouse: every move starts the second's wait anew, so the
    // interface never goes.
    for (u32 i = 0; i < 30; ++i) {
        Input(i % 3 == 2 ? EVENT_MOUSE_DOWN : EVENT_MOUSE_MOVE);
        EXPECT_EQ(Caption(), u"Hide interface");
        Wait(0.9f);
    }
    EXPECT_FALSE(Hidden());
    Wait(0.1f);
    EXPECT_EQ(Caption(), u"Hide interface 00:10");
    Wait(10);
    EXPECT_TRUE(Hidden());
}

TEST_F(UiCtlHideUiTest, UncheckedDestroyedOrReplacedItShowsTheInterfaceAgain) {
    struct Case {
        const char* what;
        std::function<void(UiCtlHideUiTest&)> end;
    } cases[] = {
        {"unchecked", [](UiCtlHideUiTest& t) { t.Check(false); }},
        {"destroyed", [](UiCtlHideUiTest& t) { t.Do([&t] { FrameDestroy(t.button); }); }},
        {"replaced", [](UiCtlHideUiTest& t) { t.Do([&t] { t.Make(2); }); }},
    };
    for (const Case& c : cases) {
        if (!FrameIsValid(button))
            Do([this] { button = Make(1); });
        Check(true);
        Wait(11);
        ASSERT_TRUE(Hidden()) << c.what;
        c.end(*this);
        EXPECT_FALSE(Hidden()) << c.what;
        // Nothing listens or counts any more: input and time change nothing.
        Input(EVENT_MOUSE_MOVE);
        Wait(12);
        EXPECT_FALSE(Hidden()) << c.what;
        EXPECT_EQ(FrameCursorShowCount(), cursorShown) << c.what;
    }
    EXPECT_FALSE(FrameIsValid(button)) << "the second button destroyed the first";
    EXPECT_TRUE(FrameGetChild(owner, 2));
}

}  // namespace
