// Wide-text wrappers over the system's file and folder calls. The program keeps every text
// in UTF-16; the system's narrow text is UTF-8. Paths may use '\' or '/' as separators: both
// become '/' on the way to the system. There is no narrow-only system family here, so
// OsIs9xFamily is always false.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 OS_ANSI_PATH_CHARS = 260;                     // wide characters of a path, terminator included
constexpr u32 OS_ANSI_PATH_BYTES = OS_ANSI_PATH_CHARS * 3;  // its narrow (UTF-8) form

bool OsIs9xFamily();

// Converts a wide path to the system's form ('\' becomes '/'). False when it does not fit
// (out then holds an empty text).
bool OsPathToNarrow(char* out, u32 bytes, const char16_t* path);

// File attributes, as the program's callers test them.
enum : u32 {
    OS_FILE_ATTRIBUTE_READONLY = 0x01,
    OS_FILE_ATTRIBUTE_HIDDEN = 0x02,
    OS_FILE_ATTRIBUTE_SYSTEM = 0x04,
    OS_FILE_ATTRIBUTE_DIRECTORY = 0x10,
    OS_FILE_ATTRIBUTE_NORMAL = 0x80,
    OS_FILE_ATTRIBUTE_REPARSE_POINT = 0x400,  // a symbolic link
    OS_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

// Access and creation of OsCreateFile.
enum : u32 {
    OS_ACCESS_READ = 0x80000000,
    OS_ACCESS_WRITE = 0x40000000,
};
enum : u32 {
    OS_CREATE_NEW = 1,
    OS_CREATE_ALWAYS = 2,
    OS_OPEN_EXISTING = 3,
    OS_OPEN_ALWAYS = 4,
    OS_TRUNCATE_EXISTING = 5,
};

// Gives an open file descriptor (close-on-exec), or -1 with errno set.
int OsCreateFile(const char16_t* path, u32 access, u32 creation);
bool OsCreateDirectory(const char16_t* path);
bool OsRemoveDirectory(const char16_t* path);
bool OsDeleteFile(const char16_t* path);
// Fails when the destination exists, as a plain move does.
bool OsMoveFile(const char16_t* from, const char16_t* to);
u32 OsGetFileAttributes(const char16_t* path);
// Only the read-only bit has an effect (it clears or sets every write permission bit).
bool OsSetFileAttributes(const char16_t* path, u32 attributes);

// One entry of a folder listing.
struct OsFindData {
    u32 attributes;
    u64 creationTime;  // file times (100 ns since 1601); creation is the status-change time
    u64 lastAccessTime;
    u64 lastWriteTime;
    u64 size;
    char16_t fileName[OS_ANSI_PATH_CHARS];
    char16_t alternateName[14];  // always empty
};

struct OsFind;
// Lists the entries of the pattern's folder whose names match its last component: '*' and
// '?' are the only wildcards, "*.*" matches every name, and names compare case-sensitively
// as the file system does. Gives null when there is none (or the folder cannot be read).
OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* data);
bool OsFindNextFile(OsFind* find, OsFindData* data);
void OsFindClose(OsFind* find);

// The length without terminator when it fits; otherwise the units needed with the
// terminator (out untouched); 0 on failure.
u32 OsGetCurrentDirectory(u32 chars, char16_t* out);
bool OsSetCurrentDirectory(const char16_t* path);
// The absolute, '.'- and '..'-free form of path (which need not exist); filePart (optional)
// points at the last component inside out. Results as OsGetCurrentDirectory.
u32 OsGetFullPathName(const char16_t* path, u32 chars, char16_t* out, char16_t** filePart);
// The program's own file; the units written, or 0 (empty text) on failure.
u32 OsGetModuleFileName(char16_t* out, u32 chars);
// $TMPDIR or /tmp, ending in '/'. Results as OsGetCurrentDirectory.
u32 OsGetTempPath(u32 chars, char16_t* out);
// The user's documents folder ($XDG_DOCUMENTS_DIR, else $HOME/Documents), created when
// missing; chars must be at least OS_ANSI_PATH_CHARS. The length, or 0 with an empty text.
u32 OsGetDocumentsFolder(char16_t* out, u32 chars);
// Bytes free for the caller on the file system holding path; 0 on failure.
u64 OsGetDiskFreeSpace(const char16_t* path);
// The system's text for an error number, on one line.
void OsGetSystemErrorText(u32 code, char16_t* out, u32 chars);
