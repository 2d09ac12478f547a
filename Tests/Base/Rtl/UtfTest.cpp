// The three routes between UTF-8 and UTF-16 on one table: the system text conversion
// (OsStrToWide/OsStrToNarrow) and the formatter's %S share one codec and must agree; the
// per-unit StrFromUtf8/StrToUtf8 keep their own form, shown beside them.
#include <gtest/gtest.h>

#include <string>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Utf.h"

namespace {

// One narrow input with the two results expected for it, since the routes differ on malformed
// text.
struct ToWideCase {
    const char* name;
    const char* narrow;
    std::u16string whole;    // OsStrToWide and %S
    std::u16string perUnit;  // StrFromUtf8
};

// The shared codec puts one U+FFFD for each byte it cannot use, so a cut "\xE4\xB8" gives two. The
// per-unit form never substitutes: it drops bytes or keeps what the bits add up to, as with the
// overlong slash that becomes '/'.
const ToWideCase TO_WIDE[] = {
    {"plain", "A\xC3\xA9\xE2\x82\xAC", u"A\u00E9\u20AC", u"A\u00E9\u20AC"},
    {"four bytes", "\xF0\x9F\x98\x80z", u"\U0001F600z", u"z"},
    {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD", u"/"},
    {"overlong NUL", "a\xC0\x80" "b", u"a\uFFFD\uFFFDb", u"ab"},
    {"overlong three bytes", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", u""},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", u"\xD800"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", u""},
    {"stray continuation", "\x80x", u"\uFFFDx", u"x"},
    {"cut by the end", "a\xE4\xB8", u"a\uFFFD\uFFFD", u"a"},
    {"cut by a plain byte", "\xE2\x82" "b", u"\uFFFD\uFFFDb", u"\x0082"},
    {"bad lead", "\xFF\xFE", u"\uFFFD\uFFFD", u""},
};

struct ToNarrowCase {
    const char* name;
    std::u16string wide;
    std::string whole;    // OsStrToNarrow and %S
    std::string perUnit;  // StrToUtf8
};

// The shared codec joins a proper pair into four bytes and turns each unpaired half into U+FFFD
// (EF BF BD), so a reversed pair gives two. The per-unit form writes three bytes for any half.
const ToNarrowCase TO_NARROW[] = {
    {"plain", u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC", "A\xC3\xA9\xE2\x82\xAC"},
    {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"},
    {"lone high", u"x\xD800y", "x\xEF\xBF\xBDy", "x\xED\xA0\x80y"},
    {"lone low", u"\xDC00", "\xEF\xBF\xBD", "\xED\xB0\x80"},
    {"high at the end", u"a\xDBFF", "a\xEF\xBF\xBD", "a\xED\xAF\xBF"},
    {"reversed pair", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xED\xB0\x80\xED\xA0\x80"},
};

}  // namespace

TEST(Utf, NarrowToWideOnEveryRoute) {
    for (const ToWideCase& c : TO_WIDE) {
        SCOPED_TRACE(c.name);
        char16_t os[32];
        // Lengths on all routes leave out the terminator, so they can be compared with size()
        // directly.
        EXPECT_EQ(OsStrToWide(os, c.narrow, 32), c.whole.size());
        EXPECT_EQ(std::u16string(os), c.whole);
        EXPECT_EQ(OsStrWideLength(c.narrow), c.whole.size());
        char16_t formatted[32];
        EXPECT_EQ(StrPrintf(formatted, 32, u"%S", c.narrow), (int)c.whole.size());
        EXPECT_EQ(std::u16string(formatted), c.whole);
        char16_t perUnit[32];
        EXPECT_EQ(StrFromUtf8(perUnit, c.narrow, 32), c.perUnit.size());
        EXPECT_EQ(std::u16string(perUnit), c.perUnit);
    }
}

TEST(Utf, WideToNarrowOnEveryRoute) {
    for (const ToNarrowCase& c : TO_NARROW) {
        SCOPED_TRACE(c.name);
        char os[32];
        // The result is counted in bytes, not in the 16-bit units of the input.
        EXPECT_EQ(OsStrToNarrow(os, c.wide.c_str(), 32), c.whole.size());
        EXPECT_EQ(std::string(os), c.whole);
        EXPECT_EQ(OsStrNarrowLength(c.wide.c_str()), c.whole.size());
        char formatted[32];
        EXPECT_EQ(StrPrintfA(formatted, 32, "%S", c.wide.c_str()), (int)c.whole.size());
        EXPECT_EQ(std::string(formatted), c.whole);
        char perUnit[32];
        EXPECT_EQ(StrToUtf8(perUnit, c.wide.c_str(), 32), c.perUnit.size());
        EXPECT_EQ(std::string(perUnit), c.perUnit);
    }
}

// Every scalar value survives the codec both ways; the single-character formatter agrees.
TEST(Utf, EveryScalarValueRoundTrips) {
    // Steps by 1 up to 0x10000 and by 97 above it, which samples the upper planes and keeps the
    // run short.
    for (u32 cp = 1; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 97) {
        // Surrogates are not scalar values, and the codec would replace them instead of giving
        // them back.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        // Room for the longest encoding, four bytes, with a zero behind it.
        u8 bytes[5] = {};
        const u32 n = UtfEncode8(cp, bytes);
        const u8* b = bytes;
        ASSERT_EQ(UtfDecode8(&b), cp);
        // The decoder must advance by exactly what the encoder wrote, or a following character
        // would be misread.
        ASSERT_EQ(b, bytes + n);
        char16_t units[3] = {};
        const u32 k = UtfEncode16(cp, units);
        // The predicted unit count must match what is written: 1 below 0x10000, otherwise 2.
        ASSERT_EQ(k, UtfUnits16(cp));
        const char16_t* u = units;
        ASSERT_EQ(UtfDecode16(&u), cp);
        ASSERT_EQ(u, units + k);
    }
    char narrow[8];
    // A lone surrogate given to %C becomes U+FFFD, as it does with %S.
    StrPrintfA(narrow, 8, "%C", 0xDC00);
    EXPECT_STREQ(narrow, "\xEF\xBF\xBD");
}
