// The game view's HUD elements as the customisation dialog and the frame layer see them: each
// child under its control code carries its frame name, its title text and its z-order, for a
// player in an outpost with a district and for an observer. The titles are decoded from string
// files of our own wording ("t" and the text id), fetched through the fake download.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/GmView.h"
#include "Tests/Support/FakeDownload.h"
#include "Tests/Support/GmViewFixture.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TextFiles.h"

namespace {

// Every text reads "t" and its id.
const char16_t* IdWords(void*, u32, u32 id) {
    static std::map<u32, std::u16string> s_words;
    std::u16string& w = s_words[id];
    if (w.empty())
        for (char c : "t" + std::to_string(id))
            w += (char16_t)c;
    return w.c_str();
}

class GmViewHudTest : public TestSupport::GmViewFixture {
protected:
    GmViewHudTest()
        : m_download(
              [this](u32 fileId) { TestSupport::WriteTextFile(m_archive->Handle(), fileId, IdWords); }) {}
    void SetUp() override {
        // The archive becomes the default one before the fixture's context exists.
        m_archive = std::make_unique<TestSupport::TestArchive>();
        ASSERT_TRUE(m_archive->Ok());
        GmViewFixture::SetUp();
        procs.missionHasDistrict = [] { return true; };
        InstallProcs();
        TestSupport::ConfigureTextFiles();
        TextSetLanguage(0);
    }
    void TearDown() override {
        GmViewFixture::TearDown();
        m_archive.reset();
    }
    // Completes the downloads and decodes until nothing is left to ask for.
    void Pump() {
        for (int i = 0; i < 100; ++i) {
            m_download.Complete();
            m_archive->WaitIdle();
            TextUpdate(128);
            usleep(200);
        }
    }

    TestSupport::FakeDownload m_download;
    std::unique_ptr<TestSupport::TestArchive> m_archive;
};

struct Element {
    u32 code;
    const char16_t* name;  // null: none
    u32 title;             // 0: none
    i32 zOrder;
};

std::u16string TitleText(u32 title) {
    std::u16string out;
    if (title)
        for (char c : "t" + std::to_string(title))
            out += (char16_t)c;
    return out;
}

TEST_F(GmViewHudTest, EachElementCarriesItsNameTitleAndZOrder) {
    // The cinematic letterbox has no name and no title.
    const std::vector<Element> everyone = {
        {1, nullptr, 0, 5},
        {12, u"Chat", 845, 0},
        {14, u"DamageMonitor", 51742, 1},
        {15, u"StClock", 78872, 9},
        {77, u"DnStat", 57883, 0},
        {85, u"MissionStatus", 59866, 4},
        {94, u"Blurb", 733, 0},
        {96, u"NotifyText", 51771, 0},
        {102, u"SkillMonitor", 746, 1},
        {110, u"StartMenuBar", 749, 7},
        {111, u"Target", 750, 0},
        {76, u"District", 736, 0},
    };
    const std::vector<Element> player = {
        {11, u"Bundle", 734, 2},          {13, u"Compass", 735, -1},
        {75, u"Effects", 737, -2},        {79, u"LevelProgress", 739, 0},
        {84, u"MissionProgress", 742, 0}, {92, u"NpcDialogue1", 731, 0},
        {93, u"NpcDialogue2", 732, 0},    {95, u"Hint", 741, 0},
        {101, u"SkillBar", 745, 0},       {103, u"SkillUpkeep", 748, 0},
        {104, u"SkillWarmup", 747, 1},    {108, u"StatEnergy", 738, 1},
        {109, u"StatHealth", 740, 1},     {112, u"BtnTrade", 39368, 0},
        {113, u"WeaponBar", 752, 0},
    };
    const std::vector<Element> observer = {
        {86, u"ObserveAuto", 743, 0},
        {88, u"ObservedPartiesHud", 744, -3},
    };
    // Both in an outpost with a district: its selector is everyone's.
    for (const bool observing : {false, true}) {
        SCOPED_TRACE(observing ? "observer" : "player");
        world.observing = observing;
        world.mapKind = 0;
        Open();
        Pump();
        const std::vector<Element>& own = observing ? observer : player;
        std::vector<Element> expected = everyone;
        expected.insert(expected.end(), own.begin(), own.end());
        std::set<u32> codes;
        for (const Element& e : expected) {
            codes.insert(e.code);
            const FrameId child = FrameGetChild(view, e.code);
            ASSERT_TRUE(child) << e.code;
            if (e.name) {
                EXPECT_EQ(FrameIdOf(FrameFindChildByName(FrameFromId(view), StrHashI(e.name))), child)
                    << e.code;
            }
            EXPECT_EQ(std::u16string(FrameGetTitle(child)), TitleText(e.title)) << e.code;
            EXPECT_EQ(FrameFromId(child)->rel.m_priority, e.zOrder) << e.code;
        }
        // Nothing else among the fixed elements (the start-menu icons from 114 are the bar's).
        for (u32 code : Codes()) {
            if (code < 114) {
                EXPECT_TRUE(codes.count(code)) << "an element the view should not make: " << code;
            }
        }
        FrameDestroy(view);
    }
}

}  // namespace
