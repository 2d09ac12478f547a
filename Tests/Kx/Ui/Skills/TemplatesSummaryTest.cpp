// The template summary on the frame system: a stored template's title and its error texts, the
// skill part's profession line (the warning colour for what the target cannot take) and its
// attribute line in the order the build's values give, the equipment part's wearer, the code
// button's request, and the template tooltip of the list's items.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/TestSupport.h"

namespace TemplatesSummaryTests {

using SkillsTest::s_world;

namespace {

// A skill template of profession 3 (attribute 16 at 12, skill 13), spelled from the code layout.
const char* const SKILL_CODE = "OwARAZoBAAAAAAAAAA";
constexpr u32 CHARACTER = 7, HERO = 9;
constexpr u32 SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL;
constexpr u32 SKILL_PART_ATTRIBS = 9, SKILL_PART_PROFESSIONS = 10;

std::u16string Copy(const char16_t* coded) {
    return coded ? coded : u"";
}
std::u16string Profession(u32 p) {
    return Copy(TextEncodeId(ConstCharGetProfessionName(p)));
}
// The warning colour's markup as literal text (8) around the coded text.
std::u16string Warning(const std::u16string& coded) {
    TextBuffer buffer;
    TextEncodeToBuffer(&buffer, 8, TEXT_PARAM_LITERAL1, u"<c=@Warning>", 0u);
    TextAppendCodedToBuffer(&buffer, coded.c_str());
    return Copy(TextAppendToBuffer(&buffer, 8, TEXT_PARAM_LITERAL1, u"</c>", 0u));
}
std::u16string Attrib(u32 value, u32 attribute) {
    const std::u16string name = Copy(TextEncodeId(ConstAttribGetNameText(attribute)));
    return Copy(TextEncode(47348, TEXT_PARAM_NUM1, value, TEXT_PARAM_SEGMENT1, name.c_str(), 0u));
}
std::u16string Join(const std::u16string& a, const std::u16string& b) {
    return Copy(TextEncode(9, TEXT_PARAM_SEGMENT1, a.c_str(), TEXT_PARAM_SEGMENT1 + 1, b.c_str(), 0u));
}
std::u16string Coded(FrameId textMl) {
    TArray<char16_t> coded;
    FrameSendMessage(textMl, CTLTEXTML_MSG_GET_CODED, 0, (uintptr_t)&coded);
    return coded.Count() ? coded.Ptr() : u"";
}

std::vector<std::vector<uintptr_t>> s_codeRequests;
i32 HearerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_OPEN_TEMPLATE) {
        const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
        std::vector<uintptr_t> heard(words, words + lparam);
        const auto& code = *reinterpret_cast<const TArray<char16_t>*>(words[2]);
        heard[2] = code.Count() && std::u16string(code.Ptr()) == u"OwARAZoBAAAAAAAAAA";
        s_codeRequests.push_back(heard);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class TemplatesSummaryTest : public CtlTest::DrawFixture {
protected:
    ChatTest::ClockScope m_clock;
    std::string m_skills;

    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = CHARACTER;
        s_world.professions[CHARACTER] = {3, 0};
        s_world.professions[HERO] = {1, 0};
        s_codeRequests.clear();
        const std::string folder = ChatTest::UserDataFolder() + "/Templates";
        std::filesystem::remove_all(folder);
        m_skills = folder + "/Skills";
        std::filesystem::create_directories(m_skills);
        TestSupport::WriteFile(m_skills + "/build.txt", SKILL_CODE);
        TestSupport::WriteFile(m_skills + "/broken.txt", "not a code");
        TestSupport::WriteFile(m_skills + "/gone.txt", SKILL_CODE);
        AccountCliTemplateLoad(SKILL);
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        AccountCliTemplateUnload(SKILL);
        std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Make(u32 style, u32 target) {
        const FrameId f = FrameCreate(root, style, ++m_code, TemplatesSummaryProc, 0, nullptr);
        FrameSendMessage(f, TEMPLATES_SUMMARY_MSG_SET_TARGET, target, 0);
        FrameSetRect(f, {0, 0}, {320, 200});
        return f;
    }
    static u32 Stored(const char16_t* name) {
        u32 id = 0;
        while (AccountCliTemplateNext(SKILL, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
            if (std::u16string(AccountCliTemplateGetName(id)) == name)
                return id;
        return 0;
    }
    static std::u16string Title(FrameId summary) {
        TArray<char16_t> coded;
        FrameSendMessage(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_TITLE), 70, 0, (uintptr_t)&coded);
        return coded.Count() ? coded.Ptr() : u"";
    }
    static FrameId Part(FrameId summary, u32 code) {
        return FrameGetChild(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL), code);
    }
    u32 m_code = 0;
};

}  // namespace

// A stored template shows its name as the title and its part; a file that does not decode
// shows 47349 and one removed from disk 47351, both without a part; template 0 shows nothing.
TEST_F(TemplatesSummaryTest, StoredTemplatesShowTheirPartOrWhyNot) {
    const struct {
        const char16_t* name;
        bool part;
        TextId error;
    } cases[] = {{u"build", true, 0}, {u"broken", false, 47349}, {u"gone", false, 47351}};
    std::filesystem::remove(m_skills + "/gone.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        const u32 id = Stored(c.name);
        ASSERT_TRUE(id);
        const FrameId s = Make(0, 0);
        FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, id, 0);
        EXPECT_EQ(Title(s), Copy(TextEncode(8, TEXT_PARAM_LITERAL1, c.name, 0u)));
        EXPECT_EQ(FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILL) != 0, c.part);
        const FrameId error = FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_ERROR);
        EXPECT_EQ(error != 0, c.error != 0);
        if (error) {
            EXPECT_EQ(Coded(error), Copy(TextEncodeId(c.error)));
        }
        FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, 0, 0);
        EXPECT_FALSE(FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILL));
        FrameDestroy(s);
    }
}

// The profession line: the primary alone when the secondary is unused, "primary / secondary"
// (text 767) when used, text 3 without professions; the primary in the warning colour for a
// target of another profession, the secondary for a controlled character that cannot take it.
TEST_F(TemplatesSummaryTest, TheProfessionLineWarnsAboutWhatTheTargetCannotTake) {
    const struct {
        const char* name;
        u32 target, primary, secondary;
        std::u16string line;
    } cases[] = {
        {"fits", CHARACTER, 3, 0, Profession(3)},
        {"another profession", HERO, 3, 0, Warning(Profession(3))},
        {"no professions", CHARACTER, 0, 0, Copy(TextEncodeId(3))},
        {"no target", 0, 3, 0, Profession(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTemplateDataSkill data{};
        data.profPrimary = c.primary;
        data.profSecondary = c.secondary;
        data.skill[0] = 13;
        const FrameId s = Make(0, c.target);
        FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_SKILL, (uintptr_t)&data, 0);
        EXPECT_EQ(Coded(Part(s, SKILL_PART_PROFESSIONS)), c.line);
        FrameDestroy(s);
    }
}

// The equipment part names the profession its items ask of the wearer, in the warning colour
// when the hero is of another; items any profession wears, or a controlled character that
// takes no equipment template, hide the line.
TEST_F(TemplatesSummaryTest, TheEquipmentPartWarnsOfAnotherWearer) {
    constexpr u32 HERO_PRIMARY = 1, ANY = CHAR_PROFESSIONS;
    const u32 fits = SkillsTest::PvpItemWornBy([](u32 p) { return p == HERO_PRIMARY; });
    const u32 other = SkillsTest::PvpItemWornBy([](u32 p) { return p != HERO_PRIMARY && p != ANY; });
    const u32 any = SkillsTest::PvpItemWornBy([](u32 p) { return p == ANY; });
    ASSERT_TRUE(fits && other && any);
    const struct {
        const char* name;
        u32 target, item;
        std::u16string line;  // empty: hidden
    } cases[] = {
        {"the hero's profession", HERO, fits, Profession(HERO_PRIMARY)},
        {"another profession", HERO, other, Warning(Profession(ConstItemPvpGet(other)->profession))},
        {"any profession", HERO, any, u""},
        {"the character, not PvP-only", CHARACTER, other, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountTemplateDataEquip data{};
        data.itemCount = 1;
        data.items[0] = {3, c.item, 0, {}, 0};
        const FrameId s = Make(0, c.target);
        FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_EQUIP, (uintptr_t)&data, 0);
        const FrameId part = FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_EQUIP);
        ASSERT_TRUE(part);
        const FrameId line = FrameGetChild(part, 0);
        EXPECT_EQ(FrameIsShown(line), !c.line.empty());
        if (!c.line.empty()) {
            EXPECT_EQ(Coded(line), c.line);
        }
        FrameDestroy(s);
    }
}

// The attributes: sorted by value, largest first with equal values in build order, and listed
// from the last of those to the first, so that equal values read in the reverse of the build's
// order and the largest comes last; none hides the line.
TEST_F(TemplatesSummaryTest, AttributesAreListedLargestLast) {
    AccountTemplateDataSkill data{};
    data.profPrimary = 3;
    data.attribCount = 3;
    data.attrib[0] = 16, data.attribValue[0] = 5;
    data.attrib[1] = 17, data.attribValue[1] = 9;
    data.attrib[2] = 18, data.attribValue[2] = 5;
    const FrameId s = Make(0, CHARACTER);
    FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_SKILL, (uintptr_t)&data, 0);
    const FrameId line = Part(s, SKILL_PART_ATTRIBS);
    EXPECT_TRUE(FrameIsShown(line));
    EXPECT_EQ(Coded(line), Join(Join(Attrib(5, 18), Attrib(5, 16)), Attrib(9, 17)));
    data.attribCount = 0;
    FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_SKILL, (uintptr_t)&data, 0);
    EXPECT_FALSE(FrameIsShown(line));
}

// The code button shows with a build and asks for the code dialog with the shown build's code,
// no source agent; the tooltip of a template item is a passive summary with no button.
TEST_F(TemplatesSummaryTest, TheCodeButtonAsksForTheCodeDialogAndTheTipIsPassive) {
    const FrameId hearer = FrameCreate(root, 0, 900, HearerProc, 0, nullptr);
    FrameRegisterBroadcast(hearer, UI_MSG_OPEN_TEMPLATE);
    const FrameId s = Make(TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, CHARACTER);
    EXPECT_FALSE(FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_CODE));
    FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, Stored(u"build"), 0);
    const FrameId button = FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_CODE);
    ASSERT_TRUE(button);
    FrameNotifyParent(button, 6, 0, 0);
    ASSERT_EQ(s_codeRequests.size(), 1u);
    EXPECT_EQ(s_codeRequests[0][0], 0u);
    EXPECT_EQ(s_codeRequests[0][1], SKILL);
    EXPECT_EQ(s_codeRequests[0][2], 1u);  // the build's code
    FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, 0, 0);
    EXPECT_FALSE(FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_CODE));

    const TemplatesTipCreateParam param{Stored(u"build"), HERO};
    const FrameId tip = FrameCreate(root, 0, 901, TemplatesTipProc, (uintptr_t)&param, nullptr);
    const FrameId summary = FrameGetChild(tip, 0);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(FrameTestStyles(summary, TEMPLATES_SUMMARY_STYLE_PASSIVE));
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));
    EXPECT_EQ(Coded(Part(summary, SKILL_PART_PROFESSIONS)), Warning(Profession(3)));
    const FrameVec2 size = FrameMeasure(tip, {1000, 1000});
    EXPECT_GE(size.x, 8 * 32.0f);  // eight icons of a passive part
}

}  // namespace TemplatesSummaryTests

namespace TemplatesSummaryTests {

// A template deleted while it shows is let go: the summary empties and a later change of target
// reads nothing of the freed id.
TEST_F(TemplatesSummaryTest, ADeletedTemplateIsLetGo) {
    const FrameId s = Make(0, CHARACTER);
    const u32 id = Stored(u"build");
    FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, id, 0);
    ASSERT_TRUE(FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILL));
    u32 result = 0;
    ASSERT_TRUE(AccountCliTemplateDelete(id, &result));
    EXPECT_FALSE(FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_SKILL));
    FrameSendMessage(s, TEMPLATES_SUMMARY_MSG_SET_TARGET, HERO, 0);
    EXPECT_FALSE(FrameGetChild(s, TEMPLATES_SUMMARY_CHILD_TITLE));
}

}  // namespace TemplatesSummaryTests
