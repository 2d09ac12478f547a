// Byte-block primitives and the program's global allocation operators.
#include "Base/Rtl/Mem.h"

#include <cstring>
#include <new>

// A zero count returns before the library call, which requires valid pointers even for no bytes,
// so either pointer may be null then. The two ranges must not overlap; MemMove takes those that
// do.
void MemCopy(void* dest, const void* source, size_t bytes) {
    if (bytes)
        std::memcpy(dest, source, bytes);
}

void MemMove(void* dest, const void* source, size_t bytes) {
    if (bytes)
        std::memmove(dest, source, bytes);
}

void MemSet(void* dest, u8 value, size_t bytes) {
    if (bytes)
        std::memset(dest, value, bytes);
}

void MemZero(void* dest, size_t bytes) {
    if (bytes)
        std::memset(dest, 0, bytes);
}

int MemCmp(const void* a, const void* b, size_t bytes) {
    // Empty blocks compare equal, and their pointers are not read.
    if (!bytes)
        return 0;
    int r = std::memcmp(a, b, bytes);
    // The library promises only the sign of its result, so 37 becomes 1 and -5 becomes -1.
    return (r > 0) - (r < 0);
}

// The place recorded is the line below, so every block from global new carries this one place and
// not its caller's.
void* MemAllocUntracked(size_t bytes) {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void MemFreeWrap(void* block) {
    MemFree(block);
}

void* MemAllocCopy(const void* source, size_t bytes, u32 flags, const char* file, int line) {
    void* block = MemAlloc(bytes, flags, file, line);
    // The copy overwrites all the bytes requested, so MEM_FLAG_ZERO adds nothing here; source must
    // hold that many.
    MemCopy(block, source, bytes);
    return block;
}

// Global new and delete go through the program's allocator.
void* operator new(size_t bytes) {
    return MemAllocUntracked(bytes);
}
void* operator new[](size_t bytes) {
    return MemAllocUntracked(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return MemAllocUntracked(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    return MemAllocUntracked(bytes);
}
void operator delete(void* block) noexcept {
    MemFreeWrap(block);
}
void operator delete[](void* block) noexcept {
    MemFreeWrap(block);
}
// The size is ignored: MemFree works from the block's address alone.
void operator delete(void* block, size_t) noexcept {
    MemFreeWrap(block);
}
void operator delete[](void* block, size_t) noexcept {
    MemFreeWrap(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    MemFreeWrap(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    MemFreeWrap(block);
}

void MemCopyU32(u32* dest, const void* source, size_t n) {
    // The count is in words: n = 3 copies 12 bytes.
    MemCopy(dest, source, n * sizeof(u32));
}
