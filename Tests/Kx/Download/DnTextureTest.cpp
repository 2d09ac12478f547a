// Downloaded textures through the download's expansion: a single-level file is stored as its
// full chain, in steps with the file client's slot and at once without one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Kx/Download/DnBloat.h"
#include "Kx/Download/DnTexture.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

struct TextureExpander {
    TextureExpander() { DnBloatRegister(DN_KIND_TEXTURE, DnBloatTexture); }
    ~TextureExpander() { DnBloatRegister(DN_KIND_TEXTURE, nullptr); }
};

std::string Expand(const std::string& file, bool withSlot, bool* ok, u32* calls) {
    TArray<u8> out;
    void* slot = nullptr;
    *calls = 0;
    do {
        *ok = DnBloat(5, (u32)file.size(), file.data(), &out, withSlot ? &slot : nullptr);
        ++*calls;
    } while (slot && *calls < 100);
    EXPECT_EQ(slot, nullptr);
    return std::string((const char*)out.Ptr(), out.Count());
}

}  // namespace

TEST(DnTexture, ASingleLevelFileArrivesAsItsFullChain) {
    TextureExpander expander;
    const std::string file = CbWriteTexture(ATEX_MAGIC, CB_TEXTURE_PHOTO, GR_FORMAT_DXT5, {64, 32}, false, 3);
    ASSERT_FALSE(file.empty());
    bool ok = false;
    u32 calls = 0;
    const std::string stepped = Expand(file, true, &ok, &calls);
    EXPECT_TRUE(ok);
    EXPECT_GT(calls, 1u);
    const std::string once = Expand(file, false, &ok, &calls);
    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(stepped, once);

    u8** full = nullptr;
    u8** single = nullptr;
    u32 format, levels, singleLevels;
    Coord2u dims;
    ASSERT_TRUE(GrImageReadData((u32)once.size(), once.data(), &full, nullptr, &format, &dims, &levels));
    ASSERT_TRUE(GrImageReadData((u32)file.size(), file.data(), &single, nullptr, nullptr, nullptr, &singleLevels));
    EXPECT_EQ(format, GR_FORMAT_DXT5);
    EXPECT_EQ(singleLevels, 1u);
    EXPECT_EQ(levels, 7u);
    EXPECT_EQ(std::memcmp(full[0], single[0], ImgCalcLevelBytes(format, dims, 0)), 0);
    GrImageFree(full);
    GrImageFree(single);

    // A texture that cannot be read fails, and the file client fetches it again.
    std::string broken = file;
    broken[16] = 0x40;  // coder flags of 64
    EXPECT_FALSE(Expand(broken, true, &ok, &calls).size());
    EXPECT_FALSE(ok);
}
