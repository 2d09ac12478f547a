// The account client's messages on the game channel, as descriptors only: this file calls
// nothing, so the sandbox mirrors the family without taking the account client along.
#pragma once

#include "Net/Proto/Proto.h"

constexpr u32 ACCOUNT_FLAG_WORDS = 8;
constexpr u32 ACCOUNT_UNLOCK_VALUES = 64;
constexpr u32 ACCOUNT_SKILL_WORDS = 128;
constexpr u32 ACCOUNT_TEXT_UNITS = 122;

// The account client sends nothing; it takes the server's messages 0x0f to 0x1d.
ProtoTable AccountMsgRequests();
ProtoTable AccountMsgReplies();
