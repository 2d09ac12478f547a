/*
 * Sends on whichever game connection is current at the call; a dropped request is not kept for a
 * later one.
 */
#include "Kx/Net/Cli/GcRequest.h"

#include "Base/Rtl/Log.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Net/Msg/MsgConn.h"

bool GcSendRequest(const char* who, std::initializer_list<uintptr_t> slots) {
    CMsgConn* conn = GcGetGameConnection();
    if (!conn) {
        // Reads the first slot unchecked, so the list must not be empty.
        LogMsg(2, "%s request %#x: no game connection", who, (u32)*slots.begin());
        return false;
    }
    MsgConnSendFields(conn, slots.begin(), (u32)slots.size());
    return true;
}
