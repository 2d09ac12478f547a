// The skill capture dialog: the names of the defeated bosses, the skills they carried in a skill
// list (those the player owns marked and not capturable), and the capture and decline buttons.
// Capture sends the selected skill; decline, the close box and every other way out but the
// server's own end send the refusal, once.
#include <algorithm>
#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkDialogs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CAPTURE_BUTTON_STYLE = 0x220000, CAPTURE_BOSS_STYLE = 0x80000, CAPTURE_HEADING_TEXT_STYLE = 8;
constexpr TextId CAPTURE_TEXT_HEADING = 861, CAPTURE_TEXT_CAPTURE = 863, CAPTURE_TEXT_DECLINE = 864,
                 CAPTURE_TEXT_SOME_NEW = 865, CAPTURE_TEXT_ALL_OWNED = 866, CAPTURE_TEXT_NONE = 867,
                 CAPTURE_TEXT_TWO_PROFESSIONS = 868, CAPTURE_TEXT_ONE_PROFESSION = 869;
constexpr u32 CAPTURE_NOTIFY_PRESSED = 6;
constexpr u32 CAPTURE_PLACE_BUTTON = 0x89, CAPTURE_PLACE_TOP_LEFT = 0x114, CAPTURE_PLACE_FILL = 0x60;
constexpr float CAPTURE_BUTTON_MIN_WIDTH = 120, CAPTURE_BOSS_INDENT = 20;
// A skill the player owns comes into the list as learned.
constexpr u32 CAPTURE_ENTRY_OWNED = SKILL_LIST_ENTRY_MARKED | SKILL_LIST_ENTRY_LABEL_A;

const char16_t* ProfessionName(u32 profession) {
    return TextEncodeId(ConstCharGetProfessionName(profession < CHAR_PROFESSIONS ? profession : 0));
}

class CGmSkCapture final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        GmSkCaptureCreate offer{};
        if (createParam)
            offer = *reinterpret_cast<const GmSkCaptureCreate*>(createParam);
        else
            LOG_AT(1, "Skill capture: the dialog opened without an offer");
        if (!offer.bosses)
            offer.bossCount = 0;
        if (!offer.skills)
            offer.skillCount = 0;
        if (!offer.bossCount || !offer.skillCount)
            LOG_AT(1, "Skill capture: an offer of %u bosses and %u skills", offer.bossCount, offer.skillCount);

        for (u32 code : {GM_SK_CAPTURE_CHILD_CAPTURE, GM_SK_CAPTURE_CHILD_DECLINE}) {
            const TextId text = code == GM_SK_CAPTURE_CHILD_CAPTURE ? CAPTURE_TEXT_CAPTURE : CAPTURE_TEXT_DECLINE;
            FrameCreate(m_frameId, CAPTURE_BUTTON_STYLE, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
        }
        const FrameId bosses = FrameCreate(m_frameId, 0, GM_SK_CAPTURE_CHILD_BOSSES, CtlFrameListProc, 0, nullptr);
        for (u32 i = 0; i < offer.bossCount; ++i) {
            const FrameId item = CtlFrameListAddItem(bosses, CAPTURE_BOSS_STYLE, i, CtlTextMlProc, 0);
            // An agent of no character kind has an empty name, which is no coded text.
            const char16_t* name = GmProcs().charAgentGetName(offer.bosses[i]);
            CtlTextMlSetText(item, name && name[0] ? name : TextEncodeId(1));
        }

        const FrameId list = FrameCreate(m_frameId, 0, GM_SK_CAPTURE_CHILD_LIST, GmCtlSkListProc, 0, nullptr);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_OPTIONS, 0, 0);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_AGENT, GmProcs().charGetControlledAgent(), 0);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_CAPTURE, 0);
        FrameSendMessage(list, SKILL_LIST_MSG_SET_NOTE, (uintptr_t)ProfessionsTitle(), 0);
        u32 added = 0, notOwned = 0;
        for (u32 i = 0; i < offer.skillCount; ++i) {
            const u32 skill = offer.skills[i];
            if (!GmSkRecord(skill))
                continue;  // an empty slot, or an id past the table (logged)
            const bool owned = GmProcs().charSkillGetLearned(skill) != 0;
            const SkillListEntry entry{skill, owned ? CAPTURE_ENTRY_OWNED : 0};
            FrameSendMessage(list, SKILL_LIST_MSG_ADD, (uintptr_t)&entry, 0);
            ++added;
            notOwned += owned ? 0 : 1;
        }

        const FrameId heading = FrameCreate(m_frameId, 0, GM_SK_CAPTURE_CHILD_HEADING, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(heading, CAPTURE_HEADING_TEXT_STYLE);
        CtlTextMlSetText(heading, TextEncodeId(CAPTURE_TEXT_HEADING));
        const FrameId status = FrameCreate(m_frameId, 0, GM_SK_CAPTURE_CHILD_STATUS, CtlTextMlProc, 0, nullptr);
        const TextId statusText = !added ? CAPTURE_TEXT_NONE : notOwned ? CAPTURE_TEXT_SOME_NEW : CAPTURE_TEXT_ALL_OWNED;
        CtlTextMlSetText(status, TextEncodeId(statusText));

        GmSkCaptureUpdateOk();
        FrameRegisterBroadcast(m_frameId, UI_MSG_SKILL_INVENTORY_ADD);
        FrameRegisterBroadcast(m_frameId, UI_MSG_SERVER_SIGNAL);
    }

    // Any way out but the buttons and the server's end (the close box, Escape) declines.
    void OnCloseQuery(u32* veto) override {
        (void)veto;
        Decline();
    }

    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GM_SK_CAPTURE_CHILD_CAPTURE && n.notifyId == CAPTURE_NOTIFY_PRESSED) {
            const SkillListEntry selection = Selection();
            if (!selection.skillId || !Capturable(selection))
                return;  // nothing to capture: the button is disabled, the press came anyway
            m_answered = true;
            GmProcs().charSkillCapture(selection.skillId);
            FrameDestroy(m_frameId);
        } else if (n.childId == GM_SK_CAPTURE_CHILD_DECLINE && n.notifyId == CAPTURE_NOTIFY_PRESSED) {
            Decline();
            FrameDestroy(m_frameId);
        } else if (n.childId == GM_SK_CAPTURE_CHILD_LIST && n.notifyId == SKILL_LIST_NOTIFY_SELECTION) {
            GmSkCaptureUpdateOk();
        }
    }

    void OnLayout(const FrameMsgLayout& layout) override { GmSkCaptureLayout(layout); }

    // Both buttons at the bottom right, the status and heading lines at the top, the bosses'
    // names indented below them and the skill list in the rest.
    void GmSkCaptureLayout(const FrameMsgLayout& layout) {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        const float font = FrameGetFontHeight(m_frameId);
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        GmSkDialogPlaceButtons(m_frameId, GM_SK_CAPTURE_CHILD_DECLINE, GM_SK_CAPTURE_CHILD_CAPTURE,
                               CAPTURE_BUTTON_MIN_WIDTH, &m);
        FrameMarginsParams status{}, heading{};
        FramePlaceInMargins(Child(GM_SK_CAPTURE_CHILD_STATUS), CAPTURE_PLACE_TOP_LEFT, &m, &status);
        FrameMarginsShrink(font, FrameMargin::TOP, &m);
        FramePlaceInMargins(Child(GM_SK_CAPTURE_CHILD_HEADING), CAPTURE_PLACE_TOP_LEFT, &m, &heading);
        FrameRect indented = m;
        FrameMarginsShrink(CAPTURE_BOSS_INDENT, FrameMargin::LEFT, &indented);
        FrameMarginsParams bosses{};
        FramePlaceInMargins(Child(GM_SK_CAPTURE_CHILD_BOSSES), CAPTURE_PLACE_TOP_LEFT, &indented, &bosses);
        FrameMarginsShrink(std::max(0.0f, bosses.resultHeight) + font, FrameMargin::TOP, &m);
        FrameMarginsParams list{};
        FramePlaceInMargins(Child(GM_SK_CAPTURE_CHILD_LIST), CAPTURE_PLACE_FILL, &m, &list);
    }

    // The capture button is enabled for a selected skill the player does not own yet.
    void GmSkCaptureUpdateOk() {
        const SkillListEntry selection = Selection();
        FrameEnable(Child(GM_SK_CAPTURE_CHILD_CAPTURE), selection.skillId && Capturable(selection));
    }

    // A skill learned elsewhere while the offer stands is marked owned in the list.
    void OnSkillLearned(u32 skill) {
        u32 copies = 0;
        FrameSendMessage(List(), SKILL_LIST_MSG_GET_COPY_COUNT, skill, (uintptr_t)&copies);
        if (!copies)
            return;
        FrameSendMessage(List(), SKILL_LIST_MSG_REMOVE, skill, 0);
        const SkillListEntry entry{skill, CAPTURE_ENTRY_OWNED};
        FrameSendMessage(List(), SKILL_LIST_MSG_ADD, (uintptr_t)&entry, 0);
        GmSkCaptureUpdateOk();
    }

    // The server ended the capture: nothing is owed to it.
    void OnServerEnded() {
        m_answered = true;
        FrameDestroy(m_frameId);
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    FrameId List() const { return Child(GM_SK_CAPTURE_CHILD_LIST); }
    SkillListEntry Selection() const {
        SkillListEntry s{};
        FrameSendMessage(List(), SKILL_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&s);
        return s;
    }
    static bool Capturable(const SkillListEntry& e) { return !(e.flags & SKILL_LIST_ENTRY_MARKED); }

    // The list's title: the player's professions, or the primary alone.
    static const char16_t* ProfessionsTitle() {
        const u32 agent = GmProcs().charGetControlledAgent();
        const u32 primary = agent ? GmProcs().charProfessionPrimary(agent) : 0;
        const u32 secondary = agent ? GmProcs().charProfessionSecondary(agent) : 0;
        const std::u16string first = ProfessionName(primary);
        if (!secondary)
            return TextEncode(CAPTURE_TEXT_ONE_PROFESSION, TEXT_PARAM_SEGMENT1, first.c_str(), 0u);
        const std::u16string second = ProfessionName(secondary);
        return TextEncode(CAPTURE_TEXT_TWO_PROFESSIONS, TEXT_PARAM_SEGMENT1, first.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                          second.c_str(), 0u);
    }

    // The refusal goes out once, whichever way the dialog is left.
    void Decline() {
        if (m_answered)
            return;
        m_answered = true;
        GmProcs().charSkillCaptureCancel();
    }

    bool m_answered = false;
};

}  // namespace

void GmSkDialogPlaceButtons(FrameId dialog, u32 first, u32 second, float minWidth, FrameRect* margins) {
    FrameRect row = *margins;
    float height = 0;
    for (u32 code : {first, second}) {
        FrameMarginsParams p{};
        p.inputMask = FrameMarginsParams::WIDTH_AT_LEAST;
        p.width = minWidth;
        FramePlaceInMargins(FrameGetChild(dialog, code), CAPTURE_PLACE_BUTTON, &row, &p);
        height = std::max(height, p.resultHeight);
    }
    FrameMarginsShrink(height, FrameMargin::BOTTOM, margins);
}

i32 DlgSkillCapture(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_SKILL_INVENTORY_ADD: {
            const uintptr_t* words = (const uintptr_t*)wparam;
            if (words && lparam >= 1)
                UiCtlInstanceGet<CGmSkCapture>(hdr)->OnSkillLearned((u32)words[0]);
            return 0;
        }
        case UI_MSG_SERVER_SIGNAL:
            UiCtlInstanceGet<CGmSkCapture>(hdr)->OnServerEnded();
            return 0;
        default: return UiCtlInstanceProc<CGmSkCapture>(hdr, wparam, lparam);
    }
}
