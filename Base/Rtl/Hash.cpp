/*
 * Implements the hash table core that works on untyped entries through link offsets. Each entry
 * sits in two lists at once: the full list, which keeps insertion order and is the source for
 * every rehash, and one slot list, which lookups walk. Adding may first double the slot array,
 * then links the entry into both. Destroying the table unlinks the entries and leaves it in a
 * state where lookups find nothing and the next add builds new slots.
 */
#include "Base/Rtl/Hash.h"

#include <cstring>
#include <new>

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

CBaseHashTable::CBaseHashTable(u32 hashOffset, u32 slotCount)
    : m_fullList(hashOffset + (u32)offsetof(CHashLink, m_fullLink)),
      m_hashOffset(hashOffset),
      m_slotLinkOffset(hashOffset + (u32)offsetof(CHashLink, m_slotLink)),
      m_slotArray(&m_noSlots),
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

// Detaches every entry from its slot but leaves the full list alone. It must run before the slot
// array is moved or freed, since the entries' slot links point into that array.
static void FreeSlotLists(CBaseHashTable* table) {
    for (u32 i = 0; i < table->m_slotCount; ++i) {
        ListUnlinkAllAt(&table->m_slotArray[i]);
        table->m_slotArray[i].~TLink();
    }
    table->m_slotCount = 0;
}

// Links entry at the tail of hash's slot list.
static void LinkInSlot(CBaseHashTable* table, void* entry, u32 hash) {
    ListLinkAt(table->SlotHead(hash), table->m_slotLinkOffset, entry, LIST_LINK_BEFORE, nullptr);
}

void HashSetSlotCount(CBaseHashTable* table, u32 count) {
    ASSERT(!(count & (count - 1)));
    ASSERT(count >= 2);
    if (count == table->m_slotCount)
        return;

    // The mask picks the slot from the low bits of the hash: 13 falls into slot 5 of 8 and into
    // slot 13 of 16.
    table->m_slotMask = count - 1;
    FreeSlotLists(table);
    // The built-in empty slot is a member of the table, not heap memory, so it must not reach the
    // reallocation.
    TLink* old = table->HasSlotArray() ? table->m_slotArray : nullptr;
    table->m_slotArray = (TLink*)MEMREALLOC(old, (size_t)count * sizeof(TLink), 0);
    table->m_slotAlloc = count;
    for (u32 i = 0; i < count; ++i)
        ListTerminatorInit(new (&table->m_slotArray[i]) TLink, table->m_slotLinkOffset);
    table->m_slotCount = count;

    const CBaseList* full = &table->m_fullList;
    // Relinking in full-list order keeps older entries ahead of newer ones within each slot.
    for (void* entry = full->HeadNode(); entry; entry = full->NextNode(entry))
        LinkInSlot(table, entry, table->HashLinkOf(entry)->m_hash);
}

// The length of hash's slot list, counted up to limit.
static u32 SlotLengthUpTo(const CBaseHashTable* table, u32 hash, u32 limit) {
    u32 count = 0;
    HashWalkSlot(table, hash, [&](const u8*) { return ++count >= limit; });
    return count;
}

u32 HashSlotLength(const CBaseHashTable* table, u32 hash) {
    return SlotLengthUpTo(table, hash, ~0u);
}

void HashAdd(CBaseHashTable* table, void* entry, u32 hash) {
    ASSERT(entry);
    if (!table->m_slotCount)
        HashSetSlotCount(table, HASH_DEFAULT_SLOTS);  // a destroyed table in use again
    table->HashLinkOf(entry)->m_hash = hash;
    const u32 slots = table->m_slotCount;
    // With 512 slots the table may grow to 1024 whatever it holds; from 1024 to 2048 it needs at
    // least 1024 entries. The slot walk comes last and stops at the fourth entry, so a long slot
    // costs little here.
    if (2 * slots <= table->m_slotLimit && (2 * slots <= HASH_SLOT_FREE_GROWTH || table->m_entries >= slots) &&
        SlotLengthUpTo(table, hash, 4) >= 4)
        HashSetSlotCount(table, 2 * slots);
    ++table->m_entries;
    ListLink(&table->m_fullList, entry, LIST_LINK_BEFORE, nullptr);
    LinkInSlot(table, entry, hash);
}

void HashTableUnlink(CBaseHashTable* table, void* entry) {
    ASSERT(entry);
    CHashLink* rec = table->HashLinkOf(entry);
    // Only a linked entry lowers the count, so unlinking one twice does not count it twice.
    if (rec->m_fullLink.IsLinked() && table->m_entries)
        --table->m_entries;
    rec->m_slotLink.Unlink();
    rec->m_fullLink.Unlink();
}

void HashDestroy(CBaseHashTable* table) {
    FreeSlotLists(table);
    if (table->HasSlotArray())
        MemFree(table->m_slotArray);
    // With this slot and a mask of 0 every hash leads to the same empty list, and a second call
    // finds nothing to free.
    table->m_slotArray = &table->m_noSlots;
    table->m_slotMask = 0;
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
