// thv-sandbox as a child process (tests and benchmarks): started with its stdin and stdout on
// pipes, read line by line and sent control lines; its stderr is the caller's. The destructor
// closes its stdin (the sandbox's signal to end) and waits for it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CSbProcess {
public:
    CSbProcess() = default;
    ~CSbProcess();
    CSbProcess(const CSbProcess&) = delete;
    CSbProcess& operator=(const CSbProcess&) = delete;

    bool Start(const std::string& program, const std::vector<std::string>& args);
    // The next line of output (without its end), or "" when none came within the time-out.
    std::string ReadLine(int timeoutMs);
    // Sends a control line and returns the first answer that starts with `prefix`.
    std::string Ask(const std::string& line, const std::string& prefix, int timeoutMs = 10000);
    // Closes stdin and waits: the exit code, or -1 when the child did not exit normally.
    int Finish();

private:
    pid_t m_pid = -1;
    int m_in = -1;   // the child's stdin
    int m_out = -1;  // the child's stdout
    std::string m_buffer;
};
