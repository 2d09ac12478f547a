/*
 * Turns observer categories, modes, match results and tournament ticket types into texts. Three of
 * the getters return text ids for the caller to resolve, while ConstObserveFormatMatch encodes the
 * id together with its two numbers. Category and ticket indexes are asserted; modes and match
 * kinds accept other values and have a fallback.
 */
#include "Kx/Const/ConstObserve.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTextIds.h"

namespace {

#include "Kx/Const/ConstObserveData.inc"

static_assert(std::size(s_categoryName) == OBSERVE_CATEGORIES);
static_assert(std::size(s_modeName) == OBSERVE_MODES_LAST - OBSERVE_MODES_FIRST + 1);
static_assert(std::size(s_modeNameExtra) == OBSERVE_MODES_EXTRA_LAST - OBSERVE_MODES_EXTRA_FIRST + 1);
static_assert(std::size(s_ticketName) == TOURNAMENT_TICKETS);

}  // namespace

u32 ConstObserveGetCategoryName(u32 category) {
    ASSERTMSG(category < std::size(s_categoryName), "category < arrsize(s_categoryName)");
    return s_categoryName[category];
}

// Two separate mode ranges map to two tables, each rebased to 0: mode 24 reads entry 23 of the
// first and mode 101 reads entry 1 of the second. Modes 0 and 25 to 99 have no name.
u32 ConstObserveGetModeName(u32 mode) {
    if (mode >= OBSERVE_MODES_FIRST && mode <= OBSERVE_MODES_LAST)
        return s_modeName[mode - OBSERVE_MODES_FIRST];
    if (mode >= OBSERVE_MODES_EXTRA_FIRST && mode <= OBSERVE_MODES_EXTRA_LAST)
        return s_modeNameExtra[mode - OBSERVE_MODES_EXTRA_FIRST];
    return CONST_TEXT_NONE;
}

const char16_t* ConstObserveFormatMatch(const ConstObserveMatch* match) {
    u32 text;
    switch (match->kind) {
        case 0: text = CONST_TEXT_MATCH_0; break;
        case 1: text = CONST_TEXT_MATCH_1; break;
        case 2: text = CONST_TEXT_MATCH_2; break;
        case 3: text = CONST_TEXT_MATCH_3; break;
        case 4: text = CONST_TEXT_MATCH_4; break;
        default: text = CONST_TEXT_MATCH_OTHER; break;
    }
    // Each number follows the tag of its parameter, and the final 0 ends the argument list.
    return TextEncode(text, TEXT_PARAM_NUM1, match->param1, TEXT_PARAM_NUM1 + 1, match->param2, 0);
}

u32 ConstTournamentGetTicketName(u32 ticketType) {
    ASSERTMSG(ticketType < std::size(s_ticketName), "ticketType < arrsize(s_ticketName)");
    return s_ticketName[ticketType];
}
