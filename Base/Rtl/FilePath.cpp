/*
 * Converts between file numbers and short archive paths, which hold the number as two base-0xFF00
 * digits shifted up by 0x100, and prepares names for log lines.
 */
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Str.h"

void FilePathFromId(u32 fileId, char16_t* path) {
    ASSERT(fileId && path);
    ASSERT(fileId <= FILE_ID_MAX_ENCODABLE);
    // The digits count from zero with the low one first: file 1 gives 0x100, 0x100 and file 0xFF01
    // gives 0x100, 0x101.
    path[0] = (char16_t)((fileId - 1) % 0xFF00 + 0x100);
    path[1] = (char16_t)((fileId - 1) / 0xFF00 + 0x100);
    path[2] = 0;
}

void FilePathFromIdStream(u32 fileId, u32 stream, char16_t* path) {
    ASSERT(stream <= 255);
    FilePathFromId(fileId, path);
    if (stream) {
        path[2] = (char16_t)(0x100 | stream);
        path[3] = 0;
    }
}

u32 ExtractArchiveFileId(const char16_t* text, u32* stream) {
    ASSERT(text);
    if (stream)
        *stream = 0;
    // These tests stop at the first small character, so a short or empty text is not read past its
    // terminator.
    if (text[0] < 0x100 || text[1] < 0x100)
        return 0;
    if (text[2] && (text[2] < 0x100 || text[3]))
        return 0;
    u32 fileId = (u32)(text[0] + (u64)text[1] * 0xFF00 - 0xFF00FF);
    if (stream && fileId)
        *stream = text[2] & 0xFF;
    return fileId;
}

FilePrintName::FilePrintName(const char16_t* name) {
    m_text[0] = 0;
    if (!name)
        return;
    if (const u32 id = ExtractArchiveFileId(name))
        StrPrintf(m_text, (u32)std::size(m_text), u"%#08x", id);
    else
        StrCopy(m_text, name, (u32)std::size(m_text));
    // Paths are kept with '\\' inside; log lines name them as the system does, for the user
    // reads and copies them.
    for (char16_t* c = m_text; *c; ++c)
        if (*c == u'\\')
            *c = u'/';
}
