/*
 * Checks the conversion between UTF-8 and UTF-16 and the program's view of its own command line.
 * The conversion tests cover lengths, cut-off at the capacity, malformed input and the fatal
 * checks on arguments, which need a child process because they end the program. The command line
 * tests start this same test binary again with chosen arguments; an environment variable enables
 * PrintCommandLine there, and the parent searches its printed output.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsStr.h"
#include "Tests/Support/TestSupport.h"

TEST(OsStr, RoundTripOfEveryPlane) {
    const char* narrow = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // A, e-acute, a CJK sign, an emoji, z
    char16_t wide[16];
    // The characters take 1 + 2 + 3 + 4 + 1 = 11 bytes in UTF-8 and 1 + 1 + 1 + 2 + 1 = 6 units in
    // UTF-16, the emoji being a surrogate pair. Returned lengths leave out the terminator.
    EXPECT_EQ(OsStrToWide(wide, narrow, 16), 6u);
    EXPECT_EQ(std::u16string(wide), std::u16string(u"A\u00E9\u4E2D\U0001F600z"));
    EXPECT_EQ(OsStrWideLength(narrow), 6u);
    char back[32];
    EXPECT_EQ(OsStrToNarrow(back, wide, sizeof(back)), 11u);
    EXPECT_STREQ(back, narrow);
    EXPECT_EQ(OsStrNarrowLength(wide), 11u);
}

TEST(OsStr, TruncationKeepsWholeCharactersAndTerminates) {
    char16_t wide[4] = {1, 1, 1, 1};
    EXPECT_EQ(OsStrToWide(wide, "abcdef", 4), 3u);  // capacity - 1
    EXPECT_EQ(std::u16string(wide), u"abc");
    // A surrogate pair that does not fit is left out whole.
    EXPECT_EQ(OsStrToWide(wide, "ab\xF0\x9F\x98\x80", 4), 2u);
    // Two letters, the pair and the terminator would need 2 + 2 + 1 = 5 units, and there are 4.
    EXPECT_EQ(std::u16string(wide), u"ab");
    // With capacity 0 there is no room even for a terminator, so nothing may be written; the a is
    // left from the call before.
    EXPECT_EQ(OsStrToWide(wide, "abc", 0), 0u);
    EXPECT_EQ(wide[0], u'a');  // untouched

    char narrow[4];
    EXPECT_EQ(OsStrToNarrow(narrow, u"abcdef", 4), 3u);
    EXPECT_STREQ(narrow, "abc");
    EXPECT_EQ(OsStrToNarrow(narrow, u"a\u4E2D", 4), 1u);  // the 3-byte sequence does not fit
    EXPECT_STREQ(narrow, "a");
    // A null source counts as an empty string.
    EXPECT_EQ(OsStrToNarrow(narrow, nullptr, 4), 0u);
    EXPECT_STREQ(narrow, "");
}

TEST(OsStr, MalformedInputBecomesReplacementCharacters) {
    char16_t wide[16];
    // A stray continuation byte, an overlong form, an encoded surrogate, a cut sequence.
    OsStrToWide(wide,
                "\x80"
                "a\xC0\xAF"
                "b\xED\xA0\x80"
                "c\xE4\xB8",
                16);
    // Each bad byte gives one replacement character: 1 for the stray byte, 2 for the overlong
    // form, 3 for the surrogate and 2 for the cut sequence.
    EXPECT_EQ(std::u16string(wide), u"\uFFFDa\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFDc\uFFFD\uFFFD");
    // A high surrogate followed by a letter and a low one with nothing before it to pair with;
    // each becomes the three bytes EF BF BD.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
    char narrow[16];
    OsStrToNarrow(narrow, lone, sizeof(narrow));
    EXPECT_STREQ(narrow, "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(OsStr, BadCapacityOrDestinationIsFatal) {
    TestSupport::TempDir dir;
    auto r = TestSupport::RunChild([&] {
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        char16_t w[2];
        // 0xFFFFFFFF equals (unsigned)-1, the value the assertion rejects.
        OsStrToWide(w, "a", 0xFFFFFFFF);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Assertion: destChars != (unsigned)-1"), std::string::npos);
    r = TestSupport::RunChild([&] {
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        OsStrToNarrow(nullptr, u"a", 4);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Assertion: dest != NULL"), std::string::npos);
}

TEST(OsStr, CommandLineHoldsTheProgramAndQuotesBlanks) {
    const std::u16string line = OsGetCommandLine();
    EXPECT_NE(line.find(u"Tests_Base_Os_Linux"), std::u16string::npos);
    // A child started with an argument that holds a blank sees it quoted.
    TestSupport::TempDir dir;
    // The arguments in /proc/self/cmdline are separated by NUL bytes, so c_str() cuts the text
    // after the first one, the program's path.
    const std::string self = TestSupport::ReadFile("/proc/self/cmdline").c_str();
    auto r = TestSupport::RunChild([&] {
        setenv("THV_PRINT_COMMAND_LINE", "1", 1);
        execl(self.c_str(), self.c_str(), "--gtest_filter=OsStr.PrintCommandLine", "two words", "", nullptr);
        // Reached only if execl fails; otherwise the new program has replaced this one.
        _exit(127);
    });
    // The argument with a blank and the empty one are quoted, the others stand bare.
    EXPECT_NE(r.output.find("LINE=[" + self + " --gtest_filter=OsStr.PrintCommandLine \"two words\" \"\"]"),
              std::string::npos)
        << r.output;
}

// The child of the test above.
THV_CHILD_TEST(OsStr, PrintCommandLine, getenv("THV_PRINT_COMMAND_LINE") != nullptr) {
    char narrow[4096];
    OsStrToNarrow(narrow, OsGetCommandLine(), sizeof(narrow));
    std::printf("LINE=[%s]\n", narrow);
    for (u32 i = 0; i < OsGetArgCount(); ++i) {
        OsStrToNarrow(narrow, OsGetArg(i), sizeof(narrow));
        std::printf("ARG%u=[%s]\n", i, narrow);
    }
}

// Every argument reaches the program as given, whatever it holds.
TEST(OsStr, ArgumentsRoundTrip) {
    struct Case {
        const char* given;
        // Differs from given in the last case alone, where the invalid byte FF arrives as the
        // replacement character EF BF BD.
        const char* seen;  // as UTF-8
    } cases[] = {
        {"pa\"ss", "pa\"ss"},
        {"\"", "\""},
        {"\"quoted\"", "\"quoted\""},
        {"two words", "two words"},
        {"tab\there", "tab\there"},
        {"", ""},
        {"back\\slash\\", "back\\slash\\"},
        {"@file", "@file"},
        {"-windowed", "-windowed"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
    };
    const std::string self = TestSupport::ReadFile("/proc/self/cmdline").c_str();
    auto r = TestSupport::RunChild([&] {
        setenv("THV_PRINT_COMMAND_LINE", "1", 1);
        std::vector<char*> argv;
        argv.push_back((char*)self.c_str());
        argv.push_back((char*)"--gtest_filter=OsStr.PrintCommandLine");
        for (const Case& c : cases)
            argv.push_back((char*)c.given);
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    });
    EXPECT_NE(r.output.find("ARG0=[" + self + "]\n"), std::string::npos) << r.output;
    // ARG0 is the program and ARG1 the filter, so case i is printed as ARG(i + 2): the first one
    // as ARG2=[pa"ss].
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NE(r.output.find("ARG" + std::to_string(i + 2) + "=[" + cases[i].seen + "]\n"), std::string::npos)
            << cases[i].given << "\n"
            << r.output;
}
