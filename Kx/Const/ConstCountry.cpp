/*
 * Looks up codes and name texts by index, with null or CONST_TEXT_NONE for an index out of range.
 */
#include "Kx/Const/ConstCountry.h"

#include <iterator>

#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTextIds.h"

namespace {

#include "Kx/Const/ConstCountryData.inc"

static_assert(std::size(s_countryCode) == COUNTRIES);

// The order is tied to the name texts: "CA" at index 4 takes text CONST_TEXT_US_STATE_FIRST + 4,
// so moving an entry gives it another's name. Too few entries would compile and leave null codes.
constexpr const char* s_usStateCode[CONST_US_STATES] = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS",
    "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY",
    "NC", "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV",
    "WI", "WY", "DC", "AS", "GU", "MP", "PR", "VI", "FM", "MH", "PW", "AA", "AE",
};

}  // namespace

const char* ConstCountryGetCode(u32 index) {
    return index < COUNTRIES ? s_countryCode[index] : nullptr;
}

u32 ConstCountryGetName(u32 index) {
    // Names are consecutive text ids in the order of the code table.
    return index < COUNTRIES ? CONST_COUNTRY_NAME_FIRST + index : CONST_TEXT_NONE;
}

const char* ConstUsStateGetCode(u32 index) {
    return index < CONST_US_STATES ? s_usStateCode[index] : nullptr;
}

u32 ConstUsStateGetName(u32 index) {
    return index < CONST_US_STATES ? CONST_TEXT_US_STATE_FIRST + index : CONST_TEXT_NONE;
}
