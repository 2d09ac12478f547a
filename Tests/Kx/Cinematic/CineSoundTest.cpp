// A cinematic's sounds on the sound system with a recording device over the mute device and
// the archive's sound files: each sound statement plays as the sound system plays the same file
// given the statement's flags, point and volume directly (the peer), and the script tells the
// sound system that it runs.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndInternal.h"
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
            m_archive.Put(id, TestSupport::SndPcmFile(1, 3 * 44100));  // 3 s
        m_archive.WaitIdle();
        s_agents[70] = {{100, 200, 30}, 10};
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

// A statement scales a sound type until the end gives the volumes saved at the start back;
// leaving, the script stops its sounds with a fade, detaches its characters' and brings every
// type's scale back to 1 over 250 ms.
TEST_F(CineSoundTest, LeavingStopsTheSoundsAndRestoresTheTypes) {
    Frame(0);
    const i32 full = SndGetTypeAttenuation(3);
    const f32 saved = SndGetTypeVolume(3);
    Bytes b;
    b.S(13, 2, 0).U8(2).U8(50).U16(0);  // category 2 is sound type 3
    b.S(19, 2, 0).U32(7).U32(901).U8(100);
    b.S(14, 2, 0).U32(902).U8(100);
    auto s = std::make_unique<CCineScript>(b.Size(), b.Data().data());
    s->DefineCharacterToken(7, 70, u"");
    s->Begin();
    s->PlayTrack(2);
    s->Advance(0.001f);
    ASSERT_TRUE(Played(2));
    Frame(100);  // the faders step at their own interval
    EXPECT_EQ(SndGetTypeAttenuation(3), full - 602);  // 2000 x log10(0.5), truncated
    // Volumes changed while it runs go back to those of its start.
    SndSetTypeVolume(3, saved / 2);
    s->End();
    EXPECT_FLOAT_EQ(SndGetTypeVolume(3), saved);
    Frame(100);
    EXPECT_EQ(SndGetTypeAttenuation(3), full);

    SndFadeType(3, 0.5f, 0);
    Frame(100);
    s_calls.clear();
    const u32 live = SndSoundLiveCount();
    EXPECT_EQ(live, 2u);
    s.reset();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"detach 70", "value 70 1 0"}));
    Frame(125);
    EXPECT_GT(SndGetTypeAttenuation(3), full - 602);
    EXPECT_LT(SndGetTypeAttenuation(3), full);
    Frame(150);
    EXPECT_EQ(SndGetTypeAttenuation(3), full);
    // The files play for 3 s; the stop's fade ends them well before.
    Frames(4, 100);
    EXPECT_EQ(SndSoundLiveCount(), 0u);
}

}  // namespace

}  // namespace CineSoundTests
