// Chat-text rules by region, and the district tables.
#pragma once

#include "Base/Rtl/Types.h"

// Failure flags of GmChatTextValidate.
enum : u32 {
    CHAT_FAIL_TOO_LONG = 0x01,     // the text filled the buffer
    CHAT_FAIL_CONTROL = 0x02,      // a control character or one of no known block
    CHAT_FAIL_NOT_ALLOWED = 0x08,  // a character that the region does not allow
};

constexpr u32 GM_CHAT_TEXT_INVALID = 138;
constexpr u32 CHAT_REGIONS = 8;  // chat region masks; larger indexes count as 0
constexpr u32 DISTRICT_REGIONS = 7;
constexpr i32 DISTRICT_REGION_ANY = -2;

// Unicode block of a UTF-16 unit: 0 to 16, or -1 outside every block.
i32 CharBlockGet(u32 ch);

// Copies src into dst (maxDstChars units with the terminator), replacing every character that
// the region may not send with '#'. Returns GM_CHAT_TEXT_INVALID when a flag was set, else 0.
u32 GmChatTextValidate(char16_t* dst, const char16_t* src, u32 maxDstChars, u32 regionIndex,
                       bool unrestricted, u32* failureFlags);

const u32* GmDistrictLanguagesGet(u32 region, u32* count);
u32 GmDistrictLanguageValidate(u32 region, u32 language);
bool GmRegionIsCompatible(u32 a, i32 b);
