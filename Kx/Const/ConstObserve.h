// Observer-mode texts: category and mode names, match results, and tournament ticket names.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 OBSERVE_CATEGORIES = 10;
constexpr u32 OBSERVE_MODES_FIRST = 1;  // modes 1..24 and 100..102
constexpr u32 OBSERVE_MODES_LAST = 24;
constexpr u32 OBSERVE_MODES_EXTRA_FIRST = 100;
constexpr u32 OBSERVE_MODES_EXTRA_LAST = 102;
constexpr u32 TOURNAMENT_TICKETS = 32;

// The two values of a match that its result text shows.
struct ConstObserveMatch {
    u32 kind;  // 0..4
    u32 param1;
    u32 param2;
};

u32 ConstObserveGetCategoryName(u32 category);
// Any mode: unknown ones answer CONST_TEXT_NONE.
u32 ConstObserveGetModeName(u32 mode);
// The coded result text of a match.
const char16_t* ConstObserveFormatMatch(const ConstObserveMatch* match);
u32 ConstTournamentGetTicketName(u32 ticketType);
