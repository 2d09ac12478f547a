// Sizes: u8, u16 and u32 are unsigned fields of 1, 2 and 4 bytes, STR(n) a UTF-16 text field of
// n units with its terminator, ARR32(n) a count and at most n u32 elements, STRUCT(n) a count of
// at most n repetitions of the fields after it.
#include "Kx/Account/AccountMsgTables.h"

#include <iterator>

namespace {

#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
#define ARR32(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 2, n), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
#define STRUCT(n) MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, n)
#define ROW(d) {d, (u32)std::size(d)}

const MsgDesc R0F[] = {0x0f, U16, U16, U16};
const MsgDesc R10[] = {0x10, U8};
const MsgDesc R11[] = {0x11, U16};
const MsgDesc R12[] = {0x12, U16};
const MsgDesc R13[] = {0x13, U8};
const MsgDesc R14[] = {0x14, U8, U32, U32};
const MsgDesc R15[] = {0x15, U8, U32};
const MsgDesc R16[] = {0x16, STR(ACCOUNT_TEXT_UNITS)};
const MsgDesc R17[] = {0x17, U8, U8, U32, U32, U8};
const MsgDesc R18[] = {0x18, ARR32(ACCOUNT_FLAG_WORDS)};
const MsgDesc R19[] = {0x19, U16, U8, STRUCT(ACCOUNT_UNLOCK_VALUES), U32};
const MsgDesc R1A[] = {0x1a, U16, STRUCT(ACCOUNT_UNLOCK_VALUES), U32};
const MsgDesc R1B[] = {0x1b};
const MsgDesc R1C[] = {0x1c, U16, U8};
const MsgDesc R1D[] = {0x1d, ARR32(ACCOUNT_SKILL_WORDS)};

const MsgSendRow s_replies[] = {
    ROW(R0F), ROW(R10), ROW(R11), ROW(R12), ROW(R13), ROW(R14), ROW(R15), ROW(R16),
    ROW(R17), ROW(R18), ROW(R19), ROW(R1A), ROW(R1B), ROW(R1C), ROW(R1D),
};

}  // namespace

ProtoTable AccountMsgRequests() {
    return {nullptr, 0};
}

ProtoTable AccountMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
