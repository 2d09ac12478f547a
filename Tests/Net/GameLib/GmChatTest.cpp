/*
 * Checks chat text filtering and the region and district lookups against tables of expected
 * results. Characters map to a numbered block or to -1, and the text check depends on the region:
 * refused characters become '#' and set bits in a flag word. The district tests cover language
 * lists, the fallback to language 0 and which regions go together.
 */
#include "Net/GameLib/GmChat.h"

#include <gtest/gtest.h>

#include <string>

using std::u16string;

TEST(GmChat, CharBlocks) {
    struct Case {
        u32 ch;
        i32 block;
    } cases[] = {
        {0x00, 0},    {0x1F, 0},    {0x20, 1},    {0x7E, 1},    {0x7F, -1},   {0xA0, -1},
        {0xA1, 2},    {0x17F, 2},   {0x180, -1},  {0x3000, 6},  {0x3041, 7},  {0x30FE, 8},
        {0x30FF, -1}, {0x4E00, 11}, {0x9FA5, 11}, {0x9FA6, -1}, {0xAC00, 12}, {0xFF64, 14},
        {0xFF65, 15}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1}, {0x3131, 10}, {0x3105, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharBlockGet(c.ch), c.block) << std::hex << c.ch;
}

// 0x02 marks control characters and code points without a block, 0x08 those the region does not
// admit. The unrestricted switch lifts only the second: 한中 passes in region 0, but 0x7F still
// becomes '#'. The block alone does not settle it, since 国 and 國 share block 11 and region 3 takes
// only 國.
TEST(GmChat, RegionTable) {
    struct Case {
        u32 region;
        bool unrestricted;
        u16string in, out;
        u32 flags;
    } cases[] = {
        {0, false, u"héllo", u"héllo", 0},     {0, false, u"a한b", u"a#b", 0x08},
        {0, false, u"a\tb", u"a#b", 0x02},     {0, false, u"中", u"#", 0x08},
        {0, true, u"한中", u"한中", 0},        {0, true, u"a\x7F", u"a#", 0x02},
        {1, false, u"한국 中", u"한국 中", 0}, {1, false, u"あ", u"#", 0x08},
        {3, false, u"國", u"國", 0},           {3, false, u"国", u"#", 0x08},
        {4, false, u"あア国", u"あア国", 0},   {4, false, u"\u30FF", u"#", 0x02},
        {5, false, u"国國", u"国國", 0},       {5, false, u"Ωé", u"#é", 0x08},
        {6, false, u"国", u"国", 0},           {7, false, u"한あ", u"한あ", 0},
        {42, false, u"한", u"#", 0x08},  // unknown regions count as region 0
    };
    for (const Case& c : cases) {
        char16_t dst[32];
        u32 flags = 0xDEAD;
        u32 result = GmChatTextValidate(dst, c.in.c_str(), 32, c.region, c.unrestricted, &flags);
        EXPECT_EQ(flags, c.flags) << c.region;
        EXPECT_EQ(result, c.flags ? GM_CHAT_TEXT_INVALID : 0u);
        EXPECT_EQ(u16string(dst), c.out) << c.region;
    }
}

TEST(GmChat, BufferLimit) {
    char16_t dst[5];
    u32 flags;
    EXPECT_EQ(GmChatTextValidate(dst, u"abcd", 5, 0, false, &flags), 0u);
    EXPECT_EQ(u16string(dst), u"abcd");
    // Five units hold four characters and the terminator, so the fifth character is dropped and
    // dst stays terminated.
    EXPECT_EQ(GmChatTextValidate(dst, u"abcde", 5, 0, false, &flags), GM_CHAT_TEXT_INVALID);
    EXPECT_EQ(flags, (u32)CHAT_FAIL_TOO_LONG);
    EXPECT_EQ(u16string(dst), u"abcd");
}

TEST(GmChat, Districts) {
    u32 count;
    const u32* langs = GmDistrictLanguagesGet(2, &count);
    ASSERT_EQ(count, 7u);
    EXPECT_EQ(langs[0], 0u);
    EXPECT_EQ(langs[6], 10u);
    langs = GmDistrictLanguagesGet(0, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(langs[0], 0u);
    EXPECT_EQ(GmDistrictLanguageValidate(2, 9), 9u);
    // Language 1 in district 2 and language 2 in district 0 both come back as 0, which both lists
    // contain.
    EXPECT_EQ(GmDistrictLanguageValidate(2, 1), 0u);
    EXPECT_EQ(GmDistrictLanguageValidate(0, 2), 0u);

    struct Case {
        u32 a;
        i32 b;
        bool ok;
    } cases[] = {{3, 4, true},  {4, 5, false}, {5, -2, false}, {6, -2, false}, {2, -2, true},
                 {7, 0, false}, {5, 5, true},  {6, 5, false},  {0, 7, false},  {0, -1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(GmRegionIsCompatible(c.a, c.b), c.ok) << c.a << "," << c.b;
}
