/*
 * Runs a child that queues log messages and then fails an assertion, and checks in the crash log
 * which messages the report lists. A message is dropped when its text equals one of the last four
 * kept.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/TestSupport.h"

TEST(ErrLog, ReportListsHeldMessagesWithoutRecentRepeats) {
    TestSupport::TempDir dir;
    auto r = TestSupport::RunChild([&] {
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        LogMsg(2, "before any queue");  // not kept
        LogQueueOpen(0);
        LogMsg(2, "alpha");
        LogMsg(1, "beta");
        LogMsg(1, "beta");     // the same as the last one
        // Neither the different level nor the wide form makes this a new message.
        LogMsgW(3, u"alpha");  // one of the last four
        LogMsg(0, "gamma %d", 3);
        LogMsg(2, "delta");
        LogMsg(2, "epsilon");
        LogMsg(2, "zeta");
        LogMsg(2, "alpha");  // four others came since
        // The line feed comes out as a blank, so each message stays on one line of the report.
        LogMsg(2, "line\nfeed");
        ASSERT(!"stop");
    });
    EXPECT_EQ(r.exitCode, 1);
    const std::string log = TestSupport::ReadFile(dir.Path() + "/Thornvale/Halverd.log");
    const std::string expected =
        "*--> Error Logs <--*\r\n(2) alpha\r\n(1) beta\r\n(0) gamma 3\r\n(2) delta\r\n(2) epsilon\r\n"
        "(2) zeta\r\n(2) alpha\r\n(2) line feed\r\n\r\n";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_EQ(log.find("before any queue"), std::string::npos);
}
