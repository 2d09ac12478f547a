// The member roster: one party's members as the party windows list them (the players with
// their heroes, the henchmen, the team agents in a pets group and an others group, and in
// outposts the party's invitations), with the one selection its rows request and show. It is
// the page of the game's scroll view, created with the party index as its parameter.
//
// The party client's messages arrive in the server's order, which the roster does not trust: a
// second join of a member already listed and a leave of a member without a row are ignored (and
// logged), and the counts only fall for a row removed.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Keeps one child list per kind of member, fills them from the party client's state at creation
// and then follows the broadcasts. Both paths run through the same add methods, since creation
// builds the same two-word payload that the messages carry. AddRow refuses a duplicate and Count
// runs for rows that really came or went, so the parent hears when the roster turns empty or stops
// being so. A row's wish to be selected arrives as a notification wrapped by its list; the roster
// then tells the old row, the new row and the parent. PtRosterLayout and Measure walk the same
// order and must stay in step.
constexpr u32 LIST_STYLE = 0x300, HEADER_STYLE = 0x2300, TITLE_STYLE = 0x2300;
// The low 15 bits of the roster's own styles are handed down to player, henchman and team agent
// rows; style bits above them stay with the roster.
constexpr u32 ROW_STYLE_MASK = 0x7FFF;
constexpr u32 TEXT_PETS = 51862, TEXT_AGENTS = 56559;
// CLASS_FLAGS_MINION holds two bits, and the test on it is met by either one: 0x4000 or 0x100
// alone is enough.
constexpr u32 CLASS_FLAG_LISTED_0X400 = 0x400, CLASS_FLAGS_MINION = 0x4100;
// TITLE_GAP is vertical and has to be added in both PtRosterLayout and Measure; TITLE_INSET
// narrows the title's width and does not change the height.
constexpr float TITLE_OPACITY = 0.7f, TITLE_GAP = 2, TITLE_INSET = 8;

// The children laid out in this order, each header before its list.
constexpr u32 LAYOUT_ORDER[] = {
    PT_ROSTER_CHILD_PLAYERS,      PT_ROSTER_CHILD_HENCHMEN, PT_ROSTER_CHILD_INVITES_IN,
    PT_ROSTER_CHILD_PETS_HEADER,  PT_ROSTER_CHILD_PETS,     PT_ROSTER_CHILD_AGENTS_HEADER,
    PT_ROSTER_CHILD_AGENTS,       PT_ROSTER_CHILD_INVITES_OUT,
};
// The lists whose rows Enable walks. The group headers are left out because they hold no member
// rows; a new list has to be entered here and in LAYOUT_ORDER, or it is not enabled with the
// roster or not placed.
constexpr u32 LISTS[] = {PT_ROSTER_CHILD_PLAYERS, PT_ROSTER_CHILD_HENCHMEN, PT_ROSTER_CHILD_INVITES_IN,
                         PT_ROSTER_CHILD_PETS,    PT_ROSTER_CHILD_AGENTS,   PT_ROSTER_CHILD_INVITES_OUT};

// One roster frame's state. A member id has at most one row in a list, m_count follows the rows of
// the counted kinds, and m_total is the sum of m_count. Team agents are kept outside these counts,
// so a roster with nothing but team agents rows still counts as empty for
// PT_ROSTER_NOTIFY_NOT_EMPTY.
class PtRoster final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) { PtRosterOnCreate(createParam); }

    void PtRosterOnCreate(uintptr_t createParam) {
        m_partyIndex = (u32)createParam;
        // The style splits the roster into two modes. An incoming roster gets no member lists at
        // all, and since AddRow and the removers look the list up first, a missing list simply
        // means that kind is not shown here.
        const bool incoming = Incoming();
        if (!incoming) {
            AddList(PT_ROSTER_CHILD_PLAYERS);
            AddList(PT_ROSTER_CHILD_HENCHMEN);
            AddList(PT_ROSTER_CHILD_PETS);
            AddHeader(PT_ROSTER_CHILD_PETS_HEADER, TEXT_PETS);
            AddList(PT_ROSTER_CHILD_AGENTS);
            AddHeader(PT_ROSTER_CHILD_AGENTS_HEADER, TEXT_AGENTS);
        }
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_TITLE)) {
            const FrameId title = FrameCreate(m_frameId, TITLE_STYLE, PT_ROSTER_CHILD_TITLE, CtlTextMlProc,
                                              (uintptr_t)PtGetGamePartyTitle({m_partyIndex}), nullptr);
            if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_TITLE_DIM))
                FrameSetOpacity(title, TITLE_OPACITY);
        }
        // Invitations exist in the roster on outpost maps only, and in one direction: elsewhere
        // neither invitation list is created, and AddInvite returns at once for want of it.
        if (GmProcs().missionGetMapKind() == PT_MAP_OUTPOST) {
            AddList(incoming ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT);
            std::vector<u32> parties;
            if (incoming)
                PartyCliGetIncomingInvites(&parties);
            else
                PartyCliGetOutgoingInvites(&parties);
            for (u32 party : parties) {
                if (incoming)
                    PtRosterAddIncomingInvite(party);
                else
                    PtRosterAddOutgoingInvite(party);
            }
            if (incoming)
                PtRosterSelectNextInvite();
            // Only the added message of the roster's own direction is registered, but the removed
            // message serves both directions, so RemoveInvite has to sort them by kind.
            FrameRegisterBroadcast(m_frameId, incoming ? UI_MSG_PARTY_INVITE_IN : UI_MSG_PARTY_INVITE_OUT);
            FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_INVITE_REMOVED);
        }
        // An incoming roster stops here: it neither lists members nor registers for the member
        // broadcasts below.
        if (incoming)
            return;
        for (u32 i = 0, n = PartyCliGetPlayerCount(m_partyIndex); i < n; ++i) {
            const PartyClient::Player* player = PartyCliGetPlayer(m_partyIndex, i);
            ASSERTMSG(player, "addMsg.member");
            // Built in the form of the broadcast payload, party index first and a pointer second.
            // It lives on the stack for one turn of the loop, so a row has to take what it needs
            // from it while it is being created.
            const uintptr_t payload[2] = {m_partyIndex, (uintptr_t)player};
            PtRosterAddPlayer(payload);
        }
        for (u32 i = 0, n = PartyCliGetHenchmanCount(m_partyIndex); i < n; ++i) {
            const PartyClient::Henchman* henchman = PartyCliGetHenchman(m_partyIndex, i);
            ASSERTMSG(henchman, "addMsg.henchman");
            const uintptr_t payload[2] = {m_partyIndex, (uintptr_t)henchman};
            PtRosterAddHenchman(payload);
        }
        for (u32 i = 0, n = PartyCliGetAttachedCount(m_partyIndex); i < n; ++i) {
            const u32* agent = PartyCliGetAttached(m_partyIndex, i);
            ASSERTMSG(agent, "addMsg.teamAgent");
            const uintptr_t payload[2] = {m_partyIndex, (uintptr_t)agent};
            PtRosterAddTeamAgent(payload);
        }
        // Registered after the lists are filled from the current state; a member announced again
        // later is caught by the duplicate test in AddRow.
        for (u32 msg : {UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED, UI_MSG_PARTY_HENCHMEN_CLEARED,
                        UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_ATTACHED_ADDED,
                        UI_MSG_PARTY_ATTACHED_REMOVED})
            FrameRegisterBroadcast(m_frameId, msg);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE: Enable(wparam != 0); return CTL_PASS;
            // The roster handles notifications from its direct children here; a member row's own
            // notification comes nested inside that of its list.
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return 0;
            case FRAME_MSG_LAYOUT:
                PtRosterLayout(*reinterpret_cast<const FrameMsgLayout*>(wparam));
                return 0;
            case FRAME_MSG_MEASURE: Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam)); return 0;
            default: break;
        }
        (void)lparam;
        return CTL_PASS;
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        const u32 msg = hdr.msgId;
        // The shared queries are answered first, from the current selection and the changed mark.
        // The mark goes by address, so the answering code can write it as well as read it.
        if (PtRosterAnswer(msg, wparam, m_selection, &m_changed))
            return 0;
        const uintptr_t* w = nullptr;
        switch (msg) {
            case UI_MSG_PARTY_HENCHMAN_ADDED:
                // The last argument of PtWords is the number of words the case relies on, and a
                // null result drops the message. The party index is compared because the broadcast
                // may concern another party than the one listed here.
                if ((w = PtWords(msg, wparam, lparam, 2)) && w[0] == m_partyIndex)
                    PtRosterAddHenchman(w);
                return 0;
            case UI_MSG_PARTY_HENCHMAN_REMOVED:
                // Unlike the added messages, whose second word is a pointer to the member, the
                // removed messages carry the member's id itself in that word.
                if ((w = PtWords(msg, wparam, lparam, 2)) && w[0] == m_partyIndex)
                    RemoveRow(PT_ROSTER_CHILD_HENCHMEN, PT_MEMBER_HENCHMAN, (u32)w[1]);
                return 0;
            case UI_MSG_PARTY_HENCHMEN_CLEARED:
                if ((w = PtWords(msg, wparam, lparam, 1)) && w[0] == m_partyIndex)
                    ClearHenchmen();
                return 0;
            case UI_MSG_PARTY_PLAYER_ADDED:
                if ((w = PtWords(msg, wparam, lparam, 2)) && w[0] == m_partyIndex)
                    PtRosterAddPlayer(w);
                return 0;
            case UI_MSG_PARTY_PLAYER_REMOVED:
                if ((w = PtWords(msg, wparam, lparam, 2)) && w[0] == m_partyIndex)
                    RemoveRow(PT_ROSTER_CHILD_PLAYERS, PT_MEMBER_PLAYER, (u32)w[1]);
                return 0;
            case UI_MSG_PARTY_ATTACHED_ADDED:
                if ((w = PtWords(msg, wparam, lparam, 2)) && w[0] == m_partyIndex)
                    PtRosterAddTeamAgent(w);
                return 0;
            case UI_MSG_PARTY_ATTACHED_REMOVED:
                if ((w = PtWords(msg, wparam, lparam, 2)) && w[0] == m_partyIndex)
                    PtRosterRemoveTeamAgent((u32)w[1]);
                return 0;
            case UI_MSG_PARTY_INVITE_IN:
                // No comparison with m_partyIndex here: the word names the party at the other end
                // of the invitation, and it becomes the row's code.
                if ((w = PtWords(msg, wparam, lparam, 1)))
                    PtRosterAddIncomingInvite((u32)w[0]);
                return 0;
            case UI_MSG_PARTY_INVITE_OUT:
                if ((w = PtWords(msg, wparam, lparam, 1)))
                    PtRosterAddOutgoingInvite((u32)w[0]);
                return 0;
            case UI_MSG_PARTY_INVITE_REMOVED:
                if ((w = PtWords(msg, wparam, lparam, 2)))
                    RemoveInvite((u32)w[0], (u32)w[1]);
                return 0;
            default: return CTL_PASS;
        }
    }

private:
    bool Incoming() const { return FrameTestStyles(m_frameId, PT_ROSTER_STYLE_INCOMING_INVITES_ONLY) != 0; }
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    u32 RowStyle() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF) & ROW_STYLE_MASK; }

    // The list frame is made without rows and shown at once; an empty list stays in the layout
    // with whatever height it measures.
    void AddList(u32 code) {
        const FrameId list = FrameCreate(m_frameId, LIST_STYLE, code, CtlFrameListProc, 0, nullptr);
        FrameShow(list, true);
    }

    void AddHeader(u32 code, u32 textId) {
        const char16_t* text = TextEncodeId(textId);
        ASSERTMSG(text, "codedHeaderText");
        const FrameId header = FrameCreate(m_frameId, HEADER_STYLE, code, UiCtlGroupHeaderProc, (uintptr_t)text, nullptr);
        // The header starts open, matching its list, which AddList has already shown, but stays
        // hidden until ShowHeaderOf finds a row in that list.
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, 1, 0);
        FrameShow(header, false);
    }

    // Adds a row to a list, enabled with the roster; null (logged) when the list lacks or the
    // code is listed already.
    FrameId AddRow(u32 listCode, u32 style, u32 code, FrameProc proc, uintptr_t param, const char* what) {
        const FrameId list = Child(listCode);
        if (!list)
            return 0;
        // The id is the row's code within its list, so this lookup is what keeps ids unique.
        // Callers count a member only on a non-null result; counting a refused join would leave
        // the total above the rows and the roster would never report itself empty.
        if (CtlFrameListGetItemFrameId(list, code)) {
            LogMsg(2, "Party roster: %s %u is listed already; the second join is ignored", what, code);
            return 0;
        }
        const FrameId row = CtlFrameListAddItem(list, style, code, proc, param);
        if (row)
            FrameEnable(row, FrameIsEnabled(m_frameId));
        return row;
    }

    // Changes the count of one member type and tells the parent only on crossing zero. Going from
    // 0 to 1 sends 1, from 3 by -3 to 0 sends 0, and from 3 to 2 sends nothing. The counts are
    // stored before the notification, so a parent that asks back sees the new values.
    void Count(u32 memberType, i32 delta) {
        ASSERTMSG(memberType < PT_MEMBER_TYPES, "memberType < MEMBER_TYPES");
        if (delta < 0) {
            // The counts are unsigned: taking 1 from 0 would wrap to a huge number, and the roster
            // would then pass for full instead of empty.
            ASSERTMSG(m_count[memberType] >= (u32)-delta, "m_count[memberType] >= count");
            ASSERTMSG(m_total >= (u32)-delta, "m_totalCount >= count");
        }
        const u32 before = m_total;
        m_count[memberType] += delta;
        m_total += delta;
        m_changed = 1;
        if (!before && m_total)
            FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_NOT_EMPTY, 1, 0);
        else if (before && !m_total)
            FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_NOT_EMPTY, 0, 0);
    }

    void PtRosterAddPlayer(const uintptr_t* payload) {
        ASSERTMSG(payload[1], "msg.member");
        const u32 player = reinterpret_cast<const PartyClient::Player*>(payload[1])->playerId;
        if (AddRow(PT_ROSTER_CHILD_PLAYERS, RowStyle(), player, PtPlayerProc, (uintptr_t)payload, "player"))
            Count(PT_MEMBER_PLAYER, 1);
    }

    void PtRosterAddHenchman(const uintptr_t* payload) {
        ASSERTMSG(payload[1], "msg.henchman");
        const u32 agent = reinterpret_cast<const PartyClient::Henchman*>(payload[1])->agentId;
        if (AddRow(PT_ROSTER_CHILD_HENCHMEN, RowStyle(), agent, PtHenchmanProc, (uintptr_t)payload, "henchman"))
            Count(PT_MEMBER_HENCHMAN, 1);
    }

    void PtRosterAddIncomingInvite(u32 party) { AddInvite(true, party); }
    void PtRosterAddOutgoingInvite(u32 party) { AddInvite(false, party); }

    void AddInvite(bool incoming, u32 party) {
        if (!party) {
            LogMsg(2, "Party roster: an invitation of party 0 is ignored");
            return;
        }
        const u32 list = incoming ? (u32)PT_ROSTER_CHILD_INVITES_IN : (u32)PT_ROSTER_CHILD_INVITES_OUT;
        if (!Child(list))
            return;
        // The row is given the party index by value rather than a payload, and its style comes
        // from the direction alone instead of from RowStyle.
        if (AddRow(list, incoming ? (u32)PT_ROSTER_STYLE_INCOMING_INVITES_ONLY : 0u, party, PtPartyEntryProc, party,
                   "invitation of party")) {
            Count(incoming ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT, 1);
            // The first incoming invitation is selected at once, so a roster that has any starts
            // with one chosen. The count must already be raised for this test, which also means
            // the parent hears of the roster being filled before it hears of the selection.
            if (incoming && m_count[PT_MEMBER_INVITE_IN] == 1)
                PtRosterSelectNextInvite();
        }
    }

    void PtRosterAddTeamAgent(const uintptr_t* payload) {
        ASSERTMSG(payload[1], "uiMsg.teamAgent");
        const u32 agent = *reinterpret_cast<const u32*>(payload[1]);
        const u32 flags = GmProcs().charAgentGetClassFlags(agent);
        // With this style set, an agent lacking the 0x400 flag is dropped before the pet test, so
        // having a pet does not get it listed.
        if (FrameTestStyles(m_frameId, PT_ROSTER_STYLE_AGENTS_0X400) && !(flags & CLASS_FLAG_LISTED_0X400))
            return;
        // The pet test outranks the minion flags: an agent with flags 0x4000 is listed among the
        // pets if it has one, and is left out otherwise.
        const bool pet = GmProcs().charPetExists(agent);
        if (!pet && (flags & CLASS_FLAGS_MINION))
            return;
        const u32 list = pet ? PT_ROSTER_CHILD_PETS : PT_ROSTER_CHILD_AGENTS;
        if (!AddRow(list, RowStyle(), agent, PtTeamAgentProc, (uintptr_t)payload, "team agent"))
            return;
        ShowHeaderOf(list);
    }

    // Brings a group's header in line with its list after a row came or went: shown with at least
    // one row, hidden with none. The list's own visibility is not touched, so a group the user has
    // closed stays closed when an agent joins it. The roster's height may have changed, hence both
    // invalidations.
    void ShowHeaderOf(u32 list) {
        const u32 header = list == PT_ROSTER_CHILD_PETS ? PT_ROSTER_CHILD_PETS_HEADER : PT_ROSTER_CHILD_AGENTS_HEADER;
        if (const FrameId h = Child(header))
            FrameShow(h, !CtlFrameListIsEmpty(Child(list)));
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
        m_changed = 1;
    }

    void PtRosterRemoveTeamAgent(u32 agent) {
        // The leave message does not say which group holds the agent, and it may have moved since
        // it joined, so both lists are searched. The first hit ends the search, and no count is
        // lowered because none was raised.
        for (u32 list : {PT_ROSTER_CHILD_AGENTS, PT_ROSTER_CHILD_PETS}) {
            const FrameId frame = Child(list);
            if (frame && CtlFrameListGetItemFrameId(frame, agent)) {
                FrameSendMessage(frame, CTL_FRAMELIST_MSG_DESTROY_ITEM, agent, 0);
                ShowHeaderOf(list);
                return;
            }
        }
    }

    // A team agent that gained a pet moves from the others to the pets.
    void MoveToPets(u32 agent) {
        const FrameId agents = Child(PT_ROSTER_CHILD_AGENTS), pets = Child(PT_ROSTER_CHILD_PETS);
        // Everything is tested before the old row is destroyed, so a repeated notice, or an agent
        // already among the pets, leaves both lists as they were.
        if (!agents || !pets || !CtlFrameListGetItemFrameId(agents, agent) || CtlFrameListGetItemFrameId(pets, agent))
            return;
        FrameSendMessage(agents, CTL_FRAMELIST_MSG_DESTROY_ITEM, agent, 0);
        ShowHeaderOf(PT_ROSTER_CHILD_AGENTS);
        // The payload needs an address to point at, so the id is copied to a local that outlives
        // the AddRow call and no longer.
        const u32 agentWord = agent;
        const uintptr_t payload[2] = {m_partyIndex, (uintptr_t)&agentWord};
        if (AddRow(PT_ROSTER_CHILD_PETS, RowStyle(), agent, PtTeamAgentProc, (uintptr_t)payload, "team agent"))
            ShowHeaderOf(PT_ROSTER_CHILD_PETS);
    }

    // Removes a member's row; nothing (logged) for a member without one.
    void RemoveRow(u32 listCode, u32 memberType, u32 id) {
        const FrameId list = Child(listCode);
        if (!list || !CtlFrameListGetItemFrameId(list, id)) {
            LogMsg(2, "Party roster: member %u of type %u has no row; its leave is ignored", id, memberType);
            return;
        }
        // A player's heroes go with the player.
        const bool heroOfPlayer = memberType == PT_MEMBER_PLAYER && m_selection.memberType == PT_MEMBER_HERO;
        if ((m_selection.memberType == memberType || heroOfPlayer) && m_selection.id == id)
            PtRosterClearSelection();
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ITEM, id, 0);
        Count(memberType, -1);
    }

    void RemoveInvite(u32 party, u32 kind) {
        // Kinds 0 and 2 end an incoming invitation, 1 and 3 an outgoing one; anything higher is
        // logged and dropped.
        const bool incoming = kind == 0 || kind == 2;
        if (kind > 3) {
            LogMsg(2, "Party roster: invitation end of kind %u is ignored", kind);
            return;
        }
        const u32 listCode = incoming ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT;
        const FrameId list = Child(listCode);
        if (!list || !CtlFrameListGetItemFrameId(list, party))
            return;
        const u32 type = incoming ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT;
        // The selection has to move on before the row is destroyed: PtRosterSelectNextInvite looks
        // for the neighbours of the selected row, and could not find its place in the list once
        // that row is gone.
        if (m_selection.memberType == type && m_selection.id == party)
            PtRosterClearSelection();
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ITEM, party, 0);
        Count(type, -1);
    }

    void ClearHenchmen() {
        if (const FrameId list = Child(PT_ROSTER_CHILD_HENCHMEN))
            FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        if (m_selection.memberType == PT_MEMBER_HENCHMAN) {
            m_selection = {};
            FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
        }
        // Lowers the count in one step, so three henchmen give a single Count of -3 and at most
        // one notification. With none counted the call is skipped, but the roster is marked
        // changed all the same.
        if (const u32 n = m_count[PT_MEMBER_HENCHMAN])
            Count(PT_MEMBER_HENCHMAN, -(i32)n);
        m_changed = 1;
    }

    // Takes two kinds of notification: a group header being opened or closed, and a row's message
    // passed on by its list. In the second case the outer data points to the row's own
    // NotifyParams, whose data in turn is an agent id or a pointer to a PtSelection.
    void OnNotify(const NotifyParams& n) {
        if (n.childId == PT_ROSTER_CHILD_PETS_HEADER || n.childId == PT_ROSTER_CHILD_AGENTS_HEADER) {
            if (n.notifyId != UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED)
                return;
            const u32 list = n.childId == PT_ROSTER_CHILD_PETS_HEADER ? PT_ROSTER_CHILD_PETS : PT_ROSTER_CHILD_AGENTS;
            // Closing a group hides its list but keeps the rows, and PtRosterLayout and Measure
            // skip hidden children, so the space is given up while the header stays.
            if (const FrameId frame = Child(list))
                FrameShow(frame, n.data != 0);
            FrameInvalidateLayout(m_frameId);
            FrameInvalidateSize(m_frameId);
            m_changed = 1;
            return;
        }
        if (n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.data)
            return;
        const NotifyParams& row = *reinterpret_cast<const NotifyParams*>(n.data);
        if (row.notifyId == PT_ROW_NOTIFY_GOT_PET)
            MoveToPets((u32)row.data);
        else if (row.notifyId == PT_ROW_NOTIFY_SELECT && row.data)
            PtRosterSetSelection(*reinterpret_cast<const PtSelection*>(row.data));
    }

    void PtRosterSetSelection(const PtSelection& request) {
        // A request to deselect counts only when it names the current selection; a late one from a
        // row that has already lost it must not clear the newer choice.
        if (!request.valid && !PtSelectionNames(request, m_selection))
            return;
        if (m_selection.valid) {
            // The old row is told with the same record and valid set to 0, before m_selection is
            // overwritten, since the record is what leads to that row.
            m_selection.valid = 0;
            PtRosterShowSelection(m_selection);
        }
        if (request.valid) {
            m_selection = request;
            PtRosterShowSelection(m_selection);
        } else {
            m_selection = {};
        }
        FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }

    // Tells the selected member's row; a row gone meanwhile is logged.
    void PtRosterShowSelection(const PtSelection& selection) {
        u32 list;
        switch (selection.memberType) {
            case PT_MEMBER_HENCHMAN: list = PT_ROSTER_CHILD_HENCHMEN; break;
            // A hero has no row of its own in these lists: its selection goes to the row of its
            // player, found by the player's id.
            case PT_MEMBER_HERO:
            case PT_MEMBER_PLAYER: list = PT_ROSTER_CHILD_PLAYERS; break;
            case PT_MEMBER_INVITE_IN: list = PT_ROSTER_CHILD_INVITES_IN; break;
            case PT_MEMBER_INVITE_OUT: list = PT_ROSTER_CHILD_INVITES_OUT; break;
            default:
                LogMsg(2, "Party roster: a selection of member type %u is ignored", selection.memberType);
                return;
        }
        const FrameId listFrame = Child(list);
        const FrameId row = listFrame ? CtlFrameListGetItemFrameId(listFrame, selection.id) : 0;
        if (!row) {
            LogMsg(2, "Party roster: the selected member %u of type %u has no row", selection.id, selection.memberType);
            return;
        }
        FrameSendMessage(row, PT_MEMBER_MSG_SELECTION, (uintptr_t)&selection, 0);
    }

    // Drops the selection without telling the row, as its callers destroy that row next. For an
    // incoming invitation it first tries a neighbour, and PtRosterSelectNextInvite then does the
    // notifying itself; otherwise the parent gets an empty selection.
    void PtRosterClearSelection() {
        if (m_selection.memberType == PT_MEMBER_INVITE_IN && PtRosterSelectNextInvite())
            return;
        m_selection = {};
        FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }

    // Selects the incoming invitation after the selected one (before it at the end; the first
    // without a selection). False when there is none to select.
    bool PtRosterSelectNextInvite() {
        // The incoming list exists only in a roster of this mode, so a call from any other is a
        // caller's error.
        ASSERTMSG(Incoming(), "FrameTestStyles(ThisFrame(), ROSTER_STYLE_INCOMING_INVITES_ONLY)");
        const FrameId list = Child(PT_ROSTER_CHILD_INVITES_IN);
        if (!list)
            return false;
        u32 code = 0;
        FrameId found = 0;
        if (m_selection.valid && m_selection.memberType == PT_MEMBER_INVITE_IN) {
            // In a list ordered 5, 8, 9 a selected 8 leads to 9, a selected 9 falls back to 8, and
            // a 5 standing alone finds nothing, which returns false with the selection unchanged.
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, m_selection.id, &found, &code);
            if (!found)
                CtlFrameListGetItem(list, CTL_FRAMELIST_BEFORE, m_selection.id, &found, &code);
        } else {
            CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &found, &code);
        }
        if (!found)
            return false;
        if (m_selection.valid) {
            m_selection.valid = 0;
            PtRosterShowSelection(m_selection);
        }
        m_selection = {PT_MEMBER_INVITE_IN, 1, code, 0};
        PtRosterShowSelection(m_selection);
        FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
        return true;
    }

    // Sets the mouse state of the roster and its lists and enables or disables each row and the
    // title. Rows added later take the roster's state in AddRow, so old and new rows agree.
    void Enable(bool enabled) {
        PtSetMouseEnabled(m_frameId, enabled);
        for (u32 code : LISTS) {
            const FrameId list = Child(code);
            if (!list)
                continue;
            PtSetMouseEnabled(list, enabled);
            for (FrameId row = FrameEnumChildren(list, FRAME_REL_FIRST_CHILD, 0); row;
                 row = FrameEnumChildren(list, FRAME_REL_NEXT_CHILD, row))
                FrameEnable(row, enabled);
        }
        if (const FrameId title = Child(PT_ROSTER_CHILD_TITLE))
            FrameEnable(title, enabled);
    }

    // Stacks the children from the top edge down; y grows upward, so each child's lower edge is
    // the cursor less its height. With y1 at 100, a title 20 high sits at 80 and leaves the cursor
    // at 78, and a list 30 high then sits at 48.
    void PtRosterLayout(const FrameMsgLayout& layout) {
        const float width = layout.frame.x1 - layout.frame.x0;
        float cursor = layout.frame.y1;
        const FrameVec2 offer{width, layout.frame.y1 - layout.frame.y0};
        if (const FrameId title = Child(PT_ROSTER_CHILD_TITLE)) {
            const FrameVec2 size = FrameMeasure(title, offer);
            FrameSetRect(title, {layout.frame.x0, cursor - size.y}, {width - TITLE_INSET, size.y});
            cursor -= size.y + TITLE_GAP;
        }
        for (u32 code : LAYOUT_ORDER) {
            const FrameId child = Child(code);
            if (!child || !FrameIsShown(child))
                continue;
            const FrameVec2 size = FrameMeasure(child, offer);
            FrameSetRect(child, {layout.frame.x0, cursor - size.y}, {width, size.y});
            cursor -= size.y;
        }
    }

    // Answers with the full width offered and the sum of the heights that PtRosterLayout will use:
    // a title of 20, the gap of 2 and a list of 30 give 52. A child counted in one method but not
    // in the other would leave a gap or be cut off.
    void Measure(FrameMsgMeasure& measure) {
        float height = 0;
        const FrameVec2 offer{measure.maxWidth, measure.maxHeight};
        if (const FrameId title = Child(PT_ROSTER_CHILD_TITLE))
            height += FrameMeasure(title, offer).y + TITLE_GAP;
        for (u32 code : LAYOUT_ORDER) {
            const FrameId child = Child(code);
            if (child && FrameIsShown(child))
                height += FrameMeasure(child, offer).y;
        }
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = height;
    }

    u32 m_partyIndex = 0;
    // Set whenever rows or groups change, though not by a selection alone; within this class
    // nothing sets it back, and PtRosterAnswer is given its address.
    u32 m_changed = 0;
    // The parent receives this member's address, not a copy, so a pointer it keeps shows later
    // selections too. A valid of 0 means nothing is selected.
    PtSelection m_selection{};
    u32 m_count[PT_MEMBER_TYPES] = {};
    u32 m_total = 0;
};

}  // namespace

// The procedure to create a roster frame with; the creation parameter is the party index itself,
// not a pointer to it.
i32 PtRosterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<PtRoster>(hdr, wparam, lparam);
}
