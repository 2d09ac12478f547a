#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Event/Evt.h"
#include "Engine/Gr/GrDevice.h"
#include "Tests/Engine/Event/EvtTestSupport.h"
#include "Tests/Support/BusyWorkers.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestSupport.h"

using EvtTest::RunUntilGone;

namespace {

std::vector<std::string> s_log;
std::vector<u32> s_updates;

void Logger(const EvtHeader* h, const void* payload) {
    switch (h->id) {
        case EVENT_START:
            s_log.push_back("start");
            break;
        case EVENT_UPDATE:
            s_log.push_back("update");
            s_updates.push_back(*static_cast<const u32*>(payload));
            break;
        case EVENT_RENDER:
            s_log.push_back("render");
            break;
        case EVENT_APP_MESSAGE:
            s_log.push_back("message " + std::to_string(static_cast<const EvtAppMessage*>(payload)->kind));
            break;
        case EVENT_TIMER:
            s_log.push_back("timer " + std::to_string(static_cast<const EvtTimerPayload*>(payload)->param));
            break;
        case EVENT_QUIT:
            s_log.push_back("quit");
            break;
        default:
            s_log.push_back("event " + std::to_string(h->id));
            break;
    }
}

void CreateLogged(const EvtHeader* h, const void* payload) {
    Logger(h, payload);
    for (u32 id : {EVENT_UPDATE, EVENT_RENDER, EVENT_APP_MESSAGE, EVENT_QUIT})
        EvtRegisterHandler(id, Logger, 0);
    EvtSetTimer(0.0f, Logger, 1);
}

class EvtContextTest : public ::testing::Test {
protected:
    EvtContextTest() {
        s_log.clear();
        s_updates.clear();
    }
    EvtTest::Fixture m_fixture;
    u32 m_now = TimeGetMsSystem();
};

}  // namespace

TEST_F(EvtContextTest, TickOrderAndTheExitAfterTheLastContext) {
    EvtContext* c = EvtContextCreate(CreateLogged, 0, nullptr, nullptr);
    ASSERT_TRUE(c);
    m_now = TimeGetMsSystem();
    EXPECT_EQ(EvtContextCount(), 1u);
    EXPECT_EQ(EvtThreadRun(m_now, 1), 0u);  // an interactive run never asks to wait
    EXPECT_EQ(s_log, (std::vector<std::string>{"start"}));
    s_log.clear();
    EXPECT_EQ(EvtPostMessage(c, 1, 5, "x", 1), 1u);
    m_now += 16;
    EvtThreadRun(m_now, 1);
    EXPECT_EQ(s_log, (std::vector<std::string>{"update", "message 5", "timer 1", "render"}));
    s_log.clear();
    EvtQuit();
    EXPECT_EQ(EvtPostMessage(c, 1, 6, "x", 1), 1u);  // queued before the quit is raised
    m_now += 16;
    EvtThreadRun(m_now, 1);
    // The quit ends the tick: no update or render, and the context is gone.
    EXPECT_EQ(s_log, (std::vector<std::string>{"quit"}));
    EXPECT_EQ(EvtContextCount(), 0u);
    EXPECT_EQ(EvtTest::s_exits.load(), 1);
    EXPECT_EQ(EvtThreadRun(m_now, 1), 0xFFFFFFFFu);
    // With no context the exit is signalled at once.
    EvtQuit();
    EXPECT_EQ(EvtTest::s_exits.load(), 2);
}

TEST_F(EvtContextTest, ElapsedTimesAreClamped) {
    // A clock that steps back leaves the context not due until it passes the last tick again.
    struct Case {
        i64 step;
        bool ticks;
        u32 elapsed;
    };
    const Case cases[] = {{16, true, 16},          {0, true, 0},           {-5, false, 0},
                          {5, true, 0},            {1, true, 1},           {599999, true, 599999},
                          {600000, true, 600000},  {20 * 60000, true, 600000}};
    EvtContextCreate(CreateLogged, 0, nullptr, nullptr);
    m_now = TimeGetMsSystem();
    EvtThreadRun(m_now, 1);  // start
    std::vector<u32> expect;
    for (const Case& c : cases) {
        m_now += (u32)c.step;
        EvtThreadRun(m_now, 1);
        if (c.ticks)
            expect.push_back(c.elapsed);
    }
    EXPECT_EQ(s_updates, expect);
    EvtQuit();
    RunUntilGone(&m_now, 16, 10);
    EXPECT_EQ(EvtContextCount(), 0u);
}

namespace {

EvtContext* s_first;
std::vector<std::string> s_order;

void FirstHandler(const EvtHeader* h, const void*) {
    s_order.push_back(h->id == EVENT_START ? "first start" : "first message");
    if (h->id == EVENT_START)
        EvtRegisterHandler(EVENT_APP_MESSAGE, FirstHandler, 0);
}
void SecondHandler(const EvtHeader*, const void*) {
    s_order.push_back("second start");
    // Wakes the first context during the call that ticks it: it waits for the next call.
    EvtPostMessage(s_first, 1, 1, nullptr, 0);
}

}  // namespace

TEST_F(EvtContextTest, ContextsDueTogetherRunBySequenceAndAWokenOneWaitsForTheNextCall) {
    s_order.clear();
    s_first = EvtContextCreateEx(0, FirstHandler, 0, nullptr, nullptr, nullptr, nullptr);
    EvtContextCreateEx(0, SecondHandler, 0, nullptr, nullptr, nullptr, nullptr);
    m_now = TimeGetMsSystem();
    const u32 wait = EvtThreadRun(m_now, 1);
    EXPECT_EQ(s_order, (std::vector<std::string>{"first start", "second start"}));
    EXPECT_LE(wait, 16u);
    EvtThreadRun(m_now, 1);
    EXPECT_EQ(s_order.back(), "first message");
    EvtQuit();
    for (int i = 0; i < 100 && EvtContextCount(); ++i)
        EvtThreadRun(m_now, 1);
    EXPECT_EQ(EvtContextCount(), 0u);
    EXPECT_EQ(EvtTest::s_exits.load(), 1);
}

namespace {

u32 s_playbackPost = 99;

void PlaybackCreate(const EvtHeader*, const void*) {
    EvtContext* c = EvtContextGet();
    s_playbackPost = EvtPostMessage(c, 0, 1, "x", 1);
    EvtRegisterHandler(EVENT_APP_MESSAGE, Logger, 0);
    EvtQuit();  // ignored on a replaying context
}

}  // namespace

TEST_F(EvtContextTest, PlaybackContextsDropTokenlessPostsAndIgnoreQuit) {
    EvtTest::CreateOneFramePlayback(PlaybackCreate);
    m_now = TimeGetMsSystem();
    RunUntilGone(&m_now, 16, 50);
    EXPECT_EQ(s_playbackPost, 1u);
    EXPECT_EQ(EvtContextCount(), 0u);
    for (const std::string& line : s_log)
        EXPECT_NE(line.rfind("message", 0), 0u) << line;
}

TEST_F(EvtContextTest, RegisteringTheTimerIdAsserts) {
    struct Reg {
        static void Create(const EvtHeader*, const void*) { EvtRegisterHandler(EVENT_TIMER, Logger, 0); }
    };
    EXPECT_DEATH(
        {
            EvtContextCreate(Reg::Create, 0, nullptr, nullptr);
            EvtThreadRun(TimeGetMsSystem(), 1);
        },
        "id != EVENT_TIMER");
}

namespace {

// A device on the graphics core's recording back end.
HGrDevice NewDevice() {
    return GrFake::DeviceCreate();
}

HGrDevice s_device;
int s_closings;

void CountingRelease() {
    ++s_closings;
    EvtReleaseGrDevice();
}

void BindsDevice(const EvtHeader*, const void*) {
    EvtSetGrDevice(s_device);
    EvtSetClosingProc(CountingRelease);
}

void BindsTwice(const EvtHeader*, const void*) {
    EvtSetGrDevice(s_device);
    EvtSetGrDevice(s_device);
}

void CrashesInRender(const EvtHeader* h, const void*) {
    if (h->id == EVENT_START) {
        EvtSetMapId(7);
        EvtRegisterHandler(EVENT_RENDER, CrashesInRender, 0);
        return;
    }
    ErrAssert("handler failed", __FILE__, __LINE__);
}

}  // namespace

TEST_F(EvtContextTest, GraphicsDeviceIsReleasedOnceWhenTheInteractiveContextEnds) {
    u32 before, chunks;
    s_device = NewDevice();
    HandleGetCounts(&before, &chunks);
    s_closings = 0;
    EvtContextCreate(BindsDevice, 0, nullptr, nullptr);
    m_now = TimeGetMsSystem();
    EvtThreadRun(m_now, 1);
    u32 during;
    HandleGetCounts(&during, &chunks);
    EXPECT_EQ(during, before + 1);  // the kept duplicate
    EvtQuit();
    RunUntilGone(&m_now, 16, 10);
    EXPECT_EQ(s_closings, 1);
    u32 after;
    HandleGetCounts(&after, &chunks);
    EXPECT_EQ(after, before);
    // Unbound again: a later context may bind.
    EvtContextCreate(BindsDevice, 0, nullptr, nullptr);
    m_now = TimeGetMsSystem();
    EvtThreadRun(m_now, 1);
    EvtQuit();
    RunUntilGone(&m_now, 16, 10);
    EXPECT_EQ(s_closings, 2);
    GrFake::DeviceDestroy(s_device);
}

TEST_F(EvtContextTest, SecondBindAssertsAndACrashInAHandlerReportsTheGameContext) {
    s_device = NewDevice();
    TestSupport::ChildResult bind = TestSupport::RunChild([] {
        EvtContextCreate(BindsTwice, 0, nullptr, nullptr);
        EvtThreadRun(TimeGetMsSystem(), 1);
    });
    EXPECT_EQ(bind.exitCode, 1);
    EXPECT_NE(bind.output.find("!s_grDevice"), std::string::npos);

    // The report names the context through the section the program's wiring gives the reporter.
    TestSupport::ChildResult crash = TestSupport::RunChild([] {
        ErrSetSectionProc(EvtCrashSection);
        EvtContextCreate(CrashesInRender, 0, nullptr, nullptr);
        u32 now = TimeGetMsSystem();
        for (int i = 0; i < 3; ++i, now += 16)
            EvtThreadRun(now, 1);
    });
    EXPECT_EQ(crash.exitCode, 1);
    EXPECT_NE(crash.output.find("*--> Game Context <--*"), std::string::npos);
    EXPECT_NE(crash.output.find("MapId: 7"), std::string::npos);
    EXPECT_NE(crash.output.find("ElapsedTime: 00:00:00"), std::string::npos);
    GrFake::DeviceDestroy(s_device);
}

namespace {

void CreateWithTimer(const EvtHeader* h, const void* payload) {
    Logger(h, payload);
    EvtRegisterHandler(EVENT_RENDER, Logger, 0);
    EvtSetTimer(0.5f, Logger, 9);
}

}  // namespace

// A context without window input sleeps between ticks until its earliest timer is due (half a
// second away, so that a loaded machine's late wake-ups stay well inside the windows below).
TEST_F(EvtContextTest, BackgroundContextSleepsUntilItsTimer) {
    EvtContextCreateEx(0, CreateWithTimer, 0, nullptr, nullptr, nullptr, nullptr);
    const u32 start = TimeGetMsSystem();
    u32 renders = 0, longestWait = 0, firstWait = 0;
    // Calls made well before the timer is due (however late a loaded machine wakes us) must
    // each be told to wait.
    u32 earlyCalls = 0, earlyZeroWaits = 0;
    for (int call = 0; call < 400; ++call) {
        const u32 at = TimeGetMsSystem();
        const u32 wait = EvtThreadRun(at, 1);
        if (!call)
            firstWait = wait;  // after a tick: 16 ms at the most
        else if (at - start < 400) {
            ++earlyCalls;
            earlyZeroWaits += wait == 0;
        }
        longestWait = std::max(longestWait, wait);
        if (std::find(s_log.begin(), s_log.end(), "timer 9") != s_log.end())
            break;
        usleep(std::min(wait, 16u) * 1000 + 200);
    }
    renders = (u32)std::count(s_log.begin(), s_log.end(), "render");
    EXPECT_NE(std::find(s_log.begin(), s_log.end(), "timer 9"), s_log.end());
    EXPECT_GE(TimeGetMsSystem() - start, 500u);
    EXPECT_LE(renders, 2u);  // not ticked while waiting
    EXPECT_EQ(earlyZeroWaits, 0u) << "of " << earlyCalls << " early calls";
    EXPECT_LE(longestWait, 500u);
    EXPECT_LE(firstWait, 16u);
    EvtQuit();
    for (int i = 0; i < 100 && EvtContextCount(); ++i)
        EvtThreadRun(TimeGetMsSystem(), 1);
    EXPECT_EQ(EvtContextCount(), 0u);
}

namespace {
std::atomic<u32> s_stressRenders;
void StressRender(const EvtHeader*, const void*) {
    if (++s_stressRenders == 3)
        EvtQuitContext();
}
void CreateStress(const EvtHeader*, const void*) {
    EvtRegisterHandler(EVENT_RENDER, StressRender, 0);
}
bool WaitUpTo(std::chrono::milliseconds limit, bool (*done)()) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return done();
}
}  // namespace

// Interactive contexts created and quit one after another on the platform's own worker
// threads while files keep those threads busy: each is ticked within a second of its creation
// and gone within a second of its quit (a lost wake-up of the workers froze the loop).
TEST_F(EvtContextTest, ContextsOnTheWorkerThreadsRunWhileFilesKeepThemBusy) {
    EvtSetDriver(nullptr);
    TestSupport::TempDir dir;
    TestSupport::BusyWorkers busy(dir.Path(), 2);
    std::mt19937 random(5);
    for (int round = 0; round < 100; ++round) {
        // Created while the workers are busy, as they go quiet, or after.
        busy.Busy(random() % 3000);
        usleep(random() % 4000);
        s_stressRenders = 0;
        EvtContextCreate(CreateStress, 0, nullptr, nullptr);
        ASSERT_TRUE(WaitUpTo(std::chrono::seconds(1), [] { return s_stressRenders.load() > 0; }))
            << "round " << round << ": a new context was not ticked within a second";
        ASSERT_TRUE(WaitUpTo(std::chrono::seconds(1), [] { return EvtContextCount() == 0; }))
            << "round " << round << ": a quit context was not gone within a second";
    }
}
