// The road a newcomer walks with scripts/run, from exactly what that script starts from: the
// deployment's settings file, empty home and XDG folders, and the build copied as "KxSetup" -
// no installation folder, no registry, no archive. thv-sandbox serves the road on loopback at
// the ports of the settings file, whose host table names the servers without the trailing dot
// the client looks them up with. The setup copy offers the folder, the user presses OK once
// (through the window layer's event injection), the copy installs the program there and hands
// over; the installed copy hops to its newer self, downloads manifest 0 and runs the create
// handler's fifteen steps while the authentication server hears its heartbeat; SIGTERM ends it.
//
// The setup copy is this test program itself, linked as "KxSetup" and started with
// THV_ROAD_SETUP_COPY: its one test runs the program whole and presses OK from the window
// layer's wait hook. A second test kills the program and finds its crash files in the state
// folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/OsWin.h"
#include "Kx/Alert/AlertDlg.h"
#include "Kx/Download/DnSplash.h"
#include "Kx/Main/Main.h"
#include "Platform/Sdl/SdlTest.h"
#include "Tests/Kx/Main/MainProgram.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Sandbox/SbProcess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using MainTest::CProgram;
using MainTest::ExpectInOrder;
using MainTest::FreePort;

constexpr char SETUP_COPY_ENV[] = "THV_ROAD_SETUP_COPY";
// The heartbeat goes as the authentication session starts; a loaded machine running the sanitizers
// can take a minute and more to get there after the start-up ends.
constexpr int HEARD_WAIT_MS = 120000;

// The setup copy's wait hook: once the install splash shows its folder screen, one click on its
// default button (OK), in the middle of the button.
void PressFolderOk(void*) {
    static bool s_pressed = false;
    auto* dlg = dynamic_cast<CDnSplashInstall*>(DnSplashGet());
    if (s_pressed || !dlg || dlg->m_state != 2)
        return;
    for (CAlertCtl* c : dlg->m_controls) {
        if (!dynamic_cast<CAlertCtlButton*>(c) || !(c->m_flags & CTL_FLAG_DEFAULT))
            continue;
        const int x = (c->m_rect.left + c->m_rect.right) / 2, y = (c->m_rect.top + c->m_rect.bottom) / 2;
        void* hwnd = OsWindowGetHandle(dlg);
        SdlTestMouseButton(hwnd, 1, true, x, y);
        SdlTestMouseButton(hwnd, 1, false, x, y);
        s_pressed = true;
        return;
    }
}

// The processes whose image is the given file.
std::vector<pid_t> ProcessesOf(const std::string& image) {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (!error && exe.string() == image)
            pids.push_back((pid_t)std::stoi(name));
    }
    return pids;
}

// What scripts/run makes before it starts the client, under root.
class Newcomer {
public:
    Newcomer() {
        m_root = std::string(THV_MAIN_TEST_DIR) + "/Newcomer." + std::to_string(getpid());
        fs::remove_all(m_root);
        for (const char* d : {"prefix/etc/thornvale", "home/Documents", "data", "config", "state", "cache", "runtime",
                              "setup"})
            fs::create_directories(m_root + "/" + d);
        chmod((m_root + "/runtime").c_str(), 0700);
    }
    ~Newcomer() {
        if (!::testing::Test::HasFailure())
            fs::remove_all(m_root);
    }
    std::vector<std::string> Environment() const {
        return MainTest::PrivateEnvironment(m_root, {"SDL_VIDEODRIVER=offscreen"});
    }
    std::string m_root;
};

}  // namespace

// The setup copy's body: skipped in an ordinary run of the tests.
TEST(MainRoadSetupCopy, RunsTheProgramAndPressesOk) {
    if (!getenv(SETUP_COPY_ENV))
        GTEST_SKIP() << "runs only as the newcomer road's setup copy";
    SdlTestSetWaitHook(PressFolderOk, nullptr);
    const int code = MainRun(0, nullptr, environ);
    fflush(stdout);
    fflush(stderr);
    _exit(code);
}

TEST(MainNewcomerTest, FromNothingTheUserPressesOkOnceAndTheRoadRuns) {
    Newcomer run;
    const std::string& root = run.m_root;
    // The deployment's settings as scripts/run writes them, on free ports: the file servers'
    // first port is the client's, which the authentication server listens on.
    const u32 client = FreePort(), portal = FreePort(), file0 = client, file1 = FreePort();
    ASSERT_TRUE(client && portal && file1);
    std::string hosts = "Auth1.thornvale.example=127.0.0.1";
    for (int n = 1; n <= 12; ++n)
        hosts += " File" + std::to_string(n) + ".thornvale.example=127.0.0." + std::to_string(10 + n);
    TestSupport::WriteFile(root + "/prefix/etc/thornvale/Deploy.txt",
                           "version = 1\nport.client = " + std::to_string(client) +
                               "\nportal.port = " + std::to_string(portal) + "\nportal.address = 127.0.0.1:" +
                               std::to_string(portal) + "\nfile.port0 = " + std::to_string(file0) +
                               "\nfile.port1 = " + std::to_string(file1) + "\nnet.hosts = " + hosts + "\n");

    // The sandbox reads the same settings.
    setenv("THV_INSTALL_PREFIX", (root + "/prefix").c_str(), 1);
    CSbProcess sandbox;
    ASSERT_TRUE(sandbox.Start(THV_SANDBOX_PROGRAM, {"--road", THV_PROGRAM}));
    bool up = false;
    for (int lines = 0; lines < 10 && !up; ++lines)
        up = sandbox.ReadLine(MainTest::LINE_WAIT_MS).rfind("portal ", 0) == 0;
    unsetenv("THV_INSTALL_PREFIX");
    ASSERT_TRUE(up);

    // The build as "KxSetup": this very program, which runs the client when asked to.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string setup = root + "/setup/KxSetup";
    ASSERT_EQ(link(self, setup.c_str()), 0) << strerror(errno);

    std::vector<std::string> env = run.Environment();
    env.push_back(std::string(SETUP_COPY_ENV) + "=1");
    env.push_back("GTEST_FILTER=MainRoadSetupCopy.*");
    CProgram program;
    ASSERT_TRUE(program.Start(setup, {}, env));
    const bool created =
        program.WaitFor("Update: manifest 0, ") && program.WaitFor("Start-up time: ", MainTest::DOWNLOAD_WAIT_MS);

    // The installed copy runs: its heartbeat reaches the authentication server.
    u32 heard = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(HEARD_WAIT_MS);
         created && !heard && std::chrono::steady_clock::now() < end;) {
        sscanf(sandbox.Ask("heard 3 0", "heard ").c_str(), "heard 3 0 %u", &heard);
        if (!heard)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string installed = root + "/prefix/Thornvale/Kx";
    const std::vector<pid_t> running = ProcessesOf(installed);
    for (pid_t pid : running)
        kill(pid, SIGTERM);
    const int code = program.Finish();
    const std::string& out = program.Output();
    ASSERT_TRUE(created) << out;
    EXPECT_EQ(running.size(), 1u) << out;
    EXPECT_GE(heard, 1u) << "no heartbeat reached the authentication server\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;

    // Three processes write into the one output, each starting the next and going on beside it:
    // the order holds within each one's lines, and across them only from a line the earlier one
    // wrote before it started the next ("Installed ..."; the installed copy writes its hop's
    // lines after it has started the newer copy, as the setup copy its hand-over's).
    const std::string installedLine = "Installed " + installed + " for the machine";
    // The setup copy: the folder it offered is made, the program installed and started.
    ExpectInOrder(out, {"Start: install decision: not the installed copy", "Update: program file", ": newer",
                        "signature good", installedLine, "Update: handed over to the installed copy",
                        "Create step 7: handed over to the installed copy; this one ends"});
    // The installed copy: the hop to its newer self.
    ExpectInOrder(out, {installedLine, "put in place and started", "Start: a newer copy of the program was started",
                        "Start: the newer copy takes over; the program ends"});
    // The newer copy: the whole road.
    std::vector<std::string> newer = {installedLine, "Start: install decision: the installed copy",
                                      "Update: manifest 0, 4704 files", "Update: manifest 0 complete",
                                      "Update: done, the program goes on"};
    for (u32 s = 7; s <= 15; ++s)
        newer.push_back("Create step " + std::to_string(s) + ":");
    for (const char* m : {"Start-up time: ", "Quit: SIGTERM received", "Quit: GcShutdown", "Shutdown: log queue closed"})
        newer.push_back(m);
    ExpectInOrder(out, newer);
    for (const char* wrong :
         {"failed; the program ends", "did not start", "Unable to install", "Map '", "Failed to load form file",
          "ModelEffectsInitialize() failed"})
        EXPECT_EQ(out.find(wrong), std::string::npos) << wrong << "\n" << out;

    // The registry holds the installed path as the platform writes paths: the next start of
    // scripts/run finds it.
    const std::string store = TestSupport::ReadFile(root + "/prefix/etc/thornvale/Registry.ini");
    EXPECT_NE(store.find("Path=sz:" + installed + "\n"), std::string::npos) << store;
    EXPECT_EQ(sandbox.Finish(), 0);
}

// A crash writes its log and dump into the state folder, nowhere else.
TEST(MainNewcomerTest, CrashFilesGoToTheStateFolder) {
    Newcomer run;
    CProgram program;
    ASSERT_TRUE(program.Start(THV_PROGRAM, {}, run.Environment()));
    // Without an installation the program stops at the install splash, waiting for the user.
    ASSERT_TRUE(program.WaitFor("Start: install decision")) << program.Output();
    program.Signal(SIGSEGV);
    program.Finish();
    const std::string state = run.m_root + "/state/Thornvale";
    EXPECT_TRUE(fs::is_regular_file(state + "/Halverd.log")) << program.Output();
    EXPECT_TRUE(fs::is_regular_file(state + "/Crash.dmp")) << program.Output();
    EXPECT_FALSE(fs::exists(run.m_root + "/home/Documents/Thornvale/Halverd.log"));
}
