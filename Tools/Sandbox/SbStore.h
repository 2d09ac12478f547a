// The sandbox authentication server's store: answers the store requests from a script (the
// opening's, link's and creation's results, the product list, the order numbers and card
// outcomes, the totals, the price lists), one per account or one for all, and deciphers a purchase's card block with
// the deployment's RSA pair to check it against the card tail sent in clear.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tools/Sandbox/SbStoreScript.h"

class CSbGcConn;
struct SbGcRequest;
struct SbKeys;

constexpr u32 SB_STORE_BAD_CARD = 211;  // the card block does not decipher or fit its tail
constexpr u32 SB_STORE_BUSY = 34;       // a subtotal asked too soon: asked again

// A purchase as the server read it.
struct SbPurchase {
    std::string card;   // the deciphered text, UTF-8 "number:security"
    std::u16string tail;
    std::u16string expiry;
    u32 items = 0;
};

class CSbStore {
public:
    // The script of every account without one of its own.
    void SetScript(const SbStoreScript& script);
    // An account's own script (its e-mail, any case).
    void SetAccountScript(const std::string& email, const SbStoreScript& script);
    std::vector<SbPurchase> Purchases();
    // Answers a store request; false when the request is not one.
    bool Answer(CSbGcConn& conn, const SbKeys& keys, const SbGcRequest& request);

private:
    std::mutex m_lock;
    SbStoreScript m_script;
    std::map<std::string, SbStoreScript> m_accounts;  // by lower-case e-mail
    std::map<const SbStoreScript*, u32> m_busyAnswered;  // busy answers given, by script
    std::vector<SbPurchase> m_purchases;
};

// Deciphers a 256-byte RSAES-OAEP (SHA-1) block with the private key; false when it is not one.
bool SbRsaOaepDecipher(const SbKeys& keys, const u8 block[256], std::string* text);
