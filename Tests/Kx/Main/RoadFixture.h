// The road of the built program as a player walks it, for the road tests: the program,
// installed and current, runs against thv-sandbox --road (the portal double's library served as
// the portal library) on an X server of its own (Xvfb); xdotool types into its window as a
// keyboard would.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Tests/Kx/Main/MainProgram.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbExeId.h"
#include "Tools/Sandbox/SbProcess.h"

extern char** environ;

namespace MainTest {

// The sandbox's road account (Tools/Sandbox/SbMain.cpp).
constexpr char ROAD_ACCOUNT[] = "player@thornvale.example";
constexpr char ROAD_PASSWORD[] = "sandbox";
constexpr int XVFB_WAIT_MS = 20000;
constexpr int LOGIN_WAIT_MS = 60000;

// Runs a program to its end with the given environment added to this one's; its exit code, -1
// when it could not start or a signal ended it.
inline int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()))
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server of its own on the first free display, which it names on a pipe when it is ready.
class CXvfb {
public:
    ~CXvfb() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC))
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The write end stays open in the server: only it is kept across the exec.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 9);
        const char* argv[] = {"Xvfb", "-displayfd", "9", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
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

// The road's servers and the program on an X server of its own, in a private environment named
// after the test suite.
class CRoadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::string(THV_MAIN_TEST_DIR) + "/" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                 std::to_string(getpid());
        std::filesystem::remove_all(m_root);
        for (const char* d : {"prefix/etc/thornvale", "home/Documents", "data", "config/thornvale", "state", "cache",
                              "runtime", "game", "sandbox"})
            std::filesystem::create_directories(m_root + "/" + d);
        chmod((m_root + "/runtime").c_str(), 0700);
    }
    void TearDown() override {
        if (!HasFailure())
            std::filesystem::remove_all(m_root);
    }
    // The program's environment; the private bin folder comes first on its path, for a test that
    // stands in for a program it starts (the browser opener).
    std::vector<std::string> Environment(const std::string& display) const {
        const char* path = std::getenv("PATH");
        return PrivateEnvironment(m_root, {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                           "PATH=" + m_root + "/bin:" + (path ? path : "/usr/bin:/bin")});
    }

    // The road's servers (thv-sandbox --road with the options given besides), the program
    // installed and current on an X server of its own, and its login screen up.
    void StartRoad(const std::vector<std::string>& sandboxOptions) {
        // The deployment's settings as scripts/run writes them, on free ports.
        const u32 client = FreePort(), portal = FreePort(), file1 = FreePort();
        ASSERT_TRUE(client && portal && file1);
        std::string hosts = "Auth1.thornvale.example=127.0.0.1";
        for (int n = 1; n <= 12; ++n)
            hosts += " File" + std::to_string(n) + ".thornvale.example=127.0.0." + std::to_string(10 + n);
        TestSupport::WriteFile(m_root + "/prefix/etc/thornvale/Deploy.txt",
                               "version = 1\nport.client = " + std::to_string(client) + "\nportal.port = " +
                                   std::to_string(portal) + "\nportal.address = 127.0.0.1:" + std::to_string(portal) +
                                   "\nfile.port0 = " + std::to_string(client) + "\nfile.port1 = " +
                                   std::to_string(file1) + "\nnet.hosts = " + hosts + "\n");

        // The road, with small content files: the start-up manifest's download is not what is tried.
        setenv("THV_INSTALL_PREFIX", (m_root + "/prefix").c_str(), 1);
        std::vector<std::string> options = {"--road", THV_PROGRAM, "--portal-library", THV_PORTAL_LIBRARY,
                                            "--file-bytes", "16,96"};
        options.insert(options.end(), sandboxOptions.begin(), sandboxOptions.end());
        const bool started = m_sandbox.Start(THV_SANDBOX_PROGRAM, options);
        u32 programFile = 0;
        bool up = false;
        for (int lines = 0; started && lines < 12 && !up; ++lines) {
            const std::string line = m_sandbox.ReadLine(LINE_WAIT_MS);
            sscanf(line.c_str(), "road program %x", &programFile);
            up = line.rfind("portal ", 0) == 0;
        }
        unsetenv("THV_INSTALL_PREFIX");
        ASSERT_TRUE(started && up && programFile);

        // Installed and current: the program file the road serves, marked as it, registered as the
        // installed copy.
        const std::string image = TestSupport::ReadFile(THV_PROGRAM);
        ASSERT_FALSE(image.empty());
        TArray<u8> bytes;
        bytes.Add((const u8*)image.data(), (u32)image.size());
        ASSERT_TRUE(CbSetExeFileId(&bytes, programFile));
        const std::string program = m_root + "/game/Kx";
        TestSupport::WriteFile(program, std::string((const char*)bytes.Ptr(), bytes.Count()));
        chmod(program.c_str(), 0755);
        TestSupport::WriteFile(m_root + "/config/thornvale/Registry.ini",
                               "[Software\\Halverd\\Thornvale]\nPath=sz:" + program + "\n");

        ASSERT_TRUE(m_xvfb.Start()) << "Xvfb did not start";
        m_display = {"DISPLAY=" + m_xvfb.Display()};
        ASSERT_TRUE(m_game.Start(program, {"-windowed"}, Environment(m_xvfb.Display())));
        m_screen = m_game.WaitFor("Update: manifest 0, ") &&
                   m_game.WaitFor("Login screen created", DOWNLOAD_WAIT_MS);
    }

    // The program's window once it is mapped, focused so that it takes the keyboard; empty when
    // xdotool found none.
    std::string Window() {
        const std::string search = m_root + "/window";
        if (RunTool({"sh", "-c", "xdotool search --sync --onlyvisible --name '^Thornvale$' | head -n 1 >" + search},
                    m_display) != 0)
            return {};
        std::string window = TestSupport::ReadFile(search);
        window = window.substr(0, window.find('\n'));
        if (window.empty() || RunTool({"xdotool", "windowfocus", "--sync", window}, m_display) != 0)
            return {};
        return window;
    }

    // The window, mapped, takes the keyboard; then the account, Tab, the password and Return,
    // as a keyboard sends them. False when xdotool could not type.
    bool TypeLogin(const char* account, const char* password) {
        const std::string window = Window();
        const bool typed = !window.empty() && RunTool({"xdotool", "type", "--delay", "20", account}, m_display) == 0 &&
                           RunTool({"xdotool", "key", "Tab"}, m_display) == 0 &&
                           RunTool({"xdotool", "type", "--delay", "20", password}, m_display) == 0 &&
                           RunTool({"xdotool", "key", "Return"}, m_display) == 0;
        m_returned = std::chrono::steady_clock::now();
        return typed;
    }

    // A key pressed in the focused window, as a keyboard sends it.
    bool PressKey(const char* key) { return RunTool({"xdotool", "key", key}, m_display) == 0; }

    // The sandbox's count of authentication requests of the id.
    u32 Heard(u32 id) {
        const std::string prefix = "heard 3 " + std::to_string(id);
        const std::string line = m_sandbox.Ask(prefix, prefix + " ");
        u32 count = 0;
        return sscanf(line.c_str() + std::min(line.size(), prefix.size()), " %u", &count) == 1 ? count
                                                                                              : 0xFFFFFFFFu;
    }

    std::string m_root;
    CSbProcess m_sandbox;
    CXvfb m_xvfb;
    std::vector<std::string> m_display;
    CProgram m_game;
    bool m_screen = false;
    std::chrono::steady_clock::time_point m_returned;
};

}  // namespace MainTest
