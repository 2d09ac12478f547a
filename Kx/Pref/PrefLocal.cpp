// The local preferences: one key per preference of this computer, named by its row, in
// profile section "Prefs" of archive file 3. Local windows are not stored.
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"
#include "Kx/Pref/PrefInt.h"

namespace {

const char16_t* const SECTION = u"Prefs";

// Taking the array by reference makes its length part of the type, so a buffer of another size
// does not compile.
void LocalPath(char16_t (&path)[FILE_ID_MAX_PATH]) {
    FilePathFromId(PREF_LOCAL_FILE_ID, path);
}

}  // namespace

// Each read hands in the value now in force as its fallback, so the defaults belong in place
// before this runs. If the file cannot be added, no setter is called, and the profile handle is
// still closed.
void PrefLoadLocal() {
    HProfile profile = ProfileOpen();
    char16_t path[FILE_ID_MAX_PATH];
    LocalPath(path);
    if (ProfileAddFile(profile, path)) {
        for (u32 i = 0; i < PREF_FLAGS; ++i) {
            if (s_flagInfo[i].location == PREF_LOCATION_LOCAL)
                PrefSetFlagNoDirty(i, ProfileGetUnsigned(profile, SECTION, s_flagInfo[i].name, PrefGetFlag(i), 0));
        }
        // An enum is kept as its index in the row's value list, not as the value: for UiScale, 1
        // means the second entry, which is 0. Reordering a list would change the meaning of
        // profiles already written.
        for (u32 i = 0; i < PREF_ENUMS; ++i) {
            if (s_enumInfo[i].location != PREF_LOCATION_LOCAL)
                continue;
            const u32 index = ProfileGetUnsigned(profile, SECTION, s_enumInfo[i].name, PrefGetEnumIndex(i), 0);
            if (index < s_enumInfo[i].valueCount)  // an index outside the list keeps the current one
                PrefSetEnumIndexNoDirty(i, index);
        }
        for (u32 i = 0; i < PREF_VALUES; ++i) {
            // No local row has a mapping procedure, so the client value and the stored value are
            // the same number here.
            if (s_valueInfo[i].location == PREF_LOCATION_LOCAL)
                PrefSetValueFromStored(
                    i, ProfileGetUnsigned(profile, SECTION, s_valueInfo[i].name, PrefGetValue(i), 0), false);
        }
        for (u32 i = 0; i < PREF_STRINGS; ++i) {
            if (s_stringInfo[i].location == PREF_LOCATION_LOCAL)
                PrefSetStringNoDirty(i, ProfileGetString(profile, SECTION, s_stringInfo[i].name, PrefGetString(i), 0));
        }
    }
    HandleClose(profile);
}

// Fills a newly opened profile with the local rows alone and does not add the existing file to it
// first.
bool PrefSaveLocal() {
    HProfile profile = ProfileOpen();
    for (u32 pref = 0; pref < PREF_FLAGS; ++pref)
        if (s_flagInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, SECTION, s_flagInfo[pref].name, PrefGetFlag(pref) ? 1 : 0, 0);
    for (u32 pref = 0; pref < PREF_ENUMS; ++pref)
        if (s_enumInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, SECTION, s_enumInfo[pref].name, PrefGetEnumIndex(pref), 0);
    for (u32 pref = 0; pref < PREF_VALUES; ++pref)
        if (s_valueInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, SECTION, s_valueInfo[pref].name, PrefGetValue(pref), 0);
    for (u32 pref = 0; pref < PREF_STRINGS; ++pref)
        if (s_stringInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetString(profile, SECTION, s_stringInfo[pref].name, PrefGetString(pref), 0);
    char16_t path[FILE_ID_MAX_PATH];
    LocalPath(path);
    const bool saved = ProfileSave(profile, path);
    // Closed before the result is looked at, so a failed save releases the handle too.
    HandleClose(profile);
    if (!saved)
        LogMsg(2, "Failed to write preferences file to archive.");
    return saved;
}
