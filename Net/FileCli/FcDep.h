// The dependency table: for every base number the current file number and the base numbers it
// needs, loaded from the content file of base number 0x1001, and the expansion of a list of
// base numbers into the files to fetch, each after the files it depends on.
#pragma once

#include <unordered_map>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr u32 FC_BASE_DEPENDENCY_TABLE = 0x1001;
constexpr u32 FC_BASE_DEPENDENCY_TABLE_ALT = 0x1000;  // takes the table's paths in the writer
constexpr u32 FC_BASE_PROGRAM = 0x1006;

// Parse results.
enum : u32 {
    FC_DEP_OK = 0,
    FC_DEP_SHORT = 1,         // shorter than 4 bytes, or an entry cut off before its two numbers
    FC_DEP_BAD_HEADER = 2,    // header word not 0
    FC_DEP_ZERO_FILE = 3,     // an entry's fileId is 0
    FC_DEP_ZERO_BASE = 4,     // an entry's baseId is 0
    FC_DEP_LIST_PAST_END = 5, // a dependency list runs past the end
    FC_DEP_DUPLICATE = 6,     // a base number appears twice
};

// A {fileId, baseId} pair; fileId 0 = not yet resolved.
struct FcFilePair {
    u32 fileId;
    u32 baseId;
};

// Working state of expansions, kept by the caller and reused across calls.
struct FcDepCache {
    struct Item {
        u32 baseId;
        bool done;  // its dependencies are already on the stack (or not wanted)
    };
    std::vector<Item> stack;
    std::unordered_map<u32, u8> state;  // base number -> 1 being expanded, 2 output
};

// Parses the whole file into the table, replacing what it held (entries before an error stay
// loaded). A base number given twice stops the load with FC_DEP_DUPLICATE.
u32 FcLoadDependencies(u32 bytes, const void* data);
// The same checks, appending one pair per entry; the code, or FC_DEP_OK.
u32 FcDepReadPairs(u32 bytes, const void* data, TArray<FcFilePair>* pairs);
// Appends a pair for every entry of the table.
void FcDepGetAll(TArray<FcFilePair>* pairs);
// The file number of a base number, or 0 when the table lacks it.
u32 FcDepGetFileId(u32 baseId);
// Replaces pairs by their expansion: the files of the base numbers the table knows, each
// after the files it needs (unless withoutDependencies), each base number once. A missing
// dependency is logged and skipped; a base number on the current path or already output is
// not expanded again, so cycles end and the work stays linear.
void FcDepExpand(TArray<FcFilePair>* pairs, FcDepCache* cache, bool withoutDependencies);
void FcDepFreeCache(FcDepCache* cache);
// Empties the table.
void FcDepFreeAll();
u32 FcDepCount();
