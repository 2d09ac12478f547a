// Sound categories: ids from names, the category profile with its defaults and clamps, and the
// limits that follow the voice headroom, solo and mute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/SndCategory.h"

namespace SndCategoryTests {

namespace {

// A profile's text as the profile reader takes it: UTF-16 little-endian with its mark.
std::u16string Profile(const std::string& text) {
    std::u16string out = u"\xFEFF";
    for (char c : text)
        out += (char16_t)(u8)c;
    return out;
}

void Load(const std::string& text) {
    std::u16string data = Profile(text);
    SndLoadMixerProfileData(data.data(), (u32)(data.size() * 2));
}

u32 Id(const char* name) {
    return SndCategoryIdFromName(name);
}

class SndCategoryTest : public testing::Test {
protected:
    void TearDown() override {
        SndCategoryDestroyAll();
        SndLoadMixerProfile(u"");  // back to "no file"
        SndCategoryUpdateLimits(1.0f);
    }
};

TEST(SndCategoryId, FromNames) {
    struct Case {
        const char* name;
        u32 id;
    };
    const Case cases[] = {
        {"music", 0x300a2b5b},    // the music category
        {"default", 0xd2fa8d3f},  // the default category
        {"", 0x30000000},
        {"MUSIC", 0x30000000},  // uppercase letters count as nothing
        {"ABCDEFG", 0x30000000},
        {"b", 0x30000001},
        {"ab", 0x30000000 + 23},
        {"a1b", 0x30000000 + 23},  // other bytes do not shift the digits
        {"Music", 0x30007130},  // "usic" alone
        {"yyyyyyy", 0x30000000 + 3404825446u},  // 23^7 - 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(Id(c.name), c.id) << c.name;
    // Pairs that share a digit, and only the first seven bytes count.
    EXPECT_EQ(Id("jqx"), Id("kvz"));
    EXPECT_EQ(Id("ajaqax"), Id("akavaz"));
    EXPECT_NE(Id("music"), Id("Music"));
    EXPECT_EQ(Id("abcdefgh"), Id("abcdefg"));
}

TEST_F(SndCategoryTest, NoFileGivesFourToTwelve) {
    SndLoadMixerProfile(u"");
    EXPECT_TRUE(SndCategoryNoFile());
    ISndCategory* c = SndCategoryFindOrCreate(Id("steps"));
    EXPECT_EQ(c->GetMaxSounds(), 8);
    SndCategoryUpdateLimits(1.0f);
    EXPECT_EQ(c->GetMaxSounds(), 12);
    SndCategoryUpdateLimits(0.0f);
    EXPECT_EQ(c->GetMaxSounds(), 4);
    // An unknown id finds the default category.
    EXPECT_EQ(SndCategoryFind(Id("nothing")), SndCategoryFind(SND_CATEGORY_DEFAULT));
}

std::vector<std::u16string>& Logged() {
    static std::vector<std::u16string> lines;
    return lines;
}

void KeepLine(u32, const char16_t* text) {
    Logged().push_back(text);
}

TEST_F(SndCategoryTest, MissingFileLeavesTheDefaults) {
    Logged().clear();
    LogSinkAdd(KeepLine);
    SndLoadMixerProfile(u"/nonexistent/dir/sound.ini");
    EXPECT_TRUE(SndCategoryNoFile());
    EXPECT_EQ(SndCategoryFindOrCreate(Id("steps"))->GetMaxSounds(), 8);
    // A missing archive file is named by its number.
    char16_t archived[FILE_ID_MAX_PATH];
    FilePathFromId(0x2AC58, archived);
    SndLoadMixerProfile(archived);
    EXPECT_TRUE(SndCategoryNoFile());
    LogSinkRemove(KeepLine);
    std::vector<std::u16string> failures;
    for (const std::u16string& line : Logged())
        if (line.find(u"Failed to load category init file") != std::u16string::npos)
            failures.push_back(line);
    EXPECT_EQ((std::vector<std::u16string>{u"Sound: Failed to load category init file /nonexistent/dir/sound.ini",
                                           u"Sound: Failed to load category init file 0x02ac58"}),
              failures);
}

TEST_F(SndCategoryTest, LoadsKeysWithDefaultsAndClamps) {
    Load("[music]\r\nVolume=-600\r\nEffects=-2000\r\nMinSounds=1\r\nMaxSounds=2\r\nSoundType=3\r\n3DMode=2\r\n"
         "[plain]\r\n"
         "[wild]\r\nVolume=20000\r\nEffects=-99999\r\nMinSounds=-5\r\nMaxSounds=1000\r\n"
         "[toolongname]\r\nVolume=-1\r\n");
    EXPECT_FALSE(SndCategoryNoFile());
    ISndCategory* music = SndCategoryFind(SND_CATEGORY_MUSIC);
    EXPECT_STREQ(music->GetName(), "music");
    EXPECT_EQ(music->GetVolume(), -600);
    EXPECT_EQ(music->GetEffects(), -2000);
    EXPECT_EQ(music->GetMaxSounds(), 2);
    EXPECT_EQ(music->GetSoundType(), 3);
    EXPECT_EQ(music->Get3DMode(), 2);

    ISndCategory* plain = SndCategoryFind(Id("plain"));
    EXPECT_STREQ(plain->GetName(), "plain");
    EXPECT_EQ(plain->GetVolume(), 0);
    EXPECT_EQ(plain->GetEffects(), -10000);
    EXPECT_EQ(plain->GetMaxSounds(), 8);
    EXPECT_EQ(plain->GetSolo(), 0);
    EXPECT_EQ(plain->GetMute(), 0);
    SndCategoryUpdateLimits(0.0f);
    EXPECT_EQ(plain->GetMaxSounds(), 4);

    // Downloaded values are clamped: millibels to +-10,000, sound counts to 0..256.
    ISndCategory* wild = SndCategoryFind(Id("wild"));
    EXPECT_STREQ(wild->GetName(), "wild");
    EXPECT_EQ(wild->GetVolume(), 10000);
    EXPECT_EQ(wild->GetEffects(), -10000);
    SndCategoryUpdateLimits(0.0f);
    EXPECT_EQ(wild->GetMaxSounds(), 0);
    SndCategoryUpdateLimits(1.0f);
    EXPECT_EQ(wild->GetMaxSounds(), 256);

    // The over-long section is skipped; a category created after a file loaded may play nothing.
    ISndCategory* cut = SndCategoryFindOrCreate(Id("toolong"));
    EXPECT_EQ(cut->GetVolume(), 0);
    EXPECT_EQ(cut->GetMaxSounds(), 0);
}

// The limit moves only by more than one: 7 -> 8 stays 7, 7 -> 9 becomes 9.
TEST_F(SndCategoryTest, LimitFollowsTheHeadroomWithHysteresis) {
    Load("[steps]\r\nMinSounds=0\r\nMaxSounds=10\r\n");
    ISndCategory* c = SndCategoryFind(Id("steps"));
    struct Step {
        f32 headroom;
        i32 limit;
    };
    const Step steps[] = {{1.0f, 10}, {0.7f, 7}, {0.8f, 7}, {0.6f, 7}, {0.9f, 9}, {0.84f, 9}, {0.0f, 0}, {0.1f, 0}};
    for (const Step& s : steps) {
        SndCategoryUpdateLimits(s.headroom);
        EXPECT_EQ(c->GetMaxSounds(), s.limit) << s.headroom;
    }
}

TEST_F(SndCategoryTest, SoloAndMute) {
    Load("[voice]\r\nSolo=1\r\nMaxSounds=6\r\n[steps]\r\n[quiet]\r\nMute=1\r\n");
    SndCategoryUpdateLimits(1.0f);
    EXPECT_EQ(SndCategoryFind(Id("voice"))->GetMaxSounds(), 6);
    EXPECT_EQ(SndCategoryFind(Id("steps"))->GetMaxSounds(), 0);
    EXPECT_EQ(SndCategoryFind(Id("quiet"))->GetMaxSounds(), 0);

    Load("[steps]\r\n[quiet]\r\nMute=1\r\n");  // no solo in this file
    SndCategoryUpdateLimits(1.0f);
    EXPECT_EQ(SndCategoryFind(Id("steps"))->GetMaxSounds(), 8);
    EXPECT_EQ(SndCategoryFind(Id("quiet"))->GetMaxSounds(), 0);
}

TEST_F(SndCategoryTest, PlayingCounts) {
    ISndCategory* c = SndCategoryFindOrCreate(Id("steps"));
    c->AddPlaying();
    c->AddPlaying();
    c->RemovePlaying();
    EXPECT_EQ(c->GetNumPlaying(), 1);
}

}  // namespace

}  // namespace SndCategoryTests
