// The guild client's messages on the game channel, as descriptors only: this file calls
// nothing, so the sandbox mirrors the family without taking the guild client along.
#pragma once

#include "Net/Proto/Proto.h"

// Requests 0xb2..0xbe and server messages 0x115..0x133.
ProtoTable GuildMsgRequests();
ProtoTable GuildMsgReplies();
