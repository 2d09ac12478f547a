#include "Tests/Support/AgRecorder.h"

#include "Kx/Net/Cli/GcAgent.h"

namespace TestSupport {

std::vector<CMsgConn*>& AgRecorderCalls() {
    static std::vector<CMsgConn*> s_calls;
    return s_calls;
}

}  // namespace TestSupport

void AgSetGameConnection(CMsgConn* conn) {
    TestSupport::AgRecorderCalls().push_back(conn);
}
