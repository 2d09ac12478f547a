// The account client's context and what its parts share.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/IdMgr.h"
#include "Base/Rtl/Path.h"
#include "Kx/Account/Account.h"

namespace AccountClient {

struct TemplateRecord {
    u32 id = 0;
    u32 store = 0;
    u32 type = 0;
    char16_t name[PATH_MAX_CHARS] = {};  // relative to the type's folder, '\' separating, no extension
    union {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        u32 words[50];
    } data = {};  // all zero until first read
};

struct FolderRecord {
    u32 id = 0;
    u32 type = 0;
    char16_t path[PATH_MAX_CHARS] = {};
};

// Records by id (id 0 never given, the last freed taken first) and by key (the name folded to
// lower case, the store and the type).
template <class Record>
struct RecordTable {
    IdMgr ids;
    std::unordered_map<std::u16string, u32> byKey;
    ~RecordTable() {
        for (u32 id = 1; id < ids.Count(); ++id)
            delete Get(id);
    }
    Record* Get(u32 id) const { return ids.IsValid(id) ? (Record*)ids.Get(id) : nullptr; }
};

struct Catalogue {
    RecordTable<TemplateRecord> templates;
    RecordTable<FolderRecord> folders;
    u32 state[ACCOUNT_TEMPLATE_TYPES] = {};  // 0 not loaded, 1 loading, 2 ready
};

struct Feature {
    u32 id;
    u32 total;
    u32 used;
};

struct Timer {
    u32 id = 0;
    u32 duration = 0;  // seconds
    u32 endA = 0;      // TimeGetSeconds at arrival plus the duration
    u32 endB = 0;      // arrival plus the second duration
    u32 warned = 0;    // one bit per threshold
};

// A bit set of 32-bit words that grows as bits are set.
using BitSet = std::vector<u32>;

struct UnlockEntry {
    u32 id;
    u32 first;  // index of its first value in the pool
    u32 count;
};

struct Unlocks {
    BitSet accountFlags;
    std::vector<u32> itemValues;
    std::vector<UnlockEntry> itemEntries;  // sorted by id
    BitSet itemBits;
    std::vector<u32> pendingValues;
    std::vector<UnlockEntry> pendingEntries;  // in arrival order until the commit
    BitSet pendingBits;
    BitSet skillBits;
    u32 flags = 0;  // 1: a batch was committed
};

struct Context {
    std::vector<Feature> features;  // sorted by id
    std::vector<Timer> timers;      // in arrival order; the first is the head
    Catalogue templates;
    Unlocks unlocks;
};

Context* Ctx();
void Broadcast(u32 msg, uintptr_t word);
void BroadcastWords(u32 msg, std::initializer_list<uintptr_t> words);

// Bit sets.
void BitSetSet(BitSet* set, u32 bit);
void BitSetClear(BitSet* set, u32 bit);
bool BitSetTest(const BitSet& set, u32 bit);

// The unlock messages' handlers (0x10-0x12, 0x17-0x1d) and the reset of the pending batch.
u32 OnFlagCleared(const void* msg, void*);
u32 OnItemUnlockRemoved(const void* msg, void*);
u32 OnSkillUnlockCleared(const void* msg, void*);
u32 OnFlagSet(const void* msg, void*);
u32 OnFlagWords(const void* msg, void*);
u32 OnItemUnlockSet(const void* msg, void*);
u32 OnItemUnlockPending(const void* msg, void*);
u32 OnUnlocksCommit(const void* msg, void*);
u32 OnSkillUnlockSet(const void* msg, void*);
u32 OnSkillWords(const void* msg, void*);
void UnlocksResetPending();

}  // namespace AccountClient
