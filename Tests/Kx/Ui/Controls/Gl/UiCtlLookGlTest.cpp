// The game's controls as the player sees them: drawn by the real back end in an offscreen
// window of 1,024 x 768 on Mesa, with their art as the content builder draws it, and compared
// with the reference picture kept beside this file (Golden/UiCtlLook.png): every channel within
// 8 on at least 99.5% of the pixels. The picture holds a titled dialog that can be resized both
// ways, with its title and key text, its close button and grip, holding the buttons in each of
// their faces and the check boxes in each state, and a tinted dialog without a title holding a
// drop list closed, one disabled and one open, and the two scroll bars; edit boxes: one with a
// text, one with the keyboard focus and the input method's indicator; a slider, and pages with
// two tabs, the second selected, over a wide divider. THV_UPDATE_GOLDEN=1
// writes the reference again (look at it before it is kept).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbShellArt.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;

class UiCtlLookGlTest : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
            m_archive.Put(f.fileId, CbShellArt(f.fileId));
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FramePassSetDevice(m_device);
        InputFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        PrefTest::Reload();  // the dialog reads the preference that keeps windows open by key
    }
    void TearDown() override {
        EvtSetImeStatus(EvtImeStatus{0, 0, 0});
        InputFixture::TearDown();
        PrefUnload();
        FrameShutdown();
        FrameFlushArtCache();
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }
    GoldenImage::Rgb Frame() { return TestSupport::InterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR); }
    GoldenImage::Rgb SettledFrame() { return TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR); }
    FrameId Button(FrameId parent, u32 style, float x, float y, const char16_t* caption) {
        const FrameId b = FrameCreate(parent, style, m_next++, UiCtlBtnProc, 0, nullptr);
        FrameSendMessage(b, CTL_BTN_MSG_SET_LITERAL_TEXT, reinterpret_cast<uintptr_t>(caption), 0);
        FrameSetRect(b, {x, y}, {128, 28});
        return b;
    }
    FrameId DropList(FrameId parent, float x, float y) {
        const FrameId f = FrameCreate(parent, 0, m_next++, UiCtlDropListProc, 0, nullptr);
        FrameSetRect(f, {x, y}, {220, 24});
        for (const char16_t* text : {u"Rye", u"Oats", u"Barley", u"Millet"})
            CtlDropListAddItem(f, CtlTest::CachedText(text, m_textId++), 0);
        CtlDropListSetSelection(f, 0);
        return f;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    u32 m_next = 1;
    TextId m_textId = 7000;
};

TEST_F(UiCtlLookGlTest, DialogsButtonsAndDropListsMatchTheirReference) {
    // The titled dialog, resizable both ways, with a close button: "Controls  [F1]".
    const FrameId titled = FrameCreate(root, 0, m_next++, FrameDefProc, 0, nullptr);
    FrameAddClass(titled, UiCtlDlgProc,
                  UI_CTL_DLG_CLOSE | UI_CTL_DLG_TITLE | UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT);
    FrameSetRect(titled, {40, 320}, {480, 400});
    FrameSetTitle(titled, CtlTest::CachedText(u"Controls", m_textId++));
    FrameSetHotkey(titled, CtlTest::CachedText(u"F1", m_textId++));
    // Faces: plain, default, disabled; checked, default and checked, pressed under the pointer.
    const u32 face = UI_CTL_BTN_STYLE_FACE, toggle = face | CTL_BTN_STYLE_CHECKBOX;
    Button(titled, face, 30, 300, u"Plain");
    Button(titled, face | CTL_BTN_STYLE_DEFAULT, 170, 300, u"Default");
    FrameEnable(Button(titled, face, 310, 300, u"Disabled"), false);
    FrameSendMessage(Button(titled, toggle, 30, 250, u"Checked"), CTL_BTN_MSG_SET_CHECKED, 1, 0);
    FrameSendMessage(Button(titled, toggle | CTL_BTN_STYLE_DEFAULT, 170, 250, u"Default on"),
                     CTL_BTN_MSG_SET_CHECKED, 1, 0);
    const FrameId pressed = Button(titled, face, 310, 250, u"Pressed");
    // Tabs: normal, active, disabled.
    const FrameId tabs[] = {Button(titled, toggle, 30, 200, u"Tab"), Button(titled, toggle, 170, 200, u"Tab on"),
                            Button(titled, toggle, 310, 200, u"Tab off")};
    for (FrameId t : tabs)
        FrameSetClassFlags(t, UiCtlBtnProc, UI_CTL_BTN_CLASS_TAB, 0);
    FrameSendMessage(tabs[1], CTL_BTN_MSG_SET_CHECKED, 1, 0);
    FrameEnable(tabs[2], false);
    // Check boxes: clear, checked, disabled and checked, disabled and clear.
    struct Box {
        const char16_t* caption;
        bool checked, enabled;
        float x, y;
    } boxes[] = {{u"Clear", false, true, 30, 150},
                 {u"Checked", true, true, 170, 150},
                 {u"Off, checked", true, false, 30, 110},
                 {u"Off, clear", false, false, 170, 110}};
    for (const Box& b : boxes) {
        const FrameId box = Button(titled, CTL_BTN_STYLE_CHECKBOX, b.x, b.y, b.caption);
        FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED, b.checked, 0);
        FrameEnable(box, b.enabled);
    }

    // Edit boxes: one with a text; one with the keyboard focus, its caret, and the indicator of a
    // Chinese input method in a high conversion mode (image 7).
    const FrameId named = FrameCreate(titled, 0, m_next++, UiCtlEditProc, 0, nullptr);
    FrameSetRect(named, {310, 150}, {140, 26});
    CtlEditSetText(named, u"Rurik");
    const FrameId typing = FrameCreate(titled, CTL_EDIT_STYLE_ENABLE_IME, m_next++, UiCtlEditProc, 0, nullptr);
    FrameSetRect(typing, {310, 110}, {140, 26});
    CtlEditSetText(typing, u"Tova");
    FrameSetFocus(typing);
    const EvtImeStatus ime{0, 0x30000, UI_CTL_IME_LANG_CHT};
    EvtSetImeStatus(ime);
    FrameInputTest::Raw(EVENT_IME_STATUS, &ime, sizeof ime);

    // A slider at a third of its range; pages with two tabs, the second shown; a wide divider.
    const FrameId slider = FrameCreate(titled, 0, m_next++, UiCtlSliderProc, 0, nullptr);
    FrameSetRect(slider, {30, 60}, {190, 32});
    const CtlSliderRange sliderRange{0, 30};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&sliderRange), 0);
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, 10, 0);
    const FrameId pages = FrameCreate(titled, 0, m_next++, UiCtlPageProc, 0, nullptr);
    FrameSetRect(pages, {240, 10}, {210, 90});
    CtlPageAddPage(pages, CtlTest::CachedText(u"Items", m_textId++), 0, 0, FrameDefProc, 0);
    CtlPageAddPage(pages, CtlTest::CachedText(u"Skills", m_textId++), 0, 1, FrameDefProc, 0);
    FrameSendMessage(pages, CTLPAGE_MSG_SHOW_PAGE, 1, 0);
    const FrameId divider = FrameCreate(titled, UI_CTL_DIVIDER_STYLE_WIDE, m_next++, UiCtlDividerProc, 0, nullptr);
    FrameSetRect(divider, {40, 30}, {170, 12});

    // The tinted dialog without a title, with a close button: a drop list closed, one disabled
    // and one open.
    const FrameId tinted = FrameCreate(root, 0, m_next++, FrameDefProc, 0, nullptr);
    FrameAddClass(tinted, UiCtlDlgProc, UI_CTL_DLG_CLOSE | UI_CTL_DLG_TINTED);
    FrameSetRect(tinted, {560, 360}, {420, 360});
    DropList(tinted, 40, 290);
    FrameEnable(DropList(tinted, 40, 240), false);
    const FrameId open = DropList(tinted, 40, 190);
    CtlDropListSetSelection(open, 2);
    // Scroll bars, vertical and horizontal, a tenth of their range shown.
    for (const bool horizontal : {false, true}) {
        const FrameId bar = FrameCreate(tinted, horizontal ? (u32)CTL_SCROLL_STYLE_HORIZONTAL : 0u, m_next++, CtlScrollProc, 0,
                                        nullptr);
        FrameAddClass(bar, UiCtlScrollProc, 0);
        if (horizontal)
            FrameSetRect(bar, {40, 40}, {300, UI_CTL_SCROLL_ARROW});
        else
            FrameSetRect(bar, {360, 40}, {UI_CTL_SCROLL_ARROW, 270});
        const CtlScrollRange range{0, 100};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE, 10, 0);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, 30, 0);
    }

    Frame();
    // The pointer pressed on the pressed button: its face active and highlighted. (A press
    // outside an open list closes it: the list opens after.)
    const FrameRect p = FrameGetRect(pressed);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, (p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, 0);
    FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, (p.x0 + p.x1) / 2, (p.y0 + p.y1) / 2, 1);
    CtlDropListOpen(open);
    ASSERT_TRUE(CtlDropListIsOpen(open));
    const GoldenImage::Rgb shot = SettledFrame();
    FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 1000, 20, 0);

    const std::string failure = GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Controls/Gl/Golden/UiCtlLook.png",
                                                             TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(titled);
    FrameDestroy(tinted);
}

}  // namespace
