// The sound system on a recording device over the mute device, with the raw-PCM stand-in for
// the decode thread and a test clock: scripts assembled by the content builder are written to
// a folder beside the PCM files they play, and played from there.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndDev.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndMusic.h"
#include "Tests/Support/SndDevRecorder.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"
#include "Tools/ContentBuilder/CbSndScript.h"

namespace TestSupport {

inline std::atomic<u32>& SndTestClock() {
    static std::atomic<u32> now{7000000};
    return now;
}

using TestSupport::Wide;

class SndScriptFixture : public testing::Test {
protected:
    void SetUp() override {
        ExeTimeSetTestSource([] { return SndTestClock().load(); });
        SndSetOutputDevices(&m_device, &m_device);
        SndCacheSetDecodeProcs(SndPcmDecodeProcs());
        SndSetDeviceKind(SND_KIND_DSOUND);
        Categories("[default]\r\nMinSounds=64\r\nMaxSounds=64\r\n");
        SndInit(1);
        Frame(0);
    }
    void TearDown() override {
        SndShutdown();
        SndCategoryDestroyAll();
        SndLoadMixerProfile(u"");
        SndCategoryUpdateLimits(1.0f);
        SndCacheSetDecodeProcs(nullptr);
        SndSetOutputDevices(nullptr, nullptr);
        SndSetDeviceKind(SND_KIND_AUTO);
        SndResetOptions();
        ExeTimeSetTestSource(nullptr);
        EXPECT_EQ(SndSoundLiveCount(), 0u);
        EXPECT_EQ(SndCacheEntryCount(), 0u);
        EXPECT_EQ(SndMusicCount(), 0u);
        EXPECT_EQ(SndDevMuteSoundCount(), 0u);
    }
    static void Categories(const std::string& text) {
        std::u16string data = u"\xFEFF" + Wide(text);
        SndLoadMixerProfileData(data.data(), (u32)(data.size() * 2));
    }
    // One frame after ms, with the listener set so that the device hears it every frame.
    void Frame(u32 ms) {
        SndTestClock() += ms;
        const f32* p = SndGetListenerPosition();
        const f32 at[3] = {p[0], p[1], p[2]};
        const f32 forward[3] = {0, 1, 0};
        SndSetListener(at, forward);
        SndUpdate();
    }
    void Frames(u32 count, u32 ms) {
        for (u32 i = 0; i < count; ++i)
            Frame(ms);
    }
    // Frames until the device has played `count` sounds in all (files are read by the file
    // threads); whether it has played exactly that many.
    bool Played(u32 count) {
        for (int i = 0; i < 3000 && m_device.Count("PlaySound") < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(1);
        }
        return m_device.Count("PlaySound") == count;
    }
    // The device's record of the last sound it played ("" for none).
    std::string LastPlay() {
        const std::vector<std::string> plays = m_device.CallsOf("PlaySound");
        return plays.empty() ? "" : plays.back();
    }
    // Frames until no cache entry waits for its file (files are read by the file threads).
    void Settle() {
        for (int i = 0; i < 20000 && SndCachePendingCount(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(0);
        }
        ASSERT_EQ(SndCachePendingCount(), 0u);
    }
    std::u16string File(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.File(name);
        WriteFile(path, bytes);
        return Wide(path);
    }
    // A script file beside the PCM files it names, under a name of its own (the cache keeps
    // what it read of a name).
    std::u16string Script(const CbSndScript& script, const std::string& name = "") {
        return File(name.empty() ? "script" + std::to_string(m_scripts++) + ".snd" : name, script.File());
    }
    std::u16string Tone(const std::string& name, u32 frames = 44100, u32 channels = 1) {
        return File(name, SndPcmFile(channels, frames));
    }
    // Plays a script and lets it run its first time.
    HSound PlayScript(const std::u16string& path, u32 flags = 0) {
        HSound h = SndPlay(path.c_str(), flags);
        Settle();
        Frame(0);
        Settle();
        return h;
    }

    TempDir m_dir;
    SndDevRecorder m_device;
    u32 m_scripts = 0;
};

}  // namespace TestSupport
