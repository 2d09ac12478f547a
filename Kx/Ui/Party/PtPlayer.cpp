// The member rows of the roster. A player's row: the player's status bar, in an outpost the own
// row's ready menu, the assist button that selects the agent the player called as target, and
// one sub-row for each of the player's heroes in the party (at most seven; a hero's sub-row has
// its own status bar and, for the local player's heroes, the numbered commander button), and on
// the own row in an outpost the hero add list while the account has heroes. A henchman's row:
// its status bar.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 CHILD_STYLE = 0x300, ASSIST_STYLE = 32;
constexpr u32 BAR_STYLE_TRACK_VIEW = 0x40000;
constexpr u32 TEXT_READY = 65933, TEXT_NOT_READY = 68603, TEXT_NUMBER = 4;
constexpr u32 READY_IMAGE_READY = 1, READY_IMAGE_NOT_READY = 2;
// The indent stands in for the commander button on heroes that have none; the gap applies to both
// kinds.
constexpr float HERO_INDENT = 20, HERO_GAP = 2;
constexpr u32 PT_PLACE_HERO_BAR = 34;  // centred, full width
constexpr u32 MAP_TYPE_NO_HEROES = 0x4000000;

bool InOutpost() {
    return GmProcs().missionGetMapKind() == PT_MAP_OUTPOST;
}

// A hero's sub-row inside its owner's PtPlayer row. It gets its number and selection changes from
// that row, sends selection requests up to it, and exchanges commander state with the rest of the
// interface by broadcast.
class PtHero final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // Two words, as in the hero-added broadcast: the party index and a pointer to the hero
        // record. The first is not needed here.
        const uintptr_t* payload = reinterpret_cast<const uintptr_t*>(createParam);
        ASSERTMSG(payload, "msg.createParam");
        ASSERTMSG(payload[1], "uiMsg.hero");
        const auto& hero = *reinterpret_cast<const PartyClient::Hero*>(payload[1]);
        // The ids are copied because the record is reached through the caller's payload, while
        // later messages need them for the row's whole life. The bar is then given the address of
        // this copy, so it has to be filled first.
        m_agentId = hero.agentId;
        m_heroId = hero.valueA;
        m_ownerId = hero.ownerId;
        u32 barStyle = PtTeamAgentBarStyle(m_frameId) | CHILD_STYLE;
        // In an outpost the bar is built without this style bit, whatever PtTeamAgentBarStyle
        // returned.
        if (InOutpost())
            barStyle &= ~BAR_STYLE_TRACK_VIEW;
        const FrameId bar = FrameCreate(m_frameId, barStyle, PT_TEAM_AGENT_CHILD_BAR, PtTeamAgentBarProc,
                                        (uintptr_t)&m_agentId, nullptr);
        FrameEnable(bar, FrameIsEnabled(m_frameId));
        // Heroes of other players end here without a button. They also skip the two commander
        // broadcasts below, which matters because PtCheckCommanderButton requires the button to
        // exist.
        if (m_ownerId != GmProcs().missionGetPlayerId())
            return;
        const FrameId button =
            FrameCreate(m_frameId, CHILD_STYLE, PT_TEAM_AGENT_CHILD_COMMANDER, PtAgentCommanderBtnProc, 0, nullptr);
        // The question is a broadcast carrying the address of this variable, and whoever knows the
        // answer writes to it. Without an answer it stays 0 and the button starts unchecked, so a
        // row created while the commander window is open still shows the right state.
        u32 open = 0;
        FrameBroadcastWords(UI_MSG_AGENT_COMMANDER_IS_OPEN, {m_agentId, (uintptr_t)&open});
        FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, open != 0, 0);
        FrameRegisterBroadcast(m_frameId, UI_MSG_AGENT_COMMANDER_OPENED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_AGENT_COMMANDER_CLOSED);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE: PtEnableRow(m_frameId, PT_TEAM_AGENT_CHILD_BAR, wparam != 0); return CTL_PASS;
            case FRAME_MSG_NOTIFY: {
                const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
                // The bar's data is the select or release flag. A hero is named by two ids, the
                // owner and the agent, so both go into the request.
                if (n.childId == PT_TEAM_AGENT_CHILD_BAR && n.notifyId == GM_AGENT_STATUS_NOTIFY_CHOSEN)
                    PtRequestSelection(m_frameId, PT_MEMBER_HERO, (u32)n.data, m_ownerId, m_agentId);
                else if (n.childId == PT_TEAM_AGENT_CHILD_COMMANDER && n.notifyId == CTL_BTN_NOTIFY_CHECKED)
                    FrameBroadcastWords(UI_MSG_HERO_COMMANDER_OPEN, {m_heroId});
                else if (n.childId == PT_TEAM_AGENT_CHILD_COMMANDER && n.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                    FrameBroadcastWords(UI_MSG_HERO_COMMANDER_CLOSE, {m_heroId});
                return 0;
            }
            case FRAME_MSG_LAYOUT: Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam)); return 0;
            case FRAME_MSG_MEASURE: Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam)); return 0;
            default: break;
        }
        (void)lparam;
        return CTL_PASS;
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case PT_MEMBER_MSG_SELECTION: {
                const auto& s = *reinterpret_cast<const PtSelection*>(wparam);
                // Owner and agent are compared together as one key, the same pair that the request
                // carried.
                if (s.memberType == PT_MEMBER_HERO && PtSelectionHero(s) == PtMakeHeroKey(m_ownerId, m_agentId))
                    FrameSendMessage(Child(PT_TEAM_AGENT_CHILD_BAR), GM_AGENT_STATUS_MSG_HIGHLIGHT, s.valid, 0);
                return 0;
            }
            case PT_HERO_MSG_SET_INDEX:
                // The index counts from 0 and the label from 1, so place 0 shows the number 1. It
                // is sent again when an earlier hero leaves, and a row without a button merely
                // stores it.
                m_rowIndex = (u32)wparam;
                if (const FrameId button = Child(PT_TEAM_AGENT_CHILD_COMMANDER))
                    FrameSendMessage(button, CTL_BTN_MSG_SET_TEXT,
                                     (uintptr_t)TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, m_rowIndex + 1, 0), 0);
                return 0;
            case UI_MSG_AGENT_COMMANDER_CLOSED:
            case UI_MSG_AGENT_COMMANDER_OPENED: {
                const uintptr_t* w = PtWords(hdr.msgId, wparam, lparam, 1);
                if (w && w[0] == m_agentId)
                    PtCheckCommanderButton(m_frameId, hdr.msgId == UI_MSG_AGENT_COMMANDER_OPENED);
                return 0;
            }
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    void Layout(const FrameMsgLayout& layout) {
        // A working copy: each placement or shrink takes its share from the margins, and the bar
        // gets what remains. In a row 200 wide without a button, the bar starts at 22 and is 178
        // wide.
        FrameRect margins = layout.frame;
        FrameMarginsParams params{};
        if (const FrameId button = Child(PT_TEAM_AGENT_CHILD_COMMANDER))
            FramePlaceInMargins(button, PT_PLACE_LEFT_MID, &margins, &params);
        else
            FrameMarginsShrink(HERO_INDENT, PT_EDGE_LEFT, &margins);
        FrameMarginsShrink(HERO_GAP, PT_EDGE_LEFT, &margins);
        FrameMarginsParams barParams{};
        FramePlaceInMargins(Child(PT_TEAM_AGENT_CHILD_BAR), PT_PLACE_FILL, &margins, &barParams);
    }

    void Measure(FrameMsgMeasure& measure) {
        // Follows the same steps as Layout, including the choice between button and indent, so
        // that the measured size fits the placement. The bar is measured at full width but not
        // full height, as the row's height has to come from the bar.
        FrameRect margins{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 used{0, 0};
        FrameMarginsParams params{};
        if (const FrameId button = Child(PT_TEAM_AGENT_CHILD_COMMANDER))
            FrameMeasureInMargins(button, PT_PLACE_LEFT_MID, &margins, &used, &params);
        else
            FrameMarginsInset(HERO_INDENT, PT_EDGE_LEFT, &margins, &used);
        FrameMarginsInset(HERO_GAP, PT_EDGE_LEFT, &margins, &used);
        FrameMarginsParams barParams{};
        FrameMeasureInMargins(Child(PT_TEAM_AGENT_CHILD_BAR), PT_PLACE_HERO_BAR, &margins, &used, &barParams);
        measure.answer[0] = used.x;
        measure.answer[1] = used.y;
    }

    u32 m_agentId = 0, m_heroId = 0, m_ownerId = 0;
    // No place yet; the owner's row sends one directly after creating this row.
    u32 m_rowIndex = 0xFFFFFFFF;
};

// One player's row, which also owns the sub-rows of that player's heroes. The place table and the
// child frames describe the same heroes and must change together: the child code is derived from
// the agent id, and the table gives the order and the numbers. Party changes arrive as broadcasts,
// and selection travels up as requests and returns as PT_MEMBER_MSG_SELECTION.
class PtPlayer final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) { PtPlayerOnCreate(createParam); }

    void PtPlayerOnCreate(uintptr_t createParam) {
        const uintptr_t* payload = reinterpret_cast<const uintptr_t*>(createParam);
        ASSERTMSG(payload, "msg.createParam");
        ASSERTMSG(payload[1], "uiMsg.member");
        // The player record is read during creation; what later messages need is copied into
        // members.
        const auto& entry = *reinterpret_cast<const PartyClient::Player*>(payload[1]);
        m_partyIndex = (u32)payload[0];
        m_playerId = entry.playerId;
        const GmUiProcs& procs = GmProcs();
        if (m_playerId == procs.missionGetPlayerId() && InOutpost() && !procs.missionIsObserver()) {
            // The drop menu shows the game's ready indicator as its face, or a plain button when
            // that procedure is not supplied.
            const UiCtlDropMenuCreate menu{procs.partyReadyIndicatorProc ? procs.partyReadyIndicatorProc : CtlBtnProc, 0};
            FrameCreate(m_frameId, CHILD_STYLE, PT_PLAYER_CHILD_READY, UiCtlDropMenuProc, (uintptr_t)&menu, nullptr);
        }
        // The assist button depends on a procedure that may be absent, so every later use looks
        // the child up and tests it.
        if (procs.partyAssistBtnProc) {
            const FrameId assist =
                FrameCreate(m_frameId, ASSIST_STYLE, PT_PLAYER_CHILD_ASSIST, procs.partyAssistBtnProc, 0, nullptr);
            // It stays hidden until the player has a called target, set below or by
            // OnCalledTarget.
            FrameShow(assist, false);
        }
        const FrameId bar = FrameCreate(m_frameId, PtTeamAgentBarStyle(m_frameId) | CHILD_STYLE, PT_PLAYER_CHILD_BAR,
                                        PtTeamAgentBarProc, 0, nullptr);
        FrameEnable(bar, FrameIsEnabled(m_frameId));
        // A player's bar is created without an agent and told the player id instead, unlike the
        // bars of heroes and henchmen, which receive the address of an agent id.
        FrameSendMessage(bar, GM_AGENT_STATUS_MSG_SET_PLAYER, m_playerId, 0);
        // The same treatment as in PtPlayerSetPresent for a player whose bit is clear, applied
        // here because the broadcast reports later changes only.
        if (!(entry.state & PARTY_PLAYER_BIT0))
            FrameSendMessage(bar, GM_AGENT_STATUS_MSG_ENABLE, 0, 0);
        // A target called before this row existed is restored from the record. The button is
        // highlighted only if this player is the most recent caller, which is the state the
        // broadcasts would have left.
        if (entry.value) {
            m_calledTarget = entry.value;
            const PartyClient::Player* recent = PartyCliGetRecentPlayer(0);
            ShowAssist(true, recent && recent->playerId == m_playerId);
        }
        // The party's hero list covers all players, so it is filtered by owner. The order of the
        // list becomes the order of the places, and so the numbers on the buttons.
        for (u32 i = 0, n = PartyCliGetHeroCount(m_partyIndex); i < n; ++i) {
            const PartyClient::Hero* hero = PartyCliGetHero(m_partyIndex, i);
            ASSERTMSG(hero, "addMsg.hero");
            if (hero->ownerId == m_playerId) {
                const uintptr_t heroPayload[2] = {m_partyIndex, (uintptr_t)hero};
                PtPlayerAddHero(heroPayload);
            }
        }
        PtPlayerUpdateHeroAdd();
        // The membership lock is missing from this list because PtPlayerUpdateHeroAdd registers it
        // along with the hero add list and drops it again with it.
        for (u32 msg : {UI_MSG_HERO_DATA_ADD, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,
                        UI_MSG_PARTY_PLAYER_VALUE, UI_MSG_PARTY_PLAYER_BIT0_SET, UI_MSG_PARTY_PLAYER_BIT0_CLEARED})
            FrameRegisterBroadcast(m_frameId, msg);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE: PtEnableRow(m_frameId, PT_PLAYER_CHILD_BAR, wparam != 0); return CTL_PASS;
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return 0;
            case FRAME_MSG_RECT_CHANGED: FaceAssistToMiddle(); return CTL_PASS;
            case FRAME_MSG_LAYOUT:
                PtPlayerLayout(*reinterpret_cast<const FrameMsgLayout*>(wparam));
                return 0;
            case FRAME_MSG_MEASURE: Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam)); return 0;
            default: break;
        }
        (void)lparam;
        return CTL_PASS;
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        const u32 msg = hdr.msgId;
        const uintptr_t* w = nullptr;
        switch (msg) {
            case PT_MEMBER_MSG_SELECTION: OnSelection(*reinterpret_cast<const PtSelection*>(wparam)); return 0;
            case UI_MSG_HERO_DATA_ADD:
                PtPlayerUpdateHeroAdd();
                return 0;
            case UI_MSG_PARTY_MEMBERSHIP_LOCK:
                if ((w = PtWords(msg, wparam, lparam, 1)))
                    if (const FrameId add = Child(PT_PLAYER_CHILD_HERO_ADD)) {
                        // Any non-zero lock hides the list. Layout and measuring skip hidden
                        // children, so both have to be redone for the space to close or open.
                        FrameShow(add, w[0] == 0);
                        FrameInvalidateSize(m_frameId);
                        FrameInvalidateLayout(m_frameId);
                    }
                return 0;
            case UI_MSG_PARTY_HERO_ADDED:
                // The party and owner are checked inside PtPlayerAddHero, which creation uses as
                // well.
                if ((w = PtWords(msg, wparam, lparam, 2)))
                    PtPlayerAddHero(w);
                return 0;
            case UI_MSG_PARTY_HERO_REMOVED:
                if ((w = PtWords(msg, wparam, lparam, 3)))
                    PtPlayerRemoveHero((u32)w[0], (u32)w[1], (u32)w[2]);
                return 0;
            case UI_MSG_PARTY_PLAYER_VALUE:
                // Two words are required and the third is optional: it names a player whose call
                // was cleared and is read only when the count says it is there, otherwise as 0.
                if ((w = PtWords(msg, wparam, lparam, 2)))
                    OnCalledTarget((u32)w[0], (u32)w[1], lparam >= 3 ? (u32)w[2] : 0);
                return 0;
            case UI_MSG_PARTY_PLAYER_BIT0_SET:
            case UI_MSG_PARTY_PLAYER_BIT0_CLEARED:
                // The second word points to a player record, so it is tested for null before the
                // id is read through it.
                if ((w = PtWords(msg, wparam, lparam, 2)) && w[1] &&
                    reinterpret_cast<const PartyClient::Player*>(w[1])->playerId == m_playerId)
                    PtPlayerSetPresent(msg == UI_MSG_PARTY_PLAYER_BIT0_SET);
                return 0;
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    void OnNotify(const NotifyParams& n) {
        // Hero sub-rows use the codes from this one upward, first code plus agent id, so one
        // comparison recognises them all. Their request is passed to the roster unchanged, and
        // their other notifications stop here.
        if (n.childId >= PT_PLAYER_CHILD_HERO_FIRST) {
            if (n.notifyId == PT_ROW_NOTIFY_SELECT)
                FrameNotifyParent(m_frameId, PT_ROW_NOTIFY_SELECT, n.data, 0);
            return;
        }
        switch (n.childId) {
            case PT_PLAYER_CHILD_BAR:
                if (n.notifyId == GM_AGENT_STATUS_NOTIFY_CHOSEN)
                    PtRequestSelection(m_frameId, PT_MEMBER_PLAYER, (u32)n.data, m_playerId);
                break;
            case PT_PLAYER_CHILD_READY:
                // The entries are added when the menu opens rather than at creation. The answer
                // comes back as a chosen entry code.
                if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
                    FillReadyMenu(n.childFrameId);
                else if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                    OnReadyChosen((u32)n.data);
                break;
            case PT_PLAYER_CHILD_ASSIST:
                // The called agent may have vanished since the call, so it is validated at the
                // moment of the click and nothing is selected when it fails.
                if (n.notifyId == PT_ASSIST_NOTIFY_PRESSED && GmProcs().avValidate(m_calledTarget))
                    GmProcs().avSelectSetManual(m_calledTarget);
                break;
            default: break;
        }
    }

    void FillReadyMenu(FrameId menu) {
        const FrameProc indicator = GmProcs().partyReadyIndicatorProc;
        // The entry code given here is the value OnReadyChosen later receives, so the two methods
        // must agree on the codes.
        const UiCtlDropMenuAdd ready{PT_READY_ENTRY_READY, {nullptr, indicator, READY_IMAGE_READY, TextEncodeId(TEXT_READY)}};
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&ready, 0);
        const UiCtlDropMenuAdd notReady{PT_READY_ENTRY_NOT_READY,
                                        {nullptr, indicator, READY_IMAGE_NOT_READY, TextEncodeId(TEXT_NOT_READY)}};
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, (uintptr_t)&notReady, 0);
    }

    void OnReadyChosen(u32 value) {
        // The current state is read first so that choosing the state the player already has sends
        // nothing.
        const bool ready = GmProcs().partyIsPlayerReady(m_partyIndex, m_playerId);
        switch (value) {
            case PT_READY_ENTRY_READY:
                if (!ready)
                    GmProcs().partySetReady(1);
                break;
            case PT_READY_ENTRY_NOT_READY:
                if (ready)
                    GmProcs().partySetReady(0);
                break;
            default: LogMsg(2, "Party window: ready menu entry %u is refused", value); break;
        }
    }

    void OnSelection(const PtSelection& s) {
        if (s.memberType == PT_MEMBER_PLAYER && s.id == m_playerId) {
            FrameSendMessage(Child(PT_PLAYER_CHILD_BAR), GM_AGENT_STATUS_MSG_HIGHLIGHT, s.valid, 0);
        } else if (s.memberType == PT_MEMBER_HERO) {
            u32 owner = 0, heroAgent = 0;
            // The selection carries the hero as a combined key; splitting it gives the owner, by
            // which the rows of other players drop out.
            PtSplitHeroKey(PtSelectionHero(s), &owner, &heroAgent);
            if (owner != m_playerId)
                return;
            // Remembered so that PtPlayerRemoveHero can tell whether the leaving hero is selected.
            // A release resets it to 0.
            m_selectedHero = s.valid ? heroAgent : 0;
            if (const FrameId hero = Child(PT_PLAYER_CHILD_HERO_FIRST + heroAgent))
                FrameSendMessage(hero, PT_MEMBER_MSG_SELECTION, (uintptr_t)&s, 0);
        }
    }

    // The called targets changed: this player's own call shows the assist button highlighted;
    // another player's call takes the highlight away.
    void OnCalledTarget(u32 caller, u32 target, u32 cleared) {
        // The cleared player is tested first. With caller 5, target 900 and cleared 0, row 5 shows
        // its button highlighted and stores 900, while row 6 loses its highlight but keeps its
        // button and its own target. With caller 0, only a cleared row reacts.
        if (cleared == m_playerId) {
            m_calledTarget = 0;
            ShowAssist(false, false);
        } else if (caller == m_playerId) {
            m_calledTarget = target;
            // A call with target 0 hides the button again.
            ShowAssist(target != 0, true);
        } else if (caller) {
            if (const FrameId assist = Child(PT_PLAYER_CHILD_ASSIST))
                FrameSendMessage(assist, PT_ASSIST_MSG_HIGHLIGHT, 0, 0);
        }
    }

    void ShowAssist(bool shown, bool highlight) {
        const FrameId assist = Child(PT_PLAYER_CHILD_ASSIST);
        if (!assist)
            return;
        FrameShow(assist, shown);
        FrameSendMessage(assist, PT_ASSIST_MSG_HIGHLIGHT, highlight, 0);
        // Only the layout is invalidated: the button lies outside the row's own area and Measure
        // does not count it.
        FrameInvalidateLayout(m_frameId);
    }

    void PtPlayerSetPresent(bool present) {
        const FrameId bar = Child(PT_PLAYER_CHILD_BAR);
        if (present) {
            // Naming the player again brings the bar back, the same message that set it up at
            // creation.
            FrameSendMessage(bar, GM_AGENT_STATUS_MSG_SET_PLAYER, m_playerId, 0);
            return;
        }
        FrameSendMessage(bar, GM_AGENT_STATUS_MSG_ENABLE, 0, 0);
        if (const FrameId assist = Child(PT_PLAYER_CHILD_ASSIST))
            FrameShow(assist, false);
    }

    // The assist button sits on the side of the row that faces the screen's middle.
    void FaceAssistToMiddle() {
        const FrameId assist = Child(PT_PLAYER_CHILD_ASSIST);
        if (!assist)
            return;
        const FrameRect r = FrameGetRect(m_frameId);
        // On a root 1000 wide, a row from 100 to 300 has its centre at 200, left of 500, so the
        // button goes on the right. A centred row also gets the right side.
        const bool right = FrameGetRootSize().x / 2 >= (r.x0 + r.x1) / 2;
        // The button is asked for its current side first, so moving the row without crossing the
        // middle causes no new layout.
        if ((FrameSendMessage(assist, PT_ASSIST_MSG_GET_SIDE, 0, 0) != 0) != right) {
            FrameSendMessage(assist, PT_ASSIST_MSG_SET_SIDE, right, 0);
            FrameInvalidateLayout(m_frameId);
        }
    }

    // The own row in an outpost whose map lets heroes join has the hero add list while the
    // account has a hero.
    void PtPlayerUpdateHeroAdd() {
        const GmUiProcs& procs = GmProcs();
        if (m_playerId != procs.missionGetPlayerId() || !InOutpost() || (procs.missionGetMapType() & MAP_TYPE_NO_HEROES))
            return;
        // The first entry of the hero pool is enough to know whether the account has one, so the
        // enumeration is started and not continued.
        u32 cursor = 0;
        GmHeroPoolEntry first{};
        const bool any = procs.charHeroPoolEnum(&cursor, &first);
        const FrameId add = Child(PT_PLAYER_CHILD_HERO_ADD);
        // Creates the list when a first hero appears and destroys it when none is left. In the two
        // other cases nothing has changed, and the return avoids a needless layout.
        if (any && !add) {
            FrameCreate(m_frameId, CHILD_STYLE, PT_PLAYER_CHILD_HERO_ADD, PtHeroAddProc, 0, nullptr);
            FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
        } else if (!any && add) {
            FrameDestroy(add);
            FrameUnregisterBroadcast(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
        } else {
            return;
        }
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    void PtPlayerAddHero(const uintptr_t* payload) {
        // Every player row receives the broadcast, so the party is compared first and then the
        // owner; a mismatch is normal and is not logged.
        if (!payload[1] || payload[0] != m_partyIndex)
            return;
        const auto& hero = *reinterpret_cast<const PartyClient::Hero*>(payload[1]);
        if (hero.ownerId != m_playerId)
            return;
        // The table's size serves as the mark for no place found. The loop continues past the
        // first free place because the whole table has to be searched for the same agent. With
        // entries 11, 12 and then zeros, hero 13 gets place 2.
        u32 place = PT_PLAYER_HEROES;
        for (u32 i = 0; i < PT_PLAYER_HEROES; ++i) {
            if (m_heroAgentId[i] == hero.agentId) {
                LogMsg(2, "Party window: hero %u of player %u is listed already; ignored", hero.agentId, m_playerId);
                return;
            }
            if (!m_heroAgentId[i] && place == PT_PLAYER_HEROES)
                place = i;
        }
        if (place == PT_PLAYER_HEROES || !hero.agentId) {
            LogMsg(2, "Party window: hero %u of player %u refused (no free place or no agent)", hero.agentId, m_playerId);
            return;
        }
        const u32 code = PT_PLAYER_CHILD_HERO_FIRST + hero.agentId;
        // The code is checked before the table is touched, so a child already using it leaves no
        // entry behind.
        if (FrameGetChild(m_frameId, code))
            return;
        // From here the table and the children have to agree: PtPlayerLayout asserts a sub-row for
        // every non-zero entry.
        m_heroAgentId[place] = hero.agentId;
        const FrameId row = FrameCreate(m_frameId, (FrameTestStyles(m_frameId, 0xFFFFFFFF) & 0x7FFF) | CHILD_STYLE, code,
                                        PtHeroProc, (uintptr_t)payload, nullptr);
        FrameEnable(row, FrameIsEnabled(m_frameId));
        // Sent after creation because the number is written on the commander button, which the
        // sub-row makes in its OnCreate.
        FrameSendMessage(row, PT_HERO_MSG_SET_INDEX, place, 0);
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    void PtPlayerRemoveHero(u32 party, u32 agent, u32 owner) {
        if (party != m_partyIndex || owner != m_playerId)
            return;
        u32 place = 0;
        // Agent 0 would match a free place here, so the test after the loop refuses it separately.
        while (place < PT_PLAYER_HEROES && m_heroAgentId[place] != agent)
            ++place;
        if (place == PT_PLAYER_HEROES || !agent) {
            LogMsg(2, "Party window: hero %u of player %u has no row; its leave is ignored", agent, m_playerId);
            return;
        }
        // The release is requested while the row still exists, so that the roster does not keep a
        // selection for a hero that has left.
        if (agent == m_selectedHero)
            PtRequestSelection(m_frameId, PT_MEMBER_HERO, 0, m_playerId, agent);
        const FrameId heroFrame = Child(PT_PLAYER_CHILD_HERO_FIRST + agent);
        ASSERTMSG(heroFrame, "heroFrame");
        FrameDestroy(heroFrame);
        // Later heroes move up one place so the table stays without gaps. Removing 11 from 11, 12,
        // 13 leaves 12 at place 0 and 13 at place 1, and their buttons change from 2 and 3 to 1
        // and 2.
        for (u32 i = place; i + 1 < PT_PLAYER_HEROES; ++i) {
            m_heroAgentId[i] = m_heroAgentId[i + 1];
            if (m_heroAgentId[i])
                FrameSendMessage(Child(PT_PLAYER_CHILD_HERO_FIRST + m_heroAgentId[i]), PT_HERO_MSG_SET_INDEX, i, 0);
        }
        // The loop copies into every place but the last. Without this line a full table would hold
        // its last hero twice.
        m_heroAgentId[PT_PLAYER_HEROES - 1] = 0;
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    void PtPlayerLayout(const FrameMsgLayout& layout) {
        // Each placement consumes part of the margins, so the order of the steps is the
        // arrangement: the menu takes its width on the left first, and the bar, heroes and add
        // list then stack downward in what remains.
        FrameRect margins = layout.frame;
        float menuWidth = 0;
        const FrameId menu = Child(PT_PLAYER_CHILD_READY);
        if (menu && FrameIsShown(menu)) {
            FrameMarginsParams params{};
            FramePlaceInMargins(menu, PT_PLACE_LEFT_TOP, &margins, &params);
            // Kept for the assist button: a button on the left has to stand clear of the menu as
            // well.
            menuWidth = params.resultWidth;
        }
        FrameMarginsParams barParams{};
        FramePlaceInMargins(Child(PT_PLAYER_CHILD_BAR), PT_PLACE_STACK, &margins, &barParams);
        const FrameId assist = Child(PT_PLAYER_CHILD_ASSIST);
        if (assist && FrameIsShown(assist)) {
            const FrameVec2 size = FrameMeasure(assist, {0, 0});
            // After the bar is placed, margins.y1 is its lower edge, so this centres the button on
            // the bar alone and not on the whole row. With a bar 30 high whose lower edge is at 70
            // and a button 20 high, y is 75.
            const float y = (barParams.resultHeight - size.y) / 2 + margins.y1;
            const bool right = FrameSendMessage(assist, PT_ASSIST_MSG_GET_SIDE, 0, 0) != 0;
            // The button stands outside the row on either side. On the right it begins at the
            // row's right edge; on the left, with x0 at 100, a button 20 wide and a menu of 15, it
            // begins at 65.
            const float x = right ? margins.x1 : layout.frame.x0 - size.x - menuWidth;
            FrameSetRect(assist, {x, y}, size);
        }
        // The table's order is used, so the sub-rows appear in the order of their button numbers.
        for (u32 agent : m_heroAgentId) {
            if (!agent)
                continue;
            const FrameId hero = Child(PT_PLAYER_CHILD_HERO_FIRST + agent);
            ASSERTMSG(hero, "heroFrame");
            FrameMarginsParams params{};
            FramePlaceInMargins(hero, PT_PLACE_STACK, &margins, &params);
        }
        const FrameId add = Child(PT_PLAYER_CHILD_HERO_ADD);
        if (add && FrameIsShown(add)) {
            FrameMarginsParams params{};
            FramePlaceInMargins(add, PT_PLACE_STACK, &margins, &params);
        }
    }

    void Measure(FrameMsgMeasure& measure) {
        FrameRect margins{0, 0, measure.maxWidth, measure.maxHeight};
        FrameVec2 used{0, 0};
        const FrameId menu = Child(PT_PLAYER_CHILD_READY);
        if (menu && FrameIsShown(menu)) {
            FrameMarginsParams params{};
            // The menu stands beside the bar, so its width counts but its height does not. The
            // height is put back after measuring, and the row's height comes from the bar and what
            // is stacked under it.
            const float height = used.y;
            FrameMeasureInMargins(menu, PT_PLACE_LEFT_TOP, &margins, &used, &params);
            used.y = height;
        }
        FrameMarginsParams barParams{};
        FrameMeasureInMargins(Child(PT_PLAYER_CHILD_BAR), PT_PLACE_STACK, &margins, &used, &barParams);
        for (u32 agent : m_heroAgentId) {
            if (const FrameId hero = agent ? Child(PT_PLAYER_CHILD_HERO_FIRST + agent) : 0) {
                FrameMarginsParams params{};
                FrameMeasureInMargins(hero, PT_PLACE_STACK, &margins, &used, &params);
            }
        }
        // Counted under the same condition as in the layout; while the membership lock hides the
        // list it takes no height.
        const FrameId add = Child(PT_PLAYER_CHILD_HERO_ADD);
        if (add && FrameIsShown(add)) {
            FrameMarginsParams params{};
            FrameMeasureInMargins(add, PT_PLACE_STACK, &margins, &used, &params);
        }
        measure.answer[0] = used.x;
        measure.answer[1] = used.y;
    }

    u32 m_partyIndex = 0, m_playerId = 0;
    // Agent ids by place, 0 for a free one. The used places come first without gaps, and an
    // entry's index is the number sent to its sub-row.
    u32 m_heroAgentId[PT_PLAYER_HEROES] = {};
    u32 m_selectedHero = 0;
    // The agent this player last called, 0 for none. The assist button selects it after validating
    // it.
    u32 m_calledTarget = 0;
};

// The simplest member row: one status bar and no sub-rows. It registers no broadcasts of its own
// and reacts to selection messages, enabling and sizing.
class PtHenchman final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const uintptr_t* payload = reinterpret_cast<const uintptr_t*>(createParam);
        ASSERTMSG(payload, "msg.createParam");
        ASSERTMSG(payload[1], "uiMsg.henchman");
        // Copied into the member before the bar is created, since the bar receives the member's
        // address.
        m_agentId = reinterpret_cast<const PartyClient::Henchman*>(payload[1])->agentId;
        const FrameId bar = FrameCreate(m_frameId, PtTeamAgentBarStyle(m_frameId) | CHILD_STYLE, PT_TEAM_AGENT_CHILD_BAR,
                                        PtTeamAgentBarProc, (uintptr_t)&m_agentId, nullptr);
        FrameEnable(bar, FrameIsEnabled(m_frameId));
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE: PtEnableRow(m_frameId, PT_TEAM_AGENT_CHILD_BAR, wparam != 0); return CTL_PASS;
            case FRAME_MSG_NOTIFY: {
                const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
                // A henchman has no owner, so the agent id alone names it in the request.
                if (n.childId == PT_TEAM_AGENT_CHILD_BAR && n.notifyId == GM_AGENT_STATUS_NOTIFY_CHOSEN)
                    PtRequestSelection(m_frameId, PT_MEMBER_HENCHMAN, (u32)n.data, m_agentId);
                return 0;
            }
            case FRAME_MSG_LAYOUT: {
                FrameRect margins = reinterpret_cast<const FrameMsgLayout*>(wparam)->frame;
                FrameMarginsParams params{};
                FramePlaceInMargins(Bar(), PT_PLACE_FILL, &margins, &params);
                return 0;
            }
            case FRAME_MSG_MEASURE: {
                auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
                // The default answer is taken first and becomes the starting size for the bar's
                // measurement, where the player and hero rows start from zero.
                FrameDefProc(hdr, wparam, 0);
                FrameRect margins{0, 0, measure.maxWidth, measure.maxHeight};
                FrameVec2 used{measure.answer[0], measure.answer[1]};
                FrameMarginsParams params{};
                FrameMeasureInMargins(Bar(), PT_PLACE_TOP_FILL, &margins, &used, &params);
                measure.answer[0] = used.x;
                measure.answer[1] = used.y;
                return 0;
            }
            default: break;
        }
        (void)lparam;
        return CTL_PASS;
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != PT_MEMBER_MSG_SELECTION)
            return CTL_PASS;
        const auto& s = *reinterpret_cast<const PtSelection*>(wparam);
        // The type is compared as well as the id, because the selection's id means different
        // things for different member types, such as a player id or an agent id.
        if (s.memberType == PT_MEMBER_HENCHMAN && s.id == m_agentId)
            FrameSendMessage(Bar(), GM_AGENT_STATUS_MSG_HIGHLIGHT, s.valid, 0);
        return 0;
    }

private:
    FrameId Bar() const { return FrameGetChild(m_frameId, PT_TEAM_AGENT_CHILD_BAR); }
    u32 m_agentId = 0;
};

}  // namespace

i32 PtPlayerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<PtPlayer>(hdr, wparam, lparam);
}

i32 PtHeroProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<PtHero>(hdr, wparam, lparam);
}

i32 PtHenchmanProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<PtHenchman>(hdr, wparam, lparam);
}
