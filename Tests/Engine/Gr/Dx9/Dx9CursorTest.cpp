// The device window's cursor (command 4): a colour cursor of the window layer built from a
// cursor texture, transparent where the texture's alpha is below 128; refused without a
// hardware device and for textures larger than 32 x 32; shown again on mouse moves and let go
// with the window.
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9CursorTests {

namespace {

using namespace Dx9Test;

constexpr u32 CURSOR_ID = 40, BIG_ID = 41, SMALL_ID = 42;

// A texture of one colour whose texel i has alpha alphas[i % alphas.size()].
FakeTexture Texture(u32 side, u32 rgb, const std::vector<u32>& alphas) {
    FakeTexture t;
    t.width = t.height = side;
    t.formats = {GR_FORMAT_ARGB8888};
    std::vector<u32> px(side * side);
    for (u32 i = 0; i < px.size(); ++i)
        px[i] = alphas[i % alphas.size()] << 24 | rgb;
    t.pixels = {px};
    return t;
}

class Dx9CursorTest : public Dx9Fixture {
protected:
    void SetUp() override {
        Dx9Fixture::SetUp();
        ASSERT_EQ(CreateContext(0), DDI_OK);
        context = Dx9DdiGetContext(0);
        ASSERT_EQ(Entry(0, Rec(DDI_CMD_UPDATE).W(GR_PENDING_ALL)), DDI_OK);
        ASSERT_TRUE(context->info.devCaps & DX9_CAP_HARDWARE_DEVICE);
        // Alphas 0, 127, 128, 255 in turn.
        Data().textures[CURSOR_ID] = Texture(32, 0x123456, {0, 127, 128, 255});
        Data().textures[BIG_ID] = Texture(64, 0xFF0000, {255});
        Data().textures[SMALL_ID] = Texture(16, 0x00FF00, {255});
    }
    void TearDown() override {
        EXPECT_EQ(DestroyContext(0), DDI_OK);
        Dx9Fixture::TearDown();
    }
    u32 SetCursor(u32 id, u32 hotX, u32 hotY) { return Entry(0, Rec(DDI_CMD_CURSOR).W(id).W(hotX).W(hotY)); }
    Dx9Context* context = nullptr;
};

TEST_F(Dx9CursorTest, TheCursorIsTheTextureWithItsAlphaAsAMask) {
    const FakeWindows& w = Windows();
    ASSERT_EQ(SetCursor(CURSOR_ID, 3, 5), DDI_OK);
    ASSERT_EQ(w.cursors.size(), 1u);
    EXPECT_EQ(w.cursors[0].hotX, 3);
    EXPECT_EQ(w.cursors[0].hotY, 5);
    const std::vector<u32>& px = w.cursors[0].pixels;
    ASSERT_EQ(px.size(), 32u * 32u);
    const u32 expected[4] = {0, 0, 0xFF123456, 0xFF123456};
    for (u32 i = 0; i < px.size(); ++i)
        ASSERT_EQ(px[i], expected[i % 4]) << i;
    EXPECT_EQ(w.shownCursor, 1u);
    // A mouse move over the window shows it again.
    const u32 sets = w.cursorSets;
    Dx9WndProc(context, OsInputRawMsg{context->devWindow, OSMSG_MOUSEMOVE, 0, 0, 0});
    EXPECT_EQ(w.cursorSets, sets + 1);
    EXPECT_EQ(w.shownCursor, 1u);
    // A smaller texture fills the top-left corner; the rest is transparent.
    ASSERT_EQ(SetCursor(SMALL_ID, 0, 0), DDI_OK);
    ASSERT_EQ(w.cursors.size(), 2u);
    EXPECT_EQ(w.cursors[1].pixels[0], 0xFF00FF00u);
    EXPECT_EQ(w.cursors[1].pixels[15 * 32 + 15], 0xFF00FF00u);
    EXPECT_EQ(w.cursors[1].pixels[16], 0u);
    EXPECT_EQ(w.cursors[1].pixels[16 * 32], 0u);
    EXPECT_EQ(w.liveCursors, 1u);
    // No texture: the pointer is hidden over the window.
    ASSERT_EQ(SetCursor(DX9_INVALID_ID, 0, 0), DDI_OK);
    EXPECT_EQ(w.shownCursor, 0u);
    EXPECT_EQ(w.liveCursors, 0u);
}

// A texture larger than the cursor's 32 x 32 texels is refused and the cursor shown stays;
// so is every cursor of an adapter that is no hardware device.
TEST_F(Dx9CursorTest, RefusedCursorsKeepTheOldOne) {
    const FakeWindows& w = Windows();
    ASSERT_EQ(SetCursor(CURSOR_ID, 1, 1), DDI_OK);
    EXPECT_EQ(SetCursor(BIG_ID, 0, 0), DDI_UNSUPPORTED);
    EXPECT_EQ(w.cursors.size(), 1u);
    EXPECT_EQ(w.shownCursor, 1u);
    EXPECT_EQ(context->cursorTexture, CURSOR_ID);
    context->info.devCaps &= ~DX9_CAP_HARDWARE_DEVICE;
    EXPECT_EQ(SetCursor(SMALL_ID, 0, 0), DDI_UNSUPPORTED);
    EXPECT_EQ(w.cursors.size(), 1u);
    EXPECT_EQ(w.shownCursor, 1u);
    // The window's end lets the cursor go.
    EXPECT_EQ(Entry(0, Rec(DDI_CMD_DESTROY_WINDOW)), DDI_OK);
    EXPECT_EQ(w.liveCursors, 0u);
    EXPECT_EQ(w.shownCursor, 0u);
}

}  // namespace

}  // namespace Dx9CursorTests
