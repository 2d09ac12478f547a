// Stand-in for the agent module's AgSetGameConnection until that module exists: the agent
// client keeps nothing yet. Delete this file when the agent module defines the procedure.
#include "Kx/Net/Cli/GcAgent.h"

void AgSetGameConnection(CMsgConn* conn) {
    (void)conn;
}
