/*
 * Looks up glyph converters, cloth writers and vertex-format converters by key and identifies the
 * entry found by its order value. That value tells apart entries that share a key or a hash. Keys
 * without an entry must give null, and the check of a vertex-format key must end the process on a
 * forbidden pair.
 */
#include "Engine/Gr/GrRegistry.h"

#include <gtest/gtest.h>

namespace GrRegistryTests {

namespace {

TEST(GrRegistry, LookupsFindTheFirstEntryUnderTheWholeKey) {
    struct Case {
        const char* what;
        const GrRegEntry* entry;
        u32 order;
    } cases[] = {
        {"glyph (4, 0x10): the first of two", FntFindConverter(4, 0x10), 13},
        {"glyph (4, 0): the first of two", FntFindConverter(4, 0), 3},
        {"glyph (2, 0x40)", FntFindConverter(2, 0x40), 16},
        {"cloth (3, back)", GrClothFindWriter(3, GR_CLOTH_BACK), 7},
        {"cloth (2, back), same hash as (4, front)", GrClothFindWriter(2, GR_CLOTH_BACK), 6},
        {"cloth (4, front)", GrClothFindWriter(4, GR_CLOTH_FRONT), 4},
        {"fvf 0x005 <- 0x007 transformed", GrFvfFindConverter(0x005, 0x007, 1), 3},
        {"fvf 0xF41 <- 0xF35", GrFvfFindConverter(0xF41, 0xF35, 0), 44},
        {"fvf 0x705 <- 0x105 plain", GrFvfFindConverter(0x705, 0x105, 0), 29},
        {"fvf 0x705 <- 0x105 transformed", GrFvfFindConverter(0x705, 0x105, 1), 32},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.entry, nullptr) << c.what;
        EXPECT_EQ(c.entry->order, c.order) << c.what;
    }
    // The two keys share a hash yet found orders 6 and 4 above, so the lookup must compare the
    // whole key.
    EXPECT_EQ(GrClothWriterHash(2, GR_CLOTH_BACK), GrClothWriterHash(4, GR_CLOTH_FRONT));
    EXPECT_EQ(GrClothFindWriter(5, GR_CLOTH_FRONT), nullptr);
    EXPECT_EQ(GrFvfFindConverter(0x001, 0x001, 0), nullptr);
    EXPECT_EQ(FntFindConverter(1, 0x20), nullptr);
}

TEST(GrRegistryDeathTest, DroppingTheGroupIndexNeedsTheTransform) {
    GrFvfCheckConverterKey(0x005, 0x007, 1);
    GrFvfCheckConverterKey(0x007, 0x007, 0);
    // Only the third argument differs from the first call, which must return.
    EXPECT_DEATH(GrFvfCheckConverterKey(0x005, 0x007, 0), "");
}

}  // namespace

}  // namespace GrRegistryTests
