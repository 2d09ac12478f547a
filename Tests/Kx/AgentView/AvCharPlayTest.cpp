// A character's animation on its model, over loopback from the server's messages through the
// real character client, the views' body being the sample character (every character animation
// unarmed, the idle and the attack also in 's' and 'b'): the movement animation by sector and
// speed, standing in the idle and walking with the walk cycle, the speed a duration gives and
// the model's step kept in range, what follows an animation's end, an attack's wind-up, swing,
// flinch and damage at their times, a fatal hit's death and the resurrection, and the server's
// values that cannot be played. Expected values are worked out from the rules by hand.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Services/Random.h"
#include "Engine/Model/MdlInt.h"
#include "Kx/AgentView/AvSeq.h"
#include "Kx/Const/ConstEffect.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tools/ContentBuilder/CbSign.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace AvCharPlayTests {

namespace {

using namespace AvCharTest;
using CharTest::Heard;
using IAgentView::CCharView;

constexpr u32 ME = CharTest::ME;
constexpr u32 FILE_CHARACTER = 0xC10;
constexpr f32 FRAME = 0.016f;
constexpr f32 NATURAL = INFINITY;

// Bases of the animations the tests watch.
constexpr u32 BASE_IDLE = 0x33E46F23;
constexpr u32 BASE_WALK = 0x365BE353;
constexpr u32 BASE_ATTACK = 0x337C96C1;
constexpr u32 BASE_FLINCH = 0x338019B5;

u32 Seq(u32 base) {
    return MpCharacterSequence(base, 'u');
}

class AvCharPlay : public Env {
protected:
    static inline std::vector<u32> s_feet;
    static inline std::vector<f32> s_shadowFades;
    static inline std::vector<std::pair<u32, u32>> s_hits;  // attacker, victim
    static inline std::vector<std::pair<u32, u32>> s_effectModels;  // file, other agent
    static inline std::vector<std::vector<u32>> s_effectsAtPoints;  // effect, x, y, plane, lifetime, tint

    // Views with the sample character for a body; on a map of the kind, or in a fight.
    void Start(bool fight, u32 mapKind = MAP_GAME) {
        s_feet.clear();
        s_shadowFades.clear();
        s_hits.clear();
        s_effectModels.clear();
        s_effectsAtPoints.clear();
        RandomSeed(3, 5);
        m_archive.Put(FILE_CHARACTER, MdlLoadTest::Str(MpPackModel(MpSampleCharacter())));
        m_av.charBuildComposite = [](IAgentView::CAgentView* v) {
            auto* view = static_cast<CCharView*>(v);
            HModel model = AvTest::ModelFiles::Make(FILE_CHARACTER);
            view->SetModel(model);
            HandleClose(model);
            view->m_animSet = IAgentView::CharAnimSetGet(view->m_model, false);
        };
        m_av.charReleaseComposite = [](IAgentView::CAgentView* v) {
            auto* view = static_cast<CCharView*>(v);
            IAgentView::CharAnimSetRelease(view->m_animSet);
            view->m_animSet = nullptr;
            view->ReleaseModel();
        };
        m_av.animSetShutdown = IAgentView::CharAnimCacheShutdown;
        m_av.charFootstep = [](IAgentView::CAgentView*, u32 foot) { s_feet.push_back(foot); };
        m_av.shadowFadeOut = [](IAgentView::CAgentView*, f32 seconds) { s_shadowFades.push_back(seconds); };
        m_av.charHitShown = [](IAgentView::CAgentView* a, IAgentView::CAgentView* v, u32, u32) {
            s_hits.push_back({a->m_agentId, v->m_agentId});
        };
        m_av.charStartEffectModel = [](IAgentView::CAgentView*, u32 file, u32 other) {
            s_effectModels.push_back({file, other});
        };
        m_av.charEffectAtPoint = [](u32 effect, const f32 point[2], u32 plane, u32 lifetime, u32 tint) {
            s_effectsAtPoints.push_back({effect, (u32)point[0], (u32)point[1], plane, lifetime, tint});
        };
        if (fight) {
            BeginFight();
            m_views.charSetAttackTiming = AvCharSetAttackTiming;
            m_views.charQueueAttack = AvCharQueueAttack;
            m_views.charQueueSkillAttack = AvCharQueueSkillAttack;
            m_views.charQueueSkillCast = AvCharQueueSkillCast;
            m_views.charSetAura = AvCharSetAura;
            m_views.charStartEffectOnChar = AvCharStartEffectOnChar;
            m_views.charKnockDown = AvCharKnockDown;
            m_views.charShowNumberText = AvCharShowNumberText;
            m_views.charShowColoredNumberText = AvCharShowColoredNumberText;
            CharCliSetViewProcs(&m_views);
        } else {
            Begin(mapKind);
        }
    }
    AvCharPlay() {
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, GrGeosetCreate);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, GrModelCreateWith);
    }
    ~AvCharPlay() override {
        // The views let go of their models before the test's archive goes.
        if (m_begun) {
            AvShutdown();
            AvSetModuleProcs(nullptr);
            MapDestroy();
            m_begun = false;
        }
        ModelFlushCache();
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, nullptr);
    }
    // A frame of the views and their gather (where the models start their sequences and move),
    // with the server's time sync of its span.
    static void Step(f32 seconds = FRAME) {
        Frame(seconds);
        TArray<HGrModel> items;
        u32 start = 0, count = 0;
        AvGatherRender(seconds, &items, &start, &count);
        for (u32 i = start; i < start + count; ++i)
            HandleClose(items[i]);
        AgTest::Deliver(AgTest::Msg(0x1E).U((u32)std::lround(seconds * 1000)));
    }
    // The sequence the view's model plays: its id (AV_SEQ_NONE for none).
    static u32 Playing(const CCharView* view) {
        const ModelSequence* seq = ModelFromHandle(view->m_model)->m_seq.seq;
        return seq ? seq->id : AV_SEQ_NONE;
    }
    // The sandbox's scene of the foe's attack on the own character, played as one burst.
    static std::string AttackScene() {
        std::ifstream in(CbSourcePath("Tools/Sandbox/CharAttack.txt"));
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_FALSE(text.str().empty());
        return text.str();
    }
    static f32 ShownHealth(u32 agent) {
        AvCharStat out{};
        AvCharGetHealth(agent, &out);
        return out.value;
    }
};

// Facing +x: the sector of the direction of travel, then the row by status, player, speed and
// combat.
TEST_F(AvCharPlay, TheMovementAnimationBySectorAndSpeed) {
    Start(true);
    CCharView* me = View(ME);
    CCharView* foe = View(FOE);
    ASSERT_NE(me, nullptr);
    ASSERT_NE(foe, nullptr);
    constexpr f32 H = 0.70710678f;
    struct Row {
        const char* what;
        bool player;
        f32 vx, vy;
        u32 status, viewFlags, flags;
        u32 animation;
    };
    const f32 run = 150.0f, slow = std::sqrt(22499.0f), sprint = 315.0f;
    const Row rows[] = {
        {"standing", false, 0, 0, 0, 0, 0, CHAR_ANIM_NONE},
        {"turning left", false, 0, 0, 0, 0, AV_FLAG_TURN_LEFT, 31},
        {"turning right", false, 0, 0, 0, 0, AV_FLAG_TURN_RIGHT, 32},
        {"ahead at exactly 22500", false, run, 0, 0, 0, 0, 24},
        {"ahead at 22499", false, slow, 0, 0, 0, 0, 17},
        {"behind slowly", false, -slow, 0, 0, 0, 0, 18},
        {"ahead in combat", false, run, 0, 0, CCharView::VIEW_COMBAT, 0, 21},
        {"a player sprinting", true, sprint, 0, 0, 0, 0, 30},
        {"a monster as fast", false, sprint, 0, 0, 0, 0, 24},
        {"status 0x8", false, run, 0, 0x8, 0, 0, 29},
        {"left (sector 6)", false, 0, run, 0, 0, 0, 25},
        {"right (sector 2)", false, 0, -run, 0, 0, 0, 26},
        {"ahead left (7)", false, run * H, run * H, 0, 0, 0, 27},
        {"ahead right (1)", false, run * H, -run * H, 0, 0, 0, 28},
        {"behind left (5)", false, -run * H, run * H, 0, 0, 0, 19},
        {"behind right (3)", false, -run * H, -run * H, 0, 0, 0, 20},
        {"behind left in combat (5)", false, -run * H, run * H, 0, CCharView::VIEW_COMBAT, 0, 19},
        {"ahead right in combat (1)", false, run * H, -run * H, 0, CCharView::VIEW_COMBAT, 0, 23},
    };
    for (const Row& r : rows) {
        CCharView* v = r.player ? me : foe;
        v->m_direction[0] = 1;
        v->m_direction[1] = 0;
        v->m_velocity[0] = r.vx;
        v->m_velocity[1] = r.vy;
        v->m_dataVisible.status = r.status;
        v->m_viewFlags = (v->m_viewFlags & ~CCharView::VIEW_COMBAT) | r.viewFlags;
        v->m_flags = (v->m_flags & ~(AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT)) | r.flags;
        EXPECT_EQ(v->ChooseMovement(), r.animation) << r.what;
    }
}

TEST_F(AvCharPlay, ACharacterStandsInItsIdleAndWalksWithItsWalkCycle) {
    Start(false, MAP_OUTPOST);
    CCharView* me = View(ME);
    ASSERT_NE(me, nullptr);
    Step();
    // Idle, one of its three runs, on the model.
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_IDLE);
    EXPECT_EQ(me->m_seqId, Seq(BASE_IDLE));
    EXPECT_EQ(Playing(me), Seq(BASE_IDLE));
    EXPECT_EQ(me->m_animScale, 1.0f);
    // Walking east at 100 units a second (speed² 10,000): the walk, its footfalls heard (the own
    // character in an outpost), and the idle again where it stops.
    ASSERT_TRUE(AgentMoveTo(ME, AgTest::Pt(1300, 1000), 1, 0, 0));
    bool walked = false;
    for (u32 i = 0; i < 150; ++i) {
        Step(0.02f);
        walked = walked || (me->m_animation == CHAR_ANIM_WALK && Playing(me) == Seq(BASE_WALK));
    }
    EXPECT_TRUE(walked);
    EXPECT_GE(s_feet.size(), 4u);
    EXPECT_NE(std::find(s_feet.begin(), s_feet.end(), 0u), s_feet.end());
    EXPECT_NE(std::find(s_feet.begin(), s_feet.end(), 1u), s_feet.end());
    for (u32 i = 0; i < 100 && me->m_velocity[0] != 0; ++i)
        Step(0.02f);
    Step();
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_IDLE);
    EXPECT_EQ(Playing(me), Seq(BASE_IDLE));
    // The walk restarts its fidget timer for a player.
    bool fidget = false;
    for (IAgentView::CTrigger* t = me->m_triggerList.Head(); t; t = me->m_triggerList.Next(t))
        fidget = fidget || (t->m_type == 9 && !t->m_fired);
    EXPECT_TRUE(fidget);
}

TEST_F(AvCharPlay, ADurationGivesTheSpeedAndTheModelsStepStaysInRange) {
    Start(true);
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    const i32 attack = AvSeqFind(foe->m_model, Seq(BASE_ATTACK), 0);
    ASSERT_GE(attack, 0);
    struct Row {
        f32 duration;
        f32 scale;
    };
    // The sequence is a second long: +infinity natural speed; 2 s half speed; 0.01 s (scale 100)
    // refused as past 50; no time, a negative one or none at all plays at its own speed.
    const Row rows[] = {{NATURAL, 1}, {2.0f, 0.5f}, {0.25f, 4}, {0.01f, 1}, {0, 1}, {-1, 1}, {NAN, 1}};
    for (const Row& r : rows) {
        foe->PlaySequence(Seq(BASE_ATTACK), attack, r.duration);
        EXPECT_FLOAT_EQ(foe->m_animScale, r.scale) << r.duration;
        EXPECT_FLOAT_EQ(foe->m_seqLength, 1.0f);
    }
    EXPECT_EQ(LogCount("scale limit exceeded"), 2u);  // 0.01 s and 0 s
    // A step past the model's clock: logged once for the view, kept within [0, 10000).
    foe->m_animScale = 1;
    // (The items a view's model gives are the model's own; the gather takes references.)
    TArray<HGrModel> items;
    foe->Animate(true, 1e9f, &items);
    foe->Animate(true, -5.0f, &items);
    EXPECT_EQ(LogCount("scale=1 elapsed=1e+09"), 1u);
    EXPECT_EQ(LogCount("scale="), 1u);
}

TEST_F(AvCharPlay, WhatFollowsTheEndOfAnAnimation) {
    Start(true);
    CCharView* me = View(ME);
    ASSERT_NE(me, nullptr);
    AvSetFocusAgent(ME);
    struct Row {
        u32 ended;
        std::vector<u32> next;  // any of these
        bool combat;
    };
    const Row rows[] = {
        {4, {0}, false},  {5, {1}, false},  {6, {2}, false},       {7, {3}, false},     {12, {2}, false},
        {59, {2}, false}, {33, {2}, false}, {55, {2}, false},      {41, {3, 7}, true},  {52, {3, 7}, true},
        {35, {35}, false}, {57, {57}, false}, {13, {13}, false},
    };
    for (const Row& r : rows) {
        me->LeaveCombat();
        me->ChooseAndPlay(r.ended);
        Step();
        me->Schedule(AV_CHAR_TRIGGER_ANIMATION_END, 0, r.ended);
        Step();
        EXPECT_NE(std::find(r.next.begin(), r.next.end(), me->m_animation), r.next.end())
            << r.ended << " gave " << me->m_animation;
        EXPECT_EQ(bool(me->m_viewFlags & CCharView::VIEW_COMBAT), r.combat) << r.ended;
    }
    // The end of dying: the actions go, the windows hear it for the focus character, the shadow
    // fades over 5 s.
    CharTest::s_heard.clear();
    me->ChooseAndPlay(CHAR_ANIM_DYING);
    Step();
    me->Schedule(AV_CHAR_TRIGGER_ANIMATION_END, 0, CHAR_ANIM_DYING);
    Step();
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_DEATH_DONE).size(), 1u);
    EXPECT_EQ(s_shadowFades, std::vector<f32>{5.0f});
}

// The own, focus character (health 480) is attacked by the foe: attack timing 2 s at factor 1,
// the attack, the strike and the damage of a quarter in one burst (the sandbox's scene
// Tools/Sandbox/CharAttack.txt), 16-ms frames after it. The sample attack is 1 s long
// with its hit at 0.4 s; the attack lasts 2 s and releases at E = 2 x 0.5 = 1.0 s, the hit would
// come at 0.4 s: a wind-up of 0.6 s first. The swing sound is due at 0.9 s, the hit at 0.95 s,
// the release at 1.0 s.
TEST_F(AvCharPlay, AnAttackWindsUpSwingsFlinchesItsVictimAndHurtsAtItsRelease) {
    Start(true);
    CCharView* me = View(ME);
    CCharView* foe = View(FOE);
    ASSERT_NE(me, nullptr);
    ASSERT_NE(foe, nullptr);
    AvSetFocusAgent(ME);
    More(AttackScene());
    // The record reads the damage at once.
    EXPECT_NEAR(IAgentView::CharDataFind(ME)->stats[AV_CHAR_STAT_HEALTH].value, 0.75f, 1e-5f);
    f64 start = -1, swing = -1, flinch = -1, hurt = -1;
    for (u32 i = 0; i < 100 && hurt < 0; ++i) {
        // The foe is drawn at its hit point (the recording device draws nothing).
        foe->m_flags |= AV_FLAG_DRAWN;
        Frame(FRAME);
        const f64 now = AvTriggerClock();
        if (start < 0 && foe->m_animation == CHAR_ANIM_WIND_UP)
            start = now;
        if (swing < 0 && foe->m_animation == CHAR_ANIM_ATTACK)
            swing = now;
        if (flinch < 0 && !s_hits.empty())
            flinch = now;
        if (HeardOf(UI_MSG_CHAR_DAMAGE_TAKEN).empty())
            EXPECT_EQ(ShownHealth(ME), 1.0f) << "at " << now - start;
        else
            hurt = now;
        TArray<HGrModel> items;
        u32 first = 0, count = 0;
        AvGatherRender(FRAME, &items, &first, &count);
        for (u32 k = first; k < first + count; ++k)
            HandleClose(items[k]);
        if (flinch == now) {
            // The flinch: the victim's 53 blended over its idle, 0.25 s, ramps 0.05 and 0.2, half.
            const CModel* m = ModelFromHandle(me->m_model);
            ASSERT_NE(m->m_seqBlend.seq, nullptr);
            EXPECT_EQ(m->m_seqBlend.seq->id, Seq(BASE_FLINCH));
            EXPECT_EQ(m->m_blendTime, 25000);
            EXPECT_EQ(m->m_rampIn, 5000);
            EXPECT_EQ(m->m_rampOut, 20000);
            EXPECT_FLOAT_EQ(m->m_blendRatio, 0.5f);
        }
    }
    ASSERT_GE(start, 0);
    EXPECT_EQ(Playing(foe), Seq(BASE_ATTACK));
    EXPECT_NEAR(swing - start, 0.6, FRAME);
    EXPECT_NEAR(flinch - start, 0.95, FRAME);
    EXPECT_NEAR(hurt - start, 1.0, FRAME);
    EXPECT_EQ(s_hits, (std::vector<std::pair<u32, u32>>{{FOE, ME}}));
    const std::vector<Heard> told = {{UI_MSG_CHAR_DAMAGE_TAKEN, {120, 0, 0}}};
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_DAMAGE_TAKEN), told) << CharTest::Show(CharTest::s_heard);
    EXPECT_NEAR(ShownHealth(ME), 0.75f, 1e-5f);
}

// The same burst with the victim's death (status 0x10) in it: the hit shows no flinch, the victim
// dies at the release, and rises again when the status is cleared.
TEST_F(AvCharPlay, AFatalHitDiesWithoutAFlinchAndTheDeadRiseAgain) {
    Start(true);
    CCharView* me = View(ME);
    CCharView* foe = View(FOE);
    ASSERT_NE(me, nullptr);
    AvSetFocusAgent(ME);
    // The attack's burst with the victim's death in it.
    More(AttackScene() + "0xf0 " + Num(ME) + " 16\n");
    // Dying at the release (1.0 s), dead at the views' step of actions in the same frame.
    f64 start = -1;
    for (u32 i = 0; i < 80 && !(me->m_viewFlags & CCharView::VIEW_DEAD); ++i) {
        foe->m_flags |= AV_FLAG_DRAWN;
        Step();
        if (start < 0 && foe->m_animation == CHAR_ANIM_WIND_UP)
            start = AvTriggerClock();
    }
    ASSERT_TRUE(me->m_viewFlags & CCharView::VIEW_DEAD);
    EXPECT_NEAR(AvTriggerClock() - start, 1.0, FRAME);
    EXPECT_FALSE(me->m_viewFlags & CCharView::VIEW_DYING);
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_DYING);
    EXPECT_TRUE(me->m_actionQueue.Empty());
    EXPECT_EQ(ShownHealth(ME), 0.0f);
    // No flinch on a fatal hit.
    EXPECT_EQ(ModelFromHandle(me->m_model)->m_seqBlend.seq, nullptr);
    EXPECT_EQ(ModelFromHandle(me->m_model)->m_blendTime, 0);
    // The death animation ends a second later.
    for (u32 i = 0; i < 70; ++i)
        Step();
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_DEATH_DONE).size(), 1u);
    EXPECT_EQ(s_shadowFades, std::vector<f32>{5.0f});
    // Risen: the resurrection plays (busy while it does), told for the focus character, the
    // shadow back at once.
    More("0xf0 " + Num(ME) + " 0");
    Step();
    EXPECT_FALSE(me->m_viewFlags & CCharView::VIEW_DEAD);
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_RESURRECT);
    EXPECT_TRUE(me->Busy());
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_RESURRECTED).size(), 1u);
    // Death emptied the shown health, and nothing filled it again before the rise.
    EXPECT_EQ(LogCount("Health non-zero on resurrect"), 0u);
    EXPECT_EQ(s_shadowFades, (std::vector<f32>{5.0f, 0.0f}));
    for (u32 i = 0; i < 70; ++i)
        Step();
    EXPECT_FALSE(me->Busy());
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_IDLE);
}

TEST_F(AvCharPlay, EffectsShowTheirModelsTextsAndStatusAnimations) {
    Start(true);
    CCharView* me = View(ME);
    CCharView* foe = View(FOE);
    ASSERT_NE(me, nullptr);
    // An aura on and off (typed values 6 and 7) as an attached model of kind 1.
    More("0x9e 6 " + Num(FOE) + " 3");
    Step();
    EXPECT_EQ(foe->LinkCount(AV_CHAR_LINK_AURA), 1u);
    More("0x9e 7 " + Num(FOE) + " 3");
    Step();
    EXPECT_EQ(foe->LinkCount(AV_CHAR_LINK_AURA), 0u);
    // An effect of the table on the character for another agent (20), on itself (21).
    More("0x9f 20 " + Num(FOE) + " " + Num(ME) + " 5");
    More("0x9e 21 " + Num(FOE) + " 6");
    Step();
    const std::vector<std::pair<u32, u32>> models = {{ConstEffectGet(5)->file, ME}, {ConstEffectGet(6)->file, FOE}};
    EXPECT_EQ(s_effectModels, models);
    // An effect at a ground point plays at once, its lifetime at most 255.
    const f32 point[2] = {100, 200};
    AvCharStartEffectAtPoint(point, 1, 0, 7, 300, 3);
    EXPECT_EQ(s_effectsAtPoints, (std::vector<std::vector<u32>>{{7, 100, 200, 1, 255, 3}}));
    // Numbers as floating texts: green, and by colour kind (2 gold; a kind past 3 white).
    CharTest::s_heard.clear();
    AvCharShowNumberText(ME, 12);
    AvCharShowColoredNumberText(ME, 2, 5);
    AvCharShowColoredNumberText(ME, 9, 5);
    Step();
    const std::vector<Heard> texts = HeardOf(UI_MSG_AGENT_FLOAT_TEXT);
    ASSERT_EQ(texts.size(), 3u);
    const u32 colours[] = {0xFF00FF00, 0xFFFADC46, 0xFFFFFFFF};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].words[1], 2u);
        EXPECT_EQ(texts[i].words[3], colours[i]);
        EXPECT_EQ(texts[i].words[4], 8u);
    }
    // Status bits play their stance animations; a view made sitting stands up when it clears.
    struct Row {
        u32 status;
        u32 animation;
    };
    const Row rows[] = {{0x4000, CHAR_ANIM_STANCE_A_ON}, {0, CHAR_ANIM_STANCE_A_OFF}, {0x2000, CHAR_ANIM_STANCE_B_ON},
                        {0, CHAR_ANIM_STANCE_B_OFF},     {0x1000, CHAR_ANIM_SIT_DOWN}};
    for (const Row& r : rows) {
        More("0xf0 " + Num(ME) + " " + Num(r.status));
        Step();
        EXPECT_EQ(me->m_animation, r.animation) << std::hex << r.status;
    }
    me->m_viewFlags |= CCharView::VIEW_SITTING;
    More("0xf0 " + Num(ME) + " 0");
    Step();
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_STAND_UP);
    EXPECT_FALSE(me->m_viewFlags & CCharView::VIEW_SITTING);
    // Status 0x200 shows its model (kind 6) while set.
    More("0xf0 " + Num(ME) + " " + Num(0x200));
    Step();
    EXPECT_EQ(me->LinkCount(AV_CHAR_LINK_STATUS), 1u);
    More("0xf0 " + Num(ME) + " 0");
    Step();
    EXPECT_EQ(me->LinkCount(AV_CHAR_LINK_STATUS), 0u);
}

// A knock-down of 1.5 s: the fall (56) and the rise (58), a second each, are sped up to fit
// (x 0.75): the fall for 0.75 s, then the rise for 0.75 s; the character waits (busy) down.
TEST_F(AvCharPlay, AKnockDownFitsItsFallAndRiseIntoItsTime) {
    Start(true);
    CCharView* me = View(ME);
    ASSERT_NE(me, nullptr);
    More("0xa1 63 " + Num(ME) + " " + FloatBits(1.5f));
    Step();
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_KNOCK_DOWN);
    EXPECT_NEAR(me->m_animScale, 1.0f / 0.75f, 1e-4f);
    EXPECT_TRUE(me->Busy());
    const f64 fell = AvTriggerClock();
    while (me->m_animation == CHAR_ANIM_KNOCK_DOWN && AvTriggerClock() - fell < 2)
        Step();
    EXPECT_EQ(me->m_animation, (u32)CHAR_ANIM_GET_UP);
    EXPECT_NEAR(AvTriggerClock() - fell, 0.75, FRAME);
    EXPECT_NEAR(me->m_animScale, 1.0f / 0.75f, 1e-4f);
    while (me->m_animation == CHAR_ANIM_GET_UP && AvTriggerClock() - fell < 3)
        Step();
    EXPECT_NEAR(AvTriggerClock() - fell, 1.5, 2 * FRAME);
    EXPECT_FALSE(me->Busy());
}

// The server's values that cannot be played are refused or played safely, each logged.
TEST_F(AvCharPlay, ServerValuesThatCannotBePlayedAreLoggedNotPlayed) {
    Start(true);
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    // An attack before any timing swings at its sequence's length (1 s: releases at 0.5 s).
    More("0x9f 4 " + Num(FOE) + " " + Num(ME) + " 0");
    Step();
    EXPECT_EQ(foe->m_animation, (u32)CHAR_ANIM_WIND_UP);
    for (u32 i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(foe->m_animation, (u32)CHAR_ANIM_ATTACK);
    struct Row {
        std::string message;
        const char* logged;
    };
    const Row rows[] = {
        {"0x9f 50 " + Num(FOE) + " " + Num(ME) + " 5000", "skill attack with skill 5000 past the table"},
        {"0x9f 60 " + Num(FOE) + " " + Num(ME) + " 4000", "skill cast with skill 4000 past the table"},
        {"0x9f 20 " + Num(FOE) + " " + Num(ME) + " 3000", "effect 3000 past the table refused"},
        {"0x9e 21 " + Num(FOE) + " 2077", "effect 2077 past the table refused"},
        {"0x9e 6 " + Num(FOE) + " 44", "aura 44 past the table refused"},
        {"0x9e 7 " + Num(FOE) + " 90", "aura 90 past the table refused"},
        {"0xa1 63 " + Num(FOE) + " " + FloatBits(-2.0f), "knock-down of -2 s refused"},
    };
    for (const Row& r : rows) {
        More(r.message);
        Step();
        EXPECT_EQ(LogCount(r.logged), 1u) << r.message;
    }
    for (u32 i = 0; i < 200; ++i)
        Step();
    EXPECT_TRUE(foe->m_actionQueue.Empty());
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), 0u);
}

}  // namespace

}  // namespace AvCharPlayTests
