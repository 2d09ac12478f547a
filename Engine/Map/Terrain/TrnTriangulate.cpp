// Triangulation of the selected boxes without cracks. Each leaf box starts as its two halves;
// where the box across an edge is finer, the edge is refined to its vertices. A triangle split
// takes the triangle across its hypotenuse with it, down to the coarser levels as needed; a
// split whose hypotenuse lies on the leaf box's border leaves a vertex there that the other
// side must have as well: a box of the same chunk is refined at once, a neighbouring chunk is
// sent the box in a list of splits. Leaf boxes keep their trees in the box map's triangle bits.
#include "Base/Rtl/Mem.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

constexpr u32 POOL_BLOCK_NODES = 32;
// The edge work of one leaf box: four edges down to boxes of size 2.
constexpr u32 EDGE_WORK = 4 * (1 + 2 + 4 + 8 + 16);

struct NodeBlock {
    NodeBlock* next;
    SplitNode nodes[POOL_BLOCK_NODES];
};

// A box of this chunk whose corner facing `direction` must become a vertex.
struct Refinement {
    u32 box, direction;
};

struct Lod {
    NodeBlock* blocks = nullptr;
    u32 blockCount = 0;
    SplitNode* free = nullptr;
    u32 owners = 0;
    bool tempsOwned = false;
    SplitList temps[DIRECTIONS] = {};  // a chunk's lists as sent before its triangulation
    TArray<Refinement> refine{64};
};

Lod s_lod;

void PoolFree() {
    while (NodeBlock* block = s_lod.blocks) {
        s_lod.blocks = block->next;
        MemFree(block);
    }
    s_lod.blockCount = 0;
    s_lod.free = nullptr;
}

SplitNode* NodeAlloc() {
    if (!s_lod.free) {
        NodeBlock* block = (NodeBlock*)MEMALLOC(sizeof(NodeBlock), 0);
        block->next = s_lod.blocks;
        s_lod.blocks = block;
        ++s_lod.blockCount;
        for (SplitNode& node : block->nodes) {
            node.next = s_lod.free;
            s_lod.free = &node;
        }
    }
    SplitNode* node = s_lod.free;
    s_lod.free = node->next;
    return node;
}

void ListClear(SplitList* list) {
    while (SplitNode* node = list->head) {
        list->head = node->next;
        node->next = s_lod.free;
        s_lod.free = node;
    }
    list->count = 0;
}

bool ListHas(const SplitList& list, u32 box) {
    for (const SplitNode* node = list.head; node; node = node->next)
        if (node->box == box)
            return true;
    return false;
}

// ---- Triangle trees --------------------------------------------------------------------------------

// The tree of one leaf box in the chunk's new box map.
struct Leaf {
    u8* bits;
    u32 offset;     // of node 0 in the bits
    u32 box, size;  // cells a side
    u32 x, y;       // grid point of the top-left corner
    u32 splittable;
};

Leaf LeafOf(CChunkBox* map, u32 box) {
    const LodTables& lod = TrnLodTables();
    const u32 size = lod.boxSize[box];
    return {map->m_boxMap + BOX_MAP_BYTES, lod.boxBitOffset[box], box, size, lod.boxX[box], lod.boxY[box],
            TrnTriSplittable(size)};
}

bool Exists(const Leaf& leaf, u32 node) {
    const u32 bit = leaf.offset + node;
    return leaf.bits[bit >> 3] >> (bit & 7) & 1;
}

// Both children's bits lie in one byte: node offsets are even.
bool IsTriSplit(const Leaf& leaf, u32 node) {
    if (node >= leaf.splittable)
        return false;
    const u32 bit = leaf.offset + 2 * node + 2;
    return (leaf.bits[bit >> 3] >> (bit & 7) & 3) == 3;
}

void SetChildren(const Leaf& leaf, u32 node) {
    const u32 bit = leaf.offset + 2 * node + 2;
    leaf.bits[bit >> 3] |= (u8)(3 << (bit & 7));
}

u32 Parent(u32 node) {
    return (node - 2) / 2;
}

// What the triangulation of one chunk works on.
struct Work {
    Chunk* chunk;
    TrnCoord gridDims;
    TArray<SendEntry>* sends;
};

// The vertex at the midpoint of the node's hypotenuse lies on the leaf's border: the box across
// of half the hypotenuse's length with that corner must carry it too.
void RecordEdgeSplit(const Work& w, const Leaf& leaf, u32 node, u32 side) {
    const TriNode& tri = TrnLodTables().tri[node];
    const i32 scale = (i32)leaf.size;
    const i32 ax = (i32)leaf.x + tri.base1[0] * scale / 32, ay = (i32)leaf.y + tri.base1[1] * scale / 32;
    const i32 bx = (i32)leaf.x + tri.base2[0] * scale / 32, by = (i32)leaf.y + tri.base2[1] * scale / 32;
    const i32 mx = (ax + bx) / 2, my = (ay + by) / 2;
    const i32 half = (ax != bx ? (ax > bx ? ax - bx : bx - ax) : (ay > by ? ay - by : by - ay)) / 2;
    i32 ex = mx - half, ey = my - half;
    if (side == DIR_RIGHT)
        ex = mx;
    else if (side == DIR_BOTTOM)
        ey = my;
    const u32 facing = side ^ 1;
    constexpr i32 FRAME = (i32)TRN_CHUNK_CELLS;
    if (ex >= 0 && ex < FRAME && ey >= 0 && ey < FRAME) {
        const u32 box = TrnBoxAt((u32)ex, (u32)ey, (u32)half);
        if (TrnChunkBoxFindLeaf(w.chunk->boxNew, box) != box)
            s_lod.refine.Add({box, facing});
        return;
    }
    Chunk* chunk = w.chunk;
    static const i32 step[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    const i64 nx = (i64)chunk->coord.x + step[side][0], ny = (i64)chunk->coord.y + step[side][1];
    if (nx < 0 || ny < 0 || nx >= w.gridDims.x || ny >= w.gridDims.y)
        return;
    const u32 box = TrnBoxAt((u32)((ex + FRAME) % FRAME), (u32)((ey + FRAME) % FRAME), (u32)half);
    SplitList& list = chunk->splits[side];
    if (ListHas(list, box))
        return;
    SplitNode* split = NodeAlloc();
    split->box = box;
    split->next = list.head;
    list.head = split;
    ++list.count;
    Chunk* n = chunk->neighbours[side];
    if (n && n->FlagTest(CHUNK_FLAG_BUILT)) {
        n->incomingMask |= (u8)(1 << facing);
        if (!(chunk->m_splitsToBeSent >> side & 1)) {
            chunk->m_splitsToBeSent |= (u8)(1 << side);
            w.sends->Add({chunk->coord.x, chunk->coord.y, side});
        }
    }
}

// Splits the node, first making it (its ancestors split) and splitting the node across its
// hypotenuse with it. A split on the border is recorded for the other side unless the other
// side asked for it.
void TriSplit(const Work& w, const Leaf& leaf, u32 node, bool requested) {
    ASSERT(node < leaf.splittable);
    if (IsTriSplit(leaf, node))
        return;
    if (!Exists(leaf, node))
        TriSplit(w, leaf, Parent(node), false);
    const LodTables& lod = TrnLodTables();
    const u32 side = lod.triHypSide[node];
    if (side == TRI_HYP_INSIDE) {
        const u32 mate = lod.triMate[node];
        if (!Exists(leaf, mate))
            TriSplit(w, leaf, Parent(mate), false);
        SetChildren(leaf, node);
        SetChildren(leaf, mate);
        return;
    }
    SetChildren(leaf, node);
    if (!requested)
        RecordEdgeSplit(w, leaf, node, side);
}

// Starts a leaf box's tree over and refines its edges to the vertices of the finer boxes across.
void RefineBoxEdges(const Work& w, u32 box) {
    const LodTables& lod = TrnLodTables();
    const Leaf leaf = LeafOf(&w.chunk->boxNew, box);
    // A box of size s owns 4 s^2 bits from a multiple of 4 s^2: whole bytes but for a cell's.
    if (leaf.size == 1)
        leaf.bits[leaf.offset >> 3] &= (u8) ~(3 << (leaf.offset & 7));
    else
        MemZero(leaf.bits + (leaf.offset >> 3), leaf.size * leaf.size / 2);
    leaf.bits[leaf.offset >> 3] |= (u8)(3 << (leaf.offset & 7));
    if (leaf.size == 1)
        return;
    // Work entries: node t, whose leg covers the edge of box g in direction d of the leaf.
    struct Entry {
        u16 node, box;
        u32 direction;
    };
    // The sub-boxes along an edge, in the order of the edge child's two children.
    static const u32 subBoxes[DIRECTIONS][2] = {{3, 1}, {2, 4}, {1, 2}, {4, 3}};
    Entry work[EDGE_WORK];
    u32 count = 0;
    for (u32 d : {DIR_LEFT, DIR_TOP})
        work[count++] = {0, (u16)box, d};
    for (u32 d : {DIR_RIGHT, DIR_BOTTOM})
        work[count++] = {1, (u16)box, d};
    for (u32 i = 0; i < count; ++i) {
        const Entry e = work[i];
        const u32 across = lod.boxNeighbour[e.direction][e.box];
        const CChunkBox* map = &w.chunk->boxNew;
        if (across & BOX_ACROSS_CHUNK) {
            const Chunk* n = w.chunk->neighbours[e.direction];
            if (!n)
                continue;
            map = &n->boxNew;
        }
        if (!TrnChunkBoxIsSplit(*map, across & ~BOX_ACROSS_CHUNK))
            continue;
        TriSplit(w, leaf, e.node, false);
        u32 child = 2 * e.node + 2;
        if (lod.triHypSide[child] != e.direction)
            ++child;
        ASSERT(lod.triHypSide[child] == e.direction);
        TriSplit(w, leaf, child, true);
        if (lod.boxSize[e.box] == 2)
            continue;
        ASSERT(count + 2 <= EDGE_WORK);
        work[count++] = {(u16)(2 * child + 2), (u16)(4 * e.box + subBoxes[e.direction][0]), e.direction};
        work[count++] = {(u16)(2 * child + 3), (u16)(4 * e.box + subBoxes[e.direction][1]), e.direction};
    }
}

// Makes the corner of box e facing `direction` a vertex of the leaf that holds e: the quarter
// of e's parent on that edge is split.
void ApplySplit(const Work& w, u32 boxIndex, u32 direction) {
    const LodTables& lod = TrnLodTables();
    const u32 leafBoxIndex = TrnChunkBoxFindLeaf(w.chunk->boxNew, boxIndex);
    if (leafBoxIndex == boxIndex)
        return;
    ASSERTMSG(leafBoxIndex < boxIndex, "leafBoxIndex < boxIndex");
    const Leaf leaf = LeafOf(&w.chunk->boxNew, leafBoxIndex);
    const u32 p = (boxIndex - 1) / 4, scale = 32 / leaf.size;
    const u32 g = TrnBoxAt((lod.boxX[p] - leaf.x) * scale, (lod.boxY[p] - leaf.y) * scale, lod.boxSize[p] * scale);
    TriSplit(w, leaf, lod.triQuarter[g][direction], true);
}

void ApplyQueued(const Work& w) {
    for (u32 i = 0; i < s_lod.refine.Count(); ++i)
        ApplySplit(w, s_lod.refine[i].box, s_lod.refine[i].direction);
    s_lod.refine.SetCount(0);
}

}  // namespace

// ---- Split lists --------------------------------------------------------------------------------------

void ITerrain::TrnSplitListsClear(Chunk* chunk) {
    for (SplitList& list : chunk->splits)
        ListClear(&list);
}

void ITerrain::TrnSplitPoolAddOwners(u32 count) {
    s_lod.owners += count;
}

void ITerrain::TrnSplitPoolRemoveOwners(u32 count) {
    ASSERT(s_lod.owners >= count);
    s_lod.owners -= count;
    if (!s_lod.owners)
        PoolFree();
}

u32 ITerrain::TrnSplitPoolBlockCount() {
    return s_lod.blockCount;
}

void TrnLodShutdown() {
    for (SplitList& list : s_lod.temps)
        ListClear(&list);
    if (s_lod.tempsOwned) {
        s_lod.tempsOwned = false;
        TrnSplitPoolRemoveOwners(DIRECTIONS);
    }
    s_lod.refine.Clear();
}

// ---- Triangulation -----------------------------------------------------------------------------------

void ITerrain::TrnChunkTriangulate(Chunk* chunk, TrnCoord gridDims, TArray<TrnCoord>* triangulate,
                                   TArray<SendEntry>* sends) {
    ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION), "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    TrnChunkBoxBuildChain(&chunk->boxNew);
    if (!s_lod.tempsOwned) {
        s_lod.tempsOwned = true;
        TrnSplitPoolAddOwners(DIRECTIONS);
    }
    for (u32 d = 0; d < DIRECTIONS; ++d) {
        s_lod.temps[d] = chunk->splits[d];
        chunk->splits[d] = {};
        if (Chunk* n = chunk->neighbours[d])
            n->incomingMask &= (u8) ~(1 << (d ^ 1));
    }
    if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        const Work w{chunk, gridDims, sends};
        s_lod.refine.SetCount(0);
        CChain* chain = &chunk->boxNew.chain;
        TrnChainRewind(chain);
        u16 box;
        while (TrnChainNext(chain, &box))
            RefineBoxEdges(w, box);
        ApplyQueued(w);
    }
    // A neighbour that no longer gets a split it got before is triangulated again from scratch;
    // new splits alone reach it when the lists are sent.
    for (u32 d = 0; d < DIRECTIONS; ++d) {
        Chunk* n = chunk->neighbours[d];
        const SplitList& before = s_lod.temps[d];
        if (n && n->FlagTest(CHUNK_FLAG_BUILT) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            bool lost = chunk->splits[d].count < before.count;
            for (const SplitNode* node = before.head; node && !lost; node = node->next)
                lost = !ListHas(chunk->splits[d], node->box);
            if (lost) {
                n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
                triangulate->Add(n->coord);
            }
        }
        ListClear(&s_lod.temps[d]);
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_NOTIFY_NEIGHBOURS);
    chunk->drawn = &chunk->boxNew;
    TrnChainFree(&chunk->boxPrev.chain);
}

void ITerrain::TrnChunkRequestSplits(Chunk* chunk, TArray<SendEntry>* sends) {
    for (u32 i = 0; i < DIRECTIONS; ++i) {
        Chunk* n = chunk->neighbours[i];
        if (!(chunk->incomingMask >> i & 1) || !n || !n->FlagTest(CHUNK_FLAG_BUILT))
            continue;
        const u32 toward = i ^ 1;
        if (!(n->m_splitsToBeSent >> toward & 1)) {
            n->m_splitsToBeSent |= (u8)(1 << toward);
            sends->Add({n->coord.x, n->coord.y, toward});
        }
    }
}

void ITerrain::TrnChunkSendSplits(Chunk* sender, TrnCoord gridDims, Chunk* receiver, u32 direction,
                                  TArray<SendEntry>* sends) {
    ASSERTMSG(direction < DIRECTIONS, "direction < DIRECTIONS");
    sender->m_splitsToBeSent &= (u8) ~(1 << direction);
    const Work w{receiver, gridDims, sends};
    s_lod.refine.SetCount(0);
    for (const SplitNode* node = sender->splits[direction].head; node; node = node->next)
        ApplySplit(w, node->box, direction ^ 1);
    ApplyQueued(w);
}
