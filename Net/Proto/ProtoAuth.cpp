// The authentication channel's messages: every request the client may send and every reply
// it takes, field by field.
#include <iterator>

#include "Net/Proto/Proto.h"

namespace {

// For this type the last argument is the number of bytes on the wire. MsgConnParse stores the
// value as 4 bytes in memory whatever that number is, so the two narrower forms below are also
// read with CMsgReader::U32.
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
// Exactly n raw bytes, the same on the wire and in memory, with no count and no padding.
#define BLK(n) MSG_FIELD(MSG_FIELD_BLOCK, 0, n)
// Another type code than BLK, but MsgConnParse handles both in the same way.
#define BLK9(n) MSG_FIELD(MSG_FIELD_BLOCK_ALT, 0, n)
// n counts UTF-16 units including the terminator. On the wire there is a 16-bit length and at most
// n - 1 units; in memory the field always takes n * 2 bytes, 40 for STR(20).
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
// Two entries that must stay together: the first reads the 16-bit count and sets the sizes, the
// second copies the bytes. In memory this is a 4-byte count and then m bytes.
#define BYTES(m) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, m), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
// The 2 is the shift from elements to bytes, so U32S(128) reserves 512 bytes after its count.
#define U32S(m) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 2, m), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
// A one-byte count of at most r elements. All entries after it in the array describe one element,
// so no field of the message itself can follow.
#define ITEMS(r) MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, r)

// Client to server.
const MsgDesc S0[] = {0, U32};
// The first entry is the id that ProtoFind compares, the rest are the fields in wire order.
// Decoded, this message takes 4 + 64 + 64 = 132 bytes.
const MsgDesc S1[] = {1, STR(32), STR(32)};
const MsgDesc S2[] = {2, U32, BLK(16)};
const MsgDesc S3[] = {3, U32, STR(64), BLK9(20)};
const MsgDesc S5[] = {5, U32, U32, BLK9(20), BLK9(20), STR(64)};
const MsgDesc S6[] = {6, U32, U32};
const MsgDesc S7[] = {7, U32, STR(20)};
const MsgDesc S8[] = {8, U32, STR(20)};
const MsgDesc S9[] = {9, U32, STR(20), BYTES(64)};
const MsgDesc S10[] = {10, U32, STR(20)};
const MsgDesc S11[] = {11, U32, U32, U32, U32};
const MsgDesc S12[] = {12, U32, U32, BLK(16)};
const MsgDesc S13[] = {13, U32};
const MsgDesc S14[] = {14, U32};
const MsgDesc S16[] = {16, U32};
const MsgDesc S17[] = {17, STR(256)};
const MsgDesc S20[] = {20, U32, U32, STR(64), STR(64), STR(256)};
const MsgDesc S22[] = {22, U32};
const MsgDesc S23[] = {23, U32};
const MsgDesc S24[] = {24, U32, STR(64)};
const MsgDesc S25[] = {25, U32, U32, BLK9(20), BLK9(20)};
const MsgDesc S26[] = {26, U32, U32, STR(20), STR(20)};
const MsgDesc S27[] = {27, U32, BLK(16), STR(20)};
const MsgDesc S29[] = {29, U32, U32};
const MsgDesc S31[] = {31,      U32,     U32,     U32,     U32,     U32,     U32,     STR(64), STR(16),
                       STR(256), STR(32), STR(28), STR(28), STR(32), STR(32), STR(28), STR(4),
                       STR(32), STR(4),  STR(28), STR(12), STR(20), STR(64)};
const MsgDesc S32[] = {32, U32, BYTES(512)};
const MsgDesc S33[] = {33, U32, U32};
const MsgDesc S34[] = {34, U32};
const MsgDesc S35[] = {35, U32};
const MsgDesc S36[] = {36, U32, STR(64), STR(16)};
const MsgDesc S37[] = {37, U32, U32, U32, U32, U32, BLK(16)};
const MsgDesc S38[] = {38, U8};
const MsgDesc S39[] = {39, U32};
const MsgDesc S40[] = {40, U32, STR(28), STR(28), STR(32), STR(32), STR(12), STR(28), STR(28)};
const MsgDesc S41[] = {41, U32, U32, U32, U32, U32, U32};
const MsgDesc S42[] = {42, U32, STR(20), STR(20)};
// Six entries, since each U32S expands to two.
const MsgDesc S43[] = {43, U32, U32S(128), U32S(128)};
const MsgDesc S44[] = {44,      U32,     U32,     U32,     U32,     U32,     U32,     STR(32), STR(64),
                       STR(64), STR(28), STR(4),  STR(4),  STR(12), STR(8),  STR(32), STR(28), STR(64),
                       STR(64), STR(10), STR(6),  U32S(128), U32S(128)};
const MsgDesc S45[] = {45, U32};
// Only an id: the row has a count of 1, and the message is complete as soon as the id is read.
const MsgDesc S46[] = {46};
const MsgDesc S48[] = {48, U32};
const MsgDesc S49[] = {49, U32};
const MsgDesc S50[] = {50, U32, STR(10)};
const MsgDesc S51[] = {51, U32, U32, U32, U32, STR(18)};
const MsgDesc S52[] = {52, U32, U32, U32};
const MsgDesc S53[] = {53, U32};
const MsgDesc S54[] = {54,      U32,     U32,     U32,     U32,     U32,     U32,     BLK(256), STR(32),
                       STR(64), STR(64), STR(28), STR(4),  STR(4),  STR(12), STR(8),  STR(32),  STR(28),
                       STR(64), STR(64), STR(10), U32S(128), U32S(128)};
const MsgDesc S55[] = {55, U32, STR(20), STR(20)};
const MsgDesc S56[] = {56, U32, BLK(16), BLK(16), STR(20)};

// Server to client.
const MsgDesc R0[] = {0, U32};
const MsgDesc R1[] = {1, U32, U32};
const MsgDesc R2[] = {2, U32, U32};
const MsgDesc R3[] = {3, U32, U32};
const MsgDesc R4[] = {4, U32, STR(2048)};
// Ids are separate for each direction: request 7 above has other fields than this reply.
const MsgDesc R7[] = {7, U32, BLK(16), U32, STR(20), BYTES(64)};
const MsgDesc R8[] = {8, U32, U32, BLK(24), U32};
const MsgDesc R9[] = {9, U32, U32, U32, BLK(24), U32};
const MsgDesc R10[] = {10, U32, U32, BLK(16), STR(20)};
const MsgDesc R11[] = {11, U32, BLK(16), STR(20), STR(20)};
const MsgDesc R12[] = {12, U32, STR(20), STR(256)};
const MsgDesc R13[] = {13, U32, U32, STR(256), STR(256)};
const MsgDesc R16[] = {16, U32, U32, BLK(16), STR(20), STR(20), STR(256)};
// The byte array takes 204 bytes in memory with its count, however many arrive, so the U8 after it
// is always at offset 272.
const MsgDesc R17[] = {17, U32, U32, U32, BLK(8), BLK(8), BLK(16), BLK(16), U32, BYTES(200), U8, U32};
const MsgDesc R18[] = {18, U32, U32, BLK(16), STR(20), STR(20), STR(256)};
const MsgDesc R19[] = {19, U32};
const MsgDesc R20[] = {20, U32, U32};
const MsgDesc R22[] = {22, U32, BYTES(2048)};
const MsgDesc R23[] = {23, BYTES(4096)};
const MsgDesc R24[] = {24, U32, BLK(8), BLK(8), BYTES(200)};
// Each element is two U8 values, 2 bytes on the wire and 8 in memory. With 3 elements the decoded
// message is 4 + 4 + 4 + 24 = 36 bytes.
const MsgDesc R26[] = {26, U32, ITEMS(11), U8, U8};
const MsgDesc R27[] = {27, U32, U32, U32, U32};
const MsgDesc R28[] = {28, U32, U32};
const MsgDesc R29[] = {29, U32, U32, U32};
const MsgDesc R30[] = {30, U32, U32, U32, U32, U32, U32, U32, U32, U32};
const MsgDesc R31[] = {31, U32, U32S(16), U32S(16)};
const MsgDesc R32[] = {32, U32, U16, U8, U8, STR(20)};
const MsgDesc R33[] = {33, U32, U16, U8, U8, STR(20)};
const MsgDesc R34[] = {34, U32, BLK(12)};
const MsgDesc R35[] = {35, U32, U32, BLK(16), BLK(16), BLK(16), STR(16)};
const MsgDesc R36[] = {36, U32, U32, U32, STR(4), STR(20), STR(16)};
const MsgDesc R38[] = {38, U32, U32};

// Takes the length from the array itself, id entry included, as MsgConnParse expects when it runs
// from desc + 1 to desc + count. It needs the array, not a pointer to it.
#define ROW(d) {d, (u32)std::size(d)}

// Kept in ascending ids, as ProtoTable states. ProtoFind returns the first match, so a repeated id
// would hide the later row.
const MsgSendRow s_requests[] = {
    ROW(S0),  ROW(S1),  ROW(S2),  ROW(S3),  ROW(S5),  ROW(S6),  ROW(S7),  ROW(S8),  ROW(S9),  ROW(S10),
    ROW(S11), ROW(S12), ROW(S13), ROW(S14), ROW(S16), ROW(S17), ROW(S20), ROW(S22), ROW(S23), ROW(S24),
    ROW(S25), ROW(S26), ROW(S27), ROW(S29), ROW(S31), ROW(S32), ROW(S33), ROW(S34), ROW(S35), ROW(S36),
    ROW(S37), ROW(S38), ROW(S39), ROW(S40), ROW(S41), ROW(S42), ROW(S43), ROW(S44), ROW(S45), ROW(S46),
    ROW(S48), ROW(S49), ROW(S50), ROW(S51), ROW(S52), ROW(S53), ROW(S54), ROW(S55), ROW(S56),
};
// Stops the build when a row is added or dropped without changing the number; it checks neither
// order nor ids.
static_assert(std::size(s_requests) == 49);

const MsgSendRow s_replies[] = {
    ROW(R0),  ROW(R1),  ROW(R2),  ROW(R3),  ROW(R4),  ROW(R7),  ROW(R8),  ROW(R9),  ROW(R10), ROW(R11), ROW(R12),
    ROW(R13), ROW(R16), ROW(R17), ROW(R18), ROW(R19), ROW(R20), ROW(R22), ROW(R23), ROW(R24), ROW(R26), ROW(R27),
    ROW(R28), ROW(R29), ROW(R30), ROW(R31), ROW(R32), ROW(R33), ROW(R34), ROW(R35), ROW(R36), ROW(R38),
};
static_assert(std::size(s_replies) == 32);

}  // namespace

// The rows have static storage, so the returned pointer stays valid for the whole run.
ProtoTable ProtoAuthRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable ProtoAuthReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
