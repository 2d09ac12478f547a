// The sound file cache: one entry per file and buffer kind holds the decoded device buffer that
// every sound of the file duplicates (or what streaming needs), idle entries wait on a
// least-recently-used list, and the cache is trimmed to a budget chosen from the machine's
// memory. Main thread only.
#pragma once

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Types.h"
#include "Engine/Sound/SndThread.h"

// How the cache decodes files: the decode thread, given by the program's wiring. A member left
// null: create answers no task (the file's sounds never start), mayStream answers false,
// inFlight answers 0.
struct SndDecodeProcs {
    HDecodeTask (*create)(const void* file, const void* data, u32 bytes, u32 flags, CSndFilter* filter);
    bool (*poll)(HDecodeTask* task, SndDevSound** sound, u32* bytes, WAVEFORMATEX* wfx);
    bool (*mayStream)(const void* data, u32 bytes, u32 flags);
    u32 (*inFlight)();
};
void SndCacheSetDecodeProcs(const SndDecodeProcs* procs);

// The budget by the machine's memory in MB: below 272, 16 MiB; below 400, 32 MiB; else 64 MiB.
u32 SndCacheBudgetForMemory(u32 megabytes);
u32 SndCacheGetBudget();
u32 SndCacheBytes();
u32 SndCacheEntryCount();
// Entries whose sounds wait for their file or their decode.
u32 SndCachePendingCount();
