// What the sandbox's store answers: a script per account, set by tests (CSbStore::SetScript)
// or read from a file (thv-sandbox --store FILE). The file is outside data: read within its
// limits and refused whole, with its line and fault, when anything in it is not understood.
//   # a comment; blank lines are skipped
//   <e-mail> [<key>=<value> ...]
// Keys (numbers decimal or 0x hex within 32 bits; amounts finite decimals):
//   open=N              the result of the store's opening (0, 176 no store account, 11, ...)
//   link=N              the result of linking a store account
//   create=N            the result of creating one
//   currency=N          the product list's currency (0..3)
//   discount=N          its discount kind (0..3)
//   product=C:A:B:D     a listed product: catalogue code C and its three price arrays, each
//                       four amounts by currency joined by commas (at most 78 products)
//   card=TAIL:R:ORDER   a purchase with a card ending in TAIL (four characters) answers R and
//                       the order number ORDER (at most 16 cards); other cards answer 0 and
//                       the script's order number
//   busy=N              the first N subtotal requests answer 34 (busy)
//   subtotal=C:A,B,D,E,T  the subtotal's currency C and its five amounts
//   option=TYPE:VALUE   a payment option of the subtotal (at most 16)
//   phone-info=C:CC:N:M  the phone information: currency C, country code CC (at most 3
//                       characters), the two number texts (at most 19 and 15 characters)
//   phone=N             the result of a purchase by phone
// At most 32 accounts, lines of at most 16384 bytes; an e-mail named twice is refused.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 SB_STORE_PRODUCTS_MAX = 78;
constexpr u32 SB_STORE_CARDS_MAX = 16;
constexpr u32 SB_STORE_OPTIONS_MAX = 16;
constexpr u32 SB_STORE_ACCOUNTS_MAX = 32;
constexpr u32 SB_STORE_LINE_MAX = 16384;
constexpr u32 SB_STORE_FILE_MAX = 262144;

struct SbStoreProduct {
    u32 code = 0;
    float prices[3][4] = {};  // the three arrays of the list, by currency
};

struct SbStoreCard {
    std::u16string tail;  // the last four characters of the card number
    u32 result = 0;
    u32 order = 0;
};

struct SbStoreScript {
    u32 listEntries = 128;              // entries (message 35) before the list's end (29), without products
    u32 value = 0x2828;                 // message 28: the order number of a purchase
    u32 totals[8] = {1, 2, 3, 0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u, 0x40A00000u};  // message 30
    u32 firstPrices = 3;                // lengths of the two arrays of message 31
    u32 secondPrices = 3;
    u32 accountStatus = 0x3838;         // message 38
    u32 open = 0;                       // the opening's result
    u32 link = 0;                       // the link's and the creation's results
    u32 create = 0;
    // A listed script answers with its products, currency and discount kind; otherwise the list
    // is listEntries made-up entries ending with the request's id and the count.
    bool listed = false;
    u32 currency = 0;
    u32 discount = 0;
    std::vector<SbStoreProduct> products;
    std::vector<SbStoreCard> cards;
    // The subtotal: answered busy (34) this many times first; with subtotaled its currency,
    // amounts and options, else the totals and price lists above.
    u32 busy = 0;
    bool subtotaled = false;
    u32 subtotalCurrency = 0;
    float subtotal[5] = {};
    std::vector<std::pair<u32, u32>> options;  // {type, value}
    bool phoneInfo = false;
    u32 phoneCurrency = 0;
    std::u16string phoneCountry, phoneNumber1, phoneNumber2;
    u32 phone = 0;  // the phone purchase's result
};

struct SbStoreAccountScript {
    std::string email;  // lower-case
    SbStoreScript script;
};

// False with "line N: <fault>" in *error; *out is then empty.
bool SbStoreScriptParse(const std::string& text, std::vector<SbStoreAccountScript>* out, std::string* error);
bool SbStoreScriptLoad(const char* path, std::vector<SbStoreAccountScript>* out, std::string* error);
// The road account's script (Tools/Sandbox/StoreRoad.txt, built in): linked, currency 1, a
// code for every product, two card outcomes.
SbStoreScript SbStoreRoadScript();
// The same script as a line of a store file for the account of the e-mail.
std::string SbStoreRoadScriptLine(const std::string& email);
