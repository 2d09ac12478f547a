// The character protocol on the game channel, as descriptors only: this file calls nothing, so
// the sandbox mirrors the character family without taking the character client along.
#pragma once

#include "Net/Proto/Proto.h"

// Requests the character client may send (0x0d..0x61 but 0x2c, 0xbf, 0xc0) and server messages
// it takes (0x30..0xfc but 0x4e, 0x54, 0x7e).
ProtoTable CharMsgRequests();
ProtoTable CharMsgReplies();
