// The install-folder choice.
#include "Base/Os/Linux/Install/InFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Os/Linux/OsMessageBox.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

namespace {

// Proposes an install folder and checks a chosen one by really creating it and writing a probe
// file. TestFolder makes the trial and records the folders in a CreatedChain; its callers
// InFolderTest and InCheckInstallDir then call RemoveChain, whether the trial worked or not. The
// default goes through its sources in order and tries out only the programs and documents folders.
// Errors are errno values, apart from the code below for an empty folder name.
constexpr u32 ERROR_PATH_NOT_FOUND = 3;

InStoredPathProc s_storedPath = nullptr;
InFreeSpaceProc s_freeSpace = nullptr;

bool Empty(const char16_t* s) {
    return !s || !*s;
}

// folder + "/" + the product name.
bool AppendProduct(u32 chars, char16_t* out, const char16_t* folder) {
    const char16_t* product = IInStrGetLocalizedGameName();
    ASSERTMSG(*product, "*IInStrGetLocalizedGameName()");
    const u32 a = StrLen(folder), b = StrLen(product);
    // Counts the slash and the terminator: "/opt" and "Game" need 4 + 1 + 4 + 1 = 10 units. The
    // slash is counted even when the folder already ends in one.
    if (a + 1 + b + 1 > chars)
        return false;
    StrCopy(out, folder, chars);
    if (a && !PathIsSlash(folder[a - 1]))
        StrCat(out, u"/", chars);
    StrCat(out, product, chars);
    return true;
}

void FolderOf(u32 chars, char16_t* out, const char16_t* file) {
    StrCopy(out, file, chars);
    char16_t* name = const_cast<char16_t*>(PathFindName(out));
    // Drops the slash before the name too, unless it is the root: "/a/prog" gives "/a", but
    // "/prog" gives "/".
    if (name > out && PathIsSlash(name[-1]) && name - 1 > out)
        --name;
    *name = 0;
}

bool IsSetupName(const char16_t* path) {
    const char16_t* name = PathFindName(path);
    return !StrCmp(name, u"KxSetup") || !StrCmp(name, u"KxSetupFull");
}

// The folders that the test creates, from the deepest up, so that exactly those are removed.
struct CreatedChain {
    // Filled from the shallowest level to the deepest, which RemoveChain relies on.
    char levels[16][OS_ANSI_PATH_BYTES];
    u32 count = 0;
};

u32 CreateChain(const char* path, CreatedChain* chain) {
    // Find the deepest existing ancestor, then create the levels below it in order.
    char work[OS_ANSI_PATH_BYTES];
    StrCopyA(work, path, sizeof(work));
    size_t len = strlen(work);
    while (len > 1 && work[len - 1] == '/')
        work[--len] = 0;
    char missing[16][OS_ANSI_PATH_BYTES];
    u32 depth = 0;
    struct stat st;
    // Climbs until something exists: if only "/a" is there, "/a/b/c" leaves missing as "/a/b/c",
    // "/a/b" with depth 2.
    while (stat(work, &st) != 0) {
        // Only a missing level lets the climb go on; other errors, such as a denied search, end
        // the test, as does a seventeenth missing level.
        if (errno != ENOENT || depth == 16)
            return (u32)(errno ? errno : ENAMETOOLONG);
        StrCopyA(missing[depth++], work, OS_ANSI_PATH_BYTES);
        char* slash = strrchr(work, '/');
        if (!slash || slash == work)
            break;
        *slash = 0;
    }
    // st is filled only by a stat that succeeded, which is certain here when depth is 0. A plain
    // file at the path ends up in this branch.
    if (!depth && !S_ISDIR(st.st_mode))
        return (u32)ENOTDIR;
    // Runs backwards because the parents were stored last. If a level fails, those made before it
    // are already in the chain for the caller to remove.
    for (u32 i = depth; i-- > 0;) {
        if (mkdir(missing[i], 0755) != 0 && errno != EEXIST)
            return (u32)errno;
        if (chain->count < 16)
            StrCopyA(chain->levels[chain->count++], missing[i], OS_ANSI_PATH_BYTES);
    }
    return 0;
}

void RemoveChain(CreatedChain* chain) {
    // The deepest goes first, as rmdir takes only empty folders.
    for (u32 i = chain->count; i-- > 0;)
        rmdir(chain->levels[i]);
    chain->count = 0;
}

const char* SystemMessage(u32 error) {
    // The code needs its own text because strerror would read 3 as an unrelated errno value.
    return error == ERROR_PATH_NOT_FOUND ? "The system cannot find the path specified." : strerror((int)error);
}

u32 TestFolder(u32 chars, char16_t* folder, CreatedChain* chain) {
    if (Empty(folder))
        return ERROR_PATH_NOT_FOUND;
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, folder, OS_MAX_PATH))
        return (u32)ENAMETOOLONG;
    char sys[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(sys, sizeof(sys), full))
        return (u32)ENAMETOOLONG;
    if (const u32 e = CreateChain(sys, chain))
        return e;
    char probe[OS_ANSI_PATH_BYTES + 16];
    std::snprintf(probe, sizeof(probe), "%s/_temp$.dat", sys);
    // O_EXCL makes an existing file of this name an error instead of truncating it and then
    // deleting it below.
    const int fd = open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return (u32)errno;
    // The probe must be gone before RemoveChain runs, or its folder would not be empty.
    unlink(probe);
    close(fd);
    // The caller's text is replaced only on success; after an error it still reads as given.
    StrCopy(folder, full, chars);
    return 0;
}

}  // namespace

void InSetStoredPathProc(InStoredPathProc proc) {
    s_storedPath = proc;
}

void InSetFreeSpaceProc(InFreeSpaceProc proc) {
    s_freeSpace = proc;
}

u32 InFolderTest(u32 chars, char16_t* folder) {
    CreatedChain chain;
    const u32 e = TestFolder(chars, folder, &chain);
    RemoveChain(&chain);
    return e;
}

void InGetDefaultInstallDirFrom(const InFolderSources& s, u32 chars, char16_t* out) {
    if (!Empty(s.storedInstallPath)) {
        FolderOf(chars, out, s.storedInstallPath);
        return;
    }
    if (!Empty(s.programPath) && !IsSetupName(s.programPath)) {
        FolderOf(chars, out, s.programPath);
        return;
    }
    for (const char16_t* base : {s.programsFolder, s.documentsFolder}) {
        if (Empty(base) || !AppendProduct(chars, out, base))
            continue;
        // 0 means usable, and out then already holds the full path. Otherwise the next base
        // overwrites out.
        if (!InFolderTest(chars, out))
            return;
    }
    // The last resort is not tried out, so the later check of the chosen folder may still refuse
    // it. If it does not fit, the result is empty.
    if (!AppendProduct(chars, out, Empty(s.homeFolder) ? u"/" : s.homeFolder))
        out[0] = 0;
}

void InGetDefaultInstallDir(u32 chars, char16_t* out) {
    char16_t stored[OS_MAX_PATH] = {};
    if (!(s_storedPath ? s_storedPath : InGetInstallPath)(OS_MAX_PATH, stored))
        stored[0] = 0;
    char16_t program[OS_MAX_PATH] = {};
    char self[OS_ANSI_PATH_BYTES];
    // readlink adds no terminator, so one byte is kept free for it. On failure program stays empty
    // and that source is skipped.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) {
        self[n] = 0;
        OsPathFromSystem(program, self, OS_MAX_PATH);
    }
    char16_t programs[OS_MAX_PATH] = {}, documents[OS_MAX_PATH] = {}, home[OS_MAX_PATH] = {};
    const char* homeDir = getenv("HOME");
    InGetFolderPath(IN_FOLDER_PROGRAM_FILES, OS_MAX_PATH, programs);
    OsGetDocumentsFolder(documents, OS_MAX_PATH);
    if (homeDir)
        OsPathFromSystem(home, homeDir, OS_MAX_PATH);
    InGetDefaultInstallDirFrom({stored, program, programs, documents, home}, chars, out);
}

bool InCheckInstallDir(void* parent, u32 chars, char16_t* folder) {
    char message[1024] = {};
    CreatedChain chain;
    const u32 e = TestFolder(chars, folder, &chain);
    if (e) {
        std::snprintf(message, sizeof(message), "%s %s (%u)", InStrGet(e == ERROR_PATH_NOT_FOUND ? 4 : 5),
                      SystemMessage(e), e);
    } else {
        // Asked before RemoveChain, while the folder still exists even if only the test made it.
        const u64 bytes = s_freeSpace ? s_freeSpace(folder) : OsGetDiskFreeSpace(folder);
        // Decimal megabytes, rounded down: 3,600,000,000 bytes give 3600 and pass, one byte less
        // gives 3599 and fails.
        const u64 mb = bytes / 1000000;
        if (mb < IN_REQUIRED_MB) {
            const u32 available = mb > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)mb;
            // Installer text 13 takes the required and the available megabytes.
            const char* format = InStrGet(13);
            u32 conversions = 0;
            // Counts the conversions, stepping over "%%" as a literal sign, because the format is
            // loaded text and must match the two numbers passed. Any other shape is shown as it
            // stands, without the numbers.
            for (const char* p = format; *p; ++p)
                if (*p == '%')
                    conversions += p[1] == '%' ? (++p, 0) : 1;
            if (conversions == 2 && strstr(format, "%u") && !strstr(format, "%s") && !strstr(format, "%n"))
                std::snprintf(message, sizeof(message), format, IN_REQUIRED_MB, available);
            else
                std::snprintf(message, sizeof(message), "%s", format);
        }
    }
    RemoveChain(&chain);
    // An empty message is the sign of success.
    if (!message[0])
        return true;
    OsMessageBox(parent ? parent : OsWindowGetLast(), message, InStrGet(4), OS_MB_OK);
    return false;
}
