// A chain of buffer stages (compression, ciphering and the like, supplied by the caller):
// each stage's output is the next one's input.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Reads `bytes` bytes of input and fills the (empty) output array; false on failure.
using BufferStageProc = bool (*)(u32 bytes, const void* data, void* context, TArray<u8>* output);

// Runs stages[first] to stages[end - 1] over the data, stopping at a null or failing stage.
// The last good output (the input itself when no stage succeeded) replaces the contents of
// *output; the index where the chain stopped is returned (end when all ran).
u32 BufferStageChain(u32 bytes, const void* data, u32 first, u32 end, const BufferStageProc* stages,
                     void* context, TArray<u8>* output);
