// Chunk files from outside: opening must refuse or index them, never read out of bounds; a
// saved container opens again to the same chunks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Services/Riff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy so that any read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    if (p)
        RiffGetType(uint32_t(size), p);
    HRiff riff = RiffOpen(size % 2 ? u32(RIFF_OPEN_NO_COPY) : 0u, uint32_t(size), p);
    if (!riff)
        return 0;

    // Every id that appears anywhere in the data, read and walked as string lists.
    std::vector<uint32_t> ids;
    for (size_t i = 0; i + 4 <= size; ++i) {
        uint32_t id;
        std::memcpy(&id, p + i, 4);
        ids.push_back(id);
    }
    for (uint32_t id : ids) {
        uint32_t n = 0;
        const void* chunk = RiffChunkLockRead(riff, id, &n);
        if (!chunk)
            continue;
        const char* end = static_cast<const char*>(chunk) + n;
        const char* cur = static_cast<const char*>(chunk);
        while (StrListNextA(&cur, end)) {
        }
        const char16_t* wcur = static_cast<const char16_t*>(chunk);
        while (StrListNext(&wcur, end)) {
        }
        RiffChunkUnlockRead(riff, id);
    }

    TArray<u8> saved;
    RiffSave(riff, &saved);
    HRiff again = RiffOpen(0, saved.Count(), saved.Ptr());
    if (!again)
        abort();
    for (uint32_t id : ids) {
        uint32_t a = 0, b = 0;
        const void* x = RiffChunkLockRead(riff, id, &a);
        const void* y = RiffChunkLockRead(again, id, &b);
        if (a != b || (a && std::memcmp(x, y, a) != 0))
            abort();
        if (x)
            RiffChunkUnlockRead(riff, id);
        if (y)
            RiffChunkUnlockRead(again, id);
    }
    RiffClose(again);
    RiffClose(riff);
    return 0;
}
