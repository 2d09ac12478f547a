// The text form of cinematic scripts against bytes written by hand from the statements'
// layouts: headers with and without the group byte, every field width, signed numbers, texts
// and raw bytes; and the lines it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/ContentBuilder/CbCineScript.h"

namespace {

// ASSERT_TRUE needs a void function, so a refused script is reported with its error text and the
// byte comparison still runs.
std::vector<u8> Compile(const std::string& text) {
    std::vector<u8> out;
    std::string error;
    EXPECT_TRUE(CbCineScriptCompile(text, &out, &error)) << error;
    return out;
}

TEST(CbCineScript, StatementsAsTheirLayoutsSay) {
    // Comments and blank lines add nothing, but the leading byte that tells whether groups are
    // used is still written.
    EXPECT_EQ(Compile("# nothing\n\n"), (std::vector<u8>{0}));
    // After kind and track the time takes four bytes, low byte first: 1500 is 0x05DC, so DC 05 00
    // 00. The argument 250 takes two.
    EXPECT_EQ(Compile("10 1 1500 250   # a fade in\n"),
              (std::vector<u8>{0, 10, 1, 0xDC, 0x05, 0, 0, 0xFA, 0}));
    // Negative numbers are two's complement at their field's width: the time -1 fills four bytes,
    // -90 becomes 0xFFA6 in two.
    EXPECT_EQ(Compile("23 2 -1 1000 -90 10 0x08\n"),
              (std::vector<u8>{0, 23, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0xA6, 0xFF, 10, 0x08}));
    EXPECT_EQ(Compile("8 0 0 3 100 -50 0x10000\n"),
              (std::vector<u8>{0, 8, 0, 0, 0, 0, 0, 3, 100, 0, 0, 0, 0xCE, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0}));
    // Text is UTF-16, low byte first, ended by a zero unit: ą is U+0105, so 05 01. Kind 28 has no
    // arguments after its time.
    EXPECT_EQ(
        Compile("34 1 0 \"a\\\"ą\" 3\n28 1 5\n"),
        (std::vector<u8>{0, 34, 1, 0, 0, 0, 0, 'a', 0, '"', 0, 0x05, 0x01, 0, 0, 3, 28, 1, 5, 0, 0, 0}));
    // The group byte sits between kind and track; raw bytes go out without any header added.
    EXPECT_EQ(Compile("groups\n90 g2 1 1000 3\nraw 95 2 1\n"),
              (std::vector<u8>{1, 90, 2, 1, 0xE8, 0x03, 0, 0, 3, 95, 2, 1}));
}

TEST(CbCineScript, LinesItRefuses) {
    const struct {
        const char* text;
        const char* fault;
    } cases[] = {
        {"35 1 0\n", "line 1: kind 35 has no layout (use raw)"},
        {"10 1 0\n", "line 1: kind 10 takes 1 arguments"},
        {"10 1 0 70000\n", "line 1: argument 1 is a number of 2 bytes"},
        {"34 1 0 5 3\n", "line 1: argument 1 is a text"},
        {"10 1 0 5\ngroups\n", "line 2: groups stands alone before the first statement"},
        {"groups\n10 1 0 5\n", "line 2: with groups, the kind is followed by g<group>"},
        {"10 256 0 5\n", "line 1: the track (0 to 255) and the time in ms follow"},
        {"raw 256\n", "line 1: raw takes bytes"},
        {"34 1 0 \"open 3\n", "line 1: unterminated text"},
    };
    for (const auto& c : cases) {
        // The 7 is a sentinel: a refused script must leave the caller's output as it was.
        std::vector<u8> out = {7};
        std::string error;
        EXPECT_FALSE(CbCineScriptCompile(c.text, &out, &error)) << c.text;
        EXPECT_EQ(error, c.fault) << c.text;
        EXPECT_EQ(out, std::vector<u8>{7}) << c.text;
    }
}

}  // namespace
