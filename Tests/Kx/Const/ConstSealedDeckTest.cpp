// Sealed decks: the same seed gives the same deck, the test of a skill agrees with the
// generated deck, and the decks of two seeds match an independent implementation's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstSealedDeck.h"
#include "Tests/Kx/Const/ConstTestUtil.h"

namespace {

std::vector<u32> Deck(u32 seed, u32 size, u32 profession, bool mainOnly = false) {
    TArray<u32> skills;
    ConstSealedDeckGenerate(&skills, seed, size, profession, mainOnly);
    return std::vector<u32>(skills.begin(), skills.end());
}

TEST(ConstSealedDeck, GoldenDecks) {
    // Decks of all ten professions and the common skills, size 20, as an independent
    // implementation of the draw over the same lists gives them.
    const std::vector<u32> seed1 = {
        814, 618, 2341, 2609, 700, 3156, 863, 1281, 2473, 1255, 3007, 1511, 1746, 2720, 2778, 3340, 870, 2620, 417,
        1247, 40, 3279, 2920, 874, 2323, 1373, 1826, 2833, 2811, 1121, 2575, 726, 811, 2934, 2950, 451, 2078, 54,
        1609, 932, 3163, 2315, 1851, 1837, 2092, 115, 1554, 138, 2004, 1586, 1581, 2933, 3024, 3003, 2101, 1203,
        3099, 176, 752, 2212, 91, 3265, 1919, 2925, 1632, 231, 1390, 949, 2693, 1225, 180, 1032, 225, 3246, 2517,
        258, 2343, 1535, 2972, 2065, 3061, 1560, 1847, 1556, 2553, 1773, 3374, 3307, 2398, 1164, 3290, 1648, 3124,
        471, 2399, 1325, 2130, 1492, 1096, 41, 152, 2869, 1239, 1365, 3367, 1370, 645, 768, 779, 912, 30, 1087, 1452,
        289, 523, 1, 539, 804, 806, 400, 1709, 556, 404, 2510, 2963, 938, 171, 2102, 1664, 2342, 3100, 891, 1499,
        3275, 1765, 446, 3068, 243, 1733, 634, 2135, 1016, 3314, 2988, 2641, 321, 2338, 1125, 450, 2469, 1102, 2020,
        2402, 477, 945, 2635, 1118, 1286, 1506, 2587, 267, 511, 201, 1916, 1131, 3092, 2688, 3375, 1670, 1068, 2322,
        2729, 534, 2706, 3401, 1459, 1386, 1146, 1666, 2264, 496, 2661, 821, 1784, 787, 1280, 239, 2961, 1398, 1803,
        359, 88, 565, 3260, 3147, 137, 1009, 1269, 1584, 2452, 12, 3214, 2465, 2083, 2885, 1902, 1217, 1942, 1395,
        2491, 831, 1704, 2115, 944, 3055, 2007, 3396, 2730, 0, 2,
    };
    const std::vector<u32> seedDeadBeef = {
        814, 994, 2873, 1489, 2918, 3340, 3007, 1356, 870, 2405, 2178, 2432, 260, 2501, 2341, 50, 1900, 1265, 77,
        1889, 40, 320, 1553, 1453, 2496, 1836, 2781, 811, 2920, 1326, 134, 196, 805, 3048, 1402, 2479, 1739, 2913,
        492, 470, 2383, 2487, 1881, 2757, 2143, 115, 369, 1647, 117, 3003, 1919, 2739, 2829, 1820, 140, 2748, 2014,
        3149, 3265, 2925, 1126, 2101, 303, 3212, 1228, 3161, 1299, 1236, 301, 1531, 180, 2978, 633, 3308, 782, 856,
        225, 1556, 2398, 571, 2250, 957, 2774, 1408, 2409, 2876, 3309, 2318, 2904, 2840, 2361, 3110, 2500, 2788, 489,
        292, 755, 1239, 3234, 2881, 1949, 1370, 1029, 1802, 2263, 2586, 1096, 2784, 1365, 768, 2362, 1485, 360, 1290,
        2761, 1, 291, 1085, 3122, 608, 599, 711, 3337, 1709, 1349, 539, 3100, 556, 1664, 69, 1439, 2722, 3056, 1907,
        1649, 446, 3068, 3314, 3015, 2665, 2216, 321, 418, 2091, 3282, 1251, 2086, 997, 2988, 1125, 2363, 718, 477,
        634, 1339, 901, 945, 1355, 1506, 3057, 1670, 2729, 462, 3401, 1590, 1131, 3245, 2987, 1036, 3375, 2767, 457,
        1046, 3409, 1317, 1459, 1364, 1089, 2204, 597, 787, 656, 3222, 6, 1757, 1784, 2129, 2661, 513, 544, 1870, 97,
        948, 2013, 1235, 3315, 410, 1009, 1584, 12, 3128, 2885, 3406, 2354, 1942, 279, 381, 1533, 237, 467, 2100,
        2816, 3055, 625, 2893, 2320, 1104, 3029, 0, 2,
    };
    EXPECT_EQ(Deck(1, 20, SEALED_DECK_ALL), seed1);
    EXPECT_EQ(Deck(0xDEADBEEF, 20, SEALED_DECK_ALL), seedDeadBeef);
    // A deck of size 12 for profession 9: 8 main cards after its fixed skill, and 3 secondary.
    EXPECT_EQ(Deck(7, 12, 9), (std::vector<u32>{1584, 1902, 823, 32, 12, 2083, 2100, 2094, 847, 1821, 2007, 769}));
}

TEST(ConstSealedDeck, ShapesOfTheDeck) {
    // Profession 2: its two fixed skills, 17 drawn main cards and 4 secondary cards.
    const std::vector<u32> two = Deck(99, 20, 2);
    ASSERT_EQ(two.size(), 2u + 17 + 4);
    EXPECT_EQ(two[0], 446u);
    EXPECT_EQ(two[1], 3068u);
    EXPECT_EQ(Deck(99, 20, 2, true).size(), 2u + 17);
    EXPECT_EQ(std::vector<u32>(two.begin(), two.begin() + 19), Deck(99, 20, 2, true));
    // Size 12, profession 9: 12 - 3 = 9 main cards less the fixed skill, and 3 secondary.
    EXPECT_EQ(Deck(5, 12, 9).size(), 1u + 8 + 3);
    // Professions 3 and 8 hold no fixed skill.
    EXPECT_EQ(Deck(5, 20, 3).size(), 16u + 4);
    // Guaranteed picks count as main cards: profession 7 draws one of 9 and one of 5.
    const ConstSealedDeckLists* l7 = ConstSealedDeckGetLists(7);
    const std::vector<u32> seven = Deck(12345, 20, 7, true);
    ASSERT_EQ(seven.size(), 17u);
    EXPECT_EQ(seven[0], 814u);
    EXPECT_NE(std::find(l7->guaranteedB, l7->guaranteedB + 9, seven[1]), l7->guaranteedB + 9);
    EXPECT_NE(std::find(l7->guaranteedC, l7->guaranteedC + 5, seven[2]), l7->guaranteedC + 5);
    // Profession 0 gives the common skills; 11 all ten then them; above 11 nothing.
    EXPECT_EQ(Deck(5, 20, 0), (std::vector<u32>{0, 2}));
    const std::vector<u32> all = Deck(5, 20, SEALED_DECK_ALL);
    EXPECT_EQ(all.size(), 220u);
    EXPECT_EQ(std::vector<u32>(all.end() - 2, all.end()), (std::vector<u32>{0, 2}));
    EXPECT_TRUE(Deck(5, 20, 12).empty());
    // Seed 0: nothing, and every skill allowed.
    EXPECT_TRUE(Deck(0, 20, SEALED_DECK_ALL).empty());
    EXPECT_TRUE(ConstSealedDeckHasSkill(3000, 0, 5, false));
    EXPECT_TRUE(ConstSealedDeckHasSkill(3000, 0, 5, true));
}

// Every skill of each generated size-20 part answers true for its profession and part, and
// skills of no list answer false; over 10,000 seeds.
TEST(ConstSealedDeck, HasSkillAgreesWithEveryGeneratedDeck) {
    std::vector<std::set<u32>> lists(SEALED_DECK_PROFESSIONS + 1);
    for (u32 p = 1; p <= SEALED_DECK_PROFESSIONS; ++p) {
        const ConstSealedDeckShape& shape = SEALED_DECK_SHAPES[p];
        const ConstSealedDeckLists* l = ConstSealedDeckGetLists(p);
        lists[p].insert(l->main, l->main + shape.mainSize);
        lists[p].insert(l->secondary, l->secondary + shape.secondarySize);
        if (shape.guaranteedB)
            lists[p].insert(l->guaranteedB, l->guaranteedB + shape.guaranteedB);
        if (shape.guaranteedC)
            lists[p].insert(l->guaranteedC, l->guaranteedC + shape.guaranteedC);
    }
    // A skill in no list of any profession.
    u32 outsider = SKILLS;
    for (u32 s = 3; s < SKILLS && outsider == SKILLS; ++s) {
        bool listed = false;
        for (u32 p = 1; p <= SEALED_DECK_PROFESSIONS; ++p)
            listed = listed || lists[p].count(s) || SEALED_DECK_SHAPES[p].fixed[0] == s || SEALED_DECK_SHAPES[p].fixed[1] == s;
        if (!listed)
            outsider = s;
    }
    ASSERT_LT(outsider, SKILLS);

    u32 checked = 0;
    for (u32 seed = 1; seed <= 10000; ++seed) {
        for (u32 p = 1; p <= SEALED_DECK_PROFESSIONS; ++p) {
            const ConstSealedDeckShape& shape = SEALED_DECK_SHAPES[p];
            const std::vector<u32> main = Deck(seed, 20, p, true);
            const std::vector<u32> whole = Deck(seed, 20, p);
            ASSERT_EQ(main.size(), shape.mainCards);
            ASSERT_EQ(whole.size(), shape.mainCards + shape.secondaryCards);
            for (u32 s : main)
                ASSERT_TRUE(ConstSealedDeckHasSkill(s, seed, p, false)) << seed << " " << p << " " << s;
            for (size_t i = main.size(); i < whole.size(); ++i)
                ASSERT_TRUE(ConstSealedDeckHasSkill(whole[i], seed, p, true)) << seed << " " << p << " " << whole[i];
            if (seed % 50 == 0) {
                // Every listed skill that was not drawn answers false.
                const std::set<u32> mainSet(main.begin(), main.end());
                const std::set<u32> secondarySet(whole.begin() + main.size(), whole.end());
                for (u32 s : lists[p]) {
                    ASSERT_EQ(ConstSealedDeckHasSkill(s, seed, p, false), mainSet.count(s) == 1) << seed << " " << s;
                    ASSERT_EQ(ConstSealedDeckHasSkill(s, seed, p, true), secondarySet.count(s) == 1) << seed << " " << s;
                }
            }
            ASSERT_FALSE(ConstSealedDeckHasSkill(outsider, seed, p, false));
            ASSERT_FALSE(ConstSealedDeckHasSkill(outsider, seed, p, true));
            checked += (u32)whole.size();
        }
    }
    EXPECT_GT(checked, 10000u * 180);
    EXPECT_TRUE(ConstSealedDeckHasSkill(0, 77, 0, false));
    EXPECT_TRUE(ConstSealedDeckHasSkill(2, 77, 0, true));
    EXPECT_FALSE(ConstSealedDeckHasSkill(1, 77, 0, false));
}

TEST(ConstSealedDeckDeathTest, ProfessionAboveTen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ConstSealedDeckHasSkill(1, 1, 11, false), "profession < CHAR_PROFESSIONS");
}

}  // namespace
