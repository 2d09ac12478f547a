// The local preferences in profile section "Prefs" of archive file 3.
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/TestArchive.h"

namespace {

// A profile file's bytes: UTF-16 little-endian with the byte-order mark.
std::string ProfileBytes(const std::u16string& text) {
    // The mark has no zero byte in it, so the literal gives exactly two bytes. Each unit then adds
    // its low byte first: u'A' (0x0041) becomes 41 00. Zero bytes are appended as single chars, so
    // they are kept.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += (char)(c & 0xFF);
        bytes += (char)(c >> 8);
    }
    return bytes;
}

// The archive is a member, so it is built before SetUp loads the preferences and destroyed after
// TearDown unloads them.
class PrefLocalTest : public PrefTest::Fixture {
protected:
    TestSupport::TestArchive m_archive;
};

}  // namespace

TEST_F(PrefLocalTest, SurviveAReadBack) {
    ASSERT_TRUE(m_archive.Ok());
    // The comma here and the quotes in the next string must come through the profile's text form
    // unchanged.
    PrefSetString(PREF_STRING_EMAIL, u"first,last@example.com");
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Ayla \"Quote\" Rune");
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    PrefSetFlag(20, 1);
    PrefSetEnum(PREF_ENUM_UI_SCALE, 0xFFFFFFFF);
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 2);
    PrefSetValue(PREF_VALUE_FLOATER_SCALE, 33);
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1920);
    PrefSetValue(PREF_VALUE_LANGUAGE, 3);
    PrefSetFlag(0, 1);  // an account boolean: not in the profile
    ASSERT_TRUE(PrefSaveLocal());
    // The stored bytes are read only once the archive is idle, so the reload cannot run ahead of
    // the write.
    m_archive.WaitIdle();

    // The reload drops the values in memory, so what the getters give below comes from the profile
    // or the defaults.
    PrefTest::Reload(true);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), u"first,last@example.com");
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Ayla \"Quote\" Rune");
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 0u);
    EXPECT_EQ(PrefGetFlag(20), 1u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 0xFFFFFFFFu);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_FPS_LIMIT), 2u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_FLOATER_SCALE), 33u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 1920u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
    EXPECT_EQ(PrefGetFlag(0), 0u);
}

// The profile outlives the archive: closed, opened again from its file, and read.
TEST(PrefLocalReopenTest, SurviveAReopenOfTheArchive) {
    // Declared first, so the directory is removed last, after the archive in it is closed.
    TestSupport::TempDir dir;
    const std::string path = dir.File("Reopen.dat");
    // Each byte becomes one UTF-16 unit, which is right only for an ASCII path.
    const std::u16string path16(path.begin(), path.end());
    // The opened archive becomes the default one, where the preferences are saved and loaded. On
    // failure the default is left alone and the caller gets null.
    auto open = [&path16] {
        u32 result = 0;
        HArchive archive = ArchiveOpen(path16.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &result);
        if (archive)
            FileSetDefaultArchive(archive);
        return archive;
    };
    auto close = [](HArchive archive) {
        // The handle is closed only after pending work has drained, polled every 100 microseconds.
        while (!FileMgrIsArchiveIdle((FileMgrArchive*)FileGetSource(archive)))
            usleep(100);
        HandleClose(archive);
    };
    PrefTest::Reload();
    HArchive archive = open();
    ASSERT_TRUE(archive);
    PrefSetString(PREF_STRING_EMAIL, u"comma,in@example.com");
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 90);
    ASSERT_TRUE(PrefSaveLocal());
    close(archive);
    PrefUnload();

    archive = open();
    ASSERT_TRUE(archive);
    // The archive must be open and the default by now, because loading reads the profile from it.
    PrefTest::Reload(true);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), u"comma,in@example.com");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 90u);
    PrefUnload();
    close(archive);
}

// Stored values pass the rules of their rows; an enum index outside its list keeps the
// current index.
TEST_F(PrefLocalTest, StoredValuesAreChecked) {
    ASSERT_TRUE(m_archive.Ok());
    m_archive.Put(PREF_LOCAL_FILE_ID, ProfileBytes(u"[Prefs]\r\n"
                                                   u"Language = 7\r\n"
                                                   u"ScreenSizeX = 320\r\n"
                                                   u"ScreenSizeY = 4000\r\n"
                                                   u"ShaderQuality = 4\r\n"
                                                   u"MultiSample = 4000000000\r\n"
                                                   u"UiScale = 2\r\n"
                                                   u"CameraFov = 120\r\n"
                                                   u"VolMusic = 300\r\n"
                                                   u"Windowed = 0\r\n"));
    m_archive.WaitIdle();
    PrefTest::Reload(true);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 0u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_X), 640u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y), 4000u);
    // The current index is the one the reload set by default, 3 here and 0 for the next row.
    EXPECT_EQ(PrefGetEnumIndex(PREF_ENUM_SHADER_QUALITY), 3u);  // 4 is the value count
    EXPECT_EQ(PrefGetEnumIndex(PREF_ENUM_MULTISAMPLE), 0u);
    // The profile holds an index, not the value: index 2 in this list stands for the value 1.
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 1u);
    // A bad value does not always move to the nearest limit: 120 gives 50, although 90 is
    // accepted, while the width of 320 above is raised to 640.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 50u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), 0u);  // a stored value is clamped, not asserted
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 0u);
}

// prefresetlocal starts from the defaults; the first local write replaces the stored profile.
TEST_F(PrefLocalTest, ResetLocalIgnoresTheStoredProfile) {
    ASSERT_TRUE(m_archive.Ok());
    m_archive.Put(PREF_LOCAL_FILE_ID, ProfileBytes(u"[Prefs]\r\nWindowed = 0\r\nFloaterScale = 20\r\n"));
    m_archive.WaitIdle();
    PrefTest::Reload(false);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 1u);
    PrefSetValue(PREF_VALUE_FLOATER_SCALE, 60);
    ASSERT_TRUE(PrefSaveLocal());
    m_archive.WaitIdle();
    PrefTest::Reload(true);
    // Only the scale was changed, yet the stored Windowed = 0 is gone too: the save does not merge
    // with the old profile.
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_FLOATER_SCALE), 60u);
}
