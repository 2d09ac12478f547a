// The text ids of our choosing that the party client says: the texts of its result codes (a
// code without a text of its own reads as code 43) and of the eight battle notices, with our
// English wording, which the content builder writes into the string files.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    PARTY_TEXT_NOT_NOW = 2599,      // code 43, and every code without a text of its own
    PARTY_TEXT_GUILD_HALL = 82779,  // the parameter of code 71's text
};

// How a result code's text takes its parameters.
enum PartyTextParams : u8 {
    PARTY_TEXT_PLAIN,
    PARTY_TEXT_MAP_SIZE,          // two numbers: words 12 and 13 of the current map's record
    PARTY_TEXT_MAP_SPARE,         // one number: word 7 minus word 8 of that record
    PARTY_TEXT_GUILD_HALL_PARAM,  // the coded text of PARTY_TEXT_GUILD_HALL
};

struct PartyResultText {
    u32 textId;
    PartyTextParams params;
};

// Codes 0..80.
PartyResultText PartyTextOfResult(u32 code);
// Notices 0..7; 0 past them.
u32 PartyTextOfNotice(u32 notice);
// Our wording of a text id above in language 0 (English); null for another language or id.
const char16_t* PartyTextWord(u32 language, u32 textId);
