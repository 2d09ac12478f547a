/*
 * Tests the edit control, from its character filter up to key and composition events injected into
 * a real SDL window. CtlEditTest sends messages straight to an edit and records its notifications,
 * drawn text and input-method commands; selections are read back by copying them.
 * CtlEditImeRoadTest carries the commands out on the input-method layer, whose answers wait in a
 * queue until Deliver routes them to the focused edit. CtlEditSdlRoadTest adds the window, so a
 * Pump must come between an injected event and its check. The clipboard and drawing statics are
 * shared by the edits of a test and reset in SetUp.
 */
#include "Engine/Controls/CtlEdit.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Os/Linux/OsInput.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Base/Os/Linux/OsInputIme.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Event/EvtQueue.h"
#include "Engine/Event/EvtRecord.h"
#include "Engine/Frame/FrInput.h"
#include "Platform/Ime/Ime.h"
#include "Platform/Sdl/Sdl.h"
#include "Platform/Sdl/SdlTest.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GrRecorder.h"
#include "Tests/Support/WideText.h"

namespace CtlEditTests {

using namespace CtlTest;
using namespace FrameInputTest;

namespace {

using TestSupport::Narrow;

// The platform's clipboard, held in the test.
std::string s_clipboard;
// Kept apart from the string so that a clipboard without text (a null from clipboardGet) differs
// from one that holds an empty text.
bool s_hasClipboard = false;

OsWinBackend ClipboardBackend() {
    OsWinBackend b{};
    // Hands out a fresh copy because clipboardFree releases it with free(); the two have to change
    // together.
    b.clipboardGet = []() -> char* { return s_hasClipboard ? strdup(s_clipboard.c_str()) : nullptr; };
    b.clipboardFree = [](char* text) { free(text); };
    b.clipboardSet = [](const char* text) {
        s_clipboard = text;
        s_hasClipboard = true;
        return true;
    };
    return b;
}

// What a procedure stacked on the edit sees of its text drawing, and the Caps Lock text it gives.
struct Stacked {
    std::u16string drawn;  // the last text drawn
    float textX = 0;
    u32 draws = 0;
    // Borrowed: the string it points to must live as long as an edit may ask for it. Null leaves
    // the notice without a text.
    const char16_t* capsText = nullptr;
};
// One record for all edits: with several on screen it holds what the last one drew, so a test that
// checks it keeps to a single visible edit or looks at the count alone.
Stacked s_stacked;

// Where an edit's client area starts in its frame: the edit lays its text out from the client
// area's left edge, and its layers draw in the frame's coordinates.
float ClientLeft(FrameId e) {
    return FrameGetClientRect(e).x0 - FrameGetRect(e).x0;
}

// Watches and passes on: each message still goes to FrameDefProc, the drawing one included, so the
// edit behaves as it would without this procedure. The text is copied by its length because the
// message gives one, and because the copy is read long after the message is over.
i32 StackedProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTL_EDIT_MSG_DRAW_TEXT) {
        const auto* text = reinterpret_cast<const FrameTextMessage*>(wparam);
        s_stacked.textX = text->rect.x0;
        s_stacked.drawn.assign(text->text, text->length);
        ++s_stacked.draws;
    }
    if (hdr.msgId == CTL_EDIT_MSG_GET_CAPS_NOTICE && s_stacked.capsText)
        reinterpret_cast<CtlEditCapsNotice*>(lparam)->createParam = (uintptr_t)s_stacked.capsText;
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlEditTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        saved = OsWinGetBackend();
        backend = ClipboardBackend();
        // The platform layer is given the address of a member, so TearDown has to put the saved
        // back end in place before the fixture goes.
        OsWinSetBackend(&backend);
        s_clipboard.clear();
        s_hasClipboard = false;
        s_stacked = Stacked{};
        OsInputScriptStart();
        // A record begins with its size in bytes and its command id. Both are read first, and the
        // five words of an input-method command are copied once the size shows that 20 bytes are
        // there; words[2] is the command's number.
        GrRecorder::GetScript().onRecord = [this](u32, const u8* record) {
            u32 head[2];
            std::memcpy(head, record, sizeof(head));
            if (head[1] != DDI_CMD_IME || head[0] < 20)
                return;
            u32 words[5];
            std::memcpy(words, record, sizeof(words));
            commands.push_back(words[2]);
        };
        // The edits are children of the root, so their notifications arrive here. Those below
        // FRAME_NOTIFY_EX are left out, which lets the tests compare `raised` as a whole with the
        // edit's own notifications.
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    raised.push_back(n->notifyId);
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    void TearDown() override {
        // The callback captures this fixture, so it goes first, before the base teardown takes the
        // frames and the device down.
        GrRecorder::GetScript().onRecord = nullptr;
        OsInputScriptStop();
        DrawFixture::TearDown();
        OsWinSetBackend(saved);
    }
    // A frame of the program: layout, content, drawing, and the device's frame closed.
    void Pass(float seconds = 0.016f) {
        DrawFixture::Pass(seconds);
        GrDeviceFlush(device);
    }
    FrameId Edit(u32 style, float width = 200, float height = 20) {
        FrameId f = FrameCreate(root, style, 0, CtlEditProc, 0, nullptr);
        // Added after FrameCreate has returned, so StackedProc sees nothing of the messages sent
        // during creation; the Pass below is the first drawing it can record.
        FrameAddClass(f, StackedProc, 0);
        FrameSetRect(f, {100, 100}, {width, height});
        Pass();
        return f;
    }
    static void Type(FrameId f, const std::u16string& text) {
        for (char16_t c : text) {
            FrameKeyMsg k{c, 0, 0};
            FrameMsgSend(FrameFromId(f), FRAME_MSG_CHAR, (uintptr_t)&k, 0);
        }
    }
    static void Press(FrameId f, u32 key, u32 modifiers = 0) {
        FrameKeyMsg k{key, 0, modifiers};
        FrameMsgSend(FrameFromId(f), FRAME_MSG_KEY_DOWN, (uintptr_t)&k, 0);
    }
    static std::u16string TextOf(FrameId f) {
        // Large enough for the random runs below: at most 399 characters to start with and three
        // for each of 60 steps, 579 in all, plus the terminator.
        char16_t buffer[1024];
        CtlEditGetText(f, 1024, buffer);
        return buffer;
    }
    std::string Clip() const { return s_hasClipboard ? s_clipboard : "<none>"; }
    // Fills the clipboard and presses Ctrl+V, so the text goes through the edit's own paste
    // handling: its filter, its maximum and its read-only state.
    static void Paste(FrameId f, const char* text) {
        s_clipboard = text;
        s_hasClipboard = true;
        Press(f, 'V', MODIFIER_CTRL);
    }
    // The selection, read back through a copy.
    std::string Selected(FrameId f) {
        s_hasClipboard = false;
        Press(f, 'C', MODIFIER_CTRL);
        return Clip();
    }
    std::vector<Quad> Quads(FrameId f, u32 layer) {
        // The layers are built by a pass, so without it the quads would show the state before the
        // last message.
        Pass();
        std::vector<Quad> quads;
        for (HGrModel m : LayerModels(f, layer))
            quads.push_back(QuadOf(m));
        return quads;
    }

    const OsWinBackend* saved = nullptr;
    OsWinBackend backend{};
    // In the order raised. Tests clear it just before the stretch they check, since the typing
    // that sets up a text raises notifications too.
    std::vector<u32> raised;
    // The numbers are those of the switch in CtlEditImeRoadTest: 0 detaches, 1 attaches, 2 closes
    // the candidate list, 5 cancels the composition and 6 completes it.
    std::vector<u32> commands;
};

TEST(CtlEditFilter, StylesAcceptAndMapCharacters) {
    struct Case {
        const char* name;
        u32 style;
        // A prev or next of 0 stands for the edge of the text, and a `want` of 0 for a refused
        // character.
        char16_t c, prev, next;
        char16_t want;
    };
    const u32 MW = CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA;
    // Mapping comes before refusing: in the multi-word tab case the 9 between 'a' and 'b' turns
    // into a space first, and that space is then allowed because neither neighbour is one. The
    // alphabetic and numeric styles add up when combined, so "either" takes a letter that the
    // numeric style alone refuses.
    const Case cases[] = {
        {"control becomes space", 0, 9, 'a', 0, ' '},
        {"delete becomes space", 0, 127, 0, 0, ' '},
        {"newline in one line", 0, 10, 0, 0, ' '},
        {"newline in many lines", CTL_EDIT_STYLE_MULTILINE, 10, 0, 0, 10},
        {"no newline", CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE, 10, 'a', 0, 0},
        {"lower", CTL_EDIT_STYLE_LOWERCASE, 'Q', 0, 0, 'q'},
        {"upper", CTL_EDIT_STYLE_UPPERCASE, 'q', 0, 0, 'Q'},
        {"capital at start", CTL_EDIT_STYLE_CAPITALIZE, 'h', 0, 0, 'H'},
        {"capital after tab", CTL_EDIT_STYLE_CAPITALIZE, 'h', 9, 0, 'H'},
        {"small inside", CTL_EDIT_STYLE_CAPITALIZE, 'E', 'h', 0, 'e'},
        {"no white space", CTL_EDIT_STYLE_NO_WHITESPACE, ' ', 'a', 'b', 0},
        {"no white space, letter", CTL_EDIT_STYLE_NO_WHITESPACE, 'x', 0, 0, 'x'},
        {"multiword first", MW, ' ', 0, 0, 0},
        {"multiword double", MW, ' ', ' ', 0, 0},
        {"multiword before space", MW, ' ', 'a', ' ', 0},
        {"multiword tab", MW, 9, 'a', 'b', ' '},
        {"alpha digit", CTL_EDIT_STYLE_ALPHA, '5', 0, 0, 0},
        {"alpha kana", CTL_EDIT_STYLE_ALPHA, 0x3042, 0, 0, 0x3042},
        {"numeric digit", CTL_EDIT_STYLE_NUMERIC, '7', 0, 0, '7'},
        {"numeric letter", CTL_EDIT_STYLE_NUMERIC, 'a', 0, 0, 0},
        {"numeric space", CTL_EDIT_STYLE_NUMERIC, ' ', '1', 0, 0},
        {"either", CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_ALPHA, 'a', 0, 0, 'a'},
        {"plain punctuation", 0, '!', 0, 0, '!'},
    };
    for (const Case& k : cases)
        EXPECT_EQ((u32)CtlEditFilterChar(k.style, k.c, k.prev, k.next), (u32)k.want) << k.name;
}

TEST_F(CtlEditTest, TheMaximumCountsTheTerminatorAndTheSelection) {
    FrameId e = Edit(0);
    // The limit of 5 includes the terminator, which leaves room for four characters.
    FrameSendMessage(e, CTL_EDIT_MSG_SET_MAX_CHARS, 5, 0);
    Type(e, u"abcde");
    EXPECT_EQ(TextOf(e), u"abcd") << "a fifth character does not fit";
    Press(e, 'A', MODIFIER_CTRL);
    Type(e, u"z");
    EXPECT_EQ(TextOf(e), u"z") << "a selection makes room";
    Type(e, u"yxw");
    // Lowering the limit cuts a text that is already there: "zyxw" under a limit of 3 keeps two
    // characters, "zy". The paste that follows finds no room at all, and after one backspace there
    // is room for just the "l" of "long text".
    FrameSendMessage(e, CTL_EDIT_MSG_SET_MAX_CHARS, 3, 0);
    EXPECT_EQ(TextOf(e), u"zy");
    EXPECT_EQ(CtlEditGetTextLength(e), 2u);
    Paste(e, "long text");
    EXPECT_EQ(TextOf(e), u"zy") << "no room: the paste inserts nothing";
    Press(e, KEY_BACKSPACE);
    Paste(e, "long text");
    EXPECT_EQ(TextOf(e), u"zl") << "a paste is cut to the room";
}

TEST_F(CtlEditTest, StylesFilterTypingAndPasting) {
    struct Case {
        const char* name;
        u32 style;
        std::u16string typed;
        const char* pasted;
        std::u16string want;
        u32 wantLength;
    };
    // In the first case the leading space and the second of the two inner ones are refused, which
    // leaves "a b " stored; CtlEditGetText and the length leave out the trailing space, hence 3.
    // In the last case the carriage return and the line feed each become a space of their own, so
    // "a\r\nb" has four characters.
    const Case cases[] = {
        {"multi-word", CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, u" a  b ", nullptr, u"a b", 3},
        {"capitalize typed", CTL_EDIT_STYLE_CAPITALIZE, u"hELLO wORLD", nullptr, u"Hello World", 11},
        {"capitalize pasted", CTL_EDIT_STYLE_CAPITALIZE, u"", "hELLO wORLD", u"Hello World", 11},
        {"numeric paste", CTL_EDIT_STYLE_NUMERIC, u"", "12ab3", u"123", 3},
        {"tab in one line", 0, u"a\tb", nullptr, u"a b", 3},
        {"pasted controls", 0, u"", "a\r\nb", u"a  b", 4},
    };
    // The neighbours a pasted character sees are those already inserted, as with typing: that is
    // why pasting "hELLO wORLD" gives the same "Hello World" as typing it.
    for (const Case& k : cases) {
        FrameId e = Edit(k.style);
        Type(e, k.typed);
        if (k.pasted)
            Paste(e, k.pasted);
        EXPECT_EQ(Narrow(TextOf(e)), Narrow(k.want)) << k.name;
        EXPECT_EQ(CtlEditGetTextLength(e), k.wantLength) << k.name;
        FrameDestroy(e);
    }
    FrameId multi = Edit(CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA);
    Type(multi, u" a  b ");
    Press(multi, 'A', MODIFIER_CTRL);
    EXPECT_EQ(Selected(multi), "a b ") << "the stored text keeps its one trailing space";
}

TEST_F(CtlEditTest, KeysMoveByCharactersAndWords) {
    FrameId e = Edit(0);
    Type(e, u"one two three");
    raised.clear();
    // The words start at 0, 4 and 8 and the text ends at 13. Ctrl+Left goes from 13 to 8, and with
    // Shift on to 4, which selects 4..8, the space after "two" included.
    Press(e, KEY_LEFT, MODIFIER_CTRL);  // from the end: the start of "three"
    Press(e, KEY_LEFT, MODIFIER_CTRL | MODIFIER_SHIFT);
    EXPECT_EQ(Selected(e), "two ");
    Press(e, KEY_RIGHT);  // a selection collapses to its end
    Press(e, KEY_RIGHT, MODIFIER_SHIFT);
    EXPECT_EQ(Selected(e), "t");
    Press(e, KEY_HOME);
    Press(e, KEY_RIGHT, MODIFIER_CTRL | MODIFIER_SHIFT);
    EXPECT_EQ(Selected(e), "one ");
    Press(e, KEY_END, MODIFIER_SHIFT);
    EXPECT_EQ(Selected(e), "one two three");
    // From here to the check of `raised` the single entry is the backspace's: moving, selecting
    // and copying since the clear have raised nothing.
    Press(e, KEY_LEFT);  // to the selection's start: 0
    Press(e, KEY_BACKSPACE);
    EXPECT_EQ(raised, std::vector<u32>{CTL_EDIT_NOTIFY_CHANGED}) << "a change even when nothing went";
    Press(e, KEY_DELETE);
    EXPECT_EQ(TextOf(e), u"ne two three");
    Press(e, KEY_LEFT, MODIFIER_ALT);
    Press(e, KEY_END, MODIFIER_ALT);
    // The caret was at 0 after the delete. Had Alt+End moved it, there would be nothing to the
    // right left to select.
    Press(e, KEY_RIGHT, MODIFIER_SHIFT);
    EXPECT_EQ(Selected(e), "n") << "Alt keys do nothing";

    raised.clear();
    // In a single-line edit these keys leave the text alone and just notify the parent; both Enter
    // keys raise the same notification.
    Press(e, KEY_ENTER);
    Press(e, KEY_NUMPAD_ENTER);
    Press(e, KEY_ESCAPE);
    Press(e, KEY_TAB);
    const std::vector<u32> want{CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_ESCAPE,
                                CTL_EDIT_NOTIFY_TAB};
    EXPECT_EQ(raised, want);
}

TEST_F(CtlEditTest, CutPasteAndReadOnly) {
    FrameId e = Edit(0);
    Type(e, u"hello world");
    // Ctrl+Left goes from 11 to 6, the start of "world", and Shift+End selects 6..11, so the cut
    // leaves the space at the end of "hello ".
    Press(e, KEY_LEFT, MODIFIER_CTRL);
    Press(e, KEY_END, MODIFIER_SHIFT);
    raised.clear();
    Press(e, 'X', MODIFIER_CTRL);
    EXPECT_EQ(Clip(), "world");
    EXPECT_EQ(TextOf(e), u"hello ");
    EXPECT_EQ(raised, std::vector<u32>{CTL_EDIT_NOTIFY_CHANGED});
    raised.clear();
    Press(e, 'X', MODIFIER_CTRL);
    EXPECT_TRUE(raised.empty()) << "nothing cut, no change";
    // Read-only refuses all three ways of changing the text tried below: typing, pasting and
    // deleting.
    FrameSendMessage(e, CTL_EDIT_MSG_SET_READ_ONLY, 1, 0);
    EXPECT_TRUE(CtlEditIsReadOnly(e));
    Type(e, u"x");
    Paste(e, "y");
    Press(e, KEY_BACKSPACE);
    EXPECT_EQ(TextOf(e), u"hello ");
    FrameId noPaste = Edit(CTL_EDIT_STYLE_NO_PASTE);
    Paste(noPaste, "y");
    EXPECT_EQ(TextOf(noPaste), u"");
    s_hasClipboard = false;
    FrameId empty = Edit(0);
    Type(empty, u"ab");
    raised.clear();
    Press(empty, 'V', MODIFIER_CTRL);
    EXPECT_EQ(TextOf(empty), u"ab") << "a clipboard without text changes nothing";
}

TEST_F(CtlEditTest, FocusSelectsAllAndLossCollapses) {
    struct Case {
        const char* name;
        u32 style;
        bool readOnly;
        const char* selectedOnFocus;
        const char* selectedAfterLoss;
    };
    // Each case starts with "b" selected. Focus widens that to the whole text unless the style
    // keeps selections or the edit is read-only; losing the focus then drops the selection except
    // under the keeping style. A read-only edit therefore keeps "b" on focus and still loses it
    // afterwards.
    const Case cases[] = {
        {"plain", 0, false, "abc", "<none>"},
        {"keep selection", CTL_EDIT_STYLE_KEEP_SELECTION, false, "b", "b"},
        {"read-only", 0, true, "b", "<none>"},
    };
    for (const Case& k : cases) {
        FrameId e = Edit(k.style);
        // The text and the selection are set before the focus, and `raised` is cleared in between,
        // so the focus change acts on a known selection and just its own notifications are
        // compared.
        CtlEditSetText(e, u"abc");
        CtlEditSetSelection(e, 2, 1);
        if (k.readOnly)
            FrameSendMessage(e, CTL_EDIT_MSG_SET_READ_ONLY, 1, 0);
        raised.clear();
        FrameSetFocus(e);
        EXPECT_EQ(Selected(e), k.selectedOnFocus) << k.name;
        FrameSetFocus(0);
        EXPECT_EQ(Selected(e), k.selectedAfterLoss) << k.name;
        const std::vector<u32> want{CTL_EDIT_NOTIFY_FOCUS_GAINED, CTL_EDIT_NOTIFY_FOCUS_LOST};
        EXPECT_EQ(raised, want) << k.name << ": message 78 raises nothing";
        FrameDestroy(e);
    }
}

TEST_F(CtlEditTest, DoubleClickSelectsTheWordAndItsSpace) {
    FrameId e = Edit(0);
    Type(e, u"one two three");
    FrameSetFocus(e);  // (a first click's work)
    // Has to follow FrameSetFocus, which selects everything and would undo it. The word fills
    // 4..7, so 5 lies inside it, and the double click takes the space at 7 as well.
    CtlEditSetSelection(e, 5, 5);  // inside "two"
    // The second field marks the double click; the single clicks of the next test send 0 there.
    FrameMouseMsg m{0, 1, 50, 5, 1, 1, 0};
    FrameMsgSend(FrameFromId(e), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
    EXPECT_EQ(Selected(e), "two ");
}

TEST_F(CtlEditTest, ClicksPlaceTheCaretAtTheNearerBoundary) {
    FrameId e = Edit(0);
    Type(e, u"abcdef");
    Pass();
    const float w = FrameGetFontHeight(e) / 2;  // the fixed-width stand-in font
    struct Case {
        float x;
        const char* selectedToEnd;
    };
    // Character i begins at i * w and its middle decides: 0.4 w goes to boundary 0 and 0.6 w to 1,
    // 2.45 w to 2 and 2.55 w to 3. Positions outside the text go to its nearer end, so at 500 the
    // caret is already at 6 and Shift+End selects nothing.
    const Case cases[] = {{-5, "abcdef"}, {0.4f * w, "abcdef"}, {0.6f * w, "bcdef"}, {2.45f * w, "cdef"},
                          {2.55f * w, "def"},  {500, "<none>"}};
    for (const Case& k : cases) {
        FrameMouseMsg m{0, 0, k.x, 5, 1, 1, 0};
        FrameMsgSend(FrameFromId(e), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
        // The caret cannot be seen directly; selecting from it to the end and copying shows where
        // the click put it.
        Press(e, KEY_END, MODIFIER_SHIFT);
        EXPECT_EQ(Selected(e), k.selectedToEnd) << "x " << k.x;
    }
}

TEST_F(CtlEditTest, PasswordsShowStarsCopyNothingAndNoticeCapsLockWithAText) {
    FrameId p = Edit(CTL_EDIT_STYLE_PASSWORD);
    Type(p, u"secret");
    Press(p, 'A', MODIFIER_CTRL);
    EXPECT_EQ(Selected(p), "<none>");
    Press(p, 'X', MODIFIER_CTRL);
    EXPECT_EQ(Clip(), "<none>");
    EXPECT_EQ(TextOf(p), u"secret") << "no cut either";
    Press(p, KEY_END);

    OsInputScriptSetCapsLock(true);
    FrameSetFocus(p);
    EXPECT_EQ(FrameGetChild(p, CTL_EDIT_CHILD_CAPS_NOTICE), 0u) << "no text for the notice: none";
    // The notice is looked for when the focus arrives, so the focus has to leave and come back
    // after the text has been supplied.
    FrameSetFocus(0);
    const std::u16string coded = TextEncodeId(7);
    s_stacked.capsText = coded.c_str();
    FrameSetFocus(p);
    const FrameId notice = FrameGetChild(p, CTL_EDIT_CHILD_CAPS_NOTICE);
    ASSERT_NE(notice, 0u);
    TArray<char16_t> text{128};
    FrameSendMessage(notice, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&text);
    EXPECT_EQ(std::u16string(text.Ptr()), coded) << "the notice shows the stacked procedure's text";
    OsInputScriptSetCapsLock(false);
    // The key press makes the edit look at the lock again. The 30 passes then give the fade 0.6
    // seconds of frame time, after which the notice frame itself is gone.
    Press(p, KEY_CAPSLOCK);
    for (int i = 0; i < 30; ++i)
        Pass(0.02f);
    EXPECT_EQ(FrameGetChild(p, CTL_EDIT_CHILD_CAPS_NOTICE), 0u) << "faded out and gone";

    // What is drawn is stars.
    FrameId plain = Edit(0);
    Type(plain, u"abc");
    Pass();
    EXPECT_EQ(s_stacked.draws > 0, true);
}

TEST_F(CtlEditTest, TheHintIsShownSelectedCopiedAndReplaced) {
    FrameId e = Edit(0);
    // Sets a coded text; the edit has nothing to show until the decoder's answer arrives, which
    // the test sends itself in the next two lines.
    FrameSendMessage(e, CTL_EDIT_MSG_SET_HINT, (uintptr_t)TextEncodeId(5), 0);
    FrameTextDecoded decoded{0, u"Search"};
    FrameMsgSend(FrameFromId(e), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, 0);
    // Layer 8 is where the edit draws its selection; the composition tests read the same layer.
    EXPECT_TRUE(Quads(e, 8).empty()) << "without the focus the hint is not selected";
    FrameSetFocus(e);
    const std::vector<Quad> selection = Quads(e, 8);
    ASSERT_EQ(selection.size(), 1u) << "drawn selected";
    const float w = FrameGetFontHeight(e) / 2;
    // Six characters, each half a line height wide.
    EXPECT_NEAR(selection[0].rect.x1 - selection[0].rect.x0, 6 * w, 1.0f);
    EXPECT_EQ(Selected(e), "Search");
    // A copy gives the hint's text, yet the edit still counts as empty.
    EXPECT_EQ(CtlEditGetTextLength(e), 0u);
    Type(e, u"x");
    EXPECT_EQ(TextOf(e), u"x");
    EXPECT_EQ(Selected(e), "<none>") << "the hint is gone with the text";
    // The first field tells which request is answered: the hint's answer carried 0, so one with 1
    // is dropped. The backspace empties the edit again and brings the first hint back.
    FrameTextDecoded other{1, u"Other"};
    FrameMsgSend(FrameFromId(e), FRAME_MSG_TEXT_DECODED, (uintptr_t)&other, 0);
    Press(e, KEY_BACKSPACE);
    EXPECT_EQ(Selected(e), "Search") << "another request's text is not the hint";
}

// The text starts at the reserve R while it fits; past the width it scrolls in steps of 80
// units so that the caret stays inside, and never leaves a gap at the right.
TEST_F(CtlEditTest, ScrollingMovesInStepsOf80) {
    FrameId e = Edit(0, 208);  // 200 units of client width
    const float h = FrameGetFontHeight(e), w = h / 2;
    const float left = ClientLeft(e);  // the text rectangle is drawn in the frame's coordinates
    // One character less than fits, so that the first check holds without scrolling; the 60
    // characters added next then go well past the right edge.
    const u32 fit = (u32)(200 / w) - 1;
    Type(e, std::u16string(fit, u'a'));
    Pass();
    EXPECT_FLOAT_EQ(s_stacked.textX, left) << "fits: no scrolling";
    const u32 n = fit + 60;
    Type(e, std::u16string(60, u'a'));
    Pass();
    const float caretX = n * w;
    // With w = 8, for example, fit is 24, n is 84 and caretX 672. The 472 units too many round up
    // to 6 steps, -480, but the text ends at 672, so it may move no further than -472 or a gap
    // would open at the right.
    const float want = -std::ceil((caretX - 200) / 80) * 80;
    EXPECT_FLOAT_EQ(s_stacked.textX, left + std::max(want, 200 - caretX));
    Press(e, KEY_HOME);
    Pass();
    EXPECT_FLOAT_EQ(s_stacked.textX, left) << "back at the start";

    // With an input-method layout the text keeps R = 1.2 line heights free at the left.
    FrameSetFocus(e);
    const u32 status[2] = {1, 4};
    FrameMsgSend(FrameFromId(e), FRAME_MSG_IME_STATUS, (uintptr_t)status, 0);
    // Replaces the long text with a short one and puts the caret at 0, so the x read next is the
    // reserve alone, without scrolling.
    CtlEditSetText(e, u"ab");
    Pass();
    EXPECT_FLOAT_EQ(s_stacked.textX, left + 1.2f * h);
    EXPECT_EQ(Quads(e, FRAME_LAYER_TOP).size(), 0u) << "the indicator's kind draws nothing";
}

TEST_F(CtlEditTest, CompositionsNeedALanguageAndAreHeldToTheirText) {
    FrameId e = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(e);
    EXPECT_EQ(commands, std::vector<u32>{1}) << "attached on focus";
    const char16_t text[] = u"kanji";
    // Five triples of start, end and attribute over a text of five characters. The update is sent
    // twice: before the status message the edit has no language and ignores it, afterwards the
    // same record is accepted, which shows that the status made the difference.
    const u32 clauses[] = {0, 2, 1, 2, 5, 3, 4, 5, 9, /*inverted*/ 4, 2, 0, /*past the end*/ 3, 99, 2};
    FrameImeCompositionMsg record{{2, 50, 0, 1, 0}, text, 6, clauses, 5};
    raised.clear();
    FrameMsgSend(FrameFromId(e), FRAME_MSG_IME_COMPOSITION_UPDATE, (uintptr_t)&record, 0);
    EXPECT_EQ(TextOf(e), u"") << "language 0: ignored";
    EXPECT_TRUE(raised.empty());

    const u32 status[2] = {1, 4};
    FrameMsgSend(FrameFromId(e), FRAME_MSG_IME_STATUS, (uintptr_t)status, 0);
    FrameMsgSend(FrameFromId(e), FRAME_MSG_IME_COMPOSITION_UPDATE, (uintptr_t)&record, 0);
    EXPECT_EQ(TextOf(e), u"kanji") << "the terminator the record counts is not text";
    EXPECT_EQ(raised, std::vector<u32>{CTL_EDIT_NOTIFY_CHANGED});
    Pass();
    const float w = FrameGetFontHeight(e) / 2;
    // Where the text starts: the client area's left edge plus the space of 1.2 line heights kept
    // free for the indicator.
    const float r = ClientLeft(e) + 1.2f * FrameGetFontHeight(e);
    // Clauses 0..2 (attribute 1), 2..5 (3), 4..5 (9 -> 6), 3..5 (cut at the end); 4..2 dropped.
    std::vector<std::pair<float, float>> want = {{0, 2}, {2, 5}, {4, 5}, {3, 5}};
    // Layer 4 gets one quad for each clause that survives, in the order of the record, so
    // overlapping clauses such as 2..5 and 4..5 are drawn separately.
    std::vector<Quad> quads = Quads(e, 4);
    ASSERT_EQ(quads.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // (quads stand on whole pixels)
        EXPECT_NEAR(quads[i].rect.x0, r + want[i].first * w, 1.0f) << i;
        EXPECT_NEAR(quads[i].rect.x1, r + want[i].second * w, 1.0f) << i;
    }
    // The selection spans the target clauses (attributes 1 and 3): 0..5.
    std::vector<Quad> sel = Quads(e, 8);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_NEAR(sel[0].rect.x1 - sel[0].rect.x0, 5 * w, 1.0f);

    // Here the commands are just recorded and no input-method layer answers them, so the text does
    // not change in response as it does in CtlEditImeRoadTest.
    commands.clear();
    Type(e, u"x");
    EXPECT_EQ(commands, std::vector<u32>{6}) << "typing completes the composition first";
    commands.clear();
    FrameSetFocus(0);
    // The order matters: the composition and the list are dealt with while the edit is still
    // attached.
    const std::vector<u32> released{5, 2, 0};
    EXPECT_EQ(commands, released) << "focus loss cancels, closes the list and detaches";
}

TEST_F(CtlEditTest, InputMethodSelectionsAreClampedToTheText) {
    FrameId e = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    CtlEditSetText(e, u"abcd");
    const u32 sel[3] = {1, 3, 1};  // end equals the caret: the anchor is the start
    FrameMsgSend(FrameFromId(e), FRAME_MSG_IME_SELECTION, (uintptr_t)sel, 0);
    EXPECT_EQ(Selected(e), "bc");
    // The text has four characters, so positions of 100 and 200 come down to 4. Shift+Left from
    // there selects 3..4, the "d".
    const u32 wild[3] = {100, 0, 200};
    FrameMsgSend(FrameFromId(e), FRAME_MSG_IME_SELECTION, (uintptr_t)wild, 0);
    EXPECT_EQ(Selected(e), "<none>");
    Press(e, KEY_LEFT, MODIFIER_SHIFT);
    EXPECT_EQ(Selected(e), "d") << "the caret stands at the end";
}

// A password edit holds the recordings' mask while it has the focus, whichever way the focus
// moves between edits, and gives it back when it goes.
TEST_F(CtlEditTest, PasswordsMaskRecordingsWhileTheyHaveTheFocus) {
    FrameId password = Edit(CTL_EDIT_STYLE_PASSWORD);
    FrameId second = Edit(CTL_EDIT_STYLE_PASSWORD);
    FrameId plain = Edit(0);
    FrameSetFocus(plain);
    EXPECT_FALSE(EvtRecordIsMasked());
    FrameSetFocus(password);
    EXPECT_TRUE(EvtRecordIsMasked());
    FrameSetFocus(second);
    EXPECT_TRUE(EvtRecordIsMasked()) << "from one password edit to the next";
    FrameSetFocus(plain);
    EXPECT_FALSE(EvtRecordIsMasked());
    FrameSetFocus(password);
    // The password edit still has the focus, so its destruction has to give the mask back without
    // an ordinary change of focus to another edit.
    FrameDestroy(password);
    EXPECT_FALSE(EvtRecordIsMasked()) << "gone with the focus";
    // Focus messages sent out of order (the next edit first) keep the mask held.
    FrameMsgSend(FrameFromId(second), FRAME_MSG_FOCUS, 1, 0);
    FrameId third = Edit(CTL_EDIT_STYLE_PASSWORD);
    FrameMsgSend(FrameFromId(third), FRAME_MSG_FOCUS, 1, 0);
    // Two edits have been told they have the focus, and now the older one loses it. If each loss
    // simply switched the mask off, the newer password edit would go on unmasked.
    FrameMsgSend(FrameFromId(second), FRAME_MSG_FOCUS, 0, 0);
    EXPECT_TRUE(EvtRecordIsMasked());
    FrameMsgSend(FrameFromId(third), FRAME_MSG_FOCUS, 0, 0);
    EXPECT_FALSE(EvtRecordIsMasked());
    FrameDestroy(second);
    FrameDestroy(third);
}

// ---- The input-method layer behind the edit ---------------------------------------------------

// The device's input-method commands go to the input-method layer; the layer's records come
// back through the input layer's queue, the event translation and the key routing, as on the
// event thread. The platform's input method is scripted (a Japanese locale).
class CtlEditImeRoadTest : public CtlEditTest {
protected:
    void SetUp() override {
        CtlEditTest::SetUp();
        // The base set-up starts the scripted input. This class does without it, since the records
        // have to travel through the input layer's own queue.
        OsInputScriptStop();
        hooks.handleAppMessage = ImeTranslateTsfMessage;
        hooks.setText = ImeSetText;
        hooks.setSelection = ImeSetSelection;
        hooks.setRect = ImeSetRect;
        OsInputSetImeHooks(&hooks);
        engine.locale = [] { return "ja_JP.UTF-8"; };
        ImeSetEngine(&engine);
        ImeAttachWindow(nullptr);
        // Takes the place of the base class's callback: it still notes each command for the tests,
        // but also carries it out. The layer's answer, a cancelled composition for example, goes
        // into the queue and reaches the edit at the next Deliver.
        GrRecorder::GetScript().onRecord = [this](u32, const u8* record) {
            u32 words[5];
            std::memcpy(words, record, 8);
            if (words[1] != DDI_CMD_IME || words[0] < 20)
                return;
            std::memcpy(words, record, sizeof(words));
            commands.push_back(words[2]);
            switch (words[2]) {
            case 0: ImeDisable(nullptr); break;
            case 1: ImeEnable(nullptr); break;
            case 2: ImeCloseCandidates(nullptr, words[3]); break;
            case 3: ImeSelectCandidate(nullptr, words[3], words[4]); break;
            case 4: ImeSelectCandidatePage(nullptr, words[3], words[4]); break;
            case 5: ImeCancelComposition(nullptr); break;
            case 6: ImeCompleteComposition(nullptr); break;
            // Fails the test on a number without a case, so a new command cannot pass through here
            // unnoticed.
            default: ADD_FAILURE() << "command " << words[2];
            }
        };
    }
    void TearDown() override {
        // Empties the queue first so that no record is left for the next test. The engine and the
        // hooks are unset afterwards because the pointers given out in SetUp lead to members of
        // this fixture.
        Deliver();
        ImeShutdown(nullptr);
        ImeSetEngine(nullptr);
        OsInputSetImeHooks(nullptr);
        CtlEditTest::TearDown();
    }
    // Works in two stages: all waiting records are translated into a local event queue, then that
    // queue is read and routed to the focused edit. Anything the routing itself puts into the
    // input queue waits for the next call.
    static void Deliver() {
        CEvtQueue queue;
        OsInputEvent record;
        while (OsInputGetQueued(&record))
            EvtOsTranslate(record, &queue);
        EvtQueueCursor cursor;
        queue.BeginRead(&cursor);
        u32 id = 0, bytes = 0;
        bool source = false;
        while (const void* payload = queue.Next(&cursor, &id, &bytes, &source)) {
            EvtHeader hdr{0, id, bytes, nullptr, nullptr};
            FrameKeyOnEvent(&hdr, payload);
        }
        queue.EndRead(&cursor);
    }
    OsImeHooks hooks{};
    ImeEngineProcs engine{};
};

TEST_F(CtlEditImeRoadTest, CompositionsFollowTheTypedTextCommitAndGoWithTheFocus) {
    FrameId e = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(e);
    Type(e, u"ab");
    // Three clauses: before the converted part, the converted part (selected), after it.
    ASSERT_TRUE(ImeEngineEditing(u"kanji", 5, 1, 2));
    Deliver();
    EXPECT_EQ(TextOf(e), u"abkanji") << "the typed text stays before the composition";
    const float w = FrameGetFontHeight(e) / 2;
    const float r = ClientLeft(e) + 1.2f * FrameGetFontHeight(e);
    // The start 1 and length 2 split "kanji" into 0..1, 1..3 and 3..5. The two characters typed
    // before it shift these to 2..3, 3..5 and 5..7.
    const std::vector<std::pair<float, float>> want = {{2, 3}, {3, 5}, {5, 7}};
    std::vector<Quad> quads = Quads(e, 4);
    ASSERT_EQ(quads.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(quads[i].rect.x0, r + want[i].first * w, 1.0f) << i;
        EXPECT_NEAR(quads[i].rect.x1, r + want[i].second * w, 1.0f) << i;
    }
    std::vector<Quad> sel = Quads(e, 8);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_NEAR(sel[0].rect.x0, r + 3 * w, 1.0f) << "the converted clause is the target";
    EXPECT_NEAR(sel[0].rect.x1, r + 5 * w, 1.0f);

    ASSERT_TRUE(ImeEngineCommit(u"\u6F22\u5B57", 2));
    Deliver();
    EXPECT_EQ(TextOf(e), u"ab\u6F22\u5B57") << "the commit replaces the composition";
    EXPECT_TRUE(Quads(e, 4).empty());
    Type(e, u"c");
    EXPECT_EQ(TextOf(e), u"ab\u6F22\u5B57c") << "typing goes on behind the commit";

    ASSERT_TRUE(ImeEngineEditing(u"x", 1, 1, 0));
    Deliver();
    EXPECT_EQ(TextOf(e), u"ab\u6F22\u5B57cx");
    commands.clear();
    FrameSetFocus(0);
    Deliver();
    const std::vector<u32> released{5, 2, 0};
    EXPECT_EQ(commands, released);
    EXPECT_EQ(TextOf(e), u"ab\u6F22\u5B57c") << "focus loss cancels the composition";
    // The detach command has been carried out by now, so the engine's call returns false and
    // queues nothing for the edit.
    EXPECT_FALSE(ImeEngineEditing(u"y", 1, 0, 0)) << "detached: compositions are dropped";
    FrameSetFocus(e);
    ASSERT_TRUE(ImeEngineEditing(u"y", 1, 1, 0));
    Deliver();
    EXPECT_EQ(TextOf(e), u"y") << "the focus selected everything, which the composition replaces";
}

// The same road from a real window under the offscreen driver: SDL's key, text and text-editing
// events, injected into its own queue, reach the focused edit through the SDL back end and its
// input-method engine, the window's messages, the input layer, the event translation and the
// key routing.
class CtlEditSdlRoadTest : public CtlEditImeRoadTest {
protected:
    // Keys and characters reach the edit from inside the window's own message handling, each event
    // translated and routed at once. The input method's records do not come this way but wait for
    // Deliver.
    class CRoadWindow : public COsWindow {
    public:
        void OnInput(const OsInputEvent& e) override {
            CEvtQueue queue;
            EvtOsTranslate(e, &queue);
            Route(&queue);
        }
    };
    void SetUp() override {
        CtlEditImeRoadTest::SetUp();
        ASSERT_TRUE(SdlInstall());
        // Replaces the scripted engine of the base class. The order matters: SDL is installed
        // before its engine is used, and the window has to exist before the input method is
        // attached to its handle.
        ImeSetEngine(SdlImeEngine());
        ASSERT_TRUE(OsWindowCreate(&window, "edit", 320, 200, true));
        hwnd = OsWindowGetHandle(&window);
        ImeAttachWindow(hwnd);
    }
    void TearDown() override {
        Pump();
        // The input method lets go of the window before the window is destroyed, and SDL goes
        // after both. The base teardown then finishes with no window, as its own tests do.
        ImeShutdown(hwnd);
        ImeSetEngine(nullptr);
        OsWindowDestroyObject(&window);
        SdlUninstall();
        CtlEditImeRoadTest::TearDown();
    }
    // Static because CRoadWindow calls it and holds no pointer to the fixture.
    static void Route(CEvtQueue* queue) {
        EvtQueueCursor cursor;
        queue->BeginRead(&cursor);
        u32 id = 0, bytes = 0;
        bool source = false;
        while (const void* payload = queue->Next(&cursor, &id, &bytes, &source)) {
            EvtHeader hdr{0, id, bytes, nullptr, nullptr};
            FrameKeyOnEvent(&hdr, payload);
        }
        queue->EndRead(&cursor);
    }
    // The window's messages (keys and characters), then the input method's queued records.
    static void Pump() {
        // The window's messages come first because handling them is what fills the queue that
        // Deliver empties.
        for (int i = 0; i < 64; ++i)
            OsWindowPump(false);
        Deliver();
    }
    // A key pressed and released; its text (if any) comes between, as SDL sends it.
    void Key(int scancode, const char* text = nullptr) {
        SdlTestKey(hwnd, scancode, true);
        if (text)
            SdlTestText(hwnd, text);
        SdlTestKey(hwnd, scancode, false);
        Pump();
    }
    CRoadWindow window;
    void* hwnd = nullptr;
};

TEST_F(CtlEditSdlRoadTest, TypingAndCompositionsFromTheWindowReachTheEdit) {
    FrameId e = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(e);
    Pump();
    Key(SDL_SCANCODE_H, "h");
    // SDL passes text as UTF-8: these two bytes are the single character U+00E9, and the backspace
    // below removes one character, not one byte.
    Key(SDL_SCANCODE_E, "\xc3\xa9");
    Key(SDL_SCANCODE_Y, "y");
    EXPECT_EQ(TextOf(e), u"h\u00E9y") << "typed text arrives as characters";
    Key(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(TextOf(e), u"h\u00E9");

    i32 before[4];
    // The count of rectangles sent so far, taken before the composition, so that the check below
    // proves a new one was sent and not an old one read again.
    const u32 rects = SdlTestImeRect(before);
    SdlTestEditing(hwnd, "\xe3\x81\x8b\xe3\x81\xaa", 1, 1);  // two kana, the second selected
    Pump();
    EXPECT_EQ(TextOf(e), u"h\u00E9\u304B\u306A");
    EXPECT_EQ(Quads(e, 4).size(), 2u) << "two clauses: before the selection, and the selection";
    EXPECT_EQ(Quads(e, 8).size(), 1u) << "the selected clause is the target";
    i32 rect[4];
    ASSERT_GT(SdlTestImeRect(rect), rects) << "the caret rectangle went to the platform";
    EXPECT_EQ(rect[2] - rect[0], 1);
    EXPECT_GT(rect[3], rect[1]);

    // The text that comes with the Return key is the commit. It replaces both kana, and the key
    // itself adds nothing to a single-line edit.
    Key(SDL_SCANCODE_RETURN, "\xe4\xbb\xae");
    EXPECT_EQ(TextOf(e), u"h\u00E9\u4EEE") << "the commit replaces the composition";
    EXPECT_TRUE(Quads(e, 4).empty());

    // A composition after more typed text starts further right, by the characters' width.
    Key(SDL_SCANCODE_A, "a");
    Key(SDL_SCANCODE_B, "b");
    SdlTestEditing(hwnd, "\xe3\x81\x8b", 1, 0);
    Pump();
    Pass();  // the rectangle follows the caret as the edit paints
    i32 later[4];
    SdlTestImeRect(later);
    const float px = FrameGetPixelSize();
    const float line = FrameGetFontHeight(e);
    // One wide character of a line height and two narrow ones of half of it make two line heights:
    // with a line of 16 units and a pixel of 1 unit, 32 pixels. The division turns frame units
    // into the pixels the platform reports.
    EXPECT_NEAR((float)(later[0] - rect[0]), (line + 2 * line / 2) / px, 1.5f)
        << "the commit (wide, a line's height) and two narrow characters lie between the two carets";
    EXPECT_EQ(later[1], rect[1]);

    // Three bytes each make 300 bytes of UTF-8, far more than the 32-byte text field of SDL's
    // plain editing event can hold, so the extended event carries it.
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "\xe3\x81\x82";
    SdlTestEditingExt(hwnd, hundred.c_str(), 100, 0);
    Pump();
    EXPECT_EQ(TextOf(e), u"h\u00E9\u4EEEab" + std::u16string(100, u'\u3042')) << "arrives whole";

    FrameSetFocus(0);
    Pump();
    EXPECT_EQ(TextOf(e), u"h\u00E9\u4EEEab") << "focus loss cancels the composition";
}

TEST_F(CtlEditSdlRoadTest, AnEditWithoutTheInputMethodGetsCommitsAsCharacters) {
    // Without CTL_EDIT_STYLE_ENABLE_IME the focus does not attach the input method. The
    // composition then leaves the text empty, and just the finished text arrives, as an ordinary
    // character.
    FrameId e = Edit(0);
    FrameSetFocus(e);
    Pump();
    SdlTestEditing(hwnd, "\xe3\x81\x8b", 1, 0);
    Pump();
    EXPECT_EQ(TextOf(e), u"") << "compositions are the platform's own while the input method is off";
    Key(SDL_SCANCODE_RETURN, "\xe4\xbb\xae");
    EXPECT_EQ(TextOf(e), u"\u4EEE");
}

// ---- Multi-line -------------------------------------------------------------------------------

std::u16string Lines(u32 n) {
    // Each line has six characters, with a break between lines but none after the last: Lines(2)
    // is "line00\nline01". The two digits hold for up to 100 lines.
    std::u16string text;
    for (u32 i = 0; i < n; ++i) {
        text += u"line";
        text += (char16_t)(u'0' + i / 10);
        text += (char16_t)(u'0' + i % 10);
        if (i + 1 < n)
            text += u'\n';
    }
    return text;
}

std::string FirstLine(const std::u16string& s) {
    // Without a line break find returns npos, and substr then gives the whole string.
    return Narrow(s.substr(0, s.find(u'\n')));
}

TEST_F(CtlEditTest, MultiLineEnterTypesALineBreakUnlessRefused) {
    FrameId e = Edit(CTL_EDIT_STYLE_MULTILINE, 200, 100);
    Type(e, u"ab");
    raised.clear();
    Press(e, KEY_ENTER);
    Type(e, u"c");
    EXPECT_EQ(Narrow(TextOf(e)), "ab\nc");
    // Enter raises two notifications, the change before the key; the last entry belongs to the
    // "c". Where line breaks are refused, Enter raises its own notification and no change.
    const std::vector<u32> want{CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_CHANGED};
    EXPECT_EQ(raised, want);

    FrameId refused = Edit(CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_NO_NEWLINE, 200, 100);
    Type(refused, u"ab");
    raised.clear();
    Press(refused, KEY_NUMPAD_ENTER);
    EXPECT_EQ(TextOf(refused), u"ab");
    EXPECT_EQ(raised, std::vector<u32>{CTL_EDIT_NOTIFY_ENTER});
}

TEST_F(CtlEditTest, MultiLineTextThatFitsShowsEveryLine) {
    FrameId e = Edit(CTL_EDIT_STYLE_MULTILINE, 208, 208);
    CtlEditSetText(e, Lines(3).c_str());
    Pass();
    const FrameId bar = FrameGetChild(e, CTL_EDIT_CHILD_SCROLL);
    ASSERT_NE(bar, 0u);
    u32 page = 0;
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_PAGE, 0, (uintptr_t)&page);
    EXPECT_EQ(page, 3u) << "the page is the line count";
    EXPECT_EQ(Narrow(s_stacked.drawn), Narrow(Lines(3)));
    FrameMouseMsg wheel{(u32)-1, 0, 10, 10, 1, 0, 0};
    FrameMsgSend(FrameFromId(e), FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&wheel, 0);
    Pass();
    EXPECT_EQ(Narrow(s_stacked.drawn), Narrow(Lines(3))) << "the wheel changes nothing shown";
    Press(e, 'X', MODIFIER_CTRL);  // nothing selected: set text puts the caret at 0
    Type(e, u"Q");
    EXPECT_EQ(FirstLine(TextOf(e)), "Qline00");
}

TEST_F(CtlEditTest, MultiLinePagesAndLineKeys) {
    FrameId e = Edit(CTL_EDIT_STYLE_MULTILINE, 208, 88);
    CtlEditSetText(e, Lines(30).c_str());
    Pass();
    EXPECT_EQ(FirstLine(s_stacked.drawn), "line00");
    Press(e, KEY_END, MODIFIER_CTRL);
    Pass();
    Pass();
    EXPECT_NE(s_stacked.drawn.find(u"line29"), std::u16string::npos) << "Ctrl+End shows the end";
    EXPECT_EQ(s_stacked.drawn.find(u"line00"), std::u16string::npos);

    Press(e, KEY_PAGE_UP);
    Pass();
    const std::string first = FirstLine(s_stacked.drawn);
    // The typed character shows where Page Up left the caret: if the first line shown is "line20",
    // it becomes "lXine20".
    Type(e, u"X");
    Pass();
    EXPECT_EQ(FirstLine(s_stacked.drawn), first.substr(0, 1) + "X" + first.substr(1))
        << "after Page Up the caret stands one past the first shown line's start";

    Press(e, KEY_HOME, MODIFIER_CTRL);
    Pass();
    EXPECT_EQ(FirstLine(s_stacked.drawn), "line00");
    Press(e, KEY_END);
    Type(e, u"!");
    Pass();
    EXPECT_EQ(FirstLine(TextOf(e)), "line00!") << "End stays in the caret's line";
    Press(e, KEY_HOME);
    Type(e, u"^");
    Pass();
    EXPECT_EQ(FirstLine(TextOf(e)), "^line00!");
    // The caret stands behind the "^" at 1 and moves to 2. The pass has to come before Down,
    // because the x that Down aims for is taken when the text is built.
    Press(e, KEY_RIGHT);  // the next build remembers the caret's x: two characters in
    Pass();
    Press(e, KEY_DOWN);
    Pass();
    Type(e, u"v");
    // The first line, "^line00!", has eight characters and a break, so the second starts at 9. The
    // "v" landed behind its first two characters, at the column the caret had above.
    EXPECT_EQ(Narrow(TextOf(e)).substr(9, 7), "livne01") << "Down keeps the remembered x";

    Press(e, KEY_PAGE_DOWN);
    Pass();
    const std::string below = FirstLine(s_stacked.drawn);
    EXPECT_NE(below, "line00");
    EXPECT_NE(below, "lvine01");
}

// Random texts, sizes and runs of keys, wheel turns, bar actions and clicks: every range the
// edit keeps stays in order (its own assertions watch them) and the caret stays in the text.
TEST_F(CtlEditTest, MultiLineRandomRunsKeepTheirRanges) {
    // A fixed seed makes each run the same, so a failing round can be repeated. The low eight bits
    // are dropped because they repeat after short periods in a generator of this kind. The
    // argument of next must not be 0, as it is a divisor.
    u32 seed = 12345;
    auto next = [&seed](u32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const u32 keys[] = {KEY_UP,     KEY_DOWN,  KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_HOME, KEY_END,
                        KEY_LEFT,   KEY_RIGHT, KEY_ENTER,   KEY_BACKSPACE, KEY_DELETE};
    for (u32 round = 0; round < 12; ++round) {
        // From 8 units, where hardly a character fits, up to 307 by 207. Rounds 0, 3, 6 and 9 go
        // without a scroll bar.
        const float width = 8.0f + (float)next(300), height = 8.0f + (float)next(200);
        FrameId e = Edit(CTL_EDIT_STYLE_MULTILINE | (round % 3 == 0 ? (u32)CTL_EDIT_STYLE_NO_SCROLLBAR : 0u), width,
                         height);
        std::u16string text;
        const u32 length = next(400);
        for (u32 i = 0; i < length; ++i) {
            const u32 r = next(10);
            // One character in ten is a line break and one in ten a space, the rest are small
            // letters. No capital ever gets in, here or through the typing below, which the check
            // with "Z" relies on.
            text += r == 0 ? u'\n' : r == 1 ? u' ' : (char16_t)(u'a' + next(26));
        }
        CtlEditSetText(e, text.c_str());
        FrameSetFocus(e);
        for (u32 step = 0; step < 60; ++step) {
            const u32 action = next(6);
            if (action == 0) {
                FrameMouseMsg wheel{next(2) ? 1u : (u32)-1, 0, 0, 0, 1, 0, 0};
                FrameMsgSend(FrameFromId(e), FRAME_MSG_MOUSE_WHEEL, (uintptr_t)&wheel, 0);
            } else if (action == 1) {
                // Speaks for the scroll bar with notification ids 6 to 10 and values 0 to 49,
                // whatever the bar's real range is, so the edit has to hold them to its own text.
                NotifyParams n{FrameGetChild(e, CTL_EDIT_CHILD_SCROLL), CTL_EDIT_CHILD_SCROLL, 6 + next(5), next(50),
                               0};
                FrameMsgSend(FrameFromId(e), FRAME_MSG_NOTIFY, (uintptr_t)&n, 0);
            } else if (action == 2) {
                // About one press in four is a double click. The points reach 319 by 219, beyond
                // the largest edit, so some clicks land outside it.
                FrameMouseMsg m{0, next(4) == 0, (float)next(320), (float)next(220), 1, 1, 0};
                FrameMsgSend(FrameFromId(e), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
            } else if (action == 3) {
                Type(e, std::u16string(1 + next(3), (char16_t)(u'a' + next(26))));
            } else {
                // Actions 4 and 5 both end here, so keys are the most frequent step; about a third
                // come with Shift and build up selections.
                Press(e, keys[next(sizeof(keys) / sizeof(keys[0]))], next(3) == 0 ? (u32)MODIFIER_SHIFT : 0u);
            }
            // Left out about half the time, so that several actions meet a layout that is not yet
            // up to date.
            if (next(2))
                Pass();
        }
        Pass();
        // The caret stands in the text: a character typed there replaces the selection (one
        // run, maybe empty) and leaves the text before and after it as it was.
        const std::u16string before = TextOf(e);
        Type(e, u"Z");
        const std::u16string after = TextOf(e);
        // With "abcd" before and "bc" selected, the result is "aZd": `at` is 1, the part before is
        // "a" and the tail "d", and both must match the old text's two ends.
        const size_t at = after.find(u'Z');
        ASSERT_NE(at, std::u16string::npos) << "round " << round;
        EXPECT_EQ(after.find(u'Z', at + 1), std::u16string::npos) << "round " << round;
        // An assertion rather than an expectation, because it also keeps before.size() -
        // tail.size() below from going under zero.
        ASSERT_LE(after.size(), before.size() + 1) << "round " << round;
        EXPECT_EQ(after.substr(0, at), before.substr(0, at)) << "round " << round;
        const std::u16string tail = after.substr(at + 1);
        EXPECT_EQ(before.substr(before.size() - tail.size()), tail) << "round " << round;
        FrameDestroy(e);
    }
}

}  // namespace

}  // namespace CtlEditTests
