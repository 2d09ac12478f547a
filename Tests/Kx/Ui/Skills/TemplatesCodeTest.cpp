// The template code dialog on the frame system: a hero's build shown as its code and posted
// to the chat line as "[name;code]" with the ordinary skill's id; that code pasted back,
// applied to the controlled character and handed to the save dialog; a code that does not
// decode; the party's membership lock; the controlled character's default name filling the name box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"

namespace TemplatesCodeTests {

using namespace SkillsTest;

constexpr u32 ME = 7, HERO = 9;
// Content skills 1 (of profession 1) and 18 (of profession 2) and attribute 17 (the primary
// attribute of profession 1); the PvP version is the tests' own.
constexpr u32 PVP_VERSION = 500, ORDINARY = 18, OTHER = 1;

std::vector<std::u16string> s_chatInserts;
std::vector<std::vector<uintptr_t>> s_saveRequests;
std::vector<std::vector<u32>> s_sent;  // {0 secondary, 1 attributes, 2 skill bar, agent, ...}
bool s_locked = false;

i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_CHAT_INSERT) {
        s_chatInserts.emplace_back(reinterpret_cast<const char16_t*>(wparam));
        return 0;
    }
    if (hdr.msgId == UI_MSG_TEMPLATES_OPEN_SAVE) {
        const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
        s_saveRequests.emplace_back(words, words + lparam);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

AccountTemplateDataSkill Build(u32 primary, u32 secondary, std::vector<std::pair<u32, u32>> attribs,
                               std::vector<u32> skills) {
    AccountTemplateDataSkill d{};
    d.profPrimary = primary;
    d.profSecondary = secondary;
    for (const auto& [id, value] : attribs) {
        d.attrib[d.attribCount] = id;
        d.attribValue[d.attribCount++] = value;
    }
    for (u32 i = 0; i < skills.size(); ++i)
        d.skill[i] = skills[i];
    return d;
}

class TemplatesCodeTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = ME;
        s_chatInserts.clear();
        s_saveRequests.clear();
        s_sent.clear();
        s_locked = false;
        SkillsTest::Make(ORDINARY, 3, 0, 2);
        SkillsTest::Make(OTHER, 3, 0, 1);
        SkillsTest::Make(PVP_VERSION, 3, GM_SK_FLAG_PVP_VERSION, 2).counterpart = ORDINARY;
        s_world.professions[ME] = {1, 0};
        s_world.professionBits[ME] = 1u << 2;
        GmUiProcs p = GmProcs();
        p.partyIsMembershipLocked = [] { return s_locked; };
        p.missionIsObserver = [] { return false; };
        p.charSetProfessionSecondary = [](u32 agent, u32 profession) {
            s_sent.push_back({0, agent, profession});
        };
        p.charAttribSetAll = [](u32 agent, u32 count, const u32* attribs, const u32* values) {
            std::vector<u32> r = {1, agent, count};
            for (u32 i = 0; i < count; ++i)
                r.insert(r.end(), {attribs[i], values[i]});
            s_sent.push_back(r);
        };
        p.charSkillBarSetAll = [](u32 agent, u32 count, const u32* skills) {
            std::vector<u32> r = {2, agent, count};
            r.insert(r.end(), skills, skills + count);
            s_sent.push_back(r);
        };
        GmSetUiProcs(&p);
        const FrameId recorder = FrameCreate(root, 0, 900, RecorderProc, 0, nullptr);
        FrameRegisterBroadcast(recorder, UI_MSG_CHAT_INSERT);
        FrameRegisterBroadcast(recorder, UI_MSG_TEMPLATES_OPEN_SAVE);
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        SkillsTest::End();
        DrawFixture::TearDown();
    }

    // The dialog as the game view opens it, then a pass (none: the name's decode still pending).
    FrameId Open(const TemplatesCodeCreateParam& param, bool pass = true) {
        const FrameId f = FrameCreate(root, 0, ++m_child, TemplatesCodeProc, (uintptr_t)&param, nullptr);
        FrameSetRect(f, {10, 10}, {420, 300});
        if (pass)
            Pass();
        return f;
    }
    static std::u16string Box(FrameId dialog, u32 code) {
        char16_t text[1100] = {};
        FrameSendMessage(FrameGetChild(dialog, code), CTL_EDIT_MSG_GET_TEXT, 1100, (uintptr_t)text);
        return text;
    }
    // The player types into a box: its text, then its change notice.
    static void Type(FrameId dialog, u32 code, const char16_t* text) {
        const FrameId box = FrameGetChild(dialog, code);
        FrameSendMessage(box, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
        FrameNotifyParent(box, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    static void Press(FrameId dialog, u32 code) { FrameNotifyParent(FrameGetChild(dialog, code), 6, 0, 0); }
    static bool Enabled(FrameId dialog, u32 code) { return FrameIsEnabled(FrameGetChild(dialog, code)); }
    static std::vector<bool> Buttons(FrameId dialog) {
        return {Enabled(dialog, TEMPLATES_CODE_CHILD_APPLY), Enabled(dialog, TEMPLATES_CODE_CHILD_SAVE),
                Enabled(dialog, TEMPLATES_CODE_CHILD_POST)};
    }
    static std::u16string Code(const AccountTemplateDataSkill& d) {
        std::u16string code;
        TemplateSkillEncode(d, &code);
        return code;
    }
    u32 m_child = 0;
};

// A hero's build reads as its code and posts with the ordinary skill in place of its PvP
// version; pasted into a new dialog, that code applies to the controlled character in the
// server's order and goes to the save dialog as the type, no source and the build's 35 words.
TEST_F(TemplatesCodeTest, ACodeGoesRoundFromAHeroToTheChatAndBack) {
    s_world.heroes = {HERO};
    s_world.professions[HERO] = {1, 2};
    s_world.attribs[HERO] = {{17, 12, 12, 0, 0}, {18, 0, 0, 0, 0}};
    s_world.bar = {{0, {OTHER, 0}}, {3, {PVP_VERSION, 0}}};
    const FrameId hero = Open({HERO, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr, nullptr});

    const AccountTemplateDataSkill heroBuild = Build(1, 2, {{17, 12}}, {OTHER, 0, 0, ORDINARY});
    const std::u16string code = Code(heroBuild);
    EXPECT_EQ(Box(hero, TEMPLATES_CODE_CHILD_CODE), code);
    EXPECT_EQ(Box(hero, TEMPLATES_CODE_CHILD_NAME), u"");  // a hero's build gets no default name
    EXPECT_EQ(Buttons(hero), (std::vector<bool>{true, true, false}));

    Type(hero, TEMPLATES_CODE_CHILD_NAME, u"Hero [one]");
    EXPECT_EQ(Buttons(hero), (std::vector<bool>{true, true, true}));
    Press(hero, TEMPLATES_CODE_CHILD_POST);
    ASSERT_EQ(s_chatInserts.size(), 1u);
    EXPECT_EQ(s_chatInserts[0], u"[Hero one;" + code + u"]");

    // Pasted from the chat: the name and the code as given, nothing sent until applied.
    const FrameId pasted = Open({0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), u"Hero one"});
    EXPECT_EQ(Box(pasted, TEMPLATES_CODE_CHILD_NAME), u"Hero one");
    EXPECT_EQ(Box(pasted, TEMPLATES_CODE_CHILD_CODE), code);
    EXPECT_EQ(Buttons(pasted), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(s_sent.empty());
    Press(pasted, TEMPLATES_CODE_CHILD_APPLY);
    const std::vector<std::vector<u32>> applied = {
        {0, ME, 2},
        {1, ME, 1, 17, 12},
        {2, ME, 8, OTHER, 0, 0, ORDINARY, 0, 0, 0, 0},
    };
    EXPECT_EQ(s_sent, applied);
    EXPECT_TRUE(FrameGetChild(root, m_child));  // the dialog stays open

    Press(pasted, TEMPLATES_CODE_CHILD_SAVE);
    ASSERT_EQ(s_saveRequests.size(), 1u);
    std::vector<uintptr_t> want = {ACCOUNT_TEMPLATE_TYPE_SKILL, 0, 1, 2, 1, 17};
    want.insert(want.end(), 11, 0);  // the other attributes
    want.push_back(12);              // attribute 17's value
    want.insert(want.end(), 11, 0);
    want.insert(want.end(), {OTHER, 0, 0, ORDINARY, 0, 0, 0, 0});
    EXPECT_EQ(s_saveRequests[0], want);

    Press(pasted, TEMPLATES_CODE_CHILD_CLOSE);
    Pass();
    EXPECT_FALSE(FrameGetChild(root, m_child));
}

// A code that does not decode, or none, leaves apply, save and post disabled and nothing to
// post or save; correcting it (or the name) decodes it again.
TEST_F(TemplatesCodeTest, ACodeThatDoesNotDecodeDisablesEverything) {
    const std::u16string code = Code(Build(1, 2, {{17, 3}}, {ORDINARY}));
    const std::u16string broken = code.substr(0, 2) + u"!!" + code.substr(4);
    for (const std::u16string& text : {broken, std::u16string(), std::u16string(u"not a code at all")}) {
        const FrameId f = Open({0, ACCOUNT_TEMPLATE_TYPE_SKILL, text.c_str(), u"Name"});
        EXPECT_EQ(Buttons(f), (std::vector<bool>{false, false, false})) << (int)text.size();
        Press(f, TEMPLATES_CODE_CHILD_POST);
        Press(f, TEMPLATES_CODE_CHILD_SAVE);
        Press(f, TEMPLATES_CODE_CHILD_APPLY);
        Type(f, TEMPLATES_CODE_CHILD_CODE, code.c_str());
        EXPECT_EQ(Buttons(f), (std::vector<bool>{true, true, true}));
        Type(f, TEMPLATES_CODE_CHILD_NAME, u"");
        EXPECT_EQ(Buttons(f), (std::vector<bool>{true, true, false}));
        FrameDestroy(f);
        Pass();
    }
    EXPECT_TRUE(s_chatInserts.empty());
    EXPECT_TRUE(s_saveRequests.empty());
    EXPECT_TRUE(s_sent.empty());
}

// While the party's membership is locked a skill build is not applied; the lock's release
// enables apply again. A build of another primary profession never applies.
TEST_F(TemplatesCodeTest, ApplyFollowsTheMembershipLockAndTheProfession) {
    s_locked = true;
    const std::u16string code = Code(Build(1, 2, {{17, 3}}, {ORDINARY}));
    const FrameId f = Open({0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), u"Name"});
    EXPECT_EQ(Buttons(f), (std::vector<bool>{false, true, true}));
    Press(f, TEMPLATES_CODE_CHILD_APPLY);
    EXPECT_TRUE(s_sent.empty());
    s_locked = false;
    const uintptr_t released[1] = {0};
    FrameBroadcast(UI_MSG_PARTY_MEMBERSHIP_LOCK, (uintptr_t)released, 1);
    EXPECT_EQ(Buttons(f), (std::vector<bool>{true, true, true}));

    const std::u16string other = Code(Build(3, 2, {}, {ORDINARY}));
    Type(f, TEMPLATES_CODE_CHILD_CODE, other.c_str());
    EXPECT_EQ(Buttons(f), (std::vector<bool>{false, true, true}));
}

// The controlled character's build comes with a default name made from the character's name,
// which lets it be posted at once (a hero's gets none: the round trip above).
TEST_F(TemplatesCodeTest, TheControlledCharacterGetsADefaultName) {
    s_world.agentNames[ME] = TextEncodeId(901);
    s_world.bar = {{0, {OTHER, 0}}};
    const FrameId f = Open({ME, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr, nullptr});
    EXPECT_EQ(Box(f, TEMPLATES_CODE_CHILD_CODE), Code(Build(1, 0, {}, {OTHER})));

    // The toolkit's answer to the name's decode goes into the name box.
    FrameTextCancelRequests(f);
    const FrameTextDecoded decoded{5, u"Ayla's build"};
    FrameMsgSend(FrameFromId(f), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, 0);
    EXPECT_EQ(Box(f, TEMPLATES_CODE_CHILD_NAME), u"Ayla's build");
    EXPECT_EQ(Buttons(f), (std::vector<bool>{true, true, true}));
    Press(f, TEMPLATES_CODE_CHILD_POST);
    ASSERT_EQ(s_chatInserts.size(), 1u);
    EXPECT_EQ(s_chatInserts[0], u"[Ayla's build;" + Code(Build(1, 0, {}, {OTHER})) + u"]");
}

}  // namespace TemplatesCodeTests

namespace TemplatesCodeTests {

// The summary at the top shows the build the code gives, titled by the name given, and nothing
// while the code does not decode; the rows follow it downwards: name, code, buttons.
TEST_F(TemplatesCodeTest, TheSummaryShowsTheDecodedBuildAboveTheBoxes) {
    const std::u16string code = Code(Build(1, 2, {{17, 3}}, {ORDINARY}));
    const FrameId f = Open({0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), u"Name"});
    const FrameId summary = FrameGetChild(f, TEMPLATES_CODE_CHILD_SUMMARY);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
    TArray<char16_t> title;
    FrameSendMessage(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_TITLE), 70, 0, (uintptr_t)&title);
    ASSERT_TRUE(title.Count());
    EXPECT_EQ(std::u16string(title.Ptr()), std::u16string(TextEncode(8, TEXT_PARAM_LITERAL1, u"Name", 0u)));
    const float top = FrameGetRect(summary).y0, name = FrameGetRect(FrameGetChild(f, TEMPLATES_CODE_CHILD_NAME)).y0,
                box = FrameGetRect(FrameGetChild(f, TEMPLATES_CODE_CHILD_CODE)).y0,
                close = FrameGetRect(FrameGetChild(f, TEMPLATES_CODE_CHILD_CLOSE)).y0;
    EXPECT_GT(top, name);
    EXPECT_GT(name, box);
    EXPECT_GT(box, close);
    Type(f, TEMPLATES_CODE_CHILD_CODE, u"not a code");
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILL));
}

}  // namespace TemplatesCodeTests
