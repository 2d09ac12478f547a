// The navigation bar and its cart list: the first line enables checkout and opens the drop-down,
// a line typed to quantity 0 stays with its name in red and disables checkout until it is above 0
// again, removing the last line closes it; the buttons raise checkout and leave; the cart list
// made while the cart holds lines shows them at once.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Controls/UiCtlLabeledEdit.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

CStoreCart* s_barCart = nullptr;
std::vector<u32>& BarNotes() {
    static std::vector<u32> notes;
    return notes;
}
i32 BarOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_MSG_GET_CART && wparam) {
        *reinterpret_cast<CStoreCart**>(wparam) = s_barCart;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const u32 id = reinterpret_cast<const NotifyParams*>(wparam)->notifyId;
        if (id >= FRAME_NOTIFY_EX)  // not the frames' own (sizes and the like)
            BarNotes().push_back(id);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class StoreNavBarTest : public StoreFixture {
protected:
    void SetUp() override {
        SetUiSize(1024, 768);
        StoreFixture::SetUp();
        s_barCart = &m_cart;
        BarNotes().clear();
        m_gm.uiSoundPlay = [](u32) {};
        GmSetUiProcs(&m_gm);
        SetAccount({1});
        m_owner = FrameCreate(Root(), 0, 50, BarOwnerProc, 0, nullptr);
        FrameRegisterBroadcast(m_owner, STORE_MSG_GET_CART);
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DestroyRoot();
        StoreFileCacheClear();
        s_barCart = nullptr;
        StoreFixture::TearDown();
    }
    FrameId Bar() {
        const FrameId bar = FrameCreate(m_owner, 0, 16, StoreNavBarProc, 0, nullptr);
        FrameSetRect(bar, {0, 0}, {1000, 60});
        FrameLayoutPass();
        return bar;
    }
    static FrameId Entries(FrameId cartList) {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(cartList, 0), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    static u32 NameColor(FrameId entry) {
        u32 color = 0;
        FrameSendMessage(FrameGetChild(entry, 2), CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
        return color;
    }

    CStoreCart m_cart;
    GmUiProcs m_gm{};
    FrameId m_owner = 0;
};

TEST_F(StoreNavBarTest, QuantityZeroKeepsTheLineAndDisablesCheckout) {
    const FrameId bar = Bar();
    const FrameId checkout = FrameGetChild(bar, 1), cartList = FrameGetChild(bar, 3);
    ASSERT_TRUE(checkout && cartList);
    const FrameId dropCheckout = FrameGetChild(cartList, 1);
    EXPECT_FALSE(FrameIsEnabled(checkout));
    EXPECT_FALSE(FrameIsEnabled(dropCheckout));

    m_cart.AddProduct(17);
    EXPECT_TRUE(FrameIsEnabled(checkout)) << "the first line";
    EXPECT_TRUE(FrameIsEnabled(dropCheckout));
    const FrameId entry = CtlFrameListGetItemFrameId(Entries(cartList), 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(NameColor(entry), 0xFFF0F0F0u);

    // The player types 0: the line stays, red, and the drop-down offers no checkout.
    const FrameId quantity = FrameGetChild(entry, 1);
    FrameSendMessage(quantity, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)u"0", 0);
    FrameNotifyParent(quantity, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(m_cart.GetLineCount(), 1u);
    EXPECT_EQ(m_cart.GetQuantity(17), 0u);
    EXPECT_EQ(NameColor(entry), 0xFFFF0000u);
    EXPECT_FALSE(FrameIsEnabled(dropCheckout));
    EXPECT_FALSE(CartReady(&m_cart));
    // More than the account may buy is clamped by the cart (one of the expansion).
    FrameSendMessage(quantity, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)u"7", 0);
    FrameNotifyParent(quantity, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(m_cart.GetQuantity(17), 1u);
    EXPECT_EQ(NameColor(entry), 0xFFF0F0F0u);
    EXPECT_TRUE(FrameIsEnabled(dropCheckout));

    // Removed: the entry fades out and the bar offers no checkout.
    FrameNotifyParent(FrameGetChild(entry, 0), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(m_cart.GetLineCount(), 0u);
    EXPECT_FALSE(FrameIsEnabled(checkout));
    EXPECT_FALSE(FrameIsEnabled(dropCheckout));
}

// Each button is as wide as its label on one line plus the picture's square at the bar's button
// height (a square as tall as the label only left the label too narrow, and it broke its caption),
// and the three stand side by side from the right without overlapping.
TEST_F(StoreNavBarTest, TheButtonsGiveTheirLabelsTheirWholeWidth) {
    const FrameId bar = Bar();
    float left = 1000;
    for (u32 child : {2u, 0u, 1u}) {  // leave, cart, checkout
        const FrameId button = FrameGetChild(bar, child);
        const FrameId label = FrameGetChild(button, 0);
        const FrameVec2 line = FrameMeasure(label, {1000, 768});
        const FrameRect rect = FrameGetRect(button), labelRect = FrameGetRect(label);
        EXPECT_GE(labelRect.x1 - labelRect.x0, line.x) << child;
        EXPECT_FLOAT_EQ(rect.x1 - rect.x0, line.x + 32) << child;
        EXPECT_LE(rect.x1, left) << child;
        left = rect.x0;
    }
}

TEST_F(StoreNavBarTest, TheButtonsRaiseCheckoutAndLeave) {
    const FrameId bar = Bar();
    m_cart.AddProduct(17);
    BarNotes().clear();
    FrameNotifyParent(FrameGetChild(bar, 1), STORE_BUTTON_NOTIFY_PRESSED, 0, 0);
    FrameSendMessage(bar, STORE_NAV_MSG_LEAVE, 0, 0);
    FrameNotifyParent(FrameGetChild(FrameGetChild(bar, 3), 1), FRAME_NOTIFY_EX, 0, 0);  // the drop-down's checkout
    EXPECT_EQ(BarNotes(), (std::vector<u32>{STORE_NAV_NOTIFY_CHECKOUT, STORE_NAV_NOTIFY_LEAVE,
                                            STORE_NAV_NOTIFY_CHECKOUT}));
    FrameRect rect{};
    FrameSendMessage(bar, STORE_NAV_MSG_CART_RECT, (uintptr_t)&rect, 0);
    EXPECT_EQ(rect.y1 - rect.y0, 32) << "the buttons are 32 units tall";
    EXPECT_LE(rect.x1, 1000);
}

TEST_F(StoreNavBarTest, AListMadeOverAFullCartShowsItsLines) {
    SetAccount({1 | 2});
    m_cart.AddProduct(17);
    m_cart.AddProduct(19);
    const FrameId cartList = FrameCreate(m_owner, STORE_CART_LIST_STYLE_EMBEDDED, 5, StoreCartListProc, 0, nullptr);
    const FrameId entries = Entries(cartList);
    ASSERT_TRUE(entries);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(entries, 0));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(entries, 1));
    EXPECT_FALSE(FrameGetChild(cartList, 1)) << "the embedded list has no buttons";
    BarNotes().clear();
    m_cart.RemoveProduct(17);
    EXPECT_EQ(BarNotes(), (std::vector<u32>{STORE_CART_LIST_NOTIFY_LINES}));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(entries, 1)) << "the other entry keeps its code";
}

}  // namespace
}  // namespace StoreTests
