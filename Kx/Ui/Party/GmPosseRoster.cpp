/*
 * Builds a row of agent dolls and placeholders as child frames and keeps one selected agent in
 * step across the live rosters. The child frames are themselves the list: a doll's child code
 * holds its agent id, so no second array has to be kept in line with them. Party messages add,
 * remove or rebuild dolls, after which the placeholders are topped up or cut back. Selection
 * changes go through one method that recolours the dolls, tells the parent and, when the shared
 * value differs, stores it and broadcasts; the other rosters then copy it. Measuring and layout
 * use the same size calculation, so they agree on the doll size.
 */
#include "Kx/Ui/Party/GmPosseRoster.h"

#include <algorithm>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/GmAgentDoll.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 STYLE_AGENT_DOLL = 0x7300, STYLE_PLACEHOLDER = 0x3300;
constexpr float DOLL_ASPECT = 1.5f;
constexpr GmAgentDollView PORTRAIT = {0, 0, 14};
constexpr GmAgentDollCamera PORTRAIT_CAMERA = {3, 1};

// What every roster shares: how many live and the agent they all show selected (0 with none).
struct PosseShared {
    // The last roster to go resets the selection, so the next one opened starts again from the
    // controlled character.
    u32 instances = 0;
    u32 selectedAgent = 0;
};
PosseShared s_shared;

bool IsAgentCode(u32 code) {
    return code >= GM_POSSE_ROSTER_CHILD_AGENT_FIRST && code < GM_POSSE_ROSTER_CHILD_AGENT_TERM;
}

FrameProc DollProc() {
    const FrameProc doll = GmProcs().dollProc;
    return doll ? doll : FrameDefProc;
}

void SetBackground(FrameId doll, u32 argb, bool immediate) {
    const GmAgentDollBackground background{argb, immediate ? 1u : 0u};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_BACKGROUND, (uintptr_t)&background, 0);
}

// The player's character: the agent of the mission's player id (0 when the world has none yet).
u32 PlayerAgent() {
    const GmUiProcs& procs = GmProcs();
    return procs.charPlayerGetAgent(procs.missionGetPlayerId());
}

class GmPosseRoster final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The first roster seeds the shared selection; later ones join the selection already
        // there.
        if (s_shared.instances == 0) {
            s_shared.selectedAgent = GmProcs().charGetControlledAgent();
            if (!s_shared.selectedAgent)
                LogMsg(2, "Posse roster: no controlled character to select");
        }
        ++s_shared.instances;
        // Must be set before the rebuild, which highlights the doll of this agent as it is added.
        // If that agent turns out to have no doll, the rebuild selects the player's character
        // instead.
        m_selectedAgent = s_shared.selectedAgent;
        GmPosseRosterRebuild();
        for (u32 msg : {UI_MSG_PARTY_OWN_PARTY, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,
                        UI_MSG_POSSE_SELECTION_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }

    void OnDestroy() {
        ASSERTMSG(s_shared.instances, "sm_instanceCount");
        if (--s_shared.instances == 0)
            s_shared.selectedAgent = 0;
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: OnNotify(*reinterpret_cast<const NotifyParams*>(wparam)); return 0;
            case FRAME_MSG_LAYOUT: Layout(*reinterpret_cast<const FrameMsgLayout*>(wparam)); return 0;
            case FRAME_MSG_MEASURE: {
                auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
                float size = 0, width = 0;
                // For 8 places in a width of 240 a doll is 30 wide, so the answer is 240 by 45.
                GmPosseRosterMeasureDolls(measure.maxWidth, (u32)Places().size(), &size, &width);
                measure.answer[0] = width;
                measure.answer[1] = DOLL_ASPECT * size;
                return 0;
            }
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        const uintptr_t* w = nullptr;
        switch (hdr.msgId) {
            case GM_POSSE_ROSTER_MSG_GET_SELECTION:
                ASSERTMSG(wparam, "selectedAgentId");
                *reinterpret_cast<u32*>(wparam) = m_selectedAgent;
                return 0;
            case GM_POSSE_ROSTER_MSG_SELECT:
                // An agent without a doll is refused, so a remembered hero that has since left the
                // party cannot become the selection.
                if (Doll((u32)wparam))
                    GmPosseRosterSetSelection((u32)wparam);
                else
                    LogMsg(2, "Posse roster: agent %u has no doll; not selected", (u32)wparam);
                return 0;
            case UI_MSG_PARTY_OWN_PARTY:
                GmPosseRosterRebuild();
                return 0;
            case UI_MSG_PARTY_HERO_ADDED:
                // The first word has to be 0, the party number the rebuild also reads its heroes
                // from; the second points to the hero's record. Heroes of other players are passed
                // over.
                if ((w = PtWords(hdr.msgId, wparam, lparam, 2)) && w[0] == 0 && w[1]) {
                    const auto& hero = *reinterpret_cast<const PartyClient::Hero*>(w[1]);
                    if (hero.ownerId == GmProcs().missionGetPlayerId()) {
                        GmPosseRosterAddDoll(hero.agentId);
                        GmPosseRosterFillEmpty();
                    }
                }
                return 0;
            case UI_MSG_PARTY_HERO_REMOVED:
                // Here the second word is the agent and the third its owner, not a record as in
                // the added message.
                if ((w = PtWords(hdr.msgId, wparam, lparam, 3)) && w[0] == 0 && w[2] == GmProcs().missionGetPlayerId())
                    RemoveDoll((u32)w[1]);
                return 0;
            case UI_MSG_POSSE_SELECTION_CHANGED:
                // The shared value was stored before the broadcast, so a roster that takes it over
                // finds no difference and sends no broadcast of its own. A roster that already
                // shows it returns at once.
                GmPosseRosterSetSelection(s_shared.selectedAgent);
                return 0;
            default: return 0;
        }
    }

private:
    FrameId Doll(u32 agent) const {
        // Keeps the child code inside the doll range: ids 1 to 0xffffff are accepted. Id 0 stands
        // for no agent, so asking for the doll of an empty selection gives 0.
        return agent && agent < GM_POSSE_ROSTER_CHILD_AGENT_TERM - GM_POSSE_ROSTER_CHILD_AGENT_FIRST
                   ? FrameGetChild(m_frameId, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent)
                   : 0;
    }

    // The places in child order: the agents' dolls, then the placeholders.
    std::vector<FrameId> Places() const {
        std::vector<FrameId> places;
        for (FrameId child = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, child)) {
            // Other child codes are skipped, so a child added for another purpose would take no
            // place in the row.
            const u32 code = FrameGetChildId(child);
            if (IsAgentCode(code) || code < GM_POSSE_ROSTER_PLACES)
                places.push_back(child);
        }
        return places;
    }

    u32 AgentDollCount() const {
        u32 count = 0;
        for (FrameId place : Places())
            count += IsAgentCode(FrameGetChildId(place));
        return count;
    }

    // Agent ids come from the server: 0, one past the doll codes and a second doll are refused.
    void GmPosseRosterAddDoll(u32 agent) {
        if (!agent || agent >= GM_POSSE_ROSTER_CHILD_AGENT_TERM - GM_POSSE_ROSTER_CHILD_AGENT_FIRST) {
            LogMsg(2, "Posse roster: agent %#x gets no doll", agent);
            return;
        }
        if (Doll(agent)) {
            LogMsg(2, "Posse roster: agent %u has a doll already", agent);
            return;
        }
        // This leaves the placeholders as they are; the callers run the fill step afterwards to
        // restore their number and order.
        const FrameId doll =
            FrameCreate(m_frameId, STYLE_AGENT_DOLL, GM_POSSE_ROSTER_CHILD_AGENT_FIRST + agent, DollProc(), 0, nullptr);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_AGENT, agent, 0);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_VIEW, (uintptr_t)&PORTRAIT, 0);
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAMERA, (uintptr_t)&PORTRAIT_CAMERA, 0);
        SetBackground(doll, GM_POSSE_ROSTER_COLOR_DOLL, true);
        // Lets a rebuilt doll regain its highlight without a selection change, so a rebuild that
        // keeps the selected agent does not notify the parent.
        if (agent == m_selectedAgent) {
            SetBackground(doll, GM_POSSE_ROSTER_COLOR_SELECTED, false);
            FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_SELECTED, 1, 0);
        }
        FrameInvalidateLayout(m_frameId);
    }

    void RemoveDoll(u32 agent) {
        const FrameId doll = Doll(agent);
        if (!doll) {
            LogMsg(2, "Posse roster: hero %u left without a doll; ignored", agent);
            return;
        }
        // The selection moves while the old doll still exists, so the highlight is taken off it in
        // the normal way, and the parent and the other rosters hear of the change before the frame
        // goes.
        if (agent == m_selectedAgent)
            GmPosseRosterSetSelection(PlayerAgent());
        FrameDestroy(doll);
        GmPosseRosterFillEmpty();
    }

    void GmPosseRosterRebuild() {
        std::vector<FrameId> dolls;
        // Placeholders survive the rebuild; the fill step at the end reuses them.
        for (FrameId place : Places())
            if (IsAgentCode(FrameGetChildId(place)))
                dolls.push_back(place);
        for (FrameId doll : dolls)
            FrameDestroy(doll);
        const u32 player = GmProcs().missionGetPlayerId();
        // Added before the heroes so that the character comes first in the row.
        GmPosseRosterAddDoll(PlayerAgent());
        for (u32 i = 0, n = PartyCliGetHeroCount(0); i < n; ++i) {
            const PartyClient::Hero* hero = PartyCliGetHero(0, i);
            if (!hero)
                LogMsg(2, "Posse roster: party hero %u of %u has no record", i, n);
            else if (hero->ownerId == player)
                GmPosseRosterAddDoll(hero->agentId);
        }
        // Checked once the new dolls are in place. It also covers an empty selection, for which no
        // doll is ever found.
        if (!Doll(m_selectedAgent))
            GmPosseRosterSetSelection(PlayerAgent());
        GmPosseRosterFillEmpty();
    }

    // Placeholders 0 to 7, as many as the agents leave free, after the agents' dolls.
    void GmPosseRosterFillEmpty() {
        const u32 dolls = AgentDollCount();
        // The comparison keeps the unsigned subtraction from wrapping. With 3 dolls 5 placeholders
        // are wanted, so codes 0 to 4 are kept or created and 5 to 7 destroyed; with 9 dolls none
        // is wanted.
        u32 wanted = dolls >= GM_POSSE_ROSTER_PLACES ? 0 : GM_POSSE_ROSTER_PLACES - dolls;
        for (u32 j = 0; j < GM_POSSE_ROSTER_PLACES; ++j) {
            FrameId place = FrameGetChild(m_frameId, j);
            if (!wanted) {
                if (place)
                    FrameDestroy(place);
                continue;
            }
            --wanted;
            if (!place) {
                place = FrameCreate(m_frameId, STYLE_PLACEHOLDER, j, DollProc(), 0, nullptr);
                FrameSendMessage(place, GM_AGENT_DOLL_MSG_SET_VIEW, (uintptr_t)&PORTRAIT, 0);
                SetBackground(place, GM_POSSE_ROSTER_COLOR_EMPTY, true);
            }
            // Done for kept placeholders too, since a doll added later would otherwise stand
            // behind them. Taking them in code order keeps their own order.
            FrameMoveSibling(place, 1, 0);
        }
        // The size can change as well as the layout, because more than eight dolls make more than
        // eight places.
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    void GmPosseRosterSetSelection(u32 agent) {
        // Besides saving work, this ends the round of broadcasts between rosters.
        if (agent == m_selectedAgent)
            return;
        const u32 previous = m_selectedAgent;
        m_selectedAgent = agent;
        // A first selection, coming from 0, is not reported to the parent. The member already
        // holds the new agent here, so a parent that asks for the selection while handling the
        // notice gets the new one.
        if (previous) {
            FrameNotifyParent(m_frameId, GM_POSSE_ROSTER_NOTIFY_SELECTION, agent, 0);
            if (const FrameId doll = Doll(previous)) {
                SetBackground(doll, GM_POSSE_ROSTER_COLOR_DOLL, false);
                FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_SELECTED, 0, 0);
            }
        }
        if (const FrameId doll = Doll(agent)) {
            SetBackground(doll, GM_POSSE_ROSTER_COLOR_SELECTED, false);
            FrameSendMessage(doll, GM_AGENT_DOLL_MSG_SET_SELECTED, 1, 0);
        }
        // Stored before the broadcast because the receivers read the shared value; the message
        // itself carries no agent.
        if (agent != s_shared.selectedAgent) {
            s_shared.selectedAgent = agent;
            FrameBroadcast(UI_MSG_POSSE_SELECTION_CHANGED, 0, 0);
        }
    }

    void OnNotify(const NotifyParams& n) {
        // Placeholders run the same frame procedure as the dolls, so their clicks and hovers are
        // dropped here.
        if (!IsAgentCode(n.childId))
            return;
        if (n.notifyId == GM_AGENT_DOLL_NOTIFY_CLICK) {
            // For a click the data is a pointer to the mouse message, while for a hover it is the
            // state itself, passed straight back to the doll.
            const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(n.data);
            if (mouse && mouse->button == 0)
                GmPosseRosterSetSelection(n.childId - GM_POSSE_ROSTER_CHILD_AGENT_FIRST);
        } else if (n.notifyId == GM_AGENT_DOLL_NOTIFY_HOVER) {
            FrameSendMessage(n.childFrameId, GM_AGENT_DOLL_MSG_SET_HOVERED, n.data, 0);
        }
    }

    // The places side by side from the left, touching, aligned to the top.
    void Layout(const FrameMsgLayout& layout) {
        const std::vector<FrameId> places = Places();
        float size = 0, width = 0;
        GmPosseRosterMeasureDolls(layout.frame.x1 - layout.frame.x0, (u32)places.size(), &size, &width);
        float x = layout.frame.x0;
        for (FrameId place : places) {
            // The y axis points up, so the rectangle starts at its lower edge. With the top at 100
            // and a size of 40, the doll reaches from 40 to 100.
            FrameSetRect(place, {x, layout.frame.y1 - DOLL_ASPECT * size}, {size, DOLL_ASPECT * size});
            x += size;
        }
    }

    u32 m_selectedAgent = 0;
};

}  // namespace

void GmPosseRosterMeasureDolls(float width, u32 places, float* dollSize, float* rosterWidth) {
    // Avoids a division by zero. Otherwise 8 places in a width of 400 would be 50 each, are capped
    // at 45 and make a roster 360 wide; a negative width counts as 0.
    if (!places) {
        *dollSize = *rosterWidth = 0;
        return;
    }
    *dollSize = std::min(GM_POSSE_ROSTER_DOLL_MAX, std::max(0.0f, width) / (float)places);
    *rosterWidth = (float)places * *dollSize;
}

i32 GmPosseRosterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<GmPosseRoster>(hdr, wparam, lparam);
}
