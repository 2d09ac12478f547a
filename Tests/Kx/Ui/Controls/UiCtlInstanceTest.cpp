// The game's window class on the real frame system: each system message reaches its handler
// with its argument and then the frame's lower classes; messages without a handler pass on
// untouched; the object lives exactly from the create message to the destroy message.
#include <string>
#include <vector>

#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace {

// One handler call as the recorder saw it. The defaulted comparison covers the handler's name and
// both words, so a pointer argument matches by address: a copy of a record with equal contents
// would not compare equal.
struct InstCall {
    std::string handler;
    uintptr_t arg;   // the record's address, or the value handed over
    uintptr_t arg2;  // the second argument (the notification hook's handled word)
    bool operator==(const InstCall&) const = default;
};

// The log shared by the recorder, the procedure below it and the spy procedure. Tests compare
// these lists exactly, so they clear calls and lower before the step they examine; otherwise the
// window's creation messages would be counted too.
struct InstEnv {
    std::vector<InstCall> calls;
    std::vector<u32> lower;  // messages that reached the class below
    // The constructor raises both counts and the destructor lowers live alone, so created still
    // tells how many objects there were after they have gone.
    u32 live = 0, created = 0;
    bool veto = false;
    // Zero until OnCreate stores the object's frame here; from then on each recorded call is
    // checked against it.
    FrameId frameAtCreate = 0;
    uintptr_t createParam = 0;
    // Values of the slot word, read just before the create message is handled and just after the
    // destroy message.
    std::vector<uintptr_t> slotAtCreate, slotAfterDestroy;
};

// One instance serves all the tests here, so what one test leaves in it stays until SetUp assigns
// a new one.
InstEnv& IEnv() {
    static InstEnv env;
    return env;
}

uintptr_t Addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

i32 InstLowerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Calls without a frame and queries for the base procedure are answered but not logged; one
    // extra entry would break the exact comparisons of lower.
    if (hdr.frameId && hdr.msgId != FRAME_MSG_GET_BASE)
        IEnv().lower.push_back(hdr.msgId);
    return FrameDefProc(hdr, wparam, lparam);
}

class InstRecorder : public UiCtlInstanceBase {
public:
    // The recorder's one link to InstLowerProc: a message shows up in lower when the instance
    // procedure passes it on to this class.
    static FrameProc BaseProc() { return InstLowerProc; }
    InstRecorder() {
        ++IEnv().live;
        ++IEnv().created;
    }
    ~InstRecorder() { --IEnv().live; }

    void OnRender(const void* r) override { Call("OnRender", Addr(r)); }
    void OnUpdate(const float s[2]) override { Call("OnUpdate", Addr(s)); }
    void OnPaint(const FramePaintMsg& p) override { Call("OnPaint", Addr(&p)); }
    void OnChar(const FrameKeyMsg& k) override { Call("OnChar", Addr(&k)); }
    // The call is logged first, and the word is written just when the test asks for a veto;
    // otherwise it keeps the sender's value.
    void OnCloseQuery(u32* veto) override {
        Call("OnCloseQuery", Addr(veto));
        if (IEnv().veto)
            *veto = 1;
    }
    void OnPainted(const FramePaintedMsg& p) override { Call("OnPainted", Addr(&p)); }
    void OnCreate(uintptr_t param) override {
        // This must come before Call, which compares m_frameId with the stored frame; the other
        // way round it would compare with 0, or with the previous window's frame.
        IEnv().frameAtCreate = m_frameId;
        Call("OnCreate", param);
    }
    // There is no argument, so 0 is logged. Call still checks m_frameId, so the object must remain
    // bound to its frame while it handles the destroy message.
    void OnDestroy() override { Call("OnDestroy", 0); }
    void OnEnable(bool e) override { Call("OnEnable", e); }
    void OnClientBorder(float b[4]) override { Call("OnClientBorder", Addr(b)); }
    void OnKeyDown(const FrameKeyMsg& k) override { Call("OnKeyDown", Addr(&k)); }
    void OnKeyRemap() override { Call("OnKeyRemap", 0); }
    void OnTextScale(const u32 r[2]) override { Call("OnTextScale", Addr(r)); }
    void OnMouseDown(const FrameMouseMsg& m) override { Call("OnMouseDown", Addr(&m)); }
    void OnMouseFocus(bool g) override { Call("OnMouseFocus", g); }
    void OnMouseMove(const FrameMouseMsg& m) override { Call("OnMouseMove", Addr(&m)); }
    void OnMouseUp(const FrameMouseMsg& m) override { Call("OnMouseUp", Addr(&m)); }
    void OnAppMessage(const void* r) override { Call("OnAppMessage", Addr(r)); }
    void OnNotify(const NotifyParams& n) override { Call("OnNotify", Addr(&n)); }
    void OnNotifyHook(const NotifyParams& n, u32* handled) override { Call("OnNotifyHook", Addr(&n), Addr(handled)); }
    void OnPlacement(const FrameMsgRectChanged& r) override { Call("OnPlacement", Addr(&r)); }
    // The seconds come by value, so there is no address to compare; they are logged in
    // thousandths, 0.25 becoming 250.
    void OnRenderUi(float s) override { Call("OnRenderUi", (uintptr_t)(s * 1000)); }
    void OnDraw(const void* r) override { Call("OnDraw", Addr(r)); }
    void OnShow(bool s) override { Call("OnShow", s); }
    void OnLayout(const FrameMsgLayout& l) override { Call("OnLayout", Addr(&l)); }
    void OnMeasure(FrameMsgMeasure& m) override { Call("OnMeasure", Addr(&m)); }
    void OnTextDecoded(const FrameTextDecoded& t) override { Call("OnTextDecoded", Addr(&t)); }
    void OnTimer(const FrameTimerMsg& t) override { Call("OnTimer", Addr(&t)); }

private:
    void Call(const char* handler, uintptr_t arg, uintptr_t arg2 = 0) {
        // A mismatch is reported under the handler's name and the call is still logged, so the
        // test goes on.
        EXPECT_EQ(m_frameId, IEnv().frameAtCreate) << handler;
        IEnv().calls.push_back({handler, arg, arg2});
    }
};

// The frame's procedure: watches the slot word around the life messages.
i32 InstSpyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Read before the instance procedure runs, since that is what puts the object in the slot.
    if (hdr.msgId == FRAME_MSG_CREATE)
        IEnv().slotAtCreate.push_back(*hdr.param);
    const i32 answer = UiCtlInstanceProc<InstRecorder>(hdr, wparam, lparam);
    // Read after the instance procedure has returned, when the object is already deleted and the
    // word should be 0 again.
    if (hdr.msgId == FRAME_MSG_DESTROY)
        IEnv().slotAfterDestroy.push_back(*hdr.param);
    return answer;
}

class UiCtlInstanceTest : public FrameTest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        IEnv() = InstEnv{};
    }
    void TearDown() override {
        // The base teardown runs first, so an object freed during it is no longer counted as alive
        // below.
        FrameFixture::TearDown();
        EXPECT_EQ(IEnv().live, 0u);
    }
    // The spy is the frame's procedure, and param travels through the create message to OnCreate.
    FrameId Window(uintptr_t param = 0) { return FrameCreate(root, 0, 1, InstSpyProc, param, nullptr); }
    static void Send(FrameId frame, u32 msg, uintptr_t wparam, uintptr_t lparam) {
        FrameMsgSend(FrameFromId(frame), msg, wparam, lparam);
    }
};

TEST_F(UiCtlInstanceTest, EachMessageReachesItsHandlerWithItsArgumentAndThenTheLowerClasses) {
    const FrameId w = Window();
    float update[2] = {0.02f, 0.03f}, border[4] = {}, renderSeconds = 0.25f, answer[2] = {};
    u32 veto = 0, handled = 0, textRecord[2] = {3, 1};
    FramePaintMsg paint{};
    FramePaintedMsg painted{};
    FrameKeyMsg key{'A', 0, 0};
    FrameMouseMsg mouse{};
    NotifyParams notify{};
    FrameMsgRectChanged rect{};
    FrameMsgLayout layout{};
    // The record points at answer, so there is storage for a measured size when the message goes
    // on to the lower classes.
    FrameMsgMeasure measure{100, 100, answer};
    FrameTextDecoded decoded{1, u"text"};
    FrameTimerMsg timer{7, 0.5f};
    int render = 0, app = 0, draw = 0;
    // A message to send and the single call it must cause. Handler names do not always follow the
    // message: FRAME_MSG_RECT_CHANGED arrives at OnPlacement and FRAME_MSG_RENDER_MODELS at
    // OnDraw. The close query and the client border hand over their output in lparam, so that is
    // the address expected there.
    struct Case {
        u32 msg;
        uintptr_t wparam, lparam;
        InstCall call;
    } cases[] = {
        {FRAME_MSG_RENDER, Addr(&render), 0, {"OnRender", Addr(&render), 0}},
        {FRAME_MSG_UPDATE, Addr(update), 0, {"OnUpdate", Addr(update), 0}},
        {FRAME_MSG_PAINT, Addr(&paint), 0, {"OnPaint", Addr(&paint), 0}},
        {FRAME_MSG_CHAR, Addr(&key), 0, {"OnChar", Addr(&key), 0}},
        {FRAME_MSG_CLOSE_QUERY, 0, Addr(&veto), {"OnCloseQuery", Addr(&veto), 0}},
        {FRAME_MSG_PAINTED, Addr(&painted), 0, {"OnPainted", Addr(&painted), 0}},
        {FRAME_MSG_ENABLE, 1, 0, {"OnEnable", 1, 0}},
        {FRAME_MSG_ENABLE, 0, 0, {"OnEnable", 0, 0}},
        {FRAME_MSG_CLIENT_BORDER, 0, Addr(border), {"OnClientBorder", Addr(border), 0}},
        {FRAME_MSG_KEY_DOWN, Addr(&key), 0, {"OnKeyDown", Addr(&key), 0}},
        {FRAME_MSG_KEY_REMAP, 0, 0, {"OnKeyRemap", 0, 0}},
        {FRAME_MSG_LANGUAGE_CHANGED, Addr(textRecord), 0, {"OnTextScale", Addr(textRecord), 0}},
        {FRAME_MSG_MOUSE_DOWN, Addr(&mouse), 0, {"OnMouseDown", Addr(&mouse), 0}},
        {FRAME_MSG_MOUSE_FOCUS, 1, 0, {"OnMouseFocus", 1, 0}},
        {FRAME_MSG_MOUSE_FOCUS, 0, 0, {"OnMouseFocus", 0, 0}},
        {FRAME_MSG_MOUSE_MOVE, Addr(&mouse), 0, {"OnMouseMove", Addr(&mouse), 0}},
        {FRAME_MSG_MOUSE_UP, Addr(&mouse), 0, {"OnMouseUp", Addr(&mouse), 0}},
        {FRAME_MSG_APP_MESSAGE, Addr(&app), 0, {"OnAppMessage", Addr(&app), 0}},
        {FRAME_MSG_NOTIFY, Addr(&notify), 0, {"OnNotify", Addr(&notify), 0}},
        {FRAME_MSG_NOTIFY_HOOK, Addr(&notify), Addr(&handled), {"OnNotifyHook", Addr(&notify), Addr(&handled)}},
        {FRAME_MSG_RECT_CHANGED, Addr(&rect), 0, {"OnPlacement", Addr(&rect), 0}},
        {FRAME_MSG_RENDER_SCENE, Addr(&renderSeconds), 0, {"OnRenderUi", 250, 0}},
        {FRAME_MSG_RENDER_MODELS, Addr(&draw), 0, {"OnDraw", Addr(&draw), 0}},
        {FRAME_MSG_SHOW, 1, 0, {"OnShow", 1, 0}},
        {FRAME_MSG_LAYOUT, Addr(&layout), 0, {"OnLayout", Addr(&layout), 0}},
        {FRAME_MSG_MEASURE, Addr(&measure), 0, {"OnMeasure", Addr(&measure), 0}},
        {FRAME_MSG_TEXT_DECODED, Addr(&decoded), 0, {"OnTextDecoded", Addr(&decoded), 0}},
        {FRAME_MSG_TIMER, Addr(&timer), 0, {"OnTimer", Addr(&timer), 0}},
    };
    for (const Case& c : cases) {
        IEnv().calls.clear();
        IEnv().lower.clear();
        Send(w, c.msg, c.wparam, c.lparam);
        // Stops the test here, because the next line reads the first entry.
        ASSERT_EQ(IEnv().calls.size(), 1u) << c.msg;
        EXPECT_EQ(IEnv().calls[0], c.call) << c.msg;
        EXPECT_EQ(IEnv().lower, std::vector<u32>{c.msg}) << c.msg;
    }
    FrameDestroy(w);
}

TEST_F(UiCtlInstanceTest, MessagesWithoutAHandlerPassOnUntouched) {
    const FrameId w = Window();
    IEnv().calls.clear();
    IEnv().lower.clear();
    // System messages without a handler, a control message and a UI message.
    const u32 messages[] = {FRAME_MSG_ACTIVATE,       FRAME_MSG_GAMEPAD_CONNECT, FRAME_MSG_HIT_TEST_FRAME,
                            FRAME_MSG_KEY_UP,         FRAME_MSG_NONCLIENT_HOVER, FRAME_MSG_MOUSE_WHEEL,
                            FRAME_MSG_MOVE_END,       FRAME_MSG_SIZE_END,        FRAME_MSG_RENDER_DONE,
                            FRAME_MSG_UI_RESIZED,     FRAME_MSG_EX,              FRAME_MSG_EX + 5,
                            0x10000000,               0x1000013F};
    int record = 0;
    for (u32 msg : messages)
        Send(w, msg, Addr(&record), Addr(&record));
    EXPECT_TRUE(IEnv().calls.empty());
    // Comparing whole lists also checks that each message came down once and in the order sent.
    EXPECT_EQ(IEnv().lower, std::vector<u32>(std::begin(messages), std::end(messages)));
    FrameDestroy(w);
}

TEST_F(UiCtlInstanceTest, TheObjectLivesFromCreateToDestroyInTheSlotWord) {
    for (u32 round = 0; round < 10; ++round) {
        IEnv().calls.clear();
        // The parameter differs in each round, 0x5A5A0003 in the fourth, so a value left from an
        // earlier window would be noticed.
        const FrameId w = Window(0x5A5A0000 + round);
        ASSERT_EQ(IEnv().live, 1u);
        EXPECT_EQ(IEnv().frameAtCreate, w);  // bound before OnCreate
        ASSERT_FALSE(IEnv().calls.empty());
        EXPECT_EQ(IEnv().calls.front(), (InstCall{"OnCreate", 0x5A5A0000u + round, 0}));
        FrameDestroy(w);
        EXPECT_EQ(IEnv().live, 0u);
        EXPECT_EQ(IEnv().calls.back(), (InstCall{"OnDestroy", 0, 0}));
        // The last entry alone would not show a second OnDestroy, so they are counted.
        u32 destroys = 0;
        for (const InstCall& c : IEnv().calls)
            destroys += c.handler == "OnDestroy";
        EXPECT_EQ(destroys, 1u);
    }
    EXPECT_EQ(IEnv().created, 10u);
    // Ten entries of 0 show both an empty slot before each create message and one such message per
    // window.
    EXPECT_EQ(IEnv().slotAtCreate, std::vector<uintptr_t>(10, 0));
    EXPECT_EQ(IEnv().slotAfterDestroy, std::vector<uintptr_t>(10, 0));
}

TEST_F(UiCtlInstanceTest, AnEmptySlotNeitherDispatchesNorPassesOn) {
    // The headers below need a real frame: InstLowerProc does not log frame 0, so with 0 the check
    // of lower would hold whatever happened.
    const FrameId w = Window();
    IEnv().calls.clear();
    IEnv().lower.clear();
    uintptr_t empty = 0;
    FrameKeyMsg key{'A', 0, 0};
    // Made by hand with its own slot word, so the window's object is not reached. This slot exists
    // but holds 0; the second header has no slot at all.
    const FrameMsgHeader hdr{w, FRAME_MSG_KEY_DOWN, &empty, 0, 0, 1};
    EXPECT_EQ(UiCtlInstanceProc<InstRecorder>(hdr, Addr(&key), 0), 0);
    const FrameMsgHeader noSlot{w, FRAME_MSG_KEY_DOWN, nullptr, 0, 0, 1};
    EXPECT_EQ(UiCtlInstanceProc<InstRecorder>(noSlot, Addr(&key), 0), 0);
    EXPECT_TRUE(IEnv().calls.empty());
    EXPECT_TRUE(IEnv().lower.empty());
    FrameDestroy(w);
}

TEST_F(UiCtlInstanceTest, AVetoedCloseKeepsTheWindow) {
    const FrameId w = Window();
    IEnv().veto = true;
    // The handler sets the veto word, so the frame and its object both outlast this call; the
    // second close, with the veto off, ends both.
    FrameClose(w);
    EXPECT_TRUE(FrameIsValid(w));
    EXPECT_EQ(IEnv().live, 1u);
    IEnv().veto = false;
    FrameClose(w);
    EXPECT_FALSE(FrameIsValid(w));
    EXPECT_EQ(IEnv().live, 0u);
}

TEST_F(UiCtlInstanceTest, MisuseOfTheSlotIsFatal) {
    FrameTest::ExpectFatal(
        [] {
            InstRecorder* object = nullptr;
            // Any value but 0 marks the slot as taken; the address is never used as an object. A
            // create message must stop here, since storing a new object would lose the old one.
            uintptr_t taken = Addr(&object);
            uintptr_t create = 0;
            const FrameMsgHeader hdr{1, FRAME_MSG_CREATE, &taken, 0, 0, 0};
            UiCtlInstanceProc<InstRecorder>(hdr, Addr(&create), 0);
        },
        "!*hdr.param");
    FrameTest::ExpectFatal(
        [] {
            // Asking for the object is stricter than dispatching: UiCtlInstanceProc answers 0 for
            // a missing or empty slot, while UiCtlInstanceGet is fatal for both.
            const FrameMsgHeader hdr{1, FRAME_MSG_KEY_DOWN, nullptr, 0, 0, 0};
            UiCtlInstanceGet<InstRecorder>(hdr);
        },
        "hdr.param");
    FrameTest::ExpectFatal(
        [] {
            uintptr_t empty = 0;
            const FrameMsgHeader hdr{1, FRAME_MSG_KEY_DOWN, &empty, 0, 0, 0};
            UiCtlInstanceGet<InstRecorder>(hdr);
        },
        "ptr");
}

}  // namespace
