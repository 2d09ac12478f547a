/*
 * Checks what the platform layer reports about the machine, the user and the locale. Hardware
 * values differ between machines, so the tests ask for plausible bounds or for agreement between
 * two calls. Exact values are expected where the test supplies the input itself: device
 * descriptions, locale names, a file's mode or a memory override. Device data and the override are
 * handed over by setters and show up in records fetched later.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Tests/Support/TestSupport.h"

TEST(OsSysInfo, RecordIsFilled) {
    // Left uninitialised, so the fields checked below have to come from the call.
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.version, 3u);
    EXPECT_EQ(info.size, 180u);
    EXPECT_GE(info.processorCount, 1u);
    EXPECT_NE(info.processorVendor[0], 0);
    EXPECT_TRUE(info.processorFeatures & OS_CPU_SSE2);  // every x86-64 processor
    EXPECT_GT(info.osMajor, 0u);
    EXPECT_GT(info.physicalMemoryMb, 0u);
    EXPECT_EQ(info.directXLevel, OS_DIRECTX_LEVEL_9);
    if (info.processorFeatures & OS_CPU_TSC) {
        EXPECT_GT(info.processorSpeed, 100u);
    }
    // Device descriptions given by the back ends appear in the record.
    OsGraphicsAdapterInfo adapter = {0x10DE, 0x1234, 2048, "Adapter", "Text"};
    OsSetGraphicsAdapterInfo(adapter);
    OsSetSoundDeviceInfo("Sound one", "Sound two", 1, 2, 3);
    // The quick form carries the device data but no measured speed: processorSpeed must be 0 even
    // though the full call filled it before.
    OsGetSystemInfoQuick(&info);
    EXPECT_EQ(info.adapterValue1, 0x10DEu);
    EXPECT_EQ(info.adapterVideoMemoryMb, 2048u);
    EXPECT_STREQ(info.adapterDescription, "Adapter");
    EXPECT_STREQ(info.soundText1, "Sound one");
    // The last number takes the low bits, the first starts at bit 4 and the second at bit 16: 3 |
    // 0x10 | 0x20000 = 0x20013.
    EXPECT_EQ(info.soundWord, 3u | ((1u | (2u << 12)) << 4));
    EXPECT_EQ(info.processorSpeed, 0u);
}

TEST(OsSysInfo, LanguageAndCountryFromTheLocale) {
    struct Row {
        const char* locale;
        u32 language;
        i32 country;
    };
    // Encoding and modifier after the territory do not matter. Chinese needs the territory to
    // choose between 6 and 7, so a bare zh falls back to 0. Language 0 stands for English as well
    // as for unlisted locales; the country group tells them apart, 0 against -1.
    const Row rows[] = {
        {"en_US.UTF-8", 0, 0}, {"en_CA", 0, 0},          {"ko_KR.UTF-8", 1, 1},  {"fr_FR.UTF-8", 2, -1},
        {"de_DE@euro", 3, -1}, {"it_IT", 4, -1},         {"es_ES", 5, -1},       {"ca_ES", 5, -1},
        {"eu_ES", 5, -1},      {"gl_ES", 5, -1},         {"zh_TW.UTF-8", 6, -1}, {"zh_MO", 6, -1},
        {"zh_HK", 6, -1},      {"zh_CN.GB2312", 7, -1},  {"zh_SG", 7, -1},       {"ja_JP", 8, -1},
        {"pl_PL", 9, -1},      {"ru_RU.KOI8-R", 10, -1}, {"C", 0, -1},           {"", 0, -1},
        {"zh", 0, -1},         {"pt_BR", 0, -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(OsGetLanguageFromLocale(r.locale), r.language) << r.locale;
        EXPECT_EQ(OsGetCountryGroupFromLocale(r.locale), r.country) << r.locale;
    }
    // Code pages have a numbering of their own: 932 gives 5, while ja_JP gives 8 above.
    EXPECT_EQ(OsGetLanguageFromCodePageOf(932), 5u);
    EXPECT_EQ(OsGetLanguageFromCodePageOf(1252), 1u);
    EXPECT_EQ(OsGetLanguageFromCodePageOf(437), 0u);
    EXPECT_EQ(OsGetLanguageFromCodePage(), 0u);  // UTF-8
}

TEST(OsSysInfo, GuidsAndNames) {
    u8 a[16], b[16];
    ASSERT_TRUE(OsMakeGuid(a));
    ASSERT_TRUE(OsMakeGuid(b));
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    // A random GUID has version 4 in the high half of byte 7 and the bits 10 at the top of byte 8,
    // so that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(a[7] >> 4, 4);
    EXPECT_EQ(a[8] >> 6, 2);
    char16_t name[300];
    OsGetComputerName(300, name);
    EXPECT_NE(name[0], 0);
    // Room for 3 units means at most 2 characters and the terminator.
    OsGetComputerName(3, name);
    EXPECT_LE(std::u16string(name).size(), 2u);
    OsGetUserName(300, name);
    EXPECT_NE(name[0], 0);
}

TEST(OsSysInfo, OpeningToEveryoneGrantsReadOnly) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("shared.dat");
    TestSupport::WriteFile(path, "x");
    // Starting from 0600 makes the result independent of the umask; the call must add the read
    // bits 0044 and nothing else.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    char16_t wide[512];
    OsStrToWide(wide, path.c_str(), 512);
    OsOpenFileToEveryone(wide);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // readable by all, writable only by the owner
}

// The memory status agrees with the system record's total, and a test override replaces it.
TEST(OsSysInfo, MemoryStatus) {
    OsMemoryStatusRec status{};
    OsMemoryStatus(&status);
    OsSystemInfo info{};
    OsGetSystemInfoQuick(&info);
    EXPECT_GT(status.totalPhys, 0u);
    EXPECT_LE(status.availPhys, status.totalPhys);
    // The status counts bytes and the record megabytes, hence the shift by 20.
    EXPECT_EQ(status.totalPhys >> 20, info.physicalMemoryMb);
    OsMemoryStatusSetOverride(399ull << 20);
    OsMemoryStatus(&status);
    EXPECT_EQ(status.totalPhys, 399ull << 20);
    // 0 lifts the override. It would otherwise stay in force for later tests in this process.
    OsMemoryStatusSetOverride(0);
    OsMemoryStatus(&status);
    EXPECT_EQ(status.totalPhys >> 20, info.physicalMemoryMb);
}
