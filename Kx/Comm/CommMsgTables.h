// The comm client's messages on the game channel, as descriptors only: this file calls nothing,
// so the sandbox mirrors the family without taking the comm client along.
#pragma once

#include "Net/Proto/Proto.h"

constexpr u32 COMM_MSG_SEND_TEXT = 0x63;  // u32 value; text of at most 138 units
constexpr u32 COMM_MSG_RESEND = 0x105;    // u32 ring index
constexpr u32 COMM_TEXT_UNITS = 138;

ProtoTable CommMsgRequests();
ProtoTable CommMsgReplies();
