/*
 * Lays out the fields of the two chat messages and hands them out as separate request and reply
 * tables.
 */
#include "Kx/Comm/CommMsgTables.h"

#include <iterator>

namespace {

#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
// The count comes from the array's type, so d must be an array, not a pointer.
#define ROW(d) {d, (u32)std::size(d)}

const MsgDesc S63[] = {COMM_MSG_SEND_TEXT, U32, STR(COMM_TEXT_UNITS)};
const MsgDesc R105[] = {COMM_MSG_RESEND, U32};

const MsgSendRow s_requests[] = {ROW(S63)};
const MsgSendRow s_replies[] = {ROW(R105)};

}  // namespace

ProtoTable CommMsgRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable CommMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
