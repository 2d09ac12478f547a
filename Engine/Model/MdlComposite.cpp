// Composite models: an instance over a skeleton file alone, whose geometry is combined from part
// files later (and again whenever its parts change). The instance never uses the table's
// skeleton directly: it owns a child copy (and children of the lineage skeletons) that each
// combination rewrites, refreshed from the table's records first.
#include <algorithm>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlPlace.h"
#include "Engine/Model/MdlSeq.h"

namespace {

constexpr u32 MODEL_CREATE_COMPOSITE_BLITS = 0x1;  // items needing an absent blit texture are dropped

// Everything a child skeleton copies from its parent. The sequences are left alone on a refresh:
// they never change, and the instance's sequence states point into them.
void CopyContent(CModelSkeleton* dst, const CModelSkeleton* src, bool sequences) {
    dst->m_skeletonFlags = src->m_skeletonFlags;
    dst->m_headerWords[0] = src->m_headerWords[0];
    dst->m_headerWords[1] = src->m_headerWords[1];
    dst->m_classFlags = src->m_classFlags;
    std::copy(&src->m_cylinders[0][0], &src->m_cylinders[0][0] + 9, &dst->m_cylinders[0][0]);
    if (sequences) {
        dst->m_seqCount = src->m_seqCount;
        dst->m_sequences = src->m_sequences;
    }
    dst->m_soundCount = src->m_soundCount;
    dst->m_soundKeyRowCount = src->m_soundKeyRowCount;
    dst->m_soundBlock = src->m_soundBlock;
    dst->m_soundPaths = src->m_soundPaths;
    dst->m_timeTable = src->m_timeTable;
    dst->m_eventTimes = src->m_eventTimes;
    dst->m_events = src->m_events;
    dst->m_names = src->m_names;
    dst->m_records = src->m_records;
    dst->m_boneCount = src->m_boneCount;
    dst->m_boneWord = src->m_boneWord;
    dst->m_bones = src->m_bones;
    dst->m_visTracks = src->m_visTracks;
    dst->m_texAnims = src->m_texAnims;
    dst->m_cloudScaleTracks = src->m_cloudScaleTracks;
    dst->m_colorTracks = src->m_colorTracks;
    dst->m_floatTracks = src->m_floatTracks;
    dst->m_vectorTracks = src->m_vectorTracks;
    dst->m_byteTracks = src->m_byteTracks;
    dst->m_actionPointCount = src->m_actionPointCount;
    dst->m_actionPoints = src->m_actionPoints;
    dst->m_linkKey = src->m_linkKey;
    dst->m_linkScale = src->m_linkScale;
    dst->m_impostorDistance = src->m_impostorDistance;
    dst->m_lineageNames = src->m_lineageNames;
}

// A child of a table skeleton: same name, not in the table, holding its parent.
CModelSkeleton* MakeChild(CModelSkeleton* parent, bool withLineage) {
    ASSERTMSG(!parent->m_parent, "!m_parent");
    CModelSkeleton* child = new CModelSkeleton;
    child->m_name = parent->m_name;
    CopyContent(child, parent, true);
    ModelFileTake(parent);
    child->m_parent = parent;
    if (withLineage)
        for (CModelSkeleton* l : parent->m_lineage) {
            ASSERTMSG(l && !l->m_parent, "m_lineage[i] && !m_lineage[i]->m_parent");
            CModelSkeleton* lc = MakeChild(l, false);
            ModelFileTake(lc);
            child->m_lineage.push_back(lc);
        }
    return child;
}

// Back to a fresh copy of the parents before a combination rewrites it again.
void Refresh(CModelSkeleton* child) {
    CModelSkeleton* parent = child->m_parent;
    ASSERTMSG(parent, "m_parent");
    ASSERT(parent->m_lineage.size() == child->m_lineage.size());
    for (size_t i = 0; i < child->m_lineage.size(); ++i) {
        CModelSkeleton* lc = child->m_lineage[i];
        ASSERTMSG(!parent->m_lineage[i]->m_parent && lc->m_parent == parent->m_lineage[i],
                  "!parent->m_lineage[i]->m_parent && m_lineage[i]->m_parent");
        CopyContent(lc, parent->m_lineage[i], false);
    }
    CopyContent(child, parent, false);
}

struct KeptOverlay {
    u32 id;
    float weight;
    u32 flags;
    i32 tick;
};

}  // namespace

HModel ModelCreateComposite(const char16_t* skelName, const float position[3], u32 flags,
                            const HGrTexture blitTexs[6]) {
    ASSERTMSG(skelName, "skelFileName");
    CModelSkeleton* table = nullptr;
    ModelLoadFiles(skelName, nullptr, &table, nullptr);
    CModelSkeleton* skel = MakeChild(table, true);
    CModelGeometry* geom = new CModelGeometry;
    return ModelCreateBuilt(new CModel(skel, geom, flags | MODEL_CREATE_NO_IMPOSTOR, position), blitTexs);
}

void ModelCombineFiles(HModel model, u32 count, const char16_t* const* names, u32* outFlags) {
    ASSERTMSG(count, "geomCount");
    ASSERTMSG(names, "geomFileNames");
    CModel* m = ModelFromHandle(model);
    std::vector<u32> scratch;
    if (!outFlags) {
        scratch.resize(count);
        outFlags = scratch.data();
    }
    std::fill(outFlags, outFlags + count, 0u);
    CModelSkeleton* skel = m->m_skel;
    CModelGeometry* geom = m->m_geom;
    char16_t printable[300];
    MdlPrintableName(skel->m_name.c_str(), printable, 300);
    // Only an instance made by ModelCreateComposite owns its geometry and skeleton.
    if (!skel->m_parent || !geom->m_name.empty()) {
        LogMsg(2, "Model %S: not a composite; parts are not combined", printable);
        return;
    }
    if (!(skel->m_parent->m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) && skel->IsValid()) {
        LogMsg(2, "Model %S: the skeleton is not a composite's; parts are not combined", printable);
        return;
    }

    ModelUnbuild(m);
    // The children of every action point, by key, and the overlays, to be put back.
    std::vector<std::pair<u32, std::vector<CModel*>*>> kept;
    for (ModelActionPoint& p : m->m_actionPoints)
        if (p.children)
            kept.push_back({p.key, p.children});
    m->m_actionPoints.clear();
    std::vector<KeptOverlay> overlays;
    for (const ModelSeqOverlay& o : m->m_overlays)
        if (o.state.seq && std::none_of(overlays.begin(), overlays.end(),
                                        [&](const KeptOverlay& k) { return k.id == o.state.seq->id; }))
            overlays.push_back({o.state.seq->id, o.weight, o.state.flags, o.state.tick});
    m->m_overlays.clear();

    Refresh(skel);
    ModelMaterialSetsDestroy(geom);
    geom->Clear();
    if (m->m_flags2 & 0x10)
        m->m_flags &= ~0x20u;
    m->m_flags2 = (m->m_flags2 & 0x8FFFFFF9u) | 0x1;
    if (m->m_flags & MODEL_CREATE_COMPOSITE_BLITS)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_COMPOSITED;

    std::vector<CModelGeometry*> parts(count, nullptr);
    // The first file that keeps the composite the placeholder, named in the log: the skeleton
    // (or its lineage) when it did not load, else a part that loaded no components.
    const char16_t* missing = skel->IsValid() ? nullptr : skel->m_name.c_str();
    for (const CModelSkeleton* l : skel->m_lineage)
        if (!missing && (!l || !l->IsValid()))
            missing = skel->m_name.c_str();
    for (u32 i = 0; i < count; ++i) {
        ModelLoadFiles(names[i], &parts[i], nullptr, nullptr);
        ModelFileTake(parts[i]);
        if (!missing && !parts[i]->ComponentCount())
            missing = names[i];
    }
    if (!missing) {
        MdlCombineGeometry(geom, count, parts.data(), skel, m->m_blitTexs, outFlags);
    } else if (missing == skel->m_name.c_str()) {
        LogMsg(2, "Model %S: the skeleton did not load; the composite stays the placeholder", printable);
    } else {
        char16_t part[300];
        MdlPrintableName(missing, part, 300);
        LogMsg(2, "Model %S: part '%S' is missing; the composite stays the placeholder", printable, part);
    }
    for (CModelGeometry* p : parts)
        ModelFileRelease(p);

    ModelBuild(m);
    ModelSetSortGroup(model, 1);

    // The skeleton's points again; children move to the point of their key, or are let go.
    m->m_actionPoints.resize(skel->m_actionPointCount);
    for (u32 i = 0; i < skel->m_actionPointCount; ++i) {
        const float inf = std::numeric_limits<float>::infinity();
        m->m_actionPoints[i] =
            ModelActionPoint{{inf, inf, inf}, {0, 0, 0}, 1, LoadLe32(&skel->m_actionPoints[24 * (size_t)i]), nullptr};
    }
    for (auto& [pointKey, children] : kept) {
        const u32 key = pointKey;
        auto point = std::find_if(m->m_actionPoints.begin(), m->m_actionPoints.end(),
                                  [key](const ModelActionPoint& p) { return p.key == key; });
        if (point != m->m_actionPoints.end()) {
            point->visible = 1;
            if (!point->children) {
                point->children = children;
                continue;
            }
            point->children->insert(point->children->end(), children->begin(), children->end());
        } else {
            for (CModel* child : *children) {
                child->m_flags &= ~MODEL_INST_LINKED;
                child->m_flags |= MODEL_INST_DIRTY;
                --m->m_linkCount;
                child->DecRef();
            }
        }
        delete children;
    }
    for (const KeptOverlay& o : overlays) {
        ModelSeqAddOverlay(model, o.id, o.weight, o.flags);
        for (ModelSeqOverlay& now : m->m_overlays)
            if (now.state.seq && now.state.seq->id == o.id)
                now.state.tick = o.tick;
    }
    m->m_flags |= MODEL_INST_DIRTY;
    m->m_visibility = ~0u;
    if (m->m_currentOpacity != 255)
        m->m_flags |= MODEL_INST_COLORS_DIRTY;
}

void ModelCombineFileIds(HModel model, u32 count, const u32* fileIds, u32* outFlags) {
    std::vector<std::u16string> paths(count);
    std::vector<const char16_t*> names(count);
    for (u32 i = 0; i < count; ++i) {
        char16_t path[PATH_MAX_CHARS];
        FilePathFromId(fileIds[i], path);
        paths[i] = path;
        names[i] = paths[i].c_str();
    }
    ModelCombineFiles(model, count, names.data(), outFlags);
}
