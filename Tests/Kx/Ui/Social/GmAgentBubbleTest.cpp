// The speech bubble in a frame queue on the real frame system and the test clock: the reading
// time of 40 characters on screen alone (5 s) and with another line queued (4 s), a hurry after
// 5 s ending it at once, the echo of a shown line reaching the chat log, and the portrait: none
// (and no per-frame update) for an agent without a character view, a doll that follows the
// bubble's opacity for one with a view.
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/GmSocial.h"
#include "Kx/Ui/Social/SocialInt.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace GmAgentBubbleTests {

namespace {

using CtlTest::CachedText;

constexpr u32 TEXT_PLAIN = 9001;
constexpr u32 SPEAKER = 40, OTHER = 41, VIEWED = 42;
constexpr u32 SOUND_SHOWN = 175322;
constexpr u32 DOLL_MSG_OPACITY = 78;

// An echo as the chat log hears it: its words, the two texts copied while they live.
struct Echo {
    std::vector<uintptr_t> words;
    std::u16string text, name;
};
struct Heard {
    std::vector<Echo> echoes;
    std::vector<u32> sounds;
    u32 dollOpacities = 0;
};
Heard& H() {
    static Heard heard;
    return heard;
}

i32 ListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_CHAT_AGENT_TEXT) {
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        Echo echo{std::vector<uintptr_t>(w, w + lparam), {}, {}};
        if (lparam >= 3) {
            echo.text = (const char16_t*)w[1];
            echo.name = (const char16_t*)w[2];
        }
        H().echoes.push_back(echo);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 DollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == DOLL_MSG_OPACITY)
        ++H().dollOpacities;
    return FrameDefProc(hdr, wparam, lparam);
}

bool RegisteredForUpdates(FrameId frame) {
    const CFrame* f = FrameFromId(frame);
    for (const BroadcastNode* n = f->msg.m_registrations.Head(); n; n = f->msg.m_registrations.Next(n))
        if (n->id == FRAME_MSG_UPDATE)
            return true;
    return false;
}

class GmAgentBubbleTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetReal(133000000000000000ull, 1000);
        DrawFixture::SetUp();
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        ChatStart();
        H() = Heard{};
        GmUiProcs p{};
        p.avCharExists = [](u32 agent) { return agent == VIEWED; };
        p.dollProc = DollProc;
        p.uiSoundPlay = [](u32 file) { H().sounds.push_back(file); };
        GmSetUiProcs(&p);
        CachedText(u"%str1%", TEXT_PLAIN);
        const u32 priority[1] = {5};
        m_queue = FrameCreate(root, 0, 92, UiFrameQueueProc, (uintptr_t)priority, nullptr);
        FrameSetRect(m_queue, {0, 0}, {600, 400});
        m_listener = FrameCreate(root, 0, 93, ListenerProc, 0, nullptr);
        FrameRegisterBroadcast(m_listener, UI_MSG_CHAT_AGENT_TEXT);
    }
    void TearDown() override {
        if (FrameIsValid(root))
            FrameDestroy(root);
        ChatStop();
        GmSetUiProcs(nullptr);
        PrefUnload();
        DrawFixture::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }

    // A line queued as the game view queues it (ms 0: the words' reading time).
    FrameId Say(u32 agent, const std::u16string& words, u32 ms = 0) {
        m_texts.push_back(TextEncode(TEXT_PLAIN, TEXT_PARAM_LITERAL1, words.c_str(), 0u));
        m_texts.push_back(TextEncode(TEXT_PLAIN, TEXT_PARAM_LITERAL1, u"Tamsin", 0u));
        const uintptr_t line[5] = {agent, (uintptr_t)m_texts.back().c_str(),
                                   (uintptr_t)m_texts[m_texts.size() - 2].c_str(), ms, 1};
        const UiPlacementItemParams p{0, agent, GmAgentBubbleProc, (uintptr_t)line};
        const FrameId bubble = (FrameId)FrameSendMessage(m_queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&p, 0);
        Pass();
        return bubble;
    }
    // Time passes on the test clock: the clock, the frames' timers and a pass.
    void Wait(float seconds) {
        TimeAdvance((u32)(seconds * 1000 + 0.5f));
        FrameTimersAdvance(seconds);
        Pass();
    }

    PropContext* m_prop = nullptr;
    FrameId m_queue = 0, m_listener = 0;
    std::vector<std::u16string> m_texts;
};

const std::u16string FORTY(40, u'a');

}  // namespace

TEST_F(GmAgentBubbleTest, FortyCharactersStayFiveSecondsAloneAndFourWithAnotherLineQueued) {
    const FrameId alone = Say(SPEAKER, FORTY);
    ASSERT_EQ(UiFrameQueueGetActive(), alone);
    Wait(4.9f);
    EXPECT_EQ(UiFrameQueueGetActive(), alone);
    Wait(0.2f);
    EXPECT_NE(UiFrameQueueGetActive(), alone);

    const FrameId first = Say(SPEAKER, FORTY);
    ASSERT_EQ(UiFrameQueueGetActive(), first);
    const FrameId second = Say(OTHER, u"after you");
    Wait(3.9f);
    EXPECT_EQ(UiFrameQueueGetActive(), first);
    Wait(0.2f);
    EXPECT_EQ(UiFrameQueueGetActive(), second);
}

TEST_F(GmAgentBubbleTest, AHurryAfterFiveSecondsEndsTheBubbleAtOnce) {
    const FrameId slow = Say(SPEAKER, u"a long speech", 10000);
    ASSERT_EQ(UiFrameQueueGetActive(), slow);
    Wait(5.0f);
    EXPECT_EQ(UiFrameQueueGetActive(), slow);
    const FrameId next = Say(OTHER, u"my turn");
    EXPECT_EQ(UiFrameQueueGetActive(), next);
}

TEST_F(GmAgentBubbleTest, AShownLineIsEchoedToTheChatLogWithItsSound) {
    const FrameId log = FrameCreate(root, 0, 4, GmChatLogProc, 0, nullptr);
    FrameSetRect(log, {0, 0}, {400, 200});
    Pass();
    Say(SPEAKER, u"well met");
    ASSERT_EQ(H().echoes.size(), 1u);
    const Echo& echo = H().echoes[0];
    ASSERT_EQ(echo.words.size(), 5u);
    EXPECT_EQ(echo.words[0], 11u);
    EXPECT_EQ(echo.text, TextEncode(TEXT_PLAIN, TEXT_PARAM_LITERAL1, u"well met", 0u));
    EXPECT_EQ(echo.name, TextEncode(TEXT_PLAIN, TEXT_PARAM_LITERAL1, u"Tamsin", 0u));
    EXPECT_EQ(echo.words[3], SPEAKER);
    EXPECT_EQ(echo.words[4], 1u);
    EXPECT_EQ(H().sounds, std::vector<u32>{SOUND_SHOWN});
    FrameId item = 0;
    u32 code = 0;
    CtlFrameListGetItem(CtlViewGetPage(FrameGetChild(log, 0)), CTL_FRAMELIST_FIRST, 0, &item, &code);
    EXPECT_NE(item, 0u) << "the log shows no line";
    // A line waiting its turn is not echoed.
    Say(OTHER, u"later");
    EXPECT_EQ(H().echoes.size(), 1u);
}

TEST_F(GmAgentBubbleTest, OnlyAnAgentWithACharacterViewGetsAPortraitAndFrameUpdates) {
    const FrameId plain = Say(SPEAKER, u"no face");
    EXPECT_EQ(FrameGetChild(plain, 2), 0u);
    EXPECT_FALSE(RegisteredForUpdates(plain));
    FrameSendMessage(m_queue, UI_QUEUE_MSG_CLEAR, 0, 0);

    const FrameId viewed = Say(VIEWED, u"a face");
    EXPECT_NE(FrameGetChild(viewed, 2), 0u);
    EXPECT_TRUE(RegisteredForUpdates(viewed));
    const u32 before = H().dollOpacities;
    FrameUpdatePass(16);
    EXPECT_GT(H().dollOpacities, before);
}

}  // namespace GmAgentBubbleTests
