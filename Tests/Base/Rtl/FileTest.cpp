/*
 * Exercises the file layer end to end on temporary directories, with the same open, write, lock
 * and close calls used for disk files and for numbered files inside an archive. Archive paths go
 * through one process-wide default archive, which a test has to install first and which disappears
 * when its handle is closed. Writes can still be under way after a handle is closed, so the tests
 * wait or poll before they look at the disk directly, except after the calls that promise the
 * bytes are there on return.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "Base/Os/Linux/Exe/W9x/W9xFile.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/TextFile.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/WideText.h"

using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WaitIdle;
using TestSupport::Wide;
using TestSupport::WriteFile;

namespace {

// The path is built in a local buffer and returned as a string, so callers may use c_str() on the
// temporary only within the same full expression.
std::u16string ArchivePath(u32 fileId, u32 stream = 0) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromIdStream(fileId, stream, path);
    return path;
}

// The bytes are copied out before the unlock, because the locked pointer is not to be used after
// it. The explicit length keeps zero bytes in the content.
std::string LockAll(HFile f) {
    u32 bytes;
    const void* p = FileLock(f, &bytes);
    std::string s((const char*)p, bytes);
    FileUnlock(f, p);
    return s;
}

}  // namespace

TEST(File, ArchivePathsAndTheDefaultArchive) {
    TempDir dir;
    u32 result = 99;
    EXPECT_FALSE(FileOpen(ArchivePath(5).c_str(), FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_NO_SOURCE);
    EXPECT_FALSE(FileOpen(nullptr, FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_NO_SOURCE);
    EXPECT_FALSE(FileDeletePath(ArchivePath(5).c_str(), &result));
    EXPECT_EQ(result, FILE_ERROR_NO_SOURCE);

    // A path inside an archive names no archive.
    EXPECT_FALSE(ArchiveOpen(ArchivePath(5).c_str(), FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_BAD_PATH);

    HArchive arc = ArchiveOpen(Wide(dir.File("Kx.dat")).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(arc);
    FileSetDefaultArchive(arc);
    EXPECT_FALSE(FileOpen(ArchivePath(5).c_str(), FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_NOT_FOUND);
    HFile w = FileOpen(ArchivePath(5).c_str(), FILE_OPEN_WRITE, &result);  // absent: fine for writing
    ASSERT_TRUE(w);
    EXPECT_EQ(result, FILE_SUCCESS);
    std::string content(300, 'c');
    FileWrite(w, content.data(), (u32)content.size());
    HandleClose(w);
    // A null archive handle selects the default archive. Stream 1 is stored beside stream 0 under
    // the same number, and the reads below show that neither overwrites the other.
    HFile s1 = FileOpenFromArchive(nullptr, 5, 1, FILE_OPEN_WRITE, &result);
    FileWrite(s1, "one", 3);
    HandleClose(s1);

    HFile r = FileOpen(ArchivePath(5).c_str(), FILE_OPEN_READ, &result);
    ASSERT_TRUE(r);
    EXPECT_EQ(LockAll(r), content);
    HandleClose(r);
    r = FileOpenFromArchive(arc, 5, 1, FILE_OPEN_READ, &result);
    ASSERT_TRUE(r);
    EXPECT_EQ(LockAll(r), "one");
    HandleClose(r);
    EXPECT_TRUE(FileExistsPath(nullptr, ArchivePath(5, 1).c_str()));
    EXPECT_FALSE(FileExistsPath(nullptr, ArchivePath(5, 2).c_str()));
    EXPECT_FALSE(FileExistsPath(nullptr, u"plain"));

    // Number 0x30 becomes a second name for file 5, which makes the range reported for either name
    // run from 5 to 0x30. Deleting 5 afterwards removes only that name: a second delete finds
    // nothing, while stream 1 is still reachable through 0x30.
    FileMgrLink((FileMgrArchive*)FileGetSource(arc), 0x30, 5);
    u32 low, high;
    EXPECT_TRUE(FileGetIdRange(nullptr, 0x30, &low, &high));
    EXPECT_EQ(low, 5u);
    EXPECT_EQ(high, 0x30u);
    EXPECT_TRUE(FileDeletePath(ArchivePath(5).c_str(), &result));
    EXPECT_FALSE(FileDeletePath(ArchivePath(5).c_str(), &result));
    EXPECT_EQ(result, FILE_ERROR_NOT_FOUND);
    EXPECT_TRUE(FileExistsInArchive(nullptr, 0x30, 1));
    WaitIdle(arc);
    HandleClose(arc);  // the default archive goes with its object
    EXPECT_FALSE(FileOpenArchiveFile(0x30, FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_NO_SOURCE);
}

TEST(File, LockTextForms) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::u16string text;  // without the mark
        // The byte count includes the leading mark: 2 bytes for it plus 2 for each character.
        // Plain "abc" is widened, so its 3 bytes become 2 + 3 * 2 = 8, while the big-endian "hi"
        // is swapped and stays at 6.
        u32 count;
    } cases[] = {
        {"", u"", 2},
        {"\xFF\xFE", u"", 2},
        {std::string("\xFF\xFEh\0i\0", 6), u"hi", 6},
        {std::string("\xFE\xFF\0h\0i", 6), u"hi", 6},
        {"abc", u"abc", 8},
    };
    for (const Case& c : cases) {
        std::string path = dir.File("t.txt");
        WriteFile(path, c.bytes);
        u32 result;
        HFile f = FileOpen(Wide(path).c_str(), FILE_OPEN_READ, &result);
        ASSERT_TRUE(f) << result;
        u32 bytes;
        const char16_t* text = FileLockText(f, &bytes);
        EXPECT_EQ(bytes, c.count);
        EXPECT_EQ(text[0], 0xFEFF);
        // Building the string from a bare pointer also relies on a terminating zero after the
        // text, which the byte count leaves out.
        EXPECT_EQ(std::u16string(text + 1), c.text);
        FileUnlock(f, text);
        HandleClose(f);
    }
}

TEST(File, DiskFiles) {
    TempDir dir;
    std::string path = dir.File("d.bin");
    u32 result;
    HFile f = FileOpen(Wide(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &result);
    ASSERT_TRUE(f);
    EXPECT_TRUE(FileIsReady(f));
    EXPECT_EQ(LockAll(f), "");
    FileWrite(f, "hello", 5);
    // The same handle reads back what it has just written, without closing and reopening the file.
    EXPECT_EQ(LockAll(f), "hello");
    EXPECT_NE(FileGetTime(f), 0u);
    // An open handle blocks deletion, and the caller gets a sharing error rather than a
    // missing-file one.
    EXPECT_FALSE(FileDeletePath(Wide(path).c_str(), &result));
    EXPECT_EQ(result, FILE_ERROR_SHARING);
    HandleClose(f);
    // The data may reach the disk only after HandleClose has returned, so the content is polled
    // every millisecond for up to 2000 tries.
    for (int i = 0; i < 2000 && ReadFile(path) != "hello"; ++i)
        usleep(1000);
    EXPECT_EQ(ReadFile(path), "hello");
    bool deleted = false;
    // The assignment inside the condition stops the loop at the first successful delete. Retrying
    // matters because the file may stay in use for a moment after its handle is closed.
    for (int i = 0; i < 2000 && !(deleted = FileDeletePath(Wide(path).c_str(), &result)); ++i)
        usleep(1000);
    EXPECT_TRUE(deleted);
    // The 300-character name alone exceeds the path limit, so the open fails as a bad path and not
    // as a missing file.
    std::u16string tooLong = Wide(dir.Path()) + u"/" + std::u16string(300, 'x');
    EXPECT_FALSE(FileOpen(tooLong.c_str(), FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_BAD_PATH);
}

TEST(File, TextFilesOnDiskAndInTheArchive) {
    u32 result = 99;
    TArray<u8> bytes;
    EXPECT_FALSE(TextFileRead(ArchivePath(9).c_str(), &bytes, &result));
    EXPECT_EQ(result, FILE_ERROR_NO_SOURCE);
    EXPECT_FALSE(TextFileWrite(ArchivePath(9).c_str(), "x", 1, &result));
    EXPECT_EQ(result, FILE_ERROR_NO_SOURCE);

    TestSupport::TestArchive arc;
    ASSERT_TRUE(arc.Ok()) << arc.OpenResult();
    const std::string disk = arc.Dir().File("t.txt");
    struct Case {
        std::u16string path;
        u32 code;
    } missing[] = {
        {ArchivePath(9), FILE_ERROR_NOT_FOUND},
        {ArchivePath(9, 4), FILE_ERROR_NOT_FOUND},
        {Wide(disk), FILE_ERROR_NOT_FOUND},
    };
    for (const Case& c : missing) {
        result = 99;
        // The array starts with 3 bytes so that the count check below proves a failed read empties
        // it and leaves no stale content behind.
        bytes.SetCount(3);
        EXPECT_FALSE(TextFileRead(c.path.c_str(), &bytes, &result));
        EXPECT_EQ(result, c.code);
        EXPECT_EQ(bytes.Count(), 0u);
    }

    // Each write replaces the whole content, shorter or longer, and is there on return.
    for (const std::u16string& path : {ArchivePath(9), ArchivePath(9, 4), Wide(disk)}) {
        // The long text comes first so that a write which failed to truncate would leave its tail
        // behind "short". The empty text checks that a file of length zero still opens and reads
        // successfully.
        for (const std::string& text :
             {std::string("a longer first content"), std::string("short"), std::string()}) {
            ASSERT_TRUE(TextFileWrite(path.c_str(), text.data(), (u32)text.size(), &result));
            EXPECT_EQ(result, FILE_SUCCESS);
            if (path == Wide(disk)) {
                EXPECT_EQ(ReadFile(disk), text);
            }
            ASSERT_TRUE(TextFileRead(path.c_str(), &bytes, &result));
            EXPECT_EQ(std::string((const char*)bytes.Ptr(), bytes.Count()), text);
            EXPECT_EQ(bytes.Ptr()[bytes.Count()], 0);  // two zero bytes follow the content
            EXPECT_EQ(bytes.Ptr()[bytes.Count() + 1], 0);
        }
    }
    EXPECT_EQ(arc.Get(9), "");
}

// Threads reading through the default archive while it is replaced and closed: each use holds
// the archive, so a close on another thread never frees it underneath.
TEST(File, DefaultArchiveClosedWhileInUse) {
    TempDir dir;
    std::atomic<bool> stop{false};
    std::atomic<u32> uses{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Null means whichever archive is the default at this moment, possibly none. The
                // result is ignored, since the file may rightly be absent while the main thread
                // swaps archives.
                FileExistsInArchive(nullptr, 5, 0);
                u32 result;
                if (HFile f = FileOpen(ArchivePath(5).c_str(), FILE_OPEN_READ, &result))
                    HandleClose(f);
                u32 low, high;
                FileGetIdRange(nullptr, 1, &low, &high);
                ++uses;
            }
        });
    }
    for (int i = 0; i < 5; ++i) {
        u32 result;
        HArchive arc = ArchiveOpen(Wide(dir.File(std::string("A") + std::to_string(i) + ".dat")).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, &result);
        ASSERT_TRUE(arc) << result;
        HFile w = FileOpenFromArchive(arc, 5, 0, FILE_OPEN_WRITE, &result);
        ASSERT_TRUE(w);
        FileWrite(w, "abc", 3);
        HandleClose(w);
        WaitIdle(arc);  // before the readers reach it: they keep it busy
        FileSetDefaultArchive(arc);
        // Waiting for three more completed passes makes the readers really run against this
        // archive before it is closed under them.
        for (u32 seen = uses.load(); uses.load() < seen + 3;)
            std::this_thread::yield();
        HandleClose(arc);  // the default archive goes with it, while the readers use it
    }
    // The readers stop only after the fifth close, so the last archive is also closed while they
    // run. No default is left then, which is why the final open reports no source.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    u32 result;
    EXPECT_FALSE(FileOpen(ArchivePath(5).c_str(), FILE_OPEN_READ, &result));
    EXPECT_EQ(result, FILE_ERROR_NO_SOURCE);
}

namespace {

// Fails one kind of system call on one file with EIO.
struct FailOp {
    std::string path;
    u32 op;
    // Only the chosen operation on the chosen path gets an error. For other calls the fault is
    // left untouched, so the temporary directory and unrelated files keep working.
    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
        const FailOp* self = static_cast<const FailOp*>(context);
        if (call.op == self->op && call.path && self->path == call.path)
            fault->error = EIO;
    }
};

}  // namespace

TEST(File, WriteWaitAnswersWhetherTheBytesReachedTheDisk) {
    TempDir dir;
    const std::string path = dir.File("shot.bin");
    struct Case {
        const char* name;
        u32 failOp;  // EXE_HOOK_OPEN: no fault
        bool ok;
    };
    const Case cases[] = {
        {"no fault", EXE_HOOK_OPEN, true},
        {"write fails", EXE_HOOK_WRITE, false},
        {"flush fails", EXE_HOOK_FLUSH, false},
    };
    for (const Case& c : cases) {
        // The file is opened before the hook is installed, so the case that names EXE_HOOK_OPEN
        // has no open left to fail and serves as the plain run.
        HFile f = FileOpen(Wide(path).c_str(), FILE_OPEN_WRITE);
        ASSERT_TRUE(f) << c.name;
        FailOp fail{path, c.failOp};
        ExeFileSetTestHook(FailOp::Hook, &fail);
        const std::string content(5000, 'x');
        EXPECT_EQ(FileWriteWait(f, content.data(), (u32)content.size()), c.ok) << c.name;
        // The hook holds a pointer to the local FailOp, so it must be removed before this pass of
        // the loop ends. Removing it here also lets the next write succeed.
        ExeFileSetTestHook(nullptr, nullptr);
        // A later write of the same file that succeeds answers true again.
        EXPECT_TRUE(FileWriteWait(f, "short", 5)) << c.name;
        HandleClose(f);
        // Five bytes replace the earlier 5000 completely, whether or not that first write failed.
        EXPECT_EQ(ReadFile(path), "short") << c.name;
    }
}
