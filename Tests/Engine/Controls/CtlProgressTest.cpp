/*
 * Drives a progress bar by messages and checks what it draws, reports and leaves undrawn. A
 * procedure stacked on the bar copies its drawing messages into one shared record, while the root
 * frame's handler collects its notifications. A test sends values or a caption, calls Pass() to
 * have the bar drawn, then reads the record. The record keeps growing until it is reset, so tests
 * that count drawings clear it first. Update() supplies the time for bars that run at a rate.
 */
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrText.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CtlProgressTests {

using namespace CtlTest;

namespace {

// What the bar sent itself, seen from a procedure stacked above it.
struct Drawn {
    // These are plain copies of the message struct. Their text pointer is only compared with null
    // afterwards; the characters themselves are kept in texts.
    std::vector<CtlProgressBar> bars;
    std::vector<std::u16string> texts;
    std::vector<FrameRect> fills;  // paint kind 1
};

// Shared by Skin, which is a plain function and can't reach the fixture. SetUp resets it, and so
// do the loops between cases.
Drawn& D() {
    static Drawn d;
    return d;
}

// Only listens: each message still goes on to FrameDefProc, so the bar draws itself as it would
// without this class.
i32 Skin(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CTL_PROGRESS_MSG_DRAW_BAR)
        D().bars.push_back(*reinterpret_cast<const CtlProgressBar*>(wparam));
    if (hdr.msgId == CTL_PROGRESS_MSG_DRAW_TEXT)
        D().texts.emplace_back(reinterpret_cast<const FrameTextMessage*>(wparam)->text);
    if (hdr.msgId == FRAME_MSG_PAINT && reinterpret_cast<const FramePaintMsg*>(wparam)->kind == 1)
        D().fills.push_back(reinterpret_cast<const FramePaintMsg*>(wparam)->rect);
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlProgressTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        D() = Drawn{};
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            // Ids below FRAME_NOTIFY_EX are left out, so the tests can compare the whole list with
            // the bar's own notifications.
            if (hdr.msgId == FRAME_MSG_NOTIFY && reinterpret_cast<NotifyParams*>(w)->notifyId >= FRAME_NOTIFY_EX)
                notifications.push_back(reinterpret_cast<NotifyParams*>(w)->notifyId);
            return FrameDefProc(hdr, w, l);
        };
    }
    FrameId Bar(u32 style, FrameVec2 size = {200, 30}) {
        FrameId f = FrameCreate(root, style, 0, CtlProgressProc, 0, nullptr);
        // Added after creation, which stacks Skin above CtlProgressProc and lets it see the
        // messages the bar sends to itself.
        FrameAddClass(f, Skin, 0);
        FrameSetRect(f, {10, 10}, size);
        return f;
    }
    void Update(float seconds) {
        float record[2] = {seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)record, 0);
    }
    u32 Current(FrameId f) {
        u32 v = 0;
        FrameSendMessage(f, CTL_PROGRESS_MSG_GET_CURRENT, 0, (uintptr_t)&v);
        return v;
    }
    std::vector<u32> notifications;
};

// Text and fill are worked out separately: 7 of 20 is 35% and 200 * 7 / 20 = 70 units. For 1 of 3
// the text drops the fraction while the fill keeps it, at 66.67. With the whole style mask set,
// the percentage is what is shown.
TEST_F(CtlProgressTest, AutomaticTexts) {
    struct Case {
        u32 style, current, max;
        const char16_t* text;
        float fill;
    };
    const Case cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 7, 20, u"35%", 70},
        {CTL_PROGRESS_STYLE_VALUES, 7, 20, u"7 / 20", 70},
        {CTL_PROGRESS_AUTO_TEXT_STYLE_MASK, 1, 3, u"33%", 200.0f / 3},
        // An empty range has no percentage: an empty bar and "0%".
        {CTL_PROGRESS_STYLE_PERCENT, 5, 0, u"0%", 0},
        {CTL_PROGRESS_STYLE_VALUES, 0, 0, u"0 / 0", 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because exactly one text and one fill are expected from its
        // single pass.
        D() = Drawn{};
        FrameId f = Bar(c.style);
        FrameSendMessage(f, CTL_PROGRESS_MSG_SET_MAX, c.max, 0);
        FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, c.current, 0);
        Pass();
        ASSERT_EQ(D().texts.size(), 1u) << (const char*)nullptr;
        EXPECT_EQ(D().texts[0], c.text);
        ASSERT_EQ(D().fills.size(), 1u);
        EXPECT_FLOAT_EQ(D().fills[0].x1 - D().fills[0].x0, c.fill);
        ASSERT_EQ(LayerModels(f, 4).size(), 1u) << "the fill comes from the paint class";
        FrameDestroy(f);
    }
}

TEST_F(CtlProgressTest, AVerticalBarFillsUpwardsWithoutText) {
    FrameId f = Bar(CTL_PROGRESS_STYLE_PERCENT, {20, 100});
    // No maximum is set, so the default of 100 applies and 25 fills a quarter of the height of
    // 100.
    FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, 25, 0);
    Pass();
    EXPECT_TRUE(D().texts.empty());
    std::vector<HGrModel> models = LayerModels(f, 4);
    ASSERT_EQ(models.size(), 1u);
    std::vector<Vertex> v = VerticesOf(models[0]);
    std::vector<GrVec3> points;
    for (const Vertex& p : v)
        points.push_back(GrVec3{p.x, p.y, p.z});
    // The vertices are in the model's own space. Its transform has to be loaded before the points
    // are transformed, or they would be placed by whatever was loaded last.
    GrModelLoadTransform(models[0], 0);
    GrTransformPoints(GR_TRANSFORM_WORLD, false, (u32)points.size(), points.data());
    // Starts inside out, so the first point sets all four edges. The resulting box is relative to
    // the bar: its place at 10, 10 doesn't appear in the expected edges.
    FrameRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (const GrVec3& p : points)
        r = {std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x), std::max(r.y1, p.y)};
    EXPECT_NEAR(r.x0, 0, 1e-4);
    EXPECT_NEAR(r.x1, 20, 1e-4);
    EXPECT_NEAR(r.y0, 0, 1e-4) << "from the bottom edge";
    EXPECT_NEAR(r.y1, 25, 1e-4);
}

TEST_F(CtlProgressTest, ARateRunsToTheEndAndStops) {
    FrameId f = Bar(0);
    FrameSendMessage(f, CTL_PROGRESS_MSG_SET_MAX, 3, 0);
    CtlProgressSetRate(f, 2);
    std::vector<u32> values;
    for (int i = 0; i < 10; ++i) {
        Update(0.25f);
        values.push_back(Current(f));
    }
    // Each update adds 2 * 0.25 = 0.5, and the value read back drops the fraction: 0.5, 1, 1.5, 2,
    // 2.5, 3. The maximum is reached on the sixth update and held from then on.
    EXPECT_EQ(values, (std::vector<u32>{0, 1, 1, 2, 2, 3, 3, 3, 3, 3}));
    EXPECT_EQ(notifications, (std::vector<u32>{CTL_PROGRESS_NOTIFY_DONE})) << "once";
    // Downwards to 0.
    notifications.clear();
    CtlProgressSetRate(f, -4);
    // -4 * 0.25 takes off 1 per update, so 3 reaches 0 on the third. The fourth must neither go
    // below 0 nor notify again.
    for (int i = 0; i < 4; ++i)
        Update(0.25f);
    EXPECT_EQ(Current(f), 0u);
    EXPECT_EQ(notifications, (std::vector<u32>{CTL_PROGRESS_NOTIFY_DONE}));
}

TEST_F(CtlProgressTest, AnUnchangedValueInvalidatesNothing) {
    FrameId f = Bar(CTL_PROGRESS_STYLE_VALUES);
    FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, 40, 0);
    Pass();
    D() = Drawn{};
    FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, 40, 0);
    // 100 is already the default maximum, and 40 percent of it is the current 40, so none of the
    // three messages changes anything.
    FrameSendMessage(f, CTL_PROGRESS_MSG_SET_MAX, 100, 0);
    FrameSendMessage(f, CTL_PROGRESS_MSG_SET_PERCENT, 40, 0);
    Pass();
    EXPECT_TRUE(D().bars.empty());
    FrameSendMessage(f, CTL_PROGRESS_MSG_SET_PERCENT, 50, 0);
    Pass();
    ASSERT_EQ(D().bars.size(), 1u);
    EXPECT_EQ(D().bars[0].current, 50u);
    EXPECT_EQ(CtlProgressGetMax(f), 100u);
}

// A caption is drawn over a horizontal bar once decoded, one character as any other (a bar's
// number 0 to 9); an empty caption, and a null one, draw no text.
TEST_F(CtlProgressTest, ACaptionOfAnyLengthIsDrawn) {
    ForgetCachedTexts();
    struct Case {
        std::u16string text;
        bool drawn;
    };
    const Case cases[] = {{u"0", true}, {u"7", true}, {u"144", true}, {u"", false}};
    // Counts up so that each caption gets an id of its own and can't be answered with an earlier
    // case's cached text.
    TextId id = 9100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        D() = Drawn{};
        FrameId f = Bar(0);
        FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CAPTION, (uintptr_t)CachedText(c.text, id++), 0);
        Pass();
        // The second pass gives a caption that is decoded only after the first one a chance to be
        // drawn.
        Pass();
        ASSERT_FALSE(D().bars.empty());
        // The last bar is the one that counts, since an earlier one may have been drawn before the
        // text was ready.
        EXPECT_EQ(D().bars.back().text != nullptr, c.drawn);
        EXPECT_EQ(D().texts, c.drawn ? std::vector<std::u16string>{c.text} : std::vector<std::u16string>{});
        // Taking the caption away takes the text with it.
        D() = Drawn{};
        FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CAPTION, 0, 0);
        Pass();
        EXPECT_TRUE(D().texts.empty());
        FrameDestroy(f);
    }
}

TEST_F(CtlProgressTest, ACaptionWithTheAutomaticTextIsFatal) {
    FrameId f = Bar(CTL_PROGRESS_STYLE_PERCENT);
    // The style already supplies a text, so the bar refuses a caption outright. The check stops
    // the call before the raw string could be used as one.
    FrameTest::ExpectFatal([f] { FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CAPTION, (uintptr_t)u"x", 0); },
                           "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
}

}  // namespace

}  // namespace CtlProgressTests
