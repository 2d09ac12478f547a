// The terrain object: its dimensions, the flat default, chunk records and their box maps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Engine/Map/Terrain/TrnInt.h"

namespace TrnObjectTests {

using namespace ITerrain;

namespace {

// Checks the size calculation, then default terrains whose chunk manager the tests drive directly.
// A chunk record is acquired by coordinate, changed, released and handed out again. Its two box
// maps are quadtrees in one numbering, where the children of box b are 4b + 1 to 4b + 4; splits
// change a map, and the chain of its leaves has to be built before it is read. Chains take their
// blocks from a pool that the manager's chunks share.
TEST(TrnObject, CalcDims) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        TrnRect rect;
        bool ok;
        u32 w, h;
    } cases[] = {
        {"zero width", {100, -500, 100, 1000}, true, 64, 32},
        {"33 cells", {0, 0, 33 * 96, 32 * 96}, true, 64, 32},
        {"32 cells", {0, 0, 32 * 96, 32 * 96}, true, 32, 32},
        {"a little over 32 cells, rounded down", {0, 0, 32 * 96 + 40, 96}, true, 32, 32},
        {"4,096 cells", {0, -4096 * 96, 4096 * 96, 0}, true, 4096, 4096},
        {"4,097 cells", {0, 0, 4097 * 96, 96}, false, 0, 0},
        {"inverted", {10, 0, 0, 96}, false, 0, 0},
        {"not a number", {0, 0, nan, 96}, false, 0, 0},
    };
    // Sides come out in whole chunks of 32 cells: 33 cells become 64, while 32 cells and 40 units
    // count as 32 cells and stay 32. A zero width gives 64, not 0. The limit of 4,096 cells is
    // itself allowed.
    for (const auto& c : cases) {
        TrnCoord dims{};
        TrnRect adj{};
        ASSERT_EQ(TrnCalcDims(c.rect, &dims, &adj), c.ok) << c.what;
        if (!c.ok)
            continue;
        EXPECT_EQ(dims.x, c.w) << c.what;
        EXPECT_EQ(dims.y, c.h) << c.what;
        // The top-left corner stays; the rect grows right and down.
        EXPECT_EQ(adj.x0, c.rect.x0) << c.what;
        EXPECT_EQ(adj.y1, c.rect.y1) << c.what;
        // For the 33-cell case the right edge moves from 3168 to 96 x 64 = 6144.
        EXPECT_EQ(adj.x1, c.rect.x0 + 96.0f * c.w) << c.what;
        EXPECT_EQ(adj.y0, c.rect.y1 - 96.0f * c.h) << c.what;
    }
}

TEST(TrnObject, DefaultTerrainIsFlat) {
    CTerrain* t = TrnCreateDefault({500, 0, 500 + 40 * 96, 70 * 96}, 0x20);
    ASSERT_TRUE(t);
    const TrnCoord dims = TrnGetDims(t);
    ASSERT_EQ(dims.x, 64u);
    ASSERT_EQ(dims.y, 96u);
    TiledGridCursor h, light;
    // Heights and light sit on cell corners, so 64 x 96 cells have 65 x 97 values; hence the + 1
    // in both rects.
    TrnGetHeightCursor(t, {0, 0, dims.x + 1, dims.y + 1}, &h);
    TrnGetIntensityCursor(t, {0, 0, dims.x + 1, dims.y + 1}, &light);
    u32 values = 0;
    // The two cursors have to move in step. The height cursor's return value ends the loop, and
    // the count afterwards shows that it did not stop early.
    do {
        ASSERT_EQ(*reinterpret_cast<float*>(h.value), -100.0f);
        ASSERT_EQ(*light.value, 255);  // 0.7 sin 40 degrees + 0.55, at most 1
        ++values;
        TrnGridCursorNext(&light);
    } while (TrnGridCursorNextFloat(&h));
    EXPECT_EQ(values, 65u * 97u);
    u32 count;
    TrnGetTileTypes(t, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(TrnGetTileType(t, 64, 96), 0u);
    u8 rows[272 * 34];
    ASSERT_TRUE(TrnDecodeChunkShadow(t, {1, 2}, rows));
    EXPECT_EQ(std::vector<u8>(rows, rows + sizeof(rows)), std::vector<u8>(sizeof(rows), 0));
    // The terrain has 2 x 3 chunks, so (1, 2) is the last. Chunk rows run down from the top edge:
    // 6720 - 2 x 3072 = 576.
    const TrnChunkBox box = TrnGetChunkBounds(t, {1, 2});
    EXPECT_EQ(box.zLow, -100.0f);
    EXPECT_EQ(box.zHigh, -100.0f);
    EXPECT_EQ(box.x0, 500.0f + 3072);
    EXPECT_EQ(box.y1, 70.0f * 96 - 2 * 3072);
    EXPECT_EQ(t->texMgr.shadowColour, 0u);
    EXPECT_EQ(t->texMgr.altMaterials, 1u);
    EXPECT_EQ(TrnGetViewRange(t), 8u);
    TrnDestroy(t);
    // Over 4,096 cells a side the default is refused, not asserted.
    EXPECT_EQ(TrnCreateDefault({0, 0, 5000 * 96, 96}, 0), nullptr);
}

TEST(TrnObject, ShadowColourFromBytes) {
    const struct {
        u8 bgr[3];
        u16 expect;
    } cases[] = {
        {{0, 0, 0}, 0},
        // At most 15 %: (38, 0, 0) blue is 38 x 31 + 128 over 255 = 5.
        {{38, 0, 0}, 5},
        // The brightest channel is scaled to 38.25, the others with it: (255, 128, 0) gives
        // blue 38, green 19 (19 x 63 + 128) / 255 = 5, red 0.
        {{255, 128, 0}, 5 << 5 | 5},
        {{0, 0, 255}, 5 << 11},
    };
    CTerrain* t = TrnCreateDefault({0, 0, 3072, 3072}, 0);
    for (const auto& c : cases) {
        TrnTexSetShadowColorRgb(&t->texMgr, t, c.bgr);
        // The 16-bit colour, blue in the low bits, fills both halves of the word: 5 << 5 | 5 =
        // 0xA5 is kept as 0x00A500A5.
        EXPECT_EQ(t->texMgr.shadowColour, (u32)c.expect * 0x10001u) << (int)c.bgr[0] << "," << (int)c.bgr[1];
    }
    // The plain setter keeps a bright colour as it is.
    TrnTexSetShadowColor(&t->texMgr, t, 0xFFFF);
    EXPECT_EQ(t->texMgr.shadowColour, 0xFFFFFFFFu);
    TrnDestroy(t);
}

TEST(TrnChunks, ReleasedRecordComesBackReset) {
    CTerrain* t = TrnCreateDefault({0, 0, 4 * 3072, 4 * 3072}, 0);
    CChunkMgr* mgr = &t->chunkMgr;
    Chunk* a = TrnChunkAcquire(mgr, {1, 2});
    EXPECT_EQ(a->flags, 0xA00u);
    EXPECT_EQ(TrnChunkAcquire(mgr, {1, 2}), a);
    TrnChunkSetCoord(a, {1, 2}, t->rect);
    EXPECT_EQ(a->originX, 3072.0f);
    EXPECT_EQ(a->originY, 4 * 3072.0f - 2 * 3072);
    a->flags |= CHUNK_FLAG_BUILT | CHUNK_FLAG_TEXTURE_QUEUED;
    a->level = 2;
    // The split and the changed drawn pointer give the reset something to undo; a fresh record
    // would pass the checks below anyway.
    TrnChunkBoxSplit(&a->boxNew, 0);
    a->drawn = &a->boxPrev;
    TrnChunkRelease(mgr, {1, 2});
    EXPECT_EQ(TrnChunkLookup(mgr, {1, 2}), nullptr);
    // The record can still be read after its release, because the manager keeps it for the next
    // acquire.
    EXPECT_TRUE(a->FlagTest(CHUNK_FLAG_DESTROYED));
    Chunk* b = TrnChunkAcquire(mgr, {3, 0});
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->flags, 0xA00u);
    EXPECT_EQ(b->level, ~0u);
    EXPECT_EQ(b->texLevel, ~0u);
    EXPECT_EQ(b->drawn, &b->boxNew);
    EXPECT_EQ(b->boxNew.leafCount, 1u);
    EXPECT_EQ(b->boxNew.hash, 0u);
    EXPECT_NE(TrnChunkAcquire(mgr, {1, 2}), b);
    // The rect iterator visits row by row, x fastest.
    CChunkRectIter it(mgr, {1, 0, 4, 2});
    Chunk* chunk;
    TrnCoord at;
    std::vector<std::pair<u32, u32>> seen, held;
    // The rect's far edges are excluded: x runs 1 to 3 and y 0 to 1, so the held chunk (1, 2) is
    // not met. Coordinates without a chunk are still visited, with a null chunk.
    while (it.Next(&chunk, &at)) {
        seen.push_back({at.x, at.y});
        if (chunk)
            held.push_back({at.x, at.y});
    }
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(held, (std::vector<std::pair<u32, u32>>{{3, 0}}));
    TrnDestroy(t);
}

// Builds the chain anew from the map's present splits, so it has to be called again after a split.
std::vector<u16> Chain(CChunkBox* box) {
    TrnChunkBoxBuildChain(box);
    std::vector<u16> values;
    u16 v;
    TrnChainRewind(&box->chain);
    while (TrnChainNext(&box->chain, &v))
        values.push_back(v);
    return values;
}

TEST(TrnChunks, BoxMaps) {
    CTerrain* t = TrnCreateDefault({0, 0, 3072, 3072}, 0);
    Chunk* c = TrnChunkAcquire(&t->chunkMgr, {0, 0});
    CChunkBox* box = &c->boxNew;
    EXPECT_EQ(Chain(box), (std::vector<u16>{0}));
    // An unsplit map: every box is in the root's leaf.
    for (u32 b : {1u, 4u, 20u, 1364u})
        EXPECT_EQ(TrnChunkBoxFindLeaf(*box, b), 0u) << b;
    TrnChunkBoxSplit(box, 0);
    EXPECT_EQ(box->leafCount, 4u);
    EXPECT_EQ(box->hash, 4u);  // (0 xor 4) or (0 << 16)
    EXPECT_EQ(Chain(box), (std::vector<u16>{1, 2, 3, 4}));
    TrnChunkBoxSplit(box, 2);
    EXPECT_EQ(box->leafCount, 7u);
    // A split of box b adds (b xor the new leaf count) | b << 16, here (2 xor 7) | 2 << 16 on top
    // of the first split's 4.
    EXPECT_EQ(box->hash, 4u + ((2u ^ 7u) | 2u << 16));
    EXPECT_EQ(Chain(box), (std::vector<u16>{1, 9, 10, 11, 12, 3, 4}));
    // The search climbs by (b - 1) / 4 to a leaf: 100 goes to 24, 5 and then 1. Box 0 is split and
    // lies in no leaf, and the answer is 0.
    const struct {
        u32 box, leaf;
    } finds[] = {{0, 0}, {10, 10}, {41, 10}, {5, 1}, {3, 3}, {100, 1}, {1364, 4}};
    for (const auto& f : finds)
        EXPECT_EQ(TrnChunkBoxFindLeaf(*box, f.box), f.leaf) << f.box;
    // Past 20 leaves: three blocks of the pool.
    TrnChunkBoxClear(box);
    // Parents come before children, as 5 and 6 exist only once 1 is split. Seven splits add three
    // leaves each: 1 + 7 x 3 = 22.
    for (u32 n : {0u, 1u, 2u, 3u, 4u, 5u, 6u})
        TrnChunkBoxSplit(box, n);
    EXPECT_EQ(box->leafCount, 22u);
    EXPECT_EQ(Chain(box), (std::vector<u16>{21, 22, 23, 24, 25, 26, 27, 28, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                             18, 19, 20}));
    // Copy: bits, count and hash copied, the chain moved.
    CChunkBox* prev = &c->boxPrev;
    TrnChunkBoxCopy(prev, box);
    EXPECT_EQ(prev->leafCount, 22u);
    EXPECT_EQ(prev->hash, box->hash);
    EXPECT_EQ(box->chain.count, 0u);
    std::vector<u16> moved;
    u16 v;
    // No rewind is needed, although Chain had read box's chain to its end: the copy leaves the
    // moved chain at its first value.
    while (TrnChainNext(&prev->chain, &v))
        moved.push_back(v);
    EXPECT_EQ(moved.size(), 22u);
    EXPECT_EQ(moved[8], 7u);
    TrnChunkBoxMoveChain(box, prev);
    EXPECT_EQ(box->chain.count, 22u);
    EXPECT_EQ(prev->chain.count, 0u);
    // Full resolution: every cell a leaf, in order.
    TrnChunkBoxSetFull(box);
    EXPECT_EQ(box->leafCount, 1024u);
    EXPECT_EQ(box->hash, 0xFFFFFFFFu);
    const std::vector<u16> full = Chain(box);
    ASSERT_EQ(full.size(), 1024u);
    // The levels above the cells hold 1 + 4 + 16 + 64 + 256 = 341 boxes, so the cells are 341 to
    // 1364.
    for (u32 i = 0; i < 1024; ++i)
        ASSERT_EQ(full[i], 341 + i);
    TrnDestroy(t);
}

TEST(TrnChunks, PoolStopsGrowingAfterTheFirstRound) {
    CTerrain* t = TrnCreateDefault({0, 0, 4 * 3072, 4 * 3072}, 0);
    CChunkMgr* mgr = &t->chunkMgr;
    u32 afterFirst = 0;
    for (u32 round = 0; round < 1000; ++round) {
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x) {
                // The shift by round changes which coordinate is acquired first, yet all four
                // columns are still taken.
                Chunk* c = TrnChunkAcquire(mgr, {(x + round) % 4, y});
                TrnChunkBoxSetFull(&c->boxNew);
                TrnChunkBoxBuildChain(&c->boxNew);
                TrnChunkBoxSplit(&c->boxPrev, 0);
                // The second split moves among the root's children, so the shape varies while the
                // leaf count stays 7.
                TrnChunkBoxSplit(&c->boxPrev, 1 + round % 4);
                TrnChunkBoxBuildChain(&c->boxPrev);
            }
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x)
                TrnChunkRelease(mgr, {x, y});
        if (round == 0)
            afterFirst = mgr->m_chunkBuffer.Count();
        ASSERT_EQ(mgr->m_chunkBuffer.Count(), afterFirst) << round;
    }
    EXPECT_EQ(afterFirst, 1u + 16 * (64 + 1));  // 1,024 leaves and 7 leaves a chunk
    TrnDestroy(t);
}

TEST(TrnChunksDeathTest, CallerErrorsAreAssertions) {
    // The block runs in a child process, so the stack entry it takes is not held here afterwards.
    EXPECT_DEATH(
        {
            ITerrain::TrnStackAcquire(1);
            ITerrain::TrnStackAcquire(1);
        },
        "");
    void* block = ITerrain::TrnStackAcquire(2);
    EXPECT_EQ(ITerrain::TrnStackGet(2), block);
    ITerrain::TrnStackRelease(2);
    CTerrain* t = TrnCreateDefault({0, 0, 3072, 3072}, 0);
    Chunk* c = TrnChunkAcquire(&t->chunkMgr, {0, 0});
    EXPECT_DEATH(TrnChunkBoxSplit(&c->boxNew, 5), "");  // its parent, box 1, is not split
    // The terrain is a single chunk of 3,072 units, so (1, 0) lies outside it.
    EXPECT_DEATH(TrnChunkAcquire(&t->chunkMgr, {1, 0}), "");
    TrnDestroy(t);
}

}  // namespace

}  // namespace TrnObjectTests
