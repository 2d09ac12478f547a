// The main of every test program. Before any test runs, the home folder and every XDG folder
// point into a fresh temporary folder, so that however a program is started (by ctest, by hand,
// under a debugger) its settings, crash reports and documents never reach the real home; the
// folder goes when the tests end. Children (forked, or started again for a death test) inherit
// the folder through THV_TEST_HOME, keep the folders as the test that started them set them,
// and leave the removal to the process that made it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* HOME_VARIABLE = "THV_TEST_HOME";

class IsolatedHome : public testing::Environment {
public:
    IsolatedHome() {
        const char* inherited = std::getenv(HOME_VARIABLE);
        if (inherited && inherited[0] == '/' && std::filesystem::is_directory(inherited)) {
            // A child: the folders are set already, as the test that started it left them.
            m_path = inherited;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "thv-home-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_path = pattern;
        m_owner = getpid();
        setenv(HOME_VARIABLE, m_path.c_str(), 1);
        Point("HOME", "");
        Point("XDG_CONFIG_HOME", "/.config");
        Point("XDG_DATA_HOME", "/.local/share");
        Point("XDG_STATE_HOME", "/.local/state");
        Point("XDG_CACHE_HOME", "/.cache");
        Point("XDG_DOCUMENTS_DIR", "/Documents");
        Point("XDG_RUNTIME_DIR", "/.run");
        // The folders a home holds already; the documents folder is left to what makes it.
        std::error_code ec;
        for (const char* folder : {"/.config", "/.local/share", "/.local/state", "/.cache"})
            std::filesystem::create_directories(m_path + folder, ec);
        mkdir((m_path + "/.run").c_str(), 0700);
    }

    void TearDown() override { Remove(); }

    // Also called after a run that lists the tests, which sets up no environment.
    void Remove() {
        if (m_owner != getpid())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        m_owner = 0;
    }

private:
    void Point(const char* variable, const char* suffix) { setenv(variable, (m_path + suffix).c_str(), 1); }

    std::string m_path;
    pid_t m_owner = 0;
};

}  // namespace

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's suppressions, built into every test program of the TSan tree. OpenAL Soft's
// mixer thread takes the property updates and buffers its callers hand over through the
// library's own atomics, which are not instrumented, so its copies look unsynchronised. Only
// accesses made inside that library are left out: our side of every hand-over stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libopenal.so.1\n";
}
#endif

int main(int argc, char** argv) {
    // Made before GoogleTest reads its flags: a death test started again finds the folder set.
    auto* home = new IsolatedHome;
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(home);
    const int result = RUN_ALL_TESTS();
    home->Remove();
    return result;
}
