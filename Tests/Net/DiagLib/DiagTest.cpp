/*
 * Runs the network diagnosis from start to finish against local stubs and checks the log it
 * leaves. Each test builds a Fixture, which starts two loopback servers, installs a lookup table
 * and fills the config; the test may then alter the config before it calls Run. Run blocks until
 * the diagnosis has finished, and only then is the log read. Durations, ports and version text
 * differ between machines, so the full comparison masks them first.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/OsStr.h"
#include "Net/DiagLib/Diag.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Sandbox/SbServer.h"

namespace {

// Answers the request with a page naming the address; closes unless told to stay open.
class CEchoPage : public CSbConn {
public:
    explicit CEchoPage(bool stayOpen) : m_stayOpen(stayOpen) {}
    void OnData(const u8*, u32) override {
        static const char page[] = "HTTP/1.1 200 OK\r\n\r\n<html><body>203.0.113.7</body></html>";
        Send(page, sizeof(page) - 1);
        // The reply carries no Content-Length, so closing the connection is what marks the end of
        // the page. When it stays open, the client has to stop waiting by itself.
        if (!m_stayOpen)
            Close();
    }

private:
    bool m_stayOpen;
};

// Accepts connections and never answers, which is enough for a test that only asks whether the
// port can be connected to.
class CSilent : public CSbConn {
public:
    void OnData(const u8*, u32) override {}
};

const char* const ADAPTER[] = {"echo", "adapter settings", nullptr};
const char* const CONNECTIONS[] = {"echo", "connections", nullptr};
const char* const SLOW[] = {"sleep", "30", nullptr};

// The config holds raw pointers into logPath and to the command arrays, so the Fixture must
// outlive the run. The lookup table and the environment variable are process-wide, so only one
// Fixture may exist at a time.
struct Fixture {
    CSbServer echo;
    CSbServer open;
    TestSupport::TempDir dir;
    std::u16string logPath;
    DiagConfig config{};
    // Number of the test at whose start the run is canceled; -1 matches none.
    std::atomic<int> cancelAt{-1};
    DiagRun* run = nullptr;

    explicit Fixture(bool stayOpen) {
        // Port 0 lets the system pick a free port, so the servers must be started before their
        // ports are copied into the config.
        echo.Start(0, [stayOpen] { return std::make_unique<CEchoPage>(stayOpen); });
        open.Start(0, [] { return std::make_unique<CSilent>(); });
        // Static because the lookup keeps a pointer to the table. An entry with an address count
        // of 0 is a name that does not resolve; 0x7F000001 is 127.0.0.1.
        static ExeAddrTestEntry table[3];
        table[0] = {u"echo.test", 0, 1, {0x7F000001}};
        table[1] = {u"servers.test", 0, 1, {0x7F000001}};
        table[2] = {u"nohost.test", 0, 0, {}};
        ExeAddrSetTestTable(table, 3);
        std::string path = dir.Path() + "/NetworkDiag.log";
        logPath.assign(path.begin(), path.end());
        config.logPath = logPath.c_str();
        config.echoHost = "echo.test";
        config.echoPort = echo.Port();
        config.serverHosts[0] = "servers.test";
        config.serverHosts[1] = "nohost.test";
        config.serverPorts[0] = open.Port();
        config.serverPorts[1] = 1;  // nobody listens
        config.traceHost = "echo.test";
        config.adapterCommand = ADAPTER;
        config.connectionCommand = CONNECTIONS;
        config.traceCommand = "echo";
        setenv("THV_DIAG_WAIT_MS", "300", 1);
    }
    ~Fixture() {
        ExeAddrSetTestTable(nullptr, 0);
        unsetenv("THV_DIAG_WAIT_MS");
    }
    // Returns true when the run was canceled and false when it completed.
    bool Run() {
        DiagFront front{};
        front.context = this;
        front.testState = [](void* context, u32 test, u32 done) {
            auto* f = (Fixture*)context;
            // A report with done at zero marks a test's start. The cancel goes through f->run,
            // which is set only once DiagStart returns, so cancelAt must name a test that begins
            // after that.
            if (!done && (int)test == f->cancelAt.load())
                DiagCancel(f->run);
        };
        run = DiagStart(config, front);
        return DiagFinish(run);
    }
    std::string Log() { return TestSupport::ReadFile(dir.Path() + "/NetworkDiag.log"); }
};

// Replaces the run of characters from set that follows each occurrence of after.
std::string MaskAfter(const std::string& log, const std::string& after, const char* set, const char* with) {
    std::string out;
    size_t at = 0, hit;
    while ((hit = log.find(after, at)) != std::string::npos) {
        hit += after.size();
        out += log.substr(at, hit - at) + with;
        // Skips the old value. With the digits, dot and space as set, "Completed in 0.25 seconds"
        // resumes at "seconds" and comes out as "Completed in X seconds".
        at = log.find_first_not_of(set, hit);
        if (at == std::string::npos)
            return out;
    }
    return out + log.substr(at);
}

std::string Masked(std::string log) {
    log = MaskAfter(log, "Completed in ", "0123456789. ", "X ");
    log = MaskAfter(log, "127.0.0.1:", "0123456789", "P");
    log = MaskAfter(log, "utility [", "0123456789", "B");
    size_t v = log.find("Windows version: ");
    // The version text runs up to the next blank line. If either end is not found, the log stays
    // unmasked here and the comparison shows it whole.
    size_t end = v == std::string::npos ? v : log.find("\r\n\r\n", v);
    if (end != std::string::npos)
        log = log.substr(0, v) + "VERSION" + log.substr(end);
    return log;
}

std::string Rule() {
    return std::string(78, '=') + "\r\n";
}

std::string Section(const char* title) {
    return "\r\n" + Rule() + "= " + title + "\r\n" + Rule();
}

}  // namespace

// A whole run against stubs: commands, the page, one host up (one port open, one closed),
// one that does not resolve, the trace, no graphics report.
TEST(Diag, LogGolden) {
    Fixture f(false);
    EXPECT_FALSE(f.Run());
    std::string expected = "Halverd diagnostic utility [B]\r\n\r\nVERSION\r\n\r\n\r\n";
    expected += Section("Gathering adapter settings") + "*--> echo adapter settings <--*\r\nadapter settings\r\n" +
                "Completed in X seconds\r\n\r\n";
    expected += Section("Detecting network connections") + "*--> echo connections <--*\r\nconnections\r\n" +
                "Completed in X seconds\r\n\r\n";
    expected += Section("Discovering external address") + "203.0.113.7\r\n\r\nCompleted in X seconds\r\n\r\n";
    expected += Section("Checking server connectivity") + "servers.test\r\n";
    std::string log = Masked(f.Log());
    // The two connect lines may come in either order.
    std::string a = std::string(11, ' ') + "127.0.0.1 - connect succeeded\r\n";
    std::string b = std::string(11, ' ') + "127.0.0.1 - connect failed\r\n";
    size_t at = log.find("servers.test\r\n");
    ASSERT_NE(at, std::string::npos) << log;
    // "servers.test" and its line break take 14 characters, so the pair starts right after them.
    // It is added to the expected text in the order found, which keeps the final comparison
    // independent of that order.
    std::string pair = log.substr(at + 14, a.size() + b.size());
    EXPECT_TRUE(pair == a + b || pair == b + a) << pair;
    expected += pair + "\r\nnohost.test - address lookup failed\r\nCompleted in X seconds\r\n\r\n";
    // With -n, echo prints no line break, so the completion line follows the address directly.
    expected += Section("Tracing network paths") + "*--> echo -n 127.0.0.1 <--*\r\n127.0.0.1" +
                "Completed in X seconds\r\n\r\n";
    expected += Section("Running DirectX diagnostic") + "No graphics report\r\nCompleted in X seconds\r\n\r\n";
    expected += Section("Result") + "Test complete\r\n<EOF>\r\n";
    EXPECT_EQ(log, expected);
}

// Cancel during the second test ends its command, skips the rest and says so.
TEST(Diag, CancelInTestOne) {
    Fixture f(false);
    f.config.connectionCommand = SLOW;
    f.cancelAt = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(f.Run());
    // The command would sleep for 30 seconds, so ending within 10 shows that the cancel stopped
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::string log = f.Log();
    EXPECT_NE(log.find("= Detecting network connections"), std::string::npos);
    EXPECT_EQ(log.find("= Discovering external address"), std::string::npos);
    EXPECT_NE(log.find("Test canceled\r\n<EOF>\r\n"), std::string::npos);
}

// An echo server that keeps the connection open: the wait ends, the connection is shut down,
// and what arrived is used.
TEST(Diag, EchoServerThatStaysOpen) {
    Fixture f(true);
    f.config.serverHosts[0] = nullptr;
    EXPECT_FALSE(f.Run());
    EXPECT_NE(f.Log().find("= Discovering external address\r\n" + Rule() + "203.0.113.7\r\n"), std::string::npos);
}
