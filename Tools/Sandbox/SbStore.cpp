/*
 * Answers store requests from the script that belongs to the requesting account, and deciphers a
 * purchase's card block to test it. Answer sends the data messages first and ends with message 3
 * carrying the result, or with message 29 for the lists; each message repeats the number read
 * first from the request. One mutex guards the scripts, the busy counts and the purchases, and it
 * is held through a whole answer, so a script cannot be replaced halfway.
 */
#include "Tools/Sandbox/SbStore.h"

#include <bit>
#include <cctype>
#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/BigNum.h"
#include "Net/Msg/MsgReader.h"
#include "Net/Services/DmrEncrypt.h"
#include "Tools/Sandbox/SbGc.h"
#include "Tools/Sandbox/SbMsg.h"

namespace {

// SHA-1 of the empty label.
const u8 LHASH[20] = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
                      0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};

}  // namespace

// Raises the block to the private exponent, then undoes the OAEP padding in place. The text is
// written only when every padding check passes, so on false the caller's string keeps what it had.
bool SbRsaOaepDecipher(const SbKeys& keys, const u8 block[256], std::string* text) {
    constexpr u32 K = DMR_KEY_BYTES;
    u8 le[K];
    // The block arrives with its most significant byte first, while the big number takes the least
    // significant first, so the bytes are turned round here and back again below.
    for (u32 i = 0; i < K; ++i)
        le[i] = block[K - 1 - i];
    CBigNum c, d, n, m;
    BigNumInitBytes(&c, K, le);
    BigNumInitBytes(&d, keys.rsaD.Count(), keys.rsaD.Ptr());
    BigNumInitBytes(&n, keys.rsaN.Count(), keys.rsaN.Ptr());
    BigNumInitEmpty(&m);
    BigNumModExp(&m, &c, &d, &n);
    u32 bytes = 0;
    const u8* out = (const u8*)BigNumGetBytes(&m, &bytes);
    // The number comes back without a fixed width, so a short result must be padded with zeros at
    // the front. Zeroing em and filling it from the end does that: a 255-byte result leaves em[0]
    // at 0, as the padding requires.
    u8 em[K] = {};
    for (u32 i = 0; i < bytes && i < K; ++i)
        em[K - 1 - i] = out[i];
    BigNumDestroy(&c);
    BigNumDestroy(&d);
    BigNumDestroy(&n);
    BigNumDestroy(&m);
    if (bytes > K || em[0])
        return false;
    u8* seed = em + 1;
    u8* db = em + 1 + DMR_HASH_LEN;
    const u32 dbBytes = K - 1 - DMR_HASH_LEN;
    // The order matters: the seed is unmasked with the still masked data block, and only then can
    // the data block be unmasked with the clear seed.
    DmrMgf1Xor(db, dbBytes, seed, DMR_HASH_LEN);
    DmrMgf1Xor(seed, DMR_HASH_LEN, db, dbBytes);
    if (memcmp(db, LHASH, DMR_HASH_LEN))
        return false;
    // After the label hash come zero or more zero bytes, a single 1, and then the text. With a
    // 256-byte key and a 20-byte hash the data block has 235 bytes, so the text can take at most
    // 214.
    u32 at = DMR_HASH_LEN;
    while (at < dbBytes && !db[at])
        ++at;
    if (at == dbBytes || db[at] != 1)
        return false;
    text->assign((const char*)db + at + 1, dbBytes - at - 1);
    return true;
}

void CSbStore::SetScript(const SbStoreScript& script) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_script = script;
    // Busy counts are keyed by the script's address, which stays the same when its content is
    // replaced. Without this the new script would inherit the answers already counted for the old
    // one.
    m_busyAnswered.clear();
}

void CSbStore::SetAccountScript(const std::string& email, const SbStoreScript& script) {
    std::string key;
    for (char c : email)
        key += (char)std::tolower((unsigned char)c);
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts[key] = script;
    m_busyAnswered.clear();
}

std::vector<SbPurchase> CSbStore::Purchases() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_purchases;
}

bool CSbStore::Answer(CSbGcConn& conn, const SbKeys& keys, const SbGcRequest& q) {
    CMsgReader r(q.msg.data());
    const u32 trans = r.U32();
    std::string email;
    // Lowered like the keys in SetAccountScript, so the lookup ignores case. A character outside
    // ASCII becomes '?'.
    for (char16_t c : conn.Account())
        email += c < 0x80 ? (char)std::tolower((int)c) : '?';
    std::lock_guard<std::mutex> lock(m_lock);
    const auto own = m_accounts.find(email);
    const SbStoreScript& s = own != m_accounts.end() ? own->second : m_script;
    // The first slot is the message number; blocks, arrays and texts are passed as pointers in the
    // slots after it.
    auto send = [&conn](std::initializer_list<uintptr_t> slots) { conn.SendFields(slots.begin(), (u32)slots.size()); };
    auto totals = [&] {
        send({30, trans, s.totals[0], s.totals[1], s.totals[2], s.totals[3], s.totals[4], s.totals[5], s.totals[6],
              s.totals[7]});
    };
    switch (q.id) {
        case 29:  // open
            send({3, trans, s.open});
            return true;
        case 45:  // close
            send({3, trans, 0});
            return true;
        case 39:  // the two lists
        case 48:
            // A listed script sends its own products, each with three blocks of four prices stored
            // as little-endian float bits. Otherwise numbered stand-alone entries are generated
            // below.
            if (s.listed) {
                for (const SbStoreProduct& p : s.products) {
                    u8 blocks[48];
                    for (u32 a = 0; a < 3; ++a)
                        for (u32 k = 0; k < 4; ++k)
                            StoreLe32(blocks + 16 * a + 4 * k, std::bit_cast<u32>(p.prices[a][k]));
                    send({35, trans, p.code, (uintptr_t)blocks, (uintptr_t)(blocks + 16), (uintptr_t)(blocks + 32),
                          (uintptr_t)u""});
                }
                send({29, trans, s.currency, s.discount});
                return true;
            }
            for (u32 i = 0; i < s.listEntries; ++i) {
                u8 blocks[48];
                // Every value tells its entry and place: entry 1 holds 100 to 111, and the second
                // block of entry 2 starts at 204. The letter in the text starts again at A after
                // 26 entries.
                for (u32 k = 0; k < 12; ++k)
                    StoreLe32(blocks + 4 * k, (i + 1) * 100 + k);
                const std::u16string text = u"entry " + std::u16string(1, (char16_t)(u'A' + i % 26));
                send({35, trans, i + 1, (uintptr_t)blocks, (uintptr_t)(blocks + 16), (uintptr_t)(blocks + 32),
                      (uintptr_t)text.c_str()});
            }
            send({29, trans, q.id, s.listEntries});
            return true;
        case 31:  // order: a new store account
        case 36:  // code: an existing one linked
            send({28, trans, s.value});
            send({3, trans, q.id == 31 ? s.create : s.link});
            return true;
        case 54: {  // purchase: five values, the card block, the card's tail, the other texts
            // The reads must follow the request's layout exactly, so fields that are not recorded
            // are still stepped over.
            r.Block(20);
            const u8* block = r.Block(256);
            SbPurchase purchase;
            purchase.tail = SbReadText(r, 32);
            static constexpr u32 UNITS[] = {64, 64, 28, 4, 4, 12};
            for (u32 units : UNITS)
                r.Block(units * 2);
            purchase.expiry = SbReadText(r, 8);
            for (u32 units : {32u, 28u, 64u, 64u, 10u})
                r.Block(units * 2);
            r.Var(128 * 4, &purchase.items);
            const bool deciphered = SbRsaOaepDecipher(keys, block, &purchase.card);
            const size_t colon = purchase.card.find(':');
            std::string tail;
            for (char16_t c : purchase.tail)
                tail += (char)c;
            // The clear tail must be the characters just before the colon. With the text
            // "12345678:999" and the tail "5678" the colon is at 8, so the comparison starts at 4.
            const bool fits = deciphered && colon != std::string::npos && colon >= tail.size() &&
                              purchase.card.compare(colon - tail.size(), tail.size(), tail) == 0;
            // Recorded before the check, so Purchases also returns the refused ones; if the block
            // did not decipher, card is empty.
            m_purchases.push_back(purchase);
            if (!fits) {
                LogMsg(1, "Sandbox: purchase card block refused");
                send({3, trans, SB_STORE_BAD_CARD});
                return true;
            }
            // A scripted card answers its result and order number; the card's text stays out of
            // the log.
            u32 order = s.value;
            // The first card with this tail decides. A nonzero result is the whole answer, without
            // order number or totals; a zero result only replaces the order number. A tail not in
            // the script goes through with s.value.
            for (const SbStoreCard& card : s.cards) {
                if (card.tail != purchase.tail)
                    continue;
                if (card.result) {
                    send({3, trans, card.result});
                    return true;
                }
                order = card.order;
                break;
            }
            send({28, trans, order});
            totals();
            send({3, trans, 0});
            return true;
        }
        case 51:  // phone order
            if (s.phone) {
                send({3, trans, s.phone});
                return true;
            }
            totals();
            send({3, trans, 0});
            return true;
        case 52: {  // query: the phone information
            const u32 p1 = r.U32();
            if (s.phoneInfo)
                send({36, trans, s.phoneCurrency, 0, (uintptr_t)s.phoneCountry.c_str(), (uintptr_t)s.phoneNumber1.c_str(),
                      (uintptr_t)s.phoneNumber2.c_str()});
            else
                send({36, trans, p1 + 1, 0x3FC00000u, (uintptr_t)u"EUR", (uintptr_t)u"query text", (uintptr_t)u"third"});
            send({3, trans, 0});
            return true;
        }
        case 43: {  // price items: the subtotal
            // With busy at 2, the first two requests are told to ask again and the third gets its
            // prices. Accounts without a script of their own share one count, as they share one
            // script.
            if (m_busyAnswered[&s] < s.busy) {
                ++m_busyAnswered[&s];
                send({3, trans, SB_STORE_BUSY});
                return true;
            }
            // The arrays below have room for SB_STORE_OPTIONS_MAX options. The text parser keeps
            // to that limit, and a script filled in by code must do so too. A third amount of 1.0
            // goes out as 0xBF800000, the bits of -1.0.
            if (s.subtotaled) {
                u32 types[SB_STORE_OPTIONS_MAX] = {}, values[SB_STORE_OPTIONS_MAX] = {};
                for (size_t i = 0; i < s.options.size(); ++i) {
                    types[i] = s.options[i].first;
                    values[i] = s.options[i].second;
                }
                const u32 n = (u32)s.options.size();
                send({31, trans, n, (uintptr_t)types, n, (uintptr_t)values});
                // The amounts go as the client reads them: the third one negated on the wire.
                send({30, trans, 0, 0, s.subtotalCurrency, std::bit_cast<u32>(s.subtotal[0]),
                      std::bit_cast<u32>(s.subtotal[1]), std::bit_cast<u32>(-s.subtotal[2]),
                      std::bit_cast<u32>(s.subtotal[3]), std::bit_cast<u32>(s.subtotal[4])});
                send({3, trans, 0});
                return true;
            }
            u32 first[16], second[16];
            for (u32 i = 0; i < 16; ++i) {
                first[i] = 1000 + i;
                second[i] = 2000 + i;
            }
            send({31, trans, s.firstPrices, (uintptr_t)first, s.secondPrices, (uintptr_t)second});
            totals();
            send({3, trans, 0});
            return true;
        }
        case 53:  // account status
            send({38, trans, s.accountStatus});
            send({3, trans, 0});
            return true;
        default:
            return false;
    }
}
