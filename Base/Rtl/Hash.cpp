#include "Base/Rtl/Hash.h"

#include <cstring>
#include <new>

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

CBaseHashTable::CBaseHashTable(u32 hashOffset, u32 slotCount)
    : m_fullList(hashOffset + (u32)offsetof(CHashLink, m_fullLink)),
      m_hashOffset(hashOffset),
      m_slotListArray(nullptr),
      m_slotAlloc(0),
      m_slotCount(0),
      m_slotMask(0),
      m_slotLimit(HASH_SLOT_LIMIT),
      m_entries(0) {
    ASSERTMSG(!m_fullList.HeadNode(), "!m_fullList.Head()");
    ASSERTMSG(!m_slotCount, "!m_slotListArray.Count()");
    ASSERT(!m_slotMask);
    HashSetSlotCount(this, slotCount);
}

CBaseHashTable::~CBaseHashTable() {
    HashDestroy(this);
}

static void FreeSlotLists(CBaseHashTable* table) {
    for (u32 i = 0; i < table->m_slotCount; ++i) {
        ListUnlinkAll(&table->m_slotListArray[i]);
        table->m_slotListArray[i].~CBaseList();
    }
    table->m_slotCount = 0;
}

void HashSetSlotCount(CBaseHashTable* table, u32 count) {
    ASSERT(!(count & (count - 1)));
    ASSERT(count >= 2);
    if (count == table->m_slotCount)
        return;

    table->m_slotMask = count - 1;
    FreeSlotLists(table);
    table->m_slotListArray =
        (CBaseList*)MEMREALLOC(table->m_slotListArray, (size_t)count * sizeof(CBaseList), 0);
    table->m_slotAlloc = count;
    const u32 slotOffset = table->m_hashOffset + (u32)offsetof(CHashLink, m_slotLink);
    for (u32 i = 0; i < count; ++i) {
        CBaseList* head = new (&table->m_slotListArray[i]) CBaseList(slotOffset);
        ASSERTMSG(!head->HeadNode(), "!Head()");
    }
    table->m_slotCount = count;

    const CBaseList* full = &table->m_fullList;
    for (void* entry = full->HeadNode(); entry; entry = full->NextNode(entry))
        ListLink(table->SlotList(table->HashLinkOf(entry)->m_hash), entry, LIST_LINK_BEFORE, nullptr);
}

static bool SlotHoldsAtLeast(const CBaseList* slot, u32 n) {
    u32 count = 0;
    for (void* entry = slot->HeadNode(); entry && count < n; entry = slot->NextNode(entry))
        ++count;
    return count >= n;
}

void HashAdd(CBaseHashTable* table, void* entry, u32 hash) {
    ASSERT(entry);
    if (!table->m_slotCount)
        HashSetSlotCount(table, HASH_DEFAULT_SLOTS);  // a destroyed table in use again
    table->HashLinkOf(entry)->m_hash = hash;
    const u32 slots = table->m_slotCount;
    if (2 * slots <= table->m_slotLimit && (2 * slots <= HASH_SLOT_FREE_GROWTH || table->m_entries >= slots) &&
        SlotHoldsAtLeast(table->SlotList(hash), 4))
        HashSetSlotCount(table, 2 * slots);
    ++table->m_entries;
    ListLink(&table->m_fullList, entry, LIST_LINK_BEFORE, nullptr);
    ListLink(table->SlotList(hash), entry, LIST_LINK_BEFORE, nullptr);
}

void HashTableUnlink(CBaseHashTable* table, void* entry) {
    ASSERT(entry);
    CHashLink* rec = table->HashLinkOf(entry);
    if (rec->m_fullLink.IsLinked() && table->m_entries)
        --table->m_entries;
    rec->m_slotLink.Unlink();
    rec->m_fullLink.Unlink();
}

void HashDestroy(CBaseHashTable* table) {
    FreeSlotLists(table);
    MemFree(table->m_slotListArray);
    table->m_slotListArray = nullptr;
    table->m_slotAlloc = 0;
    ListUnlinkAll(&table->m_fullList);
    table->m_entries = 0;
}

u32 HashCount(const CBaseHashTable* table) {
    return ListCount(&table->m_fullList);
}

void* TArrayHashFind(const CBaseHashTable* table, u32 key) {
    return HashFindU32(table, &key);
}

void* HashFindStrI(const CBaseHashTable* table, const char16_t* key) {
    return HashFindIf(table, StrHashI(key), [key](void* entry) {
        const char16_t* stored;
        std::memcpy(&stored, (u8*)entry + sizeof(void*), sizeof(stored));
        return !StrCmpI(stored, key);
    });
}

void ListInitTwoLinks(CHashLink* rec) {
    rec->m_fullLink.InitUnlinked();
    rec->m_slotLink.InitUnlinked();
}
