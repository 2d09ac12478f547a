// The sequence fallbacks and variants, the choice among sequences of one id, their lengths and
// trigger times, angle wrapping and the ray test of an upright cylinder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "Base/Services/Random.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/AgentView/AvSeq.h"
#include "Kx/AgentView/AvUtil.h"
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvSeqTests {

namespace {

// All ones stands for "no fallback", both in the rows below and in what AvSeqGetFallback returns
// when an attempt has nothing to offer.
constexpr u32 NONE = 0xFFFFFFFF;

// One expected row: attempt 0 gives base itself, attempt 1 first, attempt 2 second. A row with
// variants set also adds eight ids, one for each letter that falls back, to the variant table.
struct Row {
    u32 base, first, second;
    bool variants;
};

// The fallback table as written for the views' sequences.
const Row ROWS[] = {
    {863803073u, 923960970u, NONE, true},
    {886214687u, 863803073u, 923960970u, true},
    {807484356u, 805433333u, NONE, true},
    {805428478u, 863803073u, 923960970u, true},
    {870611952u, NONE, NONE, false},
    {805433333u, 864033205u, NONE, true},
    {923960728u, 923960970u, 870608675u, false},
    {870608433u, 870608675u, NONE, false},
    {923607885u, 870616380u, NONE, false},
    {925858780u, 870616565u, NONE, false},
    {805448973u, 805424782u, NONE, false},
    {805424782u, 805433333u, NONE, true},
    {806479793u, 863803073u, NONE, true},
    {900842908u, 870608675u, NONE, false},
    {911986916u, 911993425u, 911991635u, true},
    {924020079u, 924026588u, 911993425u, true},
    {925699125u, 925705634u, 911993425u, true},
    {899923761u, 911991635u, 911993425u, true},
    {911993425u, 925985475u, 911991635u, true},
    {924026588u, 911993425u, 911991635u, true},
    {925705634u, 911993425u, 911991635u, true},
    {810471977u, 911993425u, 911991635u, true},
    {810544979u, 911993425u, 911991635u, true},
    {925985475u, 911993425u, 911991635u, true},
    {805316091u, 870608675u, NONE, false},
    {870616380u, 870608675u, NONE, false},
    {811508059u, 808590210u, 827899239u, true},
    {874813075u, 896736951u, 810551742u, true},
    {809075303u, 810551742u, 863803073u, true},
    {828384332u, 809075303u, 810551742u, true},
    {810551742u, 829860771u, 863803073u, true},
    {829860771u, 810551742u, 863803073u, true},
    {946446552u, 923960970u, NONE, false},
    {925920823u, 810551742u, 863803073u, true},
    {810553329u, 925920823u, 863803073u, true},
    {895619703u, 896736951u, 810551742u, true},
    {808590210u, 827899239u, 923960970u, true},
    {827899239u, 808590210u, 923960970u, true},
    {911571698u, 808590210u, 827899239u, true},
    {924444384u, 808590210u, 870608675u, true},
    {806292326u, 923960970u, NONE, false},
    {923960970u, 870608675u, NONE, false},
    {869732651u, 806292326u, 923960970u, false},
    {870608675u, 923960970u, NONE, false},
    {923608127u, 869732651u, NONE, false},
    {925859022u, 923608127u, NONE, false},
    {864033205u, NONE, NONE, false},
    {922688151u, 810544912u, 870608675u, true},
    {810544912u, 922688151u, 870608675u, true},
    {870616565u, 870616380u, 870608675u, false},
    {913541741u, 864033205u, NONE, false},
    {834078075u, 805316091u, 870608675u, false},
    {867947669u, 806292326u, 810551742u, true},
    {863250633u, 911991635u, NONE, true},
    {923976130u, 911991635u, NONE, true},
    {925655176u, 911991635u, NONE, true},
    {911991635u, 911993425u, 863250633u, true},
};

TEST(AvSeq, EveryRowGivesItsFallbacks) {
    // 37 of the 57 rows set variants, so a new row changes this count and, if it sets the flag,
    // the 296 of the variant test too.
    ASSERT_EQ(std::size(ROWS), 57u);
    for (const Row& r : ROWS) {
        SCOPED_TRACE(r.base);
        EXPECT_EQ(AvSeqGetFallback(r.base, 0), r.base);
        EXPECT_EQ(AvSeqGetFallback(r.base, 1), r.first);
        // Both attempts come from the base's own row. Following first fallbacks from row to row
        // could circle for ever, since 923960970 and 870608675 name each other.
        EXPECT_EQ(AvSeqGetFallback(r.base, 2), r.second);
    }
    // An id without a row is its own attempt 0 and has no fallbacks.
    for (u32 id : {0u, 1u, 863803074u, 0xFFFFFFFEu}) {
        // 863803074 is one above the base of the first row, so a lookup that settled for the
        // nearest base would fail here.
        EXPECT_EQ(AvSeqGetFallback(id, 0), id);
        EXPECT_EQ(AvSeqGetFallback(id, 1), NONE);
        EXPECT_EQ(AvSeqGetFallback(id, 2), NONE);
    }
}

TEST(AvSeq, VariantFallbacksOfTheEightLetters) {
    // The 23 letters of the models' naming; the variants that fall back: b, h, w, s, u, t, p, d.
    const std::string alphabet = "abcdefghijlmnopqrstuwxy";
    ASSERT_EQ(alphabet.size(), 23u);
    // A variant's id is base * 23 plus the letter's index, less 0x20000000, in wrapping u32
    // arithmetic. For base 863803073 and b (index 1), the product wraps to 2687601495 and the id
    // is 2150730584. The alphabet skips k, v and z, so from l on the index is not the plain place
    // in the alphabet: l is 10 and w is 20.
    std::set<u32> expected;
    for (const Row& r : ROWS)
        if (r.variants)
            for (char letter : std::string("bhwsutpd"))
                expected.insert(r.base * 23u + (u32)alphabet.find(letter) - 0x20000000u);
    u32 count = 0;
    const u32* pairs = AvSeqGetVariantFallbacks(&count);
    // 37 rows times 8 letters. The check is fatal because the loop below reads 2 * count words.
    ASSERT_EQ(count, 296u);
    std::set<u32> got;
    // The array is flat: the variant's id at 2 * i, its fallback right after it.
    for (u32 i = 0; i < count; ++i) {
        got.insert(pairs[2 * i]);
        EXPECT_EQ(pairs[2 * i + 1], 0x9F04883Fu);
    }
    // The 296 expected ids are all different, so a repeated pair would leave this set short. The
    // order of the pairs is left open.
    EXPECT_EQ(got, expected);
    // The model module takes them once.
    ModelSeqSetFallbacks(count, pairs);
    ModelSeqClearFallbacks();
}

class AvSeqModel : public AvTest::AvFixture {
protected:
    AvTest::ModelFiles m_files;
};

TEST_F(AvSeqModel, ChoosingAmongSequencesOfOneId) {
    MpModel m = MdlLoadTest::Prop();
    // Kind 4 occurs twice, so that the first trigger can be told from a later one.
    m.skeleton.eventTimes = {1000, 2000, 3000};
    m.skeleton.eventValues = {4, 6, 4};
    // The first sequence is the only one of id 3; indices 1 to 3 share id 7. The second word gives
    // the length, and the events of index 1 are 0 up to but not including 3.
    m.skeleton.sequences = {{.id = 3, .words = {0, 30000, 0, 0}},
                            {.id = 7, .words = {0, 10000, 0, 0}, .firstEvent = 0, .endEvent = 3},
                            {.id = 7, .words = {0, 20000, 0, 0}},
                            {.id = 7, .words = {0, 40000, 0, 0}}};
    m_files.Put(0xD01, m);
    HModel model = AvTest::ModelFiles::Make(0xD01);
    EXPECT_EQ(AvSeqFind(model, 3, 0), 0);
    EXPECT_EQ(AvSeqFind(model, 3, 9), 0);
    EXPECT_EQ(AvSeqFind(model, 8, 1), -1);
    struct Case {
        u32 variant;
        // Variants count from 1 and wrap around the matches: 4 gives (4 - 1) mod 3 = 0, the first
        // match, at index 1. The last case needs unsigned arithmetic, as its variant would be
        // negative as an i32.
        i32 index;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 2}, {0x80000001u, 3}};  // 2^31 mod 3 = 2
    for (const auto& c : cases)
        EXPECT_EQ(AvSeqFind(model, 7, c.variant), c.index) << c.variant;
    // Variant 0 picks at random among the three.
    std::set<i32> picked;
    // With even odds, 60 draws miss one of the three about once in ten billion runs.
    for (u32 i = 0; i < 60; ++i)
        picked.insert(AvSeqFind(model, 7, 0));
    EXPECT_EQ(picked, (std::set<i32>{1, 2, 3}));
    EXPECT_EQ(AvSeqGetLength(model, -1), 1.0f);
    // 30000 becomes 0.3 s, so the file counts 100,000 units to the second. Index -1, the result of
    // a failed search, gets a length of one second instead.
    EXPECT_NEAR(AvSeqGetLength(model, 0), 0.3f, 1e-6f);
    EXPECT_NEAR(AvSeqGetLength(model, 3), 0.4f, 1e-6f);
    // The first trigger of a kind, from the model's time table.
    u32 count = 0;
    const ModelTimeEntry* events = ModelSeqGetEvents(model, 1, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(AvSeqTriggerTime(model, 1, 4), events[0].seconds);
    EXPECT_EQ(AvSeqTriggerTime(model, 1, 6), events[1].seconds);
    // Infinity means the trigger never comes, for a kind the sequence lacks as well as for index
    // -1.
    EXPECT_TRUE(std::isinf(AvSeqTriggerTime(model, 1, 5)));
    EXPECT_TRUE(std::isinf(AvSeqTriggerTime(model, -1, 4)));
    HandleClose(model);
}

// At most one full turn is added or taken away: 10 becomes 10 - 6.2831855 = 3.7168145, which is
// still above pi.
TEST(AvUtil, AnglesWrapOnce) {
    struct Case {
        f32 in, out;
    } cases[] = {{7.0f, 0.7168145f}, {10.0f, 3.7168145f}, {-7.0f, -0.7168145f}, {3.0f, 3.0f}, {-3.1f, -3.1f}};
    for (const auto& c : cases) {
        f32 a = c.in;
        AvUtilWrapAngle(&a);
        EXPECT_NEAR(a, c.out, 1e-6f) << c.in;
    }
}

TEST(AvUtil, RaysAgainstAnUprightCylinder) {
    // A cylinder of radius 10 at (0, 0) from z -50 (its top; z grows down) to 0.
    struct Case {
        const char* name;
        f32 origin[3], direction[3], distance;
        bool hit;
        // The expected distance to the entry, compared only on a hit. It can be negative, as from
        // inside, where the wall lies 10 behind the origin. For a slanted ray it is measured to
        // the side wall: 90 / 0.70710677 = 127.279, where z is still -60.
        f32 entry;
    } cases[] = {
        {"through the middle", {-100, 0, -25}, {1, 0, 0}, 1000, true, 90},
        {"from inside", {0, 0, -25}, {1, 0, 0}, 1000, true, -10},
        {"beyond the distance", {-100, 0, -25}, {1, 0, 0}, 80, false, 0},
        {"the exit within it", {-100, 0, -25}, {1, 0, 0}, 100, true, 90},
        {"wide of it", {-100, 11, -25}, {1, 0, 0}, 1000, false, 0},
        {"grazing above the top", {-100, 0, -51}, {1, 0, 0}, 1000, false, 0},
        {"under the bottom", {-100, 0, 1}, {1, 0, 0}, 1000, false, 0},
        {"down through the top", {-100, 0, -150}, {0.70710677f, 0, 0.70710677f}, 1000, true, 127.27922f},
        {"vertical, inside the circle", {3, 4, -100}, {0, 0, 1}, 1000, true, 50},
        {"vertical, outside", {8, 8, -100}, {0, 0, 1}, 1000, false, 0},
        {"vertical, going away", {3, 4, -100}, {0, 0, -1}, 1000, true, -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance is the ray's reach going in and the entry coming out, so each case builds
        // its own struct. Only the entry has to lie within reach: at 100 the ray hits with its
        // entry at 90, though it leaves at 110.
        AvRayCylinder t{{0, 0}, 10, -50, 0, {c.origin[0], c.origin[1], c.origin[2]},
                        {c.direction[0], c.direction[1], c.direction[2]}, c.distance};
        EXPECT_EQ(AvUtilRayCylinder(&t), c.hit);
        // A miss must leave the distance as it was, hence the exact comparison there.
        if (c.hit)
            EXPECT_NEAR(t.distance, c.entry, 1e-3f);
        else
            EXPECT_EQ(t.distance, c.distance);
    }
}

}  // namespace

}  // namespace AvSeqTests
