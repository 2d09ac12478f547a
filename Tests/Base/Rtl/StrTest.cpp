/*
 * Pins down the string runtime for 16-bit and narrow text, from searching and comparing to
 * parsing, tokenizing and UTF-8. Expected results are mostly literals; the hash and integer tests
 * compute theirs instead, from a mixing rule written out here and from strtoll and strtoull.
 * Destination sizes count the terminator, and where a size of 0 is tried nothing is written.
 * Parsers and tokenizers report progress through a cursor or end pointer, so later checks often
 * depend on where an earlier call left it. Misuse that ends the process runs in a child.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

TEST(Str, LengthSearchAndBytes) {
    EXPECT_EQ(StrLen(u""), 0u);
    EXPECT_EQ(StrLen(u"abc"), 3u);
    EXPECT_EQ(StrLenA("abcd"), 4u);
    // Byte counts include the terminator, unlike the lengths above: (3 + 1) * 2 = 8 for wide text,
    // 3 + 1 = 4 for narrow.
    EXPECT_EQ(StrBytes(u"abc"), 8u);
    EXPECT_EQ(StrBytesA("abc"), 4u);
    const char16_t* s = u"a/b/c";
    EXPECT_EQ(StrChr(s, u'/'), s + 1);
    EXPECT_EQ(StrChr(s, u'/', 1), nullptr);  // only one character looked at
    EXPECT_EQ(StrChr(s, u'\0'), s + 5);      // the terminator is found
    EXPECT_EQ(StrChr(s, u'z'), nullptr);
    EXPECT_EQ(StrChrRev(s, u'/'), s + 3);
    EXPECT_EQ(StrChrRev(u"", u'x'), nullptr);
    // The reverse search does not report the terminator, whereas StrChr does, so the two are not
    // interchangeable for finding the end.
    EXPECT_EQ(StrChrRev(s, u'\0'), nullptr);
    const char* n = "x.y.z";
    EXPECT_EQ(StrChrA(n, '.'), n + 1);
    EXPECT_EQ(StrChrRevA(n, '.'), n + 3);
    EXPECT_EQ(StrStr(s, u""), s);
    EXPECT_EQ(StrStr(s, u"b/c"), s + 2);
    // 'c' matches the last character, then '/' meets the terminator, where the search has to give
    // up.
    EXPECT_EQ(StrStr(s, u"c/"), nullptr);
    const char16_t* aab = u"aab";
    EXPECT_EQ(StrStr(aab, u"ab"), aab + 1);  // a partial match is retried one further
    const char16_t* t = u"Hello World";
    EXPECT_EQ(StrStrI(t, u"WORLD"), t + 6);
    EXPECT_EQ(StrStrI(t, u"worlds"), nullptr);
    const char* h = "xxABcd";
    EXPECT_EQ(StrStrIA(h, "abC"), h + 2);
    EXPECT_EQ(StrStrA(h, "Bc"), h + 3);
}

TEST(Str, ComparisonOrderAndCounts) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        // Upper limit on the characters compared: "abc" and "abd" are equal within 2, and with 0
        // even "x" equals "y".
        u32 count;
        // Compared exactly, so the functions must return -1, 0 or 1 and not a raw difference. The
        // '[' row also fixes the folding direction: lowering keeps 0x5B below 'a' (0x61), while
        // raising would turn 'a' into 0x41 and reverse the order.
        int cmp, cmpI;
    } cases[] = {
        {u"abc", u"abc", STR_NO_LIMIT, 0, 0},
        {u"abc", u"abd", STR_NO_LIMIT, -1, -1},
        {u"abd", u"abc", STR_NO_LIMIT, 1, 1},
        {u"ab", u"abc", STR_NO_LIMIT, -1, -1},
        {u"abc", u"abd", 2, 0, 0},
        {u"ABC", u"abc", STR_NO_LIMIT, -1, 0},
        {u"[", u"a", STR_NO_LIMIT, -1, -1},     // '[' is not folded
        {u"\u00E9", u"a", STR_NO_LIMIT, 1, 1},  // wide characters are unsigned
        {u"\u00C9", u"\u00E9", STR_NO_LIMIT, -1, -1},
        {u"x", u"y", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrCmp(c.a, c.b, c.count), c.cmp);
        EXPECT_EQ(StrCmpI(c.a, c.b, c.count), c.cmpI);
    }
    // Narrow characters are signed: 0xE9 sorts before 'a'.
    EXPECT_EQ(StrCmpA("\xE9", "a"), -1);
    EXPECT_EQ(StrCmpA("a", "\xE9"), 1);
    EXPECT_EQ(StrCmpIA("HeLLo", "hello"), 0);
    EXPECT_EQ(StrCmpIA("Hello1", "hello2", 5), 0);
    EXPECT_EQ(StrCmpA("same", "same"), 0);
}

TEST(Str, HashesFollowTheMixingRule) {
    // Reference: the mixing rule written out once.
    static const u32 table[16] = {0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D,
                                  0x726F48ED, 0xCE1C088C, 0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27,
                                  0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F};
    // Takes 32-bit characters so that one rule serves both forms: wide characters arrive
    // zero-extended, narrow ones sign-extended.
    auto reference = [](const std::u32string& chars) {
        u32 h = 0xE2C15C9D, r = 0x325D1EAE, a = 0x2170A28A;
        for (char32_t c : chars) {
            // The order matters, since both later steps use the new h. For 'M' (0x4D) the shifted
            // start value 0x160AE4E8 becomes 0x160AE4A5, which selects table[5].
            h = (h << 3) ^ (u32)c;
            a += table[h & 15];
            r ^= a + h;
        }
        return r;
    };
    // With no characters the loop never runs, so the result is the start value of r.
    EXPECT_EQ(StrHash(u""), 0x325D1EAEu);
    EXPECT_EQ(StrHash(u"Model.dat"), reference(U"Model.dat"));
    EXPECT_EQ(StrHash(u"Model.dat", 5), reference(U"Model"));
    EXPECT_EQ(StrHash(u"\u00E9x"), reference(U"\u00E9x"));
    // Hashing folds to upper case, while the comparisons fold to lower. Folding the other way
    // would still satisfy the next check but change every stored hash of text with letters.
    EXPECT_EQ(StrHashI(u"Model.dat"), reference(U"MODEL.DAT"));
    EXPECT_EQ(StrHashI(u"model.DAT"), StrHashI(u"MODEL.dat"));
    EXPECT_EQ(StrHashA("Model.dat"), reference(U"Model.dat"));
    // Narrow characters enter sign-extended.
    EXPECT_EQ(StrHashA("\xE9"), reference(std::u32string(1, (char32_t)0xFFFFFFE9u)));
}

TEST(Str, CopyCatAndCase) {
    char16_t buf[8];
    // A size of 8 leaves room for 7 characters and the terminator.
    StrCopy(buf, u"abcdefghij", 8);
    EXPECT_EQ(std::u16string(buf), u"abcdefg");
    // The return value counts the characters copied, not the source length: 3 here, and 3 again
    // below when ten characters meet a size of 4.
    EXPECT_EQ(StrCopyCount(buf, u"xyz", 8), 3u);
    EXPECT_EQ(StrCopyCount(buf, u"0123456789", 4), 3u);
    EXPECT_EQ(std::u16string(buf), u"012");
    // A marker, so that an unwanted terminator at size 0 would show.
    buf[0] = u'#';
    StrCopy(buf, u"abc", 0);  // nothing written
    EXPECT_EQ(buf[0], u'#');
    StrCopy(buf, u"abc", 1);
    EXPECT_EQ(buf[0], 0);

    char16_t cat[8] = u"abc";
    // The size is that of the whole destination, not the room left. After "abcdef" only one more
    // character fits below 8, so "ghij" adds just 'g'.
    StrCat(cat, u"def", 8);
    EXPECT_EQ(std::u16string(cat), u"abcdef");
    StrCat(cat, u"ghij", 8);
    EXPECT_EQ(std::u16string(cat), u"abcdefg");
    // No terminator within the first N - 1 characters: cut, nothing appended.
    char16_t full[4] = {u'w', u'x', u'y', u'z'};
    // The last element is overwritten with the terminator, so the 'z' is lost.
    StrCat(full, u"q", 4);
    EXPECT_EQ(std::u16string(full), u"wxy");
    char narrow[6] = "ab";
    StrCatA(narrow, "cdefg", 6);
    EXPECT_STREQ(narrow, "abcde");
    StrCopyA(narrow, "xy", 6);
    EXPECT_STREQ(narrow, "xy");

    char16_t lower[] = u"ABC\u00C9DEF";
    StrLower(lower, 4);  // within the first 3 characters
    EXPECT_EQ(std::u16string(lower), u"abc\u00C9DEF");
    StrLower(lower);
    EXPECT_EQ(std::u16string(lower), u"abc\u00C9def");  // ASCII only
    char16_t copy[5];
    // The size counts the terminator here too: 5 gives four lowered characters.
    StrCopyLower(copy, u"HeLLo World", 5);
    EXPECT_EQ(std::u16string(copy), u"hell");

    // The copy belongs to the caller, who releases it with MemFree.
    char16_t* dup = StrDup(u"dup");
    EXPECT_EQ(std::u16string(dup), u"dup");
    MemFree(dup);
    char* dupA = StrDupA("dupA");
    EXPECT_STREQ(dupA, "dupA");
    MemFree(dupA);
    EXPECT_EQ(StrDup(nullptr), nullptr);
}

TEST(Str, Characters) {
    EXPECT_EQ(CharToLower(u'A'), u'a');
    EXPECT_EQ(CharToLower(u'z'), u'z');
    EXPECT_EQ(CharToLower(0xC0), 0xE0);
    EXPECT_EQ(CharToLower(0xD6), 0xF6);
    EXPECT_EQ(CharToLower(0xD9), 0xF9);
    EXPECT_EQ(CharToLower(0xDD), 0xFD);
    // Gaps in and borders of the folded ranges: '@' and '[' enclose A to Z, and 0xD7 and 0xD8 lie
    // between 0xD6 and 0xD9, which do fold.
    for (char16_t same :
         {(char16_t)0xD7, (char16_t)0xD8, (char16_t)0xDE, (char16_t)'@', (char16_t)'[', (char16_t)0x391})
        EXPECT_EQ(CharToLower(same), same);
    EXPECT_EQ(CharToUpper(u'q'), u'Q');
    // Raising is not the inverse of lowering: 0xC0 goes down to 0xE0, but 0xE0 does not come back.
    EXPECT_EQ(CharToUpper(0xE0), 0xE0);
    EXPECT_EQ(CharToUpper(u'{'), u'{');
    EXPECT_EQ(CharHexDigit(0), u'0');
    // Only the low four bits count, so 0x1B gives the digit for 0xB.
    EXPECT_EQ(CharHexDigit(0x1B), u'B');
    for (u32 v = 0; v < 16; ++v) {
        EXPECT_EQ(CharHexValue(CharHexDigit(v)), (int)v);
        EXPECT_EQ(CharHexValue(CharToLower(CharHexDigit(v))), (int)v);
    }
    // Mostly the direct neighbours of the three digit ranges, where an off-by-one comparison would
    // show, plus values above ASCII.
    for (u32 c : {u'/', u':', u'@', u'G', u'`', u'g', u'\xFF', u'\xFF10'})
        EXPECT_EQ(CharHexValue(c), -1);
}

TEST(Str, NumberParsingMatchesTheCLibrary) {
    // The narrow forms against strtoll/strtoull, clamped to 32 bits as the program's types are.
    const char* texts[] = {"0",
                           "42",
                           "  -17xyz",
                           "+8",
                           "0x1F",
                           "0X1f",
                           "0x",
                           "0xg",
                           "017",
                           "019",
                           "08",
                           "-0x10",
                           "2147483647",
                           "2147483648",
                           "-2147483648",
                           "-2147483649",
                           "4294967295",
                           "4294967296",
                           "-1",
                           "-4294967295",
                           "-4294967296",
                           "99999999999999999999999",
                           "   ",
                           "",
                           "+",
                           "-",
                           " \t\n\v\f\r12",
                           "z",
                           "1e5",
                           "0x7fffffff"};
    for (const char* text : texts) {
        for (u32 base : {0u, 8u, 10u, 16u, 36u, 2u}) {
            char* endRef;
            // Base 0 lets the prefix decide: "017" is 15, "0x1F" is 31, and "019" stops before the
            // 9 with the value 1.
            long long ref = std::strtoll(text, &endRef, (int)base);
            // The reference is wider than 32 bits, so "-2147483649" is still exact here and is
            // then clamped to INT_MIN.
            i32 clamped = ref > INT_MAX ? INT_MAX : ref < INT_MIN ? INT_MIN : (i32)ref;
            const char* end;
            EXPECT_EQ(StrToIntA(text, &end, base), clamped) << text << " base " << base;
            // The end must agree as well as the value. "0x" in base 16 takes only the "0", and
            // text without digits puts the end back at the start, before any blanks.
            EXPECT_EQ(end, endRef) << text << " base " << base;

            unsigned long long uref = std::strtoull(text, &endRef, (int)base);
            // Magnitude first (the sign negates afterwards), saturated at 32 bits.
            const char* p = text;
            // strtoull does not report the sign, so the blanks it skips are skipped here to look
            // at the character after them.
            while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
                ++p;
            bool negative = *p == '-';
            // strtoull has already negated the value modulo 2^64; subtracting from 0 undoes that,
            // so "-1" gives the magnitude 1.
            unsigned long long magnitude = negative ? 0 - uref : uref;
            if (uref == ULLONG_MAX && !negative)
                magnitude = ULLONG_MAX;
            // Saturation comes before the sign. In base 10 "-4294967295" negates to 1, but
            // "-4294967296" is too large and yields 0xFFFFFFFF without negation.
            u32 expect = magnitude > 0xFFFFFFFFull ? 0xFFFFFFFFu
                         : negative                ? 0u - (u32)magnitude
                                                   : (u32)magnitude;
            EXPECT_EQ(StrToUnsignedA(text, &end, base), expect) << text << " base " << base;
            EXPECT_EQ(end, endRef) << text << " base " << base;
        }
    }
    // The wide forms take the same path.
    const char16_t* wide = u" -0x7FFFFFFF!";
    const char16_t* wend;
    EXPECT_EQ(StrToInt(wide, &wend, 0), -0x7FFFFFFF);
    EXPECT_EQ(*wend, u'!');
    EXPECT_EQ(StrToUnsigned(u"-1", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(StrToUnsigned(u"\u0661", &wend, 10), 0u);  // only ASCII digits
    // Bases outside 0 and 2..36 take nothing.
    EXPECT_EQ(StrToIntA("12", nullptr, 1), 0);
    EXPECT_EQ(StrToIntA("12", nullptr, 37), 0);
}

TEST(Str, FloatParsing) {
    struct Case {
        const char16_t* text;
        float value;
        // Characters up to the end pointer, leading blanks included: "  -2.25e2x" takes 2 + 7 = 9.
        // An exponent without digits is given back, so "1e+" takes only 1.
        u32 taken;
    } cases[] = {
        {u"1.5", 1.5f, 3},
        {u"  -2.25e2x", -225.0f, 9},
        {u"+.5", 0.5f, 3},
        {u"5.", 5.0f, 2},
        {u"1e", 1.0f, 1},
        {u"1e+", 1.0f, 1},
        {u"3.4e39", INFINITY, 6},
        {u"-1e-50", -0.0f, 6},
        {u"0.000000000000000000000000000000000000000000000000001e51", 1.0f, 56},
        {u"1234567890123456789012345678901234567.8901234567890123", 1.23456789012345678901234567890e36f, 54},
        {u".", 0.0f, 0},
        {u"abc", 0.0f, 0},
        {u"0.1", 0.1f, 3},
        {u"1e999999999999", INFINITY, 14},
    };
    for (const Case& c : cases) {
        const char16_t* end;
        // The decimal exponent has to be combined with the digit positions before rounding: the
        // long row is 1e-51 times 1e51, and 1e-51 alone is too small for a float.
        float v = StrToFloat(c.text, &end);
        EXPECT_EQ(v, c.value) << (int)(end - c.text);
        EXPECT_EQ((u32)(end - c.text), c.taken);
    }
    // -0.0f == 0.0f holds, so the table's comparison cannot see a lost sign.
    EXPECT_TRUE(std::signbit(StrToFloat(u"-0", nullptr)));
}

TEST(Str, Tokens) {
    const char16_t* text = u"\"one two\"";
    char16_t token[16];
    // A quote among the delimiters turns quoting on, and the blank inside the quotes then belongs
    // to the token.
    EXPECT_TRUE(StrTokenNext(&text, token, 16, u" \""));
    EXPECT_EQ(std::u16string(token), u"one two");
    EXPECT_FALSE(StrTokenNext(&text, token, 16, u" \""));
    EXPECT_EQ(token[0], 0);

    text = u"\"one two\"";
    // Without a quote in the set, quotes are ordinary characters and the blank splits the text.
    EXPECT_TRUE(StrTokenNext(&text, token, 16, u" "));
    EXPECT_EQ(std::u16string(token), u"\"one");
    EXPECT_TRUE(StrTokenNext(&text, token, 16, u" "));
    EXPECT_EQ(std::u16string(token), u"two\"");
    EXPECT_FALSE(StrTokenNext(&text, token, 16, u" "));

    // An empty quoted token counts; long tokens are consumed but cut.
    text = u"  \"\" abcdefgh, x";
    // Success must be read from the return value: an empty quoted token leaves the same empty
    // buffer as a failed call.
    EXPECT_TRUE(StrTokenNext(&text, token, 16, u" ,\""));
    EXPECT_EQ(token[0], 0);
    // All eight letters are consumed although three are stored, so the cursor rests on the comma
    // and the next call does not resume at 'd'.
    EXPECT_TRUE(StrTokenNext(&text, token, 4, u" ,\""));
    EXPECT_EQ(std::u16string(token), u"abc");
    EXPECT_EQ(*text, u',');
    EXPECT_TRUE(StrTokenNext(&text, token, 0, u" ,\""));  // nothing stored at all
    EXPECT_EQ(*text, 0);
    // A quoted token whose closing quote is missing runs to the end.
    text = u"\"open";
    EXPECT_TRUE(StrTokenNext(&text, token, 16, u"\""));
    EXPECT_EQ(std::u16string(token), u"open");

    TArray<char16_t> array;
    text = u"alpha;beta";
    EXPECT_TRUE(StrTokenize(&text, &array, u";"));
    // The count includes the terminator: 5 + 1.
    EXPECT_EQ(array.Count(), 6u);
    EXPECT_EQ(std::u16string(array.Ptr()), u"alpha");
    // Replaces the "alpha" still in the array, whereas StrTokenize insists on an empty one, as the
    // child run below shows.
    EXPECT_TRUE(StrTokenizeWrap(&text, &array, u";"));
    EXPECT_EQ(std::u16string(array.Ptr()), u"beta");
    EXPECT_FALSE(StrTokenizeWrap(&text, &array, u";"));
    // A failed call also replaces the old token: the count drops from 5 to 1, room for a
    // terminator alone.
    EXPECT_EQ(array.Count(), 1u);
    // The failed check ends the process, so it runs in a child, whose output must name the
    // condition.
    auto r = TestSupport::RunChild([] {
        TArray<char16_t> used;
        used.Add(u'x');
        const char16_t* t = u"a";
        StrTokenize(&t, &used, u" ");
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("!destArray->Count()"), std::string::npos);
}

TEST(Str, StringLists) {
    const char16_t list[] = u"ab\0c\0\0de";
    const u8* cursor = (const u8*)list;
    // The array has 9 units with its closing terminator; taking off 2 leaves 7, so the range stops
    // after the 'd'.
    const u8* end = (const u8*)list + sizeof(list) - 2 * sizeof(char16_t);  // "de" unterminated
    EXPECT_EQ(std::u16string(StrListNext(&cursor, end)), u"ab");
    EXPECT_EQ(std::u16string(StrListNext(&cursor, end)), u"c");
    // An empty string is an entry of its own; only nullptr means that no complete string is left.
    EXPECT_EQ(std::u16string(StrListNext(&cursor, end)), u"");
    const u8* before = cursor;
    EXPECT_EQ(StrListNext(&cursor, end), nullptr);
    // The cursor stays on the unterminated rest, so a caller can still see where the list broke
    // off.
    EXPECT_EQ(cursor, before);
    const char narrow[] = {'x', 0, 'y', 'z'};
    cursor = (const u8*)narrow;
    EXPECT_STREQ(StrListNextA(&cursor, cursor + 4), "x");
    // The end is computed from the array because the cursor has already moved past "x".
    EXPECT_EQ(StrListNextA(&cursor, (const u8*)narrow + 4), nullptr);
}

TEST(Str, Utf8Conversion) {
    char out[16];
    // 0x20AC needs three bytes: with room for three only the terminator is written.
    EXPECT_EQ(StrToUtf8(out, u"\u20AC", 3), 0u);
    EXPECT_EQ(out[0], 0);
    // Three bytes and the terminator just fit; a character is written whole or not at all.
    EXPECT_EQ(StrToUtf8(out, u"\u20AC", 4), 3u);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
    // 1 + 2 + 3 + 3 bytes: each surrogate half is encoded as a three-byte character.
    EXPECT_EQ(StrToUtf8(out, u"a\u00E9\U0001F600", 16), 9u);  // surrogate halves on their own
    EXPECT_STREQ(out, "a\xC3\xA9\xED\xA0\xBD\xED\xB8\x80");
    out[0] = '#';
    EXPECT_EQ(StrToUtf8(out, u"abc", 0), 0u);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(StrToUtf8(out, u"abc", 3), 2u);
    EXPECT_STREQ(out, "ab");
    // Counts the terminator, 1 + 2 + 3 + 1 = 7, while StrToUtf8 returns the length without it.
    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u20AC"), 7u);
    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u20AC", 2), 4u);
    EXPECT_EQ(StrUtf8Bytes(u"abc", 0), 1u);

    char16_t w[16];
    EXPECT_EQ(StrFromUtf8(w, "a\xC3\xA9\xE2\x82\xAC", 16), 3u);
    EXPECT_EQ(std::u16string(w), u"a\u00E9\u20AC");
    // A four-byte sequence is dropped entirely, as are stray continuation bytes.
    EXPECT_EQ(StrFromUtf8(w, "x\xF0\x9F\x98\x80y\x80z", 16), 3u);
    EXPECT_EQ(std::u16string(w), u"xyz");
    // Bytes that are not continuations are consumed without effect.
    EXPECT_EQ(StrFromUtf8(w,
                          "\xC3"
                          "A"
                          "b",
                          16),
              2u);
    // 0xC3 contributes its low five bits, 3. The 'A' is swallowed without adding bits or shifting,
    // so the 3 is stored as it stands.
    EXPECT_EQ(w[0], 0x03);
    EXPECT_EQ(w[1], u'b');
    // An over-long 0 stores nothing (it would end the text early).
    EXPECT_EQ(StrFromUtf8(w, "a\xC0\x80" "b\xE0\x80\x80" "c", 16), 3u);
    EXPECT_EQ(std::u16string(w), u"abc");
    // A sequence cut short by the terminator stores nothing.
    EXPECT_EQ(StrFromUtf8(w, "ok\xE2\x82", 16), 2u);
    EXPECT_EQ(std::u16string(w), u"ok");
    // Room for one character less than the capacity.
    EXPECT_EQ(StrFromUtf8(w, "abcdef", 4), 3u);
    EXPECT_EQ(std::u16string(w), u"abc");
    w[0] = u'#';
    EXPECT_EQ(StrFromUtf8(w, "abc", 0), 0u);
    EXPECT_EQ(w[0], u'#');
    // Encoding and decoding give the units back.
    const char16_t round[] = u"Zo\u00EB \u4E2D\u6587 \U0001F600 \u07FF\u0800";
    char bytes[64];
    StrToUtf8(bytes, round, 64);
    StrFromUtf8(w, bytes, 16);
    EXPECT_EQ(std::u16string(w), std::u16string(round));
}
