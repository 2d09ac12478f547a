// The generated-music adapter on the library's double: where the library is looked for and
// what keeps it from loading, its entry points and initialisation, pieces by handle, data
// pulled in full calls, formats and volumes checked, and the library kept across loads.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/OsReg.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/Artistry/Artistry.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndScript.h"
#include "Tests/Engine/Sound/Artistry/ArtistryFixture.h"
#include "Tests/Support/WideText.h"
#include "Tools/ContentBuilder/CbSndScript.h"
#include "Tests/Support/LogLines.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/GenMusicDouble/GenMusicDoubleWire.h"

namespace ArtistryTests {

namespace {

namespace fs = std::filesystem;
using TestSupport::FolderOf;

using TestSupport::Wide;

class ArtistryTest : public TestSupport::ArtistryFixture {
protected:
    // Starts a piece with parameters (a, b, c) on the loaded library.
    static u32 Start(i32 a, i32 b, i32 c) {
        const i32 request[6] = {1, 7, 9, a, b, c};
        return GenMusicStart(request);
    }
};

}  // namespace

TEST_F(ArtistryTest, StatesOfTheLibrarysPlaceAndItsLoading) {
    // No value: state 0, no piece.
    EXPECT_FALSE(GenMusicLoad());
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_NONE);
    EXPECT_EQ(Start(440, 0, 0), 0u);

    // A folder without the library: state 1.
    TestSupport::TempDir empty;
    Register(OsRegMachineRoot(), empty.Path());
    GenMusicRelease();
    EXPECT_FALSE(GenMusicLoad());
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_FAILED);

    // Initialize answering 0: Destroy is called, the library freed, state 1.
    Register(OsRegMachineRoot(), FolderOf(THV_GENMUSIC_DOUBLE_NO_INIT));
    GenMusicRelease();
    EXPECT_FALSE(GenMusicLoad());
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_FAILED);
    EXPECT_EQ(dlopen(THV_GENMUSIC_DOUBLE_NO_INIT, RTLD_NOW | RTLD_NOLOAD), nullptr);

    // An entry point missing: state 1, never initialised.
    Register(OsRegMachineRoot(), FolderOf(THV_GENMUSIC_DOUBLE_NO_VOLUME));
    GenMusicRelease();
    {
        TestSupport::LogLines log;
        EXPECT_FALSE(GenMusicLoad());
        EXPECT_TRUE(log.Contains("ArtistryGetVolume"));
    }
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_FAILED);

    // The whole library: ready, and kept: a second load neither loads nor initialises again.
    Register(OsRegMachineRoot(), FolderOf(THV_GENMUSIC_DOUBLE));
    GenMusicRelease();
    EXPECT_TRUE(GenMusicLoad());
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_READY);
    EXPECT_TRUE(GenMusicLoad());
    EXPECT_EQ(Record(THV_GENMUSIC_DOUBLE).initializes, 1u);
    GenMusicRelease();
    EXPECT_EQ(dlopen(THV_GENMUSIC_DOUBLE, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(ArtistryTest, TheLibraryLoadsOnlyFromASafePlaceInTheMachinesSettings) {
    TestSupport::TempDir dir;
    const auto place = [&](const std::string& name, fs::perms folder, fs::perms file) {
        const fs::path at = fs::path(dir.Path()) / name;
        fs::create_directories(at);
        const fs::path lib = at / "ds_Thornvale.so";
        fs::copy_file(THV_GENMUSIC_DOUBLE, lib, fs::copy_options::overwrite_existing);
        fs::permissions(lib, file);
        fs::permissions(at, folder);
        return at.string();
    };
    const fs::perms owner = fs::perms::owner_all;
    const fs::perms shared = owner | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec;
    struct Row {
        const char* what;
        std::string folder;
        bool machine;  // registered in the machine's settings (else the user's)
        u32 state;
        const char* logged;
    } rows[] = {
        {"owner's folder", place("ok", owner, owner), true, SND_GENMUSIC_READY, nullptr},
        {"readable by all", place("shared", shared, shared), true, SND_GENMUSIC_READY, nullptr},
        {"folder writable by the group", place("groupdir", owner | fs::perms::group_write, owner), true,
         SND_GENMUSIC_FAILED, "its folder is writable by others"},
        {"library writable by others", place("otherfile", owner, owner | fs::perms::others_write), true,
         SND_GENMUSIC_FAILED, "it is writable by others"},
        {"a relative folder", "relative/folder", true, SND_GENMUSIC_FAILED, "not an absolute path"},
        {"the user's settings alone", place("user", owner, owner), false, SND_GENMUSIC_NONE,
         "only the machine's is read"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GenMusicRelease();
        for (HOsRegKey root : {OsRegMachineRoot(), OsRegUserRoot()})
            OsRegDeleteKey(root, GENMUSIC_KEY);
        Register(r.machine ? OsRegMachineRoot() : OsRegUserRoot(), r.folder);
        TestSupport::LogLines log;
        EXPECT_EQ(GenMusicLoad(), r.state == SND_GENMUSIC_READY);
        EXPECT_EQ(GenMusicGetState(), r.state);
        if (r.logged) {
            EXPECT_TRUE(log.Contains(r.logged));
        }
        GenMusicRelease();
    }
    for (const char* name : {"groupdir", "otherfile"})
        fs::permissions(fs::path(dir.Path()) / name, owner);
}

TEST_F(ArtistryTest, PiecesByHandleDataInFullCallsAndCheckedAnswers) {
    Register(OsRegMachineRoot(), FolderOf(THV_GENMUSIC_DOUBLE_SMALL));
    ASSERT_TRUE(GenMusicLoad());
    const char* lib = THV_GENMUSIC_DOUBLE_SMALL;

    // 4,096 bytes from a library that writes 1,000 a call: five calls fill them.
    u32 piece = Start(440, -300, 0);
    ASSERT_NE(piece, 0u);
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_PLAYING);
    EXPECT_EQ(Record(lib).lastStart[1], 7);
    u8 buffer[4096];
    u32 calls = Record(lib).dataCalls;
    EXPECT_EQ(GenMusicGetData(piece, buffer, sizeof(buffer)), 4096u);
    EXPECT_EQ(Record(lib).dataCalls - calls, 5u);

    // 1,000, 1,000 and then nothing: 2,000.
    piece = Start(440, -300, 2000);
    EXPECT_EQ(GenMusicGetData(piece, buffer, sizeof(buffer)), 2000u);

    // A stale handle answers nothing, and its stop leaves the new piece playing.
    const u32 old = piece;
    piece = Start(440, -300, 0);
    EXPECT_NE(piece, old);
    const u32 stops = Record(lib).stops;
    GenMusicStop(old);
    EXPECT_EQ(Record(lib).stops, stops);
    EXPECT_EQ(GenMusicGetData(old, buffer, 100), 0u);
    EXPECT_EQ(GenMusicGetVolume(old), 0);
    WAVEFORMATEX wfx{};
    EXPECT_FALSE(GenMusicGetFormat(old, &wfx));
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_PLAYING);
    EXPECT_EQ(GenMusicGetData(piece, buffer, 100), 100u);
    ASSERT_TRUE(GenMusicGetFormat(piece, &wfx));
    EXPECT_EQ(wfx.nSamplesPerSec, GENMUSIC_DOUBLE_RATE);
    EXPECT_EQ(wfx.wBitsPerSample, 16u);
    EXPECT_EQ(GenMusicGetVolume(piece), -300);
    GenMusicStop(piece);
    EXPECT_EQ(Record(lib).stops, stops + 1);
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_READY);
    EXPECT_EQ(GenMusicGetData(piece, buffer, 100), 0u);

    // Volumes are held to -10,000..0; a format the sound system cannot play and an answer
    // above what was asked are refused.
    EXPECT_EQ(GenMusicGetVolume(Start(440, 500, 0)), 0);
    EXPECT_EQ(GenMusicGetVolume(Start(440, -20000, 0)), -10000);
    {
        TestSupport::LogLines log;
        EXPECT_FALSE(GenMusicGetFormat(Start(440, 0, GENMUSIC_DOUBLE_BAD_FORMAT), &wfx));
        EXPECT_TRUE(log.Contains("24 bits"));
    }
    EXPECT_EQ(GenMusicGetData(Start(440, 0, GENMUSIC_DOUBLE_OVERSIZE), buffer, 100), 0u);
}

// The decode thread pulls data while the main thread stops and starts pieces (TSan).
TEST_F(ArtistryTest, StopsAndStartsBesideAThreadPullingData) {
    Register(OsRegMachineRoot(), FolderOf(THV_GENMUSIC_DOUBLE));
    std::atomic<bool> loaded{false}, tried{false}, done{false};
    std::atomic<u32> piece{0};
    std::thread puller([&] {
        loaded = GenMusicLoad();
        tried = true;
        u8 buffer[512];
        while (!done.load()) {
            WAVEFORMATEX wfx;
            const u32 p = piece.load();
            GenMusicGetFormat(p, &wfx);
            GenMusicGetData(p, buffer, sizeof(buffer));
        }
    });
    while (!tried.load())
        std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
        const u32 p = Start(220 + i % 100, 0, 0);
        piece = p;
        GenMusicGetVolume(p);
        GenMusicStop(p);
    }
    done = true;
    puller.join();
    EXPECT_TRUE(loaded.load());
    EXPECT_EQ(GenMusicGetState(), SND_GENMUSIC_READY);
}

// A script's music request reaches the library through the sound system, whose decode thread
// loads the library and pulls the piece into a streamed sound on the mute device.
TEST_F(ArtistryTest, AScriptsMusicReachesTheLibraryAsItsStartValues) {
    Register(OsRegMachineRoot(), FolderOf(THV_GENMUSIC_DOUBLE));
    SndGenMusicSetProcs(&TestSupport::GENMUSIC_PROCS);
    SndSetDeviceKind(SND_KIND_MUTE);
    SndInit(1);
    // Bounds far above what a loaded machine needs: the loops end when the condition holds.
    for (int i = 0; i < 60000 && SndGetMusicLibraryState() != SND_GENMUSIC_READY; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(SndGetMusicLibraryState(), SND_GENMUSIC_READY);

    SndSetValue(SND_KEY_MUSIC_A, 11);
    SndSetMusicKeyC(13);
    CbSndScript s;
    s.Call(SND_OP_PLAY_MUSIC, {s.Name(u"theme.mp3"), 330, -600, 0}).Op(SND_OP_WAIT_CHILDREN);
    TestSupport::TempDir dir;
    const std::string path = dir.File("music.snd");
    TestSupport::WriteFile(path, s.File());
    HSound h = SndPlay(Wide(path).c_str(), 0);
    for (int i = 0; i < 60000 && Record(THV_GENMUSIC_DOUBLE).dataCalls == 0; ++i) {
        SndUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const GenMusicDoubleRecord r = Record(THV_GENMUSIC_DOUBLE);
    EXPECT_EQ(r.starts, 1u);
    EXPECT_GT(r.dataCalls, 0u);
    EXPECT_EQ(std::vector<i32>(r.lastStart, r.lastStart + 6), (std::vector<i32>{1, 11, 13, 330, -600, 0}));
    EXPECT_EQ(SndGetMusicLibraryState(), SND_GENMUSIC_PLAYING);

    HandleClose(h);
    SndStopAll(0);
    SndShutdown();
    EXPECT_GE(Record(THV_GENMUSIC_DOUBLE).stops, 1u);
    SndSetDeviceKind(SND_KIND_AUTO);
    SndGenMusicSetProcs(nullptr);
}

}  // namespace ArtistryTests
