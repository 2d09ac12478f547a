/*
 * Shows one skill as an icon, a name, a scrolling description, up to four figures and an optional
 * label. Messages set the skill, the agent and the flags; each setter ignores an unchanged value,
 * stores the new one and then updates the children that depend on it. Refresh rebuilds the texts
 * and the layout from those three fields, so a field must be stored before it is called.
 * Attribute, title and preference broadcasts call Refresh again when they concern the shown skill
 * or its description. A mouse press can start a drag of the skill if the parent agrees.
 */
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"

#include <set>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/Controls/GmCtlSkStat.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr const char16_t* FORM_NO_TAG = u"GmCtlSkList-Description-NoTag";
constexpr const char16_t* FORM_TAG = u"GmCtlSkList-Description-Tag";
constexpr u32 VIEW_STYLE = 0x20000, NAME_STYLE = 0x80000, LABEL_STYLE = 0x88000 | FRAME_STYLE_HIDDEN;
constexpr u32 NAME_TEXT_STYLE = 8, LABEL_TEXT_STYLE = 2;
constexpr TextId TEXT_EMPTY = 1, TEXT_LABEL_A = 903, TEXT_LABEL_B = 904;
constexpr u32 PREF_DESCRIPTIONS = 50;
constexpr float DRAG_SIZE = 56;

// Null stands for no skill: id 0 and ids past the table both give it, and the callers test for it
// instead of checking the id again.
const ConstSkill* SkillOf(u32 skill) {
    return skill && skill < SKILLS ? ConstSkillGet(skill) : nullptr;
}

// Each content fault is logged once a skill.
void LogOnce(u32 skill, const char* what) {
    // The text is compared by its address, not its letters, so each caller must pass a string
    // literal; a temporary buffer would defeat the once-only rule.
    static std::set<std::pair<u32, const char*>> logged;
    if (logged.insert({skill, what}).second)
        LOG_AT(1, "Skill card: skill %u has %s; the first is shown", skill, what);
}

class CGmCtlSkCard final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId icon = FrameCreate(m_frameId, 0, GM_CTL_SK_CARD_CHILD_ICON, GmCtlSkImageProc, 0, nullptr);
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        // The page is a local passed by address, so it is good only for the length of the
        // FrameCreate call.
        const CtlViewPage page{0, CtlTextMlProc, 0};
        FrameCreate(m_frameId, VIEW_STYLE, GM_CTL_SK_CARD_CHILD_DESCRIPTION, UiCtlViewProc, (uintptr_t)&page, nullptr);
        const FrameId name = FrameCreate(m_frameId, NAME_STYLE, GM_CTL_SK_CARD_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        const FrameId label = FrameCreate(m_frameId, LABEL_STYLE, GM_CTL_SK_CARD_CHILD_LABEL, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        FrameShow(label, false);
        FrameSetForm(m_frameId, FORM_NO_TAG);
        for (u32 msg : {UI_MSG_ATTRIB_CHANGED, UI_MSG_TITLE_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    // Asks the parent twice before dragging, first for leave and then for the picture's size.
    // Either handler may destroy this card, so the id is kept in a local and checked after each
    // call before a member is read again.
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (!m_skill || mouse.button != 0)
            return;
        // Starts at 0, so a parent that does not answer refuses the drag.
        u32 allowed = 0;
        const FrameId self = m_frameId;
        FrameNotifyParent(self, GM_CTL_SK_CARD_NOTIFY_MAY_DRAG, (uintptr_t)&allowed, 0);
        if (!allowed || !FrameIsValid(self))
            return;
        // The default stands unless the parent overwrites it. The picture is held at its middle:
        // 56 x 56 gives the point 28, 28.
        FrameVec2 size{DRAG_SIZE, DRAG_SIZE};
        FrameNotifyParent(self, GM_CTL_SK_CARD_NOTIFY_DRAG_SIZE, (uintptr_t)&size, 0);
        if (!FrameIsValid(self))
            return;
        if (const FrameId drag = FrameCreateDragFrame(0, GmCtlSkImageProc, 0, size, {size.x / 2, size.y / 2}))
            FrameSendMessage(drag, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill, 0);
        const SkillDragData data{m_skill, m_agent, GM_DRAG_SKILL_NO_SLOT};
        FrameBeginDrag(self, mouse.button, 0, GM_DRAG_SKILL, &data, sizeof(data));
    }

    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        Refresh();
    }
    void SetFlags(u32 flags) {
        // The XOR leaves just the bits that differ, so the icon gets a message only when its own
        // bit flips and the texts are rebuilt only for a label change.
        const u32 changed = flags ^ m_flags;
        if (!changed)
            return;
        m_flags = flags;
        if (changed & GM_CTL_SK_CARD_FLAG_DESATURATED)
            FrameSendMessage(Child(GM_CTL_SK_CARD_CHILD_ICON), GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                             flags & GM_CTL_SK_CARD_FLAG_DESATURATED, 0);
        if (changed & (GM_CTL_SK_CARD_FLAG_LABEL_A | GM_CTL_SK_CARD_FLAG_LABEL_B))
            Refresh();
    }
    // Skill ids come from the server too (trainers, unlock lists): one past the table is no skill.
    void SetSkill(u32 skill) {
        if (skill >= SKILLS) {
            LOG_AT(1, "Skill card: skill %u is not in the skill table; no skill is shown", skill);
            skill = 0;
        }
        // The same skill sent again keeps the figures and the reader's scroll position.
        if (skill == m_skill)
            return;
        m_skill = skill;
        const FrameId icon = Child(GM_CTL_SK_CARD_CHILD_ICON);
        FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
        FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, skill && !GmProcs().skIsSkillAvailable(skill), 0);
        // The old figures go first because the new ones reuse their child codes. A skill need not
        // have all four, so a missing child is skipped.
        for (u32 code : {GM_CTL_SK_CARD_CHILD_UPKEEP, GM_CTL_SK_CARD_CHILD_RECHARGE, GM_CTL_SK_CARD_CHILD_ACTIVATION,
                         GM_CTL_SK_CARD_CHILD_COST})
            if (const FrameId figure = Child(code))
                FrameDestroy(figure);
        if (skill) {
            u32 kinds[4];
            // The index in kinds is also the offset from the cost's child code, so the codes must
            // run cost, activation, recharge, upkeep without a gap. A skill with a cost and a
            // recharge but no activation gets children at offsets 0 and 2.
            GmCtlSkCardFigures(SkillOf(skill), kinds);
            for (u32 i = 0; i < 4; ++i) {
                if (!kinds[i])
                    continue;
                const GmCtlSkStatCreate create{skill, kinds[i]};
                FrameCreate(m_frameId, 0, GM_CTL_SK_CARD_CHILD_COST + i, GmCtlSkStatProc, (uintptr_t)&create, nullptr);
            }
        }
        Refresh();
        CtlViewSetScrollY(Child(GM_CTL_SK_CARD_CHILD_DESCRIPTION), 0);
    }
    // With an agent the description is the one for that agent's level in the skill's attribute;
    // without one it is the general description. No skill, or a null description, shows the empty
    // text, so nothing of the previous skill stays behind.
    void Refresh() {
        const ConstSkill* record = SkillOf(m_skill);
        const char16_t* description = nullptr;
        if (record && m_agent)
            description = GmProcs().skGetDescriptionAtLevel(m_skill, GmProcs().skGetSkillAttributeLevel(m_skill, m_agent));
        else if (record)
            description = GmProcs().skGetDescription(m_skill);
        if (!record || !description)
            description = TextEncodeId(TEXT_EMPTY);
        CtlTextMlSetText(CtlViewGetPage(Child(GM_CTL_SK_CARD_CHILD_DESCRIPTION)), description);
        CtlTextSetText(Child(GM_CTL_SK_CARD_CHILD_NAME), TextEncodeId(record ? record->name : TEXT_EMPTY));
        // Label A wins when both flags are set. The label's visibility and the form change
        // together, as each form is laid out for one of the two cases.
        const TextId label = (m_flags & GM_CTL_SK_CARD_FLAG_LABEL_A)   ? TEXT_LABEL_A
                             : (m_flags & GM_CTL_SK_CARD_FLAG_LABEL_B) ? TEXT_LABEL_B
                                                                        : 0;
        const FrameId tag = Child(GM_CTL_SK_CARD_CHILD_LABEL);
        if (label)
            CtlTextSetText(tag, TextEncodeId(label));
        FrameShow(tag, label != 0);
        FrameSetForm(m_frameId, label ? FORM_TAG : FORM_NO_TAG);
    }
    void OnUiMessage(u32 msgId, const uintptr_t* words, uintptr_t count) {
        const ConstSkill* record = SkillOf(m_skill);
        switch (msgId) {
            case UI_MSG_ATTRIB_CHANGED: {
                // The count and the pointer are tested before the words are read: word 0 is the
                // agent and word 1 points to the changed entry. With no agent set the description
                // does not depend on a level, so the message is ignored.
                if (!record || !words || count < 2 || !words[1] || (u32)words[0] != m_agent || !m_agent)
                    return;
                const u32 attribute = reinterpret_cast<const CharCliAttribEntry*>(words[1])->attribId;
                if (attribute == record->attribute)
                    Refresh();
                return;
            }
            case UI_MSG_TITLE_CHANGED:
                if (record && words && count >= 1 && (u32)words[0] == record->title)
                    Refresh();
                return;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (words && count >= 1 && words[0] == PREF_DESCRIPTIONS)
                    Refresh();
                return;
            default: return;
        }
    }

    u32 m_skill = 0;
    u32 m_flags = 0;
    u32 m_agent = 0;
};

}  // namespace

// Picks the figure kind for each of the four places: cost, activation, recharge and upkeep. All
// start as none, which is also the answer for a null record. Where a record fills one place twice,
// the earlier test wins and the clash is logged: energy and adrenaline together show energy.
void GmCtlSkCardFigures(const ConstSkill* record, u32 kinds[4]) {
    kinds[0] = kinds[1] = kinds[2] = kinds[3] = GM_CTL_SK_FIGURE_NONE;
    if (!record)
        return;
    const u32 skill = record->id;
    const GmCtlSkFigureFields f = GmCtlSkFiguresOf(*record);
    if (f.energyCost && f.adrenaline)
        LogOnce(skill, "both an energy and an adrenaline cost");
    kinds[0] = f.energyCost ? GM_CTL_SK_FIGURE_ENERGY : f.adrenaline ? GM_CTL_SK_FIGURE_ADRENALINE : GM_CTL_SK_FIGURE_NONE;
    kinds[1] = f.activation != 0 ? GM_CTL_SK_FIGURE_ACTIVATION : GM_CTL_SK_FIGURE_NONE;
    // A recharge of zero and the special hidden value both leave the place empty.
    kinds[2] = f.recharge && f.recharge != GM_CTL_SK_RECHARGE_HIDDEN ? GM_CTL_SK_FIGURE_RECHARGE : GM_CTL_SK_FIGURE_NONE;
    const bool upkeep = f.upkeep == GM_CTL_SK_UPKEEP_ENERGY;
    if (upkeep && f.healthSacrifice)
        LogOnce(skill, "both an energy upkeep and a health sacrifice");
    // The order is the priority: energy upkeep, then health sacrifice, then the special figure,
    // which also needs bit 0x1 of the flags.
    kinds[3] = upkeep                              ? GM_CTL_SK_FIGURE_UPKEEP
               : f.healthSacrifice                 ? GM_CTL_SK_FIGURE_SACRIFICE
               : f.special && (f.flags & 0x1)      ? GM_CTL_SK_FIGURE_SPECIAL
                                                   : GM_CTL_SK_FIGURE_NONE;
}

i32 GmCtlSkCardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= UI_MSG_BASE) {
        // A broadcast that comes while the instance slot is empty is dropped, since there is no
        // card to refresh.
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CGmCtlSkCard>(hdr)->OnUiMessage(hdr.msgId, reinterpret_cast<const uintptr_t*>(wparam),
                                                            lparam);
        return 0;
    }
    switch (hdr.msgId) {
        // Removes the picture made in OnMouseDown, then lets the instance handle the message too;
        // the setters below return at once.
        case FRAME_MSG_DRAG_END: FrameDestroyDragFrame(); break;
        case GM_CTL_SK_CARD_MSG_SET_AGENT: UiCtlInstanceGet<CGmCtlSkCard>(hdr)->SetAgent((u32)wparam); return 0;
        case GM_CTL_SK_CARD_MSG_SET_FLAGS: UiCtlInstanceGet<CGmCtlSkCard>(hdr)->SetFlags((u32)wparam); return 0;
        case GM_CTL_SK_CARD_MSG_SET_SKILL: UiCtlInstanceGet<CGmCtlSkCard>(hdr)->SetSkill((u32)wparam); return 0;
        default: break;
    }
    return UiCtlInstanceProc<CGmCtlSkCard>(hdr, wparam, lparam);
}
