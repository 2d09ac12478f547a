// The guild's alliance page: its buttons by the selected guild's relation, the own rank, the
// leadership and the level (as a table from the page's rules), and over the sandbox's scripts the
// alliance's guilds in order, a withdrawal confirmed and sent, and the list of alliance
// invitations that comes with the first and goes with the last.
#include "Tests/Kx/Ui/Social/Guild/GuildFixture.h"

namespace GuildAllianceTests {

namespace {

using namespace GuildUiTest;

class GuildAllianceTest : public Fixture {
public:
    FrameId Alliance() const { return Tab(GUILD_PAGE_ALLIANCE); }
    FrameId Child(u32 id) const { return FrameGetChild(Alliance(), id); }
    std::vector<u32> Rows() const {
        std::vector<u32> out;
        const FrameId list = Child(GUILD_ALLIANCE_CHILD_LIST);
        FrameId item = 0;
        u32 code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            out.push_back(code);
            const u32 at = code;
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return out;
    }
};

}  // namespace

TEST_F(GuildAllianceTest, ButtonsFollowRelationRankLeadershipAndLevel) {
    // {shown, enabled} of travel (508), remove (507), leave (565), leave hall (512), withdraw (509).
    using S = GuildAllianceButtonState;
    struct Row {
        const char* what;
        GuildAllianceFacts facts;  // selected, own, relation, level, in flight, leads, own rank, hall button
        std::vector<S> states;
    };
    const std::vector<Row> rows = {
        {"leader selects an invited guild", {5, false, 1, 45, false, true, 5, false},
         {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}}},
        {"leader selects a member guild", {4, false, 2, 45, false, true, 5, false},
         {{1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}}},
        {"member guild's leader selects the own guild", {4, true, 2, 45, false, false, 5, false},
         {{1, 1}, {0, 0}, {1, 1}, {0, 0}, {0, 0}}},
        {"alliance leader selects the own guild", {3, true, 3, 45, false, true, 5, false},
         {{1, 1}, {0, 0}, {1, 0}, {0, 0}, {0, 0}}},
        {"a guild below level 40", {4, false, 2, 39, false, false, 4, false},
         {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"own guild in its own hall", {3, true, 2, 45, false, false, 4, true},
         {{0, 0}, {0, 0}, {0, 0}, {1, 1}, {0, 0}}},
        {"a transaction in flight", {4, false, 2, 45, true, true, 5, false},
         {{1, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"nothing selected", {0, false, 0, 0, false, true, 5, false},
         {{1, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Row& r : rows) {
        S got[GUILD_ALLIANCE_BUTTONS];
        GuildAllianceButtons(r.facts, got);
        for (u32 b = 0; b < GUILD_ALLIANCE_BUTTONS; ++b) {
            EXPECT_EQ(got[b].shown, r.states[b].shown) << r.what << " button " << b;
            EXPECT_EQ(got[b].enabled, r.states[b].enabled) << r.what << " button " << b;
        }
    }
}

TEST_F(GuildAllianceTest, TheLeaderWithdrawsAnInvitationAndInvitationsComeAndGo) {
    Play("0x120 3 [1] \"Alpha\" \"ALP\" 45 2 1 2 3 4 5 600 7 1 50 44 33 22 0\n"
         "0x120 4 [2] \"Beta\" \"BET\" 45 2 1 2 3 4 5 600 7 1 50 44 33 22 0\n"
         "0x120 5 [3] \"Cedar\" \"CED\" 45 2 1 2 3 4 5 600 7 1 50 44 33 22 0\n"
         "0x117 3 [1] 5\n0x115 3 [1] 3 0\n0x115 5 [3] 1 0\n0x115 4 [2] 2 0\n0x11b\n");
    Open();
    EXPECT_EQ(Rows(), (std::vector<u32>{3, 4, 5}));
    CtlFrameListSelectItem(Child(GUILD_ALLIANCE_CHILD_LIST), 5);
    const FrameId withdraw = Child(GUILD_ALLIANCE_CHILD_CANCEL);
    EXPECT_TRUE(FrameIsShown(withdraw) && FrameIsEnabled(withdraw));
    EXPECT_FALSE(FrameIsShown(Child(GUILD_ALLIANCE_CHILD_REMOVE)));
    FrameSendMessage(withdraw, CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_seen.boxes, std::vector<Coded>{C(TextEncode(1850, TEXT_PARAM_LITERAL1, u"Cedar", 0u))});
    FrameNotifyParent(Child(GUILD_ALLIANCE_CHILD_CONFIRM), 11, 0, 0);
    ASSERT_TRUE(WaitRequests(0xbe, 1, 0));
    const std::vector<SbGcRequest> sent = Sent(0xbe);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::u16string((const char16_t*)(sent[0].msg.data() + 8)), u"Cedar");
    EXPECT_FALSE(FrameIsEnabled(withdraw));  // in flight

    // The first alliance invitation brings its list; removing the last takes it away.
    EXPECT_EQ(Child(GUILD_ALLIANCE_CHILD_INVITES), 0u);
    Play("0x122 [9] \"Delta\" \"DEL\" \"Cyd\" 40000 0 0\n");
    EXPECT_NE(Child(GUILD_ALLIANCE_CHILD_INVITES), 0u);
    Play("0x123 [9] 0\n");
    EXPECT_EQ(Child(GUILD_ALLIANCE_CHILD_INVITES), 0u);
}

}  // namespace GuildAllianceTests
