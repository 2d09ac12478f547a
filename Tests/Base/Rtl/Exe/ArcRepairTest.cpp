#include <gtest/gtest.h>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Tests/Base/Rtl/Exe/ArcHarness.h"
#include "Tests/Base/Rtl/Exe/ArcModel.h"

namespace {

std::vector<std::pair<u32, u32>> s_progress;

void ProgressHook(u32 done, u32 total) {
    s_progress.push_back({done, total});
}

void ApplyOp(CArchive* arc, const ArcModel::Op& op) {
    u32 index;
    switch (op.kind) {
        case ArcModel::Op::WRITE:
            ArcWriteStream(arc, op.id, op.other, op.bytes.data(), (u32)op.bytes.size(), 0, &index);
            break;
        case ArcModel::Op::LINK:
            ArcLink(arc, op.id, op.other);
            break;
        case ArcModel::Op::DEL:
            ArcDelete(arc, op.id);
            break;
    }
}

std::string ReadStream(MemDisk& disk, u32 id, u32 stream) {
    u32 index, size, extra, crc;
    if (!ArcBeginRead(disk.arc, id, stream, &index, &size, &extra))
        return "<missing>";
    std::string bytes(size, '\0');
    ArcReadStream(disk.arc, index, bytes.data(), &crc);
    return CrcCompute(0, bytes.data(), size) == crc ? bytes : "<bad crc>";
}

// The archive holds exactly the model's numbers and streams.
::testing::AssertionResult Matches(MemDisk& disk, const ArcModel& model) {
    auto files = model.Files();
    u32 named = 0;
    for (const ArcDirEntry& d : disk.arc->m_slots)
        named += d.fileId != 0;
    if (named != files.size())
        return ::testing::AssertionFailure() << named << " numbers, expected " << files.size();
    for (auto& [id, streams] : files) {
        for (u32 s = 0; s < 2; ++s) {
            auto it = streams.find(s);
            std::string want = it == streams.end() ? "<missing>" : it->second;
            if (ReadStream(disk, id, s) != want)
                return ::testing::AssertionFailure() << "file " << id << " stream " << s;
        }
    }
    return ::testing::AssertionSuccess();
}

class ArcRepairTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_arcLog.clear();
        s_progress.clear();
        ArcSetLogHook(ArcLogLine);
    }
    void TearDown() override {
        disk.Close();
        ArcSetLogHook(nullptr);
    }
    void Put(u32 id, const std::string& bytes) {
        u32 index;
        ArcWriteStream(disk.arc, id, 0, bytes.data(), (u32)bytes.size(), 0, &index);
        disk.Pump();
    }
    u64 StreamOffset(u32 id) { return disk.arc->m_entryArray[ArcDirFind(disk.arc, id)].offset; }
    MemDisk disk;
};

}  // namespace

TEST_F(ArcRepairTest, FlippedBytesDropExactlyTheDamagedFiles) {
    ASSERT_TRUE(disk.Open(true));
    ArcSetAutoFlush(disk.arc, false);
    // About 5 MiB of files.
    for (u32 id = 1; id <= 40; ++id)
        Put(id, std::string(130000, (char)id));
    ArcLink(disk.arc, 100, 7);
    ArcSetAutoFlush(disk.arc, true);
    disk.Pump();
    std::vector<u64> damaged = {StreamOffset(3) + 17, StreamOffset(7) + 129999, StreamOffset(22)};
    disk.Close();
    ASSERT_GT(disk.live.size(), 4u << 20);
    ASSERT_LE(disk.live.size(), 5u << 20);
    for (u64 at : damaged)
        disk.live[at] ^= 0x55;

    struct Case {
        const char* name;
        void (*damage)(std::vector<u8>*);
        u32 total;
    } cases[] = {
        {"corrupt flag", [](std::vector<u8>* img) { (*img)[28] |= ARC_HEADER_FLAG_CORRUPT; }, 10},
        {"table beyond the end", [](std::vector<u8>* img) { StoreLe64(img->data() + 16, 1ull << 40); },
         5 + 10},
    };
    std::vector<u8> image = disk.live;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk.live = image;
        c.damage(&disk.live);
        g_arcLog.clear();
        s_progress.clear();
        ASSERT_TRUE(disk.Open(false, ProgressHook));
        ASSERT_FALSE(g_arcLog.empty());
        EXPECT_EQ(g_arcLog[0], "Repairing corrupt archive");
        ASSERT_FALSE(s_progress.empty());
        for (auto& [done, total] : s_progress) {
            EXPECT_EQ(total, c.total);
            EXPECT_LE(done, total);
        }
        EXPECT_EQ(s_progress.back().first, c.total);
        for (u32 id = 1; id <= 40; ++id) {
            bool bad = id == 3 || id == 7 || id == 22;
            EXPECT_EQ(ReadStream(disk, id, 0), bad ? "<missing>" : std::string(130000, (char)id)) << id;
        }
        EXPECT_EQ(ReadStream(disk, 100, 0), "<missing>");  // every number of a damaged file
        disk.Close();
    }
    // Writable: the repair is committed, and the next open needs none.
    disk.live = image;
    disk.live[28] |= ARC_HEADER_FLAG_CORRUPT;
    ASSERT_TRUE(disk.Open(true));
    disk.Close();
    g_arcLog.clear();
    ASSERT_TRUE(disk.Open(true));
    EXPECT_TRUE(g_arcLog.empty());
    EXPECT_EQ(ReadStream(disk, 4, 0), std::string(130000, 4));
    EXPECT_EQ(ReadStream(disk, 3, 0), "<missing>");
}

TEST_F(ArcRepairTest, TruncatedArchiveKeepsWhatItHolds) {
    ASSERT_TRUE(disk.Open(true));
    for (u32 id = 1; id <= 30; ++id)
        Put(id, std::string(20000 + id, (char)id));
    u64 cut = StreamOffset(20) + 100;
    disk.Close();
    disk.live.resize(cut);
    ASSERT_TRUE(disk.Open(true));
    u32 kept = 0;
    for (u32 id = 1; id <= 30; ++id) {
        std::string got = ReadStream(disk, id, 0);
        if (got != "<missing>") {
            EXPECT_EQ(got, std::string(20000 + id, (char)id));
            ++kept;
        }
    }
    EXPECT_GE(kept, 10u);  // whatever lay before the cut under a table that survived
    EXPECT_EQ(ReadStream(disk, 20, 0), "<missing>");
    Put(50, "new");
    disk.Close();
    ASSERT_TRUE(disk.Open(true));
    EXPECT_EQ(ReadStream(disk, 50, 0), "new");
}

TEST_F(ArcRepairTest, NewestTableWinsAcrossGenerationWrap) {
    ASSERT_TRUE(disk.Open(true));
    disk.arc->m_descriptor.generation = 0xFFFFFFFEu;
    Put(5, "at 0xFFFFFFFF");
    EXPECT_EQ(disk.arc->m_descriptor.generation, 0xFFFFFFFFu);
    Put(6, "at 1");
    EXPECT_EQ(disk.arc->m_descriptor.generation, 1u);
    disk.Close();
    // The new archive's own first table (also generation 1) may still lie at 512: it is not
    // what this test is about.
    ArcHeader h;
    ArcHeaderRead(disk.live.data(), &h);
    if (h.mftOffset != 512)
        disk.live[512] = 0;
    StoreLe32(disk.live.data() + 24, 0);  // the header names no table
    ASSERT_TRUE(disk.Open(false));
    EXPECT_EQ(disk.arc->m_descriptor.generation, 1u);
    EXPECT_EQ(ReadStream(disk, 5, 0), "at 0xFFFFFFFF");
    EXPECT_EQ(ReadStream(disk, 6, 0), "at 1");
}

TEST_F(ArcRepairTest, DamagedHeaderKeepsTheFiles) {
    ASSERT_TRUE(disk.Open(true));
    Put(3, "local preferences");
    disk.Close();
    disk.live[0] = 'X';
    EXPECT_FALSE(disk.Open(false));
    ASSERT_TRUE(disk.Open(true));
    EXPECT_EQ(ReadStream(disk, 3, 0), "local preferences");
    disk.Close();
    EXPECT_TRUE(ArcHeaderIsValid(disk.live.data()));
    g_arcLog.clear();
    ASSERT_TRUE(disk.Open(false));
    EXPECT_TRUE(g_arcLog.empty());
    EXPECT_EQ(ReadStream(disk, 3, 0), "local preferences");
}

// A file that is no archive at all (text put in its place), short or long, is made anew
// with a line that says so; a long one is first searched for tables, as a damaged archive is.
// An empty file is simply a new archive.
TEST_F(ArcRepairTest, PlainTextIsReplacedWithALogLine) {
    const std::string shortText = "not an archive\n";
    std::string longText;
    while (longText.size() < 5000)
        longText += "plain text where the archive should be\n";
    struct Row {
        std::string text;
        std::vector<std::string> lines;
    } rows[] = {
        {shortText, {"No archive found in the file (15 bytes): it is made anew, empty"}},
        {longText,
         {"Repairing corrupt archive",
          "No archive found in the file (" + std::to_string(longText.size()) + " bytes): it is made anew, empty"}},
        {"", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.size());
        disk.live.assign(r.text.begin(), r.text.end());
        g_arcLog.clear();
        EXPECT_FALSE(disk.Open(false)) << "read-only: refused, nothing written";
        EXPECT_TRUE(g_arcLog.empty());
        ASSERT_TRUE(disk.Open(true));
        EXPECT_EQ(g_arcLog, r.lines);
        Put(3, "kept");
        disk.Close();
        g_arcLog.clear();
        ASSERT_TRUE(disk.Open(false));
        EXPECT_TRUE(g_arcLog.empty());
        EXPECT_EQ(ReadStream(disk, 3, 0), "kept");
        disk.Close();
    }
}

TEST_F(ArcRepairTest, TableInsideStoredContentIsNotTaken) {
    ASSERT_TRUE(disk.Open(true));
    Put(1, "genuine");
    Put(2, std::string(4096, 'x'));  // will hold a copy of a table
    disk.Close();
    // Copy the real table into file 2's bytes, claiming a much newer generation and its own
    // position, and bring file 2's checksum up to date as if it had been stored so.
    ArcHeader h;
    ArcHeaderRead(disk.live.data(), &h);
    ASSERT_TRUE(disk.Open(false));
    u32 index = ArcDirFind(disk.arc, 2);
    ArcMftEntry file2 = disk.arc->m_entryArray[index];
    disk.Close();
    std::vector<u8> fake(disk.live.begin() + h.mftOffset, disk.live.begin() + h.mftOffset + h.mftSize);
    StoreLe32(&fake[4], 1000);
    ArcMftEntry self;
    ArcEntryRead(&fake[3 * 24], &self);
    self.offset = file2.offset;
    ArcEntryWrite(self, &fake[3 * 24]);
    ArcMftEntry dir;
    ArcEntryRead(&fake[2 * 24], &dir);
    StoreLe32(&fake[3 * 24 + 20], ArcMftChecksum(fake.data(), (u32)fake.size()));
    ASSERT_LE(fake.size(), file2.size);
    std::copy(fake.begin(), fake.end(), disk.live.begin() + file2.offset);
    u8* entry = &disk.live[h.mftOffset + index * 24];
    StoreLe32(entry + 20, CrcCompute(0, &disk.live[file2.offset], file2.size));
    u8* mft = &disk.live[h.mftOffset];
    StoreLe32(mft + 3 * 24 + 20, ArcMftChecksum(mft, h.mftSize));
    StoreLe32(disk.live.data() + 24, 0);  // make the open scan

    ASSERT_TRUE(disk.Open(false));
    EXPECT_NE(disk.arc->m_descriptor.generation, 1000u);
    EXPECT_EQ(ReadStream(disk, 1, 0), "genuine");
}

TEST_F(ArcRepairTest, DirectoryIndexesBeyondTheTable) {
    ASSERT_TRUE(disk.Open(true));
    Put(1, "one");
    disk.Close();
    // A directory slot with an index far beyond the MFT: the number is dropped and logged.
    ArcHeader h;
    ArcHeaderRead(disk.live.data(), &h);
    ArcMftEntry dir;
    ArcEntryRead(&disk.live[h.mftOffset + 2 * 24], &dir);
    ASSERT_EQ(dir.size, 8u);
    StoreLe32(&disk.live[dir.offset + 4], 0x7FFFFFFF);
    dir.crc = CrcCompute(0, &disk.live[dir.offset], 8);
    ArcEntryWrite(dir, &disk.live[h.mftOffset + 2 * 24]);
    StoreLe32(&disk.live[h.mftOffset + 3 * 24 + 20], ArcMftChecksum(&disk.live[h.mftOffset], h.mftSize));
    ASSERT_TRUE(disk.Open(false));
    EXPECT_EQ(ReadStream(disk, 1, 0), "<missing>");
    EXPECT_NE(std::find(g_arcLog.begin(), g_arcLog.end(), "Entry 2147483647 exists in directory but not mft"),
              g_arcLog.end());
    EXPECT_NE(std::find(g_arcLog.begin(), g_arcLog.end(), "Entry 16 exists in mft but not directory"), g_arcLog.end());
    EXPECT_LT(disk.arc->m_mftArray.size(), 64u);
}

// Power is lost at 100 random moments: every write issued after the last completed flush is
// gone. The reopened archive holds the last transaction whose commit had completed, or the one
// in flight when its header had reached the disk, and nothing else.
TEST_F(ArcRepairTest, PowerLossAtRandomMoments) {
    std::mt19937 rng((u32)12345);
    for (u32 round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        MemDisk d;
        ASSERT_TRUE(d.Open(true));
        u32 committed = 0;
        u32 cutAfter = rng() % 400 + 1;
        bool dead = false;
        for (u32 k = 1; !dead; ++k) {
            ArcSetAutoFlush(d.arc, false);
            for (const ArcModel::Op& op : ArcModel::Transaction(k))
                ApplyOp(d.arc, op);
            ArcSetAutoFlush(d.arc, true);
            // Deliver the notices one at a time, cutting power once enough requests were made.
            while (!d.Idle()) {
                if (d.writes + d.flushes + d.barriers >= cutAfter) {
                    dead = true;
                    break;
                }
                d.PumpOne();
            }
            if (!dead)
                committed = k;
        }
        // Tear the engine down without any further I/O.
        u64 end;
        ArcClose(d.arc, &end);
        d.arc = nullptr;
        d.LosePower();
        ASSERT_TRUE(d.Open(false));
        u32 found = d.arc->m_descriptor.generation - 1;
        EXPECT_TRUE(found == committed || found == committed + 1) << found << " vs " << committed;
        ArcModel model;
        model.Play(found);
        EXPECT_TRUE(Matches(d, model));
        d.Close();
    }
}

// 20,000 files with links and deletes: close, reopen, every checksum good, every byte equal.
TEST_F(ArcRepairTest, TwentyThousandFiles) {
    ASSERT_TRUE(disk.Open(true));
    ArcModel model;
    std::mt19937 rng((u32)99);
    ArcSetAutoFlush(disk.arc, false);
    for (u32 i = 0; i < 20000; ++i) {
        u32 id = i + 1;
        std::string bytes(rng() % 200, '\0');
        for (char& c : bytes)
            c = (char)rng();
        ArcModel::Op op = {ArcModel::Op::WRITE, id, i % 50 == 0 ? 1u : 0u, bytes};
        if (i % 10 == 9)
            op = {ArcModel::Op::LINK, 30000 + i, (u32)(rng() % id + 1), {}};
        else if (i % 10 == 5)
            op = {ArcModel::Op::DEL, (u32)(rng() % id + 1), 0, {}};
        ApplyOp(disk.arc, op);
        model.Apply(op);
        if (i % 1000 == 999) {
            ArcSetAutoFlush(disk.arc, true);
            disk.Pump();
            ArcSetAutoFlush(disk.arc, false);
        }
    }
    ArcSetAutoFlush(disk.arc, true);
    disk.Close();
    ASSERT_TRUE(disk.Open(false));
    EXPECT_TRUE(Matches(disk, model));
}

// A trailer longer than its stream is refused in every entry, not only in the fixed ones: the
// table that holds one is not used.
TEST_F(ArcRepairTest, EveryEntryChecksItsTrailerLength) {
    ASSERT_TRUE(disk.Open(true));
    ArcSetAutoFlush(disk.arc, false);
    for (u32 id = 1; id <= 20; ++id)
        Put(id, "file " + std::to_string(id));
    ArcSetAutoFlush(disk.arc, true);
    disk.Pump();
    u32 last = (u32)disk.arc->m_entryArray.size() - 1;
    disk.Close();
    ArcHeader h;
    ArcHeaderRead(disk.live.data(), &h);
    u8* entry = &disk.live[h.mftOffset + last * 24];
    StoreLe16(entry + 12, (u16)(LoadLe32(entry + 8) + 1));
    u8* mft = &disk.live[h.mftOffset];
    StoreLe32(mft + 3 * 24 + 20, ArcMftChecksum(mft, h.mftSize));
    // The scan may find an older table or none; either way the damaged one is not taken.
    if (disk.Open(false)) {
        for (u32 i = 1; i < disk.arc->m_entryArray.size(); ++i)
            EXPECT_LE(disk.arc->m_entryArray[i].extraBytes, disk.arc->m_entryArray[i].size) << i;
        EXPECT_NE(disk.arc->m_committedMftOffset, h.mftOffset);
    }
}
