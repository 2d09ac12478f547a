// The party client against the sandbox's game server: the checked-in party session (the own
// party built, its players, hero and henchman, the battle entered with the lock and left)
// heard as the party windows hear it, and every request as the server decodes it.
#include <fstream>
#include <sstream>

#include "Kx/Net/Cli/GcRows.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tests/Kx/Party/PartyFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

using namespace PartyTest;

namespace {

using H = std::vector<Heard>;

// Runs the party client against a scripted server in the sandbox, in both directions. Begin parses
// a script, hands it to the sandbox and starts the game; the server's messages then reach the
// handlers set in the constructor, and the resulting broadcasts collect in s_heard through a
// recording frame. Going the other way, a test calls a request function, pumps until the server
// holds the message, and Fields turns its bytes back into typed arguments. s_heard and s_fakes are
// shared state, so each fixture clears them before its frame is created.
constexpr u32 KEY[4] = {0x40302010, 0, 0, 0xFF345678};

class PartySession : public GcTest::Fixture {
public:
    FrameId m_frame = 0;
    PartySession() {
        u32 count = 0;
        const ProtoHandler* handlers = PartyCliGetHandlers(&count);
        GcRowsSetHandlers(GC_ROWS_PARTY, handlers, count);
        s_heard.clear();
        s_fakes = {};
        InstallFakes();
        m_frame = FrameCreate(0, 0, 0, PartyRecorderProc, 0, nullptr);
        // Both ends are included, so this relies on the party messages being numbered in one run.
        // A message numbered outside the run would never reach s_heard.
        for (u32 msg = UI_MSG_PARTY_OWN_PARTY; msg <= UI_MSG_PARTY_BATTLE_NOTICE; ++msg)
            FrameRegisterBroadcast(m_frame, msg);
    }
    ~PartySession() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_PARTY, nullptr, 0);
        PartySetModuleProcs(nullptr);
        if (m_context) {
            Run();
            PartyCliReset();
            FrameDestroy(m_frame);
            FrameResetGlobals();
        }
    }
    void Begin(const std::string& text) {
        SbGameScript script;
        std::string fault;
        // A script that does not parse stops here, before the sandbox sees it, with the parser's
        // message in the failure.
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, true);
        StartGameReady();
    }
    static size_t Count(u32 msg) {
        size_t n = 0;
        for (const Heard& h : s_heard)
            n += h.msg == msg;
        return n;
    }
    // A request as the server decoded it, field by field in the family's descriptor: a number
    // per number field, a text per text field, a block's bytes.
    std::vector<Arg> Fields(u32 id) {
        // Exactly one request with this id must have arrived, so a test can send each id only once
        // before reading it. The check is not a fatal assertion because those cannot be used in a
        // function that returns a value; an empty list goes back instead.
        const std::vector<SbGcRequest> sent = RequestsOf(id, 0);
        EXPECT_EQ(sent.size(), 1u) << std::hex << id;
        if (sent.size() != 1)
            return {};
        const MsgSendRow* row = ProtoFind(PartyMsgRequests(), id);
        std::vector<Arg> out;
        // The first four bytes and the descriptor's entry 0 are passed over together, so entry 1
        // is read at offset 4.
        u32 at = 4;
        for (u32 i = 1; i < row->count; ++i) {
            const u32 count = MSG_FIELD_COUNT_GET(row->desc[i]);
            switch (MSG_FIELD_TYPE_GET(row->desc[i])) {
                // In the decoded message each number fills four bytes, even one that was cut to a
                // byte or a word when it was sent.
                case MSG_FIELD_UINT:
                    out.emplace_back(sent[0].Word(at));
                    at += 4;
                    break;
                // A text takes its full width in the message however short it is: reading stops at
                // the first zero unit, but the offset still moves by two bytes for each of the
                // count units.
                case MSG_FIELD_WSTRING: {
                    std::u16string text;
                    for (u32 k = 0; k < count; ++k) {
                        // Units are stored low byte first. The casts to u8 matter where char is
                        // signed: a low byte of 0xE9 would otherwise widen to a negative number
                        // and fill the high byte with ones.
                        const char16_t unit = (u8)sent[0].msg[at + 2 * k] | (u8)sent[0].msg[at + 2 * k + 1]
                                                                                << 8;
                        if (!unit)
                            break;
                        text += unit;
                    }
                    out.emplace_back(text);
                    at += 2 * count;
                    break;
                }
                case MSG_FIELD_BLOCK: {
                    std::vector<u32> bytes;
                    for (u32 k = 0; k < count; ++k)
                        bytes.push_back((u8)sent[0].msg[at + k]);
                    out.emplace_back(bytes);
                    at += count;
                    break;
                }
                default:
                    ADD_FAILURE() << "field kind";
                    break;
            }
        }
        // The fields must add up to the whole message, so bytes the descriptor does not account
        // for fail here.
        EXPECT_EQ(sent[0].msg.size(), at) << std::hex << id;
        return out;
    }
};

}  // namespace

TEST_F(PartySession, ScriptedPartyHeardInOrder) {
    const char* root = getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(root);
    std::ifstream in(std::string(root) + "/Tools/Sandbox/PartySession.txt");
    std::stringstream text;
    text << in.rdbuf();
    Begin(text.str());
    // The first battles broadcast is the last one expected from the party's build-up, so the
    // members can be read after it. Entering the battle brings no second one before the lock.
    ASSERT_TRUE(Pump([] { return Count(UI_MSG_PARTY_BATTLES) == 1; }));
    EXPECT_EQ(PartyCliGetPartyId(), 5u);
    std::vector<std::pair<u32, u32>> members;
    for (u32 i = 0; const PartyClient::Member* m = PartyCliGetMember(0, i); ++i)
        members.emplace_back(m->kind, m->id);
    // Kind 1 covers both the hero 60 and the henchman 50; only the broadcasts below tell them
    // apart.
    EXPECT_EQ(members, (std::vector<std::pair<u32, u32>>{{0, 3}, {0, 7}, {1, 60}, {1, 50}}));
    ASSERT_EQ(PartyCliBattleEnter(), PARTY_RESULT_SENT);
    ASSERT_TRUE(Pump([] { return PartyCliIsMembershipLocked(); }));
    ASSERT_EQ(PartyCliBattleLeave(), PARTY_RESULT_SENT);
    ASSERT_TRUE(Pump([] { return !PartyCliIsMembershipLocked(); }));
    EXPECT_EQ(s_heard, (H{
                           {UI_MSG_PARTY_OWN_PARTY, {5, 1}, u""},
                           {UI_MSG_PARTY_LEADER, {}, u""},
                           {UI_MSG_PARTY_HERO_ADDED, {0, 60}, u""},
                           {UI_MSG_PARTY_HENCHMAN_ADDED, {0, 50}, u""},
                           {UI_MSG_PARTY_BATTLES, {}, u""},
                           {UI_MSG_PARTY_MEMBERSHIP_LOCK, {1}, u""},
                           {UI_MSG_PARTY_BATTLE_ENTERED, {1}, u""},
                           {UI_MSG_PARTY_BATTLES, {}, u""},
                           {UI_MSG_PARTY_MEMBERSHIP_LOCK, {0}, u""},
                           {UI_MSG_PARTY_BATTLE_ENTERED, {0}, u""},
                       }));
}

// Every request, sent from a state that lets it go, as the server decodes it.
TEST_F(PartySession, EveryRequestAsTheServerReadsIt) {
    // The plain lines build the state the requests need, such as party 5 with players 3 and 7,
    // parties 20 and 21 for the invite calls, and search entry 4 as the own entry. Each "on" line
    // makes the server answer one request id, as 0x97 with 0x1b8.
    Begin(
        "0x1d1 5\n0x1ca 5 3 0\n0x1ca 5 7 0\n0x1d2 5\n0x1b1 5 1\n"
        "0x1d1 20\n0x1d2 20\n0x1d1 21\n0x1d2 21\n0x1c4 20\n0x1c3 21\n"
        "0x1b2 3 1 \"Arena\" 0 0 0\n0x1dc 4 0 0 0 0 0 0 \"A\" \"B\" 0 0 0 0\n0x1dd 4\n0x1d7\n"
        "on 0x97 send 0x1b8\non 0x98 send 0x1b9\non 0xa2 send 0x1d5 81\n"
        "on 0xa3 send 0x1e1 81\non 0xa4 send 0x1e1 81\non 0xa5 send 0x1e1 81\non 0xa6 send 0x1e1 81\n");
    ASSERT_TRUE(Pump([] { return PartyCliSearchGetOwnIndex() == 4 && (PartyCliGetFlags() & PARTY_FLAG_5); }));
    const auto idle = [] { return !(PartyCliGetFlags() & PARTY_FLAGS_PENDING); };
    struct Row {
        u32 id;
        std::function<u32()> request;
        std::vector<Arg> fields;
    };
    // The rows share one session, so their order counts: the battle is entered before it is left.
    // Several arguments arrive narrowed: 0x12345 as 0x2345, and -3 as the byte 0xFD. The first
    // word of KEY, 0x40302010, arrives as 0x10, 0x20, 0x30, 0x40.
    const Row rows[] = {
        {0x97, PartyCliBattleEnter, {}},
        {0xa3, [] { return PartyCliJoinBattle(3, u"go now"); }, {3u, std::u16string(u"go now")}},
        {0x98, PartyCliBattleLeave, {}},
        {0x99, PartyCliRequestListing, {}},
        {0x9a, [] { return PartyCliSetFlag4(0x101); }, {1u}},
        {0x9b, [] { return PartyCliAcceptInvite(20); }, {20u}},
        {0x9c, [] { return PartyCliCancelInvite(21); }, {21u}},
        {0x9d, [] { return PartyCliDeclineInvite(20); }, {20u}},
        {0x9e, [] { return PartyCliInviteAgent(0x12345); }, {0x2345u}},
        {0x9f, [] { return PartyCliInvitePlayer(7); }, {7u}},
        // A name longer than its field goes out cut to 19 units.
        {0xa0,
         [] { return PartyCliInviteByName(u"Abcdefghijklmnopqrstuvwxyz"); },
         {std::u16string(u"Abcdefghijklmnopqrs")}},
        {0xa1, PartyCliLeave, {}},
        {0xa2, PartyCliSendA2, {}},
        {0xa4, [] { return PartyCliJoinSpecial(9); }, {9u}},
        {0xa5, [] { return PartyCliJoinOther(0x1234, 0xCAFEBABE, 0x56); }, {0x1234u, 0xCAFEBABEu, 0x56u}},
        {0xa6, PartyCliSendA6, {}},
        {0xa7, [] { return PartyCliKickHenchman(50); }, {50u}},
        {0xa8, [] { return PartyCliKickPlayer(7); }, {7u}},
        {0xa9, [] { return PartyCliSearchPost(2, u"LF", 4); }, {2u, std::u16string(u"LF"), 4u}},
        {0xaa, PartyCliSearchSendAA, {}},
        {0xab, [] { return PartyCliSearchSendAB(4); }, {4u}},
        {0xac, [] { return PartyCliSearchSendAC(4); }, {4u}},
        {0xad, [] { return PartyCliSearchSendAD(1); }, {1u}},
        {0xae, [] { return PartyCliSendAE(3); }, {3u}},
        // The game window's joins with the party: by key, to a map, to the last outpost.
        {0xaf,
         [] { return PartyCliTravelJoin(0, KEY, 877, -3, 0, -1, 1); },
         {std::vector<u32>{0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0xFF}, 1u}},
        {0xb0, [] { return PartyCliTravelJoin(1, KEY, 549, -3, 2, -1, 1); }, {549u, 0xFDu, 2u, 0xFFu, 1u}},
        {0xb1, [] { return PartyCliTravelJoin(2, KEY, 549, 4, 2, 3, 0); }, {0u}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.id);
        ASSERT_EQ(r.request(), PARTY_RESULT_SENT);
        // Waits for the server to hold the request and for the pending flags to clear, so that no
        // row starts while the one before it is still open.
        ASSERT_TRUE(Pump([&] { return !RequestsOf(r.id, 0).empty() && idle(); }));
        if (r.id == 0x97) {
            ASSERT_TRUE(Pump([] { return PartyCliIsFlag6(); }));
        }
        EXPECT_EQ(Fields(r.id), r.fields);
    }
}
