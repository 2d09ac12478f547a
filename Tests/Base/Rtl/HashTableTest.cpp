#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

namespace {

struct Entry {
    u32 key = 0;
    u32 serial = 0;
    CHashLink hashLink;
};

using Table = THashTable<Entry>;

}  // namespace

TEST(HashTable, FifthEntryInOneSlotDoublesFirst) {
    Table table(LINK_OFFSET(Entry, hashLink));
    EXPECT_EQ(table.SlotCount(), 8u);
    Entry e[6];
    for (u32 i = 0; i < 4; ++i)
        table.Add(&e[i], 8 * i);  // hashes 0, 8, 16, 24: all slot 0
    EXPECT_EQ(table.SlotCount(), 8u);
    table.Add(&e[4], 32);  // finds 4 in slot 0
    EXPECT_EQ(table.SlotCount(), 16u);
    // Rehashed: slot 0 of 16 holds 0, 16 and 32; slot 8 holds 8 and 24.
    EXPECT_EQ(HashSlotLength(&table, 0), 3u);
    EXPECT_EQ(HashSlotLength(&table, 8), 2u);
    // The list of all entries keeps insertion order.
    Entry* order = table.Head();
    for (u32 i = 0; i < 5; ++i, order = table.Next(order))
        EXPECT_EQ(order, &e[i]);
}

// Past 1,024 slots a table grows only while it holds as many entries as slots: equal hashes
// filling one slot cannot make it double for ever.
TEST(HashTable, EqualHashesStopGrowthAtTheFreeLimit) {
    Table table(LINK_OFFSET(Entry, hashLink), 1024);
    std::vector<Entry> entries(100);
    for (Entry& e : entries)
        table.Add(&e, 5 * 1024);  // all in slot 0
    EXPECT_EQ(table.SlotCount(), 1024u);
    EXPECT_EQ(HashSlotLength(&table, 0), 100u);

    // A table of 512 slots may still double once.
    Table half(LINK_OFFSET(Entry, hashLink), 512);
    std::vector<Entry> more(10);
    for (Entry& e : more)
        half.Add(&e, 0);
    EXPECT_EQ(half.SlotCount(), 1024u);
}

TEST(HashTable, RandomOperationsMatchStdContainers) {
    constexpr u32 POOL = 20000;
    std::vector<Entry> pool(POOL);
    Table table(LINK_OFFSET(Entry, hashLink));
    // Model: per key, the live entries in insertion order (lookups give the earliest).
    std::map<u32, std::deque<Entry*>> model;
    std::vector<Entry*> live;  // for picking entries to remove
    std::vector<u32> liveIndex(POOL, ~0u);
    std::unordered_map<u32, u32> perSlot;  // model of the slot occupancy
    u32 modelSlots = 8;
    std::mt19937 rng(99);
    u32 serial = 0;

    auto rebuildSlots = [&] {
        perSlot.clear();
        for (Entry* e : live)
            ++perSlot[HashU32(&e->key) & (modelSlots - 1)];
    };
    for (int op = 0; op < 100000; ++op) {
        const u32 r = rng() % 10;
        if (r < 5) {  // add a free entry under a key from a small range (duplicates happen)
            u32 index = rng() % POOL;
            if (liveIndex[index] != ~0u)
                continue;
            Entry* e = &pool[index];
            e->key = rng() % 30000;
            e->serial = serial++;
            const u32 hash = HashU32(&e->key);
            if (perSlot[hash & (modelSlots - 1)] >= 4 &&
                (2 * modelSlots <= HASH_SLOT_FREE_GROWTH || live.size() >= modelSlots)) {
                modelSlots *= 2;
                rebuildSlots();
            }
            table.Add(e, hash);
            ++perSlot[hash & (modelSlots - 1)];
            model[e->key].push_back(e);
            liveIndex[index] = (u32)live.size();
            live.push_back(e);
            ASSERT_EQ(table.SlotCount(), modelSlots) << "after operation " << op;
        } else if (r < 7) {  // remove a live entry
            if (live.empty())
                continue;
            u32 at = rng() % live.size();
            Entry* e = live[at];
            table.Unlink(e);
            EXPECT_FALSE(table.IsLinked(e));
            --perSlot[HashU32(&e->key) & (modelSlots - 1)];
            auto& dq = model[e->key];
            dq.erase(std::find(dq.begin(), dq.end(), e));
            live[at] = live.back();
            liveIndex[live[at] - pool.data()] = at;
            live.pop_back();
            liveIndex[e - pool.data()] = ~0u;
        } else {  // find
            const u32 key = rng() % 30000;
            Entry* found = table.FindU32(key);
            auto it = model.find(key);
            Entry* expected = (it == model.end() || it->second.empty()) ? nullptr : it->second.front();
            ASSERT_EQ(found, expected) << "key " << key;
        }
    }
    EXPECT_EQ(table.Count(), live.size());
    EXPECT_LE(table.SlotCount(), HASH_SLOT_LIMIT);
    // The list of all entries is in insertion order.
    u32 last = 0;
    bool first = true;
    for (Entry* e = table.Head(); e; e = table.Next(e)) {
        if (!first) {
            EXPECT_GT(e->serial, last);
        }
        last = e->serial;
        first = false;
    }

    HashDestroy(&table);
    EXPECT_FALSE(table.HasSlotArray());
    EXPECT_EQ(table.SlotCount(), 0u);
    for (Entry& e : pool) {
        EXPECT_FALSE(e.hashLink.m_fullLink.IsLinked());
        EXPECT_FALSE(e.hashLink.m_slotLink.IsLinked());
    }
}

TEST(HashTable, KeyFormsAndRehash) {
    struct Entry64 {
        u64 key;
        CHashLink hashLink;
    };
    THashTable<Entry64> table(LINK_OFFSET(Entry64, hashLink), 2);
    std::vector<std::unique_ptr<Entry64>> entries;
    for (u64 i = 0; i < 300; ++i) {
        entries.push_back(std::make_unique<Entry64>());
        entries.back()->key = i << 33 | i;
        table.Add(entries.back().get(), HashU64(&entries.back()->key));
    }
    for (u32 count : {2u, 2048u, 64u}) {
        table.SetSlotCount(count);
        EXPECT_EQ(table.SlotCount(), count);
        for (auto& e : entries)
            ASSERT_EQ(table.FindU64(e->key), e.get());
        EXPECT_EQ(table.FindU64(1), nullptr);
    }
    // Keys that share their low word are told apart by the whole key, in one slot as in many.
    THashTable<Entry64> sameLow(LINK_OFFSET(Entry64, hashLink), 2);
    std::vector<Entry64> highOnly(6);
    for (u64 i = 0; i < highOnly.size(); ++i) {
        highOnly[i].key = (i + 1) << 32 | 5;
        sameLow.Add(&highOnly[i], HashU64(&highOnly[i].key));
    }
    for (u32 count : {2u, 64u}) {
        sameLow.SetSlotCount(count);
        for (Entry64& e : highOnly)
            EXPECT_EQ(sameLow.FindU64(e.key), &e) << count;
        EXPECT_EQ(sameLow.FindU64(u64(99) << 32 | 5), nullptr) << count;
        EXPECT_EQ(sameLow.FindU64(5), nullptr) << count;
    }
    sameLow.UnlinkAll();

    // A re-added entry moves to the end of the list of all entries.
    table.Add(entries[0].get(), HashU64(&entries[0]->key));
    EXPECT_EQ(table.Tail(), entries[0].get());
    EXPECT_EQ(table.Count(), 300u);

    Entry e;
    e.key = 77;
    Table small(LINK_OFFSET(Entry, hashLink));
    small.Add(&e, HashU32(&e.key));
    EXPECT_EQ(TArrayHashFind(&small, 77), &e);
    EXPECT_EQ(small.Find(HashU32(&e.key), [](const Entry* x) { return x->key == 77; }), &e);

    for (u32 bad : {0u, 1u, 3u, 12u}) {
        auto r = TestSupport::RunChild([bad] {
            Table t(LINK_OFFSET(Entry, hashLink));
            HashSetSlotCount(&t, bad);
        });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.output.find(bad == 3 || bad == 12 ? "!(count & (count - 1))" : "count >= 2") !=
                    std::string::npos)
            << r.output;
    }
}

TEST(HashTable, StringKeysIgnoreAsciiCase) {
    struct Named {
        u32 id;
        const char16_t* name;
        CHashLink hashLink;
    };
    Named entries[] = {{1, u"Sky.dds", {}}, {2, u"Water", {}}, {3, u"WATER", {}}, {4, u"grass", {}}};
    THashTable<Named> table(LINK_OFFSET(Named, hashLink));
    for (Named& e : entries)
        table.Add(&e, StrHashI(e.name));
    EXPECT_EQ(table.FindStrI(u"SKY.DDS"), &entries[0]);
    EXPECT_EQ(table.FindStrI(u"water"), &entries[1]);  // the first of two equal keys
    EXPECT_EQ(table.FindStrI(u"Grass"), &entries[3]);
    EXPECT_EQ(table.FindStrI(u"gras"), nullptr);
    table.Unlink(&entries[1]);
    EXPECT_EQ(table.FindStrI(u"water"), &entries[2]);

    // A table that owns its entries deletes them all.
    Table owning(LINK_OFFSET(Entry, hashLink));
    for (u32 key = 0; key < 100; ++key) {
        Entry* e = new Entry;
        e->key = key;
        owning.Add(e, HashU32(&e->key));
    }
    owning.DeleteAll();
    EXPECT_TRUE(owning.Empty());
    EXPECT_EQ(owning.FindU32(5), nullptr);
}

TEST(HashTable, DestroyTwiceThenReuse) {
    Entry a, b;
    a.key = 1;
    b.key = 2;
    Table table(LINK_OFFSET(Entry, hashLink));
    table.Add(&a, HashU32(&a.key));
    HashDestroy(&table);
    HashDestroy(&table);  // a second destroy (and later the destructor's) finds nothing to free
    // Lookups in the destroyed table walk its one empty slot, whatever the hash.
    EXPECT_EQ(HashFindU32(&table, &a.key), nullptr);
    EXPECT_EQ(HashFindU32(&table, &b.key), nullptr);
    EXPECT_EQ(HashSlotLength(&table, HashU32(&a.key)), 0u);
    EXPECT_EQ(table.Find(0xFFFFFFFF, [](const Entry*) { return true; }), nullptr);
    table.Add(&b, HashU32(&b.key));
    EXPECT_EQ(HashFindU32(&table, &b.key), &b);
}

// Slot doubling goes on past 1,024 slots, so a large table keeps its slot lists short.
TEST(HashTable, LargeTablesKeepShortSlotLists) {
    struct Item {
        u32 key;
        CHashLink link;
    };
    std::vector<Item> items(200000);
    THashTable<Item> table(LINK_OFFSET(Item, link));
    std::mt19937 rng(5);
    for (Item& item : items) {
        item.key = rng();
        table.Add(&item, HashU32(&item.key));
    }
    EXPECT_GT(table.SlotCount(), 1024u * 16);
    u32 longest = 0;
    for (u32 i = 0; i < table.SlotCount(); ++i)
        longest = std::max(longest, HashSlotLength(&table, i));
    EXPECT_LE(longest, 16u);
    for (const Item& item : items)
        ASSERT_EQ(table.FindU32(item.key)->key, item.key);
    table.UnlinkAll();
}

// Entries that go while linked leave both lists by themselves, wherever they stand in their
// slot (first, last, between, alone); the slot lists stay whole for lookups and rehashing.
TEST(HashTable, EntriesDestroyedWhileLinkedLeaveTheirSlots) {
    Table table(LINK_OFFSET(Entry, hashLink), 4);
    std::vector<std::unique_ptr<Entry>> entries;
    for (u32 i = 0; i < 15; ++i) {
        entries.push_back(std::make_unique<Entry>());
        entries.back()->key = i;
        table.Add(entries.back().get(), i % 4);  // four slots of 4, 4, 4 and 3 entries
    }
    EXPECT_EQ(table.SlotCount(), 4u);
    for (u32 gone : {0u, 13u, 6u, 14u, 3u, 7u, 11u})  // first, last, between; slot 3 empties
        entries[gone].reset();
    EXPECT_EQ(HashSlotLength(&table, 3), 0u);
    u32 inSlots = 0;
    for (u32 slot = 0; slot < 4; ++slot)
        inSlots += HashSlotLength(&table, slot);
    EXPECT_EQ(inSlots, 8u);
    EXPECT_EQ(table.Count(), 8u);
    for (u32 count : {4u, 64u, 2u}) {
        table.SetSlotCount(count);
        for (u32 i = 0; i < 15; ++i)
            ASSERT_EQ(table.Find(i % 4, [i](const Entry* e) { return e->key == i; }), entries[i].get())
                << "key " << i << " slots " << count;
    }
    table.UnlinkAll();
    for (u32 slot = 0; slot < table.SlotCount(); ++slot)
        EXPECT_EQ(HashSlotLength(&table, slot), 0u);
}
