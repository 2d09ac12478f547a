// The combat music: the enemies' weights, the rules that start and end the combat setting, the
// music values a frame sets, and the music cues of players' sequences.
#include "Engine/Sound/SndMain.h"
#include "Kx/AgentView/AvMusic.h"
#include "Kx/Const/ConstMusic.h"
#include "Tests/Kx/AgentView/AvFixture.h"

namespace AvMusicTests {

namespace {

using namespace AvTest;

constexpr u32 SEQ_CATEGORY_0 = 0x363540B9, SEQ_CATEGORY_2 = 0x43394F1D;

class AvMusic : public AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        AvMusicInit();
    }
    void TearDown() override {
        AvMusicShutdown();
        SndSetMusicParams(0, 0);
        AvFixture::TearDown();
    }
    static std::vector<u32> Keys(u32 category) {
        u32 keys[AV_MUSIC_CUES_A_CATEGORY];
        const u32 n = AvMusicCueKeys(category, keys);
        return std::vector<u32>(keys, keys + n);
    }
};

TEST_F(AvMusic, EnemyWeights) {
    struct Case {
        u32 level;
        bool glowing;
        f32 distance;
        u32 weight;
    } cases[] = {{10, true, 1500, 13}, {10, true, 1200, 40}, {10, false, 1000, 10}, {9, false, 1201, 3},
                 {2, false, 2000, 0}, {0, true, 100, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(AvMusicEnemyWeight(c.level, c.glowing, c.distance), c.weight)
            << c.level << " " << c.glowing << " " << c.distance;
}

TEST_F(AvMusic, CombatStartsAndEnds) {
    struct Case {
        bool inCombat, alert;
        f32 timer, danger;
        bool after;
    } cases[] = {
        // Not in combat: an alert holder, a recent combat event and enough danger are all needed.
        {false, true, 29.9f, 0.5f, true},
        {false, true, 30.0f, 0.5f, false},
        {false, true, 0.0f, 0.49f, false},
        {false, false, 0.0f, 9.0f, false},
        // In combat: no alert holder and 30 s, or little danger and 5 s, end it.
        {true, false, 30.0f, 9.0f, false},
        {true, false, 29.9f, 9.0f, true},
        {true, true, 5.0f, 0.1f, false},
        {true, true, 4.9f, 0.1f, true},
        {true, true, 100.0f, 0.11f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvMusicNextInCombat(c.inCombat, c.alert, c.timer, c.danger), c.after)
            << c.inCombat << " " << c.alert << " " << c.timer << " " << c.danger;
    // Without a view in sight nothing starts it; the frame keeps the in-combat value at 0.
    AvManagerAlertAddRef();
    AvMusicCombatEvent();
    for (u32 i = 0; i < 3; ++i)
        AvMusicUpdate(0.5f);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(AvMusicDanger(), 0.0f);
    EXPECT_EQ(SndGetValue(0x8F249BB0), 0);
    AvManagerAlertRelease();
}

// Cues are kept only while the music setting is 1 or 3 and within 1,800 units of the camera; a
// fifth cue of a category replaces its oldest, a key's new cue its old one, and they last 12 s.
TEST_F(AvMusic, CuesOfPlayersSequences) {
    const f32 near[3] = {3000, 2500, 0}, far[3] = {3000, 6000, 0};
    AvMusicOnSequence(1, SEQ_CATEGORY_0, near);
    EXPECT_TRUE(Keys(0).empty());  // setting 0: no cues
    SndSetMusicParams(1, 0);
    for (u32 key = 1; key <= 5; ++key)
        AvMusicOnSequence(key, SEQ_CATEGORY_0, near);
    EXPECT_EQ(Keys(0), (std::vector<u32>{2, 3, 4, 5}));
    AvMusicOnSequence(3, SEQ_CATEGORY_2, near);
    EXPECT_EQ(Keys(0), (std::vector<u32>{2, 4, 5}));
    EXPECT_EQ(Keys(2), (std::vector<u32>{3}));
    AvMusicOnSequence(9, SEQ_CATEGORY_0, far);
    AvMusicOnSequence(9, 0x12345678, near);
    EXPECT_EQ(Keys(0), (std::vector<u32>{2, 4, 5}));
    AvMusicDropCue(4);
    EXPECT_EQ(Keys(0), (std::vector<u32>{2, 5}));
    AvMusicUpdate(11.9f);
    EXPECT_EQ(Keys(0), (std::vector<u32>{2, 5}));
    AvMusicUpdate(0.1f);
    EXPECT_TRUE(Keys(0).empty());
    EXPECT_TRUE(Keys(2).empty());
    // Leaving settings 1 and 3 drops every cue.
    AvMusicOnSequence(7, SEQ_CATEGORY_0, near);
    SndSetMusicParams(0, 0);
    AvMusicUpdate(0.016f);
    EXPECT_TRUE(Keys(0).empty());
}

TEST_F(AvMusic, ACueOfTheTableSetsItsRowsMusicParameters) {
    for (u32 cue : {0u, 7u, 22u}) {
        SndSetMusicParams(-1, -1);
        AvMusicCue(cue);
        EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_A), ConstMusicGet(cue)->state) << cue;
        EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_B), ConstMusicGet(cue)->theme) << cue;
    }
    // Past the table: nothing changes.
    SndSetMusicParams(3, 9);
    AvMusicCue(MUSIC_CUES);
    AvMusicCue(0xFFFFFFFF);
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_A), 3);
    EXPECT_EQ(SndGetValue(SND_KEY_MUSIC_B), 9);
}

}  // namespace

}  // namespace AvMusicTests
