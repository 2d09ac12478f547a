// Paths: wide texts of at most OS_MAX_PATH characters, '\' and '/' both separating. The
// system's separator '/' is what the operations here write.
#pragma once

#include <vector>

#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Rtl/Types.h"

constexpr u32 OS_MAX_PATH = 260;  // characters of a path, terminator included
constexpr char16_t OS_PATH_SEP = '/';

inline bool PathIsSlash(char16_t c) {
    return c == '/' || c == '\\';
}

// The wide form of a system path; false when it does not fit.
bool OsPathFromSystem(char16_t* dest, const char* path, u32 destChars);

u32 PathFromString(char16_t* dst, const char16_t* src, u32 dstChars);
void PathMake(char16_t* path, u32 chars, const char16_t* drive, const char16_t* dir, const char16_t* fname,
              const char16_t* ext);
// Each out buffer that is given holds OS_MAX_PATH characters.
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext);
const char16_t* PathFindName(const char16_t* path);
const char16_t* PathFindExtension(const char16_t* path);
bool PathIsRelative(const char16_t* path);
bool PathIsFile(const char16_t* path);
bool PathIsDirectory(const char16_t* path);
bool PathDeleteFile(const char16_t* path);

enum : u32 {
    PATH_CREATE_CHAIN = 1,         // every missing directory from the root down
    PATH_CREATE_EXIST_ERROR = 2,   // an existing directory is an error
    PATH_CREATE_SYSTEM_ERROR = 4,  // answer the system's error code
    PATH_IS_FILE = 8,              // the path names a file: use its directory
    PATH_REMOVE_PARENTS = 1,
};
// 0 created or present; 1 failed; 2 access denied; 3 a file of that name; 4 present (flag 2).
u32 PathCreateDirectory(const char16_t* path, u32 flags);
void PathRemoveDirectory(const char16_t* path, u32 flags);

enum : u32 {
    PATH_FOUND_FILE = 1,
    PATH_FOUND_DIR = 2,
    PATH_FOUND_HIDDEN = 4,
    PATH_FOUND_SYSTEM = 8,
    PATH_FIND_RECURSE = 0x10,
};
struct PathFoundFile {
    u32 kind;
    u64 size;
    u64 lastWriteTime;  // 100 ns units since 1601-01-01 UTC
    char16_t path[OS_MAX_PATH];
};
void PathFindFiles(std::vector<PathFoundFile>* found, const char16_t* pattern, u32 flags);

enum : u32 { PATH_REL_DIR = 2 };
u32 PathMakeRelative(char16_t* out, const char16_t* from, const char16_t* to, u32 outChars, u32 fromFlags,
                     u32 toFlags);
u32 GetDir(char16_t* dst, const char16_t* baseDir, const char16_t* path, u32 dstChars);
void GetModuleName(const void* module, char16_t* dst, u32 dstChars);
void OsGetProgramPath(char16_t* dst, u32 dstChars);
void GetPersonalDir(char16_t* dst, u32 dstChars);
void PathGetTempDir(char16_t* dst, u32 dstChars);
void PathSetCurrentToProgramDir();

// The user's folders: $XDG_CONFIG_HOME (else ~/.config) and $XDG_RUNTIME_DIR (else a private
// folder of ours under the temporary folder); empty texts when there is none.
void OsGetUserConfigDir(char16_t* dst, u32 dstChars);
void OsGetRuntimeDir(char16_t* dst, u32 dstChars);
