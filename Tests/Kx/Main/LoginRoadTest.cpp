// The login road of the built program, as a player walks it: the program, installed and current,
// runs against thv-sandbox --road (the portal double's library served as the portal library)
// on an X server of its own (Xvfb); once its log says the login screen stands, xdotool types
// the sandbox's road account, Tab, its password and Return into the window, as a keyboard
// would. The login goes through the portal to the authentication server, the account's
// character list comes up and is logged ("Character list: 1: Rowan Ash"); SIGTERM then ends the
// program in the quit order with exit code 0. Prints the time from Return to the list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

namespace fs = std::filesystem;
using MainTest::CProgram;
using MainTest::ExpectInOrder;

constexpr char ACCOUNT[] = "player@thornvale.example";
constexpr char PASSWORD[] = "sandbox";
constexpr int XVFB_WAIT_MS = 20000;
constexpr int LOGIN_WAIT_MS = 60000;

// Runs a program to its end with the given environment added to this one's; its exit code, -1
// when it could not start or a signal ended it.
int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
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

class LoginRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::string(THV_MAIN_TEST_DIR) + "/LoginRoad." + std::to_string(getpid());
        fs::remove_all(m_root);
        for (const char* d : {"prefix/etc/thornvale", "home/Documents", "data", "config/thornvale", "state", "cache",
                              "runtime", "game"})
            fs::create_directories(m_root + "/" + d);
        chmod((m_root + "/runtime").c_str(), 0700);
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(m_root);
    }
    std::vector<std::string> Environment(const std::string& display) const {
        return MainTest::PrivateEnvironment(m_root, {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"});
    }
    std::string m_root;
};

TEST_F(LoginRoadTest, TheTypedLoginReachesTheCharacterListAndTheQuitEndsIt) {
    // The deployment's settings as scripts/run writes them, on free ports.
    const u32 client = MainTest::FreePort(), portal = MainTest::FreePort(), file1 = MainTest::FreePort();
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
    CSbProcess sandbox;
    ASSERT_TRUE(sandbox.Start(THV_SANDBOX_PROGRAM, {"--road", THV_PROGRAM, "--portal-library",
                                                    THV_PORTAL_LIBRARY, "--file-bytes", "16,96"}));
    u32 programFile = 0;
    bool up = false;
    for (int lines = 0; lines < 12 && !up; ++lines) {
        const std::string line = sandbox.ReadLine(MainTest::LINE_WAIT_MS);
        sscanf(line.c_str(), "road program %x", &programFile);
        up = line.rfind("portal ", 0) == 0;
    }
    unsetenv("THV_INSTALL_PREFIX");
    ASSERT_TRUE(up && programFile);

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

    CXvfb xvfb;
    ASSERT_TRUE(xvfb.Start()) << "Xvfb did not start";
    const std::vector<std::string> display = {"DISPLAY=" + xvfb.Display()};

    CProgram game;
    ASSERT_TRUE(game.Start(program, {"-windowed"}, Environment(xvfb.Display())));
    const bool screen = game.WaitFor("Update: manifest 0, ") &&
                        game.WaitFor("Login screen created", MainTest::DOWNLOAD_WAIT_MS);
    // The window, mapped, takes the keyboard; then the keys, as a keyboard sends them.
    bool typed = false;
    std::chrono::steady_clock::time_point returned;
    if (screen) {
        const std::string search = m_root + "/window";
        typed = RunTool({"sh", "-c", "xdotool search --sync --onlyvisible --name '^Thornvale$' | head -n 1 >" + search},
                        display) == 0;
        std::string window = TestSupport::ReadFile(search);
        window = window.substr(0, window.find('\n'));
        typed = typed && !window.empty() && RunTool({"xdotool", "windowfocus", "--sync", window}, display) == 0 &&
                RunTool({"xdotool", "type", "--delay", "20", ACCOUNT}, display) == 0 &&
                RunTool({"xdotool", "key", "Tab"}, display) == 0 &&
                RunTool({"xdotool", "type", "--delay", "20", PASSWORD}, display) == 0 &&
                RunTool({"xdotool", "key", "Return"}, display) == 0;
        returned = std::chrono::steady_clock::now();
    }
    const bool listed = typed && game.WaitFor("Character list:", LOGIN_WAIT_MS);
    const auto listedAt = std::chrono::steady_clock::now();
    game.Signal(SIGTERM);
    const int code = game.Finish();
    const std::string& out = game.Output();
    ASSERT_TRUE(screen) << out;
    ASSERT_TRUE(typed) << "xdotool could not type into the window\n" << out;
    ASSERT_TRUE(listed) << out;
    printf("Return to \"Character list:\": %lld ms\n",
           (long long)std::chrono::duration_cast<std::chrono::milliseconds>(listedAt - returned).count());
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    ExpectInOrder(out, {"Start: install decision: the installed copy", "Update: done, the program goes on",
                        "Login screen created", "Create step 15:", "Character list: 1: Rowan Ash",
                        "Quit: SIGTERM received", "Quit: PrefFlush", "Quit: UiStop", "Quit: GcShutdown",
                        "Quit: SndShutdown", "Shutdown: DnShutdown", "Shutdown: log queue closed"});
    EXPECT_EQ(out.find(PASSWORD), std::string::npos) << "the typed password reached the log";
    for (const char* wrong : {"Portal library file 376457 is missing", "did not start", "failed; the program ends"})
        EXPECT_EQ(out.find(wrong), std::string::npos) << wrong << "\n" << out;
    EXPECT_EQ(sandbox.Finish(), 0);
}

}  // namespace
