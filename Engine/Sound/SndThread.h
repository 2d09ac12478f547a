// The sound decode thread ("DsDecodeThread") and its tasks: whole-file MP3 decodes into a
// device sound, streamed MP3 or generated music fed into a ring of device-sound memory behind
// the play cursor, and volume fades of device sounds. The main thread creates tasks, polls
// them through HDecodeTask handles and reaps finished ones.
#pragma once

#include <cstdint>

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndDevice.h"

class CSndFilter;

DECLARE_HANDLE(HDecodeTask);
using SndDecodeStopProc = void (*)(uintptr_t value);

// What the decode thread takes from the sound system, set before the thread starts. A member
// left null: no device (tasks make no sound), 1 decode step per pass, the program's clock.
struct SndDecodeHost {
    ISndDevice* (*device)();  // the current device
    u32 (*decodeSteps)();     // the quality row's buffered decode steps per pass
    u32 (*nowMs)();           // the millisecond clock of fades and reaping
};
void SndDecodeSetHost(const SndDecodeHost* host);

// Task intervals (ms) and sizes.
constexpr u32 SND_DECODE_CHUNK_BYTES = 4608;
constexpr u32 SND_STREAM_UNITS = 152;      // a streamed MP3 ring holds this many refill units
constexpr u32 SND_STREAM_GUARD = 32;       // bytes kept clear of the play cursor
constexpr u32 SND_STREAM_INTERVAL = 166;
constexpr u32 SND_BUFFERED_INTERVAL = 1;
constexpr u32 SND_FADE_INTERVAL = 50;
constexpr u32 SND_REAP_INTERVAL = 166;
constexpr u32 SND_STREAM_MIN_BYTES = 0x40000;  // data of this size or less is decoded whole

// Prepares the decoder's tables and starts the thread. True.
bool SndDecodeStart();
// Ends the thread (when running) and destroys every task.
void SndDecodeStop();

// A decode of MP3 data (optionally behind an "AMP" header): streamed into a ring when flags
// carry SND_FLAG_STREAMING, else decoded whole. The task keeps a duplicate of file (a handle,
// or null) while it reads data, and a reference to filter (or null).
HDecodeTask SndDecodeCreate(const void* file, const void* data, u32 bytes, u32 flags, CSndFilter* filter);
// A generated-music stream of piece (non-zero) into a 4-second ring.
HDecodeTask SndDecodeCreateGenerated(u32 piece);
// True when the task is done: a device sound it made is given out with a reference of its own,
// with its bytes and format (sound null when there is none). The handle is closed and nulled
// then, unless the task streams into a sound (its owner keeps it for the sound's life).
bool SndDecodePoll(HDecodeTask* task, SndDevSound** sound, u32* bytes, WAVEFORMATEX* wfx);
// Ends a task: proc(value) runs when the task is destroyed, at once when it is gone already.
void SndDecodeStopTask(HDecodeTask task, SndDecodeStopProc proc, uintptr_t value);
// Fades a device sound to silence over durationMs (above 0) from baseMb, then releases it.
void SndDecodeFade(SndDevSound* sound, u32 durationMs, i32 baseMb);
// Whether data would be streamed: more than 256 KiB, and not a looping or duration sound whose
// "AMP" header carries trims.
bool SndDecodeMayStream(const void* data, u32 bytes, u32 flags);
// Destroys finished tasks that have no owner or a stop procedure; at most once per 166 ms.
void SndDecodeReap();
// Buffered decodes in existence.
u32 SndDecodeInFlight();
// Passes the thread has run (diagnostics and tests).
u32 SndDecodePassCount();
