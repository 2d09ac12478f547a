// The store's product tiles and featured lists: a click selects the product and shows its
// category, only the selected product's tile is highlighted (compact tiles never), the category
// list's order by rank, the short list's slots by store option, and empty lists while no product
// is listed.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"

namespace StoreTests {
namespace {

// Sends mouse messages and broadcasts straight to tile frames, then judges a tile by what a
// recorder frame logged and by which child frames the tile has. The recorder sits under the root
// beside the tiles' parent and is registered for the two messages a click raises, so no store
// window is needed. The log is a function-local static that outlives a test, so SetUp empties it
// before a tile exists. The remaining tests read a sorted frame list item by item, or check the
// featured slots and lists by option and kind.
std::vector<Heard>& TileHeard() {
    static std::vector<Heard> heard;
    return heard;
}

// Logs only the message id and wparam cut to 32 bits. The third word is a fixed 0, so expected
// lists must hold 0 there too.
i32 TileRecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_MSG_SHOW_CATEGORY || hdr.msgId == STORE_MSG_PRODUCT_SELECTED) {
        TileHeard().push_back({hdr.msgId, (u32)wparam, 0});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class StoreProductTileTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        TileHeard().clear();
        m_gm.uiSoundPlay = [](u32) {};
        GmSetUiProcs(&m_gm);
        m_parent = FrameCreate(Root(), 0, 1, FrameDefProc, 0, nullptr);
        m_tileRecorder = FrameCreate(Root(), 0, 91, TileRecorderProc, 0, nullptr);
        FrameRegisterBroadcast(m_tileRecorder, STORE_MSG_SHOW_CATEGORY);
        FrameRegisterBroadcast(m_tileRecorder, STORE_MSG_PRODUCT_SELECTED);
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        // The frames go before the picture cache, so no tile is left when the cache is emptied.
        DestroyRoot();
        StoreFileCacheClear();  // the tiles asked for their pictures
        StoreFixture::TearDown();
    }
    // The tile gets the address of this by-value parameter, which lives only until the return, so
    // the product has to be read while the frame is created. Tests holding several tiles at once
    // give each its own id.
    FrameId Tile(u32 product, u32 style = 0, u32 id = 2) {
        return FrameCreate(m_parent, style, id, StoreProductTileProc, (uintptr_t)&product, nullptr);
    }
    // The highlight is judged by whether the child exists, not by whether it is visible.
    static bool Highlighted(FrameId tile) { return FrameGetChild(tile, STORE_TILE_CHILD_HIGHLIGHT) != 0; }

    GmUiProcs m_gm{};
    FrameId m_parent = 0, m_tileRecorder = 0;
};

TEST_F(StoreProductTileTest, AClickSelectsTheProductAndShowsItsCategory) {
    const u32 product = 61;
    const ConstStoreProduct* record = ConstStoreGet(product);
    ASSERT_TRUE(record);
    const FrameId tile = Tile(product);
    const FrameMouseMsg right{1, 0, 1, 1, 1, 0, 0}, left{0, 0, 1, 1, 1, 0, 0};
    // The two messages differ only in their first field, 1 for right and 0 for left. The right
    // press goes first, while the log is still empty, so an entry it caused could not be mistaken
    // for the left one's.
    FrameMsgSend(FrameFromId(tile), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&right, 0);
    EXPECT_TRUE(TileHeard().empty());
    FrameMsgSend(FrameFromId(tile), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&left, 0);
    // Comparing whole vectors fixes the order as well: the category comes before the product, and
    // nothing else is logged.
    EXPECT_EQ(TileHeard(), (std::vector<Heard>{{STORE_MSG_SHOW_CATEGORY, record->category, 0},
                                               {STORE_MSG_PRODUCT_SELECTED, product, 0}}));
    u32 answered = 0;
    FrameSendMessage(tile, STORE_TILE_MSG_GET_PRODUCT, (uintptr_t)&answered, 0);
    EXPECT_EQ(answered, product);
}

TEST_F(StoreProductTileTest, OnlyTheSelectedProductsTileIsHighlighted) {
    // b and compact share product 7, so after the last broadcast only the style can account for
    // their difference.
    const FrameId a = Tile(5, 0, 2), b = Tile(7, 0, 3), compact = Tile(7, STORE_TILE_STYLE_COMPACT, 4);
    EXPECT_TRUE(FrameGetChild(a, STORE_TILE_CHILD_ICON));
    EXPECT_FALSE(FrameGetChild(compact, STORE_TILE_CHILD_ICON));
    EXPECT_FALSE(Highlighted(a) || Highlighted(b) || Highlighted(compact));
    FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, 5, 0);
    EXPECT_TRUE(Highlighted(a));
    EXPECT_FALSE(Highlighted(b));
    FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, 5, 0);
    EXPECT_TRUE(Highlighted(a)) << "selected again: still one highlight";
    FrameSendMessage(b, STORE_TILE_MSG_HIGHLIGHT, 7, 0);
    FrameBroadcast(STORE_MSG_PRODUCT_SELECTED, 7, 0);
    EXPECT_FALSE(Highlighted(a));
    EXPECT_TRUE(Highlighted(b));
    EXPECT_FALSE(Highlighted(compact)) << "compact tiles never show it";
}

// The list's order: rank first (18 has rank 0, 63 rank 1, 0 rank 2, 20 rank 99).
TEST_F(StoreProductTileTest, TheCategoryListSortsByRank) {
    const FrameId list = FrameCreate(m_parent, 0, 5, CtlFrameListProc, 0, nullptr);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (uintptr_t)&StoreProductListSort, 0);
    // Added as 20, 0, 18, 63, which is not the expected order, so a list left unsorted fails. The
    // product serves as the item code, which is what the walk below reads back.
    for (u32 product : {20u, 0u, 18u, 63u}) {
        u32 p = product;
        CtlFrameListAddItem(list, 0, product, StoreProductTileProc, (uintptr_t)&p);
    }
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SORT, 0, 0);
    std::vector<u32> order;
    FrameId item = 0;
    u32 code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    // The walk ends on a zero frame id, not on a zero code, because product 0 is a valid code
    // here. The bound of 10 stops a walk that would never end.
    while (item && order.size() < 10) {
        order.push_back(code);
        const u32 sibling = code;
        // Cleared before each query, so one that finds no further item leaves 0 and ends the loop:
        // 18, 63, 0, 20, then nothing.
        item = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, sibling, &item, &code);
    }
    EXPECT_EQ(order, (std::vector<u32>{18, 63, 0, 20}));
}

TEST_F(StoreProductTileTest, TheShortListsSlotsFollowTheFirstOptionSet) {
    // The combined rows pin the precedence, which does not follow the size of the bit: 0x10000
    // yields to both 0x800 and 0x4000. 0x8000 with 0x20000 gives the same slots as no option.
    struct Case {
        u32 options;
        std::vector<u32> slots;
    } cases[] = {
        {0, {61, 58, 49, 87, 89, 19}},
        {0x800, {87, 49, 50, 51, 52, 53}},
        {0x1000, {70, 79, 98, 100, 100, 100}},
        {0x2000, {19, 61, 87, 89, 58, 49}},
        {0x4000, {59, 58, 87, 89, 61, 19}},
        {0x10000, {19, 87, 88, 89, 61, 58}},
        {0x800 | 0x10000, {87, 49, 50, 51, 52, 53}},
        {0x4000 | 0x10000, {59, 58, 87, 89, 61, 19}},
        {0x8000 | 0x20000, {61, 58, 49, 87, 89, 19}},
    };
    for (const Case& c : cases) {
        const u32* slots = StoreFeaturedSlots(c.options);
        // Six entries are read through a bare pointer, so each row returned must hold at least
        // six.
        EXPECT_EQ(std::vector<u32>(slots, slots + 6), c.slots) << std::hex << c.options;
    }
}

// No product is listed: both featured lists stay empty whatever the options.
TEST_F(StoreProductTileTest, UnlistedProductsLeaveTheFeaturedListsEmpty) {
    for (u32 kind : {0u, 1u}) {
        const FrameId list = FrameCreate(m_parent, 0, 6 + kind, CtlFrameListProc, 0, nullptr);
        StoreFeaturedListFill(list, kind);
        EXPECT_TRUE(CtlFrameListIsEmpty(list)) << kind;
    }
}

}  // namespace
}  // namespace StoreTests
