// The guild client against the sandbox's game server: records, capes and the hall by level,
// the own guild, members with their pending update, invitations, the alliance and the guild
// list as the server's scripts send them; the requests as the server receives them, and the
// rank checks that answer locally.
#include "Kx/Guild/Guild.h"
#include "Tests/Kx/Guild/GuildScriptFixture.h"

using namespace ChatTest;

namespace {

class GuildTest : public GuildScriptTest::Fixture {
public:
    GuildTest() {
        for (u32 msg = UI_MSG_GUILD_ALLIANCE_ADDED; msg <= UI_MSG_GUILD_MESSAGE_133; ++msg)
            FrameRegisterBroadcast(m_frame, msg);
        s_fakes.guildOwnName.clear();
    }
    std::vector<std::vector<uintptr_t>> Heard(u32 msg) {
        std::vector<std::vector<uintptr_t>> out;
        for (const ChatTest::Heard& h : s_heard) {
            if (h.msg == msg)
                out.push_back(h.words);
        }
        return out;
    }
};

using W = std::vector<std::vector<uintptr_t>>;

// Guild records: 3 "Alpha" (level 19, short), 4 "Beta" (level 20, full, marked).
const char* RECORDS =
    "0x11f 3 [1] \"Alpha\" \"ALP\" 19 1 2 3 4 5 600 7 2 1000 0\n"
    "0x120 4 [2] \"Beta\" \"BET\" 20 9 1 2 3 4 5 600 7 1 50 44 33 22 3\n";

}  // namespace

TEST_F(GuildTest, RecordsCapesHallAndCounter) {
    Play(RECORDS);
    EXPECT_EQ(GuildCliGetCape(3), nullptr);
    const u32* cape = GuildCliGetCape(4);
    ASSERT_NE(cape, nullptr);
    EXPECT_EQ(std::vector<u32>(cape, cape + 7), (std::vector<u32>{1, 2, 3, 4, 5, 600, 7}));
    EXPECT_EQ(GuildCliGetValueC(3), 7u);
    EXPECT_EQ(GuildCliGetValueC(4), 9u);
    EXPECT_EQ(GuildCliGetValueD(4), 44u);
    EXPECT_EQ(GuildCliGetValueB(4), 33u);
    EXPECT_EQ(GuildCliGetValueA(4), 22u);
    EXPECT_TRUE(GuildCliHasMark(4));
    EXPECT_FALSE(GuildCliHasMark(3));
    EXPECT_EQ(GuildCliGetMarkedIndex(), 4u);
    u32 points = 0;
    EXPECT_EQ(GuildCliGetFaction(4, &points), 1u);
    EXPECT_EQ(points, 50u);
    EXPECT_EQ(GuildCliGetFaction(8, &points), 4u);
    EXPECT_EQ(Utf8(GuildCliGetTag(4)), "BET");
    EXPECT_EQ(GuildCliGetName(9), nullptr);

    // A short record of another guild at index 4 forgets the old one's values.
    Play("0x11f 4 [5] \"Gamma\" \"GAM\" 20 1 2 3 4 5 600 7 3 0 0\n");
    EXPECT_EQ(GuildCliGetValueC(4), 7u);
    EXPECT_EQ(GuildCliGetValueA(4), 0u);
    EXPECT_FALSE(GuildCliHasMark(4));
    EXPECT_EQ(Utf8(GuildCliGetName(4)), "Gamma");

    // Joined: guild 3 becomes the own guild; the hall shows from level 40 on. The data is
    // ready only once the server says so (0x11b).
    EXPECT_FALSE(GuildCliIsReady());
    EXPECT_EQ(GuildCliGetOwnGuildId(), 0u);
    s_fakes.guildOwnName = u"";
    Play("0x117 3 [1] 4\n0x12d 1234\n");
    EXPECT_EQ(GuildCliGetOwnGuildId(), 3u);
    EXPECT_EQ(GuildCliGetOwnRank(), 4u);
    EXPECT_FALSE(GuildCliIsReady());
    Play("0x11b\n");
    EXPECT_TRUE(GuildCliIsReady());
    EXPECT_EQ(GuildCliGetOwnRecord(), 3u);
    EXPECT_EQ(GuildCliGetValue(), 4u);
    EXPECT_EQ(Utf8(GuildCliGetName(0)), "Alpha");
    const W joined = Heard(UI_MSG_GUILD_JOINED);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(Utf8((const char16_t*)joined[0][0]), "Alpha");
    EXPECT_EQ(joined[0].size(), 9u);
    EXPECT_EQ(GuildCliGetHall(), GUILD_DEFAULT_HALL);
    Play("0x125 3 40\n");
    EXPECT_EQ(GuildCliGetHall(), 1234u);
    EXPECT_EQ(Heard(UI_MSG_GUILD_LEVEL), (W{{3, 40}}));

    Play("0x132 5\n0x132 3\n");
    EXPECT_EQ(GuildCliGetCounter(), 5u);
    Play("0x132 0\n");
    EXPECT_EQ(GuildCliGetCounter(), 0u);

    // Values of any known guild are stored; only the own guild's are announced.
    s_heard.clear();
    Play("0x11d 3 61\n0x121 3 2 62\n0x124 3 63\n0x12f 3 64\n"
         "0x11d 4 71\n0x121 4 3 72\n0x124 4 73\n0x12f 4 74\n");
    struct ValueRow {
        u32 msg;
        std::vector<uintptr_t> words;
    };
    for (const ValueRow& row : {ValueRow{UI_MSG_GUILD_VALUE_D, {61}}, ValueRow{UI_MSG_GUILD_FACTION, {2, 62}},
                                ValueRow{UI_MSG_GUILD_VALUE_A, {63}}, ValueRow{UI_MSG_GUILD_VALUE_B, {64}}})
        EXPECT_EQ(Heard(row.msg), W{row.words}) << std::hex << row.msg;
    EXPECT_EQ(s_heard.size(), 4u);
    EXPECT_EQ(GuildCliGetValueD(4), 71u);
    EXPECT_EQ(GuildCliGetFaction(4, &points), 3u);
    EXPECT_EQ(points, 72u);
    EXPECT_EQ(GuildCliGetValueA(4), 73u);
    EXPECT_EQ(GuildCliGetValueB(0), 64u);

    // Messages naming a guild index without a record are logged and change nothing.
    s_heard.clear();
    Play("0x11d 9 1\n0x121 9 1 1\n0x124 9 1\n0x125 9 1\n0x12f 9 1\n0x117 9 [9] 5\n");
    EXPECT_EQ(LogCount("without a record"), 6u);
    EXPECT_EQ(GuildCliGetOwnRecord(), 3u);
    EXPECT_TRUE(s_heard.empty());

    // Leaving keeps the records; the map change forgets them.
    Play("0x118\n");
    EXPECT_EQ(GuildCliGetOwnRecord(), 0u);
    EXPECT_EQ(Utf8(GuildCliGetName(3)), "Alpha");
    GuildCliMapReset();
    EXPECT_EQ(GuildCliGetName(3), nullptr);
}

TEST_F(GuildTest, RequestsAndTheirRankChecks) {
    Play(std::string(RECORDS) + "0x117 3 [1] 4\n");
    // Rank 4: 0xb2 and 0xb3 answer 25 and send nothing; kind 1 of 0xb4 needs only 4.
    GuildCliSendB2(11, u"Ann");
    GuildCliSendB3(12, u"Ann");
    GuildCliSendB4(13, u"Beta", 1);
    EXPECT_EQ(Heard(UI_MSG_GUILD_RESULT), (W{{11, 25}, {12, 25}}));
    // An unknown invitation answers 17.
    GuildCliSendB5(14, 7);
    EXPECT_EQ(Heard(UI_MSG_GUILD_RESULT).back(), (std::vector<uintptr_t>{14, 17}));
    Play("0x11c 5\n0x122 [7 7] \"Delta\" \"DEL\" \"Cyd\" 1 2 1\n");
    EXPECT_EQ(Heard(UI_MSG_GUILD_RANK), (W{{5}}));
    GuildCliSendB2(21, u"A twenty-five letter name");
    GuildCliSendB5(22, 1);
    GuildCliSendB8(23, 0x12345);
    GuildCliSendBA(24);
    GuildCliSendBD(25, std::u16string(300, u'x').c_str());
    GuildCliSendBB(26);  // the own guild leads its alliance: not sent
    ASSERT_TRUE(WaitRequests(0xbd, 1, 0));
    struct Row {
        u32 id;
        size_t bytes;
    };
    for (const Row& r : {Row{0xb2, 48}, Row{0xb4, 76}, Row{0xb5, 28}, Row{0xb8, 12}, Row{0xba, 8}, Row{0xbd, 520}}) {
        const std::vector<SbGcRequest> sent = Sent(r.id);
        ASSERT_EQ(sent.size(), 1u) << std::hex << r.id;
        EXPECT_EQ(sent[0].msg.size(), r.bytes) << std::hex << r.id;
    }
    EXPECT_TRUE(Sent(0xb3).empty());
    EXPECT_TRUE(Sent(0xbb).empty());
    const SbGcRequest b2 = Sent(0xb2)[0];
    EXPECT_EQ(b2.Word(4), 21u);
    std::u16string name(20, 0);
    memcpy(name.data(), b2.msg.data() + 8, 40);
    EXPECT_EQ(name, std::u16string(u"A twenty-five lette") + u'\0');
    const SbGcRequest b5 = Sent(0xb5)[0];
    EXPECT_EQ((u8)b5.msg[8], 7);
    EXPECT_EQ(b5.Word(24), 1u);  // the invitation's kind
    EXPECT_EQ(Sent(0xb8)[0].Word(8), 0x2345u);
    EXPECT_EQ(Sent(0xb4)[0].Word(72), 1u);
}

TEST_F(GuildTest, MembersAndTheirPendingUpdate) {
    Play("0x126 \"Ann\" \"\" \"Third\" \"note\" 0 10 20 1 3\n"
         "0x126 \"Bo\" \"Bob\" \"\" \"\" 0 0 0 0 4\n"
         "0x126 \"Ann\" \"Annie\" \"\" \"\" 0 10 20 1 3\n"
         "0x126 \"Big\" \"\" \"\" \"\" 0 0 0 0 6\n");
    // Ann again: the window hears her removal, then her addition; Big's rank has no count.
    const W added = Heard(UI_MSG_GUILD_MEMBER_ADDED);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(Heard(UI_MSG_GUILD_MEMBER_REMOVED), (W{{1}}));
    EXPECT_EQ(GuildCliCountMembers(), 2u);
    EXPECT_TRUE(Logged("rank 6"));
    const GuildClient::Member* ann = GuildCliGetMember(1);
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(Utf8(ann->secondName), "Annie");
    u32 index = 0;
    std::vector<std::string> names;
    while (const char16_t* n = GuildCliEnumMembers(&index))
        names.push_back(Utf8(n));
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo"}));

    // An update for an unknown name stays pending; the next for a known member applies it.
    Play("0x128 \"Ace\"\n0x12c 5\n0x12b 7 0\n0x129 \"Nobody\"\n0x129 \"Bo\"\n");
    const GuildClient::Member* bo = GuildCliGetMember(2);
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(Utf8(bo->secondName), "Ace");
    EXPECT_EQ(bo->rank, 5u);
    EXPECT_EQ(bo->valueA, 7u);
    EXPECT_EQ(Heard(UI_MSG_GUILD_MEMBER_CHANGED).size(), 1u);
    EXPECT_EQ(GuildCliCountMembers(), 2u);
    // Without a pending update, and a rank past the table: logged, nothing changes.
    Play("0x129 \"Bo\"\n0x12c 9\n0x129 \"Bo\"\n");
    EXPECT_EQ(Heard(UI_MSG_GUILD_MEMBER_CHANGED).size(), 1u);
    EXPECT_EQ(bo->rank, 5u);
    EXPECT_TRUE(Logged("without a pending one"));
    Play("0x127 \"Bo\"\n0x127 \"Nobody\"\n");
    EXPECT_EQ(GuildCliCountMembers(), 1u);
}

TEST_F(GuildTest, InvitationsEventsListAndAnnouncement) {
    Play("0x122 [1] \"One\" \"ONE\" \"Ann\" 1 2 0\n"
         "0x122 [2] \"Two\" \"TWO\" \"Bo\" 1 2 1\n"
         "0x122 [3] \"Three\" \"THR\" \"Cy\" 1 2 2\n"
         "0x122 [4] \"Four\" \"FOU\" \"Di\" 1 2 3\n"
         "0x123 [2] 1\n0x123 [2] 1\n"
         "0x122 [5] \"Five\" \"FIV\" \"Ed\" 1 2 2\n");
    EXPECT_TRUE(Logged("kind 3"));
    EXPECT_EQ(Heard(UI_MSG_GUILD_INVITE_REMOVED), (W{{2}}));
    ASSERT_NE(GuildCliGetInvite(2), nullptr);
    EXPECT_EQ(Utf8(GuildCliGetInvite(2)->guildName), "Five");
    EXPECT_EQ(GuildCliGetInviteCount(2), 2u);
    // Joining deletes the invitations of kind 2 without a word.
    Play(std::string(RECORDS) + "0x117 3 [1] 5\n");
    EXPECT_EQ(GuildCliGetInviteCount(2), 0u);
    EXPECT_EQ(Heard(UI_MSG_GUILD_INVITE_REMOVED).size(), 1u);
    EXPECT_EQ(GuildCliGetInviteCount(0), 1u);

    // Events in arrival order; a list after a finished one replaces it.
    Play("0x11e 4 \"built\"\n0x11e 5 \"razed\"\n");
    ASSERT_NE(GuildCliGetEvent(1), nullptr);
    EXPECT_EQ(Utf8(GuildCliGetEvent(1)->text), "razed");
    Play("0x119 9 0 0 0 \"Old\" \"OLD\" 0 0 0 0 0 0 0\n0x11a 1 0\n"
         "0x119 5 0 0 0 \"E\" \"E\" 0 0 0 0 0 0 0\n0x119 1 0 0 0 \"A\" \"A\" 0 0 0 0 0 0 0\n"
         "0x119 3 0 0 0 \"C\" \"C\" 0 0 0 0 0 0 0\n0x11a 3 8\n");
    EXPECT_EQ(GuildCliGetListEntry(9), nullptr);
    for (u32 key : {1u, 3u, 5u})
        EXPECT_NE(GuildCliGetListEntry(key), nullptr) << key;
    EXPECT_EQ(GuildCliGetListValue(), 8u);
    EXPECT_EQ(Heard(UI_MSG_GUILD_LIST_DONE).size(), 2u);

    // The announcement goes to the chat with its author.
    Play("0x12e \"Meet at noon\" \"Ann\"\n");
    EXPECT_EQ(LinesOf(10), (std::vector<std::u16string>{Coded(532, u"Ann", u"Meet at noon")}));
    EXPECT_EQ(Utf8(GuildCliGetAnnouncementAuthor()), "Ann");
}

TEST_F(GuildTest, AllianceLeadersAndTheirPoints) {
    Play(std::string(RECORDS) +
         "0x11f 5 [3] \"Cee\" \"CEE\" 1 0 0 0 0 0 0 0 2 100 0\n"
         "0x11f 6 [4] \"Dee\" \"DEE\" 1 0 0 0 0 0 0 0 2 40 0\n"
         "0x117 3 [1] 5\n");
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    const GuildClient::AllianceEntry* own = GuildCliAllianceNext(nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->guildIndex, 3u);
    // A leading guild (relation 3) goes first and hides the own guild's leadership.
    Play("0x115 6 [4] 1 0\n0x115 5 [3] 3 0\n");
    EXPECT_EQ(GuildCliGetAllianceLeader(), 5u);
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_EQ(Heard(UI_MSG_GUILD_ALLIANCE_REMOVED), (W{{3}}));
    EXPECT_TRUE(GuildCliIsAllianceMember(5));
    // Points of the entries above relation 1 whose faction is the first entry's.
    u32 faction = 0, points = 0;
    GuildCliGetAllianceFaction(nullptr, &faction, &points);
    EXPECT_EQ(faction, 2u);
    EXPECT_EQ(points, 100u);
    // The leader leaves: the own guild's entry comes back.
    Play("0x116 [3]\n");
    EXPECT_EQ(GuildCliGetAllianceLeader(), 3u);
    EXPECT_FALSE(GuildCliIsAllianceMember(5));
    EXPECT_EQ(Heard(UI_MSG_GUILD_ALLIANCE_ADDED).back(), (std::vector<uintptr_t>{(uintptr_t)own}));
    // The own guild leaves its alliance: the list empties.
    Play("0x116 [1]\n");
    EXPECT_EQ(GuildCliAllianceNext(nullptr), own);
    EXPECT_EQ(GuildCliAllianceNext(own), nullptr);
    // Guild 7 unknown: logged.
    Play("0x115 7 [8] 1 0\n");
    EXPECT_TRUE(Logged("Guild: 7 Rank: 1"));
}
