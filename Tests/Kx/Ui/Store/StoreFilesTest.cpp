// The store's file cache: a file asked once of the download manager, its readiness told once
// after it landed, another region's products left alone, and an empty cache after the store
// closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>
#include <vector>

#include "Kx/Const/ConstStore.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Store/StoreFiles.h"
#include "Tests/Kx/Ui/Store/StoreTestSupport.h"
#include "Tests/Support/TestArchive.h"

namespace StoreTests {
namespace {

struct Asked {
    u32 fileId, flags;
    bool operator==(const Asked&) const = default;
};
std::vector<Asked> s_asked;

class StoreFilesTest : public StoreFixture {
protected:
    void SetUp() override {
        s_asked.clear();
        Procs().downloadRequestFiles = [](u32 count, const u32* ids, u32 flags) {
            for (u32 i = 0; i < count; ++i)
                s_asked.push_back({ids[i], flags});
        };
        m_archive = std::make_unique<TestSupport::TestArchive>();  // opened outside the test's context
        StoreFixture::SetUp();
    }
    void TearDown() override {
        StoreFileCacheClear();
        StoreFixture::TearDown();
        m_archive.reset();
    }
    static long Told(u32 fileId) {
        return std::count(Log().begin(), Log().end(), Heard{STORE_MSG_FILE_READY, fileId, 0});
    }
    // The open file is read by the file layer's worker: asked again until it is ready.
    static bool WaitReady(u32 fileId) {
        for (u32 i = 0; i < 5000; ++i) {
            if (StoreFileIsReady(fileId))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool WasAsked(u32 fileId) {
        return std::any_of(s_asked.begin(), s_asked.end(), [&](const Asked& a) { return a.fileId == fileId; });
    }
    std::unique_ptr<TestSupport::TestArchive> m_archive;
};

constexpr u32 FILE_ID = 512001;

TEST_F(StoreFilesTest, AFileIsAskedOnceAndToldReadyOnce) {
    EXPECT_EQ(StoreFileIsReady(FILE_ID), 0u);
    EXPECT_EQ(StoreFileIsReady(FILE_ID), 0u);
    EXPECT_EQ(s_asked, (std::vector<Asked>{{FILE_ID, 16}}));
    EXPECT_EQ(Told(FILE_ID), 0);

    m_archive->Put(FILE_ID, "picture");
    m_archive->WaitIdle();
    EXPECT_TRUE(WaitReady(FILE_ID)) << "the file is read in the background";
    EXPECT_EQ(Told(FILE_ID), 1);
    EXPECT_EQ(StoreFileIsReady(FILE_ID), 1u);
    EXPECT_EQ(Told(FILE_ID), 1) << "ready answers at once";
    EXPECT_EQ(s_asked.size(), 1u);
    EXPECT_EQ(StoreFileIsReady(0), 0u) << "no file";
    EXPECT_EQ(s_asked.size(), 1u);

    // The store closed and opened again: asked and told anew.
    StoreFileCacheClear();
    EXPECT_TRUE(WaitReady(FILE_ID));
    EXPECT_EQ(s_asked.size(), 2u);
    EXPECT_EQ(Told(FILE_ID), 2);
}

// Region 1 (a territory other than 2): the first description file of product 8 (region 1) is
// asked, that of product 9 (region 3) is not.
TEST_F(StoreFilesTest, TheCategoryRequestSkipsOtherRegions) {
    GcSetLoginTerritory(0);
    const u32 own = ConstStoreGet(8)->data[CONST_STORE_WORD_VALUES];
    const u32 other = ConstStoreGet(9)->data[CONST_STORE_WORD_VALUES];
    ASSERT_EQ(ConstStoreGet(8)->data[CONST_STORE_WORD_REGION], 1u);
    ASSERT_EQ(ConstStoreGet(9)->data[CONST_STORE_WORD_REGION], 3u);
    StoreFileRequestCategory(ConstStoreGet(8)->category);
    EXPECT_TRUE(WasAsked(own));
    EXPECT_FALSE(WasAsked(other));
    const size_t asked = s_asked.size();
    StoreFileRequestCategory(ConstStoreGet(8)->category);
    EXPECT_EQ(s_asked.size(), asked) << "nothing is asked twice";
    for (const Asked& a : s_asked)
        EXPECT_EQ(a.flags, 16u);
}

}  // namespace
}  // namespace StoreTests
