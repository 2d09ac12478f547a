// Names the guild windows show come from the server or the player: any character a coded text
// cannot carry as a literal (the control characters below the line feed) shows as a space.
#pragma once

#include <string>

#include "Engine/Text/Text.h"

inline std::u16string GuildShownName(const char16_t* text) {
    std::u16string out;
    for (; text && *text; ++text)
        out += *text < STRING_CHAR_FIRST ? u' ' : *text;
    return out;
}
