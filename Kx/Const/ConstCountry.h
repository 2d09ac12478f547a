// Countries (ISO 3166 alpha-2 codes) and US states, each with its name text. Both tolerate
// any index: out of range answers none.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 COUNTRIES = 196;

// The two-letter code, or null.
const char* ConstCountryGetCode(u32 index);
// The name text id, or CONST_TEXT_NONE.
u32 ConstCountryGetName(u32 index);
const char* ConstUsStateGetCode(u32 index);
u32 ConstUsStateGetName(u32 index);
