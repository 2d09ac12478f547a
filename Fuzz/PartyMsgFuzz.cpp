// Outside data of the account and trade clients: the game server's messages of their families,
// laid out as the transport's decoder lays them out from their descriptors (one 32-bit cell a
// number, texts of their field's units and terminated, counted lists with their cells), from
// small pools of ids into the real handlers, between the trade window's requests. The getters
// are asked and the tables' consistency checked after each step; a broken table aborts.
//
// Input: repeated {byte: below 0xE8 a message (the family by the byte, then a byte choosing
// the message, then its fields), else a trade request (an item id and a quantity, a byte each,
// or an amount of gold); then a byte of seconds the clock moves}.
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Fuzz/FuzzMsgRecord.h"
#include "Kx/Account/Account.h"
#include "Kx/Account/AccountMsgTables.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    // The timers count on the test clock, which moves a little between messages.
    TimeSetReal(TIME_EPOCH_FILETIME + 10000000ull * 86400 * 365, 1000);
    Family families[2];
    families[0].replies = AccountMsgReplies();
    families[0].handlers = AccountCliGetHandlers(&families[0].handlerCount);
    families[1].replies = TradeMsgReplies();
    families[1].handlers = TradeCliGetHandlers(&families[1].handlerCount);
    Input in{data, data + size};
    while (in.p < in.end) {
        const u8 what = in.Byte();
        if (what < 0xE8)
            Deliver(families[what % 2], &in);
        else
            TradeRequest(what - 0xE8, &in);
        Check();
        TimeAdvance(in.Byte() * 1000);
    }
    AccountCliReset();
    TradeCliReset();
    TimeUseSystem();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
