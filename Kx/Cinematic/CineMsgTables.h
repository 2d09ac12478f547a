// The cinematic client's messages on the game channel, as descriptors only: this file calls
// nothing, so the sandbox mirrors the family without taking the cinematic client along.
#pragma once

#include "Net/Proto/Proto.h"

// Request 0x62 (the skip vote) and server messages 0xfd..0x104.
ProtoTable CineMsgRequests();
ProtoTable CineMsgReplies();

// The most script bytes one chunk (0x103) carries, and the most UTF-16 units of a character's
// name (0x101) with its terminator.
constexpr u32 CINE_MSG_CHUNK_BYTES = 1024;
constexpr u32 CINE_MSG_NAME_UNITS = 80;
