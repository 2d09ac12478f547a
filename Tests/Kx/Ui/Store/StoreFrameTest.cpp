// The store window: the session's outcomes, the pages each state shows, the Next-type buttons,
// leaving with and without lines, and answers the window cannot take (short, out of bounds),
// which it refuses as failed answers of their kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreInt.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

std::vector<u32> s_closed;  // notifications the store raised to its parent

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.childId == 4 && n.notifyId >= FRAME_NOTIFY_EX)
            s_closed.push_back(n.notifyId);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

struct App {
    u64 source;
    u32 kind;
    u32 bytes;
    const void* data;
};

class StoreFrameTest : public StoreFixture {
protected:
    void SetUp() override {
        s_closed.clear();
        StoreFixture::SetUp();
        m_parent = FrameCreate(Root(), 0, 1, ParentProc, 0, nullptr);
    }
    void TearDown() override {
        DestroyRoot();
        StoreSetPageProcs({});
        GcTransDestroyAll();
        StoreFixture::TearDown();
    }

    void Open(u32 options = 0, u32 promo = 0) {
        const StoreCreateRecord record{7, options, promo};
        m_store = FrameCreate(m_parent, 64, 4, StoreFrameProc, (uintptr_t)&record, nullptr);
        ASSERT_TRUE(m_store);
    }
    static void Answer(u32 kind, const void* data, u32 bytes) {
        const App msg{0, kind, bytes, data};
        FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
    }
    static void Session(u32 result, u32 bytes = 4) {
        const GcStoreValueRecord r{result, 0};
        Answer(GC_APP_STORE_VALUE, &r, bytes);
    }
    static std::unique_ptr<GcStoreListRecord> EmptyList() {
        auto list = std::make_unique<GcStoreListRecord>();
        std::memset(list.get(), 0, sizeof *list);
        list->x = 1;
        return list;
    }
    static void List(const GcStoreListRecord& list, u32 bytes = sizeof(GcStoreListRecord)) {
        Answer(GC_APP_STORE_LIST, &list, bytes);
    }
    static void Purchase(u32 result, u32 currency, u32 bytes = sizeof(GcStoreTotalsRecord)) {
        GcStoreTotalsRecord r{};
        r.result = result;
        r.totals.c = currency;  // the record's third word
        Answer(GC_APP_STORE_PURCHASE, &r, bytes);
    }
    // Linked (0) or a guest (176), at the start page.
    void ToStartPage(u32 session = STORE_RESULT_OK, u32 promo = 0) {
        Open(0, promo);
        Session(session);
        List(*EmptyList());
    }
    CStoreCart* Cart() const {
        CStoreCart* cart = nullptr;
        FrameBroadcast(STORE_MSG_GET_CART, (uintptr_t)&cart, 0);
        return cart;
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_store, id); }
    // A page is shown while it is enabled (a hidden one fades out and is disabled); the
    // Next-type buttons are shown disabled while there is no next state.
    bool Shown(u32 id) const { return Child(id) && FrameIsEnabled(Child(id)); }
    void Notify(u32 child, u32 id, uintptr_t data = 0, uintptr_t result = 0) {
        ASSERT_TRUE(Child(child)) << "child " << child;
        FrameNotifyParent(Child(child), id, data, result);
    }
    static void Click(FrameId button) {
        ASSERT_TRUE(button);
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
    }

    FrameId m_parent = 0, m_store = 0;
};

// The pages of each state, from the page table's state column, over the roads that lead there.
// A framed page's client area lies 5 units inside it on every side; the border is asked for
// while the page is laid out (before, the answer was written through the message's other word).
TEST_F(StoreFrameTest, AFramedPageLaysOutInsideItsBorder) {
    ToStartPage(STORE_RESULT_NO_ACCOUNT);
    Cart()->AddProduct(61);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_CHECKOUT);
    ASSERT_TRUE(Shown(STORE_CHILD_LINK_EXISTING));
    FrameSetRect(m_store, {0, 0}, {1024, 768});
    FrameLayoutPass();
    const FrameRect outer = FrameGetRect(Child(STORE_CHILD_LINK_EXISTING));
    const FrameRect inner = FrameGetClientRect(Child(STORE_CHILD_LINK_EXISTING));
    EXPECT_EQ(inner.x0 - outer.x0, 5);
    EXPECT_EQ(outer.x1 - inner.x1, 5);
    EXPECT_EQ(std::abs(inner.y0 - outer.y0), 5);
    EXPECT_EQ(std::abs(outer.y1 - inner.y1), 5);
}

TEST_F(StoreFrameTest, EachStateShowsThePagesOfItsColumn) {
    // Rows shown in each state (the Next-type buttons 1, 6, 10 and 12 apart).
    const std::vector<u32> shownIn[STORE_PAGES] = {
        {4, 5},        {},        {0, 2, 3, 6}, {9, 10},   {7, 9, 10},          {0},     {},
        {1},           {2},       {3},          {},        {4, 5},              {},      {0, 1, 2, 3, 4, 5, 6, 7, 9, 10},
        {6},           {7},       {7, 8, 9, 10}, {8},      {9, 10},             {7, 8, 9, 10}, {0, 6, 9, 10},
    };
    auto check = [&](u32 state) {
        for (u32 row = 0; row < STORE_PAGES; ++row) {
            if (row == STORE_CHILD_BTN_NEXT || row == STORE_CHILD_CHECKOUT_NEXT || row == STORE_CHILD_NEW_NEXT ||
                row == STORE_CHILD_LOGIN_NEXT)
                continue;
            const bool expected = std::find(shownIn[row].begin(), shownIn[row].end(), state) != shownIn[row].end();
            EXPECT_EQ(Shown(row), expected) << "state " << state << " row " << row;
        }
    };

    ToStartPage(STORE_RESULT_NO_ACCOUNT);
    check(STORE_STATE_START_PAGE);
    FrameBroadcast(STORE_MSG_SHOW_CATEGORY, 0, 0);
    check(STORE_STATE_STORE_START);
    FrameBroadcast(STORE_MSG_SHOW_CATEGORY, 1, 0);
    check(STORE_STATE_STORE_LAST);
    FrameBroadcast(STORE_MSG_SHOW_PROMO, 0, 0);
    check(STORE_STATE_PROMO);
    Notify(STORE_CHILD_PROMO, STORE_NOTIFY_DONE);
    check(STORE_STATE_START_PAGE);

    // The guest's checkout leads to the link page, its login to the link-login state, its new
    // account to the two creation pages.
    Cart()->AddProduct(61);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_CHECKOUT);
    check(STORE_STATE_LINK);
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_DONE, 1);
    check(STORE_STATE_LINK_LOGIN);
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_OTHER, 0);
    check(STORE_STATE_LINK);
    Click(Child(STORE_CHILD_BTN_NEXT));
    check(STORE_STATE_CREATE_NEW);
    Notify(STORE_CHILD_CREATE_NEW, STORE_NOTIFY_DONE, 1);
    Click(Child(STORE_CHILD_BTN_NEXT));
    check(STORE_STATE_CREATE_LOGIN);

    // Creating the account: the new list lands on the checkout, whose way back is the start page.
    Notify(STORE_CHILD_CREATE_LOGIN, STORE_NOTIFY_DONE, 1);
    Click(Child(STORE_CHILD_NEW_NEXT));
    EXPECT_TRUE(Child(STORE_CHILD_ACCOUNT_WAIT));
    Session(STORE_RESULT_OK, 8);
    EXPECT_FALSE(Child(STORE_CHILD_ACCOUNT_WAIT));
    List(*EmptyList());
    check(STORE_STATE_CHECKOUT);
    Click(Child(STORE_CHILD_BTN_PREV));
    check(STORE_STATE_START_PAGE);

    // Linked now: the phone road goes straight to its page, the checkout to the checkout.
    FrameBroadcast(STORE_MSG_PHONE_PAYMENT, 61, 0);
    check(STORE_STATE_PHONE_PAY);
    Click(Child(STORE_CHILD_BTN_PREV));
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_CHECKOUT);
    check(STORE_STATE_CHECKOUT);
    Purchase(0, 1);
    check(STORE_STATE_CONFIRM);
}

// The Next-type buttons are enabled exactly while the state has a next state.
TEST_F(StoreFrameTest, NextButtonsFollowTheNextState) {
    ToStartPage(STORE_RESULT_NO_ACCOUNT);
    Cart()->AddProduct(61);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT))) << "the link page has no next state yet";
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_OTHER, 0);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT))) << "a new account comes next";
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_DONE, 1);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT))) << "the login is complete";
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_DONE, 0);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
    Notify(STORE_CHILD_LINK_EXISTING, STORE_NOTIFY_OTHER, 1);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT))) << "the second action keeps the completeness";
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT))) << "hidden on the link-login state";
}

// The session's answers: 0 linked and 176 a guest, both at the start page; 11 and the others
// open their error boxes; the second box's retry opens the session again and its dismissal on
// the link page closes the store.
TEST_F(StoreFrameTest, SessionOutcomes) {
    ToStartPage(STORE_RESULT_OK);
    EXPECT_FALSE(Child(STORE_CHILD_NET_WAIT));
    EXPECT_TRUE(Shown(STORE_CHILD_START_PAGE));
    Cart()->AddProduct(61);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_TRUE(Shown(STORE_CHILD_CHECKOUT)) << "linked: straight to the checkout";
    FrameDestroy(m_store);

    ToStartPage(STORE_RESULT_NO_ACCOUNT);
    Cart()->AddProduct(61);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_CHECKOUT);
    EXPECT_TRUE(Shown(STORE_CHILD_LINK_EXISTING)) << "a guest: to the link page";
    FrameDestroy(m_store);

    Open();
    Session(STORE_RESULT_SESSION_BUSY);
    EXPECT_TRUE(Child(STORE_CHILD_SESSION_ERROR_11));
    EXPECT_FALSE(Child(STORE_CHILD_SESSION_ERROR));
    FrameDestroy(m_store);

    Open();
    Session(5);
    ASSERT_TRUE(Child(STORE_CHILD_SESSION_ERROR));
    EXPECT_FALSE(Child(STORE_CHILD_NET_WAIT));
    Notify(STORE_CHILD_SESSION_ERROR, STORE_NOTIFY_OTHER);
    EXPECT_TRUE(Child(STORE_CHILD_NET_WAIT)) << "the retry opens the session again";
    Session(5);
    Notify(STORE_CHILD_SESSION_ERROR, STORE_NOTIFY_DONE);
    EXPECT_EQ(s_closed, std::vector<u32>{STORE_NOTIFY_DONE});
    FrameDestroy(m_store);

    // Cancelling the wait closes.
    s_closed.clear();
    Open();
    Notify(STORE_CHILD_NET_WAIT, STORE_NOTIFY_OTHER);
    EXPECT_EQ(s_closed, std::vector<u32>{STORE_NOTIFY_DONE});
}

// Asked to, the store shows the promotion page after the first list only.
TEST_F(StoreFrameTest, ThePromotionPageShowsOnce) {
    ToStartPage(STORE_RESULT_OK, 1);
    EXPECT_TRUE(Shown(STORE_CHILD_PROMO));
    EXPECT_EQ(std::count(Log().begin(), Log().end(), Heard{STORE_MSG_SHOW_PROMO, 0, 0}), 1);
    Notify(STORE_CHILD_PROMO, STORE_NOTIFY_DONE);
    EXPECT_TRUE(Shown(STORE_CHILD_START_PAGE));
    List(*EmptyList());
    EXPECT_FALSE(Shown(STORE_CHILD_PROMO));
    EXPECT_EQ(std::count(Log().begin(), Log().end(), Heard{STORE_MSG_SHOW_PROMO, 0, 0}), 1);
}

// Leaving with an empty cart closes at once; with lines it asks, and yes empties the cart.
TEST_F(StoreFrameTest, LeavingWithLinesAsksFirst) {
    ToStartPage();
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_LEAVE);
    EXPECT_EQ(s_closed, std::vector<u32>{STORE_NOTIFY_DONE});
    FrameDestroy(m_store);

    s_closed.clear();
    ToStartPage();
    Cart()->AddProduct(61);
    Cart()->AddProduct(1);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_LEAVE);
    EXPECT_TRUE(s_closed.empty());
    ASSERT_TRUE(Child(STORE_CHILD_LEAVE_QUESTION));
    Log().clear();
    Notify(STORE_CHILD_LEAVE_QUESTION, STORE_NOTIFY_ACCEPTED);
    EXPECT_EQ(Cart()->GetLineCount(), 0u);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), Heard{STORE_MSG_CART_ITEM_REMOVED, (u32)STORE_CART_EMPTIED, 0}), 1);
    EXPECT_EQ(s_closed, std::vector<u32>{STORE_NOTIFY_DONE});
}

// Answers shorter than their record or out of bounds are failed answers of their kind; a
// purchase that went through with a currency out of bounds still confirms.
TEST_F(StoreFrameTest, AnswersTheStoreCannotTakeFail) {
    Open();
    Session(0, 3);
    EXPECT_TRUE(Child(STORE_CHILD_SESSION_ERROR)) << "a session answer of 3 bytes";
    FrameDestroy(m_store);

    struct ListCase {
        const char* what;
        u32 currency, discount, count, bytes;
    };
    const ListCase lists[] = {
        {"short", 1, 0, 0, sizeof(GcStoreListRecord) - 1},
        {"currency 4", 4, 0, 0, sizeof(GcStoreListRecord)},
        {"discount kind 4", 1, 4, 0, sizeof(GcStoreListRecord)},
        {"79 products", 1, 0, 79, sizeof(GcStoreListRecord)},
    };
    for (const ListCase& c : lists) {
        Open();
        Session(STORE_RESULT_OK);
        auto list = EmptyList();
        list->x = c.currency;
        list->y = c.discount;
        list->count = c.count;
        List(*list, c.bytes);
        EXPECT_TRUE(Child(STORE_CHILD_LIST_ERROR)) << c.what;
        EXPECT_FALSE(Child(STORE_CHILD_START_PAGE)) << c.what;
        FrameDestroy(m_store);
    }
    Open();
    Session(STORE_RESULT_OK);
    auto full = EmptyList();
    full->count = 78;
    List(*full);
    EXPECT_FALSE(Child(STORE_CHILD_LIST_ERROR)) << "78 products are taken";
    EXPECT_TRUE(Shown(STORE_CHILD_START_PAGE));

    Cart()->AddProduct(61);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_CHECKOUT);
    Log().clear();
    Purchase(0, 0, sizeof(GcStoreTotalsRecord) - 1);
    EXPECT_TRUE(Child(STORE_CHILD_PURCHASE_ERROR)) << "a purchase answer of 35 bytes";
    EXPECT_EQ(Log(), (std::vector<Heard>{{STORE_MSG_PURCHASE_DONE, 0, 0}}));
    Notify(STORE_CHILD_PURCHASE_ERROR, STORE_NOTIFY_DONE);
    Log().clear();
    Purchase(0, 9);
    EXPECT_TRUE(Shown(STORE_CHILD_CONFIRM)) << "the order went through";
    EXPECT_EQ(Log(), (std::vector<Heard>{{STORE_MSG_PURCHASE_DONE, 1, 0}}));
}

// Answers out of turn: a product list while paying takes the store back to the start page it
// came from; a failed purchase before any checkout page existed, retried, asks nothing of it; a
// page that is hidden raises nothing the store acts on.
TEST_F(StoreFrameTest, AnswersOutOfTurnKeepThePageMachineWhole) {
    ToStartPage();
    Cart()->AddProduct(61);
    Notify(STORE_CHILD_NAV_BAR, STORE_NOTIFY_CHECKOUT);
    ASSERT_TRUE(Shown(STORE_CHILD_CHECKOUT));
    List(*EmptyList());
    EXPECT_TRUE(Shown(STORE_CHILD_START_PAGE));
    EXPECT_FALSE(Shown(STORE_CHILD_CHECKOUT));
    Notify(STORE_CHILD_CHECKOUT, STORE_NOTIFY_OTHER);
    EXPECT_FALSE(Child(STORE_CHILD_CHECKOUT_BOX)) << "the hidden checkout page is not heard";
    FrameDestroy(m_store);

    ToStartPage();
    Purchase(5, 1);
    ASSERT_TRUE(Child(STORE_CHILD_PURCHASE_ERROR));
    Notify(STORE_CHILD_PURCHASE_ERROR, STORE_NOTIFY_OTHER);
    EXPECT_TRUE(Child(STORE_CHILD_PURCHASE_WAIT)) << "the retry waits for its answer";
}

// The category query answers in the two category states.
TEST_F(StoreFrameTest, TheCategoryIsThatOfTheState) {
    ToStartPage();
    for (u32 category : {1u, 0u}) {
        FrameBroadcast(STORE_MSG_SHOW_CATEGORY, category, 0);
        u32 shown = 99;
        FrameBroadcast(STORE_MSG_GET_CATEGORY, (uintptr_t)&shown, 0);
        EXPECT_EQ(shown, category);
        EXPECT_EQ(Log().back(), (Heard{STORE_MSG_CATEGORY_SHOWN, category, 0}));
    }
    Click(Child(STORE_CHILD_BTN_SHOP_PREV));
    EXPECT_TRUE(Shown(STORE_CHILD_START_PAGE));
}

// The selected product themes the backdrop's music outside the start page, and the store gives
// the music its default back when it goes.
TEST_F(StoreFrameTest, TheSelectedProductsCampaignSetsTheMusic) {
    SndSetMusicParams(0, 0);
    ToStartPage();
    FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, 7, 0);
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_B), 0);
    FrameBroadcast(STORE_MSG_SHOW_CATEGORY, 0, 0);
    EXPECT_EQ((u32)SndGetValue(SND_KEY_MUSIC_B), 0x41BDBC26u);
    FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, 14, 0);
    EXPECT_EQ((u32)SndGetValue(SND_KEY_MUSIC_B), 0x6838B489u);
    FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, 20, 0);
    EXPECT_EQ((u32)SndGetValue(SND_KEY_MUSIC_B), 0x6838B489u);
    FrameDestroy(m_store);
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_A), 4);
    EXPECT_EQ((u32)SndGetValue(SND_KEY_MUSIC_B), 0xF1145736u);
    SndSetMusicParams(0, 0);
}

// The start page in its place: with option 0x8 its promotion tile leads to product 61, whose
// category the store then shows.
TEST_F(StoreFrameTest, TheStartPagesTileOpensItsProduct) {
    StorePageProcs pages{};
    pages.startPage = StoreStartPageProc;
    StoreSetPageProcs(pages);
    Open(0x8);
    Session(STORE_RESULT_OK);
    List(*EmptyList());
    const FrameId start = Child(STORE_CHILD_START_PAGE);
    ASSERT_TRUE(start);
    const FrameId tile = FrameGetChild(start, 0);
    ASSERT_TRUE(tile);
    const FrameMouseMsg left{0, 0, 1, 1, 1, 0, 0};
    FrameMsgSend(FrameFromId(tile), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&left, 0);
    const ConstStoreProduct* record = ConstStoreGet(61);
    ASSERT_TRUE(record);
    EXPECT_TRUE(Shown(STORE_CHILD_STORE)) << "a category is shown";
    EXPECT_FALSE(Shown(STORE_CHILD_START_PAGE));
    u32 shown = 99;
    FrameBroadcast(STORE_MSG_GET_CATEGORY, (uintptr_t)&shown, 0);
    EXPECT_EQ(shown, (u32)record->category);
}

}  // namespace
}  // namespace StoreTests
