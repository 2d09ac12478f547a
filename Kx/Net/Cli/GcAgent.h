// What the game connection tells the agent module: the connection once it is ready, null once
// it is gone. The program gives the agent module's procedure at start (Kx/Main/MainWire.cpp);
// until then the connection is told to nobody. Tests give a recorder through the same call.
#pragma once

struct CMsgConn;

using GcAgentConnectionProc = void (*)(CMsgConn* conn);

// Null: nobody is told.
void GcSetAgentConnectionProc(GcAgentConnectionProc proc);
