// The mission clock and the objectives the HUD shows: the clock started, set, paused, captioned
// and stopped by the server, read as the time left or gone; the objectives added, changed and
// removed by id, their progress moved on by the HUD. An objective message for an id the table
// cannot hold, or one that is not there, is logged and left.
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

using namespace MissionClient;

namespace {

constexpr u32 TEXT_UNITS = 122;
constexpr u32 CLOCK_FLAG_A = 0x1;
constexpr u32 CLOCK_FLAG_B = 0x2;
// Decides what Clock::time means: the start tick while set, the elapsed milliseconds while clear.
// OnClockStart sets it whatever flags the server sent, and OnClockPause clears it, so bit and time
// must change together.
constexpr u32 CLOCK_RUNNING = 0x4;

f32 AsFloat(u32 bits) {
    f32 value;
    // Copies the bits unchanged instead of converting the number: 0x3F800000 becomes 1.0.
    memcpy(&value, &bits, sizeof value);
    return value;
}

// A coded text field of the server: accepted, or empty.
std::u16string CodedField(CMsgReader& r) {
    char16_t text[TEXT_UNITS];
    r.Text(TEXT_UNITS, text, TEXT_UNITS);
    return text[0] ? std::u16string(TextAcceptServerCoded(text, TEXT_UNITS)) : std::u16string();
}

void ClockChanged() {
    // A clock must exist. The caption goes out as a pointer into it, good only until the caption
    // or the clock is replaced.
    const Clock& k = *Ctx()->clock;
    Broadcast(UI_MSG_CLOCK_CHANGED, {k.flags & CLOCK_FLAG_A ? 1u : 0u, k.flags & CLOCK_FLAG_B ? 1u : 0u,
                                     (uintptr_t)k.caption.c_str()});
}

u32 OnClockStart(const void* msg, void*) {  // 0x17f
    CMsgReader r(msg);
    const std::u16string caption = CodedField(r);
    const u32 flags = r.U32();
    const u32 elapsed = r.U32();
    const u32 limit = r.U32();
    Context* c = Ctx();
    if (c->clock) {
        // Dropped before the broadcast, so a listener that calls MissionCliGetClock already gets
        // 0.
        c->clock.reset();
        Broadcast(UI_MSG_CLOCK_STOPPED, {});
    }
    c = Ctx();
    // The start is set back by the time already gone. At tick 100000 with 30000 elapsed it is
    // 70000; with a limit of 60000, MissionCliGetClock at tick 110000 finds 40000 gone and answers
    // 20000.
    c->clock = std::make_unique<Clock>(Clock{limit, TimeGetMs() - elapsed, flags | CLOCK_RUNNING, caption});
    ClockChanged();
    return 1;
}

u32 OnClockSet(const void* msg, void*) {  // 0x17e
    CMsgReader r(msg);
    const u32 t = r.U32();
    Clock* k = Ctx()->clock.get();
    if (!k)
        return 1;
    if (k->flags & CLOCK_RUNNING) {
        // Elapsed t: the start it gives, kept only when later (the clock never goes back).
        const u32 start = TimeGetMs() - t;
        // The signed difference keeps the order right when the tick counter wraps. With a start of
        // 70000 at tick 110000, t = 35000 gives 75000, which is later and taken; t = 45000 gives
        // 65000 and is ignored.
        if ((i32)(start - k->time) <= 0)
            return 1;
        k->time = start;
    } else {
        if (k->time == t)
            return 1;
        k->time = t;
    }
    ClockChanged();
    return 1;
}

u32 OnClockPause(const void* msg, void*) {  // 0x180
    CMsgReader r(msg);
    const u32 t = r.U32();
    if (Clock* k = Ctx()->clock.get()) {
        k->flags &= ~CLOCK_RUNNING;
        // From here time holds the elapsed value, so readings stand still. Nothing is broadcast; a
        // window sees the pause when it next reads the clock.
        k->time = t;
    }
    return 1;
}

u32 OnClockCaption(const void* msg, void*) {  // 0x181
    CMsgReader r(msg);
    std::u16string caption = CodedField(r);
    const u32 flag = r.U32();
    Clock* k = Ctx()->clock.get();
    if (!k)
        return 1;
    // Only this bit follows the message; the running bit and the other flag keep their values.
    k->flags = flag ? k->flags | CLOCK_FLAG_A : k->flags & ~CLOCK_FLAG_A;
    k->caption = std::move(caption);
    ClockChanged();
    return 1;
}

u32 OnClockStop(const void*, void*) {  // 0x17d
    Context* c = Ctx();
    // Without a clock no stop is broadcast, so a repeated message stays silent.
    if (!c->clock)
        return 1;
    c->clock.reset();
    Broadcast(UI_MSG_CLOCK_STOPPED, {});
    return 1;
}

// ---- Objectives ----

Objective* FindObjective(u32 id) {
    return id < MISSION_OBJECTIVES ? Ctx()->objectives[id].get() : nullptr;
}

void ReadValues(CMsgReader& r, Objective* o) {
    // Only the low byte counts, and it is signed: 0xFF reads as -1.
    o->value = (i32)(i8)r.U32();
    o->rate = AsFloat(r.U32());
    o->progress = AsFloat(r.U32());
    o->x = r.U32();
    o->y = r.U32();
}

u32 OnObjectiveAdded(const void* msg, void*) {  // 0x19f
    CMsgReader r(msg);
    const u32 id = r.U32();
    // Both tests are needed. FindObjective also answers null for an id past the table, so without
    // the first one id 32 would look free and be written outside the array.
    if (id >= MISSION_OBJECTIVES || FindObjective(id)) {
        LogMsg(2, "Mission message 0x19f: objective %u is past the table or there already; ignored", id);
        return 1;
    }
    auto o = std::make_unique<Objective>();
    o->title = CodedField(r);
    o->text = CodedField(r);
    ReadValues(r, o.get());
    Context* c = Ctx();
    c->objectives[id] = std::move(o);
    c->objectiveOrder.push_back(id);
    Broadcast(UI_MSG_OBJECTIVE_ADDED, {id});
    return 1;
}

u32 OnObjectiveRemoved(const void* msg, void*) {  // 0x1a0
    CMsgReader r(msg);
    const u32 id = r.U32();
    if (!FindObjective(id)) {
        LogMsg(2, "Mission message 0x1a0: objective %u is not there; ignored", id);
        return 1;
    }
    // Sent while the objective is still in its slot, so listeners can read it a last time.
    Broadcast(UI_MSG_OBJECTIVE_REMOVED, {id});
    Context* c = Ctx();
    c->objectives[id].reset();
    // The id must leave the order along with its slot, or MissionCliAdvanceObjectives would
    // dereference null.
    std::erase(c->objectiveOrder, id);
    return 1;
}

u32 OnObjectiveUpdated(const void* msg, void*) {  // 0x1a1
    CMsgReader r(msg);
    const u32 id = r.U32();
    Objective* o = FindObjective(id);
    if (!o) {
        LogMsg(2, "Mission message 0x1a1: objective %u is not there; ignored", id);
        return 1;
    }
    // The server's progress replaces whatever MissionCliAdvanceObjectives had reached.
    ReadValues(r, o);
    Broadcast(UI_MSG_OBJECTIVE_CHANGED, {id});
    return 1;
}

u32 OnObjectiveTexts(const void* msg, void*) {  // 0x1a2
    CMsgReader r(msg);
    const u32 id = r.U32();
    Objective* o = FindObjective(id);
    if (!o) {
        LogMsg(2, "Mission message 0x1a2: objective %u is not there; ignored", id);
        return 1;
    }
    // Assigning the texts can invalidate the pointers an earlier MissionCliGetObjective handed
    // out; listeners should fetch them again on the broadcast.
    o->title = CodedField(r);
    o->text = CodedField(r);
    Broadcast(UI_MSG_OBJECTIVE_CHANGED, {id});
    return 1;
}

}  // namespace

namespace MissionClient {

const ProtoHandler CLOCK_HANDLERS[] = {
    {0x17d, OnClockStop},      {0x17e, OnClockSet},         {0x17f, OnClockStart},       {0x180, OnClockPause},
    {0x181, OnClockCaption},   {0x19f, OnObjectiveAdded},   {0x1a0, OnObjectiveRemoved}, {0x1a1, OnObjectiveUpdated},
    {0x1a2, OnObjectiveTexts},
};
const u32 CLOCK_HANDLER_COUNT = (u32)std::size(CLOCK_HANDLERS);

}  // namespace MissionClient

u32 MissionCliGetClock(u32* out) {
    const Clock* k = Ctx()->clock.get();
    if (!k) {
        *out = 0;
        return 0;
    }
    // The unsigned subtraction stays right across one wrap of the tick counter. Below, a limit of
    // 0 means none and gives the elapsed time; past a limit the answer stays at 0.
    const u32 elapsed = k->flags & CLOCK_RUNNING ? TimeGetMs() - k->time : k->time;
    *out = !k->limit ? elapsed : elapsed < k->limit ? k->limit - elapsed : 0;
    return 1;
}

u32 MissionCliGetObjective(u32 id, MissionObjective* out) {
    const Objective* o = FindObjective(id);
    if (!o) {
        *out = MissionObjective{};
        return 0;
    }
    *out = MissionObjective{id,   o->title.empty() ? nullptr : o->title.c_str(),
                            o->text.empty() ? nullptr : o->text.c_str(),
                            o->value, o->rate, o->progress, o->x, o->y};
    return 1;
}

void MissionCliAdvanceObjectives(f32 seconds) {
    Context* c = Ctx();
    for (u32 id : c->objectiveOrder) {
        Objective& o = *c->objectives[id];
        // A negative rate runs the progress down. The result is held within 0 and 1: 0.9 at 0.05
        // per second over 4 seconds would be 1.1 and is stored as 1.
        const f32 p = o.progress + o.rate * seconds;
        o.progress = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
    }
}
