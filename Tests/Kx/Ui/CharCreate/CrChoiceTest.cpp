// The pickers' choices on the content builder's composite content: choice index to stored value
// and back for every race, sex, profession and kind, the faces counted on past the races before,
// the random words, and the body scale's signed four bits.
#include <gtest/gtest.h>

#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/CharCreate/CrContext.h"
#include "Tests/Kx/Composite/CompositeFixture.h"

namespace CrChoiceTests {

namespace {

constexpr u32 KINDS[] = {CR_PROP_FACE, CR_PROP_HAIR_COLOR, CR_PROP_HAIR_STYLE, CR_PROP_SKIN_COLOR};
constexpr u32 BITS[CR_PROPS] = {5, 5, 6, 4, 2, 4, 1, 5};

class CrChoice : public CompositeTest::Fixture {
protected:
    void SetUp() override {
        CompositeTest::Fixture::SetUp();
        PrefLoad();
    }
    void TearDown() override {
        PrefUnload();
        CompositeTest::Fixture::TearDown();
    }
};

}  // namespace

TEST_F(CrChoice, EveryChoiceToItsValueAndBack) {
    u32 choices = 0;
    for (u32 race = 0; race < CR_RACES; ++race)
        for (u32 sex = 0; sex < CR_SEXES; ++sex)
            for (u32 profession = 1; profession <= 10; ++profession)
                for (u32 kind : KINDS) {
                    const u32 n = CrChoiceCount(kind, race, sex, profession);
                    u32 facesBefore = 0;
                    for (u32 r = 0; r < race; ++r)
                        facesBefore += ConstCharGetAppearanceCount(0, r, profession, sex);
                    for (u32 i = 0; i < n; ++i, ++choices) {
                        const u32 value = CrChoiceToValue(kind, i, race, sex, profession);
                        if (race == 0) {
                            EXPECT_EQ(value, i);
                        }
                        if (kind == CR_PROP_FACE) {
                            EXPECT_EQ(value, i + facesBefore);
                        }
                        EXPECT_LT(value, 1u << BITS[kind]) << race << sex << profession << kind << i;
                        // Races whose tables share a value among choices find the first of them.
                        const u32 back = CrValueToChoice(kind, value, race, sex, profession);
                        EXPECT_LE(back, i);
                        EXPECT_EQ(CrChoiceToValue(kind, back, race, sex, profession), value)
                            << "race " << race << " sex " << sex << " profession " << profession << " kind " << kind;
                    }
                }
    EXPECT_GT(choices, 0u) << "the content offers no choice";
    // Kinds without choices, and values no choice gives, stand for themselves.
    EXPECT_EQ(CrChoiceCount(CR_PROP_BODY_SCALE, 0, 0, 1), 0u);
    EXPECT_EQ(CrChoiceToValue(CR_PROP_BODY_SCALE, 5, 1, 0, 1), 5u);
    EXPECT_EQ(CrValueToChoice(CR_PROP_FACE, 31, 0, 0, 1), 31u);
}

TEST_F(CrChoice, RandomWordsHoldTheirChoices) {
    for (u32 race = 0; race < CR_RACES; ++race)
        for (u32 sex = 0; sex < CR_SEXES; ++sex) {
            // Profession 0 is no profession: its words are 0.
            EXPECT_EQ(CrRandomAppearance(race, 0, sex), 0u);
            for (u32 profession = 1; profession <= 10; ++profession) {
                const u32 word = CrRandomAppearance(race, profession, sex);
                if (!word)
                    continue;  // a list of the content is empty
                EXPECT_EQ(CrWordGet(word, CR_PROP_RACE), race);
                EXPECT_EQ(CrWordGet(word, CR_PROP_SEX), sex);
                EXPECT_EQ(CrWordGet(word, CR_PROP_PROFESSION), profession);
                for (u32 kind : KINDS)
                    EXPECT_LT(CrValueToChoice(kind, CrWordGet(word, kind), race, sex, profession),
                              CrChoiceCount(kind, race, sex, profession));
            }
        }
    EXPECT_NE(CrRandomAppearance(0, 1, 0), 0u);
}

TEST_F(CrChoice, ABodyScaleOfMinusEightIsStoredAsEight) {
    CrContext ctx(0);
    ctx.SetProperty(CR_PROP_BODY_SCALE, (u32)-8);
    EXPECT_EQ(ctx.Property(CR_PROP_BODY_SCALE), 8u);
    EXPECT_EQ(CrBodyScale(ctx.Appearance()), -8);
    ctx.SetProperty(CR_PROP_BODY_SCALE, 7);
    EXPECT_EQ(CrBodyScale(ctx.Appearance()), 7);
    // Writing one property leaves the others' bits.
    const u32 before = ctx.Appearance();
    ctx.SetProperty(CR_PROP_BODY_SCALE, (u32)-1);
    EXPECT_EQ(ctx.Appearance() & ~(15u << 1), before & ~(15u << 1));
}

}  // namespace CrChoiceTests
