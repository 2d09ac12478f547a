// Name texts: which flag changes show, update or hide a view's text and with what payload; and
// the nesting of suspension.
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvNameTextTests {

namespace {

using namespace AvTest;

class AvNameText : public AvFixture {};

// The two colours differ so that the payload shows which one was picked: a view named only for
// being near gets DIM, while hover, a mark or being the target brings COLOUR.
constexpr u32 COLOUR = 0xFF112233, DIM = 0xFF445566;
// The payload is compared by the address of these arrays, not by their characters.
const char16_t TEXT[] = u"first";
const char16_t SECOND[] = u"second";

// Each row hands NotifyNameText an old and a new flag word directly instead of going through
// SetFlags, then compares the one message heard, word by word, with the row's expectation.
TEST_F(AvNameText, FlagWordsShowUpdateAndHideTheText) {
    // Both bits are needed for a name by nearness: the row with AV_FLAG_NEAR alone expects
    // silence.
    constexpr u32 NEAR_ONLY = AV_FLAG_NEAR | AV_FLAG_NEAR_NAME_MASK;
    constexpr u32 NONE = 0;
    struct Case {
        const char* name;
        u32 from, to;
        // Unforced, a change that leaves the shown state and the layer alone is silent: HOVER to
        // HOVER | MARKED sends nothing, but the same pair forced sends an update at layer -6.
        bool force;
        bool alwaysFull;
        u32 msg;  // NONE: nothing broadcast
        // Expected in two neighbouring payload words. It is independent of the colour: a near-only
        // view with alwaysFull set gives 1 here and still DIM.
        uintptr_t full;
        // -6 for a plain name, -5 for the target, -4 for a highlight, which wins when both flags
        // are set.
        i32 layer;
        u32 colour;
        bool second;
    } cases[] = {
        {"hover shows", 0, AV_FLAG_HOVER, false, false, UI_MSG_AGENT_TEXT_SHOW, 1, -6, COLOUR, false},
        {"each shown bit", 0, AV_FLAG_NAME_MASK, false, false, UI_MSG_AGENT_TEXT_SHOW, 1, -6, COLOUR, false},
        {"marked", 0, AV_FLAG_MARKED, false, false, UI_MSG_AGENT_TEXT_SHOW, 1, -6, COLOUR, false},
        {"target layer", AV_FLAG_HOVER, AV_FLAG_HOVER | AV_FLAG_TARGET, false, false, UI_MSG_AGENT_TEXT_UPDATE, 1, -5,
         COLOUR, false},
        {"highlight layer and second text", AV_FLAG_HOVER, AV_FLAG_HOVER | AV_FLAG_HIGHLIGHT | AV_FLAG_TARGET, false,
         false, UI_MSG_AGENT_TEXT_UPDATE, 1, -4, COLOUR, true},
        {"near only: dim, not full", 0, NEAR_ONLY, false, false, UI_MSG_AGENT_TEXT_SHOW, 0, -6, DIM, false},
        {"near only, always full", 0, NEAR_ONLY, false, true, UI_MSG_AGENT_TEXT_SHOW, 1, -6, DIM, false},
        {"near only as the target", NEAR_ONLY, NEAR_ONLY | AV_FLAG_TARGET, false, false, UI_MSG_AGENT_TEXT_UPDATE, 1,
         -5, COLOUR, false},
        {"near only, dimmed name", 0, NEAR_ONLY | AV_FLAG_NAME_DIM, false, false, NONE, 0, 0, 0, false},
        {"near without its mask", 0, AV_FLAG_NEAR, false, false, NONE, 0, 0, 0, false},
        {"hover hides", AV_FLAG_HOVER, 0, false, false, UI_MSG_AGENT_TEXT_HIDE, 0, 0, 0, false},
        {"suspension hides", AV_FLAG_TARGET, AV_FLAG_TARGET | AV_FLAG_SUSPENDED, false, false, UI_MSG_AGENT_TEXT_HIDE,
         0, 0, 0, false},
        {"suspended: nothing to update", AV_FLAG_SUSPENDED, AV_FLAG_SUSPENDED | AV_FLAG_TARGET, false, false, NONE, 0, 0,
         0, false},
        {"same state and layer", AV_FLAG_HOVER, AV_FLAG_HOVER | AV_FLAG_MARKED, false, false, NONE, 0, 0, 0, false},
        {"forced", AV_FLAG_HOVER, AV_FLAG_HOVER | AV_FLAG_MARKED, true, false, UI_MSG_AGENT_TEXT_UPDATE, 1, -6, COLOUR,
         false},
        {"resumed", AV_FLAG_SUSPENDED | AV_FLAG_HOVER, AV_FLAG_HOVER, false, false, UI_MSG_AGENT_TEXT_SHOW, 1, -6,
         COLOUR, false},
    };
    AvTestView* v = View(21, 1000, 1000);
    // The 7 must come back as the seventh payload word.
    v->m_label = {TEXT, 0, COLOUR, DIM, 7};
    // These values may appear only while the view is highlighted; the other rows expect zeros in
    // their place.
    v->m_second = {SECOND, 0, 0x33, 0, 0x55};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one view, so this is written on every pass, or a row would inherit the
        // setting of the one before.
        v->m_label.alwaysFull = c.alwaysFull;
        HeardList().clear();
        v->NotifyNameText(c.from, c.to, c.force);
        if (c.msg == NONE) {
            EXPECT_TRUE(HeardList().empty());
            continue;
        }
        ASSERT_EQ(HeardList().size(), 1u);
        const Heard& h = HeardList()[0];
        EXPECT_EQ(h.msg, c.msg);
        // A hide carries the agent id alone, so the longer comparison below does not apply.
        if (c.msg == UI_MSG_AGENT_TEXT_HIDE) {
            EXPECT_EQ(h.words, std::vector<uintptr_t>{21});
            continue;
        }
        const bool highlighted = c.to & AV_FLAG_HIGHLIGHT;
        // The order of the words is part of what is checked. The layer is widened as a signed
        // number, so -6 arrives as 0xFFFFFFFFFFFFFFFA where pointers have 64 bits.
        const std::vector<uintptr_t> words = {21,
                                              c.full,
                                              c.full,
                                              (uintptr_t)TEXT,
                                              (uintptr_t)(intptr_t)c.layer,
                                              c.colour,
                                              7,
                                              highlighted ? 0x100u : 0u,
                                              c.second ? (uintptr_t)SECOND : 0,
                                              c.second ? 0x33u : 0u,
                                              c.second ? 0x55u : 0u};
        EXPECT_EQ(h.words, words);
    }
    // A view without a name text says nothing.
    v->m_label = {};
    // The last row left a show message in the list, which would fail the check for silence.
    HeardList().clear();
    v->NotifyNameText(0, AV_FLAG_HOVER, false);
    EXPECT_TRUE(HeardList().empty());
}

TEST_F(AvNameText, FlagChangesAndRemovalReachTheWindows) {
    AvTestView* v = View(21, 1000, 1000);
    v->m_label = {TEXT, 0, COLOUR, DIM, 0};
    v->SetFlags(AV_FLAG_HOVER, true);
    v->SetFlags(AV_FLAG_HOVER, true);  // no change: no message
    ASSERT_EQ(HeardList().size(), 1u);
    EXPECT_EQ(HeardList()[0].msg, UI_MSG_AGENT_TEXT_SHOW);
    // The text is still showing through the hover flag, so removal itself has to send the hide.
    AvManagerRemoveView(v);
    ASSERT_EQ(HeardList().size(), 2u);
    EXPECT_EQ(HeardList()[1].msg, UI_MSG_AGENT_TEXT_HIDE);
    EXPECT_EQ(HeardList()[1].words, std::vector<uintptr_t>{21});
}

// Counting a suspend as -1 and a resume as +1, the views are active at 0 or above; the first three
// calls go -1, -2, -1.
TEST_F(AvNameText, SuspensionNests) {
    AvTestView* v = View(21, 1000, 1000);
    auto suspended = [&] { return (v->m_flags & AV_FLAG_SUSPENDED) != 0; };
    // Two suspends and one resume stay suspended; the second resume wakes the views.
    AvManagerSuspend();
    AvManagerSuspend();
    AvManagerResume();
    EXPECT_FALSE(AvManagerIsActive());
    EXPECT_TRUE(suspended());
    // A view made meanwhile starts suspended.
    AvTestView* late = View(22, 1100, 1000);
    EXPECT_TRUE(late->m_flags & AV_FLAG_SUSPENDED);
    // Back at 0, this also wakes the view that was made during the suspension.
    AvManagerResume();
    EXPECT_TRUE(AvManagerIsActive());
    EXPECT_FALSE(suspended());
    EXPECT_FALSE(late->m_flags & AV_FLAG_SUSPENDED);
    // Resumed first and then suspended once: the counter goes 0, 1, 0 and the views stay active.
    AvManagerResume();
    AvManagerSuspend();
    EXPECT_TRUE(AvManagerIsActive());
    EXPECT_FALSE(suspended());
    // The earlier extra resume is used up by now, so one suspend goes from 0 to -1 and takes
    // effect.
    AvManagerSuspend();
    EXPECT_FALSE(AvManagerIsActive());
    EXPECT_TRUE(suspended());
    // Evens out the four suspends and four resumes, so the test ends with the manager active.
    AvManagerResume();
}

TEST_F(AvNameText, NameMasksMarkTheViewsThatAnswerThem) {
    AvTestView* gadget = View(21, 1000, 1000, AV_TYPE_GADGET);
    AvTestView* item = View(22, 1000, 1100, AV_TYPE_ITEM);
    // The mask is made of view types, and setting it reaches views that already exist: only the
    // item answers.
    AvManagerSetNameMask(AV_TYPE_ITEM);
    EXPECT_FALSE(gadget->m_flags & AV_FLAG_NAME_MASK);
    EXPECT_TRUE(item->m_flags & AV_FLAG_NAME_MASK);
    AvManagerSetNearNameMask(AV_TYPE_GADGET | AV_TYPE_ITEM);
    EXPECT_TRUE(gadget->m_flags & AV_FLAG_NEAR_NAME_MASK);
    EXPECT_TRUE(item->m_flags & AV_FLAG_NEAR_NAME_MASK);
    // A view added later takes both masks.
    AvTestView* late = View(23, 1000, 1200, AV_TYPE_ITEM);
    // Comparing the masked word with both bits catches a view that took just one of them.
    EXPECT_EQ(late->m_flags & (AV_FLAG_NAME_MASK | AV_FLAG_NEAR_NAME_MASK), AV_FLAG_NAME_MASK | AV_FLAG_NEAR_NAME_MASK);
    AvManagerSetNameMask(0);
    EXPECT_FALSE(item->m_flags & AV_FLAG_NAME_MASK);
    EXPECT_FALSE(late->m_flags & AV_FLAG_NAME_MASK);
}

}  // namespace

}  // namespace AvNameTextTests
