// Keyboard focus, key routing and hotkeys, each scenario checked against the log of the
// messages the frames received.
#include <functional>

#include "Tests/Engine/Frame/FrameInputEnv.h"

namespace FrKeyTests {

using namespace FrameInputTest;

namespace {

constexpr u32 F5 = 36, A = 65, B = 66, ESC = 9;
constexpr u32 ACTION = 200;

// The members are public because the scenario lambdas reach them through a plain FrKeyTest
// reference, which protected access would not allow from the derived test class.
class FrKeyTest : public InputFixture {
public:
    void SetUp() override {
        InputFixture::SetUp();
        // The names become the first word of each log line. edit lies inside window, so whatever
        // hides or disables window affects edit too, while other stands apart.
        window = Make("window");
        edit = Make("edit", window);
        other = Make("other");
    }
    FrameId window = 0, edit = 0, other = 0;
};

// expected is the whole log in order, so a message too many fails a scenario just as a missing one
// does. Key lines read code, repeat, modifiers: 'DOWN 66,1,0' is a repeat of B with no modifiers.
struct Scenario {
    const char* name;
    std::function<void(FrKeyTest&)> run;
    std::vector<std::string> expected;
};

}  // namespace

TEST_F(FrKeyTest, Scenarios) {
    const Scenario scenarios[] = {
        {"a hotkey without flags beats the focus on F1..F12 only",
         [](FrKeyTest& t) {
             // Both hotkeys are registered alike, yet only F5 goes to window; A stays with the
             // focused edit.
             FrameSetFocus(t.edit);
             FrameAddHotkey(t.window, F5, 0);
             FrameAddHotkey(t.window, A, 0);
             Key(EVENT_KEY_DOWN, F5);
             Key(EVENT_KEY_UP, F5);
             Key(EVENT_KEY_DOWN, A);
             Key(EVENT_KEY_UP, A);
         },
         {"edit FOCUS 1", "window DOWN 36,0,0", "window UP 36,0,0", "edit DOWN 65,0,0", "edit UP 65,0,0"}},
        {"a priority hotkey beats the focus",
         [](FrKeyTest& t) {
             FrameSetFocus(t.edit);
             FrameAddHotkey(t.window, A, HOTKEY_FLAG_PRIORITY);
             Key(EVENT_KEY_DOWN, A);
             Key(EVENT_KEY_UP, A);
         },
         {"edit FOCUS 1", "window DOWN 65,0,0", "window UP 65,0,0"}},
        {"modifiers must match exactly unless any are allowed; a Shift hotkey implies Shift",
         [](FrKeyTest& t) {
             // No frame has the focus here, so a press that matches no hotkey leaves no line: A
             // with Ctrl and Shift together is missing from the log, and A with Ctrl alone arrives
             // with modifiers 2.
             FrameAddHotkey(t.window, A, HOTKEY_FLAG_CTRL);
             FrameAddHotkey(t.other, B, HOTKEY_FLAG_ANY_MODIFIERS);
             FrameAddHotkey(t.other, KEY_SHIFT, 0);
             const u32 ctrlShift = MODIFIER_CTRL | MODIFIER_SHIFT;
             Key(EVENT_KEY_DOWN, A, 0, ctrlShift);
             Key(EVENT_KEY_UP, A, 0, ctrlShift);
             Key(EVENT_KEY_DOWN, A, 0, MODIFIER_CTRL);
             Key(EVENT_KEY_UP, A, 0, MODIFIER_CTRL);
             Key(EVENT_KEY_DOWN, B, 0, ctrlShift);
             Key(EVENT_KEY_UP, B, 0, ctrlShift);
             // The hotkey was added with no flags but the press carries the Shift modifier, 4, so
             // an exact match works only because Shift is implied. The release carries 0 and still
             // arrives: it follows the press and is not matched again.
             Key(EVENT_KEY_DOWN, KEY_SHIFT, 0, MODIFIER_SHIFT);
             Key(EVENT_KEY_UP, KEY_SHIFT, 0, 0);
         },
         {"window DOWN 65,0,2", "window UP 65,0,2", "other DOWN 66,0,6", "other UP 66,0,6", "other DOWN 2,0,4",
          "other UP 2,0,0"}},
        {"a remapped key arrives as its action code in both messages",
         [](FrKeyTest& t) {
             u32 remap[KEY_REMAP_COUNT];
             for (u32 i = 0; i < KEY_REMAP_COUNT; ++i)
                 remap[i] = i;
             // The hotkey is registered under 200, the code after remapping; one registered under
             // 65 would not be the one tested here.
             remap[A] = ACTION;
             FrameSetKeyRemap(KEY_REMAP_COUNT, remap);
             FrameAddHotkey(t.window, ACTION, 0);
             Key(EVENT_KEY_DOWN, A);
             Key(EVENT_KEY_UP, A);
             // Puts the identity table back, since the scenarios that follow expect A to arrive as
             // 65.
             for (u32 i = 0; i < KEY_REMAP_COUNT; ++i)
                 remap[i] = i;
             FrameSetKeyRemap(KEY_REMAP_COUNT, remap);
         },
         {"window DOWN 200,0,0", "window UP 200,0,0"}},
        {"the release goes to the frame that got the press",
         [](FrKeyTest& t) {
             FrameSetFocus(t.edit);
             Key(EVENT_KEY_DOWN, A);
             // The focus moves between press and release, so other gets the focus message but no
             // key message at all.
             FrameSetFocus(t.other);
             Key(EVENT_KEY_UP, A);
         },
         {"edit FOCUS 1", "edit DOWN 65,0,0", "edit FOCUS 0", "other FOCUS 1", "edit UP 65,0,0"}},
        {"a second press without a release is ignored; no target records the key only",
         [](FrKeyTest& t) {
             // With no focus and no hotkey this press reaches nobody but marks A as down. The next
             // press counts as a second one and is ignored, and the first release finds no frame
             // to tell. Only the last pair is delivered.
             Key(EVENT_KEY_DOWN, A);
             FrameSetFocus(t.edit);
             Key(EVENT_KEY_DOWN, A);
             Key(EVENT_KEY_UP, A);
             Key(EVENT_KEY_DOWN, A);
             Key(EVENT_KEY_UP, A);
         },
         {"edit FOCUS 1", "edit DOWN 65,0,0", "edit UP 65,0,0"}},
        {"characters of keys pressed before the focus arrived are dropped",
         [](FrKeyTest& t) {
             Key(EVENT_KEY_DOWN, A);
             FrameSetFocus(t.edit);
             // A went down before edit had the focus, so its character is dropped; B went down
             // afterwards, and its character arrives as 98.
             Key(EVENT_CHAR, 'a');
             Key(EVENT_KEY_UP, A);
             Key(EVENT_KEY_DOWN, B);
             Key(EVENT_CHAR, 'b');
             Key(EVENT_KEY_UP, B);
         },
         {"edit FOCUS 1", "edit DOWN 66,0,0", "edit CHAR 98,0,0", "edit UP 66,0,0"}},
        {"repeats reach the focus frame and repeat hotkeys only",
         [](FrKeyTest& t) {
             FrameAddHotkey(t.window, F5, 0);
             FrameAddHotkey(t.other, B, HOTKEY_FLAG_REPEAT | HOTKEY_FLAG_PRIORITY);
             FrameSetFocus(t.edit);
             Key(EVENT_KEY_DOWN, F5);
             // window took F5 without the repeat flag, so the repeat is lost: it does not fall
             // through to the focused edit either.
             Key(EVENT_KEY_DOWN, F5, 1);
             Key(EVENT_KEY_UP, F5);
             Key(EVENT_KEY_DOWN, B);
             Key(EVENT_KEY_DOWN, B, 1);
             Key(EVENT_KEY_UP, B);
             // A repeat with no press before it still reaches the focus frame, which gets 'DOWN
             // 65,1,0'.
             Key(EVENT_KEY_DOWN, A, 1);
         },
         {"edit FOCUS 1", "window DOWN 36,0,0", "window UP 36,0,0", "other DOWN 66,0,0", "other DOWN 66,1,0",
          "other UP 66,0,0", "edit DOWN 65,1,0"}},
        {"a character hook sees characters before the focus frame, repeats only with the flag",
         [](FrKeyTest& t) {
             FrameSetFocus(t.edit);
             FrameSetCharHook(t.other, 0);
             Key(EVENT_KEY_DOWN, A);
             Key(EVENT_CHAR, 'a');
             // The hook was set without the repeat flag, so this repeat goes to neither the hook
             // nor edit. Once the hook is cleared, edit gets its characters again.
             Key(EVENT_CHAR, 'a', 1);
             Key(EVENT_KEY_UP, A);
             FrameClearCharHook(t.other);
             Key(EVENT_KEY_DOWN, A);
             Key(EVENT_CHAR, 'a');
             Key(EVENT_KEY_UP, A);
         },
         {"edit FOCUS 1", "edit DOWN 65,0,0", "other CHAR 97,0,0", "edit UP 65,0,0", "edit DOWN 65,0,0",
          "edit CHAR 97,0,0", "edit UP 65,0,0"}},
        {"disabling a frame releases its presses on its behalf",
         [](FrKeyTest& t) {
             FrameSetFocus(t.edit);
             Key(EVENT_KEY_DOWN, A, 0, 0);
             // The release is sent during this call, so the real one below finds no press left to
             // end and adds no line. B, pressed while edit is disabled, leaves no line either.
             FrameEnable(t.edit, false);
             Key(EVENT_KEY_UP, A, 0, 0);
             Key(EVENT_KEY_DOWN, B);
             Key(EVENT_KEY_UP, B);
             FrameEnable(t.edit, true);
         },
         {"edit FOCUS 1", "edit DOWN 65,0,0", "edit UP 65,0,0"}},
        {"hiding the focus frame takes the focus",
         [](FrKeyTest& t) {
             FrameSetFocus(t.edit);
             // Hiding the parent is enough to take the focus from edit. A hidden frame refuses it,
             // hence the 0 below, and showing window again does not give it back: the log has no
             // second 'edit FOCUS 1'.
             FrameShow(t.window, false);
             EXPECT_EQ(FrameGetFocus(), 0u);
             EXPECT_EQ(FrameSetFocus(t.edit), 0);
             FrameShow(t.window, true);
         },
         {"edit FOCUS 1", "edit FOCUS 0"}},
        {"a hotkey frame below an open modal frame gets nothing",
         [](FrKeyTest& t) {
             // A priority hotkey would normally win, but window is shut out while the modal frame
             // is open, so the modal frame's plain hotkey gets the key without having the focus.
             FrameAddHotkey(t.window, A, HOTKEY_FLAG_PRIORITY);
             FrameId modal = t.Make("modal", 0, FRAME_STYLE_MODAL);
             FrameAddHotkey(modal, A, 0);
             Key(EVENT_KEY_DOWN, A);
             Key(EVENT_KEY_UP, A);
             FrameDestroy(modal);
         },
         {"modal DOWN 65,0,0", "modal UP 65,0,0"}},
    };
    bool first = true;
    for (const Scenario& s : scenarios) {
        // Each scenario needs fresh frames and an empty log. The test framework makes the first
        // SetUp and the last TearDown itself, so the calls here run only between scenarios and
        // stay paired.
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        s.run(*this);
        EXPECT_EQ(Log(), s.expected) << s.name;
    }
}

// Opening a modal frame takes the focus; destroying it gives back the focus saved when it
// opened, even while modal frames opened later stay open.
TEST_F(FrKeyTest, ModalFramesSaveAndRestoreTheFocus) {
    FrameSetFocus(edit);
    FrameId first = Make("first", 0, FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameGetFocus(), 0u);
    FrameId inner = Make("inner", first);
    FrameSetFocus(inner);
    FrameId second = Make("second", 0, FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameGetFocus(), 0u);
    // first saved edit, and second saved inner. Destroying first removes inner with it and returns
    // the focus to edit although second is still open.
    FrameDestroy(first);
    EXPECT_EQ(FrameGetFocus(), edit);
    FrameDestroy(second);  // its saved focus (inner) is gone with the first
    EXPECT_EQ(FrameGetFocus(), 0u);
    const std::vector<std::string> expected = {"edit FOCUS 1", "edit FOCUS 0", "inner FOCUS 1", "inner FOCUS 0",
                                               "edit FOCUS 1", "edit FOCUS 0"};
    EXPECT_EQ(Log(), expected);
}

// Input-method messages reach an eligible focus frame only; the status is remembered even when
// no frame may take it; events shorter than what they announce are dropped.
TEST_F(FrKeyTest, InputMethodEventsReachTheEligibleFocusOnly) {
    const EvtImeStatus status{0, 1, 7};
    // Nobody has the focus yet, so this status leaves no log line, but its language, 7, must be
    // kept.
    Raw(EVENT_IME_STATUS, &status, sizeof(status));
    EXPECT_EQ(FrameKeyGetImeLanguage(), 7u);
    Raw(EVENT_IME_CANDIDATES_CLOSE, nullptr, 0);
    FrameSetFocus(edit);
    // edit keeps the focus but is not eligible while its parent is disabled, so the candidates
    // message is dropped.
    FrameEnable(window, false);
    Raw(EVENT_IME_CANDIDATES_CLOSE, nullptr, 0);
    FrameEnable(window, true);
    const EvtImeStatus status2{0, 1, 9};
    Raw(EVENT_IME_STATUS, &status2, sizeof(status2));
    const u32 selection[3] = {4, 5, 6};
    Raw(EVENT_IME_SELECTION, selection, sizeof(selection));
    // The selection needs three words, 12 bytes; with 8 the event is dropped and the log keeps a
    // single selection line.
    Raw(EVENT_IME_SELECTION, selection, 8);
    const u32 reading[4] = {1, 0, 0, 0};  // word 1 zero: the reading ends
    Raw(EVENT_IME_READING, reading, sizeof(reading));
    u32 lying[4] = {1, 1, 0, 1000};  // says 1,000 bytes follow
    Raw(EVENT_IME_READING, lying, sizeof(lying));
    // The event is 11 words, 44 bytes: nine words of header and 8 bytes after them. The extras
    // would need 4 more, so the whole event is dropped.
    u32 composition[9 + 2] = {0, 0, 0, 0, 0, 6, 4, 0, 8, 'a' | ('b' << 16), 0};
    Raw(EVENT_IME_COMPOSITION_UPDATE, composition, sizeof(composition));  // 4 bytes of extras do not fit
    // No key went down for this character, yet it arrives as an ordinary character message; 0x3042
    // is 12354 in the log.
    Key(EVENT_IME_CHAR, 0x3042);
    const std::vector<std::string> expected = {"edit FOCUS 1", "edit IME_STATUS 1,9", "edit IME_SELECTION 4,5,6",
                                               "edit IME_READING_END", "edit CHAR 12354,0,0"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(FrKeyTest, RegistrationRules) {
    // A registration with any modifiers replaces the frame's others for that key, and a later
    // one beside it adds nothing.
    FrameAddHotkey(window, A, HOTKEY_FLAG_CTRL);
    FrameAddHotkey(window, A, HOTKEY_FLAG_ANY_MODIFIERS);
    FrameAddHotkey(window, A, HOTKEY_FLAG_SHIFT);
    EXPECT_EQ(FrameFromId(window)->key.m_registerList.Count(), 1u);
    // Reaching 0 with this one removal shows that the Ctrl registration had been replaced and the
    // Shift one never added.
    FrameRemoveHotkey(window, A, HOTKEY_FLAG_ANY_MODIFIERS);
    EXPECT_EQ(FrameFromId(window)->key.m_registerList.Count(), 0u);
    // The same flags twice add one node.
    FrameAddHotkey(window, B, 0);
    FrameAddHotkey(window, B, 0);
    EXPECT_EQ(FrameFromId(window)->key.m_registerList.Count(), 1u);
    FrameClearHotkeys(window);
    EXPECT_EQ(FrameFromId(window)->key.m_registerList.Count(), 0u);

    // The physical keys bound to an action code.
    u32 remap[KEY_REMAP_COUNT];
    for (u32 i = 0; i < KEY_REMAP_COUNT; ++i)
        remap[i] = i;
    remap[A] = remap[B] = ACTION;
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap);
    std::vector<u32> found;
    // index is the cursor of the enumeration: it starts at 0, and the calls advance it until one
    // returns false. Two keys share the action, so the loop runs twice.
    u32 index = 0, osKey = 0;
    while (FrameEnumOsKeys(ACTION, &index, &osKey))
        found.push_back(osKey);
    EXPECT_EQ(found, (std::vector<u32>{A, B}));
    remap[A] = A;
    remap[B] = B;
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap);
}

// Handlers that destroy frames and move the focus while a release is routed.
TEST_F(FrKeyTest, HandlersMayDestroyFramesMidRoute) {
    FrameAddHotkey(window, A, HOTKEY_FLAG_PRIORITY);
    FrameSetFocus(other);
    Key(EVENT_KEY_DOWN, A);  // to window
    // The handler destroys the focus frame and then the very frame whose message is being handled,
    // so the routing code must not rely on either once the handler returns.
    FrameTest::E().handlers[window] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_KEY_UP) {
            FrameDestroy(other);
            FrameDestroy(window);
            return 0;
        }
        return FrameDefProc(hdr, w, l);
    };
    Key(EVENT_KEY_UP, A);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(FrameGetFocus(), 0u);
    // The handlers capture the test by reference, so they are removed before it ends.
    FrameTest::E().handlers.clear();
}

// Disabling a frame releases its presses and hiding one takes the focus from inside it: the
// handlers of those messages may destroy the frame, and the enable or show call then ends
// without telling a frame that is gone.
TEST_F(FrKeyTest, AFrameDestroyedWhileDisabledOrHiddenIsToldNothingMore) {
    FrameSetFocus(edit);
    Key(EVENT_KEY_DOWN, A);
    // Disabling edit while A is down makes the frame code send it a release, and this handler
    // destroys it inside that FrameEnable call.
    FrameTest::E().handlers[edit] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_KEY_UP) {
            FrameDestroy(edit);
            return 0;
        }
        return FrameDefProc(hdr, w, l);
    };
    FrameEnable(edit, false);
    EXPECT_FALSE(FrameIsValid(edit));

    const FrameId field = Make("field", window);
    FrameSetFocus(field);
    FrameTest::E().handlers[field] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        // A zero w means the focus is being lost. Hiding window triggers this message in field,
        // and the handler destroys window, the frame still being hidden, and field along with it.
        if (hdr.msgId == FRAME_MSG_FOCUS && w == 0) {
            FrameDestroy(window);
            return 0;
        }
        return FrameDefProc(hdr, w, l);
    };
    FrameShow(window, false);
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_FALSE(FrameIsValid(field));
    FrameTest::E().handlers.clear();
}

TEST_F(FrKeyTest, MisuseIsFatal) {
    // The text is the condition expected to fail. The count is wrong as well as the table null,
    // and the count is what must be reported.
    FrameTest::ExpectFatal([] { FrameSetKeyRemap(10, nullptr); }, "count == arrsize(s_remapTable)");
    FrameTest::ExpectFatal([] { FrameAddHotkey(0, 1, 0); }, "frameId");
    FrameTest::ExpectFatal([] { FrameEnumOsKeys(1, nullptr, nullptr); }, "enumIndex");
}

}  // namespace FrKeyTests
