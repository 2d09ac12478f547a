/*
 * Compares the narrow and wide formatters with the C library's snprintf, first on chosen formats
 * and then on 20000 random ones. Where the formatters differ from snprintf, as in string widths,
 * pointers, %n and unknown conversions, the expected text is written out. Further tests check the
 * return value and the untouched memory at each small capacity, and appending to a growing array.
 * Check drives the table tests: it formats the same arguments three times and compares both text
 * and length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <string>

#include "Base/Rtl/Str.h"
#include "Tests/Support/WideText.h"

using TestSupport::Narrow;
using TestSupport::Wide;

namespace {

// Keeps widened string arguments alive for the duration of one check.
std::deque<std::u16string> s_wideArgs;

template <typename T>
T WideArg(T value) {
    return value;
}
// For a const char* this overload wins over the template, so strings are widened and other
// arguments pass unchanged. A deque does not move its elements when it grows at the end, so
// pointers returned for earlier arguments stay valid.
const char16_t* WideArg(const char* text) {
    return s_wideArgs.emplace_back(Wide(text)).c_str();
}

// One row of the table: the narrow formatter against snprintf, and the wide formatter (with
// wide string arguments for %s) against the same expectation.
template <typename... A>
void Check(const char* format, A... args) {
    char expect[1024];
    std::snprintf(expect, sizeof(expect), format, args...);
    char got[1024];
    int n = StrPrintfA(got, sizeof(got), format, args...);
    EXPECT_STREQ(got, expect) << "format \"" << format << "\"";
    // The result is the number of characters stored, without the terminator. snprintf returns the
    // untruncated length instead, so the comparison uses the length of its text.
    EXPECT_EQ(n, (int)strlen(expect)) << format;
    std::u16string wideFormat = Wide(format);
    char16_t wide[1024];
    int wn = StrPrintf(wide, 1024, wideFormat.c_str(), WideArg(args)...);
    EXPECT_EQ(Narrow(wide), expect) << "wide format \"" << format << "\"";
    EXPECT_EQ(wn, n) << format;
    // The widened strings may go only now, after the wide call has read them.
    s_wideArgs.clear();
}

}  // namespace

TEST(StrFormat, IntegersAgainstSnprintf) {
    Check("plain text, no conversions");
    Check("%d|%i|%u", 42, -42, 42u);
    Check("%d %d", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    Check("%u %x %X %o", 0xFFFFFFFFu, 0xDEADBEEFu, 0xDEADBEEFu, 0755u);
    // Width, alignment, zero padding and signs: %05d gives 00042, and %-+6d gives +42 and three
    // spaces.
    Check("[%5d][%-5d][%05d][%+d][% d][%+05d][%-+6d]", 42, 42, 42, 42, 42, -42, 42);
    // A precision sets the least number of digits and switches off the 0 flag, so %08.3d of 7 is
    // five spaces and 007. Precision 0 prints no digit for the value 0, which leaves %5.0d as five
    // spaces.
    Check("[%.3d][%8.3d][%-8.3d][%08.3d][%.0d][%.0d][%5.0d]", 7, 7, -7, 7, 0, 1, 0);
    // Zero gets no 0x prefix and only a single 0 in octal. For %#.3o, 8 is 10 in octal and the
    // precision makes it 010, which already starts with the zero that # asks for.
    Check("[%#x][%#X][%#o][%#o][%#x][%#.3o][%#10x][%#010x]", 255u, 255u, 8u, 0u, 0u, 8u, 255u, 255u);
    // Width and precision come from the arguments. A width of -6 means left-aligned in 6, and a
    // precision of -1 counts as none given.
    Check("[%*d][%-*d][%*d][%.*d][%.*d]", 6, 1, 6, 2, -6, 3, 4, 5, -1, 6);
    // The arguments arrive as int and are cut to the named size: 300 becomes 44 as a char and
    // 70000 becomes 4464 as a short.
    Check("%hhd %hhu %hd %hu", 300, 300, 70000, 70000);
    // The smallest 64-bit value is written as a subtraction because its magnitude does not fit a
    // signed literal.
    Check("%ld %lu %lld %llu %lx", -1234567890123L, 1234567890123UL, -9223372036854775807LL - 1,
          18446744073709551615ULL, 0xFFFFFFFFFFFFUL);
    Check("%jd %zu %zd %td", (intmax_t)-5, (size_t)12345678901ULL, (ptrdiff_t)-3, (ptrdiff_t)77);
    Check("100%% sure|");
}

TEST(StrFormat, FloatsAgainstSnprintf) {
    Check("%f %f %f %f", 0.0, 1.5, -2.25, 1e10);
    // Rounding works on the exact binary value: 2.5 is a true tie and goes to the even 2, while
    // 1.005 is stored slightly low and gives 1.00. With # the point stays, so 3.0 prints as "3.".
    Check("%.0f %.1f %.2f %.10f %#.0f", 2.5, 0.05, 1.005, 1.0 / 3, 3.0);
    Check("[%10.3f][%-10.3f][%010.3f][%+.2f][% .2f][%+010.2f]", 3.14159, 3.14159, -3.14159, 2.0, 2.0, -2.0);
    Check("%e %E %.0e %#.0e %.3e %e", 12345.678, 0.000123, 5e20, 5e20, -1e-300, 0.0);
    // %g changes to an exponent below 0.0001 and from 10 to the power of the precision: 100000
    // stays as it is, 1000000 becomes 1e+06 and 0.00001 becomes 1e-05.
    Check("%g %g %g %g %g %g", 100000.0, 1000000.0, 0.0001, 0.00001, 123.456, 0.0);
    Check("%G %.3g %.10g %#g %#.3g %g", 1e-10, 3.14159, 1.0 / 3, 1.0, 100.0, 1e100);
    // Precision 0 counts as 1 for %g. With one digit 15 is a tie between 1e+01 and 2e+01, and the
    // even digit wins.
    Check("%.0g %.1g %g %g", 0.5, 15.0, 1e15, 123456789.0);
    Check("%f %e %g %F %E %G", INFINITY, -INFINITY, NAN, INFINITY, NAN, -INFINITY);
    // The 0 flag does not apply to infinity, which is padded with spaces.
    Check("[%8f][%-8f][%08f][%+f]", INFINITY, -INFINITY, INFINITY, INFINITY);
    Check("%a %A %a %.2a %a %#a", 1.0, 0.1, -2.5, 1.0 / 3, 0.0, 1.0);
    // Asks for more digits than a double needs to be told apart, so the exact binary value has to
    // be expanded: 0.1 goes on as 0.10000000000000000555.
    Check("%.20f %.40e", 0.1, 1.0 / 7);
    Check("%f %.3f", 1.7976931348623157e308, 5e-324);
    // The text is longer than the 1024-character buffers, so long digit runs and truncation are
    // tested together; 1023 characters are compared.
    Check("%.1200f|%.900e", 0.1, 0.1);
    Check("%Lf %Lg", (long double)1.25, (long double)1e-5);
}

TEST(StrFormat, StringsAndCharactersAgainstSnprintf) {
    // Precision cuts the string before the width pads it, so %10.2s gives eight spaces and "te".
    Check("[%s][%10s][%-10s][%.2s][%10.2s][%-6.1s]", "text", "text", "text", "text", "text", "text");
    Check("[%s][%.0s][%5s]", "", "abc", "");
    Check("[%c][%3c][%-3c]", 'x', 'y', 'z');
    Check("%s=%d, %s=%5.1f (%c)", "count", 12, "ratio", 0.25, '!');
}

TEST(StrFormat, StringWidthSwapsWithTheFormat) {
    char narrow[64];
    char16_t wide[64];
    // Narrow format: %s narrow, %S wide; h and l fix the width either way.
    StrPrintfA(narrow, 64, "%s|%S|%hs|%ls|%ws|%hS", "n", u"w", "h", u"l", u"w2", "hS");
    EXPECT_STREQ(narrow, "n|w|h|l|w2|hS");
    StrPrintfA(narrow, 64, "%c%C%hc%lc%wC", 'a', u'b', 'c', u'd', u'e');
    EXPECT_STREQ(narrow, "abcde");
    // Wide format: %s wide, %S narrow.
    StrPrintf(wide, 64, u"%s|%S|%hs|%ls|%lS", u"w", "n", "h", u"l", u"lS");
    EXPECT_EQ(std::u16string(wide), u"w|n|h|l|lS");
    StrPrintf(wide, 64, u"%c%C%hc%lc", u'a', 'b', 'c', u'd');
    EXPECT_EQ(std::u16string(wide), u"abcd");
    // Text crosses widths as UTF-8.
    StrPrintfA(narrow, 64, "[%S][%5S][%.2S]", u"\u00E9\u20AC\U0001F600", u"\u00E9", u"\u20AC");
    // In narrow output, width and precision count bytes. U+00E9 takes two, so %5S adds three
    // spaces; U+20AC takes three and does not fit a precision of 2.
    EXPECT_STREQ(narrow, "[\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80][   \xC3\xA9][]");  // never half a character
    StrPrintf(wide, 64, u"[%S][%4S][%.1S]", "\xC3\xA9\xF0\x9F\x98\x80", "\xE2\x82\xAC", "\xF0\x9F\x98\x80");
    // In wide output they count UTF-16 units: U+20AC is one unit, so %4S adds three spaces, and
    // the surrogate pair of U+1F600 does not fit a precision of 1.
    EXPECT_EQ(std::u16string(wide), u"[\u00E9\U0001F600][   \u20AC][]");
    StrPrintf(wide, 64, u"%S|%C",
              "a\xFF"
              "b",
              0xE9);  // bytes that are no UTF-8
    EXPECT_EQ(std::u16string(wide), u"a\uFFFDb|\uFFFD");
    StrPrintfA(narrow, 64, "%S|%C", u"x\xD800y", 0xDC00);  // lone surrogates
    EXPECT_STREQ(narrow, "x\xEF\xBF\xBDy|\xEF\xBF\xBD");  // as U+FFFD
    // Null strings print as "(null)" in both widths.
    StrPrintfA(narrow, 64, "%s|%S|%.3s", (const char*)nullptr, (const char16_t*)nullptr,
               (const char*)nullptr);
    // The precision applies to the replacement text too, which leaves "(nu".
    EXPECT_STREQ(narrow, "(null)|(null)|(nu");
    StrPrintf(wide, 64, u"%s|%S", (const char16_t*)nullptr, (const char*)nullptr);
    EXPECT_EQ(std::u16string(wide), u"(null)|(null)");
}

TEST(StrFormat, PointerSizePrefixesAndRefusals) {
    char text[128];
    StrPrintfA(text, 128, "[%p][%20p][%-18p]", (void*)0x1234ABCD, (void*)0xFF, (void*)nullptr);
    // Pointers print as 16 uppercase digits without a prefix, even for null. The width then pads
    // with spaces, four of them for %20p.
    EXPECT_STREQ(text, "[000000001234ABCD][    00000000000000FF][0000000000000000  ]");
    StrPrintfA(text, 128, "%I64d %I64u %I32d %I32x %Id %Iu", -5LL, 0xFFFFFFFFFFFFFFFFULL, -7, 0xABCu,
               (ptrdiff_t)-9, (size_t)9);
    EXPECT_STREQ(text, "-5 18446744073709551615 -7 abc -9 9");
    // %n stores nothing and prints nothing; the argument is still taken.
    int stored = 12345;
    StrPrintfA(text, 128, "ab%ncd%d", &stored, 7);
    EXPECT_STREQ(text, "abcd7");
    EXPECT_EQ(stored, 12345);
    // An unknown conversion stands as it is; so does a lone % at the end.
    StrPrintfA(text, 128, "[%y][%-5k]%", 1);
    EXPECT_STREQ(text, "[%y][%-5k]%");
}

TEST(StrFormat, TruncationNeverWritesPastTheCapacity) {
    const char* expect = "0123456789 abcdefghij";  // 21 characters
    // Runs from no room at all past 22, the first capacity that holds the 21 characters and the
    // terminator.
    for (u32 cap = 0; cap < 26; ++cap) {
        char buf[32];
        char16_t wbuf[32];
        memset(buf, '#', sizeof(buf));
        for (char16_t& c : wbuf)
            c = u'#';
        int n = StrPrintfA(buf, cap, "%s %s", "0123456789", "abcdefghij");
        int wn = StrPrintf(wbuf, cap, u"%s %S", u"0123456789", "abcdefghij");
        u32 len = (u32)strlen(expect);
        // A full buffer gives up one place to the terminator, so capacity 21 stores 20 characters.
        // With capacity 0 nothing is stored and the result is 0.
        int want = cap == 0 ? 0 : (int)(len < cap ? len : cap - 1);
        EXPECT_EQ(n, want) << cap;
        EXPECT_EQ(wn, want) << cap;
        for (u32 i = cap; i < 32; ++i) {
            ASSERT_EQ(buf[i], '#') << "byte " << i << " written with capacity " << cap;
            ASSERT_EQ(wbuf[i], u'#') << "unit " << i << " written with capacity " << cap;
        }
        // With capacity 0 not even a terminator is written, so the buffers cannot be read as
        // strings.
        if (cap) {
            EXPECT_EQ(std::string(buf), std::string(expect, want)) << cap;
            EXPECT_EQ(Narrow(wbuf), std::string(expect, want)) << cap;
        }
    }
    // The example of the text: 20 characters into 8 give 7 and a terminator.
    char16_t small[8];
    EXPECT_EQ(StrPrintf(small, 8, u"%s", u"abcdefghijklmnopqrst"), 7);
    EXPECT_EQ(std::u16string(small), u"abcdefg");
    // Padding and numbers are cut too.
    char tiny[4];
    // The number is padded to nine spaces and a 5, and only the first three spaces fit.
    EXPECT_EQ(StrPrintfA(tiny, 4, "%10d", 5), 3);
    EXPECT_STREQ(tiny, "   ");
    EXPECT_EQ(StrPrintfA(tiny, 4, "%.5f", 1.0), 3);
    EXPECT_STREQ(tiny, "1.0");
}

TEST(StrFormat, ArrayPrintfAppendsAndGrows) {
    TArray<char> text;
    StrArrayPrintfA(&text, "%s", "abc");
    EXPECT_EQ(text.Count(), 4u);  // the count includes the terminator
    EXPECT_STREQ(text.Ptr(), "abc");
    StrArrayPrintfA(&text, "-%d", 42);
    // The new text starts on the old terminator: 3 characters kept, 3 added and a new terminator
    // make 7.
    EXPECT_EQ(text.Count(), 7u);
    EXPECT_STREQ(text.Ptr(), "abc-42");
    std::string longText(1000, 'z');
    StrArrayPrintfA(&text, "[%s]", longText.c_str());
    EXPECT_EQ(text.Count(), 7u + 1002u);
    EXPECT_EQ(std::string(text.Ptr()), "abc-42[" + longText + "]");
    // An array without a terminator at its end is appended to as it stands.
    TArray<char16_t> wide;
    wide.Add(u'>');
    StrArrayPrintf(&wide, u"%s%d", u"x", 9);
    EXPECT_EQ(wide.Count(), 4u);
    EXPECT_EQ(std::u16string(wide.Ptr()), u">x9");
    TArray<char16_t> empty;
    StrArrayPrintf(&empty, u"");
    // An empty result still leaves a terminator, so Ptr() can be read as a string.
    EXPECT_EQ(empty.Count(), 1u);
    EXPECT_EQ(empty[0], 0);
}

// Random conversions (flags, width, precision, size and letter) against snprintf, with a fixed
// seed so that a failure repeats.
TEST(StrFormat, RandomConversionsAgainstSnprintf) {
    u64 state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]() {
        // A linear congruential generator modulo 2^64. The low bits of such a generator repeat
        // after short periods, so the upper 31 are taken.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (u32)(state >> 33);
    };
    const double doubles[] = {0.0,    -0.0,  1.0, -1.5, 0.1,  123456.789, 1e-7,  9.999999e22,
                              5e-310, 1e308, 0.5, 2.5,  1e15, 65504.0,    3.0e-5};
    const char* strings[] = {"", "a", "hello", "with space", "0123456789abcdef"};
    for (int round = 0; round < 20000; ++round) {
        std::string spec = "%";
        const char* flagChars = "-+ #0";
        for (int i = 0; i < 5; ++i) {
            if (next() % 4 == 0)
                spec += flagChars[i];
        }
        if (next() % 2)
            spec += std::to_string(next() % 25);
        if (next() % 2) {
            spec += '.';
            spec += std::to_string(next() % 20);
        }
        const char* conversions = "diuoxXeEfFgGcs";
        char conv = conversions[next() % 14];
        char expect[256], got[256];
        std::string format = "<" + spec;
        switch (conv) {
            case 'd':
            case 'i': {
                u32 kind = next() % 3;
                i64 v = (i64)(((u64)next() << 32) | next()) >> (next() % 64);
                if (kind == 0) {
                    format += std::string(1, conv) + ">";
                    snprintf(expect, sizeof(expect), format.c_str(), (int)v);
                    StrPrintfA(got, sizeof(got), format.c_str(), (int)v);
                } else if (kind == 1) {
                    format += std::string("ll") + conv + ">";
                    snprintf(expect, sizeof(expect), format.c_str(), (long long)v);
                    StrPrintfA(got, sizeof(got), format.c_str(), (long long)v);
                } else {
                    format += std::string("h") + conv + ">";
                    snprintf(expect, sizeof(expect), format.c_str(), (int)v);
                    StrPrintfA(got, sizeof(got), format.c_str(), (int)v);
                }
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                u64 v = (((u64)next() << 32) | next()) >> (next() % 64);
                if (next() % 2) {
                    format += std::string(1, conv) + ">";
                    snprintf(expect, sizeof(expect), format.c_str(), (unsigned)v);
                    StrPrintfA(got, sizeof(got), format.c_str(), (unsigned)v);
                } else {
                    format += std::string("ll") + conv + ">";
                    snprintf(expect, sizeof(expect), format.c_str(), (unsigned long long)v);
                    StrPrintfA(got, sizeof(got), format.c_str(), (unsigned long long)v);
                }
                break;
            }
            case 'c': {
                format += "c>";
                int ch = 32 + (int)(next() % 95);
                snprintf(expect, sizeof(expect), format.c_str(), ch);
                StrPrintfA(got, sizeof(got), format.c_str(), ch);
                break;
            }
            case 's': {
                format += "s>";
                const char* s = strings[next() % 5];
                snprintf(expect, sizeof(expect), format.c_str(), s);
                StrPrintfA(got, sizeof(got), format.c_str(), s);
                break;
            }
            default: {
                format += std::string(1, conv) + ">";
                double v = doubles[next() % 15] * ((next() % 2) ? 1 : -3.7);
                snprintf(expect, sizeof(expect), format.c_str(), v);
                StrPrintfA(got, sizeof(got), format.c_str(), v);
                break;
            }
        }
        ASSERT_STREQ(got, expect) << "format \"" << format << "\"";
    }
}
