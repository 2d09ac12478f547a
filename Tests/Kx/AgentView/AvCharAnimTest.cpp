// Character animation sets made from lists of sequence ids: the weapon kinds' letters tried in
// the order of their preferences, an animation that tries its own letter first, runs of equal
// ids chosen at random, second bases, sets shared by file name and destroyed 60 s after their
// last release, the idle variants, the attach-point keys and a model with too many runs. Ids
// are written from the naming rule (0x30000000 + 23 n + the letter's place among the 23 letters).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "Base/Services/Random.h"
#include "Kx/AgentView/AvCharAnim.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvSeq.h"
#include "Tests/Support/LogLines.h"

namespace AvCharAnimTests {

namespace {

using IAgentView::CharAnimChoice;
using IAgentView::CharAnimSet;

// The character idle's base (animation 2), the attack's (41) and the attack follow-up's (44).
constexpr u32 IDLE = 0x33E46F23;
constexpr u32 ATTACK = 0x337C96C1;
constexpr u32 FOLLOW_UP = 0x34D2901F;
constexpr u32 KIND_B = 4;

u32 Id(u32 base, char letter) {
    const char* letters = "abcdefghijlmnopqrstuwxy";
    return 0x30000000u + 23u * (base - 0x30000000u) + (u32)(std::strchr(letters, letter) - letters);
}

struct Source {
    std::vector<u32> ids;
    std::vector<u32> keys;
    u32 fills = 0;
};

void Fill(const void* source, TArray<u32>* ids, TArray<u32>* keys) {
    auto* s = (Source*)source;
    ++s->fills;
    for (u32 id : s->ids)
        ids->Add(id);
    for (u32 key : s->keys)
        keys->Add(key);
}

class AvCharAnim : public ::testing::Test {
protected:
    void SetUp() override {
        AvTriggerResetClock();
        RandomSeed(7, 11);
    }
    void TearDown() override {
        for (CharAnimSet* set : m_held)
            IAgentView::CharAnimSetRelease(set);
        IAgentView::CharAnimCacheShutdown();
    }
    CharAnimSet* Get(const char16_t* name, Source& source, bool withIdle = false) {
        CharAnimSet* set = IAgentView::CharAnimSetGetNamed(name, withIdle, Fill, &source);
        m_held.push_back(set);
        return set;
    }
    void Release(CharAnimSet* set) {
        m_held.erase(std::find(m_held.begin(), m_held.end(), set));
        IAgentView::CharAnimSetRelease(set);
    }
    std::vector<CharAnimSet*> m_held;
};

TEST_F(AvCharAnim, AKindTriesItsPreferencesThenEveryOtherKind) {
    // Kind 4 ('b') prefers b, s, w, d, u, h, c, r; then t, p, y, a in order.
    struct Case {
        const char* letters;  // the idle's letters in the model
        char chosen;
    };
    const Case cases[] = {
        {"u", 'u'}, {"ud", 'd'}, {"udw", 'w'}, {"udws", 's'}, {"udwsb", 'b'},
        {"rc", 'c'}, {"ap", 'p'}, {"ah", 'h'}, {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        Source source;
        for (const char* l = c.letters; *l; ++l)
            source.ids.push_back(Id(IDLE, *l));
        CharAnimSet* set = Get(u"kinds", source);
        CharAnimChoice choice{};
        ASSERT_EQ(IAgentView::CharAnimChoose(set, KIND_B, 2, &choice), c.chosen != 0);
        if (c.chosen)
            EXPECT_EQ(choice.seqId, Id(IDLE, c.chosen));
        else
            EXPECT_EQ(choice.seqId, AV_SEQ_NONE);
        Release(set);
        IAgentView::CharAnimCacheShutdown();
    }
}

TEST_F(AvCharAnim, TheFollowUpTriesItsOwnLetterBeforeAnyFallback) {
    // The follow-up's 'u' and the attack's (its first fallback) 'b': kind 4 takes the attack's b,
    // kind 0 its own u.
    Source source;
    source.ids = {Id(FOLLOW_UP, 'u'), Id(ATTACK, 'b')};
    CharAnimSet* set = Get(u"followup", source);
    CharAnimChoice choice{};
    ASSERT_TRUE(IAgentView::CharAnimChoose(set, KIND_B, 44, &choice));
    EXPECT_EQ(choice.seqId, Id(ATTACK, 'b'));
    ASSERT_TRUE(IAgentView::CharAnimChoose(set, 0, 44, &choice));
    EXPECT_EQ(choice.seqId, Id(FOLLOW_UP, 'u'));
}

TEST_F(AvCharAnim, RunsSecondBasesAndTheCachedChoices) {
    Source source;
    // A run of three idles at indexes 1..3, a fidget (animation 5) by its second base only, the
    // run (29) by its second base 0, which is a base like any other.
    source.ids = {0x10, Id(IDLE, 'u'), Id(IDLE, 'u'), Id(IDLE, 'u'), Id(0x33E3FEA7, 's'), 0xE0000000u + 19u};
    CharAnimSet* set = Get(u"runs", source);
    std::set<u32> seen;
    CharAnimChoice choice{};
    for (u32 i = 0; i < 300; ++i) {
        ASSERT_TRUE(IAgentView::CharAnimChoose(set, 0, 2, &choice));
        EXPECT_EQ(choice.seqId, Id(IDLE, 'u'));
        seen.insert(choice.index);
    }
    EXPECT_EQ(seen, (std::set<u32>{1, 2, 3}));
    ASSERT_TRUE(IAgentView::CharAnimChoose(set, 1, 5, &choice));
    EXPECT_EQ(choice.index, 4u);
    ASSERT_TRUE(IAgentView::CharAnimChoose(set, 0, 29, &choice));
    EXPECT_EQ(choice.index, 5u);
    // Nothing for death: not found, every time.
    for (u32 i = 0; i < 2; ++i)
        EXPECT_FALSE(IAgentView::CharAnimChoose(set, 0, 62, &choice));
}

TEST_F(AvCharAnim, SetsAreSharedByNameAndGo60SecondsAfterTheirLastRelease) {
    Source source;
    source.ids = {Id(IDLE, 'u')};
    CharAnimSet* a = Get(u"Models/Hero.MDL", source);
    CharAnimSet* b = Get(u"models/hero.mdl", source);
    EXPECT_EQ(a, b);
    EXPECT_EQ(source.fills, 1u);
    Release(a);
    Release(b);
    EXPECT_EQ(IAgentView::CharAnimCacheCount(), 1u);
    // Taken again while unused: the same set.
    AvTriggerUpdate(30.0f);
    CharAnimSet* c = Get(u"MODELS/HERO.mdl", source);
    EXPECT_EQ(c, a);
    EXPECT_EQ(source.fills, 1u);
    Release(c);
    // 59 s after that release it stays; past 60 s the next release purges it.
    Source other;
    AvTriggerUpdate(59.0f);
    Release(Get(u"other", other));
    EXPECT_EQ(IAgentView::CharAnimCacheCount(), 2u);
    AvTriggerUpdate(2.0f);
    Release(Get(u"other", other));
    AvTriggerUpdate(16.0f);
    Release(Get(u"other", other));
    EXPECT_EQ(IAgentView::CharAnimCacheCount(), 1u);
    Release(Get(u"models/hero.mdl", source));
    EXPECT_EQ(source.fills, 2u);
}

TEST_F(AvCharAnim, IdleVariantsKeysAndBasesByPreference) {
    Source source;
    source.ids = {0x3036F616, 0x5E4178FF, Id(IDLE, 'u'), Id(0x31B7057B, 'w'), Id(0x31B7057B, 'u')};
    source.keys = {30, 10, 20};
    CharAnimSet* with = Get(u"idles", source, true);
    std::set<u32> idles;
    for (u32 i = 0; i < 100; ++i)
        idles.insert(IAgentView::CharAnimRandomIdle(with));
    EXPECT_EQ(idles, (std::set<u32>{0x3036F616, 0x5E4178FF}));
    Source plain = source;
    EXPECT_EQ(IAgentView::CharAnimRandomIdle(Get(u"plain", plain, false)), AV_SEQ_NONE);
    for (u32 key : {10u, 20u, 30u})
        EXPECT_TRUE(IAgentView::CharAnimHasKey(with, key));
    EXPECT_FALSE(IAgentView::CharAnimHasKey(with, 15));
    // Kind 4 looks for b, its second and third preferences (s, w), then u: w is found first.
    u32 index = 0;
    ASSERT_TRUE(IAgentView::CharAnimFindBase(with, KIND_B, 0x31B7057B, &index));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(IAgentView::CharAnimFindBase(with, KIND_B, 0x300025FB, &index));
}

TEST_F(AvCharAnim, AModelWithTooManyRunsGetsAnEmptySet) {
    TestSupport::LogLines log;
    Source source;
    for (u32 i = 0; i < 65536; ++i)
        source.ids.push_back(Id(IDLE, 'u') + 1 + i);
    source.ids.push_back(Id(IDLE, 'u'));
    CharAnimSet* set = Get(u"huge", source);
    EXPECT_EQ(log.Count("65537 sequence runs"), 1u);
    CharAnimChoice choice{};
    EXPECT_FALSE(IAgentView::CharAnimChoose(set, 0, 2, &choice));
}

}  // namespace

}  // namespace AvCharAnimTests
