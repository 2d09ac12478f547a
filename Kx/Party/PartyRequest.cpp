// The party requests: each is tested here first, and one the client refuses is answered at
// once with its result code's text in the chat and a UI message. At most one request of each
// kind (battle, 0xa2, join) waits for the server at a time.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Party/PartyInt.h"
#include "Kx/Party/PartyTextTable.h"

using namespace PartyClient;

namespace {

constexpr u32 CHAT_PARTY_RESULT = 10;       // the chat channel of result texts
constexpr u32 JOIN_OTHER_AS_SPECIAL = 877;  // request 0xa5's first value that sends 0xa4

// For requests that need the own party. Some callers use it for the check alone and drop the
// returned context.
Context* Own() {
    Context* c = Ctx();
    ASSERTMSG(c->own, "m_partyClient");
    return c;
}

bool Leads(const Context* c) {
    return (c->flags & PARTY_FLAG_LEADER) != 0;
}

// A text cut to fit its field (units with the terminator).
std::u16string Field(const char16_t* text, u32 units) {
    // Stops one unit short to leave room for the terminator: with units 4, at most three are
    // copied. Null text gives an empty string.
    std::u16string out;
    for (u32 i = 0; text && text[i] && i + 1 < units; ++i)
        out += text[i];
    return out;
}

// Words of the current map's constant record (0 without a map or past the table).
u32 MapWord(u32 word) {
    const u32 map = Procs().missionGetMapId();
    return map < MISSION_MAPS ? ConstMissionGet(map)[word] : 0;
}

// Accept, cancel and decline share this path and differ only in the list given. A leader naming a
// party absent from that list gets a log line, and nothing goes to the server. A refusal here
// shows no text to the user.
u32 InviteRequest(u32 id, u32 partyId, const std::vector<u32>& list) {
    const Context* c = Own();
    if (!Leads(c))
        return PARTY_RESULT_NONE;
    if (std::find(list.begin(), list.end(), partyId) == list.end()) {
        LogMsg(2, "Party request %#x: party %u is not in the invitation list, not sent", id, partyId);
        return PARTY_RESULT_NONE;
    }
    Send({id, partyId & 0xFFFF});
    return PARTY_RESULT_SENT;
}

// The field is a number or a pointer to text, as the request's descriptor wants. Anyone but the
// leader gets PARTY_RESULT_NONE, without the chat text that Refuse would post.
u32 LeaderRequest(u32 id, uintptr_t field) {
    if (!Leads(Own()))
        return PARTY_RESULT_NONE;
    Send({id, field});
    return PARTY_RESULT_SENT;
}

// The rules of the join requests 0xa4 and 0xa5: busy, a mode set, not the leader.
u32 JoinCode(const Context* c) {
    // The first rule that fails decides the code, so a member who is not the leader still reads
    // "busy" while a request is pending.
    if (c->flags & PARTY_FLAGS_PENDING)
        return PARTY_RESULT_BUSY;
    if (c->mode)
        return PARTY_RESULT_NOT_NOW;
    if (!Leads(c))
        return PARTY_RESULT_LEADER_ONLY;
    return PARTY_RESULT_SENT;
}

}  // namespace

namespace PartyClient {

// Hands the code back so that a caller can refuse and return in one statement.
u32 Refuse(u32 code) {
    const char16_t* text = PartyCliResultText(code);
    CommCliPostText(CHAT_PARTY_RESULT, text);
    Broadcast(UI_MSG_PARTY_RESULT, {code, (uintptr_t)text});
    return code;
}

// The join counterpart of Refuse: it broadcasts the battle result message and posts nothing to the
// chat. PARTY_NOTICES is one past the last valid notice number.
u32 RefuseJoin(u32 code) {
    Ctx()->flags &= ~PARTY_FLAG_JOIN_PENDING;
    Broadcast(UI_MSG_PARTY_BATTLE_RESULT, {code, PARTY_NOTICES, (uintptr_t)PartyCliResultText(code)});
    return code;
}

}  // namespace PartyClient

const char16_t* PartyCliResultText(u32 code) {
    const PartyResultText t = PartyTextOfResult(code);
    switch (t.params) {
        case PARTY_TEXT_MAP_SIZE:
            // With words 12 and 13 at 4 and 8, code 47 says at least 4 and at most 8 members. The
            // closing 0u ends the parameter list.
            return TextEncode(t.textId, TEXT_PARAM_NUM1, MapWord(12), TEXT_PARAM_NUM1 + 1, MapWord(13), 0u);
        case PARTY_TEXT_MAP_SPARE:
            return TextEncode(t.textId, TEXT_PARAM_NUM1, MapWord(7) - MapWord(8), 0u);
        case PARTY_TEXT_GUILD_HALL_PARAM:
            return TextEncode(t.textId, TEXT_PARAM_SEGMENT1, TextEncodeId(PARTY_TEXT_GUILD_HALL), 0u);
        default:
            return TextEncodeId(t.textId);
    }
}

const char16_t* PartyCliNoticeText(u32 notice) {
    const u32 id = PartyTextOfNotice(notice);
    // PartyTextOfNotice gives 0 for a number past the last notice, so callers must pass one below
    // PARTY_NOTICES.
    ASSERTMSG(id, "textStr != TEXTSTRS");
    return TextEncodeId(id);
}

// ---- Battles ----

u32 PartyCliBattleEnter() {
    Context* c = Own();
    // Later tests overwrite earlier ones: busy wins over not now, and not now over leader only. A
    // member who is not the leader in an already entered party is told "not now".
    u32 code = Leads(c) ? PARTY_RESULT_SENT : PARTY_RESULT_LEADER_ONLY;
    if (c->flags & PARTY_FLAG_ENTERED)
        code = PARTY_RESULT_NOT_NOW;
    if (c->flags & PARTY_FLAGS_PENDING)
        code = PARTY_RESULT_BUSY;
    if (code != PARTY_RESULT_SENT)
        return Refuse(code);
    Send({0x97});
    c->flags |= PARTY_FLAG_BATTLE_PENDING;
    return code;
}

u32 PartyCliBattleLeave() {
    Context* c = Own();
    u32 code = Leads(c) ? PARTY_RESULT_SENT : PARTY_RESULT_LEADER_ONLY;
    // The reverse of entering: only an entered party can leave, with the same precedence of codes.
    if (!(c->flags & PARTY_FLAG_ENTERED))
        code = PARTY_RESULT_NOT_NOW;
    if (c->flags & PARTY_FLAGS_PENDING)
        code = PARTY_RESULT_BUSY;
    if (code != PARTY_RESULT_SENT)
        return Refuse(code);
    Send({0x98});
    c->flags |= PARTY_FLAG_BATTLE_PENDING;
    return code;
}

u32 PartyCliRequestListing() {
    Context* c = Ctx();
    // With this bit set the stored listing is broadcast at once and the server is not asked.
    // PARTY_RESULT_NONE then means that nothing was sent, not that the call failed.
    if (c->contextFlags & 1) {
        Broadcast(UI_MSG_PARTY_LISTING, {(uintptr_t)&c->listing});
        return PARTY_RESULT_NONE;
    }
    Send({0x99});
    return PARTY_RESULT_SENT;
}

u32 PartyCliSetFlag4(u32 value) {
    Context* c = Own();
    // The local flag changes at once, without waiting for the server to answer.
    c->flags = value ? c->flags | PARTY_FLAG_4 : c->flags & ~PARTY_FLAG_4;
    Send({0x9a, value & 0xFF});
    return PARTY_RESULT_SENT;
}

// ---- Invitations and members ----

u32 PartyCliAcceptInvite(u32 partyId) {
    return InviteRequest(0x9b, partyId, Own()->incoming);
}

u32 PartyCliCancelInvite(u32 partyId) {
    // Cancelling concerns an invitation this party sent, hence the outgoing list; accepting and
    // declining look in the incoming one.
    return InviteRequest(0x9c, partyId, Own()->outgoing);
}

u32 PartyCliDeclineInvite(u32 partyId) {
    return InviteRequest(0x9d, partyId, Own()->incoming);
}

u32 PartyCliInviteAgent(u32 agentId) {
    return LeaderRequest(0x9e, agentId & 0xFFFF);
}

u32 PartyCliInvitePlayer(u32 playerId) {
    return LeaderRequest(0x9f, playerId & 0xFFFF);
}

u32 PartyCliInviteByName(const char16_t* name) {
    // The message carries only a pointer to the text, so the cut copy stays in a local that lives
    // until the send returns.
    const std::u16string field = Field(name, PARTY_INVITE_NAME_UNITS);
    return LeaderRequest(0xa0, (uintptr_t)field.c_str());
}

u32 PartyCliLeave() {
    const Party* own = Own()->own;
    // Henchmen and heroes count as well: one player with one hero makes two and may leave, while a
    // player alone has nothing to leave.
    if (own->players.size() + own->henchmen.size() + own->heroes.size() < 2)
        return PARTY_RESULT_NONE;
    Send({0xa1});
    return PARTY_RESULT_SENT;
}

u32 PartyCliSendA2() {
    Context* c = Ctx();
    // A pending join blocks this request too. The refusal comes before the own party check, so it
    // needs no own party.
    if (c->flags & (PARTY_FLAG_A2_PENDING | PARTY_FLAG_JOIN_PENDING))
        return Refuse(PARTY_RESULT_NOT_NOW);
    Own();
    Send({0xa2});
    c->flags |= PARTY_FLAG_A2_PENDING;
    return PARTY_RESULT_SENT;
}

u32 PartyCliKickHenchman(u32 agentId) {
    return LeaderRequest(0xa7, agentId & 0xFFFF);
}

u32 PartyCliKickPlayer(u32 playerId) {
    return LeaderRequest(0xa8, playerId & 0xFFFF);
}

u32 PartyCliSendAE(u32 value) {
    Own();
    Send({0xae, value & 0xFF});
    return PARTY_RESULT_SENT;
}

// ---- Joining battles ----

u32 PartyCliJoinBattle(u32 slot, const char16_t* text) {
    Context* c = Own();
    u32 code = Leads(c) ? PARTY_RESULT_SENT : PARTY_RESULT_LEADER_ONLY;
    // The party must have entered, have no mode set, and name a nonzero slot that holds a known
    // battle. As in entering, a pending request overrides this code.
    if (!(c->flags & PARTY_FLAG_ENTERED) || c->mode || !slot || !PartyCliGetBattle(slot))
        code = PARTY_RESULT_NOT_NOW;
    if (c->flags & PARTY_FLAGS_PENDING)
        code = PARTY_RESULT_BUSY;
    if (code != PARTY_RESULT_SENT)
        return RefuseJoin(code);
    const std::u16string field = Field(text, PARTY_JOIN_TEXT_UNITS);
    Send({0xa3, slot & 0xFF, (uintptr_t)field.c_str()});
    c->flags |= PARTY_FLAG_JOIN_PENDING;
    return code;
}

u32 PartyCliJoinBattleByEvent(u32 eventId) {
    // Slot 0 stands for no match. PartyCliJoinBattle refuses it, so an unknown event needs no
    // handling of its own here.
    u32 slot = 0;
    u32 position = 0;
    while (const Battle* b = PartyCliEnumBattles(&position)) {
        if (b->eventId == eventId) {
            slot = b->slot;
            break;
        }
    }
    return PartyCliJoinBattle(slot, u"");
}

u32 PartyCliJoinSpecial(u32 value) {
    Context* c = Ctx();
    const u32 code = JoinCode(c);
    if (code != PARTY_RESULT_SENT)
        return RefuseJoin(code);
    Own();
    Send({0xa4, value & 0xFF});
    c->flags |= PARTY_FLAG_JOIN_PENDING;
    return code;
}

u32 PartyCliJoinOther(u32 a, u32 b, u32 cValue) {
    // This value goes out as request 0xa4, which has a single field: only cValue is passed on and
    // b is dropped.
    if (a == JOIN_OTHER_AS_SPECIAL)
        return PartyCliJoinSpecial(cValue);
    Context* c = Ctx();
    const u32 code = JoinCode(c);
    if (code != PARTY_RESULT_SENT)
        return RefuseJoin(code);
    Own();
    Send({0xa5, a & 0xFFFF, b, cValue & 0xFF});
    c->flags |= PARTY_FLAG_JOIN_PENDING;
    return code;
}

u32 PartyCliSendA6() {
    Context* c = Ctx();
    // Both flags must be set, hence the comparison with the whole mask instead of a test for
    // nonzero.
    const u32 needed = PARTY_FLAG_5 | PARTY_FLAG_LEADER;
    if ((c->flags & needed) != needed || (c->flags & PARTY_FLAGS_PENDING) || c->mode)
        return PARTY_RESULT_NONE;
    Send({0xa6});
    // Shares the pending flag of the join requests, so PartyCliSendA2 is refused while it is set.
    c->flags |= PARTY_FLAG_JOIN_PENDING;
    return PARTY_RESULT_SENT;
}

// ---- Travel with the party ----

u32 PartyCliTravelByKey(const u8 key[16], u32 value) {
    Send({0xaf, (uintptr_t)key, value & 0xFF});
    return PARTY_RESULT_SENT;
}

u32 PartyCliTravel(u32 mapId, u32 a, u32 b, u32 c, u32 d) {
    // Each value is cut to the width of its field in the descriptor of 0xb0: 16, 8, 16, 8 and 8
    // bits.
    Send({0xb0, mapId & 0xFFFF, a & 0xFF, b & 0xFFFF, c & 0xFF, d & 0xFF});
    return PARTY_RESULT_SENT;
}

u32 PartyCliTravelKind2(u32 value) {
    Send({0xb1, value & 0xFF});
    return PARTY_RESULT_SENT;
}

// Kind 0 uses only the key, kind 1 only the map, territory, district and language. Other kinds
// send just fromMessage, which goes along in each case.
u32 PartyCliTravelJoin(u32 kind, const u32 key[4], u32 mapId, i32 territory, u32 district, i32 language,
                       u32 fromMessage) {
    switch (kind) {
        case 0: {
            u8 bytes[16];
            // Unpacks the four words lowest byte first, whatever the machine's byte order: a
            // key[0] of 0x04030201 gives bytes 1, 2, 3, 4, and byte 5 is bits 8 to 15 of key[1].
            for (u32 i = 0; i < 16; ++i)
                bytes[i] = (u8)(key[i / 4] >> (8 * (i % 4)));
            return PartyCliTravelByKey(bytes, fromMessage);
        }
        case 1:
            // Negative numbers survive the casts as their low byte: a territory of -2 is sent as
            // 0xFE.
            return PartyCliTravel(mapId, (u32)territory, district, (u32)language, fromMessage);
        default:
            return PartyCliTravelKind2(fromMessage);
    }
}
