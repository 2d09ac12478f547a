// Records what the game connection tells the agent module (AgSetGameConnection): linked in
// place of the program's stand-in by every test program that uses it.
#pragma once

#include <vector>

struct CMsgConn;

namespace TestSupport {

// Every call so far, in order.
std::vector<CMsgConn*>& AgRecorderCalls();

}  // namespace TestSupport
