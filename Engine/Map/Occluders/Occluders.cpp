/*
 * Reads four-point planes from map data and gathers those whose centre lies within a fixed
 * distance of an eye point. Import checks the data and fills a list that owns the planes. The tree
 * over them only borrows pointers, so it can be thrown away and rebuilt from the list. A new
 * object starts dirty, and the first collect builds the tree before walking it; later collects
 * reuse it. Code that changes the list has to set the dirty mark, or the tree goes stale.
 */
#include "Engine/Map/Occluders/Occluders.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapFile.h"

namespace {

constexpr u32 TAG_PLANES = 0;
constexpr u32 TAG_END = 255;
constexpr u32 POINT_BYTES = 12;

struct Occluder {
    u32 id;
    f32 points[OCCLUDERS_PLANE_POINTS][3];
    f32 centre[3];
};

// Slots fill in order, so an empty slot 0 means an empty node. Each radius is the greatest
// distance from that slot's plane centre to the centre of any plane below the child on the same
// side.
struct Node {
    const Occluder* planes[2] = {nullptr, nullptr};
    f32 radii[2] = {0, 0};
    Node* children[2] = {nullptr, nullptr};
};

f32 DistSq(const f32 a[3], const f32 b[3]) {
    const f32 dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Uses its own stack because the tree is not balanced and recursion could run deep. The planes
// stay with the list.
void FreeTree(Node* root) {
    TArray<Node*> stack;
    if (root)
        stack.Add(root);
    while (stack.Count()) {
        Node* node = stack.Pop();
        for (Node* child : node->children)
            if (child)
                stack.Add(child);
        delete node;
    }
}

}  // namespace

struct COccluders {
    TArray<Occluder*> occluders{64};
    Node* root = nullptr;
    u32 dirty = 1;
    u32 debugDraw = 0;
};

COccluders* OccludersCreate() {
    return new COccluders;
}

void OccludersDestroy(COccluders* occluders) {
    ASSERTMSG(occluders, "occluders");
    for (Occluder* o : occluders->occluders)
        delete o;
    FreeTree(occluders->root);
    delete occluders;
}

COccluders* OccludersImport(u32 dataBytes, const void* data, const char16_t*) {
    const u8* p = (const u8*)data;
    if (!p || dataBytes < 8 || LoadLe32(p) != OCCLUDERS_DATA_MAGIC ||
        LoadLe32(p + 4) != OCCLUDERS_DATA_VERSION)
        return nullptr;
    COccluders* occ = OccludersCreate();
    const u8* cursor = p + 8;
    const u8* end = p + dataBytes;
    bool ok = MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_PLANES, nullptr);
    const u8* countBytes = ok ? CursorTake(&cursor, end, 2) : nullptr;
    ok = countBytes != nullptr;
    const u32 count = ok ? LoadLe16(countBytes) : 0;
    for (u32 i = 0; ok && i < count; ++i) {
        const u8* head = CursorTake(&cursor, end, 5);
        const u32 n = head ? head[0] : 0;
        // A plane of 4 points takes 48 bytes after its 5-byte head. Taking them before the count
        // is judged keeps the cursor lined up when a plane is dropped.
        const u8* points = head ? CursorTake(&cursor, end, (size_t)n * POINT_BYTES) : nullptr;
        if (!points) {
            ok = false;
            break;
        }
        // The graphics core reads four points a plane: a plane of another count is dropped.
        if (n != OCCLUDERS_PLANE_POINTS) {
            LogMsg(2, "Occluders: plane %u has %u points; dropped", LoadLe32(head + 1), n);
            continue;
        }
        Occluder* o = new Occluder{};
        o->id = LoadLe32(head + 1);
        for (u32 k = 0; k < n; ++k)
            for (u32 c = 0; c < 3; ++c) {
                o->points[k][c] = LoadLeF32(points + POINT_BYTES * k + 4 * c);
                o->centre[c] += o->points[k][c];
            }
        // The centre is the mean of the corners: x values 0, 10, 10, 0 give 5.
        for (f32& c : o->centre)
            c /= (f32)n;
        occ->occluders.Add(o);
        occ->dirty = 1;
    }
    ok = ok && MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_END, nullptr);
    // One truncated record or a missing end tag refuses the whole import, planes already read
    // included.
    if (!ok) {
        OccludersDestroy(occ);
        return nullptr;
    }
    return occ;
}

namespace {

// Inserts the planes in list order: each takes the first free slot on its way down, so the tree's
// shape depends on that order.
void Rebuild(COccluders* occ) {
    FreeTree(occ->root);
    occ->root = occ->occluders.Count() ? new Node : nullptr;
    for (const Occluder* o : occ->occluders) {
        Node* node = occ->root;
        for (;;) {
            if (!node->planes[0]) {
                node->planes[0] = o;
                break;
            }
            if (!node->planes[1]) {
                node->planes[1] = o;
                break;
            }
            const f32 a = DistSq(o->centre, node->planes[0]->centre);
            const f32 b = DistSq(o->centre, node->planes[1]->centre);
            // The nearer centre wins and a tie goes to side 1. With centres at x = 0 and 100, a
            // plane at 30 has a = 900 and b = 4900, goes to side 0 and raises that radius to at
            // least 30.
            const u32 side = b > a ? 0 : 1;
            const f32 reach = std::sqrt(side ? b : a);
            if (node->radii[side] < reach)
                node->radii[side] = reach;
            if (!node->children[side])
                node->children[side] = new Node;
            node = node->children[side];
        }
    }
}

}  // namespace

// Appends to points without clearing it, while count starts again from 0.
void OccludersCollect(COccluders* occ, const f32 eye[3], TArray<f32>* points, u32* count) {
    ASSERTMSG(occ, "occluders");
    if (occ->dirty) {
        Rebuild(occ);
        occ->dirty = 0;
    }
    *count = 0;
    if (!occ->root)
        return;
    struct Frame {
        const Node* node;
        u32 slot;
    };
    TArray<Frame> stack;
    stack.Add(Frame{occ->root, 0});
    const f32 radius = OCCLUDERS_COLLECT_RADIUS;
    while (stack.Count()) {
        Frame& frame = *stack.Top();
        if (frame.slot >= 2 || !frame.node->planes[frame.slot]) {
            stack.Pop();
            continue;
        }
        const Node* node = frame.node;
        // The slot moves on before a child is pushed, so the walk resumes at the other slot when
        // that child is done.
        const u32 slot = frame.slot++;
        const Occluder* o = node->planes[slot];
        const f32 dSq = DistSq(o->centre, eye);
        if (dSq <= radius * radius) {
            points->Add(&o->points[0][0], OCCLUDERS_PLANE_POINTS * 3);
            ++*count;
        }
        // By the triangle inequality nothing below can be in range beyond this sum. At 25000 from
        // the eye, a child radius of 6000 is searched (25000 <= 26000) and one of 4000 is skipped.
        if (node->children[slot] && std::sqrt(dSq) <= radius + node->radii[slot])
            stack.Add(Frame{node->children[slot], 0});  // (frame may move: not used after this)
    }
}

void OccludersShowPlanes(COccluders*) {
    LogMsgW(0, u"Occlusion plane rendering is only enabled for Dev. build versions.");
}

u32 OccludersGetCount(const COccluders* occ) {
    return occ->occluders.Count();
}
