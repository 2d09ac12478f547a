// Sizes: u8, u16 and u32 are unsigned fields of 1, 2 and 4 bytes, DWORD a 32-bit word sent
// whole, VEC2 two such words, STR(n) a UTF-16 text field of n units with its terminator,
// BLOCK(n) n raw bytes, ARR8(n) a count and at most n bytes, REP(n) a count of at most n
// repetitions of the fields after it.
#include "Kx/Mission/MissionMsgTables.h"

#include <iterator>

namespace {

#define U8 MSG_FIELD(MSG_FIELD_UINT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_UINT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_UINT, 0, 4)
#define DWORD MSG_FIELD(MSG_FIELD_DWORD, 0, 0)
#define VEC2 MSG_FIELD(MSG_FIELD_DWORD2, 0, 0)
#define STR(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, n)
#define BLOCK(n) MSG_FIELD(MSG_FIELD_BLOCK, 0, n)
#define ARR8(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, n), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)
#define REP(n) MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, n)
#define ROW(d) \
    { d, (u32)std::size(d) }
// A tournament: id, requirement, name text, f3, the server's time, f5, f6, start, f8, f9,
// param1, f11, param2, f13..f17, f18, f19, f20, f21, kind.
#define TOURNAMENT U32, U8, U32, U32, U32, U32, U32, U32, U8, U8, U8, U8, U8, U16, U16, U16, U16, U16, U32, U8, U8, U32, U8
// A participant: tournament, a, b, name.
#define PARTICIPANT U32, U16, U8, STR(64)
// The instance: player, map, kind, district, language, observer.
#define INSTANCE DWORD, U16, U8, U32, U8, U8
// A spawn: map file, position, z, facing, a.
#define SPAWN U32, VEC2, U16, U8, U8

// ---- Client to server ----
const MsgDesc S87[] = {0x87};                 // the map's manifest is downloaded
const MsgDesc S88[] = {0x88};                 // the report of an instance entered quietly
const MsgDesc S89[] = {0x89};                 // the answer to 0x189
const MsgDesc S8A[] = {0x8a, STR(20), BLOCK(8)};  // create a character: name, appearance
const MsgDesc S8B[] = {0x8b};                 // the map load was not handled
const MsgDesc S8C[] = {0x8c, U16, U8};        // a feat list: a, c
const MsgDesc S8D[] = {0x8d, U32};            // observe a game: key
const MsgDesc S8E[] = {0x8e};                 // the observable games
const MsgDesc S8F[] = {0x8f, BLOCK(16)};      // the map is loaded: the machine id
const MsgDesc S90[] = {0x90, U8, U8};         // the report: chat language, language
const MsgDesc S91[] = {0x91, ARR8(112)};      // the progress is synchronised: the mission mask
const MsgDesc S92[] = {0x92, U16};            // a mission's manifest
const MsgDesc S93[] = {0x93, U8};
const MsgDesc S94[] = {0x94, U8};
const MsgDesc S95[] = {0x95, U32, U16, U8};   // a bracket: tournament, stage, cached state

// ---- Server to client ----
const MsgDesc R16D[] = {0x16d, U8};  // player flags
const MsgDesc R16E[] = {0x16e};      // tournament batch begins
const MsgDesc R16F[] = {0x16f};      // tournament batch ends
const MsgDesc R170[] = {0x170, TOURNAMENT};
const MsgDesc R171[] = {0x171, U32};  // tournament removed
const MsgDesc R172[] = {0x172, U32};  // its stages cleared
const MsgDesc R173[] = {0x173, TOURNAMENT};
const MsgDesc R174[] = {0x174, PARTICIPANT};
const MsgDesc R175[] = {0x175, U32, U16};
const MsgDesc R176[] = {0x176, PARTICIPANT};
// A bracket entry: a, name, tag, seed, four bytes, two u16, four bytes, two u16, three u32, a byte.
const MsgDesc R177[] = {0x177, U16, STR(64), STR(6), U16, U8, U8, U8, U8, U16, U16, U8, U8, U8, U8, U16, U16,
                        U32, U32, U32, U8};
const MsgDesc R178[] = {0x178, U32, U16, U8};  // stage filled: tournament, stage, state
const MsgDesc R179[] = {0x179, U8};            // event text ends: good
const MsgDesc R17A[] = {0x17a};                // event text ends
const MsgDesc R17C[] = {0x17c, STR(20)};       // the character's name
const MsgDesc R17D[] = {0x17d};                // clock stopped
const MsgDesc R17E[] = {0x17e, U32};           // clock set
const MsgDesc R17F[] = {0x17f, STR(122), U8, U32, U32};  // clock started: caption, flags, elapsed, limit
const MsgDesc R180[] = {0x180, U32};                     // clock paused
const MsgDesc R181[] = {0x181, STR(122), U8};            // clock caption
const MsgDesc R182[] = {0x182, STR(128), U32};           // named integer
const MsgDesc R183[] = {0x183, STR(128), STR(256)};      // named text
const MsgDesc R184[] = {0x184, STR(128), U32};           // named integer, second table
const MsgDesc R185[] = {0x185};
const MsgDesc R186[] = {0x186, U32};                            // event parameter
const MsgDesc R187[] = {0x187, BLOCK(16), STR(20), U16, ARR8(1024)};  // character created
const MsgDesc R188[] = {0x188};                                 // instance entered quietly
const MsgDesc R189[] = {0x189};                                 // character creation ready
const MsgDesc R18A[] = {0x18a, U32};                            // character creation failed
const MsgDesc R18B[] = {0x18b, U8};
const MsgDesc R18C[] = {0x18c, U16};
const MsgDesc R18D[] = {0x18d};                   // in the instance
const MsgDesc R18E[] = {0x18e, U16, U16, U32};    // environment fade
const MsgDesc R18F[] = {0x18f, U8, U32};          // event: kind, team token
const MsgDesc R190[] = {0x190, U16};              // error redirect: map
const MsgDesc R191[] = {0x191, U16, U8, U8, U8, U32, STR(64), REP(8), STR(20)};  // feat entry
const MsgDesc R192[] = {0x192, U16, U8};                                        // feat list complete
const MsgDesc R193[] = {0x193, U8};
const MsgDesc R194[] = {0x194, SPAWN, BLOCK(8)};      // spawn: ..., the server's time
const MsgDesc R195[] = {0x195, ARR8(1024)};           // manifest data
const MsgDesc R196[] = {0x196, U8, U16, U32};         // manifest complete: type, mission, value
const MsgDesc R197[] = {0x197, U8};                   // manifest phase
const MsgDesc R198[] = {0x198, INSTANCE};             // the instance
const MsgDesc R199[] = {0x199, U32, U32};             // the game server's pair of values
const MsgDesc R19A[] = {0x19a, U16};                  // a value for the agent views
const MsgDesc R19B[] = {0x19b, STR(122)};
// An observable game: key, a, b, c, d, e, then per team seven bytes, a u16, a byte and a name.
const MsgDesc R19C[] = {0x19c, U32, U16, U16, U8, U8, U8, REP(2), U8, U8, U8, U8, U8, U8, U8, U16, U8, STR(48)};
const MsgDesc R19D[] = {0x19d};                  // observable games rebuilt
const MsgDesc R19E[] = {0x19e, REP(16), U16, U32};  // progress: mission, value
// Objectives: id, title, text, value, rate, progress, x, y.
const MsgDesc R19F[] = {0x19f, U8, STR(122), STR(122), U8, U32, U32, U32, U32};
const MsgDesc R1A0[] = {0x1a0, U8};
const MsgDesc R1A1[] = {0x1a1, U8, U8, U32, U32, U32, U32};
const MsgDesc R1A2[] = {0x1a2, U8, STR(122), STR(122)};
const MsgDesc R1A3[] = {0x1a3, INSTANCE, SPAWN, STR(20), BLOCK(8)};  // the instance with a spawn
const MsgDesc R1A4[] = {0x1a4, BLOCK(24), U32, U8, U16, U8, U32};   // map change: address, type, territory, map, a, b
// Score entries: index, flags, limit, text1, b, text2, c, d, e.
const MsgDesc R1A5[] = {0x1a5, U8, U8, U32, STR(122), U32, STR(122), U32, U8, U8};
const MsgDesc R1A6[] = {0x1a6, U8};
const MsgDesc R1A7[] = {0x1a7, U8, U32};
const MsgDesc R1A8[] = {0x1a8, U8, U32};
const MsgDesc R1A9[] = {0x1a9, U8};   // fireworks: mode
const MsgDesc R1AA[] = {0x1aa, U32};  // team group
// Teams: account record, team, guild record.
const MsgDesc R1AB[] = {0x1ab, U16, U32, U32, STR(20)};
const MsgDesc R1AC[] = {0x1ac, U16, U32, U8, U8, U8, STR(20)};
const MsgDesc R1AD[] = {0x1ad, U16, U8, U8, U8, U8, U8, U16, U8, U32, U32, STR(32), STR(6)};
const MsgDesc R1AE[] = {0x1ae, STR(122)};  // event text
const MsgDesc R1AF[] = {0x1af, U32};       // district
const MsgDesc R1B0[] = {0x1b0, U16, U8, U32};

const MsgSendRow s_requests[] = {ROW(S87), ROW(S88), ROW(S89), ROW(S8A), ROW(S8B), ROW(S8C), ROW(S8D), ROW(S8E),
                                 ROW(S8F), ROW(S90), ROW(S91), ROW(S92), ROW(S93), ROW(S94), ROW(S95)};
const MsgSendRow s_replies[] = {
    ROW(R16D), ROW(R16E), ROW(R16F), ROW(R170), ROW(R171), ROW(R172), ROW(R173), ROW(R174), ROW(R175), ROW(R176),
    ROW(R177), ROW(R178), ROW(R179), ROW(R17A), ROW(R17C), ROW(R17D), ROW(R17E), ROW(R17F), ROW(R180), ROW(R181),
    ROW(R182), ROW(R183), ROW(R184), ROW(R185), ROW(R186), ROW(R187), ROW(R188), ROW(R189), ROW(R18A), ROW(R18B),
    ROW(R18C), ROW(R18D), ROW(R18E), ROW(R18F), ROW(R190), ROW(R191), ROW(R192), ROW(R193), ROW(R194), ROW(R195),
    ROW(R196), ROW(R197), ROW(R198), ROW(R199), ROW(R19A), ROW(R19B), ROW(R19C), ROW(R19D), ROW(R19E), ROW(R19F),
    ROW(R1A0), ROW(R1A1), ROW(R1A2), ROW(R1A3), ROW(R1A4), ROW(R1A5), ROW(R1A6), ROW(R1A7), ROW(R1A8), ROW(R1A9),
    ROW(R1AA), ROW(R1AB), ROW(R1AC), ROW(R1AD), ROW(R1AE), ROW(R1AF), ROW(R1B0)};

}  // namespace

ProtoTable MissionMsgRequests() {
    return {s_requests, (u32)std::size(s_requests)};
}

ProtoTable MissionMsgReplies() {
    return {s_replies, (u32)std::size(s_replies)};
}
