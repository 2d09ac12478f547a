// The item image: the stack digits (a server's count past four digits shows 9999 instead of
// making a digit above 9), the key labels' cells, the background and overlay cells of the
// display flags, the rarity tints, and the control's item and count on the real frame system.
#include <gtest/gtest.h>

#include <vector>

#include "Kx/Const/ConstItem.h"
#include "Kx/Ui/Game/Controls/GmCtlItemImage.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmCtlItemImageTestNs {

TEST(GmCtlItemImageRules, StackDigits) {
    struct Case {
        u32 count;
        std::vector<u32> digits;
    } cases[] = {
        {0, {}},           {1, {}},           {2, {2}},          {7, {7}},       {10, {1, 0}},
        {99, {9, 9}},      {250, {2, 5, 0}},  {1000, {1, 0, 0, 0}}, {9999, {9, 9, 9, 9}},
        {10000, {9, 9, 9, 9}}, {100000, {9, 9, 9, 9}}, {0xFFFFFFFFu, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        u32 digits[4] = {};
        const u32 n = GmCtlItemImageDigits(c.count, digits);
        EXPECT_EQ(std::vector<u32>(digits, digits + n), c.digits) << c.count;
    }
}

TEST(GmCtlItemImageRules, KeyLabelCells) {
    struct Case {
        u32 code;
        i32 cell;
    } cases[] = {
        {0x31, 0}, {0x39, 8}, {0x30, 9}, {0x5F, 9}, {0x60, 0}, {0x68, 8}, {0x20, 10}, {0x2B, 21},
        {0, -1},   {0x2C, -1}, {0x3A, -1}, {0x69, -1}, {0x41, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmCtlItemImageKeyCell(c.code), c.cell) << std::hex << c.code;
}

TEST(GmCtlItemImageRules, CellsOfTheFlags) {
    struct Case {
        u32 flags, background, overlay;
    } cases[] = {
        {0, 0, 0},          {0x4, 3, 3},      {0x1000, 2, 0},    {0x1004, 2, 3},
        {0x8, 0, 2},        {0x808, 0, 2},    {0x800, 0, 1},     {0x80C, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GmCtlItemImageBackgroundCell(c.flags), c.background) << std::hex << c.flags;
        EXPECT_EQ(GmCtlItemImageOverlayCell(c.flags), c.overlay) << std::hex << c.flags;
    }
}

TEST(GmCtlItemImageRules, RarityTints) {
    struct Case {
        u32 flags, tint;
    } cases[] = {
        {0, 0xFFFFFFFF},         {0x10, 0xFF00FF00},       {0x10000010, 0xFFED1C24}, {0x10000000, 0xFFFFFFFF},
        {0x400000, 0xFFAF78FF},  {0x420000, 0xFFAF78FF},   {0x20000, 0xFFFFD232},    {0x420010, 0xFF00FF00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmCtlItemImageRarityTint(c.flags), c.tint) << std::hex << c.flags;
}

class GmCtlItemImageTest : public UiWindowFixture {};

// The item and count it answers: the override while set, the item client's count otherwise (an
// item the client does not know counts 0); PvP items and unlocks past their tables show empty.
TEST_F(GmCtlItemImageTest, ItemAndCount) {
    const GmCtlItemImageCreate create{GM_CTL_ITEM_IMAGE_COUNT, 0, 0, GM_CTL_ITEM_KIND_NONE};
    const FrameId image = FrameCreate(Root(), 0, 1, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
    u32 out = 1;
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, (uintptr_t)&out, 0);
    EXPECT_EQ(out, 0u);
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, (uintptr_t)&out, 0);
    EXPECT_EQ(out, 0u);
    const uintptr_t item[3] = {0, 5, GM_CTL_ITEM_KIND_ITEM};
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)item, 0);
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, (uintptr_t)&out, 0);
    EXPECT_EQ(out, 5u);
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 7, 0);
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, (uintptr_t)&out, 0);
    EXPECT_EQ(out, 7u);
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 0xFFFFFFFF, 0);
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, (uintptr_t)&out, 0);
    EXPECT_EQ(out, 0u);
    for (const uintptr_t kind : {(uintptr_t)GM_CTL_ITEM_KIND_PVP, (uintptr_t)GM_CTL_ITEM_KIND_UNLOCK, (uintptr_t)7}) {
        const uintptr_t past[3] = {0, ITEM_PVP_UNLOCK_COUNT + 1, kind};
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)past, 0);
        FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, (uintptr_t)&out, 0);
        EXPECT_EQ(out, 0u) << kind;
    }
    // An item whose icon file is not in the archive shows the loading picture (child 0) until
    // the item changes; no item, none.
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)item, 0);
    EXPECT_TRUE(FrameGetChild(image, 0));
    const uintptr_t empty[3] = {0, 0, GM_CTL_ITEM_KIND_ITEM};
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)empty, 0);
    EXPECT_FALSE(FrameGetChild(image, 0));
    // Drawn with every piece asked for, over an item the client does not know: nothing fails.
    const GmCtlItemImageCreate all{0x1FFF & ~0x3u, 0, 5, GM_CTL_ITEM_KIND_ITEM};
    const FrameId full = FrameCreate(Root(), 0, 2, GmCtlItemImageProc, (uintptr_t)&all, nullptr);
    FrameSendMessage(full, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, 0x31, 0);
    FrameSetRect(full, FrameVec2{10, 10}, FrameVec2{39, 48});
    FrameLayoutPass();
    FrameSendMessage(full, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, (uintptr_t)&out, 0);
    EXPECT_EQ(out, 5u);
}

}  // namespace GmCtlItemImageTestNs
