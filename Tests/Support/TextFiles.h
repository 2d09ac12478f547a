// The game texts read from the content table's string files: the text system fetches them
// through the fake download, whose completion writes them with the content builder's writer.
#pragma once

#include "Base/Rtl/File.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstText.h"
#include "Tests/Support/FakeDownload.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace TestSupport {

// The text system asks the fake download for string files, and every language of the
// content table has its files.
inline void ConfigureTextFiles() {
    TextConfigure(FakeDownload::Proc, CONST_TEXT_STRINGS_PER_FILE);
    for (u32 language = 0; language < CONST_TEXT_LANGUAGES; ++language) {
        u32 count;
        const char16_t* const* names = ConstTextGetFileIds(language, &count);
        if (count)
            TextSetLanguageFiles(language, count, names);
    }
}

// Writes the string file with this file id into the archive, worded by proc (our own wording
// without one); a file id of no language writes nothing.
inline void WriteTextFile(HArchive archive, u32 fileId, CbTextProc proc = nullptr, void* context = nullptr) {
    for (u32 language = 0; language < CONST_TEXT_LANGUAGES; ++language) {
        for (u32 file = 0; file < CONST_TEXT_FILES; ++file) {
            if (ConstTextGetFileId(language, file) == fileId)
                CbStringFileWrite(archive, language, file, proc, context);
        }
    }
}

}  // namespace TestSupport
