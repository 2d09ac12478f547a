// The road's sound content played from the archive as a map's sounds play it: the builder's
// maps name the area script and the music script as their default ambience and area sound; the
// area script loops its ambience quietly and brings the stone hall of the environments file to
// the device, and the music script starts its music stream (no generated-music library here).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndMusic.h"
#include "Engine/Sound/SndReverb.h"
#include "Engine/Sound/SndSound.h"
#include "Tests/Engine/Sound/SndScriptFixture.h"
#include "Tests/Support/SndOutputProbe.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbSound.h"

namespace SndRoadContentTests {

namespace {

using TestSupport::TestArchive;

class SndRoadContentTest : public TestSupport::SndScriptFixture {
protected:
    void SetUp() override {
        SndScriptFixture::SetUp();
        SndCacheSetDecodeProcs(&TestSupport::SND_DECODE_PROCS);  // the streams are MP3
        SndSetHardwareVoices(1);  // EAX needs hardware voices
        SndSetEax(1);
    }
};

TEST_F(SndRoadContentTest, TheMapsDefaultSoundsAreTheRoadsScriptsAndPlay) {
    const CbMap map = CbMapBuild({.seed = 3, .fileId = 40});
    EXPECT_EQ(map.soundNames[map.defaultAmbient], TestArchive::Path(CB_SOUND_AREA_SCRIPT_FILE));
    EXPECT_EQ(map.soundNames[map.defaultArea], TestArchive::Path(CB_SOUND_MUSIC_SCRIPT_FILE));

    TestArchive archive;
    ASSERT_TRUE(archive.Ok());
    for (const auto& [id, data] : CbSoundRoadFiles())
        archive.Put(id, data);
    archive.Put(CB_SOUND_ENVIRONMENT_FILE, CbSoundEnvironmentFile());
    ASSERT_TRUE(SndLoadReverbProfile(TestArchive::Path(CB_SOUND_ENVIRONMENT_FILE).c_str()));
    SndReverbRecord hall = *SndReverbEnvironment(1);
    SndReverbClamp(&hall);

    // The ambience layer plays with flags 0, the area layer with flags 3.
    const std::u16string areaScript = TestArchive::Path(CB_SOUND_AREA_SCRIPT_FILE);
    const std::u16string musicScript = TestArchive::Path(CB_SOUND_MUSIC_SCRIPT_FILE);
    HSound ambience = SndPlay(areaScript.c_str(), 0);
    HSound area = SndPlay(musicScript.c_str(), 3);
    // The ambience loops, at 30% (a volume offset), beside the streamed music.
    const auto ambienceLoops = [&] {
        for (const std::string& call : m_device.CallsOf("PlaySound flags=")) {
            const u32 flags = (u32)std::stoul(call.substr(16), nullptr, 16);
            if ((flags & SND_FLAG_LOOPING) && (flags & SND_FLAG_VOLUME) && !(flags & SND_FLAG_STREAMING))
                return true;
        }
        return false;
    };
    const auto ready = [&] {
        const std::vector<SndReverbRecord> sent = m_device.Reverbs();
        return !sent.empty() && !memcmp(&sent.back(), &hall, sizeof(hall)) && ambienceLoops() &&
               SndMusicCurrentState() == SND_MUSIC_PLAYING;
    };
    for (int i = 0; i < 20000 && !ready(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Frame(10);
    }
    EXPECT_TRUE(ambienceLoops());
    EXPECT_EQ(SndMusicCurrentState(), SND_MUSIC_PLAYING);
    ASSERT_FALSE(m_device.Reverbs().empty());
    EXPECT_EQ(memcmp(&m_device.Reverbs().back(), &hall, sizeof(hall)), 0) << "the stone hall";
    EXPECT_TRUE(SndIsPlaying(ambience));
    EXPECT_TRUE(SndIsPlaying(area));
    HandleClose(ambience);
    HandleClose(area);
    SndStopAll(0);
    for (int i = 0; i < 20000 && SndMusicCount(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Frame(10);
    }
}

}  // namespace

}  // namespace SndRoadContentTests
