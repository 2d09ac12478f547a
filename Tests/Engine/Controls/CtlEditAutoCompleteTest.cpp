/*
 * Drives the auto-completing edit control through frame messages and checks its text against the
 * candidate list it opens as a child frame. A test creates an edit, gives it candidate strings and
 * focuses it, then plays the text decoder itself. New rows stay hidden until DecodeAll sends them
 * their strings, so decoding has to come before a test expects rows or a completion. DecodeAll
 * finds a row's string by using its child id as an index into `names`, which must therefore list
 * the distinct strings in the order they first reach the control.
 */
#include <string>
#include <vector>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlEditAutoCompleteTests {

using namespace CtlTest;

namespace {

class CtlEditAutoCompleteTest : public DrawFixture {
protected:
    // y grows upward here: the default of 300 leaves room for a list under the field, while a
    // field at y 10 has none.
    FrameId Edit(u32 style = 0, FrameVec2 at = {100, 300}) {
        FrameId f = FrameCreate(root, style, 0, CtlEditAutoCompleteProc, 0, nullptr);
        FrameSetRect(f, at, {200, 20});
        Pass();
        return f;
    }
    // The names as the owner gives them: coded strings (a name as the literal parameter of a
    // text), back to back, each with its terminator; "" stands for an empty string.
    void Candidates(FrameId e, const std::vector<std::u16string>& strings) {
        std::u16string all;
        for (const std::u16string& s : strings) {
            // An empty string is not encoded, so that just its terminator goes in: {"Bob", ""}
            // becomes the coded Bob followed by two zeros.
            if (!s.empty())
                all += TextEncode(8, TEXT_PARAM_LITERAL1, s.c_str(), 0u);
            all += u'\0';
        }
        // The size goes along because the zeros inside the data cannot mark its end.
        CtlEditSetCandidates(e, all.data(), (u32)all.size());
    }
    static FrameId List(FrameId e) { return FrameGetChild(e, CTL_EDIT_CHILD_CANDIDATE_LIST); }
    // Counts hidden rows too, unlike Shown. Without a list the page is 0 and the result is empty.
    static std::vector<FrameId> Items(FrameId e) {
        std::vector<FrameId> items;
        const FrameId page = List(e) ? CtlViewGetPage(List(e)) : 0;
        for (FrameId c = page ? FrameEnumChildren(page, FRAME_REL_FIRST_CHILD, 0) : 0; c;
             c = FrameEnumChildren(page, FRAME_REL_NEXT_CHILD, c))
            items.push_back(c);
        return items;
    }
    // The text decoder's answers: each row's text is the string it was made with.
    void DecodeAll(FrameId e) {
        for (FrameId item : Items(e)) {
            const std::u16string text = names.at(FrameGetChildId(item));
            FrameTextDecoded record{0, text.c_str()};
            FrameMsgSend(FrameFromId(item), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
        }
    }
    // The rows shown, in list order.
    static std::vector<std::u16string> Shown(FrameId e) {
        std::vector<std::u16string> shown;
        const FrameId list = List(e);
        if (!list)
            return shown;
        FrameId item = 0;
        u32 code = 0;
        // The walk ends when a call leaves `item` at 0, so it is cleared before each step. The
        // code is copied to `at` because the same call takes it as the starting point and writes
        // the next one.
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            TArray<char16_t> text{64};
            CtlTextSelectableGetText(item, &text);
            shown.emplace_back(text.Ptr());
            const u32 at = code;
            item = 0;
            CtlFrameListGetShownItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return shown;
    }
    // Goes straight to the frame, past the focus and the key routing, one message for each UTF-16
    // unit.
    static void Type(FrameId f, const std::u16string& text) {
        for (char16_t c : text) {
            FrameKeyMsg k{c, 0, 0};
            FrameMsgSend(FrameFromId(f), FRAME_MSG_CHAR, (uintptr_t)&k, 0);
        }
    }
    static void Press(FrameId f, u32 key) {
        FrameKeyMsg k{key, 0, 0};
        FrameMsgSend(FrameFromId(f), FRAME_MSG_KEY_DOWN, (uintptr_t)&k, 0);
    }
    static std::u16string TextOf(FrameId f) {
        char16_t buffer[256];
        CtlEditGetText(f, 256, buffer);
        return buffer;
    }
    // Candidate ids are given in order of first appearance.
    std::vector<std::u16string> names;
};

TEST_F(CtlEditAutoCompleteTest, TypingCompletesDeletingDoesNotAndTheArrowsWalkTheList) {
    FrameId e = Edit();
    // Five strings are given but three ids: "" and "marta" take none, which leaves Marta 0, Bob 1
    // and Marcus 2.
    names = {u"Marta", u"Bob", u"Marcus"};
    Candidates(e, {u"Marta", u"Bob", u"", u"marta", u"Marcus"});
    FrameSetFocus(e);
    EXPECT_EQ(List(e), 0u) << "no list before anything is typed";

    Type(e, u"M");
    ASSERT_NE(List(e), 0u);
    EXPECT_EQ(Items(e).size(), 3u) << "the empty string adds nothing, case repeats collapse";
    EXPECT_TRUE(Shown(e).empty()) << "rows start hidden";
    EXPECT_EQ(TextOf(e), u"M") << "nothing shown, nothing completed";
    DecodeAll(e);
    const std::vector<std::u16string> both{u"Marcus", u"Marta"};
    EXPECT_EQ(Shown(e), both) << "decoded rows follow the prefix, in sort order";

    Type(e, u"a");
    EXPECT_EQ(TextOf(e), u"Marcus") << "the first in sort order";
    // The "a" left "Ma" typed and "rcus" selected behind it, so one backspace removes the four
    // selected letters together.
    Press(e, KEY_BACKSPACE);
    EXPECT_EQ(TextOf(e), u"Ma") << "the completed part was selected";
    Type(e, u"rt");
    EXPECT_EQ(TextOf(e), u"Marta") << "the second name's next letter switches";
    EXPECT_EQ(Shown(e), std::vector<std::u16string>{u"Marta"});
    Press(e, KEY_BACKSPACE);
    EXPECT_EQ(TextOf(e), u"Mart");
    // The first backspace took the selected "a" of "Marta"; with nothing selected now, this one
    // takes the typed "t".
    Press(e, KEY_BACKSPACE);
    EXPECT_EQ(TextOf(e), u"Mar") << "deleting never completes";
    EXPECT_EQ(Shown(e), both);

    const std::vector<std::pair<u32, std::u16string>> walk = {
        {KEY_DOWN, u"Marcus"}, {KEY_DOWN, u"Marta"}, {KEY_DOWN, u"Mar"},  // past the end: the typed text
        {KEY_UP, u"Marta"},                                                 // nothing selected: the last
        {KEY_UP, u"Marcus"},  {KEY_UP, u"Mar"},
    };
    for (const auto& [key, want] : walk) {
        Press(e, key);
        EXPECT_EQ(TextOf(e), want);
    }
    ASSERT_NE(List(e), 0u);
    FrameSetFocus(0);
    EXPECT_EQ(List(e), 0u) << "the list goes with the focus";
    Press(e, KEY_DOWN);
    EXPECT_EQ(TextOf(e), u"Mar") << "no list: the arrows do nothing";
}

TEST_F(CtlEditAutoCompleteTest, NewCandidatesKeepTheirRowsAndAChoiceTakesTheField) {
    FrameId e = Edit(CTL_EDIT_STYLE_AUTOCOMPLETE_EMPTY);
    names = {u"Ann", u"Abe", u"Amy"};
    Candidates(e, {u"Ann", u"Abe"});
    FrameSetFocus(e);
    ASSERT_NE(List(e), 0u) << "opened on focus while empty";
    DecodeAll(e);
    EXPECT_EQ(Shown(e), (std::vector<std::u16string>{u"Abe", u"Ann"})) << "an empty text shows every row";
    // Id 0 belongs to "Ann", the first string given, although "Abe" sorts before it.
    const FrameId ann = CtlFrameListGetItemFrameId(List(e), 0);

    // "ANN" matches "Ann" without regard to case and keeps id 0. "Amy" gets id 2, not the 1 that
    // "Abe" gave up, which is why `names` holds it in third place.
    Candidates(e, {u"ANN", u"Amy"});
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(e), 0), ann) << "a string given again keeps its row";
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(e), 1), 0u) << "a string not given again goes";
    ASSERT_EQ(Items(e).size(), 2u);
    DecodeAll(e);
    EXPECT_EQ(Shown(e), (std::vector<std::u16string>{u"Amy", u"Ann"}));

    // The list hangs under the field, as wide as it.
    Pass();
    const FrameRect field = FrameGetRect(e), list = FrameGetRect(List(e));
    EXPECT_NEAR(list.y1, field.y0, 0.01f);
    EXPECT_NEAR(list.x0, field.x0, 0.01f);
    EXPECT_NEAR(list.x1, field.x1, 0.01f);

    // Stands in for a click on the row: the list hears the same notification from its child.
    FrameNotifyParent(ann, CTLTEXTSELECTABLE_NOTIFY_ACTIVATE, 0, 0);
    EXPECT_EQ(TextOf(e), u"Ann");
    EXPECT_EQ(List(e), 0u) << "closed by the choice";
    Press(e, KEY_BACKSPACE);
    EXPECT_EQ(TextOf(e), u"") << "the whole text was selected";
}

TEST_F(CtlEditAutoCompleteTest, AFieldAtTheBottomOfTheScreenHasItsListAbove) {
    FrameId e = Edit(CTL_EDIT_STYLE_AUTOCOMPLETE_EMPTY, {100, 10});
    names = {u"One", u"Two"};
    Candidates(e, {u"One", u"Two"});
    FrameSetFocus(e);
    DecodeAll(e);
    Pass();
    const FrameRect field = FrameGetRect(e), list = FrameGetRect(List(e));
    EXPECT_NEAR(list.y0, field.y1, 0.01f) << "above the field";
}

}  // namespace

}  // namespace CtlEditAutoCompleteTests
