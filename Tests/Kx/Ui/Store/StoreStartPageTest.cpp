// The store's start page: the promotion tile's kind and the product it leads to by store option
// and account bit (two tables checked in different orders), the page's children and its two
// category rows, and the category headers that switch categories.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

TEST(StoreStartTables, TheTileKindAndItsProductByOption) {
    constexpr u32 NONE = STORE_PRODUCTS;
    struct Case {
        u32 options;
        bool accountBit;
        u32 kind, product;
    } cases[] = {
        {0, false, 12, NONE},
        {0x4, false, 1, NONE},            // the tile shows kind 1; pressing it does nothing
        {0x8, false, 4, 61},
        {0x8 | 0x20, false, 4, 73},       // the two tables' orders differ
        {0x20, false, 7, 73},
        {0x40, false, 8, 76},
        {0x40000, false, 20, 95},
        {0x100, false, 10, 17},
        {0x100 | 0x80, false, 10, 17},
        {0x100, true, 10, NONE},
        {0x100 | 0x80, true, 9, 79},
        {0x100 | 0x80000, true, 21, 98},
        {0x100 | 0x200, true, 10, 83},
        {0x100 | 0x400, true, 10, 87},
        {0x100 | 0x20000, true, 10, 92},
        {0x200, false, 11, 83},
        {0x400, false, 12, 87},
        {0x4000, false, 16, NONE},
        {0x8000, false, 17, NONE},
        {0x10000, false, 18, NONE},
        {0x20000, false, 19, 92},
        {0x4 | 0x8, false, 1, 61},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoreStartTileKind(c.options, c.accountBit), c.kind) << std::hex << c.options << " " << c.accountBit;
        EXPECT_EQ(StoreStartFeaturedProduct(c.options, c.accountBit), c.product)
            << std::hex << c.options << " " << c.accountBit;
    }
}

std::vector<Heard>& StartHeard() {
    static std::vector<Heard> heard;
    return heard;
}

i32 StartRecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_MSG_SHOW_CATEGORY || hdr.msgId == STORE_MSG_PRODUCT_SELECTED) {
        StartHeard().push_back({hdr.msgId, (u32)wparam, 0});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The cart the page reads its options from, answered as the store window answers.
CStoreCart* s_cart = nullptr;
i32 CartOwnerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_MSG_GET_CART && wparam) {
        *reinterpret_cast<CStoreCart**>(wparam) = s_cart;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class StoreStartPageTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        StartHeard().clear();
        s_cart = &m_cart;
        m_gm.uiSoundPlay = [](u32 file) { Clicks().push_back(file); };
        Clicks().clear();
        GmSetUiProcs(&m_gm);
        const FrameId owner = FrameCreate(Root(), 0, 92, CartOwnerProc, 0, nullptr);
        FrameRegisterBroadcast(owner, STORE_MSG_GET_CART);
        const FrameId recorder = FrameCreate(Root(), 0, 93, StartRecorderProc, 0, nullptr);
        FrameRegisterBroadcast(recorder, STORE_MSG_SHOW_CATEGORY);
        FrameRegisterBroadcast(recorder, STORE_MSG_PRODUCT_SELECTED);
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        DestroyRoot();
        StoreFileCacheClear();
        s_cart = nullptr;
        StoreFixture::TearDown();
    }
    static std::vector<u32>& Clicks() {
        static std::vector<u32> clicks;
        return clicks;
    }
    FrameId Page(u32 options) {
        m_cart.SetOptions(options);
        const FrameId page = FrameCreate(Root(), 0, 17, StoreStartPageProc, 0, nullptr);
        FrameSetRect(page, {0, 0}, {1024, 768});
        return page;
    }
    static FrameId Rows(FrameId page) {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(page, 2), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }

    CStoreCart m_cart;
    GmUiProcs m_gm{};
};

TEST_F(StoreStartPageTest, PressingTheTileOpensItsProduct) {
    const FrameId page = Page(0x8 | 0x20);
    ASSERT_TRUE(FrameGetChild(page, 0));
    EXPECT_TRUE(FrameGetChild(page, 1));
    EXPECT_TRUE(FrameGetChild(page, 4));
    const FrameMouseMsg left{0, 0, 1, 1, 1, 0, 0};
    FrameMsgSend(FrameFromId(FrameGetChild(page, 0)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&left, 0);
    const ConstStoreProduct* record = ConstStoreGet(73);
    ASSERT_TRUE(record);
    EXPECT_EQ(StartHeard(), (std::vector<Heard>{{STORE_MSG_SHOW_CATEGORY, record->category, 0},
                                                {STORE_MSG_PRODUCT_SELECTED, 73, 0}}));
}

// Top to bottom, as frames' y runs up: the heading, the strip across the width, the promotion
// tile centred at its picture's size, and the view down to the page's bottom.
TEST_F(StoreStartPageTest, TheChildrenStackDownFromThePagesTop) {
    const FrameId page = Page(0x8);
    FrameLayoutPass();
    const FrameRect heading = FrameGetRect(FrameGetChild(page, 4)), strip = FrameGetRect(FrameGetChild(page, 1)),
                    tile = FrameGetRect(FrameGetChild(page, 0)), view = FrameGetRect(FrameGetChild(page, 2));
    EXPECT_LE(heading.y1, 768.0f);
    EXPECT_GT(heading.y1, 768.0f - 40);
    EXPECT_NEAR(strip.y1, heading.y0, 0.5);
    EXPECT_EQ(strip.x0, 0.0f);
    EXPECT_EQ(strip.x1, 1024.0f);
    EXPECT_NEAR(tile.y1, strip.y0, 0.5);
    EXPECT_EQ(tile.y1 - tile.y0, 256.0f);
    EXPECT_EQ(tile.x1 - tile.x0, 1024.0f);
    EXPECT_NEAR(view.y1, tile.y0, 0.5);
    EXPECT_EQ(view.y0, 0.0f);
}

TEST_F(StoreStartPageTest, ATileLeadingNowhereDoesNothing) {
    const FrameId page = Page(0x4);
    const FrameMouseMsg left{0, 0, 1, 1, 1, 0, 0};
    FrameMsgSend(FrameFromId(FrameGetChild(page, 0)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&left, 0);
    EXPECT_TRUE(StartHeard().empty());
}

// Two rows, one a category, their featured lists empty while no product is listed; a press on a
// header or its link shows the category with a click.
TEST_F(StoreStartPageTest, EachCategoryRowSwitchesToItsCategory) {
    const FrameId page = Page(0);
    const FrameId rows = Rows(page);
    ASSERT_TRUE(rows);
    for (u32 category : {0u, 1u}) {
        SCOPED_TRACE(category);
        const FrameId row = CtlFrameListGetItemFrameId(rows, category);
        ASSERT_TRUE(row);
        EXPECT_TRUE(CtlFrameListIsEmpty(FrameGetChild(row, 1)));
        const FrameId header = FrameGetChild(row, 0);
        ASSERT_TRUE(header);
        StartHeard().clear();
        Clicks().clear();
        const FrameMouseMsg left{0, 0, 1, 1, 1, 0, 0};
        FrameMsgSend(FrameFromId(header), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&left, 0);
        FrameNotifyParent(FrameGetChild(header, 0), 7, 0, 0);  // the link used
        EXPECT_EQ(StartHeard(), (std::vector<Heard>{{STORE_MSG_SHOW_CATEGORY, category, 0},
                                                    {STORE_MSG_SHOW_CATEGORY, category, 0}}));
        EXPECT_EQ(Clicks().size(), 2u);
    }
    FrameLayoutPass();
}

}  // namespace
}  // namespace StoreTests
