// The root frame "Root": its hotkeys by their flags, web pages behind their warning, the offer,
// the play-time notices on a test clock, the options window and quit dialog by state, and its
// calls of the chat (lines to the log, whispers shown or held, the name set rebuilt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeStress.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiRoot.h"
#include "Kx/Ui/Shell/UiScreen.h"
#include "Tests/Support/MissionServer.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiRootTests {

namespace {

constexpr u32 PLAYER_NAME_TEXT = 4242;

struct Env {
    u32 page = UI_STATE_PREGAME;  // the pregame frame's state answer
    u32 ticked = 0;               // the warning's choice not to warn again
    std::vector<std::string> opened, declined, urlOpened, suspended;
    std::vector<std::pair<u32, std::u16string>> notices;
    std::vector<std::vector<u32>> leaves;
    std::vector<std::string> calls;  // the chat's and the mission client's, in order
    std::vector<std::pair<u32, std::u16string>> logged;  // channel, coded line
    std::vector<u32> shots;  // chat lines of the screenshots: their text ids
    std::vector<std::string> namedValues;  // the server's named values asked: "name default"
};
Env& E() {
    static Env env;
    return env;
}

i32 DialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // As the message box answers whether its check box is ticked: in the word lparam names.
    if (hdr.msgId == 71) {
        *reinterpret_cast<u32*>(lparam) = E().ticked;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 PregameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_PREGAME_MSG_QUERY_STATE)
        return (i32)E().page;
    return FrameDefProc(hdr, wparam, lparam);
}

// Hears the shell's broadcasts.
i32 EarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        for (u32 m : {UI_MSG_URL_DECLINED, UI_MSG_URL_OPENED, UI_MSG_LEAVE_GAME})
            FrameRegisterBroadcast(hdr.frameId, m);
    if (hdr.msgId == UI_MSG_URL_DECLINED)
        E().declined.emplace_back(reinterpret_cast<const char*>(wparam));
    if (hdr.msgId == UI_MSG_URL_OPENED)
        E().urlOpened.emplace_back(reinterpret_cast<const char*>(wparam));
    if (hdr.msgId == UI_MSG_LEAVE_GAME) {
        const u32* w = reinterpret_cast<const u32*>(wparam);
        E().leaves.push_back({w[0], w[1]});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiRootTest : public UiWindowFixture {
protected:
    void SetUp() override {
        E() = Env{};
        UiModuleProcs& p = Procs();
        p.pregameProc = PregameProc;
        p.msgBoxProc = DialogProc;
        p.avManagerSuspend = [](u32 s) { E().suspended.push_back(std::to_string(s)); };
        p.commPostNotice = [](u32, u32 text, const char16_t* duration) {
            E().notices.emplace_back(text, duration ? duration : u"");
        };
        p.chatStart = [] { E().calls.push_back("start"); };
        p.chatStop = [] { E().calls.push_back("stop"); };
        p.chatLogAdd = [](const char16_t* line, u32 channel) { E().logged.emplace_back(channel, line); };
        p.chatDeliverWhispers = [] { E().calls.push_back("deliver"); };
        p.chatHoldWhispers = [] { E().calls.push_back("hold"); };
        p.chatEditRebuild = [] { E().calls.push_back("rebuild"); };
        p.commFreeTexts = [] { E().calls.push_back("free"); };
        p.commPostText = [](u32 channel, const char16_t* coded) {
            if (channel == 10)
                E().shots.push_back(coded == std::u16string(TextEncodeId(1863)) ? 1863 : 0);
        };
        p.missionLeaveGame = [] { E().calls.push_back("leave"); };
        p.missionGetNamedValue = [](const char* name, u32 defaultValue) {
            E().namedValues.push_back(std::string(name) + " " + std::to_string(defaultValue));
            return defaultValue;
        };
        p.playerGetName = [](u32 player) -> const char16_t* {
            static const std::u16string name = TextEncodeId(PLAYER_NAME_TEXT);
            return player == 5 ? name.c_str() : nullptr;
        };
        SetRootProc(EarProc);
        SetRealTime(TimeSecondsToFile(600000000));
        UiWindowFixture::SetUp();
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        UrlSetOpenHook([](const char* url, void*) { E().opened.emplace_back(url); }, nullptr);
        UiContextCreate();
        ExeSetAppName("The application");
        m_root = FrameCreate(Root(), 0, 0, UiRootProc, 0, u"Root");
        m_game = FrameGetChild(m_root, UI_ROOT_CHILD_GAME);
    }
    void TearDown() override {
        DestroyRoot();
        UiContextDestroy();
        UrlSetOpenHook(nullptr, nullptr);
        PrefUnload();
        UiWindowFixture::TearDown();
        ExeSetAppName("The application");
    }
    void Key(u32 key, u32 flags, u32 msg = FRAME_MSG_KEY_DOWN) {
        FrameKeyMsg k{key, 0, flags};
        FrameMsgSend(FrameFromId(m_root), msg, (uintptr_t)&k, 0);
    }
    void Timer(u32 id) {
        FrameTimerMsg t{id, 0};
        FrameMsgSend(FrameFromId(m_root), FRAME_MSG_TIMER, (uintptr_t)&t, 0);
    }
    FrameId RootChild(u32 c) const {
        const FrameId id = FrameGetChild(m_root, c);
        return id && !FrameIsDestroying(id) ? id : 0;
    }
    FrameId m_root = 0, m_game = 0;
};

}  // namespace

// The program's own message boxes (the hardware-fault box) carry the game's name once the root
// stands, where they carried the platform's default before.
TEST_F(UiRootTest, TheRootNamesTheProgramsOwnMessageBoxes) {
    ASSERT_TRUE(m_root);
    EXPECT_STREQ(ExeGetAppName(), "Thornvale");
}

// Each frame's housekeeping sends the game connection's queued messages at the interval the
// server names ("MsgQueueFlushMs"), 16 ms unless it names one.
TEST_F(UiRootTest, SendsGoAtTheIntervalTheServerNames) {
    const float elapsed = 0.016f;
    FrameMsgSend(FrameFromId(m_root), FRAME_MSG_RENDER, (uintptr_t)&elapsed, 0);
    EXPECT_EQ(E().namedValues, (std::vector<std::string>{"MsgQueueFlushMs 16"}));
}

// Hotkey 41 answers only the flags 4, 72 only the flags 6: other flags change nothing.
TEST_F(UiRootTest, HotkeysAnswerTheirFlagsOnly) {
    ASSERT_TRUE(m_game);
    Key(41, 6);
    EXPECT_FALSE(UiRootIsPerfShown());
    Key(41, 4);
    EXPECT_TRUE(UiRootIsPerfShown());
    Key(41, 4);
    EXPECT_FALSE(UiRootIsPerfShown());
    Key(72, 4);
    EXPECT_TRUE(FrameHideableFramesShown());
    EXPECT_TRUE(E().suspended.empty());
    Key(72, 6);
    EXPECT_FALSE(FrameHideableFramesShown());
    Key(72, 6);
    EXPECT_TRUE(FrameHideableFramesShown());
    EXPECT_EQ(E().suspended, (std::vector<std::string>{"1", "0"}));
}

// The alternate-language key shows English while it is held: its press starts the alternate
// and its release ends it, whatever the release's flags.
TEST_F(UiRootTest, TheLanguageKeyHoldsEnglishUntilReleased) {
    TextConfigure(UiLanguageFetchFile, 100);
    ASSERT_TRUE(UiLanguageSet(3, UI_LANGUAGE_TEXT, nullptr));
    Key(187, 5);
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 0);
    EXPECT_EQ(TextGetLanguage(), 0u);
    Key(187, 0, FRAME_MSG_KEY_UP);
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 3);
    EXPECT_EQ(TextGetLanguage(), 3u);
    // Another key's release leaves the language as it is.
    Key(187, 5);
    Key(41, 0, FRAME_MSG_KEY_UP);
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 0);
    Key(187, 5, FRAME_MSG_KEY_UP);
    EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 3);
    UiLanguageShutdown();
}

// The screenshot key: flag bit 4 hides the interface for the capture; a second key while one is
// pending does nothing; the frame drawn next is written (here, without a device, the player is
// told none was saved) and everything is shown again.
TEST_F(UiRootTest, TheScreenshotKeyCapturesTheNextDrawnFrame) {
    Key(174, 0x10);
    EXPECT_TRUE(UiScreenIsPending());
    EXPECT_FALSE(FrameHideableFramesShown());
    Key(174, 0);
    EXPECT_EQ(E().suspended, (std::vector<std::string>{"1"}));
    FrameMsgBroadcast(FRAME_MSG_RENDER_DONE, 0, 0);
    EXPECT_FALSE(UiScreenIsPending());
    EXPECT_TRUE(FrameHideableFramesShown());
    EXPECT_EQ(E().suspended, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(E().shots, (std::vector<u32>{1863}));
    // The root no longer hears the late render phase.
    FrameMsgBroadcast(FRAME_MSG_RENDER_DONE, 0, 0);
    EXPECT_EQ(E().shots.size(), 1u);
    // Without bit 4 the interface stays.
    Key(174, 0);
    EXPECT_TRUE(FrameHideableFramesShown());
    FrameMsgBroadcast(FRAME_MSG_RENDER_DONE, 0, 0);
    EXPECT_EQ(E().shots, (std::vector<u32>{1863, 1863}));
    EXPECT_EQ(E().suspended.size(), 2u);
}

// Web pages: only http and https addresses reach the browser, whatever their case; the wiki's
// warning, accepted with its choice ticked, turns off that warning only.
TEST_F(UiRootTest, WebPagesPassTheirWarning) {
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_GENERIC, 0);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_WIKI, 0);
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "httpx://a", "HTTPS://Example.com/a",
                            "http://example.com"})
        UiOpenUrlA(url);
    EXPECT_EQ(E().opened, (std::vector<std::string>{"HTTPS://Example.com/a", "http://example.com"}));
    EXPECT_EQ(E().urlOpened, E().opened);
    EXPECT_EQ(E().declined, (std::vector<std::string>{"file:///etc/passwd", "javascript:alert(1)", "httpx://a"}));

    E() = Env{};
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_GENERIC, 1);
    PrefSetFlag(PREF_FLAG_WARN_ON_URL_WIKI, 1);
    UiOpenUrlA("https://wiki.example.com/Page");
    EXPECT_TRUE(E().opened.empty());
    const FrameId dlg = RootChild(UI_ROOT_CHILD_URL_WARNING);
    ASSERT_TRUE(dlg);
    E().ticked = 1;
    FrameNotifyParent(dlg, 10, 0, 0);
    FrameDestroy(dlg);
    EXPECT_EQ(E().opened, (std::vector<std::string>{"https://wiki.example.com/Page"}));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_WIKI), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_GENERIC), 1u);

    // Declined: nothing opens, the address is told.
    UiOpenUrlA("https://news.example.com/");
    const FrameId generic = RootChild(UI_ROOT_CHILD_URL_WARNING);
    ASSERT_TRUE(generic);
    FrameNotifyParent(generic, 7, 0, 0);
    FrameDestroy(generic);
    EXPECT_EQ(E().opened.size(), 1u);
    EXPECT_EQ(E().declined, (std::vector<std::string>{"https://news.example.com/"}));
}

// The play-time notice: at the first tick at or after an hour of play, never two within an hour,
// the longer text past two hours.
TEST_F(UiRootTest, PlayTimeNoticesComeHourly) {
    const u32 play[2] = {1, 0};
    FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)play, 0);
    const u32 start = TimeGetMinutes();
    std::vector<std::pair<u32, u32>> seen;  // minute of play, text
    for (u32 minute = 5; minute <= 200; minute += 5) {
        TimeAdvance(5 * 60000);
        ASSERT_EQ(TimeGetMinutes() - start, minute);
        const size_t before = E().notices.size();
        Timer(1);
        if (E().notices.size() > before)
            seen.emplace_back(minute, E().notices.back().first);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{60, 31476}, {120, 31476}, {180, 31477}}));
}

// The quit dialog and the options window open only in the states where they belong; leaving
// from the quit dialog tells where to.
TEST_F(UiRootTest, QuitDialogAndOptionsByState) {
    E().page = UI_STATE_PREGAME_LOGIN;
    Key(135, 4);
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_QUIT));
    E().page = UI_STATE_PREGAME_CHAR_SELECT;
    Key(135, 4);
    ASSERT_TRUE(RootChild(UI_ROOT_CHILD_QUIT));
    EXPECT_EQ(FrameTestStyles(RootChild(UI_ROOT_CHILD_QUIT), 0x1000), 0x1000u);  // not in the game
    FrameNotifyParent(RootChild(UI_ROOT_CHILD_QUIT), 9, 0, 0);
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_QUIT));
    EXPECT_TRUE(E().leaves.empty());

    Key(141, 4);
    ASSERT_TRUE(RootChild(UI_ROOT_CHILD_OPTIONS));
    Key(141, 4);  // the key toggles
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_OPTIONS));
    Key(193, 4);  // only in the game
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_OPTIONS));

    // In the game: to character select, and quitting for the login.
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
    ASSERT_EQ(UiGetState(), UI_STATE_GAME);
    Key(193, 4);
    ASSERT_TRUE(RootChild(UI_ROOT_CHILD_OPTIONS));
    FrameBroadcast(0x1000016C, 0, 0);
    ASSERT_TRUE(RootChild(UI_ROOT_CHILD_QUIT));
    EXPECT_EQ(FrameTestStyles(RootChild(UI_ROOT_CHILD_QUIT), 0x1000), 0u);
    FrameNotifyParent(RootChild(UI_ROOT_CHILD_QUIT), 9, 0, 0);
    EXPECT_EQ(E().leaves, (std::vector<std::vector<u32>>{{1, 1}}));
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_OPTIONS));
    EXPECT_EQ(UiGetState(), UI_STATE_GAME_ALT);
    Key(135, 4);
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_QUIT));

    // A load screen closes both.
    Key(141, 4);
    const UiStartLoadingMsg loading{3, 0, 0};
    FrameBroadcast(UI_MSG_START_LOADING, (uintptr_t)&loading, 0);
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_OPTIONS));
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
}

// The offer: its payload answers the query until it is accepted, which leaves for character select.
TEST_F(UiRootTest, TheOfferLeavesForCharacterSelect) {
    FrameBroadcast(UI_MSG_SHOW_OFFER, 0, 0);
    EXPECT_FALSE(RootChild(UI_ROOT_CHILD_OFFER));
    FrameBroadcast(UI_MSG_SHOW_OFFER, 42, 0);
    ASSERT_TRUE(RootChild(UI_ROOT_CHILD_OFFER));
    uintptr_t taken = 0;
    FrameBroadcast(UI_MSG_QUERY_OFFER_TAKEN, (uintptr_t)&taken, 0);
    EXPECT_EQ(taken, 42u);
    FrameNotifyParent(RootChild(UI_ROOT_CHILD_OFFER), 10, 0, 0);
    FrameBroadcast(UI_MSG_QUERY_OFFER_TAKEN, (uintptr_t)&taken, 0);
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(E().leaves, (std::vector<std::vector<u32>>{{1, 1}}));
}

// Chat lines reach the log only once play has started, each kind with its speaker written in:
// a tag, a sender's name with or without a tag, a player's name by number (the observers'
// text on channel 11 when the player observes, the guild's on channel 1). A line that is no
// coded string is dropped.
TEST_F(UiRootTest, ChatLinesReachTheLogWithTheirSpeaker) {
    const std::u16string line = TextEncodeId(100), tag = TextEncodeId(200);
    auto broadcast = [](u32 msg, std::initializer_list<uintptr_t> words) {
        const std::vector<uintptr_t> payload(words);
        FrameBroadcast(msg, (uintptr_t)payload.data(), (u32)payload.size());
    };
    broadcast(0x1000007E, {3, (uintptr_t)line.c_str()});
    EXPECT_TRUE(E().logged.empty());

    const u32 play[2] = {0, 1};
    FrameBroadcast(UI_MSG_PLAY_STATE, (uintptr_t)play, 0);
    EXPECT_EQ(E().calls, (std::vector<std::string>{"free", "start"}));

    const std::u16string name = u"Aldric", guild = u"KNT", plain = u"not coded";
    broadcast(0x1000007E, {3, (uintptr_t)line.c_str()});
    broadcast(0x1000007F, {4, (uintptr_t)line.c_str(), (uintptr_t)tag.c_str(), 77, 0});
    broadcast(0x1000007F, {4, (uintptr_t)line.c_str(), (uintptr_t)guild.c_str(), 77, 0});
    broadcast(0x10000080, {5, (uintptr_t)line.c_str(), (uintptr_t)name.c_str(), (uintptr_t)u""});
    broadcast(0x10000080, {5, (uintptr_t)line.c_str(), (uintptr_t)name.c_str(), (uintptr_t)guild.c_str()});
    broadcast(0x10000081, {11, (uintptr_t)line.c_str(), 5});
    TestSupport::MissionInstance(0, 1, true);
    broadcast(0x10000081, {11, (uintptr_t)line.c_str(), 5});
    broadcast(0x10000081, {10, (uintptr_t)line.c_str(), 6});
    broadcast(0x10000081, {1, (uintptr_t)line.c_str(), 5});
    broadcast(0x1000007E, {3, (uintptr_t)plain.c_str()});
    broadcast(0x10000081, {3, 0, 5});

    const std::u16string playerName = TextEncodeId(PLAYER_NAME_TEXT);
    const std::u16string nameAndTag = TextEncode(2067, TEXT_PARAM_LITERAL1, name.c_str(), 8u, guild.c_str(), 0u);
    auto said = [&](u32 text, u32 type, const char16_t* who) {
        return std::u16string(TextEncode(text, type, who, 11u, line.c_str(), 0u));
    };
    const std::vector<std::pair<u32, std::u16string>> expected = {
        {3, line},
        {4, said(1643, 10, tag.c_str())},
        {4, said(1643, 7, guild.c_str())},
        {5, said(1643, 7, name.c_str())},
        {5, said(1643, 10, nameAndTag.c_str())},
        {11, said(1643, 10, playerName.c_str())},
        {11, said(1644, 10, playerName.c_str())},
        {10, said(1643, 7, u"")},
        {1, said(36304, 10, playerName.c_str())},
    };
    EXPECT_EQ(E().logged, expected);
}

// Whispers are shown once the game view is ready and held from leaving the game, before the
// mission client leaves; the character client's reset (0x10000013, a dialog reset or control
// gained) is no sign of the game view and delivers nothing; the guild's and party's broadcasts
// rebuild the chat edit line's names; the root's end stops the chat.
TEST_F(UiRootTest, WhispersAndNamesFollowTheGame) {
    FrameBroadcast(0x10000013, 0, 0);
    EXPECT_TRUE(E().calls.empty());
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
    const u32 leave[2] = {1, 0};
    FrameBroadcast(UI_MSG_LEAVE_GAME, (uintptr_t)leave, 0);
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, 0, 0);
    EXPECT_EQ(E().calls, (std::vector<std::string>{"deliver", "hold", "leave", "deliver"}));

    E().calls.clear();
    for (u32 msg : {0x100000C9u, 0x100000CAu, 0x100000D6u, 0x100000D7u, 0x100000D8u, 0x10000112u, 0x10000121u,
                    0x10000126u, 0x100000D9u, 0x10000113u})
        FrameBroadcast(msg, 0, 0);
    EXPECT_EQ(E().calls, std::vector<std::string>(8, "rebuild"));

    E().calls.clear();
    FrameDestroy(m_root);
    EXPECT_EQ(E().calls, (std::vector<std::string>{"stop"}));
}

}  // namespace UiRootTests
