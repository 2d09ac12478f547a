// The template storage menu on the frame system: the entries it offers for its type and agent,
// greyed while the game view has their dialog open or (load) on a game map, the open list
// rebuilt as a dialog closes, and the request each entry broadcasts.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"

namespace TemplatesStorageMenuTests {

using SkillsTest::s_world;

namespace {

constexpr u32 HERO = 9;
constexpr u32 SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL, EQUIP = ACCOUNT_TEMPLATE_TYPE_EQUIP;
constexpr u32 CODE = 0, LOAD = 1, MANAGE = 2, SAVE = 3;

// The game view's side: the template dialogs it has open (by index), and the requests heard.
std::set<u32> s_shown;
struct Heard {
    u32 msg;
    std::vector<uintptr_t> words;
};
std::vector<Heard> s_heard;

i32 ViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case UI_MSG_TEMPLATES_DIALOG_IS_SHOWN:
            *reinterpret_cast<u32*>(words[1]) = s_shown.count((u32)words[0]);
            return 0;
        case UI_MSG_OPEN_TEMPLATE:
        case UI_MSG_TEMPLATES_OPEN_LOAD:
        case UI_MSG_TEMPLATES_OPEN_MANAGE:
        case UI_MSG_TEMPLATES_OPEN_SAVE:
            s_heard.push_back({hdr.msgId, std::vector<uintptr_t>(words, words + lparam)});
            if (hdr.msgId == UI_MSG_OPEN_TEMPLATE)  // the code array lives only while the request does
                s_heard.back().words[2] = reinterpret_cast<const TArray<char16_t>*>(words[2])->Count();
            return 0;
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

class TemplatesStorageMenuTest : public CtlTest::DrawFixture {
protected:
    ChatTest::ClockScope m_clock;

    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        s_world.controlled = 7;
        s_shown.clear();
        s_heard.clear();
        std::filesystem::remove_all(ChatTest::UserDataFolder() + "/Templates");
        const FrameId view = FrameCreate(root, 0, 2, ViewProc, 0, nullptr);
        for (u32 msg : {UI_MSG_TEMPLATES_DIALOG_IS_SHOWN, UI_MSG_OPEN_TEMPLATE, UI_MSG_TEMPLATES_OPEN_LOAD,
                        UI_MSG_TEMPLATES_OPEN_MANAGE, UI_MSG_TEMPLATES_OPEN_SAVE})
            FrameRegisterBroadcast(view, msg);
    }
    void TearDown() override {
        FrameDestroyChildren(root);
        AccountCliTemplateUnload(SKILL);
        AccountCliTemplateUnload(EQUIP);
        SkillsTest::End();
        DrawFixture::TearDown();
    }
    FrameId Make(u32 type, u32 agent) {
        m_menu = FrameCreate(root, 0, 1, TemplatesStorageMenuProc, 0, nullptr);
        FrameSendMessage(m_menu, TEMPLATES_STORAGE_MSG_SET_TYPE, type, 0);
        FrameSendMessage(m_menu, TEMPLATES_STORAGE_MSG_SET_AGENT, agent, 0);
        FrameSetRect(m_menu, {10, 10}, {23, 23});
        Pass();
        return m_menu;
    }
    FrameId DropMenu() const { return FrameGetChild(m_menu, 0); }
    FrameId List() const { return FrameGetChild(DropMenu(), UI_CTL_DROP_MENU_CHILD_ENTRIES); }
    // A press on the menu's button, as the player opens the list.
    void Open() {
        const FrameMouseMsg press{0, 0, 1, 1, 1, 0, 0};
        FrameMsgSend(FrameFromId(FrameGetChild(DropMenu(), UI_CTL_DROP_MENU_CHILD_BUTTON)), FRAME_MSG_MOUSE_DOWN,
                     (uintptr_t)&press, 0);
        Pass();
    }
    // The open list's entries in order: {entry id, enabled}.
    std::vector<std::pair<u32, bool>> Entries() const {
        std::vector<std::pair<u32, bool>> out;
        FrameId frame = 0;
        u32 code = 0;
        for (CtlFrameListGetItem(List(), CTL_FRAMELIST_FIRST, 0, &frame, &code); frame;) {
            out.emplace_back((u32)FrameGetUserData(frame), FrameIsEnabled(frame));
            const u32 at = code;
            frame = 0;
            CtlFrameListGetItem(List(), CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        return out;
    }
    void Choose(u32 entry) {
        FrameId frame = 0;
        u32 code = 0;
        for (CtlFrameListGetItem(List(), CTL_FRAMELIST_FIRST, 0, &frame, &code);
             frame && FrameGetUserData(frame) != entry;) {
            const u32 at = code;
            frame = 0;
            CtlFrameListGetItem(List(), CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        ASSERT_TRUE(frame);
        const FrameMouseMsg release{0, 0, 1, 1, 1, 0, 0};
        FrameMsgSend(FrameFromId(frame), FRAME_MSG_MOUSE_UP, (uintptr_t)&release, 0);
        Pass();
        // The next frame drawn: the button that closed the list opens it again.
        FrameMsgSend(FrameFromId(DropMenu()), FRAME_MSG_RENDER, 0, 0);
    }
    FrameId m_menu = 0;
};

using Offered = std::vector<std::pair<u32, bool>>;

}  // namespace

// The entries by type and agent, and the load entry greyed on a game map.
TEST_F(TemplatesStorageMenuTest, ItOffersTheEntriesOfItsTypeAndAgent) {
    const struct {
        const char* name;
        u32 type, agent, mapKind;
        Offered entries;
    } cases[] = {
        {"skills, no agent", SKILL, 0, 0, {{MANAGE, true}, {CODE, true}}},
        {"skills, a hero", SKILL, HERO, 0, {{LOAD, true}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {"skills, a hero on a game map", SKILL, HERO, 1, {{LOAD, false}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {"equipment, a hero", EQUIP, HERO, 0, {{LOAD, true}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {"no type", ACCOUNT_TEMPLATE_TYPES, HERO, 0, {{MANAGE, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_world.mapKind = c.mapKind;
        Make(c.type, c.agent);
        Open();
        ASSERT_TRUE(List());
        EXPECT_EQ(Entries(), c.entries);
        FrameDestroy(m_menu);
    }
}

// An entry whose dialog is open is greyed (the code entry only for its own type's code dialog);
// the list is rebuilt when the dialog closes, and when the agent changes.
TEST_F(TemplatesStorageMenuTest, EntriesOfOpenDialogsAreGreyedUntilTheyClose) {
    s_shown = {TEMPLATES_DIALOG_LOAD_SKILL, TEMPLATES_DIALOG_CODE_EQUIP};
    Make(SKILL, HERO);
    Open();
    EXPECT_EQ(Entries(), (Offered{{LOAD, false}, {SAVE, true}, {MANAGE, true}, {CODE, true}}));

    s_shown = {TEMPLATES_DIALOG_CODE_SKILL, TEMPLATES_DIALOG_MANAGE};
    const uintptr_t closed[1] = {TEMPLATES_DIALOG_LOAD_SKILL};
    FrameBroadcast(UI_MSG_TEMPLATES_DIALOG_CLOSE, (uintptr_t)closed, 1);
    Pass();
    EXPECT_EQ(Entries(), (Offered{{LOAD, true}, {SAVE, true}, {MANAGE, false}, {CODE, false}}));

    // The equipment menu's dialogs do not concern a skill menu; a new agent does.
    s_shown = {};
    const uintptr_t other[1] = {TEMPLATES_DIALOG_SAVE_EQUIP};
    FrameBroadcast(UI_MSG_TEMPLATES_DIALOG_CLOSE, (uintptr_t)other, 1);
    Pass();
    EXPECT_EQ(Entries(), (Offered{{LOAD, true}, {SAVE, true}, {MANAGE, false}, {CODE, false}}));
    FrameSendMessage(m_menu, TEMPLATES_STORAGE_MSG_SET_AGENT, 0, 0);
    Pass();
    EXPECT_EQ(Entries(), (Offered{{MANAGE, true}, {CODE, true}}));
}

// Each entry asks the game view for its dialog with the menu's type and agent: load {type,
// agent}, save {type, agent, a zeroed build of the type's length}, manage {type}, code {agent,
// type, an empty code, no name}.
TEST_F(TemplatesStorageMenuTest, EachEntryAsksForItsDialog) {
    Make(SKILL, HERO);
    for (u32 entry : {LOAD, SAVE, MANAGE, CODE}) {
        Open();
        Choose(entry);
        EXPECT_FALSE(List()) << entry;
    }
    std::vector<uintptr_t> save = {SKILL, HERO};
    save.resize(2 + 35);
    ASSERT_EQ(s_heard.size(), 4u);
    EXPECT_EQ(s_heard[0].msg, UI_MSG_TEMPLATES_OPEN_LOAD);
    EXPECT_EQ(s_heard[0].words, (std::vector<uintptr_t>{SKILL, HERO}));
    EXPECT_EQ(s_heard[1].msg, UI_MSG_TEMPLATES_OPEN_SAVE);
    EXPECT_EQ(s_heard[1].words, save);
    EXPECT_EQ(s_heard[2].msg, UI_MSG_TEMPLATES_OPEN_MANAGE);
    EXPECT_EQ(s_heard[2].words, (std::vector<uintptr_t>{SKILL}));
    EXPECT_EQ(s_heard[3].msg, UI_MSG_OPEN_TEMPLATE);
    EXPECT_EQ(s_heard[3].words, (std::vector<uintptr_t>{HERO, SKILL, 0, 0}));

    // An equipment build is fifty words.
    FrameDestroy(m_menu);
    s_heard.clear();
    Make(EQUIP, HERO);
    Open();
    Choose(SAVE);
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].words.size(), 2u + 50u);
}

// The code request's two forms reach the code dialog's parameter: a window's names its agent and
// may carry no code; a chat link's carries the code and no agent.
TEST(TemplatesCodeRequest, BothFormsGiveTheCreateParameter) {
    TArray<char16_t> empty(128), code(128);
    code.Set(u"OwAA", 5);
    const char16_t* name = u"Mine";
    const uintptr_t window[4] = {HERO, SKILL, (uintptr_t)&empty, (uintptr_t)name};
    const uintptr_t windowNoAgent[4] = {0, EQUIP, (uintptr_t)&empty, 0};
    const uintptr_t chat[3] = {EQUIP, (uintptr_t)&code, 0};
    const uintptr_t badType[3] = {2, (uintptr_t)&code, 0};
    const uintptr_t noCode[4] = {HERO, SKILL, 0, 0};
    TemplatesCodeCreateParam p;
    ASSERT_TRUE(TemplatesCodeParamFromWords(window, 4, &p));
    EXPECT_EQ(p.sourceAgent, HERO);
    EXPECT_EQ(p.type, SKILL);
    EXPECT_EQ(p.code, nullptr);
    EXPECT_EQ(p.name, name);
    ASSERT_TRUE(TemplatesCodeParamFromWords(chat, 3, &p));
    EXPECT_EQ(p.sourceAgent, 0u);
    EXPECT_EQ(p.type, EQUIP);
    EXPECT_EQ(std::u16string(p.code), u"OwAA");
    EXPECT_EQ(p.name, nullptr);
    EXPECT_FALSE(TemplatesCodeParamFromWords(windowNoAgent, 4, &p));  // nothing to show
    EXPECT_FALSE(TemplatesCodeParamFromWords(badType, 3, &p));
    EXPECT_FALSE(TemplatesCodeParamFromWords(noCode, 4, &p));
    EXPECT_FALSE(TemplatesCodeParamFromWords(chat, 2, &p));
}

}  // namespace TemplatesStorageMenuTests
