// Text models and texture sheets: pages sized and placed as the text's bands ask, quads and
// texture coordinates into the shared sheets, and the sheets' rectangle packer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/Fnt/GrFontInt.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexSheet.h"
#include "Engine/Gr/GrTexture.h"

namespace GrFontModelTests {

namespace {

// ---- The packer ----------------------------------------------------------------------------

TEST(GrTexSheet, PackerCases) {
    {
        CIGrRectangleSheet s(256, 256);
        CIGrRectangleSheet::Node* whole = s.Alloc(256, 256);
        ASSERT_EQ(whole, &s.m_root);  // no split
        EXPECT_EQ(s.Alloc(1, 1), nullptr);
        s.Free(whole);
        EXPECT_EQ(s.m_freeTexels, 65536u);
    }
    {
        CIGrRectangleSheet s(128, 128);
        CIGrRectangleSheet::Node* a = s.Alloc(64, 32);
        CIGrRectangleSheet::Node* b = s.Alloc(64, 32);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(std::vector<u32>({a->x0, a->y0, b->x0, b->y0}), std::vector<u32>({0, 0, 64, 0}));  // beside
        s.Free(a);
        s.Free(b);
        EXPECT_EQ(s.m_freeTexels, 128u * 128u);
        EXPECT_EQ(s.m_root.child[0], nullptr);
    }
    {
        // 128 x 128 of a 256 sheet: a quarter of the area decides by the free count alone.
        CIGrRectangleSheet s(256, 256);
        CIGrRectangleSheet::Node* strip = s.Alloc(256, 100);
        CIGrRectangleSheet::Node* strip2 = s.Alloc(256, 60);
        ASSERT_TRUE(strip && strip2);
        EXPECT_EQ(s.m_freeTexels, 256u * 96u);
        EXPECT_TRUE(s.CanFit(128, 128));  // 24,576 free: answered without a placement
        EXPECT_EQ(s.Alloc(128, 128), nullptr);  // though no such hole is left
        EXPECT_TRUE(s.CanFit(64, 64));
        EXPECT_TRUE(s.CanFit(256, 96));
        CIGrRectangleSheet::Node* rest = s.Alloc(256, 96);
        ASSERT_TRUE(rest);
        EXPECT_FALSE(s.CanFit(64, 64));
        // A trial leaves the tree as it was.
        s.Free(rest);
        EXPECT_TRUE(s.CanFit(64, 64));
        EXPECT_EQ(s.m_freeTexels, 256u * 96u);
        s.Free(strip);
        s.Free(strip2);
        EXPECT_EQ(s.m_root.child[0], nullptr);
    }
}

TEST(GrTexSheet, RandomRunsNeverOverlapAndEndEmpty) {
    std::mt19937 rng(204);
    for (int run = 0; run < 40; ++run) {
        CIGrRectangleSheet s(256, 256);
        std::vector<CIGrRectangleSheet::Node*> live;
        for (int step = 0; step < 400; ++step) {
            if (!live.empty() && rng() % 3 == 0) {
                const size_t k = rng() % live.size();
                s.Free(live[k]);
                live.erase(live.begin() + (long)k);
                continue;
            }
            const u32 w = 1u << (rng() % 7), h = 4 + rng() % 60;
            const bool could = s.CanFit(w, h);
            CIGrRectangleSheet::Node* n = s.Alloc(w, h);
            if (n) {
                EXPECT_TRUE(could);
                ASSERT_EQ(n->x1 - n->x0, w);
                ASSERT_EQ(n->y1 - n->y0, h);
                for (const auto* o : live)
                    ASSERT_TRUE(n->x1 <= o->x0 || o->x1 <= n->x0 || n->y1 <= o->y0 || o->y1 <= n->y0);
                live.push_back(n);
            }
            u32 used = 0;
            for (const auto* o : live)
                used += (o->x1 - o->x0) * (o->y1 - o->y0);
            ASSERT_EQ(s.m_freeTexels, 65536u - used);
        }
        std::shuffle(live.begin(), live.end(), rng);
        for (auto* n : live)
            s.Free(n);
        EXPECT_EQ(s.m_freeTexels, 65536u);
        EXPECT_EQ(s.m_root.child[0], nullptr);
        EXPECT_EQ(s.m_root.child[1], nullptr);
    }
}

// ---- Text models ---------------------------------------------------------------------------

class GrFontModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        GrMaterialSlots material{};
        material.textureIsIdle = [](CHandleObject* t) { return IGrTextureIsIdle(IGrTextureFromObject(t)); };
        material.textureGetCopyCount = IGrTextureGetCopyCount;
        material.textureGetType = [](CHandleObject* t) { return IGrTextureGetType(IGrTextureFromObject(t)); };
        material.textureGetDataId = [](CHandleObject* t) { return IGrTextureGetId(IGrTextureFromObject(t)); };
        material.stageCompilePass = GrStageCompilePass;
        GrMaterialSetSlots(&material);
        m_font = GrFontCreateDefault();
    }
    void TearDown() override {
        HandleClose(m_font);
        EXPECT_EQ(GrFontSheetCount(), 0u);  // the last font takes the sheets with it
        GrMaterialSetSlots(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    HGrModel Build(const std::u16string& text, const float pos[3], const float clip[4], u32 flags = 0) {
        const u32 white = 0xFFFFFFFF;
        return GrFontBuildModel(m_font, text.c_str(), (u32)text.size(), 21.0f, pos, clip, &white, flags);
    }
    struct Vertex {
        float x, y, z, u, v;
    };
    static std::vector<Vertex> Vertices(HGrModel model, u32 submodel) {
        const CGrModel* m = GrModelFromHandle(model);
        const GrGeosetData& d = m->m_submodel.at(submodel).geoset->Data();
        std::vector<Vertex> out(d.vertices.Count() / sizeof(Vertex));
        std::memcpy(out.data(), d.vertices.Ptr(), out.size() * sizeof(Vertex));
        return out;
    }
    static u32 FreeTexels(u32 sheet) { return IGrTextureSheetPacker(GrFontSheetAt(sheet))->m_freeTexels; }

    PropContext* m_context = nullptr;
    HGrFont m_font = nullptr;
};

const float NO_CLIP[4] = {-1e6f, -1e6f, 1e6f, 1e6f};

TEST_F(GrFontModelTest, OneBandTextTakesTheRowsItUses) {
    const float pos[3] = {10, 20, 0.5f};
    HGrModel model = Build(u"AV", pos, NO_CLIP);
    ASSERT_TRUE(model);
    const CGrModel* m = GrModelFromHandle(model);
    ASSERT_EQ(m->m_submodel.size(), 1u);
    EXPECT_EQ(m->m_sortGroup, 6u);
    ASSERT_NE(m->m_submodel[0].material, nullptr);
    // "AV" is 22 wide: band columns -1 .. 22, 24 of them; a page 32 x 32; a sheet rectangle of
    // 32 x 24 (the 21 rows used, rounded up).
    ASSERT_EQ(GrFontSheetCount(), 1u);
    EXPECT_EQ(FreeTexels(0), 65536u - 32u * 24u);
    const std::vector<Vertex> v = Vertices(model, 0);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[1].x, 10.0f + 23.0f);
    EXPECT_EQ(v[2].y, 20.0f);
    EXPECT_EQ(v[0].y, 20.0f + 21.0f);
    EXPECT_EQ(v[3].z, 0.5f);
    // The sheet's origin from the left edge: u = (rx + 0.5) / 256; the right edge (rx + 24 - 0.5).
    const float rx = v[0].u * 256 - 0.5f;
    EXPECT_EQ(rx, std::floor(rx));
    EXPECT_FLOAT_EQ(v[1].u, (rx + 24 - 0.5f) / 256);
    const float ry = v[0].v * 256 - 0.5f;
    EXPECT_FLOAT_EQ(v[2].v, (ry + 21 + 0.5f) / 256);
    const GrGeosetData& d = m->m_submodel[0].geoset->Data();
    ASSERT_EQ(d.indices.Count(), 6u);
    EXPECT_EQ(std::vector<u16>(d.indices.begin(), d.indices.end()), (std::vector<u16>{0, 1, 2, 2, 1, 3}));
    // A second text shares the sheet.
    HGrModel other = Build(u"Hello", pos, NO_CLIP);
    EXPECT_EQ(GrFontSheetCount(), 1u);
    EXPECT_LT(FreeTexels(0), 65536u - 32u * 24u);
    HandleClose(other);
    HandleClose(model);
    EXPECT_EQ(FreeTexels(0), 65536u);  // closing the models gives the rectangles back
}

TEST_F(GrFontModelTest, LongTextAndClippedText) {
    // 100 spaces: 600 font pixels; 602 columns make 3 bands, the last 92 wide; one page of
    // 256 x 128 (3 x 32 rows rounded up).
    const float pos[3] = {0, 0, 0};
    HGrModel model = Build(std::u16string(100, u' '), pos, NO_CLIP);
    ASSERT_TRUE(model);
    EXPECT_EQ(FreeTexels(0), 65536u - 256u * 128u);
    const std::vector<Vertex> v = Vertices(model, 0);
    ASSERT_EQ(v.size(), 12u);
    const float rx = v[0].u * 256 - 0.5f;
    EXPECT_FLOAT_EQ(v[9].u, (rx + 92 - 0.5f) / 256);  // the third band's right edge
    EXPECT_FLOAT_EQ(v[0].x + 255 + 255 + 91, v[11].x);  // quads meet where bands share a column
    const float ry = v[0].v * 256 - 0.5f;
    EXPECT_FLOAT_EQ(v[4].v, (ry + 32 + 0.5f) / 256);  // the second band 32 rows down its page
    HandleClose(model);
    // Entirely outside its clip: one quad of zero height.
    const float away[4] = {1000, 1000, 2000, 2000};
    model = Build(u"AV", pos, away);
    ASSERT_TRUE(model);
    const std::vector<Vertex> z = Vertices(model, 0);
    ASSERT_EQ(z.size(), 4u);
    for (const Vertex& q : z)
        EXPECT_EQ(q.y, z[0].y);
    HandleClose(model);
}

}  // namespace

}  // namespace GrFontModelTests
