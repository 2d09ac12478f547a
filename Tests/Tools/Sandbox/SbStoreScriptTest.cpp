// The store script file: a well-formed file read key by key, faults refused whole with their
// line, and the road's built-in script.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Kx/Const/ConstStore.h"
#include "Tools/Sandbox/SbStoreScript.h"

namespace {

// One text covers what the parser must accept besides plain keys: a comment line, a blank line, a
// line ended by \r\n, an address in mixed case, and keys given more than once for one account.
TEST(SbStoreScript, AFileScriptsEachAccount) {
    const std::string text =
        "# the store's answers\n"
        "\n"
        "Guest@Thornvale.example open=176 link=0 create=12\r\n"
        "busy@thornvale.example open=11\n"
        "shopper@thornvale.example currency=3 discount=2 product=37:1.5,2,3,4:5,6,7,8:9,10,11,12.25 "
        "card=4242:31:0 card=0004:0:9001 busy=2 subtotal=1:10,1,2,0.5,13.5 option=1:100 option=4:7 "
        "phone-info=2:DE:0900_123:PIN phone=41\n";
    std::vector<SbStoreAccountScript> out;
    std::string error;
    ASSERT_TRUE(SbStoreScriptParse(text, &out, &error)) << error;
    // Five lines give three entries, since the comment and the blank line add none; the entries
    // keep the order of the file.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].email, "guest@thornvale.example");
    EXPECT_EQ(out[0].script.open, 176u);
    EXPECT_EQ(out[0].script.create, 12u);
    EXPECT_FALSE(out[0].script.listed);
    EXPECT_EQ(out[1].script.open, 11u);
    const SbStoreScript& s = out[2].script;
    EXPECT_TRUE(s.listed);
    EXPECT_EQ(s.currency, 3u);
    EXPECT_EQ(s.discount, 2u);
    ASSERT_EQ(s.products.size(), 1u);
    EXPECT_EQ(s.products[0].code, 37u);
    // The first index is the price array and the second the amount in it, so
    // 37:1.5,2,3,4:5,6,7,8:9,10,11,12.25 puts 8 at [1][3] and 12.25 at [2][3]. The fractions used
    // are exact in binary, so plain equality holds.
    EXPECT_EQ(s.products[0].prices[0][0], 1.5f);
    EXPECT_EQ(s.products[0].prices[1][3], 8.0f);
    EXPECT_EQ(s.products[0].prices[2][3], 12.25f);
    ASSERT_EQ(s.cards.size(), 2u);
    // A repeated card key appends. The fields are tail, result and order: 4242:31:0 gives result
    // 31, and 0004:0:9001 gives order 9001.
    EXPECT_EQ(s.cards[0].tail, u"4242");
    EXPECT_EQ(s.cards[0].result, 31u);
    EXPECT_EQ(s.cards[1].order, 9001u);
    EXPECT_EQ(s.busy, 2u);
    EXPECT_TRUE(s.subtotaled);
    EXPECT_EQ(s.subtotalCurrency, 1u);
    // The currency before the colon is not one of the five amounts, so index 3 of 10,1,2,0.5,13.5
    // is 0.5.
    EXPECT_EQ(s.subtotal[3], 0.5f);
    ASSERT_EQ(s.options.size(), 2u);
    EXPECT_EQ(s.options[1], (std::pair<u32, u32>{4, 7}));
    EXPECT_TRUE(s.phoneInfo);
    EXPECT_EQ(s.phoneCountry, u"DE");
    EXPECT_EQ(s.phoneNumber1, u"0900_123");
    EXPECT_EQ(s.phone, 41u);
}

TEST(SbStoreScript, FaultsRefuseTheWholeFileWithTheirLine) {
    // Holds 79 products, one more than the limit of 78. Each is well formed with its own code, so
    // the count is the sole fault, and the line must stay shorter than SB_STORE_LINE_MAX or it
    // would be refused for its length instead.
    const std::string product78 = [] {
        std::string line = "a@b.example";
        for (u32 i = 0; i < 79; ++i)
            line += " product=" + std::to_string(i + 1) + ":1,1,1,1:1,1,1,1:1,1,1,1";
        return line;
    }();
    struct Case {
        std::string text;
        std::string error;
    };
    // Each text has a single fault, often just past a limit: currency 3 is read above, 4 is
    // refused here. The first and the repeated-account cases put a good line before the bad one,
    // so they also show that the line number counts from 1.
    const Case cases[] = {
        {"a@b.example open=1\nnot-an-address open=1\n", "line 2: \"not-an-address\" is not an e-mail address"},
        {"a@b.example open\n", "line 1: \"open\" is not key=value"},
        {"a@b.example colour=1\n", "line 1: unknown key colour"},
        {"a@b.example currency=4\n", "line 1: the value of currency is out of range"},
        {"a@b.example discount=4\n", "line 1: the value of discount is out of range"},
        {"a@b.example open=99999999999\n", "line 1: the value of open is out of range"},
        {"a@b.example product=1:1,2,3:1,2,3,4:1,2,3,4\n", "line 1: a price array has not four amounts"},
        {"a@b.example product=1:1,2,3,x:1,2,3,4:1,2,3,4\n", "line 1: an amount is not a decimal from 0 to 1000000"},
        {"a@b.example product=1:1,2,3,1e9:1,2,3,4:1,2,3,4\n", "line 1: an amount is not a decimal from 0 to 1000000"},
        {"a@b.example product=1:1,2,3,4\n", "line 1: a product is not code:prices:prices:prices"},
        {"a@b.example card=424:0:1\n", "line 1: a card is not tail:result:order with a tail of four characters"},
        {"a@b.example subtotal=4:1,2,3,4,5\n", "line 1: a subtotal is not currency:five amounts"},
        {"a@b.example subtotal=1:1,2,3,4\n", "line 1: a subtotal is not currency:five amounts"},
        {"a@b.example option=1\n", "line 1: an option is not type:value"},
        {"a@b.example phone-info=1:DEUX:1:2\n",
         "line 1: phone information is not currency:country:number:number within their lengths"},
        {"a@b.example\nA@B.example\n", "line 2: the account a@b.example is named before"},
        {"a@b.example open=\x01\n", "line 1: a character that is not printable"},
        {product78, "line 1: more than 78 products"},
        {"a@b.example " + std::string(SB_STORE_LINE_MAX, 'x') + "\n", "line 1: line too long"},
    };
    for (const Case& c : cases) {
        std::vector<SbStoreAccountScript> out;
        std::string error;
        EXPECT_FALSE(SbStoreScriptParse(c.text, &out, &error)) << c.error;
        EXPECT_EQ(error, c.error);
        // Accounts read before the faulty line must not be left in the output either.
        EXPECT_TRUE(out.empty());
    }
}

// The road's account is linked, in currency 1, with a price for every product's code and two
// card outcomes.
TEST(SbStoreScript, TheRoadScriptPricesEveryProduct) {
    const SbStoreScript road = SbStoreRoadScript();
    EXPECT_EQ(road.open, 0u);
    EXPECT_TRUE(road.listed);
    EXPECT_EQ(road.currency, 1u);
    // Gathers the codes so that the loop below can look for each product's code, whatever order
    // the script lists them in.
    std::set<u32> listed;
    for (const SbStoreProduct& p : road.products) {
        listed.insert(p.code);
        EXPECT_GT(p.prices[0][1], 0.0f) << p.code;
    }
    EXPECT_LE(road.products.size(), (size_t)SB_STORE_PRODUCTS_MAX);
    // Goes through the product table, not the script, so a product added there without a price in
    // the road's script fails here with its index.
    for (u32 product = 0; product < STORE_PRODUCTS; ++product)
        EXPECT_TRUE(listed.count(StoreProductGetCode(product))) << product;
    EXPECT_EQ(road.cards.size(), 2u);
}

}  // namespace
