// The sandbox authentication server's store: answers the store requests from a script (list
// lengths, the value, the totals, the price lists), and deciphers a purchase's card block with
// the deployment's RSA pair to check it against the card tail sent in clear.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

class CSbGcConn;
struct SbGcRequest;
struct SbKeys;

constexpr u32 SB_STORE_BAD_CARD = 211;  // the card block does not decipher or fit its tail

struct SbStoreScript {
    u32 listEntries = 128;              // entries (message 35) before the list's end (29)
    u32 value = 0x2828;                 // message 28
    u32 totals[8] = {1, 2, 3, 0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u, 0x40A00000u};  // message 30
    u32 firstPrices = 3;                // lengths of the two arrays of message 31
    u32 secondPrices = 3;
    u32 accountStatus = 0x3838;         // message 38
};

// A purchase as the server read it.
struct SbPurchase {
    std::string card;   // the deciphered text, UTF-8 "number:security"
    std::u16string tail;
    std::u16string expiry;
    u32 items = 0;
};

class CSbStore {
public:
    void SetScript(const SbStoreScript& script);
    std::vector<SbPurchase> Purchases();
    // Answers a store request; false when the request is not one.
    bool Answer(CSbGcConn& conn, const SbKeys& keys, const SbGcRequest& request);

private:
    std::mutex m_lock;
    SbStoreScript m_script;
    std::vector<SbPurchase> m_purchases;
};

// Deciphers a 256-byte RSAES-OAEP (SHA-1) block with the private key; false when it is not one.
bool SbRsaOaepDecipher(const SbKeys& keys, const u8 block[256], std::string* text);
