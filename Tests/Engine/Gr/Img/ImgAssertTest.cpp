// Programming errors end in assertions with the expected texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/Gr/Img/ImgAdj.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgPal.h"
#include "Tests/Support/TestSupport.h"

namespace ImgAssertTests {

namespace {

// Makes calls that each break one precondition and checks that the matching assertion stops the
// program. A failed assertion ends the process, so every body goes through TestSupport::RunChild,
// and the test then examines the exit code and the captured output.
TEST(ImgAssert, CallerErrorsAreFatal) {
    // Static storage lets the lambdas use both arrays without capturing them.
    static u32 pixels[64];
    static u8* table[13];
    for (u8*& t : table)
        t = (u8*)pixels;
    struct Case {
        const char* text;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"*passTwo",
         [] {
             ImgBlt(table, nullptr, GR_FORMAT_ARGB8888, nullptr, table, nullptr, GR_FORMAT_ARGB8888, nullptr, {1, 1}, 1,
                    GR_BLT_PRESERVE_DEST_ALPHA, nullptr);
         }},
        {"levels < MAX_LEVEL_COUNT",
         [] {
             // The comparison is strict, so the limit itself is already refused; the table has 13
             // entries to match this count.
             ImgBlt(table, nullptr, GR_FORMAT_ARGB8888, nullptr, table, nullptr, GR_FORMAT_ARGB8888, nullptr, {1, 1},
                    13, 0, nullptr);
         }},
        {"level",
         [] {
             // Valid destination columns are 0 to 7, so a start at x 8 lies just outside the
             // level.
             ImgBltRect(table, nullptr, GR_FORMAT_ARGB8888, {8, 0}, {8, 8}, nullptr, table, nullptr,
                        GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {8, 8}, nullptr, 1, 0, nullptr);
         }},
        {"!(sourceRect.x0 & sourceBlockMaskX)",
         [] {
             // DXT5 stores 4x4 blocks, so a source rectangle cannot start at x 2, inside a block.
             ImgBltRect(table, nullptr, GR_FORMAT_ARGB8888, {0, 0}, {8, 8}, nullptr, table, nullptr, GR_FORMAT_DXT5,
                        {2, 0, 8, 8}, {8, 8}, nullptr, 1, 0, nullptr);
         }},
        {"adj",
         [] {
             ImgAdjMatrix m;
             ImgAdjIdentity(&m);
             ImgAdjust(table, GR_FORMAT_R32F, {1, 1}, 1, &m);
         }},
        {"ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)",
         [] {
             ImgAdjMatrix m;
             ImgAdjIdentity(&m);
             ImgAdjust(table, GR_FORMAT_A8, {1, 1}, 1, &m);
         }},
        {"unpack", [] { ImgUnpack(table, GR_FORMAT_RGB565, {1, 1}, 1, true); }},
        {"format < GR_FORMATS", [] { ImgFmtClassify(GR_FORMATS); }},
    };
    for (const Case& c : cases) {
        const TestSupport::ChildResult r = TestSupport::RunChild(c.body);
        EXPECT_EQ(r.exitCode, 1) << c.text;
        // The prefix and the line end pin the whole expression: "level" is not satisfied by the
        // text "levels < MAX_LEVEL_COUNT".
        EXPECT_NE(r.output.find(std::string("Assertion: ") + c.text + "\r\n"), std::string::npos) << r.output;
    }
}

}  // namespace

}  // namespace ImgAssertTests
