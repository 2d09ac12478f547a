// The server messages whose handlers come with the character features (skills, attributes,
// buffs, heroes, pets, the agent views' hand-offs): each is taken, logged and left.
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Kx/Char/Cli/ChCliMsg.h"

namespace CharClient {

namespace {

u32 Pending(const void* msg, void*) {
    u32 id;
    memcpy(&id, msg, 4);
    LogMsg(3, "CharCli: message %#x taken, not handled", id);
    return 1;
}

}  // namespace

MsgHandler PendingHandler() {
    return Pending;
}

}  // namespace CharClient
