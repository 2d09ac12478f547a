// The alert windows driven by injected SDL events under the offscreen driver.
#include <SDL2/SDL.h>

#include <vector>

#include "Base/Services/Url.h"
#include "Kx/Alert/AlertDlg.h"
#include "Tests/Support/WindowFixture.h"

namespace AlertTests {

namespace {

class AlertTest : public WindowFixture {};

// Matches are counted in the order of m_controls, and seen advances only on a matching id, so
// kindIndex 1 gives the second control sharing that id. With no match the result is 0, so a check
// that a flag is clear also passes when the control does not exist.
u32 FlagsOf(CAlertDlg& dlg, int id, u32 kindIndex = 0) {
    u32 seen = 0;
    for (CAlertCtl* c : dlg.m_controls)
        if (c->m_id == id && seen++ == kindIndex)
            return c->m_flags;
    return 0;
}

// Injects the down and the up of one key. The tests call Drain before they look at the resulting
// flags.
void Key(void* hwnd, int scancode, u32 mod = 0) {
    SdlTestKey(hwnd, scancode, true, false, mod);
    SdlTestKey(hwnd, scancode, false, false, mod);
}

// In these dialogs id 1 is the link, 2 the Yes or OK button and 3 the No button. Masking with both
// flags and comparing with both demands that focus and default border sit on the same button.
TEST_F(AlertTest, InitialFocusAndDefaultBorder) {
    CAlertYesNo ask("message", "question", 1);
    EXPECT_EQ(FlagsOf(ask, 2) & (CTL_FLAG_FOCUS | CTL_FLAG_DEFBORDER), CTL_FLAG_FOCUS | CTL_FLAG_DEFBORDER);
    EXPECT_EQ(FlagsOf(ask, 3) & (CTL_FLAG_FOCUS | CTL_FLAG_DEFBORDER), 0u);
    EXPECT_EQ(FlagsOf(ask, 1) & CTL_FLAG_FOCUS, 0u);
    CAlertOk ok("message", 1);
    EXPECT_EQ(FlagsOf(ok, 2) & (CTL_FLAG_FOCUS | CTL_FLAG_DEFBORDER), CTL_FLAG_FOCUS | CTL_FLAG_DEFBORDER);
}

TEST_F(AlertTest, TabWrapsBothWays) {
    CAlertYesNo ask("message", "question", 1);
    void* hwnd = OsWindowGetHandle(&ask);
    Drain();
    // Yes -> No -> link -> Yes.
    const int order[] = {3, 1, 2};
    // Focus starts on Yes (2), so each entry is the control expected after one more Tab, and the
    // third press comes back to the start.
    for (int id : order) {
        Key(hwnd, SDL_SCANCODE_TAB);
        Drain();
        EXPECT_TRUE(FlagsOf(ask, id) & CTL_FLAG_FOCUS) << id;
    }
    // The link focused leaves the default border on Yes.
    Key(hwnd, SDL_SCANCODE_TAB);
    Key(hwnd, SDL_SCANCODE_TAB);
    Drain();
    EXPECT_TRUE(FlagsOf(ask, 1) & CTL_FLAG_FOCUS);
    EXPECT_TRUE(FlagsOf(ask, 2) & CTL_FLAG_DEFBORDER);
    // This third Tab returns focus from the link to Yes, so that the Shift+Tab below starts at the
    // first stop and has to wrap.
    Key(hwnd, SDL_SCANCODE_TAB);
    Drain();
    ASSERT_TRUE(FlagsOf(ask, 2) & CTL_FLAG_FOCUS);
    // Shift+Tab from the first tab stop goes to the last.
    SdlTestKey(hwnd, SDL_SCANCODE_LSHIFT, true, false, KMOD_LSHIFT);
    Key(hwnd, SDL_SCANCODE_TAB, KMOD_LSHIFT);
    SdlTestKey(hwnd, SDL_SCANCODE_LSHIFT, false);
    Drain();
    EXPECT_TRUE(FlagsOf(ask, 1) & CTL_FLAG_FOCUS);
    EXPECT_FALSE(FlagsOf(ask, 2) & CTL_FLAG_FOCUS);
}

// Return going down only marks the default button as pressed; its release completes the command
// and closes the window. The link has focus throughout, yet it is neither pressed nor opened.
TEST_F(AlertTest, EnterOnFocusedLinkPressesTheDefault) {
    std::vector<std::string> opened;
    // The lambda captures nothing and reaches the vector through the hook's void pointer.
    UrlSetOpenHook([](const char* url, void* p) { ((std::vector<std::string>*)p)->push_back(url); }, &opened);
    CAlertOk ok("message", 1);
    void* hwnd = OsWindowGetHandle(&ok);
    Key(hwnd, SDL_SCANCODE_TAB);
    Drain();
    ASSERT_TRUE(FlagsOf(ok, 1) & CTL_FLAG_FOCUS);
    SdlTestKey(hwnd, SDL_SCANCODE_RETURN, true);
    Drain();
    EXPECT_TRUE(FlagsOf(ok, 2) & CTL_FLAG_PRESSED);
    EXPECT_FALSE(FlagsOf(ok, 1) & CTL_FLAG_PRESSED);
    SdlTestKey(hwnd, SDL_SCANCODE_RETURN, false);
    Drain();
    EXPECT_TRUE(ok.m_done);
    EXPECT_FALSE(OsWindowExists(&ok));
    EXPECT_TRUE(opened.empty());
    // The hook still points at the local vector, so it is removed before that goes out of scope.
    UrlSetOpenHook(nullptr, nullptr);
}

TEST_F(AlertTest, PressOnOkReleaseElsewhereDoesNothing) {
    CAlertOk ok("message", 1);
    void* hwnd = OsWindowGetHandle(&ok);
    SdlTestMouseButton(hwnd, 1, true, 300, 178);
    Drain();
    EXPECT_TRUE(FlagsOf(ok, 2) & CTL_FLAG_PRESSED);
    SdlTestMouseButton(hwnd, 1, false, 10, 60);
    Drain();
    EXPECT_FALSE(ok.m_done);
    EXPECT_FALSE(FlagsOf(ok, 2) & CTL_FLAG_PRESSED);
    EXPECT_TRUE(OsWindowExists(&ok));
    // A click (down and up over it) closes.
    SdlTestMouseButton(hwnd, 1, true, 300, 178);
    // The release is one pixel away from the press but still over the button, which is enough for
    // a click.
    SdlTestMouseButton(hwnd, 1, false, 301, 179);
    Drain();
    EXPECT_TRUE(ok.m_done);
}

TEST_F(AlertTest, HoverFocusesAfterFiveHundredMilliseconds) {
    CAlertOk ok("message", 1);
    void* hwnd = OsWindowGetHandle(&ok);
    SdlTestMouseMove(hwnd, 20, 130);
    Drain();
    EXPECT_TRUE(FlagsOf(ok, 1) & CTL_FLAG_HOT);
    // The link is hot at once but gains focus only with time: 499 ms is one short, and the next
    // single millisecond completes the 500.
    Advance(499);
    Drain();
    EXPECT_FALSE(FlagsOf(ok, 1) & CTL_FLAG_FOCUS);
    Advance(1);
    Drain();
    EXPECT_TRUE(FlagsOf(ok, 1) & CTL_FLAG_FOCUS);
    EXPECT_FALSE(FlagsOf(ok, 2) & CTL_FLAG_FOCUS);
    EXPECT_TRUE(FlagsOf(ok, 2) & CTL_FLAG_DEFBORDER);
}

// A dialog that records its commands.
class CRecordingDlg : public CAlertDlg {
public:
    // Only the button has a non-zero id; the box and the text share id 0. The typed null pointer
    // ends the list of controls.
    CRecordingDlg() : CAlertDlg("t", 200, 100, false) {
        AlertDlgAddControls(this, new CAlertCtlBox(0, {0, 0, 200, 100}, 0xff808080),
                            new CAlertCtlText(0, {10, 10, 190, 40}, 0xff000000, 0, "text"),
                            new CAlertCtlButton(7, {10, 60, 90, 90}, 0xffd4d0c8, 0xff000000, 0, "Go"),
                            (CAlertCtl*)nullptr);
    }
    // Records the id without calling the base class, so repeated commands can be collected from
    // one dialog.
    void OnCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

TEST_F(AlertTest, IdZeroNeverCommands) {
    CRecordingDlg dlg;
    void* hwnd = OsWindowGetHandle(&dlg);
    // (20, 20) lies in the text's rectangle, which overlaps the box; (150, 80) is right of the
    // button's edge at 90, so only the box is there.
    for (auto [x, y] : {std::pair{20, 20}, std::pair{150, 80}}) {  // the text, the box
        SdlTestMouseButton(hwnd, 1, true, x, y);
        SdlTestMouseButton(hwnd, 1, false, x, y);
    }
    Drain();
    EXPECT_TRUE(dlg.commands.empty());
    SdlTestMouseButton(hwnd, 1, true, 20, 70);
    SdlTestMouseButton(hwnd, 1, false, 20, 70);
    Key(hwnd, SDL_SCANCODE_SPACE);
    Drain();
    // One 7 comes from the click at (20, 70), the other from the Space key.
    EXPECT_EQ(dlg.commands, (std::vector<int>{7, 7}));
}

struct Script {
    int step = 0;
    std::function<void(int)> run;
};

// Runs as the wait hook. The step is passed before it is incremented, so the first call sees 0.
void RunScript(void* param) {
    auto* s = (Script*)param;
    s->run(s->step++);
}

// AlertAsk returns only with its answer, so the input has to be injected from inside its wait,
// through the hook.
TEST_F(AlertTest, AskAnswersYesNoAndCloseIsNo) {
    struct Case {
        const char* name;
        std::function<void(void*)> act;
        bool want;
    } cases[] = {
        {"close", [](void* h) { SdlTestClose(h); }, false},
        {"yes click",
         [](void* h) {
             SdlTestMouseButton(h, 1, true, 250, 178);
             SdlTestMouseButton(h, 1, false, 250, 178);
         },
         true},
        {"no click",
         [](void* h) {
             SdlTestMouseButton(h, 1, true, 340, 178);
             SdlTestMouseButton(h, 1, false, 340, 178);
         },
         false},
        {"enter", [](void* h) { Key(h, SDL_SCANCODE_RETURN); }, true},
    };
    for (const Case& k : cases) {
        Script script;
        // The action runs at step 0 only, giving each dialog exactly one answer. Later waits just
        // count, and reaching step 50 records a failure naming the case.
        script.run = [&](int step) {
            ASSERT_LT(step, 50) << k.name;
            if (step == 0)
                k.act(OsWindowGetLast());
        };
        SdlTestSetWaitHook(RunScript, &script);
        EXPECT_EQ(AlertAsk("message", "question", 2), k.want) << k.name;
        // The hook refers to this iteration's script, so it is cleared before the script is
        // destroyed.
        SdlTestSetWaitHook(nullptr, nullptr);
    }
}

TEST_F(AlertTest, ScreensWithTextOff) {
    // Fonts go off before either dialog is constructed, so both are drawn without text. The
    // digests are compared exactly, with no tolerance.
    SdlTestSetFontsEnabled(false);
    CAlertOk ok("message", 1);
    Drain();
    const std::string okDigest = "eaa2fb458433bcb33d28679019b01c2d9ca7de21d68a09debbbd27b32dfe577f";
    EXPECT_EQ(Digest(&ok, "AlertOk", okDigest), okDigest);
    CAlertYesNo ask("message", "question", 1);
    Drain();
    const std::string askDigest = "5069a03028f86e8d54b24919621718ab60d21235eaaf3a4c419199816802eec3";
    EXPECT_EQ(Digest(&ask, "AlertYesNo", askDigest), askDigest);
}

}  // namespace

}  // namespace AlertTests
