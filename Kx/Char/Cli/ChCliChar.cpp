// The client objects of character agents: made by the agent engine's factory of the character
// definition, told of their agent's life and moves by its notifications, they keep the status
// word and the typed values of the object and track which character the player controls; the
// timer link their checks ride on.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace CharClient {

namespace {

constexpr u32 CONTROL_BIT_CONTROL = 0x1;
constexpr u32 CONTROL_BIT_RESET = 0x2;

// Keeps at most one character flagged as controlled: the former one loses its flag, its timer bits
// and its timer before the new one takes over. Naming the same character again leaves its timer
// running. A different team token is logged but does not prevent control.
void MakeControlled(Context* c, CCharClient* ch) {
    const u32 token = AgentGetTeamToken(ch->m_agent);
    if (token != c->playerTeamToken)
        LogMsg(2, "CharCli: controlled agent %u has team token %#x, the player's is %#x", ch->m_agent, token,
               c->playerTeamToken);
    if (CCharClient* old = c->playerControlledChar; old && old != ch) {
        old->m_flags &= ~CCharClient::FLAG_CONTROLLED;
        old->m_timerBits = 0;
        old->Unlink();
    }
    ch->m_flags |= CCharClient::FLAG_CONTROLLED;
    c->playerControlledChar = ch;
}

void OnCreate(Context* c, CCharClient* ch) {
    if (AgentValidate(ch->m_agent))
        AgentGetDirection(&ch->m_moveDir[0], &ch->m_moveDir[1], ch->m_agent);
    // controlledPlayerId outlives the object, so a player character that is removed and made again
    // regains control without a new control event. Player ids are offsets from
    // CHAR_CLASS_PLAYER_BASE: base + 7 is player 7, and 0 means none is set.
    if (ch->IsPlayer() && c->controlledPlayerId && ch->m_charId - CHAR_CLASS_PLAYER_BASE == c->controlledPlayerId)
        MakeControlled(c, ch);
    if (ch->IsPlayer())
        Show(ViewProcs().charCreatePlayer, ch->m_agent, ch->m_charId, ch->m_charId - CHAR_CLASS_PLAYER_BASE);
    else
        Show(ViewProcs().charCreate, ch->m_agent, ch->m_charId);
}

// Frees the object, so the order counts: the controlled pointer is cleared and the views are told
// while ch still exists, then it leaves the list and is deleted.
void OnRemove(Context* c, CCharClient* ch) {
    if (c->playerControlledChar == ch) {
        c->playerControlledChar = nullptr;
        c->lastSentLocation = CharCliLocationNone();
    }
    // A player of another side leaves no record behind.
    if (ch->IsPlayer() && AgentGetTeamToken(ch->m_agent) != c->playerTeamToken)
        Show(ViewProcs().charDataReset, ch->m_agent);
    Show(ViewProcs().charDestroy, ch->m_agent);
    auto it = std::find(c->chars.begin(), c->chars.end(), ch);
    if (it != c->chars.end())
        c->chars.erase(it);
    delete ch;
}

// Changes the state first and broadcasts afterwards, so listeners already find the new controlled
// character. With both bits set, the reset is announced before the control. The focus is set again
// on every event, even one with neither bit or a refused one, as long as some character is
// controlled.
void OnControl(Context* c, CCharClient* ch, u32 bits) {
    if (bits & CONTROL_BIT_RESET)
        c->lastSentLocation = CharCliLocationNone();
    bool controlled = false;
    if (bits & CONTROL_BIT_CONTROL) {
        if (!ch->IsPlayer()) {
            LogMsg(2, "CharCli: control of agent %u refused: character %#x is no player", ch->m_agent, ch->m_charId);
        } else {
            MakeControlled(c, ch);
            c->controlledPlayerId = ch->m_charId - CHAR_CLASS_PLAYER_BASE;
            controlled = true;
        }
    }
    if (bits & CONTROL_BIT_RESET)
        BroadcastValue(UI_MSG_CHAR_RESET, 0);
    if (controlled)
        BroadcastValue(UI_MSG_CHAR_CONTROLLED, c->controlledPlayerId);
    // Finally the views take the controlled character as the agent they follow.
    if (c->playerControlledChar && Procs().avSetFocusAgent)
        Procs().avSetFocusAgent(c->playerControlledChar->m_agent);
}

void Notify(const AgentNotify* notify) {
    // The object Factory stored in defObject comes back here with each notification.
    CCharClient* ch = (CCharClient*)notify->defObject;
    ASSERTMSG(ch, "targetChar");
    ASSERTMSG(notify->code == NOTIFY_CREATE || notify->targetAgent == ch->m_agent,
              "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent)");
    Context* c = Ctx();
    switch (notify->code) {
        case NOTIFY_CREATE: OnCreate(c, ch); break;
        // After this call ch is gone, so nothing behind the switch may use it.
        case NOTIFY_REMOVE: OnRemove(c, ch); break;
        case NOTIFY_EVENT: OnControl(c, ch, notify->value); break;
        case NOTIFY_MOVE_ENDED: ch->OnMoveEnded(); break;
        case NOTIFY_ARRIVED: ch->OnArrived(notify->value); break;
        default: break;
    }
}

void Factory(u32 agentId, u32 charId, u32, AgentClassInfo* info) {
    Context* c = Ctx();
    CCharClient* ch = new CCharClient(agentId, charId);
    // A status the pool received before this object existed is taken over here; an agent beyond
    // the pools keeps the default.
    if (agentId < c->agentPools.size())
        ch->m_status = c->agentPools[agentId].status;
    // The list owns the object from here on; OnRemove or FreeChars deletes it.
    c->chars.push_back(ch);
    info->handler = Notify;
    info->defObject = ch;
}

}  // namespace

void TimerLink::Link(u32 targetMs) {
    const CharCliProcs& procs = Procs();
    m_target = targetMs;
    if (!procs.timerSchedule)
        return;
    // Passes this as a TimerLink pointer, the type Fire casts back to, so the round trip also
    // holds for classes derived from it. Without a scheduler only the target time is kept and the
    // link stays unlinked.
    procs.timerSchedule(this, targetMs, Fire);
    m_linked = true;
}

void TimerLink::Unlink() {
    if (!m_linked)
        return;
    m_linked = false;
    if (Procs().timerCancel)
        Procs().timerCancel(this);
}

void TimerLink::Fire(void* link) {
    TimerLink* self = (TimerLink*)link;
    // Cleared before OnTimer, which may link again; clearing it afterwards would erase the mark of
    // the new link, and Unlink would then not cancel it.
    self->m_linked = false;
    self->OnTimer();
}

// Answers 0 when the host supplies no clock, so callers cannot tell that from a real time of 0.
u32 ClockNow() {
    return Procs().clockNow ? Procs().clockNow() : 0;
}

CCharClient::CCharClient(u32 agent, u32 charId) : m_agent(agent), m_charId(charId) {
    EmptyPath();
}

void CCharClient::Stop() {
    if (AgentValidate(m_agent))
        AgentReleaseControl(m_agent);
    EmptyPath();
    m_lastStopTime = ClockNow();
    ArmVelocityCheck();
    if (m_flags & FLAG_CONTROLLED)
        BroadcastValue(UI_MSG_CHAR_STOPPED, 0);
}

void CCharClient::SetStatus(u32 status) {
    const bool valid = AgentValidate(m_agent);
    // The XOR picks out a bit that changes, so receiving the same status twice counts neither as a
    // death nor as a revival.
    const bool dies = ((m_status ^ status) & CHAR_STATUS_DEAD) && (status & CHAR_STATUS_DEAD);
    const bool revives = ((m_status ^ status) & CHAR_STATUS_DEAD) && !(status & CHAR_STATUS_DEAD);
    if (dies && valid) {
        AgentMoveStop(m_agent, 0);
        Turn(0);  // ends a rotation while the old status still lets it
    }
    if ((status & STATUS_IMMOBILE) && !(m_status & STATUS_IMMOBILE) && valid)
        AgentMoveStop(m_agent, 0);
    // Stored after the stops above, which compare against the old status, and before the direction
    // check is armed for a revived character.
    m_status = status;
    if (revives)
        ArmDirectionCheck();
}

void CCharClient::SetTypedValue(u32 type, u32 value) {
    switch (type) {
        case 4:
        case 50:
            if (value && AgentValidate(value)) {
                AgentPoint p;
                AgentGetLocation(&p, value);
                m_followLocation = {p.x, p.y, p.plane, 0};
                // A clock reading of 0 is stored as 1, so the time is nonzero once a location has
                // been recorded.
                m_followTime = ClockNow() ? ClockNow() : 1;
            }
            // Cleared even when the value names no valid agent; the last recorded location and
            // time then stay.
            m_floatValue = 0;
            break;
        case 60: m_floatValue = 0; break;
        case 8:
            if (value) {
                Turn(0);
                m_flags |= FLAG_LOCKED;
            } else {
                m_flags &= ~FLAG_LOCKED;
                ArmDirectionCheck();
            }
            break;
        case 13: m_typedValue13 = value; break;
        default: break;
    }
}

// Sets the same field that types 4, 50 and 60 clear in SetTypedValue, so one of those arriving
// later wipes the number given here. Other types are ignored.
void CCharClient::SetTypedFloat(u32 type, f32 value) {
    if (type == 5 || type == 51 || type == 61)
        m_floatValue = value;
}

void RegisterCharDef() {
    AgentDefRegister(KX_AGENTDEF_CHAR, Factory);
}

// A linear search by agent; null when the agent has no character object.
CCharClient* FindChar(u32 agent) {
    for (CCharClient* ch : Ctx()->chars)
        if (ch->m_agent == agent)
            return ch;
    return nullptr;
}

// Ends control but keeps the object in the list. controlledPlayerId is left alone, so OnCreate can
// still give control to a new object of that player.
void ReleaseControlled(Context* c) {
    if (CCharClient* ch = c->playerControlledChar) {
        ch->m_flags &= ~CCharClient::FLAG_CONTROLLED;
        ch->m_timerBits = 0;
        ch->Unlink();
    }
    c->playerControlledChar = nullptr;
}

// Deletes the objects without the view calls OnRemove makes, then clears the list and the
// controlled pointer so that neither refers to freed objects.
void FreeChars(Context* c) {
    for (CCharClient* ch : c->chars)
        delete ch;
    c->chars.clear();
    c->playerControlledChar = nullptr;
}

}  // namespace CharClient

using namespace CharClient;

// Can be asked before a context exists and then answers 0, as it does when nobody is controlled.
u32 CharCliGetControlledAgent() {
    Context* c = Ctx();
    return c && c->playerControlledChar ? c->playerControlledChar->m_agent : 0;
}

// 0 stands both for an agent without a character object and for a status with no bits set.
u32 CharCliCharGetStatus(u32 agent) {
    const CCharClient* ch = FindChar(agent);
    return ch ? ch->m_status : 0;
}

void CharCliControlledStop() {
    if (CCharClient* ch = Ctx()->playerControlledChar)
        ch->Stop();
}
