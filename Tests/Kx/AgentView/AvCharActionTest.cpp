// What a character does, over loopback from the server's messages through the real character
// client: a strike holds its view busy until its hit point, where the effects reported with it
// show; strikes queued while busy share the hit; a stop ends the skill; a late queue catches up
// in one frame, a view busy too long lets go; deferred calls wait for the actions before them;
// the pass and flush limits hold against a queue that never ends; a congested sequence queue is
// flushed. Expected values are worked out from the rules by hand.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kx/AgentView/AvGhost.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"

namespace AvCharActionTests {

namespace {

using namespace AvCharTest;
using CharTest::Heard;
using IAgentView::CCharView;

constexpr f32 EPS = 1e-5f;
constexpr u32 ME = CharTest::ME;

struct HitShown {
    u32 attacker, victim, flags, soundArg;
    bool operator==(const HitShown&) const = default;
};

class AvCharAction : public Env {
protected:
    static inline std::vector<HitShown> s_hits;
    static inline std::vector<u32> s_effectModels;
    static inline std::vector<u32> s_effectSounds;
    static inline std::vector<int> s_deferred;
    // The composite's notification queues another (a queue that never ends).
    static inline bool s_endless = false;

    void Start() {
        BeginFight();
        s_hits.clear();
        s_effectModels.clear();
        s_effectSounds.clear();
        s_deferred.clear();
        s_endless = false;
        m_av.charHitShown = [](IAgentView::CAgentView* a, IAgentView::CAgentView* v, u32 flags, u32 arg) {
            s_hits.push_back({a->m_agentId, v->m_agentId, flags, arg});
        };
        m_av.charStartEffectModel = [](IAgentView::CAgentView*, u32 file, u32) { s_effectModels.push_back(file); };
        m_av.charEffectSound = [](IAgentView::CAgentView*, u32 sound) { s_effectSounds.push_back(sound); };
        m_av.charCompositeNotify = [](IAgentView::CAgentView* view) {
            if (s_endless)
                AvCharQueueCompositeNotify(view->m_agentId);
        };
        m_av.sequenceQueueCongested = IAgentView::CharSequenceQueueCongested;
        m_av.sequenceQueueFlush = IAgentView::CharFlushNullView;
        AvSetModuleProcs(&m_av);
    }
    static f32 ShownHealth(u32 agent) {
        AvCharStat out{};
        AvCharGetHealth(agent, &out);
        return out.value;
    }
    static u32 Held(const CCharView* view) { return view->m_actionSidelineQueue.Count(); }
    // The foe strikes the own character for a quarter of its health (one burst).
    void Strike(const std::string& more = "") {
        More("0x9e 1 " + Num(FOE) + " 0");
        More("0xa2 16 " + Num(ME) + " " + Num(FOE) + " " + FloatBits(-0.25f));
        if (!more.empty())
            More(more);
    }
    // Frames until the view is idle (at most ten); answers how many.
    static u32 FramesUntilIdle(const CCharView* view) {
        u32 n = 0;
        while (n < 10 && (view->Busy() || !view->m_actionQueue.Empty())) {
            Frame();
            ++n;
        }
        return n;
    }
};

TEST_F(AvCharAction, AStrikeHoldsItsViewAndItsDamageShowsAtTheHitPoint) {
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    Strike();
    // The record reads the damage at once; the view waits for the hit.
    EXPECT_NEAR(IAgentView::CharDataFind(ME)->stats[AV_CHAR_STAT_HEALTH].value, 0.75f, EPS);
    Frame();
    EXPECT_TRUE(foe->Busy());
    EXPECT_EQ(Held(foe), 1u);
    EXPECT_TRUE(foe->m_viewFlags & CCharView::VIEW_COMBAT);
    EXPECT_EQ(ShownHealth(ME), 1.0f);
    EXPECT_TRUE(HeardOf(UI_MSG_CHAR_DAMAGE_TAKEN).empty());
    EXPECT_LE(FramesUntilIdle(foe), 2u);
    EXPECT_EQ(Held(foe), 0u);
    EXPECT_NEAR(ShownHealth(ME), 0.75f, EPS);
    const std::vector<Heard> told = {{UI_MSG_CHAR_DAMAGE_TAKEN, {120, 0, 0}}};
    EXPECT_EQ(HeardOf(UI_MSG_CHAR_DAMAGE_TAKEN), told) << CharTest::Show(CharTest::s_heard);
    // The foe was not drawn at its hit point: the reaction shows with the damage.
    const std::vector<HitShown> hits = {{FOE, ME, 0, 0}};
    EXPECT_EQ(s_hits, hits);
    // Nothing is left in the pools but what the views keep.
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), 0u);
}

TEST_F(AvCharAction, AFatalStrikeOfADrawnFoeReactsAtTheHitThenDies) {
    Start();
    CCharView* foe = View(FOE);
    CCharView* me = View(ME);
    ASSERT_NE(foe, nullptr);
    Strike("0xf0 " + Num(ME) + " 16");
    Frame();
    ASSERT_TRUE(foe->Busy());
    foe->m_flags |= AV_FLAG_DRAWN;
    FramesUntilIdle(foe);
    // One reaction, at the hit point, marked fatal (no flinch); the damage does not show it again.
    ASSERT_EQ(s_hits.size(), 1u);
    EXPECT_EQ(s_hits[0].flags, AV_CHAR_DAMAGE_FATAL);
    EXPECT_TRUE(me->m_viewFlags & (CCharView::VIEW_DYING | CCharView::VIEW_DEAD));
    Frame();
    EXPECT_TRUE(me->m_viewFlags & CCharView::VIEW_DEAD);
    EXPECT_FALSE(me->m_viewFlags & CCharView::VIEW_DYING);
    EXPECT_EQ(s_hits.size(), 1u);
}

TEST_F(AvCharAction, StrikesQueuedWhileBusyShareTheHitAndReleaseTogether) {
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    // Two strikes in one burst, the damage linked to the first.
    More("0x9e 1 " + Num(FOE) + " 0");
    More("0x9e 1 " + Num(FOE) + " 0");
    More("0xa2 16 " + Num(ME) + " " + Num(FOE) + " " + FloatBits(-0.25f));
    ASSERT_EQ(foe->m_actionQueue.Count(), 2u);
    EXPECT_EQ(foe->m_actionQueue.Head()->effects.Count(), 1u);
    EXPECT_EQ(foe->m_actionQueue.Tail()->effects.Count(), 0u);
    Frame();
    // Both wait on the one hit trigger.
    EXPECT_EQ(Held(foe), 2u);
    u32 hits = 0;
    for (IAgentView::CTrigger* t = foe->m_triggerList.Head(); t; t = foe->m_triggerList.Next(t))
        if (t->m_type == AV_CHAR_TRIGGER_HIT) {
            ++hits;
            EXPECT_EQ(t->m_actions.Count(), 2u);
        }
    EXPECT_EQ(hits, 1u);
    // Released together.
    while (Held(foe) == 2u && foe->Busy())
        Frame();
    EXPECT_EQ(Held(foe), 0u);
    EXPECT_FALSE(foe->Busy());
    EXPECT_NEAR(ShownHealth(ME), 0.75f, EPS);
    // Effects reported with no context open wait for nothing.
    More("0xa2 16 " + Num(ME) + " 0 " + FloatBits(-0.25f));
    Frame();
    EXPECT_NEAR(ShownHealth(ME), 0.5f, EPS);
}

TEST_F(AvCharAction, StopsTellTheEndOfASkillAndItsInterruption) {
    struct Case {
        const char* name;
        u32 type;  // the value message type
        u32 model, sound;  // the effect model and sound expected (0 none)
        bool skillEnded;
    };
    const Case cases[] = {
        {"attack stop", 3, 0, ~0u, false},
        {"skill attack stop", 49, 22223, ~0u, true},
        {"cast stop", 59, 22223, 0, true},
    };
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharTest::s_heard.clear();
        s_effectModels.clear();
        s_effectSounds.clear();
        // A skill strike held on its hit, then the stop behind it.
        foe->m_skillId = 77;
        More("0x9e 46 " + Num(FOE) + " 0");
        More("0x9e " + Num(c.type) + " " + Num(FOE) + " 0");
        Frame();
        EXPECT_EQ(Held(foe), 1u);
        FramesUntilIdle(foe);
        EXPECT_EQ(Held(foe), 0u);
        EXPECT_EQ(foe->m_skillId, 0u);
        EXPECT_EQ(s_effectModels, c.model ? std::vector<u32>{c.model} : std::vector<u32>{});
        EXPECT_EQ(s_effectSounds, c.sound != ~0u ? std::vector<u32>{c.sound} : std::vector<u32>{});
        // The strike told the windows of the skill's hit; the stop of its end.
        const std::vector<Heard> struck = {{UI_MSG_CHAR_SKILL_STRUCK, {FOE, 77}}};
        EXPECT_EQ(HeardOf(UI_MSG_CHAR_SKILL_STRUCK), struck) << CharTest::Show(CharTest::s_heard);
        EXPECT_EQ(HeardOf(UI_MSG_CHAR_SKILL_ENDED).size(), c.skillEnded ? 1u : 0u);
    }
}

TEST_F(AvCharAction, ALateQueueCatchesUpAndABusyViewLetsGo) {
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    // Three strikes and their damage, then a frame of 2.5 s: the head is late, so every hit
    // fires and the queue runs again until it is empty, in that one frame.
    for (u32 i = 0; i < 3; ++i) {
        More("0x9e 1 " + Num(FOE) + " 0");
        More("0xa2 16 " + Num(ME) + " " + Num(FOE) + " " + FloatBits(-0.1f));
        More("0x9e 3 " + Num(FOE) + " 0");
    }
    Frame(2.5f);
    EXPECT_TRUE(foe->m_actionQueue.Empty());
    EXPECT_EQ(Held(foe), 0u);
    EXPECT_FALSE(foe->Busy());
    EXPECT_NEAR(ShownHealth(ME), 0.7f, EPS);
    // A view still busy with a head 6 s old lets go of it (busy as an animation keeps it).
    foe->m_animFlags |= CHAR_ANIM_FLAG_BUSY;
    More("0x9e 3 " + Num(FOE) + " 0");
    Frame(5.9f);
    EXPECT_EQ(foe->m_actionQueue.Count(), 1u);
    EXPECT_EQ(LogCount("ActionChar queue congestion"), 0u);
    Frame(0.2f);
    EXPECT_TRUE(foe->m_actionQueue.Empty());
    EXPECT_EQ(LogCount("ActionChar queue congestion"), 1u);
}

TEST_F(AvCharAction, DeferredCallsWaitForTheActionsQueuedBeforeThem) {
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    // Nothing queued: at once.
    AvCharRunDeferred([] { s_deferred.push_back(1); });
    EXPECT_EQ(s_deferred, std::vector<int>{1});
    // Behind a strike: after its release, in order.
    Strike();
    AvCharRunDeferred([] { s_deferred.push_back(2); });
    AvCharRunDeferred([] { s_deferred.push_back(3); });
    Frame();
    EXPECT_EQ(s_deferred, std::vector<int>{1});
    FramesUntilIdle(foe);
    EXPECT_EQ(s_deferred, (std::vector<int>{1, 2, 3}));
    // A view's removal frees what it holds, which lets the calls behind it run; the effects it
    // held play with their own queue.
    Strike();
    AvCharRunDeferred([] { s_deferred.push_back(4); });
    Frame();
    ASSERT_TRUE(foe->Busy());
    AvCharDestroy(FOE);
    EXPECT_EQ(s_deferred, (std::vector<int>{1, 2, 3, 4}));
    Frame();
    EXPECT_NEAR(ShownHealth(ME), 0.5f, EPS);
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), 0u);
}

TEST_F(AvCharAction, PassesAndFlushesEndOnAQueueThatNeverEnds) {
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    // 2,000 actions that hold nothing: 500 a frame, logged each time.
    for (u32 i = 0; i < 2000; ++i)
        AvCharQueueCompositeNotify(FOE);
    const u32 left[] = {1500, 1000, 500, 0};
    for (u32 n : left) {
        Frame();
        EXPECT_EQ(foe->m_actionQueue.Count(), n);
    }
    EXPECT_EQ(LogCount("played 500 actions in one pass"), 3u);
    // Each one queues the next: a pass ends at 500, a flush after 100 rounds, freeing the rest.
    s_endless = true;
    AvCharQueueCompositeNotify(FOE);
    Frame();
    EXPECT_EQ(foe->m_actionQueue.Count(), 1u);
    EXPECT_EQ(LogCount("played 500 actions in one pass"), 4u);
    foe->FlushQueues();
    s_endless = false;
    EXPECT_EQ(LogCount("after 100 flush rounds"), 1u);
    EXPECT_TRUE(foe->m_actionQueue.Empty());
    EXPECT_TRUE(foe->m_triggerList.Empty());
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), 0u);
}

TEST_F(AvCharAction, ACongestedSequenceQueueIsFlushedOnceTheMapHasRun) {
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    // Early in a map a head 5.5 s old is no congestion (the view lets go of it at 6 s).
    foe->m_animFlags |= CHAR_ANIM_FLAG_BUSY;
    AvCharQueueAttackStop(FOE);
    AvCharRunDeferred([] { s_deferred.push_back(1); });
    Frame(5.5f);
    EXPECT_EQ(LogCount("Sequence queue congestion"), 0u);
    EXPECT_EQ(foe->m_actionQueue.Count(), 1u);
    Frame(0.6f);
    EXPECT_EQ(LogCount("ActionChar queue congestion"), 1u);
    EXPECT_EQ(s_deferred, std::vector<int>{1});
    // Past 30 s of the clock: a head 5.5 s old is flushed and the call behind it runs.
    Frame(25.0f);
    AvCharQueueAttackStop(FOE);
    AvCharRunDeferred([] { s_deferred.push_back(2); });
    foe->m_animFlags |= CHAR_ANIM_FLAG_BUSY;
    Frame(5.5f);
    EXPECT_EQ(LogCount("Sequence queue congestion"), 1u);
    EXPECT_TRUE(foe->m_actionQueue.Empty());
    EXPECT_EQ(s_deferred, (std::vector<int>{1, 2}));
}

TEST_F(AvCharAction, ServerValuesThatCannotBePlayedAreRefused) {
    Start();
    CCharView* foe = View(FOE);
    ASSERT_NE(foe, nullptr);
    AvCharQueueSkillTime(FOE, -1.0f);
    AvCharQueueSkillTime(FOE, std::nanf(""));
    AvCharQueueSkillTime(FOE, INFINITY);
    EXPECT_EQ(LogCount("skill time"), 3u);
    EXPECT_TRUE(foe->m_actionQueue.Empty());
    AvCharQueueEquip(999, 0, 5);
    AvCharQueueUnequip(999, 0);
    EXPECT_EQ(LogCount("equipment of agent 999 without a view refused"), 2u);
    // Without a view the actions are nothing.
    AvCharQueueStrikeBegin(999);
    AvCharSetLongAttack(999);
    EXPECT_EQ(IAgentView::AvCharPoolsInUse(), 0u);
}

}  // namespace

}  // namespace AvCharActionTests
