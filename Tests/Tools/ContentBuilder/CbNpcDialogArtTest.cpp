// The NPC dialogue's art as its image lists and its line backgrounds read it: each file an image
// of the size the dialogue cuts its cells from (32 x 32 icons in 256 x 128, 16 x 16 ones in
// 128 x 64, the backgrounds 32 x 32), one level of DXT5.
#include <gtest/gtest.h>

#include "Engine/Gr/GrImage.h"
#include "Tests/Tools/ContentBuilder/CbArtTestUtil.h"
#include "Tools/ContentBuilder/CbNpcDialogArt.h"

TEST(CbNpcDialogArt, TheIconsAndBackgroundsAreImagesOfTheDialoguesSizes) {
    const std::map<u32, std::string> files = CbNpcDialogArtFiles();
    struct Expect {
        u32 id, width, height;
    } expected[] = {{144536, 256, 128}, {144537, 128, 64}, {134696, 32, 32}, {134698, 32, 32}};
    EXPECT_EQ(files.size(), 4u);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(files.count(e.id), 1u);
        ASSERT_NO_FATAL_FAILURE(CbArtTest::ExpectDxt5Image(files.at(e.id), e.width, e.height));
    }
}
