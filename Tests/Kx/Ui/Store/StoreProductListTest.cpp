// The category states' product list pane: a category change slides the list up out of sight,
// refills it there under the category's caption and slides it back in from above; the category
// already shown changes nothing; with no product listed the list stays empty under its caption.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

u32 s_category = 0;
i32 CategoryOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_MSG_GET_CATEGORY && wparam) {
        *reinterpret_cast<u32*>(wparam) = s_category;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class StoreProductListTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        GmSetUiProcs(&m_gm);
        FrameSetUiSize(1024, 768);
        s_category = 0;
        const FrameId owner = FrameCreate(Root(), 0, 92, CategoryOwnerProc, 0, nullptr);
        FrameRegisterBroadcast(owner, STORE_MSG_GET_CATEGORY);
        m_pane = FrameCreate(Root(), 0, 3, StoreProductListProc, 0, nullptr);
        FrameSetRect(m_pane, {0, 66}, {290, 600});
        FrameLayoutPass();
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DestroyRoot();
        StoreFileCacheClear();
        StoreFixture::TearDown();
    }
    static void Render(float seconds) {
        FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
        FrameLayoutPass();
    }
    FrameId View() const { return FrameGetChild(m_pane, 0); }
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    std::u16string Caption() const {
        FrameId header = 0;
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_HEADER, 0, (uintptr_t)&header);
        TArray<char16_t> coded;
        FrameSendMessage(FrameGetChild(header, 0), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static std::u16string Text(u32 id) { return TextEncodeId(id); }
    FrameVec2 ViewAt() const {
        FrameVec2 at{}, size{}, parent{};
        u32 anchors = 0;
        FrameGetMetrics(View(), &at, &size, &parent, &anchors);
        return at;
    }
    float ViewTop() const { return ViewAt().y; }

    GmUiProcs m_gm{};
    FrameId m_pane = 0;
};

TEST_F(StoreProductListTest, ACategorySlidesInFromAboveUnderItsCaption) {
    const float rootHeight = FrameGetRootSize().y;
    ASSERT_GT(rootHeight, 0);
    EXPECT_EQ(Caption(), u"") << "nothing named before the first frame";
    Render(0.016f);  // out of sight from the start: refilled at once
    EXPECT_EQ(Caption(), Text(32943));
    ASSERT_TRUE(List());
    EXPECT_TRUE(CtlFrameListIsEmpty(List())) << "no product is listed";
    EXPECT_NEAR(ViewTop(), -rootHeight, rootHeight * 0.2f);
    for (int i = 0; i < 120; ++i)
        Render(1 / 60.0f);
    EXPECT_NEAR(ViewTop(), 0, 1) << "at rest in place after two seconds";
    EXPECT_EQ(ViewAt().x, 10);

    // The category shown already: the list stays.
    FrameBroadcast(STORE_MSG_CATEGORY_SHOWN, 0, 0);
    Render(1 / 60.0f);
    EXPECT_NEAR(ViewTop(), 0, 1);

    // Another: up and out with the old caption, refilled out of sight, back in with the new one.
    FrameBroadcast(STORE_MSG_CATEGORY_SHOWN, 1, 0);
    Render(1 / 60.0f);
    EXPECT_LT(ViewTop(), 0);
    EXPECT_EQ(Caption(), Text(32943)) << "not refilled while still in sight";
    float highest = 0;
    for (int i = 0; i < 120 && Caption() != Text(32944); ++i) {
        Render(1 / 60.0f);
        highest = std::min(highest, ViewTop());
    }
    EXPECT_EQ(Caption(), Text(32944));
    EXPECT_LT(highest, -0.98f * rootHeight) << "refilled only once out of sight";
    EXPECT_TRUE(CtlFrameListIsEmpty(List()));
    for (int i = 0; i < 120; ++i)
        Render(1 / 60.0f);
    EXPECT_NEAR(ViewTop(), 0, 1);
}

// Cart changes refill in place: the list does not move.
TEST_F(StoreProductListTest, CartChangesRefillInPlace) {
    for (int i = 0; i < 150; ++i)
        Render(1 / 60.0f);
    const float top = ViewTop();
    for (u32 msg : {STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_REMOVED, STORE_MSG_CART_RELOCALISED}) {
        FrameBroadcast(msg, 5, 0);
        Render(1 / 60.0f);
        EXPECT_NEAR(ViewTop(), top, 1) << std::hex << msg;
        EXPECT_EQ(Caption(), Text(32943));
    }
}

}  // namespace
}  // namespace StoreTests
