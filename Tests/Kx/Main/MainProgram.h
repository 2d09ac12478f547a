// The built program as a child of a test, with its stderr on a pipe read line by line, and a
// check of the markers its log must show in order.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tests/Support/RoadSandbox.h"

namespace MainTest {

constexpr int LINE_WAIT_MS = 90000;
constexpr int QUIT_WAIT_MS = 30000;
constexpr int WAIT_ALL_MS = 420000;
// The start-up manifest's download logs nothing until it ends: thousands of files, each
// unpacked and written into the archive, take minutes under the sanitizers on a loaded
// two-core machine.
constexpr int DOWNLOAD_WAIT_MS = 360000;

// The program as a child with its stderr on a pipe, read line by line.
class CProgram {
public:
    ~CProgram() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_err >= 0)
            close(m_err);
    }
    bool Start(const std::string& path, const std::vector<std::string>& args,
               const std::vector<std::string>& env) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC))
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_err = fds[0];
        return rc == 0;
    }
    // The next line, or false at the end of the output or after the time-out.
    bool ReadLine(std::string* line, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t eol = m_buffer.find('\n');
            if (eol != std::string::npos) {
                *line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 1);
                m_all += *line + "\n";
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_err, POLLIN, 0};
            if (poll(&p, 1, (int)left.count()) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = read(m_err, chunk, sizeof(chunk));
            if (n <= 0)
                return false;
            m_buffer.append(chunk, (size_t)n);
        }
    }
    // Reads until a line holds text; every line read is kept. Gives up when no line comes
    // within timeoutMs, or after WAIT_ALL_MS in all: a program that repeats a line forever
    // fails the test with its output instead of running into ctest's time-out.
    bool WaitFor(const std::string& text, int timeoutMs = LINE_WAIT_MS) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_ALL_MS);
        std::string line;
        while (std::chrono::steady_clock::now() < end && ReadLine(&line, timeoutMs))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // As WaitFor, but gives up once totalMs have passed, whatever other lines come meanwhile.
    bool WaitForWithin(const std::string& text, int totalMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
        std::string line;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadLine(&line, (int)left.count()))
                return false;
            if (line.find(text) != std::string::npos)
                return true;
        }
    }
    void Signal(int sig) { kill(m_pid, sig); }
    // Reads the rest and waits: the exit code, -1 when a signal ended it.
    // A program that has not ended within the time-out is killed.
    int Finish() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(QUIT_WAIT_MS);
        std::string line;
        while (std::chrono::steady_clock::now() < end && ReadLine(&line, QUIT_WAIT_MS)) {
        }
        int status = 0;
        for (int waited = 0; waitpid(m_pid, &status, WNOHANG) == 0; waited += 10) {
            if (waited >= QUIT_WAIT_MS) {
                m_all += "(killed: still running after the quit)\n";
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            usleep(10000);
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return m_all; }

private:
    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_buffer;
    std::string m_all;
};

using TestSupport::FreePort;

// Checks that the markers appear in the output in this order; reports the first one missing.
inline void ExpectInOrder(const std::string& output, const std::vector<std::string>& markers) {
    size_t at = 0;
    for (const std::string& m : markers) {
        const size_t found = output.find(m, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: \"" << m << "\"\n" << output;
        at = found + m.size();
    }
}

// The environment of a program child kept to the private folders under root (home, XDG
// folders, install prefix), with the window settings given and the sanitizers' options and
// PATH passed on from the test's own.
inline std::vector<std::string> PrivateEnvironment(const std::string& root,
                                                   const std::vector<std::string>& window) {
    std::vector<std::string> env = {
        "HOME=" + root + "/home",
        "XDG_DATA_HOME=" + root + "/data",
        "XDG_CONFIG_HOME=" + root + "/config",
        "XDG_STATE_HOME=" + root + "/state",
        "XDG_CACHE_HOME=" + root + "/cache",
        "XDG_RUNTIME_DIR=" + root + "/runtime",
        "THV_INSTALL_PREFIX=" + root + "/prefix",
    };
    env.insert(env.end(), window.begin(), window.end());
    env.emplace_back("ALSOFT_DRIVERS=null");
    env.emplace_back(THV_MAIN_LSAN_OPTIONS);
    for (char** e = environ; *e; ++e)
        if (!strncmp(*e, "PATH=", 5) || !strncmp(*e, "ASAN_OPTIONS=", 13) || !strncmp(*e, "UBSAN_OPTIONS=", 14))
            env.emplace_back(*e);
    return env;
}

}  // namespace MainTest
