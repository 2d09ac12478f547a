// The formation panel: the party window's content in an outpost, where a party is put together
// and sent off. It holds the start button, the party search button, the invite panel (the own
// party's members, the name box and the invite button), the remove and leave buttons, the join
// panel for incoming invitations and the mode panel, and answers the party client's refusals
// with a message box. Its flags remember an open mission selection (bit 0) and a request whose
// answer is awaited (bit 1); either keeps the start button disabled.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 FORMATION_CHILD_STYLE = 0x300, START_STYLE = 0x20300, HEADER_STYLE = 0x2300, BOX_STYLE = 0x94000;
constexpr u32 ROSTER_VIEW_STYLE = 0x20300, ROSTER_PAGE_STYLE = 0x300;
constexpr u32 INVITE_BUTTON_STYLE = 0x20100, INVITE_EDIT_STYLE = 0x92E100;
constexpr u32 START_CLASS_FLAGS = 3;
// Both bits are set and cleared in the formation panel, and UpdateStartButton enables the start
// button only while both are clear, so a path that changes one has to call it afterwards.
constexpr u32 FLAG_SELECTING = 0x1, FLAG_AWAITING = 0x2;
// These are the answers to PT_FORMATION_MSG_GET_PLACEMENT: 3 where the map allows no party
// forming, 4 while the join panel is shown, 2 otherwise.
constexpr u32 PLACEMENT_FORMING = 2, PLACEMENT_NO_FORMING = 3, PLACEMENT_JOINING = 4;
// Notifications from the formation panel to its parent. The values 6 and 7 also occur in the
// invite panel's set below, but those go to the formation panel, so the two sets do not mix.
constexpr u32 NOTIFY_MISSIONS = 6, NOTIFY_JOIN_HEIGHT = 7, NOTIFY_RELAYOUT = 8;
constexpr u32 INVITE_NOTIFY_SELECTION = 6, INVITE_NOTIFY_HEIGHT = 7;
// A battle result whose second word has this value opens no message box.
constexpr u32 NOTICE_NONE = 8;
// The name length without its terminator: the buffer in Invite holds 20 + 1 = 21 units, and the
// name box is given the same 21.
constexpr u32 NAME_UNITS = 20;

// Map record words read here.
constexpr u32 MAP_WORD_PARTY_LIMIT = 7, MAP_WORD_MIN_PARTY = 8, MAP_WORD_PLAYER_LIMIT = 9, MAP_WORD_NAME = 29;
// The two bits are read together: a minimum party size counts only when SIZE_CHECKED is set and
// SIZE_FREE is clear.
constexpr u32 MAP_FLAG_SIZE_CHECKED = 0x100, MAP_FLAG_SIZE_FREE = 0x80000;
constexpr u32 MAP_TYPE_BATTLE_LIST = 0x100000, MAP_TYPE_ALT_START = 0x40000;
constexpr u32 REGION_BATTLES = 4, REGION_BATTLES_2 = 15, REGION_9 = 9;

constexpr u32 TEXT_START_BATTLE_LIST = 1214, TEXT_START_REGION_4 = 61767, TEXT_START_REGION_15 = 61768;
constexpr u32 TEXT_START_REGION_9 = 36701, TEXT_START_ALT = 31436, TEXT_START = 31437;
constexpr u32 TEXT_PARTY_SMALL = 1223, TEXT_BOX_OK = 25, TEXT_BOX_CANCEL = 26, TEXT_UNNAMED = 704;

// Placement flags of the layout (FrameMargin bits) and the buttons' parameters.
constexpr u32 PLACE_MODE = 276, PLACE_JOIN = 261, PLACE_HEADER = 289, PLACE_BUTTON = 259, PLACE_FILL = 96;
constexpr u32 MEASURE_BUTTON = 274, MEASURE_PANEL = 276, MEASURE_MODE = 280, MEASURE_HEADER = 304;
constexpr u32 PLACE_INVITE_BUTTON = 133, PLACE_INVITE_EDIT = 33, MEASURE_INVITE_ROW = 20;
constexpr float BUTTON_MIN_WIDTH = 120, ROSTER_GAP = 2;

// Gives the button a width of at least 120. A fresh value is built per call because the margin
// functions also write results into the params.
FrameMarginsParams ButtonParams() {
    return {FrameMarginsParams::WIDTH_AT_LEAST, BUTTON_MIN_WIDTH, 0, 0, 0, 0, 0};
}

// Returns null when the current map id is at or past MISSION_MAPS, so callers have to test the
// record before reading its words.
const u32* MapRecord() {
    const u32 map = GmProcs().missionGetMapId();
    return map < MISSION_MAPS ? ConstMissionGet(map) : nullptr;
}

// The common gate for changing the party: the start button and the invite row are shown, and the
// mode panel enabled, only while flag 7 is set and membership is not locked.
bool Attached() {
    return PartyCliIsFlag7() && !PartyCliIsMembershipLocked();
}

// A missing child (frame 0) counts as hidden, so layout and measuring need no test of their own
// for children this map did not create.
bool IsShown(FrameId frame) {
    return frame && FrameIsShown(frame);
}

// Shows or hides a frame; true when that changed anything.
bool SetShown(FrameId frame, bool show) {
    // A missing frame and an unchanged state both give false, so callers invalidate layout and
    // size only for a real change.
    if (!frame || FrameIsShown(frame) == show)
        return false;
    FrameShow(frame, show);
    return true;
}

// The params come by value, so what the margin code writes into them is lost here. A caller that
// needs resultHeight has to call FramePlaceInMargins itself, as the invite panel's layout does.
void Place(FrameId frame, u32 flags, FrameRect* m, FrameMarginsParams params = {}) {
    if (IsShown(frame))
        FramePlaceInMargins(frame, flags, m, &params);
}

// A hidden or missing frame leaves both the remaining rectangle and the used size as they were, so
// it takes no room in the panel's measured height.
void MeasureIn(FrameId frame, u32 flags, FrameRect* m, FrameVec2* used, FrameMarginsParams params = {}) {
    if (IsShown(frame))
        FrameMeasureInMargins(frame, flags, m, used, &params);
}

// ---- The invite panel --------------------------------------------------------------------------

class PtFormationInvite final : public UiCtlInstanceBase {
public:
    // The three children have to exist before the first update, since the update methods look them
    // up by child code and do nothing for a missing one.
    void OnCreate(uintptr_t) override {
        // The page description is a local and is passed by address, so it is valid only until this
        // method returns.
        const CtlViewPage roster{ROSTER_PAGE_STYLE, PtRosterProc, 0};
        FrameCreate(m_frameId, ROSTER_VIEW_STYLE, PT_INVITE_CHILD_ROSTER, UiCtlViewProc, (uintptr_t)&roster, nullptr);
        FrameCreate(m_frameId, INVITE_BUTTON_STYLE, PT_INVITE_CHILD_BUTTON, PtInviteButtonProc, 0, nullptr);
        const FrameId edit =
            FrameCreate(m_frameId, INVITE_EDIT_STYLE, PT_INVITE_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, NAME_UNITS + 1, 0);
        // Runs before the target is looked at because SetInviteTarget is skipped when nothing is
        // targeted; the button and the name box would then never get their first state.
        UpdateInvite();
        // A target picked before this panel existed is fetched here, as the broadcast registered
        // below reports only later changes.
        if (const u32 target = GmProcs().avSelectGetTarget())
            SetInviteTarget(target);
        for (u32 msg : {(u32)UI_MSG_TARGET_CHANGED, (u32)UI_MSG_PARTY_HENCHMAN_ADDED,
                        (u32)UI_MSG_PARTY_HENCHMAN_REMOVED, (u32)UI_MSG_PARTY_HERO_ADDED,
                        (u32)UI_MSG_PARTY_HERO_REMOVED, (u32)UI_MSG_PARTY_LEADER, (u32)UI_MSG_PARTY_PLAYER_ADDED,
                        (u32)UI_MSG_PARTY_PLAYER_REMOVED, (u32)UI_MSG_PARTY_MEMBERSHIP_LOCK})
            FrameRegisterBroadcast(m_frameId, msg);
    }

    // Keeps the invite target and the row below the roster in step with the party. Changes of
    // leader or lock need only a refresh; a target change picks a new invitee; member changes do
    // one or the other, depending on whom they concern.
    void OnUiMessage(u32 msgId, uintptr_t wparam, uintptr_t lparam) {
        // Handled before the payload is read, because the refresh takes nothing from the message's
        // words.
        if (msgId == UI_MSG_PARTY_LEADER || msgId == UI_MSG_PARTY_MEMBERSHIP_LOCK) {
            UpdateInvite();
            return;
        }
        // A target change needs one word, the member messages two: the party in w[0] and the
        // member in w[1]. Without them the message is dropped.
        const uintptr_t* w = PtWords(msgId, wparam, lparam, msgId == UI_MSG_TARGET_CHANGED ? 1 : 2);
        if (!w)
            return;
        if (msgId == UI_MSG_TARGET_CHANGED) {
            SetInviteTarget((u32)w[0]);
            return;
        }
        if (w[0] != 0)
            return;  // another party than the own
        // Stays 0 when a henchman or hero entry is null; the code below then does the plain
        // refresh instead of matching against the target.
        u32 member = 0;
        switch (msgId) {
            case UI_MSG_PARTY_HENCHMAN_ADDED:
                if (w[1])
                    member = reinterpret_cast<const PartyClient::Henchman*>(w[1])->agentId;
                break;
            case UI_MSG_PARTY_HERO_ADDED:
                if (w[1])
                    member = reinterpret_cast<const PartyClient::Hero*>(w[1])->agentId;
                break;
            // The removal messages carry the agent id itself in w[1], while the added ones carry a
            // pointer to the entry.
            case UI_MSG_PARTY_HENCHMAN_REMOVED:
            case UI_MSG_PARTY_HERO_REMOVED: member = (u32)w[1]; break;
            case UI_MSG_PARTY_PLAYER_ADDED:
                if (!w[1]) {
                    LogMsg(2, "Invite panel: a player joined without an entry; ignored");
                    return;
                }
                // Player messages name a player id, but the selection holds an agent id, so it is
                // translated before the comparison.
                member = GmProcs().charPlayerGetAgent(reinterpret_cast<const PartyClient::Player*>(w[1])->playerId);
                break;
            case UI_MSG_PARTY_PLAYER_REMOVED: member = GmProcs().charPlayerGetAgent((u32)w[1]); break;
            default: return;
        }
        // When the member who came or went is the current target, whether it can be invited may
        // have changed, so the target is judged anew. For anyone else only the party's free places
        // changed, and UpdateInvite is enough.
        if (member && member == GmProcs().avSelectGetTarget())
            SetInviteTarget(member);
        else
            UpdateInvite();
        // Invalidated even if the invite row kept its state, since the roster above it may have
        // gained or lost a line.
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case PT_INVITE_CHILD_BUTTON:
                if (n.notifyId == PT_INVITE_BUTTON_NOTIFY_PRESSED)
                    Invite();
                return;
            case PT_INVITE_CHILD_EDIT:
                switch (n.notifyId) {
                    case CTL_EDIT_NOTIFY_ESCAPE:
                        CtlEditSetText(Edit(), u"");
                        FrameSetUserData(Edit(), 0);
                        // With the typed name gone, the button stays enabled only if an invitable
                        // target is held.
                        UpdateInviteButton();
                        FrameSetFocus(0);
                        return;
                    case CTL_EDIT_NOTIFY_CHANGED: UpdateInviteButton(); return;
                    case CTL_EDIT_NOTIFY_ENTER:
                        // Enter is handed to the button instead of calling Invite directly; Invite
                        // runs from the button's pressed notification in the case above.
                        FrameSendMessage(Child(PT_INVITE_CHILD_BUTTON), PT_PARTY_BUTTON_MSG_PRESS, 0, 0);
                        FrameSetFocus(0);
                        return;
                    case CTL_EDIT_NOTIFY_TAB: FrameSetFocus(0); return;
                    default: return;
                }
            case PT_INVITE_CHILD_ROSTER:
                if (n.notifyId == PT_ROSTER_NOTIFY_SELECTION) {
                    // The selection is copied into a member so that the pointer given to the
                    // parent refers to this panel's own storage. Null data becomes an empty
                    // selection, which the parent passes on to the remove button.
                    m_rosterSelection = n.data ? *reinterpret_cast<const PtSelection*>(n.data) : PtSelection{};
                    FrameNotifyParent(m_frameId, INVITE_NOTIFY_SELECTION, (uintptr_t)&m_rosterSelection, 0);
                } else if (n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE) {
                    // Starts at 0, so a roster that leaves the message unanswered causes no
                    // relayout. Only a reported change is passed up as a new height.
                    u32 changed = 0;
                    FrameSendMessage(n.childFrameId, PT_ROSTER_MSG_TAKE_CHANGED, (uintptr_t)&changed, 0);
                    if (changed)
                        FrameNotifyParent(m_frameId, INVITE_NOTIFY_HEIGHT, 0, 0);
                }
                return;
            default: return;
        }
    }

    // The name box and the button side by side at the bottom, the roster above them.
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        const FrameId button = Child(PT_INVITE_CHILD_BUTTON), edit = Child(PT_INVITE_CHILD_EDIT);
        // The button makes sense only next to its name box. Hiding it here, before the row is
        // placed, keeps it from taking room in this same pass.
        if (IsShown(button) && !IsShown(edit)) {
            LogMsg(2, "Invite panel: the invite button is shown without its name box; laid out without it");
            FrameShow(button, false);
        }
        // The sides are saved because placing the button and then the box uses up width from m.
        // The roster above the row needs the full width again, so both are restored afterwards.
        const float left = m.x0, right = m.x1;
        FrameMarginsParams b{}, e{};
        if (IsShown(button))
            FramePlaceInMargins(button, PLACE_INVITE_BUTTON, &m, &b);
        if (IsShown(edit))
            FramePlaceInMargins(edit, PLACE_INVITE_EDIT, &m, &e);
        m.x0 = left;
        m.x1 = right;
        // The row is as high as the taller of its two parts: a button of 24 beside a box of 20
        // takes 24 off the bottom.
        FrameMarginsShrink(std::max({0.0f, b.resultHeight, e.resultHeight}), FrameMargin::BOTTOM, &m);
        if (IsShown(Child(PT_INVITE_CHILD_ROSTER))) {
            FrameMarginsShrink(ROSTER_GAP, FrameMargin::BOTTOM, &m);
            Place(Child(PT_INVITE_CHILD_ROSTER), PLACE_FILL, &m);
        }
    }

    // Has to count the same parts as OnLayout: the roster, the gap and one row. A roster of 80,
    // the gap of 2 and a row of 24 give a height of 106.
    void OnMeasure(FrameMsgMeasure& measure) override {
        FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 used{0, 0};
        if (IsShown(Child(PT_INVITE_CHILD_ROSTER))) {
            MeasureIn(Child(PT_INVITE_CHILD_ROSTER), MEASURE_PANEL, &m, &used);
            FrameMarginsInset(ROSTER_GAP, FrameMargin::TOP, &m, &used);
        }
        float row = 0;
        for (u32 code : {(u32)PT_INVITE_CHILD_BUTTON, (u32)PT_INVITE_CHILD_EDIT}) {
            FrameVec2 one{0, 0};
            // Button and box stand side by side, so each is measured against its own copy of the
            // same space; sharing m would stack their heights.
            FrameRect copy = m;
            MeasureIn(Child(code), MEASURE_INVITE_ROW, &copy, &one);
            row = std::max(row, one.y);
        }
        FrameMarginsInset(row, FrameMargin::TOP, &m, &used);
        // The panel takes the full width offered; only its height depends on the content.
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = used.y;
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    FrameId Edit() const { return Child(PT_INVITE_CHILD_EDIT); }

    // Decides whether the invite row shows at all. In region 4 the map's limits are not applied;
    // elsewhere the whole party and its players are each held to a limit of their own.
    bool CanInvite() const {
        if (!Attached())
            return false;
        if (PtGetMapRegion() == REGION_BATTLES)
            return true;
        // Without a map record both limits are 0 and no unsigned count is below 0, so inviting is
        // off. With a party limit of 8, a party of 7 passes that test and one of 8 does not.
        const u32* record = MapRecord();
        const u32 partyLimit = record ? record[MAP_WORD_PARTY_LIMIT] : 0;
        const u32 playerLimit = record ? record[MAP_WORD_PLAYER_LIMIT] : 0;
        return PtGetPartySize(0) < partyLimit && PartyCliGetPlayerCount(0) < playerLimit;
    }

    bool HasTypedName() const { return Edit() && CtlEditGetTextLength(Edit()) != 0; }

    // Turns a targeted agent into a kind and an id. Passing the present target again is valid and
    // judges it anew, which the member messages rely on.
    void SetInviteTarget(u32 agent) {
        // Clearing the time lets a newly picked target be invited at once, without waiting out the
        // repeat delay of the last one.
        m_lastInviteMs = 0;
        u32 player = 0;
        if (agent && PtCanInviteAgent(agent, &player)) {
            // A player id filled in by PtCanInviteAgent makes the target a player; if it stays 0,
            // the agent is invited as a henchman. The id kept is of the matching sort, so kind and
            // id must be set together.
            m_inviteKind = player ? KIND_PLAYER : KIND_HENCHMAN;
            m_inviteId = player ? player : agent;
        } else {
            m_inviteKind = KIND_NONE;
            m_inviteId = 0;
        }
        UpdateInvite();
    }

    void UpdateInviteButton() {
        const FrameId button = Child(PT_INVITE_CHILD_BUTTON);
        if (!button)
            return;
        const bool show = CanInvite();
        const bool changed = SetShown(button, show);
        // A typed name is enough by itself, and so is a target; with neither, Invite would have
        // nothing to send.
        FrameEnable(button, show && (HasTypedName() || m_inviteKind != KIND_NONE));
        FrameInvalidateContent(button);
        if (changed) {
            FrameInvalidateLayout(m_frameId);
            FrameInvalidateSize(m_frameId);
        }
    }

    // The name box offers the target's name as its hint; a typed name stands over it.
    void UpdateInvite() {
        // The button goes first because it handles its own visibility, and the early returns below
        // depend only on the name box.
        UpdateInviteButton();
        const FrameId edit = Edit();
        if (!edit)
            return;
        const bool show = CanInvite();
        if (SetShown(edit, show)) {
            FrameInvalidateLayout(m_frameId);
            FrameInvalidateSize(m_frameId);
        }
        if (!show)
            return;
        // Stays null when there is no target, and that null is sent on as the hint.
        const char16_t* name = nullptr;
        if (m_inviteKind == KIND_HENCHMAN)
            name = GmProcs().charAgentGetName(m_inviteId);
        else if (m_inviteKind == KIND_PLAYER)
            name = GmProcs().charPlayerGetName(m_inviteId);
        if (m_inviteKind != KIND_NONE && (!name || !name[0]))
            name = TextEncodeId(TEXT_UNNAMED);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, (uintptr_t)name, 0);
    }

    // Sends one invitation, by typed name if there is one and otherwise to the held target.
    // Presses that follow within PT_INVITE_REPEAT_MS are dropped.
    void Invite() {
        const u32 now = TimeGetMs();
        // The unsigned difference stays right when the clock wraps: a last press at 0xFFFFFFFB and
        // a present time of 5 give 10 ms.
        if (m_lastInviteMs && now - m_lastInviteMs < PT_INVITE_REPEAT_MS)
            return;
        // 0 means that no press is remembered, so a clock reading of exactly 0 is stored as 1.
        m_lastInviteMs = now ? now : 1;
        if (!PtOwnPartyKnown("an invitation"))
            return;
        // Zero-filled, so without a name box the name reads as empty and the target is used.
        char16_t name[NAME_UNITS + 1] = {};
        if (Edit())
            CtlEditGetText(Edit(), NAME_UNITS + 1, name);
        if (name[0]) {
            PartyCliInviteByName(name);
            return;
        }
        if (!m_inviteId)
            return;
        // The kind picks the call because m_inviteId is an agent id for a henchman but a player id
        // for a player.
        if (m_inviteKind == KIND_HENCHMAN)
            PartyCliInviteAgent(m_inviteId);
        else if (m_inviteKind == KIND_PLAYER)
            PartyCliInvitePlayer(m_inviteId);
    }

    enum : u32 { KIND_NONE = 0, KIND_HENCHMAN = 1, KIND_PLAYER = 2 };
    // Time of the last accepted press, or 0 when the next one may go through at once.
    u32 m_lastInviteMs = 0;
    PtSelection m_rosterSelection{};
    u32 m_inviteKind = KIND_NONE;
    // Read only together with m_inviteKind; 0 whenever the kind is KIND_NONE.
    u32 m_inviteId = 0;
};

// ---- The formation panel ---------------------------------------------------------------------

class PtFormation final : public UiCtlInstanceBase {
public:
    // Builds only what the map offers, in three independent steps: the start button, the search
    // button and the forming part. The other methods therefore have to cope with any of these
    // children missing.
    void OnCreate(uintptr_t) override {
        if (PtMapHasStartButton()) {
            const FrameId start = FrameCreate(m_frameId, START_STYLE, PT_FORMATION_CHILD_START, UiCtlBtnProc, 0, nullptr);
            FrameSetClassFlags(start, UiCtlBtnProc, START_CLASS_FLAGS, 0);
            for (u32 msg : {(u32)UI_MSG_PARTY_BATTLE_ENTERED, (u32)UI_MSG_PARTY_RESULT,
                            (u32)UI_MSG_PARTY_MEMBERSHIP_LOCK, (u32)UI_MSG_PARTY_BATTLE_RESULT,
                            (u32)UI_MSG_PARTY_LISTING, (u32)UI_MSG_STATUS_LINE_ACCEPT})
                FrameRegisterBroadcast(m_frameId, msg);
            UpdateStartButton();
        }
        if (StartMenuIsAvailable(START_MENU_ITEM_PARTY_SEARCH)) {
            FrameCreate(m_frameId, FORMATION_CHILD_STYLE, PT_FORMATION_CHILD_SEARCH, PtPartyButtonProc,
                        PT_PARTY_BUTTON_SEARCH, nullptr);
            UpdateSearchButton();
        }
        // The invite, remove, leave, join, header and mode children exist only past this point,
        // and Placement reports 3 on maps that stop here.
        if (!PtMapAllowsPartyForming())
            return;
        const FrameId invite = FrameCreate(m_frameId, FORMATION_CHILD_STYLE, PT_FORMATION_CHILD_INVITE,
                                           PtFormationInviteProc, 0, nullptr);
        FrameAddClass(invite, UiCtlPanelProc, 0);
        FrameCreate(m_frameId, FORMATION_CHILD_STYLE, PT_FORMATION_CHILD_REMOVE, PtPartyButtonProc,
                    PT_PARTY_BUTTON_REMOVE, nullptr);
        FrameCreate(m_frameId, FORMATION_CHILD_STYLE, PT_FORMATION_CHILD_LEAVE, PtPartyButtonProc,
                    PT_PARTY_BUTTON_LEAVE, nullptr);
        const FrameId join = FrameCreate(m_frameId, FORMATION_CHILD_STYLE, PT_FORMATION_CHILD_JOIN, PtJoinProc, 0, nullptr);
        FrameAddClass(join, UiCtlPanelProc, 0);
        FrameCreate(m_frameId, HEADER_STYLE, PT_FORMATION_CHILD_HEADER, UiCtlDividerProc, 0, nullptr);
        // Both start shown; the join panel shows once an invitation comes.
        FrameShow(join, true);
        // ShowJoin returns early if the join panel already has the wanted state. Showing it just
        // before makes this call a real change, so the header is hidden along with it and the
        // parent is told.
        ShowJoin(false);
        UpdateModePanel();
        for (u32 msg : {(u32)UI_MSG_CHAR_SETTING_CHANGED, (u32)UI_MSG_PARTY_FLAG4, (u32)UI_MSG_PARTY_LEADER})
            FrameRegisterBroadcast(m_frameId, msg);
    }

    u32 Placement() const {
        if (!PtMapAllowsPartyForming())
            return PLACEMENT_NO_FORMING;
        return IsShown(Child(PT_FORMATION_CHILD_JOIN)) ? PLACEMENT_JOINING : PLACEMENT_FORMING;
    }

    // Measures the invite panel, with its roster and invite row, and answers 0 where the map has
    // none.
    float ListHeight() const {
        const FrameId invite = Child(PT_FORMATION_CHILD_INVITE);
        return invite ? FrameMeasure(invite, {0, 0}).y : 0;
    }

    // Takes two words from the mission selection, the mission and a second value handed on with
    // it, and moves the panel from selecting to awaiting an answer.
    void MissionChosen(const u32* chosen) {
        if (!chosen)
            return;
        if (chosen[0] >= MISSION_MAPS) {
            LogMsg(2, "Formation panel: mission %u was chosen, past the missions; ignored", chosen[0]);
            return;
        }
        m_flags &= ~FLAG_SELECTING;
        // If the own party is not known, nothing is sent and no answer will come, so the awaiting
        // bit stays clear and the start button can be used again.
        if (PtOwnPartyKnown("a mission choice")) {
            m_flags |= FLAG_AWAITING;
            PartyCliJoinOther(chosen[0], chosen[1], 0);
        }
        UpdateStartButton();
    }

    void MissionSelectShown(bool shown) {
        m_flags = shown ? m_flags | FLAG_SELECTING : m_flags & ~FLAG_SELECTING;
        UpdateStartButton();
    }

    void OnUiMessage(u32 msgId, uintptr_t wparam, uintptr_t lparam) {
        switch (msgId) {
            case UI_MSG_CHAR_SETTING_CHANGED:
            case UI_MSG_PARTY_FLAG4: UpdateModePanel(); return;
            case UI_MSG_PARTY_LEADER:
                UpdateStartButton();
                UpdateModePanel();
                return;
            case UI_MSG_PARTY_BATTLE_ENTERED: {
                // The accepted event is taken and cleared before it is used, so one acceptance
                // leads to at most one join. With none pending, a nonzero first word only
                // broadcasts that the battle display should show.
                const u32 pending = m_pendingBattle;
                m_pendingBattle = 0;
                if (pending) {
                    if (PtOwnPartyKnown("a battle entry"))
                        PartyCliJoinBattleByEvent(pending);
                } else if (const uintptr_t* w = PtWords(msgId, wparam, lparam, 1); w && w[0]) {
                    BroadcastBattleShow(1);
                }
                return;
            }
            case UI_MSG_PARTY_RESULT:
                m_flags &= ~FLAG_AWAITING;
                // A result also drops an accepted event, so a later battle entry does not join it.
                m_pendingBattle = 0;
                UpdateStartButton();
                return;
            case UI_MSG_PARTY_MEMBERSHIP_LOCK:
                m_flags &= ~FLAG_AWAITING;
                UpdateStartButton();
                UpdateSearchButton();
                return;
            case UI_MSG_PARTY_LISTING:
                // The answer to a listing request ends the wait but opens the choice of a mission,
                // so one bit replaces the other and the start button stays disabled throughout.
                m_flags = (m_flags & ~FLAG_AWAITING) | FLAG_SELECTING;
                UpdateStartButton();
                FrameNotifyParent(m_frameId, NOTIFY_MISSIONS, wparam, lparam);
                return;
            case UI_MSG_PARTY_BATTLE_RESULT: {
                // Cleared before the payload is checked, so a result without usable words still
                // releases the start button.
                m_flags &= ~FLAG_AWAITING;
                UpdateStartButton();
                const uintptr_t* w = PtWords(msgId, wparam, lparam, 3);
                if (!w || !PartyCliIsFlag7() || w[1] == NOTICE_NONE)
                    return;
                const char16_t* text = reinterpret_cast<const char16_t*>(w[2]);
                if (!text || !text[0]) {
                    // The server refused without words: the party client's text of the code.
                    LogMsg(2, "Formation panel: refusal %u came without a text; the code's text is shown", (u32)w[0]);
                    text = PartyCliResultText((u32)w[0]);
                }
                if (text && text[0])
                    ShowMessage(PT_FORMATION_CHILD_REFUSED_BOX, text);
                return;
            }
            case UI_MSG_STATUS_LINE_ACCEPT: {
                const uintptr_t* w = PtWords(msgId, wparam, lparam, 1);
                if (!w)
                    return;
                // With flag 6 set the accepted event is joined at once. Otherwise it is stored and
                // the start button is clicked, and the battle-entered message joins it later.
                if (PartyCliIsFlag6()) {
                    if (PtOwnPartyKnown("a battle entry"))
                        PartyCliJoinBattleByEvent((u32)w[0]);
                    BroadcastBattleShow(0);
                } else {
                    // Stored before the click, because the click can set off the entry whose
                    // message reads this value.
                    m_pendingBattle = (u32)w[0];
                    if (const FrameId start = Child(PT_FORMATION_CHILD_START))
                        FrameSendMessage(start, CTL_BTN_MSG_CLICK, 0, 0);
                }
                return;
            }
            default: return;
        }
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case PT_FORMATION_CHILD_START:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    StartPressed();
                return;
            case PT_FORMATION_CHILD_REMOVE:
            case PT_FORMATION_CHILD_LEAVE:
                // These buttons show and hide themselves, which changes the height this panel
                // needs, so the parent has to lay out again.
                if (n.notifyId == PT_PARTY_BUTTON_NOTIFY_SHOWN)
                    FrameNotifyParent(m_frameId, NOTIFY_RELAYOUT, 0, 0);
                return;
            case PT_FORMATION_CHILD_INVITE:
                // The pointer in n.data leads to the selection kept by the invite panel and is
                // passed through unopened to the remove button.
                if (n.notifyId == INVITE_NOTIFY_SELECTION)
                    FrameSendMessage(Child(PT_FORMATION_CHILD_REMOVE), PT_PARTY_BUTTON_MSG_SELECTION, n.data, 0);
                else if (n.notifyId == INVITE_NOTIFY_HEIGHT)
                    FrameNotifyParent(m_frameId, NOTIFY_RELAYOUT, 0, 0);
                return;
            case PT_FORMATION_CHILD_JOIN:
                if (n.notifyId == PT_ROSTER_NOTIFY_NOT_EMPTY)
                    ShowJoin(n.data != 0);
                return;
            case PT_FORMATION_CHILD_REFUSED_BOX:
                // Agreeing to a refusal starts again with confirm 0, while the box about a small
                // party goes on with 1. The boxes' other button starts nothing here.
                if (n.notifyId == DLGMSG_NOTIFY_BTN6)
                    Start(0);
                return;
            case PT_FORMATION_CHILD_SMALL_BOX:
                if (n.notifyId == DLGMSG_NOTIFY_BTN6)
                    Start(1);
                return;
            default: return;
        }
    }

    // Each child takes its strip from what the earlier ones left in m, so the order of the calls
    // is the arrangement. The invite panel comes last and fills the rest.
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        const float h = FrameGetFontHeight(m_frameId) / 2;
        if (IsShown(Child(PT_FORMATION_CHILD_MODE))) {
            FrameMarginsShrink(h, FrameMargin::TOP, &m);
            Place(Child(PT_FORMATION_CHILD_MODE), PLACE_MODE, &m);
        }
        if (IsShown(Child(PT_FORMATION_CHILD_JOIN))) {
            // Join panel and header are taken off the bottom, the panel first, so that the header
            // ends up above it.
            FrameMarginsShrink(h, FrameMargin::BOTTOM, &m);
            Place(Child(PT_FORMATION_CHILD_JOIN), PLACE_JOIN, &m);
            FrameMarginsShrink(h, FrameMargin::BOTTOM, &m);
            Place(Child(PT_FORMATION_CHILD_HEADER), PLACE_HEADER, &m);
        }
        for (u32 code : {(u32)PT_FORMATION_CHILD_SEARCH, (u32)PT_FORMATION_CHILD_START, (u32)PT_FORMATION_CHILD_LEAVE,
                         (u32)PT_FORMATION_CHILD_REMOVE})
            Place(Child(code), PLACE_BUTTON, &m, ButtonParams());
        Place(Child(PT_FORMATION_CHILD_INVITE), PLACE_FILL, &m);
    }

    // Adds up the heights of the shown children with half a line of font height as the gap. A
    // child added to the layout has to be counted here too, or the panel comes out too low.
    void OnMeasure(FrameMsgMeasure& measure) override {
        FrameRect m{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 used{0, 0};
        const float h = FrameGetFontHeight(m_frameId) / 2;
        if (IsShown(Child(PT_FORMATION_CHILD_START))) {
            FrameMarginsInset(h, FrameMargin::TOP, &m, &used);
            MeasureIn(Child(PT_FORMATION_CHILD_START), MEASURE_BUTTON, &m, &used, ButtonParams());
        }
        MeasureIn(Child(PT_FORMATION_CHILD_INVITE), MEASURE_PANEL, &m, &used);
        for (u32 code : {(u32)PT_FORMATION_CHILD_SEARCH, (u32)PT_FORMATION_CHILD_REMOVE, (u32)PT_FORMATION_CHILD_LEAVE})
            MeasureIn(Child(code), MEASURE_BUTTON, &m, &used, ButtonParams());
        if (IsShown(Child(PT_FORMATION_CHILD_MODE))) {
            FrameMarginsInset(h, FrameMargin::TOP, &m, &used);
            MeasureIn(Child(PT_FORMATION_CHILD_MODE), MEASURE_MODE, &m, &used, ButtonParams());
        }
        if (IsShown(Child(PT_FORMATION_CHILD_JOIN))) {
            FrameMarginsInset(h, FrameMargin::TOP, &m, &used);
            MeasureIn(Child(PT_FORMATION_CHILD_HEADER), MEASURE_HEADER, &m, &used);
            FrameMarginsInset(h, FrameMargin::TOP, &m, &used);
            MeasureIn(Child(PT_FORMATION_CHILD_JOIN), MEASURE_PANEL, &m, &used);
        }
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = used.y;
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    // The word lives on the stack, so it is valid for receivers only while the broadcast runs.
    static void BroadcastBattleShow(uintptr_t show) {
        const uintptr_t words[1] = {show};
        FrameBroadcast(UI_MSG_PARTY_BATTLE_SHOW, (uintptr_t)words, 1);
    }

    void StartPressed() {
        const u32* record = MapRecord();
        const u32 size = PtGetPartySize(0);
        // Masking with both bits and comparing with one tests set and clear together: flags of
        // 0x100 are checked, while 0x80100 keeps both bits and skips the check.
        if (record && (record[MISSION_WORD_FLAGS] & (MAP_FLAG_SIZE_CHECKED | MAP_FLAG_SIZE_FREE)) == MAP_FLAG_SIZE_CHECKED &&
            size < record[MAP_WORD_MIN_PARTY]) {
            const char16_t* name = TextEncodeId(record[MAP_WORD_NAME]);
            ShowMessage(PT_FORMATION_CHILD_SMALL_BOX,
                        TextEncode(TEXT_PARTY_SMALL, TEXT_PARAM_SEGMENT1, name ? name : u"", TEXT_PARAM_NUM1,
                                   record[MAP_WORD_PARTY_LIMIT], TEXT_PARAM_NUM1 + 1, size, 0));
            return;
        }
        Start(1);
    }

    // Sends the request that fits the map and sets the bit that keeps the button disabled until
    // the answer. The confirm value reaches only PartyCliJoinSpecial; the other paths ignore it.
    void Start(u32 confirm) {
        if (!PtOwnPartyKnown("a start"))
            return;
        if (PtIsOutpostRegion4Or15()) {
            m_flags |= FLAG_AWAITING;
            // In these two regions the same button works both ways: with flag 6 set it leaves the
            // battle, otherwise it enters.
            if (PartyCliIsFlag6())
                PartyCliBattleLeave();
            else
                PartyCliBattleEnter();
        } else if (!(GmProcs().missionGetMapType() & MAP_TYPE_BATTLE_LIST)) {
            m_flags |= FLAG_AWAITING;
            if (PartyCliHasMode())
                PartyCliSendA2();
            else
                PartyCliJoinSpecial(confirm);
        } else if (PartyCliHasMode()) {
            m_flags |= FLAG_AWAITING;
            PartyCliSendA2();
        } else {
            // On a map with a battle list and no mode set, a mission has to be picked first, so
            // this sets the selecting bit; the awaiting bit follows in MissionChosen.
            m_flags |= FLAG_SELECTING;
            PartyCliRequestListing();
        }
        UpdateStartButton();
    }

    void UpdateStartButton() {
        const FrameId start = Child(PT_FORMATION_CHILD_START);
        if (!start)
            return;
        // Visibility follows the party's state and enabling follows the flags. The two are
        // independent, so a hidden button still has the right enabled state when it comes back.
        const bool show = Attached();
        if (SetShown(start, show)) {
            FrameInvalidateSize(m_frameId);
            FrameInvalidateLayout(m_frameId);
        }
        FrameEnable(start, (m_flags & (FLAG_SELECTING | FLAG_AWAITING)) == 0);
        if (!show)
            return;
        // A caption that cannot be encoded leaves the button's present text in place.
        if (const char16_t* caption = TextEncodeId(StartCaption()))
            CtlBtnSetText(start, caption);
    }

    // The first match wins: the battle list bit goes before the region, and the region before the
    // other type bit. Region 15 without the list bit, as a battle outpost, gives text 61768.
    static u32 StartCaption() {
        const u32 type = GmProcs().missionGetMapType();
        const u32 region = PtGetMapRegion();
        if (type & MAP_TYPE_BATTLE_LIST)
            return TEXT_START_BATTLE_LIST;
        if (PtIsOutpostRegion4Or15())
            return region == REGION_BATTLES_2 ? TEXT_START_REGION_15 : TEXT_START_REGION_4;
        if (region == REGION_9)
            return TEXT_START_REGION_9;
        return (type & MAP_TYPE_ALT_START) ? TEXT_START_ALT : TEXT_START;
    }

    // The mode panel is created and destroyed as the mode becomes available or not, instead of
    // being hidden, so its frame must be looked up anew each time.
    void UpdateModePanel() {
        FrameId mode = Child(PT_FORMATION_CHILD_MODE);
        if (!GmProcs().charIsModeAvailable()) {
            if (mode) {
                FrameDestroy(mode);
                FrameInvalidateLayout(m_frameId);
                FrameInvalidateSize(m_frameId);
            }
            return;
        }
        if (!mode) {
            mode = FrameCreate(m_frameId, FORMATION_CHILD_STYLE, PT_FORMATION_CHILD_MODE, PtModePanelProc, 0, nullptr);
            FrameInvalidateLayout(m_frameId);
            FrameInvalidateSize(m_frameId);
        }
        FrameEnable(mode, Attached());
        // Sent to a new panel as well as an old one, so both show the present setting.
        FrameSendMessage(mode, PT_MODE_PANEL_MSG_REFRESH, 0, 0);
    }

    void UpdateSearchButton() {
        if (SetShown(Child(PT_FORMATION_CHILD_SEARCH), !PartyCliIsMembershipLocked())) {
            FrameInvalidateSize(m_frameId);
            FrameInvalidateLayout(m_frameId);
        }
    }

    void ShowJoin(bool show) {
        const FrameId join = Child(PT_FORMATION_CHILD_JOIN), header = Child(PT_FORMATION_CHILD_HEADER);
        // This early return also keeps the parent from being notified again when the roster
        // repeats the state it already reported.
        if (!join || FrameIsShown(join) == show)
            return;
        FrameShow(join, show);
        if (header)
            FrameShow(header, show);
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
        // Measured after the change and passed by address, so the parent has to read it during the
        // call. It is sent on hiding as well as on showing, so that the parent can give the room
        // back.
        float height = FrameMeasure(join, {0, 0}).y;
        if (header)
            height += FrameMeasure(header, {0, 0}).y;
        FrameNotifyParent(m_frameId, NOTIFY_JOIN_HEIGHT, (uintptr_t)&height, 0);
    }

    void ShowMessage(u32 code, const char16_t* text) {
        // Boxes are found by child code, so an old one with the same code is removed first and at
        // most one per code is open.
        if (const FrameId old = Child(code))
            FrameDestroy(old);
        const DlgMsgCreate create{text};
        const FrameId box = FrameCreate(m_frameId, BOX_STYLE, code, UiCtlDlgMsgProc, (uintptr_t)&create, nullptr);
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN6_TEXT, (uintptr_t)TextEncodeId(TEXT_BOX_OK), 0);
        FrameSendMessage(box, DLG_MSG_MSG_SET_BTN4_TEXT, (uintptr_t)TextEncodeId(TEXT_BOX_CANCEL), 0);
    }

    // The battle event accepted from the status line while flag 6 was clear; 0 when none is
    // waiting.
    u32 m_pendingBattle = 0;
    u32 m_flags = 0;
};

}  // namespace

// Sorts the messages three ways: the parent's requests, which answer through the pointer in
// wparam, the broadcasts from UI_MSG_BASE up, and the frame messages for the shared instance code.
i32 PtFormationProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case PT_FORMATION_MSG_GET_PLACEMENT:
            if (wparam)
                *reinterpret_cast<u32*>(wparam) = UiCtlInstanceGet<PtFormation>(hdr)->Placement();
            return 0;
        case PT_FORMATION_MSG_GET_LIST_HEIGHT:
            if (wparam)
                *reinterpret_cast<float*>(wparam) = UiCtlInstanceGet<PtFormation>(hdr)->ListHeight();
            return 0;
        case PT_FORMATION_MSG_MISSION_CHOSEN:
            UiCtlInstanceGet<PtFormation>(hdr)->MissionChosen(reinterpret_cast<const u32*>(wparam));
            return 0;
        case PT_FORMATION_MSG_MISSION_SELECT_SHOWN:
            UiCtlInstanceGet<PtFormation>(hdr)->MissionSelectShown(wparam != 0);
            return 0;
        default: break;
    }
    // The requests above are matched first, and everything else at or past UI_MSG_BASE goes to
    // OnUiMessage and no further.
    if (hdr.msgId >= UI_MSG_BASE) {
        UiCtlInstanceGet<PtFormation>(hdr)->OnUiMessage(hdr.msgId, wparam, lparam);
        return 0;
    }
    return UiCtlInstanceProc<PtFormation>(hdr, wparam, lparam);
}

// The invite panel has no requests of its own, so only broadcasts are split off here; creation,
// layout, measuring and notifications go through the shared instance code.
i32 PtFormationInviteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= UI_MSG_BASE) {
        UiCtlInstanceGet<PtFormationInvite>(hdr)->OnUiMessage(hdr.msgId, wparam, lparam);
        return 0;
    }
    return UiCtlInstanceProc<PtFormationInvite>(hdr, wparam, lparam);
}
