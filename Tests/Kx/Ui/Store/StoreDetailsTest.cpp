// The product details pane: the buttons, price and reason by what the account may buy (the
// reason hidden once the product is in the cart), the pane's notification before the cart's
// broadcast, and the skill list toggle with the overlay's own close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

CStoreCart* s_detailsCart = nullptr;
i32 DetailsParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_MSG_GET_CART && wparam) {
        *reinterpret_cast<CStoreCart**>(wparam) = s_detailsCart;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        const u32 file = n.notifyId == STORE_DETAILS_NOTIFY_ADDED && n.data
                             ? reinterpret_cast<const StoreFlyImageCreate*>(n.data)->fileId
                             : 0;
        Log().push_back({FRAME_MSG_NOTIFY, n.notifyId, file});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class StoreDetailsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        PrefUnload();  // the overlay's dialog class reads the close-key preference
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        s_detailsCart = &m_cart;
        m_gm.uiSoundPlay = [](u32) {};
        GmSetUiProcs(&m_gm);
        m_parent = FrameCreate(Root(), 0, 18, DetailsParentProc, 0, nullptr);
        FrameRegisterBroadcast(m_parent, STORE_MSG_GET_CART);
        m_pane = FrameCreate(m_parent, 0, 1, StoreDetailsProc, 0, nullptr);
        FrameSetRect(m_pane, {0, 0}, {600, 500});
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DestroyRoot();
        StoreFileCacheClear();
        s_detailsCart = nullptr;
        PrefUnload();
        StoreFixture::TearDown();
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_pane, id); }
    void Show(u32 product) { FrameSendMessage(m_pane, STORE_DETAILS_MSG_PRODUCT, product, 0); }
    std::u16string Reason() const {
        TArray<char16_t> coded;
        FrameSendMessage(Child(STORE_DETAILS_CHILD_REASON), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static std::u16string Coded(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }
    u32 Checked() const {
        u32 checked = 0;
        FrameSendMessage(Child(STORE_DETAILS_CHILD_TOGGLE), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked;
    }

    CStoreCart m_cart;
    GmUiProcs m_gm{};
    FrameId m_parent = 0, m_pane = 0;
};

TEST_F(StoreDetailsTest, TheButtonsPriceAndReasonFollowWhatTheAccountMayBuy) {
    TextBuffer first, specific;
    TextEncodeToBuffer(&first, 78935, TEXT_PARAM_SEGMENT1, TextEncodeId(82763), 0u);
    TextEncodeToBuffer(&specific, 78935, TEXT_PARAM_SEGMENT1, TextEncodeId(71951), 0u);
    struct Case {
        const char* what;
        Account account;
        u32 product;
        bool buyable;
        std::u16string reason;  // empty: hidden
    } cases[] = {
        {"expansion with the first campaign", {1}, 17, true, u""},
        {"expansion without a campaign", {}, 17, false, Coded(TextEncodeId(78980))},
        {"first-campaign add-on without it", {2}, 37, false, Coded(TextEncodeId(57695))},
        {"campaign item without its campaign", {}, 50, false, Coded(first.Ptr())},
        {"expansion item without the expansion", {1}, 53, false, Coded(specific.Ptr())},
        {"first campaign owned", {1}, 0, false, Coded(TextEncodeId(54242))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetAccount(c.account);
        m_cart.Clear();
        Show(c.product);
        EXPECT_EQ(FrameIsEnabled(Child(STORE_DETAILS_CHILD_ADD)), c.buyable);
        EXPECT_EQ(FrameIsEnabled(Child(STORE_DETAILS_CHILD_PHONE)), c.buyable);
        EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PHONE))) << "no product is listed for phone payment";
        EXPECT_EQ(FrameIsShown(Child(STORE_DETAILS_CHILD_PRICE)), c.buyable);
        EXPECT_EQ(FrameIsShown(Child(STORE_DETAILS_CHILD_REASON)), !c.reason.empty());
        if (!c.reason.empty()) {
            EXPECT_EQ(Reason(), c.reason);
        }
    }
}

// Frames' y runs up: the description hangs from the pane's top and the buttons stand along its
// bottom, a skill pack's toggle and picture under the description. In the details view, which
// scrolls, the pane measures as tall as what it holds (before, it answered the view's stand-in
// for no bound, 100,000 units, and laid its row out at the bottom of that).
TEST_F(StoreDetailsTest, TheDescriptionHangsFromTheTopAndTheRowStandsAtTheBottom) {
    SetAccount({1});
    for (u32 product : {17u, 49u}) {
        SCOPED_TRACE(product);
        Show(product);
        FrameLayoutPass();
        const FrameRect pane = FrameGetRect(m_pane), description = FrameGetRect(Child(STORE_DETAILS_CHILD_DESCRIPTION)),
                        add = FrameGetRect(Child(STORE_DETAILS_CHILD_ADD));
        EXPECT_GT(description.y1, pane.y1 - 20);
        EXPECT_LE(add.y1 - pane.y0, 50.0f);  // in the bottom row of 32 units and its margin
        EXPECT_GE(description.y0, add.y1);
        if (product == 49) {
            const FrameRect toggle = FrameGetRect(Child(STORE_DETAILS_CHILD_TOGGLE)),
                            picture = FrameGetRect(Child(STORE_DETAILS_CHILD_PICTURE));
            EXPECT_LE(toggle.y1, description.y0);
            EXPECT_NEAR(picture.y1, toggle.y0, 0.5);
            EXPECT_GE(add.x0, picture.x1);
        }
        const FrameVec2 size = FrameMeasure(m_pane, {600, 0});
        EXPECT_GT(size.y, 30.0f);
        EXPECT_LT(size.y, 1000.0f);
    }
}

// Added: the page hears of it (with the product's first file) before the cart's broadcast; once
// in the cart the product cannot be added again, and its reason stays hidden.
TEST_F(StoreDetailsTest, AddingNotifiesThePageFirstAndHidesTheReason) {
    SetAccount({1});
    Show(17);
    Log().clear();
    FrameNotifyParent(Child(STORE_DETAILS_CHILD_ADD), FRAME_NOTIFY_EX, 0, 0);
    const ConstStoreProduct* record = ConstStoreGet(17);
    ASSERT_TRUE(record);
    ASSERT_GE(Log().size(), 2u);
    EXPECT_EQ(Log()[0], (Heard{FRAME_MSG_NOTIFY, STORE_DETAILS_NOTIFY_ADDED, record->data[CONST_STORE_WORD_VALUES]}));
    EXPECT_EQ(Log()[1], (Heard{STORE_MSG_CART_ITEM_ADDED, 17, 0}));
    EXPECT_EQ(m_cart.FindProduct(17), 0);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_DETAILS_CHILD_ADD)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_PRICE)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_REASON)));
}

// A skill pack: the toggle opens and closes the overlay; closing the overlay itself unchecks
// the toggle and keeps the overlay.
TEST_F(StoreDetailsTest, TheToggleAndTheOverlaysCloseAgree) {
    Show(49);
    const FrameId overlay = Child(STORE_DETAILS_CHILD_SKILLS);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(FrameIsShown(Child(STORE_DETAILS_CHILD_TOGGLE)));
    EXPECT_FALSE(FrameIsShown(overlay));
    FrameNotifyParent(Child(STORE_DETAILS_CHILD_TOGGLE), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_TRUE(FrameIsShown(overlay));
    FrameNotifyParent(Child(STORE_DETAILS_CHILD_TOGGLE), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_FALSE(FrameIsShown(overlay));
    FrameNotifyParent(Child(STORE_DETAILS_CHILD_TOGGLE), FRAME_NOTIFY_EX, 0, 0);
    FrameSendMessage(Child(STORE_DETAILS_CHILD_TOGGLE), CTL_BTN_MSG_SET_CHECKED, 1, 0);
    FrameLayoutPass();
    FrameClose(overlay);
    ASSERT_EQ(Child(STORE_DETAILS_CHILD_SKILLS), overlay) << "the close is vetoed";
    EXPECT_FALSE(FrameIsShown(overlay));
    EXPECT_EQ(Checked(), 0u);

    Show(17);  // not a skill pack: no toggle
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_TOGGLE)));
    EXPECT_FALSE(FrameIsShown(Child(STORE_DETAILS_CHILD_SKILLS)));
}

// After a language change the pane follows its product to the record of the new region: the
// first campaign's six variants share a code; outside territory 2 the region is 1.
TEST_F(StoreDetailsTest, ALanguageChangeFollowsTheProductToTheRegionsRecord) {
    ASSERT_EQ(ConstStoreGetRegion(GcGetLoginTerritory(), TextGetLanguage()), 1u);
    const auto description = [this] {
        TArray<char16_t> coded;
        FrameSendMessage(Child(STORE_DETAILS_CHILD_DESCRIPTION), CTLTEXTML_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    };
    // Product 2 (region 1, layout 0): its description with its three values and its name.
    const ConstStoreProduct* two = ConstStoreGet(2);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->data[CONST_STORE_WORD_REGION], 1u);
    TextBuffer name, expected;
    TextEncodeIdToBuffer(&name, two->data[CONST_STORE_WORD_NAME]);
    TextEncodeToBuffer(&expected, two->data[CONST_STORE_WORD_DESCRIPTION], TEXT_PARAM_NUM1,
                       two->data[CONST_STORE_WORD_VALUES], TEXT_PARAM_NUM1 + 1, two->data[CONST_STORE_WORD_VALUES + 1],
                       TEXT_PARAM_NUM1 + 2, two->data[CONST_STORE_WORD_VALUES + 2], TEXT_PARAM_SEGMENT1, name.Ptr(), 0u);
    Show(0);  // region 3
    EXPECT_NE(description(), std::u16string(expected.Ptr()));
    FrameBroadcast(STORE_MSG_CART_RELOCALISED, 0, 0);
    EXPECT_EQ(description(), std::u16string(expected.Ptr())) << "the region's variant of the same code";
    FrameBroadcast(STORE_MSG_CART_RELOCALISED, 0, 0);
    EXPECT_EQ(description(), std::u16string(expected.Ptr())) << "already the region's: it stays";
}

}  // namespace
}  // namespace StoreTests
