// Buffs: the lasting effects each agent keeps up as their source and those lying on it as their
// target, by buff id, as the server reports them; timed ones keep their duration and start for
// the UI's timers.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

BuffState* FindState(u32 agent) {
    return FindSorted(Ctx()->buffStates, agent);
}

// The state is made with the first buff and stays when its lists run empty, until
// RemoveAgentBuffs.
BuffState* MakeState(u32 agent) {
    return FindOrInsertSorted(Ctx()->buffStates, agent);
}

// Files the buff under the agent that keeps it up, with the target stored in the entry. The
// message names the target first, so the order of the reads matters.
u32 Recv3E(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 target = r.U32(), agent = r.U32(), skill = r.U32(), value = r.U32(), buffId = r.U32();
    if (!AgentOk(agent) || !AgentOk(target))
        return Drop(0x3e, "agent past the limit");
    BuffState* s = MakeState(agent);
    bool inserted = false;
    BuffSource* e = FindOrInsertSorted(s->sources, buffId, &inserted);
    // A repeated id keeps the first entry unchanged and is not announced.
    if (!inserted) {
        LogMsg(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", agent, skill);
        return 1;
    }
    *e = {skill, value, buffId, target};
    // Sent once the entry is filled, as the message carries a pointer into the list. A listener
    // should copy what it needs, since later inserts and removals can move the entries.
    Broadcast(UI_MSG_BUFF_SOURCE_ADD, {agent, (uintptr_t)e});
    return 1;
}

u32 Recv3F(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), buffId = r.U32();
    BuffState* s = FindState(agent);
    if (!s) {
        LogMsg(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", agent, buffId);
        return 1;
    }
    if (!EraseSorted(s->sources, buffId)) {
        LogMsg(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", agent, buffId);
        return 1;
    }
    Broadcast(UI_MSG_BUFF_SOURCE_REMOVE, {agent, buffId});
    return 1;
}

// Shared by the untimed and the timed message, which differ in what they fill in: Recv40 gives a
// source agent with zero duration and start, Recv41 gives source 0 with a duration and the present
// time.
void TargetAdd(u32 agent, const BuffTarget& entry) {
    BuffState* s = MakeState(agent);
    bool inserted = false;
    BuffTarget* e = FindOrInsertSorted(s->targets, entry.buffId, &inserted);
    if (!inserted) {
        LogMsg(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already", agent, entry.skill,
               entry.buffId);
        return;
    }
    *e = entry;
    Broadcast(UI_MSG_BUFF_TARGET_ADD, {agent, (uintptr_t)e});
}

u32 Recv40(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), source = r.U32(), skill = r.U32(), value = r.U32(), buffId = r.U32();
    if (!AgentOk(agent) || !AgentOk(source))
        return Drop(0x40, "agent past the limit");
    TargetAdd(agent, {skill, value, buffId, source, 0.0f, 0});
    return 1;
}

u32 Recv41(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32(), value = r.U32(), buffId = r.U32();
    const f32 duration = Float(r.U32());
    if (!AgentOk(agent))
        return Drop(0x41, "agent past the limit");
    // An infinite or NaN duration is refused before anything is stored, so the UI's timers never
    // receive one from here.
    if (!Finite(duration))
        return Drop(0x41, "duration is no number");
    TargetAdd(agent, {skill, value, buffId, 0, duration, TimeGetMs()});
    return 1;
}

// Restarts a timed buff that is already known; it never creates one. The new value is passed on in
// the broadcast only, and the stored entry keeps its old value.
u32 Recv42(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), value = r.U32(), buffId = r.U32();
    const f32 duration = Float(r.U32());
    if (!Finite(duration))
        return Drop(0x42, "duration is no number");
    BuffState* s = FindState(agent);
    if (!s) {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", agent, buffId);
        return 1;
    }
    BuffTarget* e = FindSorted(s->targets, buffId);
    if (!e) {
        LogMsg(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", agent, buffId);
        return 1;
    }
    // A source agent marks the entry as one added by Recv40, which has no running time to extend.
    if (e->sourceAgent)
        return Drop(0x42, "the buff is not timed");
    // The duration replaces the old one and counts from now; it is not added to what was left. An
    // entry started at 1000 ms and extended at 6000 ms gets start 6000 and the message's duration
    // as it stands.
    e->duration = duration;
    e->startTime = TimeGetMs();
    Broadcast(UI_MSG_BUFF_TARGET_EXTEND, {buffId, value, FloatWord(duration)});
    return 1;
}

u32 Recv43(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), buffId = r.U32();
    BuffState* s = FindState(agent);
    if (!s) {
        LogMsg(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", agent, buffId);
        return 1;
    }
    if (!EraseSorted(s->targets, buffId)) {
        LogMsg(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", agent, buffId);
        return 1;
    }
    // Carries the buff id alone, while the removal of a source names the agent too.
    BroadcastValue(UI_MSG_BUFF_TARGET_REMOVE, buffId);
    return 1;
}

}  // namespace

// Drops both lists without a broadcast. Entries about this agent in the states of other agents
// stay until their own removals arrive.
void RemoveAgentBuffs(u32 agent) {
    EraseSorted(Ctx()->buffStates, agent);
}

void AddBuffHandlers(HandlerList* list) {
    list->Add(0x3e, Recv3E);
    list->Add(0x3f, Recv3F);
    list->Add(0x40, Recv40);
    list->Add(0x41, Recv41);
    list->Add(0x42, Recv42);
    list->Add(0x43, Recv43);
}

}  // namespace CharClient

using namespace CharClient;

// Start with *index at 0 and call until false, which also answers an agent without buffs; *out is
// then left untouched. The entry is copied, so it outlives later messages, but a removal between
// calls shifts the positions and can skip an entry.
bool CharCliBuffSourceEnum(u32 agent, u32* index, CharCliBuffSource* out) {
    const BuffState* s = FindState(agent);
    if (!s || *index >= s->sources.size())
        return false;
    const BuffSource& e = s->sources[(*index)++];
    *out = {e.skill, e.value, e.buffId, e.targetAgent};
    return true;
}

bool CharCliBuffTargetEnum(u32 agent, u32* index, CharCliBuffTarget* out) {
    const BuffState* s = FindState(agent);
    if (!s || *index >= s->targets.size())
        return false;
    // Untimed buffs come out with duration and start time 0, timed ones with source agent 0.
    const BuffTarget& e = s->targets[(*index)++];
    *out = {e.skill, e.value, e.buffId, e.sourceAgent, e.duration, e.startTime};
    return true;
}
