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
    // The marker is made at run time: a constant copy would land in the image's read-only data,
    // where the builder would find it beside the real one. Stored inverted, restored through a
    // value the optimiser cannot see.
    const u8 inverted[16] = {0xAB, 0x97, 0x89, 0xBA, 0x87, 0x9A, 0xB6, 0x9B, 0xF9, 0xEF, 0xFF, 0xFF, 0x06, 0x10, 0, 0};
    volatile u8 flip = 0xFF;
    u8 marker[16];
    for (u32 i = 0; i < 16; ++i)
        marker[i] = inverted[i] ^ flip;
    twice.Add(marker, 16);
    twice.Add(marker, 16);
    EXPECT_FALSE(CbSetExeFileId(&twice, 1));
    EXPECT_FALSE(CbGetExeFileId(twice.Ptr(), twice.Count(), &id));
}

}  // namespace
