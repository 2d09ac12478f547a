// The damage monitor on the real frame system and the test's clock: hits summed by skill, a full
// column reusing the entry hit longest ago and a faded entry before any new one, no fading under
// the mouse or while the character is dead, the column shrunk to its room, and the side of the
// icon by the entry's place on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Frame/FrameInputEnv.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmDmgMonitorTestNs {

using TestSupport::GmFakeCharViews;
using TestSupport::GmFakeWorld;

constexpr u32 SELF = 4;
constexpr u32 CHILD_ICON = 0, CHILD_NAME = 1, CHILD_COUNT = 2;
constexpr u32 TEXT_HITS = 55319;

std::vector<u32> s_noted;

class GmDmgMonitorTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);
        FrameLayoutPass();
        procs.skillRecord = [](u32 skill) -> const ConstSkill* {
            static ConstSkill record{};
            record = {};
            record.id = skill;
            record.name = 2000 + skill;
            return &record;
        };
        procs.helpGuideNoteSkill = [](u32 skill) { s_noted.push_back(skill); };
        views.chars[SELF] = {};
        GmSetUiProcs(&procs);
        world.controlled = SELF;
        s_noted.clear();
    }
    void TearDown() override {
        DestroyRoot();
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }

    // The monitor at (x, 100) with room for `rows` entries.
    FrameId Monitor(float rows, float x = 20) {
        const FrameId monitor = FrameCreate(Root(), 0, 14, GmDmgMonitorProc, 0, nullptr);
        e = FrameGetFontHeight(monitor) / 2 + 32;
        FrameSetRect(monitor, {x, 100}, {200, rows * e});
        FrameLayoutPass();
        return monitor;
    }
    static void Hit(u32 damage, u32 skill) {
        const uintptr_t words[3] = {damage, skill, 0};
        FrameBroadcast(UI_MSG_CHAR_DAMAGE_TAKEN, (uintptr_t)words, 3);
        FrameLayoutPass();
    }
    // Time passes: the entries age and their fades run.
    static void Pass(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
            float step = 0.05f;
            FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&step, 0);
            FrameContentUpdate(step);
        }
        FrameLayoutPass();
    }
    // The entries top to bottom: "total/skill", and "x<count>" after a shown count text.
    static std::vector<std::string> Entries(FrameId monitor) {
        std::vector<std::string> out;
        const FrameId list = FrameGetChild(monitor, 0);
        for (FrameId entry = FrameEnumChildren(list, FRAME_REL_FIRST_CHILD, 0); entry;
             entry = FrameEnumChildren(list, FRAME_REL_NEXT_CHILD, entry)) {
            GmDmgHit data{};
            FrameSendMessage(entry, GM_DMG_ENTRY_MSG_GET_DATA, (uintptr_t)&data, 0);
            std::string line = std::to_string(data.damage) + "/" + std::to_string(data.skill);
            const FrameId count = FrameGetChild(entry, CHILD_COUNT);
            if (FrameIsShown(count))
                for (u32 n = 2; n < 10; ++n)
                    if (Coded(count) == TextEncode(TEXT_HITS, TEXT_PARAM_NUM1, n, 0))
                        line += " x" + std::to_string(n);
            out.push_back(line);
        }
        return out;
    }
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(&coded[0]) : std::u16string();
    }
    static FrameId Entry(FrameId monitor, u32 index) {
        FrameId entry = FrameEnumChildren(FrameGetChild(monitor, 0), FRAME_REL_FIRST_CHILD, 0);
        while (entry && index--)
            entry = FrameEnumChildren(FrameGetChild(monitor, 0), FRAME_REL_NEXT_CHILD, entry);
        return entry;
    }

    GmUiProcs procs{};
    GmFakeCharViews views{&procs};
    GmFakeWorld world;
    float e = 0;
};

// Hits of one skill add up in one entry with the count of hits; a hit without a skill is
// ignored; a total that would pass 2^32 - 1 stays there; the help guide hears of each skill hit.
TEST_F(GmDmgMonitorTest, HitsOfASkillAddUp) {
    const FrameId monitor = Monitor(4);
    Hit(10, 5);
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"10/5"}));
    Hit(20, 5);
    Hit(30, 5);
    Hit(99, 0);
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"60/5 x3"}));
    EXPECT_EQ(Coded(FrameGetChild(Entry(monitor, 0), CHILD_NAME)), std::u16string(TextEncodeId(2005)));
    Hit(0xFFFFFFF0u, 6);
    Hit(0x20, 6);
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"60/5 x3", "4294967295/6 x2"}));
    EXPECT_EQ(s_noted, (std::vector<u32>{5, 5, 5, 6, 6}));
}

// With room for 4, a fifth skill takes the entry hit longest ago (its count starts again); an
// entry that faded out is taken before a new one is added, though there is room.
TEST_F(GmDmgMonitorTest, AFullColumnReusesTheOldestAndAFadedEntryComesFirst) {
    const FrameId monitor = Monitor(4);
    Hit(5, 1);
    for (u32 skill = 1; skill <= 4; ++skill) {
        Hit(10 * skill, skill);
        Pass(0.5f);
    }
    Hit(1, 2);  // skill 2 is hit again; skill 1's entry, hit twice, was hit longest ago
    Pass(0.5f);
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"15/1 x2", "21/2 x2", "30/3", "40/4"}));
    Hit(55, 5);
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"55/5", "21/2 x2", "30/3", "40/4"}));
    FrameDestroy(monitor);

    const FrameId roomy = Monitor(8);
    Hit(10, 1);
    Pass(3);
    Hit(20, 2);
    Pass(2.5f);  // skill 1's entry: 5.5 s, faded out; skill 2's: 2.5 s
    EXPECT_LT(FrameGetOpacity(Entry(roomy, 0)), 0.05f);
    EXPECT_EQ(Entries(roomy), (std::vector<std::string>{"10/0", "20/2"}));
    Hit(30, 3);
    EXPECT_EQ(Entries(roomy), (std::vector<std::string>{"30/3", "20/2"}));
    EXPECT_EQ(FrameGetOpacity(Entry(roomy, 0)), 1.0f);
}

// An entry fades out 4.75 s after its last hit, but not while the mouse rests on its icon, nor
// while the character is dead; an observer's entries fade whoever is dead.
TEST_F(GmDmgMonitorTest, NoFadeUnderTheMouseOrWhileDead) {
    const FrameId monitor = Monitor(4);
    Hit(10, 1);
    const FrameRect icon = FrameGetRect(FrameGetChild(Entry(monitor, 0), CHILD_ICON));
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, (icon.x0 + icon.x1) / 2, (icon.y0 + icon.y1) / 2, 0);
    Pass(6);
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"10/1"}));
    EXPECT_EQ(FrameGetOpacity(Entry(monitor, 0)), 1.0f);
    FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 900, 700, 0);

    views.chars[SELF].health.status = 0x10;
    Pass(6);
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"10/1"}));
    world.observing = true;
    Pass(0.5f);
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"10/0"}));
    world.observing = false;
    views.chars[SELF].health.status = 0;
}

// A column shrunk to room for 2 keeps 3 entries, the last ones going.
TEST_F(GmDmgMonitorTest, ShrinkingLeavesOneEntryPastTheRoom) {
    const FrameId monitor = Monitor(5);
    for (u32 skill = 1; skill <= 5; ++skill)
        Hit(skill, skill);
    EXPECT_EQ(Entries(monitor).size(), 5u);
    FrameSetRect(monitor, {20, 100}, {200, 2 * e});
    FrameLayoutPass();
    EXPECT_EQ(Entries(monitor), (std::vector<std::string>{"1/1", "2/2", "3/3"}));
}

// On the left of the screen the icon is at the left and the texts to its right; on the right
// quarter the icon is at the right and the texts to its left.
TEST_F(GmDmgMonitorTest, TheRightQuarterPutsTheIconRight) {
    for (float x : {20.0f, 800.0f}) {
        const FrameId monitor = Monitor(4, x);
        Hit(10, 1);
        Hit(10, 1);
        const FrameId entry = Entry(monitor, 0);
        const FrameRect icon = FrameGetRect(FrameGetChild(entry, CHILD_ICON));
        const FrameRect count = FrameGetRect(FrameGetChild(entry, CHILD_COUNT));
        const FrameRect name = FrameGetRect(FrameGetChild(entry, CHILD_NAME));
        EXPECT_EQ(icon.x1 - icon.x0, 32.0f);
        if (x < 512) {
            EXPECT_EQ(icon.x0, x);
            EXPECT_GT(count.x0, icon.x1);
            EXPECT_GE(name.x0, count.x1);
        } else {
            EXPECT_EQ(icon.x1, x + 200);
            EXPECT_LT(count.x1, icon.x0);
            EXPECT_LE(name.x1, count.x0);
        }
        FrameDestroy(monitor);
    }
}

}  // namespace GmDmgMonitorTestNs
