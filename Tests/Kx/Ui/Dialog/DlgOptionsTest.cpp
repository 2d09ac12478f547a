// The options window and its general page on the drawing frame system: which tabs it offers in
// and outside the game, the page it opens on and the customisation mode its page changes
// broadcast; the general page's boxes (inverted ones show the flag's negation), its language
// lists, its content filter by territory and its camera sliders.
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlSlider.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"

namespace {

std::vector<uintptr_t> s_modes;

i32 ListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_CUSTOMIZE_MODE)
        s_modes.push_back(wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class DlgOptionsTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        PrefTest::Reload();
        DlgOptionsResetLastPage();
        s_modes.clear();
        const FrameId listener = FrameCreate(root, 0, 900, ListenerProc, 0, u"listener");
        FrameRegisterBroadcast(listener, UI_MSG_CUSTOMIZE_MODE);
    }
    void TearDown() override {
        DrawFixture::TearDown();
        PrefUnload();
    }
    FrameId Open(u32 style) {
        const FrameId w = FrameCreate(root, style, 0, DlgOptionsProc, 0, u"Options");
        FrameSetPosition(w, {ANCHOR_LEFT | ANCHOR_BOTTOM, 100, 100, 600, 550});
        Pass();
        return w;
    }
    static FrameId Tabs(FrameId w) { return FrameGetChild(w, DLG_OPTIONS_CHILD_TABS); }
    static u32 Shown(FrameId w) {
        u32 page = 0xFFFFFFFFu;
        FrameSendMessage(Tabs(w), CTLPAGE_MSG_GET_SHOWN, 0, (uintptr_t)&page);
        return page;
    }
    // The general page on its own, as the window's scrolling view holds it.
    FrameId General() {
        const FrameId page = FrameCreate(root, 0, 1, DlgOptGeneralProc, 0, u"General");
        FrameSetPosition(page, {ANCHOR_LEFT | ANCHOR_BOTTOM, 0, 0, 400, 700});
        Pass();
        return page;
    }
    static bool Checked(FrameId page, u32 child) {
        u32 checked = 0;
        FrameSendMessage(FrameGetChild(page, child), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }
};

// Outside the game the keys and customise pages are there but disabled; the general, graphics
// and sound pages are offered, the general page is shown, and
// customisation is off.
TEST_F(DlgOptionsTest, OutsideTheGameTheGeneralAndSoundPagesAreOffered) {
    const FrameId w = Open(0x1020);
    const bool expected[DLG_OPTIONS_PAGES] = {true, true, true, false, false};
    for (u32 page = 0; page < DLG_OPTIONS_PAGES; ++page) {
        EXPECT_TRUE(CtlPageGetPageFrame(Tabs(w), page)) << page;
        EXPECT_EQ(CtlPageIsPageEnabled(Tabs(w), page), expected[page]) << page;
    }
    EXPECT_EQ(Shown(w), 0u);
    EXPECT_EQ(s_modes, (std::vector<uintptr_t>{0}));
    EXPECT_TRUE(FrameGetChild(w, DLG_OPTIONS_CHILD_VERSION));
}

// In the game the keys and customise pages are offered too; customisation is on exactly while
// the customise page is shown.
TEST_F(DlgOptionsTest, InTheGameTheKeysAndCustomisePagesAreOffered) {
    const FrameId w = Open(0x20);
    const bool expected[DLG_OPTIONS_PAGES] = {true, true, true, true, true};
    for (u32 page = 0; page < DLG_OPTIONS_PAGES; ++page)
        EXPECT_EQ(CtlPageIsPageEnabled(Tabs(w), page), expected[page]) << page;
    FrameSendMessage(Tabs(w), CTLPAGE_MSG_SHOW_PAGE, DLG_OPTIONS_PAGE_KEYS, 0);
    Pass();
    EXPECT_EQ(Shown(w), (u32)DLG_OPTIONS_PAGE_KEYS);
    EXPECT_TRUE(FrameGetChild(CtlPageGetPageFrame(Tabs(w), DLG_OPTIONS_PAGE_KEYS), DLG_KEY_CAPTURE));
    s_modes.clear();
    for (u32 page : {DLG_OPTIONS_PAGE_CUSTOMIZE, DLG_OPTIONS_PAGE_GENERAL}) {
        FrameSendMessage(FrameGetChild(Tabs(w), ~page), CTL_BTN_MSG_CLICK, 0, 0);  // the page's tab
        Pass();
    }
    EXPECT_EQ(s_modes, (std::vector<uintptr_t>{1, 0}));
    EXPECT_EQ(DlgOptionsGetLastPage(), (u32)DLG_OPTIONS_PAGE_GENERAL);
}

// The boxes show their flags, the inverted ones the negation; a click stores the flag the same way.
TEST_F(DlgOptionsTest, BoxesShowAndStoreTheirFlagsInvertedWhereSaid) {
    struct Case {
        u32 child, flag;
        bool inverted;
    } cases[] = {{7, 23, true}, {6, 21, true}, {22, 60, true}, {8, 22, false}, {16, 88, false}, {24, 69, false}};
    for (const Case& c : cases)
        PrefSetFlag(c.flag, 0);
    const FrameId page = General();
    for (const Case& c : cases) {
        EXPECT_EQ(Checked(page, c.child), c.inverted) << c.child;
        FrameSendMessage(FrameGetChild(page, c.child), CTL_BTN_MSG_CLICK, 0, 0);
        EXPECT_EQ(PrefGetFlag(c.flag), 1u) << c.child;  // checked or cleared, the box now shows the flag set
        FrameSendMessage(FrameGetChild(page, c.child), CTL_BTN_MSG_CLICK, 0, 0);
        EXPECT_EQ(PrefGetFlag(c.flag), 0u) << c.child;
    }
}

// The language lists are offered once every language's own name has arrived, whatever its
// length: this tree has no texts, so every name arrives empty.
TEST_F(DlgOptionsTest, LanguageListsAreOfferedWhenTheNativeNamesArriveEmpty) {
    const FrameId page = General();
    Pass();
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, DLG_OPT_GENERAL_LANGUAGES_LIST)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, DLG_OPT_GENERAL_AUDIO_LIST)));
}

// The content filter list is not offered in territories 5 and 6, where it shows the last entry.
TEST_F(DlgOptionsTest, FilterListFollowsTheLoginTerritory) {
    PrefSetLoginTerritoryProc(GcGetLoginTerritory);
    struct Case {
        u32 territory;
        bool offered;
        u32 shown;
    } cases[] = {{0, true, 1}, {2, true, 1}, {5, false, 2}, {6, false, 2}};
    for (const Case& c : cases) {
        GcSetLoginTerritory(c.territory);
        const FrameId page = General();
        const FrameId filter = FrameGetChild(page, DLG_OPT_GENERAL_FILTER_LIST);
        EXPECT_EQ(FrameIsEnabled(filter), c.offered) << c.territory;
        EXPECT_EQ(CtlDropListGetSelection(filter), c.shown) << c.territory;
        FrameDestroy(page);
        Pass();
    }
    GcSetLoginTerritory(0);
    PrefSetLoginTerritoryProc(nullptr);
}

// The audio list's first entry follows the text language: chosen while following it changes
// nothing; chosen after another language it sets the following flag and the audio language to
// the text language's.
TEST_F(DlgOptionsTest, TheFirstAudioEntryFollowsTheTextLanguage) {
    PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
    FrameId page = General();
    // The text language: the first the text list offers.
    u32 reason = 0;
    ASSERT_GT(CtlDropListGetCount(FrameGetChild(page, DLG_OPT_GENERAL_LANGUAGES_LIST)), 0u);
    ASSERT_TRUE(UiLanguageSet((i32)CtlDropListGetItemValue(FrameGetChild(page, DLG_OPT_GENERAL_LANGUAGES_LIST), 0),
                              UI_LANGUAGE_TEXT, &reason));
    FrameDestroy(page);
    Pass();
    page = General();
    const FrameId audio = FrameGetChild(page, DLG_OPT_GENERAL_AUDIO_LIST);
    ASSERT_EQ(CtlDropListGetItemValue(audio, 0), DLG_OPT_GENERAL_AUDIO_FOLLOW);
    EXPECT_EQ(CtlDropListGetSelection(audio), 0u);
    const i32 text = UiLanguageGet(UI_LANGUAGE_TEXT);
    // Another language than the text's, if the list offers one.
    u32 other = 0;
    for (u32 row = 1; row < CtlDropListGetCount(audio) && !other; ++row)
        if ((i32)CtlDropListGetItemValue(audio, row) != text)
            other = row;
    if (!other)
        GTEST_SKIP() << "this tree's languages offer no second audio language";
    const i32 before = UiLanguageGet(UI_LANGUAGE_AUDIO);
    CtlDropListSetSelection(audio, 0);
    FrameNotifyParent(audio, CTL_DROPLIST_NOTIFY_SELECTION, 0, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 1u);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), before) << "already following: nothing changes";

    const u32 chosen = CtlDropListGetItemValue(audio, other);
    CtlDropListSetSelection(audio, other);
    FrameNotifyParent(audio, CTL_DROPLIST_NOTIFY_SELECTION, other, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 0u);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), (i32)chosen);

    CtlDropListSetSelection(audio, 0);
    FrameNotifyParent(audio, CTL_DROPLIST_NOTIFY_SELECTION, 0, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 1u);
    EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), text);
}

std::vector<float> s_camera;

// The camera sliders store their values when let go and hand them to the camera: the field of
// view in degrees, the rotation speed in hundredths.
TEST_F(DlgOptionsTest, CameraSlidersSetTheCameraWhenReleased) {
    s_camera.clear();
    UiModuleProcs procs{};
    procs.cameraSetFov = [](float fov) { s_camera.push_back(fov); };
    procs.cameraSetRotationSpeed = [](float speed) { s_camera.push_back(speed); };
    UiSetModuleProcs(&procs);
    const FrameId page = General();
    FrameNotifyParent(FrameGetChild(page, DLG_OPT_GENERAL_FOV_SLIDER), CTL_SLIDER_NOTIFY_CHANGED, 90, 0);
    EXPECT_TRUE(s_camera.empty()) << "only on release";
    FrameNotifyParent(FrameGetChild(page, DLG_OPT_GENERAL_FOV_SLIDER), CTL_SLIDER_NOTIFY_RELEASED, 60, 0);
    FrameNotifyParent(FrameGetChild(page, DLG_OPT_GENERAL_ROTATE_SLIDER), CTL_SLIDER_NOTIFY_RELEASED, 150, 0);
    EXPECT_EQ(s_camera, (std::vector<float>{60.0f, 1.5f}));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 60u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED), 150u);
    UiSetModuleProcs(nullptr);
}

}  // namespace
