#include "Base/Os/Linux/OsPath.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Os/Linux/Exe/ExeStopgap.h"
#include "Base/Rtl/Assert.h"

namespace {

u32 Len(const char16_t* s) {
    u32 n = 0;
    while (s[n])
        ++n;
    return n;
}

// Copies with truncation; always terminated.
void Copy(char16_t* dst, u32 chars, const char16_t* src) {
    u32 i = 0;
    for (; src[i] && i + 1 < chars; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

char16_t Lower(char16_t c) {
    return (c >= 'A' && c <= 'Z') ? (char16_t)(c + 32) : c;
}

bool IsDirSys(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

u64 FileTime(const struct stat& st) {
    return ((u64)st.st_mtim.tv_sec + 11644473600ull) * 10000000ull + (u64)st.st_mtim.tv_nsec / 100;
}

// Appends text to a path being built; false when it does not fit.
bool Append(char16_t* dst, u32* len, u32 chars, const char16_t* text, u32 count) {
    if (*len + count + 1 > chars)
        return false;
    for (u32 i = 0; i < count; ++i)
        dst[(*len)++] = text[i];
    dst[*len] = 0;
    return true;
}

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
    char joined[OS_SYSTEM_PATH_BYTES];
    int n = snprintf(joined, sizeof(joined), "%s/%s", home, homeSuffix);
    if (n > 0 && (u32)n < sizeof(joined))
        OsPathFromSystem(dst, joined, chars);
}

}  // namespace

bool OsPathToSystem(char* dest, const char16_t* path, u32 destBytes) {
    u32 len = OsStrToNarrow(dest, path, destBytes);
    if (len + 1 >= destBytes && Len(path) && len < Len(path))
        return false;
    for (u32 i = 0; i < len; ++i)
        if (dest[i] == '\\')
            dest[i] = '/';
    return true;
}

bool OsPathFromSystem(char16_t* dest, const char* path, u32 destChars) {
    u32 len = OsStrToWide(dest, path, destChars);
    u32 srcLen = 0;
    while (path[srcLen])
        ++srcLen;
    if (len + 1 >= destChars && len < srcLen) {
        dest[0] = 0;
        return false;
    }
    return true;
}

u32 PathFromString(char16_t* dst, const char16_t* src, u32 dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    char16_t work[OS_MAX_PATH * 2];
    u32 len = 0;
    work[0] = 0;
    if (!PathIsSlash(src[0])) {
        char cwd[OS_SYSTEM_PATH_BYTES];
        if (!getcwd(cwd, sizeof(cwd)) || !OsPathFromSystem(work, cwd, OS_MAX_PATH)) {
            dst[0] = 0;
            return 0;
        }
        len = Len(work);
        work[len++] = '/';
        work[len] = 0;
    }
    if (!Append(work, &len, ArrSize(work), src, Len(src))) {
        dst[0] = 0;
        return 0;
    }
    // Collapse separators and resolve "." and ".." within the text.
    char16_t out[OS_MAX_PATH * 2];
    u32 outLen = 0;
    u32 i = 0;
    while (i < len) {
        while (i < len && PathIsSlash(work[i]))
            ++i;
        u32 start = i;
        while (i < len && !PathIsSlash(work[i]))
            ++i;
        u32 count = i - start;
        if (count == 0)
            break;
        if (count == 1 && work[start] == '.')
            continue;
        if (count == 2 && work[start] == '.' && work[start + 1] == '.') {
            while (outLen && out[outLen - 1] != '/')
                --outLen;
            if (outLen)
                --outLen;
            continue;
        }
        out[outLen++] = '/';
        for (u32 k = 0; k < count; ++k)
            out[outLen++] = work[start + k];
    }
    bool trailing = len && PathIsSlash(work[len - 1]);
    if (!outLen || trailing)
        out[outLen++] = '/';
    out[outLen] = 0;
    if (outLen + 1 > dstChars) {
        dst[0] = 0;
        return 0;
    }
    for (u32 k = 0; k <= outLen; ++k)
        dst[k] = out[k];
    return 1;
}

void PathMake(char16_t* path, u32 chars, const char16_t* drive, const char16_t* dir, const char16_t* fname,
              const char16_t* ext) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    u32 len = 0;
    auto put = [&](char16_t c) {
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

const char16_t* PathFindName(const char16_t* path) {
    const char16_t* s = SkipUnc(path);
    const char16_t* name = s;
    for (; *s; ++s)
        if (PathIsSlash(*s) || *s == ':')
            name = s + 1;
    return name;
}

const char16_t* PathFindExtension(const char16_t* path) {
    const char16_t* name = PathFindName(path);
    const char16_t* dot = nullptr;
    const char16_t* s = name;
    for (; *s; ++s)
        if (*s == '.')
            dot = s;
    return dot ? dot : s;
}

bool PathIsRelative(const char16_t* path) {
    if (!path[0])
        return true;
    if (PathIsSlash(path[0]))
        return false;
    return path[1] != ':';
}

bool PathIsFile(const char16_t* path) {
    char sys[OS_SYSTEM_PATH_BYTES];
    struct stat st;
    return OsPathToSystem(sys, path, sizeof(sys)) && stat(sys, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PathIsDirectory(const char16_t* path) {
    char sys[OS_SYSTEM_PATH_BYTES];
    return OsPathToSystem(sys, path, sizeof(sys)) && IsDirSys(sys);
}

bool PathDeleteFile(const char16_t* path) {
    char sys[OS_SYSTEM_PATH_BYTES];
    return OsPathToSystem(sys, path, sizeof(sys)) && unlink(sys) == 0;
}

u32 PathCreateDirectory(const char16_t* path, u32 flags) {
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, path, OS_MAX_PATH))
        return (flags & PATH_CREATE_SYSTEM_ERROR) ? (u32)ENAMETOOLONG : 1;
    if (flags & PATH_IS_FILE)
        *const_cast<char16_t*>(PathFindName(full)) = 0;
    char sys[OS_SYSTEM_PATH_BYTES];
    if (!OsPathToSystem(sys, full, sizeof(sys)))
        return (flags & PATH_CREATE_SYSTEM_ERROR) ? (u32)ENAMETOOLONG : 1;
    size_t len = 0;
    while (sys[len])
        ++len;
    while (len > 1 && sys[len - 1] == '/')
        sys[--len] = 0;
    if (flags & PATH_CREATE_CHAIN) {
        // Each prefix ending before a separator; the root's separator is skipped.
        for (size_t i = 1; i < len; ++i) {
            if (sys[i] == '/') {
                sys[i] = 0;
                mkdir(sys, 0755);
                sys[i] = '/';
            }
        }
    }
    if (mkdir(sys, 0755) == 0)
        return 0;
    int err = errno;
    bool isDir = IsDirSys(sys);
    if (flags & PATH_CREATE_SYSTEM_ERROR)
        return (err == EEXIST && isDir && !(flags & PATH_CREATE_EXIST_ERROR)) ? 0 : (u32)err;
    if (err == EACCES || err == EPERM || err == EROFS)
        return 2;
    if (err != EEXIST)
        return 1;
    struct stat st;
    if (stat(sys, &st) != 0)
        return 1;
    if (S_ISDIR(st.st_mode))
        return (flags & PATH_CREATE_EXIST_ERROR) ? 4 : 0;
    return 3;
}

void PathRemoveDirectory(const char16_t* path, u32 flags) {
    char16_t full[OS_MAX_PATH];
    if (!PathFromString(full, path, OS_MAX_PATH))
        return;
    if (flags & PATH_IS_FILE)
        *const_cast<char16_t*>(PathFindName(full)) = 0;
    char sys[OS_SYSTEM_PATH_BYTES];
    if (!OsPathToSystem(sys, full, sizeof(sys)))
        return;
    size_t len = 0;
    while (sys[len])
        ++len;
    for (;;) {
        while (len > 1 && sys[len - 1] == '/')
            sys[--len] = 0;
        struct stat st;
        if (lstat(sys, &st) != 0 || !S_ISDIR(st.st_mode) || rmdir(sys) != 0)
            return;
        if (!(flags & PATH_REMOVE_PARENTS))
            return;
        size_t before = len;
        while (len && sys[len - 1] != '/')
            --len;
        sys[len] = 0;
        if (len >= before || len <= 1)
            return;
    }
}

void PathFindFiles(std::vector<PathFoundFile>* found, const char16_t* pattern, u32 flags) {
    ASSERT(found);
    ASSERT(pattern);
    char sys[OS_SYSTEM_PATH_BYTES];
    if (!OsPathToSystem(sys, pattern, sizeof(sys)))
        return;
    bool recurse = (flags & PATH_FIND_RECURSE) != 0;
    for (const char16_t* s = pattern; *s; ++s)
        if (s[0] == '*' && s[1] == '*')
            recurse = true;
    // Split into the folder and the name pattern ("**" matches as "*").
    char* slash = nullptr;
    for (char* s = sys; *s; ++s)
        if (*s == '/')
            slash = s;
    char folder[OS_SYSTEM_PATH_BYTES];
    char namePattern[OS_SYSTEM_PATH_BYTES];
    const char* name = slash ? slash + 1 : sys;
    size_t folderLen = slash ? (size_t)(slash - sys) + 1 : 0;
    for (size_t i = 0; i < folderLen; ++i)
        folder[i] = sys[i];
    folder[folderLen] = 0;
    size_t n = 0;
    for (const char* s = name; *s; ++s)
        if (!(s[0] == '*' && s[1] == '*'))
            namePattern[n++] = *s;
    namePattern[n] = 0;

    DIR* dir = opendir(folderLen ? folder : ".");
    if (!dir) {
        if (errno != ENOENT && errno != ENOTDIR)
            LogMsg(2, "PathFindFiles(%s) failed %#x", sys, (u32)errno);
        return;
    }
    std::vector<std::string> subdirs;
    while (dirent* entry = readdir(dir)) {
        const char* entryName = entry->d_name;
        if (!strcmp(entryName, ".") || !strcmp(entryName, ".."))
            continue;
        std::string full = std::string(folder) + entryName;
        struct stat st;
        if (stat(full.c_str(), &st) != 0)
            continue;
        bool isDir = S_ISDIR(st.st_mode);
        bool hidden = entryName[0] == '.';
        if (isDir && recurse && (!hidden || (flags & PATH_FOUND_HIDDEN)))
            subdirs.push_back(full);
        if (fnmatch(namePattern, entryName, FNM_CASEFOLD) != 0)
            continue;
        if (isDir ? !(flags & PATH_FOUND_DIR) : !(flags & PATH_FOUND_FILE))
            continue;
        if (hidden && !(flags & PATH_FOUND_HIDDEN))
            continue;
        PathFoundFile file{};
        file.kind =
            (isDir ? (u32)PATH_FOUND_DIR : (u32)PATH_FOUND_FILE) | (hidden ? (u32)PATH_FOUND_HIDDEN : 0u);
        file.size = isDir ? 0 : (u64)st.st_size;
        file.lastWriteTime = FileTime(st);
        if (OsPathFromSystem(file.path, full.c_str(), OS_MAX_PATH))
            found->push_back(file);
    }
    closedir(dir);
    for (const std::string& sub : subdirs) {
        std::string subPattern = sub + "/" + name;
        char16_t wide[OS_MAX_PATH];
        if (OsPathFromSystem(wide, subPattern.c_str(), OS_MAX_PATH))
            PathFindFiles(found, wide, flags & ~PATH_FIND_RECURSE);
    }
}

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
    if (!(fromFlags & PATH_REL_DIR))
        fromEnd = (u32)(PathFindName(from) - from);
    u32 len = 0;
    u32 components = 0;
    for (u32 i = prefix; i < fromEnd;) {
        while (i < fromEnd && PathIsSlash(from[i]))
            ++i;
        if (i >= fromEnd)
            break;
        ++components;
        while (i < fromEnd && !PathIsSlash(from[i]))
            ++i;
    }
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
    char16_t joined[OS_MAX_PATH * 2];
    u32 len = 0;
    Append(joined, &len, ArrSize(joined), base, Len(base));
    if (len && !PathIsSlash(joined[len - 1]))
        Append(joined, &len, ArrSize(joined), u"/", 1);
    if (!Append(joined, &len, ArrSize(joined), path, Len(path)))
        return 0;
    return PathFromString(dst, joined, dstChars);
}

void GetModuleName(const void* module, char16_t* dst, u32 dstChars) {
    (void)module;
    ASSERT(dst);
    ASSERT(dstChars);
    dst[0] = 0;
    char sys[OS_SYSTEM_PATH_BYTES];
    ssize_t n = readlink("/proc/self/exe", sys, sizeof(sys) - 1);
    if (n <= 0) {
        LogMsg(2, "GetModuleName() failed %#x", (u32)errno);
        return;
    }
    sys[n] = 0;
    if (!OsPathFromSystem(dst, sys, dstChars))
        LogMsg(2, "GetFullPathName() failed %#x", (u32)ENAMETOOLONG);
}

void OsGetProgramPath(char16_t* dst, u32 dstChars) {
    GetModuleName(nullptr, dst, dstChars);
}

void GetPersonalDir(char16_t* dst, u32 dstChars) {
    ASSERTMSG(dstChars >= OS_MAX_PATH, "chars>=MAX_PATH");
    SetFromEnvOrHome(dst, dstChars, "XDG_DOCUMENTS_DIR", "Documents");
    if (!dst[0]) {
        LogMsg(2, "GetPersonalDir() failed %#x", (u32)ENOENT);
        return;
    }
    u32 result = PathCreateDirectory(dst, PATH_CREATE_CHAIN);
    if (result) {
        LogMsg(2, "GetPersonalDir() failed %#x", result);
        dst[0] = 0;
    }
}

void PathGetTempDir(char16_t* dst, u32 dstChars) {
    const char* tmp = getenv("TMPDIR");
    char16_t path[OS_MAX_PATH];
    if (!tmp || tmp[0] != '/' || !OsPathFromSystem(path, tmp, OS_MAX_PATH - 1))
        Copy(path, OS_MAX_PATH, u"/tmp/");
    u32 len = Len(path);
    if (!PathIsSlash(path[len - 1])) {
        path[len++] = OS_PATH_SEP;
        path[len] = 0;
    }
    if (len + 1 > dstChars)
        Copy(dst, dstChars, u"/tmp/");
    else
        Copy(dst, dstChars, path);
}

void PathSetCurrentToProgramDir() {
    char16_t path[OS_MAX_PATH];
    OsGetProgramPath(path, OS_MAX_PATH);
    *const_cast<char16_t*>(PathFindName(path)) = 0;
    char sys[OS_SYSTEM_PATH_BYTES];
    if (path[0] && OsPathToSystem(sys, path, sizeof(sys)) && chdir(sys) != 0)
        LogMsg(2, "chdir(%s) failed %#x", sys, (u32)errno);
}

void OsGetUserConfigDir(char16_t* dst, u32 dstChars) {
    SetFromEnvOrHome(dst, dstChars, "XDG_CONFIG_HOME", ".config");
}

void OsGetRuntimeDir(char16_t* dst, u32 dstChars) {
    dst[0] = 0;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsDirSys(runtime)) {
        OsPathFromSystem(dst, runtime, dstChars);
        return;
    }
    // A folder of our own, private to this user; refused when someone else owns it.
    char16_t temp[OS_MAX_PATH];
    PathGetTempDir(temp, OS_MAX_PATH);
    char sys[OS_SYSTEM_PATH_BYTES];
    char tempSys[OS_SYSTEM_PATH_BYTES];
    if (!OsPathToSystem(tempSys, temp, sizeof(tempSys)))
        return;
    int n = snprintf(sys, sizeof(sys), "%sthornvale-%u", tempSys, (unsigned)getuid());
    if (n <= 0 || (u32)n >= sizeof(sys))
        return;
    mkdir(sys, 0700);
    struct stat st;
    if (lstat(sys, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) {
        LogMsg(2, "Runtime folder %s is not private", sys);
        return;
    }
    OsPathFromSystem(dst, sys, dstChars);
}
