/*
 * Path arguments are turned by OsPathToNarrow into a UTF-8 stack buffer of OS_ANSI_PATH_BYTES and
 * handed to the matching POSIX or Linux call; text answers go back to the caller as UTF-16,
 * several of them through GiveWide. AttributesOf and FileTimeOf translate stat records, and the
 * attribute query and the folder listing share AttributesOf so that both describe an entry alike.
 * A listing keeps its state in a heap-allocated OsFind: OsFindFirstFile opens it, FindNext
 * advances it, and the caller must end it with OsFindClose.
 */
#include "Base/Os/Linux/OsAnsi.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// The distance from 1601 to 1970 in 100 ns steps, which is 11644473600 seconds times 10000000.
constexpr u64 FILETIME_UNIX_EPOCH = 116444736000000000ull;

// Times before 1601 cannot be expressed and give 0. For 1969 the seconds are negative, and the
// unsigned sum wraps back to the right value: -1 s gives 116444735990000000.
u64 FileTimeOf(const timespec& ts) {
    if (ts.tv_sec < -11644473600LL)
        return 0;
    return FILETIME_UNIX_EPOCH + (u64)((i64)ts.tv_sec * 10000000LL) + (u64)ts.tv_nsec / 100u;
}

// For a link, st must already describe the target while link records that the name itself is a
// symbolic link. For example, a regular file ".x" with mode 0444 gives READONLY | HIDDEN, 0x03.
u32 AttributesOf(const struct stat& st, const char* name, bool link) {
    u32 attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= OS_FILE_ATTRIBUTE_DIRECTORY;
    // One write bit for anybody is enough to count as writable; whether this process may write is
    // not considered.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        attributes |= OS_FILE_ATTRIBUTE_READONLY;
    if (name && name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        attributes |= OS_FILE_ATTRIBUTE_HIDDEN;
    if (link)
        attributes |= OS_FILE_ATTRIBUTE_REPARSE_POINT;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        attributes |= OS_FILE_ATTRIBUTE_SYSTEM;
    // NORMAL stands alone: it is given only when no other bit applies, so the result is never 0.
    return attributes ? attributes : OS_FILE_ATTRIBUTE_NORMAL;
}

// Copies a narrow result into a wide buffer with the capacity rules of the query calls.
u32 GiveWide(const char* narrow, u32 chars, char16_t* out) {
    // need excludes the terminator, so a text of 10 units fits from chars = 11 on; with chars = 10
    // the result is 11 and out is untouched. A caller tells the cases apart by comparing the
    // result with chars.
    const u32 need = OsStrWideLength(narrow);
    if (need + 1 > chars)
        return need + 1;
    return OsStrToWide(out, narrow, chars);
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

bool OsIs9xFamily() {
    return false;
}

bool OsPathToNarrow(char* out, u32 bytes, const char16_t* path) {
    if (!bytes)
        return false;
    // Emptied before the checks, so a null or overlong path leaves an empty text instead of stale
    // bytes.
    out[0] = 0;
    if (!path)
        return false;
    if (OsStrNarrowLength(path) + 1 > bytes)
        return false;
    OsStrToNarrow(out, path, bytes);
    // Going byte by byte is sound in UTF-8, where the bytes of a multi-byte character are all 0x80
    // or above and cannot equal '\\'.
    for (char* p = out; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    return true;
}

int OsCreateFile(const char16_t* path, u32 access, u32 creation) {
    char narrow[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(narrow, sizeof(narrow), path)) {
        // No system call has run at this point, so errno is set by hand to keep the promise of -1
        // with errno set.
        errno = ENAMETOOLONG;
        return -1;
    }
    int flags = O_CLOEXEC;
    const bool read = access & OS_ACCESS_READ;
    const bool write = access & OS_ACCESS_WRITE;
    // Access without either bit opens for reading.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creation) {
        case OS_CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case OS_CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OS_OPEN_EXISTING:
            break;
        case OS_OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case OS_TRUNCATE_EXISTING:
            flags |= O_TRUNC;
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    // The umask still applies to 0644, which matters only when the call creates the file.
    return open(narrow, flags, 0644);
}

bool OsCreateDirectory(const char16_t* path) {
    char narrow[OS_ANSI_PATH_BYTES];
    return OsPathToNarrow(narrow, sizeof(narrow), path) && mkdir(narrow, 0755) == 0;
}

bool OsRemoveDirectory(const char16_t* path) {
    char narrow[OS_ANSI_PATH_BYTES];
    return OsPathToNarrow(narrow, sizeof(narrow), path) && rmdir(narrow) == 0;
}

bool OsDeleteFile(const char16_t* path) {
    char narrow[OS_ANSI_PATH_BYTES];
    return OsPathToNarrow(narrow, sizeof(narrow), path) && unlink(narrow) == 0;
}

bool OsMoveFile(const char16_t* from, const char16_t* to) {
    char a[OS_ANSI_PATH_BYTES], b[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(a, sizeof(a), from) || !OsPathToNarrow(b, sizeof(b), to))
        return false;
    // The kernel checks and renames in one step, so a destination that appears meanwhile is not
    // overwritten.
    if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE) == 0)
        return true;
    // Only "flag or call not supported" leads to the fallback; real failures, such as an existing
    // destination or another file system, end here with errno kept.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename.
    struct stat st;
    // lstat rather than stat, so that a dangling link at the destination also counts as existing.
    if (lstat(b, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(a, b) == 0;
}

u32 OsGetFileAttributes(const char16_t* path) {
    char narrow[OS_ANSI_PATH_BYTES];
    struct stat st;
    if (!OsPathToNarrow(narrow, sizeof(narrow), path) || lstat(narrow, &st) != 0)
        return OS_INVALID_FILE_ATTRIBUTES;
    const bool link = S_ISLNK(st.st_mode);
    // The second stat replaces the link's own record with the target's; a dangling link is thus
    // reported as invalid.
    if (link && stat(narrow, &st) != 0)
        return OS_INVALID_FILE_ATTRIBUTES;
    return AttributesOf(st, BaseName(narrow), link);
}

bool OsSetFileAttributes(const char16_t* path, u32 attributes) {
    char narrow[OS_ANSI_PATH_BYTES];
    struct stat st;
    if (!OsPathToNarrow(narrow, sizeof(narrow), path) || stat(narrow, &st) != 0)
        return false;
    // The other permission bits are carried over. Dropping read-only gives write permission back
    // to the owner alone: 0444 becomes 0644.
    mode_t mode = st.st_mode & 07777;
    if (attributes & OS_FILE_ATTRIBUTE_READONLY)
        mode &= (mode_t) ~(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return chmod(narrow, mode) == 0;
}

// folder keeps its trailing '/' or is empty for the current directory, so a full name is simply
// folder followed by the entry name.
struct OsFind {
    DIR* dir;
    char folder[OS_ANSI_PATH_BYTES];
    char pattern[OS_ANSI_PATH_BYTES];
};

namespace {

// '*' matches any run of bytes, '?' any one byte; everything else stands for itself.
bool Matches(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return !*pattern;
}

// Moves on to the next entry that matches and can be described, skipping those that vanish between
// readdir and lstat. data is written only for a hit, so it keeps its contents at the end of the
// listing. "." and ".." are returned like other names when the pattern matches them.
bool FindNext(OsFind* find, OsFindData* data) {
    while (dirent* entry = readdir(find->dir)) {
        if (!Matches(find->pattern, entry->d_name))
            continue;
        char full[OS_ANSI_PATH_BYTES * 2];
        std::snprintf(full, sizeof(full), "%s%s", find->folder, entry->d_name);
        struct stat st;
        bool link = false;
        if (lstat(full, &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            link = true;
            if (stat(full, &st) != 0)
                continue;  // a dangling link
        }
        if (OsStrWideLength(entry->d_name) >= OS_ANSI_PATH_CHARS)
            continue;
        std::memset(data, 0, sizeof(*data));
        data->attributes = AttributesOf(st, entry->d_name, link);
        data->creationTime = FileTimeOf(st.st_ctim);
        data->lastAccessTime = FileTimeOf(st.st_atim);
        data->lastWriteTime = FileTimeOf(st.st_mtim);
        data->size = S_ISDIR(st.st_mode) ? 0 : (u64)st.st_size;
        OsStrToWide(data->fileName, entry->d_name, OS_ANSI_PATH_CHARS);
        return true;
    }
    return false;
}

}  // namespace

OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* data) {
    char narrow[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(narrow, sizeof(narrow), pattern))
        return nullptr;
    OsFind* find = (OsFind*)MEMALLOC(sizeof(OsFind), MEM_FLAG_ZERO);
    char* slash = std::strrchr(narrow, '/');
    if (slash) {
        // Copies up to and including the '/'; the terminator comes from the zeroed allocation.
        std::memcpy(find->folder, narrow, (size_t)(slash - narrow) + 1);
        std::strcpy(find->pattern, slash + 1);
    } else {
        std::strcpy(find->pattern, narrow);
    }
    // "*.*" names every entry, with or without a '.'.
    if (std::strcmp(find->pattern, "*.*") == 0)
        std::strcpy(find->pattern, "*");
    find->dir = opendir(find->folder[0] ? find->folder : ".");
    // A folder that cannot be opened and one without a match both end here; OsFindClose copes with
    // a null dir.
    if (!find->dir || !FindNext(find, data)) {
        OsFindClose(find);
        return nullptr;
    }
    return find;
}

bool OsFindNextFile(OsFind* find, OsFindData* data) {
    return find && FindNext(find, data);
}

void OsFindClose(OsFind* find) {
    if (!find)
        return;
    if (find->dir)
        closedir(find->dir);
    MemFree(find);
}

u32 OsGetCurrentDirectory(u32 chars, char16_t* out) {
    char narrow[4096];
    if (!getcwd(narrow, sizeof(narrow)))
        return 0;
    return GiveWide(narrow, chars, out);
}

bool OsSetCurrentDirectory(const char16_t* path) {
    ASSERTMSG(path, "dir");
    char narrow[OS_ANSI_PATH_BYTES];
    return OsPathToNarrow(narrow, sizeof(narrow), path) && chdir(narrow) == 0;
}

u32 OsGetFullPathName(const char16_t* path, u32 chars, char16_t* out, char16_t** filePart) {
    char narrow[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(narrow, sizeof(narrow), path) || !narrow[0])
        return 0;
    // Absolute form, then '.' and '..' components resolved by text (the path need not exist).
    char full[OS_ANSI_PATH_BYTES * 2 + 8];
    if (narrow[0] == '/') {
        std::strcpy(full, narrow);
    } else {
        // Both parts are below OS_ANSI_PATH_BYTES, so together with the '/' they fit in full.
        if (!getcwd(full, OS_ANSI_PATH_BYTES))
            return 0;
        std::strcat(full, "/");
        std::strcat(full, narrow);
    }
    char result[sizeof(full)];
    size_t used = 0;
    const char* p = full;
    while (*p) {
        while (*p == '/')
            ++p;
        const char* start = p;
        while (*p && *p != '/')
            ++p;
        const size_t len = (size_t)(p - start);
        if (!len || (len == 1 && start[0] == '.'))
            continue;
        // Cuts the last component together with its '/': "/a/b/../c" becomes "/a/c". At the root
        // there is nothing to cut, so "/.." stays "/".
        if (len == 2 && start[0] == '.' && start[1] == '.') {
            while (used && result[used - 1] != '/')
                --used;
            if (used)
                --used;
            continue;
        }
        result[used++] = '/';
        std::memcpy(result + used, start, len);
        used += len;
    }
    // A trailing separator stays.
    if (!used || full[std::strlen(full) - 1] == '/')
        result[used++] = '/';
    result[used] = 0;
    const u32 n = GiveWide(result, chars, out);
    // n < chars means that out was filled; on a short buffer n is the size needed and out must not
    // be read. A path ending in '/' has no last component and gives a null filePart.
    if (filePart && n < chars) {
        char16_t* last = out;
        for (char16_t* q = out; *q; ++q) {
            if (*q == '/')
                last = q + 1;
        }
        *filePart = *last ? last : nullptr;
    }
    return n;
}

u32 OsGetModuleFileName(char16_t* out, u32 chars) {
    if (!chars)
        return 0;
    char narrow[4096];
    // readlink adds no terminator, hence the byte held back for it.
    ssize_t n = readlink("/proc/self/exe", narrow, sizeof(narrow) - 1);
    out[0] = 0;
    if (n <= 0)
        return 0;
    narrow[n] = 0;
    if (OsStrWideLength(narrow) >= chars)
        return 0;
    return OsStrToWide(out, narrow, chars);
}

u32 OsGetTempPath(u32 chars, char16_t* out) {
    const char* dir = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR is ignored. The leading '/' also guarantees the length of
    // at least 1 that the look at the last character needs.
    if (!dir || dir[0] != '/')
        dir = "/tmp";
    char narrow[OS_ANSI_PATH_BYTES];
    const size_t len = std::strlen(dir);
    if (len + 2 > sizeof(narrow))
        dir = "/tmp";
    std::snprintf(narrow, sizeof(narrow), "%s%s", dir, dir[std::strlen(dir) - 1] == '/' ? "" : "/");
    return GiveWide(narrow, chars, out);
}

u32 OsGetDocumentsFolder(char16_t* out, u32 chars) {
    ASSERTMSG(chars >= OS_ANSI_PATH_CHARS, "chars>=MAX_PATH");
    out[0] = 0;
    char narrow[OS_ANSI_PATH_BYTES];
    const char* docs = std::getenv("XDG_DOCUMENTS_DIR");
    const char* home = std::getenv("HOME");
    if (docs && docs[0] == '/')
        std::snprintf(narrow, sizeof(narrow), "%s", docs);
    else if (home && home[0] == '/')
        std::snprintf(narrow, sizeof(narrow), "%s/Documents", home);
    else
        return 0;
    struct stat st;
    // mkdir creates just the last level, so a missing parent makes the call fail.
    if (stat(narrow, &st) != 0 && mkdir(narrow, 0755) != 0)
        return 0;
    if (OsStrWideLength(narrow) >= chars)
        return 0;
    return OsStrToWide(out, narrow, chars);
}

u64 OsGetDiskFreeSpace(const char16_t* path) {
    char narrow[OS_ANSI_PATH_BYTES];
    // One byte is held back for the '/' that may be appended.
    if (!OsPathToNarrow(narrow, sizeof(narrow) - 1, path))
        return 0;
    size_t len = std::strlen(narrow);
    if (!len || narrow[len - 1] != '/')
        std::strcat(narrow, "/");
    struct statvfs vfs;
    if (statvfs(narrow, &vfs) != 0)
        return 0;
    // Bytes free for the caller never exceed the bytes free in total.
    return (u64)vfs.f_bavail * (u64)vfs.f_frsize;
}

void OsGetSystemErrorText(u32 code, char16_t* out, u32 chars) {
    ASSERTMSG(chars, "chars");
    char narrow[512];
    // This is the GNU strerror_r, which may return a fixed string instead of filling narrow; the
    // text is therefore copied to line before it is changed.
    const char* text = strerror_r((int)code, narrow, sizeof(narrow));
    char line[512];
    std::snprintf(line, sizeof(line), "%s", text ? text : "");
    for (char* p = line; *p; ++p) {
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    }
    OsStrToWide(out, line, chars);
}
