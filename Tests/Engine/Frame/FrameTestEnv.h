// A frame system with a root, scriptable frame procedures and a log of what they received.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Tests/Support/TestSupport.h"

namespace FrameTest {

// Builds a small frame tree for tests and records the messages its frames receive. Proc logs a
// message in the shared Env, then lets the frame's handler answer it alone, or else fills in
// measure and border answers from the tables and continues to FrameDefProc. The fixture resets
// Env, creates the root before each test and checks afterwards that no frame is left.
struct Received {
    FrameId frame;
    u32 msg;
    // Holds the raw word only; where it is a pointer, the payload may be gone by the time a test
    // reads the log.
    uintptr_t wparam;
    bool operator==(const Received&) const = default;
};

using Handler = std::function<i32(const FrameMsgHeader&, uintptr_t, uintptr_t)>;

struct Env {
    std::vector<Received> log;
    std::map<FrameId, Handler> handlers;
    std::map<FrameId, FrameVec2> desired;  // FRAME_MSG_MEASURE answers
    std::map<FrameId, FrameRect> borders;  // FRAME_MSG_CLIENT_BORDER answers
    std::vector<std::pair<FrameId, FrameTimerMsg>> timers;  // FRAME_MSG_TIMER records
};

inline Env& E() {
    static Env env;
    return env;
}

// Logs every message, runs the frame's handler if any, answers measure and border queries.
inline i32 Proc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    Env& env = E();
    if (hdr.msgId != FRAME_MSG_GET_BASE && hdr.msgId != FRAME_MSG_CLASS_REGISTER &&
        hdr.msgId != FRAME_MSG_CLASS_UNREGISTER)
        env.log.push_back({hdr.frameId, hdr.msgId, wparam});
    // Copies the record itself, since the log entry keeps no more than its address.
    if (hdr.msgId == FRAME_MSG_TIMER)
        env.timers.emplace_back(hdr.frameId, *reinterpret_cast<FrameTimerMsg*>(wparam));
    auto h = env.handlers.find(hdr.frameId);
    if (h != env.handlers.end() && h->second)
        return Handler(h->second)(hdr, wparam, lparam);
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto d = env.desired.find(hdr.frameId);
        if (d != env.desired.end()) {
            auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
            m->answer[0] = d->second.x;
            m->answer[1] = d->second.y;
        }
    }
    if (hdr.msgId == FRAME_MSG_CLIENT_BORDER) {
        auto b = env.borders.find(hdr.frameId);
        if (b != env.borders.end()) {
            // Border answers go out through lparam as four floats, unlike measure answers, which
            // go through wparam.
            float* f = reinterpret_cast<float*>(lparam);
            f[0] = b->second.x0;
            f[1] = b->second.y0;
            f[2] = b->second.x1;
            f[3] = b->second.y1;
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Messages of one id in the log, as (frame, wparam).
inline std::vector<std::pair<FrameId, uintptr_t>> Of(u32 msg) {
    std::vector<std::pair<FrameId, uintptr_t>> out;
    for (const Received& r : E().log)
        if (r.msg == msg)
            out.emplace_back(r.frame, r.wparam);
    return out;
}

// Both conditions must hold: an exit code other than 1 fails even when the expected text was
// printed.
inline void ExpectFatal(const std::function<void()>& body, const char* text) {
    auto r = TestSupport::RunChild(body);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
}

// A frame rectangle against the expected one, corner by corner.
inline void ExpectRect(const FrameRect& r, FrameRect want, const char* what) {
    EXPECT_FLOAT_EQ(r.x0, want.x0) << what;
    EXPECT_FLOAT_EQ(r.y0, want.y0) << what;
    EXPECT_FLOAT_EQ(r.x1, want.x1) << what;
    EXPECT_FLOAT_EQ(r.y1, want.y1) << what;
}

// A root of 1024 x 768 UI units (pixel size 1).
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the root exists, because creating it already sends messages to Proc. The
        // log is emptied again at the end, so a test starts without the setup's messages.
        E() = Env{};
        FrameG().interfaceSizeStep = 0;
        FrameG().windowWidth = FrameG().windowHeight = 0;
        root = FrameCreate(0, 0, 0, Proc, 0, nullptr);
        FrameSetUiSize(1024, 768);
        FrameLayoutPass();
        E().log.clear();
    }
    void TearDown() override {
        // A test may have destroyed the root itself. The live count is checked before the globals
        // are reset, so frames left outside the root's tree still show up.
        if (FrameIsValid(root))
            FrameDestroy(root);
        EXPECT_EQ(FrameLiveCount(), 0u);
        FrameResetGlobals();
        FrameFontReset();
        E() = Env{};
    }
    // The parent is passed on as given; 0 is not replaced by the root.
    FrameId Child(FrameId parent, u32 childId = 0, u32 style = 0, const char16_t* name = nullptr) {
        return FrameCreate(parent, style, childId, Proc, 0, name);
    }
    FrameId root = 0;
};

}  // namespace FrameTest
