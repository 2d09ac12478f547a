// The graphics page's advanced panel: terrain, reflection, texture, shadow and shader quality,
// the frame-rate cap, gamma, and the filtering, post-processing, vertical sync, player
// resolution and level-of-detail boxes. Every change is applied at once and the page is told.
#include <algorithm>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Dialog/DlgOptGrCore.h"
#include "Kx/Ui/Dialog/DlgOptPage.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Kx/Ui/Shell/Ui.h"

namespace {

// Links a set of controls with settings held by the device, the map, the agent views and the
// preferences. Refresh reads those settings into the controls. A change by the player reaches
// OnNotify, which marks a dirty bit where the setting has one and calls Apply; Apply reads the
// controls back, writes engine and preference together and notifies the parent. The controls hold
// the choices in between, so Refresh must have filled them before Apply runs. The layout is built
// at creation, on a language change, and from a timer after a label reports a new size.
constexpr u32 TEXT_HEADER = 1366, TEXT_GAMMA = 1368;
constexpr u32 STATIC_STYLE = (u32)FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 CHECK_STYLE = (u32)CTL_BTN_STYLE_CHECKBOX | STATIC_STYLE;
constexpr u32 LABEL_COLOR = 0xFFFFEAB8;
constexpr u32 LABEL_OFFSET = 14;  // a list's label is 14 ids before it
// Must stay equal to the 1000 steps that DlgOptGrGammaFromSlider and DlgOptGrSliderFromGamma count
// in; positions above that are clamped there.
constexpr u32 GAMMA_MAX = 1000;
// The highest value in the frame-rate list. Refresh clamps the stored preference to it so that a
// row is always found; raise it along with the list.
constexpr u32 FPS_MAX = 3;
constexpr float SPACER = 3, MARGIN = 5, LABEL_EXTRA = 25, LABEL_MAX = 300;

// Dirty bits: what Apply writes only when it changed.
enum : u32 { DIRTY_GAMMA = 1, DIRTY_SHADERS = 2, DIRTY_TEXTURES = 4, DIRTY_VSYNC = 8 };

// The value is what gets written to the engine and the preference; it need not follow the row
// order.
struct Item {
    u32 text, value;
};
// The field called label is the label's text id. The label's child id is not stored: it is the
// list's id minus LABEL_OFFSET.
struct ListDef {
    u32 list;
    const char16_t* labelName;
    const char16_t* listName;
    u32 label;
    // An initializer_list only points at its items. They live as long as the table because the
    // table is brace-initialised at namespace scope; a ListDef filled in by assignment at run time
    // would be left pointing at a dead array.
    std::initializer_list<Item> items;
};
// Rows appear in the order given here, while selection works by value. The texture values are a
// reduction, so they run down from 2 to 0 as the rows go on.
const ListDef LISTS[] = {
    {DLG_OPT_GR_ADV_TERRAIN, u"TxtTerrainQlty", u"CboTerrainQlty", 1388, {{1389, 1}, {1390, 2}, {1391, 3}}},
    {DLG_OPT_GR_ADV_REFLECTIONS, u"TxtReflectQlty", u"CboReflectQlty", 1383, {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}}},
    {DLG_OPT_GR_ADV_TEXTURES, u"TxtTextureQlty", u"CboTextureQlty", 1406, {{1407, 2}, {1408, 1}, {1409, 0}}},
    {DLG_OPT_GR_ADV_SHADOWS, u"TxtShadowQlty", u"CboShadowQlty", 1400,
     {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}}},
    {DLG_OPT_GR_ADV_SHADERS, u"TxtShaderQlty", u"CboShaderQlty", 44168, {{44169, 1}, {44170, 2}, {44171, 3}}},
    {DLG_OPT_GR_ADV_FPS, u"TxtFps", u"CboFpsLimit", 78865, {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}}},
};
struct CheckDef {
    u32 box;
    const char16_t* name;
    u32 text;
};
// In the layout's order.
constexpr CheckDef CHECKS[] = {
    {DLG_OPT_GR_ADV_VSYNC, u"ChkVsync", 1369},
    {DLG_OPT_GR_ADV_POST_PROCESS, u"ChkPostProcess", 1365},
    {DLG_OPT_GR_ADV_FORCE_FILTERING, u"ChkForceFiltering", 73189},
    {DLG_OPT_GR_ADV_NO_LOD, u"ChkNoLod", 78869},
    {DLG_OPT_GR_ADV_PLAYER_RESOLUTION, u"ChkPlayerResolution", 94122},
};

// Keeps no copy of the settings, just the dirty bits and whether post-processing can be offered.
class DlgOptGrAdvanced final : public DlgOptPage {
public:
    void OnCreate(uintptr_t) {
        // Translated labels have other widths, so the label column has to be measured again when
        // the language changes.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        FrameCreate(m_frameId, STATIC_STYLE, DLG_OPT_GR_ADV_HEADER, UiCtlLabelProc, (uintptr_t)TextEncodeId(TEXT_HEADER),
                    u"TxtHeader");
        for (const ListDef& d : LISTS) {
            Label(d.list - LABEL_OFFSET, d.labelName, d.label);
            const FrameId list = FrameCreate(m_frameId, STATIC_STYLE, d.list, UiCtlDropListProc, 0, d.listName);
            // The value travels with its row. SelectValue and Value rely on that and never assume
            // that a row number is a setting.
            for (const Item& item : d.items)
                CtlDropListAddItem(list, TextEncodeId(item.text), item.value);
        }
        Label(DLG_OPT_GR_ADV_GAMMA - LABEL_OFFSET, u"TxtGamma", TEXT_GAMMA);
        // The slider is handed the address of a local, which is good only until OnCreate returns.
        const CtlSliderRange range{0, (i32)GAMMA_MAX};
        FrameCreate(m_frameId, STATIC_STYLE, DLG_OPT_GR_ADV_GAMMA, UiCtlSliderProc, (uintptr_t)&range, u"SliderGamma");
        for (const CheckDef& c : CHECKS)
            FrameCreate(m_frameId, CHECK_STYLE, c.box, UiCtlBtnProc, (uintptr_t)TextEncodeId(c.text), c.name);
        // The probe comes first because Refresh uses its answer to enable and check the
        // post-processing box. Both Refresh and BuildLayout look the children up by id, so they
        // follow the creation of all of them.
        ProbePostProcess();
        Refresh();
        BuildLayout();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }

private:
    // Answers 1 for a refresh request and for the relayout timer. Notifications and language
    // changes are acted upon and still passed on with CTL_PASS.
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case DLG_OPT_GR_ADVANCED_MSG_REFRESH: Refresh(); return 1;
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return CTL_PASS;
            // A timer with another id is not the relayout's and is passed on.
            case FRAME_MSG_TIMER: return OnRelayoutTimer(*reinterpret_cast<const FrameTimerMsg*>(wparam)) ? 1 : CTL_PASS;
            case FRAME_MSG_LANGUAGE_CHANGED: BuildLayout(); return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    void Label(u32 child, const char16_t* name, u32 text) {
        const FrameId label =
            FrameCreate(m_frameId, STATIC_STYLE, child, CtlTextProc, (uintptr_t)TextEncodeId(text), name);
        // The colour goes by address; LABEL_COLOR has static storage, so the pointer stays valid
        // after the call.
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&LABEL_COLOR, 0);
    }

    // The post-processing box applies only on a device that can post-process: one whose
    // post-processing runs, or starts when asked (stopped again when the player has it off).
    void ProbePostProcess() {
        // Already running means the device can do it. Nothing was started here, so nothing has to
        // be stopped.
        if (PostProcIsReady()) {
            m_postProcessOffered = true;
            return;
        }
        // Starting it is the test: whether it is ready afterwards is the answer. On a capable
        // device with the preference off, the box is offered and post-processing is shut down
        // again; with the preference on it is left running.
        PostProcInit();
        m_postProcessOffered = PostProcIsReady() != 0;
        if (m_postProcessOffered && !PrefGetFlag(PREF_FLAG_POST_PROCESS))
            PostProcShutdown();
    }

    // Hides the DlgOptPage method of the same name with the same lookup, so calls from this class
    // come here.
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // Selects the first row that carries the value. If none does, the selection stays as it was: a
    // terrain value of 0, for instance, matches none of the rows 1 to 3.
    void SelectValue(u32 list, u32 value) {
        const FrameId f = Child(list);
        for (u32 i = 0, n = CtlDropListGetCount(f); i < n; ++i)
            if (CtlDropListGetItemValue(f, i) == value) {
                CtlDropListSetSelection(f, i);
                return;
            }
    }
    // Gives the value attached to the selected row, not the row's number: the first texture row
    // gives 2. With no row selected the result is 0.
    u32 Value(u32 list) const {
        const FrameId f = Child(list);
        const u32 row = CtlDropListGetSelection(f);
        return row == CTL_DROPLIST_INDEX_NULL ? 0 : CtlDropListGetItemValue(f, row);
    }
    void SetChecked(u32 box, bool checked) { FrameSendMessage(Child(box), CTL_BTN_MSG_SET_CHECKED, checked, 0); }
    bool Checked(u32 box) const {
        // Starts at 0, so a box that does not fill it in reads as unchecked.
        u32 checked = 0;
        FrameSendMessage(Child(box), CTL_BTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        return checked != 0;
    }

    // Most values come from the engine side, so the controls show what is in force; the frame-rate
    // cap, player resolution and level of detail come from the preferences. No dirty bit is
    // touched.
    void Refresh() {
        // Metrics are kept per mode, so a real mode is needed to ask for them. While the device
        // reports none, the windowed values stand in.
        const u32 mode = GrDeviceGetMode(nullptr) == GR_MODE_NONE ? GR_MODE_WINDOWED : GrDeviceGetMode(nullptr);
        // A stored limit of 7 would match no row; clamped, it shows the row with value 3.
        SelectValue(DLG_OPT_GR_ADV_FPS, std::min(PrefGetEnum(PREF_ENUM_FPS_LIMIT), FPS_MAX));
        SelectValue(DLG_OPT_GR_ADV_SHADERS, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_SHADER_LEVEL));
        SelectValue(DLG_OPT_GR_ADV_SHADOWS, AvPrefsGet(AV_PREF_SHADOWS));
        SelectValue(DLG_OPT_GR_ADV_TERRAIN, MapGetPref(MAP_PREF_TEX_QUALITY));
        SelectValue(DLG_OPT_GR_ADV_REFLECTIONS, MapGetPref(MAP_PREF_REFLECTIONS));
        SelectValue(DLG_OPT_GR_ADV_TEXTURES, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_REDUCTION));
        // Any filter level above 0 shows as checked, while Apply writes back just 0 or 1.
        SetChecked(DLG_OPT_GR_ADV_FORCE_FILTERING, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_ANISOTROPIC_FILTER) != 0);
        FrameEnable(Child(DLG_OPT_GR_ADV_POST_PROCESS), m_postProcessOffered);
        // Shows whether post-processing is running now, not what the preference says. Where it is
        // not offered, the box is both disabled and unchecked.
        SetChecked(DLG_OPT_GR_ADV_POST_PROCESS, m_postProcessOffered && PostProcIsReady());
        SetChecked(DLG_OPT_GR_ADV_PLAYER_RESOLUTION, PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION) != 0);
        SetChecked(DLG_OPT_GR_ADV_VSYNC, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_VSYNC) != 0);
        SetChecked(DLG_OPT_GR_ADV_NO_LOD, PrefGetFlag(PREF_FLAG_NO_LOD) != 0);
        // Gamma is read from the full-screen mode whatever the current mode is. A value of 0
        // counts as 1.0 and puts the slider at 166.
        const u32 gamma = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA);
        FrameSendMessage(Child(DLG_OPT_GR_ADV_GAMMA), CTL_SLIDER_MSG_SET_VALUE, DlgOptGrSliderFromGamma(gamma), 0);
    }

    // Runs in full for any single change: checking one box also rewrites shadows, terrain,
    // reflections and the other settings without a dirty bit from their controls. Those with a bit
    // are written only when the bit is set.
    void Apply() {
        PrefSetEnum(PREF_ENUM_FPS_LIMIT, Value(DLG_OPT_GR_ADV_FPS));
        // The choice is stored in the preference before this call, which is given 0 and not the
        // chosen value.
        UiSetFrameRateLimit(0);
        if (m_dirty & DIRTY_SHADERS) {
            // Written to both modes, so a switch between window and full screen keeps the setting.
            DlgOptGrSetBothModes(GR_METRIC_SHADER_LEVEL, Value(DLG_OPT_GR_ADV_SHADERS));
            PrefSetEnum(PREF_ENUM_SHADER_QUALITY, Value(DLG_OPT_GR_ADV_SHADERS));
        }
        AvPrefsSet(AV_PREF_SHADOWS, Value(DLG_OPT_GR_ADV_SHADOWS));
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, Value(DLG_OPT_GR_ADV_SHADOWS));
        MapSetPref(MAP_PREF_TEX_QUALITY, Value(DLG_OPT_GR_ADV_TERRAIN));
        PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, Value(DLG_OPT_GR_ADV_TERRAIN));
        MapSetPref(MAP_PREF_REFLECTIONS, Value(DLG_OPT_GR_ADV_REFLECTIONS));
        PrefSetEnum(PREF_ENUM_REFLECTIONS, Value(DLG_OPT_GR_ADV_REFLECTIONS));
        const bool noLod = Checked(DLG_OPT_GR_ADV_NO_LOD);
        // One box feeds two places with the same sense: checked means high detail in the map and
        // the no-LOD flag set.
        MapSetPref(MAP_PREF_HIGH_DETAIL, noLod);
        PrefSetFlag(PREF_FLAG_NO_LOD, noLod);
        if (m_dirty & DIRTY_TEXTURES) {
            DlgOptGrSetBothModes(GR_METRIC_TEXTURE_REDUCTION, Value(DLG_OPT_GR_ADV_TEXTURES));
            PrefSetValue(PREF_VALUE_TEXTURE_LOD, Value(DLG_OPT_GR_ADV_TEXTURES));
        }
        const bool filtering = Checked(DLG_OPT_GR_ADV_FORCE_FILTERING);
        DlgOptGrSetBothModes(GR_METRIC_ANISOTROPIC_FILTER, filtering);
        PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, filtering);
        // Where post-processing is not offered, its box is unchecked and disabled; skipping the
        // block keeps that from overwriting the stored preference.
        if (m_postProcessOffered) {
            const bool on = Checked(DLG_OPT_GR_ADV_POST_PROCESS);
            if (on)
                PostProcInit();
            else
                PostProcShutdown();
            PrefSetFlag(PREF_FLAG_POST_PROCESS, on);
        }
        // Comes after the terrain, texture reduction and filter settings, so that they are all in
        // place when the map applies its texture preferences.
        MapApplyTexturePrefs();
        if (m_dirty & DIRTY_VSYNC) {
            const bool vsync = Checked(DLG_OPT_GR_ADV_VSYNC);
            GrDeviceSetMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_VSYNC, vsync);
            GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_VSYNC, vsync);
            PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, vsync);
        }
        if (m_dirty & DIRTY_GAMMA) {
            u32 position = 0;
            FrameSendMessage(Child(DLG_OPT_GR_ADV_GAMMA), CTL_SLIDER_MSG_GET_VALUE, 0, (uintptr_t)&position);
            // The slider's position is turned into 16.16 fixed point: 500 becomes 2.0, stored as
            // 131072.
            const u32 gamma = DlgOptGrGammaFromSlider(position);
            DlgOptGrSetBothModes(GR_METRIC_GAMMA, gamma);
            PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, gamma);
        }
        PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, Checked(DLG_OPT_GR_ADV_PLAYER_RESOLUTION));
        // The parent hears of it after all the writes, so a handler that reads the settings back
        // finds the new ones.
        FrameNotifyParent(m_frameId, DLG_OPT_GR_NOTIFY_APPLIED, 0, 0);
        m_dirty = 0;
    }

    // Sorts by child first and by code second, since different kinds of control can share a
    // notification code.
    void OnNotify(const NotifyParams& n) {
        // A child with an id below the terrain list's changed size, as the labels do when their
        // text arrives. The layout waits for the timer, so several such changes in one pass cost
        // one rebuild.
        if (n.notifyId == FRAME_NOTIFY_SIZE && n.childId < DLG_OPT_GR_ADV_TERRAIN) {
            RelayoutLater();
            return;
        }
        switch (n.childId) {
            case DLG_OPT_GR_ADV_FORCE_FILTERING:
            case DLG_OPT_GR_ADV_POST_PROCESS:
            case DLG_OPT_GR_ADV_VSYNC:
            case DLG_OPT_GR_ADV_PLAYER_RESOLUTION:
            case DLG_OPT_GR_ADV_NO_LOD:
                // Other codes from a box do not mean a new state and must not trigger Apply.
                if (n.notifyId != CTL_BTN_NOTIFY_CHECKED && n.notifyId != CTL_BTN_NOTIFY_UNCHECKED)
                    return;
                if (n.childId == DLG_OPT_GR_ADV_VSYNC)
                    m_dirty |= DIRTY_VSYNC;
                Apply();
                return;
            case DLG_OPT_GR_ADV_TERRAIN:
            case DLG_OPT_GR_ADV_REFLECTIONS:
            case DLG_OPT_GR_ADV_TEXTURES:
            case DLG_OPT_GR_ADV_SHADOWS:
            case DLG_OPT_GR_ADV_SHADERS:
            case DLG_OPT_GR_ADV_FPS:
                if (n.notifyId != CTL_DROPLIST_NOTIFY_SELECTION)
                    return;
                // The bit has to be set before Apply, which tests it and clears it at the end. A
                // new shader choice therefore leaves the texture reduction unwritten.
                if (n.childId == DLG_OPT_GR_ADV_TEXTURES)
                    m_dirty |= DIRTY_TEXTURES;
                if (n.childId == DLG_OPT_GR_ADV_SHADERS)
                    m_dirty |= DIRTY_SHADERS;
                Apply();
                return;
            case DLG_OPT_GR_ADV_GAMMA:
                if (n.notifyId != CTL_SLIDER_NOTIFY_CHANGED)
                    return;
                m_dirty |= DIRTY_GAMMA;
                Apply();
                return;
            default: return;
        }
    }

    // One column: the header, then inside margins the label and control rows (labels as wide as
    // the widest plus 25, at most 300), then the boxes.
    void BuildLayout() override {
        using L = Ui::CLayout;
        float labelWidth = 0;
        for (const ListDef& d : LISTS)
            labelWidth = std::max(labelWidth, FrameMeasure(Child(d.list - LABEL_OFFSET), {0, 0}).x);
        labelWidth = std::max(labelWidth, FrameMeasure(Child(DLG_OPT_GR_ADV_GAMMA - LABEL_OFFSET), {0, 0}).x);
        // A widest label of 120 gives a column of 145; one of 290 would give 315 and is held at
        // 300.
        labelWidth = std::min(labelWidth + LABEL_EXTRA, LABEL_MAX);
        // This method runs again on each relayout, so the previous rows have to go first.
        m_layout.Clear();
        m_layout.SetFrame(m_frameId);
        m_layout.BeginColumn(L::H_FILL, L::V_TOP, true);
        m_layout.AddSpacer(SPACER, L::H_LEFT, L::V_TOP);
        m_layout.AddFrame(DLG_OPT_GR_ADV_HEADER, L::H_FILL, L::V_TOP, true);
        m_layout.BeginRow(L::H_FILL, L::V_TOP, true);
        m_layout.AddSpacer(MARGIN, L::H_LEFT, L::V_TOP);
        m_layout.BeginColumn(L::H_FILL, L::V_TOP, true);
        for (u32 list : {DLG_OPT_GR_ADV_TERRAIN, DLG_OPT_GR_ADV_REFLECTIONS, DLG_OPT_GR_ADV_TEXTURES,
                         DLG_OPT_GR_ADV_SHADOWS, DLG_OPT_GR_ADV_SHADERS, DLG_OPT_GR_ADV_FPS, DLG_OPT_GR_ADV_GAMMA}) {
            m_layout.BeginRow(L::H_FILL, L::V_TOP, true);
            // All labels get the same minimum width, which lines up the controls beside them.
            m_layout.AddFrame(list - LABEL_OFFSET, L::H_LEFT, L::V_CENTER, true)->SetSize({labelWidth, 0}, L::DIMS_MINIMUM);
            m_layout.AddFrame(list, L::H_FILL, L::V_CENTER, true);
            m_layout.End();
        }
        for (const CheckDef& c : CHECKS) {
            m_layout.AddFrame(c.box, L::H_FILL, L::V_TOP, true);
            m_layout.AddSpacer(SPACER, L::H_LEFT, L::V_TOP);
        }
        // Closes the inner column, so the right margin lands in the row beside it. The next two
        // calls close that row and the outer column; each Begin needs its End.
        m_layout.End();
        m_layout.AddSpacer(MARGIN, L::H_RIGHT, L::V_TOP);
        m_layout.End();
        m_layout.End();
        // The rebuilt content may need another size, so the frame's measured size is dropped.
        FrameInvalidateSize(m_frameId);
    }

    // Set in OnNotify, read and cleared in Apply.
    u32 m_dirty = 0;
    // Decided once, at creation, by ProbePostProcess.
    bool m_postProcessOffered = false;
};

}  // namespace

i32 DlgOptGrAdvancedProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<DlgOptGrAdvanced>(hdr, wparam, lparam);
}
