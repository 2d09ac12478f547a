// Sizes: u8, u16 and u32 are unsigned fields of 1, 2 and 4 bytes, GUID a 16-byte block, STR(n)
// a UTF-16 text field of n units with its terminator, CAPE the cape's five u8, u16 and u8.
#include "Kx/Guild/GuildMsgTables.h"

#include <iterator>

namespace {

// Describes the layout of the guild requests and server messages as constant arrays and hands them
// out as two tables. Each array starts with the message id, followed by one descriptor per field
// in wire order; ROW pairs an array with its length, and the two functions wrap the rows as
// ProtoTables. The handlers in GuildMsg.cpp read by position, so a field changed here needs the
// same change there.
#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define GUID MSG_FIELD(MSG_FIELD_BLOCK, 0, 16)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
// Expands to seven descriptors, one for each value of the cape array that the handlers fill.
#define CAPE U8, U8, U8, U8, U8, U16, U8
// std::size takes the length from the array type, so d must be an array, not a pointer. The length
// includes the id: SB2 counts 3, R118 counts 1.
#define ROW(d) {d, (u32)std::size(d)}

// ---- Client to server ----
const MsgDesc SB2[] = {0xb2, U32, STR(20)};
const MsgDesc SB3[] = {0xb3, U32, STR(20)};
const MsgDesc SB4[] = {0xb4, U32, STR(32), U8};
const MsgDesc SB5[] = {0xb5, U32, GUID, U8};
const MsgDesc SB6[] = {0xb6, U32, GUID, U8};
const MsgDesc SB7[] = {0xb7, U32, STR(20)};
const MsgDesc SB8[] = {0xb8, U32, U16};
const MsgDesc SB9[] = {0xb9, U32, STR(20)};
const MsgDesc SBA[] = {0xba, U32};
const MsgDesc SBB[] = {0xbb, U32};
const MsgDesc SBC[] = {0xbc, U32, STR(20)};
const MsgDesc SBD[] = {0xbd, U32, STR(256)};
const MsgDesc SBE[] = {0xbe, U32, STR(32), U8};

// ---- Server to client ----
const MsgDesc R115[] = {0x115, U16, GUID, U8, U32};
const MsgDesc R116[] = {0x116, GUID};
const MsgDesc R117[] = {0x117, U16, GUID, U8};
const MsgDesc R118[] = {0x118};
const MsgDesc R119[] = {0x119, U16, U8, U8, U32, STR(32), STR(6), CAPE};
const MsgDesc R11A[] = {0x11a, U32, U8};
const MsgDesc R11B[] = {0x11b};
const MsgDesc R11C[] = {0x11c, U8};
const MsgDesc R11D[] = {0x11d, U16, U32};
const MsgDesc R11E[] = {0x11e, U32, STR(64)};
const MsgDesc R11F[] = {0x11f, U16, GUID, STR(32), STR(6), U8, CAPE, U8, U32, U8};
// The layout of 0x11f with a U8 added after the level and three U32 after the points, which
// RecordMsg reads only for this id.
const MsgDesc R120[] = {0x120, U16, GUID, STR(32), STR(6), U8, U8, CAPE, U8, U32, U32, U32, U32, U8};
const MsgDesc R121[] = {0x121, U16, U8, U32};
const MsgDesc R122[] = {0x122, GUID, STR(32), STR(6), STR(20), U32, U32, U8};
const MsgDesc R123[] = {0x123, GUID, U8};
const MsgDesc R124[] = {0x124, U16, U32};
const MsgDesc R125[] = {0x125, U16, U8};
// MemberMsg reads and drops the first U32; the closing U8 is the rank.
const MsgDesc R126[] = {0x126, STR(20), STR(20), STR(20), STR(64), U32, U32, U32, U32, U8};
const MsgDesc R127[] = {0x127, STR(20)};
const MsgDesc R128[] = {0x128, STR(20)};
const MsgDesc R129[] = {0x129, STR(20)};
const MsgDesc R12A[] = {0x12a, U32, STR(64)};
const MsgDesc R12B[] = {0x12b, U32, U32};
const MsgDesc R12C[] = {0x12c, U8};
const MsgDesc R12D[] = {0x12d, U16};
const MsgDesc R12E[] = {0x12e, STR(256), STR(20)};
const MsgDesc R12F[] = {0x12f, U16, U32};
const MsgDesc R130[] = {0x130};
const MsgDesc R131[] = {0x131, U32, U8};
const MsgDesc R132[] = {0x132, U32};
const MsgDesc R133[] = {0x133};

const MsgSendRow s_requests[] = {
    ROW(SB2), ROW(SB3), ROW(SB4), ROW(SB5), ROW(SB6), ROW(SB7), ROW(SB8),
    ROW(SB9), ROW(SBA), ROW(SBB), ROW(SBC), ROW(SBD), ROW(SBE),
};

// Has to cover the ids that s_handlers in GuildMsg.cpp answers.
const MsgSendRow s_replies[] = {
    ROW(R115), ROW(R116), ROW(R117), ROW(R118), ROW(R119), ROW(R11A), ROW(R11B), ROW(R11C),
    ROW(R11D), ROW(R11E), ROW(R11F), ROW(R120), ROW(R121), ROW(R122), ROW(R123), ROW(R124),
    ROW(R125), ROW(R126), ROW(R127), ROW(R128), ROW(R129), ROW(R12A), ROW(R12B), ROW(R12C),
    ROW(R12D), ROW(R12E), ROW(R12F), ROW(R130), ROW(R131), ROW(R132), ROW(R133),
};

}  // namespace

// The result points at constant arrays of this file, so it stays valid for the whole run.
ProtoTable GuildMsgRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable GuildMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
