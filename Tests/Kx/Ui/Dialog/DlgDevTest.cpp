// The developer dialogs: the text window's style description (effect bits by name, an unknown
// bit ending the list with a question mark) and the sound dialog's distance model, given to the
// sound system at each slider change with the distances it shows.
#include <string>
#include <vector>

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Ui/Dialog/DlgDev.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/SndDevRecorder.h"

namespace {

std::u16string U(const char* ascii) {
    std::u16string out;
    for (; *ascii; ++ascii)
        out.push_back((char16_t)*ascii);
    return out;
}

// Each line as the description's format writes it, for records made by hand.
TEST(DlgDevTextDescription, EffectsByNameAndUnknownBits) {
    struct Case {
        u32 index, font, effects;
        const char* style;
        const char* fontName;
        const char* effectsLine;
    } cases[] = {
        {0, 0, 0, "BODY", "BODY", "    * Effects: 0\n"},
        {1, 1, 0x201, "BODY_EMPHASIS", "BODY_EMPHASIS", "    * Effects: 0x201 (Bold, ?)\n"},
        {7, 3, 0x118, "HEADER_1", "HEADER_1", "    * Effects: 0x118 (Outline, Shadow, Underline)\n"},
        {11, 5, 0x1, "CINECAPTION", "CINECAPTION", "    * Effects: 0x1 (Bold)\n"},
        {14, 9, 0x400, "?", "?", "    * Effects: 0x400 (?)\n"},
    };
    for (const Case& c : cases) {
        ConstTxtStyle style{};
        style.index = c.index;
        style.font = c.font;
        style.flags = c.effects;
        style.red = 0xFF;
        style.green = 0x8;
        style.blue = 0;
        const std::string expected = std::string("    * Style: ") + c.style + " (" + std::to_string(c.index) +
                                     ")\n    * Font: " + c.fontName + " (" + std::to_string(c.font) + ")\n" +
                                     c.effectsLine + "    * Color (RGB): 0xFF80 (255, 8, 0)\n    * Height: 12.5\n\n";
        EXPECT_EQ(DlgDevTextDescribeStyle(c.index, style, 12.5f), U(expected.c_str())) << c.index;
    }
}

// The dialog frame reads the preferences (whether a window may close by key).
class DlgDevTextTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        PrefTest::Reload();
    }
    void TearDown() override {
        DrawFixture::TearDown();
        PrefUnload();
    }
};

// The window lists two lines for each of the 15 text styles and one for each of the 15 named
// colours, and stands in the game's dialog frame.
TEST_F(DlgDevTextTest, ListsEveryStyleAndColour) {
    const FrameId window = FrameCreate(root, 0, 17, DlgDevTextProc, 0, u"DevText");
    ASSERT_TRUE(window);
    FrameSetPosition(window, {ANCHOR_LEFT | ANCHOR_BOTTOM, 10, 10, 510, 610});
    Pass();
    EXPECT_TRUE(FrameHasClass(window, UiCtlDlgProc));
    FrameId list = 0;
    FrameSendMessage(FrameGetChild(window, 0), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
    ASSERT_TRUE(list);
    EXPECT_EQ(CtlTest::ListItems(list).size(), 45u);
    FrameDestroy(window);
    Pass();
}

class DlgDevSoundTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SndSetOutputDevices(&m_device, &m_device);
        SndSetDeviceKind(SND_KIND_DSOUND);
        SndInit(1);
    }
    void TearDown() override {
        DrawFixture::TearDown();
        SndShutdown();
        SndSetOutputDevices(nullptr, nullptr);
        SndSetDeviceKind(SND_KIND_AUTO);
    }
    std::u16string Shown(FrameId dlg, u32 child) {
        TArray<char16_t> text;
        FrameSendMessage(FrameGetChild(dlg, child), CTLTEXT_MSG_GET_DECODED, 0, (uintptr_t)&text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    // The slider's own notification of a new value.
    void Slide(FrameId dlg, u32 slider, i32 value) {
        FrameNotifyParent(FrameGetChild(dlg, slider), CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
    }
    TestSupport::SndDevRecorder m_device;
};

// Each distance slider sends the whole model: roll-off and the two factors in hundredths, the
// default distance in feet as units of 12; its value and the derived distances are shown.
TEST_F(DlgDevSoundTest, DistanceSlidersSetTheRolloffAndShowTheirDistances) {
    const FrameId dlg = FrameCreate(root, 0, 16, DlgDevSoundProc, 0, nullptr);
    ASSERT_TRUE(dlg);
    Pass();
    EXPECT_EQ(Shown(dlg, DLG_DEV_SOUND_FALLOFF + 1), u"1.50");
    EXPECT_EQ(Shown(dlg, DLG_DEV_SOUND_DEF_MIN), u"DefMinDist: 12.00'");  // 40 x 30%
    EXPECT_EQ(Shown(dlg, DLG_DEV_SOUND_DEF_MAX), u"DefMaxDist: 160.00'");  // 40 x 400%
    struct Step {
        u32 slider;
        i32 value;
        const char* call;
    } steps[] = {
        {DLG_DEV_SOUND_FALLOFF, 300, "Set3dSettings 3 0.3 4 480"},
        {DLG_DEV_SOUND_MIN_DIST, 50, "Set3dSettings 3 0.5 4 480"},
        {DLG_DEV_SOUND_MAX_DIST, 1000, "Set3dSettings 3 0.5 10 480"},
        {DLG_DEV_SOUND_DEF_DIST, 500, "Set3dSettings 3 0.5 10 6000"},
    };
    for (const Step& s : steps) {
        m_device.Clear();
        Slide(dlg, s.slider, s.value);
        EXPECT_EQ(m_device.CallsOf("Set3dSettings"), std::vector<std::string>{s.call}) << s.slider;
    }
    Pass();
    EXPECT_EQ(Shown(dlg, DLG_DEV_SOUND_FALLOFF + 1), u"3.00");
    EXPECT_EQ(Shown(dlg, DLG_DEV_SOUND_MIN_DIST + 1), u"50%");
    EXPECT_EQ(Shown(dlg, DLG_DEV_SOUND_DEF_DIST + 1), u"500'");
    EXPECT_EQ(Shown(dlg, DLG_DEV_SOUND_DEF_MIN), u"DefMinDist: 250.00'");
    EXPECT_EQ(Shown(dlg, DLG_DEV_SOUND_DEF_MAX), u"DefMaxDist: 5000.00'");
    // A category only shows its level.
    const u32 fires = DLG_DEV_SOUND_CATEGORY_FIRST + 3 * 1 + 1;
    m_device.Clear();
    Slide(dlg, fires, -1200);
    EXPECT_TRUE(m_device.CallsOf("Set3dSettings").empty());
    Pass();
    EXPECT_EQ(Shown(dlg, fires + 1), u"-1200");
    FrameDestroy(dlg);
    Pass();
    // Kept for the next opening.
    const FrameId again = FrameCreate(root, 0, 16, DlgDevSoundProc, 0, nullptr);
    Pass();
    EXPECT_EQ(Shown(again, DLG_DEV_SOUND_FALLOFF + 1), u"3.00");
    // Put back for other tests of this program.
    for (const auto& [slider, value] : {std::pair<u32, i32>{DLG_DEV_SOUND_FALLOFF, 150}, {DLG_DEV_SOUND_MIN_DIST, 30},
                                        {DLG_DEV_SOUND_MAX_DIST, 400}, {DLG_DEV_SOUND_DEF_DIST, 40}})
        Slide(again, slider, value);
    FrameDestroy(again);
}

}  // namespace
