// The trade client's messages on the game channel, as descriptors only: this file calls
// nothing, so the sandbox mirrors the family without taking the trade client along.
#pragma once

#include "Net/Proto/Proto.h"

// Requests 0x00..0x07 and server messages 0x00..0x09.
ProtoTable TradeMsgRequests();
ProtoTable TradeMsgReplies();
