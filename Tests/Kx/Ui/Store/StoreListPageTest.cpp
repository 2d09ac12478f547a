// The store list page: its two details panes take turns on every new product (the same product
// twice is one turn, -1 turns them without a product), a category with no listed product keeps
// the list pane out of view, and a product added on a pane sends its picture flying to the rect
// the store window gives.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

std::vector<u32>& Selected() {
    static std::vector<u32> selected;
    return selected;
}
u32 s_flyAsks = 0;

// The store window as the page sees it: the category (0), the cart button's rect, and a record
// of the selections broadcast.
i32 ListOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case STORE_MSG_GET_CATEGORY:
            if (wparam)
                *reinterpret_cast<u32*>(wparam) = 0;
            return 0;
        case STORE_MSG_PRODUCT_SELECTED: Selected().push_back((u32)wparam); return 0;
        case FRAME_MSG_NOTIFY: {
            const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
            if (n.notifyId == 6 && n.result) {
                ++s_flyAsks;
                *reinterpret_cast<FrameRect*>(n.result) = {700, 20, 732, 52};
            }
            return 0;
        }
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

class StoreListPageTest : public StoreFixture {
protected:
    void SetUp() override {
        SetUiSize(1024, 768);
        StoreFixture::SetUp();
        PrefUnload();  // the details panes' overlays read the close-key preference
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        GmSetUiProcs(&m_gm);
        Selected().clear();
        s_flyAsks = 0;
        m_owner = FrameCreate(Root(), 0, 50, ListOwnerProc, 0, nullptr);
        FrameRegisterBroadcast(m_owner, STORE_MSG_GET_CATEGORY);
        FrameRegisterBroadcast(m_owner, STORE_MSG_PRODUCT_SELECTED);
        m_page = FrameCreate(m_owner, 0, 18, StoreListPageProc, 0, nullptr);
        FrameSetRect(m_page, {0, 0}, {1000, 700});
        FrameLayoutPass();
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DestroyRoot();
        StoreFileCacheClear();
        PrefUnload();
        StoreFixture::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 120; ++i) {
            const float seconds = 1 / 60.0f;
            FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
            FrameLayoutPass();
        }
    }
    float X(u32 child) const {
        FrameVec2 at{}, size{}, parent{};
        u32 anchors = 0;
        FrameGetMetrics(FrameGetChild(m_page, child), &at, &size, &parent, &anchors);
        return at.x;
    }
    // Which pane rests in front (1 or 2), 0 when neither does.
    u32 Front() const {
        if (X(1) < 330 && X(2) > 1000)
            return 1;
        if (X(2) < 330 && X(1) > 1000)
            return 2;
        return 0;
    }
    void Select(i32 product) { FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, (uintptr_t)product, 0); }

    GmUiProcs m_gm{};
    FrameId m_owner = 0, m_page = 0;
};

TEST_F(StoreListPageTest, ThePanesTakeTurnsOnEveryNewProduct) {
    Settle();
    EXPECT_NEAR(X(0), -340, 1) << "no product of the category is listed: the list stays out";
    Selected().clear();
    Select(17);
    Settle();
    EXPECT_EQ(Front(), 1u);
    EXPECT_NEAR(X(1), 315, 1);
    Select(17);
    Settle();
    EXPECT_EQ(Front(), 1u) << "the same product again: no turn";
    Select(61);
    Settle();
    EXPECT_EQ(Front(), 2u);
    Select(17);
    Settle();
    EXPECT_EQ(Front(), 1u);
    // The page's own echo of each selection reaches the others once per turn.
    EXPECT_EQ(Selected(), (std::vector<u32>{17, 17, 17, 61, 61, 17, 17}));
    Selected().clear();
    Select(-1);
    Settle();
    EXPECT_EQ(Front(), 2u) << "-1 turns the panes";
    EXPECT_EQ(Selected(), (std::vector<u32>{(u32)-1})) << "and sends nothing more";
}

TEST_F(StoreListPageTest, AnAddedProductFliesToTheCartButton) {
    Select(17);
    Settle();
    FrameId details = 0;
    FrameSendMessage(FrameGetChild(m_page, 1), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&details);
    ASSERT_TRUE(details);
    const StoreFlyImageCreate fly{5, 10, 20, 100, 50, 0, 0, 0, 0};
    FrameNotifyParent(details, STORE_DETAILS_NOTIFY_ADDED, (uintptr_t)&fly, 0);
    EXPECT_EQ(s_flyAsks, 1u);
    EXPECT_TRUE(FrameGetChild(m_page, 3));
    Settle();
}

}  // namespace
}  // namespace StoreTests
