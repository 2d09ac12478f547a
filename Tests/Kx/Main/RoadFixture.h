// The road of the built program as a player walks it, for the road tests: the program,
// installed and current, runs against thv-sandbox --road (the portal double's library served as
// the portal library) on an X server of its own (Xvfb); xdotool types into its window as a
// keyboard would and moves, presses and drags as a mouse would. The server keeps its screen in
// a file, from which a test saves what the window shows as a PNG picture (in the test's folder,
// kept when the test fails, and in THV_ROAD_SHOTS when that names a folder).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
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
#include <thread>
#include <utility>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Tests/Kx/Main/MainProgram.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/RoadSandbox.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"
#include "Tools/ContentBuilder/CbExeId.h"
#include "Tools/Sandbox/SbProcess.h"
#include "Tools/Sandbox/SbRoadContent.h"

extern char** environ;

namespace MainTest {

// The sandbox's road account (Tools/Sandbox/SbMain.cpp).
constexpr char ROAD_ACCOUNT[] = "player@thornvale.example";
constexpr char ROAD_PASSWORD[] = "sandbox";
// Where the road tests' sandboxes keep the road's built content, and where the road tests keep
// the archive the start-up update fills from it.
constexpr char ROAD_CONTENT_FOLDER[] = THV_MAIN_TEST_DIR "/RoadContent";
constexpr char ROAD_ARCHIVE_FOLDER[] = THV_MAIN_TEST_DIR "/RoadArchive";
using TestSupport::ROAD_FILE_BYTES_MAX;
using TestSupport::ROAD_FILE_BYTES_MIN;
constexpr int LOGIN_WAIT_MS = 60000;
constexpr int SHOT_POLL_MS = 300, SHOT_UNCHANGED_MS = 3000, SHOT_WAIT_MS = 20000, SHOT_WHEN_POLL_MS = 100;
// Looking for the program's window again when the one found went before it took the focus.
constexpr int WINDOW_ATTEMPTS = 5, WINDOW_RETRY_MS = 500, WINDOW_TOOL_WAIT_MS = 20000;
constexpr uint64_t SHOT_SAME_PIXELS = 400;

// How long one run of a tool may take. xdotool's --sync waits have no end of their own: a
// window that went before it took the focus (the update splash, of the main window's name,
// closing as the main window comes up) can hold `windowfocus --sync` past ctest's time-out,
// with no word of what the test had seen.
constexpr int TOOL_WAIT_MS = 30000;

// Runs a program to its end with the given environment added to this one's; its exit code, -1
// when it could not start, a signal ended it or it ran past timeoutMs (it is killed then, with
// what it started: it runs as a process group of its own).
inline int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                   int timeoutMs = TOOL_WAIT_MS) {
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
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (spawned)
        return -1;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= end) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            fprintf(stderr, "%s: still running after %d ms, killed\n", args[0].c_str(), timeoutMs);
            return -1;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The part of an X screen dump (XWD, as Xvfb keeps its screen with -fbdir: a big-endian header,
// the colour map, then rows of 32-bit pixels) within the rectangle, as RGB rows from the top;
// empty when the file is not such a dump or the rectangle is not on the screen.
inline GoldenImage::Rgb ReadXwd(const std::string& file, int x, int y, int width, int height) {
    const std::string dump = TestSupport::ReadFile(file);
    const auto word = [&](size_t i) {
        const u8* p = (const u8*)dump.data() + i * 4;
        return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
    };
    constexpr size_t HEADER_WORDS = 25;
    if (dump.size() < HEADER_WORDS * 4 || word(1) != 7)  // the file version
        return {};
    const u32 screenW = word(4), screenH = word(5), byteOrder = word(7), bitsPerPixel = word(11), stride = word(12);
    const u32 masks[3] = {word(14), word(15), word(16)};
    const size_t pixels = (size_t)word(0) + (size_t)word(19) * 12;  // after the header and the colour map
    if (bitsPerPixel != 32 || x < 0 || y < 0 || width <= 0 || height <= 0 || (u32)(x + width) > screenW ||
        (u32)(y + height) > screenH || pixels + (size_t)stride * screenH > dump.size())
        return {};
    GoldenImage::Rgb image{(u32)width, (u32)height, {}};
    image.pixels.reserve((size_t)width * height * 3);
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) {
            const u8* p = (const u8*)dump.data() + pixels + (size_t)row * stride + (size_t)column * 4;
            const u32 v = byteOrder ? (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]
                                    : (u32)p[3] << 24 | (u32)p[2] << 16 | (u32)p[1] << 8 | p[0];
            for (const u32 mask : masks)
                image.pixels.push_back(mask ? (u8)((v & mask) / (mask & ~(mask << 1))) : 0);
        }
    return image;
}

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
                              "runtime", "game", "sandbox", "screen", "shots"})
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
    // installed and current on an X server of its own (started with the program options), and,
    // unless toLogin is false, its login screen up.
    void StartRoad(const std::vector<std::string>& sandboxOptions,
                   const std::vector<std::string>& programOptions = {"-windowed"}, bool toLogin = true) {
        // The road's content is built by the first road test of the tree and read by the others
        // (the sandbox builds it again when the programs it is built from change).
        TestSupport::RoadSandboxPorts ports;
        ASSERT_TRUE(TestSupport::StartRoadSandbox(&m_sandbox,
                                                  {THV_SANDBOX_PROGRAM, THV_PROGRAM, THV_PORTAL_LIBRARY,
                                                   ROAD_CONTENT_FOLDER, m_root + "/prefix", sandboxOptions},
                                                  &ports));
        const u32 programFile = ports.programFile;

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

        ASSERT_TRUE(m_xvfb.Start(m_root + "/screen")) << "Xvfb did not start";
        m_display = {"DISPLAY=" + m_xvfb.Display()};
        // The start-up manifest's download is not what these tests try: the program starts on the
        // archive of the tree's first road, which the update at start finds current.
        if (toLogin)
            WarmArchive(program);
        ASSERT_TRUE(m_game.Start(program, programOptions, Environment(m_xvfb.Display())));
        m_screen = toLogin && m_game.WaitFor("Update: manifest 0, ") &&
                   m_game.WaitFor("Login screen created", DOWNLOAD_WAIT_MS);
    }

    // The archive the start-up update fills, from the tree's kept copy when that was filled by
    // the same programs (the road's servers, this program and these tests, each by its file's
    // identity): otherwise the program installed at the path given is run once on its own root
    // to its login screen and quit, and its archive is kept. Road tests started at once take
    // turns (a lock file), so one fills and the others copy. A fill that fails leaves the test
    // to start cold, as a new install does.
    void WarmArchive(const std::string& program) {
        namespace fs = std::filesystem;
        SbRoadParams inputs;
        inputs.programPath = THV_PROGRAM;
        inputs.portalPath = THV_PORTAL_LIBRARY;
        inputs.minBytes = ROAD_FILE_BYTES_MIN;
        inputs.maxBytes = ROAD_FILE_BYTES_MAX;
        std::error_code error;
        const std::string self = fs::read_symlink("/proc/self/exe", error).string();
        const std::string content = SbRoadContentKey(THV_SANDBOX_PROGRAM, inputs);
        const std::string tests = self.empty() ? std::string() : SbRoadContentKey(self, inputs);
        if (content.empty() || tests.empty())
            return;
        const std::string key = content + tests;
        const std::string folder = ROAD_ARCHIVE_FOLDER, game = fs::path(program).parent_path().string();
        fs::create_directories(folder, error);
        const int lock = open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock < 0)
            return;
        flock(lock, LOCK_EX);
        if (TestSupport::ReadFile(folder + "/key") != key) {
            const std::string fill = m_root + "/fill";
            if (FillArchive(program, fill)) {
                fs::remove(folder + "/key", error);
                fs::remove_all(folder + "/game", error);
                fs::create_directories(folder + "/game", error);
                bool copied = !error;
                for (const fs::directory_entry& e : fs::directory_iterator(fill + "/game", error))
                    if (e.is_regular_file() && e.path().filename() != fs::path(program).filename())
                        copied = fs::copy_file(e.path(), folder + "/game/" + e.path().filename().string(), error) &&
                                 copied;
                if (copied) {
                    TestSupport::WriteFile(folder + "/key.new", key);
                    fs::rename(folder + "/key.new", folder + "/key", error);
                }
            }
            fs::remove_all(fill, error);
        }
        if (TestSupport::ReadFile(folder + "/key") == key)
            for (const fs::directory_entry& e : fs::directory_iterator(folder + "/game", error))
                fs::copy_file(e.path(), game + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing,
                              error);
        close(lock);
    }
    // Runs the program (installed as the path given) in a root of its own under the same
    // deployment and on the same screen through the start-up update to its login screen, and
    // quits it; true when it got there and ended with exit code 0.
    bool FillArchive(const std::string& program, const std::string& fill) {
        namespace fs = std::filesystem;
        std::error_code error;
        for (const char* d : {"home/Documents", "data", "config/thornvale", "state", "cache", "runtime", "game"})
            fs::create_directories(fill + "/" + d, error);
        chmod((fill + "/runtime").c_str(), 0700);
        fs::copy(m_root + "/prefix", fill + "/prefix", fs::copy_options::recursive, error);
        const std::string copy = fill + "/game/" + fs::path(program).filename().string();
        if (error || !fs::copy_file(program, copy, error))
            return false;
        TestSupport::WriteFile(fill + "/config/thornvale/Registry.ini",
                               "[Software\\Halverd\\Thornvale]\nPath=sz:" + copy + "\n");
        const char* path = std::getenv("PATH");
        CProgram first;
        if (!first.Start(copy, {"-windowed"},
                         PrivateEnvironment(fill, {"DISPLAY=" + m_xvfb.Display(), "SDL_VIDEODRIVER=x11",
                                                   std::string("PATH=") + (path ? path : "/usr/bin:/bin")})))
            return false;
        const bool up = first.WaitFor("Update: manifest 0, ") && first.WaitFor("Login screen created", DOWNLOAD_WAIT_MS);
        first.Signal(SIGTERM);
        const int exit = first.Finish();
        if (!up || exit != 0)
            printf("The road's archive was not filled (login screen %s, exit code %d):\n%s\n", up ? "up" : "not up",
                   exit, first.Output().c_str());
        return up && exit == 0;
    }

    // The program's window once it is mapped, focused so that it takes the keyboard; empty when
    // xdotool found none.
    std::string Window() {
        const std::string search = m_root + "/window";
        // A window found may go before it takes the focus (the update splash, of the same name,
        // closes as the main window comes up): it is looked for again.
        for (int attempt = 0; attempt < WINDOW_ATTEMPTS; ++attempt) {
            if (attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(WINDOW_RETRY_MS));
            if (RunTool({"sh", "-c", "xdotool search --sync --onlyvisible --name '^Thornvale$' | head -n 1 >" + search},
                        m_display, WINDOW_TOOL_WAIT_MS) != 0)
                continue;
            std::string window = TestSupport::ReadFile(search);
            window = window.substr(0, window.find('\n'));
            if (!window.empty() &&
                RunTool({"xdotool", "windowfocus", "--sync", window}, m_display, WINDOW_TOOL_WAIT_MS) == 0)
                return window;
        }
        return {};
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

    // Waits, reading what the program writes meanwhile: its log is a failure's evidence, and a
    // log nobody reads fills the pipe until the program blocks in its next write.
    void Listen(int ms) {
        using namespace std::chrono;
        const auto end = steady_clock::now() + milliseconds(ms);
        std::string line;
        for (auto left = end - steady_clock::now(); left.count() > 0; left = end - steady_clock::now())
            if (!m_game.ReadLine(&line, (int)duration_cast<milliseconds>(left).count() + 1))
                std::this_thread::sleep_until(end);  // the output ended, or nothing came in time
    }

    // A key pressed in the focused window, as a keyboard sends it.
    bool PressKey(const char* key) { return RunTool({"xdotool", "key", key}, m_display) == 0; }

    // The window's place on the screen and its size (xdotool's X=, Y=, WIDTH= and HEIGHT=
    // lines); all 0 when xdotool could not tell.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry WindowGeometry(const std::string& window) {
        Geometry g;
        const std::string file = m_root + "/geometry";
        if (RunTool({"sh", "-c", "xdotool getwindowgeometry --shell " + window + " >" + file}, m_display) != 0)
            return g;
        const std::string lines = TestSupport::ReadFile(file);
        for (const auto& [key, out] : {std::pair<const char*, int*>{"\nX=", &g.x},
                                       {"\nY=", &g.y},
                                       {"\nWIDTH=", &g.width},
                                       {"\nHEIGHT=", &g.height}})
            if (const size_t at = ("\n" + lines).find(key); at != std::string::npos)
                *out = std::atoi(lines.c_str() + at + std::strlen(key) - 1);
        return g;
    }

    // The pointer comes to a point of the window and rests before the button goes down and up,
    // as a hand's would.
    bool Click(const std::string& window, int x, int y) {
        return RunTool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "sleep",
                        "0.5", "click", "1"},
                       m_display) == 0;
    }
    // The button goes down at a point of the window, the pointer moves in ten steps by (dx, dy)
    // and the button comes up there.
    bool Drag(const std::string& window, int x, int y, int dx, int dy) {
        std::vector<std::string> args = {"xdotool", "mousemove", "--window", window, std::to_string(x),
                                         std::to_string(y), "sleep", "0.5", "mousedown", "1"};
        constexpr int STEPS = 10;
        for (int step = 1; step <= STEPS; ++step)
            args.insert(args.end(), {"sleep", "0.05", "mousemove", "--window", window,
                                     std::to_string(x + dx * step / STEPS), std::to_string(y + dy * step / STEPS)});
        args.insert(args.end(), {"sleep", "0.3", "mouseup", "1"});
        return RunTool(args, m_display) == 0;
    }

    // What the window shows once the program has drawn what the last input changed, saved as
    // <name>.png in the test's "shots" folder and in THV_ROAD_SHOTS when that is set; false when
    // the screen could not be read or written. The program draws on its own time (slowly under
    // the sanitizers): the screen is read until it has changed and then held still for two
    // reads, or it stayed as it was for SHOT_UNCHANGED_MS. A change of a few pixels (the
    // caret) is no change.
    bool Shot(const std::string& window, const std::string& name) {
        const Geometry g = WindowGeometry(window);
        const auto read = [&] { return ReadXwd(m_root + "/screen/Xvfb_screen0", g.x, g.y, g.width, g.height); };
        const auto differ = [](const GoldenImage::Rgb& a, const GoldenImage::Rgb& b) {
            const GoldenImage::Comparison c = GoldenImage::Compare(a, b, 0);
            return !c.sameSize || c.pixels - c.within > SHOT_SAME_PIXELS;
        };
        GoldenImage::Rgb image = read();
        const GoldenImage::Rgb first = image;
        bool changed = false;
        for (int waited = 0, still = 0; waited < SHOT_WAIT_MS && !image.pixels.empty(); waited += SHOT_POLL_MS) {
            usleep(SHOT_POLL_MS * 1000);
            GoldenImage::Rgb next = read();
            still = differ(next, image) ? 0 : still + 1;
            changed = changed || differ(next, first);
            image = std::move(next);
            if ((changed && still >= 2) || (!changed && waited >= SHOT_UNCHANGED_MS))
                break;
        }
        return Save(image, name);
    }
    // The first screen, read every SHOT_WHEN_POLL_MS for up to timeoutMs, that `wanted` accepts,
    // saved as Shot saves it, without waiting for stillness: for what moves on its own (a
    // running recharge sweep never holds still). False when none came or it could not be saved.
    template <class Wanted>
    bool ShotWhen(const std::string& window, const std::string& name, Wanted wanted, int timeoutMs) {
        const Geometry g = WindowGeometry(window);
        for (int waited = 0; waited <= timeoutMs; waited += SHOT_WHEN_POLL_MS) {
            const GoldenImage::Rgb image =
                ReadXwd(m_root + "/screen/Xvfb_screen0", g.x, g.y, g.width, g.height);
            if (!image.pixels.empty() && wanted(image))
                return Save(image, name);
            usleep(SHOT_WHEN_POLL_MS * 1000);
        }
        return false;
    }
    // The picture as <name>.png in the test's "shots" folder and in THV_ROAD_SHOTS when set.
    bool Save(const GoldenImage::Rgb& image, const std::string& name) {
        if (image.pixels.empty())
            return false;
        const std::vector<uint8_t> png = GoldenImage::EncodePng(image);
        bool written = GoldenImage::WriteFile(m_root + "/shots/" + name + ".png", png);
        if (const char* folder = std::getenv("THV_ROAD_SHOTS"); folder && *folder)
            written = GoldenImage::WriteFile(std::string(folder) + "/" + name + ".png", png) && written;
        return written;
    }

    // The sandbox's count of requests of the id on a channel (3 authentication, 0 game);
    // NOT_ANSWERED when it did not answer.
    static constexpr u32 AUTH_CHANNEL = TestSupport::ROAD_AUTH_CHANNEL, GAME_CHANNEL = TestSupport::ROAD_GAME_CHANNEL,
                         NOT_ANSWERED = TestSupport::ROAD_NOT_ANSWERED;
    u32 Heard(u32 id, u32 channel = AUTH_CHANNEL) { return TestSupport::RoadSandboxHeard(&m_sandbox, id, channel); }

    std::string m_root;
    CSbProcess m_sandbox;
    TestSupport::CXvfb m_xvfb;
    std::vector<std::string> m_display;
    CProgram m_game;
    bool m_screen = false;
    std::chrono::steady_clock::time_point m_returned;
};

}  // namespace MainTest
