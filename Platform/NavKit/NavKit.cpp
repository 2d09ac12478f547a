#include "Platform/NavKit/NavKit.h"

#include <dlfcn.h>

#include "Base/Rtl/Log.h"

void* NavKitLibOpen(const char* path) {
    // Only an absolute path: a bare name would be looked up along the loader's search path.
    if (!path || path[0] != '/')
        return nullptr;
    dlerror();
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        LogMsg(2, "NavKit library '%s' not loaded: %s", path, why ? why : "");
    }
    return library;
}

NavKitEntryFn NavKitLibEntry(void* library) {
    return reinterpret_cast<NavKitEntryFn>(dlsym(library, NAVKIT_ENTRY_NAME));
}

void NavKitLibClose(void* library) {
    dlclose(library);
}
