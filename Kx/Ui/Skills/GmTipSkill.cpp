/*
 * Shows one skill as a name, a row of figure children and a description, all driven by a copied
 * create record. Creation settles the name and the figures; a refresh rewrites only the
 * description. The window procedure checks attribute, title and preference broadcasts against the
 * record or the preference before it calls that refresh. Measuring and layout compute the header
 * height by the same formula, so a change to the gaps or the minimum figure width has to hold for
 * both. A skill without a record becomes id 0, which gives no figures and the empty text.
 */
#include "Kx/Ui/Skills/GmTipSkill.h"

#include <algorithm>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/Controls/GmCtlSkStat.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_STYLE = 0x300;
constexpr u32 PLACE_NAME = 0x94, PLACE_STAT = 0x98, PLACE_DESCRIPTION = 0x14;
// The raise lifts the figures above the name's top edge and is taken off their height again in the
// header. The name gap only widens the measured tip; the header gap counts in both measuring and
// layout.
constexpr float STATS_RAISE = 4, NAME_GAP = 2, HEADER_GAP = 5;
constexpr TextId TEXT_EMPTY = 1, TEXT_LINE_BREAK = 7, TEXT_HINT_DISABLE_AI = 54515, TEXT_HINT_ENABLE_AI = 56680;

// The figures in the order they are made, and from the right in the order they are placed.
constexpr u32 STATS_CREATED[] = {1, 3, 4, 9, 6, 5, 7};
// Must hold the same kinds as the creation list: a figure missing here would be created and
// measured but not placed.
constexpr u32 STATS_PLACED[] = {6, 5, 1, 3, 9, 4, 7};
// Measuring tries the child codes 0 to 9, which covers the figure kinds and stays below the codes
// of the description (11) and the name (12).
constexpr u32 STAT_CHILDREN = 10;

// Decides which figures get a child at all; layout and measuring then just skip the codes that
// have none.
bool HasStat(const ConstSkill& s, u32 kind) {
    const GmCtlSkFigureFields f = GmCtlSkFiguresOf(s);
    switch (kind) {
        case GM_CTL_SK_FIGURE_ADRENALINE: return f.adrenaline != 0;
        case GM_CTL_SK_FIGURE_ENERGY: return f.energyCost != 0;
        case GM_CTL_SK_FIGURE_SACRIFICE: return f.healthSacrifice != 0;
        case GM_CTL_SK_FIGURE_ACTIVATION: return f.activation != 0.0f;
        // A recharge can be non-zero and still not shown, when it holds the hidden marker.
        case GM_CTL_SK_FIGURE_RECHARGE: return f.recharge != 0 && f.recharge != GM_CTL_SK_RECHARGE_HIDDEN;
        case GM_CTL_SK_FIGURE_UPKEEP: return f.upkeep == GM_CTL_SK_UPKEEP_ENERGY;
        // Needs both a value and the flag; either one alone shows nothing.
        case GM_CTL_SK_FIGURE_SPECIAL: return f.special != 0 && (f.flags & SKILL_FLAG_SHOWN_A);
        default: return false;
    }
}

FrameId MakeChild(FrameId parent, u32 child, FrameProc proc, uintptr_t createParam) {
    const FrameId f = FrameCreate(parent, CHILD_STYLE, child, proc, createParam, nullptr);
    FrameSetMouseFlags(f, 0, ~0u);
    return f;
}

// A text of the tip; the description's values carry the helpers' own colour tags.
FrameId MakeText(FrameId parent, u32 child, u32 color) {
    const FrameId f = MakeChild(parent, child, CtlTextMlProc, 0);
    // The colour goes by address of a parameter, so it is valid only until this function returns.
    FrameSendMessage(f, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&color, 0);
    return f;
}

class CGmTipSkill final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override { GmTipSkillCreate(createParam); }
    void OnLayout(const FrameMsgLayout& layout) override { GmTipSkillLayout(layout); }

    void GmTipSkillCreate(uintptr_t createParam) {
        if (createParam)
            m_create = *reinterpret_cast<const TipSkillMsgCreate*>(createParam);
        // The level type is the highest one known; a greater value is turned into it, so the
        // record holds a known type from here on.
        if (m_create.powerType > GM_TIP_SKILL_POWER_LEVEL) {
            LOG_AT(1, "Skill tooltip: power type %u is read as a given level", m_create.powerType);
            m_create.powerType = GM_TIP_SKILL_POWER_LEVEL;
        }
        const ConstSkill* s = GmSkRecord(m_create.skill);
        // Id 0 is what the refresh tests, so it does not ask for the description of a skill that
        // has no record.
        if (!s)
            m_create.skill = 0;
        if (s) {
            for (u32 kind : STATS_CREATED) {
                if (!HasStat(*s, kind))
                    continue;
                // This record lives for one pass of the loop, so its address is good only while
                // the child is being created.
                const GmCtlSkStatCreate stat{m_create.skill, kind};
                MakeChild(m_frameId, kind, GmCtlSkStatProc, (uintptr_t)&stat);
            }
        }
        const FrameId name = MakeText(m_frameId, GM_TIP_SKILL_CHILD_NAME, GM_TIP_SKILL_NAME_COLOR);
        CtlTextMlSetText(name, TextEncodeId(s ? s->name : TEXT_EMPTY));
        MakeText(m_frameId, GM_TIP_SKILL_CHILD_DESCRIPTION, GM_TIP_SKILL_TEXT_COLOR);
        // Needs the description child made just above.
        GmTipSkillRefresh();
        // Only a level read from an agent can move. A given level and a range stay fixed, so those
        // tips do not listen for attribute or title changes.
        if (m_create.powerType == GM_TIP_SKILL_POWER_AGENT) {
            FrameRegisterBroadcast(m_frameId, UI_MSG_ATTRIB_CHANGED);
            FrameRegisterBroadcast(m_frameId, UI_MSG_TITLE_CHANGED);
        }
        FrameRegisterBroadcast(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    }

    // Picks the text in a fixed order: no skill, the agent's level, the range, the given level. An
    // agent type with agent 0 is described at level 0.
    void GmTipSkillRefresh() {
        const u32 skill = m_create.skill;
        const char16_t* description;
        if (!skill)
            description = TextEncodeId(TEXT_EMPTY);
        else if (m_create.powerType == GM_TIP_SKILL_POWER_AGENT)
            description = GmSkGetDescriptionAtLevel(
                skill, m_create.agent ? GmSkGetSkillAttributeLevel(skill, m_create.agent) : 0);
        else if (m_create.powerType == GM_TIP_SKILL_POWER_RANGE)
            description = GmSkGetDescriptionRange(skill);
        else
            description = GmSkGetDescriptionAtLevel(skill, m_create.level);
        TextId hint = 0;
        // When both hint flags are set, the disable hint wins.
        if (m_create.flags & GM_TIP_SKILL_FLAG_DISABLE_AI_HINT)
            hint = TEXT_HINT_DISABLE_AI;
        else if (m_create.flags & GM_TIP_SKILL_FLAG_ENABLE_AI_HINT)
            hint = TEXT_HINT_ENABLE_AI;
        if (hint) {
            // The enumeration starts at index 0 and is asked once, so one key is named even if the
            // action has several. If none is found, the action's own number is passed on as the
            // key.
            u32 index = 0, osKey = 0;
            const u32 key = FrameEnumOsKeys(GM_TIP_SKILL_HINT_KEY, &index, &osKey) ? osKey : GM_TIP_SKILL_HINT_KEY;
            description = TextAppendId(description, TEXT_LINE_BREAK);
            // The hint follows the line break, and each append's result replaces the pointer, so
            // the text set below carries both.
            description = TextAppend(description, hint, TEXT_PARAM_SEGMENT1, ConstKeyGetName(key), 0u);
        }
        CtlTextMlSetText(Child(GM_TIP_SKILL_CHILD_DESCRIPTION), description);
        FrameInvalidateSize(m_frameId);
    }

    // The changes that move the level of the description shown.
    bool FollowsAttribute(u32 agent, u32 attribute) const {
        const ConstSkill* s = GmSkRecord(m_create.skill);
        return s && agent == m_create.agent && attribute == s->attribute;
    }
    // The first comparison keeps a skill without a title from matching. No agent is compared, as
    // the message carries only the title.
    bool FollowsTitle(u32 title) const {
        const ConstSkill* s = GmSkRecord(m_create.skill);
        return s && s->title < SKILL_TITLE_NONE && title == s->title;
    }

    // Each placement takes its room out of the margins, so the figures line up beside one another
    // in the order of the placing list.
    void GmTipSkillLayout(const FrameMsgLayout& layout) {
        FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsParams params{};
        FramePlaceInMargins(Child(GM_TIP_SKILL_CHILD_NAME), PLACE_NAME, &margins, &params);
        const float nameHeight = std::max(0.0f, params.resultHeight);
        // A negative shrink moves the top edge up by 4, so the figures start higher than the name.
        FrameMarginsShrink(-STATS_RAISE, FrameMargin::TOP, &margins);
        float statsHeight = 0;
        for (u32 kind : STATS_PLACED) {
            const FrameId stat = Child(kind);
            if (!stat)
                continue;
            FrameMarginsParams statParams{};
            // A figure 20 wide still takes 35, while one 50 wide keeps its 50; measuring applies
            // the same minimum.
            statParams.inputMask = FrameMarginsParams::WIDTH_AT_LEAST;
            statParams.width = GM_TIP_SKILL_STAT_MIN_WIDTH;
            FramePlaceInMargins(stat, PLACE_STAT, &margins, &statParams);
            statsHeight = std::max(statsHeight, statParams.resultHeight);
        }
        // With a name 18 high and figures 24 high, the header is the larger of 18 and 24 - 4, so
        // 20, and the description starts at 25.
        const float header = std::max(nameHeight, std::max(0.0f, statsHeight - STATS_RAISE));
        // The name and the figures have used up parts of the rectangle, so it is set afresh to
        // give the description the full width.
        margins = {0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsShrink(header + HEADER_GAP, FrameMargin::TOP, &margins);
        FrameMarginsParams descParams{};
        FramePlaceInMargins(Child(GM_TIP_SKILL_CHILD_DESCRIPTION), PLACE_DESCRIPTION, &margins, &descParams);
    }

    // Adds up one row: a name 80 wide with figures of 20, 40 and 30 needs 80 + 2 + 35 + 40 + 35 =
    // 192.
    void GmTipSkillMeasure(FrameMsgMeasure& measure) {
        const FrameVec2 name = FrameMeasure(Child(GM_TIP_SKILL_CHILD_NAME), {0, 0});
        float width = name.x + NAME_GAP, statsHeight = 0;
        for (u32 kind = 0; kind < STAT_CHILDREN; ++kind) {
            const FrameId stat = Child(kind);
            if (!stat)
                continue;
            const FrameVec2 size = FrameMeasure(stat, {0, 0});
            width += std::max(size.x, GM_TIP_SKILL_STAT_MIN_WIDTH);
            statsHeight = std::max(statsHeight, size.y);
        }
        statsHeight = std::max(0.0f, statsHeight - STATS_RAISE);
        const FrameId description = Child(GM_TIP_SKILL_CHILD_DESCRIPTION);
        // Only a row narrower than 200 is widened, and only as far as the description asks: a row
        // of 192 stays so for a text 120 wide and grows to 200 for one that fills 200.
        if (width < GM_TIP_SKILL_DESCRIPTION_MIN_WIDTH)
            width = std::max(width, FrameMeasure(description, {GM_TIP_SKILL_DESCRIPTION_MIN_WIDTH, 0}).x);
        // Measured again at the final width, because the wrapping and with it the height depend on
        // it.
        const FrameVec2 text = FrameMeasure(description, {width, 0});
        measure.answer[0] = width;
        // With the header of 20 from the layout example and a text 60 high, the tip is 20 + 5 + 60
        // = 85 high.
        measure.answer[1] = std::max(name.y, statsHeight) + HEADER_GAP + text.y;
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    TipSkillMsgCreate m_create{};
};

}  // namespace

i32 GmTipSkillProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The tip box stands on a static text, whose create parameter is a text: the
            // tooltip's is its record.
            auto* base = (GetBaseParams*)wparam;
            *base->baseProc = UiCtlTipProc;
            *base->baseCreateParam = 0;
            return 0;
        }
        case FRAME_MSG_MEASURE:
            // The tip's size is its own: the text base below it holds no text and would answer
            // an empty one.
            UiCtlInstanceGet<CGmTipSkill>(hdr)->GmTipSkillMeasure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
            return 0;
        case UI_MSG_ATTRIB_CHANGED: {
            const uintptr_t* words = (const uintptr_t*)wparam;
            // The second word is an address and not the attribute itself, so it is checked before
            // it is read.
            if (words && lparam >= 2 && words[1]) {
                CGmTipSkill* tip = UiCtlInstanceGet<CGmTipSkill>(hdr);
                if (tip->FollowsAttribute((u32)words[0], *(const u32*)words[1]))
                    tip->GmTipSkillRefresh();
            }
            return 0;
        }
        case UI_MSG_TITLE_CHANGED: {
            CGmTipSkill* tip = UiCtlInstanceGet<CGmTipSkill>(hdr);
            // Here wparam is the title itself, with no array of words behind it.
            if (tip->FollowsTitle((u32)wparam))
                tip->GmTipSkillRefresh();
            return 0;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const uintptr_t* words = (const uintptr_t*)wparam;
            // Other preference flags leave the text as it is and are ignored.
            if (words && words[0] == PREF_FLAG_CONCISE_SKILL_TEXT)
                UiCtlInstanceGet<CGmTipSkill>(hdr)->GmTipSkillRefresh();
            return 0;
        }
        // Creation and layout take this way and reach the class through OnCreate and OnLayout.
        default: return UiCtlInstanceProc<CGmTipSkill>(hdr, wparam, lparam);
    }
}
