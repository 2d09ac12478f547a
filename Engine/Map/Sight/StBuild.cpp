// Building the sight data when the map is bloated: every placement of a collision model (the
// props' and the zones'), each model's solids read once, each placement's ground rectangle from
// its model's corner points, a two-dimensional k-d tree over the map rect, and the three
// sub-sections the load reads (models, placements, tree), written so that every offset exists
// before it is referred to.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Sight/StInt.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlCollision.h"

namespace {

constexpr u32 ST_SPLIT_ENTRIES = 5;  // a node splits once it holds this many entries
constexpr f64 ST_MIN_DETERMINANT = 1e-8;
constexpr u32 NONE = 0xFFFFFFFF;

bool ReadModelSolids(const char16_t* model, TArray<u32>* flags, TArray<u32>* planeCounts, TArray<u8>* planes) {
    HFile file = ModelOpenCollisionFile(model, nullptr);
    if (!file)
        return false;
    ModelReadCollisionPlanes(file, flags, planeCounts, planes);
    HandleClose(file);
    return true;
}

// Null selects ReadModelSolids. The pointer is looked up at each model read, so a replacement must
// be set before StBloat runs.
StReadSolidsProc s_readSolids = nullptr;

// The four fields must stay adjacent f32 values in this order, because Place checks them as an
// array starting at x0.
struct Rect {
    f32 x0, y0, x1, y1;
    f64 Area() const { return (f64)(x1 - x0) * (f64)(y1 - y0); }
};

struct Solid {
    u32 flags;
    std::vector<f32> planes;  // four per plane
};

// One entry serves every placement of the same model. Empty corners is the sole mark of a refused
// model, since solids may already be partly filled when ReadModel gives up.
struct ModelEntry {
    std::vector<Solid> solids;
    std::vector<StPoint> corners;  // in model space; empty: the model is left out
    // Byte offset in the models section; NONE also means the model has not been written yet.
    u32 offset = NONE;
};

// One placement. Nodes hold plain pointers to it and several nodes may share it, so Build's list
// owns it and must outlive the writing.
struct Entry {
    ModelEntry* model;
    f32 rows[12];  // world to model
    i32 key;
    Rect rect;
    u32 index = NONE;
};

// A node has both children or neither. The split axis is not stored: it is x at even depth and y
// at odd depth, so a reader has to alternate it from the root. Inner nodes can hold entries too.
struct Node {
    std::unique_ptr<Node> child[2];
    f32 split;
    Rect rect;
    u32 depth;
    std::vector<Entry*> entries;
    u32 offset = NONE;
};

f32 Middle(const Rect& r, u32 axis) {
    return axis == 0 ? (r.x0 + r.x1) * 0.5f : (r.y0 + r.y1) * 0.5f;
}

void Insert(Entry* e, Node* n, u32 axis);

// Sends the entry to each half it reaches, so one that straddles the split ends up in both
// subtrees. With a split at 100, 40..100 goes to child 0 alone, 100..150 to child 1 alone and
// 80..120 to both.
void PassDown(Entry* e, Node* n, u32 axis) {
    const f32 lo = axis == 0 ? e->rect.x0 : e->rect.y0;
    const f32 hi = axis == 0 ? e->rect.x1 : e->rect.y1;
    if (n->split > lo)
        Insert(e, n->child[0].get(), axis ^ 1);
    // The second test catches a flat rectangle lying exactly on the split: for 100..100 at split
    // 100 neither strict comparison holds, and the entry would otherwise be lost.
    if (n->split < hi || n->split <= lo)
        Insert(e, n->child[1].get(), axis ^ 1);
}

void Split(Node* n, u32 axis) {
    Rect low = n->rect, high = n->rect;
    if (axis == 0)
        low.x1 = high.x0 = n->split;
    else
        low.y1 = high.y0 = n->split;
    const Rect halves[2] = {low, high};
    for (u32 c = 0; c < 2; ++c) {
        n->child[c] = std::make_unique<Node>();
        n->child[c]->rect = halves[c];
        // The children divide along the other axis, so their split is the middle of that one.
        n->child[c]->split = Middle(halves[c], axis ^ 1);
        n->child[c]->depth = n->depth + 1;
    }
    // The list is emptied before it is handed down, so the node keeps none of its earlier entries,
    // not even large ones. Only large entries that arrive after the split stay here.
    std::vector<Entry*> entries;
    entries.swap(n->entries);
    for (Entry* e : entries)
        PassDown(e, n, axis);
}

// Entries stay where they are large for the node (over a quarter of its area), where it is
// still small, or below the depth stop: rectangles of no area (a flat upright solid) are at
// most a quarter of every node's and would otherwise split without end.
void Insert(Entry* e, Node* n, u32 axis) {
    // In a 1000 x 1000 node a 500 x 500 rectangle (250,000) just fits and may go down, while 600 x
    // 500 stays. Each level halves the node's area, so the limit halves as well.
    const bool fits = e->rect.Area() <= n->rect.Area() / 4;
    // The first five entries stay whatever their size; the next one that fits triggers the split.
    // Once children exist, the count no longer matters and every fitting entry above the depth
    // stop is passed on.
    if ((n->child[0] || n->entries.size() >= ST_SPLIT_ENTRIES) && fits && n->depth < ST_MAX_SPLIT_DEPTH) {
        if (!n->child[0])
            Split(n, axis);
        PassDown(e, n, axis);
        return;
    }
    n->entries.push_back(e);
}

bool Finite(const f32* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// The model's solids and corner points, read once. A model without collision data, with
// planes that are not finite or a solid without a corner keeps no corners: it is left out.
void ReadModel(const char16_t* name, ModelEntry* model) {
    TArray<u32> flags, counts;
    TArray<u8> planes;
    const StReadSolidsProc read = s_readSolids ? s_readSolids : ReadModelSolids;
    if (!read(name, &flags, &counts, &planes))
        return;
    u64 total = 0;
    for (u32 c : counts)
        total += c;
    // The counts must account for the plane bytes exactly, or the copies below would read past the
    // array: solids of 6 and 5 planes need 11 x 16 = 176 bytes. A model with no solids is refused
    // here too.
    if (flags.Count() != counts.Count() || total * ST_PLANE_BYTES != planes.Count() || !counts.Count()) {
        LogMsgW(2, u"Sight: the solids of model '%s' do not add up; its placements are left out", FilePrintName(name).Text());
        return;
    }
    u64 at = 0;
    for (u32 s = 0; s < counts.Count(); ++s) {
        // Flag bits the sight data does not define are dropped, so they never reach the written
        // solids.
        Solid solid{flags[s] & (ST_FLAG_STATE1 | ST_FLAG_STATE2 | ST_FLAG_CLASSES), std::vector<f32>(4ull * counts[s])};
        std::memcpy(solid.planes.data(), planes.Ptr() + at, solid.planes.size() * 4);
        at += solid.planes.size() * 4;
        if (!Finite(solid.planes.data(), (u32)solid.planes.size())) {
            LogMsgW(2, u"Sight: model '%s' has planes that are not finite; its placements are left out", FilePrintName(name).Text());
            return;
        }
        model->solids.push_back(std::move(solid));
    }
    // Corners are collected locally and handed over only when every solid has passed, so an early
    // return leaves the model marked as left out.
    std::vector<StPoint> corners;
    for (const Solid& solid : model->solids) {
        const size_t before = corners.size();
        StSolidCorners(solid.planes.data(), (u32)solid.planes.size() / 4, &corners, nullptr);
        if (corners.size() == before)
            return;  // a solid that encloses nothing: the model is left out
    }
    model->corners = std::move(corners);
}

// The model-to-world matrix of a placement, its inverse and its ground rectangle. False (logged)
// for a placement that is not finite or whose matrix has no inverse.
bool Place(const StSource& src, const ModelEntry& model, Entry* e) {
    if (!Finite(src.position, 3) || !Finite(src.forward, 3) || !Finite(src.up, 3) || !std::isfinite(src.scale)) {
        LogMsg(2, "Sight: a placement that is not finite is left out");
        return false;
    }
    f32 m[3][4];
    ModelPlacementMatrix(src.position, src.forward, src.up, src.scale, m[0], m[1], m[2]);
    const f64 a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], f = m[1][1], g = m[1][2], h = m[2][0], i = m[2][1],
              j = m[2][2];
    const f64 det = a * (f * j - g * i) - b * (d * j - g * h) + c * (d * i - f * h);
    // Written as a negated comparison so that a NaN fails as well; mirrored matrices, whose
    // determinant is negative, are refused too. Perpendicular unit axes scaled by s give s cubed:
    // 0.003 passes with 2.7e-8, 0.002 fails with 8e-9.
    if (!(det > ST_MIN_DETERMINANT)) {
        LogMsgW(2, u"Sight: a placement of model '%s' has a degenerate matrix and is left out",
                   FilePrintName(src.model).Text());
        return false;
    }
    // The adjugate divided by the determinant, kept in f64 so that rounding to f32 happens only
    // when the rows are stored.
    const f64 inv[3][3] = {{(f * j - g * i) / det, (c * i - b * j) / det, (b * g - c * f) / det},
                           {(g * h - d * j) / det, (a * j - c * h) / det, (c * d - a * g) / det},
                           {(d * i - f * h) / det, (b * h - a * i) / det, (a * f - b * d) / det}};
    for (u32 r = 0; r < 3; ++r) {
        // World to model is inv * (p - t), so the fourth column is minus inv * t. With scale 2 and
        // a shift of 10 along x the first row is 0.5, 0, 0, -5, which takes world x 14 to model x
        // 2.
        const f64 t = inv[r][0] * m[0][3] + inv[r][1] * m[1][3] + inv[r][2] * m[2][3];
        for (u32 k = 0; k < 3; ++k)
            e->rows[4 * r + k] = (f32)inv[r][k];
        e->rows[4 * r + 3] = (f32)-t;
    }
    // A convex solid has its extremes at its corners, so the transformed corners bound the whole
    // model on the ground. Height plays no part in the rectangle.
    f64 x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const StPoint& p : model.corners) {
        const f64 x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
        const f64 y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    e->rect = {(f32)x0, (f32)y0, (f32)x1, (f32)y1};
    e->key = src.key;
    // Finite input can still overflow when multiplied out or narrowed to f32, so the results are
    // checked again before the entry may enter the tree.
    return Finite(&e->rect.x0, 4) && Finite(e->rows, 12);
}

void PutF32(TArray<u8>* out, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    ByteArrayAppendU32(out, bits);
}

// The nodes a node first, then child 1's subtree, then child 0's: every child after its parent.
std::vector<Node*> Order(Node* root) {
    std::vector<Node*> order, stack{root};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        // Child 0 is pushed first, so child 1 is popped first. The root leads the order and
        // therefore sits at offset 0 of the tree section.
        if (n->child[0]) {
            stack.push_back(n->child[0].get());
            stack.push_back(n->child[1].get());
        }
    }
    return order;
}

void WriteModels(const std::vector<Node*>& order, TArray<u8>* blob) {
    for (Node* n : order)
        for (Entry* e : n->entries) {
            ModelEntry* model = e->model;
            if (model->offset != NONE)
                continue;
            // All offsets count from the start of the section, not of the model. For a first model
            // with two solids the count is at 0, the slots at 4 and 8 and the first solid at 12;
            // with 6 planes it takes 8 + 96 bytes, so the second starts at 116.
            model->offset = blob->Count();
            ByteArrayAppendU32(blob, (u32)model->solids.size());
            const u32 slots = blob->Count();
            for (size_t s = 0; s < model->solids.size(); ++s)
                ByteArrayAppendU32(blob, 0);
            for (size_t s = 0; s < model->solids.size(); ++s) {
                const Solid& solid = model->solids[s];
                // The slot's address is taken from Ptr() afresh for each solid, because the
                // appends in between can move the buffer.
                StoreLe32(blob->Ptr() + slots + 4 * s, blob->Count());
                ByteArrayAppendU32(blob, solid.flags);
                ByteArrayAppendU32(blob, (u32)(solid.planes.size() / 4));
                for (f32 v : solid.planes)
                    PutF32(blob, v);
            }
        }
}

void WritePlacements(const std::vector<Node*>& order, TArray<u8>* out) {
    for (Node* n : order)
        for (Entry* e : n->entries) {
            if (e->index != NONE)
                continue;
            // The index is derived from the bytes written so far, so each record must be exactly
            // ST_PLACEMENT_BYTES: 4 for the model offset, 48 for the rows and 4 for the key. An
            // entry shared by several nodes is written once.
            e->index = out->Count() / ST_PLACEMENT_BYTES;
            ByteArrayAppendU32(out, e->model->offset);
            for (f32 v : e->rows)
                PutF32(out, v);
            ByteArrayAppendU32(out, (u32)e->key);
        }
}

void WriteTree(const std::vector<Node*>& order, TArray<u8>* out) {
    for (Node* n : order) {
        n->offset = out->Count();
        // Child offsets stay 0 in a leaf. That cannot be mistaken for a child, as offset 0 is the
        // root.
        ByteArrayAppendU32(out, 0);
        ByteArrayAppendU32(out, 0);
        PutF32(out, n->split);
        ByteArrayAppendU32(out, (u32)n->entries.size());
        for (Entry* e : n->entries)
            ByteArrayAppendU32(out, e->index);
    }
    // Children are written after their parent, so their offsets are filled in by a second pass. A
    // record takes 16 bytes plus 4 per entry: a root with 3 entries puts child 1 at 28.
    for (Node* n : order)
        if (n->child[0]) {
            StoreLe32(out->Ptr() + n->offset, n->child[0]->offset);
            StoreLe32(out->Ptr() + n->offset + 4, n->child[1]->offset);
        }
}

// Folds ASCII letters only, so that names differing in their case share one model entry.
std::u16string Folded(const char16_t* name) {
    std::u16string key;
    for (const char16_t* c = name; c && *c; ++c)
        key.push_back(*c >= u'A' && *c <= u'Z' ? (char16_t)(*c - u'A' + u'a') : *c);
    return key;
}

void Build(const MapRect& rect, const StSource* props, u32 propCount, const StSource* zones, u32 zoneCount,
           TArray<u8>* out) {
    Node root;
    root.rect = {rect.x0, rect.y0, rect.x1, rect.y1};
    root.split = Middle(root.rect, 0);
    root.depth = 0;
    std::unordered_map<std::u16string, std::unique_ptr<ModelEntry>> models;
    std::vector<std::unique_ptr<Entry>> entries;
    const StSource* lists[2] = {props, zones};
    const u32 counts[2] = {propCount, zoneCount};
    for (u32 l = 0; l < 2; ++l)
        for (u32 i = 0; i < counts[l]; ++i) {
            const StSource& src = lists[l][i];
            if ((src.flags & ST_SOURCE_LEFT_OUT) || !src.model)
                continue;
            // A refused model keeps its entry as well, so its file is read and its message logged
            // once, however many placements use it.
            std::unique_ptr<ModelEntry>& model = models[Folded(src.model)];
            if (!model) {
                model = std::make_unique<ModelEntry>();
                ReadModel(src.model, model.get());
            }
            if (model->corners.empty())
                continue;
            auto e = std::make_unique<Entry>();
            // The pointer stays valid while the map grows, because the map holds the model entries
            // through unique_ptr.
            e->model = model.get();
            if (!Place(src, *model, e.get()))
                continue;
            Insert(e.get(), &root, 0);
            entries.push_back(std::move(e));
        }
    // Taken once every entry is in, since an insertion can still split nodes. The three writers
    // share this order and must run models, placements, tree: placements store model offsets, and
    // the tree stores placement indices.
    const std::vector<Node*> order = Order(&root);
    u32 at = 0;
    TArray<u8> blob;
    WriteModels(order, &blob);
    TArray<u8> placements;
    WritePlacements(order, &placements);
    TArray<u8> tree;
    WriteTree(order, &tree);
    // The sections go out in tag order, the reverse of the order they were built in.
    const TArray<u8>* sections[3] = {&tree, &placements, &blob};
    for (u32 tag = 0; tag < 3; ++tag) {
        MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &at, out);
        out->Add(sections[tag]->Ptr(), sections[tag]->Count());
        MsChunkEnd(MAP_STAGE_BLOAT, at, out);
    }
}

}  // namespace

void StSetReadSolidsProc(StReadSolidsProc proc) {
    s_readSolids = proc;
}

bool StBloat(const MapRect& rect, u32 stripBytes, const void* strip, const StSource* props, u32 propCount,
             const StSource* zones, u32 zoneCount, TArray<u8>* out) {
    const u8* cursor = (const u8*)strip;
    const u8* end = cursor + stripBytes;
    if (!strip || stripBytes < 8 || LoadLe32(cursor) != ST_DATA_MAGIC || LoadLe32(cursor + 4) != ST_DATA_VERSION) {
        LogMsg(2, "Sight: the element's header is not known; the map is not bloated");
        return false;
    }
    cursor += 8;
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, ST_TAG_END, nullptr)) {
        LogMsg(2, "Sight: the element has no end tag; the map is not bloated");
        return false;
    }
    // Nothing is appended before both checks have passed, so a refusal leaves out as it was.
    ByteArrayAppendU32(out, ST_DATA_MAGIC);
    ByteArrayAppendU32(out, ST_DATA_VERSION);
    // Unusable placements are dropped one by one and never fail the bloat; with none left, the
    // tree is still written as a single root without entries.
    Build(rect, props, propCount, zones, zoneCount, out);
    MsChunkWrite(MAP_STAGE_BLOAT, ST_TAG_END, 0, nullptr, out);
    return true;
}
