/*
 * Checks a registry that is kept as text in two files, one for the machine root and one for the
 * user root. The fixture points both roots at temporary folders through environment variables, so
 * a test can plant a store before it opens a key, or read the file after the calls have changed
 * it. Values travel through key handles that are opened or created, used and closed. Where the
 * layout of the file itself matters, OsRegParse and OsRegFormat are called directly on its text.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "Base/Os/Linux/OsReg.h"
#include "Base/Os/Linux/OsRegStore.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestSupport.h"

namespace {

// Both roots point into fresh folders for the test.
class OsRegTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders are members, so they exist before SetUp runs and outlive TearDown. The
        // variables have to be set before a test opens its first key.
        setenv("THV_INSTALL_PREFIX", m_prefix.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("THV_INSTALL_PREFIX");
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string MachineStore() const { return m_prefix.Path() + "/etc/thornvale/Registry.ini"; }
    std::string UserStore() const { return m_config.Path() + "/thornvale/Registry.ini"; }
    TestSupport::TempDir m_prefix;
    TestSupport::TempDir m_config;
};

// The size in chars includes the terminator. The buffer starts as question marks, so a call that
// writes nothing shows up as a row of them instead of passing for an empty string.
std::u16string GetString(HOsRegKey key, const char16_t* name, u32 chars = 64) {
    std::u16string buffer(chars, u'?');
    OsRegGetString(key, name, chars, buffer.data());
    return std::u16string(buffer.c_str());
}

}  // namespace

TEST_F(OsRegTest, RoundTripInBothRoots) {
    for (HOsRegKey root : {OsRegMachineRoot(), OsRegUserRoot()}) {
        EXPECT_FALSE(OsRegOpenKey(root, u"Software\\Halverd\\Thornvale", OS_REG_ACCESS_READ));
        HOsRegKey key = OsRegCreateKey(root, u"Software\\Halverd\\Thornvale", OS_REG_ACCESS_WRITE);
        ASSERT_TRUE(key);
        // The value holds characters that mean something in the store's text, such as =, [ and a
        // newline. It comes back whole only if they are escaped on writing and decoded on reading.
        OsRegSetString(key, u"Path", u"/opt/th\u00f6rn=vale;[x]%\nnext");
        OsRegSetU32(key, u"Territory", 0xDEADBEEF);
        OsRegSetString(key, u"Empty", u"");
        OsRegCloseKey(key);

        // A parent of a key exists; names ignore letter case.
        HOsRegKey parent = OsRegOpenKey(root, u"software/HALVERD", OS_REG_ACCESS_READ);
        ASSERT_TRUE(parent);
        // The parent is closed before the child key is used, so a key must not depend on the
        // handle it was opened from.
        key = OsRegOpenKey(parent, u"thornvale", OS_REG_ACCESS_READ);
        OsRegCloseKey(parent);
        ASSERT_TRUE(key);
        EXPECT_EQ(GetString(key, u"PATH"), u"/opt/th\u00f6rn=vale;[x]%\nnext");
        EXPECT_EQ(GetString(key, u"Empty"), u"");
        EXPECT_EQ(GetString(key, u"Missing"), u"");
        EXPECT_EQ(GetString(key, u"Territory"), u"");  // not a string
        u32 value = 1;
        EXPECT_TRUE(OsRegGetU32(key, u"territory", &value));
        EXPECT_EQ(value, 0xDEADBEEFu);
        // A failed read still writes its output: value holds 0xDEADBEEF from the read above and
        // must be 0 afterwards.
        EXPECT_FALSE(OsRegGetU32(key, u"Path", &value));
        EXPECT_EQ(value, 0u);

        OsRegDeleteValue(key, u"Path");
        EXPECT_EQ(GetString(key, u"Path"), u"");
        OsRegCloseKey(key);
        // Deleting the parent has to take Thornvale below it along.
        OsRegDeleteKey(root, u"Software\\Halverd");
        EXPECT_FALSE(OsRegOpenKey(root, u"Software\\Halverd\\Thornvale", OS_REG_ACCESS_READ));
    }
    struct stat st;
    // The files must still exist after their keys are deleted. 0022 masks the write bits of group
    // and others: 0644 passes, 0664 does not.
    ASSERT_EQ(stat(MachineStore().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0022, 0u);  // never writable by others
    ASSERT_EQ(stat(UserStore().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0022, 0u);
}

TEST_F(OsRegTest, TypesAndSizes) {
    HOsRegKey key = OsRegCreateKey(OsRegUserRoot(), u"Software\\Test", OS_REG_ACCESS_WRITE);
    ASSERT_TRUE(key);
    // The size counts bytes without a terminator, 6 for this text.
    OsRegSetRaw(key, u"Expand", OS_REG_EXPAND_SZ, "%HOME%", 6);
    OsRegSetRaw(key, u"Short", OS_REG_BINARY, "\1\2\3\4", 4);  // four bytes, but not a number
    OsRegSetString(key, u"Long", u"0123456789");
    EXPECT_EQ(GetString(key, u"Expand"), u"");  // another type reads as empty
    u32 value;
    EXPECT_FALSE(OsRegGetU32(key, u"Short", &value));
    // Ten characters need eleven units with the terminator. A buffer that is too small yields an
    // empty string, not the first nine characters.
    EXPECT_EQ(GetString(key, u"Long", 10), u"");  // does not fit with its terminator
    EXPECT_EQ(GetString(key, u"Long", 11), u"0123456789");
    // Null keys are ignored where that is allowed.
    OsRegSetString(nullptr, u"x", u"y");
    OsRegSetU32(nullptr, u"x", 1);
    OsRegDeleteValue(nullptr, u"x");
    OsRegDeleteKey(nullptr, u"x");
    EXPECT_FALSE(OsRegGetU32(nullptr, u"x", &value));
    OsRegCloseKey(nullptr);
    OsRegCloseKey(key);
}

TEST_F(OsRegTest, ProgramStringPrefersTheMachine) {
    char16_t text[64];
    // The path leaves out the leading Software that the keys created below carry. The text starts
    // uninitialised, so a missing value must still write a terminator.
    OsRegReadProgramString(u"Halverd\\Thornvale", u"Path", text, 64);
    EXPECT_EQ(std::u16string(text), u"");
    HOsRegKey user = OsRegCreateKey(OsRegUserRoot(), u"Software\\Halverd\\Thornvale", OS_REG_ACCESS_WRITE);
    OsRegSetString(user, u"Path", u"user");
    OsRegReadProgramString(u"Halverd\\Thornvale", u"Path", text, 64);
    EXPECT_EQ(std::u16string(text), u"user");
    HOsRegKey machine =
        OsRegCreateKey(OsRegMachineRoot(), u"Software\\Halverd\\Thornvale", OS_REG_ACCESS_WRITE);
    OsRegSetString(machine, u"Path", u"machine");
    // Both roots now hold Path and the machine's value wins, although the user's was there first.
    // Both keys are still open, so a write must be visible before its key is closed.
    OsRegReadProgramString(u"Halverd\\Thornvale", u"Path", text, 64);
    EXPECT_EQ(std::u16string(text), u"machine");
    OsRegCloseKey(user);
    OsRegCloseKey(machine);
}

// Two processes changing the same store lose none of each other's values.
TEST_F(OsRegTest, ConcurrentWriters) {
    auto writer = [](const char16_t* prefix) {
        HOsRegKey key = OsRegCreateKey(OsRegUserRoot(), u"Software\\Shared", OS_REG_ACCESS_WRITE);
        for (u32 i = 0; i < 40; ++i) {
            // Two digits are built by hand: i = 7 gives child07, i = 37 gives child37. The prefix
            // keeps the names of the two processes apart within the shared key.
            std::u16string name =
                std::u16string(prefix) + (char16_t)(u'0' + i / 10) + (char16_t)(u'0' + i % 10);
            OsRegSetU32(key, name.c_str(), i);
        }
        OsRegCloseKey(key);
    };
    pid_t other = fork();
    if (other == 0) {
        writer(u"child");
        // Leaving by _exit keeps the child from running the teardown and destructors of its copied
        // fixture, or the tests that follow.
        _exit(0);
    }
    writer(u"parent");
    int status = 0;
    // Without this wait, values the child has yet to write would look lost.
    waitpid(other, &status, 0);
    HOsRegKey key = OsRegOpenKey(OsRegUserRoot(), u"Software\\Shared", OS_REG_ACCESS_READ);
    ASSERT_TRUE(key);
    for (const char16_t* prefix : {u"child", u"parent"}) {
        for (u32 i = 0; i < 40; ++i) {
            std::u16string name =
                std::u16string(prefix) + (char16_t)(u'0' + i / 10) + (char16_t)(u'0' + i % 10);
            // 99 lies outside 0 to 39, so a read that leaves the variable alone cannot match.
            u32 value = 99;
            EXPECT_TRUE(OsRegGetU32(key, name.c_str(), &value));
            EXPECT_EQ(value, i);
        }
    }
    OsRegCloseKey(key);
}

// A damaged store is read as far as it makes sense, with a log line.
TEST_F(OsRegTest, DamagedStore) {
    mkdir((m_config.Path() + "/thornvale").c_str(), 0755);
    // Good and Text are the sound values, in two sections of the same name that must act as one
    // key. Around them stand a line without =, a number that is none, a value without a type, an
    // escape cut after one digit, and an empty section name with a value below it.
    TestSupport::WriteFile(UserStore(),
                           "garbage\n[Software\\A]\nGood=dword:7\nBad=dword:zz\nNoType=7\nEsc=sz:%4\n[]\n"
                           "Orphan=sz:x\n[Software\\A]\nText=sz:a%3Db\r\n");
    // The capture has to start before the key is opened, because reading the store is what logs
    // the skipped lines.
    CLogCapture log;
    HOsRegKey key = OsRegOpenKey(OsRegUserRoot(), u"Software\\A", OS_REG_ACCESS_READ);
    ASSERT_TRUE(key);
    u32 value;
    EXPECT_TRUE(OsRegGetU32(key, u"Good", &value));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(OsRegGetU32(key, u"Bad", &value));
    // %3D decodes to =, and the carriage return before the newline is not part of the value.
    EXPECT_EQ(GetString(key, u"Text"), u"a=b");
    EXPECT_EQ(GetString(key, u"Orphan"), u"");
    EXPECT_GE(log.Count("malformed lines skipped"), 1u);
    OsRegCloseKey(key);

    OsRegStore store;
    std::string text = TestSupport::ReadFile(UserStore());
    OsRegParse(text.data(), text.size(), &store);
    // Formatting must settle after one pass: text made from the damaged store, parsed and
    // formatted again, comes out identical.
    std::string once = OsRegFormat(store);
    OsRegParse(once.data(), once.size(), &store);
    EXPECT_EQ(OsRegFormat(store), once);
}

// A store over the size limit is refused as a whole and never written back cut short.
TEST_F(OsRegTest, OversizedStoreIsRefusedAndKept) {
    mkdir((m_config.Path() + "/thornvale").c_str(), 0755);
    std::string text = "[Software\\A]\nGood=dword:7\n";
    // The filler alone is 16 << 20 = 16777216 characters. Sound sections stand before and after
    // it, so a load that stopped at the limit would find A but lose Last.
    text += "; " + std::string(16u << 20, 'x') + "\n";
    text += "[Software\\Last]\nTail=dword:9\n";
    TestSupport::WriteFile(UserStore(), text);

    CLogCapture log;
    EXPECT_FALSE(OsRegOpenKey(OsRegUserRoot(), u"Software\\A", OS_REG_ACCESS_READ));
    EXPECT_FALSE(OsRegCreateKey(OsRegUserRoot(), u"Software\\New", OS_REG_ACCESS_WRITE));
    // Creating a key that the file already holds is refused like creating a new one, as a store
    // that was not loaded cannot be changed without losing its contents.
    HOsRegKey key = OsRegCreateKey(OsRegUserRoot(), u"Software\\A", OS_REG_ACCESS_WRITE);
    EXPECT_FALSE(key);
    OsRegCloseKey(key);
    char16_t out[8];
    OsRegReadProgramString(u"A", u"Good", out, 8);
    EXPECT_EQ(out[0], 0);
    EXPECT_GE(log.Count("is refused: larger than"), 1u);
    // Comparing the whole text shows that the refused calls wrote nothing back.
    EXPECT_EQ(TestSupport::ReadFile(UserStore()), text);
}

// Section lookups stay linear in the size of the store.
TEST_F(OsRegTest, ManySections) {
    mkdir((m_config.Path() + "/thornvale").c_str(), 0755);
    // Builds sections S0 to S(n-1), each with its own number as V. The number after dword: is
    // decimal: 39999 reads back as 39999, where hexadecimal would give 235929.
    auto store = [](u32 sections) {
        std::string text;
        for (u32 i = 0; i < sections; ++i)
            text += "[Software\\Many\\S" + std::to_string(i) + "]\nV=dword:" + std::to_string(i) + "\n";
        return text + "[SOFTWARE\\MANY\\S7]\nW=dword:1\n";  // joins the earlier section
    };
    constexpr u32 SECTIONS = 40000;
    TestSupport::WriteFile(UserStore(), store(SECTIONS));
    auto start = std::chrono::steady_clock::now();
    HOsRegKey key = OsRegOpenKey(OsRegUserRoot(), u"Software\\Many\\S39999", OS_REG_ACCESS_READ);
    ASSERT_TRUE(key);
    u32 value = 0;
    EXPECT_TRUE(OsRegGetU32(key, u"V", &value));
    EXPECT_EQ(value, SECTIONS - 1);
    OsRegCloseKey(key);
    // Two loads of the store; with each section searched among the earlier ones, each took
    // seconds in an optimised build and minutes under the sanitizers. Indexed, they take about
    // a second under the sanitizers; the bound leaves room for a loaded machine.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);

    // The index follows the sections as they are added, joined and removed.
    TestSupport::WriteFile(UserStore(), store(10));
    key = OsRegOpenKey(OsRegUserRoot(), u"software\\many\\s7", OS_REG_ACCESS_WRITE);
    ASSERT_TRUE(key);
    EXPECT_TRUE(OsRegGetU32(key, u"W", &value));
    EXPECT_EQ(value, 1u);
    // Removing S3 moves S7 from position 6 + 1 to 6 while its key is open. The write of X that
    // follows must still reach S7.
    OsRegDeleteKey(OsRegUserRoot(), u"Software\\Many\\S3");
    OsRegSetU32(key, u"X", 2);
    OsRegCloseKey(key);
    HOsRegKey added = OsRegCreateKey(OsRegUserRoot(), u"Software\\Many\\S3", OS_REG_ACCESS_WRITE);
    OsRegSetU32(added, u"Y", 3);
    OsRegCloseKey(added);
    const std::string text = TestSupport::ReadFile(UserStore());
    OsRegStore parsed;
    EXPECT_EQ(OsRegParse(text.data(), text.size(), &parsed), 0u);
    // Ten sections were loaded, S3 was removed and then added again at the end. The upper-case S7
    // adds none, and neither does the parent Software\Many.
    ASSERT_EQ(parsed.sections.size(), 10u);
    // The joined section keeps the spelling it had first, not that of the later section or of the
    // open call.
    EXPECT_EQ(parsed.sections[6].path, "Software\\Many\\S7");
    EXPECT_EQ(parsed.sections[6].values.size(), 3u);  // V, W and X in one section
    EXPECT_EQ(parsed.sections.back().path, "Software\\Many\\S3");
    EXPECT_EQ(parsed.sections.back().values.size(), 1u);  // only Y: the old values went with it
}
