// Installation into a private prefix and XDG tree: files, registry values in the chosen scope,
// desktop entries read back, the per-user fallback, the rollback and the uninstallation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/OsReg.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Path.h"
#include "Tests/Base/Os/Linux/Install/InTestTexts.h"
#include "Tests/Support/MessageBoxCapture.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

namespace fs = std::filesystem;
using TestSupport::FolderTree;
using TestSupport::Narrow;
using TestSupport::ReadFile;
using TestSupport::Wide;

namespace {

// Runs the installer's action list against throwaway folders that environment variables point to,
// then reads the results back from disk and from the registry. The fixture takes a snapshot of the
// prefix, data and config trees before each test, and a rollback or an uninstallation must bring
// them back to exactly that state. Small readers for desktop entries and Exec values stand in for
// a desktop, so the written entries are judged by what they mean and not by their exact text.
const char* const* const TEXTS = IN_TEST_TEXTS;

// The keys of one group of a desktop entry.
std::map<std::string, std::string> DesktopGroup(const std::string& text, const std::string& group) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            // Each header switches collecting on or off, so the Name of the uninstall action
            // cannot overwrite the Name of the main entry.
            inGroup = line == "[" + group + "]";
            continue;
        }
        // Only the first '=' separates, so a value that contains '=' itself stays whole.
        const size_t eq = line.find('=');
        if (inGroup && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Reads an Exec value back into its arguments as a desktop would: the string value's escapes,
// then the quoting rules, then "%%" as '%'.
std::vector<std::string> ParseExec(const std::string& value) {
    // The two layers must be undone one after the other. A dollar sign in a quoted argument is
    // stored as two backslashes and '$'; this pass leaves one backslash and '$', and the quoting
    // pass below leaves '$'.
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            unescaped += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> args;
    std::string arg;
    // The flag any tells an empty argument from no argument: a pair of quotes with nothing between
    // them sets it and yields an empty string, while a second space in a row adds nothing.
    bool quoted = false, any = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // Inside quotes a backslash escapes only the quote, the backtick, the dollar sign and the
        // backslash; before any other character it is kept. Spaces do not split here, but "%%"
        // still becomes '%'.
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < unescaped.size() && strchr("\"`$\\", unescaped[i + 1]))
                arg += unescaped[++i];
            else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%')
                arg += unescaped[++i];
            else
                arg += c;
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ' ') {
            if (any)
                args.push_back(arg);
            arg.clear();
            any = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            arg += unescaped[++i];
            any = true;
        } else {
            arg += c;
            any = true;
        }
    }
    // No space follows the last argument, so the loop has not stored it yet.
    if (any)
        args.push_back(arg);
    return args;
}

std::u16string RegValue(HOsRegKey root, const char16_t* key, const char16_t* value) {
    // The zeroed buffer makes a key that does not open read as an empty string, which the tests
    // use to mean "not registered here".
    char16_t text[300] = {};
    if (HOsRegKey k = OsRegOpenKey(root, key, OS_REG_ACCESS_READ)) {
        OsRegGetString(k, value, 300, text);
        OsRegCloseKey(k);
    }
    return text;
}

// An action that always fails and is required.
class CFailAction : public CInAction {
public:
    CFailAction() : CInAction(0) {}
    bool Do() override { return false; }
    void Undo() override {}
};

// A private prefix, XDG tree and home, with the installer's texts given.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time in one working folder
        // apart.
        m_root = fs::absolute("InstallTest-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        for (const char* name : {"THV_INSTALL_PREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME", "XDG_DOCUMENTS_DIR"}) {
            const char* old = getenv(name);
            m_savedEnv.emplace_back(name, old ? old : "");
            // An unset variable and an empty one are both saved as "", so this flag is what lets
            // TearDown unset the first and restore the second.
            m_hadEnv.push_back(old != nullptr);
        }
        Set("THV_INSTALL_PREFIX", "prefix");
        Set("XDG_DATA_HOME", "data");
        Set("XDG_CONFIG_HOME", "config");
        Set("HOME", "home");
        // Without this variable the documents folder comes from HOME, which
        // FoldersAndUserDataFollowTheEnvironment relies on; a value from the user's session would
        // lead out of the private tree.
        unsetenv("XDG_DOCUMENTS_DIR");
        // A foreign folder and entry stand beside the place for the installer's own menu folder,
        // so an uninstallation that removes too much shows up in the comparison.
        fs::create_directories(m_root / "data" / "applications" / "other");
        std::ofstream(m_root / "data" / "applications" / "other.desktop") << "[Desktop Entry]\n";
        fs::create_directories(m_root / "config");
        fs::create_directories(m_root / "home");
        InResetForTest();
        InInitialize(TEXTS, nullptr);
        // The snapshot has to come last, after everything the fixture itself creates.
        m_before = Trees();
    }
    void TearDown() override {
        for (size_t i = 0; i < m_savedEnv.size(); ++i) {
            if (m_hadEnv[i])
                setenv(m_savedEnv[i].first.c_str(), m_savedEnv[i].second.c_str(), 1);
            else
                unsetenv(m_savedEnv[i].first.c_str());
        }
        InResetForTest();
        fs::remove_all(m_root);
    }
    void Set(const char* name, const char* sub) {
        fs::create_directories(m_root / sub);
        setenv(name, (m_root / sub).c_str(), 1);
    }
    std::vector<std::set<std::string>> Trees() {
        // The home tree is not part of the snapshot, so a test that installs below it must check
        // there separately.
        return {FolderTree(m_root / "prefix"), FolderTree(m_root / "data"), FolderTree(m_root / "config")};
    }
    // Installs an image at exe the way InInstallAndPatch does, without starting it.
    bool Install(const fs::path& exe, u32* mode, bool failAtEnd = false) {
        const std::u16string path = Wide(exe.string());
        InActionList list;
        InBuildActions(&list, path.c_str(), path.c_str(), m_image.data(), (u32)m_image.size());
        // Added at the end, the failing action is reached only after the real ones have run, so
        // the rollback has the whole installation to take back.
        if (failAtEnd)
            list.push_back(std::make_unique<CFailAction>());
        return InRunActions(&list, mode);
    }

    fs::path m_root;
    std::vector<std::pair<std::string, std::string>> m_savedEnv;
    std::vector<bool> m_hadEnv;
    std::vector<std::set<std::string>> m_before;
    // The literal is split because 'E' is a hexadecimal digit and would otherwise be read as part
    // of the \x escape.
    const std::string m_image = "\x7f" "ELF image bytes";
};

TEST_F(InstallTest, MachineInstallRegistersEntriesAndUninstallRestoresTrees) {
    // The name gathers the characters that Exec quoting has to treat specially: spaces, quotes, a
    // percent sign, a dollar sign and backticks.
    const fs::path folder = m_root / "prefix" / "Games \"quoted\" 50% $HOME `x`";
    const fs::path exe = folder / "Kx";
    u32 mode = 0;
    ASSERT_TRUE(Install(exe, &mode));
    EXPECT_EQ(mode, (u32)INSTALL_SCOPE_MACHINE);
    EXPECT_EQ(ReadFile(exe), m_image);
    EXPECT_EQ((int)(fs::status(exe).permissions() & fs::perms::all), 0755);

    const std::u16string key = u"Software\\Halverd\\Thornvale";
    const std::u16string exeWide = Wide(exe.string());
    EXPECT_EQ(RegValue(OsRegMachineRoot(), key.c_str(), u"Path"), exeWide);
    // A machine installation writes to the machine root alone; a second copy under the user root
    // would make the scope ambiguous.
    EXPECT_EQ(RegValue(OsRegUserRoot(), key.c_str(), u"Path"), u"");
    EXPECT_EQ(RegValue(OsRegMachineRoot(), u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Thornvale",
                       u"UninstallString"),
              u"\"" + exeWide + u"\" -uninstall");
    char16_t path[300];
    ASSERT_TRUE(InGetInstallPath(300, path));
    EXPECT_EQ(std::u16string(path), exeWide);

    // The menu entry and the web links, read back as a desktop reads them.
    const fs::path menu = m_root / "prefix" / "share" / "applications" / "Thornvale";
    const std::string entry = ReadFile(menu / "Thornvale.desktop");
    auto main = DesktopGroup(entry, "Desktop Entry");
    EXPECT_EQ(main["Type"], "Application");
    EXPECT_EQ(main["Name"], "Thornvale");
    // The path contains spaces, yet it has to come back as a single argument.
    EXPECT_EQ(ParseExec(main["Exec"]), std::vector<std::string>{exe.string()});
    EXPECT_EQ(main["Actions"], "Uninstall;");
    auto uninstall = DesktopGroup(entry, "Desktop Action Uninstall");
    EXPECT_EQ(uninstall["Name"], "Uninstall");
    EXPECT_EQ(ParseExec(uninstall["Exec"]), (std::vector<std::string>{exe.string(), "-uninstall"}));
    auto web = DesktopGroup(ReadFile(menu / "Thornvale Support Web Site.desktop"), "Desktop Entry");
    EXPECT_EQ(web["Type"], "Link");
    EXPECT_EQ(web["URL"], TEXTS[12]);
    EXPECT_TRUE(fs::exists(menu / "Thornvale Web Site.desktop"));
    // The menu entry belongs to the chosen scope only, so the user's own applications folder gets
    // none.
    EXPECT_FALSE(fs::exists(m_root / "data" / "applications" / "Thornvale"));

    // Things the program made beside itself go with it.
    std::ofstream(folder / "Kx.dat") << "archive";
    std::ofstream(folder / "Kx.tmp") << "copy";
    // The capture must exist before InUninstall runs, so that the closing message is recorded.
    CMessageBoxCapture boxes;
    InUninstall();
    // Equal trees mean that the program folder, the menu entries and the registry files below
    // these three folders are all gone.
    EXPECT_EQ(Trees(), m_before);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Uninstall Successful");
    EXPECT_EQ(boxes.boxes[0].caption, "Thornvale");
    EXPECT_FALSE(InGetInstallPath(300, path));
}

TEST_F(InstallTest, ChosenFolderInTheComposedFormIsMadeWithItsParents) {
    // The download layer composes the target with '\\' separators; nothing of the folder exists,
    // and its parents below the home are the user's alone.
    const fs::path folder = m_root / "home" / "Games" / "Thornvale";
    const fs::path exe = folder / "Kx";
    char16_t target[300];
    PathCombine(target, Wide(folder.string()).c_str(), u"Kx", 300);
    // If PathCombine produced no backslash, the rest of this test would pass without testing the
    // conversion.
    ASSERT_NE(std::u16string(target).find(u'\\'), std::u16string::npos);
    InActionList list;
    InBuildActions(&list, target, target, m_image.data(), (u32)m_image.size());
    u32 mode = 0;
    ASSERT_TRUE(InRunActions(&list, &mode));
    EXPECT_EQ(ReadFile(exe), m_image);
    EXPECT_EQ((int)(fs::status(m_root / "home" / "Games").permissions() & fs::perms::all), 0700);
    EXPECT_EQ((int)(fs::status(folder).permissions() & fs::perms::all), 0700);

    // What is written down is the system's form, which the next start and the platform's tools
    // read as it stands.
    const std::u16string key = u"Software\\Halverd\\Thornvale";
    EXPECT_EQ(RegValue(OsRegMachineRoot(), key.c_str(), u"Path"), Wide(exe.string()));
    char16_t path[300];
    ASSERT_TRUE(InGetInstallPath(300, path));
    EXPECT_EQ(std::u16string(path), Wide(exe.string()));
    const fs::path menu = m_root / "prefix" / "share" / "applications" / "Thornvale";
    EXPECT_EQ(ParseExec(DesktopGroup(ReadFile(menu / "Thornvale.desktop"), "Desktop Entry")["Exec"]),
              std::vector<std::string>{exe.string()});

    CMessageBoxCapture boxes;
    InUninstall();
    EXPECT_EQ(Trees(), m_before);
    // The program lies below the home folder, which Trees() does not cover.
    EXPECT_FALSE(fs::exists(exe));
}

TEST_F(InstallTest, UnwritablePrefixGivesUserScope) {
    // Nothing can be made under the prefix's etc and share (files stand there).
    std::ofstream(m_root / "prefix" / "etc") << "not a folder";
    std::ofstream(m_root / "prefix" / "share") << "not a folder";
    // The snapshot is taken again because the two blocking files were added after SetUp; against
    // the old one the final comparison would fail even after a complete uninstallation.
    m_before = Trees();
    const fs::path exe = m_root / "data" / "Thornvale" / "Kx";
    u32 mode = 0;
    ASSERT_TRUE(Install(exe, &mode));
    EXPECT_EQ(mode, (u32)INSTALL_SCOPE_USER);
    const std::u16string key = u"Software\\Halverd\\Thornvale";
    EXPECT_EQ(RegValue(OsRegUserRoot(), key.c_str(), u"Path"), Wide(exe.string()));
    char16_t text[300];
    u32 scope = 0;
    // The scope comes back with the value and tells which of the two roots it was found in.
    InReadSetting(300, text, u"Path", &scope);
    EXPECT_EQ(scope, (u32)INSTALL_SCOPE_USER);
    const fs::path menu = m_root / "data" / "applications" / "Thornvale";
    EXPECT_EQ(ParseExec(DesktopGroup(ReadFile(menu / "Thornvale.desktop"), "Desktop Entry")["Exec"]),
              std::vector<std::string>{exe.string()});

    // Chapters and the territory go where the installation is.
    InSetChapter(2);
    // The chapter number becomes part of the value name, and the value lands under the user root
    // because that is where this installation is registered.
    EXPECT_EQ(RegValue(OsRegUserRoot(), key.c_str(), u"Chapter 2"), u"1");
    InSetTerritory(3);
    EXPECT_EQ(InGetTerritory(), 3);

    CMessageBoxCapture boxes;
    InUninstall();
    EXPECT_EQ(Trees(), m_before);
    // The territory is stored with the installation, so it is gone after the uninstallation and
    // reads as -1.
    EXPECT_EQ(InGetTerritory(), -1);
}

TEST_F(InstallTest, FailingRequiredActionRemovesShortcutsAndEverythingElse) {
    const fs::path exe = m_root / "data" / "Thornvale" / "Kx";
    u32 mode = 0;
    EXPECT_FALSE(Install(exe, &mode, true));
    EXPECT_EQ(Trees(), m_before);
    // And so does one that fails at the very start (no folder can be made).
    std::ofstream(m_root / "data" / "blocked") << "a file";
    // The blocking file is now part of the expected state, and the rollback must leave it alone.
    m_before = Trees();
    EXPECT_FALSE(Install(m_root / "data" / "blocked" / "Kx", &mode));
    EXPECT_EQ(Trees(), m_before);
}

TEST(InstallDesktop, ExecQuotingReadsBack) {
    const std::vector<std::vector<std::string>> cases = {
        {"/opt/Kx"},
        {"/opt/Games dir/Kx", "-uninstall"},
        {"/opt/\"q\" 100% $HOME `id`/Kx", "-uninstall"},
        {"/opt/back\\slash/tab\there/Kx", "two words", "%f"},
    };
    for (const auto& args : cases) {
        // The first element is the program and goes in separately; ParseExec returns both parts as
        // one list, so the result can be compared with args directly.
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        const std::string exec = InDesktopExec(args[0], rest);
        EXPECT_EQ(ParseExec(exec), args) << exec;
        // A tab has to be written as an escape, not as the raw character. In the same row "%f"
        // must come back as literal text, which needs its percent sign doubled.
        EXPECT_EQ(exec.find('\t'), std::string::npos);
    }
}

TEST_F(InstallTest, FoldersAndUserDataFollowTheEnvironment) {
    char16_t path[300];
    ASSERT_TRUE(InGetFolderPath(IN_FOLDER_PROGRAM_FILES, 300, path));
    EXPECT_EQ(Narrow(path), (m_root / "prefix").string());
    // With the prefix gone, the programs folder falls back to the user's data folder. TearDown
    // puts the variable back.
    unsetenv("THV_INSTALL_PREFIX");
    ASSERT_TRUE(InGetFolderPath(IN_FOLDER_PROGRAM_FILES, 300, path));
    EXPECT_EQ(Narrow(path), (m_root / "data").string());
    InGetUserDataPath(path, 300);
    EXPECT_EQ(Narrow(path), (m_root / "home" / "Documents" / "Thornvale").string());
    EXPECT_TRUE(InIsAdministrator());
}

}  // namespace
