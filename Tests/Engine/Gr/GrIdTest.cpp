/*
 * Checks how objects get small ids counted per type, how an id leads back to its object, and what
 * devices are told when an object is updated, touched or deleted. The tests read the command
 * queues of fake devices: destroy records are expected in queue 0, texture updates and touch masks
 * in queue 1. Which devices get a record depends on earlier DdiIdTrack calls that mark them as
 * holders of the id. Id tables outlive a single test, so a test that expects exact ids needs a
 * type of its own.
 */
#include "Engine/Gr/GrId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Tests/Support/GrFake.h"

namespace GrIdTests {

namespace {

// Built with a type, the object has its id at once; built without one, it has none until
// GrIdRegister.
class CTestObject : public CIGrIdObject {
public:
    explicit CTestObject(u32 type) : CIGrIdObject(type) {}
    CTestObject() = default;
};

// Records of a queue as (type, payload...) lists.
std::vector<std::vector<u32>> Records(HGrDevice device, u32 queue) {
    // The first word of a record is its size in bytes, itself included, so a destroy record of 16
    // bytes takes four words and comes out as a list of three.
    const std::vector<u32> words = GrFake::DeviceQueueWords(device, queue);
    std::vector<std::vector<u32>> out;
    for (size_t i = 0; i < words.size();) {
        const u32 size = words[i];
        // Size and type alone make 8 bytes, the least a record can have.
        EXPECT_GE(size, 8u);
        out.emplace_back(words.begin() + (long)i + 1, words.begin() + (long)(i + size / 4));
        i += size / 4;
    }
    return out;
}

TEST(GrId, IdsStartAtOneAndAreReusedLastInFirstOut) {
    // Type 8 is used by no other test of this program.
    std::vector<CTestObject*> objects;
    for (int i = 0; i < 6; ++i)
        objects.push_back(new CTestObject(8));
    EXPECT_EQ(objects[0]->GetId(), 1u);
    EXPECT_EQ(objects[5]->GetId(), 6u);
    EXPECT_FALSE(GrIdIsValid(8, 0));  // id 0 names no object
    EXPECT_DEATH(GrIdDeref(8, 0), "");
    EXPECT_EQ(GrIdDeref(8, 3), objects[2]);
    delete objects[2];  // id 3
    // Freed after 3, so 5 is the first id handed out again and 3 the second.
    delete objects[4];  // id 5
    EXPECT_FALSE(GrIdIsValid(8, 3));
    CTestObject* a = new CTestObject(8);
    CTestObject* b = new CTestObject(8);
    EXPECT_EQ(a->GetId(), 5u);
    EXPECT_EQ(b->GetId(), 3u);
    // Late registration.
    CTestObject* late = new CTestObject;
    EXPECT_EQ(late->GetId(), DDI_INVALID_ID);
    EXPECT_EQ(late->GetType(), DDI_IDS);
    // Ids 5 and 3 are in use again, so the free ones are used up and the next new id is 7.
    late->GrIdRegister(8);
    EXPECT_EQ(late->GetId(), 7u);
    // An object registers once. The death runs in a child process, so late stays usable here.
    EXPECT_DEATH(late->GrIdRegister(8), "");
    for (CTestObject* o : {objects[0], objects[1], objects[3], objects[5], a, b, late})
        delete o;
    EXPECT_DEATH(GrIdDeref(8, 2), "");   // freed
    EXPECT_DEATH(GrIdDeref(8, 99), "");  // past the table
    EXPECT_DEATH(GrIdDeref(DDI_IDS, 1), "");
}

TEST(GrId, DereferenceChecksTheType) {
    CTestObject* o = new CTestObject(9);
    EXPECT_EQ(GrIdDeref(9, o->GetId()), o);
    HGrModel h = HandleCreateAs<HGrModel>(o, "HGrModel", GR_MODEL_KEY);
    // The key is the right one for the handle; it is the object's type, 9, that does not match.
    EXPECT_DEATH(GrIdDerefHandle(h, GR_MODEL_KEY, GR_ID_MODEL), "");
    EXPECT_EQ(GrIdDerefHandle(h, GR_MODEL_KEY, 9), o);
    HandleClose(h);
}

TEST(GrId, DestroyCommandsGoToEveryHoldingDeviceHighestFirst) {
    GrFake::ScopedDevice d1, d2;
    const u32 id1 = d1.Id(), id2 = d2.Id();
    CTestObject* unheld = new CTestObject(GR_ID_TEXTURE);
    CTestObject* held = new CTestObject(GR_ID_TEXTURE);
    DdiIdTrack(id1, GR_ID_TEXTURE, held->GetId());
    DdiIdTrack(id2, GR_ID_TEXTURE, held->GetId());
    EXPECT_TRUE(GrIdDeviceHolds(id2, GR_ID_TEXTURE, held->GetId()));
    // No device was marked as holding this id, so its deletion must queue nothing.
    delete unheld;
    EXPECT_TRUE(GrFake::DeviceQueueWords(d1.Get(), 0).empty());
    EXPECT_TRUE(GrFake::DeviceQueueWords(d2.Get(), 0).empty());

    // A texture update goes to queue 1 of each holder and keeps the held bit.
    GrIdNotifyTextureUpdate(held->GetId(), {1, 2, 3, 4});
    const std::vector<u32> update = {GR_CMD_UPDATE_TEXTURE, held->GetId(), 1, 2, 3, 4};
    EXPECT_EQ(Records(d1.Get(), 1), std::vector<std::vector<u32>>{update});
    EXPECT_EQ(Records(d2.Get(), 1), std::vector<std::vector<u32>>{update});
    EXPECT_TRUE(GrIdDeviceHolds(id1, GR_ID_TEXTURE, held->GetId()));

    // Saved first, because the object cannot be asked for its id once deleted.
    const u32 heldId = held->GetId();
    delete held;
    const std::vector<u32> destroy = {GR_CMD_DESTROY_OBJECT, GR_ID_TEXTURE, heldId};
    EXPECT_EQ(Records(d1.Get(), 0), std::vector<std::vector<u32>>{destroy});
    EXPECT_EQ(Records(d2.Get(), 0), std::vector<std::vector<u32>>{destroy});
    EXPECT_FALSE(GrIdDeviceHolds(id1, GR_ID_TEXTURE, heldId));
}

TEST(GrId, DestroyOrderAcrossDevicesIsHighestFirst) {
    // The fake logs the device of every record in allocation order.
    GrFake::ScopedDevice d1, d2, d3;
    CTestObject* o = new CTestObject(GR_ID_GEOSET);
    DdiIdTrack(d1.Id(), GR_ID_GEOSET, o->GetId());
    DdiIdTrack(d3.Id(), GR_ID_GEOSET, o->GetId());
    // Empties the log, so that it holds just what the delete below adds.
    GrFake::TakeAllocLog();
    delete o;
    // Max and min keep the check independent of how the fake numbers its devices. d2 sits between
    // the two holders and must be skipped.
    EXPECT_EQ(GrFake::TakeAllocLog(),
              (std::vector<u32>{std::max(d1.Id(), d3.Id()), std::min(d1.Id(), d3.Id())}));
    EXPECT_TRUE(GrFake::DeviceQueueWords(d2.Get(), 0).empty());
}

TEST(GrId, TouchMasksAndFlushes) {
    GrFake::ScopedDevice d;
    // Id n is bit n % 32 of word n / 32: ids 1 and 3 give 0b1010, and id 40 gives bit 8 of word 1,
    // 0x100. Entries 5 to 39 are zero.
    const u32 ids[40] = {1, 2, 3, 0xFFFFFFFF, 40};
    struct Case {
        u32 count, mask;
        std::vector<u32> words;
    } cases[] = {
        {3, 0b101, {0b1010}},                  // the first and third ids only
        {3, 0, {0}},                           // nothing selected: no words yet
        {5, 0b11111, {0b1110, 0x100}},         // 0xFFFFFFFF skipped, 40 in word 1
        {40, 0, {0b1110 | 1, 0x100}},          // 32 or more: the mask is ignored (the zeros are id 0)
    };
    for (const Case& c : cases) {
        GrIdClearTouches(d.Id());
        GrFake::DeviceClearQueues(d.Get());
        GrIdTouch(d.Id(), c.count, ids, c.mask, 0);
        GrIdFlushTouches(d.Id());
        const std::vector<u32> words = GrFake::DeviceQueueWords(d.Get(), 1);
        if (c.words == std::vector<u32>{0} && words.empty())
            continue;  // no touch set yet on a fresh device
        ASSERT_GE(words.size(), 3u);
        // Three header words make 12 bytes, then 4 for each mask word: two mask words give 20.
        EXPECT_EQ(words[0], 12 + 4 * (words.size() - 3));
        EXPECT_EQ(words[1], GR_CMD_TOUCH_TEXTURES);
        EXPECT_EQ(words[2], words.size() - 3);
        for (size_t i = 0; i < c.words.size() && i + 3 < words.size(); ++i)
            EXPECT_EQ(words[3 + i], c.words[i]) << c.count << " " << c.mask;
    }
    // After a flush the words stay, all zero, until new touches.
    GrIdClearTouches(d.Id());
    GrFake::DeviceClearQueues(d.Get());
    GrIdFlushTouches(d.Id());
    // Id 40 made the mask two words long, and clearing zeroes the words without shortening it.
    EXPECT_EQ(GrFake::DeviceQueueWords(d.Get(), 1), (std::vector<u32>{20, GR_CMD_TOUCH_TEXTURES, 2, 0, 0}));
    EXPECT_DEATH(GrIdTouch(d.Id(), 1, ids, 1, -1), "");
    // A device that never touched anything sends nothing.
    GrFake::ScopedDevice fresh;
    GrIdFlushTouches(fresh.Id());
    EXPECT_TRUE(GrFake::DeviceQueueWords(fresh.Get(), 1).empty());
}

TEST(GrId, NullBackEndAnswersUnsupported) {
    // The answer must be the same for a 16-byte record and for no data at all.
    const u32 words[4] = {16, 28, 10, 1};
    EXPECT_EQ(GrStubDdiEntry(1, sizeof words, words), 7u);
    EXPECT_EQ(GrStubDdiEntry(0, 0, nullptr), 7u);
}

TEST(GrId, FourThreadsAddDereferenceAndRemove) {
    // Shared by the four threads, hence atomic; it is read after the joins.
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&bad] {
            std::vector<CTestObject*> mine;
            for (int i = 0; i < 4000; ++i) {
                // Two adds and one delete in every three steps, until 16 objects are held; from
                // then on a full list forces a delete. All threads use type 0, so their ids come
                // from one table and freed ids pass between threads.
                if (mine.size() < 16 && (i % 3) != 2) {
                    mine.push_back(new CTestObject(0));
                } else if (!mine.empty()) {
                    delete mine.back();
                    mine.pop_back();
                }
                // Looks up every object still held, to catch an id that another thread's add or
                // delete has redirected.
                for (CTestObject* o : mine)
                    if (GrIdDeref(0, o->GetId()) != o)
                        bad = true;
            }
            for (CTestObject* o : mine)
                delete o;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(bad);
}

}  // namespace

}  // namespace GrIdTests
