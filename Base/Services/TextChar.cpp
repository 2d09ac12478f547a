// Letter classes of wide characters.
#include "Base/Services/TextChar.h"

// Both ends of a range count, and the first match ends the scan. Digits and the halves of
// surrogate pairs lie in no range and give false.
bool TextIsLetter(char16_t ch) {
    static const struct {
        char16_t first, last;
    } s_letterRanges[] = {
        {u'A', u'Z'},     {u'a', u'z'},     {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
        {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
        {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
    };
    for (const auto& range : s_letterRanges) {
        if (ch >= range.first && ch <= range.last)
            return true;
    }
    return false;
}
