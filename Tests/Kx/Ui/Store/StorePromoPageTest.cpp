// The promotion page: its two texts that follow the store's currency, and a left click that
// goes back to the start page only inside the link area (a right click does nothing at all).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

// Builds the promotion page under an owner frame that plays the store window: it answers the
// page's request for the cart and counts the notification that means going back. A page is created
// only after the wanted currency is in the cart. The outcome is read from the page's text
// children, the counter and the list of sounds played. The window proc and the sound callback are
// plain functions without access to the fixture, so they share file-level state that SetUp resets
// for each test.
CStoreCart* s_promoCart = nullptr;
u32 s_promoDone = 0;
std::vector<u32>& PromoClicks() {
    static std::vector<u32> clicks;
    return clicks;
}
// What wparam points to depends on the message, so it is cast only once the id has matched. A cart
// request without an address to write to falls through to the default proc.
i32 PromoOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_MSG_GET_CART && wparam) {
        *reinterpret_cast<CStoreCart**>(wparam) = s_promoCart;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_NOTIFY && reinterpret_cast<const NotifyParams*>(wparam)->notifyId == 6) {
        ++s_promoDone;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class StorePromoPageTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        s_promoCart = &m_cart;
        s_promoDone = 0;
        PromoClicks().clear();
        m_gm.uiSoundPlay = [](u32 file) { PromoClicks().push_back(file); };
        GmSetUiProcs(&m_gm);
        m_owner = FrameCreate(Root(), 0, 50, PromoOwnerProc, 0, nullptr);
        FrameRegisterBroadcast(m_owner, STORE_MSG_GET_CART);
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DestroyRoot();
        StoreFileCacheClear();
        // The cart is a member of the fixture, so the static pointer must not outlive the test.
        s_promoCart = nullptr;
        StoreFixture::TearDown();
    }
    FrameId Page(u32 currency) {
        GcStoreListRecord list{};
        list.x = currency;
        m_cart.SetProductList(list);
        const FrameId page = FrameCreate(m_owner, 0, 15, StorePromoPageProc, 0, nullptr);
        // At 1024 units wide the page needs no scaling, so the clicks below can use the link
        // area's own coordinates.
        FrameSetRect(page, {0, 0}, {1024, 768});
        FrameLayoutPass();
        return page;
    }
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        // The string is built up to its terminator, so a filled array must end in a zero; an empty
        // one gives an empty string.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static std::u16string Text(u32 id) { return TextEncodeId(id); }

    CStoreCart m_cart;
    GmUiProcs m_gm{};
    FrameId m_owner = 0;
};

TEST_F(StorePromoPageTest, TwoTextsFollowTheCurrency) {
    // Indexed by currency: 0 and 1 share their texts, while 2 gives 75241 and 63732.
    const u32 banner[] = {75240, 75240, 75241, 75242}, offer[] = {63731, 63731, 63732, 63733};
    for (u32 currency = 0; currency < 4; ++currency) {
        SCOPED_TRACE(currency);
        const FrameId page = Page(currency);
        EXPECT_EQ(Coded(FrameGetChild(page, 7)), Text(banner[currency]));
        EXPECT_EQ(Coded(FrameGetChild(page, 13)), Text(offer[currency]));
        EXPECT_EQ(Coded(FrameGetChild(page, 6)), Text(75236)) << "the others stay";
        // The next round creates its page with the same id under the same owner, so this one has
        // to go first.
        FrameDestroy(page);
    }
}

TEST_F(StorePromoPageTest, OnlyALeftClickInTheLinkAreaGoesBack) {
    const FrameId page = Page(1);
    // The link area: 220 x 34 units at (720, 179) of a 1024-unit page.
    const FrameMouseMsg inside{0, 0, 800, 190, 1, 1, 0}, outside{0, 0, 100, 600, 1, 1, 0}, right{1, 0, 800, 190, 1, 2, 0};
    // The counts add up over the three presses. (100, 600) lies outside the area, which spans x
    // 720 to 940 and y 179 to 213.
    FrameMsgSend(FrameFromId(page), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&outside, 0);
    EXPECT_EQ(s_promoDone, 0u);
    EXPECT_EQ(PromoClicks().size(), 1u) << "a left click outside only clicks";
    // Uses the same point as the press inside, (800, 190), so only the button can explain the
    // different result.
    FrameMsgSend(FrameFromId(page), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&right, 0);
    EXPECT_EQ(s_promoDone, 0u);
    EXPECT_EQ(PromoClicks().size(), 1u) << "a right click does nothing";
    FrameMsgSend(FrameFromId(page), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&inside, 0);
    EXPECT_EQ(s_promoDone, 1u);
    EXPECT_EQ(PromoClicks().size(), 2u);
}

}  // namespace
}  // namespace StoreTests
