// The minion dialog: the own party's team agents grouped by their monster class flags, the
// groups' headers following their rows, and a closed group shrinking the dialog.
#include "Engine/Controls/CtlBtn.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Tests/Kx/Ui/Party/PtTestEnv.h"

namespace PtMinionRosterTestNs {

using namespace PtTest;

// Child codes of the roster page, as FrameGetChild takes them; each header's code is its list's
// plus 3.
constexpr u32 LIST_1 = 1, LIST_2 = 2, HEADER_1 = 4, HEADER_2 = 5;

class PtMinionRosterTest : public Fixture {
protected:
    // Returns the roster, which is the page inside the dialog's view (child 0), and keeps the
    // dialog itself in m_dialog.
    FrameId Dialog() {
        m_dialog = FrameCreate(Root(), 0x20, 1, PtMinionsDialogProc, 0, u"PartyMinions");
        FrameSetRect(m_dialog, {100, 100}, {300, 400});
        FrameLayoutPass();
        return CtlViewGetPage(FrameGetChild(m_dialog, 0));
    }
    // Needs Dialog() first, and gives the height as of the last layout pass.
    float Height() const {
        FrameVec2 size{};
        FrameGetMetrics(m_dialog, nullptr, &size, nullptr, nullptr);
        return size.y;
    }
    FrameId m_dialog = 0;
};

TEST_F(PtMinionRosterTest, GroupsByClassFlagsWithTheirHeaders) {
    OwnParty();
    s_fakes.classFlags = {{501, 0x100}, {502, 0x4000}, {503, 0x4100}, {504, 0}, {505, 0x100}};
    s_fakes.pets = {505};
    const FrameId roster = Dialog();
    ASSERT_TRUE(roster);
    EXPECT_FALSE(Shown(FrameGetChild(roster, HEADER_1))) << "no minions, no headers";
    EXPECT_FALSE(Shown(FrameGetChild(roster, HEADER_2)));

    // Party 0 stands for the own party here, although OwnParty() builds it under id 5.
    for (u32 agent = 501; agent <= 505; ++agent)
        PartyCliAttachAgent(0, agent);
    PartyCliAttachAgent(9, 506);  // another party's agent
    s_fakes.classFlags[506] = 0x100;
    // 501 and 505 carry 0x100 alone; 504 has no flags and so gets no row in either list.
    EXPECT_EQ(Codes(FrameGetChild(roster, LIST_1)), (std::vector<u32>{501, 505}));
    EXPECT_EQ(Codes(FrameGetChild(roster, LIST_2)), (std::vector<u32>{502, 503})) << "both flags: group 2";
    EXPECT_TRUE(Shown(FrameGetChild(roster, HEADER_1)));
    EXPECT_TRUE(Shown(FrameGetChild(roster, HEADER_2)));
    // The pet's row carries its commander button, numbered after the heroes.
    const FrameId petRow = CtlFrameListGetItemFrameId(FrameGetChild(roster, LIST_1), 505);
    EXPECT_TRUE(Shown(FrameGetChild(petRow, PT_TEAM_AGENT_CHILD_COMMANDER)));
    // 501 shares the list and the flag with 505 but has no pet, so the pet decides who gets the
    // button.
    EXPECT_FALSE(Shown(FrameGetChild(CtlFrameListGetItemFrameId(FrameGetChild(roster, LIST_1), 501),
                                     PT_TEAM_AGENT_CHILD_COMMANDER)));

    PartyCliDetachAgent(0, 501);
    PartyCliDetachAgent(0, 505);
    EXPECT_FALSE(Shown(FrameGetChild(roster, HEADER_1))) << "the last row took its header";
    EXPECT_TRUE(Shown(FrameGetChild(roster, HEADER_2)));

    // Closing group 2 hides its list and shrinks the dialog.
    FrameLayoutPass();
    // Measured after a layout pass that follows the detaches, so the rows removed above cannot
    // account for the later drop in height.
    const float before = Height();
    FrameSendMessage(FrameGetChild(FrameGetChild(roster, HEADER_2), UI_CTL_GROUP_HEADER_CHILD_OPEN), CTL_BTN_MSG_CLICK,
                     0, 0);
    EXPECT_FALSE(Shown(FrameGetChild(roster, LIST_2)));
    FrameLayoutPass();
    FrameLayoutPass();
    EXPECT_LT(Height(), before);
    i32 minWidth = 0, minHeight = 0;
    FrameGetMinSize(m_dialog, &minWidth, &minHeight);
    // The minimum with group 1 empty and group 2 closed; comparing both values as one vector
    // prints the pair on a failure.
    EXPECT_EQ((std::vector<i32>{minWidth, minHeight}), (std::vector<i32>{200, 50}));
}

}  // namespace PtMinionRosterTestNs
