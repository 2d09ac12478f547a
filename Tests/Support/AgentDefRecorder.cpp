/*
 * Registers an agent definition whose factory gives its agents one shared handler; that handler
 * copies each notification into a process-wide list, then runs the test's hook if one is set.
 */
#include "Tests/Support/AgentDefRecorder.h"

namespace TestSupport {

namespace {

std::function<void(const AgentNotify&)>& Hook() {
    static std::function<void(const AgentNotify&)> s_hook;
    return s_hook;
}

// Each agent's definition object is the address of one of these, so that a test can tell them.
u32 s_objects[8];

// The copy is stored first, so a hook that reads the list already finds the notification that
// triggered it.
void Record(const AgentNotify* notify) {
    AgentDefRecorderCalls().push_back(*notify);
    if (Hook())
        Hook()(*notify);
}

void Factory(u32, u32, u32, AgentClassInfo* info) {
    info->handler = Record;
    info->defObject = &s_objects[0];
}

}  // namespace

void AgentDefRecorderInstall(u32 agentDef) {
    AgentDefRecorderCalls().clear();
    // A hook left by an earlier test would otherwise run on this one's notifications.
    Hook() = nullptr;
    AgentDefRegister(agentDef, Factory);
}

std::vector<AgentNotify>& AgentDefRecorderCalls() {
    static std::vector<AgentNotify> s_calls;
    return s_calls;
}

void AgentDefRecorderOnNotify(std::function<void(const AgentNotify&)> hook) {
    Hook() = std::move(hook);
}

std::vector<AgentNotify> AgentDefRecorderOfKind(u32 code) {
    std::vector<AgentNotify> out;
    for (const AgentNotify& n : AgentDefRecorderCalls())
        if (n.code == code)
            out.push_back(n);
    return out;
}

}  // namespace TestSupport
