// Outside data of the account, trade and party clients: the game server's messages of their
// families (the party search's among the party's), laid out as the transport's decoder lays
// them out from their descriptors (one 32-bit cell a number, texts of their field's units and
// terminated, counted lists with their cells, repeated groups), from small pools of ids into
// the real handlers, between the trade and party windows' requests and the character client's
// calls. The getters are asked and the tables' consistency checked after each step; a broken
// table aborts.
//
// Input: repeated {byte: below 0xC0 a message (the family by the byte, then a byte choosing
// the message, then its fields); below 0xE0 a party request or call (its values from the
// bytes after it); else a trade request (an item id and a quantity, a byte each, or an amount
// of gold); then a byte of seconds the clock moves}.
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Fuzz/FuzzMsgRecord.h"
#include "Kx/Account/Account.h"
#include "Kx/Account/AccountMsgTables.h"
#include "Kx/Party/Party.h"
#include "Kx/Party/PartyMsgTables.h"
#include "Kx/Trade/Trade.h"
#include "Kx/Trade/TradeMsgTables.h"

namespace {

using Input = FuzzMsgInput;

void Check() {
    std::string fault;
    if (!AccountCliCheckInvariants(&fault)) {
        fprintf(stderr, "account tables broken: %s\n", fault.c_str());
        abort();
    }
    for (u32 id = 0; id < 24; ++id) {
        if (AccountCliFeatureGetRemaining(id) > AccountCliFeatureGetTotal(id))
            abort();
        const char16_t* text = nullptr;
        AccountCliGetPvpUnlockName(id, 0, &text, nullptr);
        if (!text)
            abort();
    }
    AccountCliTimerGetHeadId();

    // At most one trade request waits; the offers hold what was answered.
    const u32 pending = TradeCliGetPending();
    if (pending > TRADE_PENDING_SUBMIT || TradeCliIsBusy() != (pending != TRADE_PENDING_NONE))
        abort();
    u32 gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetOwnOffer(&gold, &count, &items);
    for (u32 i = 0; i < count; ++i) {
        if (items[i].quantity > 0xFF)
            abort();
    }
    TradeCliGetPartnerOffer(&gold, &count, &items);
    TradeCliIsPartner(u"Mira");

    if (!PartyCliCheckInvariants(&fault)) {
        fprintf(stderr, "party tables broken: %s\n", fault.c_str());
        abort();
    }
    for (u32 party = 0; party < 26; ++party) {
        const u32 players = PartyCliGetPlayerCount(party);
        for (u32 i = 0; i < players; ++i) {
            const PartyClient::Player* p = PartyCliGetPlayer(party, i);
            u32 index = 0;
            if (!p || !PartyCliFindPlayer(party, p->playerId, &index) || !PartyCliFindMemberByPlayer(party, p->playerId))
                abort();
            PartyCliGetPlayerFlag1(party, p->playerId);
        }
        u32 members = 0;
        while (const PartyClient::Member* m = PartyCliGetMember(party, members)) {
            if (m->index != members++)
                abort();
            if (m->kind == PARTY_MEMBER_AGENT && !PartyCliFindMemberByAgent(party, m->id))
                abort();
        }
        const u32 agents = PartyCliGetAttachedCount(party) + PartyCliGetHenchmanCount(party);
        if (members < players + agents)
            abort();
        PartyCliGetPartyValue(party);
    }
    for (u32 n = 0; PartyCliGetRecentPlayer(n); ++n) {
        if (!PartyCliGetRecentPlayer(n)->value)
            abort();
    }
    u32 position = 0;
    while (PartyCliEnumBattles(&position)) {
    }
    position = 0;
    while (const PartyClient::SearchEntry* e = PartyCliSearchEnum(&position)) {
        if (PartyCliSearchGet(e->index) != e)
            abort();
    }
    std::vector<u32> invites;
    PartyCliGetIncomingInvites(&invites);
    PartyCliGetOutgoingInvites(&invites);
    PartyCliIsInvitedPlayer(3);
    PartyCliIsModeBusy();
}

struct Family {
    ProtoTable replies;
    const ProtoHandler* handlers;
    u32 handlerCount;
};

void Deliver(const Family& f, Input* in) {
    const MsgSendRow& row = f.replies.rows[in->Byte() % f.replies.count];
    const std::vector<u8> record = FuzzMsgRecord(row, in);
    for (u32 i = 0; i < f.handlerCount; ++i) {
        if (f.handlers[i].id == row.desc[0])
            f.handlers[i].handler(record.data(), nullptr);
    }
}

void TradeRequest(u32 which, Input* in) {
    switch (which % 8) {
        case 0:
            TradeCliCancel();
            break;
        case 1:
            TradeCliAccept();
            break;
        case 2: {
            const u32 item = in->Byte() % 8;
            TradeCliOfferItem(item, in->Byte() * 3);
            break;
        }
        case 3:
            TradeCliWithdrawAccept();
            break;
        case 4:
            TradeCliRemoveItem(in->Byte() % 8);
            break;
        case 5:
            TradeCliRetractOffer();
            break;
        case 6:
            TradeCliSubmitOffer(in->Number());
            break;
        default:
            TradeCliSetPartnerName(in->Byte() & 1 ? u"Mira" : nullptr);
            break;
    }
}

// The party windows' requests and the character client's calls; those that need the own
// party only inside one, as the windows call them.
void PartyRequest(u32 which, Input* in) {
    const bool own = PartyCliGetPartyId() != 0;
    const u32 a = in->Number();
    switch (which % 32) {
        case 0: PartyCliSetPlayerValue(a, in->Number()); break;
        case 1: PartyCliAttachAgent(in->Byte() % 4 ? a : in->Word(), in->Number()); break;
        case 2: PartyCliDetachAgent(a, in->Number()); break;
        case 3: PartyCliRequestListing(); break;
        case 4: PartyCliSearchPost(a, u"LF", in->Number()); break;
        case 5: PartyCliSearchSendAA(); break;
        case 6: PartyCliSearchSendAB(a); break;
        case 7: PartyCliSearchSendAC(a); break;
        case 8: PartyCliSearchSendAD(a); break;
        case 9: PartyCliSendA6(); break;
        case 10: {
            const u8 key[16] = {(u8)a};
            PartyCliTravelByKey(key, in->Number());
            break;
        }
        case 11: PartyCliTravel(a, in->Number(), in->Number(), in->Number(), in->Number()); break;
        case 12: PartyCliTravelKind2(a); break;
        case 13: PartyCliResultText(a); break;
        case 14: PartyCliReset(); break;
        default:
            if (!own)
                break;
            switch (which % 32) {
                case 15: PartyCliBattleEnter(); break;
                case 16: PartyCliBattleLeave(); break;
                case 17: PartyCliSetFlag4(a); break;
                case 18: PartyCliAcceptInvite(a); break;
                case 19: PartyCliCancelInvite(a); break;
                case 20: PartyCliDeclineInvite(a); break;
                case 21: PartyCliInvitePlayer(a); break;
                case 22: PartyCliInviteByName(u"Rurik"); break;
                case 23: PartyCliLeave(); break;
                case 24: PartyCliSendA2(); break;
                case 25: PartyCliJoinBattle(a, u"go"); break;
                case 26: PartyCliJoinBattleByEvent(a); break;
                case 27: PartyCliJoinSpecial(a); break;
                case 28: PartyCliJoinOther(in->Byte() & 1 ? 877 : a, in->Number(), in->Number()); break;
                case 29: PartyCliKickPlayer(a); break;
                case 30: PartyCliKickHenchman(a); break;
                default: PartyCliSendAE(a); break;
            }
            break;
    }
}

// The mission client's tournaments: events 1 and 2, the second with a challenge code.
bool Tournament(u32 eventId, bool* challenge) {
    *challenge = eventId == 2;
    return eventId == 1 || eventId == 2;
}

u32 SomeMap() {
    return 5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    // The timers count on the test clock, which moves a little between messages.
    TimeSetReal(TIME_EPOCH_FILETIME + 10000000ull * 86400 * 365, 1000);
    PartyModuleProcs party{};
    party.missionFindTournament = Tournament;
    party.missionGetMapId = SomeMap;
    PartySetModuleProcs(&party);
    Family families[3];
    families[0].replies = AccountMsgReplies();
    families[0].handlers = AccountCliGetHandlers(&families[0].handlerCount);
    families[1].replies = TradeMsgReplies();
    families[1].handlers = TradeCliGetHandlers(&families[1].handlerCount);
    families[2].replies = PartyMsgReplies();
    families[2].handlers = PartyCliGetHandlers(&families[2].handlerCount);
    Input in{data, data + size};
    while (in.p < in.end) {
        const u8 what = in.Byte();
        if (what < 0xC0)
            Deliver(families[what % 3], &in);
        else if (what < 0xE0)
            PartyRequest(what - 0xC0, &in);
        else
            TradeRequest(what - 0xE0, &in);
        Check();
        TimeAdvance(in.Byte() * 1000);
    }
    AccountCliReset();
    TradeCliReset();
    PartyCliReset();
    PartySetModuleProcs(nullptr);
    TimeUseSystem();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
