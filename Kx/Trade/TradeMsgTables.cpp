// Sizes: u8 and u32 are unsigned fields of 1 and 4 bytes.
#include "Kx/Trade/TradeMsgTables.h"

#include <iterator>

namespace {

#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define ROW(d) \
    { d, (u32)std::size(d) }

// ---- Client to server ----
const MsgDesc S00[] = {0x00, U32};      // the opening's answer: the player
const MsgDesc S01[] = {0x01};           // cancel
const MsgDesc S02[] = {0x02, U32, U8};  // offer an item: id, quantity
const MsgDesc S03[] = {0x03, U32};      // submit the offer: gold
const MsgDesc S04[] = {0x04};           // withdraw the acceptance
const MsgDesc S05[] = {0x05, U32, U8};  // remove an item: id, quantity
const MsgDesc S06[] = {0x06};           // retract the offer
const MsgDesc S07[] = {0x07};           // accept

// ---- Server to client ----
const MsgDesc R00[] = {0x00, U32};      // a session opens, to be answered: the player
const MsgDesc R01[] = {0x01, U8};       // the answer to the pending request: status
const MsgDesc R02[] = {0x02, U8, U32};  // status, value
const MsgDesc R03[] = {0x03, U32};      // the flags word
const MsgDesc R04[] = {0x04, U32, U8};  // the partner offers an item: id, quantity
const MsgDesc R05[] = {0x05, U32};      // a session opens: the player
const MsgDesc R06[] = {0x06};           // the partner is ready
const MsgDesc R07[] = {0x07};           // the partner's offer cleared, the acceptance too
const MsgDesc R08[] = {0x08};           // the partner's offer cleared
const MsgDesc R09[] = {0x09};           // the session ends

const MsgSendRow s_requests[] = {ROW(S00), ROW(S01), ROW(S02), ROW(S03),
                                 ROW(S04), ROW(S05), ROW(S06), ROW(S07)};
const MsgSendRow s_replies[] = {ROW(R00), ROW(R01), ROW(R02), ROW(R03), ROW(R04),
                                ROW(R05), ROW(R06), ROW(R07), ROW(R08), ROW(R09)};

}  // namespace

ProtoTable TradeMsgRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable TradeMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
