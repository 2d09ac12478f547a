// The download dialog's control kinds, the picture placement and the embedded pictures.
#include "Kx/Alert/DnDlg.h"
#include "Tests/Support/WindowFixture.h"

namespace DnDlgTests {

namespace {

// Paints the download dialog's controls into a real window and reads the pixels back. A painting
// test builds the dialog with a control list ended by nullptr, sends values by control id through
// DnDlgSetControlData, and calls OsWindowRepaint before it samples anything, since the checks read
// the window's bitmap and not the controls. The last painting test compares a digest of the whole
// window, and the placement test checks rectangle arithmetic alone.
class DnDlgTest : public WindowFixture {};

u32 U32(u32 v) {
    return v;
}

// Rows are packed at three bytes a pixel with no padding, so the offset is (y * width + x) * 3.
// There is no bounds check: x and y must lie inside the window.
const u8* PixelAt(const COsWindow* w, i32 x, i32 y) {
    u32 width = 0, height = 0;
    OsWindowGetSize(w, &width, &height);
    return OsWindowGetBits(w) + ((size_t)y * width + (size_t)x) * 3;
}

// The black box comes first in the list, so each repaint covers the previous case's fill. The last
// case depends on that, as its bar shrinks from 256 columns back to none.
TEST_F(DnDlgTest, BarAndProgressFill) {
    SdlTestSetFontsEnabled(false);
    CDnDlg dlg("bars", 256, 64, false);
    AlertDlgAddControls(&dlg, new CAlertCtlBox(0, {0, 0, 256, 64}, 0xff000000),
                        new CDnCtlBar(1, {0, 0, 256, 8}, 0xffffffff),
                        new CDnCtlProgress(2, {0, 16, 104, 40}, 0xffffffff, 0xffff0000),
                        (CAlertCtl*)nullptr);
    // The bar is 256 wide and full at 4096: 2048 gives 2048 * 256 / 4096 = 128, 9000 stops at 256,
    // and 1 rounds down to 0. The progress is 104 wide with a 2 pixel frame, which leaves 100
    // columns, one per percent: 50 ends at 2 + 50 = 52, and 150 stops at 102.
    struct Case {
        u32 bar, percent;
        i32 barRight;       // first column left black in the bar
        i32 progressRight;  // first column of the progress inside the frame left black
    } cases[] = {{2048, 0, 128, 2}, {4096, 150, 256, 102}, {9000, 100, 256, 102}, {1, 50, 0, 52}};
    for (const Case& k : cases) {
        const u32 bar = U32(k.bar), percent = U32(k.percent);
        DnDlgSetControlData(&dlg, 1, &bar, 4);
        DnDlgSetControlData(&dlg, 2, &percent, 4);
        OsWindowRepaint(&dlg);
        for (i32 x = 0; x < 256; ++x)
            ASSERT_EQ(PixelAt(&dlg, x, 4)[0], x < k.barRight ? 255 : 0) << k.bar << " at " << x;
        for (i32 x = 2; x < 102; ++x)
            ASSERT_EQ(PixelAt(&dlg, x, 28)[0], x < k.progressRight ? 255 : 0) << k.percent << " at " << x;
    }
}

TEST_F(DnDlgTest, GlintChoiceAndMissingId) {
    SdlTestSetFontsEnabled(false);
    CDnDlg dlg("glint", 64, 64, false);
    AlertDlgAddControls(&dlg, new CAlertCtlBox(0, {0, 0, 64, 64}, 0xff707070),
                        new CDnCtlGlint(5, {0, 0, 64, 64}, 0xffffffff, 0xff606060, 0xff909090),
                        new CDnCtlChoice(6, {0, 40, 64, 60}, 0xff464646, 0xffe0e0e0, 0, 0, "> choice"),
                        (CAlertCtl*)nullptr);
    // The box's 0x70 lies between the glint's 0x60 and 0x90, so it is a shade the glint may
    // brighten. Row 10 is also clear of the choice, which starts at row 40.
    OsWindowRepaint(&dlg);
    EXPECT_EQ(PixelAt(&dlg, 10, 10)[0], 0x70);  // no phase yet
    const u32 zero = 0;
    DnDlgSetControlData(&dlg, 5, &zero, 4);
    OsWindowRepaint(&dlg);
    EXPECT_EQ(PixelAt(&dlg, 10, 10)[0], 0x70);  // phase 0 draws nothing
    // The glint peaks where x + y = phase - 64, so 84 puts the peak on x + y = 20, the very pixel
    // sampled at (10, 10).
    const u32 phase = 84;
    DnDlgSetControlData(&dlg, 5, &phase, 4);
    OsWindowRepaint(&dlg);
    EXPECT_GT(PixelAt(&dlg, 10, 10)[0], 0x70);
    // The choice is the only tab stop: it has the focus, and takes the hot flag on hover.
    CAlertCtl* choice = dlg.m_controls[2];
    EXPECT_TRUE(choice->m_flags & CTL_FLAG_FOCUS);
    // Point (5, 45) is inside the choice's 0..64 by 40..60, and the events are drained before the
    // flag is read.
    SdlTestMouseMove(OsWindowGetHandle(&dlg), 5, 45);
    Drain();
    EXPECT_TRUE(choice->m_flags & CTL_FLAG_HOT);
    // An id that no control has ends the process instead of being ignored. The death check runs in
    // a child process, so this dialog lives on.
    EXPECT_DEATH(DnDlgSetControlData(&dlg, 99, &zero, 4), "");
}

// The picture is centred on the area, cut to the window's size and then pushed back inside it. In
// the fourth case 20 pixels centred on 95 would span 85..105, so they move to 80..100; in the
// last, a width of 200 is cut to 100 and the rows -3..5 move to 0..8.
TEST_F(DnDlgTest, CenterRect) {
    struct Case {
        SoftRect area;
        DnSize size, window;
        SoftRect want;
    } cases[] = {
        {{28, 50, 488, 186}, {512, 360}, {512, 360}, {0, 0, 512, 360}},
        {{28, 50, 488, 186}, {460, 136}, {512, 360}, {28, 50, 488, 186}},
        {{0, 0, 10, 10}, {4, 4}, {100, 100}, {3, 3, 7, 7}},
        {{90, 90, 100, 100}, {20, 20}, {100, 100}, {80, 80, 100, 100}},
        {{0, 0, 2, 2}, {200, 8}, {100, 100}, {0, 0, 100, 8}},
    };
    for (const Case& k : cases) {
        const SoftRect r = DnCenterRect(k.area, k.size, k.window);
        EXPECT_EQ(r.left, k.want.left);
        EXPECT_EQ(r.top, k.want.top);
        EXPECT_EQ(r.right, k.want.right);
        EXPECT_EQ(r.bottom, k.want.bottom);
    }
}

TEST_F(DnDlgTest, EveryControlKindScreen) {
    SdlTestSetFontsEnabled(false);
    const SoftPicture* logo = DnGetLogoPicture();
    // The placement below passes 512 x 360 as a literal, so a logo of another size has to stop the
    // test here.
    ASSERT_EQ(logo->width, 512u);
    ASSERT_EQ(logo->height, 360u);
    CDnDlg dlg("kit", 512, 360, false);
    const u32 bar = 2048, phase = 200, progress = 150, progressZero = 0;
    // Later controls paint over earlier ones, so the order of this list is part of the expected
    // picture. Controls that receive data need ids of their own; the others share 0.
    AlertDlgAddControls(
        &dlg, new CDnCtlPattern(0, {0, 0, 512, 360}, 4, DN_STRIPES),
        new CDnCtlPicture(0, DnCenterRect({28, 50, 488, 186}, {512, 360}, {512, 360}), logo),
        new CDnCtlShade(0, {0, 200, 512, 284}, DnGetBandPicture()),
        new CDnCtlPicture(0, {40, 220, 56, 236}, DnGetFolderPicture()),
        new CDnCtlPicture(0, {432, 296, 512, 360}, DnGetCornerPicture()),
        new CDnCtlFrame(0, {20, 290, 200, 330}, 0xff464646), new CDnCtlBar(1, {80, 330, 404, 334}, 0xff464646),
        new CDnCtlProgress(2, {28, 254, 200, 278}, 0xff464646, 0xffe0e0e0),
        new CDnCtlProgress(3, {210, 254, 400, 278}, 0xff464646, 0xffe0e0e0),
        new CDnCtlGlint(4, {0, 0, 512, 200}, 0xffffffff, 0xff303030, 0xffa0a0a0),
        new CDnCtlChoice(5, {54, 288, 502, 312}, 0xff464646, 0xffe0e0e0, TEXT_FLAG_MEDIUM, 0, "> choice"),
        new CAlertCtlButton(6, {400, 308, 484, 332}, 0xffd4d0c8, 0xff000000, CTL_FLAG_DEFAULT, "OK"),
        new CAlertCtlText(0, {28, 234, 484, 254}, 0xffe0e0e0, TEXT_FLAG_BOLD, "text"), (CAlertCtl*)nullptr);
    DnDlgSetControlData(&dlg, 1, &bar, 4);
    DnDlgSetControlData(&dlg, 2, &progress, 4);
    DnDlgSetControlData(&dlg, 3, &progressZero, 4);
    DnDlgSetControlData(&dlg, 4, &phase, 4);
    OsWindowRepaint(&dlg);
    const std::string want = "15708a9a1295818d8364b78640bfd345cf8bc841b72c670475fe87af7a1d5135";
    // One digest covers every pixel, so a change to any control's drawing, place or order fails
    // here and calls for a new expected value.
    EXPECT_EQ(Digest(&dlg, "DnKit", want), want);
}

}  // namespace

}  // namespace DnDlgTests
