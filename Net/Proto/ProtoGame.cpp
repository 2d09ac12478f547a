// The game channel's messages of the connection itself: leaving, the frame-time answer and the
// machine description; the transaction result, the close reason, the probes and the text pair.
#include <iterator>

#include "Net/Proto/Proto.h"

namespace {

#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define BLK(n) MSG_FIELD(MSG_FIELD_BLOCK, 0, n)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
#define ROW(d) {d, (u32)std::size(d)}

// Client to server.
const MsgDesc S8[] = {8};
const MsgDesc S9[] = {9, U32};
const MsgDesc S10[] = {10, BLK(16), U32, U32, U32, BLK(12), U32, U32, U32, U32, U32, U32, U32, STR(64), STR(20)};

// Server to client.
const MsgDesc R10[] = {10, U32, U32};
const MsgDesc R11[] = {11, U32};
const MsgDesc R12[] = {12};
const MsgDesc R13[] = {13, U32};
const MsgDesc R14[] = {14, U32, U32, STR(256), STR(256)};

const MsgSendRow s_requests[] = {ROW(S8), ROW(S9), ROW(S10)};
const MsgSendRow s_replies[] = {ROW(R10), ROW(R11), ROW(R12), ROW(R13), ROW(R14)};

}  // namespace

ProtoTable ProtoGameRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable ProtoGameReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
