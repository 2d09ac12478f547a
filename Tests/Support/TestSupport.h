// Shared test fixtures.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "Base/Rtl/Types.h"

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

// A log sink for a child process whose output its parent reads: each line to stdout as
// "log: <text>", flushed at once.
void PrintLogLine(u32 severity, const char16_t* text);

// Whether text holds part.
inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Every path below a folder, relative to it, folders marked with a trailing '/'; none when the
// folder does not exist.
std::set<std::string> FolderTree(const std::string& root);

// Registers the test only when `when` holds at start-up (see THV_CHILD_TEST).
bool RegisterChildTest(const char* suite, const char* name, bool when, void (*body)(), const char* file, int line);

}  // namespace TestSupport

// THV_CHILD_TEST(Suite, Name, condition) { body }: the half of a test that runs in a process the
// test starts again (with --gtest_filter=Suite.Name and whatever makes the condition hold). It
// exists only in that process, so that ctest and a plain run neither list nor count it.
#define THV_CHILD_TEST(suite, name, when)                                                                  \
    static void suite##_##name##_ChildBody();                                                               \
    [[maybe_unused]] static const bool suite##_##name##_childRegistered =                                   \
        TestSupport::RegisterChildTest(#suite, #name, (when), suite##_##name##_ChildBody, __FILE__, __LINE__); \
    static void suite##_##name##_ChildBody()
