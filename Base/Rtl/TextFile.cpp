// Whole-file reads and writes through the file API.
#include "Base/Rtl/TextFile.h"

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Mem.h"

bool TextFileRead(const char16_t* path, TArray<u8>* bytes, u32* result) {
    ASSERT(path);
    ASSERT(bytes);
    bytes->SetCount(0);
    HFile file = FileOpen(path, FILE_OPEN_READ, result);
    if (!file)
        return false;
    u32 count = 0;
    const void* content = FileLock(file, &count);
    bytes->SetCount(count + 2);
    if (count)
        MemCopy(bytes->Ptr(), content, count);
    (*bytes)[count] = 0;
    (*bytes)[count + 1] = 0;
    bytes->SetCount(count);
    FileUnlock(file, content);
    HandleClose(file);
    return true;
}

bool TextFileWrite(const char16_t* path, const void* data, u32 bytes, u32* result) {
    ASSERT(path);
    ASSERT(data || !bytes);
    HFile file = FileOpen(path, FILE_OPEN_WRITE, result);
    if (!file)
        return false;
    // The file API refuses a null buffer even for empty content.
    static const u8 s_empty = 0;
    FileWrite(file, bytes ? data : &s_empty, bytes);
    // Disk writes complete in the background; callers expect the file in place on return.
    if (!ExtractArchiveFileId(path))
        FileMgrWaitDiskIdle(static_cast<FileMgrDisk*>(FileGetSource(file)));
    HandleClose(file);
    return true;
}

void TextBytesToWide(const u8* data, u32 bytes, TArray<char16_t>* text) {
    ASSERT(text);
    text->SetCount(0);
    if (bytes >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        text->SetCount(bytes / 2 + 1);
        for (u32 i = 0; i < bytes / 2; ++i)
            (*text)[i] = (char16_t)(data[2 * i] | (data[2 * i + 1] << 8));
        (*text)[bytes / 2] = 0;
        return;
    }
    if (bytes >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        text->SetCount(bytes / 2 + 1);
        for (u32 i = 0; i < bytes / 2; ++i)
            (*text)[i] = (char16_t)((data[2 * i] << 8) | data[2 * i + 1]);
        (*text)[bytes / 2] = 0;
        return;
    }
    // Narrow text: decode up to the first zero byte (or the end); a UTF-8 mark is dropped.
    if (bytes >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        bytes -= 3;
    }
    TArray<char> narrow;
    narrow.SetCount(bytes + 1);
    if (bytes)
        MemCopy(narrow.Ptr(), data, bytes);
    narrow[bytes] = 0;
    text->SetCount(OsStrWideLength(narrow.Ptr()) + 2);
    (*text)[0] = UNICODE_BOM;
    u32 n = OsStrToWide(text->Ptr() + 1, narrow.Ptr(), text->Count() - 1);
    text->SetCount(n + 2);
    (*text)[n + 1] = 0;
}
