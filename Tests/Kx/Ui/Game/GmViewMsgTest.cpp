#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Party/Party.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmRecordingFrame.h"
#include "Tests/Support/GmViewFixture.h"
#include "Tests/Support/LogLines.h"

namespace GmViewMsgTest {

using TestSupport::GmRecordingFrameLog;

uintptr_t FloatBits(f32 v) {
    u32 bits;
    memcpy(&bits, &v, 4);
    return bits;
}

class GmViewMsgTest : public TestSupport::GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        procs.tradeRequest = [](u32 agent) { s_trades.push_back(agent); };
        procs.tradeCancel = [] { s_trades.push_back(0); };
        procs.missionGetPlayerId = [] { return 100u; };
        InstallProcs();
        s_trades.clear();
    }
    // The shake the camera holds after one frame of the view.
    f32 ShakeAfter(std::initializer_list<uintptr_t> words, u32 msg) {
        GmCamReset();
        Broadcast(msg, words);
        return GmCamGetShakeAmplitude();
    }
    u32 ChildrenWithCode(u32 code) const {
        u32 n = 0;
        for (FrameId c = FrameEnumChildren(view, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameEnumChildren(view, FRAME_REL_NEXT_CHILD, c))
            n += FrameGetChildId(c) == code && !FrameIsDestroying(c);
        return n;
    }
    std::u16string ErrorText() const {
        const FrameId text = FrameGetChild(view, 4);
        if (!text)
            return u"";
        TArray<char16_t> coded;
        FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : u"";
    }

    static inline std::vector<u32> s_trades;
};

TEST_F(GmViewMsgTest, AShakeIsFeltByDistanceFromTheFollowedAgent) {
    world.agents[2] = {};
    Open();
    struct Case {
        f32 amplitude, distance;
        bool felt;
    };
    const Case cases[] = {{1, 500, false}, {1, 300, true}, {2, 500, true}, {1, 312.5f, false}};
    for (const Case& c : cases) {
        world.agents[2].position[0] = c.distance;
        const f32 shake = ShakeAfter({FloatBits(c.amplitude), FloatBits(1), 2}, UI_MSG_CAMERA_SHAKE);
        if (c.felt)
            EXPECT_NEAR(shake, c.amplitude - 0.0032f * c.distance, 1e-5f) << c.amplitude << " " << c.distance;
        else
            EXPECT_EQ(shake, 0) << c.amplitude << " " << c.distance;
    }
    // A ground point counts in the plane.
    world.agents[PLAYER_AGENT].position[2] = -1000;
    const f32 point[4] = {100, 0, 0, 0};
    EXPECT_NEAR(ShakeAfter({FloatBits(1), FloatBits(1), (uintptr_t)point}, UI_MSG_CAMERA_SHAKE_AT), 0.68f, 1e-5f);
}

TEST_F(GmViewMsgTest, ASecondErrorTextReplacesTheFirstAndRestartsItsTime) {
    Open();
    const char16_t* first = TextEncodeId(1001);
    std::u16string firstText(first);
    Broadcast(UI_MSG_CHAT_TEXT, {7, (uintptr_t)firstText.c_str()});
    EXPECT_EQ(ErrorText(), firstText);
    FrameTimersAdvance(1.0f);
    std::u16string second(TextEncodeId(1002));
    Broadcast(UI_MSG_CHAT_TEXT, {7, (uintptr_t)second.c_str()});
    EXPECT_EQ(ChildrenWithCode(4), 1u);
    EXPECT_EQ(ErrorText(), second);
    // 1.5 s after the first the second still stands whole; 1.5 s after the second it fades.
    FrameTimersAdvance(0.6f);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(view, 4)), 1.f);
    FrameTimersAdvance(1.0f);
    FrameContentUpdate(0.75f);
    EXPECT_LT(FrameGetOpacity(FrameGetChild(view, 4)), 1.f);
    // Other chat types make no error text.
    Broadcast(UI_MSG_CHAT_TEXT, {3, (uintptr_t)firstText.c_str()});
    EXPECT_EQ(ErrorText(), second);
}

TEST_F(GmViewMsgTest, ATradeRequestToTheCurrentPartnerOnlyRefreshesTheWindow) {
    world.agents[7] = {};
    world.agents[7].player = 200;
    world.agents[8] = {};
    world.agents[8].player = 300;
    Open();
    FrameBroadcast(UI_MSG_TRADE_REQUEST, 7, 0);
    EXPECT_EQ(s_trades, std::vector<u32>{7});
    Broadcast(UI_MSG_TRADE_START, {1, 200});
    const FrameId window = GmViewDialogGetFrame(view, DLG_TRADE);
    ASSERT_TRUE(window);
    const size_t from = GmRecordingFrameLog().size();
    FrameBroadcast(UI_MSG_TRADE_REQUEST, 7, 0);
    EXPECT_EQ(s_trades, std::vector<u32>{7});
    EXPECT_EQ(Recorded(from), (std::vector<std::pair<u32, u32>>{{18 + DLG_TRADE, 70}}));
    // Another partner: the window closes, the trade is cancelled and the new request sent.
    FrameBroadcast(UI_MSG_TRADE_REQUEST, 8, 0);
    EXPECT_EQ(s_trades, (std::vector<u32>{7, 0, 8}));
    EXPECT_FALSE(GmViewDialogGetFrame(view, DLG_TRADE) && !FrameIsDestroying(GmViewDialogGetFrame(view, DLG_TRADE)));
    // An agent without a view is refused.
    FrameBroadcast(UI_MSG_TRADE_REQUEST, 99, 0);
    EXPECT_EQ(s_trades.size(), 3u);
}

TEST_F(GmViewMsgTest, ASecondTradeStartRefreshesTheOpenWindow) {
    Open();
    Broadcast(UI_MSG_TRADE_START, {0, 200});
    const FrameId window = GmViewDialogGetFrame(view, DLG_TRADE);
    ASSERT_TRUE(window);
    EXPECT_TRUE(GmViewDialogGetFrame(view, DLG_INVENTORY));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, GM_VIEW_CONTROL_BTN_TRADE)));
    const size_t from = GmRecordingFrameLog().size();
    Broadcast(UI_MSG_TRADE_START, {0, 300});
    EXPECT_EQ(GmViewDialogGetFrame(view, DLG_TRADE), window);
    EXPECT_EQ(Recorded(from), (std::vector<std::pair<u32, u32>>{{18 + DLG_TRADE, 70}}));
}

TEST_F(GmViewMsgTest, ANewSpeechBubbleReplacesTheOldAndAgentsPastTheRangeAreRefused) {
    Open();
    std::u16string text(TextEncodeId(5));
    Broadcast(UI_MSG_AGENT_TEXT, {9, (uintptr_t)text.c_str(), 0, 0});
    Broadcast(UI_MSG_AGENT_TEXT, {9, (uintptr_t)text.c_str(), 0, 0});
    FrameLayoutPass();
    EXPECT_EQ(ChildrenWithCode(0x2000000 + 9), 1u);
    // A player's party line over the player's character.
    world.playerAgents[200] = 12;
    Broadcast(UI_MSG_CHAT_PLAYER_TEXT, {3, (uintptr_t)text.c_str(), 200});
    EXPECT_EQ(ChildrenWithCode(0x2000000 + 12), 1u);
    Broadcast(UI_MSG_AGENT_SPEECH_GONE, {});
    FrameBroadcast(UI_MSG_AGENT_SPEECH_GONE, 9, 0);
    FrameLayoutPass();
    EXPECT_EQ(ChildrenWithCode(0x2000000 + 9), 0u);
    // Agent ids that would leave their range of child codes, in every message that forms one.
    const size_t before = GmRecordingFrameLog().size();
    for (u32 msg : {UI_MSG_AGENT_TEXT, UI_MSG_AGENT_FLOAT_TEXT, UI_MSG_AGENT_FLOAT_NUMBER, UI_MSG_AGENT_FLOAT_EFFECT})
        Broadcast(msg, {0x1000000, (uintptr_t)text.c_str(), 0, 0});
    Broadcast(UI_MSG_CHAT_AGENT_TEXT, {1, (uintptr_t)text.c_str(), 0, 0x1000000, 0});
    for (u32 msg : {UI_MSG_AGENT_SPEECH_GONE, UI_MSG_AGENT_FLOAT_TEXT_GONE})
        FrameBroadcast(msg, 0xFFFFFFFF, 0);
    EXPECT_EQ(GmRecordingFrameLog().size(), before);
    // Payloads too short are dropped.
    Broadcast(UI_MSG_AGENT_TEXT, {9});
    Broadcast(UI_MSG_TARGET_CHANGED, {9, 1});
    EXPECT_EQ(GmRecordingFrameLog().size(), before);
}

TEST_F(GmViewMsgTest, HintsQueueOnceAndAreDroppedWhileTheHintElementIsHidden) {
    Open();
    std::u16string text(TextEncodeId(2243));
    const auto hint = [&] { Broadcast(UI_MSG_HINT, {44, (uintptr_t)text.c_str(), 0, 15000, 18}); };
    hint();
    hint();
    u32 queued = 0;
    for (const auto& m : GmRecordingFrameLog())
        queued += m.msgId == FRAME_MSG_CREATE && m.childId == 44;
    EXPECT_EQ(queued, 1u);
    FrameDestroy(FrameGetChild(FrameGetChild(view, GM_VIEW_CONTROL_HINT), 44));
    GmViewSetShown(view, GM_VIEW_CONTROL_HINT, false, GM_VIEW_SHOW_CUSTOM);
    hint();
    EXPECT_FALSE(FrameGetChild(FrameGetChild(view, GM_VIEW_CONTROL_HINT), 44));
}

TEST_F(GmViewMsgTest, ObserversNpcLinesGoToTheChatAndTheirHintsAreDropped) {
    world.observing = true;
    Open();
    GmRecordingFrameLog().clear();
    std::u16string text(TextEncodeId(5));
    Broadcast(UI_MSG_AGENT_NAMED_TEXT, {9, 0, (uintptr_t)text.c_str(), 0, 1});
    Broadcast(UI_MSG_HINT, {44, (uintptr_t)text.c_str(), 0, 15000, 18});
    // The line reached the chat, whose NPC lines the view shows as a bubble; nothing was queued.
    std::vector<u32> created;
    for (const auto& m : GmRecordingFrameLog())
        if (m.msgId == FRAME_MSG_CREATE)
            created.push_back(m.childId);
    EXPECT_EQ(created, std::vector<u32>{0x2000000 + 9});
}

TEST_F(GmViewMsgTest, ThePlayerNpcLinesQueueUnlessTheirQueueIsHidden) {
    Open();
    std::u16string text(TextEncodeId(5));
    Broadcast(UI_MSG_AGENT_NAMED_TEXT, {9, 0, (uintptr_t)text.c_str(), 0, 1});
    EXPECT_TRUE(FrameGetChild(FrameGetChild(view, GM_VIEW_CONTROL_NPC_DIALOGUE1), 9));
    GmViewSetShown(view, GM_VIEW_CONTROL_NPC_DIALOGUE2, false, GM_VIEW_SHOW_CUSTOM);
    Broadcast(UI_MSG_AGENT_NAMED_TEXT, {10, 0, (uintptr_t)text.c_str(), 0, 0});
    EXPECT_FALSE(FrameGetChild(FrameGetChild(view, GM_VIEW_CONTROL_NPC_DIALOGUE2), 10));
}

TEST_F(GmViewMsgTest, TheCustomisationQueryNamesTheElements) {
    for (bool observer : {false, true}) {
        world.observing = observer;
        Open();
        GmViewCustomizeQuery query{};
        FrameBroadcast(UI_MSG_QUERY_CUSTOMIZE, (uintptr_t)&query, 0);
        EXPECT_EQ(query.view, view);
        EXPECT_EQ(query.count, observer ? 9u : 26u);
        EXPECT_EQ(query.firstChild, 135u);
        EXPECT_EQ(query.codes[0], observer ? 12u : 11u);
        EXPECT_EQ(query.prefs[0], observer ? 5u : 3u);
        FrameDestroy(view);
    }
}

TEST_F(GmViewMsgTest, TheTradeButtonFollowsTheTarget) {
    world.agents[7] = {};
    world.agents[7].player = 200;
    world.agents[8] = {};
    world.agents[8].player = 200;
    world.agents[8].category = 3;
    Open();
    const FrameId button = FrameGetChild(view, GM_VIEW_CONTROL_BTN_TRADE);
    Broadcast(UI_MSG_TARGET_CHANGED, {7, 1, 0, 0, 7, 1});
    EXPECT_TRUE(FrameIsShown(button));
    Broadcast(UI_MSG_TARGET_CHANGED, {8, 1, 0, 0, 8, 1});
    EXPECT_FALSE(FrameIsShown(button));
    Broadcast(UI_MSG_TARGET_CHANGED, {PLAYER_AGENT, 1, 0, 0, 1, 1});
    EXPECT_FALSE(FrameIsShown(button));
}

TEST_F(GmViewMsgTest, TheActionsSuppressedQueryAnswersTheHeldKey) {
    Open();
    u32 answer = 7;
    FrameBroadcast(UI_MSG_QUERY_SUPPRESSING_ACTIONS, (uintptr_t)&answer, 0);
    EXPECT_EQ(answer, 0u);
    KeyDown(208);
    FrameBroadcast(UI_MSG_QUERY_SUPPRESSING_ACTIONS, (uintptr_t)&answer, 0);
    EXPECT_EQ(answer, 1u);
    KeyUp(208);
    FrameBroadcast(UI_MSG_QUERY_SUPPRESSING_ACTIONS, (uintptr_t)&answer, 0);
    EXPECT_EQ(answer, 0u);
}

// Values the server chooses that name nothing the view knows are logged and dropped.
TEST_F(GmViewMsgTest, ServerValuesPastTheirTablesAreDropped) {
    world.agents[5] = {};
    world.names[5] = TextEncodeId(7);
    Open();
    world.calls.clear();
    for (uintptr_t feature : {132u, 0xFFFFFFFFu})
        Broadcast(UI_MSG_ACCOUNT_FEATURE, {feature, 3, 1});
    EXPECT_TRUE(world.calls.empty());
    CharCliHeroActive hero{};
    hero.agent = 5;
    for (u32 mode : {3u, 0xFFFFFFFFu}) {
        hero.aiMode = mode;
        FrameBroadcast(UI_MSG_HERO_AI_MODE, (uintptr_t)&hero, 0);
    }
    EXPECT_TRUE(world.calls.empty());
    hero.aiMode = 2;
    FrameBroadcast(UI_MSG_HERO_AI_MODE, (uintptr_t)&hero, 0);
    EXPECT_EQ(world.calls, std::vector<std::string>{"post 13"});
    // A screen effect's preset is one of the eight, and its intensity a number; intensity 0
    // fades whatever runs out, of any preset.
    auto bits = [](f32 f) {
        u32 b;
        memcpy(&b, &f, 4);
        return (uintptr_t)b;
    };
    TestSupport::LogLines log;
    for (uintptr_t preset : {0u, 9u, 0xFFFFFFFFu})
        Broadcast(UI_MSG_SERVER_FRACTION, {preset, bits(1.0f)});
    Broadcast(UI_MSG_SERVER_FRACTION, {3, bits(NAN)});
    EXPECT_EQ(log.Count("screen effect preset"), 4u);
    Broadcast(UI_MSG_SERVER_FRACTION, {3, bits(1.0f)});
    Broadcast(UI_MSG_SERVER_FRACTION, {8, bits(51.0f)});
    Broadcast(UI_MSG_SERVER_FRACTION, {0, bits(0.0f)});
    EXPECT_EQ(log.Count("screen effect preset"), 4u);
}

// A cutscene plays on the game camera. The view answers the cinematic's camera query with the
// camera's view; at the cutscene's start the camera plays its keys, the HUD and the monologues
// go and the agent views are held, once however often the server starts it; at its end all
// comes back, and a view that started hidden for the cutscene announces its map.
TEST_F(GmViewMsgTest, ACutsceneTakesTheCameraTheHudAndTheViewsUntilItsEnd) {
    world.mapId = MapWithConstWord(MISSION_WORD_REGION, 0);
    u32 keys = 0;
    world.cinematic = [&](f32, GmCamKey* key) {
        ++keys;
        *key = {};
        key->eye = {300, 40, -120};
        key->target = {20, 40, -60};
        key->fov = 1.0f;
        return true;
    };
    Open(1);
    f32 seconds[3] = {0.02f, 0.02f, 0};
    auto render = [&] { FrameMsgSend(FrameFromId(view), FRAME_MSG_RENDER, (uintptr_t)seconds, 0); };
    render();
    ASSERT_FALSE(world.cameras.empty());

    f32 eye[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, target[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF}, fov = HUGE_VALF;
    Broadcast(UI_MSG_CINEMATIC_CAMERA_QUERY, {(uintptr_t)eye, (uintptr_t)target, (uintptr_t)&fov});
    f32 camEye[3], camTarget[3], camFov;
    GmCamGetView(camEye, camTarget, &camFov);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(eye[i], camEye[i]) << i;
        EXPECT_EQ(target[i], camTarget[i]) << i;
    }
    EXPECT_EQ(fov, camFov);
    EXPECT_TRUE(std::isfinite(eye[0]) && eye[0] != target[0]);
    // A query short of its words is dropped.
    FrameBroadcast(UI_MSG_CINEMATIC_CAMERA_QUERY, (uintptr_t)eye, 2);

    const std::u16string text(TextEncodeId(5));
    const FrameId chat = FrameGetChild(view, GM_VIEW_CONTROL_CHAT);
    for (u32 start = 0; start < 2; ++start)
        FrameBroadcast(UI_MSG_LOAD_SCREEN_FADE, 1, 0);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_CINEMATIC), 1u);
    EXPECT_EQ(world.viewHolds, 1);
    EXPECT_FALSE(FrameIsShown(chat));
    Broadcast(UI_MSG_AGENT_TEXT, {9, (uintptr_t)text.c_str(), 0, 0});
    FrameLayoutPass();
    EXPECT_EQ(ChildrenWithCode(0x2000000 + 9), 0u);
    render();
    EXPECT_EQ(keys, 1u);
    EXPECT_EQ(world.cameras.back(), (std::vector<f32>{300, 40, -120, 20, 40, -60}));
    EXPECT_EQ(GmLabelCount(), 0u);

    for (u32 end = 0; end < 2; ++end)
        FrameBroadcast(UI_MSG_CINEMATIC_END, 0, 0);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_CINEMATIC), 0u);
    EXPECT_EQ(world.viewHolds, 0);
    EXPECT_TRUE(FrameIsShown(chat));
    EXPECT_EQ(GmLabelCount(), 1u);
    render();
    EXPECT_EQ(keys, 1u);
    Broadcast(UI_MSG_AGENT_TEXT, {9, (uintptr_t)text.c_str(), 0, 0});
    FrameLayoutPass();
    EXPECT_EQ(ChildrenWithCode(0x2000000 + 9), 1u);
    GmLabelClearAll();
}

// The chat's examine commands: a game master examines the current target, and in examine mode
// every new target; a player who is no (longer a) game master examines nothing.
TEST_F(GmViewMsgTest, AGameMasterExaminesTheTargetAndInExamineModeEveryNewOne) {
    world.gameMaster = true;
    world.agents[7] = {};
    world.agents[9] = {};
    Open();
    auto examines = [&](std::initializer_list<std::string> expected) {
        std::vector<std::string> got;
        for (const std::string& c : world.calls)
            if (c.rfind("chat ", 0) == 0)
                got.push_back(c);
        world.calls.clear();
        return got == std::vector<std::string>(expected);
    };
    auto lastPost = [&]() { return world.posted.empty() ? std::u16string() : world.posted.back().second; };
    FrameBroadcast(UI_MSG_EXAMINE_TARGET, 0, 0);
    EXPECT_TRUE(examines({}));  // no target
    world.manual = 9;
    FrameBroadcast(UI_MSG_EXAMINE_TARGET, 0, 0);
    EXPECT_TRUE(examines({"chat /.examine 9"}));
    Broadcast(UI_MSG_TARGET_CHANGED, {9, 1, 0, 0, 9, 0});
    EXPECT_TRUE(examines({}));  // not in examine mode

    FrameBroadcast(UI_MSG_TOGGLE_EXAMINE, 0, 0);
    EXPECT_NE(lastPost().find(u"Examine mode enabled."), std::u16string::npos);
    world.manual = 7;
    Broadcast(UI_MSG_TARGET_CHANGED, {7, 1, 0, 0, 7, 0});
    EXPECT_TRUE(examines({"chat /.examine 7"}));
    FrameBroadcast(UI_MSG_TOGGLE_EXAMINE, 0, 0);
    EXPECT_NE(lastPost().find(u"Examine mode disabled."), std::u16string::npos);
    Broadcast(UI_MSG_TARGET_CHANGED, {7, 1, 0, 0, 7, 0});
    EXPECT_TRUE(examines({}));

    // Examine mode on, then the rights go: the mode ends and nothing is examined.
    FrameBroadcast(UI_MSG_TOGGLE_EXAMINE, 0, 0);
    world.gameMaster = false;
    FrameBroadcast(UI_MSG_PLAYER_FLAGS, 0, 0);
    const size_t posts = world.posted.size();
    Broadcast(UI_MSG_TARGET_CHANGED, {7, 1, 0, 0, 7, 0});
    FrameBroadcast(UI_MSG_EXAMINE_TARGET, 0, 0);
    FrameBroadcast(UI_MSG_TOGGLE_EXAMINE, 0, 0);
    EXPECT_TRUE(examines({}));
    EXPECT_EQ(world.posted.size(), posts);
}

// With the developer capture on (Ctrl+Shift+76), the skill messages become chat lines: the
// agent's name, what happened, the skill's name; a skill past the table is not logged.
TEST_F(GmViewMsgTest, TheDeveloperCaptureLogsSkillActivityInTheChat) {
    constexpr u32 SKILL = 12, ANN = 7, GONE = 8;
    world.gameMaster = true;
    world.agents[ANN] = {};
    world.names[ANN] = TextEncode(8, TEXT_PARAM_LITERAL1, u"Ann Lee", 0u);  // a character's coded name
    Open();
    const std::u16string skillName = TextEncodeId(ConstSkillGet(SKILL)->name);
    Broadcast(0x10000024, {ANN, SKILL});
    EXPECT_TRUE(world.posted.empty());  // capture off
    Press(76, 6);
    struct Case {
        u32 msg, agent, skill;
        const char16_t* what;  // null: nothing posted
    };
    const Case cases[] = {
        {0x10000023, ANN, SKILL, u" canceled "},
        {0x10000024, ANN, SKILL, u" executed "},
        {0x10000025, ANN, SKILL, u" used "},
        {0x10000026, ANN, SKILL, u" was interrupted while using "},
        {0x10000027, ANN, SKILL, u" is warming up "},
        {0x10000024, GONE, SKILL, u" executed "},
        {0x10000024, ANN, SKILLS, nullptr},
        {0x10000024, ANN, 0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        world.posted.clear();
        Broadcast(c.msg, {c.agent, c.skill});
        if (!c.what) {
            EXPECT_TRUE(world.posted.empty()) << c.skill;
            continue;
        }
        ASSERT_EQ(world.posted.size(), 1u) << std::hex << c.msg;
        const std::u16string& line = world.posted[0].second;
        EXPECT_EQ(world.posted[0].first, 5u);
        const std::u16string who = c.agent == ANN ? world.names[ANN] : TextEncodeId(3);
        EXPECT_EQ(line.rfind(who, 0), 0u) << std::hex << c.msg;
        EXPECT_TRUE(TextValidateCoded(line.c_str())) << std::hex << c.msg;
        EXPECT_NE(line.find(c.what), std::u16string::npos) << std::hex << c.msg;
        EXPECT_EQ(line.substr(line.size() - skillName.size()), skillName) << std::hex << c.msg;
    }
    Press(76, 6);
    world.posted.clear();
    Broadcast(0x10000024, {ANN, SKILL});
    EXPECT_TRUE(world.posted.empty());
}

// A window of the view moved or resized keeps its place in its window preference: a floating
// dialog in its own, the vendor window in 92; a dialog without one, or a frame of another
// parent, stores nothing.
TEST_F(GmViewMsgTest, AMovedWindowKeepsItsPlaceInItsWindowPreference) {
    Open();
    struct Case {
        u32 dialog, pref;
    };
    const Case cases[] = {{8 /* attributes */, 54}, {17 /* inventory */, 62}, {DLG_VENDOR, 92}};
    f32 x = 100;
    for (const Case& c : cases) {
        const FrameId dialog = GmViewShowDialog(view, c.dialog, true, 0);
        ASSERT_NE(dialog, 0u) << c.dialog;
        x += 10;
        FrameSetPosition(dialog, {0, x, 80, x + 300, 380});
        FrameBroadcast(UI_MSG_DIALOG_PLACED, dialog, 0);
        PrefWindow stored;
        PrefGetWindow(c.pref, &stored);
        PrefPlacement p;
        PrefWindowToPlacement(&stored, &p);
        EXPECT_EQ((std::vector<f32>{p.p1, p.p2, p.p3, p.p4}), (std::vector<f32>{x, 80, x + 300, 380})) << c.dialog;
    }
    // Another parent's frame, and a dialog without a preference (the announcement), store nothing.
    PrefWindow before;
    PrefGetWindow(54, &before);
    const FrameId other = FrameCreate(0, 0, 18 + 8, TestSupport::GmRecordingFrameProc, 0, nullptr);
    FrameSetPosition(other, {0, 5, 5, 50, 50});
    FrameBroadcast(UI_MSG_DIALOG_PLACED, other, 0);
    const FrameId announcement = GmViewShowDialog(view, 7, true, 0);
    ASSERT_NE(announcement, 0u);
    FrameBroadcast(UI_MSG_DIALOG_PLACED, announcement, 0);
    PrefWindow after;
    PrefGetWindow(54, &after);
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    FrameDestroy(other);
}

// The players met in the own party and the trade partners are remembered in the friend list's
// local categories (3 and 4) by their character names, without what follows a "(" or "[".
TEST_F(GmViewMsgTest, PartyMembersAndTradePartnersAreRememberedByName) {
    constexpr u32 OWN = 100, ANN = 50, BO = 51, CY = 52;
    world.agents[PLAYER_AGENT].player = OWN;
    world.playerNames = {{OWN, u"Me"}, {ANN, u"Ann Lee (2)"}, {BO, u" Bo Reed [Guild]"}, {CY, u"(7)"}};
    world.agents[7] = {};
    world.playerAgents[ANN] = 7;
    Open();
    auto remembered = [&]() {
        std::vector<std::string> got;
        for (const std::string& c : world.calls)
            if (c.rfind("remember ", 0) == 0)
                got.push_back(c);
        world.calls.clear();
        return got;
    };
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        u32 party, player;
        Names expected;
    };
    const Case joins[] = {
        {"the own party", 0, BO, {"remember 3 Bo Reed"}},
        {"another party", 9, BO, {}},
        {"the player", 0, OWN, {}},
        {"a name with nothing before its number", 0, CY, {}},
    };
    for (const Case& c : joins) {
        PartyClient::Player record{c.player, 0, 0};
        world.calls.clear();
        Broadcast(UI_MSG_PARTY_PLAYER_ADDED, {c.party, (uintptr_t)&record});
        EXPECT_EQ(remembered(), c.expected) << c.what;
    }
    // The own party set: its players but the own one.
    world.party = {{true, ANN}, {false, 7}, {true, OWN}, {true, BO}};
    world.calls.clear();
    Broadcast(UI_MSG_PARTY_OWN_PARTY, {3, 0});
    EXPECT_EQ(remembered(), (Names{"remember 3 Ann Lee", "remember 3 Bo Reed"}));
    // A trade with a partner whose character is here; one whose character is not.
    Broadcast(UI_MSG_TRADE_START, {0, ANN});
    EXPECT_EQ(remembered(), (Names{"remember 4 Ann Lee"}));
    GmViewShowDialog(view, DLG_TRADE, false, 0);
    FrameLayoutPass();
    Broadcast(UI_MSG_TRADE_START, {0, BO});
    EXPECT_EQ(remembered(), Names{});
}

}  // namespace GmViewMsgTest

namespace GmViewMsgTest {

// The windows that the deck builder button and a dye on an item ask for: the deck builder opens
// on the slot's agent and closes on the next ask; the dye window opens with the dye and the item.
std::vector<std::pair<u32, u32>> s_opened;  // {dialog code, first word of the create record}
std::vector<uintptr_t> s_dyeRecord;
i32 DialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
    if (hdr.msgId != FRAME_MSG_CREATE)
        return 0;
    const uintptr_t param = *reinterpret_cast<const uintptr_t*>(wparam);
    const u32 code = FrameGetChildId(hdr.frameId) - 18;
    if (code == 11) {
        // The dye window's record is two words; the deck builder's a pointer to its agent.
        const auto* record = reinterpret_cast<const uintptr_t*>(param);
        s_opened.push_back({code, record ? (u32)record[0] : 0});
        if (record)
            s_dyeRecord.assign(record, record + 2);
    } else {
        s_opened.push_back({code, param ? *reinterpret_cast<const u32*>(param) : 0});
    }
    return 0;
}

TEST_F(GmViewMsgTest, TheDeckBuilderAndTheDyeWindowOpenOnTheirAsks) {
    procs.dlgDeckBuilderProc = DialogProc;
    procs.dlgDyeProc = DialogProc;
    InstallProcs();
    s_opened.clear();
    Open();
    auto shown = [&](u32 dialog) {
        const FrameId f = GmViewDialogGetFrame(view, dialog);
        return f && !FrameIsDestroying(f);
    };
    FrameBroadcast(UI_MSG_DECK_BUILDER_OPEN, 21, 0);
    EXPECT_TRUE(shown(10));
    FrameBroadcast(UI_MSG_DECK_BUILDER_OPEN, 21, 0);
    EXPECT_FALSE(shown(10));
    FrameBroadcast(UI_MSG_DECK_BUILDER_OPEN, 0, 0);
    EXPECT_TRUE(shown(10));
    EXPECT_EQ(s_opened, (std::vector<std::pair<u32, u32>>{{10, 21}, {10, 0}}));

    s_opened.clear();
    FrameBroadcast(UI_MSG_DYE_OPEN, 0, 0);
    EXPECT_FALSE(shown(11));
    Broadcast(UI_MSG_DYE_OPEN, {40, 30});
    EXPECT_TRUE(shown(11));
    EXPECT_EQ(s_dyeRecord, (std::vector<uintptr_t>{40, 30}));
}

// An effect on the controlled character brings its camera effect (in the matches' maps a
// fight skill's effect takes the two-shot camera) until the buff goes; another agent's does
// not. The own guild known, the map label waiting for it shows; the chat's help asks the
// guide open; the followed character's death and return start and end the orbit camera.
TEST_F(GmViewMsgTest, EffectsGuildHelpAndDeathReachTheCameraTheLabelAndTheGuide) {
    constexpr u32 ME = 1, OTHER = 2, TWO_SHOT_MAP = 686, FIGHT_SKILL = 2310, BUFF = 7;
    world.controlled = ME;
    world.mapId = TWO_SHOT_MAP;
    procs.dlgHelpGuideProc = TestSupport::GmRecordingFrameProc;
    InstallProcs();
    Open();
    const CharCliBuffTarget buff{FIGHT_SKILL, 0, BUFF, OTHER, 0, 0};
    Broadcast(UI_MSG_BUFF_TARGET_ADD, {OTHER, (uintptr_t)&buff});
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_TWO_SHOT), 0u);
    Broadcast(UI_MSG_BUFF_TARGET_ADD, {ME, 0});
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_TWO_SHOT), 0u);
    Broadcast(UI_MSG_BUFF_TARGET_ADD, {ME, (uintptr_t)&buff});
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_TWO_SHOT), 1u);
    FrameBroadcast(UI_MSG_BUFF_TARGET_REMOVE, BUFF, 0);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_TWO_SHOT), 0u);

    GmLabelClearAll();
    GmViewStateGet().flags |= GM_VIEW_FLAG_MAP_LABEL_PENDING;
    FrameBroadcast(UI_MSG_GUILD_CLEARED, 0, 0);
    EXPECT_EQ(GmLabelCount(), 1u);
    FrameBroadcast(UI_MSG_GUILD_JOINED, 0, 0);
    EXPECT_EQ(GmLabelCount(), 1u) << "shown once";
    GmLabelClearAll();

    FrameBroadcast(UI_MSG_OPEN_HELP, 0, 0);  // dialog 16
    const FrameId guide = FrameGetChild(view, GM_VIEW_CONTROL_DIALOG_FIRST + 16);
    EXPECT_TRUE(guide && !FrameIsDestroying(guide));

    // The followed character's death makes the camera orbit it; its return ends the orbit.
    FrameBroadcast(UI_MSG_CHAR_DEATH_DONE, 0, 0);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_ORBIT), 1u);
    FrameBroadcast(UI_MSG_CHAR_RESURRECTED, 0, 0);
    EXPECT_EQ(GmCamGetMode(GM_CAM_MODE_ORBIT), 0u);
}

}  // namespace GmViewMsgTest

namespace GmViewMsgTest {

// The item windows' moves and equips go through the view: a move without the split flag takes
// the whole stack into the bag slot and slot named, one with it opens the split window told
// that place, an equip goes to the item actions with its agent; a payload short of its words
// is dropped.
std::vector<std::vector<u32>> s_itemCalls;
std::vector<u32> s_splitSlot;
i32 SplitWindowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == 71 && wparam)
        s_splitSlot = {reinterpret_cast<const u32*>(wparam)[0], reinterpret_cast<const u32*>(wparam)[1]};
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(GmViewMsgTest, TheItemWindowsMovesAndEquipsGoThroughTheView) {
    constexpr u32 STACK = 41, SINGLE = 40, SPLIT_CODE = 107;
    procs.itemMoveToBag = [](u32 item, u32 count, u32 bag, u32 slot) { s_itemCalls.push_back({1, item, count, bag, slot}); };
    procs.itemUseOnAgent = [](u32 item, u32 agent) { s_itemCalls.push_back({2, item, agent}); };
    procs.itemSplitProc = SplitWindowProc;
    InstallProcs();
    world.items[STACK] = {7, 0, 0};
    world.items[SINGLE] = {1, 0, 0};
    Open();
    s_itemCalls.clear();
    s_splitSlot.clear();
    auto splitShown = [&] {
        const FrameId f = FrameGetChild(view, SPLIT_CODE);
        return f && !FrameIsDestroying(f);
    };

    Broadcast(UI_MSG_ITEM_MOVE, {STACK, 2, 255, 0});
    EXPECT_EQ(s_itemCalls, (std::vector<std::vector<u32>>{{1, STACK, 7, 2, 255}}));
    EXPECT_FALSE(splitShown());

    s_itemCalls.clear();
    Broadcast(UI_MSG_ITEM_MOVE, {STACK, 3, 4, 1});
    EXPECT_TRUE(s_itemCalls.empty());
    EXPECT_TRUE(splitShown());
    EXPECT_EQ(s_splitSlot, (std::vector<u32>{3, 4}));

    Broadcast(UI_MSG_ITEM_EQUIP, {STACK, PLAYER_AGENT});
    EXPECT_EQ(s_itemCalls, (std::vector<std::vector<u32>>{{2, STACK, PLAYER_AGENT}}));

    // A single item has no count to choose: the split flag moves it whole.
    s_itemCalls.clear();
    FrameDestroy(FrameGetChild(view, SPLIT_CODE));
    Broadcast(UI_MSG_ITEM_MOVE, {SINGLE, 1, 255, 1});
    EXPECT_EQ(s_itemCalls, (std::vector<std::vector<u32>>{{1, SINGLE, 1, 1, 255}}));
    EXPECT_FALSE(splitShown());

    s_itemCalls.clear();
    Broadcast(UI_MSG_ITEM_MOVE, {STACK, 2, 255});
    Broadcast(UI_MSG_ITEM_EQUIP, {STACK});
    EXPECT_TRUE(s_itemCalls.empty());
}

}  // namespace GmViewMsgTest

namespace GmViewMsgTest {

// The messages that open, close or toggle the game's windows, in one view one after another:
// each row is a message with its words (or a value), the party client's flag 7, and the dialog
// that must then be open or closed. A window given a record is opened anew with it.
TEST_F(GmViewMsgTest, TheWindowsMessagesOpenCloseAndToggleTheirDialogs) {
    static bool s_flag7 = false;
    for (FrameProc GmUiProcs::*member :
         {&GmUiProcs::dlgAutoTournProc, &GmUiProcs::dlgInvAccountProc, &GmUiProcs::dlgInvUpgradeProc,
          &GmUiProcs::dlgMercenaryRosterProc, &GmUiProcs::dlgPartyBattleProc})
        procs.*member = TestSupport::GmRecordingFrameProc;
    procs.partyIsFlag7 = [] { return s_flag7; };
    InstallProcs();
    Open();
    constexpr u32 VALUE = 0xFFFFFFFF;  // the row's message brings a value, not words
    struct Row {
        u32 msg;
        std::vector<uintptr_t> words;
        uintptr_t value;
        bool flag7;
        u32 dialog;
        bool open;
    };
    const Row rows[] = {
        {UI_MSG_AGENT_EVENT_0, {}, 77, false, 18, true},        // storage, with its record
        {UI_MSG_AGENT_EVENT_1, {}, 78, false, 9, true},         // the auto-tournament
        {UI_MSG_AUTO_TOURN_TOGGLE, {}, 0, false, 9, false},     // toggled shut
        {UI_MSG_AUTO_TOURN_TOGGLE, {}, 0, false, 9, true},      // and open again
        {UI_MSG_AGENT_EVENT_3, {}, 0, false, 15, true},         // the hair style
        {UI_MSG_AGENT_EVENT_4, {}, 0, false, 24, true},         // the mercenaries
        {UI_MSG_HAIR_STYLE_OPEN, {}, 0, false, 15, true},
        {UI_MSG_PARTY_SEARCH_TOGGLE, {}, 0, false, 29, true},
        {UI_MSG_PARTY_MEMBERSHIP_LOCK, {0}, VALUE, false, 29, true},  // unlocked: stays
        {UI_MSG_PARTY_MEMBERSHIP_LOCK, {1}, VALUE, false, 29, false},
        {UI_MSG_PARTY_BATTLE_SHOW, {1}, VALUE, false, 27, false},     // flag 7 off: nothing
        {UI_MSG_PARTY_BATTLE_SHOW, {1}, VALUE, true, 27, true},
        {UI_MSG_PARTY_BATTLE_ENTERED, {1}, VALUE, true, 27, true},    // entered: stays
        {UI_MSG_PARTY_BATTLE_ENTERED, {0}, VALUE, true, 27, false},
        {UI_MSG_PARTY_BATTLE_SHOW, {1}, VALUE, true, 27, true},
        {UI_MSG_PARTY_BATTLE_SHOW, {0}, VALUE, true, 27, false},
        {UI_MSG_ITEM_NOTICE_168, {5, 6}, VALUE, false, 22, true},     // the upgrade window
        {UI_MSG_ITEM_NOTICE_16A, {}, 0, false, 22, false},
    };
    for (const Row& row : rows) {
        s_flag7 = row.flag7;
        if (row.value == VALUE) {
            FrameBroadcast(row.msg, (uintptr_t)row.words.data(), row.words.size());
        } else {
            FrameBroadcast(row.msg, row.value, 0);
        }
        const FrameId f = GmViewDialogGetFrame(view, row.dialog);
        EXPECT_EQ(f && !FrameIsDestroying(f), row.open) << std::hex << "message 0x" << row.msg << std::dec
                                                        << ", dialog " << row.dialog;
    }
    EXPECT_FALSE(PrefIsWindowVisible(73)) << "the party search's window preference";

    // The storage and the auto-tournament were made with the reports' records.
    std::vector<std::pair<u32, uintptr_t>> made;
    for (const auto& m : GmRecordingFrameLog())
        if (m.msgId == FRAME_MSG_CREATE && (m.childId == 18 + 18 || m.childId == 18 + 9))
            made.push_back({m.childId - 18, m.wparam});
    ASSERT_GE(made.size(), 2u);
    EXPECT_EQ(made[0], (std::pair<u32, uintptr_t>{18, 77}));
    EXPECT_EQ(made[1], (std::pair<u32, uintptr_t>{9, 78}));

    // The status line's third button brings the auto-tournament window its value.
    GmRecordingFrameLog().clear();
    FrameBroadcast(UI_MSG_STATUS_LINE_CHOICE, 0x55, 1);
    bool told = false;
    for (const auto& m : GmRecordingFrameLog())
        told |= m.childId == 18 + 9 && m.msgId == 70 && m.wparam == 0x55;
    EXPECT_TRUE(told);
}

// A window whose family the program lacks opens nothing, however often it is asked for, and
// the log says so at most once.
TEST_F(GmViewMsgTest, AWindowTheProgramLacksOpensNothingAndIsSaidOnce) {
    procs.dlgPartySearchProc = nullptr;
    InstallProcs();
    Open();
    TestSupport::LogLines log;
    for (int i = 0; i < 3; ++i)
        FrameBroadcast(UI_MSG_PARTY_SEARCH_TOGGLE, 0, 0);
    EXPECT_EQ(GmViewDialogGetFrame(view, 29), 0u);
    EXPECT_LE(log.Count("dialog 29 has no window"), 1u);
}

// The servers' two-line titles show as the view's label, whatever hold they bring (none, an
// infinite one, one that is no number); a pair without its first text shows none.
TEST_F(GmViewMsgTest, TheServersTitlesShowAsTheLabel) {
    Open();
    const std::u16string text(TextEncodeId(5001));
    for (f32 hold : {-1.0f, 2.0f, INFINITY, NAN}) {
        GmLabelClearAll();
        Broadcast(UI_MSG_SERVER_TEXT_PAIR, {(uintptr_t)text.c_str(), 0, 0, FloatBits(hold), 0});
        EXPECT_EQ(GmLabelCount(), 1u) << hold;
    }
    GmLabelClearAll();
    Broadcast(UI_MSG_SERVER_TEXT_PAIR, {0, (uintptr_t)text.c_str(), 0, FloatBits(2), 0});
    EXPECT_EQ(GmLabelCount(), 0u);
}

// A character reaching level 2 meets the deck builder, but in maps of type bit 0x40000 and in
// map 212, and only for the level's stat.
TEST_F(GmViewMsgTest, LevelTwoOpensTheDeckBuilderOutsideTheMapsWithout) {
    static u32 s_level = 0;
    procs.charGetStat = [](u32 stat) { return stat == 9 ? s_level : 0u; };
    InstallProcs();
    struct Row {
        u32 stat, level, mapType, mapId;
        bool opens;
    };
    const Row rows[] = {
        {9, 2, 0, 646, true}, {9, 3, 0, 646, false}, {1, 2, 0, 646, false},
        {9, 2, 0x40000, 646, false}, {9, 2, 0, 212, false},
    };
    for (const Row& row : rows) {
        s_level = row.level;
        world.mapType = row.mapType;
        world.mapId = row.mapId;
        Open();
        FrameBroadcast(UI_MSG_STAT_CHANGED, row.stat, 0);
        const FrameId f = GmViewDialogGetFrame(view, 10);
        EXPECT_EQ(f && !FrameIsDestroying(f), row.opens) << "stat " << row.stat << " at " << row.level << ", type "
                                                         << row.mapType << ", map " << row.mapId;
        GmViewShowDialog(view, 10, false, 0);  // not remembered open for the next row's view
        FrameDestroy(view);
    }
}

// The party label stands over the character of another player who leads a group, in outposts
// but those of constant kind 1, regions 19 and 13 and type bits 0x80010; a group of one is
// white, a larger one cyan. Asked by the character's view (its agent) or the player's link.
std::vector<std::vector<u32>> s_labels;
i32 PartyLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const u32* r = *reinterpret_cast<const u32* const*>(wparam);
        s_labels.push_back({FrameGetChildId(hdr.frameId), r[0], r[1], r[2]});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(GmViewMsgTest, PartyLabelsStandOverTheLeadersOfOtherPlayersGroups) {
    constexpr u32 OWN = 100, LEADER = 7, MEMBER = 8, LEADER_AGENT = 20, MEMBER_AGENT = 21;
    procs.agentPartyLabelProc = PartyLabelProc;
    procs.charPlayerGetGroup = [](u32 player, u32* first, u32* count) {
        *first = LEADER;
        *count = player == OWN ? 1 : 3;
        return true;
    };
    InstallProcs();
    world.agents[LEADER_AGENT].player = LEADER;
    world.agents[MEMBER_AGENT].player = MEMBER;
    world.playerAgents[LEADER] = LEADER_AGENT;
    world.playerAgents[MEMBER] = MEMBER_AGENT;
    const u32 kind1 = MapWithConstWord(0, 1), kind0 = MapWithConstWord(0, 0);
    struct Row {
        u32 mapKind, mapId, region, type;
        bool shown;
    };
    const Row rows[] = {
        {0, kind0, 0, 0, true},     {1, kind0, 0, 0, false},   {0, kind1, 0, 0, false}, {0, kind0, 19, 0, false},
        {0, kind0, 13, 0, false},   {0, kind0, 0, 0x10, false}, {0, kind0, 0, 0x80000, false},
    };
    for (const Row& row : rows) {
        world.mapKind = row.mapKind;
        world.mapId = row.mapId;
        world.mapRegion = row.region;
        world.mapType = row.type;
        Open();
        s_labels.clear();
        FrameBroadcast(UI_MSG_CHAR_VIEW_CREATED, LEADER_AGENT, 0);
        FrameBroadcast(UI_MSG_PLAYER_LINK_CHANGED, MEMBER, 0);  // not the group's first: none
        const std::vector<std::vector<u32>> expected =
            row.shown ? std::vector<std::vector<u32>>{{0x4000000 + LEADER_AGENT, LEADER, 3, 0xFF00FFFF}}
                      : std::vector<std::vector<u32>>{};
        EXPECT_EQ(s_labels, expected) << "kind " << row.mapKind << ", map " << row.mapId << ", region " << row.region
                                      << ", type 0x" << std::hex << row.type;
        FrameDestroy(view);
    }
    // A second ask replaces the label; an agent past the agents' range forms no code.
    world.mapKind = 0, world.mapId = kind0, world.mapRegion = 0, world.mapType = 0;
    Open();
    FrameBroadcast(UI_MSG_PLAYER_LINK_CHANGED, LEADER, 0);
    FrameBroadcast(UI_MSG_PLAYER_LINK_CHANGED, LEADER, 0);
    EXPECT_EQ(ChildrenWithCode(0x4000000 + LEADER_AGENT), 1u);
    world.playerAgents[9] = 0x1000000;
    s_labels.clear();
    FrameBroadcast(UI_MSG_PLAYER_LINK_CHANGED, 9, 0);
    EXPECT_TRUE(s_labels.empty());
    // A view made in such an outpost labels the leaders the agent views list.
    FrameDestroy(view);
    world.agents[LEADER_AGENT].queryMask = 0x100;
    world.agents[MEMBER_AGENT].queryMask = 0x100;
    s_labels.clear();
    Open();
    EXPECT_EQ(s_labels, (std::vector<std::vector<u32>>{{0x4000000 + LEADER_AGENT, LEADER, 3, 0xFF00FFFF}}));
}

// The notices in the chat log: a hero with more than 9 unspent attribute points and more than
// half of its points unspent is warned of; the guild's invitations by kind; the searched party
// by name (an index the party client does not know posts nothing); the party client's result,
// which it posted itself, is not posted again.
TEST_F(GmViewMsgTest, HeroesInvitationsAndSearchedPartiesReachTheChatLog) {
    constexpr u32 HERO_AGENT = 30;
    static i32 s_unspent = 0;
    static u32 s_total = 0;
    procs.charAttribPointsAvail = [](u32) { return s_unspent; };
    procs.charAttribPointsTotal = [](u32) { return s_total; };
    procs.partySearchGetName = [](u32 index) -> const char16_t* { return index == 4 ? u"Seekers" : nullptr; };
    InstallProcs();
    world.agents[HERO_AGENT] = {};
    world.names[HERO_AGENT] = TextEncodeId(5000);  // the names are coded
    Open();
    // The ids the posted coded texts start with (of the ids this test expects), the posts then
    // forgotten.
    auto postedIds = [&] {
        std::vector<u32> ids;
        for (const auto& [channel, text] : world.posted) {
            u32 found = 0;
            for (u32 id : {1643u, 32919u, 1844u, 32920u, 57793u}) {
                const std::u16string head(TextEncodeId(id));
                if (text.compare(0, head.size(), head) == 0)
                    found = id;
            }
            ids.push_back(found);
        }
        world.posted.clear();
        return ids;
    };
    struct HeroRow {
        i32 unspent;
        u32 total;
        bool warned;
    };
    for (const HeroRow& row : {HeroRow{12, 20, true}, HeroRow{12, 24, false}, HeroRow{9, 10, false}}) {
        s_unspent = row.unspent, s_total = row.total;
        CharCliHeroActive hero{};
        hero.agent = HERO_AGENT;
        FrameBroadcast(UI_MSG_HERO_ACTIVATE, (uintptr_t)&hero, 0);
        EXPECT_EQ(postedIds(), row.warned ? std::vector<u32>{1643} : std::vector<u32>{})
            << row.unspent << " of " << row.total;
    }

    for (const auto& [kind, text] : std::vector<std::pair<u32, u32>>{{0, 32919}, {1, 1844}, {2, 32920}, {5, 32920}}) {
        GuildClient::Invite invite{};
        invite.kind = kind;
        invite.senderName[0] = u'S';
        invite.guildName[0] = u'G';
        Broadcast(UI_MSG_GUILD_INVITE_ADDED, {(uintptr_t)&invite});
        EXPECT_EQ(postedIds(), std::vector<u32>{text}) << "kind " << kind;
    }

    Broadcast(UI_MSG_PARTY_SEARCH_ASKED_IN, {4});
    Broadcast(UI_MSG_PARTY_SEARCH_ASKED_IN, {5});
    EXPECT_EQ(postedIds(), std::vector<u32>{57793});

    Broadcast(UI_MSG_PARTY_RESULT, {3, (uintptr_t)u"already said"});
    EXPECT_TRUE(postedIds().empty());
}

// The item windows' upgrade: {0, kind, target, component} asks the item client to prepare it;
// the server's slot applies it to the target; the upgrade window opens with {component, target,
// kind, slot}.
TEST_F(GmViewMsgTest, AnUpgradeIsPreparedAppliedAndItsWindowGetsTheRecord) {
    static std::vector<std::vector<u32>> s_calls;
    s_calls.clear();
    procs.itemUpgradePrepare = [](u32 kind, u32 component) { s_calls.push_back({1, kind, component}); };
    procs.itemUpgradeApply = [](u32 target) { s_calls.push_back({2, target}); };
    procs.dlgInvUpgradeProc = TestSupport::GmRecordingFrameProc;
    InstallProcs();
    Open();
    Broadcast(UI_MSG_ITEM_UPGRADE, {0, 2, 50, 60});
    Broadcast(UI_MSG_ITEM_NOTICE_169, {9, 0, 0, 0, 0});
    EXPECT_EQ(s_calls, (std::vector<std::vector<u32>>{{1, 2, 60}, {2, 50}}));
    Broadcast(UI_MSG_ITEM_UPGRADE, {0, 2});  // short: dropped
    EXPECT_EQ(s_calls.size(), 2u);
    GmRecordingFrameLog().clear();
    Broadcast(UI_MSG_ITEM_NOTICE_168, {1, 0});
    const auto& log = GmRecordingFrameLog();
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log[0].msgId, (u32)FRAME_MSG_CREATE);
    const auto* record = reinterpret_cast<const uintptr_t*>(log[0].wparam);
    ASSERT_NE(record, nullptr);
    // The record lives for the creation only: its words were read there by a real window;
    // the recording frame keeps the address, so the view's state stands for it here.
    EXPECT_EQ(std::vector<u32>(GmViewStateGet().itemUpgrade, GmViewStateGet().itemUpgrade + 4),
              (std::vector<u32>{60, 50, 2, 9}));
}

}  // namespace GmViewMsgTest
