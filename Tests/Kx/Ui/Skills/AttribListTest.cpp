// The attribute list on the frame system: its rows follow the character client's attributes of
// the agent, its buttons show, enable and send by the attribute, the agent's points and the
// map, the level shows the effective level coloured against the base level, and the tooltip
// explains each part with the refusals that apply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"

namespace AttribListTests {

using namespace SkillsTest;

constexpr u32 AGENT = 40, OTHER = 41, A = 3, B = 5, C = 8;
constexpr u32 TOP = GM_CHAR_ATTRIB_TOP;

class AttribListTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
    }
    void TearDown() override {
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId List(u32 agent) {
        const FrameId list = FrameCreate(root, 0, ++m_child, AttribListProc, 0, nullptr);
        FrameSetRect(list, {10, 10}, {300, 400});
        FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, agent, 0);
        Pass();
        return list;
    }
    static FrameId Page(FrameId list) {
        FrameId page = 0;
        FrameSendMessage(FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0,
                         (uintptr_t)&page);
        return page;
    }
    // The rows' codes from the top.
    static std::vector<u32> Rows(FrameId list) {
        std::vector<u32> out;
        const FrameId page = Page(list);
        FrameId f = 0;
        u32 code = 0;
        CtlFrameListGetItem(page, CTL_FRAMELIST_FIRST, 0, &f, &code);
        while (f) {
            out.push_back(code);
            const u32 at = code;
            f = 0;
            CtlFrameListGetItem(page, CTL_FRAMELIST_AFTER, at, &f, &code);
        }
        return out;
    }
    static FrameId Row(FrameId list, u32 attribute) {
        return CtlFrameListGetItemFrameId(Page(list), attribute);
    }
    static FrameId Button(FrameId row, u32 which) {
        return FrameGetChild(FrameGetChild(row, which), ATTRIB_BTN_CHILD_BUTTON);
    }
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static u32 Color(FrameId text) {
        u32 color = 0;
        FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
        return color;
    }
    static void Changed(u32 agent, const GmCharAttrib& a) {
        for (GmCharAttrib& held : s_world.attribs[agent])
            if (held.attribute == a.attribute)
                held = a;
        const u32 record[5] = {a.attribute, a.base, (u32)a.level, a.pointsBack, a.pointsNext};
        FrameBroadcastWords(UI_MSG_ATTRIB_CHANGED, {agent, (uintptr_t)record});
    }
    u32 m_child = 0;
};

// Rows in the client's order; an attribute past the known ones gets none; an attribute taken
// from the agent loses its row, one gained gets one; another agent's changes pass by; a change
// of professions rebuilds the list.
TEST_F(AttribListTest, RowsFollowTheAgentsAttributes) {
    s_world.attribs[AGENT] = {{B, 1, 1, 1, 2}, {A, 0, 0, 0, 1}, {60, 0, 0, 0, 1}};
    s_world.attribs[OTHER] = {{C, 0, 0, 0, 1}};
    const FrameId list = List(AGENT);
    EXPECT_EQ(Rows(list), (std::vector<u32>{B, A}));
    const FrameId name = FrameGetChild(Row(list, B), ATTRIB_ROW_CHILD_NAME);
    EXPECT_EQ(Coded(name), std::u16string(TextEncodeId(ConstAttribGetNameText(B))));

    FrameBroadcastWords(UI_MSG_ATTRIB_REMOVED, {AGENT, B});
    FrameBroadcastWords(UI_MSG_ATTRIB_REMOVED, {OTHER, A});
    EXPECT_EQ(Rows(list), (std::vector<u32>{A}));
    s_world.attribs[AGENT].push_back({C, 0, 0, 0, 1});
    Changed(AGENT, {C, 0, 0, 0, 1});
    Changed(OTHER, {C, 0, 0, 0, 1});
    EXPECT_EQ(Rows(list), (std::vector<u32>{A, C}));

    s_world.attribs[AGENT] = {{C, 0, 0, 0, 1}, {B, 0, 0, 0, 1}};
    FrameBroadcastWords(UI_MSG_PROFESSIONS, {OTHER, 1, 2});
    EXPECT_EQ(Rows(list), (std::vector<u32>{A, C}));
    FrameBroadcastWords(UI_MSG_PROFESSIONS, {AGENT, 1, 2});
    EXPECT_EQ(Rows(list), (std::vector<u32>{C, B}));
    FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, OTHER, 0);
    EXPECT_EQ(Rows(list), (std::vector<u32>{C}));
    FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, 0, 0);
    EXPECT_TRUE(Rows(list).empty());
}

// Whether each button shows and may be pressed, by the attribute, the unspent points and the
// map: lowering needs assigned points and an outpost or the game flag; raising needs a next step
// the points pay for, and no map type bit 0x40000 in a game map.
struct ButtonCase {
    const char* name;
    GmCharAttrib attrib;
    i32 points;
    u32 mapKind, mapType;
    bool gameFlag;
    bool decShown, decEnabled, incShown, incEnabled;
};
const ButtonCase BUTTON_CASES[] = {
    {"nothing assigned", {A, 0, 0, 0, 1}, 5, 0, 0, false, false, true, true, true},
    {"at the top", {A, 12, 12, 3, TOP}, 5, 0, 0, false, true, true, false, false},
    {"points short", {A, 4, 4, 4, 5}, 4, 0, 0, false, true, true, true, false},
    {"points just enough", {A, 4, 4, 4, 5}, 5, 0, 0, false, true, true, true, true},
    {"game map", {A, 4, 4, 4, 5}, 9, 1, 0, false, true, false, true, true},
    {"game map, game flag", {A, 4, 4, 4, 5}, 9, 1, 0, true, true, true, true, true},
    {"restricted game map", {A, 4, 4, 4, 5}, 9, 1, 0x40000, true, true, true, true, false},
    {"restricted type in an outpost", {A, 4, 4, 4, 5}, 9, 0, 0x40000, false, true, true, true, true},
    {"points in debt", {A, 4, 4, 4, 5}, -3, 0, 0, false, true, true, true, false},
};

TEST_F(AttribListTest, ButtonsByAttributePointsAndMap) {
    for (const ButtonCase& c : BUTTON_CASES) {
        SCOPED_TRACE(c.name);
        s_world.attribs[AGENT] = {c.attrib};
        s_world.attribPoints[AGENT] = c.points;
        s_world.mapKind = c.mapKind;
        s_world.mapType = c.mapType;
        s_world.gameFlag = c.gameFlag;
        const FrameId list = List(AGENT);
        const FrameId row = Row(list, A);
        ASSERT_TRUE(row);
        EXPECT_EQ(FrameIsShown(FrameGetChild(row, ATTRIB_ROW_CHILD_DEC)), c.decShown);
        EXPECT_EQ(FrameIsEnabled(Button(row, ATTRIB_ROW_CHILD_DEC)), c.decEnabled);
        EXPECT_EQ(FrameIsShown(FrameGetChild(row, ATTRIB_ROW_CHILD_INC)), c.incShown);
        EXPECT_EQ(FrameIsEnabled(Button(row, ATTRIB_ROW_CHILD_INC)), c.incEnabled);
        FrameDestroy(list);
    }
}

// A press asks the character client for the step; the buttons then follow the client's report of
// the change and of the points left, for their own agent only.
TEST_F(AttribListTest, PressesSendStepsAndButtonsFollowTheClient) {
    s_world.attribs[AGENT] = {{A, 0, 0, 0, 1}};
    s_world.attribPoints[AGENT] = 1;
    const FrameId list = List(AGENT);
    const FrameId row = Row(list, A);
    FrameSendMessage(Button(row, ATTRIB_ROW_CHILD_INC), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_world.attribSteps, (std::vector<std::vector<u32>>{{AGENT, A, 1}}));

    s_world.attribPoints[AGENT] = 0;
    Changed(AGENT, {A, 1, 1, 1, 2});
    EXPECT_TRUE(FrameIsShown(FrameGetChild(row, ATTRIB_ROW_CHILD_DEC)));
    EXPECT_FALSE(FrameIsEnabled(Button(row, ATTRIB_ROW_CHILD_INC)));
    FrameSendMessage(Button(row, ATTRIB_ROW_CHILD_DEC), CTL_BTN_MSG_CLICK, 0, 0);
    EXPECT_EQ(s_world.attribSteps.back(), (std::vector<u32>{AGENT, A, 0}));

    s_world.attribPoints[AGENT] = 2;
    FrameBroadcastWords(UI_MSG_ATTRIB_POINTS, {OTHER, 2});
    EXPECT_FALSE(FrameIsEnabled(Button(row, ATTRIB_ROW_CHILD_INC)));
    FrameBroadcastWords(UI_MSG_ATTRIB_POINTS, {AGENT, 2});
    EXPECT_TRUE(FrameIsEnabled(Button(row, ATTRIB_ROW_CHILD_INC)));
}

// The level: the effective level (a negative one reads 0), in red below the base level, blue
// above it, white at it.
TEST_F(AttribListTest, LevelShowsTheEffectiveLevelColouredByBonuses) {
    s_world.attribs[AGENT] = {{A, 5, 5, 5, 6}};
    const FrameId list = List(AGENT);
    const FrameId level =
        FrameGetChild(FrameGetChild(Row(list, A), ATTRIB_ROW_CHILD_LEVEL), ATTRIB_LEVEL_CHILD_TEXT);
    struct Case {
        i32 level;
        u32 shown, color;
    };
    for (const Case& c :
         {Case{5, 5, 0xfff0f0f0}, Case{8, 8, 0xff4bb3f6}, Case{3, 3, 0xffe65046}, Case{-2, 0, 0xffe65046}}) {
        Changed(AGENT, {A, 5, c.level, 5, 6});
        EXPECT_EQ(Coded(level), std::u16string(TextEncode(4, TEXT_PARAM_NUM1, c.shown, 0u))) << c.level;
        EXPECT_EQ(Color(level), c.color) << c.level;
    }
}

// The tooltip's sections by its style: the level with text 707 or 708; the lower step with 709,
// and 710 in a game map without the game flag; the raise step with 711, and 712 with the missing
// points when the unspent points fall short; the name alone with its description.
TEST_F(AttribListTest, TooltipExplainsEachPartAndItsRefusals) {
    s_world.attribs[AGENT] = {{A, 4, 6, 4, 5}};
    s_world.attribPoints[AGENT] = 2;
    s_world.mapKind = 1;
    const std::u16string name = TextEncodeId(ConstAttribGetNameText(A));
    const auto tipText = [&](u32 style) {
        const AttribCreate create{AGENT, A};
        const FrameId tip =
            FrameCreate(root, style, ++m_child, GmTipCharAttribProc, (uintptr_t)&create, nullptr);
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, GM_TIP_CHAR_ATTRIB_CHILD_TEXT), &coded);
        std::u16string out = coded.Count() ? coded.Ptr() : u"";
        FrameDestroy(tip);
        return out;
    };
    const auto join = [](std::initializer_list<std::u16string> parts) {
        TextBuffer b;
        for (const std::u16string& p : parts)
            TextAppendCodedToBuffer(&b, p.c_str());
        return std::u16string(b.Ptr());
    };
    const std::u16string brk = TextEncodeId(2);
    const std::u16string level =
        TextEncode(708, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_NUM1 + 1, 6u, TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
    const std::u16string dec = TextEncode(709, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_NUM1 + 1, 4u,
                                          TEXT_PARAM_NUM1 + 2, 3u, TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
    const std::u16string inc = TextEncode(711, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_NUM1 + 1, 4u,
                                          TEXT_PARAM_NUM1 + 2, 5u, TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
    const std::u16string shortBy =
        TextEncode(712, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_NUM1, 3u, 0u);
    EXPECT_EQ(tipText(GM_TIP_CHAR_ATTRIB_STYLE_LEVEL), level);
    EXPECT_EQ(tipText(GM_TIP_CHAR_ATTRIB_STYLE_DEC), join({dec, TextEncodeId(710)}));
    EXPECT_EQ(tipText(GM_TIP_CHAR_ATTRIB_STYLE_INC), join({inc, shortBy}));
    EXPECT_EQ(tipText(GM_TIP_CHAR_ATTRIB_STYLE_LEVEL | GM_TIP_CHAR_ATTRIB_STYLE_INC),
              join({level, brk, brk, inc, shortBy}));
    EXPECT_EQ(tipText(0), join({name, brk, TextEncodeId(ConstAttribGetDescText(A))}));

    // In a game map with the game flag, and with the points to pay, nothing is refused.
    s_world.gameFlag = true;
    s_world.attribPoints[AGENT] = 5;
    Changed(AGENT, {A, 4, 4, 4, 5});
    EXPECT_EQ(tipText(GM_TIP_CHAR_ATTRIB_STYLE_DEC), dec);
    EXPECT_EQ(tipText(GM_TIP_CHAR_ATTRIB_STYLE_INC), inc);
    EXPECT_EQ(tipText(GM_TIP_CHAR_ATTRIB_STYLE_LEVEL),
              std::u16string(TextEncode(707, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_NUM1 + 1, 4u,
                                        TEXT_PARAM_SEGMENT1, name.c_str(), 0u)));
}

}  // namespace AttribListTests
