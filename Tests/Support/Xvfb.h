// An X server of a test's own (Xvfb) on the first free display, for tests that put a window
// on a real X screen and drive it with xdotool as a keyboard and a mouse would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace TestSupport {

constexpr int XVFB_WAIT_MS = 20000;

// An X server of its own on the first free display, which it names on a pipe when it is ready;
// it keeps its screen in a file in the folder given (Xvfb_screen0).
class CXvfb {
public:
    ~CXvfb() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Start(const std::string& screenFolder) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC))
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The write end stays open in the server: only it is kept across the exec.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 9);
        const char* argv[] = {"Xvfb", "-displayfd", "9", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                              "-fbdir", screenFolder.c_str(), nullptr};
        const int rc =
            posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc) {
            close(fds[0]);
            m_pid = -1;
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(XVFB_WAIT_MS);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end &&
               poll(&p, 1, XVFB_WAIT_MS) > 0) {
            char chunk[32];
            const ssize_t n = read(fds[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            number.append(chunk, (size_t)n);
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos)
            return false;
        m_display = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace TestSupport
