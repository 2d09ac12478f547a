// The pass materials the program carries: current with their generator, their header chunks as
// the passes need them, and shader chunks the material system's check takes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Services/PostProc/PostProcMaterials.h"
#include "Tools/PostProcGen/PpgMaterials.h"

namespace {

u32 Word(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(PostProcMaterialsTest, TheCarriedBytesAreWhatTheGeneratorWrites) {
    std::vector<PpgMaterial> built;
    std::string error;
    ASSERT_TRUE(PpgBuildMaterials(&built, &error)) << error;
    ASSERT_EQ(built.size(), (size_t)POSTPROC_MATERIALS);
    for (u32 m = 0; m < POSTPROC_MATERIALS; ++m) {
        const PostProcMaterialFile& f = PostProcGetMaterialFile(m);
        SCOPED_TRACE(f.name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), f.bytes), built[m].bytes)
            << "run thv-postproc-gen to write " << PPG_SOURCE_PATH << " again";
    }
}

TEST(PostProcMaterialsTest, HeadersAndShaderChunks) {
    struct Case {
        u32 material;
        u8 head[4];     // texture array range, textures, transform range, sort code
        u32 levels;     // the last two level masks
        u32 versions;   // the technique's pixel and vertex program versions
    };
    const Case cases[] = {
        {POSTPROC_MAT_BLOOM, {0, 2, 0, 1}, 3, 0x01010101},
        {POSTPROC_MAT_BLOOM_GRADE, {0, 2, 0, 1}, 3, 0x01010200},
        {POSTPROC_MAT_BLOOM_SCREEN, {0, 2, 0, 1}, 3, 0x01010101},
        {POSTPROC_MAT_BLOOM_TINT, {0, 2, 0, 1}, 3, 0x01010200},
        {POSTPROC_MAT_DISTORT, {0, 2, 0, 1}, 3, 0x02000200},
        {POSTPROC_MAT_BLUR_H, {0, 1, 0, 1}, 1, 0x01010200},
        {POSTPROC_MAT_BLUR_V, {0, 1, 0, 1}, 1, 0x01010200},
        {POSTPROC_MAT_COPY, {0, 1, 0, 1}, 1, 0x01010101},
        {POSTPROC_MAT_DOWNSAMPLE, {0, 1, 0, 1}, 1, 0x01010200},
        {POSTPROC_MAT_MOTION_BLUR, {0, 1, 0, 8}, 1, 0x01010101},
    };
    for (const Case& c : cases) {
        const PostProcMaterialFile& f = PostProcGetMaterialFile(c.material);
        SCOPED_TRACE(f.name);
        ASSERT_GT(f.bytes, 48u);
        EXPECT_EQ(Word(f.data), (u32)AMAT_MAGIC);
        EXPECT_EQ(Word(f.data + 4), (u32)AMAT_VERSION);
        // The header chunk: 24 bytes, the four bytes, twelve zero bytes, then two level masks.
        EXPECT_EQ(Word(f.data + 8), (u32)AMAT_DATA_CHUNK_MATERIAL);
        EXPECT_EQ(Word(f.data + 12), 24u);
        EXPECT_EQ(std::memcmp(f.data + 16, c.head, 4), 0);
        static const u8 zeros[12] = {};
        EXPECT_EQ(std::memcmp(f.data + 20, zeros, 12), 0);
        EXPECT_EQ(Word(f.data + 32), c.levels);
        EXPECT_EQ(Word(f.data + 36), c.levels);
        // The shader chunk fills the rest of the file and passes the material system's check.
        const u8* chunk = f.data + 40;
        EXPECT_EQ(Word(chunk), (u32)AMAT_DATA_CHUNK_DX9);
        EXPECT_EQ(Word(chunk + 4) + 48, f.bytes);
        EXPECT_TRUE(GrMaterialCheckShaderData(chunk, f.bytes - 40));
        // One technique "high": two programs, one pass.
        EXPECT_EQ(Word(chunk + 16), 2u);
        ASSERT_EQ(Word(chunk + 24), 1u);
        const u8* table = chunk + 28 + (i32)Word(chunk + 28);
        const u8* tech = table + (i32)Word(table);
        EXPECT_EQ(Word(tech), (u32)AMAT_DATA_CHUNK_TECHNIQUE);
        EXPECT_STREQ(reinterpret_cast<const char*>(tech + 8 + (i32)Word(tech + 8)), "high");
        EXPECT_EQ(Word(tech + 16), 1u);
        EXPECT_EQ(Word(tech + 24), c.versions);
    }
}

}  // namespace
