// The trade session: its context, the requests with their local checks, and the game server's
// messages that open, drive and end it.
#include <iterator>
#include <memory>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Net/Cli/GcRequest.h"
#include "Kx/Trade/Trade.h"
#include "Net/Msg/MsgConn.h"
#include "Net/Msg/MsgReader.h"

namespace {

// Runs one trade session as a small state machine fed from two sides. A request function checks
// the flags and the pending request, records itself with Pend and then sends; most of its effect
// waits for the server's answer, where AnswerDone applies it from the remembered values. Accept
// and submit set their flag at once, and AnswerRefused takes it back. Server messages arrive
// through s_handlers, change the same Context and mostly tell the UI by a broadcast, so the order
// of state change and broadcast decides what a listener can read.
struct Offer {
    u32 gold = 0;
    std::vector<TradeItem> items;
};

// An answer carries only a status, so the values of an add, remove or submit have to wait here
// until it arrives.
struct Context {
    u32 flags = 0;
    u32 pending = TRADE_PENDING_NONE;
    TradeItem pendingPair = {};  // the item and quantity of a pending add or remove
    u32 pendingGold = 0;         // the gold of a pending submit
    Offer own;
    Offer partner;
    std::u16string partnerName;
    // Tells a null name from an empty one, since partnerName is empty in both cases.
    bool hasPartnerName = false;
};

void* CreateContext() {
    return new Context;
}

void DestroyContext(void* state) {
    // The cast back matters: deleting through void* would not run the destructors of the vectors
    // and the string.
    delete (Context*)state;
}

// The registrations run as initializers of these constants, so the slot needs no explicit setup
// call here.
const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_TRADE, CreateContext);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_TRADE, DestroyContext);

Context* Ctx() {
    return (Context*)PropGet(PROP_SLOT_TRADE);
}

void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
    FrameBroadcastWords(msg, words);
}

// Sends a request on the game connection (logged and dropped without one).
void Send(std::initializer_list<uintptr_t> slots) {
    GcSendRequest("Trade", slots);
}

// Matches by id alone and returns the first entry. The pointer goes into the vector and dies when
// the list changes.
TradeItem* FindOwn(u32 itemId) {
    for (TradeItem& i : Ctx()->own.items) {
        if (i.itemId == itemId)
            return &i;
    }
    return nullptr;
}

// Every own item leaves the offer, each announced.
void ReleaseOwnItems() {
    Context* c = Ctx();
    // The list is moved out before the first broadcast, so a listener that asks for the own offer
    // finds no items and cannot disturb the loop.
    const std::vector<TradeItem> items = std::move(c->own.items);
    c->own.items.clear();
    for (const TradeItem& i : items)
        Broadcast(UI_MSG_ITEM_UNOFFERED, {i.itemId});
}

// Broadcasts nothing and keeps the partner's name. A caller that wants the own items announced
// must run ReleaseOwnItems first, because their ids are lost here.
void ClearSession() {
    Context* c = Ctx();
    c->flags = 0;
    c->pending = TRADE_PENDING_NONE;
    c->pendingPair = {};
    c->pendingGold = 0;
    c->own = {};
    c->partner = {};
}

// Writes all three fields, so no pair or gold of an earlier request survives;
// Pend(TRADE_PENDING_NONE) thereby clears everything.
void Pend(u32 pending, TradeItem pair = {}, u32 gold = 0) {
    Context* c = Ctx();
    c->pending = pending;
    c->pendingPair = pair;
    c->pendingGold = gold;
}

// ---- Server messages ----

u32 OnOpenAnswered(const void* msg, void*) {  // 0x00
    CMsgReader r(msg);
    const u32 player = r.U32();
    Ctx()->flags |= TRADE_FLAG_OPEN;
    // This reply echoes the player and is not recorded as pending, so it does not block the
    // player's own requests.
    Send({0x00, player});
    Broadcast(UI_MSG_TRADE_START, {1, player});
    return 1;
}

// Accept and cancel fall to the default: the accept flag was set on sending, and the session's end
// comes as its own status or message.
void AnswerDone(Context* c) {
    switch (c->pending) {
        case TRADE_PENDING_ADD:
            c->own.items.push_back(c->pendingPair);
            Broadcast(UI_MSG_ITEM_OFFERED, {c->pendingPair.itemId});
            break;
        case TRADE_PENDING_WITHDRAW:
            // Withdrawing the acceptance also reopens the own offer, so TradeCliSubmitOffer is
            // allowed again.
            c->flags &= ~(TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
            break;
        case TRADE_PENDING_REMOVE:
            for (auto it = c->own.items.begin(); it != c->own.items.end(); ++it) {
                // Quantity is compared too, because one id can be listed twice. With {5,1} and
                // {5,3}, removing 5 remembers {5,1}, and only that entry goes. The loop must stop
                // after erase, which invalidates the iterator.
                if (it->itemId == c->pendingPair.itemId && it->quantity == c->pendingPair.quantity) {
                    c->own.items.erase(it);
                    Broadcast(UI_MSG_ITEM_UNOFFERED, {c->pendingPair.itemId});
                    break;
                }
            }
            break;
        case TRADE_PENDING_RETRACT:
            c->flags &= ~TRADE_FLAG_SUBMITTED;
            break;
        case TRADE_PENDING_SUBMIT:
            c->own.gold = c->pendingGold;
            break;
        default:
            break;
    }
    // Cleared before the broadcast, so a listener that reacts to it by sending the next request is
    // not refused as busy.
    Pend(TRADE_PENDING_NONE);
    Broadcast(UI_MSG_TRADE_REQUEST_DONE, {});
}

// Undoes only the flags set on sending; the other requests changed nothing yet but the pending
// state.
void AnswerRefused(Context* c) {
    if (c->pending == TRADE_PENDING_ACCEPT)
        c->flags &= ~TRADE_FLAG_ACCEPTED;
    else if (c->pending == TRADE_PENDING_SUBMIT)
        c->flags &= ~TRADE_FLAG_SUBMITTED;
    Pend(TRADE_PENDING_NONE);
    Broadcast(UI_MSG_TRADE_REQUEST_FAILED, {});
}

u32 OnAnswer(const void* msg, void*) {  // 0x01
    CMsgReader r(msg);
    const u32 status = r.U32();
    Context* c = Ctx();
    // An answer that arrives after the session was cleared must not touch the empty state.
    if (!(c->flags & TRADE_FLAG_OPEN))
        return 1;
    switch (status) {
        case TRADE_STATUS_DONE:
            AnswerDone(c);
            break;
        case TRADE_STATUS_REFUSED:
            AnswerRefused(c);
            break;
        case TRADE_STATUS_CANCELLED:
            // The own items go first and the session last, so listeners to the cancel message can
            // still read the flags and the partner's offer.
            ReleaseOwnItems();
            Broadcast(UI_MSG_TRADE_CANCELLED, {});
            ClearSession();
            break;
        case TRADE_STATUS_3:
            // The request stays pending and both offers stay as they are.
            Broadcast(UI_MSG_TRADE_STATUS_3, {});
            break;
        default:
            LogMsg(2, "Trade answer with status %u, ignored", status);
            break;
    }
    return 1;
}

u32 OnOfferCount(const void* msg, void*) {  // 0x02
    CMsgReader r(msg);
    const u32 status = r.U32();
    const u32 value = r.U32();
    if (status != TRADE_STATUS_OFFER_COUNT) {
        LogMsg(2, "Trade message 0x02 with status %u, ignored", status);
        return 1;
    }
    Broadcast(UI_MSG_TRADE_OFFER_COUNT, {value});
    return 1;
}

u32 OnFlags(const void* msg, void*) {  // 0x03
    CMsgReader r(msg);
    // Replaces local bits as well: with 0x3 here and 0x1 from the server, the submitted bit is
    // gone and a new submit is allowed.
    Ctx()->flags = r.U32();
    Broadcast(UI_MSG_TRADE_FLAGS, {});
    return 1;
}

u32 OnPartnerItem(const void* msg, void*) {  // 0x04
    CMsgReader r(msg);
    TradeItem item;
    item.itemId = r.U32();
    item.quantity = r.U32();
    // Appends without merging equal ids and without a broadcast. Growth can move the storage, so
    // pointers from TradeCliGetPartnerOffer must be fetched again.
    Ctx()->partner.items.push_back(item);
    return 1;
}

u32 OnOpened(const void* msg, void*) {  // 0x05
    CMsgReader r(msg);
    const u32 player = r.U32();
    Ctx()->flags |= TRADE_FLAG_OPEN;
    // The first word is 0 here and 1 in OnOpenAnswered, which lets the UI tell the two openings
    // apart.
    Broadcast(UI_MSG_TRADE_START, {0, player});
    return 1;
}

u32 OnPartnerReady(const void*, void*) {  // 0x06
    Broadcast(UI_MSG_TRADE_PARTNER_READY, {});
    return 1;
}

u32 OnPartnerWithdrew(const void*, void*) {  // 0x07
    Context* c = Ctx();
    c->partner = {};
    // The acceptance referred to an offer that no longer exists. OnPartnerCleared empties the
    // offer too but leaves the flag.
    c->flags &= ~TRADE_FLAG_ACCEPTED;
    Broadcast(UI_MSG_TRADE_PARTNER_CLEARED, {});
    return 1;
}

u32 OnPartnerCleared(const void*, void*) {  // 0x08
    Ctx()->partner = {};
    Broadcast(UI_MSG_TRADE_PARTNER_CLEARED, {});
    return 1;
}

u32 OnEnded(const void*, void*) {  // 0x09
    ReleaseOwnItems();
    Broadcast(UI_MSG_TRADE_ENDED, {});
    ClearSession();
    return 1;
}

const ProtoHandler s_handlers[] = {
    {0x00, OnOpenAnswered},   {0x01, OnAnswer}, {0x02, OnOfferCount},   {0x03, OnFlags},
    {0x04, OnPartnerItem},    {0x05, OnOpened}, {0x06, OnPartnerReady}, {0x07, OnPartnerWithdrew},
    {0x08, OnPartnerCleared}, {0x09, OnEnded},
};

// Hands out the vector's own storage, not a copy. For an empty offer the count is 0 and the items
// pointer may be null.
void GetOffer(const Offer& offer, u32* gold, u32* count, const TradeItem** items) {
    *gold = offer.gold;
    *count = (u32)offer.items.size();
    *items = offer.items.data();
}

}  // namespace

// ---- Requests ----

u32 TradeCliCancel() {
    Context* c = Ctx();
    if (!(c->flags & TRADE_FLAG_OPEN))
        return 1;
    // A cancel is not queued behind another request: while an add is unanswered it returns 0 and
    // the caller has to try again.
    if (c->pending)
        return 0;
    Pend(TRADE_PENDING_CANCEL);
    Send({0x01});
    return 1;
}

u32 TradeCliAccept() {
    Context* c = Ctx();
    if (c->pending)
        return 0;
    c->flags |= TRADE_FLAG_ACCEPTED;
    Pend(TRADE_PENDING_ACCEPT);
    Send({0x07});
    return 1;
}

u32 TradeCliOfferItem(u32 itemId, u32 quantity) {
    if (Ctx()->pending)
        return 0;
    // The message has one byte for the quantity, so the remembered pair is cut the same way and
    // the offer later shows what was sent: 300 becomes 44.
    Pend(TRADE_PENDING_ADD, {itemId, quantity & 0xFF});
    Send({0x02, itemId, quantity & 0xFF});
    return 1;
}

u32 TradeCliWithdrawAccept() {
    Context* c = Ctx();
    if (c->pending || !(c->flags & TRADE_FLAG_ACCEPTED))
        return 0;
    Pend(TRADE_PENDING_WITHDRAW);
    Send({0x04});
    return 1;
}

u32 TradeCliRemoveItem(u32 itemId) {
    if (Ctx()->pending)
        return 0;
    const TradeItem* item = FindOwn(itemId);
    if (!item)
        return 0;
    // Copied out of the list, so the request does not depend on the entry staying in place.
    const TradeItem pair = *item;
    Pend(TRADE_PENDING_REMOVE, pair);
    Send({0x05, pair.itemId, pair.quantity});
    return 1;
}

u32 TradeCliRetractOffer() {
    Context* c = Ctx();
    if (c->pending || !(c->flags & TRADE_FLAG_SUBMITTED))
        return 0;
    Pend(TRADE_PENDING_RETRACT);
    Send({0x06});
    return 1;
}

u32 TradeCliSubmitOffer(u32 gold) {
    Context* c = Ctx();
    if (c->pending || (c->flags & TRADE_FLAG_SUBMITTED))
        return 0;
    // Set before the answer so the offer counts as submitted at once; the gold becomes part of the
    // own offer only when the server agrees.
    c->flags |= TRADE_FLAG_SUBMITTED;
    Pend(TRADE_PENDING_SUBMIT, {}, gold);
    Send({0x03, gold});
    return 1;
}

// ---- Queries ----

void TradeCliGetOwnOffer(u32* gold, u32* count, const TradeItem** items) {
    GetOffer(Ctx()->own, gold, count, items);
}

void TradeCliGetPartnerOffer(u32* gold, u32* count, const TradeItem** items) {
    GetOffer(Ctx()->partner, gold, count, items);
}

bool TradeCliIsBusy() {
    return Ctx()->pending != TRADE_PENDING_NONE;
}

u32 TradeCliGetFlags() {
    return Ctx()->flags;
}

u32 TradeCliGetPending() {
    return Ctx()->pending;
}

void TradeCliSetPartnerName(const char16_t* name) {
    Context* c = Ctx();
    c->hasPartnerName = name != nullptr;
    c->partnerName = name ? name : u"";
}

bool TradeCliIsPartner(const char16_t* name) {
    const Context* c = Ctx();
    // After a null name was set nothing matches, not even an empty name.
    return c->hasPartnerName && name && c->partnerName == name;
}

void TradeCliReset() {
    // Silent, unlike the server's endings: no item or end message reaches the UI.
    ClearSession();
}

const ProtoHandler* TradeCliGetHandlers(u32* count) {
    *count = (u32)std::size(s_handlers);
    return s_handlers;
}
