// The agent views behind the real character client on the game connection to the sandbox, wired
// as the program wires them: the observer's focus and target from the server's messages (a
// marker the client does not know and a target without a view are refused, logged, and the
// connection goes on), and the target sent to the server once per change.
#include "Base/Rtl/Time.h"
#include "Engine/Map/Map.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvModules.h"
#include "Tests/Engine/Agent/AgFixture.h"
#include "Tests/Kx/Char/CharTestEnv.h"
#include "Tests/Support/AvTestView.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/MapFake.h"

namespace AvLoopbackTests {

namespace {

class AvLoopback : public CharTest::Fixture {
protected:
    void Begin() {
        Play("");
        CharCliProcs procs{};
        procs.requestFiles = RequestFiles;
        procs.avObserveAgent = AvSetFocusAgent;
        procs.avObserveMarker = AvFocusMarker;
        procs.avSelectSetManual = AvSelectSetManual;
        procs.avSelectGetManual = AvSelectGetManual;
        CharCliSetProcs(&procs);
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
        TestSupport::MapFakeInstall();
        MapLoad(u"no such map");
        TestSupport::MapFakeFillAvProcs(&m_procs);
        AvSetModuleProcs(&m_procs);
        AvInitialize();
        m_begun = true;
    }
    ~AvLoopback() override {
        if (!m_begun)
            return;
        AvShutdown();
        AvSetModuleProcs(nullptr);
        MapDestroy();
        TestSupport::MapFakeUninstall();
    }
    // A character agent with a view, added as the server's message adds it.
    void AgentWithView(u32 id, f32 x, f32 y) {
        AgTest::Add a;
        a.id = id;
        a.x = x;
        a.y = y;
        a.def = 2;  // not the character client's definition: a view of the test's own
        ASSERT_EQ(AgTest::Deliver(a.Build()), 1u);
        TestSupport::AvTestViewAdd(id, AV_TYPE_GADGET, 30, 80);
    }

    GrFake::ScopedDevice m_device;
    AvModuleProcs m_procs{};
    bool m_begun = false;
};

TEST_F(AvLoopback, ServerIdsWithoutAMarkerOrViewAreRefused) {
    Begin();
    TestSupport::AgentDefRecorderInstall(2);
    AgentWithView(50, 1000, 1000);
    // A marker the character client does not know: refused, the focus as it was.
    More("0xac 12345 0");
    EXPECT_EQ(LogCount("focus on unknown marker 12345 refused"), 1u);
    EXPECT_EQ(AvGetFocusMarker(), 0u);
    // A target without a view: the focus follows the server, the selection stays.
    More("0xab 77 1");
    EXPECT_EQ(LogCount("target 77 has no view"), 1u);
    EXPECT_EQ(AvSelectGetManual(), 0u);
    EXPECT_EQ(Requests(0xc0, 0), 0u);
    // The connection goes on: a target with a view is taken and sent once.
    More("0xab 50 1");
    EXPECT_EQ(AvManagerGetFocusAgent(), 50u);
    EXPECT_EQ(AvSelectGetManual(), 50u);
    More("0xab 50 1");
    ASSERT_TRUE(WaitRequests(0xc0, 1, 0));
    Settle(50);
    const std::vector<SbGcRequest> sent = RequestsOf(0xc0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Word(4), 50u);
    EXPECT_EQ(sent[0].Word(8), 0u);
    // The marker's message clears the target.
    More("0xac 99 0");
    EXPECT_EQ(AvSelectGetManual(), 0u);
    ASSERT_TRUE(WaitRequests(0xc0, 2, 0));
    EXPECT_EQ(RequestsOf(0xc0, 0)[1].Word(4), 0u);
}

}  // namespace

}  // namespace AvLoopbackTests
