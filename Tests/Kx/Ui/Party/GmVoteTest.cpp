// The vote dialog: the reason it checks from the remembered preference (the leech reason where
// it cannot be chosen, a stored value past the reasons), what a pressed reason remembers, and
// what the vote and cancel buttons send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/GmVote.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmVoteTestNs {

// Reason -> its radio button's child code.
constexpr u32 BUTTON_OF[GM_VOTE_REASONS] = {3, 1, 0, 5, 2, 4};
constexpr u32 CHILD_CANCEL = 6, CHILD_VOTE = 7;

struct Vote {
    std::u16string name;
    u32 reason;
    bool operator==(const Vote&) const = default;
};
std::vector<Vote> s_votes;

class GmVoteTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        PrefTest::Reload();
        s_votes.clear();
        procs = GmProcs();
        procs.charVote = [](const char16_t* name, u32 reason) { s_votes.push_back({name, reason}); };
        GmSetUiProcs(&procs);
    }
    void TearDown() override {
        DestroyRoot();
        GmSetUiProcs(nullptr);
        PrefUnload();
        UiWindowFixture::TearDown();
    }
    FrameId Open(u32 leech, const char16_t* name = u"Slacker") {
        const GmVoteCreate create{leech, name};
        const FrameId d = FrameCreate(Root(), 0x30, 1, GmVoteProc, (uintptr_t)&create, nullptr);
        FrameLayoutPass();
        return d;
    }
    // The reason whose button is checked; GM_VOTE_REASONS when none or several are.
    static u32 Checked(FrameId d) {
        u32 found = GM_VOTE_REASONS, count = 0;
        for (u32 r = 0; r < GM_VOTE_REASONS; ++r) {
            u32 checked = 0;
            FrameSendMessage(FrameGetChild(d, BUTTON_OF[r]), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
            if (checked) {
                found = r;
                ++count;
            }
        }
        return count == 1 ? found : GM_VOTE_REASONS;
    }
    static void Press(FrameId d, u32 code) { FrameNotifyParent(FrameGetChild(d, code), CTL_BTN_NOTIFY_CLICKED, 0, 0); }

    GmUiProcs procs{};
    TestSupport::LogLines log;
};

// The reason shown and sent by what is remembered and whether leeching is voted on; the
// preference keeps its value until a reason is pressed.
TEST_F(GmVoteTest, ShownReasonIsTheOneSent) {
    struct Case {
        u32 stored, leech, shown;
    };
    const Case cases[] = {
        {0, 1, 0}, {4, 1, 4}, {3, 1, 3},
        {3, 0, 2},  // the leech reason cannot be chosen: reason 2 stands for it
        {5, 0, 5},
        {9, 1, 0},  // past the reasons
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " leech " << c.leech);
        PrefSetValue(PREF_VALUE_VOTE, c.stored);
        s_votes.clear();
        const FrameId d = Open(c.leech);
        EXPECT_EQ(Checked(d), c.shown);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(d, BUTTON_OF[3])), c.leech != 0);
        Press(d, CHILD_VOTE);
        EXPECT_FALSE(FrameIsValid(d));
        EXPECT_EQ(s_votes, (std::vector<Vote>{{u"Slacker", c.shown}}));
        EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), c.stored);
    }
}

// A pressed reason is checked and remembered for the next dialog; cancel sends nothing.
TEST_F(GmVoteTest, PressedReasonIsRemembered) {
    PrefSetValue(PREF_VALUE_VOTE, 0);
    FrameId d = Open(1);
    Press(d, BUTTON_OF[4]);
    EXPECT_EQ(Checked(d), 4u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 4u);
    Press(d, CHILD_CANCEL);
    EXPECT_FALSE(FrameIsValid(d));
    EXPECT_TRUE(s_votes.empty());
    d = Open(1, u"Other");
    EXPECT_EQ(Checked(d), 4u);
    Press(d, BUTTON_OF[1]);
    Press(d, CHILD_VOTE);
    EXPECT_EQ(s_votes, (std::vector<Vote>{{u"Other", 1}}));
}

// A name holding the coded form's control units (a parameter's terminator 1, a run's opening 3)
// opens the dialog, which asserted encoding its title before; the vote names the player as given.
TEST_F(GmVoteTest, ControlUnitsInTheNameOpenTheDialog) {
    const std::u16string name = std::u16string(u"Sla") + char16_t(1) + u"ck" + char16_t(3) + u"er";
    PrefSetValue(PREF_VALUE_VOTE, 0);
    const FrameId d = Open(1, name.c_str());
    ASSERT_TRUE(FrameIsValid(d));
    Press(d, CHILD_VOTE);
    EXPECT_EQ(s_votes, (std::vector<Vote>{{name, 0}}));
}

}  // namespace GmVoteTestNs
