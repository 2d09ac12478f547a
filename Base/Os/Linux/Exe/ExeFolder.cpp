#include "Base/Os/Linux/Exe/ExeFolder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Base/Os/Linux/OsStr.h"

namespace {

// The folder in UTF-8, 0 until set. The state word goes 0 (unset) -> 1 (being set) -> 2.
char s_folder[EXE_MAX_PATH * 3];
std::atomic<u32> s_state{0};

// Creates the folder and its missing parents; failures are left to the file opens.
void CreateChain(const char* path) {
    char buf[sizeof(s_folder)];
    size_t len = std::strlen(path);
    if (len >= sizeof(buf))
        return;
    std::memcpy(buf, path, len + 1);
    for (size_t i = 1; i <= len; ++i) {
        if (buf[i] == '/' || buf[i] == 0) {
            const char keep = buf[i];
            buf[i] = 0;
            mkdir(buf, 0700);
            buf[i] = keep;
        }
    }
}

bool Append(char* dst, size_t cap, const char* text) {
    size_t used = std::strlen(dst);
    size_t len = std::strlen(text);
    if (used + len + 1 > cap)
        return false;
    std::memcpy(dst + used, text, len + 1);
    return true;
}

void DefaultFolder(char* out, size_t cap) {
    out[0] = 0;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        if (Append(out, cap, state) && Append(out, cap, "/Thornvale/"))
            return;
    }
    out[0] = 0;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        if (Append(out, cap, home) && Append(out, cap, "/.local/state/Thornvale/"))
            return;
    }
    // The program's own folder.
    out[0] = 0;
    ssize_t n = readlink("/proc/self/exe", out, cap - 1);
    if (n <= 0) {
        out[0] = 0;
        return;
    }
    out[n] = 0;
    char* slash = std::strrchr(out, '/');
    if (slash)
        slash[1] = 0;
}

// Stores folder when none is set yet. Gives false when another thread is setting it.
void SetOnce(const char* folder) {
    u32 expected = 0;
    if (!s_state.compare_exchange_strong(expected, 1))
        return;
    size_t len = std::strlen(folder);
    if (len + 2 > sizeof(s_folder))
        len = 0;
    std::memcpy(s_folder, folder, len);
    if (len && s_folder[len - 1] != '/')
        s_folder[len++] = '/';
    s_folder[len] = 0;
    CreateChain(s_folder);
    s_state.store(2, std::memory_order_release);
}

void Ensure() {
    if (s_state.load(std::memory_order_acquire) == 2)
        return;
    char folder[sizeof(s_folder)];
    DefaultFolder(folder, sizeof(folder));
    SetOnce(folder);
    // Another thread may be storing it; wait briefly for it to finish.
    for (int i = 0; i < 1000 && s_state.load(std::memory_order_acquire) != 2; ++i)
        usleep(1000);
}

}  // namespace

u32 ExeGetLogFolderNarrow(u32 bytes, char* out) {
    if (!bytes)
        return 0;
    Ensure();
    size_t len = s_state.load(std::memory_order_acquire) == 2 ? std::strlen(s_folder) : 0;
    if (len >= bytes)
        len = 0;  // a cut folder would name another place
    std::memcpy(out, s_folder, len);
    out[len] = 0;
    return (u32)len;
}

u32 ExeGetLogFolder(u32 chars, char16_t* out) {
    if (!chars)
        return 0;
    char narrow[sizeof(s_folder)];
    ExeGetLogFolderNarrow(sizeof(narrow), narrow);
    if (OsStrWideLength(narrow) >= chars) {
        out[0] = 0;
        return 0;
    }
    return OsStrToWide(out, narrow, chars);
}

void ExeSetLogFolder(const char16_t* path) {
    if (s_state.load(std::memory_order_acquire) != 0 || !path)
        return;
    char narrow[sizeof(s_folder)];
    if (OsStrNarrowLength(path) >= sizeof(narrow) - 2)
        return;
    OsStrToNarrow(narrow, path, sizeof(narrow));
    for (char* p = narrow; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    SetOnce(narrow);
}
