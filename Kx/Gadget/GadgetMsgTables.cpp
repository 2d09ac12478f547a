// Sizes: u8, u16 and u32 are unsigned fields of 1, 2 and 4 bytes, STR(n) a UTF-16 text field of
// n units with its terminator.
#include "Kx/Gadget/GadgetMsgTables.h"

#include <iterator>

namespace {

#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
#define ROW(d) \
    { d, (u32)std::size(d) }
#define NAME STR(32)
#define TEXT STR(122)

// ---- Server to client ----
const MsgDesc R106[] = {0x106, U32, U32, U32, U8, NAME};  // a type: index, model file, value, percentage, name
const MsgDesc R107[] = {0x107, U32};                      // a type hidden: index
const MsgDesc R108[] = {0x108, U32, TEXT};                // a gadget text: value, text
const MsgDesc R109[] = {0x109, U8, TEXT, U32, U16};       // a gadget dialog: kind, text, b, c
const MsgDesc R10A[] = {0x10a, TEXT};                     // a part of the long text
const MsgDesc R10B[] = {0x10b, U32};                      // the long text ends: value
const MsgDesc R10C[] = {0x10c, U32};                      // a gadget reset: agent
const MsgDesc R10D[] = {0x10d, U16, U8, U32};             // a prop's animation: prop, index, flags
const MsgDesc R10E[] = {0x10e, U16, U8};                  // a prop's colour: prop, colour
const MsgDesc R10F[] = {0x10f, U16, U32};                 // a prop's team texture: prop, team token
const MsgDesc R110[] = {0x110, U16, U32, U32};            // a prop's blockers: prop, bits, mask
const MsgDesc R111[] = {0x111, U32, U8};                  // a gadget's team colour: agent, value
const MsgDesc R112[] = {0x112, U32, NAME};                // a gadget renamed: agent, name
const MsgDesc R113[] = {0x113, U32, U32};                 // a gadget's party: agent, team token
const MsgDesc R114[] = {0x114, U32, U32};                 // a gadget's state: agent, state

const MsgSendRow s_replies[] = {ROW(R106), ROW(R107), ROW(R108), ROW(R109), ROW(R10A),
                                ROW(R10B), ROW(R10C), ROW(R10D), ROW(R10E), ROW(R10F),
                                ROW(R110), ROW(R111), ROW(R112), ROW(R113), ROW(R114)};

}  // namespace

ProtoTable GadgetMsgRequests() {
    return {nullptr, 0};
}

ProtoTable GadgetMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
