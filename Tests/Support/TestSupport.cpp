/*
 * Helpers shared by the tests: temporary folders, whole-file reads and writes, folder listings,
 * and bodies run in a forked child. RunChild gathers the child's output through a pipe, then its
 * exit status, and fails the current test if the output holds a sanitizer report.
 */
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Base/Os/Linux/OsStr.h"

namespace TestSupport {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "thv-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) {
        std::perror("mkdtemp");
        std::abort();
    }
    m_path = made;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failures there instead of throwing, which in a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

bool HasSanitizerReport(const std::string& output) {
    // UndefinedBehaviorSanitizer's reports read "file:line:column: runtime error: ...": with the
    // colon and blank before it. A crash dump's stack bytes, shown 16 characters to a line, once
    // held "runtime error:" from a string on the stack, and no 17 of them can hold this marker.
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                               ": runtime error: "})
        if (output.find(marker) != std::string::npos)
            return true;
    return false;
}

void PrintLogLine(u32, const char16_t* text) {
    char narrow[4096];
    OsStrToNarrow(narrow, text, sizeof(narrow));
    printf("log: %s\n", narrow);
    // Into a pipe stdout is fully buffered; the flush keeps the line even if the process crashes
    // right after it.
    fflush(stdout);
}

// A body that returns gives exit code 0, even after failed expectations, so it must exit by itself
// to report another code.
ChildResult RunChild(const std::function<void()>& body) {
    ChildResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    // Output still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[1]);
        body();
        // _exit skips the flush of stdio as well as the exit handlers inherited from the test
        // program, so the output is flushed by hand.
        std::fflush(nullptr);
        _exit(0);
    }
    // While the parent holds a write end, the read below would never see the end of the pipe.
    close(pipeFds[1]);
    char buf[4096];
    ssize_t n;
    // Read to the end before waiting: a child that fills the pipe blocks until someone reads, and
    // waiting first would hang both.
    while ((n = read(pipeFds[0], buf, sizeof(buf))) > 0)
        result.output.append(buf, (size_t)n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    if (HasSanitizerReport(result.output))
        ADD_FAILURE() << "sanitizer report in a child process:\n" << result.output;
    return result;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// Paths are relative to the root, folders marked by a trailing slash; a missing root gives an
// empty set.
std::set<std::string> FolderTree(const std::string& root) {
    std::set<std::string> paths;
    if (std::filesystem::exists(root))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            paths.insert(std::filesystem::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    return paths;
}

namespace {

class ChildTest : public testing::Test {
public:
    explicit ChildTest(void (*body)()) : m_body(body) {}
    void TestBody() override { m_body(); }

private:
    void (*m_body)();
};

}  // namespace

// Must run before RUN_ALL_TESTS. With `when` false the test is not registered at all, rather than
// shown as skipped.
bool RegisterChildTest(const char* suite, const char* name, bool when, void (*body)(), const char* file, int line) {
    if (!when)
        return false;
    testing::RegisterTest(suite, name, nullptr, nullptr, file, line,
                          [body]() -> testing::Test* { return new ChildTest(body); });
    return true;
}

}  // namespace TestSupport
