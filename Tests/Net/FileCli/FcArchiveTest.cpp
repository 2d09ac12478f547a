#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Net/FileCli/FcInternal.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"

namespace {

using TestSupport::Wide;
using TestSupport::WaitIdle;

// On a read-only archive nothing can be demoted or deleted: bringing the old version into
// shape gives up at once, the file counts as absent, and what arrives is never written.
TEST(FcArchive, AReadOnlyArchiveEndsTheShapingAndWritesNothing) {
    TestSupport::TempDir dir;
    std::u16string path = Wide(dir.File("Ro.dat"));
    {
        HArchive rw = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(rw);
        HFile f = FileOpenFromArchive(rw, 0x100, 0, FILE_OPEN_WRITE);
        FileWrite(f, "old", 3);
        HandleClose(f);
        WaitIdle(rw);
        ASSERT_TRUE(FileMgrLink((FileMgrArchive*)FileGetSource(rw), 0x50, 0x100));
        WaitIdle(rw);
        HandleClose(rw);
    }
    HArchive ro = ArchiveOpen(path.c_str(), FILE_OPEN_READ);
    ASSERT_TRUE(ro);
    auto* fm = (FileMgrArchive*)FileGetSource(ro);
    ASSERT_FALSE(FileMgrIsArchiveWritable(fm));
    FcArchiveStart(fm);
    FcDepCache cache;
    u32 delta = 7, pending = 7;
    EXPECT_EQ(0u, FcArchiveCheck(&cache, 1, 0x200, 0x50, &delta, &pending));
    EXPECT_EQ(0u, delta);
    EXPECT_EQ(0u, pending);
    TArray<u8> data;
    data.Add((const u8*)"new", 3);
    FcArchiveAdd(0x200, 0, 0, 3, 3, &data);
    usleep(20000);  // the writer's timer gets its chance
    FcArchiveStop();
    EXPECT_FALSE(FileMgrStreamExists(fm, 0x200, 0));
    EXPECT_TRUE(FileMgrStreamExists(fm, 0x50, 0));  // the old version is untouched
    HandleClose(ro);
}

}  // namespace
