// The agent name label and the profession texts, on the real frame system: the profession line
// by what is known, names by the agent's kind, suspended updates and the label without a name.
#include <gtest/gtest.h>

#include <string>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeCharViews.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmAgentNameTestNs {

using TestSupport::GmFakeCharViews;
using TestSupport::GmFakeWorld;

constexpr u32 CHARACTER = 7, ITEM = 9;
// The names the fakes answer (coded texts of two text ids).
std::u16string s_characterName, s_itemName;

std::u16string Coded(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}
std::u16string Abbrev(u32 profession) {
    return Coded(TextEncodeId(ConstCharGetProfessionAbbrev(profession)));
}

class GmAgentNameTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        world.agents[CHARACTER] = {};
        world.agents[ITEM] = {};
        world.agents[ITEM].type = 1024;
        s_characterName = Coded(TextEncodeId(3001));
        s_itemName = Coded(TextEncodeId(3002));
        views.chars[CHARACTER].name = s_characterName.c_str();
        views.chars[CHARACTER].primary = 1;
        views.chars[CHARACTER].secondary = 2;
        views.chars[CHARACTER].level = 20;
        procs.itemAgentGetDescription = [](u32 agent) {
            return agent == ITEM ? s_itemName.c_str() : nullptr;
        };
        GmSetUiProcs(&procs);
    }
    void TearDown() override {
        DestroyRoot();
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    std::u16string Line(FrameId label, u32 child) {
        const FrameId line = FrameGetChild(label, child);
        if (!line)
            return u"(none)";
        TArray<char16_t> text;
        CtlTextMlGetCodedText(line, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    GmUiProcs procs{};
    GmFakeCharViews views{&procs};
    GmFakeWorld world;
};

// The profession line: both professions and a level (826), one profession (825), a level alone
// (705), nothing (the empty text 1); a profession past the table counts as none.
TEST_F(GmAgentNameTest, ProfessionTexts) {
    struct Case {
        u32 primary, secondary, level;
        std::u16string expected;
    };
    const Case cases[] = {
        {1, 2, 20, Coded(TextEncode(826, TEXT_PARAM_SEGMENT1, Abbrev(1).c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                    Abbrev(2).c_str(), TEXT_PARAM_NUM1, 20, 0))},
        {1, 2, GM_AGENT_NO_LEVEL,
         Coded(TextEncode(826, TEXT_PARAM_SEGMENT1, Abbrev(1).c_str(), TEXT_PARAM_SEGMENT1 + 1, Abbrev(2).c_str(), 0))},
        {3, 0, 5, Coded(TextEncode(825, TEXT_PARAM_SEGMENT1, Abbrev(3).c_str(), TEXT_PARAM_NUM1, 5, 0))},
        {0, 0, 7, Coded(TextEncode(705, TEXT_PARAM_NUM1, 7, 0))},
        {0, 0, GM_AGENT_NO_LEVEL, Coded(TextEncodeId(1))},
        {99, 0, GM_AGENT_NO_LEVEL, Coded(TextEncodeId(1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primary * 1000 + c.secondary);
        EXPECT_EQ(Coded(GmAgentProfessionText(c.primary, c.secondary, c.level)), c.expected);
    }
}

// A character shows its name and professions with its level (none with style 0x1000); an item
// its description and an empty line; a player's row the player's name.
TEST_F(GmAgentNameTest, NamesByKind) {
    const FrameId label = FrameCreate(Root(), 0x100, 1, GmAgentNameLabelProc, 0, nullptr);
    FrameSendMessage(label, GM_AGENT_NAME_MSG_SET_AGENT, CHARACTER, 0);
    EXPECT_EQ(Line(label, GM_AGENT_NAME_CHILD_NAME), s_characterName);
    EXPECT_EQ(Line(label, GM_AGENT_NAME_CHILD_PROFESSIONS), Coded(GmAgentProfessionText(1, 2, 20)));
    FrameSendMessage(label, GM_AGENT_NAME_MSG_SET_AGENT, ITEM, 0);
    EXPECT_EQ(Line(label, GM_AGENT_NAME_CHILD_NAME), s_itemName);
    EXPECT_EQ(Line(label, GM_AGENT_NAME_CHILD_PROFESSIONS), Coded(TextEncodeId(1)));
    FrameDestroy(label);
    const FrameId noLevel = FrameCreate(Root(), 0x1100, 1, GmAgentNameLabelProc, 0, nullptr);
    FrameSendMessage(noLevel, GM_AGENT_NAME_MSG_SET_AGENT, CHARACTER, 0);
    EXPECT_EQ(Line(noLevel, GM_AGENT_NAME_CHILD_PROFESSIONS), Coded(GmAgentProfessionText(1, 2, GM_AGENT_NO_LEVEL)));
    FrameDestroy(noLevel);
}

// Level and profession changes of the label's agent refresh its line, while updates run; a label
// without a name has no name line and ignores name changes.
TEST_F(GmAgentNameTest, UpdatesAndTheLabelWithoutAName) {
    const FrameId label = FrameCreate(Root(), 0x100, 1, GmAgentNameLabelProc, 0, nullptr);
    FrameSendMessage(label, GM_AGENT_NAME_MSG_SET_AGENT, CHARACTER, 0);
    views.chars[CHARACTER].level = 21;
    FrameSendMessage(label, GM_AGENT_NAME_MSG_ENABLE_UPDATES, 0, 0);
    FrameBroadcastWords(UI_MSG_CHAR_LEVEL_CHANGED, {CHARACTER, 21});
    EXPECT_EQ(Line(label, GM_AGENT_NAME_CHILD_PROFESSIONS), Coded(GmAgentProfessionText(1, 2, 20)));
    FrameSendMessage(label, GM_AGENT_NAME_MSG_ENABLE_UPDATES, 1, 0);
    EXPECT_EQ(Line(label, GM_AGENT_NAME_CHILD_PROFESSIONS), Coded(GmAgentProfessionText(1, 2, 21)));
    views.chars[CHARACTER].primary = 4;
    FrameBroadcastWords(UI_MSG_CHAR_PROFESSIONS_CHANGED, {9, 4, 2});  // another agent
    EXPECT_EQ(Line(label, GM_AGENT_NAME_CHILD_PROFESSIONS), Coded(GmAgentProfessionText(1, 2, 21)));
    FrameBroadcastWords(UI_MSG_CHAR_PROFESSIONS_CHANGED, {CHARACTER, 4, 2});
    EXPECT_EQ(Line(label, GM_AGENT_NAME_CHILD_PROFESSIONS), Coded(GmAgentProfessionText(4, 2, 21)));
    FrameDestroy(label);

    const FrameId noName = FrameCreate(Root(), 0x2100, 1, GmAgentNameLabelProc, 0, nullptr);
    FrameSendMessage(noName, GM_AGENT_NAME_MSG_SET_AGENT, CHARACTER, 0);
    EXPECT_EQ(Line(noName, GM_AGENT_NAME_CHILD_NAME), u"(none)");
    FrameBroadcastWords(UI_MSG_AGENT_NAME_CHANGED, {CHARACTER, 0});
    EXPECT_EQ(Line(noName, GM_AGENT_NAME_CHILD_NAME), u"(none)");
    EXPECT_EQ(Line(noName, GM_AGENT_NAME_CHILD_PROFESSIONS), Coded(GmAgentProfessionText(4, 2, 21)));
    FrameDestroy(noName);
}

TEST_F(GmAgentNameTest, RectDims) {
    const FrameVec2 dims = MathRectGetDims({10, 20, 50, 25});
    EXPECT_EQ(dims.x, 40.0f);
    EXPECT_EQ(dims.y, 5.0f);
}

}  // namespace GmAgentNameTestNs
