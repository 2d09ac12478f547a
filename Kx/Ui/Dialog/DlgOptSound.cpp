// The options window's sound page: the master and per-type volumes, the sound quality, the
// sound device's options (muted while the window is in the background, optimised stereo,
// hardware 3-D sound, EAX), the output configuration, the music library's state and a button
// that restores the sound system's defaults. The sound system owns every value; each change goes
// to it and to its preference at once.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Dialog/DlgOptPage.h"
#include "Kx/Ui/Dialog/DlgOptions.h"

namespace {

// Shows the sound system's settings in sliders and boxes and writes each change straight back,
// with no apply step and no copy kept in the page. OnNotify finds out which control spoke and sets
// the sound system and the matching preference together; Refresh goes the other way, at creation
// and after the defaults are restored. A table of volume rows drives creation, refresh,
// notification and layout alike. The music library icon is a separate small control with its own
// frame procedure, whose image list is shared by its instances and lives from class registration
// to unregistration.
constexpr u32 TEXT_HEADER = 1410, TEXT_QUALITY = 1414, TEXT_QUALITY_HINT = 50541, TEXT_QUALITY_LABEL = 50542;
constexpr u32 TEXT_MUTE_IN_BACKGROUND = 50543, TEXT_FORCE_STEREO = 83476, TEXT_HARDWARE_3D = 38707, TEXT_EAX = 38708;
constexpr u32 TEXT_OUTPUT = 83470, TEXT_OUTPUT_OTHER = 83471, TEXT_OUTPUT_MODES[4] = {83472, 83473, 83474, 83475};
constexpr u32 TEXT_DEFAULTS = 41930;  // the content's "restore defaults"
constexpr u32 STATIC_STYLE = (u32)FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 CHECK_STYLE = (u32)CTL_BTN_STYLE_CHECKBOX | STATIC_STYLE;
constexpr u32 BUTTON_STYLE = (u32)CTL_BTN_STYLE_WIDTH_4_5 | (u32)UI_CTL_BTN_STYLE_FACE | STATIC_STYLE;
// Volumes are whole percentages on the sliders and in the preferences, and fractions from 0 to 1
// in the sound system. Quality has the five steps 0 to 4.
constexpr i32 VOLUME_MAX = 100, QUALITY_MAX = 4;
constexpr float INDENT = 20;
constexpr u32 LIBRARY_ZORDER = 1;

// The volume rows: label and slider, the sound type the slider sets (none for the master) and
// its value preference, in the page's order.
constexpr u32 MASTER = 0xFFFFFFFFu;
// The label's child id is not stored: it is the slider's id minus 1, and creation, OnNotify and
// BuildLayout all count on that.
struct VolumeDef {
    u32 slider;
    const char16_t* labelName;
    const char16_t* sliderName;
    u32 text;
    // The sound system's type number, which does not follow the page's order: music comes second
    // here and is type 3.
    u32 type;
    u32 value;
};
constexpr VolumeDef VOLUMES[] = {
    {DLG_OPT_SOUND_MASTER, u"VolMasterText", u"VolMasterSlider", 78870, MASTER, PREF_VALUE_VOL_MASTER},
    {DLG_OPT_SOUND_MUSIC, u"VolMusicText", u"VolMusicSlider", 1413, 3, PREF_VALUE_VOL_MUSIC},
    {DLG_OPT_SOUND_BACKGROUND, u"VolBackgroundText", u"VolBackgroundSlider", 1411, 0, PREF_VALUE_VOL_BACKGROUND},
    {DLG_OPT_SOUND_EFFECT, u"VolEffectText", u"VolEffectSlider", 1412, 1, PREF_VALUE_VOL_EFFECT},
    {DLG_OPT_SOUND_DIALOG, u"VolDialogText", u"VolDialogSlider", 38705, 4, PREF_VALUE_VOL_DIALOG},
    {DLG_OPT_SOUND_INTERFACE, u"VolUiText", u"VolUiSlider", 38706, 2, PREF_VALUE_VOL_UI},
};

// Null for any child that is not a volume slider, which OnNotify uses to tell volumes from the
// other controls.
const VolumeDef* FindVolume(u32 slider) {
    for (const VolumeDef& v : VOLUMES)
        if (v.slider == slider)
            return &v;
    return nullptr;
}

u32 Percent(f32 volume) {
    // Rounds to the nearest percent. A float often falls just short of the intended value:
    // 0.699999 gives 70 here, where truncation would give 69.
    return (u32)std::lround(volume * 100.0f);
}

const char16_t* OutputText() {
    const u32 mode = SndGetSpeakerMode();
    // Modes 1 to 4 map to entries 0 to 3, so mode 3 picks 83474. Any other mode, 0 included, takes
    // the general text and stays clear of the array's bounds.
    const u32 param = mode >= 1 && mode <= 4 ? TEXT_OUTPUT_MODES[mode - 1] : TEXT_OUTPUT_OTHER;
    // The mode's name is itself an encoded text, placed as a segment inside the output line.
    return TextEncode(TEXT_OUTPUT, TEXT_PARAM_SEGMENT1, TextEncodeId(param), 0u);
}

// Has no fields of its own: the settings live in the sound system and the preferences, and the
// pending relayout in DlgOptPage.
class DlgOptSound final : public DlgOptPage {
public:
    void OnCreate(uintptr_t) {
        Static(DLG_OPT_SOUND_HEADER, u"HeaderText", TEXT_HEADER, UiCtlLabelProc);
        for (const VolumeDef& v : VOLUMES) {
            Static(v.slider - 1, v.labelName, v.text, UiCtlLabelProc);
            Slider(v.slider, v.sliderName, VOLUME_MAX);
        }
        Check(DLG_OPT_SOUND_MUTE_IN_BACKGROUND, u"CheckSoundMuteInBackground", TEXT_MUTE_IN_BACKGROUND);
        Static(DLG_OPT_SOUND_QUALITY_TEXT, u"QualityText", TEXT_QUALITY, CtlTextProc);
        Static(DLG_OPT_SOUND_QUALITY_HINT, u"QualityHintText", TEXT_QUALITY_HINT, CtlTextProc);
        Static(DLG_OPT_SOUND_QUALITY_LABEL, u"QualityLabel", TEXT_QUALITY_LABEL, UiCtlLabelProc);
        Slider(DLG_OPT_SOUND_QUALITY, u"QualitySlider", QUALITY_MAX);
        Check(DLG_OPT_SOUND_FORCE_STEREO, u"CheckSoundOptimizeStereo", TEXT_FORCE_STEREO);
        // The speaker mode is read here, at creation; Refresh does not update this line.
        FrameCreate(m_frameId, STATIC_STYLE, DLG_OPT_SOUND_OUTPUT, CtlTextProc, (uintptr_t)OutputText(), u"OutputText");
        Check(DLG_OPT_SOUND_HARDWARE_3D, u"CheckSoundHardware3d", TEXT_HARDWARE_3D);
        Check(DLG_OPT_SOUND_EAX, u"CheckSoundEax", TEXT_EAX);
        FrameCreate(m_frameId, BUTTON_STYLE, DLG_OPT_SOUND_DEFAULTS, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_DEFAULTS),
                    u"DefaultsButton");
        const FrameId library =
            FrameCreate(m_frameId, STATIC_STYLE, DLG_OPT_SOUND_LIBRARY, CantabileStatusProc, 0, u"CantabileStatus");
        FrameSetZOrder(library, LIBRARY_ZORDER);
        // Refresh and BuildLayout find the children by id, so both wait until all of them exist.
        Refresh();
        BuildLayout();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }

private:
    // Notifications are handled and still passed on; just the page's own relayout timer is
    // answered with 1.
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return CTL_PASS;
            case FRAME_MSG_TIMER: return OnRelayoutTimer(*reinterpret_cast<const FrameTimerMsg*>(wparam)) ? 1 : CTL_PASS;
            default: return CTL_PASS;
        }
    }


    void Static(u32 child, const char16_t* name, u32 text, FrameProc proc) {
        FrameCreate(m_frameId, STATIC_STYLE, child, proc, (uintptr_t)TextEncodeId(text), name);
    }
    void Slider(u32 child, const char16_t* name, i32 max) {
        // Passed by address and gone when this method returns, so the slider can use it only
        // during creation.
        const CtlSliderRange range{0, max};
        FrameCreate(m_frameId, STATIC_STYLE, child, UiCtlSliderProc, (uintptr_t)&range, name);
    }
    void Check(u32 child, const char16_t* name, u32 text) {
        FrameCreate(m_frameId, CHECK_STYLE, child, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), name);
    }
    void SetValue(u32 slider, u32 value) { FrameSendMessage(Child(slider), CTL_SLIDER_MSG_SET_VALUE, value, 0); }
    void SetChecked(u32 box, bool checked) { FrameSendMessage(Child(box), CTL_BTN_MSG_SET_CHECKED, checked, 0); }

    // The controls show the sound system's values; the master volume shows its preference.
    void Refresh() {
        for (const VolumeDef& v : VOLUMES)
            SetValue(v.slider, v.type == MASTER ? PrefGetValue(v.value) : Percent(SndGetTypeVolume(v.type)));
        // The box and the setting have opposite senses: the box says mute, the sound system says
        // play in background. OnNotify inverts it again on the way back.
        SetChecked(DLG_OPT_SOUND_MUTE_IN_BACKGROUND, !SndGetPlayInBackground());
        SetValue(DLG_OPT_SOUND_QUALITY, SndGetQuality());
        const bool offered = SndHas3dVoices();
        // Each option depends on the one before: 3-D voices on the device, then hardware voices
        // switched on, then EAX. If an earlier one is missing, the later boxes show unchecked
        // whatever the sound system has stored for them.
        const bool hardware3d = offered && SndGetHardwareVoices();
        FrameEnable(Child(DLG_OPT_SOUND_HARDWARE_3D), offered);
        SetChecked(DLG_OPT_SOUND_HARDWARE_3D, hardware3d);
        FrameEnable(Child(DLG_OPT_SOUND_EAX), hardware3d && SndHasEax());
        SetChecked(DLG_OPT_SOUND_EAX, hardware3d && SndGetEax());
        FrameEnable(Child(DLG_OPT_SOUND_FORCE_STEREO), true);
        SetChecked(DLG_OPT_SOUND_FORCE_STEREO, SndGetForceStereo() != 0);
    }

    // The sound system's own defaults, stored as the preferences, with the master volume full.
    void RestoreDefaults() {
        // The reset must come first, since the preferences below are filled by reading the sound
        // system back.
        SndResetOptions();
        // The master volume is set explicitly, and its preference is written as 100 in the loop
        // below instead of being read back.
        SndSetMasterVolume(1.0f);
        PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, SndGetForceStereo());
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, SndGetHardwareVoices());
        PrefSetFlag(PREF_FLAG_SOUND_EAX, SndGetEax());
        PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, SndGetPlayInBackground());
        for (const VolumeDef& v : VOLUMES)
            PrefSetValue(v.value, v.type == MASTER ? (u32)VOLUME_MAX : Percent(SndGetTypeVolume(v.type)));
        PrefSetValue(PREF_VALUE_SOUND_QUALITY, SndGetQuality());
        LogMsg(2, "Options: sound defaults restored");
        // Must follow the preference writes: the master slider is filled from its preference and
        // would otherwise show the old value.
        Refresh();
    }

    void OnVolume(const VolumeDef& v, u32 value) {
        // A slider at 45 sets 0.45 in the sound system, while the preference keeps the 45. Percent
        // is the way back.
        const f32 volume = (f32)value / 100.0f;
        if (v.type == MASTER)
            SndSetMasterVolume(volume);
        else
            SndSetTypeVolume(v.type, volume);
        PrefSetValue(v.value, value);
    }

    // Hardware 3-D sound on offers EAX where the device has it; off takes EAX with it, in the
    // sound system and its flag as on the box.
    void OnHardware3d(bool on) {
        const FrameId eax = Child(DLG_OPT_SOUND_EAX);
        // Switching hardware sound on just makes the EAX box available. It does not check it, so
        // EAX that went off along with hardware sound stays off until the player chooses it again.
        FrameEnable(eax, on && SndHasEax());
        if (!on) {
            // The box, the sound system and the preference are cleared together; leaving one out
            // would bring EAX back at a later refresh or start.
            SetChecked(DLG_OPT_SOUND_EAX, false);
            SndSetEax(0);
            PrefSetFlag(PREF_FLAG_SOUND_EAX, 0);
        }
        SndSetHardwareVoices(on);
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, on);
    }

    // Handled in stages: label sizes, the defaults button, the sliders, then the boxes. The
    // sliders have to be dealt with before the check codes are tested, as their codes overlap.
    void OnNotify(const NotifyParams& n) {
        // A volume label's text arrived: the labels' column is measured again once the pass is
        // over.
        if (n.notifyId == FRAME_NOTIFY_SIZE && FindVolume(n.childId + 1))
            RelayoutLater();
        if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && n.childId == DLG_OPT_SOUND_DEFAULTS) {
            RestoreDefaults();
            return;
        }
        // Sliders and boxes share their codes: the child tells them apart.
        const VolumeDef* volume = FindVolume(n.childId);
        if (volume || n.childId == DLG_OPT_SOUND_QUALITY) {
            // Returns for all other slider codes, so that none of them can be taken for a box
            // being checked further down.
            if (n.notifyId != CTL_SLIDER_NOTIFY_CHANGED)
                return;
            // The new position comes with the notification, so the slider is not asked for it.
            const u32 value = (u32)n.data;
            if (volume) {
                OnVolume(*volume, value);
            } else {
                SndSetQuality((i32)value);
                PrefSetValue(PREF_VALUE_SOUND_QUALITY, value);
            }
            return;
        }
        if (n.notifyId != CTL_BTN_NOTIFY_CHECKED && n.notifyId != CTL_BTN_NOTIFY_UNCHECKED)
            return;
        // Past this point the code is one of the two check codes, so a single flag covers both.
        const bool checked = n.notifyId == CTL_BTN_NOTIFY_CHECKED;
        switch (n.childId) {
            case DLG_OPT_SOUND_MUTE_IN_BACKGROUND:
                // Checked means muted, so both the sound system and the global focus flag get the
                // opposite.
                SndSetPlayInBackground(!checked);
                PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, !checked);
                return;
            case DLG_OPT_SOUND_FORCE_STEREO:
                SndSetForceStereo(checked);
                PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, checked);
                return;
            // Needs its own method because switching it also changes the EAX box and setting.
            case DLG_OPT_SOUND_HARDWARE_3D: OnHardware3d(checked); return;
            case DLG_OPT_SOUND_EAX:
                SndSetEax(checked);
                PrefSetFlag(PREF_FLAG_SOUND_EAX, checked);
                return;
            default: return;
        }
    }

    // One column: the header, the volume rows (labels as wide as the widest plus 10) and the
    // background box, the quality, the device's boxes (EAX indented under hardware 3-D), the
    // output line, then the button and the icon.
    void BuildLayout() override {
        using L = Ui::CLayout;
        // Half a line of text, so the gaps grow with the font.
        const float spacer = FrameGetFontHeight(m_frameId) / 2;
        float labelWidth = 0;
        for (const VolumeDef& v : VOLUMES)
            labelWidth = std::max(labelWidth, FrameMeasure(Child(v.slider - 1), {0, 0}).x);
        // Runs again whenever a volume label changes size, so the earlier layout is emptied first.
        m_layout.Clear();
        m_layout.SetFrame(m_frameId);
        m_layout.BeginColumn(L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_SOUND_HEADER, L::H_FILL, L::V_TOP, true);
        for (const VolumeDef& v : VOLUMES) {
            m_layout.AddSpacer(spacer, L::H_LEFT, L::V_TOP);
            Row(v.slider - 1, v.slider, labelWidth);
        }
        m_layout.AddSpacer(spacer, L::H_LEFT, L::V_TOP);
        m_layout.AddFrame(DLG_OPT_SOUND_MUTE_IN_BACKGROUND, L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_SOUND_QUALITY_TEXT, L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_SOUND_QUALITY_HINT, L::H_FILL, L::V_TOP, true);
        Row(DLG_OPT_SOUND_QUALITY_LABEL, DLG_OPT_SOUND_QUALITY, labelWidth);
        m_layout.AddSpacer(spacer, L::H_LEFT, L::V_TOP);
        m_layout.AddFrame(DLG_OPT_SOUND_HARDWARE_3D, L::H_FILL, L::V_TOP, true);
        m_layout.BeginRow(L::H_FILL, L::V_TOP, true);
        // The indent shows that EAX depends on the box above it.
        m_layout.AddSpacer(INDENT, L::H_LEFT, L::V_TOP);
        m_layout.AddFrame(DLG_OPT_SOUND_EAX, L::H_FILL, L::V_TOP, true);
        m_layout.End();
        m_layout.AddSpacer(spacer, L::H_LEFT, L::V_TOP);
        m_layout.AddFrame(DLG_OPT_SOUND_FORCE_STEREO, L::H_FILL, L::V_TOP, true);
        m_layout.AddSpacer(spacer, L::H_LEFT, L::V_TOP);
        m_layout.AddFrame(DLG_OPT_SOUND_OUTPUT, L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_SOUND_DEFAULTS, L::H_LEFT, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_SOUND_LIBRARY, L::H_LEFT, L::V_TOP, true);
        m_layout.End();
        // Longer labels can change the space the page needs, so its measured size is dropped.
        FrameInvalidateSize(m_frameId);
    }
    // Places one label and slider pair. The label's width is a minimum of the widest label plus
    // 10, so 80 gives 90 in each row and the sliders start at the same place.
    void Row(u32 label, u32 slider, float labelWidth) {
        using L = Ui::CLayout;
        m_layout.BeginRow(L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(label, L::H_LEFT, L::V_CENTER, true)->SetSize({labelWidth + 10, 0}, L::DIMS_MINIMUM);
        m_layout.AddFrame(slider, L::H_FILL, L::V_CENTER, true);
        m_layout.End();
    }

};

// ---- The music library's status icon ---------------------------------------------------------

constexpr u32 LIBRARY_IMAGES = 4;
// Cells of 64 x 64 in art of 128 x 128 make two columns and two rows, the four images of
// LIBRARY_IMAGES. Change the three together.
constexpr Coord2u LIBRARY_CELL{64, 64}, LIBRARY_ART{128, 128};
constexpr u32 LIBRARY_IMAGE_STYLE = STATIC_STYLE;

// Ties a library state to a cell of the image list and the text id of its tooltip.
struct LibraryLook {
    u32 state, image, tip;
};
// States that are not listed have no icon; OnCreate then leaves the control empty.
constexpr LibraryLook LIBRARY_LOOKS[] = {
    {SND_GENMUSIC_FAILED, 1, 481},
    {SND_GENMUSIC_READY, 3, 482},
    {SND_GENMUSIC_PLAYING, 0, 483},
};

// Shared by all instances of the icon, which use it without owning it. CantabileStatusProc creates
// it when the class is registered and closes it when the class is unregistered.
HFrameImageList s_libraryImages = nullptr;

class CantabileStatus final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The state is read once, so the icon and tooltip show the library as it was when the
        // control was created.
        const u32 state = SndGetMusicLibraryState();
        const LibraryLook* look = nullptr;
        for (const LibraryLook& l : LIBRARY_LOOKS)
            if (l.state == state)
                look = &l;
        // Without a look neither image nor tooltip is made, and OnMeasure finds no image and
        // answers zero.
        if (!look)
            return;
        const FrameId image =
            FrameCreate(m_frameId, LIBRARY_IMAGE_STYLE, DLG_OPT_SOUND_LIBRARY_IMAGE, CtlImageListProc, 0, u"Image");
        CtlImageListSetImage(image, s_libraryImages, look->image);
        const char16_t* tip = TextEncodeId(look->tip);
        // The length is in bytes and includes the terminator: a text of 10 units counts as 11 x 2
        // = 22.
        FrameSetTooltip(m_frameId, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * (u32)sizeof(char16_t));
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameId image = FrameGetChild(m_frameId, DLG_OPT_SOUND_LIBRARY_IMAGE);
        // The control is as large as its image. With no image it measures 0 x 0 and takes no room
        // in the page's column.
        const FrameVec2 size = image ? FrameMeasure(image, {0, 0}) : FrameVec2{0, 0};
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
};

}  // namespace

i32 DlgOptSoundProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<DlgOptSound>(hdr, wparam, lparam);
}

i32 CantabileStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Class messages concern the shared image list and not an instance. Creating the list here has
    // it ready before any instance's OnCreate uses it.
    if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(DLG_OPT_SOUND_ART_LIBRARY, path);
        s_libraryImages = FrameImageListCreate(0, 7, 0, LIBRARY_CELL, LIBRARY_ART, path, LIBRARY_IMAGES);
    } else if (hdr.msgId == FRAME_MSG_CLASS_UNREGISTER) {
        // Nothing is closed if no list was created. The pointer is then cleared, so the closed
        // handle is not used again and a later registration starts afresh.
        if (s_libraryImages)
            HandleClose(s_libraryImages);
        s_libraryImages = nullptr;
    }
    // Reached for class messages as well, so the base procedure still sees registration and
    // unregistration.
    return UiCtlInstanceProc<CantabileStatus>(hdr, wparam, lparam);
}
