/*
 * Forwards to the operating-system library layer: one name table drives the binding, so its order
 * must match the fields of PortalEntries.
 */
#include "Platform/Portal/Portal.h"

#include <cstring>

#include "Base/Os/Linux/OsLibrary.h"

namespace {

const char* const s_names[PORTAL_ENTRIES] = {
    "PortalInitialize",         "PortalInitializeWithParams", "PortalStartCleanup", "PortalDestroy",
    "PortalRegisterNotify",     "PortalLogin",                "PortalLoginSecondaryAuth",
    "PortalGetUserId",          "PortalListGameAccounts",     "PortalRequestGameToken",
    "PortalCancelLogin",        "PortalGetGameAccountList",
};

}  // namespace

const char* PortalEntryName(u32 i) {
    return i < PORTAL_ENTRIES ? s_names[i] : "";
}

void* PortalLibOpen(const char16_t* path, u32* error, char* text, u32 textChars) {
    return OsLibraryOpen(path, error, text, textChars);
}

u32 PortalLibBind(void* library, PortalEntries* entries) {
    // The loader fills plain pointers by table index; copying them over the typed function
    // pointers relies on the header's assertion that both have the same size.
    void* slots[PORTAL_ENTRIES];
    const u32 bound = OsLibraryBind(library, s_names, PORTAL_ENTRIES, slots);
    memcpy(entries, slots, sizeof(*entries));
    return bound;
}

bool PortalLibClose(void* library, u32* error) {
    return OsLibraryClose(library, error);
}
