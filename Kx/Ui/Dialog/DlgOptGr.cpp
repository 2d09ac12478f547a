// The options window's graphics page: the display mode with its refresh rate, multisampling,
// the interface size and an overall quality level, over the advanced panel. The device, the
// map, the agent views and the frame system own every value; a change goes to them and to its
// preference at once. A full-screen change is kept only when the player confirms it within the
// time-out dialog's seconds; a change the device cannot take is undone, and when undoing fails
// too the program ends after an alert.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Event/Evt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Dialog/DlgOptGrCore.h"
#include "Kx/Ui/Dialog/DlgOptPage.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Dialog/DlgTimeout.h"

namespace {

// Lets the player pick display settings from lists that mirror the device, and applies, checks and
// if need be reverts them. Choices in the resolution, refresh and multisampling lists go through
// OnDisplayChosen, which sends them to the device with ApplyDisplay, validates it, and then
// accepts, asks for confirmation or calls Undo. The rows last accepted are kept as user data on
// the resolution and refresh lists, so StoreAccepted must run only for settings that are to be
// kept. Interface size and quality take a shorter path, with no validation or undo. ShowSettings
// goes the other way and reads the device back into the controls.
constexpr u32 TEXT_HEADER = 1349, TEXT_RESOLUTION = 1350, TEXT_REFRESH = 1353, TEXT_MULTISAMPLE = 1364;
constexpr u32 TEXT_SCALE = 1395, TEXT_QUALITY = 1357, TEXT_QUALITY_LOW = 1358, TEXT_QUALITY_HIGH = 1359;
// Indexed by a windowed entry's border value.
constexpr u32 TEXT_WINDOWED[DLG_OPT_GR_WINDOWED_KINDS] = {1351, 78864, 100267};
constexpr u32 TEXT_SIZE = 1352, TEXT_RATE = 1354, TEXT_RATE_DEFAULT = 1355;
constexpr u32 TEXT_REFUSED = 1356, TEXT_REFUSED_BUTTON = 23;
constexpr u32 TEXT_CONFIRM = 1373, TEXT_CONFIRM_UNDO = 30, TEXT_CONFIRM_KEEP = 1374;
constexpr u32 ALERT_RESTORE_FAILED = 60;
// Shared by the page's own controls; the pop-up boxes use styles of their own.
constexpr u32 STATIC_STYLE = (u32)FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 HIGH_TEXT_STYLE = STATIC_STYLE | 0x8000;  // right-aligned
constexpr u32 REFUSED_STYLE = 0x88020;                   // icon 0, one button, pop-up
constexpr u32 CONFIRM_STYLE = (u32)FRAME_STYLE_POPUP;
// COLUMN is the minimum width of the left half of a row, which lines up the right halves.
constexpr float COLUMN = 300, SPACER = 3, SPACER_SMALL = 1;

class DlgOptGr final : public DlgOptPage {
public:
    // The steps build on one another: the mode table feeds the resolution list, FillMultisample
    // fills the row table that ShowSettings needs, and StoreAccepted records the rows ShowSettings
    // has selected. Without that last step Undo would have no rows to return to.
    void OnCreate(uintptr_t) {
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UI_RESIZED);
        Static(DLG_OPT_GR_HEADER, u"TxtHeader", TEXT_HEADER, UiCtlLabelProc, STATIC_STYLE);
        Static(DLG_OPT_GR_RESOLUTION_TEXT, u"TxtResolution", TEXT_RESOLUTION, CtlTextProc, STATIC_STYLE);
        List(DLG_OPT_GR_RESOLUTION, u"DropResolution");
        Static(DLG_OPT_GR_REFRESH_TEXT, u"TxtRefresh", TEXT_REFRESH, CtlTextProc, STATIC_STYLE);
        List(DLG_OPT_GR_REFRESH, u"DropRefresh");
        Static(DLG_OPT_GR_MULTISAMPLE_TEXT, u"TxtMultiSample", TEXT_MULTISAMPLE, CtlTextProc, STATIC_STYLE);
        List(DLG_OPT_GR_MULTISAMPLE, u"DropMultiSample");
        Static(DLG_OPT_GR_SCALE_TEXT, u"TxtScale", TEXT_SCALE, CtlTextProc, STATIC_STYLE);
        List(DLG_OPT_GR_SCALE, u"DropScale");
        Static(DLG_OPT_GR_QUALITY_TEXT, u"TxtQualityLabel", TEXT_QUALITY, CtlTextProc, STATIC_STYLE);
        Static(DLG_OPT_GR_QUALITY_LOW, u"TxtQualityLow", TEXT_QUALITY_LOW, CtlTextProc, STATIC_STYLE);
        Static(DLG_OPT_GR_QUALITY_HIGH, u"TxtQualityHigh", TEXT_QUALITY_HIGH, CtlTextProc, HIGH_TEXT_STYLE);
        // Level numbers start at 0, so the top position is one less than the number of levels.
        const CtlSliderRange range{0, DLG_OPT_GR_QUALITY_LEVELS - 1};
        FrameCreate(m_frameId, STATIC_STYLE, DLG_OPT_GR_QUALITY, UiCtlSliderProc, (uintptr_t)&range, u"SliderQuality");
        FrameCreate(m_frameId, STATIC_STYLE, DLG_OPT_GR_ADVANCED, DlgOptGrAdvancedProc, 0, u"Advanced");

        // The table is built once and kept for the page's life; the list rows below refer to it by
        // index.
        m_modes = DlgOptGrBuildModes(EnumMode);
        const FrameId resolution = Child(DLG_OPT_GR_RESOLUTION);
        for (u32 i = 0; i < (u32)m_modes.entries.size(); ++i) {
            const DlgOptGrModeEntry& e = m_modes.entries[i];
            // Windowed entries are named by their border kind, full-screen ones by their size.
            // Row, item value and index in m_modes.entries are the same number, which ApplyDisplay
            // and FillRefresh rely on.
            const char16_t* text = e.mode == GR_MODE_WINDOWED
                                       ? TextEncodeId(TEXT_WINDOWED[e.border])
                                       : TextEncode(TEXT_SIZE, TEXT_PARAM_LITERAL1, SizeText(e).c_str(), 0u);
            CtlDropListAddItem(resolution, text, i);
        }
        FillMultisample();
        ShowSettings();
        StoreAccepted();
        BuildLayout();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }

private:
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return CTL_PASS;
            case FRAME_MSG_TIMER: return OnRelayoutTimer(*reinterpret_cast<const FrameTimerMsg*>(wparam)) ? 1 : CTL_PASS;
            // No list is refilled on a language change; only the arrangement is rebuilt.
            case FRAME_MSG_LANGUAGE_CHANGED: BuildLayout(); return CTL_PASS;
            // Passes true, so a list that gets disabled by the resize falls back to its first row.
            case FRAME_MSG_UI_RESIZED: ShowScale(true); return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    // Callback for DlgOptGrBuildModes: reads the mode at the given index from adapter 0 and
    // returns the device layer's answer, success or not.
    static bool EnumMode(u32 index, DlgOptGrAdapterMode* mode) {
        return GrDeviceGetAdapterMode(GrDeviceGetInterface(nullptr), 0, index, &mode->width, &mode->height,
                                      &mode->colorBits, &mode->refresh);
    }
    static std::u16string SizeText(const DlgOptGrModeEntry& e) {
        // Large enough for any two values: two ten-digit numbers, the separator and the terminator
        // take 24 characters.
        char text[32];
        snprintf(text, sizeof text, "%u x %u", e.width, e.height);
        // Widens character by character, which is correct because the text holds only digits,
        // spaces and an x.
        return std::u16string(text, text + strlen(text));
    }

    void Static(u32 child, const char16_t* name, u32 text, FrameProc proc, u32 style) {
        FrameCreate(m_frameId, style, child, proc, (uintptr_t)TextEncodeId(text), name);
    }
    void List(u32 child, const char16_t* name) {
        FrameCreate(m_frameId, STATIC_STYLE, child, UiCtlDropListProc, 0, name);
    }
    FrameId List(u32 child) const { return Child(child); }
    static u32 Selection(FrameId list) { return CtlDropListGetSelection(list); }
    // Reads the row that StoreAccepted left on the list; it is a row number, not an item value.
    static u32 Stored(FrameId list) { return (u32)FrameGetUserData(list); }

    // ---- Showing ----------------------------------------------------------------------------

    void FillRefresh(u32 entry) {
        const FrameId refresh = List(DLG_OPT_GR_REFRESH);
        FrameSendMessage(refresh, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        const DlgOptGrModeEntry& e = m_modes.entries[entry];
        // An entry needs at least one rate: row 0 is selected below, and ApplyDisplay computes
        // refreshCount - 1, which would wrap for 0.
        ASSERTMSG(e.refreshCount, "res.refreshCount");
        for (u32 i = 0; i < e.refreshCount; ++i) {
            // Entries share one flat array of rates, each owning a run of it: firstRate 4 with
            // refreshCount 3 means rates[4] to rates[6].
            const u32 rate = m_modes.rates[e.firstRate + i];
            // A rate of 0 stands for the default and is shown by its own text instead of a number.
            CtlDropListAddItem(refresh, rate ? TextEncode(TEXT_RATE, TEXT_PARAM_NUM1, rate, 0u) : TextEncodeId(TEXT_RATE_DEFAULT),
                               rate);
        }
        CtlDropListSetSelection(refresh, 0);
        // A refresh rate can be chosen only for full screen; a windowed entry shows its list
        // disabled.
        FrameEnable(refresh, e.mode == GR_MODE_FULLSCREEN);
    }

    void FillMultisample() {
        const FrameId list = List(DLG_OPT_GR_MULTISAMPLE);
        // Maps a sample value to its list row. Row 0 belongs to value 0, so a 0 at another value
        // marks it as not offered.
        m_multisampleRows = DlgOptGrMultisampleRows(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS));
        // Items must be added in the order the row table assumes: if values 0, 2 and 4 are
        // offered, value 4 has to be in row 2.
        for (u32 value = 0; value < DLG_OPT_GR_MULTISAMPLE_VALUES; ++value)
            if (value == 0 || m_multisampleRows[value])
                CtlDropListAddItem(list, TextEncodeId(DLG_OPT_GR_MULTISAMPLE_TEXTS[value]), value);
    }

    // The device's mode; windowed before it has one.
    static u32 CurrentMode() {
        const u32 mode = GrDeviceGetMode(nullptr);
        return mode == GR_MODE_NONE ? GR_MODE_WINDOWED : mode;
    }
    static bool FullscreenLocked() { return GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACKBUFFER) != 0; }

    void ShowMultisample() {
        const u32 mode = CurrentMode();
        // Reads the metric of the mode in use, since windowed and full-screen modes have settings
        // of their own.
        const u32 current = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_MULTISAMPLE);
        const FrameId list = List(DLG_OPT_GR_MULTISAMPLE);
        // The bounds test protects the table lookup; an unknown value or one that is not offered
        // shows as row 0.
        CtlDropListSetSelection(list, current < DLG_OPT_GR_MULTISAMPLE_VALUES ? m_multisampleRows[current] : 0);
        // With the full-screen back buffer lockable, ApplyDisplay leaves the full-screen sample
        // setting alone, so the list is disabled there.
        FrameEnable(list, !(mode == GR_MODE_FULLSCREEN && FullscreenLocked()));
    }

    // Selects the row of the current interface size and decides whether it may be changed. The
    // flag matters only when the list is disabled: true selects row 0, false still shows the real
    // size. Neither changes the size itself.
    void ShowScale(bool resetWhenDisabled) {
        const FrameId list = List(DLG_OPT_GR_SCALE);
        // The choices never change, so they are added only on the first call.
        if (!CtlDropListGetCount(list))
            for (const DlgOptGrScaleChoice& c : DLG_OPT_GR_SCALES)
                CtlDropListAddItem(list, TextEncodeId(c.text), (u32)c.value);
        const u32 mode = CurrentMode();
        // Both dimensions must exceed the limit: 1024 x 768 enables the list, while 800 x 600 and
        // 1024 x 600 do not. An automatic interface size disables it at any resolution.
        const bool enabled = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH) > 800 &&
                             GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT) > 600 && !FrameIsInterfaceSizeAuto();
        FrameEnable(list, enabled);
        if (!enabled && resetWhenDisabled) {
            CtlDropListSetSelection(list, 0);
            return;
        }
        for (u32 i = 0; i < DLG_OPT_GR_SCALE_CHOICES; ++i)
            if (DLG_OPT_GR_SCALES[i].value == FrameGetInterfaceSize())
                CtlDropListSetSelection(list, i);
    }

    // Brings the controls in line with what the device reports. It serves creation and also the
    // advanced panel, whose changes may affect what is shown here.
    void ShowSettings() {
        const u32 mode = CurrentMode();
        const DlgOptGrCurrent current{mode, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BORDERLESS),
                                      GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH),
                                      GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT)};
        const u32 entry = DlgOptGrFindEntry(m_modes, current);
        CtlDropListSetSelection(List(DLG_OPT_GR_RESOLUTION), entry);
        // Must come before the rate search below, because it replaces the items and resets the
        // selection to row 0.
        FillRefresh(entry);
        const FrameId refresh = List(DLG_OPT_GR_REFRESH);
        const u32 rate = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_REFRESH_RATE);
        // If the device's rate is not listed for this entry, the selection stays on row 0.
        for (u32 i = 0, n = CtlDropListGetCount(refresh); i < n; ++i)
            if (CtlDropListGetItemValue(refresh, i) == rate) {
                CtlDropListSetSelection(refresh, i);
                break;
            }
        ShowMultisample();
        FrameSendMessage(Child(DLG_OPT_GR_QUALITY), CTL_SLIDER_MSG_SET_VALUE, DlgOptGrQualityLevel(), 0);
        ShowScale(false);
    }

    // The lists' choices become the ones an undo goes back to.
    void StoreAccepted() {
        // Stores row numbers, which Undo can use only after FillRefresh has rebuilt the rates of
        // the same entry.
        for (u32 list : {DLG_OPT_GR_RESOLUTION, DLG_OPT_GR_REFRESH})
            FrameSetUserData(List(list), Selection(List(list)));
    }

    // ---- Applying ---------------------------------------------------------------------------

    // Sends the lists' choices to the device; true when a full-screen change wants confirming.
    bool ApplyDisplay() {
        const u32 index = Selection(List(DLG_OPT_GR_RESOLUTION));
        ASSERTMSG(index != CTL_DROPLIST_INDEX_NULL, "resIndex != CTL_DROPLIST_INDEX_NULL");
        const DlgOptGrModeEntry& e = m_modes.entries[index];
        bool confirm = false;
        if (e.mode == GR_MODE_WINDOWED) {
            // The first rows of the resolution list are the windowed kinds, so the row number is
            // itself the border value.
            const u32 border = index < DLG_OPT_GR_WINDOWED_KINDS ? index : 0;
            if (GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS) != border)
                GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, border);
            if (PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS) != border)
                PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, border);
        } else {
            // Width and height are compared one by one: going from 1280 x 720 to 1280 x 1024
            // writes only the height, and that alone calls for confirmation.
            for (auto [metric, value] : {std::pair{GR_METRIC_WIDTH, e.width}, std::pair{GR_METRIC_HEIGHT, e.height}})
                if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric) != value) {
                    GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
                    confirm = true;
                }
            const u32 row = Selection(List(DLG_OPT_GR_REFRESH));
            ASSERTMSG(row != CTL_DROPLIST_INDEX_NULL, "refreshIndex != CTL_DROPLIST_INDEX_NULL");
            // The clamp keeps the lookup inside this entry's run of rates: row 5 with three rates
            // becomes row 2.
            const u32 rate = m_modes.rates[e.firstRate + std::min(row, e.refreshCount - 1)];
            if (GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE) != rate) {
                GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
                PrefSetValue(PREF_VALUE_REFRESH, rate);
                confirm = true;
            }
        }
        // CurrentMode reports windowed for a device without a mode, so the first test alone would
        // skip setting windowed on it; the second forces the call.
        if (CurrentMode() != e.mode || GrDeviceGetMode(nullptr) == GR_MODE_NONE) {
            GrDeviceSetMode(nullptr, e.mode);
            if (e.mode == GR_MODE_WINDOWED)
                PrefSetFlag(PREF_FLAG_WINDOWED, 1);
            else
                confirm = true;
        }
        const u32 sampleRow = Selection(List(DLG_OPT_GR_MULTISAMPLE));
        ASSERTMSG(sampleRow != CTL_DROPLIST_INDEX_NULL, "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
        // Here the item value is needed, not the row, because values that are not offered leave
        // gaps between the two.
        const u32 samples = CtlDropListGetItemValue(List(DLG_OPT_GR_MULTISAMPLE), sampleRow);
        if (samples != GrDeviceGetModeMetric(nullptr, e.mode, GR_METRIC_MULTISAMPLE)) {
            // The windowed setting is written whichever mode is chosen, the full-screen one only
            // when its back buffer is not lockable. A sample change alone does not ask for
            // confirmation.
            GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, samples);
            if (!FullscreenLocked())
                GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, samples);
            PrefSetEnum(PREF_ENUM_MULTISAMPLE, samples);
        }
        return confirm;
    }

    // Handles a new choice in the display lists. There are three outcomes: a refused change is
    // undone and reported, a full-screen change waits for the player's answer, and anything else
    // becomes the accepted state at once.
    void OnDisplayChosen() {
        const bool confirm = ApplyDisplay();
        if (!GrDeviceValidate(nullptr)) {
            LogMsg(1, "Options: the device refused the display change; undone");
            // Undo comes before the message box, so the box is created with the earlier settings
            // already sent to the device.
            Undo();
            const DlgMsgCreate create{TextEncodeId(TEXT_REFUSED)};
            const FrameId box = FrameCreate(m_frameId, REFUSED_STYLE, DLG_OPT_GR_ERROR, UiCtlDlgMsgProc,
                                            (uintptr_t)&create, nullptr);
            FrameSendMessage(box, DLG_MSG_MSG_SET_BTN5_TEXT, (uintptr_t)TextEncodeId(TEXT_REFUSED_BUTTON), 0);
        } else if (confirm) {
            // A confirmation from an earlier change may still be open. It is removed first, so
            // that one box with this id exists and its countdown starts afresh.
            if (const FrameId old = Child(DLG_OPT_GR_TIMEOUT))
                FrameDestroy(old);
            const DlgMsgCreate create{TextEncodeId(TEXT_CONFIRM)};
            const FrameId box =
                FrameCreate(m_frameId, CONFIRM_STYLE, DLG_OPT_GR_TIMEOUT, DlgTimeoutProc, (uintptr_t)&create, nullptr);
            // Button 4 undoes and button 6 keeps; OnNotify tells the answers apart by these
            // numbers, so the texts must stay with their buttons.
            FrameSendMessage(box, DLG_MSG_MSG_SET_BTN4_TEXT, (uintptr_t)TextEncodeId(TEXT_CONFIRM_UNDO), 0);
            FrameSendMessage(box, DLG_MSG_MSG_SET_BTN6_TEXT, (uintptr_t)TextEncodeId(TEXT_CONFIRM_KEEP), 0);
            DlgTimeoutStart(box, DLG_OPT_GR_CONFIRM_SECONDS);
        } else {
            StoreAccepted();
        }
    }

    // Back to the last accepted choice without multisampling; a device that cannot take even
    // that ends the program.
    void Undo() {
        const u32 entry = Stored(List(DLG_OPT_GR_RESOLUTION));
        CtlDropListSetSelection(List(DLG_OPT_GR_RESOLUTION), entry);
        // The rates must be rebuilt for the old entry before its stored rate row is selected,
        // since filling the list resets it to row 0.
        FillRefresh(entry);
        CtlDropListSetSelection(List(DLG_OPT_GR_REFRESH), Stored(List(DLG_OPT_GR_REFRESH)));
        CtlDropListSetSelection(List(DLG_OPT_GR_MULTISAMPLE), 0);
        // The result is ignored on purpose: going back to full screen must not ask for
        // confirmation again.
        ApplyDisplay();
        if (!GrDeviceValidate(nullptr)) {
            LogMsg(0, "Options: the device refused the last accepted display settings too");
            DlgOptGrFatal(ALERT_RESTORE_FAILED);
        }
    }

    // Applies the level and then tells the advanced panel to refresh, because its controls show
    // settings that the level may have changed.
    void OnQuality(u32 level) {
        DlgOptGrApplyQuality(level);
        FrameSendMessage(Child(DLG_OPT_GR_ADVANCED), DLG_OPT_GR_ADVANCED_MSG_REFRESH, 0, 0);
    }

    void OnScale(u32 row) {
        // The row is turned into the size value it stands for; the frame system and the preference
        // both get that value.
        const i32 value = (i32)CtlDropListGetItemValue(List(DLG_OPT_GR_SCALE), row);
        FrameSetInterfaceSize(value);
        PrefSetEnum(PREF_ENUM_UI_SCALE, (u32)value);
    }

    void OnNotify(const NotifyParams& n) {
        // Covers the laid-out controls below the time-out dialog's id. The dialog is a pop-up
        // outside the column, so its size must not trigger a new layout.
        if (n.notifyId == FRAME_NOTIFY_SIZE && n.childId < DLG_OPT_GR_TIMEOUT) {
            RelayoutLater();
            return;
        }
        switch (n.childId) {
            case DLG_OPT_GR_RESOLUTION:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                    // ApplyDisplay reads the refresh list, so it must already hold the new entry's
                    // rates. A new resolution therefore starts with its first rate.
                    FillRefresh((u32)n.data);
                    OnDisplayChosen();
                }
                return;
            case DLG_OPT_GR_REFRESH:
            case DLG_OPT_GR_MULTISAMPLE:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
                    OnDisplayChosen();
                return;
            case DLG_OPT_GR_SCALE:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
                    OnScale((u32)n.data);
                return;
            case DLG_OPT_GR_QUALITY:
                // Reacts while the slider moves, not only on its release.
                if (n.notifyId == CTL_SLIDER_NOTIFY_CHANGED)
                    OnQuality((u32)n.data);
                return;
            case DLG_OPT_GR_ADVANCED:
                if (n.notifyId == DLG_OPT_GR_NOTIFY_APPLIED)
                    ShowSettings();
                return;
            case DLG_OPT_GR_TIMEOUT:
                // Only an explicit keep makes the new rows the accepted ones; until then the
                // stored rows are still those from before the change.
                if (n.notifyId == DLGMSG_NOTIFY_BTN6) {
                    StoreAccepted();
                } else if (n.notifyId == DLGMSG_NOTIFY_BTN4) {
                    Undo();
                }
                return;
            default: return;
        }
    }

    // Puts the texts in one row and their lists in the next, both with the same left width, so
    // each text stands above its list. The quality slider and the advanced panel take the full
    // width below.
    void BuildLayout() override {
        using L = Ui::CLayout;
        m_layout.Clear();
        m_layout.SetFrame(m_frameId);
        m_layout.BeginColumn(L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_GR_HEADER, L::H_FILL, L::V_TOP, true);
        m_layout.AddSpacer(SPACER, L::H_LEFT, L::V_TOP);
        Row(DLG_OPT_GR_RESOLUTION_TEXT, DLG_OPT_GR_REFRESH_TEXT);
        Row(DLG_OPT_GR_RESOLUTION, DLG_OPT_GR_REFRESH);
        m_layout.AddSpacer(SPACER, L::H_LEFT, L::V_TOP);
        Row(DLG_OPT_GR_SCALE_TEXT, DLG_OPT_GR_MULTISAMPLE_TEXT);
        Row(DLG_OPT_GR_SCALE, DLG_OPT_GR_MULTISAMPLE);
        m_layout.AddSpacer(SPACER, L::H_LEFT, L::V_TOP);
        m_layout.AddFrame(DLG_OPT_GR_QUALITY_TEXT, L::H_FILL, L::V_TOP, true);
        m_layout.AddSpacer(SPACER_SMALL, L::H_LEFT, L::V_TOP);
        m_layout.BeginRow(L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_GR_QUALITY_LOW, L::H_LEFT, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_GR_QUALITY_HIGH, L::H_RIGHT, L::V_TOP, true);
        m_layout.End();
        m_layout.AddFrame(DLG_OPT_GR_QUALITY, L::H_FILL, L::V_TOP, true);
        m_layout.AddFrame(DLG_OPT_GR_ADVANCED, L::H_FILL, L::V_TOP, true);
        m_layout.End();
        FrameInvalidateSize(m_frameId);
    }
    void Row(u32 left, u32 right) {
        using L = Ui::CLayout;
        m_layout.BeginRow(L::H_FILL, L::V_TOP, true);
        // A minimum, not a fixed width: the right half starts at 300 or further right if the left
        // control is wider.
        m_layout.AddFrame(left, L::H_LEFT, L::V_CENTER, true)->SetSize({COLUMN, 0}, L::DIMS_MINIMUM);
        m_layout.AddFrame(right, L::H_FILL, L::V_CENTER, true);
        m_layout.End();
    }

    // Filled in OnCreate and not changed afterwards, which keeps the rows stored by StoreAccepted
    // valid as indexes.
    DlgOptGrModes m_modes;
    // List row by sample value, written by FillMultisample and read by ShowMultisample; it starts
    // as zeros, which select row 0.
    std::array<u32, DLG_OPT_GR_MULTISAMPLE_VALUES> m_multisampleRows{};
};

}  // namespace

i32 DlgOptGrProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<DlgOptGr>(hdr, wparam, lparam);
}
