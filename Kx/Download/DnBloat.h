// Expansion of content on arrival: a downloaded file is classified by its leading bytes and
// handed to the expander of its kind; the expanded bytes are what the archive stores.
// Expanders register as their subsystems start; a kind without one is stored as it is.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// File kinds.
enum : u32 {
    DN_KIND_NONE = 0,
    DN_KIND_TEXTURE = 1,        // "ATEX"
    DN_KIND_SERVER_MAP = 2,     // chunk type 1: never sent to a client
    DN_KIND_MAP = 3,            // chunk type 3
    DN_KIND_MODEL = 4,          // chunk type 2
    DN_KIND_MODEL_ALT = 5,      // chunk type 5
    DN_KIND_TERRAIN_TEXTURE = 6,  // "ATTX"
    DN_KIND_PLAIN_CHUNKS = 7,   // chunk type 8
    DN_KIND_INVALID = 8,        // chunk types 4, 6, 7
    DN_KINDS = 9,
};

// An expander: *newData receives the expanded file (left empty: nothing to change); *state lets
// it work in steps across calls (non-null while a step is pending). False when it failed.
using DnExpandProc = bool (*)(u32 fileId, u32 bytes, const void* data, TArray<u8>* newData, void** state);

u32 DnClassify(u32 bytes, const void* data);
void DnBloatRegister(u32 kind, DnExpandProc proc);
// Bits for the archive writer: 3 (expand on the client context, defer in yield mode) for maps.
u32 DnBloatKind(u32 bytes, const void* data);
// Expands a file; false when the expansion failed (the file is then asked for again).
bool DnBloat(u32 fileId, u32 bytes, const void* data, TArray<u8>* newData, void** incrementalState);
