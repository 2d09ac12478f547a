#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ArcFormat.h"
#include "Tests/Base/Rtl/Exe/ArcModel.h"
#include "Tests/Base/Rtl/Exe/FileMgrHelpers.h"
#include "Tests/Support/TestSupport.h"

using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

std::string Text(const void* p, u32 bytes) {
    return std::string((const char*)p, bytes);
}

}  // namespace

TEST(FileMgrDisk, SharedReadAndRewrites) {
    TempDir dir;
    std::string path = dir.File("a.txt");
    WriteFile(path, std::string(100, 'x'));
    u32 result = 99;
    FileMgrDisk* a = FileMgrOpenDisk(Wide(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(a);
    EXPECT_EQ(result, FILE_SUCCESS);
    FileMgrDisk* b = FileMgrOpenDisk(Wide(path).c_str(), FILE_OPEN_READ, &result);
    EXPECT_EQ(a, b);  // one object per path
    u32 bytes;
    const void* p = FileMgrLockDisk(a, &bytes);
    EXPECT_EQ(Text(p, bytes), std::string(100, 'x'));
    EXPECT_EQ(((const u8*)p)[bytes], 0);
    EXPECT_TRUE(FileMgrIsDiskReady(b));
    // A rewrite replaces the content while the old one stays locked.
    FileMgrWriteDisk(a, "short", 5, false);
    EXPECT_EQ(Text(p, bytes), std::string(100, 'x'));
    FileMgrUnlock(p);
    p = FileMgrLockDisk(b, &bytes);
    EXPECT_EQ(Text(p, bytes), "short");
    FileMgrUnlock(p);
    FileMgrReleaseDisk(b);
    FileMgrReleaseDisk(a);
    // Truncated when the last reference goes, after the write.
    for (int i = 0; i < 2000 && ReadFile(path) != "short"; ++i)
        usleep(1000);
    EXPECT_EQ(ReadFile(path), "short");

    // Write-through: the file has its new size at once, growing and shrinking.
    FileMgrDisk* c = FileMgrOpenDisk(Wide(path).c_str(), FILE_OPEN_WRITE | FILE_OPEN_WRITE_THROUGH, &result);
    ASSERT_TRUE(c);
    std::string big(300, 'g');
    FileMgrWriteDisk(c, big.data(), 300, true);
    FileMgrWriteDisk(c, "tiny", 4, true);
    for (int i = 0; i < 2000 && ReadFile(path) != "tiny"; ++i)
        usleep(1000);
    EXPECT_EQ(ReadFile(path), "tiny");
    FileMgrWriteDisk(c, big.data(), 300, true);
    FileMgrReleaseDisk(c);
    for (int i = 0; i < 2000 && ReadFile(path) != big; ++i)
        usleep(1000);
    EXPECT_EQ(ReadFile(path), big);
}

TEST(FileMgrDisk, RolesAndErrors) {
    TempDir dir;
    std::string arcPath = dir.File("Kx.dat");
    u32 result;
    FileMgrArchive* arc = FileMgrOpenArchive(Wide(arcPath).c_str(), FILE_OPEN_WRITE, &result, nullptr);
    ASSERT_TRUE(arc);
    EXPECT_FALSE(FileMgrOpenDisk(Wide(arcPath).c_str(), FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_SHARING);
    EXPECT_FALSE(FileMgrDeleteDisk(Wide(arcPath).c_str(), &result));
    EXPECT_EQ(result, FILE_ERROR_SHARING);
    WaitIdle(arc);
    FileMgrReleaseArchive(arc);

    EXPECT_FALSE(FileMgrOpenDisk(Wide(dir.File("missing")).c_str(), FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_NOT_FOUND);
    EXPECT_FALSE(FileMgrDeleteDisk(Wide(dir.File("missing")).c_str(), &result));
    EXPECT_EQ(result, FILE_ERROR_ACCESS_DENIED);

    // A file beyond what content buffers hold is refused with a result, not asserted.
    std::string huge = dir.File("huge");
    int fd = open(huge.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_EQ(0, ftruncate(fd, 5ll << 30));
    close(fd);
    EXPECT_FALSE(FileMgrOpenDisk(Wide(huge).c_str(), FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_ACCESS_DENIED);
    FileMgrDisk* writeOnly = FileMgrOpenDisk(Wide(huge).c_str(), FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(writeOnly);  // without reading, the size does not matter
    FileMgrReleaseDisk(writeOnly);
}

TEST(FileMgrArchive, CompressedStreamsAndTrailers) {
    TempDir dir;
    std::string path = dir.File("Kx.dat");
    u32 result;
    FileMgrArchive* arc = OpenArchive(path, FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);
    std::string text(100, 'a');
    WriteString(arc, 5, text);
    WriteString(arc, 6, "incompressible!");
    WriteString(arc, 7, text, 0, FILEMGR_WRITE_RAW);
    WaitIdle(arc);
    u32 opened = 0;
    ASSERT_TRUE(FileMgrOpenStream(arc, 5, 0, FILE_OPEN_READ, &opened));
    u32 bytes;
    const void* p1 = FileMgrLockStream(arc, 5, 0, &bytes);
    EXPECT_EQ(Text(p1, bytes), text);
    const void* p2 = FileMgrLockStream(arc, 5, 0, &bytes);
    EXPECT_EQ(p1, p2);  // decoded once
    FileMgrUnlock(p1);
    FileMgrUnlock(p2);
    FileMgrCloseStream(arc, 5, 0, &opened);
    EXPECT_EQ(LockString(arc, 6), "incompressible!");
    EXPECT_EQ(LockString(arc, 7), text);
    EXPECT_EQ(LockString(arc, 8), "<missing>");
    FileMgrReleaseArchive(arc);

    // On disk: file 5 stored compressed with its trailer, file 7 raw.
    std::string image = ReadFile(path);
    ASSERT_NE(image.find(std::string(text)), std::string::npos);
    const char rec[] = {8, 0, 1, (char)0x80, 100, 0, 0, 0};
    size_t at = image.find(std::string(rec, 8));
    ASSERT_NE(at, std::string::npos);

    // A trailer record of an unknown high type: empty content, corrupt, and the archive marked.
    image[at + 2] = 2;
    WriteFile(path, image);
    arc = OpenArchive(path, FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);  // the stream checksum fails first: the read gives empty content
    EXPECT_EQ(LockString(arc, 5), "");
    WaitIdle(arc);
    FileMgrReleaseArchive(arc);
    image = ReadFile(path);
    EXPECT_TRUE(LoadLe32((const u8*)image.data() + 28) & ARC_HEADER_FLAG_CORRUPT);
    arc = OpenArchive(path, FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);  // repaired: file 5 is gone, the others are whole
    EXPECT_EQ(LockString(arc, 5), "<missing>");
    EXPECT_EQ(LockString(arc, 7), text);
    WaitIdle(arc);
    FileMgrReleaseArchive(arc);
}

// Reads of large files one after another, larger and smaller, compressed and raw, as their
// buffers come back for later reads: each gets its own bytes and the two zero bytes after them.
TEST(FileMgrArchive, LargeReadsOneAfterAnother) {
    TempDir dir;
    u32 result;
    FileMgrArchive* arc = OpenArchive(dir.File("Kx.dat"), FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);
    const u32 sizes[] = {300000, 40000, 120000, 20000, 1000, 70000};
    std::vector<std::string> files;
    for (u32 i = 0; i < 6; ++i) {
        std::string s;
        for (u32 k = 0; k < sizes[i]; ++k)
            s += char(k % (7 + i) == 0 ? 'a' + (k * 31 + i) % 26 : 'A' + i);
        files.push_back(s);
        WriteString(arc, 10 + i, s, 0, i % 2 ? u32(FILEMGR_WRITE_RAW) : 0u);
    }
    WaitIdle(arc);
    for (u32 round = 0; round < 3; ++round) {
        for (u32 i = 0; i < 6; ++i) {
            const u32 id = 10 + (i * (round + 1)) % 6;
            u32 opened = 0, bytes = 0;
            ASSERT_TRUE(FileMgrOpenStream(arc, id, 0, FILE_OPEN_READ, &opened));
            const u8* p = static_cast<const u8*>(FileMgrLockStream(arc, id, 0, &bytes));
            EXPECT_EQ(Text(p, bytes), files[id - 10]) << id;
            EXPECT_EQ(p[bytes], 0) << id;
            EXPECT_EQ(p[bytes + 1], 0) << id;
            FileMgrUnlock(p);
            FileMgrCloseStream(arc, id, 0, &opened);
        }
    }
    FileMgrReleaseArchive(arc);
}

namespace {

// Fails every read of the watched file with a system error, counting them.
struct ReadFault {
    std::string path;
    std::atomic<u32> reads{0};
    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
        auto* self = (ReadFault*)context;
        if (call.op == EXE_HOOK_READ && self->path == call.path) {
            ++self->reads;
            fault->error = EIO;
        }
    }
};

// Delays every write of the watched file.
struct SlowWrites {
    std::string path;
    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
        if (call.op == EXE_HOOK_WRITE && ((SlowWrites*)context)->path == call.path)
            fault->delayMs = 30;
    }
};

std::string Noise(u32 bytes, u32 seed) {
    std::mt19937 rng(seed);
    std::string s(bytes, 0);
    for (char& c : s)
        c = (char)rng();
    return s;
}

}  // namespace

TEST(FileMgrArchive, ReadsWaitedForOnTheCallingThreadKeepTheirChecks) {
    TempDir dir;
    std::string path = dir.File("Kx.dat");
    u32 result;
    FileMgrArchive* arc = OpenArchive(path, FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);
    std::string text = Noise(5000, 1);
    WriteString(arc, 1, text);
    WriteString(arc, 2, std::string(3000, 'q'));
    WaitIdle(arc);
    FileMgrReleaseArchive(arc);

    arc = OpenArchive(path, 0, &result);
    ASSERT_TRUE(arc);
    // Opened, then polled until ready: the read goes to the worker and is whole.
    u32 opened = 0;
    ASSERT_TRUE(FileMgrOpenStream(arc, 1, 0, FILE_OPEN_READ, &opened));
    while (!FileMgrIsStreamReady(arc, 1, 0))
        usleep(100);
    u32 bytes;
    const void* p = FileMgrLockStream(arc, 1, 0, &bytes);
    EXPECT_EQ(Text(p, bytes), text);
    FileMgrUnlock(p);
    FileMgrCloseStream(arc, 1, 0, &opened);
    // Opened and closed without a lock: nothing is read.
    ReadFault fault;
    fault.path = path;
    ExeFileSetTestHook(ReadFault::Hook, &fault);
    ASSERT_TRUE(FileMgrOpenStream(arc, 2, 0, FILE_OPEN_READ, &opened));
    FileMgrCloseStream(arc, 2, 0, &opened);
    EXPECT_EQ(fault.reads.load(), 0u);
    // A read that fails on the calling thread gives empty content, as a corrupt stream does.
    EXPECT_EQ(LockString(arc, 1), "");
    EXPECT_EQ(LockString(arc, 2), "");
    EXPECT_GE(fault.reads.load(), 2u);
    ExeFileSetTestHook(nullptr, nullptr);
    FileMgrReleaseArchive(arc);
}

TEST(FileMgrArchive, StreamReadWhileItsWriteIsInFlightGetsTheWrittenBytes) {
    TempDir dir;
    std::string path = dir.File("Kx.dat");
    u32 result;
    FileMgrArchive* arc = OpenArchive(path, FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);
    WaitIdle(arc);
    // Writes held back on the worker: the reads that follow at once must wait for them.
    SlowWrites slow;
    slow.path = path;
    ExeFileSetTestHook(SlowWrites::Hook, &slow);
    for (u32 n = 1; n <= 3; ++n) {
        WriteString(arc, n, Noise(20000, n));
        EXPECT_FALSE(FileMgrIsArchiveIdle(arc));
        EXPECT_EQ(LockString(arc, n), Noise(20000, n)) << n;
    }
    WaitIdle(arc);
    ExeFileSetTestHook(nullptr, nullptr);
    for (u32 n = 1; n <= 3; ++n)
        EXPECT_EQ(LockString(arc, n), Noise(20000, n)) << n;
    FileMgrReleaseArchive(arc);
}

TEST(FileMgrArchive, ReadOnlyAndBadArchives) {
    TempDir dir;
    std::string path = dir.File("Kx.dat");
    WriteFile(path, std::string(31, 'z'));
    u32 result;
    EXPECT_FALSE(OpenArchive(path, 0, &result));
    EXPECT_EQ(result, FILE_ERROR_BAD_ARCHIVE);
    FileMgrArchive* arc = OpenArchive(path, FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);
    WriteString(arc, 1, "one");
    WaitIdle(arc);
    FileMgrReleaseArchive(arc);
    arc = OpenArchive(path, 0, &result);
    ASSERT_TRUE(arc);
    EXPECT_FALSE(FileMgrIsArchiveWritable(arc));
    EXPECT_EQ(LockString(arc, 1), "one");
    EXPECT_FALSE(FileMgrDelete(arc, 1));  // refused, not written
    EXPECT_FALSE(FileMgrLink(arc, 2, 1));
    EXPECT_EQ(LockString(arc, 1), "one");
    FileMgrReleaseArchive(arc);
}

TEST(FileMgrArchive, CopyMergesWhatTheDestinationLacks) {
    TempDir dir;
    u32 result;
    FileMgrArchive* src = FileMgrOpenArchive(Wide(dir.File("s.dat")).c_str(), FILE_OPEN_WRITE, &result, nullptr);
    FileMgrArchive* dst = FileMgrOpenArchive(Wide(dir.File("d.dat")).c_str(), FILE_OPEN_WRITE, &result, nullptr);
    ASSERT_TRUE(src && dst);
    WriteString(src, 9, std::string(500, 'n'));
    WriteString(src, 9, "stream one", 1);
    FileMgrLink(src, 5, 9);
    WriteString(src, 20, "twenty");
    WriteString(dst, 20, "twenty, theirs");
    WriteString(dst, 30, "thirty");
    WaitIdle(src);
    WaitIdle(dst);
    std::vector<FileMgrCopyRecord> records;
    FileMgrEnumerate(src, &records);
    ASSERT_EQ(records.size(), 3u);
    u32 canceled = 9;
    FileMgrCopy(src, dst, &records, nullptr, nullptr, &canceled);
    EXPECT_EQ(canceled, 0u);
    WaitIdle(dst);
    EXPECT_EQ(LockString(dst, 5), std::string(500, 'n'));
    EXPECT_EQ(LockString(dst, 9, 1), "stream one");
    EXPECT_EQ(LockString(dst, 20), "twenty, theirs");  // D had it
    EXPECT_EQ(LockString(dst, 30), "thirty");
    EXPECT_FALSE(FileMgrStreamExists(dst, 9 | FILE_ID_RESERVED_BIT, 0));
    u32 low, high;
    EXPECT_TRUE(FileMgrGetIdRange(dst, 5, &low, &high));
    EXPECT_EQ(low, 5u);
    EXPECT_EQ(high, 9u);

    // A second copy finds everything there and copies nothing; a cancel after the first record
    // leaves auto-flush on.
    records.clear();
    FileMgrEnumerate(src, &records);
    FileMgrCopy(
        src, dst, &records, [](void*, u64, u64) { return false; }, nullptr, &canceled);
    EXPECT_EQ(canceled, 1u);
    WaitIdle(dst);
    EXPECT_TRUE(dst && FileMgrIsArchiveIdle(dst));
    FileMgrReleaseArchive(src);
    FileMgrReleaseArchive(dst);
}
