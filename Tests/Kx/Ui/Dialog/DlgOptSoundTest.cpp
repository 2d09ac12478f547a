// The options window's sound page over the sound system on a recording device: what the device
// offers decides the hardware 3-D and EAX boxes; the sliders and boxes set the sound system and
// their preferences; the defaults button restores the sound system's defaults with the master
// volume full; the output line names the speaker set-up; the music library's icon follows its
// state.
#include <cmath>
#include <string>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/SndDevRecorder.h"

namespace {

u32 s_libraryState = SND_GENMUSIC_NONE;
u32 LibraryState() {
    return s_libraryState;
}

class DlgOptSoundTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        PrefTest::Reload();
        SndSetOutputDevices(&m_device, &m_device);
        SndSetDeviceKind(SND_KIND_DSOUND);
        static const SndGenMusicProcs procs{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, LibraryState};
        SndGenMusicSetProcs(&procs);
        SndInit(1);
    }
    void TearDown() override {
        DrawFixture::TearDown();
        SndShutdown();
        SndSetOutputDevices(nullptr, nullptr);
        SndSetDeviceKind(SND_KIND_AUTO);
        SndResetOptions();
        SndSetMasterVolume(1.0f);
        SndGenMusicSetProcs(nullptr);
        s_libraryState = SND_GENMUSIC_NONE;
        PrefUnload();
    }
    // What the device reports from now on: its 3-D voices and its EAX level.
    void Device(u32 voices3d, u32 eax) {
        m_device.voices3d = voices3d;
        m_device.eax = eax;
    }
    void Close() {
        FrameDestroy(m_page);
        m_page = 0;
        Pass();
    }
    FrameId Page() {
        m_page = FrameCreate(root, 0, 1, DlgOptSoundProc, 0, u"Sound");
        FrameSetPosition(m_page, {ANCHOR_LEFT | ANCHOR_BOTTOM, 0, 0, 400, 900});
        Pass();
        return m_page;
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_page, id); }
    bool Checked(u32 id) const {
        u32 checked = 0;
        FrameSendMessage(Child(id), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }
    bool Enabled(u32 id) const { return FrameIsEnabled(Child(id)); }
    i32 Slider(u32 id) const {
        i32 value = -1;
        FrameSendMessage(Child(id), CTL_SLIDER_MSG_GET_VALUE, 0, (uintptr_t)&value);
        return value;
    }
    void Click(u32 id) { FrameSendMessage(Child(id), CTL_BTN_MSG_CLICK, 0, 0); }
    // The slider moved to a value, as its drag reports it.
    void Move(u32 id, u32 value) { FrameNotifyParent(Child(id), CTL_SLIDER_NOTIFY_CHANGED, value, 0); }

    TestSupport::SndDevRecorder m_device;
    FrameId m_page = 0;
};

// The hardware 3-D box is offered only by a device with more than 15 3-D voices and shows the
// sound system's setting; EAX is offered only under hardware 3-D on a device that has it.
TEST_F(DlgOptSoundTest, HardwareThreeDAndEaxBoxesFollowWhatTheDeviceOffers) {
    struct Case {
        u32 voices3d, eaxLevel;
        bool hardware3d, eax;
        bool offered3d, checked3d, offeredEax, checkedEax;
    } cases[] = {
        {15, 1, true, true, false, false, false, false},  // too few voices: nothing offered or shown
        {16, 1, true, true, true, true, true, true},
        {16, 0, true, false, true, true, false, false},   // no EAX on the device
        {16, 1, false, false, true, false, false, false},  // hardware 3-D off: EAX not offered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voices3d << " voices, EAX " << c.eaxLevel << ", 3-D " << c.hardware3d);
        Device(c.voices3d, c.eaxLevel);
        SndSetHardwareVoices(c.hardware3d);
        SndSetEax(c.eax);
        Page();
        EXPECT_EQ(Enabled(DLG_OPT_SOUND_HARDWARE_3D), c.offered3d);
        EXPECT_EQ(Checked(DLG_OPT_SOUND_HARDWARE_3D), c.checked3d);
        EXPECT_EQ(Enabled(DLG_OPT_SOUND_EAX), c.offeredEax);
        EXPECT_EQ(Checked(DLG_OPT_SOUND_EAX), c.checkedEax);
        Close();
        SndResetOptions();
    }
}

// Turning hardware 3-D off turns EAX off too, in the sound system and its flag as on its box;
// turning it back on offers EAX again, still off.
TEST_F(DlgOptSoundTest, HardwareThreeDOffTurnsEaxOffEverywhere) {
    Device(32, 2);
    SndSetHardwareVoices(1);
    SndSetEax(1);
    PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, 1);
    PrefSetFlag(PREF_FLAG_SOUND_EAX, 1);
    Page();
    ASSERT_TRUE(Checked(DLG_OPT_SOUND_EAX));

    Click(DLG_OPT_SOUND_HARDWARE_3D);
    EXPECT_EQ(SndGetHardwareVoices(), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 0u);
    EXPECT_EQ(SndGetEax(), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_EAX), 0u);
    EXPECT_FALSE(Enabled(DLG_OPT_SOUND_EAX));
    EXPECT_FALSE(Checked(DLG_OPT_SOUND_EAX));

    Click(DLG_OPT_SOUND_HARDWARE_3D);
    EXPECT_EQ(SndGetHardwareVoices(), 1u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 1u);
    EXPECT_TRUE(Enabled(DLG_OPT_SOUND_EAX));
    EXPECT_FALSE(Checked(DLG_OPT_SOUND_EAX));
    EXPECT_EQ(SndGetEax(), 0u);

    Click(DLG_OPT_SOUND_EAX);
    EXPECT_EQ(SndGetEax(), 1u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_EAX), 1u);
}

// The master slider shows its preference, the type sliders the sound system's volumes; each
// slider and box sets the sound system and its preference.
TEST_F(DlgOptSoundTest, SlidersAndBoxesSetTheSoundSystemAndTheirPreferences) {
    Device(0, 0);
    PrefSetValue(PREF_VALUE_VOL_MASTER, 40);
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 10);
    SndSetTypeVolume(3, 0.6f);
    SndSetQuality(3);
    Page();
    EXPECT_EQ(Slider(DLG_OPT_SOUND_MASTER), 40);
    EXPECT_EQ(Slider(DLG_OPT_SOUND_MUSIC), 60);
    EXPECT_EQ(Slider(DLG_OPT_SOUND_QUALITY), 3);
    EXPECT_TRUE(Checked(DLG_OPT_SOUND_MUTE_IN_BACKGROUND));  // the sound system plays only in front

    struct Case {
        u32 slider, type, value;
    } volumes[] = {{DLG_OPT_SOUND_MUSIC, 3, PREF_VALUE_VOL_MUSIC},       {DLG_OPT_SOUND_BACKGROUND, 0, PREF_VALUE_VOL_BACKGROUND},
                   {DLG_OPT_SOUND_EFFECT, 1, PREF_VALUE_VOL_EFFECT},     {DLG_OPT_SOUND_DIALOG, 4, PREF_VALUE_VOL_DIALOG},
                   {DLG_OPT_SOUND_INTERFACE, 2, PREF_VALUE_VOL_UI}};
    u32 level = 20;
    for (const Case& c : volumes) {
        Move(c.slider, level);
        EXPECT_NEAR(SndGetTypeVolume(c.type), (float)level / 100, 0.01f) << c.slider;
        EXPECT_EQ(PrefGetValue(c.value), level) << c.slider;
        level += 10;
    }
    Move(DLG_OPT_SOUND_MASTER, 55);
    EXPECT_FLOAT_EQ(SndGetMasterVolume(), 0.55f);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 55u);
    Move(DLG_OPT_SOUND_QUALITY, 1);
    EXPECT_EQ(SndGetQuality(), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), 1u);

    Click(DLG_OPT_SOUND_MUTE_IN_BACKGROUND);  // unchecked: keeps playing in the background
    EXPECT_EQ(SndGetPlayInBackground(), 1u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 1u);
    Click(DLG_OPT_SOUND_FORCE_STEREO);
    EXPECT_EQ(SndGetForceStereo(), 1u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO), 1u);
}

// The defaults button restores the sound system's defaults, the master volume full in the sound
// system too, stores them as the preferences and shows them.
TEST_F(DlgOptSoundTest, DefaultsRestoreTheSoundSystemWithTheMasterVolumeFull) {
    Device(32, 1);
    PrefSetValue(PREF_VALUE_VOL_MASTER, 30);
    SndSetMasterVolume(0.3f);
    for (u32 type = 0; type < 5; ++type)
        SndSetTypeVolume(type, 0.5f);
    SndSetQuality(4);
    SndSetForceStereo(1);
    SndSetPlayInBackground(1);
    SndSetHardwareVoices(1);
    SndSetEax(1);
    for (u32 flag : {PREF_FLAG_SOUND_EAX, PREF_FLAG_SOUND_GLOBAL_FOCUS, PREF_FLAG_SOUND_HARDWARE_3D,
                     PREF_FLAG_SOUND_OPTIMIZE_STEREO})
        PrefSetFlag(flag, 1);
    Page();
    EXPECT_EQ(Slider(DLG_OPT_SOUND_MASTER), 30);

    Click(DLG_OPT_SOUND_DEFAULTS);
    EXPECT_FLOAT_EQ(SndGetMasterVolume(), 1.0f);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(Slider(DLG_OPT_SOUND_MASTER), 100);
    // The sound system's defaults: every type at 0.8, quality 2, every option off.
    for (u32 value : {PREF_VALUE_VOL_BACKGROUND, PREF_VALUE_VOL_DIALOG, PREF_VALUE_VOL_EFFECT, PREF_VALUE_VOL_MUSIC,
                      PREF_VALUE_VOL_UI})
        EXPECT_EQ(PrefGetValue(value), 80u) << value;
    for (u32 slider : {DLG_OPT_SOUND_MUSIC, DLG_OPT_SOUND_BACKGROUND, DLG_OPT_SOUND_EFFECT, DLG_OPT_SOUND_DIALOG,
                       DLG_OPT_SOUND_INTERFACE})
        EXPECT_EQ(Slider(slider), 80) << slider;
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), 2u);
    EXPECT_EQ(Slider(DLG_OPT_SOUND_QUALITY), 2);
    for (u32 flag : {PREF_FLAG_SOUND_EAX, PREF_FLAG_SOUND_GLOBAL_FOCUS, PREF_FLAG_SOUND_HARDWARE_3D,
                     PREF_FLAG_SOUND_OPTIMIZE_STEREO})
        EXPECT_EQ(PrefGetFlag(flag), 0u) << flag;
    EXPECT_TRUE(Checked(DLG_OPT_SOUND_MUTE_IN_BACKGROUND));
    EXPECT_FALSE(Checked(DLG_OPT_SOUND_FORCE_STEREO));
    EXPECT_FALSE(Checked(DLG_OPT_SOUND_HARDWARE_3D));
    EXPECT_TRUE(Enabled(DLG_OPT_SOUND_HARDWARE_3D));
    EXPECT_FALSE(Enabled(DLG_OPT_SOUND_EAX));
}

// The output line names the speaker set-up the device reports, "unknown" for any other answer.
TEST_F(DlgOptSoundTest, OutputLineNamesTheSpeakerSetUp) {
    const struct {
        u32 mode, text;
    } cases[] = {{1, 83472}, {2, 83473}, {3, 83474}, {4, 83475}, {0, 83471}, {5, 83471}};
    for (const auto& c : cases) {
        m_device.speakerMode = c.mode;
        Page();
        TArray<char16_t> coded;
        FrameSendMessage(Child(DLG_OPT_SOUND_OUTPUT), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        ASSERT_TRUE(coded.Count()) << c.mode;
        const std::u16string shown(coded.Ptr(), coded.Ptr() + coded.Count() - 1);
        EXPECT_EQ(shown, std::u16string(TextEncode(83470, TEXT_PARAM_SEGMENT1, TextEncodeId(c.text), 0u))) << c.mode;
        Close();
    }
}

// The music library's icon: image 1 with its tip when the library failed, 3 when ready, 0 while
// it plays; nothing at all for a library that is not there or a state beyond these.
TEST_F(DlgOptSoundTest, LibraryIconFollowsTheLibrarysState) {
    Device(0, 0);
    const struct {
        u32 state;
        bool shown;
        u32 image;
    } cases[] = {{1, true, 1}, {2, true, 3}, {3, true, 0}, {0, false, 0}, {4, false, 0}};
    for (const auto& c : cases) {
        s_libraryState = c.state;
        Page();
        const FrameId icon = Child(DLG_OPT_SOUND_LIBRARY);
        ASSERT_TRUE(icon);
        const FrameId image = FrameGetChild(icon, DLG_OPT_SOUND_LIBRARY_IMAGE);
        EXPECT_EQ(image != 0, c.shown) << c.state;
        EXPECT_EQ(FrameHasTooltip(icon), c.shown) << c.state;
        if (image) {
            u32 index = 0xFFFFFFFFu;
            FrameSendMessage(image, CTL_IMAGELIST_MSG_GET_INDEX, 0, (uintptr_t)&index);
            EXPECT_EQ(index, c.image) << c.state;
        }
        Close();
    }
}

}  // namespace
