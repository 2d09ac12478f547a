// The minion dialog: the own party's team agents that are minions (monster class flags 0x100 or
// 0x4000) in two collapsible groups, each a list of team agent rows under its header, in a
// scroll view. The game view toggles it as its floating dialog "PartyMinions".
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The four list and header codes below are child codes of the roster frame. They serve both to
// create the children and to recognise their notifications in OnNotify, so a code has to stay
// unique within the frame.
constexpr u32 LIST_STYLE = 0x300, HEADER_STYLE = 0x2300, VIEW_STYLE = 0x20380;
// Rows inherit the low 15 bits of the roster's style. A roster style of 0x9300 gives rows 0x1300:
// the 0x1000 bit is passed down and 0x8000 is cut off.
constexpr u32 ROW_STYLE_MASK = 0x7FFF;
constexpr u32 STYLE_BUILD_NOTHING = 0x8000, STYLE_ONLY_0X400 = 0x1000;
constexpr u32 FLAG_MINION = 0x100, FLAG_MINION_2 = 0x4000, FLAG_LISTED_0X400 = 0x400;
constexpr u32 LIST_1 = 1, LIST_2 = 2, HEADER_1 = 4, HEADER_2 = 5;
constexpr u32 TEXT_GROUP_1 = 88052, TEXT_GROUP_2 = 94075;
constexpr u32 DIALOG_CHILD_VIEW = 0;
constexpr u32 DIALOG_NOTIFY_CLOSE_QUERY = 6;
// Added to a child's vertical position at placement and to nothing else, so it shifts the whole
// stack up without changing the spacing or the measured height.
constexpr float STACK_RAISE = 5;

// The groups in their order: list and header.
struct Group {
    u32 list, header, text;
};
// The order matters twice: GroupOf returns index 0 or 1 by the agent's flags, and layout stacks
// the groups in this order from the top.
constexpr Group GROUPS[] = {{LIST_1, HEADER_1, TEXT_GROUP_1}, {LIST_2, HEADER_2, TEXT_GROUP_2}};

// Keeps no agent table of its own: the two child lists, whose items are coded by agent id, are the
// record of who is listed. Creation and the join broadcast share one add path. A change of content
// or of a group's open state goes through Changed, which the dialog later asks about, while a
// change of selection goes straight to the parent as a notification.
class PtMinionRoster final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) { PtMinionRosterOnCreate(createParam); }

    void PtMinionRosterOnCreate(uintptr_t createParam) {
        // The create parameter is the party index itself and not a pointer. It is stored before
        // the style test, so it is set even in a roster that builds nothing.
        m_partyIndex = (u32)createParam;
        // Such a roster has no children and no attached-agent broadcasts. The other methods
        // therefore have to accept a null child, as Enable, layout and measuring do.
        if (FrameTestStyles(m_frameId, STYLE_BUILD_NOTHING))
            return;
        for (const Group& g : GROUPS) {
            // Both lists and headers are built at once, even for an empty group. The list is shown
            // from the start, while the header stays hidden until PtMinionRosterAddTeamAgent puts
            // a first row under it.
            const FrameId list = FrameCreate(m_frameId, LIST_STYLE, g.list, CtlFrameListProc, 0, nullptr);
            FrameShow(list, true);
            const char16_t* text = TextEncodeId(g.text);
            ASSERTMSG(text, "codedHeaderText");
            const FrameId header = FrameCreate(m_frameId, HEADER_STYLE, g.header, UiCtlGroupHeaderProc, (uintptr_t)text, nullptr);
            // The header starts open to agree with the list shown above. From then on its toggle
            // notification decides whether the list is visible.
            FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, 1, 0);
            FrameShow(header, false);
        }
        for (u32 i = 0, n = PartyCliGetAttachedCount(m_partyIndex); i < n; ++i) {
            const u32* agent = PartyCliGetAttached(m_partyIndex, i);
            ASSERTMSG(agent, "addMsg.teamAgent");
            // Built in the same two-word form as the join broadcast, party index then pointer to
            // the agent id, so that agents already present pass the same filter and duplicate
            // check as later ones.
            const uintptr_t payload[2] = {m_partyIndex, (uintptr_t)agent};
            PtMinionRosterAddTeamAgent(payload);
        }
        FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_ATTACHED_ADDED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_ATTACHED_REMOVED);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE: Enable(wparam != 0); return CTL_PASS;
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return 0;
            case FRAME_MSG_LAYOUT:
                PtMinionRosterLayout(*reinterpret_cast<const FrameMsgLayout*>(wparam));
                return 0;
            case FRAME_MSG_MEASURE: Measure(hdr, *reinterpret_cast<FrameMsgMeasure*>(wparam)); return 0;
            default: break;
        }
        (void)lparam;
        return CTL_PASS;
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (PtRosterAnswer(hdr.msgId, wparam, m_selection, &m_changed))
            return 0;
        const uintptr_t* w = nullptr;
        switch (hdr.msgId) {
            case UI_MSG_PARTY_ATTACHED_ADDED:
                // The word count is checked before any word is read, and the party is compared
                // because the broadcast names the party it concerns. A message for another party
                // is consumed without effect.
                if ((w = PtWords(hdr.msgId, wparam, lparam, 2)) && w[0] == m_partyIndex)
                    PtMinionRosterAddTeamAgent(w);
                return 0;
            case UI_MSG_PARTY_ATTACHED_REMOVED:
                if ((w = PtWords(hdr.msgId, wparam, lparam, 2)) && w[0] == m_partyIndex)
                    Remove((u32)w[1]);
                return 0;
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // Flag 0x4000 wins over 0x100: flags 0x4100 give the second group. Flags with neither bit give
    // the first, which matters to Remove, where the agent's flags may have changed since it was
    // listed.
    static const Group& GroupOf(u32 flags) { return GROUPS[(flags & FLAG_MINION_2) ? 1 : 0]; }

    void PtMinionRosterAddTeamAgent(const uintptr_t* payload) {
        ASSERTMSG(payload[1], "addMsg.teamAgent");
        // The second word points to the agent id, so the id is read through it. In
        // PtMinionRosterOnCreate that pointer comes straight from the party client.
        const u32 agent = *reinterpret_cast<const u32*>(payload[1]);
        // The broadcast covers team agents of other kinds too, so the class flags are tested here,
        // after the party check and before any frame is touched.
        const u32 flags = GmProcs().charAgentGetClassFlags(agent);
        if (!(flags & (FLAG_MINION | FLAG_MINION_2)))
            return;
        if (FrameTestStyles(m_frameId, STYLE_ONLY_0X400) && !(flags & FLAG_LISTED_0X400))
            return;
        const Group& g = GroupOf(flags);
        const FrameId list = Child(g.list);
        if (!list)
            return;
        // The agent id is the item's code in the list, so a second join with the same id would
        // collide with the existing row. It is logged and dropped before anything is marked as
        // changed.
        if (CtlFrameListGetItemFrameId(list, agent)) {
            LogMsg(2, "Minion roster: team agent %u is listed already; the second join is ignored", agent);
            return;
        }
        const u32 style = FrameTestStyles(m_frameId, 0xFFFFFFFF) & ROW_STYLE_MASK;
        // The payload belongs to the caller and on the creation path is a local array, so it is
        // valid for the row just while this call runs. The new row takes the roster's enabled
        // state here because Enable reaches only rows that exist when it runs.
        if (const FrameId row = CtlFrameListAddItem(list, style, agent, PtTeamAgentProc, (uintptr_t)payload))
            FrameEnable(row, FrameIsEnabled(m_frameId));
        FrameShow(Child(g.header), true);
        Changed();
    }

    // The agent's flags choose its group; an agent whose flags changed since it joined is found
    // in the other.
    void Remove(u32 agent) {
        const Group& first = GroupOf(GmProcs().charAgentGetClassFlags(agent));
        // Both groups are tried, the likelier first. An agent listed under 0x100 whose flags are
        // now 0x4100 gives GROUPS[1] first; it is not found there, and the pointer comparison then
        // yields GROUPS[0]. An agent in neither list changes nothing.
        for (const Group* g : {&first, &GROUPS[&first == &GROUPS[0] ? 1 : 0]}) {
            const FrameId list = Child(g->list);
            if (!list || !CtlFrameListGetItemFrameId(list, agent))
                continue;
            // The selection is released before the row is destroyed, so the parent does not keep a
            // selected member whose row is gone. The request repeats the held type and id, since
            // SetSelection ignores a release that names something else.
            if (m_selection.valid && m_selection.id == agent)
                SetSelection({m_selection.memberType, 0, agent, 0});
            FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ITEM, agent, 0);
            // An empty group loses its header as well, undoing what the first added row did.
            if (CtlFrameListIsEmpty(list))
                FrameShow(Child(g->header), false);
            Changed();
            return;
        }
    }

    // Sets the flag that the dialog collects with PT_ROSTER_MSG_TAKE_CHANGED and invalidates both
    // layout and size, since a row or group that comes or goes alters the positions below it and
    // the total height.
    void Changed() {
        m_changed = 1;
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }

    void OnNotify(const NotifyParams& n) {
        for (const Group& g : GROUPS) {
            if (n.childId == g.header && n.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED) {
                // Layout and measuring skip hidden children, so hiding the list is all it takes to
                // collapse the group. The rows stay in it and return when the header opens.
                FrameShow(Child(g.list), n.data != 0);
                Changed();
                return;
            }
            if (n.childId == g.list && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.data) {
                // A row's notification arrives wrapped in its list's: the outer data points to the
                // row's own NotifyParams, whose data in turn points to the requested PtSelection.
                // Both pointers are tested before use.
                const auto& row = *reinterpret_cast<const NotifyParams*>(n.data);
                if (row.notifyId == PT_ROW_NOTIFY_SELECT && row.data)
                    SetSelection(*reinterpret_cast<const PtSelection*>(row.data));
                return;
            }
        }
    }

    void SetSelection(const PtSelection& request) {
        // A release counts only for the member held now. If A is selected, then B, a late release
        // of A is dropped here and B stays selected.
        if (!request.valid && !PtSelectionNames(request, m_selection))
            return;
        if (m_selection.valid)
            m_selection.valid = 0;
        m_selection = request.valid ? request : PtSelection{};
        // The parent receives the address of the member itself. After a release it finds a default
        // selection there, without the id of the member released.
        FrameNotifyParent(m_frameId, PT_ROSTER_NOTIFY_SELECTION, (uintptr_t)&m_selection, 0);
    }

    void Enable(bool enabled) {
        PtSetMouseEnabled(m_frameId, enabled);
        for (const Group& g : GROUPS) {
            const FrameId list = Child(g.list);
            if (!list)
                continue;
            PtSetMouseEnabled(list, enabled);
            // The rows are the list's children, so they are walked directly. Each step asks for
            // the sibling after the current row until none is left.
            for (FrameId row = FrameEnumChildren(list, FRAME_REL_FIRST_CHILD, 0); row;
                 row = FrameEnumChildren(list, FRAME_REL_NEXT_CHILD, row))
                FrameEnable(row, enabled);
        }
    }

    // Each group's header, then its list, stacked from the top.
    void PtMinionRosterLayout(const FrameMsgLayout& layout) {
        const float width = layout.frame.x1 - layout.frame.x0;
        const FrameVec2 offer{width, layout.frame.y1 - layout.frame.y0};
        // The vertical axis grows upward, so the stack starts at y1 and descends. With a frame
        // from 0 to 100, a header 20 high and a list 50 high, the cursor goes to 80 and then 30,
        // and the raise places them at 85 and 35.
        float cursor = layout.frame.y1;
        for (const Group& g : GROUPS) {
            for (u32 code : {g.header, g.list}) {
                const FrameId child = Child(code);
                if (!child || !FrameIsShown(child))
                    continue;
                const FrameVec2 size = FrameMeasure(child, offer);
                cursor -= size.y;
                FrameSetRect(child, {layout.frame.x0, cursor + STACK_RAISE}, {width, size.y});
            }
        }
    }

    void Measure(const FrameMsgHeader& hdr, FrameMsgMeasure& measure) {
        // The default handling runs first and both answers are then overwritten: the width is all
        // that is offered, the height the sum of the shown headers and lists. It must skip the
        // same children as the layout or the two would disagree.
        FrameDefProc(hdr, reinterpret_cast<uintptr_t>(&measure), 0);
        float height = 0;
        for (const Group& g : GROUPS) {
            for (u32 code : {g.header, g.list}) {
                const FrameId child = Child(code);
                if (child && FrameIsShown(child))
                    height += FrameMeasure(child, {measure.maxWidth, measure.maxHeight}).y;
            }
        }
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = height;
    }

    u32 m_partyIndex = 0;
    u32 m_changed = 0;
    PtSelection m_selection{};
};

}  // namespace

i32 PtMinionRosterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<PtMinionRoster>(hdr, wparam, lparam);
}

// A plain procedure without an instance: the dialog hosts the roster in a scroll view and keeps no
// state. Its size is refreshed on two paths, when the view reports a new content size and the
// roster has changed, and on any party member message.
i32 PtMinionsDialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLOSE_QUERY:
            // The dialog does not decide about closing itself; it hands the question to its parent
            // together with the query's wparam.
            FrameNotifyParent(frame, DIALOG_NOTIFY_CLOSE_QUERY, 0, wparam);
            return 0;
        case FRAME_MSG_CREATE: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            const CtlViewPage roster{0, PtMinionRosterProc, 0};
            FrameCreate(frame, VIEW_STYLE, DIALOG_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&roster, nullptr);
            PtSubscribeMemberMessages(frame);
            return answer;
        }
        case FRAME_MSG_NOTIFY: {
            const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
            if (n.childId == DIALOG_CHILD_VIEW && n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE) {
                u32 changed = 0;
                // The flag starts at 0, so an unanswered question counts as unchanged. A content
                // size report without a roster change leaves the dialog's size alone.
                FrameSendMessage(n.childFrameId, PT_ROSTER_MSG_TAKE_CHANGED, (uintptr_t)&changed, 0);
                if (changed)
                    PtFrameUpdateSize(frame);
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            // The first child found among the three codes supplies the whole answer. This
            // procedure creates code 0, the view; with no child at all the answer is left as it
            // came.
            for (u32 code : {0u, 1u, 2u}) {
                if (const FrameId child = FrameGetChild(frame, code)) {
                    const FrameVec2 size = FrameMeasure(child, {measure.maxWidth, measure.maxHeight});
                    measure.answer[0] = size.x;
                    measure.answer[1] = size.y;
                    break;
                }
            }
            return 0;
        }
        default: break;
    }
    if (PtIsMemberMessage(hdr.msgId)) {
        PtFrameUpdateSize(frame);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
