// Model combining: the part files of a composite are sorted into sets by material and
// visibility track, their texture and material-file paths pooled, their visibility lists,
// action points, emitters, clouds and cloths renumbered, and the bones that nothing uses pruned
// from the skeleton (and its lineage) before the rest are re-exported as a stack program.
//
// Parts are outside data: each is checked whole before it contributes anything, and a part that
// breaks a rule the merge relies on is left out (logged by name) while the others combine.
// Faults of the skeleton's bone order leave the composite empty (the placeholder).
#include "Engine/Model/MdlCombine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlCloth.h"
#include "Engine/Model/MdlCombineInt.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"

using namespace MdlCombine;

namespace {

// A bone's head is four little-endian words. The last one, at byte 12, carries the parent on input
// and the pop count, action point count and flags on output.
constexpr u32 BONE_HEAD_BYTES = 16;
// Six words: word 0 decides whether the point's visibility track counts, word 4 is the bone
// (zero-based) and word 5 the track (one-based, 0 for none).
constexpr u32 ACTION_POINT_BYTES = 24;
// The parent number is one-based, and 0 stands for a bone without a parent. ExportTransforms puts
// the pop count in the same byte, so a rewritten head can't be read with this mask as a parent.
constexpr u32 BONE_PARENT_MASK = 0xFF;
constexpr u32 BONE_KEPT_FLAGS = 0xC0000000;  // billboard kinds
constexpr u32 LAYER_NO_TEXTURE = 0x200000;    // a layer that samples no texture file
constexpr u32 LAYER_TRANSFORM = 0x800;        // a layer with an animated texture transform
// The merge reads a vertex as position, then the group word at byte 12, then the normal. A geoset
// lacking one of the three has its fields at other offsets.
constexpr u32 REQUIRED_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;

// The in-place sort of the combiner: not stable, an explicit stack of pending ranges.
template <class T, class Key>
void QuickSort(std::vector<T>* items, Key key) {
    if (items->size() < 2)
        return;
    // Ranges are half-open [lo, hi). The larger side waits on this stack while the smaller is
    // sorted at once, which keeps the stack depth to about log2 of the item count.
    std::vector<std::pair<size_t, size_t>> stack;
    size_t lo = 0, hi = items->size();
    auto& a = *items;
    for (;;) {
        const size_t count = hi - lo;
        // The middle item becomes the pivot and is parked at lo. This swap already reorders equal
        // keys: A B C with one key comes out as B A C. Another sort would therefore give equal
        // keys another order, and the numbering of action points and emitters would change with
        // it.
        std::swap(a[lo + count / 2], a[lo]);
        const u32 pivot = key(a[lo]);
        size_t i = lo, j = hi;
        for (;;) {
            ++i;
            // Both scans pass over keys equal to the pivot, and the bounds stop them when no other
            // key turns up. With all keys equal, i runs to hi and j to lo, both sides come out
            // empty and the range is done in one pass.
            while (i < hi && key(a[i]) <= pivot)
                ++i;
            --j;
            while (j > lo && key(a[j]) >= pivot)
                --j;
            if (j < i)
                break;
            std::swap(a[i], a[j]);
        }
        // Here j is the last place whose key is not above the pivot's, so the swap puts the pivot
        // in its final place. Items strictly between j and i equal the pivot and need no more
        // sorting. For keys 3 1 2 the pivot 1 ends at place 0, leaving [0,0) and [1,3).
        std::swap(a[lo], a[j]);
        const size_t leftLo = lo, leftHi = j, rightLo = i, rightHi = hi;
        const size_t left = leftHi - leftLo, right = rightHi - rightLo;
        bool next = false;
        if (left < right) {
            // Ranges of fewer than two items are sorted already and are not stored, so a popped
            // range has at least two.
            if (right > 1)
                stack.push_back({rightLo, rightHi});
            if (left > 1) {
                lo = leftLo, hi = leftHi;
                next = true;
            }
        } else {
            if (left > 1)
                stack.push_back({leftLo, leftHi});
            if (right > 1) {
                lo = rightLo, hi = rightHi;
                next = true;
            }
        }
        if (next)
            continue;
        if (stack.empty())
            return;
        lo = stack.back().first;
        hi = stack.back().second;
        stack.pop_back();
    }
}

// The offset counts bytes, not words, and the caller answers for its bounds.
u32 U32(const u8* p, size_t at) {
    return LoadLe32(p + at);
}

void Put32(std::vector<u8>* out, u32 v) {
    // The old size is the write position. The data pointer is taken after the resize, which may
    // move the buffer.
    const size_t at = out->size();
    out->resize(at + 4);
    StoreLe32(out->data() + at, v);
}

std::u16string Printable(const std::u16string& name) {
    char16_t buffer[300];
    MdlPrintableName(name.c_str(), buffer, 300);
    return buffer;
}

// The folded form serves as the lookup key of PathTable::Find, while the path as first spelled is
// what gets stored.
std::u16string Fold(const std::u16string& s) {
    std::u16string out(s);
    for (char16_t& c : out)
        c = PathFoldChar(c);
    return out;
}

// ---- Checks of outside data ----------------------------------------------------------------------

const char* CheckGroups(u32 groups, const u8* counts, u32 total, const u8* ids, u32 bones) {
    // The sum is 64 bits wide so that it can't wrap round to match the total: 2^30 groups of four
    // transforms make 2^32, which 32 bits would hold as 0.
    u64 sum = 0;
    for (u32 g = 0; g < groups; ++g) {
        const u32 n = U32(counts, 4 * (size_t)g);
        if (!n || n > MDLEXP_MAX_GROUP_TRANSFORMS)
            return "a vertex group of no transforms or more than four";
        sum += n;
    }
    if (sum != total)
        return "the vertex groups' transform counts do not add up";
    // The ids are zero-based and later index the remap table, which has one entry per bone of the
    // skeleton.
    for (u32 i = 0; i < total; ++i)
        if (U32(ids, 4 * (size_t)i) >= bones)
            return "a vertex group names a bone past the skeleton's";
    return nullptr;
}

const char* CheckMaterials(const CModelGeometry* p) {
    const u32 paths = p->m_textureNames.Count();
    // The layers of all materials lie one after another in the stage arrays, so the row runs on
    // across materials instead of restarting. FindSet finds a material's first row by the same
    // sum.
    u32 row = 0;
    for (const MdlLayeredMtl& m : p->m_layeredMtls) {
        if (m.shaderCount > MDLEXP_MAX_COMBINED_SHADERS)
            return "a material of more than 15 layers";
        // This comes before the loop below so that no row past the stage arrays is read.
        if (row + m.shaderCount > p->m_layeredLayerCount)
            return "the layers do not add up";
        for (u32 k = 0; k < m.shaderCount; ++k, ++row) {
            const u32 a = p->m_stages[MDL_STAGE_ARG_A][row];
            // The low 7 bits of a texture word are the path index and the rest are flags: 0x83
            // names path 3 with flag 0x80. A layer that samples no file may hold an index past the
            // paths, and TexturePathEntry then passes it through.
            if ((p->m_stages[MDL_STAGE_TEXTURE][row] & 0x7F) >= paths && !(a & LAYER_NO_TEXTURE))
                return "a layer names a texture past the paths";
            if (p->m_stages[MDL_STAGE_HASH][row] && !(a & LAYER_TRANSFORM))
                return "a texture animation on a layer without a texture transform";
        }
    }
    for (const MdlBinaryMtl& m : p->m_binaryMtls) {
        // FindSet looks the name up by this index without another test.
        if (m.nameIndex >= p->m_secondNames.Count())
            return "a material names a material file past the paths";
        if (m.slotCount > MDLEXP_MAX_MTL_SHADERS)
            return "a material of more than 16 textures";
    }
    for (const MdlBinarySlot& s : p->m_binarySlots)
        if ((s.texture & 0x7F) >= paths && !(s.argA & LAYER_NO_TEXTURE))
            return "a material texture names a path past the paths";
    return nullptr;
}

const char* CheckGeosets(const CModelGeometry* p, u32 bones) {
    const u32 materials = p->MaterialCount();
    for (u32 i = 0; i < p->m_geoCount; ++i) {
        const SrcGeo s = LocateGeo(p, i);
        // Material numbers run through the layered materials first and the binary ones after them,
        // so the limit is the count of both.
        if (s.material >= materials)
            return "a geoset names a material past the count";
        if ((s.fvf & REQUIRED_FVF) != REQUIRED_FVF)
            return "a geoset's vertices lack a position, group or normal";
        // GatherPart counts whatever follows the first 28 bytes of a vertex as texture coordinates
        // of 8 bytes a set. A colour word would fall into that space.
        if (s.fvf & GR_FVF_DIFFUSE)
            return "a geoset's vertices carry a diffuse colour";
        if (!s.groups || !s.vertexCount)
            return "a geoset without vertex groups";
        if (const char* fault = CheckGroups(s.groups, s.groupCounts, s.transforms, s.transformIds, bones))
            return fault;
        // Byte 12, just after the three position floats, holds the vertex's group number, which is
        // local to its geoset.
        for (u32 v = 0; v < s.vertexCount; ++v)
            if (U32(s.vertices, (size_t)s.stride * v + 12) >= s.groups)
                return "a vertex names a group past the geoset's";
        if (s.seams && !GR_FVF_TEXCOORD_COUNT(s.fvf))
            return "a geoset with seams has no texture coordinates";
        u32 last = 0;
        // Seam records are 12 bytes and start with their vertex number, which must rise strictly:
        // 0, 3, 7 passes and 0, 3, 3 does not. The test on k lets the first record name vertex 0,
        // since last also starts at 0.
        for (u32 k = 0; k < s.seams; ++k) {
            const u32 v = U32(s.seamRecs, 12 * (size_t)k);
            if (v >= s.vertexCount || (k && v <= last))
                return "the seam vertices are out of order or past the vertices";
            last = v;
        }
    }
    return nullptr;
}

const char* CheckEffects(const CModelGeometry* p, u32 bones) {
    const u32 materials = p->MaterialCount();
    for (u32 c = 0; c < p->m_cloudCount; ++c) {
        const u8* rec = p->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * c;
        if (U32(rec, 8) >= materials)
            return "a cloud names a material past the count";
        // Written as a negated comparison so that a NaN is refused too, as it compares false with
        // everything.
        if (!(std::bit_cast<float>(U32(rec, 16)) >= 0.0f))
            return "a cloud's scale is negative";
        // The bone is signed. Zero and negative values are accepted as they are, and WriteClouds
        // likewise renumbers positive ones and leaves the others alone.
        const i32 bone = (i32)U32(rec, 4);
        if (bone > 0 && (u32)bone >= bones)
            return "a cloud names a bone past the skeleton's";
    }
    // The first word of an emitter is its bone. It becomes word 4 of the emitter's action point,
    // which indexes the remap table.
    for (u32 e = 0; e < p->m_emitterCount; ++e)
        if (U32(p->m_emitters.data(), (size_t)MDL_EMITTER_BYTES * e) >= bones)
            return "an emitter names a bone past the skeleton's";
    std::vector<MdlClothRec> cloths;
    // The walk has to succeed here because GatherPart repeats it later without looking at the
    // result.
    if (!MdlWalkCloths(p, &cloths))
        return "the cloth records do not add up";
    for (const MdlClothRec& c : cloths) {
        if (U32(c.head, 8) >= materials)
            return "a cloth names a material past the count";
        if (const char* fault = CheckGroups(c.groups, c.groupWords, c.transforms, c.transformWords, bones))
            return fault;
        for (u32 k = 0; k < c.shapes; ++k)
            if (U32(c.shapeRecs, (size_t)MDL_CLOTH_SHAPE_BYTES * k) >= bones)
                return "a cloth shape names a bone past the skeleton's";
    }
    return nullptr;
}

const char* CheckVisibility(const CModelGeometry* p, const CModelSkeleton* skel) {
    for (u32 t = 0; t < p->m_itemLists.count; ++t) {
        const u8* list = p->m_itemLists.Rec(t);
        // A list is a count followed by pairs of kind and index. Kind 0 is a geoset, 2 a cloud and
        // 4 a cloth. Kind 3 is passed over, here as in GatherPart, because WriteVisibility makes
        // those entries anew from the skeleton's action points.
        const u32 n = U32(list, 0);
        for (u32 i = 0; i < n; ++i) {
            const u32 kind = U32(list, 4 + 8 * (size_t)i), index = U32(list, 8 + 8 * (size_t)i);
            u32 limit = 0;
            switch (kind) {
            case 0:
                limit = p->m_geoCount;
                break;
            case 2:
                limit = p->m_cloudCount;
                break;
            case 3:
                continue;
            case 4:
                limit = p->m_clothCount;
                break;
            case 1:
                return "unsupported visobject";
            default:
                return "a visibility list of an unknown kind";
            }
            if (index >= limit)
                return "a visibility list names an object past the count";
            // GatherPart stores the track plus one in a byte. Track 254 becomes 255 and still
            // fits, while track 255 would become 256, wrap to 0 and read as always visible. The
            // test sits inside the item loop, so an empty list past the tracks does no harm.
            if (t >= skel->m_visTracks.count || t >= 255)
                return "a visibility list past the skeleton's tracks";
        }
    }
    return nullptr;
}

}  // namespace

// Returns null for a part that may be gathered, or the reason to leave it out, and changes
// nothing. Lights, lightning and streaks are refused because GatherPart carries none of them over.
// It has to run before GatherPart, which indexes by the values checked here without testing most
// of them again.
const char* MdlCombinePartFault(const CModelGeometry* p, const CModelSkeleton* skel) {
    if (p->m_lightCount)
        return "a part has lights";
    if (p->m_lightningSystemCount)
        return "a part has lightning";
    if (p->m_streakSystemCount)
        return "a part has streaks";
    const u32 bones = skel->m_boneCount;
    if (const char* fault = CheckMaterials(p))
        return fault;
    if (const char* fault = CheckGeosets(p, bones))
        return fault;
    if (const char* fault = CheckEffects(p, bones))
        return fault;
    return CheckVisibility(p, skel);
}

// Returns null for a usable skeleton, or the reason it can't serve. Nothing is modified, so the
// caller can still give up with the skeleton as it came.
const char* MdlCombineSkeletonFault(const CModelSkeleton* skel) {
    const u32 bones = skel->m_boneCount;
    if (!skel->IsValid() || !bones || bones > 0x10000)
        return "the skeleton has no bones";
    // Parents are one-based and i is zero-based, so "not above i" means an earlier bone. Bone 2
    // may name 0 (no parent), 1 or 2, that is bones 0 and 1, while 3 would be itself.
    // ExportTransforms relies on this to mark all needed ancestors in one backward pass.
    for (u32 i = 0; i < bones; ++i)
        if ((LoadLe32(skel->m_bones.bytes.data() + BONE_HEAD_BYTES * (size_t)i + 12) & BONE_PARENT_MASK) > i)
            return "a bone's parent does not precede it";
    for (u32 j = 0; j < skel->m_actionPointCount; ++j) {
        const u8* ap = skel->m_actionPoints.data() + ACTION_POINT_BYTES * (size_t)j;
        if (U32(ap, 16) >= bones)
            return "an action point names a bone past the skeleton's";
        // The track is one-based, so a number equal to the count is still valid. It matters only
        // when word 0 is set, the same condition under which WriteVisibility uses it.
        if (U32(ap, 0) && U32(ap, 20) > skel->m_visTracks.count)
            return "an action point names a visibility track past the skeleton's";
    }
    // A record keeps its entry count at byte 12 and its entries from byte 16. They are one-based
    // bone numbers, so 0 is refused: RenumberLists subtracts one and indexes the remap table.
    auto listsFault = [bones](const CModelSkeleton* s) -> const char* {
        for (u32 r = 0; r < s->m_records.count; ++r) {
            const u8* rec = s->m_records.Rec(r);
            for (u32 i = 0; i < U32(rec, 12); ++i) {
                const u32 t = U32(rec, 16 + 4 * (size_t)i);
                if (!t || t > bones)
                    return "a bone list names a bone past the skeleton's";
            }
        }
        return nullptr;
    };
    if (const char* fault = listsFault(skel))
        return fault;
    for (const CModelSkeleton* l : skel->m_lineage) {
        if (!l || !l->IsValid())
            return "a lineage skeleton is missing";
        // One remap table is applied to the skeleton and its whole lineage, so bone i has to exist
        // in all of them.
        if (l->m_boneCount != bones)
            return "a lineage skeleton has another bone count";
        if (const char* fault = listsFault(l))
            return fault;
    }
    return nullptr;
}

u32 MdlCombine::PathTable::Find(const std::u16string& path) {
    // The current size is offered as the new entry's number, and emplace ignores it when the
    // folded key is already there. Map values and positions in paths therefore stay in step. If a
    // second spelling folds to the same key, it gets the first one's number and its own spelling
    // is dropped.
    auto [it, added] = index.emplace(Fold(path), (u32)paths.size());
    if (added)
        paths.push_back(path);
    return it->second;
}

namespace {

// ---- Gathering -----------------------------------------------------------------------------------

struct PartContext {
    const CModelGeometry* part;
    std::u16string dir;  // empty for an archive part
    const HGrTexture* blitTexs;
};

// A relative path of a part read from a folder names a file of that folder.
std::u16string InPartDir(const PartContext& pc, const char16_t* path) {
    // Parts from different folders may use the same relative name for different files. Joining the
    // folder first keeps them apart in the pooled table.
    if (pc.dir.empty() || !PathIsRelative(path))
        return path;
    char16_t joined[PATH_MAX_CHARS];
    PathCombine(joined, pc.dir.c_str(), path, PATH_MAX_CHARS);
    return joined;
}

// Turns a part's own path index into one of the pooled table. For a blit kind, the first path
// found stands for that kind in the whole composite: later layers of the kind get the same entry
// whatever path their part names, so they can share a set.
u32 TexturePathEntry(ComboTable* t, const PartContext& pc, u32 pathIndex, u32 kind) {
    if (kind < MODEL_NUM_TEX_BLITIDS && t->blitEntry[kind] != NONE)
        return t->blitEntry[kind];
    // A layer without a texture file (checked) keeps its word.
    if (pathIndex >= pc.part->m_textureNames.Count())
        return pathIndex;
    const u32 entry = t->texturePaths.Find(InPartDir(pc, pc.part->m_textureNames.At(pathIndex)));
    if (kind < MODEL_NUM_TEX_BLITIDS)
        t->blitEntry[kind] = entry;
    return entry;
}

// Counts distinct blit kinds, not layers. Two layers of one kind add 1 in total, and the sum ends
// up in the composite's m_layeredSlotSwitch.
void MarkBlit(ComboTable* t, u32 kind) {
    if (kind >= MODEL_NUM_TEX_BLITIDS || t->blitSeen[kind])
        return;
    t->blitSeen[kind] = true;
    ++t->blitSeenCount;
}

// Compares what the written material would depend on. Texture indexes are the pooled ones, and
// rows are taken relative to each set's first row, as the same material may start at different
// rows in two parts. Equal shader counts are established before the row loop uses one count for
// both.
bool LayeredEqual(const ComboSet& a, const ComboSet& b) {
    const MdlLayeredMtl &x = a.layered, &y = b.layered;
    if (x.flags != y.flags || x.stateFlags != y.stateFlags || x.shaderCount != y.shaderCount ||
        x.sortOrder != y.sortOrder || x.animHash != y.animHash || x.pixelShaderId != y.pixelShaderId)
        return false;
    for (u32 k = 0; k < a.rows; ++k) {
        const u32 ra = a.firstRow + k, rb = b.firstRow + k;
        const auto& sa = a.part->m_stages;
        const auto& sb = b.part->m_stages;
        if (a.texPathIndex[k] != b.texPathIndex[k] || a.texFlagWord[k] != b.texFlagWord[k] ||
            (sa[MDL_STAGE_SLOT][ra] & 0x1F) != (sb[MDL_STAGE_SLOT][rb] & 0x1F) ||
            sa[MDL_STAGE_ARG_A][ra] != sb[MDL_STAGE_ARG_A][rb] || sa[MDL_STAGE_ARG_B][ra] != sb[MDL_STAGE_ARG_B][rb] ||
            a.shaderTransformIds[k] != b.shaderTransformIds[k] || sa[MDL_STAGE_OP][ra] != sb[MDL_STAGE_OP][rb])
            return false;
    }
    return true;
}

bool BinaryEqual(const ComboSet& a, const ComboSet& b) {
    const MdlBinaryMtl &x = a.binary, &y = b.binary;
    if (x.flags != y.flags || x.stateFlags != y.stateFlags || x.nameIndex != y.nameIndex ||
        x.slotCount != y.slotCount || x.animHash != y.animHash || x.transformCount != y.transformCount)
        return false;
    for (u32 k = 0; k < a.rows; ++k) {
        const MdlBinarySlot& sa = a.part->m_binarySlots[a.firstRow + k];
        const MdlBinarySlot& sb = b.part->m_binarySlots[b.firstRow + k];
        if (a.texPathIndex[k] != b.texPathIndex[k] || a.texFlagWord[k] != b.texFlagWord[k] ||
            (sa.slot & 0x1F) != (sb.slot & 0x1F) || sa.argA != sb.argA)
            return false;
    }
    // Constants are compared by the length and contents of their ranges, since the start depends
    // on where the part stores them. The index field is left out because WriteMaterials resets it
    // to 0.
    if (x.endConst - x.firstConst != y.endConst - y.firstConst)
        return false;
    for (u32 k = 0; k < x.endConst - x.firstConst; ++k) {
        const MdlBinaryConst& ca = a.part->m_binaryConsts[x.firstConst + k];
        const MdlBinaryConst& cb = b.part->m_binaryConsts[y.firstConst + k];
        if (ca.flags != cb.flags || ca.key != cb.key)
            return false;
    }
    for (u32 k = 0; k < x.transformCount; ++k) {
        const MdlBinaryTransform& ta = a.part->m_binaryTransforms[a.firstTransform + k];
        const MdlBinaryTransform& tb = b.part->m_binaryTransforms[b.firstTransform + k];
        if (ta.flags != tb.flags || ta.key != tb.key)
            return false;
    }
    return true;
}

// The set of an item of material m and visibility vis, found or made; null when the item is
// dropped for a blit texture the instance lacks. fvf: the vertex format of a geoset (0 for other
// items); geosets of different formats never share a set.
ComboSet* FindSet(ComboTable* t, const PartContext& pc, u32 m, u32 geomFlags, u32 vis, u32 fvf) {
    // A full candidate set is built first and then looked for among the existing ones. If an equal
    // set is found the candidate is discarded, otherwise it joins the table and its rows are added
    // to the totals.
    const CModelGeometry* p = pc.part;
    const bool needBlits = (geomFlags & MODEL_GEOMETRY_FLAG_COMPOSITED) != 0;
    auto missing = [&](u32 kind) { return kind < MODEL_NUM_TEX_BLITIDS && !pc.blitTexs[kind]; };
    auto set = std::make_unique<ComboSet>();
    set->part = p;
    const u32 layeredCount = (u32)p->m_layeredMtls.size();
    if (m < layeredCount) {
        // Materials don't store their first row, so it is the sum of the layer counts before them.
        // With counts 2, 1, 3, material 2 starts at row 3.
        u32 first = 0;
        for (u32 i = 0; i < m; ++i)
            first += p->m_layeredMtls[i].shaderCount;
        const MdlLayeredMtl& mtl = p->m_layeredMtls[m];
        // The test comes before any path is pooled or kind marked, so an item dropped here leaves
        // no trace in the table.
        if (needBlits)
            for (u32 k = 0; k < mtl.shaderCount; ++k)
                if (missing(p->m_stages[MDL_STAGE_SLOT][first + k] & 0x1F))
                    return nullptr;
        set->mtlType = ComboSet::LAYERED_MTL;
        set->layered = mtl;
        set->firstRow = first;
        set->rows = mtl.shaderCount;
        for (u32 k = 0; k < mtl.shaderCount; ++k) {
            const u32 row = first + k;
            const u32 kind = p->m_stages[MDL_STAGE_SLOT][row] & 0x1F;
            const u32 word = p->m_stages[MDL_STAGE_TEXTURE][row];
            set->shaderTransformIds[k] = p->m_stages[MDL_STAGE_HASH][row];
            set->texPathIndex[k] = TexturePathEntry(t, pc, word & 0x7F, kind);
            // The whole word is kept beside the pooled index because its upper bits are flags that
            // WriteMaterials has to join to the new index.
            set->texFlagWord[k] = word;
            MarkBlit(t, kind);
        }
    } else {
        // Numbers past the layered materials address the binary ones: with 3 layered materials,
        // material 5 is binary material 2.
        const u32 b = m - layeredCount;
        ASSERTMSG(b < p->m_binaryMtls.size(), "mtlIndex < mtlCount");
        u32 firstSlot = 0, firstTransform = 0;
        for (u32 i = 0; i < b; ++i) {
            firstSlot += p->m_binaryMtls[i].slotCount;
            firstTransform += p->m_binaryMtls[i].transformCount;
        }
        const MdlBinaryMtl& mtl = p->m_binaryMtls[b];
        if (needBlits)
            for (u32 k = 0; k < mtl.slotCount; ++k)
                if (missing(p->m_binarySlots[firstSlot + k].slot & 0x1F))
                    return nullptr;
        set->mtlType = ComboSet::BINARY_MTL;
        set->binary = mtl;
        set->firstRow = firstSlot;
        set->firstTransform = firstTransform;
        set->rows = mtl.slotCount;
        set->mtlFileEntry = t->mtlFilePaths.Find(InPartDir(pc, p->m_secondNames.At(mtl.nameIndex)));
        for (u32 k = 0; k < mtl.slotCount; ++k) {
            const MdlBinarySlot& s = p->m_binarySlots[firstSlot + k];
            const u32 kind = s.slot & 0x1F;
            set->texPathIndex[k] = TexturePathEntry(t, pc, s.texture & 0x7F, kind);
            set->texFlagWord[k] = s.texture;
            MarkBlit(t, kind);
        }
    }
    set->visibility = vis;
    u32 h;
    // The hash covers some of the fields and merely narrows the search. Visibility and vertex
    // format are not in it, so sets differing in those share a bucket and are told apart in the
    // loop below.
    if (set->mtlType == ComboSet::LAYERED_MTL) {
        h = set->layered.flags;
        for (u32 k = 0; k < set->rows; ++k)
            h = Rotl3(h ^ p->m_stages[MDL_STAGE_ARG_A][set->firstRow + k] ^ p->m_stages[MDL_STAGE_OP][set->firstRow + k]);
    } else {
        h = set->mtlFileEntry;
        for (u32 k = 0; k < set->rows; ++k)
            h = Rotl3(h ^ set->texPathIndex[k]);
    }
    set->hash = h;
    for (auto [it, end] = t->byHash.equal_range(h); it != end; ++it) {
        ComboSet* other = it->second;
        if (other->mtlType != set->mtlType || other->visibility != vis)
            continue;
        // Format 0 matches any other. A cloud or cloth can join a geoset's set, and a set begun by
        // a cloud can still take its first geoset, which then fixes the format in GatherPart.
        if (fvf && other->fvf && other->fvf != fvf)
            continue;
        if (set->mtlType == ComboSet::LAYERED_MTL ? LayeredEqual(*set, *other) : BinaryEqual(*set, *other))
            return other;
    }
    // These totals grow only when a set is really added. WriteMaterials asserts that it writes
    // exactly as many materials, layers and textures.
    if (set->mtlType == ComboSet::LAYERED_MTL) {
        ++t->layeredMtlCount;
        t->shaderCount += set->rows;
    } else {
        ++t->binaryMtlCount;
        t->binaryTextureCount += set->rows;
        t->binaryMtlConstCount += set->binary.endConst - set->binary.firstConst;
        t->binaryMtlUVAnimCount += set->binary.transformCount;
    }
    // The multimap keeps a plain pointer while the vector owns the set. The set itself lives on
    // the heap, so the pointer stays good when the vector grows.
    ComboSet* out = set.get();
    t->byHash.emplace(h, out);
    t->sets.push_back(std::move(set));
    return out;
}

// Sorts one checked part's clouds, cloths and geosets into the sets. The sets keep pointers to the
// part and into its cloth bytes, so the part has to stay alive and unchanged until the result is
// written.
void GatherPart(ComboTable* t, const CModelGeometry* p, CModelGeometry* geom, const HGrTexture* blitTexs) {
    PartContext pc{p, {}, blitTexs};
    // An archive part keeps an empty folder, which makes InPartDir return its paths unchanged.
    if (!ExtractArchiveFileId(p->m_name.c_str())) {
        char16_t dir[PATH_MAX_CHARS];
        PathGetDirectory(dir, p->m_name.c_str(), PATH_MAX_CHARS);
        pc.dir = dir;
    }
    // The visibility track of every geoset, cloud and cloth (0: always visible).
    std::vector<u8> geoVis(p->m_geoCount), cloudVis(p->m_cloudCount), clothVis(p->m_clothCount);
    for (u32 track = 0; track < p->m_itemLists.count; ++track) {
        const u8* list = p->m_itemLists.Rec(track);
        for (u32 i = 0; i < U32(list, 0); ++i) {
            const u32 kind = U32(list, 4 + 8 * (size_t)i), index = U32(list, 8 + 8 * (size_t)i);
            std::vector<u8>* map = kind == 0 ? &geoVis : kind == 2 ? &cloudVis : kind == 4 ? &clothVis : nullptr;
            // An object listed under several tracks keeps the last one, as later lists overwrite
            // earlier ones.
            if (map)
                (*map)[index] = (u8)(track + 1);
        }
    }
    // The flags are merged before any FindSet call, so a part that brings the composited flag has
    // its own items tested for missing blit textures, and so do the parts after it.
    geom->m_classFlags |= p->m_classFlags;
    geom->m_geometryFlags |= p->m_geometryFlags;

    // Clouds take their emitters (in the order the part's clouds and ordinals give) and planes.
    std::vector<u32> firstOfCloud(p->m_cloudCount + 1, 0);
    // Running start of each cloud's emitters, from the count at byte 80. Counts 2, 0, 3 give
    // starts 0, 2, 2 and the end 5.
    for (u32 c = 0; c < p->m_cloudCount; ++c)
        firstOfCloud[c + 1] = firstOfCloud[c] + U32(p->m_clouds.data(), (size_t)MDL_CLOUD_BYTES * c + 80);
    std::vector<u32> byOrder(p->m_emitterCount, 0);
    // Inverts the stored order: byOrder gives the emitter for each place. With starts 0, 2, 2, an
    // emitter with ordinal 1 in cloud 2 takes place 3. Places beyond the table are ignored.
    for (u32 e = 0; e < p->m_emitterCount; ++e) {
        const u32 order = p->m_emitterIndexInCloud[e] + firstOfCloud[p->m_emitterCloud[e]];
        if (order < byOrder.size())
            byOrder[order] = e;
    }
    // The emitter bytes hold four runs in a row: the emitters, the obstacle planes, one drag word
    // per plane and one type word per plane. WriteClouds writes the same layout back.
    const u8* planes = p->m_emitters.data() + (size_t)MDL_EMITTER_BYTES * p->m_emitterCount;
    const u8* drags = planes + (size_t)MDL_PLANE_BYTES * p->m_obstaclePlaneCount;
    const u8* types = drags + 4 * (size_t)p->m_obstaclePlaneCount;
    u32 plane = 0;
    for (u32 c = 0; c < p->m_cloudCount; ++c) {
        const u8* rec = p->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * c;
        const u32 planeCount = U32(rec, 84);
        ComboSet* set = FindSet(t, pc, U32(rec, 8), geom->m_geometryFlags, cloudVis[c], 0);
        if (set) {
            set->clouds.insert(set->clouds.end(), rec, rec + MDL_CLOUD_BYTES);
            for (u32 k = 0; k < U32(rec, 80); ++k) {
                const u8* e = p->m_emitters.data() + (size_t)MDL_EMITTER_BYTES * byOrder[firstOfCloud[c] + k];
                set->emitters.insert(set->emitters.end(), e, e + MDL_EMITTER_BYTES);
            }
            for (u32 k = plane; k < plane + planeCount; ++k) {
                set->planes.insert(set->planes.end(), planes + MDL_PLANE_BYTES * (size_t)k,
                                   planes + MDL_PLANE_BYTES * (size_t)(k + 1));
                set->drags.push_back(U32(drags, 4 * (size_t)k));
                set->types.push_back(U32(types, 4 * (size_t)k));
            }
        }
        // Advances for a dropped cloud as well, otherwise the next cloud would take the dropped
        // one's planes.
        plane += planeCount;
    }

    std::vector<MdlClothRec> cloths;
    MdlWalkCloths(p, &cloths);
    const u8* clothEnd = p->m_cloths.bytes.data() + p->m_cloths.bytes.size();
    for (u32 c = 0; c < cloths.size(); ++c) {
        ComboSet* set = FindSet(t, pc, U32(cloths[c].head, 8), geom->m_geometryFlags, clothVis[c], 0);
        // A cloth record's length is the distance to the next head, and the last one runs to the
        // end of the section. WriteCloths copies that many bytes.
        const u8* next = c + 1 < cloths.size() ? cloths[c + 1].head : clothEnd;
        if (set)
            set->cloths.push_back({cloths[c], (u32)(next - cloths[c].head)});
    }

    for (u32 i = 0; i < p->m_geoCount; ++i) {
        const SrcGeo s = LocateGeo(p, i);
        ComboSet* set = FindSet(t, pc, s.material, geom->m_geometryFlags, geoVis[i], s.fvf);
        if (!set)
            continue;
        if (!set->fvf) {
            set->fvf = s.fvf;
            set->vertexSize = s.stride;
            // The fixed part of a vertex is 28 bytes: 12 for position, 4 for the group and 12 for
            // the normal. Each texture coordinate set adds 8, so a stride of 44 means 2 sets.
            set->uvSets = (s.stride - 28) / 8;
        }
        set->geosets.push_back(s);
        for (u32 d = 0; d < 3; ++d)
            set->indexCounts[d] += s.counts[d];
        set->vertexCount += s.vertexCount;
    }
}

// ---- Tables of the result ------------------------------------------------------------------------

void WriteVisibility(ComboTable* t, const CModelSkeleton* skel, u32 geomFlags, const std::vector<u32>& apPosition,
                     CModelGeometry* geom) {
    const u32 tracks = skel->m_visTracks.count;
    std::vector<std::vector<u32>> lists(tracks);
    // A composite with this flag leaves the skeleton's own action points out of its table, so
    // their positions would mean nothing here.
    if (!(geomFlags & MODEL_GEOMETRY_FLAG_COMPOSITED))
        for (u32 j = 0; j < skel->m_actionPointCount; ++j) {
            const u8* ap = skel->m_actionPoints.data() + ACTION_POINT_BYTES * (size_t)j;
            const u32 v = U32(ap, 20);
            if (U32(ap, 0) && v) {
                lists[v - 1].push_back(3);
                lists[v - 1].push_back(apPosition[j]);
            }
        }
    // These numbers have to follow the order in which the objects are written. WriteClouds and
    // WriteCloths walk the sets the same way, and a set with vertices takes one geoset number
    // however many geosets it merged.
    u32 geoset = 0, cloth = 0, cloud = 0;
    for (auto& set : t->sets) {
        const u32 v = set->visibility;
        if (set->vertexCount) {
            if (v) {
                lists[v - 1].push_back(0);
                lists[v - 1].push_back(geoset);
            }
            ++geoset;
        }
        for (size_t i = 0; i < set->cloths.size(); ++i, ++cloth)
            if (v) {
                lists[v - 1].push_back(4);
                lists[v - 1].push_back(cloth);
            }
        for (size_t i = 0; i < set->clouds.size() / MDL_CLOUD_BYTES; ++i, ++cloud)
            if (v) {
                lists[v - 1].push_back(2);
                lists[v - 1].push_back(cloud);
            }
    }
    MdlSection& out = geom->m_itemLists;
    out.Clear();
    // A track without objects still gets a record with count 0, so that record number and track
    // number agree. A list holding geoset 2 and cloud 0 is written as 2, then 0 2, then 2 0.
    for (const auto& list : lists) {
        out.offsets.push_back((u32)out.bytes.size());
        Put32(&out.bytes, (u32)(list.size() / 2));
        for (u32 w : list)
            Put32(&out.bytes, w);
    }
    out.count = tracks;
}

struct ActionRecord {
    u32 words[6];
    u32 emitter;  // running emitter number, NONE for the skeleton's own points
    u32 source;   // position in the skeleton's table
};

// Pruning and re-export of the bones; the new heads go into remap's words. Null on success.
const char* ExportTransforms(std::vector<TransformRemap>* remap, u32* depth, u32* skinning) {
    auto& r = *remap;
    const u32 bones = (u32)r.size();
    // Walking backwards, children come before their parents, so one pass carries the need for a
    // bone up to its root. A parent that nothing else uses gets use 2: it stays as a node but
    // takes no transform slot.
    for (u32 i = bones; i-- > 0;) {
        if (r[i].use) {
            const u32 parent = r[i].words[3] & BONE_PARENT_MASK;
            if (parent && !r[parent - 1].use)
                r[parent - 1].use = 2;
        } else {
            r[i].transform = NONE;
        }
    }
    // Holds the one-based numbers of the open ancestors, from the root to the last bone written.
    // The output gives no parent numbers; each bone tells how many levels to pop before it is
    // pushed.
    std::vector<u32> stack;
    u32 skin = 0, node = 0;
    for (u32 i = 0; i < bones; ++i) {
        TransformRemap& b = r[i];
        u32 extra = 0;
        switch (b.use) {
        case 0:
            b.node = NONE;
            b.transform = NONE;
            continue;
        case 1:
            // Transform slots go to bones of use 1, node numbers to all kept bones. Uses 1, 0, 2,
            // 1 give nodes 0, none, 1, 2 and transforms 0, none, none, 1.
            b.transform = skin++;
            break;
        case 2:
            b.transform = NONE;
            extra = MDLEXP_GEOANIMFLAG_NODE_ONLY;
            break;
        default:
            ASSERT_SWITCH(BoneFlags);
            continue;
        }
        b.node = node++;
        const u32 parent = b.words[3] & BONE_PARENT_MASK;
        // A bone without a parent closes everything that is open.
        size_t pop = stack.size();
        if (parent) {
            // Preceding the child is not enough, the parent must still be open. If bones 2 and 3
            // are both children of 1, and 4 is a child of 2, then bone 3 has already closed 2 and
            // a stack program can't express 4.
            auto it = std::find(stack.begin(), stack.end(), parent);
            if (it == stack.end())
                return "a bone's parent is not an open ancestor";
            // Pops what lies above the parent and keeps the parent itself. With 1, 2, 3 open and
            // parent 1 this is 2, and bone 4 leaves 1, 4 open.
            pop = stack.end() - it - 1;
        }
        if (pop > MDLEXP_GEOANIMFLAG_POPCOUNTMASK)
            return "a bone pops more than 255 levels";
        if (b.actionPtCount >= MDLEXP_MAX_ANIM_ACTIONPOINTS)
            return "a bone carries 31 action points or more";
        stack.resize(stack.size() - pop);
        stack.push_back(i + 1);
        // Of the old word only the billboard bits survive. The low byte changes from parent to pop
        // count and the action point count goes in from bit 8: 2 pops and 3 points give 0x302. The
        // limits above keep both within their fields.
        b.words[3] = (b.words[3] & BONE_KEPT_FLAGS) | extra | (u32)pop | (b.actionPtCount << 8);
    }
    // The levels still open at the end are stored in the skeleton's bone word, in a field of this
    // width.
    if (stack.size() > MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK)
        return "the bones end more than 255 levels deep";
    *depth = (u32)stack.size();
    *skinning = skin;
    return nullptr;
}

// The bone section of a skeleton keeping the used bones: the re-exported heads, and each kept
// bone's own keys.
MdlSection CompactBones(const MdlSection& bones, const std::vector<TransformRemap>& remap) {
    std::vector<u32> kept;
    for (u32 i = 0; i < remap.size(); ++i)
        if (remap[i].use)
            kept.push_back(i);
    MdlSection out;
    // The heads form one block ahead of the key data, so the stored offsets count from the start
    // of the section with the heads included.
    out.bytes.resize((size_t)BONE_HEAD_BYTES * kept.size());
    for (size_t k = 0; k < kept.size(); ++k)
        for (u32 w = 0; w < 4; ++w)
            StoreLe32(out.bytes.data() + BONE_HEAD_BYTES * k + 4 * w, remap[kept[k]].words[w]);
    for (u32 i : kept) {
        const u8* tail = bones.Rec(i);
        // A bone's keys start with three 16-bit counts, for records of 16, 20 and 16 bytes. Counts
        // 2, 1, 0 make 6 + 32 + 20 = 58 bytes.
        const size_t n = 6 + 16 * (size_t)LoadLe16(tail) + 20 * (size_t)LoadLe16(tail + 2) + 16 * (size_t)LoadLe16(tail + 4);
        out.offsets.push_back((u32)out.bytes.size());
        out.bytes.insert(out.bytes.end(), tail, tail + n);
    }
    out.count = (u32)kept.size();
    return out;
}

void RenumberLists(MdlSection* records, const std::vector<TransformRemap>& remap) {
    for (u32 r = 0; r < records->count; ++r) {
        u8* rec = records->Rec(r);
        for (u32 i = 0; i < LoadLe32(rec + 12); ++i) {
            u8* at = rec + 16 + 4 * (size_t)i;
            // Lists number the kept nodes from one. With uses 1, 0, 2, 1, entry 3 is bone 2, which
            // became node 1, so it is written as 2. Entries are replaced in place and the list
            // keeps its length.
            StoreLe32(at, remap[LoadLe32(at) - 1].node + 1);
        }
    }
}

void WriteMaterials(ComboTable* t, CModelGeometry* geom) {
    geom->m_layeredMtls.clear();
    for (auto& s : geom->m_stages)
        s.clear();
    geom->m_binaryMtls.clear();
    geom->m_binarySlots.clear();
    geom->m_binaryConsts.clear();
    geom->m_binaryTransforms.clear();
    // Two passes, layered then binary, give the materials the same order as the outIndex numbers
    // handed out in MdlCombineGeometry. Geosets, clouds and cloths refer to materials by those
    // numbers, so the two have to change together.
    for (auto& set : t->sets) {
        const CModelGeometry* p = set->part;
        if (set->mtlType == ComboSet::LAYERED_MTL) {
            MdlLayeredMtl m = set->layered;
            m.animIndex = 0;
            geom->m_layeredMtls.push_back(m);
            for (u32 k = 0; k < set->rows; ++k) {
                const u32 row = set->firstRow + k;
                geom->m_stages[MDL_STAGE_SLOT].push_back(p->m_stages[MDL_STAGE_SLOT][row] & 0x1F);
                geom->m_stages[MDL_STAGE_ARG_A].push_back(p->m_stages[MDL_STAGE_ARG_A][row]);
                geom->m_stages[MDL_STAGE_ARG_B].push_back(p->m_stages[MDL_STAGE_ARG_B][row]);
                geom->m_stages[MDL_STAGE_HASH].push_back(set->shaderTransformIds[k]);
                geom->m_stages[MDL_STAGE_TRANSFORM].push_back(0);
                geom->m_stages[MDL_STAGE_OP].push_back(p->m_stages[MDL_STAGE_OP][row]);
                // The low 7 bits take the pooled index and the flags above stay: word 0x85 with
                // pooled entry 2 becomes 0x82.
                geom->m_stages[MDL_STAGE_TEXTURE].push_back(set->texPathIndex[k] | (set->texFlagWord[k] & ~0x7Fu));
            }
        }
    }
    for (auto& set : t->sets) {
        const CModelGeometry* p = set->part;
        if (set->mtlType != ComboSet::BINARY_MTL)
            continue;
        MdlBinaryMtl m = set->binary;
        m.nameIndex = set->mtlFileEntry;
        m.animIndex = 0;
        // Moves the constant range to where it lands in the merged table. A part's range 5 to 8
        // becomes 10 to 13 when ten constants are already written.
        m.firstConst = (u32)geom->m_binaryConsts.size();
        m.endConst = m.firstConst + (set->binary.endConst - set->binary.firstConst);
        geom->m_binaryMtls.push_back(m);
        for (u32 k = 0; k < set->rows; ++k) {
            const MdlBinarySlot& s = p->m_binarySlots[set->firstRow + k];
            geom->m_binarySlots.push_back({s.argA, set->texPathIndex[k] | (set->texFlagWord[k] & ~0x7Fu), s.slot & 0x1F});
        }
        for (u32 c = set->binary.firstConst; c < set->binary.endConst; ++c) {
            MdlBinaryConst k = p->m_binaryConsts[c];
            k.index = 0;
            geom->m_binaryConsts.push_back(k);
        }
        for (u32 k = 0; k < set->binary.transformCount; ++k) {
            const MdlBinaryTransform& tr = p->m_binaryTransforms[set->firstTransform + k];
            geom->m_binaryTransforms.push_back({tr.flags, 0, tr.key});
        }
    }
    ASSERT(geom->m_layeredMtls.size() == t->layeredMtlCount && geom->m_stages[0].size() == t->shaderCount);
    ASSERT(geom->m_binaryMtls.size() == t->binaryMtlCount && geom->m_binarySlots.size() == t->binaryTextureCount);
    geom->m_layeredLayerCount = t->shaderCount;
    geom->m_layeredSlotSwitch = t->blitSeenCount;
    // The pooled tables are copied in order, since the texture words and name indexes written
    // above are positions in them.
    geom->m_textureNames.names = t->texturePaths.paths;
    geom->m_secondNames.names = t->mtlFilePaths.paths;
}

// The texture animations that a written material still names.
MdlSection PruneTextureAnimations(const MdlSection& anims, const CModelGeometry* geom) {
    // Heads of 20 bytes end in the animation's id, the value that layers and binary transforms
    // name. The new materials must already be in geom, as they decide what is kept. An id of 0
    // counts as naming nothing.
    constexpr u32 HEAD = 20;
    std::vector<u32> kept;
    for (u32 i = 0; i < anims.count; ++i) {
        const u32 id = LoadLe32(anims.bytes.data() + HEAD * (size_t)i + 16);
        const bool named =
            std::any_of(geom->m_stages[MDL_STAGE_HASH].begin(), geom->m_stages[MDL_STAGE_HASH].end(),
                        [id](u32 h) { return h && h == id; }) ||
            std::any_of(geom->m_binaryTransforms.begin(), geom->m_binaryTransforms.end(),
                        [id](const MdlBinaryTransform& tr) { return tr.key && tr.key == id; });
        if (named)
            kept.push_back(i);
    }
    MdlSection out;
    for (u32 i : kept) {
        const u8* head = anims.bytes.data() + HEAD * (size_t)i;
        out.bytes.insert(out.bytes.end(), head, head + HEAD);
    }
    for (u32 i : kept) {
        const u8* tail = anims.Rec(i);
        // Two 16-bit counts, then 16 bytes for each key of both runs: counts 1 and 2 make 4 + 16 +
        // 32 = 52 bytes.
        const size_t n = 4 + 16 * (size_t)LoadLe16(tail) + 16 * (size_t)LoadLe16(tail + 2);
        out.offsets.push_back((u32)out.bytes.size());
        out.bytes.insert(out.bytes.end(), tail, tail + n);
    }
    out.count = (u32)kept.size();
    return out;
}

void WriteClouds(ComboTable* t, const std::vector<TransformRemap>& remap, const std::vector<u32>& emitterActPt,
                 CModelGeometry* geom) {
    u32 clouds = 0, emitters = 0, planes = 0;
    // The totals are taken first so that the emitter buffer gets its full size at once. The sort
    // records point into it, and growing it later would leave them dangling.
    for (auto& set : t->sets) {
        clouds += (u32)(set->clouds.size() / MDL_CLOUD_BYTES);
        emitters += (u32)(set->emitters.size() / MDL_EMITTER_BYTES);
        planes += (u32)(set->planes.size() / MDL_PLANE_BYTES);
    }
    geom->m_cloudCount = geom->m_emitterCount = geom->m_obstaclePlaneCount = 0;
    geom->m_clouds.clear();
    geom->m_emitters.clear();
    geom->m_emitterCloud.clear();
    geom->m_emitterIndexInCloud.clear();
    if (!clouds && !emitters && !planes)
        return;
    struct EmitterRec {
        u32 order, cloud;
        const u8* bytes;
    };
    std::vector<EmitterRec> order;
    std::vector<u8> written((size_t)MDL_EMITTER_BYTES * emitters);
    std::vector<u8> planeBytes, dragBytes, typeBytes;
    u32 cloud = 0, emitter = 0;
    for (auto& set : t->sets) {
        const u32 first = cloud;
        const size_t setClouds = set->clouds.size() / MDL_CLOUD_BYTES;
        for (size_t c = 0; c < setClouds; ++c, ++cloud) {
            std::vector<u8>& out = geom->m_clouds;
            const size_t at = out.size();
            out.insert(out.end(), set->clouds.begin() + MDL_CLOUD_BYTES * c,
                       set->clouds.begin() + MDL_CLOUD_BYTES * (c + 1));
            const i32 bone = (i32)LoadLe32(out.data() + at + 4);
            // The bone becomes its transform slot, as the composite's vertices are driven by
            // slots, not by bone numbers. The old value indexes remap and was checked against the
            // bone count for the part.
            if (bone > 0)
                StoreLe32(out.data() + at + 4, remap[bone].transform);
            StoreLe32(out.data() + at + 8, set->outIndex);
        }
        // The set's emitters belong to its clouds in order.
        size_t e = 0;
        for (size_t c = 0; c < setClouds; ++c) {
            const u32 count = LoadLe32(set->clouds.data() + MDL_CLOUD_BYTES * c + 80);
            for (u32 k = 0; k < count; ++k, ++e, ++emitter) {
                u8* out = written.data() + (size_t)MDL_EMITTER_BYTES * emitter;
                std::memcpy(out, set->emitters.data() + MDL_EMITTER_BYTES * e, MDL_EMITTER_BYTES);
                // Emitters are counted here in the order in which MdlCombineGeometry made their
                // action points, set by set. The running number has to agree, or emitters would be
                // tied to each other's points.
                StoreLe32(out + 16, emitterActPt[emitter]);
                order.push_back({emitterActPt[emitter] & 0xFF, first + (u32)c, out});
            }
        }
        planeBytes.insert(planeBytes.end(), set->planes.begin(), set->planes.end());
        for (u32 d : set->drags)
            Put32(&dragBytes, d);
        for (u32 y : set->types)
            Put32(&typeBytes, y);
        ASSERT(set->planes.size() / MDL_PLANE_BYTES == set->drags.size() && set->drags.size() == set->types.size());
    }
    QuickSort(&order, [](const EmitterRec& r) { return r.order; });
    std::vector<u32> perCloud(clouds, 0);
    // Sorting mixes the emitters of different clouds, so each one's cloud and its ordinal there go
    // into parallel arrays. The ordinals are given out after the sort and rise in the new order.
    for (const EmitterRec& r : order) {
        geom->m_emitters.insert(geom->m_emitters.end(), r.bytes, r.bytes + MDL_EMITTER_BYTES);
        geom->m_emitterCloud.push_back((u8)r.cloud);
        geom->m_emitterIndexInCloud.push_back((u8)perCloud[r.cloud]++);
    }
    // Planes, drags and types were collected in cloud order and follow the emitters unsorted, in
    // the layout GatherPart reads.
    geom->m_emitters.insert(geom->m_emitters.end(), planeBytes.begin(), planeBytes.end());
    geom->m_emitters.insert(geom->m_emitters.end(), dragBytes.begin(), dragBytes.end());
    geom->m_emitters.insert(geom->m_emitters.end(), typeBytes.begin(), typeBytes.end());
    geom->m_cloudCount = clouds;
    geom->m_emitterCount = emitters;
    geom->m_obstaclePlaneCount = planes;
}

void WriteCloths(ComboTable* t, const std::vector<TransformRemap>& remap, CModelGeometry* geom) {
    geom->m_cloths.Clear();
    geom->m_clothCount = 0;
    std::vector<u8>& out = geom->m_cloths.bytes;
    for (auto& set : t->sets)
        for (const ClothSource& c : set->cloths) {
            const size_t at = out.size();
            out.insert(out.end(), c.rec.head, c.rec.head + c.bytes);
            // Taken after the insert, which may move the buffer. The id and shape tables sit at
            // the same distance from the head in the copy as in the source record, so their
            // offsets come from the source's pointers.
            u8* copy = out.data() + at;
            StoreLe32(copy + 8, set->outIndex);
            u8* ids = copy + (c.rec.transformWords - c.rec.head);
            // Bone numbers are replaced in place by transform slots, here and for the shapes
            // below.
            for (u32 i = 0; i < c.rec.transforms; ++i)
                StoreLe32(ids + 4 * (size_t)i, remap[LoadLe32(ids + 4 * (size_t)i)].transform);
            u8* shapes = copy + (c.rec.shapeRecs - c.rec.head);
            for (u32 k = 0; k < c.rec.shapes; ++k) {
                u8* s = shapes + (size_t)MDL_CLOTH_SHAPE_BYTES * k;
                StoreLe32(s, remap[LoadLe32(s)].transform);
            }
            ++geom->m_clothCount;
        }
    geom->m_cloths.count = geom->m_clothCount;
}

}  // namespace

// Returns true with geom filled and the skeleton and its lineage cut down to the used bones.
// Returns false with geom empty but for its composited flag, and the skeleton unchanged. outFlags
// gets a used part's class flags and 0 for one left out, or 0 throughout on failure. geom must
// come in empty.
bool MdlCombineGeometry(CModelGeometry* geom, u32 partCount, CModelGeometry* const* parts, CModelSkeleton* skel,
                        const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], u32* outFlags) {
    ASSERTMSG(!geom->m_geoCount && geom->m_geos.bytes.empty() && !geom->m_clothCount && !geom->m_lightningSystemCount,
              "the composite geometry is empty");
    const HGrTexture noBlits[MODEL_NUM_TEX_BLITIDS] = {};
    // Without blit textures the table is all null handles, so in a composited model the items that
    // need one are dropped.
    if (!blitTexs)
        blitTexs = noBlits;
    const std::u16string skelName = Printable(skel->m_name);
    auto fail = [&](const char* what) {
        std::fill(outFlags, outFlags + partCount, 0u);
        LogMsg(2, "Model %S: %s; the composite stays the placeholder", skelName.c_str(), what);
        // Read before Clear so that the flag outlives it, including one that a gathered part
        // brought in.
        const u32 flags = geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_COMPOSITED;
        geom->Clear();
        geom->m_geometryFlags = flags;
        return false;
    };
    if (const char* fault = MdlCombineSkeletonFault(skel))
        return fail(fault);
    geom->m_headerWords[0] = skel->m_headerWords[0];
    geom->m_headerWords[1] = skel->m_headerWords[1];

    ComboTable table;
    ComboTable* t = &table;
    for (u32 i = 0; i < partCount; ++i) {
        const CModelGeometry* p = parts[i];
        outFlags[i] = 0;
        // A part whose two header words differ from the skeleton's is passed over without a log
        // line, and its outFlags entry stays 0.
        if (p->m_headerWords[0] != skel->m_headerWords[0] || p->m_headerWords[1] != skel->m_headerWords[1])
            continue;
        if (const char* fault = MdlCombinePartFault(p, skel)) {
            LogMsg(2, "Model %S: part '%S' is left out: %s", skelName.c_str(), Printable(p->m_name).c_str(), fault);
            continue;
        }
        outFlags[i] = p->m_classFlags;
        GatherPart(t, p, geom, blitTexs);
    }

    const u32 bones = skel->m_boneCount;
    std::vector<TransformRemap> remap(bones);
    // The heads are copied here and rewritten in the copy, while the skeleton keeps its own until
    // no step can fail any more.
    for (u32 i = 0; i < bones; ++i)
        for (u32 w = 0; w < 4; ++w)
            remap[i].words[w] = LoadLe32(skel->m_bones.bytes.data() + BONE_HEAD_BYTES * (size_t)i + 4 * w);
    BuildGroupTables(t, &remap);
    FindSeams(t, &remap);
    UniteSeamGroups(t, &remap);

    bool tooMany = false;
    // Numbers restart for each set and skip groups without flags. More than 256 in a set brings a
    // log line, but the combining goes on.
    for (auto& set : t->sets) {
        u32 number = 0;
        for (auto& g : set->groups)
            if (g->flags)
                g->number = number++;
        tooMany |= number > 256;
    }
    if (tooMany)
        LogMsg(2, "Too many groups for '%S'", skelName.c_str());

    // Action points: the skeleton's own (unless the composite keeps only its emitters'), then one
    // per emitter, sorted by bone.
    const u32 geomFlags = geom->m_geometryFlags;
    std::vector<ActionRecord> points;
    if (!(geomFlags & MODEL_GEOMETRY_FLAG_COMPOSITED))
        for (u32 j = 0; j < skel->m_actionPointCount; ++j) {
            ActionRecord r{};
            for (u32 w = 0; w < 6; ++w)
                r.words[w] = U32(skel->m_actionPoints.data(), ACTION_POINT_BYTES * (size_t)j + 4 * w);
            r.emitter = NONE;
            r.source = j;
            points.push_back(r);
        }
    u32 emitterCount = 0;
    for (auto& set : t->sets)
        for (size_t e = 0; e < set->emitters.size() / MDL_EMITTER_BYTES; ++e) {
            const u8* em = set->emitters.data() + MDL_EMITTER_BYTES * e;
            // Word 0 and the track are 0, so an emitter's point enters no visibility list. The
            // three words after the emitter's bone become words 1 to 3, and the bone itself
            // becomes word 4.
            points.push_back({{0, U32(em, 4), U32(em, 8), U32(em, 12), U32(em, 0), 0}, emitterCount++, NONE});
        }
    // A bone that moves no vertex but carries a point must survive as a node. This has to come
    // before ExportTransforms, which prunes by use and writes the point count into the head.
    for (const ActionRecord& r : points) {
        TransformRemap& b = remap[r.words[4]];
        if (!b.use)
            b.use = 2;
        ++b.actionPtCount;
    }
    // Sorting by bone puts a bone's points next to each other, matching the count in its head.
    // Positions are recorded after the sort because emitters and visibility lists refer to a point
    // by its final place.
    QuickSort(&points, [](const ActionRecord& r) { return r.words[4]; });
    std::vector<u32> emitterActPt(emitterCount, NONE);
    std::vector<u32> apPosition(skel->m_actionPointCount, 0);
    for (u32 k = 0; k < points.size(); ++k) {
        if (points[k].emitter != NONE)
            emitterActPt[points[k].emitter] = k;
        if (points[k].source != NONE)
            apPosition[points[k].source] = k;
    }

    u32 depth = 0, skinning = 0;
    if (const char* fault = ExportTransforms(&remap, &depth, &skinning))
        return fail(fault);

    // Materials: layered sets first, then binary ones.
    u32 material = 0;
    // With sets in the order binary, layered, layered the numbers are 2, 0, 1.
    for (auto& set : t->sets)
        if (set->mtlType == ComboSet::LAYERED_MTL)
            set->outIndex = material++;
    for (auto& set : t->sets)
        if (set->mtlType == ComboSet::BINARY_MTL)
            set->outIndex = material++;

    WriteVertices(t);
    WriteIndexes(t);
    // The last step that can fail. The skeleton has not been touched so far, so giving up here
    // needs only geom cleared.
    if (!WriteGeosets(t, remap, geom))
        return fail("a merged geoset holds more vertices than its indexes reach");
    WriteVisibility(t, skel, geomFlags, apPosition, geom);
    WriteMaterials(t, geom);
    WriteClouds(t, remap, emitterActPt, geom);
    WriteCloths(t, remap, geom);
    geom->m_lightningSystemCount = 0;
    geom->m_transformSlotCount = skinning;

    // The skeleton and its lineage take the re-exported bones.
    std::vector<u8> actionPoints;
    for (const ActionRecord& r : points)
        for (u32 w : r.words)
            Put32(&actionPoints, w);
    skel->m_actionPoints = std::move(actionPoints);
    skel->m_actionPointCount = (u32)points.size();
    // The lineage skeletons take the same heads and bone numbers but keep their own keys, so they
    // stay matched bone for bone with the main skeleton.
    for (CModelSkeleton* l : skel->m_lineage) {
        l->m_bones = CompactBones(l->m_bones, remap);
        l->m_boneCount = l->m_bones.count;
        RenumberLists(&l->m_records, remap);
    }
    skel->m_bones = CompactBones(skel->m_bones, remap);
    skel->m_boneCount = skel->m_bones.count;
    // The open depth replaces the low field of the bone word, and the other bits stay as they
    // were.
    skel->m_boneWord = (i32)(((u32)skel->m_boneWord & ~MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK) | depth);
    RenumberLists(&skel->m_records, remap);
    // This follows WriteMaterials, whose stages and transforms decide which animations are still
    // named.
    skel->m_texAnims = PruneTextureAnimations(skel->m_texAnims, geom);
    skel->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    return true;
}
