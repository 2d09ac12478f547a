// The developer sound dialog: sliders for the 3-D distance model (roll-off, the nearest and
// farthest distances as percentages of the default distance, and that distance in feet) with
// the distances they give, and a slider for each sound category's level. The distance model goes
// to the sound system at each change; the sound system keeps no category levels, so those
// sliders only show their values.
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTextIds.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Dialog/DlgDev.h"

namespace {

// Builds a popup of label, slider and value rows and keeps the numbers behind them in two
// file-level tables, s_distance and s_categories, which outlive the frame. OnCreate makes the
// children first, then fills the remaining value texts and lays everything out. From then on a
// slider's change notification runs through OnMessage to OnSlider, which clamps the number, stores
// it and rewrites the text beside the slider. A distance change also refreshes the two derived
// lines and passes all four values to SndSetRolloff. Children are found by arithmetic on their
// ids, so Row, OnSlider and BuildLayout must agree on the numbering.
constexpr u32 FALLOFF_LABEL_STYLE = 0xA0000, LABEL_STYLE = 0x20000;
constexpr float ROW_HEIGHT = 24, LABEL_WIDTH = 64, SLIDER_WIDTH = 192, DIALOG_WIDTH = 404;
// Applied only on the way to SndSetRolloff: the starting default distance of 40 feet is passed as
// 480.
constexpr float FEET_TO_UNITS = 12;
constexpr i32 CATEGORY_MIN = -4000, CATEGORY_MAX = 0;

// Indexes both DISTANCE_DEFS and s_distance, so a new value needs an entry at the same position in
// each. DISTANCES is the count and must stay last.
enum Distance : u32 { FALLOFF, MIN_DIST, MAX_DIST, DEF_DIST, DISTANCES };
// The slider id also fixes its neighbours: the label is one below it and the value text one above.
// The limits are in the units of s_distance, so 0 to 300 for the roll-off means 0.00 to 3.00.
struct DistanceDef {
    const char16_t* name;
    u32 slider;
    i32 min, max;
};
constexpr DistanceDef DISTANCE_DEFS[DISTANCES] = {
    {u"FallOff", DLG_DEV_SOUND_FALLOFF, 0, 300},
    {u"MinDist", DLG_DEV_SOUND_MIN_DIST, 0, 100},
    {u"MaxDist", DLG_DEV_SOUND_MAX_DIST, 1, 1000},
    {u"DefDist", DLG_DEV_SOUND_DEF_DIST, 0, 500},
};
// Kept from one opening to the next: roll-off in hundredths, the distances in percent of the
// default distance, the default distance in feet.
i32 s_distance[DISTANCES] = {150, 30, 400, 40};

struct Category {
    const char16_t* name;
    i32 value;
};
// The position of a name is the k that CategorySlider turns into child ids. The values last only
// while the dialog is open, since OnCreate overwrites each with CategoryLevel.
Category s_categories[DLG_DEV_SOUND_CATEGORIES] = {
    {u"default", 0}, {u"fires", 0},   {u"watfall", 0}, {u"shrine", 0},  {u"skillb", 0},  {u"skills", 0},
    {u"skillw", 0},  {u"axehit", 0},  {u"hamhit", 0},  {u"swohit", 0},  {u"arrhit", 0},  {u"maghit", 0},
    {u"woosh", 0},   {u"plyvoc", 0},  {u"monvoc", 0},  {u"ambloop", 0}, {u"ambone", 0},  {u"feet", 0},
    {u"chamhit", 0}, {u"caxehit", 0}, {u"cmaghit", 0}, {u"carrhit", 0}, {u"speech", 0},
};

// Counts the live dialogs: it must be 0 when OnCreate runs and 1 when OnDestroy does, or the
// assertion fails.
u32 s_instance = 0;

const char16_t* Literal(const char16_t* text) {
    return TextEncode(CONST_TEXT_CHAR, TEXT_PARAM_LITERAL1, text, 0u);
}

// The cast through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9.
std::u16string Widen(const char* ascii) {
    std::u16string out;
    for (; *ascii; ++ascii)
        out.push_back((char16_t)(unsigned char)*ascii);
    return out;
}

// The sound system keeps no level per category: each reads as 0.
i32 CategoryLevel(u32) {
    return 0;
}

i32 Clamp(i32 v, i32 lo, i32 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

class DlgDevSound final : public CtlInstance {
public:
    static FrameProc BaseProc() { return UiCtlTipProc; }
    void OnCreate(uintptr_t) {
        ASSERTMSG(!s_instance++, "!s_instance++");
        FrameSetTitle(m_frameId, Literal(u"DlgDevSound"));
        for (u32 d = 0; d < DISTANCES; ++d) {
            const DistanceDef& def = DISTANCE_DEFS[d];
            Row(def.slider, d == FALLOFF ? FALLOFF_LABEL_STYLE : LABEL_STYLE, def.name, def.min, def.max, s_distance[d]);
        }
        // These two lines belong to no slider. They have to exist before ShowDerived looks them up
        // by id.
        FrameCreate(m_frameId, 0, DLG_DEV_SOUND_DEF_MIN, CtlTextProc, 0, nullptr);
        FrameCreate(m_frameId, 0, DLG_DEV_SOUND_DEF_MAX, CtlTextProc, 0, nullptr);
        for (u32 k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
            Category& c = s_categories[k];
            c.value = Clamp(CategoryLevel(k), CATEGORY_MIN, CATEGORY_MAX);
            Row(CategorySlider(k), 0, c.name, CATEGORY_MIN, CATEGORY_MAX, c.value);
        }
        // Row leaves the distance values blank because each needs its own format, so they are
        // filled in here.
        for (u32 d = 0; d < DISTANCES; ++d)
            ShowDistance(d);
        ShowDerived();
        BuildLayout();
    }
    void OnDestroy() { ASSERTMSG(!--s_instance, "!--s_instance"); }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) { return OnMessage(hdr, wparam); }

private:
    // The + 1 skips the label. Category 0 has label 14, slider 15 and value 16; the last one, 22,
    // has slider 81 and value 82.
    static u32 CategorySlider(u32 k) { return DLG_DEV_SOUND_CATEGORY_FIRST + 3 * k + 1; }

    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        // Category levels are negative, so the data word is narrowed back to a signed 32-bit
        // number before it is clamped.
        if (n.notifyId == CTL_SLIDER_NOTIFY_CHANGED)
            OnSlider(n.childId, (i32)n.data);
        return CTL_PASS;
    }

    // Creates the three children with consecutive ids around the slider's, which lets ShowValue
    // and BuildLayout reach them from the slider id alone. The slider gets its range at creation
    // and its value after that.
    void Row(u32 slider, u32 labelStyle, const char16_t* name, i32 min, i32 max, i32 value) {
        FrameCreate(m_frameId, labelStyle, slider - 1, CtlTextProc, (uintptr_t)Literal(name), nullptr);
        const CtlSliderRange range{min, max};
        const FrameId id = FrameCreate(m_frameId, 0, slider, UiCtlSliderProc, (uintptr_t)&range, nullptr);
        FrameSendMessage(id, CTL_SLIDER_MSG_SET_VALUE, (uintptr_t)value, 0);
        FrameCreate(m_frameId, 0, slider + 1, CtlTextProc, 0, nullptr);
        // Category values are plain integers and can be shown at once; distance ids lie below this
        // bound and wait for ShowDistance.
        if (slider >= DLG_DEV_SOUND_CATEGORY_FIRST)
            ShowValue(slider, "%d", value);
    }

    // The attribute counts the hidden this pointer as argument 1, so the format is argument 3 and
    // its values start at 4. Text longer than 63 characters is cut off, still terminated.
    void ShowValue(u32 slider, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char text[64];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        CtlTextSetLiteral(FrameGetChild(m_frameId, slider + 1), Widen(text).c_str());
    }
    // Turns the stored integer into its display form: 150 shows as 1.50 for the roll-off, 30 as
    // 30% for the nearest distance and 40 as 40' for the default distance.
    void ShowDistance(u32 d) {
        const u32 slider = DISTANCE_DEFS[d].slider;
        const i32 v = s_distance[d];
        switch (d) {
            case FALLOFF: ShowValue(slider, "%.2f", v / 100.0); return;
            case MIN_DIST:
            case MAX_DIST: ShowValue(slider, "%u%%", (unsigned)v); return;
            default: ShowValue(slider, "%u'", (unsigned)v); return;
        }
    }
    // Feet times percent, divided by 100: with the starting values 40 * 30 gives 12.00' and 40 *
    // 400 gives 160.00'. The integer product reaches at most 500 * 1000, well inside an i32.
    void ShowDerived() {
        char text[64];
        snprintf(text, sizeof(text), "DefMinDist: %.2f'", s_distance[DEF_DIST] * s_distance[MIN_DIST] / 100.0);
        CtlTextSetLiteral(FrameGetChild(m_frameId, DLG_DEV_SOUND_DEF_MIN), Widen(text).c_str());
        snprintf(text, sizeof(text), "DefMaxDist: %.2f'", s_distance[DEF_DIST] * s_distance[MAX_DIST] / 100.0);
        CtlTextSetLiteral(FrameGetChild(m_frameId, DLG_DEV_SOUND_DEF_MAX), Widen(text).c_str());
    }

    void OnSlider(u32 slider, i32 value) {
        for (u32 d = 0; d < DISTANCES; ++d) {
            const DistanceDef& def = DISTANCE_DEFS[d];
            if (def.slider != slider)
                continue;
            s_distance[d] = Clamp(value, def.min, def.max);
            ShowDistance(d);
            ShowDerived();
            // All four values go over together, whichever slider moved. The starting values would
            // be passed as 1.5, 0.3, 4.0 and 480.
            SndSetRolloff((f32)s_distance[FALLOFF] / 100.0f, (f32)s_distance[MIN_DIST] / 100.0f,
                          (f32)s_distance[MAX_DIST] / 100.0f, (f32)s_distance[DEF_DIST] * FEET_TO_UNITS);
            return;
        }
        // The lower bound is tested first because the unsigned subtraction would wrap for smaller
        // ids. A remainder of 1 marks a slider; 0 is a label and 2 a value text.
        if (slider < DLG_DEV_SOUND_CATEGORY_FIRST || (slider - DLG_DEV_SOUND_CATEGORY_FIRST) % 3 != 1)
            return;
        const u32 k = (slider - DLG_DEV_SOUND_CATEGORY_FIRST) / 3;
        // Keeps the table index in range: id 84 also leaves remainder 1 but gives k = 23, one past
        // the last category.
        if (k >= DLG_DEV_SOUND_CATEGORIES)
            return;
        s_categories[k].value = Clamp(value, CATEGORY_MIN, CATEGORY_MAX);
        ShowValue(slider, "%d", s_categories[k].value);
    }

    // Rows one under another, 24 high: label 64 wide, slider 192, the value after them.
    void BuildLayout() {
        using L = Ui::CLayout;
        m_layout.Clear();
        m_layout.SetFrame(m_frameId);
        // With 64 for the label and 192 for the slider, a width of 404 leaves 148 for the value
        // text.
        m_layout.BeginColumn(L::H_FILL, L::V_TOP, true)->SetSize({DIALOG_WIDTH, 0}, L::DIMS_EXACT);
        auto row = [this](u32 slider) {
            m_layout.BeginRow(L::H_FILL, L::V_TOP, true)->SetSize({0, ROW_HEIGHT}, L::DIMS_EXACT);
            m_layout.AddFrame(slider - 1, L::H_LEFT, L::V_CENTER, true)->SetSize({LABEL_WIDTH, 0}, L::DIMS_EXACT);
            m_layout.AddFrame(slider, L::H_LEFT, L::V_CENTER, true)->SetSize({SLIDER_WIDTH, 0}, L::DIMS_EXACT);
            m_layout.AddFrame(slider + 1, L::H_FILL, L::V_CENTER, true);
            m_layout.End();
        };
        for (const DistanceDef& def : DISTANCE_DEFS)
            row(def.slider);
        // The derived lines take the full width and sit between the distance rows and the category
        // rows, in the order of their ids.
        for (u32 child : {DLG_DEV_SOUND_DEF_MIN, DLG_DEV_SOUND_DEF_MAX})
            m_layout.AddFrame(child, L::H_FILL, L::V_TOP, true)->SetSize({0, ROW_HEIGHT}, L::DIMS_EXACT);
        for (u32 k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k)
            row(CategorySlider(k));
        m_layout.End();
        FrameInvalidateSize(m_frameId);
    }
};

}  // namespace

i32 DlgDevSoundProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Only adds the popup style and does not return, so CtlInstanceProc still gets this message
    // and can answer the rest of it.
    if (hdr.msgId == FRAME_MSG_GET_BASE) {
        *reinterpret_cast<GetBaseParams*>(wparam)->styles |= FRAME_STYLE_POPUP;
    }
    return CtlInstanceProc<DlgDevSound>(hdr, wparam, lparam);
}
