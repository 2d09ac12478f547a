// The UI messages between the skill windows and their neighbours that the message table does
// not list yet: the deck builder's darkening of the bar slots that open it (value non-zero:
// darken) and its answer to a slot that asks (address of a u32), the slot's request to open or
// close the deck builder (agent id), and the hint box's highlight (hint id; 6 + n: slot n).
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 GM_SK_MSG_DECK_BUILDER_DARKEN = 0x1000018B;
constexpr u32 GM_SK_MSG_DECK_BUILDER_QUERY_DARKEN = 0x1000018C;
constexpr u32 GM_SK_MSG_DECK_BUILDER_OPEN = 0x1000018D;
constexpr u32 GM_SK_MSG_HINT_HIGHLIGHT = 0x1000019A;
