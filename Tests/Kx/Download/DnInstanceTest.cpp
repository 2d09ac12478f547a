// A second start while the game runs: two processes, the first holding the instance lock and
// answering on its socket, the second asking it to raise its window.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "Base/Os/Linux/OsInstance.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Download/DnStart.h"
#include "Tests/Kx/Download/DnWindowFixture.h"

namespace {

constexpr char TITLE[] = "Thornvale";
// The second start's wait for the first to show or end: shortened where no window answers.
// The second start's wait for an answer: long enough that a second start ending well before
// it shows that the answer ended it, on a loaded machine too.
constexpr u32 WAIT_MS = 30000;
constexpr auto ANSWERED_WITHIN = std::chrono::seconds(10);
constexpr u32 SHORT_WAIT_MS = 400;

class CTitledWindow : public COsWindow {};

void StderrSink(u32, const char16_t* text) {
    std::string narrow;
    for (const char16_t* p = text; *p; ++p)
        narrow += *p < 128 ? (char)*p : '?';
    fprintf(stderr, "%s\n", narrow.c_str());
}

// The first instance as a child: takes the lock (with the window layer's raise procedure),
// opens a window titled `windowTitle` unless it is null, says "ready" and pumps its windows
// until killed. Its stderr (with the log) goes to *output.
class CFirstInstance {
public:
    bool Start(const char* windowTitle) {
        int ready[2], out[2];
        if (pipe(ready) != 0 || pipe(out) != 0)
            return false;
        fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(out[0]);
            dup2(out[1], 2);
            LogSinkAdd(StderrSink);
            CTitledWindow window;
            if (windowTitle && !OsWindowCreate(&window, windowTitle, 120, 80, true))
                _exit(3);
            OsInstanceSetRaiseProc(OsWindowRaiseTitled);
            u32 busy = 0;
            const char answer = OsInstanceAcquire(TITLE, &busy) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            for (;;) {
                if (!windowTitle || !OsWindowPump(true))
                    pause();
            }
        }
        close(ready[1]);
        close(out[1]);
        m_out = out[0];
        char answer = 0;
        const bool ok = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
        return ok;
    }
    // Waits up to ten seconds for the child's output to hold the text: the asker can have its
    // answer before the child's log line reaches the pipe, and a kill then would lose it.
    void WaitForOutput(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (m_out >= 0 && m_text.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = read(m_out, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            m_text.append(buffer, (size_t)n);
        }
    }
    // Ends the child; what it wrote.
    std::string Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        std::string text = std::move(m_text);
        m_text.clear();
        char buffer[4096];
        ssize_t n;
        while (m_out >= 0 && (n = read(m_out, buffer, sizeof(buffer))) > 0)
            text.append(buffer, (size_t)n);
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
        return text;
    }
    ~CFirstInstance() { Stop(); }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

class DnInstanceTest : public DnWindowFixture {
protected:
    void SetUp() override {
        DnWindowFixture::SetUp();
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = saved != nullptr;
        m_savedRuntime = saved ? saved : "";
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        DnSetInstallProcs(&m_procs);
    }
    void TearDown() override {
        OsInstanceSetWaitMs(60000);
        if (m_hadRuntime)
            setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        DnWindowFixture::TearDown();
    }

    TestSupport::TempDir m_runtime;
    bool m_hadRuntime = false;
    std::string m_savedRuntime;
    DnInstallProcs m_procs{};
};

// The first instance has its window: a second start ends with 1 (busy 0) as soon as the first
// answers, well before its wait ends, and the first says that it raised the window. A window of another title is not raised.
TEST_F(DnInstanceTest, SecondStartRaisesTheFirstWindow) {
    struct Case {
        const char* windowTitle;
        bool raised;
    } cases[] = {{TITLE, true}, {"Thornvale Setup", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowTitle);
        CFirstInstance first;
        ASSERT_TRUE(first.Start(c.windowTitle));
        const auto start = std::chrono::steady_clock::now();
        auto second = TestSupport::RunChild([raised = c.raised] {
            OsInstanceSetWaitMs(raised ? WAIT_MS : SHORT_WAIT_MS);
            u32 busy = 7;
            const u32 result = OsInstanceAcquire(TITLE, &busy);
            _exit((int)(result * 10 + busy));
        });
        const auto took = std::chrono::steady_clock::now() - start;
        const std::string said = first.Stop();
        if (c.raised) {
            EXPECT_EQ(second.exitCode, 10) << second.output;
            EXPECT_LT(took, ANSWERED_WITHIN);
            EXPECT_NE(said.find("Window \"Thornvale\" brought to the front for another instance"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("asked for the window \"Thornvale\": raised"), std::string::npos) << said;
        } else {
            EXPECT_EQ(second.exitCode, 10 + (int)OS_INSTANCE_NO_ANSWER) << second.output;
            EXPECT_NE(said.find("asked for the window \"Thornvale\": no window"), std::string::npos) << said;
            EXPECT_EQ(said.find("brought to the front"), std::string::npos) << said;
        }
    }
}

// A first instance without a window: the download start waits (shortened here), then shows
// text 11 and opens nothing.
TEST_F(DnInstanceTest, FirstWithoutWindowGivesText11) {
    CFirstInstance first;
    ASSERT_TRUE(first.Start(nullptr));
    ErrorSeen seen;
    AnswerErrorWindows(&seen);
    OsInstanceSetWaitMs(SHORT_WAIT_MS);
    EXPECT_FALSE(DnInitialize());
    EXPECT_FALSE(DnArchiveGetInterface());
    ASSERT_EQ(seen.texts.size(), 1u);
    EXPECT_EQ(seen.texts[0], ConstTxtEmbGet(11));
    DnShutdown();
    const std::string said = first.Stop();
    EXPECT_NE(said.find("asked for the window \"Thornvale\": no window"), std::string::npos) << said;
}

// Only the same user's processes are answered: another user's process that can reach the
// socket is refused, and the first raises nothing for it.
TEST_F(DnInstanceTest, AnotherUsersRequestIsRefused) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs to start a process as another user";
    CFirstInstance first;
    ASSERT_TRUE(first.Start(TITLE));
    const std::string socket = m_runtime.Path() + "/HV-Mutex-Window-Thornvale.sock";
    ASSERT_EQ(chmod(m_runtime.Path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(socket.c_str(), 0777), 0);
    auto other = TestSupport::RunChild([] {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(98);
        _exit(OsInstanceAskFirst(TITLE) ? 1 : 0);
    });
    EXPECT_EQ(other.exitCode, 0) << other.output;
    first.WaitForOutput("a request from another user's process refused");
    const std::string said = first.Stop();
    EXPECT_NE(said.find("a request from another user's process refused"), std::string::npos) << said;
    EXPECT_EQ(said.find("brought to the front"), std::string::npos) << said;
}

// Nothing listens (the socket of an instance that ended), and a title that cannot be a request:
// the question is answered "no" at once.
TEST_F(DnInstanceTest, AskWithoutListener) {
    TestSupport::WriteFile(m_runtime.Path() + "/HV-Mutex-Window-Thornvale.sock", "");
    EXPECT_FALSE(OsInstanceAskFirst(TITLE));
    EXPECT_FALSE(OsInstanceAskFirst("Thorn\nvale"));
    EXPECT_FALSE(OsInstanceAskFirst(std::string(300, 'x').c_str()));
}

}  // namespace
