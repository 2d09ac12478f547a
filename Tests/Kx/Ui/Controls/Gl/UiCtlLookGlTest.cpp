// The game's controls as the player sees them: drawn by the real back end in an offscreen
// window of 1,024 x 768 on Mesa, with their art as the content builder draws it, and compared
// with the reference picture kept beside this file (Golden/UiCtlLook.png): every channel within
// 8 on at least 99.5% of the pixels. The picture holds a titled dialog that can be resized both
// ways, with its title and key text, its close button and grip, holding the buttons in each of
// their faces and the check boxes in each state, and a tinted dialog without a title holding a
// drop list closed, one disabled and one open, and the two scroll bars; edit boxes: one with a
// text, one with the keyboard focus and the input method's indicator; a slider, and pages with
// two tabs, the second selected, over a wide divider. A second picture (Golden/UiCtlForm.png)
// holds a form of the smaller controls: a drop menu with its list open, a hint with its close
// box, group headers open and closed, bullets, stat lines, a titled panel, the district list
// open over the counts of the player's territory, and beside them again an edit box with the
// indicator, a slider, a scroll bar and tabs. THV_UPDATE_GOLDEN=1 writes the references again
// (look at them before they are kept).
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
#include "Engine/Controls/CtlText.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlBullet.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlHint.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Controls/UiCtlStat.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
// The tip box's faces and close button, the drop menu's list's background.
constexpr u32 TIP_ART[] = {144537, 144539, 144541};

// The form's drop menu fills its list as it opens: two entries, a disabled one, a separator and
// another.
i32 FormMenuHostProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
            const UiCtlDropMenuAdd rows[] = {{1, {nullptr, nullptr, 0, CtlTest::CachedText(u"Follow", 7901)}},
                                             {2, {nullptr, nullptr, 0, CtlTest::CachedText(u"Invite to party", 7902)}},
                                             {3, {nullptr, nullptr, 0, CtlTest::CachedText(u"Trade", 7903)}},
                                             {4, {nullptr, nullptr, 0, CtlTest::CachedText(u"Ignore", 7904)}}};
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&rows[0], 0);
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&rows[1], 0);
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY, (uintptr_t)&rows[2], 0);
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, 0, 0);
            FrameSendMessage(n.childFrameId, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&rows[3], 0);
        }
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A map of a region the district list shows in full (code 19 holds back its other entries).
u32 MapWithDistricts() {
    for (u32 m = 1; m < UI_DISTRICT_MISSION_NONE; ++m) {
        const u32 kind = UiMapGetRegionKind(m);
        if (kind != 19 && kind != 0)
            return m;
    }
    return 0;
}

// The look of the drop menu's button, a paint toggle as the action menus make it: the button's
// face (pressed while the list is open) with the drop list's arrow as its icon.
i32 FormMenuLookProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
        const FrameRect whole = UiCtlArtFrameRect(hdr.frameId);
        switch (paint.kind) {
            case UI_CTL_PAINT_TOGGLE_FACE_ACTIVE: UiCtlArtAdd(hdr.frameId, whole, UI_CTL_ART_BTN_FACE_ACTIVE, paint.value); break;
            case UI_CTL_PAINT_TOGGLE_FACE: UiCtlArtAdd(hdr.frameId, whole, UI_CTL_ART_BTN_FACE, paint.value); break;
            case UI_CTL_PAINT_TOGGLE_ICON_ACTIVE:
            case UI_CTL_PAINT_TOGGLE_ICON:
                UiCtlArtAddImage(hdr.frameId, {4, 4, whole.x1 - 4, whole.y1 - 4}, UI_CTL_ART_DROP_ARROW, paint.value,
                                 UI_CTL_ART_OP_DOUBLE);
                break;
            default: break;
        }
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiCtlLookGlTest : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
            m_archive.Put(f.fileId, CbShellArt(f.fileId));
        for (const u32 tipArt : TIP_ART)
            m_archive.Put(tipArt, CbShellArt(tipArt));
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

TEST_F(UiCtlLookGlTest, AFormOfTheSmallerControlsMatchesItsReference) {
    // The texts of the district list, the stat lines' numbers and the language names, from our
    // content's English string file.
    std::vector<u32> ids{UI_CTL_STAT_TEXT_NUMBER, UI_CTL_STAT_TEXT_NEGATIVE, 8};
    for (u32 id = 68155; id <= 68165; ++id)
        ids.push_back(id);
    for (u32 lang = 0; lang <= 10; ++lang)
        ids.push_back(LangGetTextId(lang));
    for (const u32 id : ids)
        if (const char16_t* text = CbStringFileText(nullptr, 0, id))
            CtlTest::CachedText(text, id);
    UiModuleProcs procs{};
    procs.mapGetRegionValue = [](u32) { return 0u; };
    procs.requestDistrictCounts = [](u32, u32, u32) {};
    UiSetModuleProcs(&procs);
    UiDistrictCountsCreate();
    GcSetLoginTerritory(2);

    const FrameId form = FrameCreate(root, 0, m_next++, FrameDefProc, 0, nullptr);
    FrameAddClass(form, UiCtlDlgProc, UI_CTL_DLG_CLOSE | UI_CTL_DLG_TITLE);
    FrameSetRect(form, {30, 24}, {964, 720});
    FrameSetTitle(form, CtlTest::CachedText(u"Form", m_textId++));

    // The drop menu: a button whose list hangs from it, in a frame that holds both.
    const FrameId host = FrameCreate(form, 0, m_next++, FormMenuHostProc, 0, nullptr);
    FrameSetRect(host, {30, 440}, {330, 200});
    const u32 icon = 0;
    const UiCtlDropMenuCreate menuCreate{UiCtlPaintToggleProc, (uintptr_t)&icon};
    const FrameId menu = FrameCreate(host, 0, 1, UiCtlDropMenuProc, (uintptr_t)&menuCreate, nullptr);
    FrameSetRect(menu, {0, 172}, {28, 28});
    FrameId button = 0;
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
    ASSERT_TRUE(button);
    FrameAddClass(button, FormMenuLookProc, 0);

    // A hint with its close box and a line of text.
    const FrameId hint = FrameCreate(form, 0, m_next++, FrameDefProc, 0, nullptr);
    FrameAddClass(hint, UiCtlHintProc, UI_CTL_HINT_CLOSE);
    FrameSetRect(hint, {30, 330}, {330, 90});
    const FrameId hintText = FrameCreate(hint, 0, 1, CtlTextProc, 0, nullptr);
    CtlTextSetLiteral(hintText, u"Press the map key to see where your party is.");
    FrameSetRect(hintText, {10, 12}, {300, 52});

    // Group headers, the first open, the second closed, and two bulleted lines under them.
    const FrameId open = FrameCreate(form, 0, m_next++, UiCtlGroupHeaderProc,
                                     (uintptr_t)CtlTest::CachedText(u"Friends online", m_textId++), nullptr);
    FrameSetRect(open, {30, 290}, {240, 20});
    FrameSendMessage(open, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, 1, 0);
    const FrameId closed = FrameCreate(form, 0, m_next++, UiCtlGroupHeaderProc,
                                       (uintptr_t)CtlTest::CachedText(u"Ignored", m_textId++), nullptr);
    FrameSetRect(closed, {30, 264}, {240, 20});
    struct Line {
        bool filled;
        const char16_t* text;
        float y;
    } lines[] = {{true, u"Reach the outpost", 236}, {false, u"Speak to the warden", 214}};
    for (const Line& l : lines) {
        const FrameId bullet = FrameCreate(form, 0, m_next++, UiCtlBulletProc, 0, nullptr);
        FrameSetRect(bullet, {40, l.y + 4}, {12, 10});
        FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_FILLED, l.filled, 0);
        const FrameId text = FrameCreate(form, 0, m_next++, CtlTextProc, 0, nullptr);
        CtlTextSetLiteral(text, l.text);
        FrameSetRect(text, {58, l.y}, {220, 18});
    }

    // Stat lines.
    struct Stat {
        const char16_t* name;
        i32 value;
        float y;
    } stats[] = {{u"Strength", 12, 170}, {u"Armor", 30, 142}};
    for (const Stat& st : stats) {
        const FrameId line = FrameCreate(form, 0, m_next++, UiCtlStatProc, 0, nullptr);
        FrameSetRect(line, {30, st.y}, {240, 24});
        FrameSendMessage(line, UI_CTL_STAT_MSG_SET_NAME, (uintptr_t)CtlTest::CachedText(st.name, m_textId++), 0);
        FrameSendMessage(line, UI_CTL_STAT_MSG_SET_NUMBER, (uintptr_t)st.value, 0);
    }

    // A titled panel.
    const FrameId panel = FrameCreate(form, 0, m_next++, FrameDefProc, 0, nullptr);
    FrameAddClass(panel, UiCtlTitledPanelProc, 0);
    FrameAddClass(panel, UiCtlPanelProc, 0);
    FrameSetRect(panel, {30, 14}, {330, 100});
    FrameSetTitle(panel, CtlTest::CachedText(u"Belt Pouch", m_textId++));

    // The district list of a player in territory 2 reading English, with the counts of three
    // districts of language 0: the list is opened below.
    const u32 map = MapWithDistricts();
    ASSERT_TRUE(map);
    UiDistrictCountsQuery(map, 2);
    GcDistrictRecord counts{};
    counts.p2 = map;
    counts.p3 = 2;
    counts.counts[0] = 3;
    UiDistrictCountsOnAnswer(&counts, sizeof counts);
    const FrameId district = FrameCreate(form, 0, m_next++, UiCtlDistrictProc, 0, nullptr);
    FrameSetRect(district, {420, 600}, {300, 24});
    const UiDistrictId current{map, 2, 0, 2};
    FrameSendMessage(district, UI_CTL_DISTRICT_MSG_SET, (uintptr_t)&current, 0);

    // Beside them: an edit box with the focus and the indicator of a Chinese input method in a
    // high conversion mode, a slider, a vertical scroll bar and pages with two tabs.
    const FrameId typing = FrameCreate(form, CTL_EDIT_STYLE_ENABLE_IME, m_next++, UiCtlEditProc, 0, nullptr);
    FrameSetRect(typing, {420, 330}, {220, 26});
    CtlEditSetText(typing, u"Tova");
    FrameSetFocus(typing);
    const EvtImeStatus ime{0, 0x30000, UI_CTL_IME_LANG_CHT};
    EvtSetImeStatus(ime);
    FrameInputTest::Raw(EVENT_IME_STATUS, &ime, sizeof ime);
    const FrameId slider = FrameCreate(form, 0, m_next++, UiCtlSliderProc, 0, nullptr);
    FrameSetRect(slider, {420, 270}, {220, 32});
    const CtlSliderRange sliderRange{0, 30};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&sliderRange), 0);
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, 20, 0);
    const FrameId bar = FrameCreate(form, 0, m_next++, CtlScrollProc, 0, nullptr);
    FrameAddClass(bar, UiCtlScrollProc, 0);
    FrameSetRect(bar, {880, 20}, {UI_CTL_SCROLL_ARROW, 330});
    const CtlScrollRange range{0, 100};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, reinterpret_cast<uintptr_t>(&range), 0);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE, 20, 0);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, 50, 0);
    const FrameId pages = FrameCreate(form, 0, m_next++, UiCtlPageProc, 0, nullptr);
    FrameSetRect(pages, {420, 20}, {420, 200});
    CtlPageAddPage(pages, CtlTest::CachedText(u"Party", m_textId++), 0, 0, FrameDefProc, 0);
    CtlPageAddPage(pages, CtlTest::CachedText(u"Guild", m_textId++), 0, 1, FrameDefProc, 0);
    FrameSendMessage(pages, CTLPAGE_MSG_SHOW_PAGE, 0, 0);

    Frame();
    // The district list open; then the menu's list, opened as its button tells it, which closes
    // the other (one list is open at a time).
    const FrameId list = FrameGetChild(district, UI_CTL_DISTRICT_CHILD_LIST);
    CtlDropListOpen(list);
    ASSERT_TRUE(CtlDropListIsOpen(list));
    const GoldenImage::Rgb districts = SettledFrame();
    FrameSendMessage(button, UI_CTL_PAINT_TOGGLE_MSG_SET_ACTIVE, 1, 0);
    FrameNotifyParent(button, UI_CTL_PAINT_TOGGLE_NOTIFY_ON, 0, 0);
    ASSERT_TRUE(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_ENTRIES));
    const GoldenImage::Rgb menuOpen = SettledFrame();

    for (const auto& [shot, path] : {std::pair{&districts, "Tests/Kx/Ui/Controls/Gl/Golden/UiCtlFormDistricts.png"},
                                     std::pair{&menuOpen, "Tests/Kx/Ui/Controls/Gl/Golden/UiCtlForm.png"}}) {
        const std::string failure = GoldenImage::CheckReference(*shot, path, TOLERANCE, SHARE);
        EXPECT_TRUE(failure.empty()) << failure;
    }
    FrameDestroy(form);
    UiDistrictCountsDestroy();
    GcSetLoginTerritory(0);
    UiSetModuleProcs(nullptr);
}

}  // namespace
