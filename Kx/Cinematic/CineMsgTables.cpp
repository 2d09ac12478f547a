// Sizes: u8, u16 and u32 are unsigned fields of 1, 2 and 4 bytes, STR(n) a UTF-16 text field of
// n units with its terminator, ARR8(n) a count and at most n bytes.
#include "Kx/Cinematic/CineMsgTables.h"

#include <iterator>

namespace {

#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
#define ARR8(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, n), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
#define ROW(d) \
    { d, (u32)std::size(d) }

// ---- Client to server ----
const MsgDesc S62[] = {0x62};  // the skip vote

// ---- Server to client ----
const MsgDesc RFD[] = {0xfd};                                        // skip to the end
const MsgDesc RFE[] = {0xfe, U8, U8};                                // skip votes: voted, players
const MsgDesc RFF[] = {0xff, U8};                                    // play a track
const MsgDesc R100[] = {0x100, U8};                                  // a cinematic without script: no skip
const MsgDesc R101[] = {0x101, U32, U16, STR(CINE_MSG_NAME_UNITS)};  // a character: token, agent, name
const MsgDesc R102[] = {0x102};                                      // start the script
const MsgDesc R103[] = {0x103, ARR8(CINE_MSG_CHUNK_BYTES)};          // script bytes; none ends them
const MsgDesc R104[] = {0x104};                                      // end once the actions ran

const MsgSendRow s_requests[] = {ROW(S62)};
const MsgSendRow s_replies[] = {ROW(RFD),  ROW(RFE),  ROW(RFF),  ROW(R100),
                                ROW(R101), ROW(R102), ROW(R103), ROW(R104)};

}  // namespace

ProtoTable CineMsgRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable CineMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
