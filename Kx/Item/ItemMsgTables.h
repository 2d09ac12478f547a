// The item client's messages on the game channel, as descriptors only: this file calls nothing,
// so the sandbox mirrors the item family without taking the item client along.
#pragma once

#include "Net/Proto/Proto.h"

// Requests the item client may send (0x64..0x86) and server messages it takes (0x134..0x16c).
ProtoTable ItemMsgRequests();
ProtoTable ItemMsgReplies();
