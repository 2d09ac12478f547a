/*
 * Plays generated music through an external library that is found by a registry folder, checked,
 * opened and bound at run time. GenMusicLoad does this once under a lock and publishes the table
 * of entry points through an atomic pointer, which the other calls read without the lock.
 * GenMusicStart hands out a piece number, and stop, format, data and volume calls act only while
 * that number is the current one. GenMusicRelease withdraws the table, unloads the library and
 * allows another load.
 */
#include "Engine/Sound/Artistry/Artistry.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Os/Linux/OsLibrary.h"
#include "Base/Os/Linux/OsReg.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndVolume.h"

namespace {

// The order must match the fields of GenMusicEntries, because Load copies the bound addresses over
// that struct as one block.
const char* const s_names[GENMUSIC_ENTRIES] = {
    "ArtistryInitialize", "ArtistryDestroy",   "ArtistrySetLogging", "ArtistryStart",
    "ArtistryStop",       "ArtistryGetFormat", "ArtistryGetData",    "ArtistryGetVolume",
};

struct AdapterState {
    std::mutex loading;                          // one load at a time
    GenMusicEntries entries{};                   // written before `ready` publishes it
    void* library = nullptr;
    std::atomic<const GenMusicEntries*> ready{nullptr};
    std::atomic<u32> state{SND_GENMUSIC_NONE};
    std::atomic<u32> piece{0};                   // the current piece; 0 none
    std::atomic<u32> lastPiece{0};
    bool tried = false;                          // a load ran since the last release
    bool userValueLogged = false;
};

AdapterState& A() {
    static AdapterState state;
    return state;
}

// The acquire pairs with the release store in GenMusicLoad, so a caller that gets a pointer also
// sees the whole table behind it. Null means no library is loaded.
const GenMusicEntries* Entries() {
    return A().ready.load(std::memory_order_acquire);
}

// Piece 0 is never current, and a number from an earlier piece stops matching as soon as a newer
// one starts.
bool IsCurrent(u32 piece) {
    return piece && A().piece.load(std::memory_order_acquire) == piece;
}

// The registered folder of the machine's registry; a value in the user's alone is ignored.
bool ReadFolder(char16_t* folder) {
    folder[0] = 0;
    if (HOsRegKey key = OsRegOpenKey(OsRegMachineRoot(), GENMUSIC_KEY, OS_REG_ACCESS_READ)) {
        OsRegGetString(key, GENMUSIC_VALUE, GENMUSIC_PATH_CHARS, folder);
        OsRegCloseKey(key);
    }
    if (folder[0])
        return true;
    // The user's value is read only to explain in the log why no music plays; the result is false
    // either way.
    if (HOsRegKey key = OsRegOpenKey(OsRegUserRoot(), GENMUSIC_KEY, OS_REG_ACCESS_READ)) {
        char16_t user[GENMUSIC_PATH_CHARS];
        OsRegGetString(key, GENMUSIC_VALUE, GENMUSIC_PATH_CHARS, user);
        OsRegCloseKey(key);
        if (user[0] && !A().userValueLogged) {
            A().userValueLogged = true;
            LogMsg(2, "Music library: the folder registered in the user's settings is ignored; only the machine's is read");
        }
    }
    return false;
}

// Whether the library at path may be loaded: an absolute path to a file that neither it nor
// its folder lets anyone but the owner write.
bool LocationIsSafe(const char16_t* path, const char16_t* folder) {
    char sys[OS_ANSI_PATH_BYTES], dir[OS_ANSI_PATH_BYTES];
    struct stat file{}, parent{};
    const char* why = nullptr;
    // The tests run in order and the first to fail gives the logged reason. The first also fills
    // the narrow paths that the stat calls need. A file of mode 0644 passes the last test, one of
    // mode 0664 does not.
    if (path[0] != u'/' || !OsPathToNarrow(sys, sizeof(sys), path) || !OsPathToNarrow(dir, sizeof(dir), folder))
        why = "not an absolute path";
    else if (stat(sys, &file) != 0 || !S_ISREG(file.st_mode))
        why = "no such file";
    else if (stat(dir, &parent) != 0 || (parent.st_mode & (S_IWGRP | S_IWOTH)))
        why = "its folder is writable by others";
    else if (file.st_mode & (S_IWGRP | S_IWOTH))
        why = "it is writable by others";
    if (!why)
        return true;
    char shown[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(shown, sizeof(shown), path))
        StrCopyA(shown, "?", sizeof(shown));
    LogMsg(2, "Music library '%s' refused: %s", shown, why);
    return false;
}

// Both callers hold the loading lock. The library's own destroy must run before the close, while
// its code is still mapped. It copes with any stage Load reached, since entries and library stay
// null until set, and it also calls destroy after a failed initialize.
void Unload(AdapterState& a) {
    if (a.entries.destroy)
        a.entries.destroy();
    a.entries = {};
    a.piece.store(0, std::memory_order_release);
    if (a.library) {
        u32 error = 0;
        OsLibraryClose(a.library, &error);
        a.library = nullptr;
    }
}

bool Load(AdapterState& a) {
    char16_t folder[GENMUSIC_PATH_CHARS];
    if (!ReadFolder(folder))
        return false;
    // Set as soon as a folder is found, so the state tells a machine without the library (none)
    // from one where loading it went wrong (failed).
    a.state.store(SND_GENMUSIC_FAILED, std::memory_order_release);
    char16_t path[GENMUSIC_PATH_CHARS];
    PathCombine(path, folder, GENMUSIC_LIBRARY_NAME, GENMUSIC_PATH_CHARS);
    // A folder registered as \opt\music becomes /opt/music in the path. This must come before
    // LocationIsSafe, which wants a leading slash.
    for (char16_t* c = path; *c; ++c)
        if (*c == u'\\')
            *c = u'/';
    if (!LocationIsSafe(path, folder))
        return false;
    u32 error = 0;
    char text[256];
    a.library = OsLibraryOpen(path, &error, text, sizeof(text));
    if (!a.library) {
        LogMsg(2, "Music library refused by the loader (%u): %s", error, text);
        return false;
    }
    void* slots[GENMUSIC_ENTRIES];
    const u32 bound = OsLibraryBind(a.library, s_names, GENMUSIC_ENTRIES, slots);
    // A short count doubles as the index of the missing name: 3 reports ArtistryStart.
    if (bound != GENMUSIC_ENTRIES) {
        LogMsg(2, "Music library lacks %s", s_names[bound]);
        return false;
    }
    memcpy(&a.entries, slots, sizeof(a.entries));
    if (!a.entries.initialize()) {
        LogMsg(2, "Music library did not initialise");
        return false;
    }
    return true;
}

}  // namespace

const char* GenMusicEntryName(u32 i) {
    return i < GENMUSIC_ENTRIES ? s_names[i] : "";
}

// One attempt is made per release: later calls return its outcome without touching the registry or
// disk again. On failure Unload clears whatever Load left half done.
bool GenMusicLoad() {
    AdapterState& a = A();
    std::lock_guard<std::mutex> guard(a.loading);
    if (a.tried)
        return Entries() != nullptr;
    a.tried = true;
    a.state.store(SND_GENMUSIC_NONE, std::memory_order_release);
    if (!Load(a)) {
        Unload(a);
        return false;
    }
    a.state.store(SND_GENMUSIC_READY, std::memory_order_release);
    // Published last, when the table is complete and the library initialised, because readers take
    // no lock.
    a.ready.store(&a.entries, std::memory_order_release);
    return true;
}

u32 GenMusicStart(const i32* request) {
    const GenMusicEntries* e = Entries();
    if (!e || !e->start(request))
        return 0;
    AdapterState& a = A();
    // Adding 1 makes the first piece number 1 and leaves 0 to mean none. The counter is not reset
    // by GenMusicRelease, so a number kept from before a reload does not match the first piece
    // after it.
    const u32 piece = a.lastPiece.fetch_add(1, std::memory_order_relaxed) + 1;
    a.piece.store(piece, std::memory_order_release);
    a.state.store(SND_GENMUSIC_PLAYING, std::memory_order_release);
    return piece;
}

void GenMusicStop(u32 piece) {
    // A late stop for a replaced piece is ignored, so it cannot silence the newer one.
    if (!IsCurrent(piece))
        return;
    const GenMusicEntries* e = Entries();
    ASSERTMSG(e && e->stop, "s_instance.stop");
    e->stop();
    A().piece.store(0, std::memory_order_release);
    A().state.store(SND_GENMUSIC_READY, std::memory_order_release);
}

bool GenMusicGetFormat(u32 piece, WAVEFORMATEX* wfx) {
    if (!IsCurrent(piece))
        return false;
    const GenMusicEntries* e = Entries();
    ASSERTMSG(e && e->getFormat, "s_instance.getFormat");
    WAVEFORMATEX f{};
    if (!e->getFormat(&f))
        return false;
    // The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs a block
    // of 4 bytes and 176400 bytes per second. The caller's struct is written only after all of
    // this holds.
    const bool pcm = f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 && f.nChannels >= 1 &&
                     f.nChannels <= 2 && f.nSamplesPerSec >= 8000 && f.nSamplesPerSec <= 48000 &&
                     f.nBlockAlign == f.nChannels * 2 && f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
    if (!pcm) {
        LogMsg(2, "Music library: a piece of format %u, %u channels, %u bits at %u Hz (%u, %u) is not played",
               f.wFormatTag, f.nChannels, f.wBitsPerSample, f.nSamplesPerSec, f.nBlockAlign, f.nAvgBytesPerSec);
        return false;
    }
    *wfx = f;
    return true;
}

u32 GenMusicGetData(u32 piece, void* dst, u32 bytes) {
    if (!IsCurrent(piece))
        return 0;
    const GenMusicEntries* e = Entries();
    ASSERTMSG(e && e->getData, "s_instance.getData");
    u8* out = static_cast<u8*>(dst);
    u32 total = 0;
    // The library may answer in parts: for 4096 bytes, 1024 and then 3072 fill the buffer. An
    // answer of 0 ends the loop early, so the caller must use the returned count and not assume a
    // full buffer.
    while (total < bytes) {
        const u32 got = e->getData(out + total, bytes - total);
        // An answer above what was asked is not believed: this fill ends.
        if (!got || got > bytes - total)
            break;
        total += got;
    }
    return total;
}

i32 GenMusicGetVolume(u32 piece) {
    if (!IsCurrent(piece))
        return 0;
    const GenMusicEntries* e = Entries();
    ASSERTMSG(e && e->getVolume, "s_instance.getVolume");
    const i32 v = e->getVolume(piece);
    // The answer is limited to the range from SND_MB_SILENT to 0, so a value of 300 comes back as
    // 0.
    return v < SND_MB_SILENT ? SND_MB_SILENT : v > 0 ? 0 : v;
}

u32 GenMusicGetState() {
    return A().state.load(std::memory_order_acquire);
}

void GenMusicRelease() {
    AdapterState& a = A();
    std::lock_guard<std::mutex> guard(a.loading);
    // The table is withdrawn before the library is unloaded, so calls that begin afterwards find
    // no entries.
    a.ready.store(nullptr, std::memory_order_release);
    Unload(a);
    a.tried = false;
    a.userValueLogged = false;
    a.state.store(SND_GENMUSIC_NONE, std::memory_order_release);
}
