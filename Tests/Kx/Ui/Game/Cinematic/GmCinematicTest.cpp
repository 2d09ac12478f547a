// The cinematic effects frame and the labels on the real frame system and the test's clock: the
// bars' height, the skip button and count, subtitles, the screen's fades, the cutscene's title
// by its start value, the cinematic client's messages out of order, the bars' key, and the
// labels' replacement, timing and the map label's sub text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmCinematic.h"
#include "Kx/Ui/Game/GmLabel.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmCinematicTestNs {

using TestSupport::GmFakeWorld;

// The callbacks installed in SetUp capture nothing, so they can only reach state at namespace
// scope: one counts skips here, the other returns the guild's line below. SetUp resets both, so
// nothing carries over between tests.
u32 s_skips;
std::u16string s_guild;

// Message words are integers, so a float travels as its bit pattern: 2.0f goes as 0x40000000,
// where a plain cast would send 2.
uintptr_t Bits(f32 f) {
    u32 b;
    memcpy(&b, &f, 4);
    return b;
}

class GmCinematicTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);
        procs.cinematicSendSkip = [] { ++s_skips; };
        procs.guildLabelLine = [](u32) -> const char16_t* { return s_guild.empty() ? nullptr : s_guild.c_str(); };
        // The interface gets the address of a fixture member, so TearDown has to clear it before
        // the fixture is destroyed.
        GmSetUiProcs(&procs);
        s_skips = 0;
        s_guild.clear();
        view = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 6, FrameDefProc, 0, nullptr);
        FrameLayoutPass();
    }
    void TearDown() override {
        // The frames go first, while the art and the callbacks they may use are still there.
        DestroyRoot();
        FrameFlushArtCache();
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    FrameId Open(u32 style = FRAME_STYLE_FILL_PARENT) {
        cinematic = FrameCreate(view, style, 1, GmCinematicProc, 0, nullptr);
        FrameLayoutPass();
        return cinematic;
    }
    // The first parameter points to the words and the second gives their count. The words live
    // only for this call; the layout pass then places any frames the message made.
    static void Send(u32 msg, std::initializer_list<uintptr_t> words) {
        std::vector<uintptr_t> w(words);
        FrameBroadcast(msg, (uintptr_t)w.data(), w.size());
        FrameLayoutPass();
    }
    // Unlike the messages sent through Send, the start carries its value in the first parameter
    // itself.
    static void Start(u32 value) {
        FrameBroadcast(UI_MSG_LOAD_SCREEN_FADE, value, 0);
        FrameLayoutPass();
    }
    static void End() {
        FrameBroadcast(UI_MSG_CINEMATIC_END, 0, 0);
        FrameLayoutPass();
    }
    // Time moves in steps of 0.05 s, so opacities are only exact to about a step. The slack of
    // 1e-4 keeps rounding in the sum from adding one: Pass(1) is 20 steps, not 21.
    static void Pass(f32 seconds) {
        for (f32 t = 0; t < seconds - 1e-4f; t += 0.05f) {
            FrameTimersAdvance(0.05f);
            FrameContentUpdate(0.05f);
            FrameLayoutPass();
        }
    }
    FrameId Child(u32 id) const { return FrameGetChild(cinematic, id); }

    GrFake::ScopedDevice device;
    GmFakeWorld world;
    GmUiProcs procs{};
    FrameId view = 0, cinematic = 0;
};

TEST(GmCinematicBars, HeightOfEachBar) {
    // 900 - 1600 / 1.85 is about 35.1, below the lower bound of an eighth of the height (112.5),
    // so each bar is half of that bound.
    EXPECT_FLOAT_EQ(GmCinematicBarHeight(1600, 900), 56.25f);
    // 768 - 1024 / 1.85 = 214.486 (214.5 rounded), between 96 and 384: a bar of 107.243.
    EXPECT_NEAR(GmCinematicBarHeight(1024, 768), 107.243, 1e-3);
    // Tall views: half the height at most.
    EXPECT_FLOAT_EQ(GmCinematicBarHeight(100, 1000), 250);
}

TEST_F(GmCinematicTest, AStartShowsBarsAndSkipAndTheSkipIsSentOnce) {
    Open();
    f32 margins[4];
    GmCinematicGetLetterboxMargins(margins);
    EXPECT_EQ(margins[1], 0);
    Start(3);
    const FrameRect r = FrameGetClientRect(cinematic);
    const f32 W = r.x1 - r.x0, H = r.y1 - r.y0, b = GmCinematicBarHeight(W, H);
    const FrameRect bottom = FrameGetRect(Child(GM_CINEMATIC_CHILD_BAR_BOTTOM)), top = FrameGetRect(Child(GM_CINEMATIC_CHILD_BAR_TOP));
    EXPECT_NEAR(bottom.y1 - bottom.y0, b, 0.01);
    EXPECT_NEAR(top.y1 - top.y0, b, 0.01);
    // y grows upwards: the top bar ends at the view's height and the bottom bar starts at 0.
    EXPECT_NEAR(top.y1, H, 0.01);
    EXPECT_NEAR(bottom.y0, 0, 0.01);
    GmCinematicGetLetterboxMargins(margins);
    EXPECT_NEAR(margins[1], b, 0.01);
    EXPECT_NEAR(margins[3], b, 0.01);
    const FrameId skip = Child(GM_CINEMATIC_CHILD_SKIP);
    ASSERT_TRUE(skip);
    EXPECT_NEAR(FrameGetRect(skip).x1, W, 0.01);
    // The button's notification goes straight to the cinematic frame, without mouse input. The
    // frame must disable the button and call cinematicSendSkip, which s_skips counts.
    FrameNotifyParent(skip, 6, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(skip));
    EXPECT_EQ(s_skips, 1u);
    // The skip count: shown while some want to skip, with both numbers.
    Send(UI_MSG_CINEMATIC_SKIP_COUNT, {2, 5});
    const FrameId count = Child(GM_CINEMATIC_CHILD_SKIP_COUNT);
    EXPECT_TRUE(FrameIsShown(count));
    TArray<char16_t> coded;
    // The control returns its coded text, so the check compares the text id and both numbers
    // without needing the string itself.
    FrameSendMessage(count, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
    EXPECT_EQ(std::u16string(coded.Ptr()),
              std::u16string(TextEncode(756, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_NUM1 + 1, 5u, 0u)));
    Send(UI_MSG_CINEMATIC_SKIP_COUNT, {0, 5});
    EXPECT_FALSE(FrameIsShown(count));
    // No skip: the button is disabled.
    End();
    // A repeated start keeps its button, and the click above has disabled that one. Ending first
    // removes it, so the check below sees a new button.
    Start(3);
    FrameBroadcast(UI_MSG_CINEMATIC_NO_SKIP, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(Child(GM_CINEMATIC_CHILD_SKIP)));
}

TEST_F(GmCinematicTest, SubtitlesGoWithTheirTimer) {
    Open();
    Start(1);
    // The payload holds only a pointer, so this copy has to outlive both sends.
    const std::u16string text = TextEncodeId(3010);
    Send(UI_MSG_CINEMATIC_SUBTITLE, {(uintptr_t)text.c_str(), 1500});
    const FrameId first = Child(GM_CINEMATIC_CHILD_SUBTITLE);
    ASSERT_TRUE(first);
    Pass(1.0f);
    // A new one replaces it and restarts the time.
    Send(UI_MSG_CINEMATIC_SUBTITLE, {(uintptr_t)text.c_str(), 1500});
    // The new subtitle takes the same child id, so only the old frame's own id can show that it
    // was replaced.
    EXPECT_FALSE(FrameIsValid(first));
    // This is 2.4 s after the first subtitle, past its 1.5 s, so a timer that had not restarted
    // would have removed the text. The next 0.15 s brings the second to 1.55 s.
    Pass(1.4f);
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_SUBTITLE));
    Pass(0.15f);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_SUBTITLE));
}

TEST_F(GmCinematicTest, TheScreenFadesToAColourAndBack) {
    Open();
    // The words are the seconds as float bits, the colour and a third value that the checks below
    // don't depend on. Opacity rises by 0.025 a step, and the full colour stays until a fade in.
    Send(UI_MSG_CINEMATIC_FADE_OUT, {Bits(2), 0xFF203040, 7});
    const FrameId fade = Child(GM_CINEMATIC_CHILD_FADE);
    ASSERT_TRUE(fade);
    Pass(1);
    EXPECT_NEAR(FrameGetOpacity(fade), 0.5f, 0.05f);
    Pass(1.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(fade), 1);
    Send(UI_MSG_CINEMATIC_FADE_IN, {Bits(1)});
    Pass(0.5f);
    EXPECT_NEAR(FrameGetOpacity(fade), 0.5f, 0.06f);
    Pass(0.7f);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_FADE));
    // A view that came up without a load screen starts black.
    FrameDestroy(cinematic);
    Open(FRAME_STYLE_FILL_PARENT | GM_CINEMATIC_STYLE_BLACK);
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_FADE));
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_FADE)), 1);
}

TEST_F(GmCinematicTest, TheTitleOfAStartAtZeroEndsWithItAndACaptionOutlivesAnotherStart) {
    Open();
    Start(0);
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_TITLE));
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(GM_CINEMATIC_CHILD_FADE)), 1);
    // A title from a start at zero has no time limit within these 10 s; the end takes it away.
    Pass(10);
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_TITLE));
    End();
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_TITLE));
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_BAR_TOP));
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_SKIP));
    Start(9);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_TITLE));
    const std::u16string a = TextEncodeId(3011), b = TextEncodeId(3012);
    // A caption uses the same child as the title but carries its own duration. No time passes
    // before the end below, so it must still be there.
    Send(UI_MSG_CINEMATIC_CAPTION, {(uintptr_t)a.c_str(), (uintptr_t)b.c_str(), 4000});
    ASSERT_TRUE(Child(GM_CINEMATIC_CHILD_TITLE));
    End();
    EXPECT_TRUE(Child(GM_CINEMATIC_CHILD_TITLE));
}

TEST_F(GmCinematicTest, TheServersOrderOfMessagesNeverStopsTheProgram) {
    Open();
    // An end without a start.
    End();
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_SKIP));
    Start(1);
    const FrameId skip = Child(GM_CINEMATIC_CHILD_SKIP), count = Child(GM_CINEMATIC_CHILD_SKIP_COUNT);
    Send(UI_MSG_CINEMATIC_SKIP_COUNT, {1, 4});
    // A second start keeps the button and the count it has.
    Start(1);
    // Equal frame ids prove that nothing was destroyed and built again.
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_SKIP), skip);
    EXPECT_EQ(Child(GM_CINEMATIC_CHILD_SKIP_COUNT), count);
    EXPECT_TRUE(FrameIsShown(count));
    End();
    End();
    // Short payloads are dropped.
    FrameBroadcast(UI_MSG_CINEMATIC_SUBTITLE, 0, 0);
    // One word is claimed at a null address. The fade needs more than one, so the count must be
    // checked before the pointer is read.
    FrameBroadcast(UI_MSG_CINEMATIC_FADE_OUT, 0, 1);
    EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_SUBTITLE));
}

TEST_F(GmCinematicTest, TheBarsKeyWorksOnlyWithTheSecondPlayerFlag) {
    const FrameKeyMsg key{66, 0, 6};
    for (bool flag : {false, true}) {
        world.playerFlag2 = flag;
        Open();
        // The key is sent directly to the frame, with no cutscene started. With the flag, the
        // first press raises the bars and the second removes them; without it, neither press does
        // anything.
        FrameMsgSend(FrameFromId(cinematic), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, 0);
        EXPECT_EQ(Child(GM_CINEMATIC_CHILD_BAR_TOP) != 0, flag);
        FrameMsgSend(FrameFromId(cinematic), FRAME_MSG_KEY_DOWN, (uintptr_t)&key, 0);
        EXPECT_FALSE(Child(GM_CINEMATIC_CHILD_BAR_TOP));
        FrameDestroy(cinematic);
    }
}

// ---- Labels ----------------------------------------------------------------------------------

TEST_F(GmCinematicTest, ASecondLabelReplacesTheFirst) {
    const std::u16string a = TextEncodeId(3013), b = TextEncodeId(3014);
    // Labels are children of the view under the id passed in. The two labels use different ids, so
    // both frames can exist during the change.
    GmLabelShow(view, 4, {a.c_str(), nullptr, false, 3, 0});
    const FrameId first = FrameGetChild(view, 4);
    ASSERT_TRUE(first);
    Pass(0.1f);
    EXPECT_EQ(GmLabelCount(), 1u);
    GmLabelShow(view, 5, {b.c_str(), b.c_str(), true, 0, 0});
    // The replaced label leaves the count at once, although its frame lives on until its fade
    // ends.
    EXPECT_EQ(GmLabelCount(), 1u);
    const FrameId second = FrameGetChild(view, 5);
    // The first fades out over a second; the second's text has started fading in (delay 0).
    Pass(0.5f);
    EXPECT_TRUE(FrameIsValid(first));
    EXPECT_LT(FrameGetOpacity(first), 0.8f);
    Pass(0.7f);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
}

TEST_F(GmCinematicTest, TheMapLabelWaitsHoldsAndFades) {
    // An outpost of region 0: its name and text 819.
    u32 map = 0;
    while (map < MISSION_MAPS && (map == 646 || GmMapGetRegion(map) != 0))
        ++map;
    ASSERT_LT(map, MISSION_MAPS);
    world.mapId = map;
    world.mapKind = 0;
    GmLabelShowMap(view);
    const FrameId label = FrameGetChild(view, 0);
    ASSERT_TRUE(label);
    TArray<char16_t> coded;
    FrameSendMessage(FrameGetChild(label, GM_LABEL_CHILD_SUB_TEXT), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(819)));
    const FrameId text = FrameGetChild(label, GM_LABEL_CHILD_TEXT);
    // The text waits 3 s and fades in over 2 s; from 9 s the whole label fades out over 2 s. The
    // way in is therefore read from the text's frame and the way out from the label's.
    Pass(2.9f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(text), 0);
    Pass(1.1f);  // 1 s into a 2 s fade
    EXPECT_NEAR(FrameGetOpacity(text), 0.5f, 0.06f);
    Pass(4.9f);  // 8.9 s
    EXPECT_FLOAT_EQ(FrameGetOpacity(label), 1);
    Pass(1.1f);  // 10 s: halfway out
    EXPECT_NEAR(FrameGetOpacity(label), 0.5f, 0.06f);
    Pass(1.2f);
    EXPECT_FALSE(FrameIsValid(label));
    // A game map outside regions 2, 14 and 18 has none; neither has map 646.
    world.mapKind = 1;
    // The earlier label is already gone, so an empty child 0 means that none was made.
    GmLabelShowMap(view);
    EXPECT_FALSE(FrameGetChild(view, 0));
    world.mapKind = 0;
    world.mapId = 646;
    GmLabelShowMap(view);
    EXPECT_FALSE(FrameGetChild(view, 0));
}

TEST_F(GmCinematicTest, AGuildsMapAddsTheGuildsLine) {
    u32 map = 0;
    while (map < MISSION_MAPS && (map == 646 || GmMapGetRegion(map) != 0))
        ++map;
    world.mapId = map;
    // The line must be set before the label is shown. While it is empty the callback returns null,
    // and the label shows text 819 alone, as in the test above.
    s_guild = TextEncode(510, TEXT_PARAM_LITERAL1, u"Oaken Hand", TEXT_PARAM_LITERAL1 + 1, u"OAK", 0u);
    GmLabelShowMap(view);
    TArray<char16_t> coded;
    FrameSendMessage(FrameGetChild(FrameGetChild(view, 0), GM_LABEL_CHILD_SUB_TEXT), CTLTEXT_MSG_GET_CODED, 0,
                     (uintptr_t)&coded);
    const std::u16string above(TextEncodeId(819));
    // Text 33061 joins two coded strings as segments: the map's own line first, then the guild's.
    EXPECT_EQ(std::u16string(coded.Ptr()),
              std::u16string(TextEncode(33061, TEXT_PARAM_SEGMENT1, above.c_str(), TEXT_PARAM_SEGMENT1 + 1, s_guild.c_str(), 0u)));
}

}  // namespace GmCinematicTestNs
