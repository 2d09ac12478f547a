/*
 * Exercises CtlInstance through CtlProbe, a small control whose object CtlInstanceProc creates,
 * feeds with messages and frees along with its frame. What happens to the object is written to the
 * log behind P(), which outlives it, so the tests can still look after destruction. ProbeProc
 * wraps the template procedure to catch the frame's instance word once destruction is handled.
 * Each test starts with a fresh log, and teardown checks that no probe is left alive.
 */
#include <algorithm>

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlMsg.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace CtlInstanceTests {

using namespace FrameTest;

namespace {

struct ProbeLog {
    u32 live = 0;
    std::vector<u32> seen;       // control messages the object received
    uintptr_t createParam = 0;
    // Starts at 1 so that a 0 can only come from ProbeProc having seen the cleared word.
    uintptr_t wordAfterDestroy = 1;
    // Read once, in OnCreate, so it must be set before the probe's frame or class is created.
    bool buildLayout = false;
};

ProbeLog& P() {
    static ProbeLog log;
    return log;
}

class CtlProbe final : public CtlInstance {
public:
    CtlProbe() { ++P().live; }
    ~CtlProbe() { --P().live; }
    // The layout names its children by id, 1 and 2, so it can be built before those frames exist;
    // the tests create them afterwards.
    void OnCreate(uintptr_t createParam) {
        P().createParam = createParam;
        if (P().buildLayout) {
            m_layout.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
            m_layout.AddFrame(1, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP, true);
            m_layout.AddFrame(2, Ui::CLayout::H_LEFT, Ui::CLayout::V_TOP, true);
            m_layout.End();
        }
    }
    // Only records whether the layout handed in is the object's own; message 73 reports it later
    // as 0x73, or 0 if it was not.
    void OnCreateLayout(Ui::CLayout* layout) override { layoutSeen = layout == &m_layout; }
    // Logs the id before anything else, so even messages it passes on are seen. It answers 71 with
    // wparam + 1, 73 through the pointer in lparam and 74 by changing what it listens to; the rest
    // gets CTL_PASS.
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        P().seen.push_back(hdr.msgId);
        if (hdr.msgId == 71)
            return i32(wparam) + 1;
        if (hdr.msgId == 73) {
            *reinterpret_cast<uintptr_t*>(lparam) = layoutSeen ? 0x73 : 0;
            return 0;
        }
        if (hdr.msgId == 74) {  // listen to broadcast wparam (lparam 1) or stop (0)
            Listen((u32)wparam, lparam != 0);
            return 0;
        }
        return CTL_PASS;
    }
    bool layoutSeen = false;
};

// The word is read after the instance procedure has dealt with the destroy message. It is reached
// through the header, not the object, which is already freed by then.
i32 ProbeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    i32 r = CtlInstanceProc<CtlProbe>(hdr, wparam, lparam);
    if (hdr.msgId == FRAME_MSG_DESTROY)
        P().wordAfterDestroy = *hdr.param;
    return r;
}

class CtlInstanceTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        P() = ProbeLog{};
    }
    void TearDown() override {
        FrameFixture::TearDown();
        // Checked after the base teardown because some tests leave their frames to it; a probe
        // still alive now has leaked.
        EXPECT_EQ(P().live, 0u);
    }
};

TEST_F(CtlInstanceTest, TheObjectLivesFromCreationToDestruction) {
    i32 answerAtNotify = 0;
    // While FrameCreate is still running, the parent hears of the new child and sends 71 with 41
    // straight back, expecting 42. That is why 71 is logged ahead of the control's own
    // FRAME_MSG_CREATED.
    E().handlers[root] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        auto* n = reinterpret_cast<NotifyParams*>(w);
        if (hdr.msgId == FRAME_MSG_NOTIFY && n->notifyId == FRAME_NOTIFY_CREATED)
            answerAtNotify = CtlSendMsg71(n->childFrameId, 41);
        return FrameDefProc(hdr, w, l);
    };
    FrameId c = FrameCreate(root, 0, 0, ProbeProc, 0x1234, nullptr);
    EXPECT_EQ(answerAtNotify, 42) << "the parent's creation notification reaches a live object";
    EXPECT_EQ(P().createParam, 0x1234u);
    ASSERT_GE(P().seen.size(), 2u);
    EXPECT_EQ(P().seen[0], 71u);
    EXPECT_EQ(P().seen[1], (u32)FRAME_MSG_CREATED);
    EXPECT_EQ(CtlQueryMsg73(c), 0x73u) << "OnCreateLayout had the object's own layout";
    EXPECT_EQ(P().live, 1u);
    FrameDestroy(c);
    EXPECT_EQ(P().live, 0u) << "destroyed and freed";
    EXPECT_EQ(P().wordAfterDestroy, 0u);
}

TEST_F(CtlInstanceTest, FrameOnlyMessagesNeedNoObject) {
    // These arrive before creation and after the last frame is gone, without a frame.
    for (u32 msg : {FRAME_MSG_GET_BASE, FRAME_MSG_CLASS_REGISTER, FRAME_MSG_CLASS_UNREGISTER}) {
        FrameProc base = nullptr;
        u32 styles = 0, baseFlags = 0;
        uintptr_t baseParam = 0;
        GetBaseParams params{0, &styles, 0, &base, &baseFlags, &baseParam};
        // The header has no frame and a null param, so there is no word in which to find an
        // object. GET_BASE alone gets a record to fill; its base stays null and no probe is
        // constructed.
        FrameMsgHeader hdr{0, msg, nullptr, 0, 0, 0};
        EXPECT_EQ(CtlInstanceProc<CtlProbe>(hdr, msg == FRAME_MSG_GET_BASE ? (uintptr_t)&params : 0, 0), 0);
        EXPECT_EQ(base, nullptr);
    }
    EXPECT_EQ(P().live, 0u);
}

TEST_F(CtlInstanceTest, WithoutLayoutHandlersTheLayoutMeasuresAndArranges) {
    P().buildLayout = true;
    FrameId c = FrameCreate(root, 0, 0, ProbeProc, 0, nullptr);
    FrameSetRect(c, {0, 0}, {200, 100});
    FrameId a = FrameCreate(c, 0, 1, Proc, 0, nullptr);
    FrameId b = FrameCreate(c, 0, 2, Proc, 0, nullptr);
    E().desired[a] = {50, 20};
    E().desired[b] = {40, 10};
    // The column is as wide as its widest child, max(50, 40), and as tall as both together, 20 +
    // 10 = 30.
    FrameVec2 size = FrameMeasure(c, {0, 0});
    EXPECT_FLOAT_EQ(size.x, 50);
    EXPECT_FLOAT_EQ(size.y, 30);
    FrameLayoutPass();
    FrameRect ra = FrameGetRect(a), rb = FrameGetRect(b);
    EXPECT_FLOAT_EQ(ra.y1, 100) << "the first at the top";
    // y runs upwards, so the second child's top is 100 - 20 = 80. Aligned left, it keeps its own
    // width of 40.
    EXPECT_FLOAT_EQ(rb.y1, 80);
    EXPECT_FLOAT_EQ(rb.x1, 40);

    // Within borders (left, bottom, right, top), as a dialog's frame gives its window, the
    // children stand in the client area, clear of the title band.
    FrameId framed = FrameCreate(root, 0, 3, Proc, 0, nullptr);
    E().borders[framed] = {14, 16, 14, 30};
    // ProbeProc is added on top of Proc, which goes on answering for the borders. The client
    // height is 100 - 16 - 30 = 54.
    FrameAddClass(framed, ProbeProc, 0);
    FrameSetRect(framed, {300, 0}, {200, 100});
    FrameId fa = FrameCreate(framed, 0, 1, Proc, 0, nullptr);
    FrameId fb = FrameCreate(framed, 0, 2, Proc, 0, nullptr);
    E().desired[fa] = {50, 20};
    E().desired[fb] = {40, 10};
    FrameLayoutPass();
    const FrameRect client = FrameGetClientRect(framed);
    ra = FrameGetRect(fa);
    rb = FrameGetRect(fb);
    EXPECT_FLOAT_EQ(client.y1 - client.y0, 54);
    EXPECT_FLOAT_EQ(ra.y1, client.y1) << "the first at the top of the client area";
    EXPECT_FLOAT_EQ(ra.x0, client.x0);
    EXPECT_FLOAT_EQ(rb.y1, client.y1 - 20);

    // An empty layout leaves the default answer (here a lower class's).
    P().buildLayout = false;
    // Only probes made from here on have an empty layout; the two earlier ones keep theirs.
    FrameId d = FrameCreate(root, 0, 0, Proc, 0, nullptr);
    FrameAddClass(d, ProbeProc, 0);
    E().desired[d] = {7, 9};
    size = FrameMeasure(d, {0, 0});
    EXPECT_FLOAT_EQ(size.x, 7);
    EXPECT_FLOAT_EQ(size.y, 9);
}

// A control listens to a broadcast once however often it asks, hears each broadcast once while
// it listens, stops on asking (asking again without listening changes nothing), and its
// destruction ends what it still listens to: a later broadcast reaches nobody.
TEST_F(CtlInstanceTest, ListeningToABroadcastIsOnceAndEndsWithTheControl) {
    static constexpr u32 ANSWER = 0x10000400, OTHER = 0x10000401;
    const FrameId c = FrameCreate(root, 0, 0, ProbeProc, 0, nullptr);
    const auto heard = [] { return (u32)std::count(P().seen.begin(), P().seen.end(), ANSWER); };
    FrameSendMessage(c, 74, ANSWER, 1);
    FrameSendMessage(c, 74, ANSWER, 1);
    FrameSendMessage(c, 74, OTHER, 1);
    FrameBroadcast(ANSWER, 0, 0);
    EXPECT_EQ(heard(), 1u);
    FrameSendMessage(c, 74, ANSWER, 0);
    FrameSendMessage(c, 74, ANSWER, 0);
    FrameBroadcast(ANSWER, 0, 0);
    EXPECT_EQ(heard(), 1u);
    // Listening again after one stop too many must work at once, so the extra stop cannot have
    // left a debt behind.
    FrameSendMessage(c, 74, ANSWER, 1);
    FrameBroadcast(ANSWER, 0, 0);
    EXPECT_EQ(heard(), 2u);

    // The control still listens to both broadcasts here. The log is cleared after the destruction,
    // so anything found in it later came from the two broadcasts.
    FrameDestroy(c);
    P().seen.clear();
    FrameBroadcast(ANSWER, 0, 0);
    FrameBroadcast(OTHER, 0, 0);
    EXPECT_TRUE(P().seen.empty());
}

TEST_F(CtlInstanceTest, MisuseIsFatal) {
    struct Case {
        std::function<void()> body;
        const char* text;
    };
    // Each body hands the procedure a made-up header whose word contradicts the message:
    // destroying, painting or sending message 75 with no object, or creating over a word already
    // in use. The text is the part of the failed condition that must be reported.
    const Case cases[] = {
        {[] {
             uintptr_t word = 0;
             FrameMsgHeader hdr{1, FRAME_MSG_DESTROY, &word, 0, 0, 0};
             CtlInstanceProc<CtlProbe>(hdr, 0, 0);
         },
         "*hdr.param"},
        {[] {
             uintptr_t word = 1;
             uintptr_t param = 0;
             FrameMsgHeader hdr{1, FRAME_MSG_CREATE, &word, 0, 0, 0};
             CtlInstanceProc<CtlProbe>(hdr, (uintptr_t)&param, 0);
         },
         "!*hdr.param"},
        {[] {
             uintptr_t word = 0;
             FrameMsgHeader hdr{1, FRAME_MSG_PAINTED, &word, 0, 0, 0};
             CtlInstanceProc<CtlProbe>(hdr, 0, 0);
         },
         "*hdr.param"},
        {[] {
             uintptr_t word = 0;
             FrameMsgHeader hdr{1, 75, &word, 0, 0, 0};
             CtlInstanceProc<CtlProbe>(hdr, 0, 0);
         },
         "hdr.param == NULL || *hdr.param != NULL"},
    };
    for (const Case& c : cases)
        ExpectFatal(c.body, c.text);
}

}  // namespace

}  // namespace CtlInstanceTests
