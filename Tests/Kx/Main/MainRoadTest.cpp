// The whole start-up road of the built program, headless, against thv-sandbox on loopback:
// the start hook, the instance, the archive, the update splash with the program current and
// manifest 0 into a cold archive, the create handler's fifteen steps; then SIGTERM and the
// quit order, and exit 0. A second run on the warm archive downloads nothing. The runs ask for
// the hardware self-test on every frame, which must pass on sound hardware.
//
// THV_ROAD_WARM_RUNS (default 1) sets how many warm runs follow the cold one; every run logs
// its start-up time by stage, and the median of the warm runs is printed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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
#include "Base/Rtl/File.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlFile.h"
#include "Kx/Const/ConstManifest.h"
#include "Tests/Kx/Main/MainProgram.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbExeId.h"
#include "Tools/Sandbox/SbProcess.h"

extern char** environ;

namespace {

// The deployment's host table: the authentication server's and the twelve file servers' names,
// bare and qualified, all on the sandbox's loopback address.
std::string LoopbackHosts() {
    std::string hosts;
    auto add = [&](const std::string& name) {
        hosts += (hosts.empty() ? "" : " ") + name + "=127.0.0.1 " + name + ".thornvale.example=127.0.0.1";
    };
    add("Auth1");
    for (int n = 1; n <= 12; ++n)
        add("File" + std::to_string(n));
    return hosts;
}

namespace fs = std::filesystem;
using MainTest::CProgram;
using MainTest::ExpectInOrder;
using MainTest::LINE_WAIT_MS;

constexpr u32 FIRST_FILE = 0x200000;  // the content builder's first file number

u32 StartupMs(const std::string& output) {
    const size_t at = output.find("Start-up time: ");
    return at == std::string::npos ? 0 : (u32)strtoul(output.c_str() + at + 15, nullptr, 10);
}

class MainRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::string(THV_MAIN_TEST_DIR) + "/Road." + std::to_string(getpid());
        fs::remove_all(m_root);
        for (const char* d :
             {"home", "config/thornvale", "data", "state", "runtime", "prefix/etc/thornvale", "game"})
            fs::create_directories(m_root + "/" + d);
        chmod((m_root + "/runtime").c_str(), 0700);

        ASSERT_TRUE(m_sandbox.Start(
            THV_SANDBOX_PROGRAM,
            {"--files", "manifest0", "--file-bytes", "16,96", "--file-older-every", "0", "--file-ports",
             "0,0", "--port", "0", "--portal-port", "0", "--mail-port", "0"}));
        u32 ports[2] = {}, transport = 0, portal = 0;
        for (int lines = 0; lines < 4; ++lines) {
            const std::string line = m_sandbox.ReadLine(LINE_WAIT_MS);
            sscanf(line.c_str(), "files %u %u", &ports[0], &ports[1]);
            sscanf(line.c_str(), "transport 127.0.0.1:%u", &transport);
            sscanf(line.c_str(), "portal 127.0.0.1:%u", &portal);
        }
        ASSERT_TRUE(ports[0] && ports[1] && transport && portal);
        // The authentication server is the sandbox's: the client connects and is greeted while
        // the road runs, and the quit stops it whatever state its connection is in.
        m_authPort = transport;
        TestSupport::WriteFile(m_root + "/prefix/etc/thornvale/Deploy.txt",
                               "version = 1\nfile.port0 = " + std::to_string(ports[0]) + "\nfile.port1 = " +
                                   std::to_string(ports[1]) + "\nnet.hosts = " + LoopbackHosts() +
                                   "\nportal.address = 127.0.0.1:" + std::to_string(portal) + "\n");

        // The program as the sandbox serves it: its marker names the served program file.
        const std::string image = TestSupport::ReadFile(THV_PROGRAM);
        ASSERT_FALSE(image.empty());
        TArray<u8> bytes;
        bytes.Add((const u8*)image.data(), (u32)image.size());
        ASSERT_TRUE(CbSetExeFileId(&bytes, FIRST_FILE + FILES));
        m_program = m_root + "/game/Kx";
        TestSupport::WriteFile(m_program, std::string((const char*)bytes.Ptr(), bytes.Count()));
        chmod(m_program.c_str(), 0755);
        // Installed there, so that it runs as the installed copy.
        TestSupport::WriteFile(m_root + "/config/thornvale/Registry.ini",
                               "[Software\\Halverd\\Thornvale]\nPath=sz:" + m_program + "\n");
    }

    void TearDown() override {
        EXPECT_EQ(0, m_sandbox.Finish());
        if (!HasFailure())
            fs::remove_all(m_root);
    }

    std::vector<std::string> Environment() const {
        std::vector<std::string> env = {
            "HOME=" + m_root + "/home",
            "XDG_CONFIG_HOME=" + m_root + "/config",
            "XDG_DATA_HOME=" + m_root + "/data",
            "XDG_STATE_HOME=" + m_root + "/state",
            "XDG_CACHE_HOME=" + m_root + "/home/.cache",
            "XDG_RUNTIME_DIR=" + m_root + "/runtime",
            "THV_INSTALL_PREFIX=" + m_root + "/prefix",
            "SDL_VIDEODRIVER=offscreen",
            "ALSOFT_DRIVERS=null",
            THV_MAIN_LSAN_OPTIONS,
        };
        for (char** e = environ; *e; ++e)
            if (!strncmp(*e, "PATH=", 5) || !strncmp(*e, "ASAN_OPTIONS=", 13) ||
                !strncmp(*e, "UBSAN_OPTIONS=", 14) || !strncmp(*e, "THV_SOURCE_DIR=", 15))
                env.emplace_back(*e);
        return env;
    }

    // One run to the end of the create handler and the first frame after it, then SIGTERM: its
    // output, checked.
    std::string Run() {
        const auto start = std::chrono::steady_clock::now();
        CProgram program;
        EXPECT_TRUE(program.Start(m_program,
                                  {"-authsrv", "127.0.0.1:" + std::to_string(m_authPort), "-stress", "2"},
                                  Environment()));
        const bool created =
            program.WaitFor("Update: manifest 0, ") && program.WaitFor("Start-up time: ", MainTest::DOWNLOAD_WAIT_MS) &&
            program.WaitFor("User interface: first frame presented");
        program.Signal(SIGTERM);
        const int code = program.Finish();
        EXPECT_TRUE(created) << program.Output();
        EXPECT_EQ(0, code) << program.Output();
        EXPECT_FALSE(TestSupport::HasSanitizerReport(program.Output())) << program.Output();
        // The road content serves the effects file the interface's start loads.
        EXPECT_EQ(program.Output().find("ModelEffectsInitialize() failed"), std::string::npos) << program.Output();
        printf("run: %lld ms\n", (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
        return program.Output();
    }

    u32 Completed() {
        const std::string line = m_sandbox.Ask("stats", "stats ");
        u32 v[7] = {};
        sscanf(line.c_str(),
               "stats requested %u again %u started %u deltas %u completed %u twice %u cancels %u", &v[0],
               &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
        return v[4];
    }

    // The packed models among the first files of the start-up manifest, each checked against
    // its own expansion here: the download expanded them into streams 2 and 11 as they arrived.
    // The number of models of each container type (2, 5) found expanded.
    std::pair<u32, u32> ExpandedModels() {
        const std::string path = m_root + "/game/Kx.dat";
        u32 result = 0;
        HArchive game =
            ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ, &result);
        EXPECT_NE(game, nullptr) << path << " " << result;
        if (!game)
            return {};
        auto read = [game](u32 fileId, u32 stream) {
            HFile f = FileOpenFromArchive(game, fileId, stream, FILE_OPEN_READ);
            if (!f)
                return std::string("<missing>");
            u32 bytes = 0;
            const void* p = FileLock(f, &bytes);
            std::string s = p ? std::string((const char*)p, bytes) : "";
            if (p)
                FileUnlock(f, p);
            HandleClose(f);
            return s;
        };
        std::pair<u32, u32> found;
        // The generated content after manifest 0's named start files.
        const u32 first = FIRST_FILE + (u32)CONST_MANIFEST0_HEAD.size();
        for (u32 fileId = first; fileId < first + 28; ++fileId) {
            const std::string packed = read(fileId, 0);
            const u32 type = RiffGetType((u32)packed.size(), packed.data());
            if (packed == "<missing>" || (type != RIFF_TYPE_MODEL && type != RIFF_TYPE_MODEL_UI))
                continue;
            TestSupport::TestArchive own;
            EXPECT_TRUE(MdlBloat(fileId, (u32)packed.size(), packed.data(), nullptr));
            const std::string expanded = read(fileId, 2), expected = own.Get(fileId, 2);
            EXPECT_EQ(expected, expanded) << std::hex << fileId;
            EXPECT_EQ(own.Get(fileId, 11), read(fileId, 11)) << std::hex << fileId;
            if (expanded == expected && expanded != "<missing>")
                ++(type == RIFF_TYPE_MODEL ? found.first : found.second);
        }
        HandleClose(game);
        return found;
    }

    static constexpr u32 FILES = CONST_MANIFEST0_COUNT;
    std::string m_root;
    std::string m_program;
    u32 m_authPort = 0;
    CSbProcess m_sandbox;
};

const std::vector<std::string> QUIT_ORDER = {
    "Quit: SIGTERM received", "Quit: PrefFlush",      "Quit: UiStop",               "Quit: AgentClearAll",
    "Quit: GcShutdown",       "Quit: CpsShutdown",    "Quit: ModelShutdown",        "Sound: output closed",
    "Quit: SndShutdown",      "Shutdown: DnShutdown", "Shutdown: log queue closed",
};

std::vector<std::string> CreateSteps(u32 first, u32 last) {
    std::vector<std::string> steps;
    for (u32 s = first; s <= last; ++s)
        steps.push_back("Create step " + std::to_string(s) + ":");
    return steps;
}

// The lines of the start that the main thread writes, in order. It creates the event context
// last: from then on the create handler runs on the event thread beside it, so its "event
// context created" may come before or after any of the handler's first steps.
const std::vector<std::string> MAIN_THREAD_START = {"Start: start hook",
                                                    "Deployment: 26 host names answered from the settings",
                                                    "Start: install decision: the installed copy",
                                                    "Start: instance acquired",
                                                    "Kx.dat\" open",
                                                    "Start: archive open",
                                                    "Start: preferences loaded",
                                                    "Start: event context created"};

// Checks the main thread's start in order, then everything after the event context's creation:
// the create handler's steps, the update and the interface's start on the event thread, and
// the quit order that the quit request sets off.
void ExpectStartInOrder(const std::string& output, const std::vector<std::string>& afterContext) {
    ExpectInOrder(output, MAIN_THREAD_START);
    // The last line the main thread writes before the event thread exists.
    std::vector<std::string> markers = {"Start: preferences loaded"};
    markers.insert(markers.end(), afterContext.begin(), afterContext.end());
    ExpectInOrder(output, markers);
}

TEST_F(MainRoadTest, ColdThenWarmArchiveThroughTheCreateHandlerAndTheQuitOrder) {
    const std::string cold = Run();
    std::vector<std::string> markers;
    for (const std::string& s : CreateSteps(1, 6))
        markers.push_back(s);
    for (const char* m : {"Update: program file", ": current", "Update: manifest 0, 4704 files",
                          "Update: manifest 0 complete", "Update: done, the program goes on"})
        markers.push_back(m);
    for (const std::string& s : CreateSteps(7, 9))
        markers.push_back(s);
    // The interface's start makes the graphics device on the Direct3D 9 interface, and puts
    // the hardware self-test on every frame (option "stress").
    markers.push_back("User interface: graphics device on interface 1");
    markers.push_back("Hardware self-test: 2 ms of every frame");
    for (const std::string& s : CreateSteps(10, 11))
        markers.push_back(s);
    // The sound output opens on OpenAL's null device (the tests' environment) at step 12.
    markers.push_back("Sound: output \"");
    markers.push_back("Create step 12:");
    // The root frame, on the real device, before the create handler's step 13.
    markers.push_back("User interface: root frame ");
    for (const std::string& s : CreateSteps(13, 15))
        markers.push_back(s);
    markers.push_back("Start-up time: ");
    markers.insert(markers.end(), QUIT_ORDER.begin(), QUIT_ORDER.end());
    ExpectStartInOrder(cold, markers);
    EXPECT_NE(cold.find("User interface: first frame presented (status 0)"), std::string::npos) << cold;
    // The shell's cursors and marker come with manifest 0's head: none is missing or refused.
    EXPECT_EQ(cold.find("Frame: the cursor file"), std::string::npos) << cold;
    // The opened output names its device and vendor, with its hardware voices of both kinds (none
    // on a software mixer) and the EAX level.
    const size_t device = cold.find("Sound: output \"");
    ASSERT_NE(device, std::string::npos) << cold;
    u32 voices2d = ~0u, voices3d = ~0u, eax = ~0u;
    EXPECT_EQ(std::sscanf(cold.c_str() + device,
                          "Sound: output \"%*[^\"\n]\" of %*[^,\n], %u 2-D and %u 3-D voices, EAX level %u",
                          &voices2d, &voices3d, &eax),
              3)
        << cold.substr(device, 120);
    EXPECT_LE(voices2d, 256u);
    EXPECT_LE(voices3d, 256u);
    EXPECT_LE(eax, 5u);
    const u32 downloaded = Completed();
    // The whole manifest and the dependency table arrived.
    EXPECT_GE(downloaded, FILES);
    const auto [props, uiModels] = ExpandedModels();
    EXPECT_GE(props, 1u);
    EXPECT_GE(uiModels, 1u);

    // Warm: the same road, and nothing more from the servers.
    const char* runsText = getenv("THV_ROAD_WARM_RUNS");
    const u32 runs = runsText ? (u32)std::max(1, atoi(runsText)) : 1;
    std::vector<u32> times;
    for (u32 r = 0; r < runs; ++r) {
        const std::string warm = Run();
        ExpectStartInOrder(warm, markers);
        times.push_back(StartupMs(warm));
        const size_t at = warm.find("Start-up time: ");
        if (at != std::string::npos)
            printf("%s\n", warm.substr(at, warm.find('\n', at) - at).c_str());
    }
    EXPECT_EQ(downloaded, Completed());
    std::sort(times.begin(), times.end());
    printf("warm start-up to the end of the create handler: median %u ms of %u runs\n",
           times[times.size() / 2], runs);
}

}  // namespace

namespace {

using MainTest::CProgram;
using MainTest::ExpectInOrder;

// The option "exit" ends the program right after the options: no install decision, no
// download layer, only the log queue closed; exit code 0.
TEST(MainExitOptionTest, EndsRightAfterTheOptions) {
    const std::string root = std::string(THV_MAIN_TEST_DIR) + "/Exit." + std::to_string(getpid());
    fs::remove_all(root);
    fs::create_directories(root + "/runtime");
    chmod((root + "/runtime").c_str(), 0700);
    CProgram program;
    ASSERT_TRUE(program.Start(
        THV_PROGRAM, {"-exit"},
        {"HOME=" + root, "XDG_CONFIG_HOME=" + root + "/config", "XDG_DATA_HOME=" + root + "/data",
         "XDG_STATE_HOME=" + root + "/state", "XDG_RUNTIME_DIR=" + root + "/runtime",
         "THV_INSTALL_PREFIX=" + root + "/prefix", "SDL_VIDEODRIVER=offscreen",
         THV_MAIN_LSAN_OPTIONS}));
    EXPECT_EQ(program.Finish(), 0) << program.Output();
    ExpectInOrder(program.Output(), {"Start: start hook", "Start: option exit; the program ends",
                                     "Shutdown: log queue closed"});
    for (const char* absent : {"install decision", "instance", "Download layer", "DnShutdown", "Create step"})
        EXPECT_EQ(program.Output().find(absent), std::string::npos) << absent << "\n" << program.Output();
    EXPECT_FALSE(TestSupport::HasSanitizerReport(program.Output())) << program.Output();
    if (!HasFailure())
        fs::remove_all(root);
}

}  // namespace
