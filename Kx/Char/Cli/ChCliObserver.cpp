// Observer mode: while the player watches a match, the server names an agent or a marker to
// follow, and every 5 seconds the teams of the match are told to the windows in the order of how
// much of each is near that point.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

constexpr u32 UPDATE_MS = 5000;
// Distances are compared squared, which saves the root: 1250 units are 1,562,500 here.
constexpr f32 NEAR_SQ = 1250.0f * 1250.0f;
constexpr f32 MIDDLE_SQ = 2000.0f * 2000.0f;
constexpr u32 COUNTED_FLAGS = 0x8 | 0x10 | 0x40;

bool ByToken(const ObserverTeam& a, const ObserverTeam& b) {
    return a.teamToken < b.teamToken;
}

// A binary search, so teams must be sorted by token. The pointer holds only until the next insert
// or sort.
ObserverTeam* FindTeam(std::vector<ObserverTeam>& teams, u32 token) {
    auto it = std::lower_bound(teams.begin(), teams.end(), ObserverTeam{0, token}, ByToken);
    return it != teams.end() && it->teamToken == token ? &*it : nullptr;
}

u32 ManualTarget() {
    return Procs().avSelectGetManual ? Procs().avSelectGetManual() : 0;
}

u32 RecvAB(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), flag = r.U32();
    if (!AgentOk(agent))
        return Drop(0xab, "agent past the limit");
    Observer& o = Ctx()->observer;
    // Setting one target clears the other; Update tries the agent first, so a leftover agent would
    // hide a marker.
    o.followAgent = agent;
    o.followMarker = 0;
    if (Procs().avObserveAgent)
        Procs().avObserveAgent(agent);
    o.Update();
    if (flag && Procs().avSelectSetManual)
        Procs().avSelectSetManual(agent);
    return 1;
}

u32 RecvAC(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 marker = r.U32();
    Observer& o = Ctx()->observer;
    o.followAgent = 0;
    o.followMarker = marker;
    if (Procs().avObserveMarker)
        Procs().avObserveMarker(marker);
    o.Update();
    if (Procs().avSelectSetManual)
        Procs().avSelectSetManual(0);
    return 1;
}

}  // namespace

// Collects the teams, scores them around the followed point, broadcasts them and sets the next
// timer. Without a valid target it stops the timer instead, until a new 0xab or 0xac calls it
// again.
void Observer::Update() {
    Context* c = Ctx();
    for (const Player& p : c->players) {
        if (!p.agent || !AgentValidate(p.agent))
            continue;
        const u32 token = AgentGetTeamToken(p.agent);
        // Inserted in token order, as FindTeam needs. Teams stay until Reset, even when their
        // players are gone.
        if (token && !FindTeam(teams, token))
            teams.insert(std::upper_bound(teams.begin(), teams.end(), ObserverTeam{0, token}, ByToken),
                         ObserverTeam{0, token});
    }
    f32 focus[2];
    CharCliMarkerInfo marker;
    if (followAgent && AgentValidate(followAgent)) {
        AgentGetPosition(&focus[0], &focus[1], followAgent);
    } else if (followMarker && CharCliGetMarker(followMarker, &marker)) {
        focus[0] = marker.location.x;
        focus[1] = marker.location.y;
    } else {
        timerBits &= ~TIMER_UPDATE;
        Unlink();
        return;
    }
    for (ObserverTeam& t : teams)
        t.score = 0;
    const u32 manual = ManualTarget();
    for (const CCharClient* ch : c->chars) {
        if (!((ch->m_flags & COUNTED_FLAGS) || ch->IsPlayer()) || !AgentValidate(ch->m_agent))
            continue;
        ObserverTeam* team = FindTeam(teams, AgentGetTeamToken(ch->m_agent));
        if (!team)
            continue;
        f32 x, y;
        AgentGetPosition(&x, &y, ch->m_agent);
        const f32 d2 = (x - focus[0]) * (x - focus[0]) + (y - focus[1]) * (y - focus[1]);
        // The followed or manually selected agent outweighs a crowd. With it, one at 1000 units,
        // one at 1500 and one at 3000, a team scores 100 + 1 + 0.5 + 0.25 = 101.75.
        if (ch->m_agent == followAgent || (manual && ch->m_agent == manual))
            team->score += 100;
        else
            team->score += d2 <= NEAR_SQ ? 1.0f : d2 <= MIDDLE_SQ ? 0.5f : 0.25f;
    }
    // Stable, so teams with equal scores keep their token order and do not trade places between
    // updates.
    std::stable_sort(teams.begin(), teams.end(), [](const ObserverTeam& a, const ObserverTeam& b) {
        return a.score > b.score;
    });
    std::vector<u32> tokens;
    for (const ObserverTeam& t : teams)
        tokens.push_back(t.teamToken);
    // The windows get a pointer into a local vector, valid only during the broadcast.
    Broadcast(UI_MSG_OBSERVER_TEAMS, {tokens.size(), (uintptr_t)tokens.data()});
    // Back to token order, or the searches of the next Update would miss teams.
    std::sort(teams.begin(), teams.end(), ByToken);
    timerBits |= TIMER_UPDATE;
    timeUpdate = ClockNow() + UPDATE_MS;
    Link(timeUpdate);
}

void Observer::OnTimer() {
    const u32 now = ClockNow();
    // The signed difference survives the wrap of the millisecond clock: due at 0xFFFFFF00 and now
    // 0x10 gives 272, so it is due.
    if ((timerBits & TIMER_UPDATE) && (i32)(now - timeUpdate) >= 0) {
        // Cleared first, as Update sets it again only if there is still something to follow.
        timerBits &= ~TIMER_UPDATE;
        Update();
    }
    if (!timerBits)
        Unlink();
    else if (!IsLinked())
        Link(timeUpdate);
    ASSERTMSG(!IsLinked() || (i32)(GetTargetMs() - now) >= 0, "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

void Observer::Reset() {
    teams.clear();
    timerBits = 0;
    Unlink();
    followAgent = followMarker = 0;
}

void AddObserverHandlers(HandlerList* list) {
    list->Add(0xab, RecvAB);
    list->Add(0xac, RecvAC);
}

}  // namespace CharClient
