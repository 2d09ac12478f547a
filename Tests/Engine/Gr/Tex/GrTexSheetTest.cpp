// The public texture sheets: render-target pages handed out by rectangle. The whole sheet in one
// rectangle leaves no room; the fit query answers from the free texels for a quarter of the sheet
// or more and by a trial placement below that; rectangles given back merge again; a rectangle
// outlives its sheet. The packer places every rectangle where the tree walk would, however
// often a size has missed before.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Engine/Gr/GrTexSheet.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Engine/Gr/Tex/TexTestUtil.h"

namespace GrTexSheetTests {

namespace {

using GrTexSheetPublic = TexTest::Fixture;

constexpr Coord2u SIZE{256, 256};

}  // namespace

TEST_F(GrTexSheetPublic, WholeSheetThenNothing) {
    HGrTextureSheet sheet = GrTextureSheetCreate(SIZE);
    Rect2u rect{};
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, SIZE));
    HGrTexture whole = GrTextureSheetGetTexture(sheet, SIZE, &rect);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(rect.x0, 0u);
    EXPECT_EQ(rect.y1, 256u);
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, Coord2u{1, 1}));
    EXPECT_EQ(GrTextureSheetGetTexture(sheet, Coord2u{1, 1}, &rect), nullptr);
    HandleClose(whole);
    EXPECT_FALSE(GrTextureSheetIsFull(sheet));
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, SIZE));
    HandleClose(sheet);
}

// Sixteen 64 x 64 rectangles, then one of each quadrant given back: 16,384 texels are free but
// in no 128 x 128 hole. The fit query says yes for 128 x 128 (a quarter of the sheet: the free
// texels decide) though the allocation fails; for 64 x 64 a trial placement decides. With
// every rectangle given back the whole sheet fits again.
TEST_F(GrTexSheetPublic, FitQueryAndMerging) {
    HGrTextureSheet sheet = GrTextureSheetCreate(SIZE);
    std::vector<HGrTexture> taken;
    std::vector<Rect2u> rects;
    for (u32 i = 0; i < 16; ++i) {
        Rect2u rect{};
        taken.push_back(GrTextureSheetGetTexture(sheet, Coord2u{64, 64}, &rect));
        ASSERT_NE(taken.back(), nullptr) << i;
        rects.push_back(rect);
    }
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    // One rectangle of each 128 x 128 quadrant.
    bool quadrant[4] = {};
    for (size_t i = 0; i < taken.size(); ++i) {
        const u32 q = (rects[i].x0 >= 128 ? 1 : 0) + (rects[i].y0 >= 128 ? 2 : 0);
        if (quadrant[q])
            continue;
        quadrant[q] = true;
        HandleClose(taken[i]);
        taken[i] = nullptr;
    }
    Rect2u rect{};
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, Coord2u{128, 128}));
    EXPECT_EQ(GrTextureSheetGetTexture(sheet, Coord2u{128, 128}, &rect), nullptr);
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, Coord2u{64, 64}));
    EXPECT_FALSE(GrTextureSheetCanFit(sheet, Coord2u{64, 128}));
    for (HGrTexture t : taken)
        if (t)
            HandleClose(t);
    EXPECT_TRUE(GrTextureSheetCanFit(sheet, SIZE));
    HGrTexture whole = GrTextureSheetGetTexture(sheet, SIZE, &rect);
    EXPECT_NE(whole, nullptr);
    HandleClose(whole);
    HandleClose(sheet);
}

// A rectangle closed after its sheet only frees its record.
TEST_F(GrTexSheetPublic, RectangleOutlivesItsSheet) {
    HGrTextureSheet sheet = GrTextureSheetCreate(SIZE);
    Rect2u rect{};
    HGrTexture part = GrTextureSheetGetTexture(sheet, Coord2u{32, 64}, &rect);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(rect.x1 - rect.x0, 32u);
    EXPECT_EQ(rect.y1 - rect.y0, 64u);
    HGrTexture page = GrTextureSheetGetPage(sheet);
    HandleClose(sheet);
    HandleClose(part);
    HandleClose(page);
}

// The placement walk as written out for the packer, with no shortcut: a peer for the packer's
// answers.
struct PeerSheet {
    struct Node {
        Node* parent = nullptr;
        std::unique_ptr<Node> child[2];
        bool used = false;
        u32 x0, y0, x1, y1;
    };
    Node root;
    u64 freeTexels;

    PeerSheet(u32 w, u32 h) : freeTexels((u64)w * h) { root.x0 = 0, root.y0 = 0, root.x1 = w, root.y1 = h; }

    Node* Insert(Node* n, u32 w, u32 h) {
        if (n->child[0]) {
            const u32 first = n->child[0]->y1 - n->child[0]->y0 != h ? 1 : 0;
            if (Node* found = Insert(n->child[first].get(), w, h))
                return found;
            return Insert(n->child[1 - first].get(), w, h);
        }
        const u32 width = n->x1 - n->x0, height = n->y1 - n->y0;
        if (n->used || width < w || height < h)
            return nullptr;
        if (width == w && height == h) {
            n->used = true;
            return n;
        }
        const bool isFirstChild = n->parent && n->parent->child[0].get() == n;
        for (auto& c : n->child) {
            c = std::make_unique<Node>();
            c->parent = n;
        }
        Node& a = *n->child[0];
        Node& b = *n->child[1];
        if (height == h || (isFirstChild && width != w)) {
            a.x0 = n->x0, a.y0 = n->y0, a.x1 = n->x0 + w, a.y1 = n->y1;
            b.x0 = n->x0 + w, b.y0 = n->y0, b.x1 = n->x1, b.y1 = n->y1;
        } else {
            a.x0 = n->x0, a.y0 = n->y0, a.x1 = n->x1, a.y1 = n->y0 + h;
            b.x0 = n->x0, b.y0 = n->y0 + h, b.x1 = n->x1, b.y1 = n->y1;
        }
        return Insert(&a, w, h);
    }
    Node* Alloc(u32 w, u32 h) {
        if ((u64)w * h > freeTexels)
            return nullptr;
        Node* n = Insert(&root, w, h);
        if (n)
            freeTexels -= (u64)w * h;
        return n;
    }
    void Free(Node* n) {
        freeTexels += (u64)(n->x1 - n->x0) * (n->y1 - n->y0);
        n->used = false;
        for (Node* p = n->parent; p; p = p->parent) {
            const auto freeLeaf = [](const Node& c) { return !c.child[0] && !c.used; };
            if (!freeLeaf(*p->child[0]) || !freeLeaf(*p->child[1]))
                return;
            p->child[0].reset();
            p->child[1].reset();
        }
    }
};

// Text pages of a few sizes come and go on a sheet in random order, as the sheet set's full
// sheets are asked again and again: every answer, a miss or a place, is the peer's.
TEST(GrTexSheetPacker, EveryAnswerIsTheWalksAfterMissesAndReturns) {
    const Coord2u sizes[] = {{256, 24}, {256, 64}, {128, 24}, {64, 32}, {32, 24}, {256, 128}, {16, 8}};
    for (u32 seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        CIGrRectangleSheet sheet(256, 256);
        PeerSheet peer(256, 256);
        std::vector<std::pair<CIGrRectangleSheet::Node*, PeerSheet::Node*>> held;
        u32 misses = 0, places = 0;
        for (u32 step = 0; step < 3000; ++step) {
            if (!held.empty() && rng() % 3 == 0) {
                const size_t i = rng() % held.size();
                sheet.Free(held[i].first);
                peer.Free(held[i].second);
                held.erase(held.begin() + (std::ptrdiff_t)i);
                continue;
            }
            const Coord2u d = sizes[rng() % std::size(sizes)];
            CIGrRectangleSheet::Node* got = sheet.Alloc(d.x, d.y);
            PeerSheet::Node* want = peer.Alloc(d.x, d.y);
            ASSERT_EQ(got != nullptr, want != nullptr) << "seed " << seed << " step " << step;
            if (!got) {
                ++misses;
                // Asked again at once, and by the fit query, it misses again.
                EXPECT_EQ(sheet.Alloc(d.x, d.y), nullptr);
                if ((u64)d.x * d.y * 4 < 256u * 256u) {
                    EXPECT_FALSE(sheet.CanFit(d.x, d.y));
                }
                continue;
            }
            ++places;
            ASSERT_EQ(got->x0, want->x0) << "seed " << seed << " step " << step;
            ASSERT_EQ(got->y0, want->y0) << "seed " << seed << " step " << step;
            ASSERT_EQ(got->x1 - got->x0, d.x);
            ASSERT_EQ(got->y1 - got->y0, d.y);
            held.push_back({got, want});
        }
        EXPECT_GT(misses, 100u);
        EXPECT_GT(places, 500u);
        EXPECT_EQ(sheet.m_freeTexels, peer.freeTexels);
        for (auto& h : held)
            sheet.Free(h.first);
        EXPECT_EQ(sheet.m_freeTexels, 256u * 256u);
        EXPECT_EQ(sheet.m_root.child[0], nullptr);
    }
}

}  // namespace GrTexSheetTests
