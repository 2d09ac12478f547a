/*
 * Checks the chat filter at three depths: the stored word trie, the folding of single characters,
 * and whole messages masked at a given level. The message tests go through Apply, which filters a
 * copy in place and returns it, so masking must keep the length. The expected texts rest on the
 * built-in word list, and editing that list can change them.
 */
#include "Net/Const/ConstFilterChat.h"

#include <gtest/gtest.h>

#include <string>

using std::u16string;

namespace {

// The filter gets a pointer and no length, so the end of the text is the terminator that data()
// guarantees, even for an empty string.
u16string Apply(const u16string& in, u32 level) {
    u16string buf = in;
    ConstFilterChatApply(buf.data(), level);
    return buf;
}

}  // namespace

TEST(ConstFilterChat, TrieIsWellFormed) {
    ASSERT_GT(g_constFilterNodeCount, 0u);
    ASSERT_LE(g_constFilterRootCount, g_constFilterNodeCount);
    for (u32 i = 0; i < g_constFilterNodeCount; ++i) {
        const ConstFilterNode& n = g_constFilterNodes[i];
        // Children lie in one run from firstChild. Its end must not pass the node count, or the
        // sibling reads below would leave the table.
        ASSERT_LE((u32)n.firstChild + n.childCount, g_constFilterNodeCount) << i;
        for (u32 c = 1; c < n.childCount; ++c)
            EXPECT_LT(g_constFilterNodes[n.firstChild + c - 1].ch, g_constFilterNodes[n.firstChild + c].ch);
        if (!n.childCount) {
            EXPECT_TRUE(n.action[0] || n.action[1] || n.action[2]) << "leaf without a word at " << i;
        }
    }
}

// Full-width katakana lands 0x60 lower, on its hiragana: 0x30A2 gives 0x3042. The long-vowel mark
// 0x30FC stays.
TEST(ConstFilterChat, Normalisation) {
    struct Case {
        char16_t in, out;
    } cases[] = {
        {u'A', u'a'},     {0xFF21, u'a'},   {0xFF41, u'a'},   {0xFF01, u' '},   {u'!', u' '},
        {u'0', u'0'},     {0x7B, u' '},     {0xBF, u' '},     {0xC0, 0xC0},     {0x3000, u' '},
        {0x2015, u' '},   {0xFF61, u' '},   {0x30A2, 0x3042}, {0x30F6, 0x3096}, {0x30FC, 0x30FC},
        {0xFF71, 0x3042}, {0xFF76, 0x304B}, {0xFF9D, 0x3093}, {0xFF6F, 0x3063}, {0xFF82, 0x3063},
        {0xFF70, 0x309C}, {0xFF9F, 0x309C}, {0xFF9E, 0x309B}, {0xFF66, 0x3092}, {0x4E2D, 0x4E2D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstFilterNormalize(c.in), c.out) << std::hex << (u32)c.in;
}

// Each masked character becomes one dash, but spaces inside a matched phrase stay.
TEST(ConstFilterChat, Levels) {
    struct Case {
        u16string in;
        u32 level;
        u16string out;
    } cases[] = {
        {u"what the fuck", 0, u"what the fuck"},
        {u"what the fuck", 4, u"what the fuck"},
        {u"what the fuck", 1, u"what the ----"},
        {u"WHAT THE FUCK!", 1, u"WHAT THE ----!"},
        {u"ｆｕｃｋ", 2, u"----"},
        {u"f.u.c.k", 1, u"f.u.c.k"},  // separators break the word (no space-spanning entry)
        {u"fucking", 1, u"-------"},  // longest match wins
        {u"motherfucker", 1, u"------------"},
        {u"unfuckable", 1, u"un----able"},  // action 1 also inside a longer word
        {u"class act", 2, u"class act"},    // action 4: only a whole word
        {u"kick ass", 2, u"kick ---"},
        {u"kick ass", 1, u"kick ass"},  // not listed at level 1
        {u"assassin", 3, u"assassin"},
        {u"bitchy", 1, u"-----y"},
        {u"abitch", 1, u"abitch"},            // action 3: only where a word starts
        {u"sonofabitch", 2, u"sonofa-----"},  // the spaced entry needs its spaces
        {u"son of a bitch", 1, u"--- -- - -----"},
        {u"damn it", 2, u"damn it"},
        {u"damn it", 3, u"---- it"},
        {u"damnit", 3, u"damnit"},
        {u"バカ", 3, u"--"},  // katakana folds to hiragana
        {u"ばか", 3, u"--"},
        {u"ばか", 1, u"ばか"},
        {u"", 1, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c.in, c.level), c.out) << c.level << " " << std::string(c.in.begin(), c.in.end());
}

TEST(ConstFilterChat, RingOfSeventeenStarts) {
    // Long runs without a space recycle the ring of candidate starts.
    EXPECT_EQ(Apply(u"xxxxxxxxxxxxxxxxxxxxfuck", 1), u"xxxxxxxxxxxxxxxxxxxx----");
    // The word starts at index 10 and ends at 21, so the start 11 characters back must still be
    // remembered at its last letter.
    EXPECT_EQ(Apply(u"aaaaaaaaaamotherfucker", 1), u"aaaaaaaaaa------------");
}
