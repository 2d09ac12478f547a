// A cinematic's sounds on the sound system with a recording device over the mute device and
// the archive's sound files: each sound statement plays as the sound system plays the same file
// given the statement's flags, point and volume directly (the peer), and the script tells the
// sound system that it runs.
#include <atomic>
#include <chrono>
#include <thread>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Cinematic/CineScript.h"
#include "Tests/Engine/Sound/SndScriptFixture.h"
#include "Tests/Kx/Chat/ChatTestEnv.h"
#include "Tests/Kx/Cinematic/CineTestEnv.h"
#include "Tests/Support/TestArchive.h"

namespace CineSoundTests {

namespace {

using namespace CineTest;

class CineSoundTest : public TestSupport::SndScriptFixture {
protected:
    void SetUp() override {
        SndScriptFixture::SetUp();
        for (u32 id = 900; id < 912; ++id)
            m_archive.Put(id, TestSupport::SndPcmFile(1, 44100));
        m_archive.WaitIdle();
        s_agents[70] = {{100, 200, 30}, 10};
    }
    // Frames until the device has played `count` sounds in all.
    bool Played(u32 count) {
        for (int i = 0; i < 3000 && m_device.Count("PlaySound") < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(1);
        }
        return m_device.Count("PlaySound") == count;
    }
    std::string LastPlay() {
        const std::vector<std::string> plays = m_device.CallsOf("PlaySound");
        return plays.empty() ? "" : plays.back();
    }

    // The default archive is set outside the test's property context, made after it.
    TestSupport::TestArchive m_archive;
    ChatTest::ClockScope m_clock;
    Recording m_recording;
};

TEST_F(CineSoundTest, EachSoundStatementAsTheSoundSystemPlaysIt) {
    const struct {
        u8 kind;
        bool character, position;
        u32 flags;
        const f32* at;
    } cases[] = {
        {14, false, false, 0x2001, nullptr}, {15, true, false, 0x2001, s_agents[70].position},
        {16, false, false, 0x2003, nullptr}, {17, false, true, 0x2001, nullptr},
        {18, false, false, 0x2004, nullptr}, {19, true, false, 0x12004, s_agents[70].position},
    };
    const f32 token[3] = {-40, 50, 60};
    u32 sound = 900, plays = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.kind);
        // The peer: a file played directly with the flags, point and volume the statement stands
        // for. Each play takes a file not played before: a file in the cache plays at once, before
        // its volume is set.
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(sound++, path);
        const f32* at = c.position ? token : c.at;
        const HSound peer = at ? SndPlay3d(path, c.flags, at, 0.0f) : SndPlay(path, c.flags);
        SndSetVolume(peer, 0.5f);
        ASSERT_TRUE(Played(++plays));
        const std::string want = LastPlay();
        SndStop(peer, 0);
        HandleClose(peer);

        Bytes b;
        b.S(8, 0, 0).U8(3).U32((u32)-40).U32(50).U32(60);
        b.S(c.kind, 2, 0);
        if (c.character)
            b.U32(7);
        else if (c.position)
            b.U32(3);
        b.U32(sound);
        b.U8(50);
        CCineScript s(b.Size(), b.Data().data());
        s.DefineCharacterToken(7, 70, u"");
        s.Begin();
        s.PlayTrack(2);
        s.Advance(0.001f);
        ASSERT_TRUE(Played(++plays));
        EXPECT_EQ(LastPlay(), want);
        ++sound;
    }
    EXPECT_EQ(m_device.Count("PlaySound"), 12u);
}

}  // namespace

}  // namespace CineSoundTests
