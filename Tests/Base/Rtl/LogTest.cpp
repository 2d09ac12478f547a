#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

namespace {

// Read by the file worker threads through the process clock while the test moves it.
std::atomic<u32> s_nowMs{0};

using Lines = std::vector<std::pair<u32, std::u16string>>;

Lines ReadAll(LogQueue* q) {
    Lines lines;
    u32 severity;
    while (const char16_t* text = LogQueueRead(q, &severity))
        lines.emplace_back(severity, text);
    EXPECT_EQ(severity, LOG_SEVERITY_NONE);
    return lines;
}

// Every test starts with no queue open, so nothing is held, and with a clock of its own that
// sits just before the 32-bit wrap.
class Log : public ::testing::Test {
protected:
    void SetUp() override {
        s_nowMs = 0xFFFFF000u;
        ExeTimeSetTestSource([] { return s_nowMs.load(); });
    }
    void TearDown() override { ExeTimeSetTestSource(nullptr); }
};

}  // namespace

TEST_F(Log, QueuesReadWhatTheyHold) {
    LogMsg(2, "dropped: no queue is open");
    LogQueue* main = LogQueueOpen(0);
    LogMsg(0, "one %d", 1);
    LogMsgW(3, u"two %s", u"wide");
    LogMsg(2, "three %S", u"mixed");

    // A queue opened at the head reads what is still held, in order.
    LogQueue* crash = LogQueueOpen(LOG_QUEUE_FLAG_HEAD);
    const Lines expected = {{0, u"one 1"}, {3, u"two wide"}, {2, u"three mixed"}};
    EXPECT_EQ(ReadAll(crash), expected);
    // A queue opened at the tail reads only what comes later.
    LogQueue* later = LogQueueOpen(0);
    LogMsg(1, "four");
    EXPECT_EQ(ReadAll(later), (Lines{{1, u"four"}}));
    EXPECT_EQ(ReadAll(crash), (Lines{{1, u"four"}}));
    LogQueueClose(crash);
    LogQueueClose(later);

    // The first queue has read nothing yet: all four are still held for it.
    Lines all = expected;
    all.emplace_back(1, u"four");
    EXPECT_EQ(ReadAll(main), all);
    LogQueueClose(main);
}

TEST_F(Log, MessagesStayHeldUntilEveryQueuePassed) {
    LogQueue* a = LogQueueOpen(0);
    LogQueue* b = LogQueueOpen(0);
    LogMsg(2, "m1");
    LogMsg(2, "m2");
    u32 severity;
    // Each text stays valid until its queue's next read, whatever the other queue does.
    const char16_t* a1 = LogQueueRead(a, &severity);
    EXPECT_EQ(std::u16string(a1), u"m1");
    EXPECT_EQ(ReadAll(b), (Lines{{2, u"m1"}, {2, u"m2"}}));
    EXPECT_EQ(std::u16string(a1), u"m1");
    const char16_t* a2 = LogQueueRead(a, &severity);
    EXPECT_EQ(std::u16string(a2), u"m2");
    LogQueueClose(b);
    EXPECT_EQ(std::u16string(a2), u"m2");
    EXPECT_EQ(LogQueueRead(a, &severity), nullptr);

    // A queue opened at the head after both readers passed sees nothing old.
    LogQueue* c = LogQueueOpen(LOG_QUEUE_FLAG_HEAD);
    EXPECT_TRUE(ReadAll(c).empty());
    LogQueueClose(c);
    LogQueueClose(a);

    // With every queue closed the sink is gone: nothing is kept.
    LogMsg(2, "not kept");
    LogQueue* d = LogQueueOpen(LOG_QUEUE_FLAG_HEAD);
    EXPECT_TRUE(ReadAll(d).empty());
    LogQueueClose(d);
}

TEST_F(Log, LocatedMessagesAreDeduplicatedForTenSeconds) {
    LogQueue* q = LogQueueOpen(0);
    static const char FILE_A[] = "Engine/A.cpp";
    static const char FILE_B[] = "Engine/B.cpp";
    struct Step {
        u32 atMs;  // after the first call
        const char* file;
        int line;
        const char* text;
        bool delivered;
    };
    // The clock crosses the 32-bit wrap between the steps.
    const Step steps[] = {
        {0, FILE_A, 10, "disk full", true},
        {1, FILE_A, 10, "disk full", false},      // same place, same text
        {5000, FILE_A, 10, "disk gone", true},    // another text from the same place
        {5000, FILE_A, 11, "disk full", true},    // another line
        {5000, FILE_B, 10, "disk full", true},    // another source path
        {9999, FILE_A, 10, "disk full", false},   // still within the window
        {10000, FILE_A, 10, "disk full", true},   // the first entry has expired
        {10001, FILE_A, 10, "disk full", false},  // the new one has not
        {14999, FILE_A, 10, "disk gone", false},  // entered at 5000
        {15000, FILE_A, 10, "disk gone", true},
    };
    const u32 start = s_nowMs.load();
    for (const Step& s : steps) {
        s_nowMs = start + s.atMs;
        LogMsgAt(3, s.file, s.line, "%s", s.text);
        u32 severity;
        const char16_t* text = LogQueueRead(q, &severity);
        if (s.delivered) {
            ASSERT_NE(text, nullptr) << s.atMs << " " << s.text;
            EXPECT_EQ(std::u16string(text), TestSupport::Wide(s.text));
            EXPECT_EQ(severity, 1u);  // located messages always come at severity 1
        } else {
            EXPECT_EQ(text, nullptr) << s.atMs << " " << s.text;
        }
    }
    // The wide form too; its text is not used as a format a second time.
    s_nowMs += 20000;
    LogMsgAtW(0, FILE_A, 20, u"%s", u"100%d");
    LogMsgAtW(0, FILE_A, 20, u"100%s", u"%d");  // the same text from the same place
    EXPECT_EQ(ReadAll(q), (Lines{{1, u"100%d"}}));
    LogQueueClose(q);
}

TEST_F(Log, DeduplicationFollowsTheContextClock) {
    // On a thread whose context keeps a clock (an event context in playback), the window is
    // measured on that clock, not on the process clock.
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    TimeUseContext();
    TimeSetReal(TimeSecondsToFile(1000), 0xFFFFFF00u);
    LogQueue* q = LogQueueOpen(0);
    const int line = __LINE__;
    LogMsgAt(2, __FILE__, line, "frame text");
    s_nowMs += 60000;  // the process clock runs on; the context's has not moved
    LogMsgAt(2, __FILE__, line, "frame text");
    EXPECT_EQ(ReadAll(q).size(), 1u);
    TimeAdvance(10000);
    LogMsgAt(2, __FILE__, line, "frame text");
    EXPECT_EQ(ReadAll(q).size(), 1u);
    LogQueueClose(q);
    TimeUseSystem();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST_F(Log, LongMessagesAreCut) {
    LogQueue* q = LogQueueOpen(0);
    std::string narrow(3000, 'n');
    std::u16string wide(3000, u'w');
    LogMsg(2, "%s", narrow.c_str());
    LogMsgW(2, u"%s", wide.c_str());
    LogMsgAt(2, __FILE__, __LINE__, "%s", narrow.c_str());
    LogMsgAtW(2, __FILE__, __LINE__, u"%s", wide.c_str());
    Lines lines = ReadAll(q);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].second, std::u16string(1023, u'n'));
    EXPECT_EQ(lines[1].second, std::u16string(1023, u'w'));
    EXPECT_EQ(lines[2].second, std::u16string(1023, u'n'));
    EXPECT_EQ(lines[3].second, std::u16string(1023, u'w'));
    LogQueueClose(q);
}

TEST_F(Log, SinksAndMisuse) {
    static std::vector<std::u16string> s_seen;
    s_seen.clear();
    auto sink = [](u32 severity, const char16_t* text) {
        s_seen.push_back(TestSupport::Wide(std::to_string(severity).c_str()) + text);
    };
    ASSERT_TRUE(LogSinkAdd(sink));
    LogMsg(3, "x%c", 'y');
    LogSinkRemove(sink);
    LogMsg(3, "after");
    EXPECT_EQ(s_seen, std::vector<std::u16string>{u"3xy"});

    struct Case {
        const char* text;
        void (*body)();
    };
    const Case cases[] = {
        {"severity >= 0 && severity < LOG_NUM_LOGTYPES", [] { LogMsg(4, "x"); }},
        {"severity >= 0 && severity < LOG_NUM_LOGTYPES", [] { LogMsgW(-1, u"x"); }},
        {"severity >= 0 && severity < LOG_NUM_LOGTYPES", [] { LogMsgAt(7, __FILE__, __LINE__, "x"); }},
        {"format", [] { LogMsg(1, nullptr); }},
        {"format", [] { LogMsgAtW(1, __FILE__, __LINE__, nullptr); }},
        {"logQ", [] { LogQueueClose(nullptr); }},
    };
    for (const Case& c : cases) {
        auto r = TestSupport::RunChild(c.body);
        EXPECT_EQ(r.exitCode, 1) << c.text;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    }
}

TEST_F(Log, ThreadsLogWhileAQueueReads) {
    LogQueue* q = LogQueueOpen(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                LogMsg(t, "thread %d message %d", t, i);
        });
    }
    u32 read = 0, severity;
    while (read < 2000) {
        if (LogQueueRead(q, &severity))
            ++read;
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(LogQueueRead(q, &severity), nullptr);
    LogQueueClose(q);
}
