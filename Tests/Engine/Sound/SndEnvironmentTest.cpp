// The reverb environments file: one environment per section in file order, every field read
// with its default, the pans as three values of one key; a file that cannot be read loads
// nothing and says so; the sound system's shutdown frees them.
#include <gtest/gtest.h>

#include <string>

#include "Base/Rtl/File.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndReverb.h"
#include "Tests/Support/LogLines.h"

namespace SndEnvironmentTests {

namespace {

// A profile as the file holds it: UTF-16 little-endian behind its byte-order mark.
std::string Utf16File(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

class SndEnvironmentTest : public testing::Test {
protected:
    void TearDown() override { SndReverbFreeEnvironments(); }
};

TEST_F(SndEnvironmentTest, SectionsInFileOrderWithEveryFieldAndItsDefault) {
    const std::string file = Utf16File(
        "[hall]\r\n"
        "RoomEffect=-1200\r\nRoomEffectHF=-300\r\nRoomEffectLF=-50\r\nRoomRolloffFactor=0.5\r\n"
        "DecayTime=2.5\r\nDecayHFRatio=0.6\r\nDecayLFRatio=1.2\r\nReflections=-700\r\n"
        "ReflectionsDelay=0.02\r\nReflectionsPan=0.1, -0.2, 0.3\r\nEchoTime=0.1\r\nEchoDepth=0.4\r\n"
        "ModulationTime=1.5\r\nModulationDepth=0.2\r\nReverb=-100\r\nReverbDelay=0.03\r\n"
        "ReverbPan=-0.5, 0.25, 0.75\r\nEnvironmentDiffusion=0.9\r\nAirAbsorptionHF=-10\r\n"
        "[plain]\r\n"
        "[half]\r\nReflectionsPan=0.5\r\nDecayTime=30\r\n");
    EXPECT_TRUE(SndLoadReverbProfileData(file.data(), (u32)file.size()));
    ASSERT_EQ(SndReverbEnvironmentCount(), 3u);

    const SndReverbRecord& hall = *SndReverbEnvironment(0);
    EXPECT_EQ(hall.room, -1200);
    EXPECT_EQ(hall.roomHF, -300);
    EXPECT_EQ(hall.roomLF, -50);
    EXPECT_FLOAT_EQ(hall.roomRolloffFactor, 0.5f);
    EXPECT_FLOAT_EQ(hall.decayTime, 2.5f);
    EXPECT_FLOAT_EQ(hall.decayHFRatio, 0.6f);
    EXPECT_FLOAT_EQ(hall.decayLFRatio, 1.2f);
    EXPECT_EQ(hall.reflections, -700);
    EXPECT_FLOAT_EQ(hall.reflectionsDelay, 0.02f);
    EXPECT_FLOAT_EQ(hall.reflectionsPan[0], 0.1f);
    EXPECT_FLOAT_EQ(hall.reflectionsPan[1], -0.2f);
    EXPECT_FLOAT_EQ(hall.reflectionsPan[2], 0.3f);
    EXPECT_FLOAT_EQ(hall.echoTime, 0.1f);
    EXPECT_FLOAT_EQ(hall.echoDepth, 0.4f);
    EXPECT_FLOAT_EQ(hall.modulationTime, 1.5f);
    EXPECT_FLOAT_EQ(hall.modulationDepth, 0.2f);
    EXPECT_EQ(hall.reverb, -100);
    EXPECT_FLOAT_EQ(hall.reverbDelay, 0.03f);
    EXPECT_FLOAT_EQ(hall.reverbPan[0], -0.5f);
    EXPECT_FLOAT_EQ(hall.reverbPan[1], 0.25f);
    EXPECT_FLOAT_EQ(hall.reverbPan[2], 0.75f);
    EXPECT_FLOAT_EQ(hall.environmentDiffusion, 0.9f);
    EXPECT_FLOAT_EQ(hall.airAbsorptionHF, -10.0f);

    // A section without keys is the table's defaults.
    const SndReverbRecord& plain = *SndReverbEnvironment(1);
    EXPECT_EQ(plain.room, -1000);
    EXPECT_EQ(plain.roomHF, -100);
    EXPECT_EQ(plain.roomLF, 0);
    EXPECT_FLOAT_EQ(plain.roomRolloffFactor, 0.0f);
    EXPECT_FLOAT_EQ(plain.decayTime, 1.49f);
    EXPECT_FLOAT_EQ(plain.decayHFRatio, 0.83f);
    EXPECT_FLOAT_EQ(plain.decayLFRatio, 1.0f);
    EXPECT_EQ(plain.reflections, -2602);
    EXPECT_FLOAT_EQ(plain.reflectionsDelay, 0.007f);
    EXPECT_FLOAT_EQ(plain.echoTime, 0.25f);
    EXPECT_FLOAT_EQ(plain.echoDepth, 0.0f);
    EXPECT_FLOAT_EQ(plain.modulationTime, 0.25f);
    EXPECT_FLOAT_EQ(plain.modulationDepth, 0.0f);
    EXPECT_EQ(plain.reverb, 200);
    EXPECT_FLOAT_EQ(plain.reverbDelay, 0.011f);
    EXPECT_FLOAT_EQ(plain.environmentDiffusion, 0.0f);
    EXPECT_FLOAT_EQ(plain.airAbsorptionHF, -5.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(plain.reflectionsPan[i], 0.0f);
        EXPECT_FLOAT_EQ(plain.reverbPan[i], i == 0 ? 1.0f : 0.0f);
    }

    // A pan of one value keeps the defaults of the other two; values beyond a field's range
    // stay as the file gives them (a blend clamps what it makes).
    const SndReverbRecord& half = *SndReverbEnvironment(2);
    EXPECT_FLOAT_EQ(half.reflectionsPan[0], 0.5f);
    EXPECT_FLOAT_EQ(half.reflectionsPan[1], 0.0f);
    EXPECT_FLOAT_EQ(half.reflectionsPan[2], 0.0f);
    EXPECT_FLOAT_EQ(half.decayTime, 30.0f);
    EXPECT_EQ(SndReverbEnvironment(3), nullptr);
}

TEST_F(SndEnvironmentTest, UnreadableFileLoadsNothingAndSaysSo) {
    TestSupport::LogLines log;
    EXPECT_FALSE(SndLoadReverbProfile(u""));  // no file: nothing loaded, nothing said
    EXPECT_FALSE(SndLoadReverbProfile(u"/nonexistent/dir/eax.ini"));
    char16_t archived[FILE_ID_MAX_PATH];
    FilePathFromId(0x2AC57, archived);
    EXPECT_FALSE(SndLoadReverbProfile(archived));
    EXPECT_EQ(SndReverbEnvironmentCount(), 0u);
    EXPECT_EQ(log.Count("Sound: Failed to load eax init file"), 2u);
    EXPECT_TRUE(log.Contains("Sound: Failed to load eax init file /nonexistent/dir/eax.ini"));
    EXPECT_TRUE(log.Contains("Sound: Failed to load eax init file 0x02ac57"));
    // A file without sections loads no environment.
    const std::string empty = Utf16File("; nothing here\r\n");
    EXPECT_FALSE(SndLoadReverbProfileData(empty.data(), (u32)empty.size()));
}

TEST_F(SndEnvironmentTest, ShutdownFreesTheEnvironments) {
    const std::string file = Utf16File("[a]\r\n[b]\r\n");
    ASSERT_TRUE(SndLoadReverbProfileData(file.data(), (u32)file.size()));
    ASSERT_EQ(SndReverbEnvironmentCount(), 2u);
    SndShutdown();
    EXPECT_EQ(SndReverbEnvironmentCount(), 0u);
}

}  // namespace

}  // namespace SndEnvironmentTests
