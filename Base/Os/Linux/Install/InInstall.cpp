// Installation and uninstallation.
#include "Base/Os/Linux/Install/InInstall.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/Install/OsPatch.h"
#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsReg.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// Builds one list of actions that describes an installation, and either runs it to install the
// program or undoes it to uninstall. Paths arrive as wide program strings, become system paths for
// the actions, and are recorded in the registry, where "Path" later leads the uninstaller back to
// the program. Reads try the user's root before the machine's, while registrations are queued for
// the machine first. InInitialize has to run before the registry is read or a list is built, since
// the program's key and the menu names come from its texts. A successful install ends by handing
// over to OsPatchRun.
constexpr const char16_t* MAKER_KEY = u"Software\\Halverd\\";
constexpr const char16_t* UNINSTALL_KEY = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The system's form of a path the program composed ('\' separates there as '/' does); empty
// when it does not fit.
std::string SystemPath(const char16_t* path) {
    char out[OS_ANSI_PATH_BYTES];
    return OsPathToNarrow(out, sizeof(out), path) ? std::string(out) : std::string();
}

std::u16string Wide(const char* text) {
    // Room for one unit per byte and a terminator; the resize then cuts the string to the count
    // the conversion returns.
    std::u16string out(StrLenA(text) + 1, u'\0');
    out.resize(OsStrToWide(out.data(), text, (u32)out.size()));
    return out;
}

std::u16string RegistryFolder() {
    return Wide(InGetRegistryFolder());
}

std::string FolderOf(const std::string& path) {
    // "/opt/kx/Kx" gives "/opt/kx", "/Kx" gives "/", and a bare "Kx" gives ".".
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash ? path.substr(0, slash) : std::string("/");
}

// A relative or empty XDG_DATA_HOME is passed over in favour of HOME. When neither is absolute the
// result is empty, which InGetFolderPath reports as false.
std::string DataHome() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return data;
    const char* home = getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

std::string InstallPrefix() {
    char prefix[OS_ANSI_PATH_BYTES];
    OsRegGetInstallPrefix(prefix, sizeof(prefix));
    return prefix;
}

// The string value of the program's key in one root; empty when absent.
std::u16string ReadValue(HOsRegKey root, const char16_t* valueName) {
    char16_t text[OS_MAX_PATH] = {};
    HOsRegKey key = OsRegOpenKey(root, RegistryFolder().c_str(), OS_REG_ACCESS_READ);
    if (key) {
        OsRegGetString(key, valueName, OS_MAX_PATH, text);
        OsRegCloseKey(key);
    }
    return text;
}

// Writes a value into the program's key of each root that holds the installation's "Path".
template <typename Write>
void WhereInstalled(Write write) {
    for (HOsRegKey root : {OsRegMachineRoot(), OsRegUserRoot()}) {
        if (ReadValue(root, u"Path").empty())
            continue;
        // A key that does not open for writing is passed over without a report, so callers cannot
        // tell whether their value was stored.
        if (HOsRegKey key = OsRegOpenKey(root, RegistryFolder().c_str(), OS_REG_ACCESS_READ | OS_REG_ACCESS_WRITE)) {
            write(key);
            OsRegCloseKey(key);
        }
    }
}

void RemoveEmptyStores() {
    OsRegRemoveEmptyStore(OsRegMachineRoot());
    OsRegRemoveEmptyStore(OsRegUserRoot());
}

}  // namespace

void InReadSetting(u32 chars, char16_t* out, const char16_t* valueName, u32* scope) {
    ASSERT(out && chars && valueName && scope);
    out[0] = 0;
    *scope = 0;
    // An empty user value counts as absent, so the machine's value is tried next.
    std::u16string text = ReadValue(OsRegUserRoot(), valueName);
    if (!text.empty())
        *scope = INSTALL_SCOPE_USER;
    else if (!(text = ReadValue(OsRegMachineRoot(), valueName)).empty())
        *scope = INSTALL_SCOPE_MACHINE;
    // The terminator needs a place too: a value of 10 units needs chars to be at least 11. One
    // that does not fit is reported as absent instead of being cut short.
    if (text.size() + 1 > chars) {
        *scope = 0;
        return;
    }
    StrCopy(out, text.c_str(), chars);
}

bool InGetInstallPath(u32 chars, char16_t* out) {
    char16_t text[OS_MAX_PATH];
    u32 scope = 0;
    InReadSetting(OS_MAX_PATH, text, u"Path", &scope);
    if (!text[0] || !PathFromString(out, text, chars)) {
        // Clears whatever a failed conversion may have left, so that false comes with an empty
        // path.
        out[0] = 0;
        return false;
    }
    return true;
}

void InGetCdPath(u32 chars, char16_t* out) {
    u32 scope = 0;
    InReadSetting(chars, out, u"CD", &scope);
}

int InGetTerritory() {
    for (HOsRegKey root : {OsRegUserRoot(), OsRegMachineRoot()}) {
        HOsRegKey key = OsRegOpenKey(root, RegistryFolder().c_str(), OS_REG_ACCESS_READ);
        u32 value = 0;
        // Kept apart from value, so that a stored 0 is returned as territory 0 and is not taken
        // for a missing one.
        const bool found = key && OsRegGetU32(key, u"Territory", &value);
        OsRegCloseKey(key);
        if (found)
            return (int)value;
    }
    return -1;
}

void InSetChapter(int chapter) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s %d", "Chapter", chapter);
    const std::u16string value = Wide(name);
    WhereInstalled([&](HOsRegKey key) { OsRegSetString(key, value.c_str(), u"1"); });
}

void InSetTerritory(u32 territory) {
    WhereInstalled([&](HOsRegKey key) { OsRegSetU32(key, u"Territory", territory); });
}

void InGetUserDataPath(char16_t* out, u32 chars) {
    ASSERT(out && chars);
    out[0] = 0;
    char16_t documents[OS_MAX_PATH];
    if (!InGetFolderPath(IN_FOLDER_DOCUMENTS, OS_MAX_PATH, documents))
        return;
    StrCopy(out, documents, chars);
    const char16_t* product = IInStrGetLocalizedGameName();
    // Counts the slash and the terminator: a folder of 10 units and a product of 5 need 17. With
    // less room the documents folder stands alone, without a shortened product name.
    if (StrLen(documents) + 1 + StrLen(product) + 1 <= chars && *product) {
        StrCat(out, u"/", chars);
        StrCat(out, product, chars);
    }
}

bool InGetFolderPath(InFolder folder, u32 chars, char16_t* out) {
    ASSERT(out && chars);
    out[0] = 0;
    std::string path;
    switch (folder) {
    case IN_FOLDER_PROGRAM_FILES: {
        const char* prefix = getenv("THV_INSTALL_PREFIX");
        path = prefix && prefix[0] == '/' ? std::string(prefix) : DataHome();
        break;
    }
    case IN_FOLDER_DOCUMENTS: {
        char16_t documents[OS_MAX_PATH];
        if (!OsGetDocumentsFolder(documents, OS_MAX_PATH))
            return false;
        StrCopy(out, documents, chars);
        // This path is already in the program's form, so it skips the conversion at the end. A
        // length equal to chars leaves no place for the terminator and gives false.
        return StrLen(documents) < chars;
    }
    case IN_FOLDER_COMMON_PROGRAMS:
        path = InstallPrefix();
        // Keeps a prefix that ends in a slash from doubling it: "/usr/" and "/usr" both give
        // "/usr/share/applications".
        if (!path.empty())
            path += (path.back() == '/' ? "" : "/") + std::string("share/applications");
        break;
    case IN_FOLDER_PROGRAMS:
        path = DataHome();
        if (!path.empty())
            path += "/applications";
        break;
    default: ASSERT_SWITCH(folder);
    }
    return !path.empty() && OsPathFromSystem(out, path.c_str(), chars);
}

bool InIsAdministrator() {
    return true;
}

void InRelaunchElevated() {}

// Only queues actions; the disk and the registry change when InRunActions or InUndoActions gets
// the list. Install and uninstall share this method so that the undo meets the same folders, keys
// and links, which also needs the same product name both times. A new registration belongs here,
// not in the callers.
void InBuildActions(InActionList* list, const char16_t* exePath, const char16_t* writePath, const void* bytes,
                    u32 size) {
    // Everything written down (the registry's paths, the menu entries) is in the system's form,
    // which the platform's tools read as they stand.
    const std::string exe = SystemPath(exePath);
    const std::string folder = FolderOf(exe);
    InAddFolder(list, 0, folder, true);
    // The image goes to writePath while the records use exe, so a program installed over itself is
    // registered under its final name and not under the ".tmp" one.
    InAddExe(list, 0, SystemPath(writePath), bytes, size);

    char16_t own[OS_MAX_PATH];
    OsGetProgramPath(own, OS_MAX_PATH);
    const std::u16string ownWide = Wide(SystemPath(own).c_str());
    const std::u16string exeWide = Wide(exe.c_str());
    const std::u16string programKey = RegistryFolder();
    // A registration for the machine followed by the same for the user.
    auto both = [list](const std::u16string& key, const std::u16string& value, const std::u16string& text) {
        InAddRegString(list, INSTALL_SCOPE_MACHINE, OsRegMachineRoot(), key, value, text);
        InAddRegString(list, INSTALL_SCOPE_USER, OsRegUserRoot(), key, value, text);
    };
    both(MAKER_KEY, u"", u"");
    both(programKey, u"Path", exeWide);
    both(programKey, u"Src", ownWide);

    // Menu entries: a folder named after the product in the machine's and the user's
    // applications folders, with the program's entry and the two web links.
    const std::string product = InStrGet(0);
    const struct {
        InFolder folder;
        u32 flags;
        std::string base;  // the tree the entries are made in; emptied folders go up to it
    } rows[] = {
        {IN_FOLDER_COMMON_PROGRAMS, INSTALL_SCOPE_MACHINE | INSTALL_FLAG_OPTIONAL, InstallPrefix()},
        {IN_FOLDER_PROGRAMS, INSTALL_SCOPE_USER | INSTALL_FLAG_OPTIONAL, DataHome()},
    };
    for (const auto& row : rows) {
        char16_t wide[OS_MAX_PATH];
        // A folder that cannot be resolved queues no menu entries for its scope; the other scope
        // still gets its own.
        if (!InGetFolderPath(row.folder, OS_MAX_PATH, wide))
            continue;
        const std::string menu = SystemPath(wide) + "/" + product;
        InAddFolder(list, row.flags, menu, true, row.base);
        InAddLink(list, row.flags, menu, product, exe);
        InAddUrl(list, row.flags, menu, InStrGet(9), InStrGet(11));
        InAddUrl(list, row.flags, menu, InStrGet(10), InStrGet(12));
    }

    const std::u16string uninstallKey = UNINSTALL_KEY + Wide(product.c_str());
    // The quotes keep a path with spaces in one piece, as in "/opt/my games/Kx" -uninstall.
    const std::u16string uninstallString = u"\"" + exeWide + u"\" -uninstall";
    const std::u16string productWide = IInStrGetLocalizedGameName();
    both(uninstallKey, u"", u"");
    both(uninstallKey, u"DisplayName", productWide);
    both(uninstallKey, u"UninstallString", uninstallString);

    // Null bytes mark the uninstall list, so an install has to pass its image. For "/opt/kx/Kx"
    // this queues Kx.dat, Kx.tmp and every *.log file in /opt/kx, whichever program wrote the log.
    if (!bytes) {
        InAddDeleteFiles(list, 0, exe + ".dat");
        InAddDeleteFiles(list, 0, exe + ".tmp");
        InAddDeleteFiles(list, 0, folder + "/*.log");
    }
}

bool InInstallAndPatch(const void* bytes, u32 size, const char16_t* exePath) {
    ASSERT(exePath);
    char16_t own[OS_MAX_PATH];
    OsGetProgramPath(own, OS_MAX_PATH);
    char16_t writePath[OS_MAX_PATH];
    StrCopy(writePath, exePath, OS_MAX_PATH);
    // Installing over the running program writes to the ".tmp" name beside it, because Linux
    // refuses to open a running executable for writing. The 5 covers ".tmp" and the terminator.
    if (!StrCmp(exePath, own) && StrLen(exePath) + 5 <= OS_MAX_PATH)
        StrCat(writePath, u".tmp", OS_MAX_PATH);

    const std::string exe = SystemPath(exePath);
    // SystemPath gives an empty string for a path that does not fit, so both names are checked
    // before an action is built from them.
    if (exe.empty() || SystemPath(writePath).empty()) {
        LogMsg(2, "Unable to install: the path is too long");
        return false;
    }
    InActionList list;
    InBuildActions(&list, exePath, writePath, bytes, size);
    u32 mode = 0;
    const bool ok = InRunActions(&list, &mode);
    list.clear();
    if (!ok) {
        LogMsg(2, "Unable to install %s", exe.c_str());
        return false;
    }
    LogMsg(0, "Installed %s for %s", exe.c_str(), (mode & INSTALL_SCOPE_USER) ? "the user" : "the machine");
    // The started copy waits for the patch lock, which this process holds until it ends, so the
    // caller must exit soon after getting true.
    OsPatchRun(bytes, size, writePath);
    return true;
}

void InUninstall() {
    char16_t stored[OS_MAX_PATH];
    u32 scope = 0;
    // Read before anything is removed: scope tells InUndoActions which registrations to undo, and
    // the key it comes from is deleted below.
    InReadSetting(OS_MAX_PATH, stored, u"Path", &scope);
    char16_t exePath[OS_MAX_PATH];
    if (!stored[0] || !PathFromString(exePath, stored, OS_MAX_PATH))
        return;
    InActionList list;
    InBuildActions(&list, exePath, exePath, nullptr, 0);
    InUndoActions(&list, scope);
    list.clear();
    const std::u16string programKey = RegistryFolder();
    // Both roots are cleared whichever scope was found. Chapters and the territory are written
    // after the installation and are not in the action list, so they go with the key.
    OsRegDeleteKey(OsRegMachineRoot(), programKey.c_str());
    OsRegDeleteKey(OsRegUserRoot(), programKey.c_str());
    // The maker's key goes too when nothing else of the maker's is left in it.
    OsRegDeleteLeafKey(OsRegMachineRoot(), MAKER_KEY);
    OsRegDeleteLeafKey(OsRegUserRoot(), MAKER_KEY);
    // Comes after the key deletions, which may be what leaves a store empty.
    RemoveEmptyStores();
    LogMsg(0, "Uninstalled %s", SystemPath(exePath).c_str());
    OsMessageBox(OsWindowGetLast(), InStrGet(14), InStrGet(0), OS_MB_OK);
}
