// Decoded texts through the fix-ups in every language and with both female flags: unknown,
// unclosed and nested tags, escapes and markup never assert. Input: a language byte, then
// the text's UTF-16 words (the coded-string words 2 and 4 to 9, which decoding never leaves
// in a text, are turned into spaces).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    u32 language = data[0] % LANGUAGES;
    std::vector<char16_t> text((size - 1) / 2 + 1, 0);
    if (size > 2)
        std::memcpy(text.data(), data + 1, (size - 1) / 2 * 2);
    for (char16_t& ch : text) {
        if (ch == CONCAT_CODED || (ch >= 4 && ch <= 9))
            ch = u' ';
    }
    TextBuffer dest;
    for (bool female : {false, true}) {
        dest.SetCount(0);
        TextFixupRun(&dest, text.data(), language, female);
        if (!dest.Count() || *dest.Top())
            __builtin_trap();
    }
    return 0;
}
