/*
 * Runs a child program and exchanges text lines with it over two pipes. Start sets up the pipes
 * and spawns, ReadLine takes lines from m_buffer and refills it from the child's output, and Ask
 * writes a line and reads until an answer fits. Finish closes the pipes, collects the exit code
 * and resets the state, so the object can be started again.
 */
#include "Tools/Sandbox/SbProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

CSbProcess::~CSbProcess() {
    Finish();
}

bool CSbProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; dup2 clears the flag on its
    // copies at 0 and 1. If the child inherited the write end of its own stdin, it would never see
    // end of file there.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; with out[1] still open here, read would not report the
    // end of output.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    // Both parent ends are already stored, so Finish closes them; m_pid is -1, so it waits for
    // nothing.
    if (rc != 0) {
        m_pid = -1;
        Finish();
        return false;
    }
    return true;
}

std::string CSbProcess::ReadLine(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t at = m_buffer.find('\n');
        if (at != std::string::npos) {
            std::string line = m_buffer.substr(0, at);
            m_buffer.erase(0, at + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (m_out < 0 || left.count() <= 0)
            return "";
        pollfd p{m_out, POLLIN, 0};
        // A time-out or an interrupted poll loops back to the deadline test above, which decides
        // whether to give up.
        if (poll(&p, 1, (int)left.count()) <= 0)
            continue;
        char chunk[512];
        ssize_t n = read(m_out, chunk, sizeof(chunk));
        if (n <= 0)
            return "";
        m_buffer.append(chunk, (size_t)n);
    }
}

std::string CSbProcess::Ask(const std::string& line, const std::string& prefix, int timeoutMs) {
    std::string text = line + "\n";
    if (m_in < 0 || write(m_in, text.data(), text.size()) != (ssize_t)text.size())
        return "";
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The remaining time is cut to whole milliseconds; adding one keeps 0.4 ms from becoming
        // 0, on which ReadLine would not wait. Lines without the prefix are discarded.
        std::string answer = ReadLine((int)left.count() + 1);
        if (answer.compare(0, prefix.size(), prefix) == 0)
            return answer;
        if (answer.empty())
            break;
    }
    return "";
}

int CSbProcess::Finish() {
    if (m_in >= 0)
        close(m_in);
    m_in = -1;
    int code = -1;
    if (m_pid > 0) {
        int status = 0;
        // A sandbox that does not end within a minute of losing its stdin is killed.
        for (int i = 0; i < 6000; ++i) {
            pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid)
                break;
            // The last of 6000 polls, 10 ms apart. The blocking waitpid then reaps the killed
            // child, and its status yields -1.
            if (i == 5999) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
            usleep(10000);
        }
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
    }
    if (m_out >= 0)
        close(m_out);
    m_out = -1;
    m_buffer.clear();  // a process started again reads only its own lines
    return code;
}
