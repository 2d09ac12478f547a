// Self-patching across real processes: a stand-in program patches itself, hops through its
// copy and restarts with the same arguments; a kill at any moment leaves a whole image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Install/OsPatch.h"
#include "Tests/Support/TestSupport.h"

namespace fs = std::filesystem;
using TestSupport::FolderTree;
using TestSupport::ReadFile;

extern char** environ;

namespace {

// Held while a file is open for writing and while a program is being started: a program
// started by one thread holds a copy of every descriptor of the others until its exec, and a
// program file open for writing cannot be started ("text file busy").
std::mutex s_spawnLock;

void WriteText(const fs::path& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(s_spawnLock);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A folder with the stand-in installed as "Kx", its own runtime folder (patch lock) and log.
struct PatchLane {
    fs::path dir, kx;

    void Install(const std::string& image) {
        fs::create_directories(dir / "run");
        fs::create_directories(dir / "Game Dir");
        kx = dir / "Game Dir" / "Kx";
        WriteText(kx, image);
        fs::permissions(kx, fs::perms(0755));
    }

    // Starts Kx in a process group of its own; the hops it starts stay in that group.
    pid_t Start(const std::vector<std::string>& args, bool leakCheck = true) const {
        std::vector<std::string> all{kx.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e)
            if (strncmp(*e, "XDG_RUNTIME_DIR=", 16) && strncmp(*e, "THV_FAKE_KX_LOG=", 16) &&
                strncmp(*e, "ASAN_OPTIONS=", 13))
                envText.push_back(*e);
        envText.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
        envText.push_back("THV_FAKE_KX_LOG=" + (dir / "log").string());
        // A program killed half-way has nothing to say about leaks.
        if (!leakCheck)
            envText.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<char*> envp;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        pid_t pid = -1;
        std::lock_guard<std::mutex> lock(s_spawnLock);
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attr);
        return pid;
    }

    // Waits until every process of the group has ended (each hop starts the next before it
    // ends, and ended parents hand their children to this process).
    static bool WaitGroup(pid_t group) {
        if (group <= 0)
            return false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            int status = 0;
            const pid_t got = waitpid(-group, &status, WNOHANG);
            if (got < 0)
                return true;  // no child of the group is left
            if (got == 0) {
                if (std::chrono::steady_clock::now() > limit)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    bool Run(const std::vector<std::string>& args) const { return WaitGroup(Start(args)); }

    std::vector<std::string> LogLines() const { return Lines(ReadFile(dir / "log")); }
    std::string Image() const { return ReadFile(kx); }
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "Game Dir"))
            if (entry.path().filename() != "Kx")
                names.push_back(entry.path().filename().string());
        return names;
    }
};

class PatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Programs whose parent ended are reparented here, so that a whole chain of hops
        // can be waited for.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        m_root = fs::absolute("PatchTest-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        m_old = ReadFile(THV_FAKE_KX);
        ASSERT_GT(m_old.size(), 0u);
        // A newer image: the same program with bytes appended (still runs, other size).
        m_new = m_old + std::string(4093, 'N');
        fs::create_directories(m_root);
        WriteText(m_root / "new.bin", m_new);
        m_lane.dir = m_root / "lane";
        m_lane.Install(m_old);
    }
    void TearDown() override { fs::remove_all(m_root); }

    void Run(const std::vector<std::string>& args) { ASSERT_TRUE(m_lane.Run(args)) << "the hops did not end"; }
    std::vector<std::string> LogLines() { return m_lane.LogLines(); }
    std::string Image() { return m_lane.Image(); }
    std::vector<std::string> Leftovers() { return m_lane.Leftovers(); }

    fs::path m_root;
    PatchLane m_lane;
    std::string m_old, m_new;
};

TEST_F(PatchTest, NewerImageHopsThroughCopyAndRestartsWithSameArguments) {
    const std::string patch = (m_root / "new.bin").string();
    Run({"-patch", patch, "two words", "", "50%\"q\""});
    const std::string args = " <-patch> <" + patch + "> <two words> <> <50%\"q\">";
    const std::vector<std::string> expected{
        "run Kx " + std::to_string(m_old.size()) + args,
        "hop Kx.tmp",
        "run Kx " + std::to_string(m_new.size()) + args,
    };
    EXPECT_EQ(LogLines(), expected);
    EXPECT_TRUE(Image() == m_new);
    EXPECT_EQ((int)(fs::status(m_lane.kx).permissions() & fs::perms::all), 0755);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PatchTest, StartAsProgramRemovesNumberedCopiesUpToFirstGap) {
    for (const char* name : {"Kx.tmp", "Kx.000", "Kx.001", "Kx.003"})
        WriteText(m_lane.dir / "Game Dir" / name, "old copy");
    fs::create_directories(m_lane.dir / "Game Dir" / ".Kx.patch-abc123");
    WriteText(m_lane.dir / "Game Dir" / ".Kx.patch-abc123" / "Kx", "cut");
    Run({});
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"Kx.003"});
    EXPECT_TRUE(Image() == m_old);
}

TEST_F(PatchTest, CopyThatCannotTakeItsPlaceRunsAsItIs) {
    // A folder stands where the program should go: it cannot be replaced.
    const fs::path copy = m_lane.dir / "Game Dir" / "Kx.tmp";
    fs::rename(m_lane.kx, copy);
    fs::create_directories(m_lane.kx / "in the way");
    m_lane.kx = copy;
    Run({"-x"});
    EXPECT_EQ(LogLines(), std::vector<std::string>{"run Kx.tmp " + std::to_string(m_old.size()) + " <-x>"});
    EXPECT_TRUE(fs::is_directory(m_lane.dir / "Game Dir" / "Kx" / "in the way"));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"Kx.tmp"});
}

TEST_F(PatchTest, RelaunchWithoutImageStartsTargetOnce) {
    const std::string marker = (m_root / "marker").string();
    Run({"-relaunch", marker});
    const std::string line = "run Kx " + std::to_string(m_old.size()) + " <-relaunch> <" + marker + ">";
    EXPECT_EQ(LogLines(), (std::vector<std::string>{line, line}));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PatchTest, KillAtAnyMomentLeavesWholeOldOrNewImage) {
    const std::string patch = (m_root / "new.bin").string();
    // How long the whole road takes here, to spread the kills over it.
    auto begin = std::chrono::steady_clock::now();
    Run({"-patch", patch});
    const auto road = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    ASSERT_TRUE(Image() == m_new);

    // 50 kills in five folders of their own at once (each with its own patch lock).
    constexpr int LANES = 5, ROUNDS = 10;
    std::vector<std::string> failures[LANES];
    std::vector<std::thread> threads;
    for (int lane = 0; lane < LANES; ++lane) {
        threads.emplace_back([&, lane] {
            PatchLane l;
            l.dir = m_root / ("kill" + std::to_string(lane));
            l.Install(m_old);
            std::mt19937 random(20261213 + lane);
            for (int round = 0; round < ROUNDS; ++round) {
                const std::string where = "lane " + std::to_string(lane) + " round " + std::to_string(round);
                WriteText(l.kx, m_old);
                const auto delay = std::chrono::microseconds(random() % (u32)(road.count() + 1));
                const pid_t group = l.Start({"-patch", patch}, false);
                std::this_thread::sleep_for(delay);
                kill(-group, SIGKILL);
                if (!PatchLane::WaitGroup(group))
                    failures[lane].push_back(where + ": the processes did not end");
                const std::string image = l.Image();
                if (image != m_old && image != m_new)
                    failures[lane].push_back(where + ": Kx holds " + std::to_string(image.size()) + " bytes");
                // The program still starts and finishes the update from where it was cut.
                if (round == ROUNDS - 1) {
                    if (!l.Run({"-patch", patch}) || l.Image() != m_new || !l.Leftovers().empty())
                        failures[lane].push_back(where + ": the update did not finish after the kill");
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const auto& lane : failures)
        for (const std::string& failure : lane)
            ADD_FAILURE() << failure;
}

// The setup program installs itself into a prefix, starts the installed copy through the
// hops, and the installed copy uninstalls itself from its menu entry's action.
TEST_F(PatchTest, SetupInstallsItselfAndInstalledCopyUninstalls) {
    std::vector<std::pair<std::string, const char*>> saved;
    for (const char* name : {"THV_INSTALL_PREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        saved.emplace_back(name, getenv(name) ? strdup(getenv(name)) : nullptr);
    for (const char* sub : {"prefix", "data", "config"})
        fs::create_directories(m_root / sub);
    setenv("THV_INSTALL_PREFIX", (m_root / "prefix").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    auto trees = [&] { return std::vector{FolderTree(m_root / "prefix"), FolderTree(m_root / "data"), FolderTree(m_root / "config")}; };
    const auto before = trees();

    PatchLane setup;
    setup.dir = m_root / "setup";
    setup.Install(m_old);
    fs::rename(setup.kx, setup.dir / "Game Dir" / "KxSetup");
    setup.kx = setup.dir / "Game Dir" / "KxSetup";
    const fs::path folder = m_root / "prefix" / "My \"Thornvale\" 100%";
    ASSERT_TRUE(setup.Run({"-install", folder.string()}));
    const std::string args = " <-install> <" + folder.string() + ">";
    const std::string size = std::to_string(m_old.size());
    EXPECT_EQ(setup.LogLines(), (std::vector<std::string>{"run KxSetup " + size + args, "hop Kx.tmp",
                                                          "run Kx " + size + args, "installed"}));
    EXPECT_TRUE(ReadFile(folder / "Kx") == m_old);
    EXPECT_TRUE(fs::exists(m_root / "prefix" / "share" / "applications" / "Thornvale" / "Thornvale.desktop"));
    EXPECT_TRUE(fs::exists(m_root / "prefix" / "etc" / "thornvale" / "Registry.ini"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    PatchLane installed = setup;
    installed.kx = folder / "Kx";
    ASSERT_TRUE(installed.Run({"-uninstall"}));
    EXPECT_EQ(setup.LogLines().back(), "box Uninstall Successful");
    EXPECT_EQ(trees(), before);

    for (const auto& [name, value] : saved) {
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
        free((void*)value);
    }
}

}  // namespace
