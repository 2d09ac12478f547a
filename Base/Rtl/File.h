// The file API's shared names: open flags, result codes and the archive paths of file numbers.
// A path names a disk file or a stream of a file stored in the content archive; an archive
// path is two or three UTF-16 characters that all lie above 255, which no real path holds.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

enum : u32 {
    FILE_OPEN_READ = 1,           // the content is read at open
    FILE_OPEN_WRITE = 2,          // writing; a disk file is created when missing
    FILE_OPEN_WRITE_THROUGH = 4,  // disk files: every write leaves the file at its new size at once
    FILE_OPEN_SHARE_READ = 8,     // disk files: open for shared reading only
};

enum : u32 {
    FILE_SUCCESS = 0,
    FILE_ERROR_NO_SOURCE = 1,      // no path, or an archive path without a default archive
    FILE_ERROR_NOT_FOUND = 2,      // the file or archive stream does not exist
    FILE_ERROR_BAD_PATH = 3,       // no full path, a missing folder, or an unexpected error
    FILE_ERROR_ACCESS_DENIED = 4,  // access denied or the file exists; every failed disk delete
    FILE_ERROR_SHARING = 5,        // sharing violation, or open in the other role
    FILE_ERROR_BAD_ARCHIVE = 6,    // no valid archive and cannot be created as one
};

// Staging numbers of the archive copy and of the download layer.
constexpr u32 FILE_ID_RESERVED_BIT = 0x80000000u;
// The highest number an archive path can name (both characters stay within 16 bits).
constexpr u32 FILE_ID_MAX_ENCODABLE = 0xFF00u * 0xFF00u;
// Characters of an archive path, terminator included.
constexpr u32 FILE_ID_MAX_PATH = 4;

// Writes the archive path of (fileId, stream 0): two characters and the terminator.
void FilePathFromId(u32 fileId, char16_t* path);
// Writes the archive path of (fileId, stream): up to three characters and the terminator.
void FilePathFromIdStream(u32 fileId, u32 stream, char16_t* path);
// The file number of an archive path, 0 when the text is no archive path; the stream goes to
// the optional out.
u32 ExtractArchiveFileId(const char16_t* text, u32* stream = nullptr);

// A file name as log lines print it (with "%S"): "%#08x" of the file id an archive path names
// (its two characters are not text), else the name, cut to 259 characters.
struct FilePrintName {
    explicit FilePrintName(const char16_t* name);
    const char16_t* Text() const { return m_text; }

private:
    char16_t m_text[260];
};

// Handles of the file API: a file (a disk file or an archive stream) and an opened archive.
DECLARE_HANDLE(HFile);
DECLARE_HANDLE(HArchive);

constexpr u32 FILE_HANDLE_KEY = HandleKey("file");

class FileMgrArchive;
class FileMgrDisk;

// The object behind both handle types.
class CFile : public CHandleObject {
public:
    ~CFile() override;

    FileMgrArchive* m_archive = nullptr;  // an archive stream or an opened archive
    FileMgrDisk* m_standalone = nullptr;  // a disk file
    u32 m_fileId = 0;                     // archive streams only
    u8 m_stream = 0;
    u32 m_flags = 0;
    u32 m_opened = 0;  // holds an open reference on its archive stream
    u32 m_lockCount = 0;
};

using FileProgressProc = void (*)(u32 done, u32 total);

HFile FileOpen(const char16_t* path, u32 flags, u32* result = nullptr);
HFile FileOpenArchiveFile(u32 fileId, u32 flags, u32* result = nullptr);
HFile FileOpenFromArchive(HArchive archive, u32 fileId, u32 stream, u32 flags, u32* result = nullptr);
// Whether the archive (null: the default one) exists and was opened with the read and write
// flags asked, so that FileOpenFromArchive may ask them.
bool FileArchiveAllows(HArchive archive, u32 flags);
// Another stream in the archive of source (an opened archive or one of its streams).
CFile* FileOpenStream(CFile* source, u32 fileId, u32 stream, u32 flags);
HArchive ArchiveOpen(const char16_t* path, u32 flags, u32* result = nullptr,
                     FileProgressProc progress = nullptr);
void FileSetDefaultArchive(HArchive archive);
bool FileExistsInArchive(HArchive archive, u32 fileId, u32 stream);
bool FileExistsPath(HArchive archive, const char16_t* path);
bool FileDelete(HArchive archive, u32 fileId);
bool FileDeletePath(const char16_t* path, u32* result = nullptr);
bool FileGetIdRange(HArchive archive, u32 fileId, u32* lowest, u32* highest);
void FileSetArchiveAutoFlush(HArchive archive, bool on);
u64 FileGetTime(HFile file);
// The size of an open file: a disk file's as it stands (writes included), an archive stream's
// once its content is present (0 before).
u64 FileGetSize(HFile file);
// The file manager's object behind a handle (an archive or a disk file).
void* FileGetSource(const void* handle);
bool FileIsReady(HFile file);
const void* FileLock(HFile file, u32* bytes);
const char16_t* FileLockText(HFile file, u32* bytes);
void FileUnlock(HFile file, const void* content);
void FileWrite(HFile file, const void* data, u32 bytes);
// Writes the bytes as the file's whole content and waits: for a disk file until they and a
// flush have reached the disk, answering whether every write and flush succeeded; for an
// archive stream, whether the archive has seen no failed write.
bool FileWriteWait(HFile file, const void* data, u32 bytes);
void FileQuickExit();
