/*
 * Converts single characters between UTF-8 or UTF-16 units and code points. The decoders take a
 * cursor, read one character and leave the cursor on the next, so a caller loops until it sees the
 * terminator. The encoders write no terminator and return the unit count, by which the caller
 * advances its output.
 */
#include "Base/Rtl/Utf.h"

namespace {

bool IsSurrogate(u32 cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

}  // namespace

u32 UtfDecode8(const u8** cursor) {
    const u8* s = *cursor;
    const u8 lead = *s;
    if (lead < 0x80) {
        *cursor = s + 1;
        return lead;
    }
    // For the bytes E2 82 AC, need is 2 and cp grows from 0x2 to 0x82 to 0x20AC. minimum is the
    // smallest value that needs this length, so C0 80, which decodes to 0, is refused as overlong.
    u32 need;
    u32 cp;
    u32 minimum;
    if ((lead & 0xE0) == 0xC0) {
        need = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        *cursor = s + 1;
        return UTF_REPLACEMENT;
    }
    // A terminator is no continuation byte, so the loop never passes it.
    for (u32 i = 1; i <= need; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            *cursor = s + 1;
            return UTF_REPLACEMENT;
        }
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || IsSurrogate(cp)) {
        *cursor = s + 1;
        return UTF_REPLACEMENT;
    }
    *cursor = s + need + 1;
    return cp;
}

u32 UtfDecode16(const char16_t** cursor) {
    const char16_t* s = *cursor;
    const u32 c = *s++;
    u32 cp = c;
    // Reading *s is within the text because c is not the terminator. D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && *s >= 0xDC00 && *s <= 0xDFFF)
        cp = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00);
    else if (IsSurrogate(c))
        cp = UTF_REPLACEMENT;
    *cursor = s;
    return cp;
}

u32 UtfEncode8(u32 cp, u8* out) {
    if (cp < 0x80) {
        out[0] = (u8)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (u8)(0xC0 | (cp >> 6));
        out[1] = (u8)(0x80 | (cp & 0x3F));
        return 2;
    }
    // Must come before the three-byte branch, which then writes the replacement as EF BF BD.
    if (IsSurrogate(cp))
        cp = UTF_REPLACEMENT;
    if (cp < 0x10000) {
        out[0] = (u8)(0xE0 | (cp >> 12));
        out[1] = (u8)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (u8)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (u8)(0xF0 | (cp >> 18));
    out[1] = (u8)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (u8)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (u8)(0x80 | (cp & 0x3F));
    return 4;
}

u32 UtfEncode16(u32 cp, char16_t* out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out[0] = (char16_t)(0xD800 | (cp >> 10));
        out[1] = (char16_t)(0xDC00 | (cp & 0x3FF));
        return 2;
    }
    out[0] = (char16_t)cp;
    return 1;
}
