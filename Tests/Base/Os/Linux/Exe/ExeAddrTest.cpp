#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/WideText.h"

using TestSupport::Wide;

TEST(ExeAddr, Parse) {
    struct Case {
        const char16_t* text;
        u32 defaultPort;
        bool ok;
        const char* host;
        u32 port;
    };
    const Case cases[] = {
        {u"1.2.3.4:80", 0, true, "1.2.3.4", 80},
        {u"1.2.3.4", 0, false, "", 0},
        {u"1.2.3.4:0", 80, false, "", 0},
        {u"1.2.3.4:65536", 80, false, "", 0},
        {u"256.1.1.1", 80, false, "", 0},
        {u"1.2.3.4x", 80, false, "", 0},
        {u"1.2.3.4.5", 80, false, "", 0},
        {u"a.b.c.d", 80, false, "", 0},
        {u"0.0.0.0", 80, false, "", 0},
        {u"0x7f.0.0.1", 80, true, "127.0.0.1", 80},
        {u"010.0.0.1", 80, true, "8.0.0.1", 80},
        {u"10.1", 80, true, "10.1.0.0", 80},
        {u" \t1.2.3.4", 80, true, "1.2.3.4", 80},
        {u"1.2.3.4 and more", 80, true, "1.2.3.4", 80},
        {u"1.2.3.4:0x50", 1, true, "1.2.3.4", 80},
    };
    for (const Case& c : cases) {
        NetAddress addr;
        memset(&addr, 0xCC, sizeof(addr));
        bool ok = ExeAddrFromString(&addr, c.text, c.defaultPort);
        std::string text(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        ASSERT_EQ(ok, c.ok) << text;
        if (!ok)
            continue;
        char16_t out[32];
        ExeAddrToString(&addr, out, 32, 0);
        EXPECT_EQ(std::u16string(out), Wide(c.host)) << text;
        EXPECT_EQ(ExeAddrGetPort(&addr), c.port) << text;
        EXPECT_EQ(addr.family, 2);
        for (u8 b : addr.zero)
            EXPECT_EQ(b, 0);
    }
}

TEST(ExeAddr, FormatCompareAndPort) {
    NetAddress a, b;
    ASSERT_TRUE(ExeAddrFromString(&a, u"10.0.0.1:6112", 0));
    ASSERT_TRUE(ExeAddrFromString(&b, u"10.0.0.1:80", 0));
    char16_t out[32];
    EXPECT_EQ(ExeAddrToString(&a, out, 32, 1), 13u);
    EXPECT_EQ(std::u16string(out), u"10.0.0.1:6112");
    EXPECT_TRUE(ExeAddrEqualHost(&a, &b));
    EXPECT_NE(ExeAddrCompare(&a, &b), 0);
    ExeAddrSetPort(6112, &b);
    EXPECT_EQ(ExeAddrCompare(&a, &b), 0);
    EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
}

namespace {

struct Result {
    std::u16string name;
    std::vector<NetAddress> addrs;
};
std::mutex s_lock;
std::map<uintptr_t, Result> s_results;

void Collect(uintptr_t param, const char16_t* name, u32 count, const NetAddress* addrs) {
    std::lock_guard<std::mutex> lock(s_lock);
    EXPECT_EQ(s_results.count(param), 0u) << "notified twice";
    EXPECT_EQ(count == 0, addrs == nullptr);
    s_results[param] = {name, std::vector<NetAddress>(addrs, addrs + count)};
}

// Generous: the unknown name goes to the system's resolver, which may wait out its own
// time-outs on a machine without a reachable name server.
bool WaitResults(size_t n) {
    for (int i = 0; i < 60000; ++i) {
        {
            std::lock_guard<std::mutex> lock(s_lock);
            if (s_results.size() >= n)
                return true;
        }
        usleep(1000);
    }
    return false;
}

std::string Host(const NetAddress& addr) {
    char16_t out[32];
    ExeAddrToString(&addr, out, 32, 1);
    std::string text;
    for (char16_t* s = out; *s; ++s)
        text += (char)*s;
    return text;
}

const ExeAddrTestEntry s_table[] = {
    {u"slow.test", 150, 2, {0x0A000001, 0x0A000002}},
    {u"fast.test", 0, 1, {0x0A000003}},
    {u"gone.test", 20, 0, {}},
};

}  // namespace

// Lookups through the system (the local name and an unknown one) and through the test
// table, with delays; cancelled lookups complete without addresses, once.
TEST(ExeAddr, Lookups) {
    s_results.clear();
    ExeAddrSetTestTable(s_table, 3);
    i32 started = ExeIoGetCounter(EXE_IOPERF_LOOKUPS_STARTED);
    u32 ids[6];
    ExeAddrLookup(&ids[0], Collect, u"localhost", 6112, 0);
    ExeAddrLookup(&ids[1], Collect, u"no-such-host.invalid", 6112, 1);
    ExeAddrLookup(&ids[2], Collect, u"slow.test:80", 6112, 2);
    ExeAddrLookup(&ids[3], Collect, u"fast.test:0", 6112, 3);
    ExeAddrLookup(&ids[4], Collect, u"gone.test", 6112, 4);
    ExeAddrLookup(&ids[5], Collect, u"slow.test", 6112, 5);
    for (u32 i = 1; i < 6; ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 2);
    EXPECT_EQ(ids[0] & 1, 1u);
    ExeAddrLookupCancel(Collect, ids[5]);
    ASSERT_TRUE(WaitResults(6));
    EXPECT_EQ(ExeIoGetCounter(EXE_IOPERF_LOOKUPS_STARTED), started + 6);
    // End the lookup thread as the program does at shut-down: the C library frees a thread's
    // resolver state only when the thread exits.
    ExeAddrShutdown(10000);
    // A lookup counts as running until its procedure has returned: only the thread's end
    // says that the last one is no longer counted.
    EXPECT_EQ(ExeIoGetCounter(EXE_IOPERF_LOOKUPS_RUNNING), 0);

    std::lock_guard<std::mutex> lock(s_lock);
    ASSERT_GE(s_results[0].addrs.size(), 1u);
    EXPECT_EQ(Host(s_results[0].addrs[0]), "127.0.0.1:6112");
    EXPECT_EQ(s_results[0].name, u"localhost");
    EXPECT_TRUE(s_results[1].addrs.empty());
    ASSERT_EQ(s_results[2].addrs.size(), 2u);
    EXPECT_EQ(Host(s_results[2].addrs[0]), "10.0.0.1:80");
    EXPECT_EQ(Host(s_results[2].addrs[1]), "10.0.0.2:80");
    ASSERT_EQ(s_results[3].addrs.size(), 1u);
    EXPECT_EQ(Host(s_results[3].addrs[0]), "10.0.0.3:6112");  // ":0" keeps the default
    EXPECT_TRUE(s_results[4].addrs.empty());
    EXPECT_TRUE(s_results[5].addrs.empty());  // cancelled
}

// A trailing dot is the absolute form of the same name, on the table's side or the lookup's;
// letters match in either case. Two dots are another name.
TEST(ExeAddr, TableNamesMatchTheirAbsoluteForm) {
    static const ExeAddrTestEntry table[] = {
        {u"Auth1.thornvale.example", 0, 1, {0x7F000001}},
        {u"file1.thornvale.example.", 0, 1, {0x7F00000B}},
        {u"dots.invalid", 0, 1, {0x7F000002}},
    };
    s_results.clear();
    ExeAddrSetTestTable(table, 3);
    const char16_t* names[] = {u"auth1.thornvale.example.", u"AUTH1.thornvale.example", u"File1.thornvale.example",
                               u"file1.thornvale.example.", u"dots.invalid.."};
    u32 id = 0;
    for (u32 i = 0; i < 5; ++i)
        ExeAddrLookup(&id, Collect, names[i], 6112, i);
    ASSERT_TRUE(WaitResults(5));
    ExeAddrShutdown(10000);
    ExeAddrSetTestTable(nullptr, 0);

    std::lock_guard<std::mutex> lock(s_lock);
    const char* want[] = {"127.0.0.1:6112", "127.0.0.1:6112", "127.0.0.11:6112", "127.0.0.11:6112", nullptr};
    for (u32 i = 0; i < 5; ++i) {
        const auto& r = s_results[i];
        if (!want[i]) {
            EXPECT_TRUE(r.addrs.empty()) << i;
            continue;
        }
        ASSERT_EQ(r.addrs.size(), 1u) << i;
        EXPECT_EQ(Host(r.addrs[0]), want[i]) << i;
    }
}

// Cancelling a lookup in its delay ends it at once; cancelling all of a procedure's
// lookups reaches every one of them.
TEST(ExeAddr, CancelAll) {
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_results.clear();
    }
    ExeAddrSetTestTable(s_table, 3);
    for (uintptr_t i = 0; i < 4; ++i)
        ExeAddrLookup(nullptr, Collect, u"slow.test", 80, i);
    usleep(20000);
    ExeAddrLookupCancel(Collect, 0);
    ASSERT_TRUE(WaitResults(4));
    std::lock_guard<std::mutex> lock(s_lock);
    for (auto& [param, result] : s_results)
        EXPECT_TRUE(result.addrs.empty()) << param;
    ExeAddrSetTestTable(nullptr, 0);
    ExeAddrShutdown(10000);
}
