/*
 * Builds one skill figure from two child frames, an icon cut from a shared image list and a coded
 * value text, with a tooltip that embeds the same value. The kind selects the icon, the tooltip
 * text and the record field through exported functions that also work without a control. Content
 * is settled once, at creation; layout and measuring only handle the finished children. The class
 * register message has to come before the first creation, because it fills the image list the
 * instances read, and unregister closes that list.
 */
#include "Kx/Ui/Game/Controls/GmCtlSkStat.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkArt.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr u32 ICON_STYLE = 0x300, TEXT_STYLE = 0x88300, TEXT_FONT_STYLE = 1;
constexpr u32 PLACE = 0x8A;  // left, centred, taking its width off the margins

constexpr TextId TEXT_NONE = 3, TEXT_NUMBER = 4, TEXT_PER_SECOND = 5, TEXT_PERCENT = 858;
constexpr u32 FIXED_FIGURE = 5;

struct Kind {
    u32 image;
    TextId tip;
};
// Indexed by the GmCtlSkFigure value, so the rows must keep the order of that enum.
// GM_CTL_SK_FIGURE_ENERGY is 3, for example, and gives image 1 and tooltip text 907.
constexpr Kind KINDS[GM_CTL_SK_FIGURES] = {{8, 3},   {4, 905}, {5, 906}, {1, 907},  {7, 73188},
                                           {2, 910}, {3, 908}, {0, 909}, {6, 3},    {10, 3}};

HFrameImageList s_iconImageList = nullptr;

const char16_t* Number(TextId id, u32 n) {
    return TextEncode(id, TEXT_PARAM_NUM1, n, 0);
}

class CGmCtlSkStat final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const GmCtlSkStatCreate& create = *reinterpret_cast<const GmCtlSkStatCreate*>(createParam);
        m_skill = create.skill;
        m_kind = create.kind;
        const FrameId icon = FrameCreate(m_frameId, ICON_STYLE, GM_CTL_SK_STAT_CHILD_ICON, CtlImageListProc, 0, nullptr);
        CtlImageListSetImage(icon, s_iconImageList, GmCtlSkFigureImage(m_kind));
        // Skill 0 and ids from SKILLS up have no record. The text function then works from zeroed
        // fields, so energy reads 0 and activation falls back to TEXT_NONE.
        const char16_t* value =
            GmCtlSkFigureText(m_skill && m_skill < SKILLS ? GmProcs().skillRecord(m_skill) : nullptr, m_kind);
        const FrameId text =
            FrameCreate(m_frameId, TEXT_STYLE, GM_CTL_SK_STAT_CHILD_TEXT, CtlTextProc, (uintptr_t)value, nullptr);
        FrameSetTextStyle(text, TEXT_FONT_STYLE);
        const char16_t* tip = TextEncode(GmCtlSkFigureTipText(m_kind), TEXT_PARAM_SEGMENT1, value, 0);
        FrameSetTooltip(m_frameId, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * (u32)sizeof(char16_t));
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams params{};
        FramePlaceInMargins(FrameGetChild(m_frameId, GM_CTL_SK_STAT_CHILD_ICON), PLACE, &margins, &params);
        // The icon's placement has already taken its width off the margins, so this adds only the
        // gap between the icon and the text.
        FrameMarginsShrink(GM_CTL_SK_STAT_GAP, FrameMargin::LEFT, &margins);
        FramePlaceInMargins(FrameGetChild(m_frameId, GM_CTL_SK_STAT_CHILD_TEXT), PLACE, &margins, &params);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 a = FrameMeasure(FrameGetChild(m_frameId, GM_CTL_SK_STAT_CHILD_ICON), {0, 0});
        const FrameVec2 b = FrameMeasure(FrameGetChild(m_frameId, GM_CTL_SK_STAT_CHILD_TEXT), {0, 0});
        measure.answer[0] = a.x + b.x;
        measure.answer[1] = std::max(a.y, b.y);
    }

    u32 m_skill = 0;
    u32 m_kind = 0;
};

}  // namespace

GmCtlSkFigureFields GmCtlSkFiguresOf(const ConstSkill& s) {
    // Filled by position in the order of GmCtlSkFigureFields. Most fields are plain u32, so a
    // swapped pair would compile and merely show the wrong number.
    return {ConstSkillGetEnergy(s.energy), s.adrenaline, s.shown2, s.shown, s.activation, s.scaleA[0], s.data4,
            s.flags};
}

const char16_t* GmCtlSkFigureText(const ConstSkill* record, u32 kind) {
    const GmCtlSkFigureFields f = record ? GmCtlSkFiguresOf(*record) : GmCtlSkFigureFields{};
    switch (kind) {
        case GM_CTL_SK_FIGURE_ADRENALINE:
            // Rounds up to whole strikes: 0 stays 0, 25 units give (25 + 24) / 25 = 1, and 26
            // units give 2.
            return Number(TEXT_NUMBER, (f.adrenaline + GM_CTL_SK_ADRENALINE_UNIT - 1) / GM_CTL_SK_ADRENALINE_UNIT);
        case GM_CTL_SK_FIGURE_FIXED:
            return TextEncode(TEXT_PERCENT, TEXT_PARAM_SEGMENT1, Number(TEXT_NUMBER, FIXED_FIGURE), 0);
        case GM_CTL_SK_FIGURE_ENERGY: return Number(TEXT_NUMBER, f.energyCost);
        case GM_CTL_SK_FIGURE_SACRIFICE:
            return TextEncode(TEXT_PERCENT, TEXT_PARAM_SEGMENT1, Number(TEXT_NUMBER, f.healthSacrifice), 0);
        case GM_CTL_SK_FIGURE_ACTIVATION: {
            // The text comes from the UI procs by skill id, not from the activation field. A null
            // answer shows as TEXT_NONE.
            const char16_t* text = record ? GmProcs().skActivationText(record->id) : nullptr;
            return text ? text : TextEncodeId(TEXT_NONE);
        }
        case GM_CTL_SK_FIGURE_RECHARGE: return Number(TEXT_NUMBER, f.recharge);
        // The upkeep figure reads 1 whatever the record holds; the upkeep word is not looked at
        // here.
        case GM_CTL_SK_FIGURE_UPKEEP: return Number(TEXT_PER_SECOND, 1);
        case GM_CTL_SK_FIGURE_SPECIAL: return Number(TEXT_NUMBER, f.special);
        default: return TextEncodeId(TEXT_NONE);
    }
}

u32 GmCtlSkFigureImage(u32 kind) {
    // A kind outside the table takes row 0, the same row as GM_CTL_SK_FIGURE_NONE.
    return kind < GM_CTL_SK_FIGURES ? KINDS[kind].image : KINDS[0].image;
}

u32 GmCtlSkFigureTipText(u32 kind) {
    return kind < GM_CTL_SK_FIGURES ? KINDS[kind].tip : KINDS[0].tip;
}

i32 GmCtlSkStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        char16_t path[FILE_ID_MAX_PATH];
        const GmCtlSkArtFile& art = GM_CTL_SK_ART_FIGURES;
        FilePathFromId(art.fileId, path);
        s_iconImageList = FrameImageListCreate(19, 7, 18, art.image, art.art, path, art.count);
    } else if (hdr.msgId == FRAME_MSG_CLASS_UNREGISTER) {
        ASSERTMSG(s_iconImageList, "s_iconImageList");
        HandleClose(s_iconImageList);
        s_iconImageList = nullptr;
    }
    return UiCtlInstanceProc<CGmCtlSkStat>(hdr, wparam, lparam);
}
