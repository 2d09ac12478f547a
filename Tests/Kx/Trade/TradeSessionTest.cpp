// The trade client against the sandbox's game server: the checked-in trade session (opened by
// the server and answered, an offer, a submit, the acceptance and the end) heard as the trade
// window hears it, and every request as the server decodes it.
#include <fstream>
#include <sstream>

#include "Kx/Net/Cli/GcRows.h"
#include "Kx/Trade/Trade.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"
#include "Tools/Sandbox/SbGameScript.h"

namespace {

using W = std::vector<std::vector<uintptr_t>>;

// Fixture for one scripted trade. The constructor installs the trade handlers and a recorder
// frame, Begin starts the game on a script, and a test then alternates client calls with Answered
// or Pump and reads the result through Heard, Count or RequestsOf.
class TradeSession : public GcTest::Fixture {
public:
    FrameId m_frame = 0;
    TradeSession() {
        u32 count = 0;
        const ProtoHandler* handlers = TradeCliGetHandlers(&count);
        GcRowsSetHandlers(GC_ROWS_TRADE, handlers, count);
        // The record is static and outlives each test, so messages left by an earlier one would
        // otherwise show up in Heard and Count.
        ChatTest::s_heard.clear();
        m_frame = FrameCreate(0, 0, 0, ChatTest::RecorderProc, 0, nullptr);
        // Walks the ids from first to last inclusive, so a broadcast numbered inside this range is
        // recorded without being listed here; the two item messages are registered separately.
        for (u32 msg = UI_MSG_TRADE_CANCELLED; msg <= UI_MSG_TRADE_REQUEST_DONE; ++msg)
            FrameRegisterBroadcast(m_frame, msg);
        FrameRegisterBroadcast(m_frame, UI_MSG_ITEM_OFFERED);
        FrameRegisterBroadcast(m_frame, UI_MSG_ITEM_UNOFFERED);
    }
    ~TradeSession() override {
        Stop();
        GcRowsSetHandlers(GC_ROWS_TRADE, nullptr, 0);
        // The recorder frame goes after TradeCliReset.
        if (m_context) {
            Run();
            TradeCliReset();
            FrameDestroy(m_frame);
            FrameResetGlobals();
        }
    }
    void Begin(const std::string& text) {
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbGameScriptParse(text, &script, &fault)) << fault;
        m_sandbox.SetGameScript(script, true);
        StartGameReady();
    }
    // Every broadcast heard, in order, as {message, words...}.
    static W Heard() {
        W out;
        for (const ChatTest::Heard& h : ChatTest::s_heard) {
            // The message id leads the row, so a broadcast without words still yields a
            // one-element row.
            std::vector<uintptr_t> row = {h.msg};
            row.insert(row.end(), h.words.begin(), h.words.end());
            out.push_back(row);
        }
        return out;
    }
    static size_t Count(u32 msg) {
        size_t n = 0;
        for (const ChatTest::Heard& h : ChatTest::s_heard)
            n += h.msg == msg;
        return n;
    }
    // Waits until the request in flight is answered.
    bool Answered() {
        // True at once when nothing is in flight, so it proves an answer only after a request that
        // was really sent; hence the tests first assert that each call returned 1.
        return Pump([] { return !TradeCliIsBusy(); });
    }
};

}  // namespace

TEST_F(TradeSession, ScriptedTradeHeardInOrder) {
    const char* root = getenv("THV_SOURCE_DIR");
    // Stops here when the variable is unset, before the null pointer would reach std::string.
    ASSERT_TRUE(root);
    std::ifstream in(std::string(root) + "/Tools/Sandbox/TradeSession.txt");
    std::stringstream text;
    text << in.rdbuf();
    Begin(text.str());
    ASSERT_TRUE(Pump([] { return Count(UI_MSG_TRADE_PARTNER_READY) == 1; }));
    u32 gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    // Asserted rather than expected, because the next lines read items[0].
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].itemId, 300u);
    EXPECT_EQ(items[0].quantity, 2u);

    ASSERT_EQ(TradeCliOfferItem(11, 1), 1u);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(TradeCliSubmitOffer(50), 1u);
    ASSERT_TRUE(Answered());
    TradeCliGetOwnOffer(&gold, &count, &items);
    EXPECT_EQ(gold, 50u);
    ASSERT_EQ(TradeCliAccept(), 1u);
    ASSERT_TRUE(Pump([] { return Count(UI_MSG_TRADE_ENDED) == 1; }));
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    // The whole list is compared, so an extra, missing or reordered broadcast fails. The three
    // REQUEST_DONE rows match the offer, the submit and the acceptance, and item 11 is unoffered
    // before the trade ends.
    EXPECT_EQ(Heard(), (W{{UI_MSG_TRADE_START, 1, 7},
                          {UI_MSG_TRADE_PARTNER_READY},
                          {UI_MSG_ITEM_OFFERED, 11},
                          {UI_MSG_TRADE_REQUEST_DONE},
                          {UI_MSG_TRADE_REQUEST_DONE},
                          {UI_MSG_TRADE_REQUEST_DONE},
                          {UI_MSG_ITEM_UNOFFERED, 11},
                          {UI_MSG_TRADE_ENDED}}));
    // The opening was answered with the player it named.
    const std::vector<SbGcRequest> echo = RequestsOf(0x00, 0);
    ASSERT_EQ(echo.size(), 1u);
    // Eight bytes are the 4-byte id and one field; Word takes a byte offset, so Word(4) is that
    // field.
    EXPECT_EQ(echo[0].msg.size(), 8u);
    EXPECT_EQ(echo[0].Word(4), 7u);
}

// Each request's fields as the server decodes them (a 32-bit cell per field after the id).
TEST_F(TradeSession, EveryRequestAsTheServerReadsIt) {
    // The first line opens the trade; the loop adds a reply to each request id from 1 to 7, which
    // lets every Answered below finish.
    std::string script = "0x05 9\n";
    for (u32 id = 1; id <= 7; ++id)
        script += "on " + std::to_string(id) + " send 0x01 0\n";
    Begin(script);
    ASSERT_TRUE(Pump([] { return (TradeCliGetFlags() & TRADE_FLAG_OPEN) != 0; }));
    ASSERT_EQ(TradeCliOfferItem(0x12345678, 0x1FE), 1u);  // the quantity travels in 8 bits
    ASSERT_TRUE(Answered());
    // Only the item is passed, yet the table expects 0xFE with it in both item requests, so the
    // quantity comes from the earlier offer and this call must follow it.
    ASSERT_EQ(TradeCliRemoveItem(0x12345678), 1u);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(TradeCliSubmitOffer(0xCAFE), 1u);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(TradeCliRetractOffer(), 1u);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(TradeCliAccept(), 1u);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(TradeCliWithdrawAccept(), 1u);
    ASSERT_TRUE(Answered());
    ASSERT_EQ(TradeCliCancel(), 1u);
    ASSERT_TRUE(Answered());
    struct Row {
        u32 id;
        std::vector<u32> fields;
    };
    // Ordered by request id, not by the order of the calls above.
    const Row rows[] = {{0x01, {}}, {0x02, {0x12345678, 0xFE}}, {0x03, {0xCAFE}},
                        {0x04, {}}, {0x05, {0x12345678, 0xFE}}, {0x06, {}},
                        {0x07, {}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const std::vector<SbGcRequest> sent = RequestsOf(r.id, 0);
        ASSERT_EQ(sent.size(), 1u);
        // Rules out extra trailing fields: two fields make 4 + 4 * 2 = 12 bytes, none make 4.
        ASSERT_EQ(sent[0].msg.size(), 4 + 4 * r.fields.size());
        // Field i sits at byte 4 + 4 * i, so the quantity, i = 1, is read at 8.
        for (size_t i = 0; i < r.fields.size(); ++i)
            EXPECT_EQ(sent[0].Word(4 + 4 * (u32)i), r.fields[i]) << "field " << i + 1;
    }
    EXPECT_TRUE(RequestsOf(0x00, 0).empty());  // this opening wants no answer
}
