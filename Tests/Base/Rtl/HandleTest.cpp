/*
 * Tests the handle table, in which records point at reference-counted objects and carry a key that
 * lookups must match. Creating or duplicating a handle adds a reference, closing drops one, and
 * the last close deletes the object. Global counters track deletions and the calls to the close
 * and duplicate procedures. The fixture requires an empty table before and after each test, so a
 * test that leaves a handle open fails at its own end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Tests/Support/TestSupport.h"

namespace {

std::atomic<int> s_deleted{0};
std::atomic<int> s_closed{0};
std::atomic<int> s_duplicated{0};

struct Obj : CHandleObject {
    explicit Obj(int v = 0) : value(v) {}
    ~Obj() override { ++s_deleted; }
    int value;
};

// The close procedure runs after the record has been cleared, so it cannot reach the object
// through the record; the two checks fix that order.
void CountClose(HandleRec* rec) {
    EXPECT_EQ(rec->object, nullptr);
    EXPECT_EQ(rec->accessKey, HANDLE_KEY_FREE);
    ++s_closed;
}

// When the duplicate procedure runs, both records already point at the same object.
void CountDup(HandleRec* oldRec, HandleRec* newRec) {
    EXPECT_EQ(oldRec->object, newRec->object);
    ++s_duplicated;
}

constexpr u32 KEY_FILE = HandleKey("file");
constexpr u32 KEY_GRTX = HandleKey("grtx");

DECLARE_HANDLE(HTestFile);

class HandleTable : public ::testing::Test {
protected:
    // The counters outlive a test, so they start again from zero here. The asserts stop a test
    // from running on handles left by an earlier one, which would upset its chunk counts.
    void SetUp() override {
        s_deleted = s_closed = s_duplicated = 0;
        u32 alloc, chunks;
        HandleGetCounts(&alloc, &chunks);
        ASSERT_EQ(alloc, 0u);
        ASSERT_EQ(chunks, 0u);
    }
    void TearDown() override {
        u32 alloc, chunks;
        HandleGetCounts(&alloc, &chunks);
        EXPECT_EQ(alloc, 0u);
        EXPECT_EQ(chunks, 0u);
    }
};

}  // namespace

TEST_F(HandleTable, KeysPackLikeMultiCharacterConstants) {
    // The first character lands in the highest byte in use: 'f', 'i', 'l', 'e' give 66 69 6C 65.
    // Three characters leave the top byte zero, as "cmd" shows.
    EXPECT_EQ(KEY_FILE, 0x66696C65u);
    EXPECT_EQ(HandleKey("cmd"), 0x00636D64u);
    EXPECT_EQ(HandleKey("mdl "), 0x6D646C20u);
}

TEST_F(HandleTable, ReferencesReachTheCloseProcedureAndDeleteOnce) {
    Obj* obj = new Obj(42);
    HTestFile h = HandleCreateAs<HTestFile>(obj, "HTestFile", KEY_FILE);
    // The handle holds the only reference to the new object, so closing it is enough to delete the
    // object; the test must not delete it as well.
    EXPECT_EQ(obj->RefCount(), 1);
    EXPECT_EQ(HandleLookupAs<Obj>(h, KEY_FILE)->value, 42);
    EXPECT_EQ(HandleLookup(nullptr, KEY_FILE), nullptr);
    HandleClose(h);
    EXPECT_EQ(s_deleted, 1);

    s_deleted = 0;
    obj = new Obj(7);
    HandleRec* a = HandleCreate(obj, "HTestFile", KEY_FILE, CountClose, CountDup);
    // Duplicating a duplicate works like duplicating the first record: three equal records share
    // one object, and name, key and procedures are passed on. Closing b and then a, the first
    // made, leaves the object alive for c.
    HandleRec* b = HandleDuplicate(a);
    HandleRec* c = HandleDuplicate(b);
    EXPECT_EQ(s_duplicated, 2);
    EXPECT_EQ(obj->RefCount(), 3);
    EXPECT_STREQ(c->typeName, "HTestFile");
    EXPECT_EQ(c->accessKey, KEY_FILE);
    HandleClose(b);
    HandleCloseSafe(a);
    // Null is accepted here, whereas HandleClose treats it as a fatal error.
    HandleCloseSafe(nullptr);
    EXPECT_EQ(s_closed, 2);
    EXPECT_EQ(s_deleted, 0);
    EXPECT_EQ(HandleLookupAs<Obj>(c, KEY_FILE)->value, 7);
    HandleClose(c);
    EXPECT_EQ(s_closed, 3);
    EXPECT_EQ(s_deleted, 1);

    // A record made with key 0 accepts any key.
    HandleRec* riff = HandleCreate(new Obj, "HRiff", 0);
    EXPECT_NE(HandleLookup(riff, KEY_GRTX), nullptr);
    EXPECT_NE(HandleLookup(riff, 0), nullptr);
    HandleClose(riff);
}

TEST_F(HandleTable, ChunksAndFreeListOrder) {
    u32 alloc, chunks;
    HandleRec* first = HandleCreate(new Obj, "HTest", 0);
    HandleGetCounts(&alloc, &chunks);
    EXPECT_EQ(alloc, 1u);
    EXPECT_EQ(chunks, 1u);
    // Closing the only handle frees the chunk.
    HandleClose(first);
    HandleGetCounts(&alloc, &chunks);
    EXPECT_EQ(chunks, 0u);

    // A closed handle's record comes back only when the other free list has run dry: a fresh
    // chunk gives record 1 and puts 255 on one list; the closed record waits on the other.
    std::vector<HandleRec*> open;
    open.push_back(HandleCreate(new Obj, "HTest", 0));
    HandleRec* closed = HandleCreate(new Obj, "HTest", 0);
    open.push_back(HandleCreate(new Obj, "HTest", 0));
    HandleClose(closed);
    int creations = 0;
    HandleRec* rec;
    do {
        rec = HandleCreate(new Obj, "HTest", 0);
        open.push_back(rec);
        ++creations;
    } while (rec != closed && creations < 1000);
    // A chunk holds 256 records and three have been handed out, so 253 fresh ones come first and
    // the closed record returns as number 254. The limit of 1000 only keeps the loop finite.
    EXPECT_EQ(creations, 254);
    // The chunk is full now; the next record comes from a second one.
    open.push_back(HandleCreate(new Obj, "HTest", 0));
    HandleGetCounts(&alloc, &chunks);
    EXPECT_EQ(chunks, 2u);
    // Two handles from before the loop, 254 from it and one from the second chunk make 257.
    EXPECT_EQ(alloc, 257u);
    for (HandleRec* h : open)
        HandleClose(h);
    EXPECT_EQ(s_deleted, 259);  // with the first and the closed one
}

TEST_F(HandleTable, MisuseIsFatal) {
    // The wrong key names both keys and the object.
    Obj* obj = new Obj;
    HandleRec* file = HandleCreate(obj, "HFile", KEY_FILE);
    // Misuse ends the process with exit code 1, so it happens in a child whose output is captured,
    // and the test itself carries on.
    auto r = TestSupport::RunChild([file] { HandleLookup(file, KEY_GRTX); });
    EXPECT_EQ(r.exitCode, 1);
    char address[40];
    std::snprintf(address, sizeof(address), "recObject (0x%llx)", (unsigned long long)(uintptr_t)obj);
    EXPECT_NE(r.output.find("accessKey (0x67727478) != rec->accessKey (0x66696c65),  "), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(address), std::string::npos) << r.output;

    // This second handle keeps the chunk allocated. Without it, closing file would free the whole
    // chunk, and the stale-handle cases would read released memory instead of a cleared record.
    HandleRec* keep = HandleCreate(new Obj, "HFile", KEY_FILE);
    struct Case {
        const char* text;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"rec->object", [file] { HandleLookup(file, KEY_FILE); }},  // closed below, before the child runs
        {"rec->object", [file] { HandleClose(file); }},
        {"rec->object", [file] { HandleDuplicate(file); }},
        {"handle", [] { HandleClose(nullptr); }},
        {"handle", [] { HandleDuplicate(nullptr); }},
        {"object", [] { HandleCreate(nullptr, "HFile", KEY_FILE); }},
        {"prevCount", [] { Obj().DecRef(); }},
        {"!m_refCount",
         [] {
             Obj* o = new Obj;
             o->IncRef();
             delete o;
         }},
    };
    HandleClose(file);
    for (const Case& c : cases) {
        r = TestSupport::RunChild(c.body);
        EXPECT_EQ(r.exitCode, 1) << c.text;
        // The prefix and the line end force a match of the whole expression, so "object" cannot be
        // satisfied by a message about "rec->object".
        EXPECT_NE(r.output.find(std::string("Assertion: ") + c.text + "\r\n"), std::string::npos) << r.output;
    }
    HandleClose(keep);
}

TEST_F(HandleTable, ConcurrentUse) {
    // Shared handles that four threads look up while they create, duplicate and close their
    // own; each thread also closes its own duplicates of one shared object.
    constexpr int THREADS = 4;
    std::vector<HandleRec*> shared;
    // Each object's value equals its index, which lets a thread detect a lookup that returns the
    // wrong object.
    for (int i = 0; i < 64; ++i)
        shared.push_back(HandleCreate(new Obj(i), "HTest", KEY_FILE));
    Obj* common = new Obj(-1);
    HandleRec* commonHandle = HandleCreate(common, "HTest", KEY_FILE, CountClose);
    std::vector<std::vector<HandleRec*>> dups(THREADS);
    for (auto& d : dups)
        for (int i = 0; i < 100; ++i)
            d.push_back(HandleDuplicate(commonHandle));
    // The 400 duplicates now hold the only references to the common object, so whichever thread
    // closes the last one deletes it.
    HandleClose(commonHandle);

    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::vector<HandleRec*> own;
            for (int round = 0; round < 2000; ++round) {
                for (int i = 0; i < 8; ++i) {
                    // Each round covers 8 neighbouring handles, so 8 rounds visit all 64. Adding t
                    // shifts the threads against each other by one.
                    int k = (round * 8 + i + t) % 64;
                    if (HandleLookupAs<Obj>(shared[k], KEY_FILE)->value != k)
                        ++bad;
                }
                if (round % 3 == 0)
                    own.push_back(HandleCreate(new Obj(round), "HTest", KEY_FILE));
                if (round % 5 == 0 && !own.empty()) {
                    // Duplicating before closing matters when own has a single entry: front and
                    // back are then the same record, and the new duplicate keeps its object alive.
                    own.push_back(HandleDuplicate(own.back()));
                    HandleClose(own.front());
                    own.erase(own.begin());
                }
                // Rounds 0, 20, up to 1980 close 100 handles, exactly the thread's share. Each
                // thread touches only its own dups[t], so the vectors need no lock.
                if (round % 20 == 0 && !dups[t].empty()) {
                    HandleClose(dups[t].back());
                    dups[t].pop_back();
                }
            }
            for (HandleRec* h : own)
                HandleClose(h);
            for (HandleRec* h : dups[t])
                HandleClose(h);
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad, 0);
    // Duplicates inherit CountClose, so the original and the 4 * 100 duplicates give 401 calls.
    // The shared and own handles were created without a close procedure and add nothing.
    EXPECT_EQ(s_closed, 1 + THREADS * 100);
    for (HandleRec* h : shared)
        HandleClose(h);
    // The common object went once, with its last handle.
    int sharedAndOwnDeleted = s_deleted;
    // The 64 shared objects and the common one make 65; the threads' own objects come on top,
    // hence a lower bound.
    EXPECT_GE(sharedAndOwnDeleted, 65);
}
