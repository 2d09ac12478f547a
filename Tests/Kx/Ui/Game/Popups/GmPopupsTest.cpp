// The HUD's popups in real frame queues on the test's clock: a hint's and a notification's time
// on screen, the skill a hint shows by its id and the highlight it asks for, a notification
// without a text dropped, and the screen overlay's quad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Game/GmPopups.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/UiWindowFixture.h"

namespace GmPopupsTestNs {

std::vector<u32> s_highlights;
i32 Listener(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_HINT_HIGHLIGHT)
        s_highlights.push_back((u32)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

constexpr u32 CONTROLLED = 5, SKILL_IN_SLOT_2 = 321;

class GmPopupsTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        FrameSetUiSize(1024, 768);
        procs.charGetControlledAgent = [] { return CONTROLLED; };
        procs.charSkillBarGet = [](u32 agent, u32 slot, u32* skill, u32* copy) {
            *skill = agent == CONTROLLED && slot == 2 ? SKILL_IN_SLOT_2 : 0;
            *copy = 0;
        };
        GmSetUiProcs(&procs);
        static const u32 priority[1] = {2};
        queue = FrameCreate(Root(), 0, 95, UiFrameQueueProc, (uintptr_t)priority, u"Hint");
        const FrameId listener = FrameCreate(Root(), FRAME_STYLE_HIDDEN, 3, Listener, 0, nullptr);
        FrameRegisterBroadcast(listener, UI_MSG_HINT_HIGHLIGHT);
        FrameLayoutPass();
        s_highlights.clear();
        coded = TextEncodeId(3005);
    }
    void TearDown() override {
        DestroyRoot();
        FrameFlushArtCache();
        GmSetUiProcs(nullptr);
        UiWindowFixture::TearDown();
    }
    FrameId Enqueue(u32 code, FrameProc proc, const uintptr_t* words) {
        const UiPlacementItemParams p{0, code, proc, (uintptr_t)words};
        return (FrameId)FrameSendMessage(queue, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&p, 0);
    }
    static void Decode(FrameId control, const char16_t* text) {
        FrameTextDecoded record{0, text};
        FrameMsgSend(FrameFromId(control), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
    }
    // An item that holds the queue's turn until it is removed: the items after it wait, and the
    // test gives their texts before their turn comes.
    void Block() { Enqueue(BLOCKER, FrameDefProc, nullptr); }
    void Unblock() {
        FrameSendMessage(queue, UI_QUEUE_MSG_REMOVE, BLOCKER, 0);
        FrameLayoutPass();
    }
    static constexpr u32 BLOCKER = 99;
    // Time passes on the clock and in the fades.
    static void Pass(f32 seconds) {
        for (f32 t = 0; t < seconds - 1e-4f; t += 0.05f) {
            FrameTimersAdvance(0.05f);
            FrameContentUpdate(0.05f);
            FrameLayoutPass();
        }
    }
    // How long the item shows from its fade-in (to the start of its fade-out), in 1/20 s.
    static f32 Shown(FrameId item) {
        f32 t = 0;
        while (FrameIsValid(item) && t < 30) {
            const f32 before = FrameGetOpacity(item);
            Pass(0.05f);
            if (FrameIsValid(item) && FrameGetOpacity(item) < before && t > 1.5f)
                return t;
            t += 0.05f;
        }
        return t;
    }

    GrFake::ScopedDevice device;
    GmUiProcs procs{};
    FrameId queue = 0;
    std::u16string coded;
};

TEST_F(GmPopupsTest, AFortyCharacterHintStaysFiveSecondsFromItsFadeIn) {
    Block();
    const uintptr_t hint[GM_HINT_WORDS] = {1, (uintptr_t)coded.c_str(), 0, 0, 30};
    const FrameId item = Enqueue(1, GmHintProc, hint);
    ASSERT_TRUE(item);
    Decode(FrameGetChild(item, 0), std::u16string(40, u'h').c_str());
    EXPECT_TRUE(s_highlights.empty());
    Unblock();
    // 1 + 0.075 x 40 = 4 s reading, + 1: the fade-out starts 5 s after the fade-in.
    EXPECT_NEAR(Shown(item), 5, 0.06);
    EXPECT_EQ(s_highlights, (std::vector<u32>{30}));
}

TEST_F(GmPopupsTest, AOneWordNotificationStillStaysFourSeconds) {
    Block();
    const uintptr_t words[1] = {(uintptr_t)coded.c_str()};
    const FrameId item = Enqueue(1, GmNotifyTextProc, words);
    ASSERT_TRUE(item);
    Decode(FrameGetChild(item, 0), u"Ready");
    Unblock();
    EXPECT_NEAR(Shown(item), 4, 0.06);
}

TEST_F(GmPopupsTest, ALongNotificationStaysItsReadingTimeAndASecond) {
    Block();
    const uintptr_t words[1] = {(uintptr_t)coded.c_str()};
    const FrameId item = Enqueue(1, GmNotifyTextProc, words);
    Decode(FrameGetChild(item, 0), std::u16string(60, u'n').c_str());
    Unblock();
    EXPECT_NEAR(Shown(item), 1 + 0.075 * 60 + 1, 0.06);
}

TEST_F(GmPopupsTest, ANotificationWithoutATextLeavesItsQueue) {
    const uintptr_t empty[1] = {(uintptr_t)u""};
    const uintptr_t none[1] = {0};
    for (const uintptr_t* words : {empty, none}) {
        const FrameId item = Enqueue(1, GmNotifyTextProc, words);
        Pass(1.5f);
        EXPECT_FALSE(FrameIsValid(item) && FrameIsShown(item) && FrameGetOpacity(item) > 0);
        EXPECT_FALSE(FrameGetChild(item, 0));
    }
}

TEST_F(GmPopupsTest, SkillHintsShowTheSlotsSkillOrOnlyTheirText) {
    const uintptr_t filled[GM_HINT_WORDS] = {1, (uintptr_t)coded.c_str(), 0, 2000, 6 + 2};
    const uintptr_t empty[GM_HINT_WORDS] = {2, (uintptr_t)coded.c_str(), 0, 2000, 6 + 3};
    const FrameId a = Enqueue(1, GmHintProc, filled);
    EXPECT_TRUE(FrameGetChild(a, 2));
    EXPECT_FALSE(FrameGetChild(a, 1));
    EXPECT_TRUE(FrameGetChild(a, 0));
    const FrameId b = Enqueue(2, GmHintProc, empty);
    EXPECT_FALSE(FrameGetChild(b, 2));
    EXPECT_FALSE(FrameGetChild(b, 1));
    EXPECT_TRUE(FrameGetChild(b, 0));
    // A given duration shows at once when its turn comes: the first one is active.
    EXPECT_EQ(s_highlights, (std::vector<u32>{8}));
}

TEST_F(GmPopupsTest, TheOverlayDrawsOneQuadOverItsFrame) {
    const u32 color = 0xFFFF0000;
    const FrameId overlay = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 9, GmOverlayProc, (uintptr_t)&color, nullptr);
    FrameLayoutPass();
    FrameContentUpdate(0.01f);
    const HGrModel* models = nullptr;
    EXPECT_EQ(FrameGetLayerModels(overlay, FRAME_LAYER_BACKGROUND, &models), 1u);
}

}  // namespace GmPopupsTestNs

namespace GmPopupsTestNs {

std::vector<std::pair<std::u16string, u32>> s_lines;
std::vector<u32> s_sounds;

class GmBlurbTest : public GmPopupsTest {
protected:
    void SetUp() override {
        GmPopupsTest::SetUp();
        procs.charDialogTextEnum = [](u32* index, const char16_t** text, u32* flags) {
            if (*index >= s_lines.size())
                return false;
            *text = s_lines[*index].first.c_str();
            *flags = s_lines[*index].second;
            ++*index;
            return true;
        };
        procs.uiSoundPlay = [](u32 file) { s_sounds.push_back(file); };
        GmSetUiProcs(&procs);
        s_lines.clear();
        s_sounds.clear();
    }
    static u32 Lines(FrameId blurb) {
        u32 n = 0;
        const FrameId list = FrameGetChild(blurb, 0);
        for (FrameId c = FrameEnumChildren(list, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(list, FRAME_REL_NEXT_CHILD, c))
            ++n;
        return n;
    }
    void Line(u32 flags = 0) {
        const uintptr_t w[2] = {(uintptr_t)coded.c_str(), flags};
        FrameBroadcast(UI_MSG_DIALOG_TEXT_ADDED, (uintptr_t)w, 2);
        FrameLayoutPass();
    }
};

TEST_F(GmBlurbTest, ALineWhileShownAppendsAndKeepsTheTimeAndOneWhileHiddenStartsAfresh) {
    s_lines = {{coded, 0}};
    const FrameId blurb = Enqueue(1, GmBlurbProc, nullptr);
    ASSERT_TRUE(blurb);
    EXPECT_EQ(Lines(blurb), 1u);
    // It came while not yet in line: its first showing has the sound.
    EXPECT_EQ(s_sounds, (std::vector<u32>{144773}));
    Pass(10);
    Line();
    EXPECT_EQ(Lines(blurb), 2u);
    // Still 21 s from its first showing: the fade-out starts at 21 s, not 31 s.
    EXPECT_NEAR(Shown(blurb) + 10, 21, 0.11);
    Pass(1.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 0);
    // Hidden: the next line empties the list first, and it shows again with its sound.
    Line();
    EXPECT_EQ(Lines(blurb), 1u);
    Pass(1.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 1);
    EXPECT_EQ(s_sounds, (std::vector<u32>{144773, 144773}));
}

TEST_F(GmBlurbTest, WithoutLinesItLeavesItsQueueAndADoubleClickHidesIt) {
    const FrameId empty = Enqueue(1, GmBlurbProc, nullptr);
    EXPECT_EQ(Lines(empty), 0u);
    s_lines = {{coded, 0}, {coded, 1}};
    const FrameId blurb = Enqueue(2, GmBlurbProc, nullptr);
    EXPECT_EQ(Lines(blurb), 2u);
    Pass(1.1f);
    FrameMouseMsg press{0, 1, 1, 1, 1, 1, 0};
    FrameMsgSend(FrameFromId(blurb), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 0);
}

}  // namespace GmPopupsTestNs
