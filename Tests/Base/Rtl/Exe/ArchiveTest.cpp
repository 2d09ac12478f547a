/*
 * Exercises the archive layer against an in-memory disk, with no real file involved. Tests write,
 * link and delete through the archive, let the disk pump outstanding work so that commits finish,
 * then check the result by reading back, by reopening the same image, or by looking at raw header
 * and table bytes. The disk keeps a live image and a durable one, which lets tests tell what was
 * written from what would survive a power loss. Several tests leave out the pump to stop in the
 * middle of a commit, and some set the archive's own fields to reach exact allocator states.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Tests/Base/Rtl/Exe/ArcHarness.h"

namespace {

// Fixture that gives each test its own disk and an empty log. The log is a global shared by the
// tests, so SetUp clears it before installing the hook; DirectoryCrossCheck relies on that when it
// counts log lines.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_arcLog.clear();
        ArcSetLogHook(ArcLogLine);
    }
    void TearDown() override {
        disk.Close();
        ArcSetLogHook(nullptr);
    }
    void Create() {
        ASSERT_TRUE(disk.Open(true));
        ASSERT_TRUE(disk.Idle());
    }
    // Closing drops the archive's state in memory, so what Get returns afterwards was rebuilt from
    // the image.
    void Reopen(bool writable = true) {
        disk.Close();
        ASSERT_TRUE(disk.Open(writable));
    }
    // Writes one stream and pumps, so with auto-flush on the commit has also run by the time this
    // returns. Tests that need a commit still in progress call ArcWriteStream themselves.
    u32 Put(u32 fileId, const std::string& bytes, u32 stream = 0) {
        u32 index;
        ArcWriteStream(disk.arc, fileId, stream, bytes.data(), (u32)bytes.size(), 0, &index);
        disk.Pump();
        return index;
    }
    // The stream's stored bytes, or "<missing>" / "<bad crc>".
    std::string Get(u32 fileId, u32 stream = 0) {
        u32 index, size, extra, crc;
        if (!ArcBeginRead(disk.arc, fileId, stream, &index, &size, &extra))
            return "<missing>";
        std::string bytes(size, '\0');
        // The bytes are used right after this call, with no Pump in between as Put has.
        ArcReadStream(disk.arc, index, bytes.data(), &crc);
        if (CrcCompute(0, bytes.data(), size) != crc)
            return "<bad crc>";
        return bytes;
    }
    ArcHeader Header() {
        ArcHeader h;
        ArcHeaderRead(disk.live.data(), &h);
        return h;
    }
    MemDisk disk;
};

// The same seed and size give the same text, letters a to g, so a test can compute the expected
// bytes again instead of keeping them.
std::string Content(u32 seed, size_t size) {
    std::string s(size, '\0');
    std::mt19937 rng(seed);
    for (char& c : s)
        c = (char)(rng() % 7 + 'a');
    return s;
}

// Appends directory slots on disk: the new directory goes to the end of the file, and entry 2
// and the MFT checksum are brought up to date.
void PatchDirectory(std::vector<u8>* image, const std::vector<ArcDirEntry>& extra) {
    ArcHeader h;
    ArcHeaderRead(image->data(), &h);
    u8* mft = &(*image)[h.mftOffset];
    ArcMftEntry dir;
    ArcEntryRead(mft + 2 * 24, &dir);
    std::vector<u8> bytes(image->begin() + dir.offset, image->begin() + dir.offset + dir.size);
    for (const ArcDirEntry& d : extra) {
        u8 rec[8];
        StoreLe32(rec, d.fileId);
        StoreLe32(rec + 4, d.mftIndex);
        bytes.insert(bytes.end(), rec, rec + 8);
    }
    // Rounds up to a 512-byte block: an image of 1300 bytes gives 1811 / 512 = 3, so the directory
    // starts at 1536. The resize below fills the gap with zeros.
    dir.offset = (image->size() + 511) / 512 * 512;
    dir.size = (u32)bytes.size();
    dir.crc = CrcCompute(0, bytes.data(), dir.size);
    image->resize(dir.offset);
    image->insert(image->end(), bytes.begin(), bytes.end());
    // The resize and insert may have moved the buffer, so the old pointer into the table can't be
    // used any more.
    mft = &(*image)[h.mftOffset];
    ArcEntryWrite(dir, mft + 2 * 24);
    // Must come after the entry 2 update, because the checksum covers that entry. It goes into
    // entry 3, the table's own entry, at byte 20 of its 24.
    StoreLe32(mft + 3 * 24 + 20, ArcMftChecksum(mft, h.mftSize));
}

}  // namespace

TEST_F(ArchiveTest, NewArchiveLayout) {
    Create();
    ArcHeader h = Header();
    EXPECT_TRUE(ArcHeaderIsValid(disk.live.data()));
    EXPECT_EQ(h.blockSize, 512u);
    EXPECT_EQ(h.flags, 0u);
    EXPECT_EQ(h.mftOffset, 512u);
    // 16 slots of 24 bytes. The descriptor fills slot 0, which is why entry n is read at 512 + n *
    // 24 below.
    EXPECT_EQ(h.mftSize, 384u);
    ArcDescriptor d;
    ASSERT_TRUE(ArcDescriptorRead(&disk.live[512], &d));
    EXPECT_EQ(d.generation, 1u);
    EXPECT_EQ(d.entryCount, 16u);
    ArcMftEntry dir, self, header;
    ArcEntryRead(&disk.live[512 + 2 * 24], &dir);
    ArcEntryRead(&disk.live[512 + 3 * 24], &self);
    ArcEntryRead(&disk.live[512 + 1 * 24], &header);
    EXPECT_EQ(dir.size, 0u);
    EXPECT_EQ(dir.flags, 3);
    EXPECT_EQ(self.offset, 512u);
    EXPECT_EQ(self.crc, ArcMftChecksum(&disk.live[512], 384));
    EXPECT_EQ(header.size, 32u);
    EXPECT_EQ(header.offset, 0u);
    // All of it reached the disk, but for the last header tail that clears the change flag.
    ASSERT_EQ(disk.durable.size(), disk.live.size());
    // Bytes 28 to 31 are the header flags, the one place where the two images may differ here.
    EXPECT_EQ(0, memcmp(disk.durable.data(), disk.live.data(), 28));
    EXPECT_EQ(0, memcmp(&disk.durable[32], &disk.live[32], disk.live.size() - 32));
}

TEST_F(ArchiveTest, ShortOrForeignFiles) {
    // One byte less than the 32-byte header.
    disk.live.assign(31, 'x');
    EXPECT_FALSE(disk.Open(false));
    ASSERT_TRUE(disk.Open(true));  // made a new, empty archive
    EXPECT_EQ(Header().mftSize, 384u);
    disk.Close();
    // A damaged header over plain data: nothing to find, so a new archive.
    disk.live.assign(3 << 20, 'q');
    EXPECT_FALSE(disk.Open(false));
    ASSERT_TRUE(disk.Open(true));
    EXPECT_EQ(Get(5), "<missing>");
}

TEST_F(ArchiveTest, WriteReadLinkDeleteAcrossReopen) {
    Create();
    Put(5, "five");
    Put(5, "five-one", 1);
    Put(9, std::string(2000, 'n'));
    EXPECT_TRUE(ArcLink(disk.arc, 0x10, 5));
    disk.Pump();
    EXPECT_FALSE(ArcLink(disk.arc, 0x11, 12345));
    EXPECT_TRUE(ArcLink(disk.arc, 5, 5));
    Reopen();
    EXPECT_EQ(Get(0x10), "five");
    EXPECT_EQ(Get(0x10, 1), "five-one");
    EXPECT_EQ(Get(9), std::string(2000, 'n'));
    EXPECT_TRUE(ArcDelete(disk.arc, 5));
    disk.Pump();
    EXPECT_FALSE(ArcDelete(disk.arc, 5));
    EXPECT_EQ(Get(5), "<missing>");
    EXPECT_EQ(Get(0x10), "five");  // still named by 0x10
    Reopen(false);
    EXPECT_EQ(Get(0x10, 1), "five-one");
    EXPECT_EQ(Get(5), "<missing>");
}

TEST_F(ArchiveTest, IdRangeAndRelink) {
    Create();
    Put(0x20, "x");
    ArcLink(disk.arc, 0x10, 0x20);
    ArcLink(disk.arc, 0x30, 0x20);
    disk.Pump();
    u32 low, high;
    // All three numbers name the same content, so each one gives the range of the whole group.
    for (u32 id : {0x10u, 0x20u, 0x30u}) {
        EXPECT_TRUE(ArcGetIdRange(disk.arc, id, &low, &high));
        EXPECT_EQ(low, 0x10u);
        EXPECT_EQ(high, 0x30u);
    }
    EXPECT_FALSE(ArcGetIdRange(disk.arc, 0x40, &low, &high));
    EXPECT_EQ(low, 0u);
    // Linking a number that holds the last reference of other content deletes that content.
    Put(0x50, "old");
    u64 freedBefore = disk.arc->m_freedSinceCommit.size();
    // With auto-flush off the link starts no commit, so the freed extent is still in the list when
    // it is counted.
    disk.arc->m_autoFlush = false;
    ArcLink(disk.arc, 0x50, 0x20);
    EXPECT_EQ(disk.arc->m_freedSinceCommit.size(), freedBefore + 1);
    ArcSetAutoFlush(disk.arc, true);
    disk.Pump();
    EXPECT_EQ(Get(0x50), "x");
}

TEST_F(ArchiveTest, SpaceAllocation) {
    Create();
    CArchive* a = disk.arc;
    u64 end = a->m_usedEnd;
    EXPECT_EQ(ArcAllocate(a, 1), end);
    EXPECT_EQ(a->m_usedEnd, end + 512);

    // Best fit, lowest offset among equals; a larger extent is split.
    a->m_freedBeforeCommit = {{4096, 1024}, {8192, 1024}, {12288, 2048}};
    // Gives 20480, well past the last extent's end at 14336, so releasing these extents can't pull
    // the used end back.
    a->m_usedEnd = 20000 / 512 * 512 + 512;
    ArcReleaseFreed(a);
    EXPECT_EQ(ArcAllocate(a, 1024), 4096u);
    EXPECT_EQ(ArcAllocate(a, 512), 8192u);
    EXPECT_TRUE(a->m_freeByOffset.count({8704, 512}));
    // 1500 bytes take three blocks, 1536 bytes, which leaves 512 of the 2048.
    EXPECT_EQ(ArcAllocate(a, 1500), 12288u);
    EXPECT_TRUE(a->m_freeByOffset.count({12288 + 1536, 512}));

    // Freeing the last extent moves the used end back, also over a free extent that ends there.
    a->m_freeByOffset.clear();
    a->m_freeBySize.clear();
    a->m_usedEnd = 10240;
    a->m_freedBeforeCommit = {{8192, 1024}};
    // This extent ends at 9216, short of the used end, so it just becomes free. The next one ends
    // at exactly 10240 and joins it, and the end drops to 8192.
    ArcReleaseFreed(a);
    EXPECT_EQ(a->m_usedEnd, 10240u);
    a->m_freedBeforeCommit = {{9216, 1024}};
    ArcReleaseFreed(a);
    EXPECT_EQ(a->m_usedEnd, 8192u);
    EXPECT_TRUE(a->m_freeByOffset.empty());
    // Neighbours merge.
    a->m_usedEnd = 20480;
    // Listed out of order on purpose: 4608 comes last and has to join the neighbours on both
    // sides, giving 4096 to 5632.
    a->m_freedBeforeCommit = {{4096, 512}, {5120, 512}, {4608, 512}};
    ArcReleaseFreed(a);
    ASSERT_EQ(a->m_freeByOffset.size(), 1u);
    EXPECT_EQ(*a->m_freeByOffset.begin(), std::make_pair(u64(4096), u32(1536)));
    a->m_freeByOffset.clear();
    a->m_freeBySize.clear();
    disk.arc = nullptr;  // the hand-made maps no longer match the file
    u64 unused;
    ArcClose(a, &unused);
}

TEST_F(ArchiveTest, FreedSpaceWaitsForTheCommitBarrier) {
    Create();
    Put(20, std::string(5000, 'a'));
    u64 oldOffset = disk.arc->m_entryArray[ArcDirFind(disk.arc, 20)].offset;
    // Hold the notices back: the rewrite frees the old extent, which must not be handed out again
    // until the commit that stops naming it has completed.
    u32 index;
    std::string b(5000, 'b');
    ArcWriteStream(disk.arc, 20, 0, b.data(), (u32)b.size(), 0, &index);
    EXPECT_EQ(disk.arc->m_writeState, ARC_STATE_MFT_WRITTEN);
    std::string c(5000, 'c');
    ArcWriteStream(disk.arc, 21, 0, c.data(), (u32)c.size(), 0, &index);
    EXPECT_NE(disk.arc->m_entryArray[index].offset, oldOffset);
    // Finds the last free extent that starts at or before oldOffset and checks that it reaches
    // past it. Comparing offsets alone would miss an extent merged with an earlier neighbour:
    // {1536, 1024} covers offset 2048.
    auto isFree = [&] {
        auto it = disk.arc->m_freeByOffset.upper_bound({oldOffset, 0xFFFFFFFFu});
        return it != disk.arc->m_freeByOffset.begin() &&
               std::prev(it)->first + std::prev(it)->second > oldOffset;
    };
    EXPECT_FALSE(isFree());
    disk.Pump();
    // Released by the barrier: free now, or taken already by the second commit's tables.
    bool taken = false;
    // Entries of size 0 hold no space, so their offsets don't count.
    for (const ArcMftEntry& e : disk.arc->m_entryArray)
        taken |= e.size && e.offset == oldOffset;
    EXPECT_TRUE(isFree() || taken);
    Reopen();
    EXPECT_EQ(Get(20), b);
    EXPECT_EQ(Get(21), c);
}

TEST_F(ArchiveTest, ChangeDuringCommitStartsAnother) {
    Create();
    u32 index;
    ArcWriteStream(disk.arc, 17, 0, "a", 1, 0, &index);
    EXPECT_EQ(disk.arc->m_writeState, ARC_STATE_MFT_WRITTEN);
    ArcWriteStream(disk.arc, 18, 0, "b", 1, 0, &index);  // during the commit
    // Read while the first commit is still in progress, so the expected step of one stands for the
    // second commit alone.
    u32 generation = disk.arc->m_descriptor.generation;
    disk.Pump();
    EXPECT_EQ(disk.arc->m_descriptor.generation, generation + 1);
    EXPECT_EQ(Header().flags, 0u);
    Reopen();
    EXPECT_EQ(Get(18), "b");
}

TEST_F(ArchiveTest, AutoFlushOffCollectsChanges) {
    Create();
    ArcSetAutoFlush(disk.arc, false);
    u32 before = disk.writes;
    for (u32 i = 0; i < 50; ++i)
        Put(100 + i, Content(i, 100));
    EXPECT_EQ(disk.writes, before + 1 + 50);  // the header tail that marks the change, the streams
    EXPECT_EQ(Header().flags, (u32)ARC_HEADER_FLAG_MODIFYING);
    u32 flushes = disk.flushes;
    ArcSetAutoFlush(disk.arc, true);
    disk.Pump();
    EXPECT_EQ(disk.flushes, flushes + 2);  // one commit
    EXPECT_EQ(Header().flags, 0u);
    Reopen();
    for (u32 i = 0; i < 50; ++i)
        EXPECT_EQ(Get(100 + i), Content(i, 100));
}

TEST_F(ArchiveTest, MftShrinksByItsLastEntryOnly) {
    Create();
    Put(1, "a");
    Put(2, "b");
    Put(3, "c");
    u32 count = (u32)disk.arc->m_entryArray.size();
    ArcDelete(disk.arc, 2);
    disk.Pump();
    // File 2 had index 17 and file 3 the one after it, so the hole is not at the end and the table
    // keeps its size.
    EXPECT_EQ(disk.arc->m_entryArray.size(), count);
    ArcDelete(disk.arc, 3);
    disk.Pump();
    // Only file 3's entry is cut off. The hole at 17 stays in the table although it is now last,
    // and the next new stream takes it.
    EXPECT_EQ(disk.arc->m_entryArray.size(), count - 1);
    EXPECT_EQ(Put(4, "d"), 17u);  // the freed index is reused
}

TEST_F(ArchiveTest, FailedWritesKeepTheCommittedState) {
    Create();
    Put(7, "committed");
    u64 mft = Header().mftOffset;
    disk.failWrites = true;
    Put(7, "lost");
    Put(8, "lost too");
    disk.failWrites = false;
    // Writes work again, but this one is not kept either: after a failed write this open archive
    // commits nothing more, so the header still points at the old table.
    Put(9, "after the failure");
    EXPECT_EQ(Header().mftOffset, mft);
    EXPECT_FALSE(g_arcLog.empty());
    disk.Close();
    disk.LosePower();
    ASSERT_TRUE(disk.Open(true));
    EXPECT_EQ(Get(7), "committed");
    EXPECT_EQ(Get(8), "<missing>");
    EXPECT_EQ(Get(9), "<missing>");
}

TEST_F(ArchiveTest, DirectoryCrossCheck) {
    Create();
    Put(0x41, "a");
    Put(0x42, "b");
    // Closed first, because the patch edits the image directly and the slots are only checked when
    // the archive is opened.
    disk.Close();
    // A slot naming an index far beyond the table, and one naming a fixed entry.
    PatchDirectory(&disk.live, {{0x43, 0x7FFFFFF0}, {0x44, 3}});
    ASSERT_TRUE(disk.Open(true));
    CArchive* a = disk.arc;
    EXPECT_EQ(Get(0x41), "a");
    EXPECT_EQ(Get(0x43), "<missing>");
    EXPECT_EQ(Get(0x44), "<missing>");
    ASSERT_EQ(g_arcLog.size(), 2u);
    EXPECT_EQ(g_arcLog[0], "Entry 2147483632 exists in directory but not mft");
    EXPECT_EQ(g_arcLog[1], "Entry 3 exists in directory but not mft");
    // The bad index must be refused before it sizes the array, or one slot could make it grow to
    // over two billion elements.
    EXPECT_LE(a->m_mftArray.size(), a->m_entryArray.size() + 1);
}
