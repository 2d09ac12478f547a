#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Base/Crypt/CryptSign.h"
#include "Kx/Const/ConstExeId.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbExeId.h"

namespace {

// The running image answers the id its marker holds: the base number unless the builder set
// another (the copy below is run with the id it must report).
TEST(CbExeId, ReportsItsId) {
    const char* want = std::getenv("THV_TEST_EXE_ID");
    EXPECT_EQ(ConstGetExeFileId(), want ? (u32)std::strtoul(want, nullptr, 0) : CONST_EXE_BASE_ID);
}

// The builder finds the one marker in a real program image and sets it; a copy so marked runs
// as that build.
TEST(CbExeId, BuilderSetsTheIdAProgramRunsAs) {
    if (std::getenv("THV_TEST_EXE_ID"))
        GTEST_SKIP() << "the marked copy runs only the report";
    const std::string self = TestSupport::ReadFile("/proc/self/exe");
    ASSERT_FALSE(self.empty());
    TArray<u8> image;
    image.Add((const u8*)self.data(), (u32)self.size());
    u32 id = 0;
    ASSERT_TRUE(CbGetExeFileId(image.Ptr(), image.Count(), &id));
    EXPECT_EQ(id, CONST_EXE_BASE_ID);
    const u32 bytes = image.Count();
    ASSERT_TRUE(CbPublishProgramImage(&image, 0x2A006));
    ASSERT_TRUE(CbGetExeFileId(image.Ptr(), image.Count(), &id));
    EXPECT_EQ(id, 0x2A006u);
    u32 payload = 0;
    EXPECT_EQ(CryptSignCheck(image.Ptr(), image.Count(), 0x2A006, &payload), CRYPT_SIGN_OK);
    EXPECT_EQ(payload, bytes);

    TestSupport::TempDir dir;
    const std::string copy = dir.File("Kx");
    TestSupport::WriteFile(copy, std::string((const char*)image.Ptr(), image.Count()));
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    const std::string command =
        "THV_TEST_EXE_ID=0x2A006 '" + copy + "' --gtest_filter=CbExeId.ReportsItsId >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);

    // No marker, or two: nothing is set.
    TArray<u8> none;
    none.Add((const u8*)"ThvExeId", 8);
    EXPECT_FALSE(CbSetExeFileId(&none, 1));
    TArray<u8> twice;
    const u8 marker[16] = {'T', 'h', 'v', 'E', 'x', 'e', 'I', 'd', 6, 0x10, 0, 0, 0xF9, 0xEF, 0xFF, 0xFF};
    twice.Add(marker, 16);
    twice.Add(marker, 16);
    EXPECT_FALSE(CbSetExeFileId(&twice, 1));
    EXPECT_FALSE(CbGetExeFileId(twice.Ptr(), twice.Count(), &id));
}

}  // namespace
