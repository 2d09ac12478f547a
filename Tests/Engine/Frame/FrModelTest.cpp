/*
 * Builds frame models and image lists through the engine and compares their geometry, texture
 * coordinates, page positions and layer counts with hand-worked values. The model tests read
 * submodel 0's geoset back as plain vertices and indices before they close the handle. They share
 * one art cache, so the fixture flushes it after each test. The image list tests create lists of
 * their own and look at placement, reuse of freed indices and the calls that must stop with an
 * assertion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrModelTests {

using namespace FrameTest;

namespace {

// Raw geoset bytes are copied over this struct, so its five packed floats must match, in order and
// size, the vertex format the tests expect as fvf 0x101.
struct Vertex {
    float x, y, z, u, t;
};

// Returns a reference into the model's own geoset, so use it before the handle is closed;
// VerticesOf and IndicesOf copy what they need. The cast is unchecked and assumes that submodel 0
// is a CGrGeoset.
const GrGeosetData& GeosetOf(HGrModel model) {
    return static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(GrModelFromHandle(model), 0))->Data();
}

std::vector<Vertex> VerticesOf(HGrModel model) {
    const GrGeosetData& d = GeosetOf(model);
    std::vector<Vertex> v(d.vertexCount);
    std::memcpy(v.data(), &d.vertices[0], v.size() * sizeof(Vertex));
    return v;
}

std::vector<u16> IndicesOf(HGrModel model) {
    const GrGeosetData& d = GeosetOf(model);
    return std::vector<u16>(&d.indices[0], &d.indices[0] + d.indices.Count());
}

class FrameModels : public ::testing::Test {
protected:
    // Without the flush, art left by an earlier test would upset the exact counts in
    // ArtNamesDifferingInCaseShareOneTexture.
    void TearDown() override { FrameFlushArtCache(); }
};

TEST_F(FrameModels, EveryModelIsAFrameModel) {
    HGrModel models[] = {
        FrameBuildArtQuad({0, 0, 64, 64}, u"ui/panel.tga", {256, 64}, {0, 0}, {64, 64}, 7, 0),
        FrameBuildOutline({0, 0, 10, 10}, 0xFFFFFFFF, 0xFFFFFFFF),
    };
    for (HGrModel m : models) {
        CGrModel* model = GrModelFromHandle(m);
        EXPECT_EQ(model->m_tag, HandleKey("frme"));
        EXPECT_EQ(model->m_sortGroup, 6u);
        EXPECT_EQ(GeosetOf(m).fvf, 0x101u);
        HandleClose(m);
    }
}

TEST_F(FrameModels, ArtQuadSpansHalfATexelInside) {
    HGrModel m = FrameBuildArtQuad({0, 0, 64, 64}, u"ui/panel.tga", {256, 64}, {0, 0}, {64, 64}, 7, 0);
    const std::vector<Vertex> v = VerticesOf(m);
    ASSERT_EQ(v.size(), 4u);
    // Vertex 0 is the bottom left corner (x0, y0) and takes the art's last row (t1).
    EXPECT_FLOAT_EQ(v[0].u, 0.5f / 256);
    // The texture is 256 wide and the art 64, so the right edge lies at (64 - 0.5) / 256 and not
    // near 1.
    EXPECT_FLOAT_EQ(v[1].u, 63.5f / 256);
    EXPECT_FLOAT_EQ(v[0].t, 63.5f / 64);
    EXPECT_FLOAT_EQ(v[2].t, 0.5f / 64);
    EXPECT_EQ(v[2].y, 64);
    EXPECT_EQ(IndicesOf(m), (std::vector<u16>{0, 2, 1, 1, 2, 3}));
    HandleClose(m);
}

TEST_F(FrameModels, SlicedPanelCollapsesItsMiddleWhenNarrow) {
    struct Case {
        FrameRect rect;
        // borders[0] and borders[2] are the side borders: in the last case 8 and 24 share 12 units
        // as 3 and 9.
        float borders[4];
        float xs[4];
        float us[4];
    };
    // Half a texel of the 64-texel art, 0.0078125. The wide case spreads 16/64 = 0.25 between the
    // two insets, giving about 0.2539; the collapsed cases use the plain ratio, such as 5/64.
    const float c = 0.5f / 64;
    const Case cases[] = {
        // Ten units wide with 16-unit side borders: the middle column collapses at 5.
        {{0, 0, 10, 40}, {16, 8, 16, 8}, {0, 5, 5, 10}, {c, 5.0f / 64, 1 - 5.0f / 64, 1 - c}},
        // Wide enough: n units of border show n texels of the art's edge.
        {{0, 0, 100, 40}, {16, 8, 16, 8}, {0, 16, 84, 100}, {c, c + (1 - 2 * c) * 0.25f, c + (1 - 2 * c) * 0.75f, 1 - c}},
        // Unequal borders split in their ratio.
        {{0, 0, 12, 40}, {8, 8, 24, 8}, {0, 3, 3, 12}, {c, 3.0f / 64, 1 - 9.0f / 64, 1 - c}},
    };
    for (const Case& k : cases) {
        HGrModel m = FrameBuildSliced(k.rect, k.borders, u"ui/frame.tga", {64, 64}, 7, 0);
        const std::vector<Vertex> v = VerticesOf(m);
        ASSERT_EQ(v.size(), 16u);
        // A 4 x 4 grid of vertices has nine cells of two triangles each: 9 * 6 = 54.
        EXPECT_EQ(IndicesOf(m).size(), 54u);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, k.xs[i]) << k.rect.x1 << " column " << i;
            EXPECT_FLOAT_EQ(v[i].u, k.us[i]) << k.rect.x1 << " column " << i;
        }
        // The bottom row shows the art's last rows, the top row its first.
        EXPECT_FLOAT_EQ(v[0].t, 1 - c);
        EXPECT_FLOAT_EQ(v[12].t, c);
        HandleClose(m);
    }
}

TEST_F(FrameModels, OutlineIsFourLinesWithARepeatingDash) {
    HGrModel m = FrameBuildOutline({10, 20, 74, 36}, 0xFF00FF00, 0xFCFCFCFC);
    const std::vector<Vertex> v = VerticesOf(m);
    ASSERT_EQ(v.size(), 8u);
    // Each edge has two vertices of its own and is a triangle whose last index repeats, so it has
    // no area.
    EXPECT_EQ(IndicesOf(m), (std::vector<u16>{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}));
    // u runs at 1/32 per unit from the x0 or y0 end of each edge.
    const float want[8] = {0, 2, 0, 2, 0, 0.5f, 0, 0.5f};
    // The horizontal edges are 74 - 10 = 64 long and end at u = 2; the vertical ones are 36 - 20 =
    // 16 long and end at 0.5.
    for (u32 i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(v[i].u, want[i]) << i;
    HandleClose(m);
}

TEST_F(FrameModels, ArtNamesDifferingInCaseShareOneTexture) {
    HGrMaterial a = FrameArtGetMaterial(u"UI/Button.tga", 7, 0);
    HGrMaterial b = FrameArtGetMaterial(u"ui/BUTTON.TGA", 7, 0);
    EXPECT_EQ(FrameArtCacheCount(), 1u);
    HGrMaterial c = FrameArtGetMaterial(u"ui/other.tga", 7, 0);
    EXPECT_EQ(FrameArtCacheCount(), 2u);
    for (HGrMaterial h : {a, b, c})
        HandleClose(h);
    FrameFlushArtCache();
    EXPECT_EQ(FrameArtCacheCount(), 0u);
}

// ---- Image lists ----------------------------------------------------------------------------

TEST(FrameImageLists, ImagesArePlacedInRowsOfPages) {
    HFrameImageList blank = FrameImageListCreateBlank(GR_FORMAT_ARGB8888, 7, 0, {56, 56});
    HFrameImageList art = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {32, 32}, {256, 64}, u"ui/icons.tga", 20);
    EXPECT_EQ(FrameImageListGetPageDims(blank).x, 64u);
    EXPECT_EQ(FrameImageListGetPageDims(blank).y, 64u);
    struct Case {
        HFrameImageList list;
        u32 index, page, x, y;
    };
    // Index 9 is 8 + 1, so row 1 and column 1, at (32, 32). Index 16 is the first past a full page
    // and starts page 1.
    const Case cases[] = {
        {blank, 3, 3, 0, 0},    // one 56 x 56 image per 64 x 64 page
        {art, 9, 0, 32, 32},    // eight columns, two rows: sixteen a page
        {art, 15, 0, 224, 32},
        {art, 16, 1, 0, 0},
    };
    for (const Case& c : cases) {
        u32 page;
        Coord2u pos;
        FrameImageListPlace(c.list, c.index, &page, &pos);
        EXPECT_EQ(page, c.page) << c.index;
        EXPECT_EQ(pos.x, c.x) << c.index;
        EXPECT_EQ(pos.y, c.y) << c.index;
    }
    FrameVec2 dims, pos;
    // The results are fractions of the page, inset by half a texel at each side: 32 + 0.5 for the
    // start, 32 - 1 = 31 for the size.
    HGrMaterial m = FrameImageListGetImage(art, 9, &dims, &pos);
    EXPECT_FLOAT_EQ(pos.x, 32.5f / 256);
    EXPECT_FLOAT_EQ(pos.y, 32.5f / 64);
    EXPECT_FLOAT_EQ(dims.x, 31.0f / 256);
    EXPECT_FLOAT_EQ(dims.y, 31.0f / 64);
    HandleClose(m);
    HandleClose(blank);
    HandleClose(art);
}

TEST(FrameImageLists, FreedIndicesComeBackLastInFirstOut) {
    // The final 16 marks indices 0 to 15 as already in use, which is why they can be freed at once
    // and why 16 is the next new index.
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {32, 32}, {256, 64}, u"ui/icons.tga", 16);
    FrameImageListFreeImage(list, 5);
    FrameImageListFreeImage(list, 7);
    EXPECT_EQ(FrameImageListAllocImage(list), 7u);
    EXPECT_EQ(FrameImageListAllocImage(list), 5u);
    EXPECT_EQ(FrameImageListAllocImage(list), 16u);
    HandleClose(list);
}

TEST(FrameImageLists, RefusedCallsAssert) {
    ExpectFatal(
        [] {
            HFrameImageList list = FrameImageListCreateBlank(GR_FORMAT_ARGB8888, 7, 0, {32, 32});
            FrameImageListAllocImage(list);
            FrameImageListFreeImage(list, 0);
            FrameImageListFreeImage(list, 0);
        },
        "index != *ptr");
    // A side past the page cap would leave a page without a column.
    ExpectFatal([] { FrameImageListCreateBlank(GR_FORMAT_ARGB8888, 7, 0, {600, 32}); }, "imgDims <= 512");
    // The list starts with one layer, so the first FrameImageListAddLayer fills the last place and
    // the second one is refused.
    ExpectFatal(
        [] {
            HFrameImageList list = FrameImageListCreateBlank(GR_FORMAT_ARGB8888, 7, 0, {32, 32});
            FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 7, 0);
            FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 7, 0);
        },
        "layer < LAYERS");
}

TEST(FrameImageLists, WritingTheSecondLayerMakesATwoLayerMaterial) {
    HFrameImageList list = FrameImageListCreateBlank(GR_FORMAT_ARGB8888, 7, 0, {32, 32});
    FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 7, 0);
    const u32 index = FrameImageListAllocImage(list);
    std::vector<u32> texels(32 * 32, 0xFF336699);
    const u8* bits = reinterpret_cast<const u8*>(texels.data());
    HGrTexture source = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {32, 32}, 1, 0);
    auto layers = [&] {
        FrameVec2 dims, pos;
        HGrMaterial m = FrameImageListGetImage(list, index, &dims, &pos);
        GrMaterialInfo info;
        GrMaterialGetInfo(GrMaterialFromHandle(m), &info);
        u32 count = 0;
        const u32* ids = nullptr;
        GrMaterialGetCollage(info.collageId, &count, &ids);
        HandleClose(m);
        return count;
    };
    FrameImageListSetImage(list, index, source, {0, 0}, 0, 0);
    // The second layer has been added by now, but it does not count until something is written to
    // it.
    EXPECT_EQ(layers(), 1u);
    FrameImageListSetImage(list, index, source, {0, 0}, 0, 2);  // layer 1
    EXPECT_EQ(layers(), 2u);
    HandleClose(source);
    HandleClose(list);
}

}  // namespace

}  // namespace FrModelTests
