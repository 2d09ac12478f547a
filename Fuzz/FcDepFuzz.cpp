// The dependency table from outside data: load, expansion of every base and of the words of
// the input, the comparison parse of two versions, and the saved-data trailer.
//
// Input: the whole input is a table; its first half is also read as the "old" version and
// the input as a saved-data stream.
#include <cstdint>

#include "Base/Rtl/ByteOrder.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    u32 bytes = (u32)size;
    FcLoadDependencies(bytes, data);
    FcDepCache cache;
    TArray<FcFilePair> pairs;
    FcDepGetAll(&pairs);
    FcDepExpand(&pairs, &cache, false);
    TArray<FcFilePair> words;
    for (u32 i = 0; i + 4 <= bytes && i < 256; i += 4)
        words.Add(FcFilePair{0, LoadLe32(data + i)});
    FcDepExpand(&words, &cache, (bytes & 1) != 0);
    FcDepFreeCache(&cache);
    TArray<FcFilePair> oldPairs, newPairs;
    FcDepReadPairs(bytes / 2, data, &oldPairs);
    FcDepReadPairs(bytes, data, &newPairs);
    FcSavedData saved;
    FcSavedParse(data, bytes, &saved);
    FcDepFreeAll();
    return 0;
}
