// The per-frame step and the clock-rate rule that keeps the predicted clock from running away
// from the server's: full rate while the server's time syncs arrive, slowing from 1,250 ms of
// silence and stopped from 3,250 ms, a thirty-second faster or slower while the two clocks drift.
#include "Base/Rtl/Log.h"
#include "Engine/Agent/AgInternal.h"
#include "Net/Msg/MsgConn.h"

namespace IAgent {

namespace {

constexpr u32 RATE_DENOM = 32;
constexpr u32 SLOW_FROM_MS = 1250;
constexpr u32 STOP_FROM_MS = 3250;
constexpr u32 MSG_CLOCK_STALLED = 0x0B;
constexpr u32 MSG_CLOCK_RESUMED = 0x0C;

void Send(Context* c, u32 id) {
    if (!c->track.conn)
        return;
    if (!MsgConnCanSend(c->track.conn, id)) {
        LogMsg(2, "Agent clock message 0x%02X not sent: the connection does not take it", id);
        return;
    }
    const uintptr_t slots[] = {id};
    MsgConnSendFields(c->track.conn, slots, 1);
}

}  // namespace

u32 ClockScale(Context* c, u32 elapsed) {
    Track& t = c->track;
    t.timeSinceSync = t.timeSinceSync + elapsed < t.timeSinceSync ? 0xFFFFFFFFu : t.timeSinceSync + elapsed;
    const u32 since = t.timeSinceSync;
    u32 rate;
    if (since >= STOP_FROM_MS)
        rate = 0;
    else if (since < SLOW_FROM_MS)
        rate = c->syncOffset > 250 ? RATE_DENOM + 1 : (c->syncOffset < -50 ? RATE_DENOM - 1 : RATE_DENOM);
    else
        rate = RATE_DENOM - (RATE_DENOM * since - 40000) / 2000;
    const u64 scaled = (u64)rate * elapsed + t.remainder;
    t.remainder = (u32)(scaled & (RATE_DENOM - 1));
    if (since >= SLOW_FROM_MS && t.prevTimeSinceSync < SLOW_FROM_MS)
        Send(c, MSG_CLOCK_STALLED);
    else if (since < SLOW_FROM_MS && t.prevTimeSinceSync >= SLOW_FROM_MS)
        Send(c, MSG_CLOCK_RESUMED);
    t.prevTimeSinceSync = since;
    return (u32)(scaled >> 5);
}

}  // namespace IAgent

using namespace IAgent;

i32 AgentUpdate(u32 elapsedMs) {
    Context* c = ContextGet();
    if ((i32)elapsedMs < 0) {
        LogMsg(2, "Agent update by %u ms taken as 0", elapsedMs);
        elapsedMs = 0;
    }
    const u32 scaled = ClockScale(c, elapsedMs);
    TrackReconcile(c);
    World& predicted = c->world[WORLD_ASYNC];
    if (!predicted.advancing)
        TimerAdvance(c, predicted, scaled);
    return -1;
}
