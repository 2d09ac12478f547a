// The client modules' message families on the game channel: no id twice in either direction,
// every family entered by the client and mirrored by the sandbox, and the game-session script
// read, refused with its line, played and answered over loopback.
#include <set>

#include "Kx/Net/Cli/GcRows.h"
#include "Net/Msg/MsgReader.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace GcRowsTests {

using namespace GcTest;

namespace {

// Keeps a table's name beside it, so that a failed check can say which family it came from.
struct Named {
    std::string name;
    ProtoTable table;
};

// Gathers the tables of one direction: the connection's own messages first, then one entry per row
// family. With the connection's table in the list, a family id that clashes with a connection
// message is caught as well.
std::vector<Named> Tables(bool replies) {
    std::vector<Named> out = {{"connection", replies ? ProtoGameReplies() : ProtoGameRequests()}};
    for (u32 f = 0; f < GC_ROW_FAMILIES; ++f) {
        const GcRowFamilyTables& family = GcRowsList()[f];
        out.push_back({family.name, replies ? family.replies() : family.requests()});
    }
    return out;
}

TEST(GcRowsList, NoIdTwiceInEitherDirection) {
    for (bool replies : {false, true}) {
        // The set is made anew for each direction, so an id may stand once among the requests and
        // once among the replies.
        std::set<u32> seen;
        for (const Named& t : Tables(replies)) {
            for (u32 i = 0; i < t.table.count; ++i) {
                const MsgSendRow& row = t.table.rows[i];
                // The id is the first word of a row's descriptor. insert() gives false for an id
                // already in the set, so the name printed is that of the later of the two tables.
                EXPECT_TRUE(seen.insert(row.desc[0]).second) << t.name << " " << std::hex << row.desc[0];
                // A field's limit as the client's channel has it: 512 bytes sent, 4,096 taken.
                EXPECT_LE(MsgDescMaxBytes(row.desc, row.count, replies ? 4096 : 512), MSG_MAX_BUFFER_SIZE);
            }
        }
    }
}

// What the test's handlers took: the id and the first two fields.
struct Heard {
    u32 id, a, b;
};
std::vector<Heard> s_heard;
// The one handler used for every reply. The id is copied from the front of the message, while the
// reader starts behind it: for "0x135 7" the first U32() gives 7.
u32 Record(const void* msg, void*) {
    CMsgReader r(msg);
    u32 id;
    memcpy(&id, msg, 4);
    const u32 a = r.U32();
    const u32 b = r.U32();
    s_heard.push_back({id, a, b});
    return 1;
}

// Puts Record behind every reply of every family before a test starts its connection, and empties
// the shared list so that nothing heard in an earlier test is counted.
class GcRows : public Fixture {
public:
    // Owns the arrays whose addresses go to GcRowsSetHandlers. When the outer vector grows, the
    // inner vectors are moved and keep their buffers, so addresses handed over for earlier
    // families stay valid.
    std::vector<std::vector<ProtoHandler>> m_handlers;
    GcRows() {
        s_heard.clear();
        for (u32 f = 0; f < GC_ROW_FAMILIES; ++f) {
            const ProtoTable replies = GcRowsList()[f].replies();
            m_handlers.emplace_back();
            for (u32 i = 0; i < replies.count; ++i)
                m_handlers.back().push_back({replies.rows[i].desc[0], Record});
            // Handed over only once the family's array is full, since a later push_back could move
            // its buffer.
            GcRowsSetHandlers(f, m_handlers.back().data(), (u32)m_handlers.back().size());
        }
    }
    // Stop() is called here and not left to the base class, whose destructor runs after m_handlers
    // is gone. The handlers are then taken out while their arrays still exist.
    ~GcRows() override {
        Stop();
        for (u32 f = 0; f < GC_ROW_FAMILIES; ++f)
            GcRowsSetHandlers(f, nullptr, 0);
    }
    // Pumps until at least n messages were heard. The count runs from the start of the test, so
    // successive waits in one test name growing totals, not increments.
    bool HeardCount(size_t n) {
        return Pump([&] { return s_heard.size() >= n; });
    }
};

TEST_F(GcRows, EveryFamilyEnteredByTheClient) {
    StartGameReady();
    u32 maxBytes = 0;
    CMsgChannel* channel = MsgChannelAcquire(PROTO_GAME_CHANNEL, nullptr, &maxBytes);
    ASSERT_TRUE(channel);
    for (u32 f = 0; f < GC_ROW_FAMILIES; ++f) {
        const ProtoTable replies = GcRowsList()[f].replies();
        for (u32 i = 0; i < replies.count; ++i) {
            // Looks the id up in the live channel. Finding Record in the row shows that the
            // constructor's handlers reached the channel as well as the family's table.
            const MsgRecvRow* row = MsgChannelGetRecvRow(channel, replies.rows[i].desc[0]);
            ASSERT_TRUE(row) << GcRowsList()[f].name << " " << std::hex << replies.rows[i].desc[0];
            EXPECT_EQ(row->handler, Record);
        }
        const ProtoTable requests = GcRowsList()[f].requests();
        for (u32 i = 0; i < requests.count; ++i) {
            const u32 id = requests.rows[i].desc[0];
            // The send table is indexed by message id, so the bound must hold before the next line
            // reads the entry.
            ASSERT_LT(id, channel->m_sendMsgs.Count());
            EXPECT_EQ(channel->m_sendMsgs[id].desc, requests.rows[i].desc);
        }
    }
    MsgChannelRelease(channel);
}

// A family without handlers still takes its messages (logged) and the connection stays.
TEST_F(GcRows, UnwiredFamilyDropsAndKeepsTheConnection) {
    // Undoes what the fixture's constructor set, before the connection is made.
    for (u32 f = 0; f < GC_ROW_FAMILIES; ++f)
        GcRowsSetHandlers(f, nullptr, 0);
    StartGameReady();
    PushGame({0x135, 7});
    // Sent behind the unwired message on the same connection: the latency message it leads to
    // shows that the client got past 0x135 and still reads.
    PushGame({13, 100});
    ASSERT_TRUE(WaitMessage(GC_APP_LATENCY));
    EXPECT_TRUE(Logged("Game message 0x135 taken by no module"));
    EXPECT_TRUE(GcGetGameConnection());
    EXPECT_TRUE(s_heard.empty());
}

// The script's messages reach the client's handlers, played when the session is ready or on
// the test's word; an "on" line answers the request it names, and the request arrives decoded.
TEST_F(GcRows, ScriptPlayedAndAnswered) {
    SbGameScript script;
    std::string fault;
    ASSERT_TRUE(SbGameScriptParse("0x135 7\n"
                                  "0x136 1 0xFFFFFFFF  # both words\n"
                                  "on 0x84 send 0x166 9\n"
                                  "on 0x84 send 0x13f 3 -1\n",
                                  &script, &fault))
        << fault;
    // With true the two plain lines are played once the session is ready, without a call to
    // PlayGameScript. The two "on" lines wait for their request.
    m_sandbox.SetGameScript(script, true);
    StartGameReady();
    ASSERT_TRUE(HeardCount(2));
    EXPECT_EQ(s_heard[0].id, 0x135u);
    EXPECT_EQ(s_heard[0].a, 7u);
    EXPECT_EQ(s_heard[1].id, 0x136u);
    EXPECT_EQ(s_heard[1].b, 0xFFFFFFFFu);
    // The id takes the first slot, so a request with one field is sent as two.
    const uintptr_t request[] = {0x84, 0x1234};
    MsgConnSendFields(GcGetGameConnection(), request, 2);
    Flush();
    ASSERT_TRUE(WaitRequests(0x84, 1, 0));
    EXPECT_EQ(RequestsOf(0x84, 0)[0].Word(4), 0x1234u);
    // One request sets off both "on" lines, in script order: two messages played before plus two
    // answers make four.
    ASSERT_TRUE(HeardCount(4));
    EXPECT_EQ(s_heard[2].id, 0x166u);
    EXPECT_EQ(s_heard[2].a, 9u);
    EXPECT_EQ(s_heard[3].id, 0x13fu);
    EXPECT_EQ(s_heard[3].b, 0xFFFFFFFFu);
    // Plays the plain lines again, which brings the total to six; index 4 is therefore 0x135 once
    // more. The result is 1 although two messages go out, so it is not a count of messages.
    EXPECT_EQ(m_sandbox.PlayGameScript(), 1u);
    ASSERT_TRUE(HeardCount(6));
    EXPECT_EQ(s_heard[4].id, 0x135u);
}

// Lines as the script reader takes them: the slots they send.
TEST(SbGameScript, LinesGiveTheirSlots) {
    struct Case {
        const char* line;
        std::vector<uintptr_t> numbers;  // slots that are numbers; texts and arrays checked below
    };
    // The id is slot 0. In 0x147 the -1 is cut to its one-byte field and becomes 0xFF. A
    // repetition gets its count put in front: 0x15b takes seven numbers a group, so the 14 after
    // the 4 give count 2, and none give count 0. A float travels as its bits, 1.5 being
    // 0x3FC00000.
    const Case cases[] = {
        {"0x135 7", {0x135, 7}},
        {"0x147 2 -1", {0x147, 2, 0xFF}},
        {"0x15b 1", {0x15b, 1, 0}},
        {"0x15b 4 0 2 1 3 4 5 6 1 2 0 7 8 9 10", {0x15b, 4, 2, 0, 2, 1, 3, 4, 5, 6, 1, 2, 0, 7, 8, 9, 10}},
        {"0x134 5 1 1.5", {0x134, 5, 1, 0x3FC00000}},
        {"  # only a comment", {}},
    };
    for (const Case& c : cases) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(c.line, &script, &fault)) << c.line << ": " << fault;
        // No expected slots means a line without a message, which must still parse.
        if (c.numbers.empty()) {
            EXPECT_TRUE(script.messages.empty());
            continue;
        }
        ASSERT_EQ(script.messages.size(), 1u) << c.line;
        EXPECT_EQ(script.messages[0].Slots(), c.numbers) << c.line;
    }
    SbGameScript script;
    std::string fault;
    ASSERT_TRUE(SbGameScriptParse("0x137 1 2 \"ab\" \"\" \"q\\\"\" \"\xC3\xA9\"\n0x162 1 2 [3 0x10000 5]", &script, &fault))
        << fault;
    const std::vector<uintptr_t> texts = script.messages[0].Slots();
    ASSERT_EQ(texts.size(), 7u);
    // A text slot holds the address of a zero-ended UTF-16 string. The script's UTF-8 is
    // converted, so the two bytes C3 A9 become the single character U+00E9.
    EXPECT_EQ(std::u16string((const char16_t*)texts[3]), u"ab");
    EXPECT_EQ(std::u16string((const char16_t*)texts[4]), u"");
    EXPECT_EQ(std::u16string((const char16_t*)texts[5]), u"q\"");
    EXPECT_EQ(std::u16string((const char16_t*)texts[6]), u"\u00e9");
    // A literal is text 8 ("%str1%") with the characters as its literal parameter: 0x108, 0x107,
    // the characters as they stand, 1.
    SbGameScript coded;
    ASSERT_TRUE(SbGameScriptParse("0x137 1 2 literal \"Ab\" \"\" literal \"[\\\\\" literal \"\"", &coded, &fault))
        << fault;
    ASSERT_EQ(coded.messages.size(), 1u);
    const std::vector<uintptr_t> literals = coded.messages[0].Slots();
    ASSERT_EQ(literals.size(), 7u);
    // The expected string is written in two pieces because a hex escape takes every hex digit
    // after it: joined, "\x107Ab" would be read as one number.
    EXPECT_EQ(std::u16string((const char16_t*)literals[3]), u"\x108\x107" u"Ab\x01");
    EXPECT_EQ(std::u16string((const char16_t*)literals[5]), u"\x108\x107[\\\x01");
    // An empty literal still carries its three code characters, unlike an empty plain text.
    EXPECT_EQ(std::u16string((const char16_t*)literals[6]), u"\x108\x107\x01");
    // An array fills two slots, the element count and the address of the elements. These are four
    // bytes each, low byte first, so 0x10000 is 0, 0, 1, 0.
    const std::vector<uintptr_t> array = script.messages[1].Slots();
    ASSERT_EQ(array.size(), 5u);
    EXPECT_EQ(array[3], 3u);
    const u8 bytes[12] = {3, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0};
    EXPECT_EQ(memcmp((const void*)array[4], bytes, 12), 0);
}

TEST(SbGameScript, FaultsNameTheirLine) {
    struct Case {
        const char* text;
        const char* fault;
    };
    // Fields are numbered from 1 after the id. A literal's three code characters count towards its
    // length, so "12345" fills 8 and fails just as the plain "12345678" does. The 0x15b case has
    // nine numbers after its first field: one group of seven and two left over. The 0x15f case
    // gives 65 repetitions, one past the limit.
    const Case cases[] = {
        {"0x999 1", "line 1: no server message has that id"},
        {"0x135 1\n0x135", "line 2: too few fields"},
        {"0x135 1 2", "line 1: too many fields"},
        {"0x166 256", "line 1: field 1: not a number of its width"},
        {"0x166 x", "line 1: field 1: not a number of its width"},
        {"0x137 1 2 \"12345678\" \"\" \"\" \"\"", "line 1: field 3: text longer than the field"},
        {"0x137 1 2 \"ab", "line 1: unterminated text"},
        {"0x162 1 2 [1 2 3 4]", "line 1: field 3: more than 3 elements"},
        {"0x162 1 2 [1 2", "line 1: field 3: array not closed"},
        {"0x134 1 2 fast", "line 1: field 3: not a float"},
        {"0x137 1 2 literal x \"\" \"\" \"\"", "line 1: field 3: not a literal text"},
        {"0x137 1 2 literal \"a\x02\" \"\" \"\" \"\"", "line 1: field 3: a control character in a literal"},
        {"0x137 1 2 literal \"12345\" \"\" \"\" \"\"", "line 1: field 3: text longer than the field"},
        {"0x15b 1 0 2 1 3 4 5 6 1 2", "line 1: a repetition cut short"},
        {"0x15f 1 2 3 \"n\" 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 "
         "35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65",
         "line 1: more than 64 repetitions"},
        {"on 0x135 send 0x135 1", "line 1: no request has that id"},
        {"on 0x84 0x135 1", "line 1: an answer reads: on <request id> send <message>"},
        {"\"x\"", "line 1: no message id"},
    };
    for (const Case& c : cases) {
        SbGameScript script;
        std::string fault;
        EXPECT_FALSE(SbGameScriptParse(c.text, &script, &fault)) << c.text;
        // The whole text is compared, so a change of wording in the script reader has to be made
        // here too.
        EXPECT_EQ(fault, c.fault) << c.text;
    }
}

}  // namespace

}  // namespace GcRowsTests
