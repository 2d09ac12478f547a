// The party client's tests: its server messages laid out as the transport decodes them (a
// 32-bit cell per number, texts of their field's units, a counted list's block) into its real
// handlers, fakes of the modules it asks, and the UI messages and chat lines heard, with each
// entry word read as the entry's id and each text word as the text while it is valid.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "Engine/Text/Text.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Party/Party.h"
#include "Kx/Party/PartyMsgTables.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Support/DroppedRequests.h"
#include "Tests/Support/LogLines.h"

namespace PartyTest {

using Arg = std::variant<u32, std::u16string, std::vector<u32>>;

// The decoded record of a server message of the family from its fields in order: a number per
// number field, a text per text field, the elements of a counted list, every word of a
// repeated group's repetitions.
inline std::vector<u8> Record(u32 id, const std::vector<Arg>& args) {
    const MsgSendRow* row = ProtoFind(PartyMsgReplies(), id);
    EXPECT_NE(row, nullptr) << std::hex << id;
    std::vector<u8> out;
    auto put32 = [&out](u32 v) {
        for (u32 k = 0; k < 4; ++k)
            out.push_back((u8)(v >> (8 * k)));
    };
    put32(id);
    size_t a = 0;
    for (u32 i = 1; row && i < row->count; ++i) {
        const u32 type = MSG_FIELD_TYPE_GET(row->desc[i]);
        const u32 count = MSG_FIELD_COUNT_GET(row->desc[i]);
        EXPECT_LT(a, args.size()) << "too few fields for " << std::hex << id;
        if (a >= args.size())
            break;
        const Arg& arg = args[a++];
        switch (type) {
            case MSG_FIELD_UINT:
                put32(std::get<u32>(arg));
                break;
            case MSG_FIELD_WSTRING: {
                const std::u16string& text = std::get<std::u16string>(arg);
                for (u32 k = 0; k < count; ++k) {
                    const char16_t unit = k < text.size() && k + 1 < count ? text[k] : 0;
                    out.push_back((u8)unit);
                    out.push_back((u8)(unit >> 8));
                }
                break;
            }
            case MSG_FIELD_ARRAY_COUNT: {
                const std::vector<u32>& list = std::get<std::vector<u32>>(arg);
                const u32 width = 1u << MSG_FIELD_INDEX_GET(row->desc[i]);
                put32((u32)list.size());
                for (u32 k = 0; k < count; ++k) {
                    for (u32 b = 0; b < width; ++b)
                        out.push_back(k < list.size() ? (u8)(list[k] >> (8 * b)) : 0);
                }
                ++i;  // the block
                break;
            }
            case MSG_FIELD_STRUCT_ARRAY: {
                const std::vector<u32>& words = std::get<std::vector<u32>>(arg);
                const u32 fields = row->count - i - 1;
                put32((u32)(words.size() / fields));
                for (u32 w : words)
                    put32(w);
                i = row->count;
                break;
            }
            default:
                ADD_FAILURE() << "field kind " << type;
                break;
        }
    }
    EXPECT_EQ(a, args.size()) << "too many fields for " << std::hex << id;
    return out;
}

// A UI message heard: its words, entries as their ids, texts as 0 with the text beside.
struct Heard {
    u32 msg;
    std::vector<uintptr_t> words;
    std::u16string text;
    bool operator==(const Heard&) const = default;
};
inline std::vector<Heard> s_heard;

struct Fakes {
    u32 mapId = 877;
    std::map<u32, bool> tournaments;  // event id -> has a challenge code
    std::vector<std::string> calls;   // refreshes, in order
};
inline Fakes s_fakes;

// Where a message's entry or text word sits, and what it points to.
enum WordKind { PLAYER, HENCHMAN, HERO, SEARCH, AGENT, LISTING, TEXT };
struct WordRule {
    u32 msg;
    u32 word;
    WordKind kind;
};
inline const WordRule WORD_RULES[] = {
    {UI_MSG_PARTY_HENCHMAN_ADDED, 1, HENCHMAN},
    {UI_MSG_PARTY_HERO_ADDED, 1, HERO},
    {UI_MSG_PARTY_PLAYER_ADDED, 1, PLAYER},
    {UI_MSG_PARTY_PLAYER_BIT0_SET, 1, PLAYER},
    {UI_MSG_PARTY_PLAYER_BIT2_CLEARED, 1, PLAYER},
    {UI_MSG_PARTY_PLAYER_BIT0_CLEARED, 1, PLAYER},
    {UI_MSG_PARTY_PLAYER_BIT2_SET, 1, PLAYER},
    {UI_MSG_PARTY_PLAYER_BIT1, 1, PLAYER},
    {UI_MSG_PARTY_SEARCH_ADDED, 0, SEARCH},
    {UI_MSG_PARTY_SEARCH_CHANGED, 0, SEARCH},
    {UI_MSG_PARTY_ATTACHED_ADDED, 1, AGENT},
    {UI_MSG_PARTY_LISTING, 0, LISTING},
    {UI_MSG_PARTY_BATTLE_ANSWER, 1, TEXT},
    {UI_MSG_PARTY_RESULT, 1, TEXT},
    {UI_MSG_PARTY_A2_ANSWER, 1, TEXT},
    {UI_MSG_PARTY_BATTLE_RESULT, 2, TEXT},
    {UI_MSG_PARTY_BATTLE_NOTICE, 1, TEXT},
    {UI_MSG_PARTY_NOTICE, 0, TEXT},
    {UI_MSG_MISSION_19B, 0, TEXT},
    {UI_MSG_CHAT_TEXT, 1, TEXT},
};

inline i32 PartyRecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId < 0x10000000u || hdr.msgId >= 0x20000000u)
        return FrameDefProc(hdr, wparam, lparam);
    const uintptr_t* words = (const uintptr_t*)wparam;
    Heard h{hdr.msgId, words ? std::vector<uintptr_t>(words, words + lparam) : std::vector<uintptr_t>(), u""};
    for (const WordRule& r : WORD_RULES) {
        if (r.msg != h.msg || r.word >= h.words.size())
            continue;
        uintptr_t& w = h.words[r.word];
        switch (r.kind) {
            case PLAYER:
                w = ((const PartyClient::Player*)w)->playerId;
                break;
            case HENCHMAN:
                w = ((const PartyClient::Henchman*)w)->agentId;
                break;
            case HERO:
                w = ((const PartyClient::Hero*)w)->agentId;
                break;
            case SEARCH:
                w = ((const PartyClient::SearchEntry*)w)->index;
                break;
            case AGENT:
                w = *(const u32*)w;
                break;
            case LISTING:
                w = ((const PartyClient::Listing*)w)->valueCount;
                break;
            case TEXT:
                h.text = w ? (const char16_t*)w : u"";
                w = 0;
                break;
        }
    }
    s_heard.push_back(h);
    return 0;
}

inline void InstallFakes() {
    PartyModuleProcs p{};
    p.missionGetMapId = [] { return s_fakes.mapId; };
    p.missionFindTournament = [](u32 eventId, bool* challenge) {
        auto it = s_fakes.tournaments.find(eventId);
        if (it == s_fakes.tournaments.end())
            return false;
        *challenge = it->second;
        return true;
    };
    p.missionRefreshTournaments = [] { s_fakes.calls.push_back("tournaments"); };
    p.playerGetAgent = [](u32 playerId) { return playerId + 1000; };
    p.avRefreshAgent = [](u32 agent) { s_fakes.calls.push_back("agent " + std::to_string(agent)); };
    p.avRefreshAllCharacters = [] { s_fakes.calls.push_back("all"); };
    PartySetModuleProcs(&p);
}

class Fixture : public ::testing::Test {
public:
    ChatTest::ClockScope m_clock;
    FrameId m_frame = 0;
    std::map<u32, MsgHandler> m_handlers;
    TestSupport::LogLines m_log;
    TestSupport::DroppedRequests m_dropped{m_log, "Party"};

    Fixture() {
        s_heard.clear();
        s_fakes = {};
        InstallFakes();
        u32 count = 0;
        const ProtoHandler* handlers = PartyCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i)
            m_handlers[handlers[i].id] = handlers[i].handler;
        m_frame = FrameCreate(0, 0, 0, PartyRecorderProc, 0, nullptr);
        FrameRegisterBroadcast(m_frame, UI_MSG_MISSION_19B);
        FrameRegisterBroadcast(m_frame, UI_MSG_CHAT_TEXT);
        for (u32 msg = UI_MSG_PARTY_OWN_PARTY; msg <= UI_MSG_PARTY_BATTLE_NOTICE; ++msg)
            FrameRegisterBroadcast(m_frame, msg);
    }
    ~Fixture() override {
        std::string fault;
        EXPECT_TRUE(PartyCliCheckInvariants(&fault)) << fault;
        PartyCliReset();
        PartySetModuleProcs(nullptr);
        FrameDestroy(m_frame);
        FrameResetGlobals();
    }
    // Delivers a server message; the tables stay consistent after it.
    void Msg(u32 id, const std::vector<Arg>& args = {}) {
        const std::vector<u8> record = Record(id, args);
        ASSERT_TRUE(m_handlers.count(id)) << std::hex << id;
        EXPECT_EQ(m_handlers[id](record.data(), nullptr), 1u);
        std::string fault;
        EXPECT_TRUE(PartyCliCheckInvariants(&fault)) << fault << " after " << std::hex << id;
    }
    // Party 5 as the own party (led when asked) with players 3 and 7.
    void OwnParty(bool leader, std::vector<u32> players = {3, 7}) {
        Msg(0x1d1, {5u});
        for (u32 p : players)
            Msg(0x1ca, {5u, p, 0u});
        Msg(0x1d2, {5u});
        Msg(0x1b1, {5u, leader ? 1u : 0u});
        Clear();
    }
    void Clear() {
        s_heard.clear();
        s_fakes.calls.clear();
        m_dropped.Mark();
    }
    // The requests that went out since the last Clear, and all of them (the test has no game
    // connection: each is logged as dropped).
    std::vector<u32> Sent() const { return m_dropped.SinceMark(); }
    std::vector<u32> Requests() const { return m_dropped.All(); }
    static std::vector<Heard> HeardOf(u32 msg) {
        std::vector<Heard> out;
        for (const Heard& h : s_heard) {
            if (h.msg == msg)
                out.push_back(h);
        }
        return out;
    }
    static std::vector<u32> Ids() {
        std::vector<u32> out;
        for (const Heard& h : s_heard)
            out.push_back(h.msg);
        return out;
    }
};

inline std::u16string Coded(u32 textId) {
    return TextEncodeId(textId);
}

}  // namespace PartyTest
