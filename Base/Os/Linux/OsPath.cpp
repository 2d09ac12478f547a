/*
 * Takes paths apart, joins and compares them as wide text, and creates, removes and searches for
 * files and folders. The text functions work on the characters alone, while those that reach the
 * file system mostly make the path full with PathFromString and narrow it with OsPathToNarrow
 * before the system call. The folder getters at the end answer through a caller's buffer and leave
 * it empty when they fail, except for the temporary folder, which has a fallback. Results that do
 * not fit are mostly refused and not cut short, but PathMake and PathSplit truncate.
 */
#include "Base/Os/Linux/OsPath.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

u32 Len(const char16_t* s) {
    u32 n = 0;
    while (s[n])
        ++n;
    return n;
}

// Copies with truncation; always terminated.
void Copy(char16_t* dst, u32 chars, const char16_t* src) {
    // chars must be at least 1, since the terminator is written in any case.
    u32 i = 0;
    for (; src[i] && i + 1 < chars; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

// Folds the letters A to Z only; other characters compare as they are.
char16_t Lower(char16_t c) {
    return (c >= 'A' && c <= 'Z') ? (char16_t)(c + 32) : c;
}

// stat follows symbolic links, so a link to a directory counts as one.
bool IsDirSys(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends text to a path being built; false when it does not fit.
bool Append(char16_t* dst, u32* len, u32 chars, const char16_t* text, u32 count) {
    // The 1 is the terminator. With chars = 260 and 258 characters present, one more fits (258 + 1
    // + 1 = 260) but two do not. On failure neither the text nor its length changes.
    if (*len + count + 1 > chars)
        return false;
    for (u32 i = 0; i < count; ++i)
        dst[(*len)++] = text[i];
    dst[*len] = 0;
    return true;
}

// Takes the variable when it holds an absolute path, else the suffix under $HOME. Relative values
// are ignored, and dst stays empty when neither gives a path that fits.
void SetFromEnvOrHome(char16_t* dst, u32 chars, const char* variable, const char* homeSuffix) {
    dst[0] = 0;
    const char* value = getenv(variable);
    if (value && value[0] == '/') {
        OsPathFromSystem(dst, value, chars);
        return;
    }
    const char* home = getenv("HOME");
    if (!home || home[0] != '/')
        return;
    char joined[OS_ANSI_PATH_BYTES];
    int n = snprintf(joined, sizeof(joined), "%s/%s", home, homeSuffix);
    if (n > 0 && (u32)n < sizeof(joined))
        OsPathFromSystem(dst, joined, chars);
}

}  // namespace

bool OsPathFromSystem(char16_t* dest, const char* path, u32 destChars) {
    u32 len = OsStrToWide(dest, path, destChars);
    u32 srcLen = 0;
    while (path[srcLen])
        ++srcLen;
    // A full buffer alone is not a cut: with room for 4, a len of 3 for "abc" is complete, but for
    // "abcd" it is short of the 4 source bytes and the path is refused.
    if (len + 1 >= destChars && len < srcLen) {
        dest[0] = 0;
        return false;
    }
    return true;
}

// Makes src a full path in dst. Returns 1, or 0 with dst empty when it cannot be resolved or does
// not fit; a path is not cut short, since that would name another file.
u32 PathFromString(char16_t* dst, const char16_t* src, u32 dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    u32 len = OsGetFullPathName(src, dstChars, dst, nullptr);
    if (!len || len >= dstChars) {
        dst[0] = 0;
        return 0;
    }
    return 1;
}

// Joins the parts, adding the separator after dir and the dot before ext when they lack them:
// "c:", "\data", "map" and "txt" give "c:/data/map.txt". Any part may be null or empty. The output
// must not be one of the inputs, which are still being read while it is written.
void PathMake(char16_t* path, u32 chars, const char16_t* drive, const char16_t* dir, const char16_t* fname,
              const char16_t* ext) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    u32 len = 0;
    auto put = [&](char16_t c) {
        // Characters beyond the buffer are dropped without notice, keeping one place for the
        // terminator. Backslashes become '/'.
        if (len + 1 < chars)
            path[len++] = PathIsSlash(c) ? OS_PATH_SEP : c;
    };
    if (chars == 0)
        return;
    if (drive && drive[0]) {
        for (const char16_t* s = drive; *s; ++s)
            put(*s);
        ASSERTMSG(!PathIsSlash(drive[Len(drive) - 1]), "!IsSlash(path[-1])");
    }
    if (dir && dir[0]) {
        for (const char16_t* s = dir; *s; ++s)
            put(*s);
        if (!PathIsSlash(dir[Len(dir) - 1]))
            put(OS_PATH_SEP);
    }
    if (fname && fname[0]) {
        // One leading separator is skipped, so that it does not double the one that ends the
        // directory.
        const char16_t* s = fname;
        if (PathIsSlash(*s))
            ++s;
        for (; *s; ++s)
            put(*s);
    }
    if (ext && ext[0]) {
        if (ext[0] != '.')
            put('.');
        for (const char16_t* s = ext; *s; ++s)
            put(*s);
    }
    path[len] = 0;
}

// Returns path itself when it does not begin with two separators; PathSplit relies on that to tell
// whether a prefix was found. For "\\srv\share\a.txt" the result points at "\a.txt".
static const char16_t* SkipUnc(const char16_t* path) {
    // "\\server\share": the prefix up to the separator after the share name.
    if (!PathIsSlash(path[0]) || !PathIsSlash(path[1]))
        return path;
    const char16_t* s = path + 2;
    while (*s && !PathIsSlash(*s))
        ++s;
    if (*s)
        ++s;
    while (*s && !PathIsSlash(*s))
        ++s;
    return s;
}

// Cuts the path into four texts that give it back when put end to end, as long as none was
// truncated: "c:/dir/a.b.txt" gives "c:", "/dir/", "a.b" and ".txt". A null buffer skips its part.
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    const char16_t* rest = SkipUnc(path);
    if (rest == path && path[0] && path[1] == ':')
        rest = path + 2;
    if (drive) {
        // A longer part is cut to 259 characters and its terminator; the same limit holds for dir
        // and fname below.
        u32 n = (u32)(rest - path);
        if (n >= OS_MAX_PATH)
            n = OS_MAX_PATH - 1;
        for (u32 i = 0; i < n; ++i)
            drive[i] = path[i];
        drive[n] = 0;
    }
    const char16_t* name = rest;
    for (const char16_t* s = rest; *s; ++s)
        if (PathIsSlash(*s))
            name = s + 1;
    if (dir) {
        u32 n = (u32)(name - rest);
        if (n >= OS_MAX_PATH)
            n = OS_MAX_PATH - 1;
        for (u32 i = 0; i < n; ++i)
            dir[i] = rest[i];
        dir[n] = 0;
    }
    // The last dot counts, and only within the name, so dots in folder names do no harm. A name
    // such as ".profile" is all extension, with an empty fname.
    const char16_t* dot = nullptr;
    for (const char16_t* s = name; *s; ++s)
        if (*s == '.')
            dot = s;
    const char16_t* nameEnd = dot ? dot : name + Len(name);
    if (fname) {
        u32 n = (u32)(nameEnd - name);
        if (n >= OS_MAX_PATH)
            n = OS_MAX_PATH - 1;
        for (u32 i = 0; i < n; ++i)
            fname[i] = name[i];
        fname[n] = 0;
    }
    if (ext)
        Copy(ext, 257, dot ? dot : u"");
}

// Returns a pointer into path, at its terminator when it ends in a separator. Callers here cut the
// name off by writing a zero there. A colon ends the folder part too, so "c:file" gives "file".
const char16_t* PathFindName(const char16_t* path) {
    const char16_t* s = SkipUnc(path);
    const char16_t* name = s;
    for (; *s; ++s)
        if (PathIsSlash(*s) || *s == ':')
            name = s + 1;
    return name;
}

// Points at the last dot of the name, or at the terminator when there is none, so the result can
// be read as text without a null test.
const char16_t* PathFindExtension(const char16_t* path) {
    const char16_t* name = PathFindName(path);
    const char16_t* dot = nullptr;
    const char16_t* s = name;
    for (; *s; ++s)
        if (*s == '.')
            dot = s;
    return dot ? dot : s;
}

// An empty path is relative. Anything with a colon as its second character is not, even "c:file"
// without a separator.
bool PathIsRelative(const char16_t* path) {
    if (!path[0])
        return true;
    if (PathIsSlash(path[0]))
        return false;
    return path[1] != ':';
}

bool PathIsFile(const char16_t* path) {
    // The invalid value is ruled out first, so that its bits are not read as attributes. A missing
    // path is therefore neither a file nor a directory.
    u32 attributes = OsGetFileAttributes(path);
    return attributes != OS_INVALID_FILE_ATTRIBUTES && !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
}

bool PathIsDirectory(const char16_t* path) {
    u32 attributes = OsGetFileAttributes(path);
    return attributes != OS_INVALID_FILE_ATTRIBUTES && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
}

bool PathDeleteFile(const char16_t* path) {
    return OsDeleteFile(path);
}

u32 PathCreateDirectory(const char16_t* path, u32 flags) {
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, path, OS_MAX_PATH))
        return (flags & PATH_CREATE_SYSTEM_ERROR) ? (u32)ENAMETOOLONG : 1;
    // Ends the local copy after its last separator; the caller's path is not touched.
    if (flags & PATH_IS_FILE)
        *const_cast<char16_t*>(PathFindName(full)) = 0;
    char sys[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(sys, sizeof(sys), full))
        return (flags & PATH_CREATE_SYSTEM_ERROR) ? (u32)ENAMETOOLONG : 1;
    size_t len = 0;
    while (sys[len])
        ++len;
    // Without its ending separators the text names the last folder itself, which is left to the
    // final mkdir. A lone "/" is kept.
    while (len > 1 && sys[len - 1] == '/')
        sys[--len] = 0;
    if (flags & PATH_CREATE_CHAIN) {
        // Each prefix ending before a separator; the root's separator is skipped.
        for (size_t i = 1; i < len; ++i) {
            if (sys[i] == '/') {
                sys[i] = 0;
                // For "/a/b/c" this makes "/a" and then "/a/b". Failures are ignored because
                // existing parents fail as well; a parent that is really missing makes the final
                // mkdir fail.
                mkdir(sys, 0755);
                sys[i] = '/';
            }
        }
    }
    if (mkdir(sys, 0755) == 0)
        return 0;
    // Saved at once, since the stat in IsDirSys can overwrite errno.
    int err = errno;
    bool isDir = IsDirSys(sys);
    // In this mode the answer is an errno value, not one of the small codes below. A directory
    // already there is success unless PATH_CREATE_EXIST_ERROR is set.
    if (flags & PATH_CREATE_SYSTEM_ERROR)
        return (err == EEXIST && isDir && !(flags & PATH_CREATE_EXIST_ERROR)) ? 0 : (u32)err;
    if (err == EACCES || err == EPERM || err == EROFS)
        return 2;
    if (err != EEXIST)
        return 1;
    // Something of that name exists, and what it is decides the code. A dangling link ends up as
    // 1, because mkdir reports it as existing but stat cannot follow it.
    struct stat st;
    if (stat(sys, &st) != 0)
        return 1;
    if (S_ISDIR(st.st_mode))
        return (flags & PATH_CREATE_EXIST_ERROR) ? 4 : 0;
    return 3;
}

// Removes an empty folder and, with PATH_REMOVE_PARENTS, the parents it leaves empty. It reports
// nothing: the first step that fails ends the work quietly.
void PathRemoveDirectory(const char16_t* path, u32 flags) {
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, path, OS_MAX_PATH))
        return;
    if (flags & PATH_IS_FILE)
        *const_cast<char16_t*>(PathFindName(full)) = 0;
    char sys[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(sys, sizeof(sys), full))
        return;
    size_t len = 0;
    while (sys[len])
        ++len;
    for (;;) {
        while (len > 1 && sys[len - 1] == '/')
            sys[--len] = 0;
        struct stat st;
        // lstat does not follow links, so a link to a folder stops the climb. rmdir refuses a
        // folder that still has entries, which is what ends the climb at the first parent in use.
        if (lstat(sys, &st) != 0 || !S_ISDIR(st.st_mode) || rmdir(sys) != 0)
            return;
        // This flag has the same value as PATH_CREATE_CHAIN, so flags meant for
        // PathCreateDirectory would make this climb.
        if (!(flags & PATH_REMOVE_PARENTS))
            return;
        size_t before = len;
        // Drops the last component: "/a/b" becomes "/a/", which the next round trims to "/a". The
        // climb ends when just the root is left.
        while (len && sys[len - 1] != '/')
            --len;
        sys[len] = 0;
        if (len >= before || len <= 1)
            return;
    }
}

// Appends the matches to found, keeping what is there. One pass lists the entries matching the
// pattern; with recursion a second pass lists the folder's subfolders and calls this again for
// each. Recursion is on with PATH_FIND_RECURSE or when the pattern contains "**".
void PathFindFiles(std::vector<PathFoundFile>* found, const char16_t* pattern, u32 flags) {
    ASSERT(found);
    ASSERT(pattern);
    bool recurse = (flags & PATH_FIND_RECURSE) != 0;
    for (const char16_t* s = pattern; *s; ++s)
        if (s[0] == '*' && s[1] == '*')
            recurse = true;
    const char16_t* name = PathFindName(pattern);
    u32 folderLen = (u32)(name - pattern);
    if (folderLen + 1 >= OS_MAX_PATH)
        return;
    // Puts the pattern's folder, separator included, before an entry name. When it returns false
    // the buffer holds no finished text and must not be used.
    auto join = [&](char16_t* out, const char16_t* entry) {
        u32 len = 0;
        for (u32 i = 0; i < folderLen; ++i)
            out[len++] = pattern[i];
        Append(out, &len, OS_MAX_PATH, entry, Len(entry));
        return Len(entry) + folderLen + 1 <= OS_MAX_PATH;
    };
    // Hidden and system entries need their own flag. The second pass asks this too, so without the
    // flag hidden folders are not entered either.
    auto wanted = [&](u32 attributes) {
        if ((attributes & OS_FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FOUND_HIDDEN))
            return false;
        if ((attributes & OS_FILE_ATTRIBUTE_SYSTEM) && !(flags & PATH_FOUND_SYSTEM))
            return false;
        return true;
    };
    auto isDots = [](const char16_t* n) { return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])); };

    OsFindData data;
    // Cleared so that, when no search is returned, a non-zero errno comes from this call. No match
    // and a missing folder stay out of the log.
    errno = 0;
    OsFind* find = OsFindFirstFile(pattern, &data);
    if (!find) {
        if (errno && errno != ENOENT && errno != ENOTDIR) {
            char narrow[OS_ANSI_PATH_BYTES];
            OsPathToNarrow(narrow, sizeof(narrow), pattern);
            LogMsg(2, "PathFindFiles(%s) failed %#x", narrow, (u32)errno);
        }
    } else {
        do {
            bool isDir = data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY;
            // In a do-while loop, continue goes to the condition, so the search still moves to the
            // next entry.
            if (isDots(data.fileName) || !wanted(data.attributes))
                continue;
            // An entry needs the flag of its kind; with neither PATH_FOUND_FILE nor PATH_FOUND_DIR
            // nothing is reported.
            if (isDir ? !(flags & PATH_FOUND_DIR) : !(flags & PATH_FOUND_FILE))
                continue;
            PathFoundFile file{};
            file.kind = (isDir ? (u32)PATH_FOUND_DIR : (u32)PATH_FOUND_FILE) |
                        ((data.attributes & OS_FILE_ATTRIBUTE_HIDDEN) ? (u32)PATH_FOUND_HIDDEN : 0u) |
                        ((data.attributes & OS_FILE_ATTRIBUTE_SYSTEM) ? (u32)PATH_FOUND_SYSTEM : 0u);
            file.size = data.size;
            file.lastWriteTime = data.lastWriteTime;
            // An entry whose full path would not fit in OS_MAX_PATH is left out.
            if (join(file.path, data.fileName))
                found->push_back(file);
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }
    if (!recurse)
        return;
    // Descend: every subfolder, with the same name pattern.
    char16_t all[OS_MAX_PATH];
    // The name pattern may not match the subfolders ("*.txt" would miss most), so all entries are
    // listed again.
    if (!join(all, u"*"))
        return;
    find = OsFindFirstFile(all, &data);
    if (!find)
        return;
    do {
        // "." and ".." must be skipped, or the recursion would come back to this folder or its
        // parent. PATH_FOUND_DIR is not needed for a folder to be entered.
        if (!(data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) || isDots(data.fileName) ||
            !wanted(data.attributes))
            continue;
        char16_t sub[OS_MAX_PATH];
        if (!join(sub, data.fileName))
            continue;
        u32 len = Len(sub);
        char16_t sep = OS_PATH_SEP;
        if (Append(sub, &len, OS_MAX_PATH, &sep, 1) && Append(sub, &len, OS_MAX_PATH, name, Len(name)))
            PathFindFiles(found, sub, flags);
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
}

// Writes the way from one path to another. From "/a/b/c.txt" to "/a/d/e.txt" the common start is
// "/a/", one folder is left on the from side, and the result is "../d/e.txt". Returns 0 with out
// empty when not even the first component is shared.
u32 PathMakeRelative(char16_t* out, const char16_t* from, const char16_t* to, u32 outChars, u32 fromFlags,
                     u32 toFlags) {
    (void)toFlags;
    ASSERT(out && from && to && outChars);
    out[0] = 0;
    // Common start, component by component (each ends after its separator), ignoring case.
    u32 prefix = 0;
    for (u32 i = 0;;) {
        u32 a = i, b = i;
        while (from[a] && !PathIsSlash(from[a]))
            ++a;
        while (to[b] && !PathIsSlash(to[b]))
            ++b;
        // A component counts only with a separator after it on both sides, so the last name is not
        // part of the common start. From the directory "/a/b" to "/a/b/c" the result is therefore
        // "../b/c".
        if (a != b || !from[a] || !to[b])
            break;
        bool same = true;
        for (u32 k = i; k < a; ++k)
            if (Lower(from[k]) != Lower(to[k]))
                same = false;
        if (!same)
            break;
        i = a + 1;
        prefix = i;
    }
    if (!prefix)
        return 0;
    if (prefix == 2 && to[1] == ':')
        prefix = 3;
    // The from path's directory part after the common start.
    u32 fromEnd = Len(from);
    // Without PATH_REL_DIR the last name of from is a file and does not count as a level to climb.
    if (!(fromFlags & PATH_REL_DIR))
        fromEnd = (u32)(PathFindName(from) - from);
    u32 len = 0;
    u32 components = 0;
    for (u32 i = prefix; i < fromEnd;) {
        // Runs of separators count as one, so doubled ones add no extra "..".
        while (i < fromEnd && PathIsSlash(from[i]))
            ++i;
        if (i >= fromEnd)
            break;
        ++components;
        while (i < fromEnd && !PathIsSlash(from[i]))
            ++i;
    }
    // Both lie in the same folder: from "/a/x" to "/a/y" gives "./y".
    if (!components) {
        Append(out, &len, outChars, u".", 1);
    } else {
        for (u32 c = 0; c < components; ++c) {
            Append(out, &len, outChars, u"..", 2);
            if (c + 1 < components)
                Append(out, &len, outChars, u"/", 1);
        }
    }
    ASSERTMSG(PathIsSlash(to[prefix - 1]) || PathIsSlash(to[prefix]), "IsSlash(to[prefixLength])");
    Append(out, &len, outChars, u"/", 1);
    const char16_t* rest = to + prefix;
    while (PathIsSlash(*rest))
        ++rest;
    for (; *rest; ++rest) {
        char16_t c = PathIsSlash(*rest) ? OS_PATH_SEP : *rest;
        Append(out, &len, outChars, &c, 1);
    }
    return 1;
}

// Resolves path against baseDir into dst. The base must be an existing directory even when path is
// absolute and the base is then not used; on failure the result is 0 and dst is empty.
u32 GetDir(char16_t* dst, const char16_t* baseDir, const char16_t* path, u32 dstChars) {
    ASSERT(baseDir);
    ASSERT(dstChars);
    ASSERT(path);
    // The base is not made current (the current directory belongs to every thread): the
    // path is resolved against it instead.
    dst[0] = 0;
    char16_t base[OS_MAX_PATH];
    if (!PathFromString(base, baseDir, OS_MAX_PATH) || !PathIsDirectory(base))
        return 0;
    if (!PathIsRelative(path))
        return PathFromString(dst, path, dstChars);
    // Twice the usual size, because the limit is meant for the resolved path: the joined text may
    // be longer, and PathFromString then checks the result against dstChars.
    char16_t joined[OS_MAX_PATH * 2];
    u32 len = 0;
    Append(joined, &len, ArrSize(joined), base, Len(base));
    // A base that already ends in a separator, such as the root, gets no second one.
    if (len && !PathIsSlash(joined[len - 1]))
        Append(joined, &len, ArrSize(joined), u"/", 1);
    if (!Append(joined, &len, ArrSize(joined), path, Len(path)))
        return 0;
    return PathFromString(dst, joined, dstChars);
}

// The module is ignored, and the answer is the same for any value. A path that does not fit counts
// as a failure and leaves dst empty.
void GetModuleName(const void* module, char16_t* dst, u32 dstChars) {
    (void)module;
    ASSERT(dst);
    ASSERT(dstChars);
    u32 len = OsGetModuleFileName(dst, dstChars);
    if (!len || len >= dstChars) {
        LogMsg(2, "GetModuleName() failed %#x", (u32)errno);
        dst[0] = 0;
    }
}

void OsGetProgramPath(char16_t* dst, u32 dstChars) {
    GetModuleName(nullptr, dst, dstChars);
}

void GetPersonalDir(char16_t* dst, u32 dstChars) {
    ASSERTMSG(dstChars >= OS_MAX_PATH, "chars>=MAX_PATH");
    if (!OsGetDocumentsFolder(dst, dstChars)) {
        LogMsg(2, "GetPersonalDir() failed %#x", (u32)errno);
        dst[0] = 0;
    }
}

void PathGetTempDir(char16_t* dst, u32 dstChars) {
    u32 len = OsGetTempPath(dstChars, dst);
    // On failure or lack of room the fallback is used, so callers get a folder without testing for
    // an error. It ends in a separator like the folders OsGetRuntimeDir expects.
    if (!len || len >= dstChars)
        Copy(dst, dstChars, u"/tmp/");
}

// Changes the current directory of the whole process, so relative paths in other threads are
// affected too. When the program's path is unknown nothing changes.
void PathSetCurrentToProgramDir() {
    char16_t path[OS_MAX_PATH];
    OsGetProgramPath(path, OS_MAX_PATH);
    *const_cast<char16_t*>(PathFindName(path)) = 0;
    char sys[OS_ANSI_PATH_BYTES];
    if (path[0] && OsPathToNarrow(sys, sizeof(sys), path) && chdir(sys) != 0)
        LogMsg(2, "chdir(%s) failed %#x", sys, (u32)errno);
}

void OsGetUserConfigDir(char16_t* dst, u32 dstChars) {
    SetFromEnvOrHome(dst, dstChars, "XDG_CONFIG_HOME", ".config");
}

void OsGetRuntimeDir(char16_t* dst, u32 dstChars) {
    dst[0] = 0;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // The variable counts only if it names an existing directory by absolute path; otherwise the
    // private folder below is used.
    if (runtime && runtime[0] == '/' && IsDirSys(runtime)) {
        OsPathFromSystem(dst, runtime, dstChars);
        return;
    }
    // A folder of our own, private to this user; refused when someone else owns it.
    char16_t temp[OS_MAX_PATH];
    PathGetTempDir(temp, OS_MAX_PATH);
    char sys[OS_ANSI_PATH_BYTES];
    char tempSys[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(tempSys, sizeof(tempSys), temp))
        return;
    // The name follows the temporary folder directly, so that text must end in a separator. The
    // user id gives each user a separate folder.
    int n = snprintf(sys, sizeof(sys), "%sthornvale-%u", tempSys, (unsigned)getuid());
    if (n <= 0 || (u32)n >= sizeof(sys))
        return;
    // The result is not looked at, since the folder may remain from an earlier run; the test below
    // decides in both cases.
    mkdir(sys, 0700);
    struct stat st;
    // It must be a real folder and not a link, belong to this user, and give no rights to others:
    // mode 0700 passes, while 0755 leaves 055 under the mask and is refused. dst then stays empty.
    if (lstat(sys, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) {
        LogMsg(2, "Runtime folder %s is not private", sys);
        return;
    }
    OsPathFromSystem(dst, sys, dstChars);
}
