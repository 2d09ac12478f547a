// The vertex steps of a combination: vertex groups pooled by their transform sets, the seam
// vertices that weld parts together (one position and normal per seam key, one output vertex per
// set and texture coordinates, skinned by the union of the transforms that meet there), and the
// merged vertex and index lists written as one geoset record per set.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlCloth.h"
#include "Engine/Model/MdlCombineInt.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlFvf.h"

namespace MdlCombine {

namespace {

// Byte offset in a vertex of the word that names its vertex group, directly after the three
// position floats.
constexpr u32 GROUP_WORD_OFFSET = 12;
// Byte offset of the three normal floats, directly after the group word.
constexpr u32 NORMAL_OFFSET = 16;

float F32(const u8* p) {
    return std::bit_cast<float>(LoadLe32(p));
}

void Use(std::vector<TransformRemap>* remap, u32 bone) {
    (*remap)[bone].use = 1;
}

// Appends a copy vertex to a group's list.
void AddCopy(GroupData* g, CopyVertex* c) {
    g->copies.push_back(c);
    // The copy keeps its own list position, so that UniteSeamGroups can later move it to another
    // group without searching the list.
    c->at = std::prev(g->copies.end());
    g->flags |= GROUP_HAS_COPIES;
}

}  // namespace

// Reads the fixed header words, then derives where each following array starts by adding up the
// sizes of those before it. The pointers lead into the record itself, nothing is copied, so the
// part's geometry must outlive the SrcGeo.
SrcGeo LocateGeo(const CModelGeometry* g, u32 index) {
    SrcGeo s;
    const u8* h = g->m_geos.Rec(index);
    s.head = h;
    s.material = LoadLe16(h);
    for (u32 d = 0; d < 3; ++d)
        s.counts[d] = LoadLe32(h + 4 + 4 * d);
    s.vertexCount = LoadLe32(h + 16);
    s.fvf = LoadLe32(h + 20);
    s.stride = GrFvfGetSize(s.fvf);
    s.groups = LoadLe32(h + 24);
    s.transforms = LoadLe32(h + 28);
    s.seams = LoadLe32(h + 32);
    s.lists = h + MDL_GEO_HEAD_BYTES;
    // A level's index list is stored only when its count differs from that of the level before;
    // otherwise the two levels share one list. Counts 300, 300, 120 store 420 indexes, so the
    // vertices start 840 bytes after the lists.
    const u32 listCount = s.counts[0] + (s.counts[1] != s.counts[0] ? s.counts[1] : 0) +
                          (s.counts[2] != s.counts[1] ? s.counts[2] : 0);
    s.vertices = s.lists + 2 * (size_t)listCount;
    s.groupCounts = s.vertices + (size_t)s.stride * s.vertexCount;
    s.transformIds = s.groupCounts + 4 * (size_t)s.groups;
    s.seamRecs = s.transformIds + 4 * (size_t)s.transforms;
    return s;
}

// Returns the set's group for these transforms, creating it with no flags on first request. Order
// does not matter: {7, 3} and {3, 7} both give the key 2, 3, 7, 0, 0. A new group goes to the end
// of the set's list, so creation order is also output order. At most four transforms fit.
GroupData* FindGroup(ComboSet* set, u32 count, const u32* ids) {
    ASSERTMSG(count <= MDLEXP_MAX_GROUP_TRANSFORMS, "count <= MAX_TRANSFORM_IDS");
    std::array<u32, MDLEXP_MAX_GROUP_TRANSFORMS + 1> key{};
    // The count leads the key because unused places hold 0, which is also a valid transform id:
    // without it, a group of just transform 0 would equal an empty group.
    key[0] = count;
    std::copy_n(ids, count, key.begin() + 1);
    std::sort(key.begin() + 1, key.begin() + 1 + count);
    auto it = set->groupIndex.find(key);
    if (it != set->groupIndex.end())
        return it->second;
    auto g = std::make_unique<GroupData>();
    g->count = count;
    std::copy_n(key.begin() + 1, count, g->transforms.begin());
    GroupData* out = g.get();
    set->groups.push_back(std::move(g));
    set->groupIndex.emplace(key, out);
    set->groupTransformTotal += count;
    return out;
}

// Maps each source's own group numbers to the set's pooled groups: clothGroups and geoGroups run
// parallel to cloths and geosets. Bones named by cloth groups, cloth shapes and clouds are marked
// used at once. Those of geoset groups are not, since FindSeams marks them only when an ordinary
// vertex refers to them.
void BuildGroupTables(ComboTable* t, std::vector<TransformRemap>* remap) {
    for (auto& owned : t->sets) {
        ComboSet* set = owned.get();
        for (const ClothSource& c : set->cloths) {
            std::vector<GroupData*> groups;
            u32 consumed = 0;
            for (u32 k = 0; k < c.rec.groups; ++k) {
                const u32 n = LoadLe32(c.rec.groupWords + 4 * (size_t)k);
                u32 ids[MDLEXP_MAX_GROUP_TRANSFORMS];
                for (u32 i = 0; i < n; ++i) {
                    ids[i] = LoadLe32(c.rec.transformWords + 4 * (size_t)(consumed + i));
                    Use(remap, ids[i]);
                }
                consumed += n;
                GroupData* g = FindGroup(set, n, ids);
                // The flag keeps the group in the output even when no vertex copy ends up in it,
                // because WriteGeosets leaves out groups whose flags are 0.
                g->flags |= GROUP_CLOTH;
                groups.push_back(g);
            }
            ASSERT(consumed == c.rec.transforms);
            for (u32 k = 0; k < c.rec.shapes; ++k) {
                const u32 id = LoadLe32(c.rec.shapeRecs + (size_t)MDL_CLOTH_SHAPE_BYTES * k);
                Use(remap, id);
                // A shape follows a single bone, so it asks for a group holding that transform
                // alone.
                FindGroup(set, 1, &id)->flags |= GROUP_CLOTH;
            }
            set->clothGroups.push_back(std::move(groups));
        }
        for (const SrcGeo& s : set->geosets) {
            std::vector<GroupData*> groups;
            u32 consumed = 0;
            for (u32 k = 0; k < s.groups; ++k) {
                const u32 n = LoadLe32(s.groupCounts + 4 * (size_t)k);
                u32 ids[MDLEXP_MAX_GROUP_TRANSFORMS];
                for (u32 i = 0; i < n; ++i)
                    ids[i] = LoadLe32(s.transformIds + 4 * (size_t)(consumed + i));
                consumed += n;
                // The position in this list is the number the source vertices carry, which is how
                // FindSeams gets from a vertex's group word to its pooled group.
                groups.push_back(FindGroup(set, n, ids));
            }
            ASSERT(consumed == s.transforms);
            set->geoGroups.push_back(std::move(groups));
        }
        for (size_t c = 0; c < set->clouds.size() / MDL_CLOUD_BYTES; ++c) {
            const i32 bone = (i32)LoadLe32(set->clouds.data() + MDL_CLOUD_BYTES * c + 4);
            // The bone is read as signed; zero and negative values mark nothing.
            if (bone > 0)
                Use(remap, (u32)bone);
        }
    }
}

// Cuts each source geoset into copies: runs of ordinary vertices with the same group word, and
// single seam vertices. With one group word throughout and a seam at vertex 3 of 5, the copies are
// 0 to 2, 3, and 4. It needs geoGroups from BuildGroupTables, and seam records in ascending vertex
// order, because only the next record is compared with the current vertex.
void FindSeams(ComboTable* t, std::vector<TransformRemap>* remap) {
    for (auto& owned : t->sets) {
        ComboSet* set = owned.get();
        set->remaps.resize(set->geosets.size());
        for (u32 gi = 0; gi < set->geosets.size(); ++gi) {
            const SrcGeo& s = set->geosets[gi];
            set->remaps[gi].assign(s.vertexCount, 0);
            u32 nextSeam = 0;
            auto seamVertex = [&]() { return nextSeam < s.seams ? LoadLe32(s.seamRecs + 12 * (size_t)nextSeam) : NONE; };
            u32 v = 0;
            while (v < s.vertexCount) {
                const u32 seam = seamVertex();
                // The copies live in a deque, so the pointers held by groups and seam commands
                // stay valid as more are appended.
                CopyVertex* c = &t->copies.emplace_back();
                c->source = s.vertices + (size_t)s.stride * v;
                c->sourceIndex = v;
                c->geoset = gi;
                const u32 word = LoadLe32(c->source + GROUP_WORD_OFFSET);
                GroupData* g = set->geoGroups[gi][word];
                if (v != seam) {
                    // Only ordinary vertices mark their bones here. A bone met solely at seams
                    // stays unmarked, so that UniteSeamGroups can leave it out where the seam has
                    // other bones in use.
                    for (u32 i = 0; i < g->count; ++i)
                        Use(remap, g->transforms[i]);
                    u32 end = v + 1;
                    while (end < s.vertexCount && end != seam &&
                           LoadLe32(s.vertices + (size_t)s.stride * end + GROUP_WORD_OFFSET) == word)
                        ++end;
                    c->vertexCount = end - v;
                    AddCopy(g, c);
                    v = end;
                    continue;
                }
                const u8* rec = s.seamRecs + 12 * (size_t)nextSeam;
                const std::pair<u32, u32> key{LoadLe32(rec + 4), LoadLe32(rec + 8)};
                // The index covers the whole table, so parts in different sets meet at the same
                // seam. The pointer is null the first time a key is seen, and that first
                // occurrence supplies the position and normal for all later ones.
                SeamVertex*& sv = t->seamIndex[key];
                if (!sv) {
                    sv = &t->seams.emplace_back();
                    sv->key[0] = key.first;
                    sv->key[1] = key.second;
                    for (u32 k = 0; k < 3; ++k) {
                        sv->position[k] = F32(c->source + 4 * k);
                        sv->normal[k] = F32(c->source + NORMAL_OFFSET + 4 * k);
                    }
                }
                // Added for every occurrence, including those that get no output vertex of their
                // own, so that their transforms still count in the union.
                sv->groups.push_back(g);
                SeamCopyCmd* match = nullptr;
                for (SeamCopyCmd& cmd : sv->commands)
                    if (cmd.set == set && MdlFvfTexcoordsEqual(set->fvf, set->vertexSize, cmd.copy->source, c->source)) {
                        match = &cmd;
                        break;
                    }
                c->vertexCount = 1;
                // A match reuses the earlier copy's output vertex and joins no group, so
                // WriteVertices emits nothing for it and only points its remap entry there.
                // Without a match, because the set or the texture coordinates differ, the copy
                // becomes a vertex of its own.
                if (match) {
                    match->verts.push_back(c);
                } else {
                    sv->commands.push_back({c, {}, g, set});
                    c->seam = sv;
                    AddCopy(g, c);
                }
                ++nextSeam;
                ++v;
            }
            ASSERTMSG(v == s.vertexCount, "srcVertexIndex == geoHdr.vertexCount");
            ASSERTMSG(nextSeam == s.seams, "seamTerm==currSeamVert");
        }
    }
}

// Gives all output vertices of a seam the same transform set, so that the parts deform together
// there. It must run after FindSeams has gone through every set, because it depends on the final
// use marks of the ordinary vertices, and before WriteVertices, because it moves copies between
// groups.
void UniteSeamGroups(ComboTable* t, std::vector<TransformRemap>* remap) {
    for (SeamVertex& sv : t->seams) {
        u32 set[MDLEXP_MAX_GROUP_TRANSFORMS];
        u32 n = 0;
        for (const GroupData* g : sv.groups)
            for (u32 i = 0; i < g->count; ++i) {
                const u32 id = g->transforms[i];
                // Bones that nothing else uses are skipped, as are ones already collected, so a
                // seam does not keep a bone alive while it has another to follow.
                if (!(*remap)[id].use || std::find(set, set + n, id) != set + n)
                    continue;
                // The first four transforms found win. Groups {1, 2, 3} and {3, 4, 5}, all in use,
                // unite to {1, 2, 3, 4}, and 5 is logged and dropped.
                if (n == MDLEXP_MAX_GROUP_TRANSFORMS) {
                    LogMsg(2, "too many seam groups for combine");
                    continue;
                }
                set[n++] = id;
            }
        // None of the seam's bones is in use yet, so all of them are marked and the copies stay in
        // their own groups. Seams handled later see these bones as used.
        if (!n) {
            for (const GroupData* g : sv.groups)
                for (u32 i = 0; i < g->count; ++i)
                    Use(remap, g->transforms[i]);
            continue;
        }
        for (SeamCopyCmd& cmd : sv.commands) {
            GroupData* to = FindGroup(cmd.set, n, set);
            if (to == cmd.group)
                continue;
            GroupData* from = cmd.group;
            // Splicing moves the list node itself, so the copy's stored position stays valid
            // within the new group.
            to->copies.splice(to->copies.end(), from->copies, cmd.copy->at);
            // A group emptied this way is left out of the output unless cloth still flags it.
            if (from->copies.empty())
                from->flags &= ~GROUP_HAS_COPIES;
            to->flags |= GROUP_HAS_COPIES;
            cmd.group = to;
        }
    }
}

// Lays out the vertices group by group, so each group's vertices are contiguous, and fills remaps
// with the output index of each source vertex. Group numbers must be assigned before this call,
// and WriteIndexes needs the remaps afterwards.
void WriteVertices(ComboTable* t) {
    for (auto& owned : t->sets) {
        ComboSet* set = owned.get();
        const u32 stride = set->vertexSize;
        // Sized for the set's full vertex count and cut to the written length at the end, since
        // shared seam vertices produce no output.
        set->verts.assign((size_t)stride * set->vertexCount, 0);
        u32 n = 0;
        for (auto& group : set->groups) {
            for (CopyVertex* c : group->copies) {
                for (u32 i = 0; i < c->vertexCount; ++i) {
                    u8* out = set->verts.data() + (size_t)stride * (n + i);
                    // Fields past the normal (texture coordinates, tangents) go as they are.
                    std::memcpy(out, c->source + (size_t)stride * i, stride);
                    // The source's group word counts within its own geoset, so it is replaced by
                    // the number of the pooled group.
                    StoreLe32(out + GROUP_WORD_OFFSET, group->number);
                    set->remaps[c->geoset][c->sourceIndex + i] = n + i;
                }
                // Overwrites position and normal with the seam's common values, so that the
                // vertices on both sides of the seam coincide exactly.
                if (c->seam) {
                    ASSERT(c->vertexCount == 1);
                    u8* out = set->verts.data() + (size_t)stride * n;
                    for (u32 k = 0; k < 3; ++k) {
                        StoreLe32(out + 4 * k, std::bit_cast<u32>(c->seam->position[k]));
                        StoreLe32(out + NORMAL_OFFSET + 4 * k, std::bit_cast<u32>(c->seam->normal[k]));
                    }
                    // A seam has one command per output vertex. Only the one led by this copy is
                    // resolved here; the others are handled when their own copies are reached.
                    for (SeamCopyCmd& cmd : c->seam->commands) {
                        if (cmd.copy != c)
                            continue;
                        for (CopyVertex* shared : cmd.verts) {
                            ASSERT(shared->vertexCount == 1 && !shared->seam);
                            set->remaps[shared->geoset][shared->sourceIndex] = n;
                        }
                        cmd.verts.clear();
                    }
                }
                n += c->vertexCount;
            }
        }
        ASSERT((size_t)n * stride <= set->verts.size());
        set->verts.resize((size_t)n * stride);
    }
    // The seam records end here, so the seam pointers in the copies must not be followed after
    // this call.
    t->seamIndex.clear();
    t->seams.clear();
}

// Joins the sources' index lists level by level, translating each index through remaps.
void WriteIndexes(ComboTable* t) {
    for (auto& owned : t->sets) {
        ComboSet* set = owned.get();
        for (u32 d = 0; d < 3; ++d) {
            if (!set->indexCounts[d])
                continue;
            std::vector<u16>& out = set->tris[d];
            out.clear();
            for (u32 gi = 0; gi < set->geosets.size(); ++gi) {
                const SrcGeo& s = set->geosets[gi];
                // The stored list that serves level d, and where it lies.
                const u32 c0 = s.counts[0], c1 = s.counts[1], c2 = s.counts[2];
                // Finds the list by the same sharing rule as LocateGeo. With counts 300, 300, 120,
                // level 1 reads the level 0 list and level 2 starts 600 bytes in; with 300, 120,
                // 120, levels 1 and 2 both start there.
                const u8* list1 = c1 != c0 ? s.lists + 2 * (size_t)c0 : s.lists;
                const u8* list2 = c2 != c1 ? s.lists + 2 * ((size_t)c0 + (c1 != c0 ? c1 : 0)) : list1;
                const u8* list = d == 0 ? s.lists : d == 1 ? list1 : list2;
                const u32 count = s.counts[d];
                for (u32 i = 0; i < count; ++i)
                    out.push_back((u16)set->remaps[gi][LoadLe16(list + 2 * (size_t)i)]);
            }
            ASSERT(out.size() == set->indexCounts[d]);
        }
    }
}

// Builds all records in local buffers and hands them to geom only at the end, so a false return
// leaves geom untouched. Bones must have their final transform slots in remap by now.
bool WriteGeosets(ComboTable* t, const std::vector<TransformRemap>& remap, CModelGeometry* geom) {
    std::vector<u8> bytes;
    std::vector<u32> offsets;
    for (auto& owned : t->sets) {
        ComboSet* set = owned.get();
        if (!set->vertexCount)
            continue;
        const u32 v = (u32)(set->verts.size() / set->vertexSize);
        // Exactly 65536 vertices still fit, as the highest index is then 65535. This check also
        // rejects the sets whose indexes WriteIndexes had to cut to 16 bits.
        if (v > 0x10000)
            return false;
        std::vector<u32> groupCounts, transforms;
        for (auto& g : set->groups) {
            // Vertices refer to groups by number, so the numbering must count the same flagged
            // groups in this same order.
            if (!g->flags)
                continue;
            groupCounts.push_back(g->count);
            for (u32 i = 0; i < g->count; ++i) {
                const u32 slot = remap[g->transforms[i]].transform;
                // A transform without an output slot cannot be written, so the whole combination
                // fails.
                if (slot == NONE)
                    return false;
                transforms.push_back(slot);
            }
        }
        if (groupCounts.empty() || transforms.empty())
            return false;
        const u32 c0 = (u32)set->tris[0].size(), c1 = (u32)set->tris[1].size(), c2 = (u32)set->tris[2].size();
        offsets.push_back((u32)bytes.size());
        auto put = [&bytes](u32 w) {
            const size_t at = bytes.size();
            bytes.resize(at + 4);
            StoreLe32(bytes.data() + at, w);
        };
        const size_t head = bytes.size();
        // Growing by four bytes zeroes them; the 16-bit material index fills the first two and the
        // rest stay 0.
        bytes.resize(head + 4);
        StoreLe16(bytes.data() + head, (u16)set->outIndex);
        // The final 0 is the seam count: the seams are already welded, so the record ends after
        // the transform ids.
        for (u32 w : {c0, c1, c2, v, set->fvf, (u32)groupCounts.size(), (u32)transforms.size(), 0u})
            put(w);
        auto putList = [&bytes](const std::vector<u16>& list) {
            for (u16 i : list) {
                const size_t at = bytes.size();
                bytes.resize(at + 2);
                StoreLe16(bytes.data() + at, i);
            }
        };
        putList(set->tris[0]);
        // Equal counts mean a shared list, which is written once, matching how LocateGeo reads a
        // record.
        if (c1 != c0)
            putList(set->tris[1]);
        if (c2 != c1)
            putList(set->tris[2]);
        bytes.insert(bytes.end(), set->verts.begin(), set->verts.end());
        for (u32 w : groupCounts)
            put(w);
        for (u32 w : transforms)
            put(w);
    }
    geom->m_geoCount = (u32)offsets.size();
    geom->m_geos.bytes = std::move(bytes);
    geom->m_geos.offsets = std::move(offsets);
    geom->m_geos.count = geom->m_geoCount;
    geom->m_geosets.assign(3 * (size_t)geom->m_geoCount, nullptr);
    return true;
}

}  // namespace MdlCombine
