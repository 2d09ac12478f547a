// The quest log window: the list of quests and the mission entry over the details of the one
// selected, the headings, and the abandon button with its confirmation. A selection, whether the
// player's click or the log's own, makes the quest the active one on the server (or clears the
// active quest for the mission entry) unless it already is.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Social/Quest/GmQuestInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Coordinates three parties: the quest list, which holds the selection; the details view, whose
// page knows which tag it shows; and the client's quest data, which changes through broadcasts.
// Broadcasts add, remove or select entries, and the list's selection notifications then come back
// to swap the page and set the active quest. Show therefore re-enters itself, and it compares the
// wanted tag with the shown one to stop the second pass. The abandon button follows the list's
// selection, while its confirmation box carries a tag of its own.
constexpr u32 BUTTON_STYLE = 0x20100, CONFIRM_STYLE = 0x89000, VIEW_STYLE = 0x20100, HEADING_STYLE = 0x90100;
constexpr u32 HEADING_TEXT_STYLE = 8;
constexpr u32 TEXT_ABANDON = 1117, TEXT_CONFIRM = 1118, TEXT_YES = 23, TEXT_NO = 24;
constexpr u32 TEXT_LIST_HEADING = 1120, TEXT_DETAILS_HEADING = 1128;
constexpr u32 TIP_PLACEMENT = 4, TIP_ANCHOR = 2;
// LIST_SHARE is the part of the height left under the list heading that goes to the list; the
// details get what remains after the heading row.
constexpr float GAP = 4, GAP_DETAILS = 5, INSET = 2, LIST_SHARE = 0.4f, BUTTON_WIDTH = 100;
constexpr QuestTag NONE{GM_QUEST_TYPE_NONE, GM_QUEST_CODE_NONE};
constexpr u32 LOG_MESSAGES[] = {UI_MSG_CHALLENGE_ADDED, UI_MSG_CHALLENGE_REMOVED, UI_MSG_CHALLENGE_ACTIVATED,
                                UI_MSG_DIALOG_OPTION_ADDED};

// Compares with the "none" location and not with zero. One differing coordinate is enough, so a
// marker that shares only its x or only its y with the none value still counts.
bool HasMarker(const CharCliLocation& l) {
    const CharCliLocation none = CharCliLocationNone();
    return l.x != none.x || l.y != none.y;
}

bool HasObjectives() {
    // Starts a fresh enumeration and looks only at the first result, so 0xFFFFFFFF at once means
    // there are no objectives.
    u32 index = 0;
    return CharCliObjectiveEnum(&index) != 0xFFFFFFFF;
}

// Keeps almost no state: the selection is asked from the list and the shown tag from the details
// page each time, so there is no copy here that could go stale.
class CLog final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId button = FrameCreate(m_frameId, BUTTON_STYLE, GM_QUEST_CHILD_ABANDON, UiCtlBtnProc, 0, nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_CLASS_TAB, 0);
        CtlBtnSetText(button, TextEncodeId(TEXT_ABANDON));
        const CtlViewPage list{0, GmQuestListProc, 0};
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLE, GM_QUEST_CHILD_LIST, UiCtlViewProc, (uintptr_t)&list, nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        Heading(GM_QUEST_CHILD_LIST_HEADING, TEXT_LIST_HEADING);
        Heading(GM_QUEST_CHILD_DETAILS_HEADING, TEXT_DETAILS_HEADING);
        FrameCreate(m_frameId, VIEW_STYLE, GM_QUEST_CHILD_DETAILS, UiCtlViewProc, 0, nullptr);

        // The index is the enumeration's cursor and has to start at 0. Entries must be in the list
        // before Show below, since selecting a quest without a group only logs and changes
        // nothing.
        u32 index = 0;
        for (u32 id = CharCliQuestEnum(&index); id != 0xFFFFFFFF; id = CharCliQuestEnum(&index))
            Add({GM_QUEST_TYPE_CHALLENGE, id});
        // Must be set before FirstChoice, which reads it to decide whether the mission entry can
        // be chosen.
        m_mission = HasObjectives();
        if (m_mission)
            Add({GM_QUEST_TYPE_MISSION, GM_QUEST_CODE_NONE});
        Show(FirstChoice(), true);
        // Needed although Show also updates the button: when FirstChoice gives NONE and there is
        // no page yet, Show returns early and the button would never be set up.
        UpdateAbandon();
        for (u32 msg : LOG_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }

    // The entry the log opens on: an active quest with a marker, else the mission entry, else
    // the active quest, else nothing.
    QuestTag FirstChoice() const {
        u32 active = 0;
        CharCliLocation marker;
        // An active id at or past GM_QUEST_ID_LIMIT is treated as no active quest, so it is never
        // chosen.
        const bool hasActive = CharCliQuestGetActive(&active, &marker, nullptr) && active < GM_QUEST_ID_LIMIT;
        if (hasActive && HasMarker(marker))
            return {GM_QUEST_TYPE_CHALLENGE, active};
        if (m_mission)
            return {GM_QUEST_TYPE_MISSION, GM_QUEST_CODE_NONE};
        return hasActive ? QuestTag{GM_QUEST_TYPE_CHALLENGE, active} : NONE;
    }

    // With alsoSelect the list is told first, and its notification calls Show again with
    // alsoSelect false. That inner call replaces the page, so the outer one finds the shown tag
    // equal and stops, and the page is built once. If the list sent no notification, the outer
    // call does the work itself.
    void Show(const QuestTag& tag, bool alsoSelect) {
        if (alsoSelect) {
            FrameSendMessage(List(), QUEST_LIST_MSG_SELECT, (uintptr_t)&tag, 0);
            // Selecting runs notification handlers that may close the window. After that the
            // object may be gone, so nothing further may be touched.
            if (!FrameIsValid(m_frameId))
                return;
        }
        // Without a page the shown tag counts as NONE, so asking for NONE on an empty view does
        // nothing.
        QuestTag shown = NONE;
        if (const FrameId page = CtlViewGetPage(Child(GM_QUEST_CHILD_DETAILS)))
            FrameSendMessage(page, QUEST_PAGE_MSG_GET_TAG, 0, (uintptr_t)&shown);
        if (shown == tag)
            return;
        // The page receives the address of the tag as its create parameter, and CChallengePage
        // reads the quest id from it while being created. For NONE the proc stays null.
        CtlViewPage page{0, nullptr, (uintptr_t)&tag};
        if (tag.type == GM_QUEST_TYPE_CHALLENGE)
            page.proc = GmQuestChallengePageProc;
        else if (tag.type == GM_QUEST_TYPE_MISSION)
            page.proc = GmQuestMissionPageProc;
        CtlViewSetPage(Child(GM_QUEST_CHILD_DETAILS), &page);
        UpdateAbandon();
    }

    void UpdateAbandon() {
        const FrameId button = Child(GM_QUEST_CHILD_ABANDON);
        // The state comes from the list's selection and not from the page, so this must run again
        // whenever the selection or the quest's data may have changed.
        const GmQuestAbandonState state = GmQuestAbandonStateOf(Selected());
        FrameShow(button, state.shown);
        FrameEnable(button, state.enabled);
        if (state.tip) {
            const char16_t* coded = TextEncodeId(state.tip);
            // The size is in bytes and includes the terminator: a coded text of 5 units gives (5 +
            // 1) * 2 = 12. The else branch is needed because a tooltip from the previous quest
            // would otherwise stay on the button.
            FrameSetTooltip(button, 0, UiTipTextProc, (uintptr_t)coded, (StrLen(coded) + 1) * sizeof(char16_t));
            FrameSetTooltipPlacement(button, TIP_PLACEMENT, TIP_ANCHOR, {0, 0});
        } else {
            FrameClearTooltip(button);
        }
        // OnLayout gives the button's width to the details heading while the button is hidden, so
        // showing or hiding it requires a new layout.
        FrameInvalidateLayout(m_frameId);
    }

    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GM_QUEST_CHILD_ABANDON && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Confirm();
        } else if (n.childId == GM_QUEST_CHILD_CONFIRM && n.notifyId == DLGMSG_NOTIFY_BTN5) {
            // The quest to abandon is the one the box was opened for. The selection may have moved
            // since then, so it is not consulted. The quest is also looked up again and ignored if
            // the client no longer knows it; info itself is not used.
            QuestTag tag = NONE;
            FrameSendMessage(n.childFrameId, QUEST_ABANDON_MSG_GET_TAG, 0, (uintptr_t)&tag);
            CharCliQuestInfo info;
            if (tag.type == GM_QUEST_TYPE_CHALLENGE && CharCliQuestGetInfo(tag.code, &info))
                CharCliQuestAbandon(tag.code);
        } else if (n.childId == GM_QUEST_CHILD_LIST && n.notifyId == QUEST_LIST_NOTIFY_DESELECTED) {
            Show(NONE, false);
        } else if (n.childId == GM_QUEST_CHILD_LIST && n.notifyId == QUEST_LIST_NOTIFY_SELECTED) {
            // Copied because n.data points to a local of the group that sent the notification, and
            // Show runs further handlers before the tag is used again.
            const QuestTag tag = *reinterpret_cast<const QuestTag*>(n.data);
            Show(tag, false);
            if (tag.type == GM_QUEST_TYPE_MISSION) {
                CharCliQuestClearActive();
            } else if (tag.type == GM_QUEST_TYPE_CHALLENGE) {
                // Without this test, a selection made by OnActivated would ask the server to
                // activate a quest that is already active.
                u32 active = 0;
                if (!CharCliQuestGetActive(&active, nullptr, nullptr) || active != tag.code)
                    CharCliQuestSetActive(tag.code);
            }
        }
    }

    // Adds before showing, because the list can only select an entry it holds. The new quest takes
    // the selection from whatever was selected, and through the SELECTED notification it also
    // becomes the active quest.
    void OnAdded(u32 quest) {
        const QuestTag tag{GM_QUEST_TYPE_CHALLENGE, quest};
        Add(tag);
        Show(tag, true);
    }
    void OnRemoved(u32 quest) {
        const QuestTag tag{GM_QUEST_TYPE_CHALLENGE, quest};
        FrameSendMessage(List(), QUEST_LIST_MSG_REMOVE, (uintptr_t)&tag, 0);
        // Only a box that holds the removed quest is closed; a confirmation for another quest
        // stays open.
        if (const FrameId box = Child(GM_QUEST_CHILD_CONFIRM)) {
            QuestTag held = NONE;
            FrameSendMessage(box, QUEST_ABANDON_MSG_GET_TAG, 0, (uintptr_t)&held);
            if (held == tag)
                FrameDestroy(box);
        }
        UpdateAbandon();
    }
    void OnActivated(u32 quest) { Show({GM_QUEST_TYPE_CHALLENGE, quest}, true); }
    void OnObjectiveAdded() {
        // The broadcast comes for each objective, but the list has a single mission entry, so only
        // the first one passes. The entry is selected only when nothing is, so a quest the player
        // is reading is not replaced.
        if (m_mission)
            return;
        m_mission = true;
        const QuestTag tag{GM_QUEST_TYPE_MISSION, GM_QUEST_CODE_NONE};
        Add(tag);
        if (Selected().type == GM_QUEST_TYPE_NONE)
            Show(tag, true);
    }

    // Works downwards from y1. With 300 by 400, headings of 20 and 18 and a button of 24: the list
    // heading sits at y 380, top becomes 376 and the list takes 150.4. Top is then 221.6, the
    // heading row takes 24 with the button at x 200, and the details get the last 192.6.
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        const float w = f.x1 - f.x0;
        float top = f.y1;
        const FrameId listHeading = Child(GM_QUEST_CHILD_LIST_HEADING);
        const float headingH = FrameMeasure(listHeading, {w, 0}).y;
        FrameSetRect(listHeading, {f.x0, top - headingH}, {w, headingH});
        top -= headingH + GAP;
        const float listH = (top - f.y0) * LIST_SHARE;
        FrameSetRect(Child(GM_QUEST_CHILD_LIST), {f.x0 + INSET, top - listH}, {w > 2 * INSET ? w - 2 * INSET : 0, listH > 0 ? listH : 0});
        top -= listH + GAP;
        const FrameId button = Child(GM_QUEST_CHILD_ABANDON);
        const FrameId detailsHeading = Child(GM_QUEST_CHILD_DETAILS_HEADING);
        const bool buttonShown = FrameIsShown(button);
        // A hidden button counts as zero in both directions, so the details heading takes the
        // whole row and alone sets its height.
        const float buttonH = buttonShown ? FrameMeasure(button, {BUTTON_WIDTH, 0}).y : 0;
        const float buttonW = buttonShown ? BUTTON_WIDTH : 0;
        const float detailsHeadingH = FrameMeasure(detailsHeading, {w - buttonW, 0}).y;
        float rowH = buttonH > detailsHeadingH ? buttonH : detailsHeadingH;
        if (rowH < 0)
            rowH = 0;
        if (buttonShown)
            FrameSetRect(button, {f.x1 - buttonW, top - rowH}, {buttonW, rowH});
        FrameSetRect(detailsHeading, {f.x0, top - rowH}, {w - buttonW > 0 ? w - buttonW : 0, rowH});
        top -= rowH + GAP_DETAILS;
        FrameSetRect(Child(GM_QUEST_CHILD_DETAILS), {f.x0, f.y0}, {w, top > f.y0 ? top - f.y0 : 0});
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The list is the page inside the view and not the view itself. Messages for the list must be
    // sent to this frame.
    FrameId List() const { return CtlViewGetPage(Child(GM_QUEST_CHILD_LIST)); }
    void Heading(u32 child, u32 text) {
        const FrameId heading = FrameCreate(m_frameId, HEADING_STYLE, child, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(heading, HEADING_TEXT_STYLE);
        CtlTextSetColor(heading, QUEST_COLOR_HEADING);
        CtlTextSetText(heading, TextEncodeId(text));
    }
    void Add(const QuestTag& tag) { FrameSendMessage(List(), QUEST_LIST_MSG_ADD, (uintptr_t)&tag, 0); }
    QuestTag Selected() const {
        QuestTag tag = NONE;
        FrameSendMessage(List(), QUEST_LIST_MSG_GET_SELECTED, 0, (uintptr_t)&tag);
        return tag;
    }
    // The abandon button: only an enabled button opens the confirmation, which holds the quest.
    void Confirm() {
        const QuestTag selected = Selected();
        // Checked again here because the button's enabled state dates from the last UpdateAbandon
        // and may no longer fit the selected quest.
        if (!GmQuestAbandonStateOf(selected).enabled) {
            LogMsg(2, "Quest log: abandon pressed while it is not allowed; ignored");
            return;
        }
        // Children are found by id, so an older box is destroyed before a new one is made under
        // the same id.
        if (const FrameId old = Child(GM_QUEST_CHILD_CONFIRM))
            FrameDestroy(old);
        const DlgMsgCreate create{TextEncodeId(TEXT_CONFIRM)};
        const FrameId box = FrameCreate(m_frameId, CONFIRM_STYLE, GM_QUEST_CHILD_CONFIRM, QuestAbandonDlgProc, (uintptr_t)&create, nullptr);
        FrameAddClass(box, UiCtlDlgProc, 0);
        // Button 5 is "yes" and must stay paired with DLGMSG_NOTIFY_BTN5 in OnNotify. No branch
        // there acts on button 2, so "no" abandons nothing.
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN5_TEXT, (uintptr_t)TextEncodeId(TEXT_YES), 0);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN2_TEXT, (uintptr_t)TextEncodeId(TEXT_NO), 0);
        // The create parameter is already taken by the dialog's text, so the tag follows in a
        // message. Until then the box holds NONE, which OnNotify does not act on.
        FrameSendMessage(box, QUEST_ABANDON_MSG_SET_TAG, (uintptr_t)&selected, 0);
    }

    // True once the mission entry has been added. It is never set back, so the entry stays for as
    // long as the window exists.
    bool m_mission = false;
};

// A message dialog with one addition, the tag of the quest it asks about. BaseProc names
// UiCtlDlgMsgProc as the proc it builds on.
class CAbandonDlg final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return UiCtlDlgMsgProc; }
    QuestTag m_tag = NONE;
};

// Broadcasts pass an array of words in wparam and their count in lparam. With a count of 0 the
// array is not read and the result is 0xFFFFFFFF; with the words {7, 3} and a count of 2 it is 7.
u32 Word0(uintptr_t wparam, uintptr_t lparam) {
    return lparam >= 1 ? (u32)((const uintptr_t*)wparam)[0] : 0xFFFFFFFF;
}

}  // namespace

i32 GmQuestLogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_CHALLENGE_ADDED: UiCtlInstanceGet<CLog>(hdr)->OnAdded(Word0(wparam, lparam)); return 0;
        case UI_MSG_CHALLENGE_REMOVED: UiCtlInstanceGet<CLog>(hdr)->OnRemoved(Word0(wparam, lparam)); return 0;
        case UI_MSG_CHALLENGE_ACTIVATED: UiCtlInstanceGet<CLog>(hdr)->OnActivated(Word0(wparam, lparam)); return 0;
        case UI_MSG_DIALOG_OPTION_ADDED: UiCtlInstanceGet<CLog>(hdr)->OnObjectiveAdded(); return 0;
        default: return UiCtlInstanceProc<CLog>(hdr, wparam, lparam);
    }
}

i32 QuestAbandonDlgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // The tag is copied in both directions, so the caller's variable need not outlive the
        // message.
        case QUEST_ABANDON_MSG_GET_TAG: *(QuestTag*)lparam = UiCtlInstanceGet<CAbandonDlg>(hdr)->m_tag; return 0;
        case QUEST_ABANDON_MSG_SET_TAG: UiCtlInstanceGet<CAbandonDlg>(hdr)->m_tag = *(const QuestTag*)wparam; return 0;
        default: return UiCtlInstanceProc<CAbandonDlg>(hdr, wparam, lparam);
    }
}
