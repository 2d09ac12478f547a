// The trade client: the one player-to-player trade the player can have at a time. It knows the
// partner, what each side offers, whether the own offer is submitted and accepted, and which
// request to the game server is still unanswered (at most one). The trade window calls its
// operations and follows it through UI messages; the game server drives the session.
//
// Its state lives in the event thread's property context (PROP_SLOT_TRADE).
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Proto/Proto.h"

// The session's flags word (the server may replace it whole).
enum : u32 {
    TRADE_FLAG_OPEN = 0x1,
    TRADE_FLAG_SUBMITTED = 0x2,  // the own offer is submitted
    TRADE_FLAG_ACCEPTED = 0x4,   // the player has accepted
};

// The request waiting for the server's answer.
enum : u32 {
    TRADE_PENDING_NONE = 0,
    TRADE_PENDING_CANCEL = 1,
    TRADE_PENDING_ACCEPT = 2,
    TRADE_PENDING_ADD = 3,
    TRADE_PENDING_WITHDRAW = 4,
    TRADE_PENDING_REMOVE = 5,
    TRADE_PENDING_RETRACT = 6,
    TRADE_PENDING_SUBMIT = 7,
};

// The answers to the pending request (server message 0x01).
enum : u32 {
    TRADE_STATUS_DONE = 0,
    TRADE_STATUS_REFUSED = 1,
    TRADE_STATUS_CANCELLED = 2,
    TRADE_STATUS_3 = 3,
};
// The only status of server message 0x02.
constexpr u32 TRADE_STATUS_OFFER_COUNT = 0;

struct TradeItem {
    u32 itemId;
    u32 quantity;
};

// Requests: 1 when sent, 0 when refused here (nothing sent, nothing changed).
// Without a session: 1 and nothing; with a request pending: 0.
u32 TradeCliCancel();
u32 TradeCliAccept();
u32 TradeCliOfferItem(u32 itemId, u32 quantity);
// Needs the acceptance.
u32 TradeCliWithdrawAccept();
// Needs the item in the own offer (sent with its offered quantity).
u32 TradeCliRemoveItem(u32 itemId);
// Needs the offer submitted.
u32 TradeCliRetractOffer();
// Refused once the offer is submitted.
u32 TradeCliSubmitOffer(u32 gold);

// The offers: gold, item count, and the items (valid until the offer changes).
void TradeCliGetOwnOffer(u32* gold, u32* count, const TradeItem** items);
void TradeCliGetPartnerOffer(u32* gold, u32* count, const TradeItem** items);
bool TradeCliIsBusy();
u32 TradeCliGetFlags();
u32 TradeCliGetPending();
// The partner's name (null: none), and whether a name is exactly the set one.
void TradeCliSetPartnerName(const char16_t* name);
bool TradeCliIsPartner(const char16_t* name);
// Clears both offers, the flags and the pending request (a map change).
void TradeCliReset();

// The handlers of the family's server messages (Kx/Trade/TradeMsgTables.h).
const ProtoHandler* TradeCliGetHandlers(u32* count);
