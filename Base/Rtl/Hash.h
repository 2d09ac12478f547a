// Intrusive hash tables.
//
// Every entry embeds a hash record {hash value, link of the list of all entries, link of its
// slot's list}. The table keeps the list of all entries in insertion order and a power-of-two
// array of slot lists indexed by hash AND slot mask. Keys live in the entries: 32-bit and
// 64-bit tables keep the key at the entry's start, string tables keep a pointer to the key
// text in the entry's second pointer-sized word.
#pragma once

#include <cstring>

#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/List.h"

// A slot that fills up doubles the slot count: freely up to HASH_SLOT_FREE_GROWTH slots, and
// beyond that while the table holds at least as many entries as slots, so that lookups stay
// short at any size and equal hashes cannot grow the slot array past the entries.
constexpr u32 HASH_SLOT_FREE_GROWTH = 1024;
constexpr u32 HASH_SLOT_LIMIT = 1u << 30;
constexpr u32 HASH_DEFAULT_SLOTS = 8;

struct CHashLink {
    u32 m_hash = 0;
    TLink m_fullLink;
    TLink m_slotLink;
};

class CBaseHashTable {
public:
    CBaseHashTable(u32 hashOffset, u32 slotCount);
    ~CBaseHashTable();
    CBaseHashTable(const CBaseHashTable&) = delete;
    CBaseHashTable& operator=(const CBaseHashTable&) = delete;

    CHashLink* HashLinkOf(const void* entry) const { return (CHashLink*)((u8*)entry + m_hashOffset); }
    u32 SlotCount() const { return m_slotCount; }
    // The terminator of hash's slot list. Slot lists are bare terminators (16 bytes a slot):
    // their nodes all carry their slot link at m_slotLinkOffset.
    TLink* SlotHead(u32 hash) const { return &m_slotArray[hash & m_slotMask]; }
    bool HasSlotArray() const { return m_slotArray != &m_noSlots; }

    CBaseList m_fullList;   // every entry, in insertion order
    u32 m_hashOffset;       // offset of the hash record inside each entry
    u32 m_slotLinkOffset;   // offset of the slot link inside each entry
    TLink* m_slotArray;     // one list terminator per slot; &m_noSlots once destroyed
    u32 m_slotAlloc;
    u32 m_slotCount;
    u32 m_slotMask;   // slot count - 1
    u32 m_slotLimit;  // largest slot count that growth may reach
    // Entries added less entries unlinked through the table (an entry destroyed while linked
    // leaves it high); only growth consults it.
    u32 m_entries;
    // The slot array of a destroyed table, with a mask of 0: one empty slot, so that lookups
    // need no test of their own for a table without slots.
    TLink m_noSlots;
};

// Rehashes into count slots (a power of two, at least 2).
void HashSetSlotCount(CBaseHashTable* table, u32 count);
// Adds entry under hash: at the tail of the list of all entries and of its slot's list. When
// the slot already holds 4 or more entries the slot count doubles first (see
// HASH_SLOT_FREE_GROWTH).
void HashAdd(CBaseHashTable* table, void* entry, u32 hash);
void HashTableUnlink(CBaseHashTable* table, void* entry);
// Unlinks every entry and frees the slot array; the entries themselves are not freed.
void HashDestroy(CBaseHashTable* table);
// Number of entries (walks the list of all entries).
u32 HashCount(const CBaseHashTable* table);
// Number of entries in hash's slot list (walks it).
u32 HashSlotLength(const CBaseHashTable* table, u32 hash);

// The first entry of hash's slot list for which match(entry) holds. The walk follows the
// tagged next pointers of the slot links directly.
template <class Match>
void* HashWalkSlot(const CBaseHashTable* table, u32 hash, Match&& match) {
    const uintptr_t linkOffset = table->m_slotLinkOffset;
    uintptr_t node = table->SlotHead(hash)->m_nextNode;
    while (!ListTermCheck(node)) {
        if (match((const u8*)node))
            return (void*)node;
        const u8* link = (const u8*)node + linkOffset;
        std::memcpy(&node, link + offsetof(TLink, m_nextNode), sizeof(node));
    }
    return nullptr;
}

// The first entry of hash's slot list whose stored hash is hash and for which eq(entry) holds.
template <class Eq>
void* HashFindIf(const CBaseHashTable* table, u32 hash, Eq&& eq) {
    const uintptr_t hashOffset = table->m_hashOffset;
    return HashWalkSlot(table, hash, [&](const u8* node) {
        u32 stored;
        std::memcpy(&stored, node + hashOffset, sizeof(stored));
        return stored == hash && eq((void*)node);
    });
}

// Tables whose entries start with their key, found under hash. Such tables add every entry
// under its key's hash, so an entry whose key is value has hash stored: the walk compares the
// keys alone, which leaves it one load and one branch an entry shorter.
template <class Key>
void* HashFindKeyAtStart(const CBaseHashTable* table, Key value, u32 hash) {
    return HashWalkSlot(table, hash, [value](const u8* node) {
        Key stored;
        std::memcpy(&stored, node, sizeof(stored));
        return stored == value;
    });
}

// Tables whose entries start with a 32-bit key hashed with HashU32 (inline: the lookup of
// the hottest tables).
inline void* HashFindU32(const CBaseHashTable* table, const u32* key) {
    return HashFindKeyAtStart(table, *key, HashU32(key));
}
void* TArrayHashFind(const CBaseHashTable* table, u32 key);
// Tables whose entries start with a 64-bit key (two 32-bit words) hashed with HashU64.
inline void* HashFindU64(const CBaseHashTable* table, const u64* key) {
    return HashFindKeyAtStart(table, *key, HashU64(key));
}

// String tables: entries keep a pointer to their wide key text in their second pointer-sized
// word; the hash is StrHashI of the whole key and keys compare by StrCmpI.
void* HashFindStrI(const CBaseHashTable* table, const char16_t* key);

// Initialises both links of a fresh hash record to the unlinked state.
void ListInitTwoLinks(CHashLink* rec);

template <class T>
class THashTable : public CBaseHashTable {
public:
    // hashOffset: LINK_OFFSET(T, <its CHashLink member>).
    explicit THashTable(u32 hashOffset, u32 slotCount = HASH_DEFAULT_SLOTS)
        : CBaseHashTable(hashOffset, slotCount) {}

    void Add(T* entry, u32 hash) { HashAdd(this, entry, hash); }
    void Unlink(T* entry) { HashTableUnlink(this, entry); }
    void SetSlotCount(u32 count) { HashSetSlotCount(this, count); }
    // Unlinks every entry; the table keeps its slots.
    void UnlinkAll() {
        for (u32 i = 0; i < m_slotCount; ++i)
            ListUnlinkAllAt(&m_slotArray[i]);
        ListUnlinkAll(&m_fullList);
        m_entries = 0;
    }
    // Unlinks every entry and deletes it (for entries made with new).
    void DeleteAll() {
        while (T* entry = Head()) {
            Unlink(entry);
            delete entry;
        }
    }
    u32 Count() const { return HashCount(this); }
    bool Empty() const { return m_fullList.Empty(); }

    T* Head() const { return (T*)m_fullList.HeadNode(); }
    T* Tail() const { return (T*)m_fullList.TailNode(); }
    T* Next(const T* entry) const { return (T*)m_fullList.NextNode(entry); }
    u32 HashOf(const T* entry) const { return HashLinkOf(entry)->m_hash; }
    bool IsLinked(const T* entry) const { return HashLinkOf(entry)->m_fullLink.IsLinked(); }

    template <class Eq>
    T* Find(u32 hash, Eq&& eq) const {
        return (T*)HashFindIf(this, hash, [&](void* entry) { return eq((const T*)entry); });
    }
    T* FindU32(u32 key) const { return (T*)HashFindU32(this, &key); }
    T* FindU64(u64 key) const { return (T*)HashFindU64(this, &key); }
    T* FindStrI(const char16_t* key) const { return (T*)HashFindStrI(this, key); }
};
