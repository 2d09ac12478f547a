// The posse roster: one row of small dolls, the player's character and each hero the player owns
// in the own party, followed by black placeholders up to eight places, from which the player
// picks whose equipment, deck or items a window shows. Every roster shares one selection:
// picking a hero in one picks it in all, and a hero leaving while selected moves them all back
// to the character. A parent creates it with no create parameter, may select a remembered agent
// (GM_POSSE_ROSTER_MSG_SELECT), reads the selection (GM_POSSE_ROSTER_MSG_GET_SELECTION) and hears
// later changes (GM_POSSE_ROSTER_NOTIFY_SELECTION). The dolls are the game's agent dolls
// (GmUiProcs::dollProc; plain frames until that control is built). Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_POSSE_ROSTER_MSG_GET_SELECTION = 70,  // wparam: u32* the selected agent
    GM_POSSE_ROSTER_MSG_SELECT = 71,         // wparam: agent id
};
constexpr u32 GM_POSSE_ROSTER_NOTIFY_SELECTION = 6;  // data: the newly selected agent

constexpr u32 GM_POSSE_ROSTER_PLACES = 8;
constexpr float GM_POSSE_ROSTER_DOLL_MAX = 45;
// Child codes: an agent's doll is FIRST + its agent id; placeholders are 0 to 7.
constexpr u32 GM_POSSE_ROSTER_CHILD_AGENT_FIRST = 0x1000000, GM_POSSE_ROSTER_CHILD_AGENT_TERM = 0x2000000;
// Backgrounds of an agent's doll, the selected one's and a placeholder's.
constexpr u32 GM_POSSE_ROSTER_COLOR_DOLL = 0xff100060, GM_POSSE_ROSTER_COLOR_SELECTED = 0xfff0d050,
              GM_POSSE_ROSTER_COLOR_EMPTY = 0xff000000;

i32 GmPosseRosterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The doll size and the roster's width for an available width and a number of places.
void GmPosseRosterMeasureDolls(float width, u32 places, float* dollSize, float* rosterWidth);
