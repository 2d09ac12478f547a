// The block space: a process-wide cache of scratch blocks. Blocks of up to 64 KiB that callers
// give back are kept and handed out again, the largest first, so that code which repeatedly
// needs large scratch buffers does not go back to the heap each time. Any thread may use it.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 SPACE_KEEP_BYTES = 0x10000;  // larger blocks are freed when given back

void* SpaceAlloc(u32 bytes, bool zeroFill);
void SpaceFree(void* ptr);
// Blocks held (in use or kept) and blocks kept free (diagnostics).
void SpaceGetCounts(u32* blocks, u32* freeBlocks);

// Copies count 32-bit words forwards.
void MemCopyWords(u32* dst, const u32* src, u32 count);
