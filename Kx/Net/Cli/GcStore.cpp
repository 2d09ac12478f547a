// The store requests and the replies that fill them: values (message 28), list entries and
// their end (35, 29), totals (30), price lists (31), the query's values (36) and the account
// status (38).
#include "Kx/Net/Cli/GcStore.h"

#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Kx/Net/Cli/GcAuthTables.h"
#include "Net/Services/DmrEncrypt.h"

namespace {

constexpr u32 BLOCK_WORDS = 4;
// The sum of GC_STORE_ORDER_UNITS (488 for the first eight texts, 192 for the rest). SetTexts
// packs the texts without a bounds check, so this has to grow with that table.
constexpr u32 ORDER_UNITS_TOTAL = 680;

// Reinterprets the 32 bits of a message word instead of converting the number: 0x3F800000 gives
// 1.0.
f32 FloatOf(u32 bits) {
    f32 f;
    memcpy(&f, &bits, 4);
    return f;
}

// The request that completes with the result alone (open, close).
class CResultTrans : public CGcTransaction {
public:
    // withValue decides whether a value is sent at all, so an open request with value 0 still
    // carries its word, while a close sends the transaction id alone.
    CResultTrans(u32 kind, u32 message, u32 completion, bool withValue, u32 value)
        : CGcTransaction(GC_TYPE_ACCOUNT | kind, GC_PROTOCOL_AUTH),
          m_message(message), m_completion(completion), m_withValue(withValue), m_value(value) {}
    void SendRequest() override {
        CGcSlots slots(m_message);
        slots.Add(m_transId);
        if (m_withValue)
            slots.Add(m_value);
        slots.SendAuth();
    }
    void Complete() override { GcPostRecord(m_completion, m_error); }

private:
    u32 m_message;
    u32 m_completion;
    bool m_withValue;
    u32 m_value;
};

// The requests answered by one value (message 28, or 38 for the account status): the order,
// the code and the account status. The order's and the code's texts hold a store password in
// clear, which the server needs; they are wiped once the request went out.
class CValueTrans : public CGcTransaction {
public:
    CValueTrans(u32 kind, u32 message, u32 completion)
        : CGcTransaction(GC_TYPE_ACCOUNT | kind, GC_PROTOCOL_AUTH), m_message(message), m_completion(completion) {}
    // Covers a request that is cancelled or destroyed before SendRequest could wipe the texts.
    ~CValueTrans() override { CryptWipe(m_texts); }
    void SendRequest() override {
        CGcSlots slots(m_message);
        slots.Add(m_transId);
        // Values come before texts. Both counts start at zero, so an account status request sends
        // just its id, and a code request its id and two texts.
        for (u32 i = 0; i < m_valueCount; ++i)
            slots.Add(m_values[i]);
        for (u32 i = 0; i < m_textCount; ++i)
            slots.Ptr(m_text[i]);
        slots.SendAuth();
        // The wipe has to follow SendAuth, because the slots hold pointers into m_texts.
        CryptWipe(m_texts);
    }
    // Runs for failures too; m_rec.value is then whatever arrived before, or zero.
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(m_completion, m_rec);
    }
    // The request's texts, each cut to its units.
    void SetTexts(u32 count, const char16_t* const* texts, const u32* units) {
        // The texts lie back to back in m_texts, each starting at a fixed offset whatever its
        // length. For a code request with units 64 and 16, the second text starts at unit 64 and
        // 80 of the 680 units are used.
        char16_t* at = m_texts;
        for (u32 i = 0; i < count; ++i) {
            m_text[i] = at;
            GcCopyText(at, texts[i], units[i]);
            at += units[i];
        }
        m_textCount = count;
    }

    GcStoreValueRecord m_rec{};
    u32 m_values[5] = {};
    u32 m_valueCount = 0;

private:
    u32 m_message;
    u32 m_completion;
    char16_t m_texts[ORDER_UNITS_TOTAL] = {};
    char16_t* m_text[GC_STORE_ORDER_TEXTS] = {};
    u32 m_textCount = 0;
};

// Collects a list that arrives as one message per entry. GcRecvStoreListEntry appends to m_rec,
// and GcRecvStoreListEnd or an overflow marks the transaction done.
class CListTrans : public CGcTransaction {
public:
    explicit CListTrans(u32 message) : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_STORE_LIST, GC_PROTOCOL_AUTH), m_message(message) {
        // The whole record is posted, so its reserved bytes and unused entries must be zero as
        // well.
        memset(&m_rec, 0, sizeof(m_rec));
    }
    void SendRequest() override { CGcSlots(m_message).Add(m_transId).SendAuth(); }
    // On an error the entries received so far are posted along with the result, so a reader should
    // look at result before count.
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(GC_APP_STORE_LIST, m_rec);
    }

    GcStoreListRecord m_rec;

private:
    u32 m_message;
};

// The requests answered by totals (message 30): the purchase, the phone order and the price
// request.
class CTotalsTrans : public CGcTransaction {
public:
    explicit CTotalsTrans(u32 kind) : CGcTransaction(GC_TYPE_ACCOUNT | kind, GC_PROTOCOL_AUTH) {}
    void Complete() override {
        // The price request posts the larger record. Its totals and its lists come in separate
        // messages, so they are joined only here.
        if (Kind() == GC_KIND_STORE_PRICE_ITEMS) {
            m_prices.result = m_error;
            m_prices.totals = m_totals;
            GcPostRecord(GC_APP_STORE_PRICES, m_prices);
            return;
        }
        const GcStoreTotalsRecord rec = {m_error, m_totals};
        GcPostRecord(Kind() == GC_KIND_STORE_PURCHASE ? GC_APP_STORE_PURCHASE : GC_APP_STORE_PHONE_ORDER, rec);
    }

    GcStoreTotals m_totals{};
    GcStorePricesRecord m_prices{};
    u32 m_value = 0;  // message 28 (the purchase)
};

// The text is cut to 18 units, and unlike the order's it stays in the object until the transaction
// is deleted.
class CPhoneOrderTrans : public CTotalsTrans {
public:
    CPhoneOrderTrans(u32 p1, u32 p2, u32 p3, const char16_t* text)
        : CTotalsTrans(GC_KIND_STORE_PHONE_ORDER), m_p{p1, p2, p3} {
        GcCopyText(m_text, text, 18);
    }
    void SendRequest() override { CGcSlots(51).Add(m_transId).Add(m_p[0]).Add(m_p[1]).Add(m_p[2]).Ptr(m_text).SendAuth(); }

private:
    u32 m_p[3];
    char16_t m_text[18];
};

class CPriceItemsTrans : public CTotalsTrans {
public:
    // count is an element count of four-byte ids. It must not exceed GC_STORE_ITEMS_MAX, since
    // both arrays have that fixed size; GcStorePriceItems asserts it.
    CPriceItemsTrans(u32 count, const u32* ids, const u32* counts) : CTotalsTrans(GC_KIND_STORE_PRICE_ITEMS), m_count(count) {
        memcpy(m_productIds, ids, count * 4);
        memcpy(m_counts, counts, count * 4);
    }
    void SendRequest() override {
        // The count goes out twice because each array in the message is preceded by its own
        // length.
        CGcSlots(43).Add(m_transId).Add(m_count).Ptr(m_productIds).Add(m_count).Ptr(m_counts).SendAuth();
    }

    u32 m_productIds[GC_STORE_ITEMS_MAX];

private:
    u32 m_count;
    u32 m_counts[GC_STORE_ITEMS_MAX];
};

// The card purchase. The card number and the security text exist only until the enciphered
// block is made; the number's last four characters go in clear as the first text.
class CPurchaseTrans : public CTotalsTrans {
public:
    // Everything is copied or enciphered here, so the caller's arrays and texts need not outlive
    // the call. count must be at most GC_STORE_ITEMS_MAX, as asserted in GcStorePurchase.
    CPurchaseTrans(u32 count, const u32* ids, const u32* quantities, const u32 values[5], const char16_t* const* texts)
        : CTotalsTrans(GC_KIND_STORE_PURCHASE), m_count(count) {
        memcpy(m_productIds, ids, count * 4);
        memcpy(m_quantities, quantities, count * 4);
        memcpy(m_values, values, sizeof(m_values));
        char16_t number[32];
        char16_t security[6];
        GcCopyText(number, texts[GC_STORE_CARD_NUMBER], 32);
        GcCopyText(security, texts[GC_STORE_CARD_SECURITY], 6);
        const u32 units = StrLen(number);
        // With 16 units the copy starts at unit 12 and keeps the last four. With four or fewer the
        // start is 0, which avoids wrapping below zero and keeps the whole text.
        GcCopyText(m_tail, number + (units > GC_STORE_CARD_TAIL ? units - GC_STORE_CARD_TAIL : 0), 32);
        // At most 31 and 5 units: always within what the block takes.
        DmrEncrypt(sizeof(m_block), m_block, number, security);
        // The wipes come after the tail and the block are made, as both read these buffers.
        CryptWipe(number);
        CryptWipe(security);
        char16_t* at = m_texts;
        // Starts at index 2: the first two texts are already in the block, so their m_text entries
        // stay null and are never sent.
        for (u32 i = GC_STORE_CARD_SECURITY + 1; i < GC_STORE_PURCHASE_TEXTS; ++i) {
            const u32 n = GC_STORE_PURCHASE_UNITS[i];
            m_text[i] = at;
            const char16_t* text = texts[i];
            // A one-digit month ("1/25") gains its leading zero.
            if (i == GC_STORE_CARD_EXPIRY && text && text[0] && text[1] == u'/') {
                // "1/25" becomes "01/25". The zero takes one unit, so the copy may use only the
                // other 7 of the expiry's 8. Testing text[0] first keeps an empty text from being
                // read past its end.
                at[0] = u'0';
                GcCopyText(at + 1, text, n - 1);
            } else {
                GcCopyText(at, text, n);
            }
            // Moves on by the full allotment, not the text's length, so each text keeps its own
            // fixed area.
            at += n;
        }
    }
    void SendRequest() override {
        CGcSlots slots(54);
        slots.Add(m_transId);
        for (u32 v : m_values)
            slots.Add(v);
        // The block and the tail stand where the first two texts would be; the order of the slots
        // is the layout of message 54.
        slots.Ptr(m_block).Ptr(m_tail);
        for (u32 i = GC_STORE_CARD_SECURITY + 1; i < GC_STORE_PURCHASE_TEXTS; ++i)
            slots.Ptr(m_text[i]);
        slots.Add(m_count).Ptr(m_productIds).Add(m_count).Ptr(m_quantities).SendAuth();
    }

private:
    u32 m_count;
    u32 m_productIds[GC_STORE_ITEMS_MAX];
    u32 m_quantities[GC_STORE_ITEMS_MAX];
    u32 m_values[5];
    u8 m_block[DMR_KEY_BYTES];
    char16_t m_tail[32] = {};
    // The terms are GC_STORE_PURCHASE_UNITS from index 2 on, 382 units in all. A change in that
    // table must be made here too, or the constructor writes past the end.
    char16_t m_texts[64 + 64 + 28 + 4 + 4 + 12 + 8 + 32 + 28 + 64 + 64 + 10] = {};
    char16_t* m_text[GC_STORE_PURCHASE_TEXTS] = {};
};

// m_rec starts zeroed, so a query that fails before its reply posts zero values and empty texts
// with the error.
class CQueryTrans : public CGcTransaction {
public:
    CQueryTrans(u32 p1, u32 p2) : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_STORE_QUERY, GC_PROTOCOL_AUTH), m_p1(p1), m_p2(p2) {}
    void SendRequest() override { CGcSlots(52).Add(m_transId).Add(m_p1).Add(m_p2).SendAuth(); }
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(GC_APP_STORE_QUERY, m_rec);
    }

    GcStoreQueryRecord m_rec{};

private:
    u32 m_p1;
    u32 m_p2;
};

// Accepts exactly the kinds whose transactions derive from CTotalsTrans, which the cast in
// GcRecvStoreTotals depends on.
bool IsTotalsKind(u32 kind) {
    return kind == GC_KIND_STORE_PURCHASE || kind == GC_KIND_STORE_PHONE_ORDER || kind == GC_KIND_STORE_PRICE_ITEMS;
}

// The waiting transaction of the reply when its kind is one the reply serves.
CGcTransaction* Waiting(u32 transId, bool (*serves)(u32 kind)) {
    // The kind test is what makes the callers' static_casts valid, so a predicate may only accept
    // kinds built as the class its caller casts to. A reply to a cancelled, finished or unknown
    // request is logged and yields null.
    CGcTransaction* t = GcTransFind(transId);
    if (!t || t->m_state != GC_STATE_WAITING || !serves(t->Kind())) {
        LogMsg(2, "Store reply for transaction %u has no waiting request", transId);
        return nullptr;
    }
    return t;
}

}  // namespace

// ---- Replies ----

u32 GcRecvStoreValue(const void* msg, void*) {  // 28
    CMsgReader r(msg);
    const u32 transId = r.U32();
    const u32 value = r.U32();
    CGcTransaction* t = Waiting(transId, [](u32 k) {
        return k == GC_KIND_STORE_ORDER || k == GC_KIND_STORE_CODE || k == GC_KIND_STORE_PURCHASE;
    });
    if (!t)
        return 1;
    // A purchase is a CTotalsTrans and keeps the value in a different member, so the kind has to
    // be checked before casting. The request stays in the waiting state; this reply only stores
    // the value.
    if (t->Kind() == GC_KIND_STORE_PURCHASE)
        static_cast<CTotalsTrans*>(t)->m_value = value;
    else
        static_cast<CValueTrans*>(t)->m_rec.value = value;
    return 1;
}

u32 GcRecvStoreListEntry(const void* msg, void*) {  // 35
    CMsgReader r(msg);
    auto* t = static_cast<CListTrans*>(Waiting(r.U32(), [](u32 k) { return k == GC_KIND_STORE_LIST; }));
    if (!t)
        return 1;
    GcStoreListRecord& rec = t->m_rec;
    // The 129th entry ends the request with an error. Being done, it no longer matches in Waiting,
    // so later entries and the end message are ignored.
    if (rec.count >= GC_STORE_LIST_MAX) {
        t->m_state = GC_STATE_DONE;
        t->m_error = GC_RESULT_LIST_OVERFLOW;
        return 1;
    }
    const u32 at = rec.count++;
    rec.values[at] = r.U32();
    // Each block is stored by word, not by entry: for entry 5, the second word of its second block
    // goes to block2[1][5]. An entry thus reads 13 words, its value and three blocks of four.
    for (auto* block : {rec.block1, rec.block2, rec.block3}) {
        for (u32 k = 0; k < BLOCK_WORDS; ++k)
            block[k][at] = r.U32();
    }
    // The record has a single text, so each entry replaces it and the last one received remains.
    r.Text(16, rec.text, 16);
    return 1;
}

u32 GcRecvStoreListEnd(const void* msg, void*) {  // 29
    CMsgReader r(msg);
    auto* t = static_cast<CListTrans*>(Waiting(r.U32(), [](u32 k) { return k == GC_KIND_STORE_LIST; }));
    if (!t)
        return 1;
    t->m_rec.x = r.U32();
    t->m_rec.y = r.U32();
    // The end message itself completes the list with m_error still 0, whereas the value, totals,
    // prices and query replies leave their request waiting.
    t->m_state = GC_STATE_DONE;
    return 1;
}

u32 GcRecvStoreTotals(const void* msg, void*) {  // 30
    CMsgReader r(msg);
    auto* t = static_cast<CTotalsTrans*>(Waiting(r.U32(), IsTotalsKind));
    if (!t)
        return 1;
    GcStoreTotals& totals = t->m_totals;
    totals.a = r.U32();
    // Read for every kind to keep the reader in step with the message, but stored only for a
    // purchase or phone order; a price request keeps b at 0. The message order is a, b, c, while
    // the struct holds a, c, b.
    const u32 b = r.U32();
    totals.c = r.U32();
    if (t->Kind() != GC_KIND_STORE_PRICE_ITEMS)
        totals.b = b;
    totals.d = FloatOf(r.U32());
    totals.e = FloatOf(r.U32());
    // The sign is turned on receipt: 2.5 in the message is stored as -2.5.
    totals.negF = -FloatOf(r.U32());
    totals.g = FloatOf(r.U32());
    totals.h = FloatOf(r.U32());
    return 1;
}

u32 GcRecvStorePrices(const void* msg, void*) {  // 31
    CMsgReader r(msg);
    const u32 transId = r.U32();
    u32 first;
    const u8* firstData = r.Var(GC_STORE_PRICES_MAX * 4, &first);
    u32 second;
    const u8* secondData = r.Var(GC_STORE_PRICES_MAX * 4, &second);
    // Checked before the transaction is looked up, so unequal lists are refused with 0 even when
    // no request waits. The other store replies here return 1 in every case.
    if (first != second) {
        LogMsg(1, "Price lists of unequal lengths (%u, %u) refused", first, second);
        return 0;
    }
    auto* t = static_cast<CTotalsTrans*>(Waiting(transId, [](u32 k) { return k == GC_KIND_STORE_PRICE_ITEMS; }));
    if (!t)
        return 1;
    t->m_prices.count = first;
    memcpy(t->m_prices.first, firstData, sizeof(t->m_prices.first));
    memcpy(t->m_prices.second, secondData, sizeof(t->m_prices.second));
    return 1;
}

// The fields must be read in message order, as the reader only moves forward; each text is limited
// to the size of its array in the record.
u32 GcRecvStoreQuery(const void* msg, void*) {  // 36
    CMsgReader r(msg);
    auto* t = static_cast<CQueryTrans*>(Waiting(r.U32(), [](u32 k) { return k == GC_KIND_STORE_QUERY; }));
    if (!t)
        return 1;
    GcStoreQueryRecord& rec = t->m_rec;
    rec.value = r.U32();
    rec.amount = FloatOf(r.U32());
    r.Text(4, rec.text1, 4);
    r.Text(20, rec.text2, 20);
    r.Text(16, rec.text3, 16);
    return 1;
}

u32 GcRecvAccountStatus(const void* msg, void*) {  // 38
    CMsgReader r(msg);
    auto* t = static_cast<CValueTrans*>(Waiting(r.U32(), [](u32 k) { return k == GC_KIND_ACCOUNT_STATUS; }));
    if (t)
        t->m_rec.value = r.U32();
    return 1;
}

// ---- Requests ----

void GcStoreOpen(u32 p1) {
    GcRunNew<CResultTrans>(GC_KIND_STORE_OPEN, 29u, (u32)GC_APP_STORE_VALUE, true, p1);
}

// Differs from GcStoreListB only in the message number. Both use the same kind and completion
// message, so cancelling that kind hits both, and the completion does not tell which list it
// holds.
void GcStoreListA() {
    GcRunNew<CListTrans>(39u);
}

void GcStoreListB() {
    GcRunNew<CListTrans>(48u);
}

// The transaction is already pending once constructed, so the values and texts must be filled in
// before GcRunTransactions can send it.
void GcStoreSubmitOrder(const u32 values[5], const char16_t* const texts[GC_STORE_ORDER_TEXTS]) {
    auto* t = new CValueTrans(GC_KIND_STORE_ORDER, 31, GC_APP_STORE_VALUE);
    memcpy(t->m_values, values, sizeof(t->m_values));
    t->m_valueCount = 5;
    t->SetTexts(GC_STORE_ORDER_TEXTS, texts, GC_STORE_ORDER_UNITS);
    GcRunTransactions();
}

// m_valueCount stays 0, so the message holds the transaction id and the two texts, cut to 64 and
// 16 units.
void GcStoreSubmitCode(const char16_t* text, const char16_t* code) {
    static constexpr u32 UNITS[2] = {64, 16};
    const char16_t* const texts[2] = {text, code};
    auto* t = new CValueTrans(GC_KIND_STORE_CODE, 36, GC_APP_STORE_VALUE);
    t->SetTexts(2, texts, UNITS);
    GcRunTransactions();
}

void GcStorePurchase(u32 itemCount, const u32* productIds, const u32* quantities, const u32 values[5],
                     const char16_t* const texts[GC_STORE_PURCHASE_TEXTS]) {
    // The constructor copies itemCount elements into fixed arrays, so the limit is checked before
    // it runs.
    ASSERTMSG(itemCount <= GC_STORE_ITEMS_MAX, "itemCount <= arrsize(trans->m_productIds)");
    GcRunNew<CPurchaseTrans>(itemCount, productIds, quantities, values, texts);
}

void GcStorePhoneOrder(u32 p1, u32 p2, u32 p3, const char16_t* text) {
    GcRunNew<CPhoneOrderTrans>(p1, p2, p3, text);
}

void GcStoreQuery(u32 p1, u32 p2) {
    GcRunNew<CQueryTrans>(p1, p2);
}

void GcStorePriceItems(u32 itemCount, const u32* productIds, const u32* counts) {
    ASSERTMSG(itemCount <= GC_STORE_ITEMS_MAX, "itemCount <= arrsize(trans->m_productIds)");
    GcRunNew<CPriceItemsTrans>(itemCount, productIds, counts);
}

void GcStoreClose() {
    GcRunNew<CResultTrans>(GC_KIND_STORE_CLOSE, 45u, (u32)GC_APP_STORE_CLOSE, false, 0u);
}

void GcRequestAccountStatus() {
    GcRunNew<CValueTrans>(GC_KIND_ACCOUNT_STATUS, 53u, (u32)GC_APP_ACCOUNT_STATUS);
}
