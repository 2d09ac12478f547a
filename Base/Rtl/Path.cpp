/*
 * Takes paths apart and puts chosen parts back together in a caller's buffer. Split finds the
 * parts as ranges inside the source text, without copying, and Writer appends them under the
 * buffer's limit. Most operations only check their arguments and tell Compose which parts to keep;
 * PathCombine drives Writer directly. Because the ranges point into their source, both routes
 * first copy the inputs that may share the destination.
 */
#include "Base/Rtl/Path.h"

#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Rtl/Assert.h"

namespace {

bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

u32 Length(const char16_t* s) {
    u32 n = 0;
    while (s[n])
        ++n;
    return n;
}

// One part of a split path: a range of the source text.
struct Part {
    const char16_t* text = u"";
    u32 length = 0;
};

struct Parts {
    Part drive, dir, name, ext;
};

// Drive (a UNC prefix up to the share name, or "X:"), directory up to and including its last
// separator, file name, and extension from the last '.' of the name.
Parts Split(const char16_t* path) {
    // For "C:\data\a.b.txt" the parts are "C:", "\data\", "a.b" and ".txt". They stay valid only
    // while the path's text is unchanged.
    Parts parts;
    const u32 len = Length(path);
    u32 pos = 0;
    if (len >= 2 && IsSlash(path[0]) && IsSlash(path[1])) {
        pos = 2;
        // The scan starts after the two leading separators and stops at the second one that
        // follows. In "\\srv\share\f" these are at 5 and 11, so the drive is the 11 characters
        // "\\srv\share". If there is no second one, the whole path is the drive.
        for (int separators = 0; pos < len; ++pos) {
            if (IsSlash(path[pos]) && ++separators == 2)
                break;
        }
    } else if (len >= 2 && path[1] == u':') {
        pos = 2;
    }
    parts.drive = {path, pos};
    u32 lastSlash = pos;
    bool haveSlash = false;
    for (u32 i = pos; i < len; ++i) {
        if (IsSlash(path[i])) {
            lastSlash = i;
            haveSlash = true;
        }
    }
    // Without a separator the directory is empty and the name starts right after the drive, as in
    // "C:a.txt".
    const u32 nameStart = haveSlash ? lastSlash + 1 : pos;
    parts.dir = {path + pos, nameStart - pos};
    // Starting at len leaves the extension empty when the name has no dot. Dots in the directory
    // are not looked at; a name such as ".cfg" is all extension.
    u32 dot = len;
    for (u32 i = nameStart; i < len; ++i) {
        if (path[i] == u'.')
            dot = i;
    }
    parts.name = {path + nameStart, dot - nameStart};
    parts.ext = {path + dot, len - dot};
    return parts;
}

// Appends with '/' turned into '\', stopping when the buffer is full.
struct Writer {
    char16_t* dst;
    u32 cap;
    u32 used = 0;
    void Put(char16_t c) {
        // One place is kept for the terminator: a cap of 4 takes 3 characters and drops the rest.
        // cap must be at least 1, or End would write outside the buffer.
        if (used + 1 < cap)
            dst[used++] = c == u'/' ? u'\\' : c;
    }
    void Put(const Part& part) {
        for (u32 i = 0; i < part.length; ++i)
            Put(part.text[i]);
    }
    void Dir(const Part& dir) {
        Put(dir);
        // An empty directory gets no separator, which would turn a relative name into a rooted
        // one.
        if (dir.length && !IsSlash(dir.text[dir.length - 1]))
            Put(u'\\');
    }
    void Ext(const char16_t* ext) {
        if (!ext || !ext[0])
            return;
        // "txt" and ".txt" give the same result, while null or empty text adds nothing, not even a
        // dot.
        if (ext[0] != u'.')
            Put(u'.');
        Put(Part{ext, Length(ext)});
    }
    void End() { dst[used] = 0; }
};

void CheckArgs(const char16_t* dst, const char16_t* src, u32 dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(src, "src");
    ASSERTMSG(dstChars, "dstChars");
}

// Writes the chosen parts of path into dst, through a copy (dst may be path).
void Compose(char16_t* dst, const char16_t* path, u32 dstChars, bool drive, bool dir, bool name, bool ext,
             const char16_t* newExt) {
    char16_t copy[PATH_MAX_CHARS];
    u32 len = Length(path);
    // A longer path is cut to its first 259 characters before the split, so the parts come from
    // the shortened text.
    if (len >= PATH_MAX_CHARS)
        len = PATH_MAX_CHARS - 1;
    for (u32 i = 0; i < len; ++i)
        copy[i] = path[i];
    copy[len] = 0;
    const Parts parts = Split(copy);
    Writer w{dst, dstChars};
    if (drive)
        w.Put(parts.drive);
    if (dir)
        w.Dir(parts.dir);
    if (name)
        w.Put(parts.name);
    if (ext)
        w.Put(parts.ext);
    w.Ext(newExt);
    w.End();
}

}  // namespace

void PathCombine(char16_t* dst, const char16_t* dir, const char16_t* name, u32 dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(dstChars, "dstChars");
    // Either input may be the destination: copy both aside first.
    char16_t dirCopy[PATH_MAX_CHARS];
    char16_t nameCopy[PATH_MAX_CHARS];
    Writer d{dirCopy, PATH_MAX_CHARS};
    d.Put(Part{dir ? dir : u"", dir ? Length(dir) : 0});
    d.End();
    Writer n{nameCopy, PATH_MAX_CHARS};
    const char16_t* nm = name ? name : u"";
    // One leading separator is dropped: "C:/data" with "/a.txt" gives "C:\data\a.txt". A second
    // one would be kept.
    if (IsSlash(nm[0]))
        ++nm;
    n.Put(Part{nm, Length(nm)});
    n.End();
    Writer w{dst, dstChars};
    w.Dir(Part{dirCopy, Length(dirCopy)});
    w.Put(Part{nameCopy, Length(nameCopy)});
    w.End();
}

void PathGetDirectory(char16_t* dst, const char16_t* path, u32 dstChars) {
    CheckArgs(dst, path, dstChars);
    Compose(dst, path, dstChars, true, true, false, false, nullptr);
}

void PathGetProgramDir(char16_t* dst, u32 dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(dstChars, "dstChars");
    char16_t program[PATH_MAX_CHARS];
    // On failure the empty text passes through PathGetDirectory and dst ends up empty.
    if (!OsGetModuleFileName(program, PATH_MAX_CHARS))
        program[0] = 0;
    PathGetDirectory(dst, program, dstChars);
}

void PathRemoveExtension(char16_t* dst, const char16_t* path, u32 dstChars) {
    CheckArgs(dst, path, dstChars);
    Compose(dst, path, dstChars, true, true, true, false, nullptr);
}

void PathSetExtension(char16_t* dst, const char16_t* path, const char16_t* ext, u32 dstChars) {
    CheckArgs(dst, path, dstChars);
    // Compose copies path but reads ext after it has begun writing dst, so the extension needs a
    // buffer of its own. A null ext just removes the old extension.
    ASSERTMSG(dst != ext, "dst != ext");
    Compose(dst, path, dstChars, true, true, true, false, ext);
}

void PathSetDefaultExtension(char16_t* dst, const char16_t* path, const char16_t* ext, u32 dstChars) {
    CheckArgs(dst, path, dstChars);
    ASSERTMSG(dst != ext, "dst != ext");
    const Parts parts = Split(path);
    // A lone final dot counts as an extension of length 1, so "a." is kept as it is. Even the
    // unchanged path goes through Compose, which turns '/' into '\'.
    if (parts.ext.length)
        Compose(dst, path, dstChars, true, true, true, true, nullptr);
    else
        Compose(dst, path, dstChars, true, true, true, false, ext);
}

void PathGetFileName(char16_t* dst, const char16_t* path, u32 dstChars) {
    CheckArgs(dst, path, dstChars);
    Compose(dst, path, dstChars, false, false, true, true, nullptr);
}

bool PathEqualFolded(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        const char16_t x = PathFoldChar(*a);
        if (x != PathFoldChar(*b))
            return false;
        // The folded characters are equal here, so a zero means both texts end together; a shorter
        // path already differed at its terminator.
        if (!x)
            return true;
    }
}
