// The adapter of the partner's generated-music library: a code library installed apart from
// the program, registered in the machine's registry (key GENMUSIC_KEY, value GENMUSIC_VALUE,
// the folder that holds GENMUSIC_LIBRARY_NAME). The adapter loads it once, keeps its eight
// entry points, and gives the sound system a handle-checked way to start and stop a piece, ask
// its PCM format, pull its data and read its volume.
//
// Only the machine's registry is read, only an absolute folder is taken, and the library and
// its folder must be writable by nobody but their owner: a library anyone may replace is not
// run. Threads: the decode thread loads the library and pulls data; the main thread starts and
// stops pieces and reads volumes. The state, the current piece and the entry table are
// atomics, the table published once it is loaded.
#pragma once

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Types.h"

constexpr const char16_t* GENMUSIC_KEY = u"Software\\Cantabile";
constexpr const char16_t* GENMUSIC_VALUE = u"MusicPath";
constexpr const char16_t* GENMUSIC_LIBRARY_NAME = u"ds_Thornvale.so";
constexpr u32 GENMUSIC_PATH_CHARS = 512;
constexpr u32 GENMUSIC_ENTRIES = 8;

// The library's interface (C calling convention).
extern "C" {
using GenMusicInitializeFn = int (*)();
using GenMusicDestroyFn = void (*)();
using GenMusicSetLoggingFn = void (*)(int);
using GenMusicStartFn = int (*)(const i32* request);  // six values; non-zero: a piece started
using GenMusicStopFn = void (*)();
using GenMusicGetFormatFn = int (*)(WAVEFORMATEX* wfx);
using GenMusicGetDataFn = u32 (*)(void* dst, u32 bytes);
using GenMusicGetVolumeFn = i32 (*)(u32 piece);
}

// The entry points in binding order.
struct GenMusicEntries {
    GenMusicInitializeFn initialize;
    GenMusicDestroyFn destroy;
    GenMusicSetLoggingFn setLogging;
    GenMusicStartFn start;
    GenMusicStopFn stop;
    GenMusicGetFormatFn getFormat;
    GenMusicGetDataFn getData;
    GenMusicGetVolumeFn getVolume;
};
static_assert(sizeof(GenMusicEntries) == GENMUSIC_ENTRIES * sizeof(void*));
// The exported name of entry point i (table order).
const char* GenMusicEntryName(u32 i);

// Loads the library when it is not loaded yet: true when it is ready. The library stays loaded
// until GenMusicRelease.
bool GenMusicLoad();
// A new piece for the six request values, or 0 (no library, or it started nothing).
u32 GenMusicStart(const i32* request);
// Each of these does nothing, or answers 0 or false, for a piece that is not the current one.
void GenMusicStop(u32 piece);
// The piece's format: 16-bit PCM of 1 or 2 channels at 8 to 48 kHz with sizes that agree,
// else false (logged).
bool GenMusicGetFormat(u32 piece, WAVEFORMATEX* wfx);
// Fills dst until it is full or the library has nothing more: the bytes written.
u32 GenMusicGetData(u32 piece, void* dst, u32 bytes);
// The piece's volume in millibels, held to -10000..0.
i32 GenMusicGetVolume(u32 piece);
// 0 no library registered, 1 registered but refused or not loaded, 2 ready, 3 playing.
u32 GenMusicGetState();
// Destroys the library's state and frees it (the program's end, and tests that load again).
void GenMusicRelease();
