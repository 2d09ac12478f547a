// Each world's clock and timer queue: a binary min-heap of agents and of other modules' timer
// links by target time (compared by signed difference, so that the clock may wrap) and, at
// equal times, agents by id before the links in the order they were scheduled.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgInternal.h"

namespace IAgent {

namespace {

constexpr u32 REPS_ERROR = 0xBFF;
constexpr u32 REPS_LIMIT = 0x1000;

bool Before(const TimerNode* a, const TimerNode* b) {
    const i32 d = (i32)(a->m_timerTarget - b->m_timerTarget);
    if (d)
        return d < 0;
    if (!a->m_link && !b->m_link)
        return static_cast<const CAgent*>(a)->m_agentId < static_cast<const CAgent*>(b)->m_agentId;
    if (!a->m_link || !b->m_link)
        return !a->m_link;
    return (i32)(a->m_linkSerial - b->m_linkSerial) < 0;
}

void Put(World& world, u32 index, TimerNode* node) {
    world.heap[index] = node;
    node->m_heapIndex = index;
}

void SiftUp(World& world, u32 index) {
    TimerNode* agent = world.heap[index];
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
    TimerNode* agent = world.heap[index];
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

// A link's record goes before its call, which may schedule the link again.
void FireLink(Context* context, TimerNode* node) {
    void* link = node->m_link;
    void (*proc)(void*) = node->m_linkProc;
    context->links.erase(link);
    delete node;
    proc(link);
}

}  // namespace

void TimerUnschedule(TimerNode* node) {
    World* world = node->m_timerOwner;
    if (!world)
        return;
    const u32 index = node->m_heapIndex;
    node->m_timerOwner = nullptr;
    TimerNode* last = world->heap.back();
    world->heap.pop_back();
    if (last == node)
        return;
    Put(*world, index, last);
    if (index && Before(last, world->heap[(index - 1) / 2]))
        SiftUp(*world, index);
    else
        SiftDown(*world, index);
}

void TimerSchedule(World& world, TimerNode* node, u32 target) {
    i32 delay = (i32)(target - world.time);
    ASSERTMSG(delay >= 0, "(int)delay >= 0");
    // Past the limit of firings at one time, nothing may be scheduled for the same time again.
    if (world.errorRepsAtTime && !delay)
        target = world.time + 1;
    if (node->m_timerOwner == &world) {
        node->m_timerTarget = target;
        const u32 index = node->m_heapIndex;
        if (index && Before(node, world.heap[(index - 1) / 2]))
            SiftUp(world, index);
        else
            SiftDown(world, index);
        return;
    }
    TimerUnschedule(node);
    node->m_timerTarget = target;
    node->m_timerOwner = &world;
    world.heap.push_back(node);
    SiftUp(world, (u32)world.heap.size() - 1);
}

void TimerFreeLinks(Context* context) {
    for (auto& [link, node] : context->links) {
        TimerUnschedule(node);
        delete node;
    }
    context->links.clear();
}

i32 TimerAdvance(Context* context, World& world, u32 elapsed) {
    ASSERTMSG(!world.advancing, "!m_advancing");
    world.advancing = true;
    u32 reps = 0;
    for (;;) {
        NotifyDeliver(context);
        if (world.heap.empty())
            break;
        TimerNode* top = world.heap.front();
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
        if (top->m_link)
            FireLink(context, top);
        else
            static_cast<CAgent*>(top)->OnTimer();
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
    for (TimerNode* node : world.heap)
        node->m_timerTarget += shift;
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

using namespace IAgent;

void AgentTimerSchedule(void* link, u32 due, void (*onTimer)(void* link)) {
    ASSERTMSG(link && onTimer, "link && onTimer");
    Context* c = ContextGet();
    World& world = c->world[WORLD_SYNC];
    TimerNode*& node = c->links[link];
    if (!node) {
        node = new TimerNode;
        node->m_link = link;
    }
    node->m_linkProc = onTimer;
    node->m_linkSerial = c->linkSerial++;
    // A time already passed falls due at the next advance.
    TimerSchedule(world, node, (i32)(due - world.time) < 0 ? world.time : due);
}

void AgentTimerCancel(void* link) {
    Context* c = ContextGet();
    auto it = c->links.find(link);
    if (it == c->links.end())
        return;
    TimerUnschedule(it->second);
    delete it->second;
    c->links.erase(it);
}
