// The platform's exit when the loop ends while a service's property context (not ticked, like
// the file client's) still holds an event state: the wait must end then, because that context
// is freed only by the shutdown that follows the wait.
#include <gtest/gtest.h>

#include "Base/Rtl/Prop.h"
#include "Engine/Event/Evt.h"
#include "Tests/Engine/Event/EvtTestSupport.h"

namespace {

void CreateNothing(const EvtHeader*, const void*) {}

TEST(EvtExitTest, TheExitComesWhenNoContextIsLeftToTick) {
    EvtTest::Fixture fixture;
    PropContext* service = PropContextCreate(0);
    ASSERT_TRUE(EvtContextCreate(CreateNothing, 0, nullptr, nullptr));
    u32 now = TimeGetMsSystem();
    EvtThreadRun(now, 1);
    EvtQuit();
    EvtTest::RunUntilGone(&now, 16, 10);
    // The service's state still counts, but nothing is left to tick: the exit is signalled.
    EXPECT_EQ(EvtContextCount(), 1u);
    EXPECT_EQ(EvtTest::s_exits.load(), 1);
    EXPECT_EQ(EvtThreadRun(now, 1), 0xFFFFFFFFu);
    // Its owner frees it after the wait; the module is back at its start.
    PropContextDestroy(service);
    EXPECT_EQ(EvtContextCount(), 0u);
    EXPECT_EQ(EvtTest::s_exits.load(), 2);
}

}  // namespace
