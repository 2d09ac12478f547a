// The skill icon cache: trimming keeps held and recently shown icons and drops the oldest
// unheld ones, a released icon is reused without loading, preloading keeps the order, and the
// game's one cache lives from its first open to its last close.
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Kx/Ui/Game/Controls/GmCtlTextureCache.h"
#include "Tests/Support/GrFake.h"
#include "gtest/gtest.h"

namespace GmCtlTextureCacheTests {

class GmCtlTextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrDeviceSetDefault(device.Get());
        textures = GrTextureLiveCount();
        cache = GmCtlTextureCacheCreate();
    }
    // Every record's texture goes with the cache.
    void TearDown() override {
        GmCtlTextureCacheDestroy(cache);
        EXPECT_EQ(GrTextureLiveCount(), textures);
    }
    // Files first, first + 1, ... preloaded in order.
    void Preload(u32 first, u32 count) {
        for (u32 i = 0; i < count; ++i)
            GmCtlTextureCachePreload(cache, first + i);
    }
    void Hold(u32 fileId) { GmCtlTextureCacheAddRef(cache, fileId, nullptr); }
    std::vector<u32> Files() const { return GmCtlTextureCacheFiles(cache); }
    GrFake::ScopedDevice device;
    GmCtlTextureCache* cache = nullptr;
    u32 textures = 0;
};

// 150 icons, every other one of the first 120 held by an image (60): trimming to 100 drops
// the 50 oldest unheld ones (the odd ones from 1001 to 1099) and keeps the order of the rest.
TEST_F(GmCtlTextureCacheTest, TrimmingDropsTheOldestUnheldIcons) {
    Preload(1000, 150);
    for (u32 i = 0; i < 120; i += 2)
        Hold(1000 + i);
    GmCtlTextureCacheTrim(cache, 100);
    std::vector<u32> kept;
    for (u32 i = 0; i < 150; ++i)
        if (i % 2 == 0 || i >= 100)
            kept.push_back(1000 + i);
    EXPECT_EQ(Files(), kept);
    for (u32 i = 0; i < 120; i += 2)
        GmCtlTextureCacheRelease(cache, 1000 + i);
}

// With only 40 unheld icons the trim takes those and stops above the count asked for.
TEST_F(GmCtlTextureCacheTest, TrimmingSkipsHeldIcons) {
    Preload(1000, 150);
    for (u32 i = 0; i < 110; ++i)
        Hold(1000 + i);
    GmCtlTextureCacheTrim(cache, 100);
    EXPECT_EQ(Files().size(), 110u);
    EXPECT_EQ(Files().back(), 1109u);
    for (u32 i = 0; i < 110; ++i)
        GmCtlTextureCacheRelease(cache, 1000 + i);
    // Nothing to do at or under the count.
    GmCtlTextureCacheTrim(cache, 110);
    EXPECT_EQ(Files().size(), 110u);
}

// Only handing out a texture makes an icon recent: an icon shown just now outlives older ones
// when a trim comes, although no image holds it any more.
TEST_F(GmCtlTextureCacheTest, AnIconShownJustNowSurvivesATrim) {
    Preload(1, 5);
    HGrTexture texture = nullptr;
    GmCtlTextureCacheAddRef(cache, 1, &texture);
    ASSERT_TRUE(texture);
    HandleClose(texture);
    GmCtlTextureCacheRelease(cache, 1);
    Hold(2);  // a reference without a texture leaves the order
    GmCtlTextureCacheRelease(cache, 2);
    EXPECT_EQ(Files(), (std::vector<u32>{2, 3, 4, 5, 1}));
    GmCtlTextureCacheTrim(cache, 3);
    EXPECT_EQ(Files(), (std::vector<u32>{4, 5, 1}));
}

TEST_F(GmCtlTextureCacheTest, AReleasedIconIsReusedWithoutLoading) {
    HGrTexture first = nullptr, second = nullptr, third = nullptr;
    GmCtlTextureCacheAddRef(cache, 7, &first);
    GmCtlTextureCacheRelease(cache, 7);
    EXPECT_EQ(Files(), (std::vector<u32>{7}));
    GmCtlTextureCacheAddRef(cache, 7, &second);
    GmCtlTextureCacheAcquire(cache, 7, &third);
    EXPECT_EQ(GrTextureObject(first), GrTextureObject(second));
    EXPECT_EQ(GrTextureObject(first), GrTextureObject(third));
    EXPECT_EQ(Files(), (std::vector<u32>{7}));
    for (HGrTexture t : {first, second, third})
        HandleClose(t);
    GmCtlTextureCacheRelease(cache, 7);
}

TEST_F(GmCtlTextureCacheTest, PreloadingKeepsTheOrder) {
    Preload(1, 3);
    HGrTexture texture = nullptr;
    GmCtlTextureCacheAddRef(cache, 1, &texture);
    HandleClose(texture);
    GmCtlTextureCacheRelease(cache, 1);
    GmCtlTextureCachePreload(cache, 1);  // cached: nothing changes
    GmCtlTextureCachePreload(cache, 4);
    EXPECT_EQ(Files(), (std::vector<u32>{2, 3, 1, 4}));
}

TEST_F(GmCtlTextureCacheTest, TheGamesCacheLivesFromTheFirstOpenToTheLastClose) {
    EXPECT_FALSE(GmSkillIconCache());
    GmSkillIconCacheOpen();
    GmCtlTextureCache* open = GmSkillIconCache();
    ASSERT_TRUE(open);
    GmSkillIconCacheOpen();
    const u32 ids[] = {30, 10, 20};
    GmSkillIconCachePreload(3, ids);
    GmSkillIconCachePreload(0, nullptr);
    EXPECT_EQ(GmCtlTextureCacheFiles(open), (std::vector<u32>{30, 10, 20}));
    GmSkillIconCacheClose();
    EXPECT_EQ(GmSkillIconCache(), open);
    GmSkillIconCacheTrim();  // under the count kept: nothing goes
    EXPECT_EQ(GmCtlTextureCacheFiles(open).size(), 3u);
    GmSkillIconCacheClose();
    EXPECT_FALSE(GmSkillIconCache());
}

}  // namespace GmCtlTextureCacheTests
