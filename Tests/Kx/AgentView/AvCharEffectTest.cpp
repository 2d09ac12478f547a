// What happens to a character, over loopback from the server's messages through the real
// character client: the record changes at once, the view shows it when its effect is played
// (the next frame), damage is told to the windows in points, dying becomes dead, resurrection
// is told and a resurrection with health left logged; the setters' refusals and the status
// broadcasts without a view. Expected values are worked out from the rules by hand.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Base/Services/Random.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"

namespace AvCharEffectTests {

namespace {

using namespace AvCharTest;
using CharTest::Heard;
using IAgentView::CCharView;

constexpr f32 EPS = 1e-5f;

class AvCharEffect : public Env {
protected:
    static inline std::vector<u32> s_pains;
    void Start() {
        BeginFight();
        s_pains.clear();
        m_av.charPainSound = [](IAgentView::CAgentView*, u32 event) { s_pains.push_back(event); };
        AvSetModuleProcs(&m_av);
    }
    static f32 ShownHealth(u32 agent) {
        AvCharStat out{};
        AvCharGetHealth(agent, &out);
        return out.value;
    }
};

TEST_F(AvCharEffect, DamageShowsInTheNextFrameAndTheRecordReadsItAtOnce) {
    Start();
    CCharView* me = View(CharTest::ME);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].max, 480u);
    // A quarter of the health, from the foe.
    More("0xa2 16 " + Num(CharTest::ME) + " " + Num(FOE) + " " + FloatBits(-0.25f));
    EXPECT_NEAR(IAgentView::CharDataFind(CharTest::ME)->stats[AV_CHAR_STAT_HEALTH].value, 0.75f, EPS);
    EXPECT_EQ(ShownHealth(CharTest::ME), 1.0f);
    EXPECT_TRUE(HeardOf(UI_MSG_CHAR_DAMAGE_TAKEN).empty());
    Frame();
    EXPECT_NEAR(ShownHealth(CharTest::ME), 0.75f, EPS);
    const std::vector<Heard> want = {{UI_MSG_CHAR_DAMAGE_TAKEN, {120, 0, 0}}};
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_DAMAGE_TAKEN), want) << CharTest::Show(CharTest::s_heard);
    EXPECT_TRUE(me->m_viewFlags & CCharView::VIEW_COMBAT);
    EXPECT_TRUE(me->m_viewFlags & CCharView::VIEW_HIT_FLASH);
    // The flash ends after 0.15 s, the stance 4 s after the hit.
    for (u32 i = 0; i < 10; ++i)
        Frame();
    EXPECT_FALSE(me->m_viewFlags & CCharView::VIEW_HIT_FLASH);
    EXPECT_TRUE(me->m_viewFlags & CCharView::VIEW_COMBAT);
    Frame(4.0f);
    EXPECT_FALSE(me->m_viewFlags & CCharView::VIEW_COMBAT);
}

TEST_F(AvCharEffect, PositiveDamageIsAGainOnlyWhenFlaggedSo) {
    Start();
    AvCharApplyDamage(CharTest::ME, FOE, -0.5f, 0, 0);
    Frame();
    CharTest::s_heard.clear();
    // Unflagged: taken as 0, logged; nothing changes.
    AvCharApplyDamage(CharTest::ME, FOE, 0.25f, 0, 0);
    EXPECT_EQ(LogCount("agent 100: positive damage 0.25 taken as 0"), 1u);
    Frame();
    EXPECT_NEAR(ShownHealth(CharTest::ME), 0.5f, EPS);
    // (A hit of nothing is told as such.)
    const std::vector<Heard> nothing = {{UI_MSG_CHAR_DAMAGE_TAKEN, {0, 0, 0}}};
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_DAMAGE_TAKEN), nothing) << CharTest::Show(CharTest::s_heard);
    CharTest::s_heard.clear();
    // Not finite: refused.
    AvCharApplyDamage(CharTest::ME, FOE, std::nanf(""), 0, 0);
    EXPECT_EQ(LogCount("agent 100: damage nan refused"), 1u);
    Frame();
    EXPECT_NEAR(ShownHealth(CharTest::ME), 0.5f, EPS);
    // A stat change of health is a gain the windows are not told as damage.
    AvCharApplyStatChange(CharTest::ME, FOE, AV_CHAR_STAT_HEALTH, 0.25f, 0, 0);
    Frame();
    EXPECT_NEAR(ShownHealth(CharTest::ME), 0.75f, EPS);
    const std::vector<Heard> none;
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_DAMAGE_TAKEN), none) << CharTest::Show(CharTest::s_heard);
}

TEST_F(AvCharEffect, AFatalStatusChangeDiesThroughDyingAndResurrectionIsTold) {
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    More("0xf0 " + Num(FOE) + " 16");
    // The record is dead at once; the view when the change plays.
    EXPECT_EQ(AvCharGetStatus(FOE), 0u);
    EXPECT_EQ(IAgentView::CharDataFind(FOE)->status, 16u);
    EXPECT_FALSE(foe->m_viewFlags & (CCharView::VIEW_DEAD | CCharView::VIEW_DYING));
    Frame();
    EXPECT_TRUE(foe->m_viewFlags & CCharView::VIEW_DEAD);
    EXPECT_FALSE(foe->m_viewFlags & CCharView::VIEW_DYING);
    EXPECT_TRUE(foe->m_flags & AV_FLAG_TILT);
    EXPECT_EQ(ShownHealth(FOE), 0.0f);
    const std::vector<Heard> died = {{UI_MSG_CHAR_STATUS_CHANGED, {FOE, 0x10, 0x10}}};
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_STATUS_CHANGED), died) << CharTest::Show(CharTest::s_heard);
    // The same status again plays and tells nothing.
    CharTest::s_heard.clear();
    More("0xf0 " + Num(FOE) + " 16");
    Frame();
    EXPECT_TRUE(HeardOf(UI_MSG_CHAR_STATUS_CHANGED).empty());
    // Health came back before the resurrection: risen, and logged.
    foe->m_viewFlags |= CCharView::VIEW_FOCUS;
    AvCharSetStatValue(FOE, AV_CHAR_STAT_HEALTH, 0.5f);
    More("0xf0 " + Num(FOE) + " 0");
    Frame();
    EXPECT_FALSE(foe->m_viewFlags & CCharView::VIEW_DEAD);
    EXPECT_FALSE(foe->m_flags & AV_FLAG_TILT);
    EXPECT_EQ(LogCount("Health non-zero on resurrect"), 1u);
    // The test's class name is no coded text: refused where a text is made of it.
    EXPECT_GE(LogCount("agent 201: its name is no coded text"), 1u);
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_RESURRECTED).size(), 1u);
}

TEST_F(AvCharEffect, SetStatusShowsDeathAtOnceAndWithoutAViewTellsEveryReportedBit) {
    Start();
    CCharView* foe = View(FOE);
    More("0xef " + Num(FOE) + " 16");
    EXPECT_TRUE(foe->m_viewFlags & CCharView::VIEW_DEAD);
    EXPECT_TRUE(foe->m_flags & AV_FLAG_TILT);
    Frame();
    EXPECT_TRUE(foe->m_viewFlags & CCharView::VIEW_DEAD);
    // No view: the windows hear the status with every reported bit as changed.
    CharTest::s_heard.clear();
    AvCharSetStatus(300, 0x8002);
    AvCharChangeStatus(300, 0x8002);
    AvCharChangeStatus(300, 0x8003);
    AvCharChangeStatus(300, 0x8012);
    const std::vector<Heard> want = {{UI_MSG_CHAR_STATUS_CHANGED, {300, 0x8002, 0x80008892}},
                                     {UI_MSG_CHAR_STATUS_CHANGED, {300, 0x8012, 0x10}}};
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_STATUS_CHANGED), want) << CharTest::Show(CharTest::s_heard);
    // The record's stats went to 0 when it died.
    AvCharStat out{};
    AvCharGetHealth(300, &out);
    EXPECT_EQ(out.value, 0.0f);
}

TEST_F(AvCharEffect, AMaximumRescalesInOrderWithTheOtherEffects) {
    Start();
    AvCharSetStatMax(FOE, AV_CHAR_STAT_HEALTH, 400);
    Frame();
    AvCharApplyStatChange(FOE, 0, AV_CHAR_STAT_HEALTH, -0.5f, 0, 0);
    AvCharSetStatMax(FOE, AV_CHAR_STAT_HEALTH, 600);
    EXPECT_NEAR(IAgentView::CharDataFind(FOE)->stats[AV_CHAR_STAT_HEALTH].value, 400.0f / 600, EPS);
    Frame();
    EXPECT_NEAR(ShownHealth(FOE), 400.0f / 600, EPS);
    AvCharStat out{};
    AvCharGetHealth(FOE, &out);
    EXPECT_EQ(out.max, 600u);
    // A stat past the two is refused.
    AvCharSetStatMax(FOE, 2, 100);
    EXPECT_EQ(LogCount("agent 201 has no stat 2"), 1u);
}

TEST_F(AvCharEffect, ATagOfZeroIsToldAtOnceAndDropsAQueuedTag) {
    Start();
    AvCharSetTag(FOE, 2);
    EXPECT_EQ(AvCharGetTag(FOE), 0u);
    AvCharSetTag(FOE, 0);
    Frame();
    const std::vector<Heard> want = {{UI_MSG_CHAR_TAG_CHANGED, {FOE, 0}}};
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_TAG_CHANGED), want) << CharTest::Show(CharTest::s_heard);
    AvCharSetTag(FOE, 3);
    Frame();
    EXPECT_EQ(AvCharGetTag(FOE), 3u);
}

TEST_F(AvCharEffect, AttackTimingKeepsTheLastSensiblePair) {
    Start();
    m_views.charSetAttackTiming = AvCharSetAttackTiming;
    CharCliSetViewProcs(&m_views);
    CCharView* foe = View(FOE);
    // Before any timing: no interval, factor 1.
    EXPECT_EQ(foe->m_attackInterval, 0.0f);
    EXPECT_EQ(foe->m_attackModifier, 1.0f);
    More("0x35 " + Num(FOE) + " " + FloatBits(2.0f) + " " + FloatBits(1.0f));
    EXPECT_EQ(foe->m_attackInterval, 2.0f);
    EXPECT_EQ(foe->m_attackModifier, 1.0f);
    struct Row {
        f32 interval, modifier;
    };
    const Row refused[] = {{0, 1}, {1.5f, 0}, {std::nanf(""), 1}, {1.5f, INFINITY}};
    for (const Row& r : refused) {
        AvCharSetAttackTiming(FOE, r.interval, r.modifier);
        EXPECT_EQ(foe->m_attackInterval, 2.0f) << r.interval << " " << r.modifier;
        EXPECT_EQ(foe->m_attackModifier, 1.0f) << r.interval << " " << r.modifier;
    }
    EXPECT_EQ(LogCount("attack timing"), 4u);
    // No view: refused too.
    AvCharSetAttackTiming(999, 1, 1);
    EXPECT_EQ(LogCount("of agent 999 refused"), 1u);
}

TEST_F(AvCharEffect, DamageOfAThirdPainsSixTimesInTen) {
    Start();
    RandomSeed(0x1234, 0x5678);
    constexpr u32 HITS = 2000;
    for (u32 i = 0; i < HITS; ++i) {
        AvCharApplyDamage(FOE, 0, -0.3f, 0, 0);
        AvCharSetStatValue(FOE, AV_CHAR_STAT_HEALTH, 1.0f);
        Frame();
    }
    // 1,200 expected; the bound is five standard deviations (sqrt(2000 x 0.6 x 0.4) = 22).
    EXPECT_NEAR((f64)s_pains.size(), 1200.0, 110.0);
    for (u32 event : s_pains)
        ASSERT_EQ(event, 3u);
}

}  // namespace

}  // namespace AvCharEffectTests
