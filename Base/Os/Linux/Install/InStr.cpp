// The installer's texts.
#include "Base/Os/Linux/Install/InStr.h"

#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/OsCtl.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"

namespace {

// Holds the installer's texts and the product identity in one static object that InInitialize
// fills once and the getters read. The first text is the product name, from which the wide name
// and the registry folder are derived. The getters return pointers into this storage, so a reset
// changes what they point to.
struct InStrings {
    const char* texts[IN_STRINGS] = {};
    char16_t productWide[260] = {};
    char registryFolder[300] = {};
    u8 guid[16] = {};
};

InStrings s_in;

}  // namespace

void InInitialize(const char* const texts[IN_STRINGS], const u8 guid[16]) {
    // A filled registry folder marks the texts as stored, so a second call needs InResetForTest
    // first.
    ASSERTMSG(!s_in.registryFolder[0], "!s_registryFolder[0]");
    for (u32 i = 0; i < IN_STRINGS; ++i)
        s_in.texts[i] = texts[i] ? texts[i] : "";
    OsStrToWide(s_in.productWide, s_in.texts[0], 260);
    // The fixed part takes 17 bytes, which leaves 282 for the product name before it is cut.
    std::snprintf(s_in.registryFolder, sizeof(s_in.registryFolder), "Software\\Halverd\\%s", s_in.texts[0]);
    if (guid)
        memcpy(s_in.guid, guid, 16);
}

const char* InStrGet(u32 index) {
    ASSERTMSG(index < IN_STRINGS, "index < arrsize(s_installStrings)");
    return s_in.texts[index] ? s_in.texts[index] : "";
}

const char16_t* InStrGetWide(u32 index, u32 chars, char16_t* buffer) {
    OsStrToWide(buffer, InStrGet(index), chars);
    return buffer;
}

const char16_t* IInStrGetLocalizedGameName() {
    return s_in.productWide;
}

const char* InGetRegistryFolder() {
    ASSERTMSG(s_in.registryFolder[0], "s_registryFolder[0]");
    return s_in.registryFolder;
}

const u8* InGetGuid() {
    return s_in.guid;
}

void InResetForTest() {
    s_in = InStrings{};
}

void InStrSetDlgTexts(COsDialog* dialog, u32 count, const int* itemIds, const u32* textIndexes) {
    for (u32 i = 0; i < count; ++i) {
        if (itemIds[i] == 0)
            OsWindowSetTitle(dialog, InStrGet(textIndexes[i]));
        else
            dialog->SetText(itemIds[i], InStrGet(textIndexes[i]));
    }
}
