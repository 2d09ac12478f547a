// The mission client's messages on the game channel, as descriptors only: this file calls
// nothing, so the sandbox mirrors the family without taking the mission client along.
#pragma once

#include "Net/Proto/Proto.h"

// Requests 0x87..0x95 and server messages 0x16d..0x1b0.
ProtoTable MissionMsgRequests();
ProtoTable MissionMsgReplies();
