// The start page's promotion tiles: the children each kind has (picture, texts, more button),
// the subtitle's colour, where the texts sit, and one notification with the kind for a click
// on the tile or its button.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Tests/Support/UiWindowFixture.h"

namespace StoreTests {
namespace {

struct PromoHeard {
    u32 notifyId;
    uintptr_t data;
    bool operator==(const PromoHeard&) const = default;
};
std::vector<PromoHeard>& PromoNotified() {
    static std::vector<PromoHeard> heard;
    return heard;
}

i32 PromoParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId >= FRAME_NOTIFY_EX)
            PromoNotified().push_back({n.notifyId, n.data});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class StorePromoTileTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        PromoNotified().clear();
        m_gm.uiSoundPlay = [](u32) {};
        GmSetUiProcs(&m_gm);
        m_parent = FrameCreate(Root(), 0, 1, PromoParentProc, 0, nullptr);
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    FrameId Tile(u32 kind) {
        const FrameId tile = FrameCreate(m_parent, 0, 3, StorePromoTileProc, (uintptr_t)&kind, nullptr);
        FrameSetRect(tile, {0, 0}, {1024, 256});
        return tile;
    }
    static u32 Colour(FrameId text) {
        u32 colour = 0;
        FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&colour);
        return colour;
    }

    GmUiProcs m_gm{};
    FrameId m_parent = 0;
};

TEST_F(StorePromoTileTest, EachKindHasItsChildren) {
    struct Case {
        u32 kind;
        bool texts, more;
        u32 subtitleColour;
    } cases[] = {
        {0, false, false, 0},          {1, true, false, 0xFFFFFFFF},  {2, true, true, 0xFFFFFFFF},
        {3, true, true, 0xFFFFFFFF},   {4, true, false, 0xFFFFFFFF},  {12, true, false, 0xFFFFFFFF},
        {13, true, false, 0xFFFFBA00}, {18, true, false, 0xFFFFBA00}, {19, true, false, 0xFFFFFFFF},
        {21, true, false, 0xFFFFFFFF}, {22, true, true, 0xFFFFFFFF},  {1000, true, true, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const FrameId tile = Tile(c.kind);
        for (u32 id : {STORE_PROMO_CHILD_PICTURE, STORE_PROMO_CHILD_CORNER_LEFT, STORE_PROMO_CHILD_CORNER_RIGHT})
            EXPECT_TRUE(FrameGetChild(tile, id)) << id;
        EXPECT_EQ(FrameGetChild(tile, STORE_PROMO_CHILD_TITLE) != 0, c.texts);
        EXPECT_EQ(FrameGetChild(tile, STORE_PROMO_CHILD_SUBTITLE) != 0, c.texts);
        EXPECT_EQ(FrameGetChild(tile, STORE_PROMO_CHILD_MORE) != 0, c.more);
        if (c.texts) {
            EXPECT_EQ(Colour(FrameGetChild(tile, STORE_PROMO_CHILD_TITLE)), 0xFFFFFFFFu);
            EXPECT_EQ(Colour(FrameGetChild(tile, STORE_PROMO_CHILD_SUBTITLE)), c.subtitleColour);
        }
        FrameDestroy(tile);
    }
}

// The subtitle sits in the kind's column with its bottom at v x H; the title above it; the
// button above the title, centred on the column.
TEST_F(StorePromoTileTest, TheTextsSitInTheKindsColumn) {
    struct Case {
        u32 kind;
        float left, right, v;
    } cases[] = {{1, 0.05f, 0.425f, 0.85f}, {2, 0.66667f, 0.95f, 0.6f}, {5, 0.625f, 0.975f, 0.37f},
                 {10, 0.41f, 1.16f, 0.45f}, {15, 0.575f, 0.975f, 0.47f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const FrameId tile = Tile(c.kind);
        FrameLayoutPass();
        const FrameRect sub = FrameGetRect(FrameGetChild(tile, STORE_PROMO_CHILD_SUBTITLE));
        const FrameRect title = FrameGetRect(FrameGetChild(tile, STORE_PROMO_CHILD_TITLE));
        EXPECT_NEAR(sub.x0, c.left * 1024, 0.5);
        EXPECT_NEAR(sub.x1, c.right * 1024, 0.5);
        // Frames' y runs up: the subtitle's bottom edge is v * 256 under the tile's top, the title
        // stands above it (less the 10 units of the gap) and the button above the title.
        EXPECT_NEAR(sub.y0, 256 - c.v * 256, 0.5);
        EXPECT_NEAR(title.x0, c.left * 1024, 0.5);
        EXPECT_GE(title.y0, sub.y1 - 10);
        if (const FrameId more = FrameGetChild(tile, STORE_PROMO_CHILD_MORE)) {
            const FrameRect r = FrameGetRect(more);
            EXPECT_NEAR((r.x0 + r.x1) / 2, (c.left + c.right) / 2 * 1024, 0.5);
            EXPECT_GE(r.y0, title.y1 - 0.5f);
            EXPECT_GE(r.x1 - r.x0, 120.0f);
        }
        FrameDestroy(tile);
    }
}

// The start page centres the tile at its own size: its picture's, 1,024 by 256 (before, the tile
// measured nothing and stood there without size, unseen and out of the mouse's reach).
TEST_F(StorePromoTileTest, ATileMeasuresAsItsPicture) {
    for (u32 kind : {0u, 3u, 4u, 22u}) {
        const FrameId tile = Tile(kind);
        const FrameVec2 size = FrameMeasure(tile, {1024, 0});
        EXPECT_EQ(size.x, 1024.0f) << kind;
        EXPECT_EQ(size.y, 256.0f) << kind;
        FrameDestroy(tile);
    }
}

TEST_F(StorePromoTileTest, AClickOnTheTileOrItsButtonRaisesTheKindOnce) {
    const FrameMouseMsg left{0, 0, 1, 1, 1, 0, 0}, right{1, 0, 1, 1, 1, 0, 0};
    const FrameId tile = Tile(2);
    FrameMsgSend(FrameFromId(tile), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&right, 0);
    EXPECT_TRUE(PromoNotified().empty());
    FrameMsgSend(FrameFromId(tile), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&left, 0);
    EXPECT_EQ(PromoNotified(), (std::vector<PromoHeard>{{STORE_PROMO_NOTIFY_CHOSEN, 2}}));
    // A press on the button reaches the tile as the button's mouse-down notification.
    PromoNotified().clear();
    const FrameId more = FrameGetChild(tile, STORE_PROMO_CHILD_MORE);
    ASSERT_TRUE(more);
    FrameMsgSend(FrameFromId(more), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&left, 0);
    FrameMsgNotify(FrameFromId(more), FRAME_NOTIFY_MOUSE_DOWN, (uintptr_t)&left, 0);
    EXPECT_EQ(PromoNotified(), (std::vector<PromoHeard>{{STORE_PROMO_NOTIFY_CHOSEN, 2}}));
}

}  // namespace
}  // namespace StoreTests
