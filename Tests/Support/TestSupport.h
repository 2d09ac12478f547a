// Shared test fixtures.
#pragma once

#include <functional>
#include <string>

namespace TestSupport {

// A fresh, empty folder under the system's temporary folder, removed with its contents
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct ChildResult {
    int exitCode = -1;   // exit code, or -1 when ended by a signal
    int signal = 0;      // the ending signal, or 0
    std::string output;  // what the child wrote to stdout and stderr
};

// Runs body in a forked child (stdout and stderr captured) and waits for it. A sanitizer report
// in the child's output fails the calling test, whatever the child's exit: children end with
// _exit, which would otherwise hide the report.
ChildResult RunChild(const std::function<void()>& body);
// Whether output holds a report of AddressSanitizer, LeakSanitizer, ThreadSanitizer or
// UndefinedBehaviorSanitizer.
bool HasSanitizerReport(const std::string& output);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace TestSupport
