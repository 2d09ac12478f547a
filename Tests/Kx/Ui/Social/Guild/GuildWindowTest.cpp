// The guild window over the guild client fed by the sandbox's game-session scripts: empty until
// the guild data is ready, the navigation page or the page of a player without a guild as the
// own guild comes and goes, the tab remembered until the game UI's context resets, the hall
// travel button by level and map, and the status line's texts.
#include "Tests/Kx/Ui/Social/Guild/GuildFixture.h"

namespace GuildWindowTests {

namespace {

using namespace GuildUiTest;

class GuildWindowTest : public Fixture {
public:
    GuildWindowTest() {
        FrameRegisterBroadcast(m_frame, UI_MSG_JOIN_BY_KEY);
        FrameRegisterBroadcast(m_frame, UI_MSG_JOIN_LAST_OUTPOST);
    }
    u32 HeardCount(u32 msg) const {
        u32 n = 0;
        for (const ChatTest::Heard& h : ChatTest::s_heard)
            n += h.msg == msg;
        return n;
    }
    u32 ShownTab() const {
        u32 shown = ~0u;
        FrameSendMessage(NavChild(GUILD_NAV_CHILD_PAGES), CTLPAGE_MSG_GET_SHOWN, 0, (uintptr_t)&shown);
        return shown;
    }
};

}  // namespace

TEST_F(GuildWindowTest, PageFollowsTheDataAndTheOwnGuild) {
    Play(std::string(GUILD_RECORDS) + "0x117 3 [1] 4\n");
    Open();
    EXPECT_EQ(Page(), 0u);  // no data yet: an empty frame
    Play("0x11b\n");
    ASSERT_NE(Page(), 0u);
    EXPECT_TRUE(FrameHasClass(Page(), GuildNavProc));
    EXPECT_EQ(CodedOf(NavChild(GUILD_NAV_CHILD_HEADER)), C(TextEncode(510, 7u, u"Alpha", 8u, u"ALP", 0u)));

    Play("0x118\n");
    ASSERT_NE(Page(), 0u);
    EXPECT_TRUE(FrameHasClass(Page(), GuildInviteIncomingProc));
    EXPECT_NE(FrameGetChild(Page(), GUILD_INCOMING_CHILD_CREATE_TITLE), 0u);
    Play("0x117 4 [2] 3\n");
    EXPECT_TRUE(FrameHasClass(Page(), GuildNavProc));
    EXPECT_EQ(CodedOf(NavChild(GUILD_NAV_CHILD_HEADER)), C(TextEncode(510, 7u, u"Beta", 8u, u"BET", 0u)));
}

TEST_F(GuildWindowTest, TheLastTabComesBackUntilTheContextResets) {
    Play(std::string(GUILD_RECORDS) + "0x117 3 [1] 4\n0x11b\n");
    Open();
    EXPECT_EQ(ShownTab(), (u32)GUILD_PAGE_ROSTER);
    FrameNotifyParent(NavChild(GUILD_NAV_CHILD_PAGES), CTLPAGE_NOTIFY_SELECT, GUILD_PAGE_GUESTS, 0);
    Close();
    Open();
    EXPECT_EQ(ShownTab(), (u32)GUILD_PAGE_GUESTS);
    // A rebuild of the page (the guild data again) keeps it too.
    Play("0x11b\n");
    EXPECT_EQ(ShownTab(), (u32)GUILD_PAGE_GUESTS);
    Close();
    GuildContextReset();
    Open();
    EXPECT_EQ(ShownTab(), (u32)GUILD_PAGE_ROSTER);
}

TEST_F(GuildWindowTest, HallTravelByLevelAndMap) {
    // Alpha at level 39: no travel button; level 40 of the own guild shows it, another's not.
    Play("0x120 3 [1] \"Alpha\" \"ALP\" 39 2 1 2 3 4 5 600 7 1 50 44 33 22 0\n"
         "0x120 4 [2] \"Beta\" \"BET\" 20 9 1 2 3 4 5 600 7 1 50 44 33 22 0\n"
         "0x117 3 [1] 4\n0x11b\n");
    Open();
    const FrameId travel = NavChild(GUILD_NAV_CHILD_TRAVEL);
    EXPECT_FALSE(FrameIsShown(travel));
    Play("0x125 4 45\n");
    EXPECT_FALSE(FrameIsShown(travel));
    Play("0x125 3 40\n");
    EXPECT_TRUE(FrameIsShown(travel));

    // On another map the button travels to the own guild's hall, then stays disabled.
    FrameSendMessage(travel, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(HeardCount(UI_MSG_JOIN_BY_KEY), 1u);
    EXPECT_EQ(HeardCount(UI_MSG_JOIN_LAST_OUTPOST), 0u);
    EXPECT_FALSE(FrameIsEnabled(travel));

    // In the own hall (kind 4, the hall's mark clear) it leaves; with the mark set it travels.
    struct Case {
        u32 mapKind;
        u32 flags;  // the record's flag bits (1: the mark)
        u32 travels, leaves;
    };
    for (const Case& c : {Case{4, 0, 0, 1}, Case{4, 1, 1, 0}, Case{0, 0, 1, 0}}) {
        ChatTest::s_heard.clear();
        s_seen.mapKind = c.mapKind;
        Play("0x120 3 [1] \"Alpha\" \"ALP\" 40 2 1 2 3 4 5 600 7 1 50 44 33 22 " + std::to_string(c.flags) + "\n0x11b\n");
        FrameSendMessage(NavChild(GUILD_NAV_CHILD_TRAVEL), CTL_BTN_MSG_CLICK, 0, 0);
        EXPECT_EQ(HeardCount(UI_MSG_JOIN_BY_KEY), c.travels) << c.mapKind << " " << c.flags;
        EXPECT_EQ(HeardCount(UI_MSG_JOIN_LAST_OUTPOST), c.leaves) << c.mapKind << " " << c.flags;
    }
}

TEST_F(GuildWindowTest, StatusLineShowsNoneForNoFactionAndNoStanding) {
    // Value D (the standing) 0 and the faction 4 (none); values A 22 and B 33.
    Play("0x120 3 [1] \"Alpha\" \"ALP\" 45 2 1 2 3 4 5 600 7 4 50 0 33 22 0\n0x117 3 [1] 4\n0x11b\n");
    Open();
    const Coded none = C(TextEncodeId(537));
    auto expected = [&](const Coded& standing, const Coded& faction, u32 points) {
        return C(TextEncode(31242, 1u, 22u, 2u, points, 3u, 33u, 10u, none.c_str(), 11u, standing.c_str(), 12u,
                            faction.c_str(), 0u));
    };
    EXPECT_EQ(CodedOf(NavChild(GUILD_NAV_CHILD_STATUS)), expected(none, none, 50));
    // A standing of 7 arrives (0x11d): text 4 with the number.
    Play("0x11d 3 7\n");
    EXPECT_EQ(CodedOf(NavChild(GUILD_NAV_CHILD_STATUS)), expected(C(TextEncode(4, 1u, 7u, 0u)), none, 50));
    // A faction past the table, as a server may send it, shows as none too.
    Play("0x121 3 9 60\n");
    EXPECT_EQ(CodedOf(NavChild(GUILD_NAV_CHILD_STATUS)), expected(C(TextEncode(4, 1u, 7u, 0u)), none, 60));
}

}  // namespace GuildWindowTests
