/*
 * Holds the dependency table in memory and turns lists of base numbers into ordered fetch lists.
 * FcLoadDependencies and FcDepReadPairs share ParseTable, which checks the layout and passes each
 * entry to a callback. The loader fills s_fileDeps and s_deps, which belong together and are
 * guarded by s_depLock; FcDepReadPairs leaves both alone and needs no lock. FcDepExpand walks the
 * loaded table with the caller's cache as its stack.
 */
#include "Net/FileCli/FcDep.h"

#include "Base/Os/Linux/OsLock.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"

namespace {

// The dependencies are one run in s_deps: depFirst 10 and depCount 3 mean s_deps[10] to
// s_deps[12].
struct DepRecord {
    u32 fileId;
    u32 depCount;
    u32 depFirst;  // index into s_deps
};

CCritSect s_depLock;
std::unordered_map<u32, DepRecord> s_fileDeps;  // by base number
TArray<u32> s_deps(1024);

// Walks the table's entries; entry(fileId, baseId, deps, depCount) returns false to stop
// with FC_DEP_DUPLICATE.
template <class Entry>
u32 ParseTable(u32 bytes, const void* data, Entry&& entry) {
    const u8* p = (const u8*)data;
    if (bytes < 4)
        return FC_DEP_SHORT;
    if (LoadLe32(p) != 0)
        return FC_DEP_BAD_HEADER;
    u32 pos = 4;
    // pos never passes bytes, so the subtractions cannot wrap. A file of only the 4-byte header is
    // valid and has no entries.
    while (pos < bytes) {
        if (bytes - pos < 8)
            return FC_DEP_SHORT;
        u32 fileId = LoadLe32(p + pos);
        u32 baseId = LoadLe32(p + pos + 4);
        if (!fileId)
            return FC_DEP_ZERO_FILE;
        if (!baseId)
            return FC_DEP_ZERO_BASE;
        pos += 8;
        u32 first = pos;
        for (;;) {
            if (bytes - pos < 4)
                return FC_DEP_LIST_PAST_END;
            u32 dep = LoadLe32(p + pos);
            pos += 4;
            if (!dep)
                break;
        }
        // The count leaves out the closing 0: for a first entry with two dependencies, first is 12
        // and pos ends at 24, so (24 - 4 - 12) / 4 is 2.
        if (!entry(fileId, baseId, p + first, (pos - 4 - first) / 4))
            return FC_DEP_DUPLICATE;
    }
    return FC_DEP_OK;
}

void FreeAllLocked() {
    s_fileDeps.clear();
    s_deps.Clear();
}

}  // namespace

u32 FcLoadDependencies(u32 bytes, const void* data) {
    CCritSectScope lock(&s_depLock);
    FreeAllLocked();
    return ParseTable(bytes, data, [](u32 fileId, u32 baseId, const u8* deps, u32 count) {
        // depFirst is taken before the dependencies are appended, so it points at the first of
        // them.
        DepRecord rec{fileId, count, s_deps.Count()};
        if (!s_fileDeps.emplace(baseId, rec).second)
            return false;
        for (u32 i = 0; i < count; ++i)
            s_deps.Add(LoadLe32(deps + 4 * i));
        return true;
    });
}

u32 FcDepReadPairs(u32 bytes, const void* data, TArray<FcFilePair>* pairs) {
    return ParseTable(bytes, data, [pairs](u32 fileId, u32 baseId, const u8*, u32) {
        pairs->Add(FcFilePair{fileId, baseId});
        return true;
    });
}

void FcDepGetAll(TArray<FcFilePair>* pairs) {
    CCritSectScope lock(&s_depLock);
    for (const auto& [baseId, rec] : s_fileDeps)
        pairs->Add(FcFilePair{rec.fileId, baseId});
}

u32 FcDepGetFileId(u32 baseId) {
    CCritSectScope lock(&s_depLock);
    auto it = s_fileDeps.find(baseId);
    return it == s_fileDeps.end() ? 0 : it->second.fileId;
}

u32 FcDepCount() {
    CCritSectScope lock(&s_depLock);
    return (u32)s_fileDeps.size();
}

void FcDepExpand(TArray<FcFilePair>* pairs, FcDepCache* cache, bool withoutDependencies) {
    enum : u8 { EXPANDING = 1, OUTPUT = 2 };
    cache->stack.clear();
    cache->state.clear();
    TArray<FcFilePair> output;
    {
        CCritSectScope lock(&s_depLock);
        // Pushed from the back so that the first pair is on top and the caller's order is kept.
        // With withoutDependencies the items start as done and are output directly.
        for (u32 i = pairs->Count(); i-- > 0;) {
            if (s_fileDeps.count((*pairs)[i].baseId))
                cache->stack.push_back({(*pairs)[i].baseId, withoutDependencies});
        }
        while (!cache->stack.empty()) {
            FcDepCache::Item item = cache->stack.back();
            cache->stack.pop_back();
            const DepRecord& rec = s_fileDeps.find(item.baseId)->second;
            u8& state = cache->state[item.baseId];
            if (item.done || !rec.depCount) {
                if (state != OUTPUT) {
                    state = OUTPUT;
                    output.Add(FcFilePair{rec.fileId, item.baseId});
                }
                continue;
            }
            if (state)  // already output, or an ancestor on the current path: a cycle
                continue;
            state = EXPANDING;
            // The item goes back under its dependencies and is output once they are finished. If A
            // and B need each other, expanding A reaches B, skips the second A, and outputs B,
            // then A.
            cache->stack.push_back({item.baseId, true});
            for (u32 i = 0; i < rec.depCount; ++i) {
                u32 dep = s_deps[rec.depFirst + i];
                if (!s_fileDeps.count(dep)) {
                    LogMsg(1, "FcDep (%#x, %#x:%#x)", dep, rec.fileId, item.baseId);
                    continue;
                }
                cache->stack.push_back({dep, false});
            }
        }
    }
    *pairs = std::move(output);
}

void FcDepFreeCache(FcDepCache* cache) {
    cache->stack = {};
    cache->state = {};
}

void FcDepFreeAll() {
    CCritSectScope lock(&s_depLock);
    FreeAllLocked();
}
