// Each world's clock and timer queue: a binary min-heap of agents by target time (compared by
// signed difference, so that the clock may wrap) and, at equal times, by agent id.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgInternal.h"

namespace IAgent {

namespace {

constexpr u32 REPS_ERROR = 0xBFF;
constexpr u32 REPS_LIMIT = 0x1000;

bool Before(const CAgent* a, const CAgent* b) {
    const i32 d = (i32)(a->m_timerTarget - b->m_timerTarget);
    return d < 0 || (d == 0 && a->m_agentId < b->m_agentId);
}

void Put(World& world, u32 index, CAgent* agent) {
    world.heap[index] = agent;
    agent->m_heapIndex = index;
}

void SiftUp(World& world, u32 index) {
    CAgent* agent = world.heap[index];
    while (index) {
        const u32 parent = (index - 1) / 2;
        if (!Before(agent, world.heap[parent]))
            break;
        Put(world, index, world.heap[parent]);
        index = parent;
    }
    Put(world, index, agent);
}

void SiftDown(World& world, u32 index) {
    CAgent* agent = world.heap[index];
    const u32 count = (u32)world.heap.size();
    for (;;) {
        u32 child = 2 * index + 1;
        if (child >= count)
            break;
        if (child + 1 < count && Before(world.heap[child + 1], world.heap[child]))
            ++child;
        if (!Before(world.heap[child], agent))
            break;
        Put(world, index, world.heap[child]);
        index = child;
    }
    Put(world, index, agent);
}

}  // namespace

void TimerUnschedule(CAgent* agent) {
    World* world = agent->m_timerOwner;
    if (!world)
        return;
    const u32 index = agent->m_heapIndex;
    agent->m_timerOwner = nullptr;
    CAgent* last = world->heap.back();
    world->heap.pop_back();
    if (last == agent)
        return;
    Put(*world, index, last);
    if (index && Before(last, world->heap[(index - 1) / 2]))
        SiftUp(*world, index);
    else
        SiftDown(*world, index);
}

void TimerSchedule(World& world, CAgent* agent, u32 target) {
    i32 delay = (i32)(target - world.time);
    ASSERTMSG(delay >= 0, "(int)delay >= 0");
    // Past the limit of firings at one time, nothing may be scheduled for the same time again.
    if (world.errorRepsAtTime && !delay)
        target = world.time + 1;
    if (agent->m_timerOwner == &world) {
        agent->m_timerTarget = target;
        const u32 index = agent->m_heapIndex;
        if (index && Before(agent, world.heap[(index - 1) / 2]))
            SiftUp(world, index);
        else
            SiftDown(world, index);
        return;
    }
    TimerUnschedule(agent);
    agent->m_timerTarget = target;
    agent->m_timerOwner = &world;
    world.heap.push_back(agent);
    SiftUp(world, (u32)world.heap.size() - 1);
}

i32 TimerAdvance(Context* context, World& world, u32 elapsed) {
    ASSERTMSG(!world.advancing, "!m_advancing");
    world.advancing = true;
    u32 reps = 0;
    for (;;) {
        NotifyDeliver(context);
        if (world.heap.empty())
            break;
        CAgent* top = world.heap.front();
        const u32 delay = top->m_timerTarget - world.time;
        ASSERTMSG((i32)delay >= 0, "(int)(timer->GetTargetMs() - m_time) >= 0");
        if (delay) {
            if (elapsed < delay)
                break;
            world.time += delay;
            elapsed -= delay;
            reps = 0;
        }
        if (++reps > REPS_ERROR)
            world.errorRepsAtTime = true;
        if (reps >= REPS_LIMIT) {
            // More events at one millisecond than the queue takes: the rest wait a millisecond.
            if (reps == REPS_LIMIT)
                LogMsg(2, "Agent timers fired %u times at %u; the rest wait", reps, world.time);
            TimerSchedule(world, top, world.time + 1);
            continue;
        }
        TimerUnschedule(top);
        top->OnTimer();
    }
    world.time += elapsed;
    if (elapsed)
        world.errorRepsAtTime = false;
    NotifyDeliver(context);
    world.advancing = false;
    if (world.heap.empty())
        return -1;
    const u32 delay = world.heap.front()->m_timerTarget - world.time;
    return delay ? (i32)delay : 1;
}

void TimerReset(World& world, u32 time) {
    const u32 shift = time - world.time;
    for (CAgent* agent : world.heap)
        agent->m_timerTarget += shift;
    // The agents' own event times move with their timers, so that each event still finds its
    // time when it fires and positions are still taken from the time they were computed at.
    for (CAgent* agent : world.agents) {
        if (!agent)
            continue;
        agent->m_timeUpdate += shift;
        for (u32* t : {&agent->m_timeStopMovement, &agent->m_timeStopRotation, &agent->m_timeMapEvent,
                       &agent->m_timeObstacleEvent, &agent->m_timeRadiusEvent})
            if (*t)
                *t = NonZero(*t + shift);
    }
    world.time = time;
}

}  // namespace IAgent
