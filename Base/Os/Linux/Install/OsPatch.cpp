// Self-patching.
#include "Base/Os/Linux/Install/OsPatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsFd.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

// Replaces the program's file through a chain of processes, each starting the next. OsPatchRun
// writes the new image to a copy such as Kx.tmp and starts it; there OsPatchCheck writes that
// image over Kx and starts Kx, where OsPatchCheck removes the copies. Whether the running file has
// an extension decides which of the two steps applies. The lock in s_lockFd keeps the order: a
// process that started its successor holds it until it ends, and the successor waits for it in
// OsPatchCheck.
extern char** environ;

namespace {

constexpr u32 PATCH_NAMES = 1000;    // ".000" ... ".999" after ".tmp"
constexpr u32 LEFTOVER_NAMES = 100;  // ".000" ... ".099" removed at start
constexpr u32 SPAWN_BUSY_WAIT_MS = 1000;
constexpr const char* PRIVATE_FOLDER_TAG = ".patch-";  // ".Kx.patch-XXXXXX"

// -1 while this process holds no lock; otherwise the open descriptor is what keeps the lock.
int s_lockFd = -1;

// path with its extension replaced ("" removes it).
bool WithExtension(char16_t* dst, u32 chars, const char16_t* path, const char16_t* ext) {
    // For "Kx.tmp" and ".000" the stem is 2 and the result "Kx.000", which needs 7 units with its
    // terminator.
    const u32 stem = (u32)(PathFindExtension(path) - path);
    if (stem + StrLen(ext) + 1 > chars)
        return false;
    for (u32 i = 0; i < stem; ++i)
        dst[i] = path[i];
    dst[stem] = 0;
    StrCat(dst, ext, chars);
    return true;
}

bool Narrow(char* out, u32 bytes, const char16_t* path) {
    return path[0] && OsPathToNarrow(out, bytes, path);
}

// The folder and name of a system path.
void SplitSys(const char* path, std::string* folder, std::string* name) {
    const char* slash = strrchr(path, '/');
    *folder = slash ? (slash == path ? std::string("/") : std::string(path, (size_t)(slash - path))) : ".";
    *name = slash ? slash + 1 : path;
}

void SyncFolder(const std::string& folder) {
    // A file's own fsync does not cover its name in the folder, so the folder is flushed as well
    // to make the rename last through a crash. A failure here is not reported.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The arguments this process was started with, from the kernel's copy.
std::vector<std::string> ProcessArguments() {
    std::vector<std::string> args;
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return args;
    std::string all;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        all.append(buffer, (size_t)got);
    }
    close(fd);
    for (size_t start = 0; start < all.size();) {
        // Each argument ends in a zero byte. Two in a row give an empty argument, which is kept so
        // that the later ones hold their positions.
        const size_t end = all.find('\0', start);
        const size_t stop = end == std::string::npos ? all.size() : end;
        args.emplace_back(all, start, stop - start);
        start = stop + 1;
    }
    return args;
}

// Reads a whole file; false when it cannot be read whole.
bool ReadFile(const char* path, std::vector<u8>* bytes) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // An empty file is refused, and so is one of 2147483647 bytes or more, which lets OsPatchCheck
    // pass the size on as a u32.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < 0x7FFFFFFF;
    if (ok) {
        bytes->resize((size_t)st.st_size);
        size_t done = 0;
        while (done < bytes->size()) {
            const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            // The end of the file before the size fstat gave means that it shrank meanwhile; the
            // short count then makes the result false.
            if (got <= 0)
                break;
            done += (size_t)got;
        }
        ok = done == bytes->size();
    }
    close(fd);
    return ok;
}

// Removes private folders that a write cut short left beside the program.
void RemovePrivateFolders(const char* programSys) {
    std::string folder, name;
    SplitSys(programSys, &folder, &name);
    // Has to match the name OsPatch builds: for "/opt/Kx" it is ".Kx.patch-", whatever mkdtemp put
    // after it.
    const std::string prefix = "." + name + PRIVATE_FOLDER_TAG;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir))
        if (!strncmp(entry->d_name, prefix.c_str(), prefix.size()))
            found.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    // Names are gathered first and removed after the listing is closed, so readdir does not walk a
    // folder that is changing.
    for (const std::string& path : found) {
        if (DIR* inner = opendir(path.c_str())) {
            std::vector<std::string> files;
            while (const dirent* entry = readdir(inner))
                if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                    files.push_back(path + "/" + entry->d_name);
            closedir(inner);
            for (const std::string& file : files)
                unlink(file.c_str());
        }
        // Takes only an empty folder, so one that holds a subfolder stays.
        rmdir(path.c_str());
    }
}

void ReleaseLock() {
    if (s_lockFd >= 0) {
        ASSERTMSG(flock(s_lockFd, LOCK_UN) == 0, "result");
        close(s_lockFd);
        s_lockFd = -1;
    }
}

}  // namespace

void OsPatchLock() {
    // A second open of the lock file would count as another holder, and flock would then wait for
    // this very process.
    if (s_lockFd >= 0)
        return;
    char16_t runtime[OS_MAX_PATH];
    OsGetRuntimeDir(runtime, OS_MAX_PATH);
    char folder[OS_ANSI_PATH_BYTES];
    if (!Narrow(folder, sizeof(folder), runtime)) {
        LogMsg(2, "OsPatchLock: no runtime folder; the update goes on without the patch lock");
        return;
    }
    const std::string path = std::string(folder) + "/" + OS_PATCH_LOCK_NAME;
    // A flock belongs to the open file, so a program that inherited the descriptor would keep the
    // lock alive and then wait for itself; O_CLOEXEC prevents that. O_NOFOLLOW refuses a link in
    // place of the lock file.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LogMsg(2, "OsPatchLock: %s cannot be opened [%u]; the update goes on without the patch lock",
               path.c_str(), (u32)errno);
        return;
    }
    // The holder's end (however it ends) releases the lock.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            LogMsg(2, "OsPatchLock: flock failed [%u]", (u32)errno);
            close(fd);
            return;
        }
    }
    s_lockFd = fd;
}

// Writes the image into a new private folder and renames it over path, so the name leads either to
// the old file or to the complete new one. A failure before the rename leaves the old file as it
// was.
bool OsPatch(const char16_t* path, const void* bytes, u32 size) {
    ASSERT(path);
    ASSERT(bytes || !size);
    char sys[OS_ANSI_PATH_BYTES];
    if (!Narrow(sys, sizeof(sys), path))
        return false;
    std::string folder, name;
    SplitSys(sys, &folder, &name);
    // Named after the program (the name without extension), so that its start finds it.
    const size_t dot = name.rfind('.');
    // "/opt/Kx.tmp" gives "/opt/.Kx.patch-XXXXXX", whose X's mkdtemp fills in. Lying beside the
    // target keeps the rename within one folder tree, as a rename across file systems fails. A
    // name whose last dot comes first is used whole.
    std::string temp = folder + "/." + name.substr(0, dot == std::string::npos || !dot ? name.size() : dot) +
                       PRIVATE_FOLDER_TAG + "XXXXXX";
    if (!mkdtemp(temp.data())) {
        LogMsg(2, "OsPatch: no private folder beside %s [%u]", sys, (u32)errno);
        return false;
    }
    const std::string image = temp + "/" + name;
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    bool ok = fd >= 0;
    if (!ok)
        LogMsg(2, "OsPatch: open failed [%u]", (u32)errno);
    if (ok && !OsFdWriteAll(fd, bytes, size)) {
        LogMsg(2, "OsPatch: write failed [%u]", (u32)errno);
        ok = false;
    }
    // Flushed before the rename, so that a crash cannot leave the final name on an image that
    // never reached the disk.
    if (ok && (fsync(fd) != 0 || fchmod(fd, 0755) != 0)) {
        LogMsg(2, "OsPatch: sync failed [%u]", (u32)errno);
        ok = false;
    }
    if (fd >= 0 && close(fd) != 0) {
        LogMsg(2, "OsPatch: close failed [%u]", (u32)errno);
        ok = false;
    }
    if (ok && rename(image.c_str(), sys) != 0) {
        LogMsg(2, "OsPatch: rename to %s failed [%u]", sys, (u32)errno);
        ok = false;
    }
    if (!ok)
        unlink(image.c_str());
    // By now the image has been renamed away or unlinked, and rmdir needs the folder empty.
    rmdir(temp.c_str());
    if (ok)
        SyncFolder(folder);
    return ok;
}

bool OsPatchLaunch(const char16_t* path) {
    ASSERT(path);
    char sys[OS_ANSI_PATH_BYTES];
    if (!Narrow(sys, sizeof(sys), path))
        return false;
    std::vector<std::string> args = ProcessArguments();
    if (args.empty())
        args.emplace_back();
    // The new process sees its own path as argument 0, and the rest of this command line is passed
    // on unchanged.
    args[0] = sys;
    std::vector<char*> argv;
    // These pointers lead into args, which must stay unchanged until the last spawn attempt.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The new program starts as from a shell: no blocked signals, default handlers.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so error is what gets tested
    // and logged.
    int error = posix_spawn(&pid, sys, nullptr, &attr, argv.data(), environ);
    // A program being started by another thread holds the just-written image open for
    // writing until its own start completes.
    for (u32 waited = 0; error == ETXTBSY && waited < SPAWN_BUSY_WAIT_MS; waited += 10) {
        // Ten milliseconds a turn, so at most 100 further attempts.
        usleep(10000);
        error = posix_spawn(&pid, sys, nullptr, &attr, argv.data(), environ);
    }
    posix_spawnattr_destroy(&attr);
    if (error) {
        LogMsg(2, "posix_spawn(%s) failed [%u]", sys, (u32)error);
        return false;
    }
    return true;
}

void OsPatchRun(const void* bytes, u32 size, const char16_t* target) {
    OsPatchLock();
    char16_t path[OS_MAX_PATH];
    if (target && target[0] && PathIsFile(target))
        StrCopy(path, target, OS_MAX_PATH);
    else
        OsGetProgramPath(path, OS_MAX_PATH);
    char sys[OS_ANSI_PATH_BYTES];
    // With size 0 nothing is written, and the chosen file is started as it stands.
    if (size) {
        const char16_t* ext = u".tmp";
        char16_t number[8];
        char16_t copy[OS_MAX_PATH];
        // The suffix made at the end of one pass is used in the next: pass 0 tries Kx.tmp, pass 1
        // Kx.000 and pass 1000 Kx.999, after which failure is fatal. It is fatal at once when the
        // name does not fit or no file stands in the way, since another number would not help.
        for (u32 i = 0;; ++i) {
            if (!WithExtension(copy, OS_MAX_PATH, path, ext))
                copy[0] = 0;
            if (copy[0] && OsPatch(copy, bytes, size))
                break;
            // A name that holds a file which could not be replaced is passed over.
            if (!copy[0] || !PathIsFile(copy) || i == PATCH_NAMES) {
                Narrow(sys, sizeof(sys), copy[0] ? copy : path);
                ExeFatalf("Unable to write patch file '%s'", sys);
            }
            StrPrintf(number, ArrSize(number), u".%03u", i);
            ext = number;
        }
        StrCopy(path, copy, OS_MAX_PATH);
    }
    if (!Narrow(sys, sizeof(sys), path))
        sys[0] = 0;
    if (!OsPatchLaunch(path))
        ExeFatalf("Unable to execute patch file '%s'", sys);
    LogMsg(0, "OsPatchRun: started %s", sys);
}

// False means that a successor was started and the caller should end; true means carry on, also
// when the replacement failed.
bool OsPatchCheck() {
    OsPatchLock();
    char16_t own[OS_MAX_PATH];
    OsGetProgramPath(own, OS_MAX_PATH);
    char sys[OS_ANSI_PATH_BYTES];
    if (!Narrow(sys, sizeof(sys), own)) {
        ReleaseLock();
        return true;
    }
    char16_t other[OS_MAX_PATH];
    if (*PathFindExtension(own)) {
        // A copy: put its image in place of the program and start that.
        std::vector<u8> bytes;
        if (WithExtension(other, OS_MAX_PATH, own, u"") && ReadFile(sys, &bytes) &&
            OsPatch(other, bytes.data(), (u32)bytes.size()) && OsPatchLaunch(other)) {
            LogMsg(0, "OsPatchCheck: %s put in place and started", sys);
            // Returns with the lock still held: the started program waits in OsPatchLock until
            // this process has ended.
            return false;
        }
        LogMsg(2, "OsPatchCheck: %s could not be put in place; running as it is", sys);
    } else {
        // The program: remove what the hops left.
        if (WithExtension(other, OS_MAX_PATH, own, u".tmp") && PathIsFile(other))
            PathDeleteFile(other);
        // OsPatchRun hands the numbers out from .000 upward, so the first one that cannot be
        // deleted ends the sweep. With Kx.000 and Kx.001 present, the third turn stops it.
        for (u32 i = 0; i < LEFTOVER_NAMES; ++i) {
            char16_t ext[8];
            StrPrintf(ext, ArrSize(ext), u".%03u", i);
            if (!WithExtension(other, OS_MAX_PATH, own, ext) || !PathDeleteFile(other))
                break;
        }
        RemovePrivateFolders(sys);
    }
    // This process goes on as the program and may run for long, so it gives the lock up for a
    // later update.
    ReleaseLock();
    return true;
}
