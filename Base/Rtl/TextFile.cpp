// Whole-file reads and writes of plain disk files.
#include "Base/Rtl/TextFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Mem.h"

bool TextFileRead(const char16_t* path, TArray<u8>* bytes) {
    ASSERT(path);
    ASSERT(bytes);
    int fd = OsCreateFile(path, OS_ACCESS_READ, OS_OPEN_EXISTING);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (off_t)(MAX_ALLOC - 2)) {
        close(fd);
        return false;
    }
    bytes->SetCount(0);
    u32 count = 0;
    for (;;) {
        bytes->SetCount(count + 65536 + 2);
        ssize_t n = read(fd, bytes->Ptr() + count, 65536);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || count + (u64)n > MAX_ALLOC - 2) {
            close(fd);
            bytes->SetCount(0);
            return false;
        }
        if (n == 0)
            break;
        count += (u32)n;
    }
    close(fd);
    bytes->SetCount(count + 2);
    (*bytes)[count] = 0;
    (*bytes)[count + 1] = 0;
    bytes->SetCount(count);
    return true;
}

bool TextFileWrite(const char16_t* path, const void* data, u32 bytes) {
    ASSERT(path);
    ASSERT(data || !bytes);
    int fd = OsCreateFile(path, OS_ACCESS_WRITE, OS_CREATE_ALWAYS);
    if (fd < 0)
        return false;
    const u8* p = static_cast<const u8*>(data);
    u32 left = bytes;
    while (left) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        p += n;
        left -= (u32)n;
    }
    return close(fd) == 0;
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
