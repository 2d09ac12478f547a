#include "Platform/Portal/Portal.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Rtl/Str.h"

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
    if (text && textChars)
        text[0] = 0;
    char sys[OS_ANSI_PATH_BYTES];
    if (!path || path[0] != u'/' || !OsPathToNarrow(sys, sizeof(sys), path)) {
        *error = ENOENT;
        return nullptr;
    }
    dlerror();
    void* lib = dlopen(sys, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        if (text && textChars && why)
            StrCopyA(text, why, textChars);
        *error = (errno && errno != ENOENT) ? (u32)errno : (u32)ENOEXEC;
        if (access(sys, R_OK) != 0)
            *error = ENOENT;
    }
    return lib;
}

u32 PortalLibBind(void* library, PortalEntries* entries) {
    void* slots[PORTAL_ENTRIES];
    for (u32 i = 0; i < PORTAL_ENTRIES; ++i) {
        slots[i] = dlsym(library, s_names[i]);
        if (!slots[i]) {
            memset(entries, 0, sizeof(*entries));
            return i;
        }
    }
    memcpy(entries, slots, sizeof(*entries));
    return PORTAL_ENTRIES;
}

bool PortalLibClose(void* library, u32* error) {
    *error = 0;
    if (dlclose(library) != 0) {
        *error = EINVAL;
        return false;
    }
    return true;
}
