// String functions of both widths, number parsing, tokens and UTF-8.
#include "Base/Rtl/Str.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Hash picks entries with h & 15, so the table must keep sixteen of them. Changing a value or the
// order changes what StrHash, StrHashA and StrHashI return, and hashes computed earlier no longer
// match.
const u32 s_strHashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// Comparison value of a character: wide ones unsigned, narrow ones signed.
inline int CharValue(char16_t ch) {
    return ch;
}
// The cast fixes the sign whatever the compiler chooses for plain char: byte 0xE9 gives -23 and
// orders before 'A', while the wide unit 0xE9 gives 233 and orders after it.
inline int CharValue(char ch) {
    return (signed char)ch;
}

// Changes A-Z only, so it can run over UTF-8 bytes: those of multi-byte sequences are 0x80 or
// above and pass unchanged.
template <typename C>
inline C FoldAscii(C ch) {
    return (ch >= 'A' && ch <= 'Z') ? (C)(ch + 32) : ch;
}

template <typename C>
u32 Len(const C* str) {
    const C* p = str;
    while (*p)
        ++p;
    return (u32)(p - str);
}

// The match is tested before the end of the string, which is why a search for 0 returns the
// terminator instead of null. A count of 0 gives null without reading str.
template <typename C>
C* Chr(const C* str, C ch, u32 count) {
    for (; count; --count, ++str) {
        if (*str == ch)
            return const_cast<C*>(str);
        if (!*str)
            break;
    }
    return nullptr;
}

// Keeps the latest match while walking to the terminator. The terminator itself is not compared,
// so unlike Chr a search for 0 gives null.
template <typename C>
C* ChrRev(const C* str, C ch) {
    const C* found = nullptr;
    for (; *str; ++str) {
        if (*str == ch)
            found = str;
    }
    return const_cast<C*>(found);
}

template <typename C, bool FOLD>
C* Find(const C* str, const C* sub) {
    if (!*sub)
        return const_cast<C*>(str);
    for (; *str; ++str) {
        const C* s = str;
        const C* t = sub;
        while (*s && *t && (FOLD ? FoldAscii(*s) == FoldAscii(*t) : *s == *t)) {
            ++s;
            ++t;
        }
        if (!*t)
            return const_cast<C*>(str);
        // The text ran out before sub did, so later starts, being shorter still, cannot match
        // either. Searching "abc" for "bcd" ends here at the 'b'.
        if (!*s)
            break;
    }
    return nullptr;
}

// Folding goes to lower case, which decides how letters order against the characters between 'Z'
// and 'a': '_' comes after 'A' in an exact comparison but before it in a folded one.
template <typename C, bool FOLD>
int Cmp(const C* a, const C* b, u32 count) {
    for (; count; --count, ++a, ++b) {
        int ca = CharValue(FOLD ? FoldAscii(*a) : *a);
        int cb = CharValue(FOLD ? FoldAscii(*b) : *b);
        if (ca != cb)
            return ca > cb ? 1 : -1;
        // Both characters are equal here, so a zero means both strings ended. Without this test
        // the loop would run past the terminators.
        if (!ca)
            break;
    }
    return 0;
}

// Wide characters enter zero-extended, narrow ones sign-extended.
template <typename C, bool UPPER>
u32 Hash(const C* str, u32 count) {
    u32 h = 0xE2C15C9D, r = 0x325D1EAE, a = 0x2170A28A;
    // The count is tested before the character is read, so text without a terminator can be hashed
    // by passing its length.
    for (; count && *str; --count, ++str) {
        C ch = *str;
        // Folds to upper case, the opposite of FoldAscii, so StrHashI of "abc" equals StrHash of
        // "ABC".
        if (UPPER && ch >= 'a' && ch <= 'z')
            ch = (C)(ch - 32);
        // The table index comes from the low four bits of the new character, with the previous h's
        // lowest bit mixed in at bit 3. ASCII text hashes the same in both widths.
        h = (h << 3) ^ (u32)CharValue(ch);
        a += s_strHashTable[h & 15];
        r ^= a + h;
    }
    return r;
}

// Copies up to chars - 1 characters and the terminator; gives the characters copied.
template <typename C, bool LOWER>
u32 Copy(C* dest, const C* source, u32 chars) {
    if (!chars)
        return 0;
    u32 n = 0;
    // One place is held back for the terminator: with chars = 4, "hello" stores "hel" and gives 3.
    // With chars = 1 only the terminator is written.
    while (n + 1 < chars && source[n]) {
        dest[n] = LOWER ? FoldAscii(source[n]) : source[n];
        ++n;
    }
    dest[n] = 0;
    return n;
}

template <typename C>
void Cat(C* dest, const C* source, u32 chars) {
    if (!chars)
        return;
    u32 len = 0;
    while (len + 1 < chars && dest[len])
        ++len;
    if (dest[len]) {
        dest[len] = 0;  // no terminator within chars - 1: cut
        return;
    }
    // The remaining capacity still includes the terminator: chars = 8 with "abcde" in dest leaves
    // 3, so appending "xyz" gives "abcdexy".
    Copy<C, false>(dest + len, source, chars - len);
}

template <typename C>
C* Dup(const C* str) {
    if (!str)
        return nullptr;
    // Widened to size_t before the 1 is added, so the byte count is not computed in 32 bits. The
    // terminator is copied along with the text.
    size_t bytes = ((size_t)Len(str) + 1) * sizeof(C);
    return (C*)MemAllocCopy(str, bytes, 0, __FILE__, __LINE__);
}

template <typename C>
inline bool IsSpace(C ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// The 99 lies above the highest base, 36, so the single test "digit < base" in ParseMagnitude
// rejects both non-digits and digits too large for the base.
template <typename C>
inline u32 DigitValue(C ch) {
    if (ch >= '0' && ch <= '9')
        return (u32)(ch - '0');
    if (ch >= 'a' && ch <= 'z')
        return (u32)(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z')
        return (u32)(ch - 'A' + 10);
    return 99;
}

// The magnitude of the leading number, saturated at 2^32; *negative receives the sign.
template <typename C>
u64 ParseMagnitude(const C* text, const C** end, u32 base, bool* negative) {
    const C* p = text;
    *negative = false;
    // Set before anything is skipped, so when no digits follow, the white space and sign count as
    // not taken: for "  -x" *end stays at the first space.
    if (end)
        *end = text;
    if (base == 1 || base > 36)
        return 0;
    while (IsSpace(*p))
        ++p;
    if (*p == '-' || *p == '+') {
        *negative = *p == '-';
        ++p;
    }
    // The prefix counts only when a hex digit follows. Each test reads one character further only
    // after the one before proved non-zero, so short text is not overrun.
    if (*p == '0' && (p[1] == 'x' || p[1] == 'X') && (base == 0 || base == 16)) {
        if (DigitValue(p[2]) < 16) {
            p += 2;
            base = 16;
        } else {
            // "0x" without a hex digit: the number is the 0, the x is not taken.
            if (end)
                *end = p + 1;
            return 0;
        }
    } else if (base == 0) {
        // The leading 0 is not skipped but read as an octal digit, so a plain "0" still counts as
        // a number. "019" gives 1 and stops at the 9.
        base = *p == '0' ? 8 : 10;
    }
    const C* digits = p;
    u64 value = 0;
    for (u32 d; (d = DigitValue(*p)) < base; ++p) {
        // At most 2^32 times 36 plus 35, which fits 64 bits. A saturated value exceeds the limit
        // again on the next digit, while the loop goes on so that *end lands behind the whole
        // number.
        value = value * base + d;
        if (value > 0xFFFFFFFFull)
            value = 0x100000000ull;  // saturated: stays out of range
    }
    if (p != digits && end)
        *end = p;
    return p == digits ? 0 : value;
}

template <typename C>
i32 ToInt(const C* text, const C** end, u32 base) {
    bool negative;
    u64 magnitude = ParseMagnitude(text, end, base, &negative);
    // The negative side reaches one further than the positive: 0x80000000 has no positive i32 form
    // to negate, so it returns the limit directly, which is also the exact result for
    // "-2147483648".
    if (negative)
        return magnitude >= 0x80000000ull ? std::numeric_limits<i32>::min() : -(i32)magnitude;
    return magnitude > 0x7FFFFFFFull ? std::numeric_limits<i32>::max() : (i32)magnitude;
}

template <typename C>
u32 ToUnsigned(const C* text, const C** end, u32 base) {
    bool negative;
    u64 magnitude = ParseMagnitude(text, end, base, &negative);
    // The range is checked before the sign, so "-4294967296" gives all ones, while "-2" wraps to
    // 0xFFFFFFFE.
    if (magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    return negative ? (u32)(0u - (u32)magnitude) : (u32)magnitude;
}

template <typename C>
const C* ListNext(const u8** cursor, const u8* end) {
    const u8* p = *cursor;
    if (!p || p >= end)
        return nullptr;
    // Whole characters only: an odd byte at the end of a wide list is not examined.
    const size_t units = (size_t)(end - p) / sizeof(C);
    for (size_t i = 0; i < units; ++i) {
        C ch;
        // Copied out bytewise because the cursor is a byte pointer and need not be aligned for C.
        MemCopy(&ch, p + i * sizeof(C), sizeof(C));
        if (!ch) {
            *cursor = p + (i + 1) * sizeof(C);
            return (const C*)p;
        }
    }
    return nullptr;
}

}  // namespace

u32 StrLen(const char16_t* str) {
    return Len(str);
}
u32 StrLenA(const char* str) {
    return Len(str);
}
u32 StrBytes(const char16_t* str) {
    return 2 * Len(str) + 2;
}
u32 StrBytesA(const char* str) {
    return Len(str) + 1;
}
char16_t* StrChr(const char16_t* str, char16_t ch, u32 count) {
    return Chr(str, ch, count);
}
char* StrChrA(const char* str, char ch, u32 count) {
    return Chr(str, ch, count);
}
char16_t* StrChrRev(const char16_t* str, char16_t ch) {
    return ChrRev(str, ch);
}
char* StrChrRevA(const char* str, char ch) {
    return ChrRev(str, ch);
}
char16_t* StrStr(const char16_t* str, const char16_t* sub) {
    return Find<char16_t, false>(str, sub);
}
char* StrStrA(const char* str, const char* sub) {
    return Find<char, false>(str, sub);
}
char16_t* StrStrI(const char16_t* str, const char16_t* sub) {
    return Find<char16_t, true>(str, sub);
}
char* StrStrIA(const char* str, const char* sub) {
    return Find<char, true>(str, sub);
}
int StrCmp(const char16_t* a, const char16_t* b, u32 count) {
    return Cmp<char16_t, false>(a, b, count);
}
int StrCmpA(const char* a, const char* b, u32 count) {
    return Cmp<char, false>(a, b, count);
}
int StrCmpI(const char16_t* a, const char16_t* b, u32 count) {
    return Cmp<char16_t, true>(a, b, count);
}
int StrCmpIA(const char* a, const char* b, u32 count) {
    return Cmp<char, true>(a, b, count);
}
u32 StrHash(const char16_t* str, u32 count) {
    return Hash<char16_t, false>(str, count);
}
u32 StrHashA(const char* str, u32 count) {
    return Hash<char, false>(str, count);
}
u32 StrHashI(const char16_t* str, u32 count) {
    return Hash<char16_t, true>(str, count);
}

void StrCopy(char16_t* dest, const char16_t* source, u32 chars) {
    Copy<char16_t, false>(dest, source, chars);
}
void StrCopyA(char* dest, const char* source, u32 chars) {
    Copy<char, false>(dest, source, chars);
}
u32 StrCopyCount(char16_t* dest, const char16_t* source, u32 chars) {
    return Copy<char16_t, false>(dest, source, chars);
}
void StrCat(char16_t* dest, const char16_t* source, u32 chars) {
    Cat(dest, source, chars);
}
void StrCatA(char* dest, const char* source, u32 chars) {
    Cat(dest, source, chars);
}
void StrLower(char16_t* str, u32 chars) {
    // Stops one short of chars as the copying functions do, but writes no terminator: text already
    // in place keeps its own.
    for (u32 i = 0; i + 1 < chars && str[i]; ++i)
        str[i] = FoldAscii(str[i]);
}
void StrCopyLower(char16_t* dest, const char16_t* source, u32 chars) {
    Copy<char16_t, true>(dest, source, chars);
}
char16_t* StrDup(const char16_t* str) {
    return Dup(str);
}
char* StrDupA(const char* str) {
    return Dup(str);
}

char16_t CharToLower(char16_t ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
        return (char16_t)(ch + 32);
    return ch;
}
char16_t CharToUpper(char16_t ch) {
    return (ch >= 'a' && ch <= 'z') ? (char16_t)(ch - 32) : ch;
}
// DigitValue also gives 10 to 35 for letters, so 'g' arrives as 16 and must be refused here along
// with the 99 of non-digits.
int CharHexValue(u32 ch) {
    const u32 value = DigitValue(ch);
    return value < 16 ? (int)value : -1;
}

char16_t CharHexDigit(u32 value) {
    return (char16_t)"0123456789ABCDEF"[value & 15];
}

i32 StrToInt(const char16_t* text, const char16_t** end, u32 base) {
    return ToInt(text, end, base);
}
i32 StrToIntA(const char* text, const char** end, u32 base) {
    return ToInt(text, end, base);
}
u32 StrToUnsigned(const char16_t* text, const char16_t** end, u32 base) {
    return ToUnsigned(text, end, base);
}
u32 StrToUnsignedA(const char* text, const char** end, u32 base) {
    return ToUnsigned(text, end, base);
}

// Collects the digits without the point and keeps the scale in exponent: "12.5e3" becomes digits
// "125" with exponent -1, then +3, and is converted as "125e2", which is 12500.
float StrToFloat(const char16_t* text, const char16_t** end) {
    // The number is rebuilt as "digits e exponent" with at most MAX_DIGITS significant digits
    // (more cannot change a float) and converted without locale.
    constexpr int MAX_DIGITS = 40;
    const char16_t* p = text;
    if (end)
        *end = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    char digits[MAX_DIGITS + 24];
    int n = 0;
    i64 exponent = 0;  // decimal exponent of the last digit kept
    bool any = false, nonZero = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        any = true;
        if (n == 0 && *p == '0')
            continue;  // leading zeros carry nothing
        nonZero = true;
        // An integer digit past the limit is dropped, but it still made the number ten times
        // larger, so the exponent rises instead.
        if (n < MAX_DIGITS)
            digits[n++] = (char)*p;
        else if (exponent < 1000000)
            ++exponent;
    }
    if (*p == '.') {
        const char16_t* q = p + 1;
        for (; *q >= '0' && *q <= '9'; ++q) {
            any = true;
            // A zero between the point and the first significant digit only shifts the scale:
            // "0.005" keeps the digit 5 with exponent -3.
            if (n == 0 && *q == '0') {
                if (exponent > -1000000)
                    --exponent;
                continue;
            }
            nonZero = true;
            // Fraction digits past the limit leave the exponent alone, since it belongs to the
            // last digit kept.
            if (n < MAX_DIGITS) {
                digits[n++] = (char)*q;
                if (exponent > -1000000)
                    --exponent;
            }
        }
        // The point is taken in "5." and ".5", but a lone "." has no digits and leaves *end at
        // text.
        if (any)
            p = q;
    }
    if (!any)
        return 0.0f;
    if (*p == 'e' || *p == 'E') {
        // Looks ahead with q and commits only once a digit is found: in "2em" the number is 2 and
        // *end points at the 'e'.
        const char16_t* q = p + 1;
        bool expNegative = false;
        if (*q == '-' || *q == '+')
            expNegative = *q++ == '-';
        if (*q >= '0' && *q <= '9') {
            i64 e = 0;
            for (; *q >= '0' && *q <= '9'; ++q) {
                if (e < 100000000)
                    e = e * 10 + (*q - '0');
            }
            exponent += expNegative ? -e : e;
            p = q;
        }
    }
    if (end)
        *end = p;
    double value = 0.0;
    if (nonZero) {
        // The sum is the decimal position of the leading digit. Beyond 400 either way the value
        // lies outside double's range, and the bound keeps the exponent text short enough for the
        // buffer.
        if (exponent + n > 400) {
            value = HUGE_VAL;
        } else if (exponent + n < -400) {
            value = 0.0;
        } else {
            int len = n;
            digits[len++] = 'e';
            auto [ptr, ec] = std::to_chars(digits + len, digits + sizeof(digits), exponent);
            (void)ec;
            len = (int)(ptr - digits);
            auto result = std::from_chars(digits, digits + len, value);
            // from_chars leaves value unchanged when out of range, so the exponent's sign tells
            // overflow from underflow. With at most 40 digits, overflow needs a positive exponent.
            if (result.ec == std::errc::result_out_of_range)
                value = exponent > 0 ? HUGE_VAL : 0.0;
        }
    }
    return (float)(negative ? -value : value);
}

// Tokens.

namespace {

// The test for 0 is needed because StrChr finds the terminator of separators, which would make the
// end of the text a separator.
inline bool IsSeparator(const char16_t* separators, char16_t ch) {
    return ch && StrChr(separators, ch);
}

// Takes the next token from *text, handing each of its characters to store; true when a
// token was taken (an empty quoted one included).
template <typename STORE>
bool TokenNext(const char16_t** text, const char16_t* separators, STORE store) {
    const char16_t* p = *text;
    bool quoted = false;
    // Stops right behind an opening quote, so separators that follow it belong to the token.
    while (IsSeparator(separators, *p)) {
        if (*p++ == '"') {
            quoted = true;
            break;
        }
    }
    const bool quoteEnds = IsSeparator(separators, u'"');
    bool taken = false;
    for (; *p; ++p) {
        // An unquoted token leaves its separator in place for the next call. With a quote in the
        // set, ab"cd" therefore gives ab, then cd as a quoted token.
        if (quoted ? (*p == '"' && quoteEnds) : IsSeparator(separators, *p))
            break;
        store(*p);
        taken = true;
    }
    if (quoted && *p == '"')
        ++p;
    *text = p;
    return taken || quoted;
}

}  // namespace

bool StrTokenNext(const char16_t** text, char16_t* dest, u32 chars, const char16_t* separators) {
    u32 offset = 0;
    bool result = TokenNext(text, separators, [&](char16_t ch) {
        // Surplus characters are dropped here while TokenNext goes on, so *text still moves past
        // the whole token.
        if (offset + 1 < chars)
            dest[offset++] = ch;
    });
    if (chars) {
        ASSERTMSG(offset < chars, "offset < chars");
        dest[offset] = 0;
    }
    return result;
}

bool StrTokenize(const char16_t** text, TArray<char16_t>* dest, const char16_t* separators) {
    ASSERTMSG(!dest->Count(), "!destArray->Count()");
    bool result = TokenNext(text, separators, [dest](char16_t ch) { dest->Add(ch); });
    // Added even when no token was found, so dest is a terminated string after a false result too.
    dest->Add(u'\0');
    return result;
}

bool StrTokenizeWrap(const char16_t** text, TArray<char16_t>* dest, const char16_t* separators) {
    dest->SetCount(0);
    return StrTokenize(text, dest, separators);
}

const char16_t* StrListNext(const u8** cursor, const u8* end) {
    return ListNext<char16_t>(cursor, end);
}
const char* StrListNextA(const u8** cursor, const u8* end) {
    return ListNext<char>(cursor, end);
}

// UTF-8.

u32 StrToUtf8(char* dest, const char16_t* source, u32 bytes) {
    u32 n = 0;
    for (; *source; ++source) {
        const u32 c = *source;
        const u32 need = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        // Summed in 64 bits so that the count cannot wrap, with 1 for the terminator. A character
        // is written whole or not at all.
        if ((u64)n + need + 1 > bytes)
            break;
        if (need == 1) {
            dest[n++] = (char)c;
        } else if (need == 2) {
            dest[n++] = (char)(0xC0 | (c >> 6));
            dest[n++] = (char)(0x80 | (c & 0x3F));
        } else {
            dest[n++] = (char)(0xE0 | (c >> 12));
            dest[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
            dest[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    if (n < bytes)
        dest[n] = 0;
    return n;
}

u32 StrUtf8Bytes(const char16_t* source, u32 count) {
    u64 bytes = 1;
    for (; count && *source; --count, ++source)
        bytes += *source < 0x80 ? 1 : *source < 0x800 ? 2 : 3;
    // Saturates rather than wrapping to a small size that a caller might allocate.
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)bytes;
}

u32 StrFromUtf8(char16_t* dest, const char* source, u32 chars) {
    if (!chars)
        return 0;
    const u8* p = (const u8*)source;
    u32 n = 0;
    while (*p && n + 1 < chars) {
        const u8 lead = *p++;
        if (lead < 0x80) {
            dest[n++] = lead;
            continue;
        }
        u32 follow;
        u32 value;
        // Marker bits are stripped and six bits shifted in per continuation: 0xC3 0xA9 starts as 3
        // and becomes 0xE9.
        if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            value = lead & 0x1F;
        } else {
            continue;  // stray continuation or a lead byte of a longer sequence
        }
        bool cut = false;
        for (; follow; --follow) {
            if (!*p) {
                cut = true;  // never read past the terminator; the partial sequence is dropped
                break;
            }
            const u8 b = *p++;
            if ((b & 0xC0) == 0x80)
                value = (value << 6) | (b & 0x3F);
        }
        // An over-long encoding of 0 would end the text early while the count went on.
        if (!cut && value)
            dest[n++] = (char16_t)value;
    }
    dest[n] = 0;
    return n;
}
