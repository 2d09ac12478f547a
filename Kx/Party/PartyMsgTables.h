// The party client's messages on the game channel, the party search's among them, as
// descriptors only: this file calls nothing, so the sandbox mirrors the family without taking
// the party client along.
#pragma once

#include "Net/Proto/Proto.h"

// Requests 0x97..0xb1 and server messages 0x1b1..0x1e4.
ProtoTable PartyMsgRequests();
ProtoTable PartyMsgReplies();
