// The file client: fetches content files by number from the file servers into the content
// archive. Callers ask for base numbers; the client expands them through the dependency
// table, asks the current server for what the archive lacks, and writes what arrives.
//
// The client calls no higher layer: what it needs of the event loop and of the expansion of
// arriving content it takes as procedures at FcInitialize.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

class FileMgrArchive;
struct PropContext;

constexpr u32 FILECLI_NUM_PRIORITY = 3;

// States of FcGetTaskState, FcGetProgress and friends.
enum : u32 {
    FILECLI_STATE_RESOLVING = 0,  // no server record yet, a lookup is running
    FILECLI_STATE_CONNECTING = 1,
    FILECLI_STATE_CONNECTED = 2,
    FILECLI_STATE_DONE = 3,
    FILECLI_STATE_CONNECT_FAILURE = 4,
};

// Request flags of FcRequestFiles.
enum : u32 {
    FILECLI_REQUEST_PRIORITY_MASK = 3,
    FILECLI_REQUEST_POST = 0x10,        // post a completion message
    FILECLI_REQUEST_NO_DEPS = 0x20,     // the files alone
    FILECLI_REQUEST_ALL_FILES = 0x40,   // the whole dependency table
};

struct FcProgress {
    u32 fileBytes;  // of the file being received
    u32 fileSize;   // its compressed size
    u32 downloadIndex;
    u32 skippedCount;
    u32 bloatIndex;
    u32 totalFileCount;
    u32 totalBytes;  // every file byte received
    u32 resolving;   // some task has unexpanded base numbers, or no hello has come
};

// What the client needs of the layers above it.
struct FcHostProcs {
    // The calling thread's event context, or null.
    void* (*contextGet)();
    void (*signalCompletion)(void* context, u32 sequence);
    bool (*postMessage)(void* context, u32 source, u32 msgId, const void* data, u32 bytes);
    // Registers the writer's quit handler on the calling thread's event context.
    void (*registerQuit)(void (*handler)());
    // Expansion of arriving content: bit 0 expand on the client context, bit 1 defer in
    // yield mode.
    u32 (*bloatKind)(u32 bytes, const void* data);
    // Expands a file; *newData receives the expanded bytes (empty: store the data as it is).
    // False when the expansion failed.
    bool (*bloat)(u32 fileId, u32 bytes, const void* data, TArray<u8>* newData, void** incremental);
    // Tests and benchmarks only (the program leaves it null): takes every arriving file but the
    // dependency table in place of the archive writer, which then neither looks at the archive
    // for it nor checks, expands or writes it; the file counts as present once taken, until
    // FcShutdown.
    void (*takeFile)(u32 fileId, u32 crc, u32 outputBytes, u32 compressedBytes, TArray<u8>* data);
};

void FcInitialize(FileMgrArchive* archive, u32 lookupOptions, const FcHostProcs* procs);
void FcShutdown();
u32 FcRequestFiles(const u32* baseIds, u32 count, u32 flags);
u32 FcRequestFile(u32 fileId, u32 baseId);
u32 FcRequestProgramFile();
void FcCancelTask(u32 sequence);
u32 FcGetTaskState(u32 sequence);
u32 FcGetProgramFileId(u32* fileId);
u32 FcGetProgress(FcProgress* progress);
// Bits 0-1 the writer's priority threshold, bit 30 its yield flag, bit 31 the rate index.
void FcSetMode(u32 word);
// One step of the writer's client list on the client context; 1 when a file was written.
u32 FcArchiveUpdate();
u32 FcGetServerPort();
