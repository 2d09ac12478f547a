// Store requests against the sandbox: the list record, the purchase's card block deciphered at
// the server and its expiry, totals and price lists, and the requests answered by a value.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Prop.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Tests/Kx/Net/Cli/GcFixture.h"

namespace GcStoreTests {

using namespace GcTest;

namespace {

class GcStore : public Fixture {
public:
    SbStoreScript m_store;
    void StartStore() {
        m_sandbox.Store().SetScript(m_store);
        StartGreeted();
    }
    const AppMessage& Done(u32 kind, u32 nth = 0) {
        static const AppMessage s_none{};
        EXPECT_TRUE(WaitMessage(kind, nth + 1));
        const AppMessage* m = Find(kind, nth);
        return m ? *m : s_none;
    }
};

f32 Float(u32 bits) {
    f32 f;
    memcpy(&f, &bits, 4);
    return f;
}

// A purchase with the card number, security text and expiry; the other texts "t<index>".
void Purchase(const char16_t* number, const char16_t* expiry, u32 items) {
    std::vector<std::u16string> texts(GC_STORE_PURCHASE_TEXTS);
    for (u32 i = 0; i < texts.size(); ++i)
        texts[i] = u"t" + std::u16string(1, (char16_t)(u'a' + i));
    texts[GC_STORE_CARD_NUMBER] = number;
    texts[GC_STORE_CARD_SECURITY] = u"123";
    texts[GC_STORE_CARD_EXPIRY] = expiry;
    const char16_t* ptrs[GC_STORE_PURCHASE_TEXTS];
    for (u32 i = 0; i < texts.size(); ++i)
        ptrs[i] = texts[i].c_str();
    std::vector<u32> ids(items), quantities(items);
    for (u32 i = 0; i < items; ++i) {
        ids[i] = 500 + i;
        quantities[i] = 1 + i;
    }
    const u32 values[5] = {1, 2, 3, 4, 5};
    GcStorePurchase(items, ids.data(), quantities.data(), values, ptrs);
}

}  // namespace

// 128 entries and the end complete the 10,768-byte record: values, each block's words as four
// arrays, the last text at 6800, zeros after; a 129th entry ends the list with 10.
TEST_F(GcStore, ListsOf128And129) {
    StartStore();
    GcStoreListA();
    const AppMessage& m = Done(GC_APP_STORE_LIST);
    ASSERT_EQ(m.data.size(), (size_t)GC_STORE_LIST_RECORD_BYTES);
    EXPECT_EQ(m.Word(0), 0u);
    EXPECT_EQ(m.Word(4), 39u);   // x: the request's message, as the sandbox answers
    EXPECT_EQ(m.Word(8), 128u);  // y
    EXPECT_EQ(m.Word(12), 128u);
    for (u32 i : {0u, 1u, 127u}) {
        EXPECT_EQ(m.Word(16 + 4 * i), i + 1);
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_EQ(m.Word(528 + k * 512 + 4 * i), (i + 1) * 100 + k);
            EXPECT_EQ(m.Word(2576 + k * 512 + 4 * i), (i + 1) * 100 + 4 + k);
            EXPECT_EQ(m.Word(4624 + k * 512 + 4 * i), (i + 1) * 100 + 8 + k);
        }
    }
    std::u16string text(16, u'\0');
    memcpy(text.data(), m.data.data() + 6800, 32);
    EXPECT_EQ(std::u16string(text.c_str()), u"entry X");  // entry 128: 127 % 26 = 23
    EXPECT_EQ(m.data.substr(6832), std::string(GC_STORE_LIST_RECORD_BYTES - 6832, '\0'));
    EXPECT_EQ(m.data.substr(6672, 128), std::string(128, '\0'));

    m_store.listEntries = 129;
    m_sandbox.Store().SetScript(m_store);
    GcStoreListB();
    const AppMessage& over = Done(GC_APP_STORE_LIST, 1);
    EXPECT_EQ(over.Word(0), (u32)GC_RESULT_LIST_OVERFLOW);
    EXPECT_EQ(over.Word(12), 128u);
    EXPECT_EQ(Requests(48), 1u);
}

// The card block deciphers at the server to number and security text, the number's last four
// characters go in clear; "1/25" goes as "01/25" and "12/25" unchanged; the totals record is
// a; c; b; d; e; -f; g; h.
TEST_F(GcStore, PurchaseBlockExpiryAndTotals) {
    StartStore();
    Purchase(u"4111 1111 1111 4242", u"1/25", 2);
    const AppMessage& m = Done(GC_APP_STORE_PURCHASE);
    EXPECT_EQ(m.Word(0), 0u);
    const GcStoreTotalsRecord rec = m.As<GcStoreTotalsRecord>();
    EXPECT_EQ(rec.totals.a, 1u);
    EXPECT_EQ(rec.totals.c, 3u);
    EXPECT_EQ(rec.totals.b, 2u);
    EXPECT_EQ(rec.totals.d, 1.0f);
    EXPECT_EQ(rec.totals.e, 2.0f);
    EXPECT_EQ(rec.totals.negF, -3.0f);
    EXPECT_EQ(rec.totals.g, 4.0f);
    EXPECT_EQ(rec.totals.h, 5.0f);
    Purchase(u"5500000000000004", u"12/25", 128);
    EXPECT_EQ(Done(GC_APP_STORE_PURCHASE, 1).Word(0), 0u);
    const std::vector<SbPurchase> seen = m_sandbox.Store().Purchases();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].card, "4111 1111 1111 4242:123");
    EXPECT_EQ(seen[0].tail, u"4242");
    EXPECT_EQ(seen[0].expiry, u"01/25");
    EXPECT_EQ(seen[0].items, 2u);
    EXPECT_EQ(seen[1].card, "5500000000000004:123");
    EXPECT_EQ(seen[1].expiry, u"12/25");
    EXPECT_EQ(seen[1].items, 128u);
    // The whole card number is nowhere in clear on the wire.
    for (const SbGcRequest& r : RequestsOf(54)) {
        const std::u16string n = u"5500000000000004";
        EXPECT_EQ(r.msg.find(std::string((const char*)n.data(), n.size() * 2)), std::string::npos);
    }
}

// Equal price lists reach record 60 after the totals (b not kept for this kind); unequal ones
// are refused, which closes the connection, and the request ends with 7.
TEST_F(GcStore, PriceListsEqualAndUnequal) {
    StartStore();
    const u32 ids[3] = {7, 8, 9}, counts[3] = {1, 1, 2};
    GcStorePriceItems(3, ids, counts);
    const GcStorePricesRecord rec = Done(GC_APP_STORE_PRICES).As<GcStorePricesRecord>();
    EXPECT_EQ(rec.result, 0u);
    EXPECT_EQ(rec.totals.a, 1u);
    EXPECT_EQ(rec.totals.b, 0u);
    EXPECT_EQ(rec.totals.c, 3u);
    EXPECT_EQ(rec.totals.negF, -3.0f);
    EXPECT_EQ(rec.count, 3u);
    EXPECT_EQ(rec.first[2], 1002u);
    EXPECT_EQ(rec.second[0], 2000u);
    EXPECT_EQ(rec.first[3], 0u);  // past the count nothing came
    const SbGcRequest sent = RequestsOf(43)[0];
    EXPECT_EQ(sent.Word(8), 3u);
    EXPECT_EQ(sent.Word(12), 7u);
    EXPECT_EQ(sent.Word(12 + 512), 3u);
    EXPECT_EQ(sent.Word(16 + 512 + 8), 2u);

    m_store.secondPrices = 2;
    m_sandbox.Store().SetScript(m_store);
    GcStorePriceItems(3, ids, counts);
    EXPECT_EQ(Done(GC_APP_STORE_PRICES, 1).Word(0), (u32)GC_RESULT_SESSION_LOST);
    EXPECT_TRUE(Logged("Price lists of unequal lengths (3, 2) refused"));
    EXPECT_NE(GcCheckSession(), 0);
}

// Requests answered by a value or by the result alone, with what each sent.
TEST_F(GcStore, ValueRequests) {
    StartStore();
    const u32 values[5] = {11, 12, 13, 14, 15};
    std::vector<std::u16string> texts;
    for (u32 i = 0; i < GC_STORE_ORDER_TEXTS; ++i)
        texts.push_back(u"o" + std::u16string(1, (char16_t)(u'a' + i)));
    const char16_t* ptrs[GC_STORE_ORDER_TEXTS];
    for (u32 i = 0; i < GC_STORE_ORDER_TEXTS; ++i)
        ptrs[i] = texts[i].c_str();
    struct Case {
        std::function<void()> request;
        u32 completion;
        u32 message;
        u32 value;  // the record's second word
    };
    const Case cases[] = {
        {[] { GcStoreOpen(5); }, GC_APP_STORE_VALUE, 29, 0},
        {[&] { GcStoreSubmitOrder(values, ptrs); }, GC_APP_STORE_VALUE, 31, 0x2828},
        {[] { GcStoreSubmitCode(u"store password", u"CODE-16"); }, GC_APP_STORE_VALUE, 36, 0x2828},
        {[] { GcStorePhoneOrder(1, 2, 3, u"555-0100"); }, GC_APP_STORE_PHONE_ORDER, 51, 1},
        {[] { GcStoreQuery(41, 2); }, GC_APP_STORE_QUERY, 52, 42},
        {[] { GcStoreClose(); }, GC_APP_STORE_CLOSE, 45, 0},
        {[] { GcRequestAccountStatus(); }, GC_APP_ACCOUNT_STATUS, 53, 0x3838},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const u32 before = CountOf(c.completion);
        c.request();
        const AppMessage& m = Done(c.completion, before);
        EXPECT_EQ(m.Word(0), 0u);
        EXPECT_EQ(m.data.size() > 4 ? m.Word(4) : 0u, c.value);
        EXPECT_EQ(Requests(c.message), 1u);
    }
    const SbGcRequest order = RequestsOf(31)[0];
    EXPECT_EQ(order.Word(8), 11u);
    EXPECT_EQ(order.Word(24), 15u);
    EXPECT_EQ(order.msg.substr(28 + 64 * 2, 4), std::string("o\0b\0", 4));
    EXPECT_EQ(RequestsOf(29)[0].Word(8), 5u);
    const GcStoreQueryRecord query = Find(GC_APP_STORE_QUERY)->As<GcStoreQueryRecord>();
    EXPECT_EQ(query.amount, 1.5f);
    EXPECT_EQ(std::u16string(query.text1), u"EUR");
    EXPECT_EQ(std::u16string(query.text2), u"query text");
    EXPECT_EQ(Float(0x3FC00000u), 1.5f);
    EXPECT_EQ(std::u16string(Find(GC_APP_STORE_QUERY)->As<GcStoreQueryRecord>().text3), u"third");
    const GcStoreTotalsRecord phone = Find(GC_APP_STORE_PHONE_ORDER)->As<GcStoreTotalsRecord>();
    EXPECT_EQ(phone.totals.b, 2u);
}

// The interface's quit order may close the store after the client stopped: the close asks for
// nothing then (no connection is left to carry it) and leaves no request pending.
TEST_F(GcStore, RequestsAfterTheClientStoppedAreDropped) {
    StartStore();
    Stop();
    GcStoreClose();
    GcStoreOpen(5);
    EXPECT_EQ(GcPendingTransactionCount(), 0u);
    EXPECT_TRUE(Logged("a request after the client stopped was dropped"));
    EXPECT_EQ(Requests(45), 0u);
}

// More than 128 items to price or buy is the caller's fault.
TEST(GcStoreDeath, TooManyItems) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static u32 ids[129], counts[129];
    EXPECT_DEATH(GcStorePriceItems(129, ids, counts), "");
    const u32 values[5] = {};
    const char16_t* texts[GC_STORE_PURCHASE_TEXTS] = {};
    EXPECT_DEATH(GcStorePurchase(129, ids, counts, values, texts), "");
}

// A scripted store: the opening's result as the session answer (0 linked, 176 no store
// account, 11, another), the link's and creation's results, the listed products with their
// currency and discount kind, and purchases answered by the card's last four characters.
TEST_F(GcStore, ScriptedSessionListAndCards) {
    StartStore();
    for (u32 open : {0u, 176u, 11u, 5u}) {
        m_store.open = open;
        m_sandbox.Store().SetScript(m_store);
        const u32 before = CountOf(GC_APP_STORE_VALUE);
        GcStoreOpen(7);
        const AppMessage& m = Done(GC_APP_STORE_VALUE, before);
        EXPECT_EQ(m.Word(0), open);
        EXPECT_EQ(m.data.size(), 4u);
    }

    m_store.link = 0x1F;
    m_store.create = 0x2E;
    m_store.listed = true;
    m_store.currency = 2;
    m_store.discount = 1;
    SbStoreProduct product;
    product.code = 37;
    for (u32 a = 0; a < 3; ++a)
        for (u32 k = 0; k < 4; ++k)
            product.prices[a][k] = (float)(10 * a + k) + 0.5f;
    m_store.products = {product, product};
    m_store.products[1].code = 38;
    m_store.cards = {{u"4242", 31, 0}, {u"0004", 0, 77}};
    m_sandbox.Store().SetScript(m_store);

    GcStoreListA();
    const AppMessage& list = Done(GC_APP_STORE_LIST);
    ASSERT_EQ(list.data.size(), (size_t)GC_STORE_LIST_RECORD_BYTES);
    EXPECT_EQ(list.Word(0), 0u);
    EXPECT_EQ(list.Word(4), 2u);   // currency
    EXPECT_EQ(list.Word(8), 1u);   // discount kind
    EXPECT_EQ(list.Word(12), 2u);  // count
    EXPECT_EQ(list.Word(16), 37u);
    EXPECT_EQ(list.Word(20), 38u);
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(Float(list.Word(528 + k * 512)), (float)k + 0.5f);
        EXPECT_EQ(Float(list.Word(2576 + k * 512 + 4)), (float)(10 + k) + 0.5f);
        EXPECT_EQ(Float(list.Word(4624 + k * 512)), (float)(20 + k) + 0.5f);
    }

    const u32 values[5] = {};
    const char16_t* texts[GC_STORE_ORDER_TEXTS];
    for (const char16_t*& t : texts)
        t = u"x";
    u32 before = CountOf(GC_APP_STORE_VALUE);
    GcStoreSubmitCode(u"login", u"password");
    EXPECT_EQ(Done(GC_APP_STORE_VALUE, before).Word(0), 0x1Fu);
    before = CountOf(GC_APP_STORE_VALUE);
    GcStoreSubmitOrder(values, texts);
    EXPECT_EQ(Done(GC_APP_STORE_VALUE, before).Word(0), 0x2Eu);

    Purchase(u"4111 1111 1111 4242", u"1/25", 1);
    EXPECT_EQ(Done(GC_APP_STORE_PURCHASE).Word(0), 31u) << "the declined card";
    Purchase(u"5500000000000004", u"1/25", 1);
    EXPECT_EQ(Done(GC_APP_STORE_PURCHASE, 1).Word(0), 0u);
    EXPECT_FALSE(Logged("5500000000000004")) << "no card text in the log";
}

// A scripted subtotal answers busy (34) as often as asked, then its currency, amounts and
// payment options; the phone information and the phone purchase answer as scripted.
TEST_F(GcStore, ScriptedSubtotalAndPhone) {
    m_store.busy = 2;
    m_store.subtotaled = true;
    m_store.subtotalCurrency = 3;
    const float amounts[5] = {10.0f, 1.0f, 2.0f, 0.5f, 13.5f};
    std::copy(amounts, amounts + 5, m_store.subtotal);
    m_store.options = {{1, 100}, {4, 7}};
    m_store.phoneInfo = true;
    m_store.phoneCurrency = 2;
    m_store.phoneCountry = u"DE";
    m_store.phoneNumber1 = u"0900 123";
    m_store.phoneNumber2 = u"PIN";
    m_store.phone = 41;
    StartStore();
    const u32 ids[1] = {37}, counts[1] = {1};
    for (u32 i = 0; i < 3; ++i) {
        GcStorePriceItems(1, ids, counts);
        const GcStorePricesRecord rec = Done(GC_APP_STORE_PRICES, i).As<GcStorePricesRecord>();
        if (i < 2) {
            EXPECT_EQ(rec.result, 34u) << i;
            continue;
        }
        EXPECT_EQ(rec.result, 0u);
        EXPECT_EQ(rec.totals.c, 3u);  // the currency, the record's third word
        EXPECT_EQ(rec.totals.d, 10.0f);
        EXPECT_EQ(rec.totals.e, 1.0f);
        EXPECT_EQ(rec.totals.negF, 2.0f);
        EXPECT_EQ(rec.totals.g, 0.5f);
        EXPECT_EQ(rec.totals.h, 13.5f);
        EXPECT_EQ(rec.count, 2u);
        EXPECT_EQ(rec.first[1], 4u);
        EXPECT_EQ(rec.second[0], 100u);
    }
    GcStoreQuery(37, 1);
    const GcStoreQueryRecord query = Done(GC_APP_STORE_QUERY).As<GcStoreQueryRecord>();
    EXPECT_EQ(query.value, 2u);
    EXPECT_EQ(std::u16string(query.text1), u"DE");
    EXPECT_EQ(std::u16string(query.text2), u"0900 123");
    EXPECT_EQ(std::u16string(query.text3), u"PIN");
    GcStorePhoneOrder(37, 1, 1, u"555-0100");
    EXPECT_EQ(Done(GC_APP_STORE_PHONE_ORDER).Word(0), 41u);
}

}  // namespace GcStoreTests
