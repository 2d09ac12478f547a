// An agent definition that records every notification the engine delivers to its agents, for
// tests until the client modules register their own.
#pragma once

#include <functional>
#include <vector>

#include "Engine/Agent/Agent.h"

namespace TestSupport {

// Registers the recorder as definition agentDef of the calling thread's engine and clears what
// it recorded.
void AgentDefRecorderInstall(u32 agentDef);
// Every notification since, in order of delivery.
std::vector<AgentNotify>& AgentDefRecorderCalls();
// Called after each notification is recorded (null: nothing); tests react to deliveries here.
void AgentDefRecorderOnNotify(std::function<void(const AgentNotify&)> hook);
// The recorded notifications of one kind.
std::vector<AgentNotify> AgentDefRecorderOfKind(u32 code);

}  // namespace TestSupport
