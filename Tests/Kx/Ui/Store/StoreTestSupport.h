// What the store's tests share: the window fixture with an account whose masks and items each
// test sets, and a frame that records the store's messages as they are broadcast.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Store/StoreCart.h"
#include "Kx/Ui/Store/StoreMsg.h"
#include "Tests/Support/UiWindowFixture.h"

namespace StoreTests {

// Gives the tests a known account and a log of what the store broadcasts. SetUp empties the log,
// registers a recorder frame for the listed messages and resets the account; a test then sets its
// own account, acts, and compares the log with a list of these entries. Account state lives
// outside the fixture, so it is reset again on the way out.
struct Heard {
    u32 msg;
    u32 a;  // the product or category; for the records, their first word
    u32 b;  // their second word
    bool operator==(const Heard&) const = default;
};

inline std::vector<Heard>& Log() {
    static std::vector<Heard> log;
    return log;
}

// The two messages that carry a record pass its address in wparam, so both words are copied out at
// once and the pointer is not kept. The others log wparam itself and 0.
inline i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case STORE_MSG_CART_QUANTITY_CHANGED: {
            const auto& c = *reinterpret_cast<const StoreQuantityChange*>(wparam);
            Log().push_back({hdr.msgId, c.product, c.quantity});
            return 0;
        }
        case STORE_MSG_CART_ITEM_REPLACED: {
            const auto& r = *reinterpret_cast<const StoreReplacement*>(wparam);
            Log().push_back({hdr.msgId, r.oldProduct, r.newProduct});
            return 0;
        }
        case STORE_MSG_CART_ITEM_ADDED:
        case STORE_MSG_CART_ITEM_REMOVED:
        case STORE_MSG_CART_RELOCALISED:
        case STORE_MSG_CATEGORY_SHOWN:
        case STORE_MSG_PURCHASE_DONE:
        case STORE_MSG_SHOW_PROMO:
        case STORE_MSG_LINK_PAGE_SHOWN:
        case STORE_MSG_FILE_READY: Log().push_back({hdr.msgId, (u32)wparam, 0}); return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

// Keep this in step with the switch above: a message missing here is not registered for the
// recorder, and one missing there goes to the default proc unlogged.
constexpr u32 RECORDED[] = {STORE_MSG_CART_QUANTITY_CHANGED, STORE_MSG_CART_ITEM_REPLACED, STORE_MSG_CART_ITEM_ADDED,
                            STORE_MSG_CART_ITEM_REMOVED,     STORE_MSG_CART_RELOCALISED,   STORE_MSG_CATEGORY_SHOWN,
                            STORE_MSG_PURCHASE_DONE,         STORE_MSG_SHOW_PROMO,         STORE_MSG_LINK_PAGE_SHOWN,
                            STORE_MSG_FILE_READY};

struct Account {
    Account(u64 a = 0, u64 b = 0, std::vector<std::pair<u32, u32>> held = {})
        : maskA(a), maskB(b), items(std::move(held)) {}
    u64 maskA;
    u64 maskB;
    std::vector<std::pair<u32, u32>> items;  // {type, count}
};

class StoreFixture : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        Log().clear();
        m_recorder = FrameCreate(Root(), 0, 90, RecorderProc, 0, nullptr);
        for (u32 msg : RECORDED)
            FrameRegisterBroadcast(m_recorder, msg);
        SetAccount({});
    }
    void TearDown() override {
        SetAccount({});
        StoreClearPrices();
        UiWindowFixture::TearDown();
    }
    static void SetAccount(const Account& account) {
        GcSetAccountMasks(account.maskA, account.maskB);
        std::vector<u32> words;
        // Packs the type into the low 16 bits and the count above it: type 5 with count 3 becomes
        // 0x30005. A type of 0x10000 or more would run into the count.
        for (const auto& [type, count] : account.items)
            words.push_back(type | count << 16);
        GcSetAccountItems(words.data(), (u32)words.size());
    }

    FrameId m_recorder = 0;
};

}  // namespace StoreTests
