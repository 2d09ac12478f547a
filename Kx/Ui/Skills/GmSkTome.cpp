// The tome dialog: the account's unlocked skills of the tome's profession and elite kind in a
// skill list (those the player owns marked and not learnable), the learn and cancel buttons.
// Learning uses the tome on the selected skill. The dialog follows the player's and the
// account's skills, and closes when the tome leaves the inventory or the character loses the
// tome's profession.
#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkDialogs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 TOME_BUTTON_STYLE = 0x20100, TOME_HEADING_STYLE = 0x100;
constexpr TextId TOME_TEXT_LEARN = 58763, TOME_TEXT_CANCEL = 24, TOME_TEXT_HEADING = 58764,
                 TOME_TEXT_TITLE_ELITE = 58898, TOME_TEXT_TITLE = 58899;
constexpr u32 TOME_NOTIFY_PRESSED = 6;
constexpr u32 TOME_PLACE_TOP_ACROSS = 0x130, TOME_PLACE_FILL = 0x60;
constexpr float TOME_BUTTON_MIN_WIDTH = 100;
// The list's options word for the tome, and a skill the player owns as the list shows it.
constexpr u32 TOME_LIST_OPTIONS = (u32)-3;
constexpr u32 TOME_ENTRY_OWNED = SKILL_LIST_ENTRY_MARKED | SKILL_LIST_ENTRY_LABEL_A;

const u32 TOME_BROADCASTS[] = {UI_MSG_PROFESSIONS,     UI_MSG_SKILL_INVENTORY_ADD, UI_MSG_SKILL_INVENTORY_REMOVE,
                               UI_MSG_SKILL_INVENTORY, UI_MSG_UNLOCK_SKILL_ADDED,  UI_MSG_UNLOCK_SKILLS,
                               UI_MSG_ITEM_REMOVED};

class CGmSkTome final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        if (createParam) {
            const auto& param = *reinterpret_cast<const GmSkTomeCreate*>(createParam);
            m_tomeItemId = param.tomeItem;
            m_tomeProfession = param.profession;
            m_elite = param.elite != 0;
        }
        // A tome of no item or of a profession past the known ones teaches nothing: the dialog
        // shows an empty list and the tome is never used.
        m_refused = !m_tomeItemId || m_tomeProfession >= CHAR_PROFESSIONS;
        if (m_refused)
            LOG_AT(1, "Skill tome: item %u of profession %u teaches nothing", m_tomeItemId, m_tomeProfession);

        Button(GM_SK_TOME_CHILD_LEARN, TOME_TEXT_LEARN);
        Button(GM_SK_TOME_CHILD_CANCEL, TOME_TEXT_CANCEL);
        const FrameId list = FrameCreate(m_frameId, 0, GM_SK_TOME_CHILD_LIST, GmCtlSkListProc, 0, nullptr);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_OPTIONS, TOME_LIST_OPTIONS, 0);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_AGENT, GmProcs().charGetControlledAgent(), 0);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_TOME, 0);
        const std::u16string profession =
            TextEncodeId(ConstCharGetProfessionName(m_refused ? 0 : m_tomeProfession));
        FrameSendMessage(list, SKILL_LIST_MSG_SET_NOTE,
                         (uintptr_t)TextEncode(m_elite ? TOME_TEXT_TITLE_ELITE : TOME_TEXT_TITLE, TEXT_PARAM_SEGMENT1,
                                               profession.c_str(), 0u),
                         0);
        const FrameId heading = FrameCreate(m_frameId, TOME_HEADING_STYLE, GM_SK_TOME_CHILD_HEADING, CtlTextMlProc, 0,
                                            nullptr);
        CtlTextMlSetText(heading, TextEncodeId(TOME_TEXT_HEADING));
        GmSkTomeUpdateOk();
        GmSkTomeFill();
        for (u32 msg : TOME_BROADCASTS)
            FrameRegisterBroadcast(m_frameId, msg);
    }

    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GM_SK_TOME_CHILD_LEARN && n.notifyId == TOME_NOTIFY_PRESSED) {
            const SkillListEntry selection = Selection();
            if (m_refused || !selection.skillId || !Learnable(selection))
                return;
            GmProcs().itemUseTome(m_tomeItemId, selection.skillId);
            FrameDestroy(m_frameId);
        } else if (n.childId == GM_SK_TOME_CHILD_CANCEL && n.notifyId == TOME_NOTIFY_PRESSED) {
            FrameDestroy(m_frameId);
        } else if (n.childId == GM_SK_TOME_CHILD_LIST && n.notifyId == SKILL_LIST_NOTIFY_SELECTION) {
            GmSkTomeUpdateOk();
        }
    }

    // The buttons at the bottom right, the heading across the top and the list between them,
    // half a line from each.
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        GmSkDialogPlaceButtons(m_frameId, GM_SK_TOME_CHILD_CANCEL, GM_SK_TOME_CHILD_LEARN, TOME_BUTTON_MIN_WIDTH, &m);
        FrameMarginsParams heading{};
        FramePlaceInMargins(Child(GM_SK_TOME_CHILD_HEADING), TOME_PLACE_TOP_ACROSS, &m, &heading);
        const float half = FrameGetFontHeight(m_frameId) / 2;
        FrameMarginsShrink(half, FrameMargin::TOP, &m);
        FrameMarginsShrink(half, FrameMargin::BOTTOM, &m);
        FrameMarginsParams list{};
        FramePlaceInMargins(Child(GM_SK_TOME_CHILD_LIST), TOME_PLACE_FILL, &m, &list);
    }

    // The unlocked skills of the tome's profession whose elite kind is the tome's, those the
    // player owns marked; the selection kept where it can be.
    void GmSkTomeFill() {
        const FrameId list = List();
        const SkillListEntry selected = Selection();
        FrameSendMessage(list, SKILL_LIST_MSG_CLEAR, 0, 0);
        if (!m_refused) {
            const GmUiProcs& p = GmProcs();
            for (u32 skill = 1; skill < SKILLS; ++skill) {
                if (!p.accountSkillUnlocked(skill))
                    continue;
                const ConstSkill* s = p.skillRecord(skill);
                if (!s || s->profession != m_tomeProfession || ((s->flags & GM_SK_FLAG_ELITE) != 0) != m_elite)
                    continue;
                const SkillListEntry entry{skill, p.charSkillGetLearned(skill) ? TOME_ENTRY_OWNED : 0};
                FrameSendMessage(list, SKILL_LIST_MSG_ADD, (uintptr_t)&entry, 0);
            }
        }
        if (selected.skillId)
            FrameSendMessage(list, SKILL_LIST_MSG_SELECT, selected.skillId, 0);
        GmSkTomeUpdateOk();
    }

    // The learn button is enabled for a selected skill the player does not own.
    void GmSkTomeUpdateOk() {
        const SkillListEntry selection = Selection();
        FrameEnable(Child(GM_SK_TOME_CHILD_LEARN), !m_refused && selection.skillId && Learnable(selection));
    }

    void OnProfessions(u32 agent, u32 primary, u32 secondary) {
        if (!agent || agent != GmProcs().charGetControlledAgent())
            return;
        if (m_tomeProfession != primary && m_tomeProfession != secondary)
            FrameDestroy(m_frameId);
    }
    void OnItemRemoved(u32 item) {
        if (item && item == m_tomeItemId)
            FrameDestroy(m_frameId);
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    FrameId List() const { return Child(GM_SK_TOME_CHILD_LIST); }
    void Button(u32 code, TextId text) {
        FrameCreate(m_frameId, TOME_BUTTON_STYLE, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
    }
    SkillListEntry Selection() const {
        SkillListEntry s{};
        if (const FrameId list = List())
            FrameSendMessage(list, SKILL_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&s);
        return s;
    }
    static bool Learnable(const SkillListEntry& e) { return !(e.flags & SKILL_LIST_ENTRY_LABEL_A); }

    u32 m_tomeItemId = 0;
    u32 m_tomeProfession = 0;
    bool m_elite = false;
    bool m_refused = true;
};

}  // namespace

i32 SkillTome(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const uintptr_t* words = (const uintptr_t*)wparam;
    switch (hdr.msgId) {
        case UI_MSG_PROFESSIONS:
            if (words && lparam >= 3)
                UiCtlInstanceGet<CGmSkTome>(hdr)->OnProfessions((u32)words[0], (u32)words[1], (u32)words[2]);
            return 0;
        case UI_MSG_SKILL_INVENTORY_ADD:
        case UI_MSG_SKILL_INVENTORY_REMOVE:
        case UI_MSG_SKILL_INVENTORY:
        case UI_MSG_UNLOCK_SKILL_ADDED:
        case UI_MSG_UNLOCK_SKILLS:
            UiCtlInstanceGet<CGmSkTome>(hdr)->GmSkTomeFill();
            return 0;
        case UI_MSG_ITEM_REMOVED:
            if (words && lparam >= 2)
                UiCtlInstanceGet<CGmSkTome>(hdr)->OnItemRemoved((u32)words[1]);
            return 0;
        default: return UiCtlInstanceProc<CGmSkTome>(hdr, wparam, lparam);
    }
}
