// Records what the game connection tells the agent module, through the agent procedure the
// program otherwise fills with the agent module's.
#pragma once

#include <vector>

struct CMsgConn;

namespace TestSupport {

// Gives the recorder to the game connection and clears what it recorded.
void AgRecorderInstall();
// Every call since, in order.
std::vector<CMsgConn*>& AgRecorderCalls();

}  // namespace TestSupport
