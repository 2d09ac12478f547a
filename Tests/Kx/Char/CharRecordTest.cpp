// The records of the game's requests as the sandbox's server decodes them over loopback, each
// written by hand from the request's fields: u8, u16, u32 and agents take a 32-bit slot each,
// a location two float slots and its plane, a list its count and room for all its entries, a
// text its units up to its capacity. Values wider than a field arrive cut to it, lists past their
// room cut to it, texts to their capacity less the terminator.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstCostume.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharRecordTests {

using namespace CharTest;

namespace {

// A decoded record, little-endian, built field by field. The room of a list past its count is
// not the sender's (the wire carries the count's entries only): its bytes are not compared.
struct Rec {
    std::string b;
    std::string free;  // 1 for a byte that is not compared
    explicit Rec(u32 id) { U(id); }
    Rec& U(u32 v) {
        for (u32 i = 0; i < 4; ++i)
            Put((char)(v >> 8 * i));
        return *this;
    }
    void Put(char c, bool isFree = false) {
        b.push_back(c);
        free.push_back(isFree);
    }
    void Room(size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            Put(0, true);
    }
    Rec& F(f32 v) {
        u32 bits;
        memcpy(&bits, &v, 4);
        return U(bits);
    }
    Rec& Words(std::initializer_list<u32> v, u32 room) {
        U((u32)v.size());
        for (u32 w : v)
            U(w);
        Room(4 * (room - v.size()));
        return *this;
    }
    Rec& Bytes(std::initializer_list<u32> v, u32 room) {
        U((u32)v.size());
        for (u32 c : v)
            Put((char)c);
        Room(room - v.size());
        return *this;
    }
    Rec& Text(const std::u16string& t, u32 units) {
        for (u32 i = 0; i < units; ++i) {
            const char16_t c = i < t.size() ? t[i] : 0;
            Put((char)(c & 0xFF));
            Put((char)(c >> 8));
        }
        return *this;
    }
};

struct Row {
    const char* what;
    std::function<void()> call;
    Rec record;
};

constexpr u32 OTHER = 77;
constexpr u32 S1 = 5, S2 = 6;  // skills on the controlled character's bar

// An attribute of profession 1 that is not its primary one (the table is the constant module's).
u32 Attrib() {
    u32 cursor = 0;
    for (u32 a = ConstAttribEnumProfession(1, &cursor); a < CHAR_ATTRIBS; a = ConstAttribEnumProfession(1, &cursor))
        if (!ConstAttribIsPrimary(a))
            return a;
    ADD_FAILURE() << "no attribute";
    return 0;
}
const u32 X = Attrib();  // an attribute of the controlled character's profession

class RecordFixture : public CharAgentFixture {
public:
    static inline u32 s_map = MISSION_MAP_GAME;
    RecordFixture() {
        s_map = MISSION_MAP_GAME;
        m_procs.missionGetMap = [] { return s_map; };
        m_procs.itemGetQuantity = [](u32 item) { return item + 100; };
        m_procs.itemGetKind = [](u32 item) -> u32 { return item == 500 ? 6 : 0; };
        CharCliSetProcs(&m_procs);
    }
    void Check(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const u32 id = (u8)row.record.b[0];
            const u32 before = Requests(id, 0);
            row.call();
            Flush();
            ASSERT_TRUE(WaitRequests(id, before + 1, 0));
            std::string got = RequestsOf(id, 0)[before].msg;
            ASSERT_EQ(got.size(), row.record.b.size());
            for (size_t i = 0; i < got.size(); ++i)
                if (row.record.free[i])
                    got[i] = 0;
            EXPECT_EQ(got, row.record.b) << Hex(got) << "\nwanted\n" << Hex(row.record.b);
        }
    }
    static std::string Hex(const std::string& s) {
        std::string out;
        char buf[4];
        for (size_t i = 0; i < s.size(); ++i) {
            snprintf(buf, sizeof(buf), "%02x%c", (u8)s[i], i % 16 == 15 ? '\n' : ' ');
            out += buf;
        }
        return out;
    }
};

const u32 ITEMS[20] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50};
const u32 VALUES[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

TEST_F(RecordFixture, RequestRecordsAsDecoded) {
    Arrive();
    const std::string me = std::to_string(ME);
    More("0x48 5 1.5 2.5 3 100 0 \"a\" \"b\" \"c\" 7\n"
         "0x37 " + me + " 10 30\n0xb6 " + me + " 1 0 0\n0x3b " + me + " " + std::to_string(X) + " 3 3\n"
         "0xd9 " + me + " [5 6] [0 0] 1\n0x6e " + me + " 0 500\n");  // holding a bundle (item kind 6)
    const u32 knots[2] = {(u32)(0xFFFF << 16 | 1), 3 << 16 | 2};  // (1, -1), (2, 3)
    const u32 tabard[7] = {0x101, 2, 3, 4, 5, 0x10006, 7};
    const CharCliLocation at{1.5f, -2.0f, 3, 0};
    Check({
        {"0x0d lowers with the next sequence", [] { CharCliAttribLower(ME, X); }, Rec(0x0d).U(ME).U(0).U(X)},
        {"0x0e raises with the one after", [] { CharCliAttribRaise(ME, X); }, Rec(0x0e).U(ME).U(1).U(X)},
        {"0x0f sends 16 of 20 entries", [] { CharCliAttribSetAll(ME, 20, VALUES, ITEMS); },
         Rec(0x0f).U(ME).Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 16)
             .Words({31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46}, 16)},
        {"0x10", [] { CharCliQuestLogRequest(5); }, Rec(0x10).U(5)},
        {"0x11", [] { CharCliQuestChallengeRequest(5); }, Rec(0x11).U(5)},
        {"0x12", [] { CharCliQuestClearActive(); }, Rec(0x12)},
        {"0x13 of a located challenge", [] { CharCliQuestSetActive(5); }, Rec(0x13).U(5).U(0)},
        {"0x14", [] { CharCliSetAiMode(OTHER, 2); }, Rec(0x14).U(OTHER).U(2)},
        {"0x15", [] { CharCliCommandAgent(OTHER, 9); }, Rec(0x15).U(OTHER).U(9)},
        {"0x16", [] { CharCliCommandCancel(OTHER); }, Rec(0x16).U(OTHER)},
        {"0x18", [] { CharCliSendHotKey(OTHER, 7); }, Rec(0x18).U(OTHER).U(7)},
        {"0x19", [at] { CharCliCompassFlagAgent(OTHER, at); }, Rec(0x19).U(OTHER).F(1.5f).F(-2.0f).U(3)},
        {"0x1a", [at] { CharCliCompassFlagAll(at); }, Rec(0x1a).F(1.5f).F(-2.0f).U(3)},
        {"0x1b names the hot key's skill", [] { CharCliSkillOrder(ME, 1, OTHER); }, Rec(0x1b).U(ME).U(S2).U(0).U(OTHER)},
        {"0x1c", [] { CharCliSkillOrderCancel(ME, 0); }, Rec(0x1c).U(ME).U(S1).U(0)},
        {"0x1f cut to 8 bits", [] { CharCliSendRequest1F(0x1FE); }, Rec(0x1f).U(0xFE)},
        {"0x20", [] { CharCliSend20(OTHER, 0x12345678); }, Rec(0x20).U(OTHER).U(0x12345678)},
        {"0x21", [] { CharCliSend21(OTHER, 4); }, Rec(0x21).U(OTHER).U(4)},
        {"0x22 value before agent", [] { CharCliSendAgentAction(0x1FF, OTHER); }, Rec(0x22).U(0xFF).U(OTHER)},
        {"0x23", [] { CharCliSend23(OTHER, 4); }, Rec(0x23).U(OTHER).U(4)},
        {"0x24", [] { CharCliSendEquipSetAction(OTHER, 4, 5); }, Rec(0x24).U(OTHER).U(4).U(5)},
        {"0x25", [] { CharCliWorldAction0(OTHER, 0x101); }, Rec(0x25).U(OTHER).U(1)},
        {"0x27", [] { CharCliSend27(); }, Rec(0x27)},
        {"0x28", [] { CharCliSend28(9); }, Rec(0x28).U(9)},
        {"0x2a packs its knots", [knots] { CharCliCompassDraw(OTHER, 2, knots); },
         Rec(0x2a).U(OTHER).Words({0xFFFF0001u, 0x00030002u}, 16)},
        {"0x2b", [] { CharCliItemAction(31, 2); }, Rec(0x2b).U(31).U(2)},
        {"0x2d drops the bundle held", [] { CharCliDropBundle(); }, Rec(0x2d)},
        {"0x2e", [] { CharCliSend2e(31); }, Rec(0x2e).U(31)},
        {"0x2f", [] { CharCliSend2f(32); }, Rec(0x2f).U(32)},
        {"0x30", [] { CharCliSend30(OTHER, 33); }, Rec(0x30).U(OTHER).U(33)},
        {"0x31", [] { CharCliSwitchEquipSet(0x102); }, Rec(0x31).U(2)},
        {"0x32", [] { CharCliWorldAction1(OTHER); }, Rec(0x32).U(OTHER)},
        {"0x33", [] { CharCliGuildAddService(1, 0x102, 3, ITEMS); }, Rec(0x33).U(1).U(2).Words({31, 32, 33}, 4)},
        {"0x34", [] { CharCliGuildAdjustFaction(1, 0x102, 3); }, Rec(0x34).U(1).U(2).U(3)},
        {"0x35 texts cut to their fields", [] { CharCliGuildRegister(4, u"0123456789012345678901234567890123", u"abcdefg"); },
         Rec(0x35).U(4).Text(u"0123456789012345678901234567890", 32).Text(u"abcde", 6)},
        {"0x37 bytes and a half-word", [tabard] { CharCliGuildTabard(OTHER, tabard); },
         Rec(0x37).U(OTHER).U(1).U(2).U(3).U(4).U(5).U(6).U(7)},
        {"0x38", [] { CharCliWorldAction2(OTHER, 3); }, Rec(0x38).U(OTHER).U(3)},
        {"0x3a", [] { CharCliSendDialog(8); }, Rec(0x3a).U(8)},
        {"0x3b", [] { CharCliSkillPlace(8); }, Rec(0x3b).U(8)},
        {"0x3e", [] { CharCliWorldAction3(OTHER, 3); }, Rec(0x3e).U(OTHER).U(3)},
        {"0x40", [] { CharCliSetProfessionSecondary(OTHER, 0x1AB); }, Rec(0x40).U(OTHER).U(0xAB)},
        {"0x41", [] { CharCliSend41(OTHER); }, Rec(0x41).U(OTHER)},
        {"0x42", [] { CharCliSend42(0x1AB); }, Rec(0x42).U(0xAB)},
        {"0x43", [] { CharCliSend43(0xABCDEF); }, Rec(0x43).U(0xABCDEF)},
        {"0x44 with its bytes", [] { CharCliSendPrefData(3, "\x05\x00\x66"); }, Rec(0x44).Bytes({5, 0, 0x66}, 256)},
        {"0x47", [] { CharCliSend47({10.5f, 20.0f, 2, 0}); }, Rec(0x47).F(10.5f).F(20.0f).U(2)},
        {"0x48", [] { CharCliSend48(OTHER); }, Rec(0x48).U(OTHER)},
        {"0x49 without counts, cut to 16", [] { CharCliTransact(0x101, 2, 20, ITEMS, nullptr, 3, 1, ITEMS, nullptr); },
         Rec(0x49).U(1).U(2).Words({31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46}, 16).U(3).Words({31}, 16)},
        {"0x4a", [] { CharCliSend4a(0x105); }, Rec(0x4a).U(5)},
        {"0x4b", [] { CharCliTrade(1, 0x102, 3, 2, ITEMS, 4, 1, ITEMS + 5); },
         Rec(0x4b).U(1).U(2).U(3).Words({31, 32}, 16).U(4).Words({36}, 16)},
        {"0x4c: counts of the second list, count 1 missing from the first", [] {
             const u32 counts[1] = {9};
             CharCliTransact(1, 2, 2, ITEMS, nullptr, 3, 1, ITEMS + 2, counts);
         },
         Rec(0x4c).U(1).U(2).Words({31, 32}, 16).Bytes({}, 16).U(3).Words({33}, 16).Bytes({9}, 16)},
        {"0x4d text cut to 121 units", [] { CharCliSetAccountName(0x107, std::u16string(130, u'n').c_str()); },
         Rec(0x4d).U(7).Text(std::u16string(121, u'n'), 122)},
        {"0x4e", [] { CharCliSend4e(0x101, 0x10002, 0x103); }, Rec(0x4e).U(1).U(2).U(3)},
        {"0x4f", [] { CharCliSend4f(OTHER, 0x101, 0x10002, 0x103); }, Rec(0x4f).U(OTHER).U(1).U(2).U(3)},
        {"0x50", [] { CharCliWorldAction5(OTHER, 1); }, Rec(0x50).U(OTHER).U(1)},
        {"0x51", [] { CharCliSend51(OTHER, 6); }, Rec(0x51).U(OTHER).U(6)},
        {"0x52", [] { CharCliSend52(6); }, Rec(0x52).U(6)},
        {"0x54", [] { CharCliSend54(6); }, Rec(0x54).U(6)},
        {"0x56", [] { CharCliSend56(6, 7); }, Rec(0x56).U(6).U(7)},
        {"0x57", [] { CharCliSend57(6); }, Rec(0x57).U(6)},
        {"0x58", [] { CharCliSend58(); }, Rec(0x58)},
        {"0x59", [] { CharCliSkillCaptureCancel(); }, Rec(0x59)},
        {"0x5a", [] { CharCliSend5a(6); }, Rec(0x5a).U(6)},
        {"0x5a capture", [] { CharCliSkillCapture(812); }, Rec(0x5a).U(812)},
        {"0x5d swaps two skills", [] { CharCliSkillBarSwap(ME, 0, 1); }, Rec(0x5d).U(ME).U(S1).U(0).U(S2).U(0)},
        {"0x5e moves one skill", [] { CharCliSkillBarSwap(ME, 0, 5); }, Rec(0x5e).U(ME).U(S2).U(0).U(5)},
        {"0x5f", [] { CharCliSend5f(0x101, 0x102); }, Rec(0x5f).U(1).U(2)},
        {"0xbf name cut to 31 units", [] { CharCliVote(u"0123456789012345678901234567890123", 5); },
         Rec(0xbf).Text(u"0123456789012345678901234567890", 32).U(5)},
        {"0xc0", [] { CharCliSendC0(OTHER, ME); }, Rec(0xc0).U(OTHER).U(ME)},
    });
    // The skill bar's own changes go out in an outpost; heroes join and leave there too.
    s_map = MISSION_MAP_OUTPOST;
    const u32 bar[3] = {S1, S2, S1};
    Check({
        {"0x5b", [] { CharCliSkillBarSet(ME, 2, S2, 1); }, Rec(0x5b).U(ME).U(2).U(S2).U(1)},
        {"0x5c", [bar] { CharCliSkillBarSetAll(ME, 3, bar); }, Rec(0x5c).U(ME).Words({S1, S2, S1}, 8)},
        {"0x1d", [] { EXPECT_EQ(CharCliHeroRequestAdd(37), 0u); }, Rec(0x1d).U(37)},
        {"0x1e", [] { EXPECT_EQ(CharCliHeroRequestRemove(38), 0u); }, Rec(0x1e).U(38)},
        {"0x55 sets a mercenary at its index + 1", [] { CharCliMercenarySet(5, 2); }, Rec(0x55).U(5).U(3)},
        {"0x55 clears it with 0", [] { CharCliMercenaryClear(5); }, Rec(0x55).U(5).U(0)},
    });
}

// Requests with a condition on the map: heroes only in an outpost (else the map's kind answers
// and nothing goes), compass flags only on a game map.
TEST_F(RecordFixture, MapConditions) {
    Arrive();
    s_map = MISSION_MAP_GAME;
    EXPECT_EQ(CharCliHeroRequestAdd(3), MISSION_MAP_GAME);
    EXPECT_EQ(CharCliHeroRequestRemove(3), MISSION_MAP_GAME);
    s_map = MISSION_MAP_OUTPOST;
    CharCliCompassFlagAgent(OTHER, {1, 2, 0, 0});
    CharCliCompassFlagAll({1, 2, 0, 0});
    CharCliSend20(OTHER, 1);  // a request without conditions, last
    Flush();
    ASSERT_TRUE(WaitRequests(0x20, 1, 0));
    Settle(50);
    for (u32 id : {0x19u, 0x1au, 0x1du, 0x1eu})
        EXPECT_EQ(Requests(id, 0), 0u) << std::hex << id;
}

// The game view's trade request and its drops of items on the world, as the program wires
// them: the character client's 0x48 {agent} and 0x2b {item, count}. A drop goes only in a game
// map, and a count the one-byte field cannot hold, or none, is not sent.
TEST_F(RecordFixture, TheGameViewsTradeRequestAndDropsAsWired) {
    Arrive();
    MainWireInterface();
    const GmUiProcs& gm = GmProcs();
    Check({
        {"a trade request", [&] { gm.tradeRequest(OTHER); }, Rec(0x48).U(OTHER)},
        {"one item dropped", [&] { gm.itemDrop(31, 1); }, Rec(0x2b).U(31).U(1)},
        {"part of a stack dropped", [&] { gm.itemDrop(32, 250); }, Rec(0x2b).U(32).U(250)},
    });
    gm.itemDrop(33, 0);
    gm.itemDrop(33, 256);
    s_map = MISSION_MAP_OUTPOST;
    gm.itemDrop(33, 1);
    CharCliSend20(OTHER, 1);  // a request without conditions, last
    Flush();
    ASSERT_TRUE(WaitRequests(0x20, 1, 0));
    Settle(50);
    EXPECT_EQ(Requests(0x2b, 0), 2u);
    GmSetUiProcs(nullptr);
    UiSetModuleProcs(nullptr);
}

// A body costume set with a key for profession 1, and that key (the constant module's table).
u32 BodySet() {
    for (u32 set = 1; set <= COSTUME_BODY_COUNT; ++set)
        if (ConstCostumeGetBodySlot(set, 0, 1) && ConstCostumeFindBody(ConstCostumeGetBodySlot(set, 0, 1), 1) == set)
            return set;
    ADD_FAILURE() << "no body costume for profession 1";
    return 1;
}

// A mercenary is dressed as the player: the composite's look value, the items worn in slots 2..6
// (data byte << 16 | model file, and the second value; an empty slot 0), the body costume over
// look slots 0, 1, 3 and 4 (its parts 3, 1, 0 and 2) while the body is shown, and the player's
// name cut to 19 units. Cleared, it is disabled and shows its own look. Both leave the party,
// in an outpost only, and tell the server with 0x55.
TEST_F(RecordFixture, MercenaryLook) {
    static const u32 s_set = BodySet();
    m_procs.missionGetPlayerId = [] { return 1u; };
    m_procs.itemGetInventoryId = [] { return 9u; };
    m_procs.itemGetEquipped = [](u32 inventory, u32 slot) -> u32 { return inventory == 9 && slot != 4 ? 600 + slot : 0; };
    m_procs.itemGetLook = [](u32 item, u32* file, u32* data, u32* second) {
        *file = item == 607 ? ConstCostumeGetBodySlot(s_set, 0, 1) : item + 1000;
        *data = item - 600;
        *second = item + 2000;
        return true;
    };
    m_procs.compositeGetLook = [] { return 0x77u; };
    CharCliSetProcs(&m_procs);
    Arrive();
    More("0x58 1 " + std::to_string(ME) + " 0 0 0 0 \"Arrival with a long name\"\n0x37 " + std::to_string(ME) + " 10 30\n0xb6 " + std::to_string(ME) +
         " 1 0 0\n0x72 5 1 0 0 0 0 0 0\n0xee 0x10 0x10\n");
    s_map = MISSION_MAP_OUTPOST;
    s_heard.clear();
    CharCliMercenarySet(5, 2);
    const CharCliHeroData* hero = CharCliHeroFind(5);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->customLook, 0x77u);
    const u32 models[5] = {7u << 16 | ConstCostumeGetBodySlot(s_set, 3, 1), 7u << 16 | ConstCostumeGetBodySlot(s_set, 1, 1), 0,
                           7u << 16 | ConstCostumeGetBodySlot(s_set, 0, 1), 7u << 16 | ConstCostumeGetBodySlot(s_set, 2, 1)};
    const u32 data[5] = {2607, 2607, 0, 2607, 2607};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(hero->lookModels[i], models[i]) << i;
        EXPECT_EQ(hero->lookData[i], data[i]) << i;
    }
    EXPECT_EQ(std::u16string(hero->name), u"Arrival with a long");
    // Without the body shown, the worn items alone.
    More("0xee 0 0x10\n");
    s_heard.clear();
    CharCliMercenarySet(5, 0);
    EXPECT_EQ(hero->lookModels[0], (2u << 16 | 1602));
    EXPECT_EQ(hero->lookData[4], 2606u);
    EXPECT_TRUE(s_heard.empty()) << Show(s_heard);
    CharCliMercenaryClear(5);
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_HERO_DISABLE, {ANY}}})) << Show(s_heard);
    EXPECT_EQ(CharCliHeroIsDisabled(5), 1u);
    EXPECT_EQ(hero->customLook, 0u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(hero->lookModels[i] | hero->lookData[i], 0u) << i;
    // On a game map the hero stays in the party; the server still hears of it.
    s_map = MISSION_MAP_GAME;
    CharCliMercenarySet(5, 4);
    Flush();
    ASSERT_TRUE(WaitRequests(0x55, 4, 0));
    Settle(50);
    const std::vector<SbGcRequest> sent = RequestsOf(0x55, 0);
    const u32 indexes[4] = {3, 1, 0, 5};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(sent[i].Word(8), indexes[i]) << i;
    EXPECT_EQ(Requests(0x1e, 0), 3u);
}

}  // namespace

}  // namespace CharRecordTests
