// The character sheet's tooltips: the experience still needed for the next level, a stat's
// explanation, a faction's total points, a title's next tier and the account statistics' fixed
// texts, each a marked-up text on the game's tip box that follows the character's stats (a
// title's, its title) while it shows.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// AttribSetTip ties a kind and a value to a frame, and AttribTipProc runs the tip itself on the
// base UiCtlTipProc. On creation and on each message it follows, the tip has AttribTipText build
// its text anew from current values, so nothing but the kind and value is kept. The helpers at the
// end serve the sheet's other parts: profession names and the flags of list rows.
constexpr u32 TEXT_STYLE = 0x280;
constexpr TextId TEXT_NONE = 3, TEXT_EXPERIENCE_NEXT = 774, TEXT_EXPERIENCE_HIGH = 775, TEXT_LEVEL_TIP = 769,
                 TEXT_SKILL_POINTS_TIP = 773;
constexpr u32 HIGH_LEVEL = 19;
constexpr TextId FACTION_TIPS[ATTRIB_FACTIONS] = {695, 696, 27708, 95124};
// Runs parallel to FACTION_TIPS, both indexed by faction: faction 2 shows text 27708 with the
// value of stat 12.
constexpr u32 FACTION_TOTAL_STATS[ATTRIB_FACTIONS] = {2, 4, 12, 6};

// The points needed are the next level's start less the experience: 1500 in a range of 1000 to
// 2600 gives 1100. At the top level there is no next one and the number is 0.
const char16_t* ExperienceText() {
    const GmUiProcs& p = GmProcs();
    const u32 experience = p.charGetStat(ATTRIB_STAT_EXPERIENCE);
    u32 start = 0, next = 0;
    p.charGetLevelRange(experience, &start, &next);
    u32 needed = 0;
    // Outside the range the unsigned subtraction could wrap to a huge number, so needed stays 0
    // and the mismatch is logged once per run.
    if (experience < start || (next != GM_CHAR_LEVEL_TOP && experience > next)) {
        static bool s_logged = false;
        if (!s_logged)
            LOG_AT(2, "Character sheet: experience %u lies outside its level's range [%u, %u]", experience,
                   start, next);
        s_logged = true;
    } else if (next != GM_CHAR_LEVEL_TOP) {
        needed = next - experience;
    }
    const TextId text =
        p.charGetStat(ATTRIB_STAT_LEVEL) > HIGH_LEVEL ? TEXT_EXPERIENCE_HIGH : TEXT_EXPERIENCE_NEXT;
    return TextEncode(text, TEXT_PARAM_NUM1, needed, 0u);
}

const char16_t* CharStatText(u32 stat) {
    const GmUiProcs& p = GmProcs();
    if (stat == ATTRIB_STAT_LEVEL)
        return TextEncodeId(TEXT_LEVEL_TIP);
    if (stat == ATTRIB_STAT_SKILL_POINTS) {
        const u32 points = p.charGetStat(ATTRIB_STAT_SKILL_POINTS),
                  total = p.charGetStat(ATTRIB_STAT_SKILL_POINTS_TOTAL);
        // The first number is the total less the points in hand, the second the total: 4 of 30
        // gives 26 and 30. Should the points exceed the total, the first is 0 and does not wrap.
        return TextEncode(TEXT_SKILL_POINTS_TIP, TEXT_PARAM_NUM1, total > points ? total - points : 0u,
                          TEXT_PARAM_NUM1 + 1, total, 0u);
    }
    return TextEncodeId(TEXT_NONE);
}

class CAttribTip final : public UiCtlInstanceBase {
public:
    // Without a create parameter the tip keeps its initial record, a fixed text of TEXT_NONE.
    void OnCreate(uintptr_t createParam) override {
        if (createParam)
            m_create = *reinterpret_cast<const AttribTipCreate*>(createParam);
        const FrameId text =
            FrameCreate(m_frameId, TEXT_STYLE, ATTRIB_TIP_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
        Refresh();
        // A fixed text depends on nothing that changes, so it registers for no message.
        if (m_create.kind == ATTRIB_TIP_TITLE)
            FrameRegisterBroadcast(m_frameId, UI_MSG_TITLE_CHANGED);
        else if (m_create.kind != ATTRIB_TIP_TEXT)
            FrameRegisterBroadcast(m_frameId, UI_MSG_STAT_CHANGED);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = FrameMeasure(FrameGetChild(m_frameId, ATTRIB_TIP_CHILD_TEXT),
                                            {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void TitleChanged(u32 title) {
        if (title == m_create.value)
            Refresh();
    }
    // New text can need a different size, so the frame is measured again after each change.
    void Refresh() {
        CtlTextMlSetText(FrameGetChild(m_frameId, ATTRIB_TIP_CHILD_TEXT),
                         AttribTipText(m_create.kind, m_create.value));
        FrameInvalidateSize(m_frameId);
    }

private:
    AttribTipCreate m_create{ATTRIB_TIP_TEXT, TEXT_NONE};
};

}  // namespace

const char16_t* AttribTipText(u32 kind, u32 value) {
    switch (kind) {
        case ATTRIB_TIP_EXPERIENCE:
            return ExperienceText();
        case ATTRIB_TIP_CHAR_STAT:
            return CharStatText(value);
        case ATTRIB_TIP_FACTION:
            if (value >= ATTRIB_FACTIONS)
                return TextEncodeId(TEXT_NONE);
            return TextEncode(FACTION_TIPS[value], TEXT_PARAM_NUM1,
                              GmProcs().charGetStat(FACTION_TOTAL_STATS[value]), 0u);
        case ATTRIB_TIP_TITLE:
            return AttribTitleTipText(value);
        default:
            // For a fixed text the value is itself the text id.
            return TextEncodeId(value);
    }
}

void AttribSetTip(FrameId frame, u32 kind, u32 value, u32 placement, u32 anchor, FrameVec2 offset) {
    const AttribTipCreate create{kind, value};
    FrameSetTooltip(frame, 0, AttribTipProc, (uintptr_t)&create, sizeof create);
    FrameSetTooltipPlacement(frame, placement, anchor, offset);
}

// The id is brought into range before the lookup: 11 and above are logged and read as 0.
const char16_t* AttribProfessionName(u32 profession) {
    if (profession >= ATTRIB_PROFESSIONS) {
        LOG_AT(2, "Character sheet: profession %u is past the known ones; it reads as none", profession);
        profession = 0;
    }
    return TextEncodeId(ConstCharGetProfessionName(profession));
}

// A row is last when no shown row follows it, so the next one is fetched before the flags are
// sent. Three rows get 1, 0 and 2; a single row gets 3.
void AttribUpdateRowFlags(FrameId list) {
    FrameId row = 0, next = 0;
    u32 code = 0, nextCode = 0;
    CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &row, &code);
    bool first = true;
    while (row) {
        // Cleared each time so that a lookup that finds nothing leaves 0, which marks the last row
        // and ends the loop.
        next = 0;
        CtlFrameListGetShownItem(list, CTL_FRAMELIST_AFTER, code, &next, &nextCode);
        FrameSendMessage(row, ATTRIB_ROW_MSG_SET_FLAGS,
                         (first ? ATTRIB_ROW_FIRST : 0u) | (next ? 0u : ATTRIB_ROW_LAST), 0);
        first = false;
        row = next;
        code = nextCode;
    }
}

i32 AttribTipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = (GetBaseParams*)wparam;
            *base->baseProc = UiCtlTipProc;
            *base->baseCreateParam = 0;
            return 0;
        }
        // The payload is not examined: a change of any stat rebuilds the text.
        case UI_MSG_STAT_CHANGED:
            UiCtlInstanceGet<CAttribTip>(hdr)->Refresh();
            return 0;
        case UI_MSG_TITLE_CHANGED:
            // The title comes in wparam itself, not in an array of words.
            UiCtlInstanceGet<CAttribTip>(hdr)->TitleChanged((u32)wparam);
            return 0;
        default:
            return UiCtlInstanceProc<CAttribTip>(hdr, wparam, lparam);
    }
}
