// The trade session's state machine, its messages laid out as the transport decodes them (a
// 32-bit cell per number) into its handlers: every request answered by each status, the local
// refusals, and the server's own moves (opening, flags, the partner's offer, the end).
#include <map>
#include <string>
#include <vector>

#include "Kx/Trade/Trade.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"

using namespace ChatTest;

namespace {

using W = std::vector<std::vector<uintptr_t>>;
using Items = std::vector<std::pair<u32, u32>>;

class TradeCli : public ::testing::Test {
public:
    ClockScope m_clock;
    Recorder m_recorder{UI_MSG_ITEM_OFFERED,        UI_MSG_ITEM_UNOFFERED,        UI_MSG_TRADE_CANCELLED,
                        UI_MSG_TRADE_FLAGS,         UI_MSG_TRADE_ENDED,           UI_MSG_TRADE_START,
                        UI_MSG_TRADE_PARTNER_READY, UI_MSG_TRADE_PARTNER_CLEARED, UI_MSG_TRADE_STATUS_3,
                        UI_MSG_TRADE_OFFER_COUNT,   UI_MSG_TRADE_REQUEST_FAILED,  UI_MSG_TRADE_REQUEST_DONE};
    std::map<u32, MsgHandler> m_handlers;
    TradeCli() {
        u32 count = 0;
        const ProtoHandler* handlers = TradeCliGetHandlers(&count);
        for (u32 i = 0; i < count; ++i)
            m_handlers[handlers[i].id] = handlers[i].handler;
    }
    void Send(u32 id, std::vector<u32> fields = {}) {
        fields.insert(fields.begin(), id);
        ASSERT_TRUE(m_handlers.count(id));
        EXPECT_EQ(m_handlers[id](fields.data(), nullptr), 1u);
    }
    // Every broadcast heard, in order, as {message, words...}.
    W Heard() {
        W out;
        for (const ChatTest::Heard& h : s_heard) {
            std::vector<uintptr_t> row = {h.msg};
            row.insert(row.end(), h.words.begin(), h.words.end());
            out.push_back(row);
        }
        return out;
    }
    static Items Own(u32* gold = nullptr) {
        u32 g = 0, count = 0;
        const TradeItem* items = nullptr;
        TradeCliGetOwnOffer(&g, &count, &items);
        if (gold)
            *gold = g;
        Items out;
        for (u32 i = 0; i < count; ++i)
            out.emplace_back(items[i].itemId, items[i].quantity);
        return out;
    }
    static Items Partner() {
        u32 g = 0, count = 0;
        const TradeItem* items = nullptr;
        TradeCliGetPartnerOffer(&g, &count, &items);
        Items out;
        for (u32 i = 0; i < count; ++i)
            out.emplace_back(items[i].itemId, items[i].quantity);
        return out;
    }
};

}  // namespace

// Each request from an open session holding item 5 (quantity 2), answered by status 0 (done)
// and 1 (refused): the flags, the own offer, the pending request and the broadcasts. Status 2
// (cancelled) ends every session alike and status 3 only announces itself, the request still
// pending.
TEST_F(TradeCli, EveryRequestByEveryStatus) {
    struct Outcome {
        u32 flags;
        u32 gold;
        Items items;
        W heard;
    };
    struct Row {
        const char* name;
        u32 flagsBefore;  // set by the server before the request
        u32 (*request)();
        u32 pending;
        u32 flagsSent;  // right after the request
        Outcome done;
        Outcome refused;
    };
    const Items start = {{5, 2}};
    const uintptr_t DONE = UI_MSG_TRADE_REQUEST_DONE, FAILED = UI_MSG_TRADE_REQUEST_FAILED;
    const Row rows[] = {
        {"cancel",
         1,
         [] { return TradeCliCancel(); },
         TRADE_PENDING_CANCEL,
         1,
         {1, 0, start, {{DONE}}},
         {1, 0, start, {{FAILED}}}},
        {"accept",
         1,
         [] { return TradeCliAccept(); },
         TRADE_PENDING_ACCEPT,
         5,
         {5, 0, start, {{DONE}}},
         {1, 0, start, {{FAILED}}}},
        {"offer item 7 x 3",
         1,
         [] { return TradeCliOfferItem(7, 3); },
         TRADE_PENDING_ADD,
         1,
         {1, 0, {{5, 2}, {7, 3}}, {{UI_MSG_ITEM_OFFERED, 7}, {DONE}}},
         {1, 0, start, {{FAILED}}}},
        {"withdraw",
         7,
         [] { return TradeCliWithdrawAccept(); },
         TRADE_PENDING_WITHDRAW,
         7,
         {1, 0, start, {{DONE}}},
         {7, 0, start, {{FAILED}}}},
        {"remove item 5",
         1,
         [] { return TradeCliRemoveItem(5); },
         TRADE_PENDING_REMOVE,
         1,
         {1, 0, {}, {{UI_MSG_ITEM_UNOFFERED, 5}, {DONE}}},
         {1, 0, start, {{FAILED}}}},
        {"retract",
         3,
         [] { return TradeCliRetractOffer(); },
         TRADE_PENDING_RETRACT,
         3,
         {1, 0, start, {{DONE}}},
         {3, 0, start, {{FAILED}}}},
        {"submit 300 gold",
         1,
         [] { return TradeCliSubmitOffer(300); },
         TRADE_PENDING_SUBMIT,
         3,
         {3, 300, start, {{DONE}}},
         {1, 0, start, {{FAILED}}}},
    };
    for (const Row& row : rows) {
        for (u32 status = 0; status < 4; ++status) {
            SCOPED_TRACE(std::string(row.name) + ", status " + std::to_string(status));
            TradeCliReset();
            Send(0x05, {9});
            ASSERT_EQ(TradeCliOfferItem(5, 2), 1u);
            Send(0x01, {TRADE_STATUS_DONE});
            ASSERT_EQ(Own(), start);
            Send(0x03, {row.flagsBefore});
            s_heard.clear();

            ASSERT_EQ(row.request(), 1u);
            EXPECT_EQ(TradeCliGetPending(), row.pending);
            EXPECT_TRUE(TradeCliIsBusy());
            EXPECT_EQ(TradeCliGetFlags(), row.flagsSent);
            Send(0x01, {status});

            Outcome want;
            u32 pending = TRADE_PENDING_NONE;
            if (status == TRADE_STATUS_DONE) {
                want = row.done;
            } else if (status == TRADE_STATUS_REFUSED) {
                want = row.refused;
            } else if (status == TRADE_STATUS_CANCELLED) {
                want = {0, 0, {}, {{UI_MSG_ITEM_UNOFFERED, 5}, {UI_MSG_TRADE_CANCELLED}}};
            } else {
                want = {row.flagsSent, 0, start, {{UI_MSG_TRADE_STATUS_3}}};
                pending = row.pending;
            }
            u32 gold = 0;
            EXPECT_EQ(Own(&gold), want.items);
            EXPECT_EQ(gold, want.gold);
            EXPECT_EQ(TradeCliGetFlags(), want.flags);
            EXPECT_EQ(TradeCliGetPending(), pending);
            EXPECT_EQ(Heard(), want.heard);
        }
    }
}

// What the client refuses by itself: nothing changes and nothing is announced.
TEST_F(TradeCli, LocalRefusals) {
    // Without a session, cancel has nothing to do and says it is done.
    EXPECT_EQ(TradeCliCancel(), 1u);
    EXPECT_FALSE(TradeCliIsBusy());
    Send(0x05, {9});
    EXPECT_EQ(TradeCliRemoveItem(5), 0u);     // not offered
    EXPECT_EQ(TradeCliWithdrawAccept(), 0u);  // not accepted
    EXPECT_EQ(TradeCliRetractOffer(), 0u);    // not submitted
    EXPECT_FALSE(TradeCliIsBusy());
    ASSERT_EQ(TradeCliSubmitOffer(10), 1u);
    // One request at a time.
    for (u32 (*second)() : {+[] { return TradeCliCancel(); }, +[] { return TradeCliAccept(); },
                            +[] { return TradeCliOfferItem(1, 1); }, +[] { return TradeCliWithdrawAccept(); },
                            +[] { return TradeCliRemoveItem(5); }, +[] { return TradeCliRetractOffer(); },
                            +[] { return TradeCliSubmitOffer(20); }})
        EXPECT_EQ(second(), 0u);
    EXPECT_EQ(TradeCliGetPending(), (u32)TRADE_PENDING_SUBMIT);
    Send(0x01, {TRADE_STATUS_DONE});
    // A submitted offer is not submitted again.
    EXPECT_EQ(TradeCliSubmitOffer(20), 0u);
    u32 gold = 0;
    Own(&gold);
    EXPECT_EQ(gold, 10u);
}

// The server's moves: the opening it waits an answer for and the one it does not, the flags
// word, the partner's offer cleared with or without the acceptance, an answer outside a
// session, an offer count of an unknown status, and the end.
TEST_F(TradeCli, ServerMovesTheSession) {
    // An answer while no session is open changes nothing.
    ASSERT_EQ(TradeCliOfferItem(4, 1), 1u);
    Send(0x01, {TRADE_STATUS_DONE});
    EXPECT_EQ(TradeCliGetPending(), (u32)TRADE_PENDING_ADD);
    EXPECT_TRUE(Own().empty());
    EXPECT_TRUE(Heard().empty());
    TradeCliReset();

    Send(0x00, {42});
    EXPECT_EQ(TradeCliGetFlags(), 1u);
    Send(0x04, {300, 2});
    Send(0x04, {301, 1});
    EXPECT_EQ(Partner(), (Items{{300, 2}, {301, 1}}));
    Send(0x06);
    Send(0x02, {TRADE_STATUS_OFFER_COUNT, 6});
    Send(0x02, {1, 7});  // no other status is known: ignored
    Send(0x03, {7});
    Send(0x08);  // the partner's offer goes, the acceptance stays
    EXPECT_TRUE(Partner().empty());
    EXPECT_EQ(TradeCliGetFlags(), 7u);
    Send(0x04, {302, 1});
    Send(0x07);  // the partner's offer and the acceptance go
    EXPECT_TRUE(Partner().empty());
    EXPECT_EQ(TradeCliGetFlags(), 3u);
    ASSERT_EQ(TradeCliOfferItem(8, 1), 1u);
    Send(0x01, {TRADE_STATUS_DONE});
    ASSERT_EQ(TradeCliSubmitOffer(1), 0u);  // submitted by the server's flags
    Send(0x09);
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_FALSE(TradeCliIsBusy());
    EXPECT_TRUE(Own().empty());
    const uintptr_t P = UI_MSG_TRADE_PARTNER_CLEARED;
    EXPECT_EQ(Heard(), (W{{UI_MSG_TRADE_START, 1, 42},
                          {UI_MSG_TRADE_PARTNER_READY},
                          {UI_MSG_TRADE_OFFER_COUNT, 6},
                          {UI_MSG_TRADE_FLAGS},
                          {P},
                          {P},
                          {UI_MSG_ITEM_OFFERED, 8},
                          {UI_MSG_TRADE_REQUEST_DONE},
                          {UI_MSG_ITEM_UNOFFERED, 8},
                          {UI_MSG_TRADE_ENDED}}));
    // The other opening is announced with 0.
    s_heard.clear();
    Send(0x05, {43});
    EXPECT_EQ(Heard(), (W{{UI_MSG_TRADE_START, 0, 43}}));
}

TEST_F(TradeCli, PartnerNameMatchesExactly) {
    EXPECT_FALSE(TradeCliIsPartner(u""));
    TradeCliSetPartnerName(u"Mira Vell");
    EXPECT_TRUE(TradeCliIsPartner(u"Mira Vell"));
    EXPECT_FALSE(TradeCliIsPartner(u"mira vell"));
    EXPECT_FALSE(TradeCliIsPartner(u"Mira"));
    EXPECT_FALSE(TradeCliIsPartner(nullptr));
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartner(u"Mira Vell"));
    TradeCliSetPartnerName(u"");
    EXPECT_TRUE(TradeCliIsPartner(u""));
    TradeCliSetPartnerName(nullptr);
}
