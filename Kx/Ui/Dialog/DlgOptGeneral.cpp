// The options window's general page: the text and audio languages, the content filter, the
// clock, the mouse, targeting, window, chat, inventory and name-plate boxes and the floater,
// field-of-view and camera-speed sliders. Every change applies at once, to its module and to its
// preference.
#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Dialog/DlgOptPage.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Builds a column of labels, drop-down lists, check boxes and sliders from small tables, shows the
// stored preferences in them and writes a choice back when its control notifies. OnCreate makes
// the controls first, then asks for the languages' own names, fills the lists and lays the page
// out; the two language lists stay disabled until those names have arrived as messages. From then
// on OnMessage hands notifications to OnNotify, which picks the setting by child id. A language
// change can be refused, so its handlers also know how to put the list back and explain. m_native
// and m_arrived carry the names between messages.
constexpr u32 TEXT_HEADER = 38702, TEXT_LANGUAGES = 1377, TEXT_AUDIO = 56290, TEXT_AUDIO_FOLLOW = 56291;
constexpr u32 TEXT_FILTER = 1378, TEXT_CLOCK = 78873;
constexpr u32 TEXT_FILTER_ROWS[3] = {1379, 1380, 1381}, TEXT_CLOCK_ROWS[3] = {78874, 78875, 78876};
constexpr u32 TEXT_NAME_AND_NATIVE = 71289, TEXT_REFUSED_LANGUAGE = 1382, TEXT_REFUSED_STORE = 40930;
constexpr u32 CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX;
// Child id of the refusal box. It must stay clear of the ids written out in the tables below, the
// highest of which is 35.
constexpr u32 ERROR_CHILD = 40;
constexpr i32 TERRITORY_KOREA = 1, TERRITORY_PARTNER_A = 5, TERRITORY_PARTNER_B = 6;
// Shared by the filter and the clock: both text arrays above have this many rows, one loop in
// OnCreate fills both lists, and Capped limits stored values to it.
constexpr u32 LIST_ENTRIES = 3;

// Ties one check box to one preference flag. A new box needs a row in CHECKS, to be created and
// found again by FindCheck, and its child id in CHECK_LAYOUT, to get a place in the column.
struct CheckDef {
    u32 child;
    const char16_t* name;
    u32 text;
    // The number handed to PrefGetFlag and PrefSetFlag, not a bit mask.
    u32 flag;
    bool inverted;  // the box shows the flag's negation
};
// In the order the page creates them.
constexpr CheckDef CHECKS[] = {
    {7, u"CheckMouseDisableWalk", 1393, 23, true},
    {8, u"CheckMouseInvertVertical", 1394, 22, false},
    {23, u"CheckWalkDoubleTap", 1415, 66, false},
    {5, u"CheckCompassLock", 78871, 92, false},
    {6, u"CheckMouseDisableAction", 1392, 21, true},
    {19, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {21, u"CheckTargetHighlight", 1405, 59, false},
    {24, u"CheckWindowDisableClose", 55111, 69, false},
    {14, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {10, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {11, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {12, u"CheckChatTimestamps", 100271, 86, false},
    {15, u"CheckInventoryCollapseBags", 100286, 87, false},
    {16, u"CheckInventoryShowRarity", 100287, 88, false},
    {17, u"CheckNameplatesShowOther", 1476, 89, false},
    {18, u"CheckNameplatesShowTargets", 1478, 90, false},
    {22, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {13, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {25, u"CheckFloaterSkillShowText", 56289, 17, false},
};
// Kept out of CHECKS because OnCreate makes this box for one territory only; FindCheck therefore
// has to look at it separately.
constexpr CheckDef RATINGS{DLG_OPT_GENERAL_RATINGS, u"CheckShowKoreanRatings", 73953, 18, false};
// The boxes' order in the layout.
constexpr u32 CHECK_LAYOUT[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

// Describes a label with its slider, the slider's inclusive setting range and the preference value
// that it shows.
struct SliderDef {
    u32 label, slider;
    const char16_t* labelName;
    const char16_t* sliderName;
    u32 text;
    i32 min, max;
    u32 value;
};
// OnCreate works from this table alone, but OnNotify names the slider ids in its own switch and
// ROWS pairs them for the layout, so a new slider needs an entry in all three places.
constexpr SliderDef SLIDERS[] = {
    {26, DLG_OPT_GENERAL_FLOATER_SLIDER, u"FloaterScaleLabel", u"FloaterScaleSlider", 31686, 0, 100,
     PREF_VALUE_FLOATER_SCALE},
    {27, DLG_OPT_GENERAL_FOV_SLIDER, u"CameraFovLabel", u"CameraFovSlider", 100272, 50, 100, PREF_VALUE_CAMERA_FOV},
    {28, DLG_OPT_GENERAL_ROTATE_SLIDER, u"CameraRotateLabel", u"CameraRotateSlider", 100273, 25, 175,
     PREF_VALUE_CAMERA_ROTATION_SPEED},
};
// Label and control pairs, in the layout's order.
constexpr u32 ROWS[][2] = {{0, 30}, {1, 31}, {2, 32}, {3, 4}, {26, 33}, {27, 34}, {28, 35}};

// Tells whether a notifying child is one of the page's boxes. The returned pointer refers to a
// constant table, so it stays valid; null means the notification belongs to some other control.
const CheckDef* FindCheck(u32 child) {
    for (const CheckDef& c : CHECKS)
        if (c.child == child)
            return &c;
    return child == RATINGS.child ? &RATINGS : nullptr;
}

class DlgOptGeneral final : public DlgOptPage {
public:
    // The order matters: the lists must exist before FillLanguages and the selections, and the
    // labels must exist before BuildLayout measures them. A nonzero createParam locks the content
    // filter.
    void OnCreate(uintptr_t createParam) {
        Label(DLG_OPT_GENERAL_HEADER, u"HeaderText", TEXT_HEADER);
        if ((i32)GcGetLoginTerritory() == TERRITORY_KOREA)
            Check(RATINGS);
        Label(DLG_OPT_GENERAL_LANGUAGES_TEXT, u"LanguagesText", TEXT_LANGUAGES);
        // Created disabled, like the audio list below; OnNativeName enables both once the names
        // are in.
        List(DLG_OPT_GENERAL_LANGUAGES_LIST, u"LanguagesDropList", false);
        Label(DLG_OPT_GENERAL_AUDIO_TEXT, u"LanguagesAudioText", TEXT_AUDIO);
        List(DLG_OPT_GENERAL_AUDIO_LIST, u"LanguagesAudioDropList", false);
        Label(DLG_OPT_GENERAL_FILTER_TEXT, u"FilterText", TEXT_FILTER);
        const FrameId filter = List(DLG_OPT_GENERAL_FILTER_LIST, u"FilterDropList", true);
        Label(DLG_OPT_GENERAL_CLOCK_TEXT, u"ClockText", TEXT_CLOCK);
        const FrameId clock = List(DLG_OPT_GENERAL_CLOCK_LIST, u"ClockDropList", true);
        for (const CheckDef& c : CHECKS)
            Check(c);
        for (const SliderDef& s : SLIDERS) {
            Label(s.label, s.labelName, s.text);
            // The slider gets the address of this local, which lives only until the end of this
            // pass of the loop.
            const CtlSliderRange range{s.min, s.max};
            const FrameId slider = FrameCreate(m_frameId, 0, s.slider, UiCtlSliderProc, (uintptr_t)&range, s.sliderName);
            // Only shows the stored value. The camera functions are not called here, but in
            // OnNotify when the player releases a slider.
            FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, PrefGetValue(s.value), 0);
        }

        // Each language's name for itself: its name text decoded in its own language.
        const u32 current = TextGetLanguage();
        // The decrement sits in the test so that the unsigned counter never wraps inside the body:
        // a count of 3 gives 2, 1, 0. The language number doubles as the request key, by which
        // OnNativeName files the answer.
        for (u32 n = DLG_OPT_GENERAL_NATIVE_NAMES; n-- > 0;) {
            TextSetLanguage(n);
            FrameDecodeText(m_frameId, TextEncodeId(LangGetTextId(n)), n);
        }
        // The loop leaves language 0 set, so the language in use before it has to be put back
        // before more text is handled.
        TextSetLanguage(current);

        // Item values equal row numbers here, which is why OnNotify can store the selected row
        // directly as the setting.
        for (u32 i = 0; i < LIST_ENTRIES; ++i) {
            CtlDropListAddItem(clock, TextEncodeId(TEXT_CLOCK_ROWS[i]), i);
            CtlDropListAddItem(filter, TextEncodeId(TEXT_FILTER_ROWS[i]), i);
        }
        // A stored value beyond the last row shows as the last row; the preference itself is not
        // rewritten.
        CtlDropListSetSelection(clock, Capped(PrefGetValue(PREF_VALUE_CLOCK_MODE)));
        CtlDropListSetSelection(filter, Capped(PrefGetFilterMode()));
        const i32 territory = (i32)GcGetLoginTerritory();
        // The list still shows the current mode in these cases, but the player cannot change it.
        if (territory == TERRITORY_PARTNER_A || territory == TERRITORY_PARTNER_B || createParam)
            FrameEnable(filter, false);
        // Fills the lists before the names are known, so the entries start out with the plain
        // language names.
        FillLanguages();
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        BuildLayout();
    }

    // Pairs with the registration in OnCreate.
    void OnDestroy() { FrameUnregisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED); }

    // Which list a message arrives by is the template's business: both lead here.
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }

private:
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return CTL_PASS;
            // Answers 1 because the decoded text was a reply to this page's own request;
            // notifications are passed on instead.
            case FRAME_MSG_TEXT_DECODED: OnNativeName(*reinterpret_cast<const FrameTextDecoded*>(wparam)); return 1;
            // The shown language decides which entry goes without its own name, and label widths
            // depend on the text, so both the lists and the layout are redone.
            case FRAME_MSG_LANGUAGE_CHANGED:
                FillLanguages();
                BuildLayout();
                return CTL_PASS;
            case FRAME_MSG_TIMER: return OnRelayoutTimer(*reinterpret_cast<const FrameTimerMsg*>(wparam)) ? 1 : CTL_PASS;
            default: return CTL_PASS;
        }
    }

    // Limits a stored setting to the last row, 2: a value of 1 stays 1, while 7 becomes 2.
    static u32 Capped(u32 v) { return v < LIST_ENTRIES - 1 ? v : LIST_ENTRIES - 1; }

    // Labels wear the game's label look (text style 8).
    void Label(u32 child, const char16_t* name, u32 text) {
        FrameCreate(m_frameId, 0, child, UiCtlLabelProc, (uintptr_t)TextEncodeId(text), name);
    }
    FrameId List(u32 child, const char16_t* name, bool enabled) {
        const FrameId list = FrameCreate(m_frameId, 0, child, UiCtlDropListProc, 0, name);
        FrameEnable(list, enabled);
        return list;
    }
    void Check(const CheckDef& c) {
        const FrameId box = FrameCreate(m_frameId, CHECK_STYLE, c.child, UiCtlBtnProc, (uintptr_t)TextEncodeId(c.text), c.name);
        const bool flag = PrefGetFlag(c.flag) != 0;
        // Comparing for inequality flips the flag when the box is inverted: flag 1 with inverted
        // true gives an unchecked box, flag 0 a checked one. OnNotify uses the same comparison to
        // go back.
        FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED, flag != c.inverted, 0);
    }

    // A name arrived: the lists are offered once every language's has, whatever its length (an
    // empty name is shown without it).
    void OnNativeName(const FrameTextDecoded& decoded) {
        // The key indexes both arrays below, so an unknown one must be dropped before either is
        // touched.
        if (decoded.key >= DLG_OPT_GENERAL_NATIVE_NAMES) {
            LogMsg(2, "Options: a decoded text for request %u ignored", decoded.key);
            return;
        }
        // A null text is kept as an empty string, which EntryText treats as no name to show.
        m_native[decoded.key] = decoded.text ? decoded.text : u"";
        m_arrived[decoded.key] = true;
        // Returns while even one language is outstanding; the last arrival falls through, enables
        // the lists and refills them with the names.
        for (bool arrived : m_arrived)
            if (!arrived)
                return;
        FrameEnable(Child(DLG_OPT_GENERAL_LANGUAGES_LIST), true);
        FrameEnable(Child(DLG_OPT_GENERAL_AUDIO_LIST), true);
        FillLanguages();
    }

    // A language's entry: its name, with its own name beside it when that is known and differs
    // from the language shown.
    const char16_t* EntryText(u32 language) const {
        const char16_t* name = TextEncodeId(LangGetTextId(language));
        const i32 shown = UiLanguageGet(UI_LANGUAGE_TEXT);
        // The bounds test comes before the array access, since a language number may lie beyond
        // the names that were requested.
        if ((i32)language != shown && language < DLG_OPT_GENERAL_NATIVE_NAMES && !m_native[language].empty())
            return TextEncode(TEXT_NAME_AND_NATIVE, TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_LITERAL1 + 1,
                              m_native[language].c_str(), 0u);
        return name;
    }

    // Rebuilds both language lists from the languages that may be chosen now and selects the
    // current ones. It runs at creation, when the last native name arrives and on a language
    // change, so it must clear the old items first.
    void FillLanguages() {
        const FrameId text = Child(DLG_OPT_GENERAL_LANGUAGES_LIST), audio = Child(DLG_OPT_GENERAL_AUDIO_LIST);
        if (!text || !audio)
            return;
        FrameSendMessage(text, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        FrameSendMessage(audio, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        const i32 textLanguage = UiLanguageGet(UI_LANGUAGE_TEXT), audioLanguage = UiLanguageGet(UI_LANGUAGE_AUDIO);
        // Rows are counted as items are added, because skipped languages make the row differ from
        // the loop index. The audio count starts at 1 for the follow entry in row 0: with
        // languages 0, 2 and 3 accepted, language 3 lands in audio row 3 but text row 2.
        u32 textRow = 0, audioRow = 0, textCount = 0, audioCount = 1;
        CtlDropListAddItem(audio, TextEncodeId(TEXT_AUDIO_FOLLOW), DLG_OPT_GENERAL_AUDIO_FOLLOW);
        for (u32 i = 0, count = LangGetCount(); i < count; ++i) {
            const u32 language = LangEnumGet(i);
            if (!ChatLanguageIsValid(language))
                continue;
            u32 reason = 0;
            // The reason is ignored here: a language that fails the check is simply left out. If
            // the current language is left out, the row stays 0.
            if (UiLanguageCheck((i32)language, UI_LANGUAGE_TEXT, &reason)) {
                if ((i32)language == textLanguage)
                    textRow = textCount;
                CtlDropListAddItem(text, EntryText(language), language);
                ++textCount;
            }
            // Audio has one more condition than text, so a language can be offered in the text
            // list alone.
            if (LangIsValid(language) && UiLanguageCheck((i32)language, UI_LANGUAGE_AUDIO, &reason)) {
                if ((i32)language == audioLanguage)
                    audioRow = audioCount;
                CtlDropListAddItem(audio, EntryText(language), language);
                ++audioCount;
            }
        }
        CtlDropListSetSelection(text, textRow);
        // While audio follows the text, row 0 is selected even though the loop may have found the
        // audio language's own row.
        CtlDropListSetSelection(audio, PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) ? 0 : audioRow);
    }

    // Finds a row by item value, needed because rows and language numbers differ. Gives
    // CTL_DROPLIST_INDEX_NULL when the value is not listed, and callers must test for that before
    // selecting.
    u32 RowOf(FrameId list, u32 value) const {
        for (u32 i = 0, n = CtlDropListGetCount(list); i < n; ++i)
            if (CtlDropListGetItemValue(list, i) == value)
                return i;
        return CTL_DROPLIST_INDEX_NULL;
    }

    // Explains a refused language, naming it in the message. Only two reasons have a text; for
    // another reason the text is 0 and no box opens.
    void Refused(u32 language, u32 reason) {
        const u32 text = reason == UI_LANGUAGE_REFUSED_CHS     ? TEXT_REFUSED_LANGUAGE
                         : reason == UI_LANGUAGE_REFUSED_STORE ? TEXT_REFUSED_STORE
                                                               : 0;
        if (text)
            UiDialogCreateError(m_frameId, ERROR_CHILD,
                                TextEncode(text, TEXT_PARAM_SEGMENT1, TextEncodeId(LangGetTextId(language)), 0u), false,
                                false);
    }

    // Tries the new text language and, if it is refused, returns the list to the old one before
    // reporting why.
    void OnTextLanguage(FrameId list, u32 row) {
        const u32 chosen = CtlDropListGetItemValue(list, row);
        const i32 current = UiLanguageGet(UI_LANGUAGE_TEXT);
        // Choosing the language already in use must not set it again.
        if ((i32)chosen == current)
            return;
        u32 reason = 0;
        if (!UiLanguageSet((i32)chosen, UI_LANGUAGE_TEXT, &reason)) {
            if (const u32 back = RowOf(list, (u32)current); back != CTL_DROPLIST_INDEX_NULL)
                CtlDropListSetSelection(list, back);
            Refused(chosen, reason);
            return;
        }
        // Reached only after the text language was accepted, so audio never follows a refused
        // choice.
        if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
            UiLanguageSet((i32)chosen, UI_LANGUAGE_AUDIO, &reason);
    }

    // Handles two kinds of choice: the follow entry, which takes its target from the text
    // language, and a language of its own, which ends the following.
    void OnAudioLanguage(FrameId list, u32 row) {
        const u32 chosen = CtlDropListGetItemValue(list, row);
        const bool follow = chosen == DLG_OPT_GENERAL_AUDIO_FOLLOW;
        const bool wasFollowing = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) != 0;
        // Choosing a plain language while following goes on even if the audio language stays the
        // same, because the flag still has to be cleared.
        if (follow && wasFollowing)
            return;
        PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, follow);
        const i32 target = follow ? UiLanguageGet(UI_LANGUAGE_TEXT) : (i32)chosen;
        const i32 current = UiLanguageGet(UI_LANGUAGE_AUDIO);
        u32 reason = 0;
        // With the target already in use the flag was the only thing to change, and the setter is
        // not called.
        if (target == current || UiLanguageSet(target, UI_LANGUAGE_AUDIO, &reason))
            return;
        // The player was following before the refused choice, so the flag is set again and row 0,
        // the follow entry, is reselected.
        if (wasFollowing) {
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
            CtlDropListSetSelection(list, 0);
        } else if (const u32 back = RowOf(list, (u32)current); back != CTL_DROPLIST_INDEX_NULL) {
            CtlDropListSetSelection(list, back);
        }
        Refused((u32)target, reason);
    }

    // Routes by notification code first and child id second, since different kinds of control can
    // share a code.
    void OnNotify(const NotifyParams& n) {
        // Only children with ids below the header's ask for a new layout when their size changes.
        if (n.childId < DLG_OPT_GENERAL_HEADER && n.notifyId == FRAME_NOTIFY_SIZE)
            RelayoutLater();
        if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
            const u32 row = (u32)n.data;
            switch (n.childId) {
                case DLG_OPT_GENERAL_LANGUAGES_LIST: OnTextLanguage(n.childFrameId, row); return;
                case DLG_OPT_GENERAL_AUDIO_LIST: OnAudioLanguage(n.childFrameId, row); return;
                case DLG_OPT_GENERAL_FILTER_LIST:
                    // Chat is told by broadcast, after the preference has been stored, so a
                    // receiver that reads it back finds the new mode.
                    PrefSetFilterMode(row);
                    FrameBroadcast(UI_MSG_CHAT_FILTER_CHANGED, row, 0);
                    return;
                case DLG_OPT_GENERAL_CLOCK_LIST: PrefSetValue(PREF_VALUE_CLOCK_MODE, row); return;
                default: return;
            }
        }
        // A box's codes 7 and 8 are a slider's change and release too: the child tells which.
        if (n.notifyId == CTL_BTN_NOTIFY_CHECKED || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            if (const CheckDef* c = FindCheck(n.childId)) {
                const bool checked = n.notifyId == CTL_BTN_NOTIFY_CHECKED;
                // Undoes the inversion applied in Check: ticking an inverted box stores 0,
                // clearing it stores 1.
                PrefSetFlag(c->flag, checked != c->inverted);
                return;
            }
        // Values are taken on release, so dragging a slider does not write the preference at each
        // step.
        if (n.notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
            const i32 value = (i32)n.data;
            switch (n.childId) {
                case DLG_OPT_GENERAL_FLOATER_SLIDER: PrefSetValue(PREF_VALUE_FLOATER_SCALE, (u32)value); return;
                case DLG_OPT_GENERAL_FOV_SLIDER:
                    PrefSetValue(PREF_VALUE_CAMERA_FOV, (u32)value);
                    // The camera function may be unset; the preference is stored either way.
                    if (UiModules().cameraSetFov)
                        UiModules().cameraSetFov((float)value);
                    return;
                case DLG_OPT_GENERAL_ROTATE_SLIDER:
                    PrefSetValue(PREF_VALUE_CAMERA_ROTATION_SPEED, (u32)value);
                    // The slider works in percent and the camera in a factor: the range 25 to 175
                    // becomes 0.25 to 1.75.
                    if (UiModules().cameraSetRotationSpeed)
                        UiModules().cameraSetRotationSpeed((float)value / 100.0f);
                    return;
                default: return;
            }
        }
    }

    // One column: the header, the labelled rows (labels as wide as the widest plus 10), then the
    // boxes.
    void BuildLayout() override {
        float labelWidth = 0;
        for (const auto& row : ROWS)
            if (const FrameId label = Child(row[0])) {
                // Labels are measured afresh at each build, because their width changes with the
                // text language.
                const FrameVec2 size = FrameMeasure(label, {0, 0});
                labelWidth = size.x > labelWidth ? size.x : labelWidth;
            }
        // The same layout object is reused, so the previous build has to be emptied before frames
        // are added again.
        m_layout.Clear();
        m_layout.SetFrame(m_frameId);
        m_layout.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_GENERAL_HEADER, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
        m_layout.AddSpacer(3, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP);
        for (const auto& row : ROWS) {
            m_layout.BeginRow(Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
            // The same minimum width in each row makes the controls start at one left edge: a
            // widest label of 120 gives 130 for all the labels.
            m_layout.AddFrame(row[0], Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true)
                ->SetSize({labelWidth + 10, 0}, Ui::CLayout::DIMS_MINIMUM);
            m_layout.AddFrame(row[1], Ui::CLayout::H_FILL, Ui::CLayout::V_CENTER, true);
            m_layout.End();
        }
        for (u32 child : CHECK_LAYOUT)
            m_layout.AddFrame(child, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
        m_layout.End();
        FrameInvalidateSize(m_frameId);
    }

    // Own names by language number, kept as copies so that FillLanguages can run again long after
    // the decode messages.
    std::u16string m_native[DLG_OPT_GENERAL_NATIVE_NAMES];
    // Kept apart from m_native because an empty name also counts as arrived; testing the strings
    // instead would leave the lists disabled for good.
    bool m_arrived[DLG_OPT_GENERAL_NATIVE_NAMES] = {};
};

}  // namespace

i32 DlgOptGeneralProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<DlgOptGeneral>(hdr, wparam, lparam);
}
