// The status words of character agents and the removal of an agent from the feature states.
#include <algorithm>
#include <cstring>

#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// 0xef and 0xf0: the agent's status word, kept for an object made later and handed to its
// object now.
u32 RecvStatus(const void* msg, void*) {
    u32 id;
    memcpy(&id, msg, 4);
    CMsgReader r(msg);
    const u32 agent = r.U32(), status = r.U32();
    if (!AgentOk(agent))
        return Drop(id, "agent past the limit");
    Context* c = Ctx();
    if (agent >= c->agentPools.size())
        c->agentPools.resize(agent + 1);
    AgentPools& pools = c->agentPools[agent];
    pools.status = status;
    if (status & CHAR_STATUS_DEAD) {
        const u32 now = ClockNow();
        for (CharPool& p : pools.pool) {
            p.SetFraction(now, 0.0f);
            p.SetRate(now, 0.0f);
        }
    }
    Show(id == 0xef ? ViewProcs().charSetStatus : ViewProcs().charChangeStatus, agent, status);
    if (CCharClient* ch = FindChar(agent))
        ch->SetStatus(status);
    return 1;
}

u32 RecvF7(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    RemoveAgentAttribs(agent);
    RemoveAgentBuffs(agent);
    RemoveAgentSkills(agent);
    RemoveAgentHeroes(agent);
    std::vector<Context::KeyValue>& kv = Ctx()->keyValues;
    auto it = std::find_if(kv.begin(), kv.end(), [agent](const Context::KeyValue& e) { return e.key == agent; });
    if (it != kv.end())
        kv.erase(it);
    return 1;
}

}  // namespace

void AddCharHandlers(HandlerList* list) {
    list->Add(0xef, RecvStatus);
    list->Add(0xf0, RecvStatus);
    list->Add(0xf7, RecvF7);
}

}  // namespace CharClient
