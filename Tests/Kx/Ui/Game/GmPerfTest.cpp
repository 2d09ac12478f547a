// The performance line inside an event context, whose timers it refreshes on: two frames share
// one graph and one refresh timer, the graph outlives the first frame's destruction and goes with
// the last; the refresh keeps running while a frame lives.
#include <functional>
#include <vector>

#include "Kx/Ui/Game/GmPerf.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Engine/Event/EvtTestSupport.h"

namespace {

std::vector<std::function<void()>> s_work;
u32 s_refreshes = 0;

void RunWork(const EvtHeader*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_work);
    for (auto& w : work)
        w();
}

void Create(const EvtHeader*, const void*) {
    EvtRegisterHandler(EVENT_UPDATE, RunWork, 0);
}

// Counts the line's decode requests: each refresh gives every frame a new line.
i32 CountingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_TEXT_DECODED)
        ++s_refreshes;
    return FrameDefProc(hdr, wparam, lparam);
}

class GmPerfTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        s_refreshes = 0;
        EvtContextCreate(Create, 0, nullptr, nullptr);
        m_now = TimeGetMsSystem();
        EvtThreadRun(m_now, 1);
    }
    void TearDown() override {
        EvtQuit();
        EvtTest::RunUntilGone(&m_now, 16, 100);
        s_work.clear();
        DrawFixture::TearDown();
    }
    // Runs fn in the next tick of the event context.
    void Do(std::function<void()> fn) {
        s_work.push_back(std::move(fn));
        Advance(100);
    }
    void Advance(u32 ms) {
        for (u32 t = 0; t < ms; t += 100) {
            m_now += 100;
            EvtThreadRun(m_now, 1);
            Pass(0.1f);
        }
    }
    FrameId Perf(u32 child) {
        const FrameId f = FrameCreate(root, 0, child, GmPerfProc, 0, u"Perf");
        FrameAddClass(f, CountingProc, 0);
        FrameSetPosition(f, {ANCHOR_LEFT | ANCHOR_BOTTOM, 0, 0, 300, 20});
        return f;
    }
    EvtTest::Fixture m_evt;
    u32 m_now = 0;
};

TEST_F(GmPerfTest, FramesShareOneGraphAndTimerUntilTheLastGoes) {
    FrameId a = 0, b = 0;
    HGrPerfGraph graph = nullptr;
    Do([&] {
        a = Perf(1);
        graph = GmPerfGetGraph();
        b = Perf(2);
    });
    ASSERT_TRUE(graph);
    EXPECT_EQ(GmPerfGetGraph(), graph);
    Advance(1100);
    EXPECT_EQ(s_refreshes, 2u) << "one line for each frame after a second";
    Do([&] { FrameDestroy(a); });
    EXPECT_EQ(GmPerfGetGraph(), graph);
    s_refreshes = 0;
    Advance(1000);
    EXPECT_EQ(s_refreshes, 1u);
    Do([&] { FrameDestroy(b); });
    EXPECT_FALSE(GmPerfGetGraph());
    // A new frame makes a graph and a timer of its own.
    Do([&] { a = Perf(3); });
    EXPECT_TRUE(GmPerfGetGraph());
    s_refreshes = 0;
    Advance(1100);
    EXPECT_EQ(s_refreshes, 1u) << "one timer, not two";
    Do([&] { FrameDestroy(a); });
}

}  // namespace
