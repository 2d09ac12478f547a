// Chunk files: the container of binary game data (maps, zones, models, sounds). A five-byte
// header (the signature "ffvh" and a type 1 to 8) followed by chunks, each a 32-bit id, a
// 32-bit byte count and that many bytes, all little-endian.
//
// Loaders open a file's bytes as a container and take chunks by id under read locks; tools
// create a container, fill chunks under write locks and save it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

constexpr u32 RIFF_SIGNATURE = 0x68766666;  // the bytes "ffvh"
constexpr u32 RIFF_HEADER_BYTES = 5;

enum : u32 {
    RIFF_TYPE_INVALID = 0,
    RIFF_TYPES = 9,  // types 1 to 8
};

enum : u32 {
    RIFF_OPEN_NO_COPY =
        0x1,  // the caller's bytes are used in place and not freed; they must outlive the container
    RIFF_CREATE_WRITE = 0x2,   // chunks may be written
    RIFF_CREATE_APPEND = 0x4,  // chunks may be added, not replaced
};

struct ChunkHdr {
    u32 id;
    u32 bytes;
};

// A handle with access key 0; RiffClose closes it.
DECLARE_HANDLE(HRiff);

// Checks and indexes a container's bytes. Null (logged) when the bytes are missing, too
// short, or carry another signature or an unknown type. Chunks are read while a whole chunk
// fits; the walk stops at the first that does not. Empty chunks are dropped (logged); of two
// chunks with one id the later one counts.
HRiff RiffOpen(u32 flags, u32 dataBytes, const void* data);
// An empty container for writing.
HRiff RiffCreate(u32 type);
void RiffClose(HRiff riff);

// The type byte when the bytes start with a valid header, else RIFF_TYPE_INVALID.
u32 RiffGetType(u32 dataBytes, const void* data);
u32 RiffGetTypeOf(HRiff riff);

// The chunk's bytes under a read lock, or null (bytes 0) when it is missing or empty.
const void* RiffChunkLockRead(HRiff riff, u32 id, u32* bytes);
void RiffChunkUnlockRead(HRiff riff, u32 id);

// The chunk's emptied write buffer, to fill until RiffChunkUnlockWrite; a missing chunk is
// created. A chunk left empty is not saved.
TArray<u8>* RiffChunkLockWrite(HRiff riff, u32 id);
void RiffChunkUnlockWrite(HRiff riff, u32 id);

// Appends the serialised container to out.
void RiffSave(HRiff riff, TArray<u8>* out);

// NUL-separated string lists inside chunks: the string at the cursor, moving the cursor past
// its terminator; null when no terminator lies wholly before end.
const char* StrListNextA(const char** cursor, const void* end);
const char16_t* StrListNext(const char16_t** cursor, const void* end);
