// What the game connection tells the agent module: the connection once it is ready, null
// once it is gone. GcAgentStandIn.cpp stands in for the agent module until it exists.
#pragma once

struct CMsgConn;

void AgSetGameConnection(CMsgConn* conn);
