// The builder's sound category file, read by the sound system's own loader: the default and
// music categories the requests meet, with the file's limits and volumes.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndReverb.h"
#include "Tools/ContentBuilder/CbSound.h"

namespace {

TEST(CbSoundTest, CategoryFileLoadsTheDefaultAndMusicCategories) {
    const std::string file = CbSoundCategoryFile();
    ASSERT_EQ(file.compare(0, 2, "\xFF\xFE"), 0);  // UTF-16LE with its mark
    SndLoadMixerProfileData(file.data(), (u32)file.size());
    EXPECT_FALSE(SndCategoryNoFile());
    ISndCategory* def = SndCategoryFind(0xd2fa8d3f);  // "default"
    ISndCategory* music = SndCategoryFind(0x300a2b5b);  // "music"
    ASSERT_NE(def, nullptr);
    ASSERT_NE(music, nullptr);
    EXPECT_NE(def, music);
    EXPECT_EQ(def->GetMaxSounds(), 16);
    EXPECT_EQ(music->GetMaxSounds(), 2);
    EXPECT_EQ(music->GetSoundType(), 2);
    EXPECT_EQ(SndCategoryFind(SndCategoryIdFromName("ui"))->GetVolume(), -300);
    SndCategoryDestroyAll();
    SndLoadMixerProfile(u"");
}

TEST(CbSoundTest, EnvironmentsFileLoadsItsFourEnvironmentsInOrder) {
    const std::string file = CbSoundEnvironmentFile();
    ASSERT_TRUE(SndLoadReverbProfileData(file.data(), (u32)file.size()));
    ASSERT_EQ(SndReverbEnvironmentCount(), 4u);
    EXPECT_EQ(SndReverbEnvironment(0)->roomHF, -454);         // room
    EXPECT_FLOAT_EQ(SndReverbEnvironment(1)->decayTime, 2.31f);  // stone hall
    EXPECT_EQ(SndReverbEnvironment(2)->reverb, -302);          // cave
    EXPECT_FLOAT_EQ(SndReverbEnvironment(3)->environmentDiffusion, 0.27f);  // open air
    SndReverbFreeEnvironments();
}

TEST(CbSoundTest, NamedFilesByNumber) {
    std::string data;
    EXPECT_TRUE(CbSoundFile(175192, &data));
    EXPECT_EQ(data, CbSoundCategoryFile());
    EXPECT_TRUE(CbSoundFile(175191, &data));
    EXPECT_EQ(data, CbSoundEnvironmentFile());
    EXPECT_FALSE(CbSoundFile(175190, &data));
}

}  // namespace
