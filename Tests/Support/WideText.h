// Narrow test texts widened to the engine's UTF-16 and UTF-16 results narrowed for comparisons
// and messages, byte for unit, without the conversions under test (OsStrToWide, StrToUtf8).
#pragma once

#include <string>
#include <string_view>

namespace TestSupport {

// Each byte one UTF-16 unit: ASCII and Latin-1 text (a byte past 0x7F is its Latin-1 letter).
inline std::u16string Wide(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (unsigned char c : text)
        wide += (char16_t)c;
    return wide;
}

// Each unit one byte: ASCII as it stands, every other unit '?', so that a stray unit shows in a
// comparison with the expected ASCII text.
inline std::string Narrow(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text)
        narrow += c < 0x80 ? (char)c : '?';
    return narrow;
}

// The same for a terminated text; a null text is empty.
inline std::string Narrow(const char16_t* text) {
    return text ? Narrow(std::u16string_view(text)) : std::string();
}

}  // namespace TestSupport
