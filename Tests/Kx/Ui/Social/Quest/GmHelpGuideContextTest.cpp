// The help guide's context: the visited maps and recent skills, most recent first, with their
// limits, their broadcasts (none when nothing changes) and the additions it refuses, logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Social/Quest/GmHelpGuide.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

std::vector<u32> s_heard;
std::vector<std::string> s_logs;

i32 Recorder(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_HELP_GUIDE_MAPS_CHANGED || hdr.msgId == UI_MSG_HELP_GUIDE_SKILLS_CHANGED) {
        s_heard.push_back(hdr.msgId);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void Sink(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    s_logs.push_back(s);
}

class HelpGuideContextTest : public ::testing::Test {
protected:
    HelpGuideContextTest() {
        s_heard.clear();
        s_logs.clear();
        LogSinkAdd(Sink);
        m_root = FrameCreate(0, 0, 0, Recorder, 0, nullptr);
        FrameRegisterBroadcast(m_root, UI_MSG_HELP_GUIDE_MAPS_CHANGED);
        FrameRegisterBroadcast(m_root, UI_MSG_HELP_GUIDE_SKILLS_CHANGED);
        HelpGuideCreate();
    }
    ~HelpGuideContextTest() override {
        HelpGuideDestroy();
        FrameDestroy(m_root);
        FrameResetGlobals();
        LogSinkRemove(Sink);
    }
    FrameId m_root = 0;
};

}  // namespace

TEST_F(HelpGuideContextTest, VisitedMapsKeepFiveMostRecentFirst) {
    HelpGuideAddMission(10, 0);
    HelpGuideAddMission(10, 0);  // already first: no change, no broadcast
    EXPECT_EQ(s_heard.size(), 1u);
    HelpGuideAddMission(10, 1);  // the same map as a game instance is another pair
    for (u32 m = 11; m <= 14; ++m)
        HelpGuideAddMission(m, 1);
    EXPECT_EQ(HelpGuideGetMaps(), (std::vector<HelpGuideMap>{{14, 1}, {13, 1}, {12, 1}, {11, 1}, {10, 1}}));
    HelpGuideAddMission(12, 1);  // moves to the front
    EXPECT_EQ(HelpGuideGetMaps(), (std::vector<HelpGuideMap>{{12, 1}, {14, 1}, {13, 1}, {11, 1}, {10, 1}}));
    EXPECT_EQ(s_heard, std::vector<u32>(7, UI_MSG_HELP_GUIDE_MAPS_CHANGED));
    HelpGuideReset();
    EXPECT_TRUE(HelpGuideGetMaps().empty());
}

TEST_F(HelpGuideContextTest, RecentSkillsKeepEighteen) {
    for (u32 s = 1; s <= 19; ++s)
        HelpGuideAddSkill(s);
    std::vector<u32> expected;
    for (u32 s = 19; s >= 2; --s)
        expected.push_back(s);
    EXPECT_EQ(HelpGuideGetSkills(), expected);  // the 19th dropped the oldest
    EXPECT_EQ(s_heard, std::vector<u32>(19, UI_MSG_HELP_GUIDE_SKILLS_CHANGED));
}

// Maps and kinds past what the guide can name, and skills past the table, are logged and left
// out; so is any addition without the context.
TEST_F(HelpGuideContextTest, AdditionsPastTheTablesAreLoggedAndIgnored) {
    const struct {
        u32 map, kind;
    } maps[] = {{877, 0}, {0xFFFFFFFF, 1}, {5, 2}, {5, 0xFFFFFFFF}};
    for (const auto& m : maps)
        HelpGuideAddMission(m.map, m.kind);
    HelpGuideAddSkill(3433);
    HelpGuideAddSkill(0xFFFFFFFF);
    HelpGuideAddMission(876, 1);
    HelpGuideAddSkill(3432);
    EXPECT_EQ(HelpGuideGetMaps(), (std::vector<HelpGuideMap>{{876, 1}}));
    EXPECT_EQ(HelpGuideGetSkills(), std::vector<u32>{3432});
    EXPECT_EQ(s_logs.size(), 6u);
    HelpGuideDestroy();
    HelpGuideAddMission(5, 0);
    HelpGuideAddSkill(5);
    EXPECT_EQ(s_logs.size(), 8u);
    HelpGuideCreate();
}
