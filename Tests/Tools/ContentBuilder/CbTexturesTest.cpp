#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

u32 Word(const std::string& s, size_t at) {
    u32 v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

}  // namespace

// Every texture decodes as what its name says; the set covers all eight formats with a full
// chain and as a single level, and ATTX terrain at 256 x 256 in DXT3 with its borders left out.
TEST(CbTextures, EveryTextureDecodesAsDescribed) {
    std::set<std::pair<u32, u32>> seen;  // (format, full)
    u32 attx = 0;
    for (const CbTexture& t : CbTextures()) {
        SCOPED_TRACE(t.name);
        u8** bits = nullptr;
        u32 format, levels;
        Coord2u dims;
        ASSERT_TRUE(GrImageReadData((u32)t.data.size(), t.data.data(), &bits, nullptr, &format, &dims, &levels));
        EXPECT_EQ(format, t.format);
        EXPECT_EQ(dims.x, t.dims.x);
        EXPECT_EQ(dims.y, t.dims.y);
        EXPECT_EQ(levels, t.levels);
        GrImageFree(bits);
        EXPECT_EQ(Word(t.data, 0), t.magic);
        if (t.magic == ATEX_MAGIC)
            seen.insert({t.format, t.levels > 1});
        if (t.magic == ATTX_MAGIC) {
            ++attx;
            EXPECT_EQ(t.format, GR_FORMAT_DXT3);
            EXPECT_EQ(Word(t.data, 16) & ATEX_FLAG_TERRAIN, ATEX_FLAG_TERRAIN);
            EXPECT_LE(Word(t.data, 12), 8u + 3136 * 16);
        }
    }
    EXPECT_EQ(seen.size(), 16u);
    EXPECT_GT(attx, 0u);
}

// Files of the content set that begin with "ATEX" or "ATTX" are textures within the set's
// size bound (or the smallest texture), and the single-level ones expand to their full chain.
TEST(CbTextures, TheContentSetCarriesTextures) {
    CbFileSetParams params;
    params.count = 70;
    params.minBytes = 200;
    params.maxBytes = 60000;
    CbFileSet set;
    CbBuildFileSet(params, &set);
    u32 textures = 0, bloated = 0;
    for (const CbFile& f : set.files) {
        const std::string head = f.data.substr(0, 4);
        if (head != "ATEX" && head != "ATTX")
            continue;
        ++textures;
        u32 format, levels;
        Coord2u dims;
        ASSERT_TRUE(GrImageReadData((u32)f.data.size(), f.data.data(), nullptr, nullptr, &format, &dims, &levels));
        EXPECT_TRUE(f.data.size() <= params.maxBytes || f.data.size() == CbTextures()[0].data.size());
        if (head == "ATEX" && levels == 1 && ImgCalcLevelCount(dims) > 1) {
            TArray<u8> out;
            ASSERT_EQ(GrImageBloatAtex((u32)f.data.size(), f.data.data(), &out, nullptr), 1);
            u32 fullLevels;
            ASSERT_TRUE(GrImageReadData(out.Count(), out.Ptr(), nullptr, nullptr, &format, &dims, &fullLevels));
            EXPECT_EQ(fullLevels, ImgCalcLevelCount(dims));
            ++bloated;
        }
    }
    EXPECT_EQ(textures, 20u);  // two of every seven kinds of head
    EXPECT_GT(bloated, 0u);
    for (const CbFile& f : set.older)
        if (f.data.compare(0, 4, "ATEX") == 0) {
            EXPECT_TRUE(GrImageReadData((u32)f.data.size(), f.data.data(), nullptr, nullptr, nullptr, nullptr, nullptr));
        }
}
