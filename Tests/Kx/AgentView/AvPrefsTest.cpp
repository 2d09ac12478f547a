// The agent views' preferences and cinematics. Shadows (0) is the one preference; any other
// number comes from stored settings and is refused, logged, reading 0 and setting nothing. A
// cinematic suspends the views and plays with shadows at 1; its end resumes them, stops every
// character view's scripted sequence and gives back the shadow setting it found.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvManager.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tests/Support/LogLines.h"

namespace AvPrefsTests {

namespace {

u32 s_shadows = 0;
std::vector<u32> s_shadowSets;
std::vector<u32> s_stopped;

void FakeShadows(AvModuleProcs* procs) {
    s_shadows = 2;
    s_shadowSets.clear();
    procs->shadowGetSetting = [] { return s_shadows; };
    procs->shadowSetSetting = [](u32 value) {
        s_shadowSets.push_back(value);
        s_shadows = value;
    };
}

class AvPrefs : public AvTest::AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        FakeShadows(&m_procs);
        AvSetModuleProcs(&m_procs);
    }
};

TEST_F(AvPrefs, OnlyTheShadowsPreferenceIsReadAndSet) {
    struct Row {
        u32 pref;
        u32 read;               // with the shadow setting at 2
        std::vector<u32> sets;  // after setting 3
    };
    const Row rows[] = {
        {0, 2, {3}}, {1, 0, {}}, {2, 0, {}}, {0x80000000, 0, {}}, {0xFFFFFFFF, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pref);
        s_shadows = 2;
        s_shadowSets.clear();
        TestSupport::LogLines log;
        EXPECT_EQ(AvPrefsGet(r.pref), r.read);
        AvPrefsSet(r.pref, 3);
        EXPECT_EQ(s_shadowSets, r.sets);
        EXPECT_EQ(log.Count("no preference"), r.pref == AV_PREF_SHADOWS ? 0u : 2u);
    }
}

TEST_F(AvPrefs, ACinematicPlaysSuspendedWithShadowsAtOne) {
    TestSupport::AvTestView* view = View(11, 1000, 1000);
    Frame();
    ASSERT_TRUE(AvManagerIsActive());
    AvCinematicBegin();
    EXPECT_TRUE(AvIsCinematic());
    EXPECT_FALSE(AvManagerIsActive());
    EXPECT_TRUE(view->m_flags & AV_FLAG_SUSPENDED);
    EXPECT_EQ(s_shadowSets, std::vector<u32>{1});
    AvCinematicEnd();
    EXPECT_FALSE(AvIsCinematic());
    EXPECT_TRUE(AvManagerIsActive());
    EXPECT_FALSE(view->m_flags & AV_FLAG_SUSPENDED);
    EXPECT_EQ(s_shadowSets, (std::vector<u32>{1, 2}));

    // A cinematic inside a suspension leaves the views suspended at its end.
    AvManagerSuspend();
    AvCinematicBegin();
    AvCinematicEnd();
    EXPECT_FALSE(AvManagerIsActive());
    AvManagerResume();
    EXPECT_TRUE(AvManagerIsActive());
}

class AvCharCinematic : public AvCharTest::Env {};

TEST_F(AvCharCinematic, TheEndStopsEveryCharactersSequence) {
    FakeShadows(&m_av);
    s_stopped.clear();
    m_av.charStopSequence = [](u32 agentId) { s_stopped.push_back(agentId); };
    Begin();
    More("0x55 1 0 0 0 0 0 1 3 \"foe\"");
    AddChar(AvCharTest::FOE, AvCharTest::MONSTER + 1, 1200, 1000);
    ASSERT_NE(View(AvCharTest::FOE), nullptr);
    AvCinematicBegin();
    EXPECT_TRUE(s_stopped.empty());
    AvCinematicEnd();
    std::sort(s_stopped.begin(), s_stopped.end());
    EXPECT_EQ(s_stopped, (std::vector<u32>{CharTest::ME, AvCharTest::FOE}));
    EXPECT_EQ(s_shadowSets, (std::vector<u32>{1, 2}));
}

}  // namespace

}  // namespace AvPrefsTests
