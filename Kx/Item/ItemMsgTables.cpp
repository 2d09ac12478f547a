// The item client's message descriptors. Sizes: u8, u16 and u32 are unsigned fields of 1, 2 and
// 4 bytes, f32 a float in a 32-bit field, STR(n) a UTF-16 text field of n units with its
// terminator, ARR(n, w) a u16 element count and at most n elements of w bytes, STRUCT(n) a u8
// repeat count with at most n repetitions of every later field.
#include "Kx/Item/ItemMsgTables.h"

#include <iterator>

namespace {

// A descriptor is a flat list: the message id comes first, then the entries of its fields in
// message order. The three integer macros differ only in the last argument, the width in bytes.
#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define F32 MSG_FIELD(MSG_FIELD_FLOAT, 0, 0)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
// The second argument is the base-2 logarithm of the element width, not the width: ARR(4, 2)
// allows 4 elements of 4 bytes, 16 bytes in all, and ARR(4, 1) allows 4 of 2 bytes. The macro
// yields two entries, the count and its block, so it lengthens a descriptor by two.
#define ARR(n, log2w) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, log2w, n), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
// The repetition has no end mark, so a field that must occur once has to stand before it.
#define STRUCT(n) MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, n)
// std::size counts the id along with the fields, so a message without fields, such as S77, has
// length 1. It needs the array itself and would not compile on a pointer.
#define ROW(d) {d, (u32)std::size(d)}

// ---- Client to server ----
const MsgDesc S64[] = {0x64, U32};
const MsgDesc S65[] = {0x65, U32, U32, U8};
const MsgDesc S66[] = {0x66, U32, U8, U16, U8};
const MsgDesc S67[] = {0x67, U16};
const MsgDesc S68[] = {0x68, U32};
const MsgDesc S69[] = {0x69, U32, ARR(4, 2)};
const MsgDesc S6A[] = {0x6a, U32, U8};
const MsgDesc S6B[] = {0x6b, U32, U32};
const MsgDesc S6C[] = {0x6c, U32, U32};
const MsgDesc S6D[] = {0x6d, U32, U32};
const MsgDesc S6E[] = {0x6e, U32, U32};
const MsgDesc S6F[] = {0x6f, U32};
// The first U8 occurs once; the U8 and U32 after STRUCT form a 5-byte element, repeated at most 6
// times.
const MsgDesc S70[] = {0x70, U8, STRUCT(6), U8, U32};
const MsgDesc S71[] = {0x71, U32, U16, U8};
const MsgDesc S72[] = {0x72, U16};
const MsgDesc S73[] = {0x73, U8, U8};
const MsgDesc S74[] = {0x74, U32, U32, U16, U8};
const MsgDesc S76[] = {0x76, U16, U32, U32};
const MsgDesc S77[] = {0x77};
const MsgDesc S78[] = {0x78};
const MsgDesc S79[] = {0x79};
const MsgDesc S7A[] = {0x7a, U8};
const MsgDesc S7B[] = {0x7b, U32, U32};
const MsgDesc S7E[] = {0x7e, U8, U32};
const MsgDesc S7F[] = {0x7f, U16, U32};
const MsgDesc S80[] = {0x80};
const MsgDesc S81[] = {0x81};
const MsgDesc S82[] = {0x82, U8};
const MsgDesc S7C[] = {0x7c, U32, U16, U8};
const MsgDesc S7D[] = {0x7d, U32};
const MsgDesc S83[] = {0x83, U8, U8};
const MsgDesc S84[] = {0x84, U16};
// Unlike STRUCT, ARR covers only its own elements, so the three U8 fields after it occur once.
const MsgDesc S85[] = {0x85, U16, U16, ARR(4, 1), U8, U8, U8};
const MsgDesc S86[] = {0x86, U8, U8, U8};

// ---- Server to client ----
#define GENERAL U32, U32, U8, U8, U16, U16, U8, U32, U32
// Only the last U32 repeats, up to 64 times. DETAIL has to end a descriptor, since a field placed
// after it would join the repetition.
#define DETAIL U32, U32, STR(64), STRUCT(64), U32
const MsgDesc R134[] = {0x134, U32, U16, F32};
const MsgDesc R135[] = {0x135, U32};
const MsgDesc R136[] = {0x136, U32, U32};
// Each text holds at most 7 units, because the limit of 8 includes the terminator.
const MsgDesc R137[] = {0x137, U32, U8, STR(8), STR(8), STR(8), STR(8)};
const MsgDesc R138[] = {0x138, U32, U32};
const MsgDesc R139[] = {0x139, U32, STR(32)};
const MsgDesc R13A[] = {0x13a, U32, U32};
const MsgDesc R13B[] = {0x13b, U8, U32};
const MsgDesc R13C[] = {0x13c, U32, U16, U8};
const MsgDesc R13D[] = {0x13d, U16, U32, U16, U8};
const MsgDesc R13E[] = {0x13e, U16, U8, U8, U16, U8, U32};
const MsgDesc R13F[] = {0x13f, U16, U32};
const MsgDesc R140[] = {0x140, U16, U32};
const MsgDesc R141[] = {0x141, U16};
const MsgDesc R142[] = {0x142, U16, U16};
const MsgDesc R143[] = {0x143, U16, U8};
const MsgDesc R144[] = {0x144, U16};
const MsgDesc R145[] = {0x145, U16, U8, U16, U8, U32};
const MsgDesc R146[] = {0x146, U16, U8, U32, U32};
const MsgDesc R147[] = {0x147, U16, U8};
const MsgDesc R148[] = {0x148, U16, U16, U8};
const MsgDesc R14A[] = {0x14a, U16, U32, U16, U8};
const MsgDesc R14B[] = {0x14b, U16, U8, U8};
const MsgDesc R14C[] = {0x14c, U16, U32};
const MsgDesc R14D[] = {0x14d, U16, U16};
const MsgDesc R14E[] = {0x14e, U16, U32};
const MsgDesc R14F[] = {0x14f, U16, U32};
const MsgDesc R150[] = {0x150, U16, U32};
const MsgDesc R151[] = {0x151, U16, U32, U32};
const MsgDesc R152[] = {0x152, U16, U32, U16, U8};
const MsgDesc R153[] = {0x153, U32, U8, U8};
const MsgDesc R154[] = {0x154, U32, U32};
const MsgDesc R155[] = {0x155, U32};
const MsgDesc R156[] = {0x156, U32, U32, U32, U32};
const MsgDesc R157[] = {0x157, U8, U8};
const MsgDesc R158[] = {0x158, U32, U16};
const MsgDesc R159[] = {0x159, U32, U8};
const MsgDesc R15A[] = {0x15a, U32, U32};
const MsgDesc R15C[] = {0x15c, U32, U32};
// One element takes 1 + 2 + 1 + 4 * 2 = 12 bytes, so seven of them take 84.
const MsgDesc R15B[] = {0x15b, U16, STRUCT(7), U8, U16, U8, U16, U16, U16, U16};
const MsgDesc R15D[] = {0x15d, GENERAL};
const MsgDesc R15E[] = {0x15e, GENERAL};
const MsgDesc R15F[] = {0x15f, U32, DETAIL};
// GENERAL has to come first here: behind DETAIL its nine fields would be repeated with the last
// U32.
const MsgDesc R160[] = {0x160, GENERAL, DETAIL};
const MsgDesc R161[] = {0x161, GENERAL, DETAIL};
const MsgDesc R162[] = {0x162, U16, U32, ARR(3, 2)};
const MsgDesc R163[] = {0x163};
const MsgDesc R164[] = {0x164};
const MsgDesc R165[] = {0x165};
const MsgDesc R166[] = {0x166, U8};
const MsgDesc R167[] = {0x167, U16, U16};
const MsgDesc R168[] = {0x168, U8, U32};
const MsgDesc R169[] = {0x169, U16, U32, ARR(3, 2)};
const MsgDesc R16A[] = {0x16a};
const MsgDesc R16B[] = {0x16b};
const MsgDesc R16C[] = {0x16c, U8};

// A descriptor reaches callers only through its row here. Rows do not strictly follow the ids:
// 0x75 is absent and S7C comes after S82, so a row's index cannot be computed from an id.
const MsgSendRow s_requests[] = {
    ROW(S64), ROW(S65), ROW(S66), ROW(S67), ROW(S68), ROW(S69), ROW(S6A), ROW(S6B), ROW(S6C),
    ROW(S6D), ROW(S6E), ROW(S6F), ROW(S70), ROW(S71), ROW(S72), ROW(S73), ROW(S74), ROW(S76),
    ROW(S77), ROW(S78), ROW(S79), ROW(S7A), ROW(S7B), ROW(S7E), ROW(S7F), ROW(S80), ROW(S81),
    ROW(S82), ROW(S7C), ROW(S7D), ROW(S83), ROW(S84), ROW(S85), ROW(S86),
};

// The same holds for the replies: 0x149 has no row and R15C stands before R15B. Each id has to be
// read from the descriptor's first entry.
const MsgSendRow s_replies[] = {
    ROW(R134), ROW(R135), ROW(R136), ROW(R137), ROW(R138), ROW(R139), ROW(R13A), ROW(R13B),
    ROW(R13C), ROW(R13D), ROW(R13E), ROW(R13F), ROW(R140), ROW(R141), ROW(R142), ROW(R143),
    ROW(R144), ROW(R145), ROW(R146), ROW(R147), ROW(R148), ROW(R14A), ROW(R14B), ROW(R14C),
    ROW(R14D), ROW(R14E), ROW(R14F), ROW(R150), ROW(R151), ROW(R152), ROW(R153), ROW(R154),
    ROW(R155), ROW(R156), ROW(R157), ROW(R158), ROW(R159), ROW(R15A), ROW(R15C), ROW(R15B),
    ROW(R15D), ROW(R15E), ROW(R15F), ROW(R160), ROW(R161), ROW(R162), ROW(R163), ROW(R164),
    ROW(R165), ROW(R166), ROW(R167), ROW(R168), ROW(R169), ROW(R16A), ROW(R16B), ROW(R16C),
};

}  // namespace

// The rows and descriptors have static storage, so pointers to them stay valid for the whole run.
// The count is taken from the array and follows added or removed rows.
ProtoTable ItemMsgRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable ItemMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
