// Sizes: u8, u16 and u32 are unsigned fields of 1, 2 and 4 bytes, STR(n) a UTF-16 text field of
// n units with its terminator, KEY a 16-byte block, ARR16(n) a count and at most n u16
// elements, STRUCT(n) a count of at most n repetitions of the fields after it.
#include "Kx/Party/PartyMsgTables.h"

#include <iterator>

#include "Kx/Party/Party.h"

namespace {

#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
#define KEY MSG_FIELD(MSG_FIELD_BLOCK, 0, 16)
#define ARR16(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 1, n), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
#define STRUCT(n) MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, n)
#define ROW(d) \
    { d, (u32)std::size(d) }
#define TEXT STR(PARTY_TEXT_UNITS)

// ---- Client to server ----
const MsgDesc S97[] = {0x97};                                // enter the battle
const MsgDesc S98[] = {0x98};                                // leave the battle
const MsgDesc S99[] = {0x99};                                // the party listing
const MsgDesc S9A[] = {0x9a, U8};                            // flag 4
const MsgDesc S9B[] = {0x9b, U16};                           // accept an invitation: party
const MsgDesc S9C[] = {0x9c, U16};                           // cancel an invitation: party
const MsgDesc S9D[] = {0x9d, U16};                           // decline an invitation: party
const MsgDesc S9E[] = {0x9e, U16};                           // invite a henchman: agent
const MsgDesc S9F[] = {0x9f, U16};                           // invite a player
const MsgDesc SA0[] = {0xa0, STR(PARTY_INVITE_NAME_UNITS)};  // invite by name
const MsgDesc SA1[] = {0xa1};                                // leave the party
const MsgDesc SA2[] = {0xa2};
const MsgDesc SA3[] = {0xa3, U8, STR(PARTY_JOIN_TEXT_UNITS)};  // join a battle: slot, text
const MsgDesc SA4[] = {0xa4, U8};
const MsgDesc SA5[] = {0xa5, U16, U32, U8};
const MsgDesc SA6[] = {0xa6};
const MsgDesc SA7[] = {0xa7, U16};                                    // kick a henchman: agent
const MsgDesc SA8[] = {0xa8, U16};                                    // kick a player
const MsgDesc SA9[] = {0xa9, U8, STR(PARTY_SEARCH_TEXT_UNITS), U16};  // post the search entry
const MsgDesc SAA[] = {0xaa};
const MsgDesc SAB[] = {0xab, U16};  // search entry index
const MsgDesc SAC[] = {0xac, U16};  // search entry index
const MsgDesc SAD[] = {0xad, U8};
const MsgDesc SAE[] = {0xae, U8};
const MsgDesc SAF[] = {0xaf, KEY, U8};               // travel by key
const MsgDesc SB0[] = {0xb0, U16, U8, U16, U8, U8};  // travel: map id and values
const MsgDesc SB1[] = {0xb1, U8};

// ---- Server to client (party: a 16-bit party id, 0 the own party) ----
const MsgDesc R1B1[] = {0x1b1, U16, U8};                                             // own party, leader
const MsgDesc R1B2[] = {0x1b2, U8, U8, STR(PARTY_BATTLE_NAME_UNITS), U32, U8, U32};  // battle
const MsgDesc R1B3[] = {0x1b3};
const MsgDesc R1B4[] = {0x1b4, U8, U8, STR(PARTY_BATTLE_NAME_UNITS), U32, U8, U32};  // battle, quiet
const MsgDesc R1B5[] = {0x1b5};
const MsgDesc R1B6[] = {0x1b6, U8};             // delete a battle: slot
const MsgDesc R1B7[] = {0x1b7, U8};             // battle answer: code
const MsgDesc R1B8[] = {0x1b8};                 // entered
const MsgDesc R1B9[] = {0x1b9};                 // left
const MsgDesc R1BA[] = {0x1ba, U16, U8, TEXT};  // value, flag, text
const MsgDesc R1BB[] = {0x1bb, U8};             // result code
const MsgDesc R1BC[] = {0x1bc, U32};
const MsgDesc R1BD[] = {0x1bd, U8};                                                // flag 4
const MsgDesc R1BE[] = {0x1be, U16, U16, STR(PARTY_HENCHMAN_NAME_UNITS), U8, U8};  // henchman
const MsgDesc R1BF[] = {0x1bf, U16, U16};                                          // henchman removed
const MsgDesc R1C0[] = {0x1c0, U16};                                               // henchmen cleared
const MsgDesc R1C1[] = {0x1c1, U16, U16, U16, U8, U8};                             // hero: owner, agent
const MsgDesc R1C2[] = {0x1c2, U16, U16, U16};                                     // hero removed
const MsgDesc R1C3[] = {0x1c3, U16};                                               // invitation out
const MsgDesc R1C4[] = {0x1c4, U16};                                               // invitation in
const MsgDesc R1C5[] = {0x1c5, U16};
const MsgDesc R1C6[] = {0x1c6, U16};
const MsgDesc R1C7[] = {0x1c7, U16};
const MsgDesc R1C8[] = {0x1c8, U16};
const MsgDesc R1C9[] = {0x1c9, U8};            // leader
const MsgDesc R1CA[] = {0x1ca, U16, U16, U8};  // player added, state
const MsgDesc R1CB[] = {0x1cb, U16, U16};
const MsgDesc R1CC[] = {0x1cc, U16, U16};
const MsgDesc R1CD[] = {0x1cd, U16, U16};
const MsgDesc R1CE[] = {0x1ce, U16, U16};
const MsgDesc R1CF[] = {0x1cf, U16, U16};      // player removed
const MsgDesc R1D0[] = {0x1d0, U16, U16, U8};  // player bit 1
const MsgDesc R1D1[] = {0x1d1, U16};           // building begins
const MsgDesc R1D2[] = {0x1d2, U16};           // building ends
const MsgDesc R1D3[] = {0x1d3, TEXT};          // mission notice
const MsgDesc R1D4[] = {0x1d4};
const MsgDesc R1D5[] = {0x1d5, U8};  // 0xa2's answer
const MsgDesc R1D6[] = {0x1d6, ARR16(PARTY_LISTING_MAX), STRUCT(PARTY_LISTING_MAX), U32, U32, U32};
const MsgDesc R1D7[] = {0x1d7};
const MsgDesc R1D8[] = {0x1d8, U8, U8, TEXT};  // mode, flag, text
const MsgDesc R1D9[] = {0x1d9, U16, U8};       // party value
const MsgDesc R1DA[] = {0x1da, U16, U16};      // search: asked
const MsgDesc R1DB[] = {0x1db, U16, U16};      // search: ask ended
const MsgDesc R1DC[] = {
    0x1dc, U16, U16, U8, U8, U8, U8, U8, STR(PARTY_SEARCH_NAME1_UNITS), STR(PARTY_SEARCH_NAME2_UNITS),
    U8,    U8,  U8,  U32};            // search entry
const MsgDesc R1DD[] = {0x1dd, U16};  // search: own index
const MsgDesc R1DE[] = {0x1de, U16};  // search: entry removed
const MsgDesc R1DF[] = {0x1df, U16, U8, U8};
const MsgDesc R1E0[] = {0x1e0, U16, U8, U8};
const MsgDesc R1E1[] = {0x1e1, U8};    // join answer: code
const MsgDesc R1E2[] = {0x1e2, TEXT};  // join answer: text
const MsgDesc R1E3[] = {0x1e3, U8};    // join answer: notice
const MsgDesc R1E4[] = {0x1e4, U8};    // battle notice

const MsgSendRow s_requests[] = {
    ROW(S97), ROW(S98), ROW(S99), ROW(S9A), ROW(S9B), ROW(S9C), ROW(S9D), ROW(S9E), ROW(S9F),
    ROW(SA0), ROW(SA1), ROW(SA2), ROW(SA3), ROW(SA4), ROW(SA5), ROW(SA6), ROW(SA7), ROW(SA8),
    ROW(SA9), ROW(SAA), ROW(SAB), ROW(SAC), ROW(SAD), ROW(SAE), ROW(SAF), ROW(SB0), ROW(SB1),
};
const MsgSendRow s_replies[] = {
    ROW(R1B1), ROW(R1B2), ROW(R1B3), ROW(R1B4), ROW(R1B5), ROW(R1B6), ROW(R1B7), ROW(R1B8), ROW(R1B9),
    ROW(R1BA), ROW(R1BB), ROW(R1BC), ROW(R1BD), ROW(R1BE), ROW(R1BF), ROW(R1C0), ROW(R1C1), ROW(R1C2),
    ROW(R1C3), ROW(R1C4), ROW(R1C5), ROW(R1C6), ROW(R1C7), ROW(R1C8), ROW(R1C9), ROW(R1CA), ROW(R1CB),
    ROW(R1CC), ROW(R1CD), ROW(R1CE), ROW(R1CF), ROW(R1D0), ROW(R1D1), ROW(R1D2), ROW(R1D3), ROW(R1D4),
    ROW(R1D5), ROW(R1D6), ROW(R1D7), ROW(R1D8), ROW(R1D9), ROW(R1DA), ROW(R1DB), ROW(R1DC), ROW(R1DD),
    ROW(R1DE), ROW(R1DF), ROW(R1E0), ROW(R1E1), ROW(R1E2), ROW(R1E3), ROW(R1E4),
};
static_assert(std::size(s_requests) == 27 && std::size(s_replies) == 52);

}  // namespace

ProtoTable PartyMsgRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable PartyMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
