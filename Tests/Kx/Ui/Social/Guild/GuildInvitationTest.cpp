// The invitations received, over the guild client fed by the sandbox's scripts: a guest
// invitation's time left over its eight hours, its acceptance travelling to the inviting guild's
// hall without a transaction, and a membership invitation's decline that the server refuses
// giving the buttons back.
#include "Engine/Frame/FrameInt.h"
#include "Tests/Kx/Ui/Social/Guild/GuildFixture.h"

namespace GuildInvitationTests {

namespace {

using namespace GuildUiTest;

// An invitation line: GUID byte, guild name, date word, minutes already elapsed, kind.
std::string Invite(u32 guid, const std::string& guild, u32 elapsed, u32 kind) {
    return "0x122 [" + std::to_string(guid) + "] \"" + guild + "\" \"TAG\" \"Cyd\" 40000 " + std::to_string(elapsed) +
           " " + std::to_string(kind) + "\n";
}

class GuildInvitationTest : public Fixture {
public:
    GuildInvitationTest() { FrameRegisterBroadcast(m_frame, UI_MSG_JOIN_BY_KEY); }
    FrameId List(u32 child) const { return FrameGetChild(Page(), child); }
    FrameId Rows(u32 child) const { return FrameGetChild(List(child), GUILD_INVITATIONS_CHILD_LIST); }
    FrameId Row(u32 child, u32 index) const { return CtlFrameListGetItemFrameId(Rows(child), index); }
    Coded TimeOf(u32 child, u32 index) const { return CodedOf(FrameGetChild(Row(child, index), GUILD_INVITATION_CHILD_TIME)); }
    FrameId Button(u32 child, u32 id) const { return FrameGetChild(List(child), id); }
};

}  // namespace

TEST_F(GuildInvitationTest, GuestInvitationsCountDownTheirEightHours) {
    Play(Invite(1, "Delta", 0, 1) + Invite(2, "Echo", 421, 1) + Invite(3, "Fox", 480, 1) + Invite(4, "Golf", 479, 1) +
         "0x11b\n");
    Open();
    const u32 guests = GUILD_INCOMING_CHILD_GUEST_INVITES;
    EXPECT_EQ(TimeOf(guests, 1), C(TextEncode(519, TEXT_PARAM_NUM1, 8u, 0u)));
    EXPECT_EQ(TimeOf(guests, 2), C(TextEncode(520, TEXT_PARAM_NUM1, 59u, 0u)));
    EXPECT_EQ(TimeOf(guests, 3), C(TextEncode(520, TEXT_PARAM_NUM1, 0u, 0u)));
    EXPECT_EQ(TimeOf(guests, 4), C(TextEncode(520, TEXT_PARAM_NUM1, 1u, 0u)));
    // A minute later, at the next tick, the last minute is gone.
    Advance(60 * 1000);
    FrameTimerMsg t{0, 30};
    FrameMsgSend(FrameFromId(Row(guests, 4)), FRAME_MSG_TIMER, (uintptr_t)&t, 0);
    EXPECT_EQ(TimeOf(guests, 4), C(TextEncode(520, TEXT_PARAM_NUM1, 0u, 0u)));
    // A player without a guild also sees the invitations to join, in a list of their own.
    EXPECT_NE(List(GUILD_INCOMING_CHILD_MEMBER_INVITES), 0u);
    EXPECT_EQ(Row(GUILD_INCOMING_CHILD_MEMBER_INVITES, 1), 0u);
}

TEST_F(GuildInvitationTest, AcceptingAGuestInvitationTravelsWithoutATransaction) {
    Play(std::string(GUILD_RECORDS) + "0x117 3 [1] 4\n" + Invite(5, "Delta", 10, 1) + "0x11b\n");
    Open();
    FrameNotifyParent(NavChild(GUILD_NAV_CHILD_PAGES), CTLPAGE_NOTIFY_SELECT, GUILD_PAGE_GUESTS, 0);
    const FrameId page = Tab(GUILD_PAGE_GUESTS);
    const FrameId list = FrameGetChild(page, GUILD_INCOMING_CHILD_GUEST_INVITES);
    const FrameId accept = FrameGetChild(list, GUILD_INVITATIONS_CHILD_ACCEPT);
    EXPECT_FALSE(FrameIsEnabled(accept));  // nothing selected
    EXPECT_FALSE(FrameIsShown(FrameGetChild(list, GUILD_INVITATIONS_CHILD_DECLINE)));
    CtlFrameListSelectItem(FrameGetChild(list, GUILD_INVITATIONS_CHILD_LIST), 1);
    EXPECT_TRUE(FrameIsEnabled(accept));
    ChatTest::s_heard.clear();
    FrameSendMessage(accept, CTL_BTN_MSG_CLICK, 0, 0);
    u32 travels = 0;
    for (const ChatTest::Heard& h : ChatTest::s_heard)
        travels += h.msg == UI_MSG_JOIN_BY_KEY;
    EXPECT_EQ(travels, 1u);
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
    Settle(30);
    EXPECT_TRUE(Sent(0xb5).empty());
}

TEST_F(GuildInvitationTest, ARefusedDeclineGetsItsButtonBack) {
    Play(Invite(7, "Delta", 0, 2) + Invite(8, "Echo", 0, 2) + "0x11b\n");
    Open();
    const u32 members = GUILD_INCOMING_CHILD_MEMBER_INVITES;
    CtlFrameListSelectItem(Rows(members), 2);
    const FrameId accept = Button(members, GUILD_INVITATIONS_CHILD_ACCEPT);
    const FrameId decline = Button(members, GUILD_INVITATIONS_CHILD_DECLINE);
    EXPECT_TRUE(FrameIsEnabled(accept));
    EXPECT_TRUE(FrameIsEnabled(decline));
    Play("on 0xb6 send 0x131 1 26\n");
    FrameSendMessage(decline, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(accept));
    EXPECT_FALSE(FrameIsEnabled(decline));
    ASSERT_TRUE(WaitRequests(0xb6, 1, 0));
    EXPECT_EQ((u8)Sent(0xb6)[0].msg[8], 8);  // Echo's GUID
    ASSERT_TRUE(ChatTest::Fixture::Pump([] { return !s_seen.boxes.empty(); }));
    EXPECT_TRUE(FrameIsEnabled(accept));
    EXPECT_TRUE(FrameIsEnabled(decline));
    // An accepted invitation keeps accept disabled in this list until the server removes it.
    FrameSendMessage(accept, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(accept));
    Play("0x123 [8] 2\n");
    EXPECT_EQ(Row(members, 2), 0u);
    CtlFrameListSelectItem(Rows(members), 1);
    EXPECT_FALSE(FrameIsEnabled(Button(members, GUILD_INVITATIONS_CHILD_ACCEPT)));
    EXPECT_TRUE(FrameIsEnabled(Button(members, GUILD_INVITATIONS_CHILD_DECLINE)));
}

}  // namespace GuildInvitationTests
