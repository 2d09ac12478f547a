/*
 * Hands the game connection a procedure that appends each connection pointer it receives to one
 * process-wide list, emptied on install.
 */
#include "Tests/Support/AgRecorder.h"

#include "Kx/Net/Cli/GcAgent.h"

namespace TestSupport {

namespace {

void Record(CMsgConn* conn) {
    AgRecorderCalls().push_back(conn);
}

}  // namespace

void AgRecorderInstall() {
    AgRecorderCalls().clear();
    GcSetAgentConnectionProc(Record);
}

std::vector<CMsgConn*>& AgRecorderCalls() {
    static std::vector<CMsgConn*> s_calls;
    return s_calls;
}

}  // namespace TestSupport
