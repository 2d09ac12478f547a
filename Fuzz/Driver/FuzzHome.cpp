// Every fuzz target runs with a home of its own: what the code under test writes below the
// user's folders (chat dumps, preferences, the documents folder) lands in a temporary folder
// that is removed at exit, never in the home of whoever runs the fuzzer.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class FuzzHome {
public:
    FuzzHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "thv-fuzz-home-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_path = pattern;
        m_owner = getpid();
        Point("HOME", "");
        Point("XDG_CONFIG_HOME", "/.config");
        Point("XDG_DATA_HOME", "/.local/share");
        Point("XDG_STATE_HOME", "/.local/state");
        Point("XDG_CACHE_HOME", "/.cache");
        Point("XDG_DOCUMENTS_DIR", "/Documents");
    }

    ~FuzzHome() {
        if (m_owner != getpid())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    void Point(const char* variable, const char* suffix) { setenv(variable, (m_path + suffix).c_str(), 1); }

    std::string m_path;
    pid_t m_owner = 0;
};

// Constructed before any fuzz target's own set-up and destroyed after its clean-up at exit.
FuzzHome s_home;

}  // namespace
