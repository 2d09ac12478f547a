// The program's allocator and byte-block primitives.
//
// Every request carries flags and the caller's source path and line. A request that
// cannot be met never returns: it ends the process through the fatal-error routine.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 MAX_ALLOC = 0x7FFFFFFF;

enum : u32 {
    MEM_FLAG_IN_PLACE = 1,  // MemRealloc of an existing block: never move it, give null instead
    MEM_FLAG_ZERO = 2,      // zero-fill the new block
};

struct MemStatus {
    u32 totalPhysMb;
    u32 availPhysMb;
    u32 totalPageFileMb;
    u32 availPageFileMb;
    u32 totalVirtualMb;
    u32 availVirtualMb;
    u32 memoryLoad;  // percent
};

void* MemAlloc(size_t bytes, u32 flags, const char* file, int line);
void* MemAllocCopy(const void* source, size_t bytes, u32 flags, const char* file, int line);
void* MemRealloc(void* block, size_t bytes, u32 flags, const char* file, int line);
void MemFree(void* block);
size_t MemSize(const void* block);
void* MemAllocUntracked(size_t bytes);
void MemFreeWrap(void* block);
[[noreturn]] void MemOutOfMemory(const char* file, int line);
void MemGetStatus(MemStatus* status);
void MemDisableLeakReport();

// For tests only: counts the allocations from this call on (MemAlloc, a moving MemRealloc and
// global new, on every thread) and makes number failAt of them (1 the next one) fail as if the
// system had no memory: it ends the process through MemOutOfMemory with the caller's place.
// failAt 0 counts without failing.
void MemTestFailAllocation(u64 failAt);
// The allocations counted since MemTestFailAllocation.
u64 MemTestAllocationCount();

#define MEMALLOC(bytes, flags) MemAlloc((bytes), (flags), __FILE__, __LINE__)
#define MEMREALLOC(block, bytes, flags) MemRealloc((block), (bytes), (flags), __FILE__, __LINE__)

// Byte blocks.
void MemCopy(void* dest, const void* source, size_t bytes);
void MemMove(void* dest, const void* source, size_t bytes);
void MemSet(void* dest, u8 value, size_t bytes);
void MemZero(void* dest, size_t bytes);
int MemCmp(const void* a, const void* b, size_t bytes);  // -1, 0 or 1, unsigned bytes
// Copies n 32-bit words from a source that need not be aligned.
void MemCopyU32(u32* dest, const void* source, size_t n);
