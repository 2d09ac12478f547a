/*
 * Wraps the dynamic loader: a handle from OsLibraryOpen is passed to OsLibraryBind to fetch entry
 * points and ends with OsLibraryClose, after which the bound slots must not be called.
 */
#include "Base/Os/Linux/OsLibrary.h"

#include <dlfcn.h>

#include <cerrno>

#include <unistd.h>

#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Rtl/Str.h"

void* OsLibraryOpen(const char16_t* path, u32* error, char* text, u32 textChars) {
    if (text && textChars)
        text[0] = 0;
    char sys[OS_ANSI_PATH_BYTES];
    // A name without a slash would make dlopen search the system's library folders, so a path that
    // does not start with '/' is refused here.
    if (!path || path[0] != u'/' || !OsPathToNarrow(sys, sizeof(sys), path)) {
        *error = ENOENT;
        return nullptr;
    }
    // Drops any older loader message, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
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

u32 OsLibraryBind(void* library, const char* const* names, u32 count, void** slots) {
    for (u32 i = 0; i < count; ++i) {
        slots[i] = dlsym(library, names[i]);
        if (!slots[i]) {
            // Clears the slots after i too, which this call has not written.
            for (u32 j = 0; j < count; ++j)
                slots[j] = nullptr;
            return i;
        }
    }
    return count;
}

bool OsLibraryClose(void* library, u32* error) {
    *error = 0;
    if (dlclose(library) != 0) {
        *error = EINVAL;
        return false;
    }
    return true;
}
