// Tracking: each agent's short history of where it went, kept to pull the predicted copy back
// to where the server's copy says it should be, and to test the server's answers against the
// path of the agent that the player moves.
#include <cmath>

#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgInternal.h"

namespace IAgent {

namespace {

// Times are in milliseconds and are compared as signed differences, so a clock that wraps still
// orders correctly. This is how far a history time may lie from the asked time, either way, and
// still count.
constexpr i32 TOLERANCE_TIME = 250;
// The square of MATCH_RADIUS, compared with DistSq results to spare a square root; the two must
// change together.
constexpr f32 MATCH_RADIUS_SQ = 625.0f;
constexpr f32 MATCH_RADIUS = 25.0f;
constexpr f32 SERVER_FIT_RADIUS = 100.0f;
constexpr f32 LOCAL_FIT_DISTANCE = 300.0f;
constexpr u32 REFRESH_AGE = 3333;
// Less than REFRESH_AGE, so that an agent refreshed by TrackReconcile gets a new entry instead of
// being merged into its old one, as long as the two worlds' clocks are within 833 ms of each
// other.
constexpr u32 MERGE_AGE = 2500;
constexpr i32 PAGE_REUSE_AGE = 5001;

bool SameMotion(const HistoryEntry* e, const CAgent* a) {
    return e->velocity[0] == a->m_velocity[0] && e->velocity[1] == a->m_velocity[1] && e->maxSpeed == a->m_maxSpeed &&
           e->moveSpeed == a->m_moveSpeed && e->facing == a->m_facing;
}

bool IsMovingEntry(const HistoryEntry* e) {
    return e->velocity[0] != 0 || e->velocity[1] != 0;
}

// Must run before a page's entries are used again. The pages are shared by all agents, so both an
// older link in another page and an agent's newest pointer may lead into this one. Links inside
// the page need no cut, since its entries are dropped together.
void CutPage(Track& track, const HistoryPage* page) {
    auto inPage = [page](const HistoryEntry* e) {
        return e >= page->entries && e < page->entries + HISTORY_PAGE_ENTRIES;
    };
    for (HistoryPage* other : track.pages) {
        if (other == page)
            continue;
        for (u32 i = 0; i < other->used; ++i)
            if (other->entries[i].older && inPage(other->entries[i].older))
                other->entries[i].older = nullptr;
    }
    for (TrackState& state : track.states)
        if (state.history && inPage(state.history))
            state.history = nullptr;
}

// Returns a slot that the caller must fill. The last page is the one being filled and the first
// the least recently filled, so the age of the first page's last entry decides for the whole page:
// with now at 10000, a last entry at 4999 lets it be reused, one at 5000 makes a new page instead.
HistoryEntry* NewEntry(Track& track, u32 now) {
    HistoryPage* newest = track.pages.empty() ? nullptr : track.pages.back();
    if (newest && newest->used < HISTORY_PAGE_ENTRIES)
        return &newest->entries[newest->used++];
    HistoryPage* oldest = track.pages.empty() ? nullptr : track.pages.front();
    if (oldest && track.pages.size() > 1 && oldest->used &&
        (i32)(now - oldest->entries[oldest->used - 1].time) >= PAGE_REUSE_AGE) {
        CutPage(track, oldest);
        track.pages.erase(track.pages.begin());
        oldest->used = 0;
        track.pages.push_back(oldest);
    } else {
        track.pages.push_back(new HistoryPage);
    }
    HistoryPage* page = track.pages.back();
    return &page->entries[page->used++];
}

// Adds an entry only when the motion changed or the newest entry has aged; otherwise the old entry
// goes on describing the same course.
void Record(Context* c, TrackState& state, const CAgent* copy) {
    if (!AgentPointIsValid(copy->m_point))
        return;
    const u32 now = copy->Now();
    const AgentPoint p = copy->PositionAt(now);
    const bool moving = copy->IsMoving();
    // A moving copy's path ends where and when its present segment does; a standing one's ends
    // here and now.
    const AgentPoint endPoint = moving ? copy->m_segmentPoint : p;
    const u32 endTime = moving ? copy->m_timeStopMovement : now;
    HistoryEntry* newest = state.history;
    // The unsigned age also rejects a newest entry later than now: the difference wraps to a huge
    // number and a new entry is made.
    if (newest && (u32)(now - newest->time) <= MERGE_AGE && SamePoint(state.endPoint, endPoint) &&
        SameMotion(newest, copy)) {
        // For a standing agent the known path is stretched to now without spending an entry. A
        // moving agent's end time was fixed when its entry was made.
        if (!moving) {
            state.endPoint = endPoint;
            state.endTime = endTime;
        }
        return;
    }
    // NewEntry may reuse the page that holds this agent's own history and null state.history, so
    // the older link must be read after this call and never taken from newest.
    HistoryEntry* e = NewEntry(c->track, now);
    *e = HistoryEntry{now, state.history, p, {copy->m_velocity[0], copy->m_velocity[1]}, copy->m_maxSpeed,
                      copy->m_moveSpeed, copy->m_facing};
    state.history = e;
    state.endPoint = endPoint;
    state.endTime = endTime;
}

AgentPoint EntryPositionAt(const HistoryEntry* e, u32 t, const AgentPoint& later, u32 laterTime) {
    // At the very end of the entry the recorded point is returned, free of rounding and with its
    // own plane. A laterTime of 0 means the end time is not known.
    if (laterTime && t == laterTime && AgentPointIsValid(later))
        return later;
    const f32 dt = 0.001f * (f32)(i32)(t - e->time);
    return AgentPoint{e->point.x + e->velocity[0] * dt, e->point.y + e->velocity[1] * dt, e->point.plane, nullptr};
}

// The entry is null when the answer comes from beyond either end of the history. h is where the
// agent should be, and t is where it should be heading, invalid if it should stand.
struct Lookup {
    HistoryEntry* entry = nullptr;
    AgentPoint h{};
    AgentPoint t{};
};

// Where the history says the agent should be at time t.
Lookup HistoryLookup(TrackState& state, u32 t, const AgentPoint& p, const f32 v[2]) {
    // The caller must have checked that state.history is not null.
    Lookup answer;
    answer.t = AgentInvalidPoint();
    // The recorded path ended more than 250 ms before t, so the agent belongs at its end with
    // nowhere further to go.
    if ((i32)(t - state.endTime) > TOLERANCE_TIME) {
        answer.h = AgentPointIsValid(state.endPoint) ? state.endPoint : state.history->point;
        return answer;
    }
    AgentPoint later = state.endPoint;
    u32 laterTime = state.endTime;
    HistoryEntry* e = state.history;
    // Skips entries that begin more than 250 ms after t. If even the oldest does, its start is the
    // nearest thing known.
    while ((i32)(e->time - t) > TOLERANCE_TIME) {
        later = e->point;
        laterTime = e->time;
        if (!e->older) {
            answer.h = e->point;
            return answer;
        }
        e = e->older;
    }
    // Two answers compete. The fallback goes by time alone; a scored answer is a point of the path
    // within 25 units of p, and once there is one the fallback no longer replaces it.
    f32 best = MATCH_RADIUS_SQ;
    bool scored = false, have = false;
    const bool still = v[0] == 0 && v[1] == 0;
    for (bool first = true; e; first = false) {
        // The compare time: t clamped into [entry time, later time].
        u32 ct = t;
        if ((i32)(ct - e->time) < 0)
            ct = e->time;
        if (laterTime && (i32)(ct - laterTime) > 0)
            ct = laterTime;
        // The fallback moves to older entries while their compare time is not before t. With t at
        // 1000 and entries at 1100, 800 and 600, the first gives 1100, the second replaces it with
        // 1000, and the third, clamped to 800, is passed over.
        if (!scored && (first || NotBefore(ct, t))) {
            answer.entry = e;
            answer.h = AgentPointIsValid(later) ? EntryPositionAt(e, ct, later, laterTime) : e->point;
            answer.t = IsMovingEntry(e) ? later : AgentInvalidPoint();
            have = true;
        }
        if (!IsMovingEntry(e)) {
            const f32 d = DistSq(p, e->point);
            if (d <= best) {
                answer = Lookup{e, e->point, AgentInvalidPoint()};
                best = d;
                scored = have = true;
            }
        } else if (AgentPointIsValid(later)) {
            const f32 sx = later.x - e->point.x, sy = later.y - e->point.y;
            const f32 lenSq = sx * sx + sy * sy;
            f32 frac = 0;
            // A segment shorter than one unit keeps frac at 0, which avoids dividing by almost
            // nothing.
            if (lenSq >= 1.0f) {
                frac = ((p.x - e->point.x) * sx + (p.y - e->point.y) * sy) / lenSq;
                frac = std::fmin(std::fmax(frac, 0.0f), 1.0f);
            }
            const f32 span = (f32)(i32)(laterTime - e->time);
            // The nearest point on the segment is turned into a time and held within 250 ms of t.
            // For a segment from 1000 to 2000 with frac 0.75, nt is 1750; if t is 1400 it becomes
            // 1650, and the agent is matched there instead.
            u32 nt = e->time + (u32)(i32)std::nearbyint(frac * span);
            if ((i32)(nt - t) < -TOLERANCE_TIME)
                nt = t - TOLERANCE_TIME;
            if ((i32)(nt - t) > TOLERANCE_TIME)
                nt = t + TOLERANCE_TIME;
            // The clamp above can push nt out of this entry's span, where its velocity no longer
            // tells the position; such a candidate is dropped.
            if (NotBefore(nt, e->time) && (!laterTime || NotBefore(laterTime, nt))) {
                const AgentPoint cand = EntryPositionAt(e, nt, later, laterTime);
                const f32 d = DistSq(p, cand);
                if (d <= best) {
                    answer = Lookup{e, cand, later};
                    best = d;
                    scored = have = true;
                }
            }
        }
        // Entries older than this one end more than 250 ms before t. A standing agent also settles
        // for the first entry that yields a match.
        if ((i32)(t - e->time) > TOLERANCE_TIME || (still && scored))
            break;
        later = e->point;
        laterTime = e->time;
        e = e->older;
    }
    if (!have) {
        answer.h = state.history->point;
        return answer;
    }
    // What came before the matched entry is forgotten, so a later lookup cannot pull the agent
    // back to an earlier part of its path. The entries stay in their pages until those are reused.
    if (answer.entry)
        answer.entry->older = nullptr;
    return answer;
}

// Whether the server's copy S of a client-controlled agent fits the path recorded for it.
bool ServerFit(Context* c, TrackState& state, CAgent* s) {
    if ((s->IsMoving() && s->m_facing == 9) || !AgentPointIsValid(s->m_point))
        return true;
    const AgentPoint sp = s->m_point;
    // The walk goes from newest to oldest without stopping at a fit, so matched ends as the oldest
    // segment the server's point fits. That keeps the most path when the agent crossed the same
    // place twice.
    HistoryEntry* matched = nullptr;
    AgentPoint later = state.endPoint;
    for (HistoryEntry* e = state.history; e; e = e->older) {
        if (AgentPointIsValid(later)) {
            const AgentPoint a = e->point;
            bool near;
            // Equal ends would make the division below one by zero, so the segment is treated as a
            // point.
            if (SamePosition(a, later)) {
                near = std::sqrt(DistSq(sp, a)) < SERVER_FIT_RADIUS;
            } else {
                const f32 sx = later.x - a.x, sy = later.y - a.y;
                f32 frac = ((sp.x - a.x) * sx + (sp.y - a.y) * sy) / (sx * sx + sy * sy);
                frac = std::fmin(std::fmax(frac, 0.0f), 1.0f);
                const AgentPoint nearest =
                    frac >= 0.99f ? later : AgentPoint{a.x + frac * sx, a.y + frac * sy, a.plane, nullptr};
                // The straight distance is tested first, so the costlier path distance is measured
                // only for points already close.
                near = DistSq(sp, nearest) < SERVER_FIT_RADIUS * SERVER_FIT_RADIUS &&
                       MapPathDistance(c, sp, nearest, SERVER_FIT_RADIUS, 0) <= SERVER_FIT_RADIUS;
            }
            if (near)
                matched = e;
        }
        later = e->point;
    }
    if (matched) {
        matched->older = nullptr;
        return true;
    }
    // Off the path, the server's copy still passes if the predicted one is within 300 units, a
    // route joins them and the way to its first point is clear. Each copy is taken at its own
    // world's time.
    CAgent* pred = c->world[WORLD_ASYNC].Get(s->m_agentId);
    if (!pred || !AgentPointIsValid(pred->m_point))
        return false;
    const AgentPoint ss = s->PositionAt(s->Now());
    const AgentPoint pp = pred->PositionAt(pred->Now());
    if (std::sqrt(DistSq(ss, pp)) > LOCAL_FIT_DISTANCE)
        return false;
    AgentPoint route[4];
    const u32 n = MapRoute(c, ss, pp, LOCAL_FIT_DISTANCE, 4, route);
    if (!n)
        return false;
    return s->ClearWay(ss, route[0]);
}

}  // namespace

// Growing the vector moves the states, so no TrackState reference may be held across this call.
// The count also sizes the notification queues in NotifyRegister.
void TrackAdd(Context* c, u32 id) {
    Track& track = c->track;
    if (track.states.size() <= id)
        track.states.resize(id + 1);
    track.states[id] = TrackState{};
    track.states[id].endPoint = AgentInvalidPoint();
    ++track.agentCount;
}

void TrackRemove(Context* c, u32 id) {
    Track& track = c->track;
    if (id >= track.states.size())
        return;
    track.states[id] = TrackState{};
    if (track.controlledAgent == id)
        track.controlledAgent = 0;
    if (track.agentCount)
        --track.agentCount;
}

// The old history came from the server's copy, while from now on the predicted copy is recorded,
// so the two must not be joined. Marking an agent again keeps its history.
void TrackMark(Context* c, u32 id) {
    if (id >= c->track.states.size())
        return;
    TrackState& state = c->track.states[id];
    if (!state.clientControlled) {
        state.clientControlled = 1;
        state.history = nullptr;
        state.endPoint = AgentInvalidPoint();
        state.endTime = 0;
        c->track.controlledAgent = id;
    }
}

// Leaves controlledAgent as it is: TrackStep still compares against it after releasing every
// agent.
void TrackRelease(Context* c, u32 id) {
    if (id >= c->track.states.size())
        return;
    TrackState& state = c->track.states[id];
    if (state.clientControlled) {
        state.clientControlled = 0;
        state.history = nullptr;
        state.endPoint = AgentInvalidPoint();
        state.endTime = 0;
    }
}

// The recorded copy is the one that leads: the server's for ordinary agents, the predicted one for
// a client-controlled agent, whose server copy is only tested against that record.
void TrackStep(CAgent* agent) {
    Context* c = agent->m_context;
    const u32 id = agent->m_agentId;
    if (id >= c->track.states.size() || agent->IsDestroying())
        return;
    TrackState& state = c->track.states[id];
    if (!state.clientControlled) {
        if (agent->m_world == WORLD_SYNC)
            Record(c, state, agent);
        return;
    }
    if (agent->m_world == WORLD_ASYNC) {
        Record(c, state, agent);
        return;
    }
    if (c->track.resyncing || ServerFit(c, state, agent))
        return;
    LogMsg(2, "Agent %u: the server's position leaves the predicted path; every agent resynchronises", id);
    // The release empties the history first, so that the record below starts a new one from the
    // server's copy.
    TrackRelease(c, id);
    Record(c, state, agent);
    // Keeps a TrackStep reached from within the loop from starting a second resynchronisation.
    c->track.resyncing = true;
    World& world = c->world[WORLD_ASYNC];
    for (u32 other = 1; other < world.agents.size(); ++other) {
        CAgent* pred = world.agents[other];
        if (!pred || pred->IsDestroying())
            continue;
        TrackRelease(c, other);
        Resync(c, other, other != c->track.controlledAgent);
    }
    c->track.resyncing = false;
}

// Puts the predicted copy where the server's copy would be at the predicted clock's time, then
// resumes whatever movement or turn is still running then.
void Resync(Context* c, u32 id, bool withFacing) {
    CAgent* pred = c->world[WORLD_ASYNC].Get(id);
    CAgent* sync = c->world[WORLD_SYNC].Get(id);
    if (!pred || !sync || pred->IsDestroying() || sync->IsDestroying() || !pred->IsInWorld() ||
        !AgentPointIsValid(sync->m_point))
        return;
    const u32 ts = sync->Now(), tp = pred->Now();
    if (pred->IsMoving())
        pred->MoveStop();
    pred->Place(sync->PositionAt(tp));
    // With the server's clock at 1000 and its stop at 1800, a predicted time of 1500 resumes the
    // walk; at 1900 the walk is over and placing the agent was enough.
    if (sync->IsMoving() && NotBefore(tp, ts) && NotBefore(sync->m_timeStopMovement, tp) &&
        AgentPointIsValid(sync->m_targetPoint)) {
        pred->m_moveSpeed = sync->m_moveSpeed;
        pred->m_facing = sync->m_facing;
        pred->MoveTo(sync->m_targetPoint, sync->m_targetAgent, false, 0);
    }
    if (!withFacing)
        return;
    if (pred->IsMoving()) {
        // The parameter is copied into the notification before it is cleared, so the handler still
        // gets the old value.
        NotifyQueue(c, NOTIFY_ROTATION_ENDED, id, 0, pred->m_rotateParam);
        pred->m_rotateParam = 0;
        pred->BringUpToDate();
        pred->EndRotationSilently();
    }
    // A turn that stopped before tp is read at its stop time, so that the angle is not carried
    // past its end.
    const bool ended = sync->IsRotating() && (i32)(sync->m_timeStopRotation - tp) < 0;
    const f32 angle = sync->FacingAngleAt(ended ? sync->m_timeStopRotation : tp);
    pred->BringUpToDate();
    // The angle and the direction vector describe the same facing and have to be written together.
    pred->m_facingAngle = angle;
    pred->m_direction[0] = std::cos(angle);
    pred->m_direction[1] = std::sin(angle);
    if (sync->IsRotating() && NotBefore(tp, ts) && NotBefore(sync->m_timeStopRotation, tp))
        pred->RotateTo(sync->m_targetAngle, sync->m_rotationRate);
    pred->Reschedule();
}

// AgentUpdate calls this before it advances the predicted world, so agents are corrected at the
// time the last advance reached.
void TrackReconcile(Context* c) {
    Track& track = c->track;
    World& predicted = c->world[WORLD_ASYNC];
    const u32 tp = predicted.time;
    for (u32 id = 1; id < track.states.size(); ++id) {
        TrackState& state = track.states[id];
        if (!state.history || state.clientControlled)
            continue;
        CAgent* pred = predicted.Get(id);
        if (!pred || pred->IsDestroying() || !pred->IsInWorld())
            continue;
        const AgentPoint p = pred->PositionAt(tp);
        const Lookup look = HistoryLookup(state, tp, p, pred->m_velocity);
        const bool haveTarget = AgentPointIsValid(look.t);
        if (!InWorldDims(c, look.h.x, look.h.y))
            continue;  // no place the agent could be put
        // Beyond 25 units of walking distance the agent is moved outright to h and then sent on
        // its way.
        if (MapPathDistance(c, look.h, p, MATCH_RADIUS, 0) > MATCH_RADIUS) {
            pred->Place(look.h);
            if (haveTarget && look.entry && !SamePosition(look.t, look.h)) {
                pred->m_moveSpeed = look.entry->moveSpeed;
                pred->m_facing = look.entry->facing;
                pred->MoveTo(look.t, 0, false, 0);
            }
        } else if (haveTarget && look.entry && !SamePosition(look.t, p) && !SamePoint(look.t, pred->m_targetPoint)) {
            // Close enough: the position is left alone and only the course changes. The test
            // against the present target avoids giving the same move again every frame.
            pred->m_moveSpeed = look.entry->moveSpeed;
            pred->m_facing = look.entry->facing;
            pred->MoveTo(look.t, 0, false, 0);
        }
    }
    // Renewing ageing entries moves each agent's newest one to a recent page, before its old page
    // reaches the reuse age and is cut away.
    for (u32 id = 1; id < track.states.size(); ++id) {
        TrackState& state = track.states[id];
        if (!state.history || (i32)(tp - state.history->time) <= (i32)REFRESH_AGE)
            continue;
        const CAgent* copy = c->world[state.clientControlled ? WORLD_ASYNC : WORLD_SYNC].Get(id);
        if (copy && !copy->IsDestroying())
            Record(c, state, copy);
    }
    // Delivery may destroy agents, so it waits until both loops are done with their pointers.
    NotifyDeliver(c);
}

// Replaces each history with a single fresh entry from the copy that leads, and keeps the
// client-controlled marks. TimerReset does not shift entry times, so histories from before a clock
// change cannot be compared with times after it.
void TrackRestart(Context* c) {
    Track& track = c->track;
    for (u32 id = 1; id < track.states.size(); ++id) {
        TrackState& state = track.states[id];
        state.history = nullptr;
        state.endPoint = AgentInvalidPoint();
        state.endTime = 0;
        const CAgent* copy = c->world[state.clientControlled ? WORLD_ASYNC : WORLD_SYNC].Get(id);
        if (copy && !copy->IsDestroying() && copy->IsInWorld())
            Record(c, state, copy);
    }
}

// The pages own the entries and the states only point at them, so both are cleared together.
void TrackFree(Context* c) {
    for (HistoryPage* page : c->track.pages)
        delete page;
    c->track.pages.clear();
    c->track.states.clear();
}

}  // namespace IAgent
