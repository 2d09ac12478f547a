/*
 * Builds token tables from small item lists and checks the sizes chosen, whole-token lookup,
 * prefix lookup and the refusal of unusable input. Lookup hands back the item's id, and the prefix
 * form also moves the caller's text pointer. Input that is refused ends the process, so those
 * cases run in a child whose exit code is checked.
 */
#include <gtest/gtest.h>

#include "Base/Rtl/Str.h"
#include "Base/Services/TokenTable.h"
#include "Tests/Support/TestSupport.h"

namespace {

// The order matters to the prefix test, which needs "b" to be built before "br".
const TokenTableItem s_tags[] = {
    {u"b", 1}, {u"/b", 2}, {u"i", 3}, {u"color", 4}, {u"/color", 5}, {u"br", 6}, {u"img", 7},
};

}  // namespace

TEST(TokenTable, BuildSizesAndFinds) {
    CTokenTable table;
    TokenTableBuild(&table, 7, s_tags);
    // The hash length equals the shortest token's length: 1 here for "b" and "i", 4 further down
    // for "beta".
    EXPECT_EQ(table.m_hashLength, 1u);
    EXPECT_EQ(table.m_slotMask, 15u);  // 14 rounded up to a power of two
    u32 id;
    EXPECT_TRUE(TokenTableFind(&table, u"COLOR", &id));
    EXPECT_EQ(id, 4u);
    EXPECT_TRUE(TokenTableFind(&table, u"/b", &id));
    EXPECT_EQ(id, 2u);
    // A whole-token lookup does not accept the beginning of "color", and a miss sets the id to -1.
    EXPECT_FALSE(TokenTableFind(&table, u"colo", &id));
    EXPECT_EQ(id, (u32)-1);
    EXPECT_FALSE(TokenTableFind(&table, u"", &id));
    for (const TokenTableItem& item : s_tags)
        EXPECT_EQ(TokenTableGetToken(&table, item.id), item.token);
    EXPECT_EQ(TokenTableGetToken(&table, 99), nullptr);

    const TokenTableItem four[] = {{u"alpha", 1}, {u"beta", 2}, {u"gamma", 3}, {u"delta", 4}};
    // Building again replaces the earlier contents along with the mask and hash length.
    TokenTableBuild(&table, 4, four);  // 8 is a power of two already
    EXPECT_EQ(table.m_slotMask, 7u);
    EXPECT_EQ(table.m_hashLength, 4u);
    EXPECT_TRUE(TokenTableFind(&table, u"Delta", &id));
    EXPECT_EQ(id, 4u);
    // Three characters are fewer than the hash length of 4, which must be a plain miss.
    EXPECT_FALSE(TokenTableFind(&table, u"bet", &id));
}

TEST(TokenTable, PrefixMatchAdvancesPastTheToken) {
    CTokenTable table;
    TokenTableBuild(&table, 7, s_tags);
    const char16_t* text = u"Color=red";
    u32 id;
    // The match ignores case and moves the pointer by the token's five characters.
    EXPECT_TRUE(TokenTableFindPrefix(&table, &text, &id));
    EXPECT_EQ(id, 4u);
    EXPECT_EQ(std::u16string(text), u"=red");
    text = u"xyz";
    // On a miss the pointer stays where it was, so the caller can go on from the same character.
    EXPECT_FALSE(TokenTableFindPrefix(&table, &text, &id));
    EXPECT_EQ(id, (u32)-1);
    EXPECT_EQ(std::u16string(text), u"xyz");
    text = u"";
    EXPECT_FALSE(TokenTableFindPrefix(&table, &text, &id));
    // "b" and "br" share their first character (the hash length): the one met first in probe
    // order wins, which is the one built first.
    text = u"br>";
    EXPECT_TRUE(TokenTableFindPrefix(&table, &text, &id));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(std::u16string(text), u"r>");
    const TokenTableItem reversed[] = {{u"br", 6}, {u"b", 1}};
    TokenTableBuild(&table, 2, reversed);
    text = u"br>";
    EXPECT_TRUE(TokenTableFindPrefix(&table, &text, &id));
    EXPECT_EQ(id, 6u);
    EXPECT_EQ(std::u16string(text), u">");
}

TEST(TokenTable, EmptyTokensAndTablesAreRefused) {
    auto r = TestSupport::RunChild([] {
        CTokenTable t;
        const TokenTableItem items[] = {{u"", 1}};
        TokenTableBuild(&t, 1, items);
    });
    EXPECT_EQ(r.exitCode, 1);
    // An empty token would make the shortest length 0, leaving nothing to hash.
    EXPECT_NE(r.output.find("m_hashLength"), std::string::npos);
    r = TestSupport::RunChild([] {
        CTokenTable t;
        TokenTableBuild(&t, 0, nullptr);
    });
    EXPECT_EQ(r.exitCode, 1);
    // An unbuilt table finds nothing.
    CTokenTable empty;
    u32 id;
    const char16_t* text = u"b";
    EXPECT_FALSE(TokenTableFindPrefix(&empty, &text, &id));
    EXPECT_FALSE(TokenTableFind(&empty, u"b", &id));
}
