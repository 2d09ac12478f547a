// Model instances: construction over shared files, destruction, linking of children to action
// points, opacity and the small accessors.
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlMtl.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlPlace.h"
#include "Engine/Model/MdlSeq.h"

namespace {

// ModelGetLinkSphere gathers action points with this key and accepts the result only when exactly
// one has it.
constexpr u32 MODEL_LINK_SPHERE_KEY = 0x64B0B3FA;

// Live CModel count: the constructor adds one, the destructor takes one off, and the fall to zero
// starts the shared clean-up unless s_keepUnused is set.
i32 s_instanceCount = 0;
u32 s_keepUnused = 0;

void LinkOpacity(CModel* model, u32 opacity);

}  // namespace

// The handle must be a live one opened under MODEL_HANDLE_KEY. The accessors below use the result
// without testing for null, so a wrong handle has to be caught by this assert.
CModel* ModelFromHandle(HModel model) {
    CModel* m = static_cast<CModel*>(HandleLookup(model, MODEL_HANDLE_KEY));
    ASSERT(m && "iModel");
    return m;
}

i32 ModelInstanceCount() {
    return s_instanceCount;
}

// Takes one reference on each shared file record, which the destructor gives back. The sequence
// state is set up last, once the files, action points and impostor are in place.
CModel::CModel(CModelSkeleton* skel, CModelGeometry* geom, u32 flags, const float position[3]) {
    m_place.position = {position[0], position[1], position[2]};
    m_flags = flags | 0x4020000;
    ASSERT(!m_geom);
    ++s_instanceCount;
    ModelFileTake(geom);
    ModelFileTake(skel);
    m_geom = geom;
    m_skel = skel;
    const float inf = std::numeric_limits<float>::infinity();
    // One entry per 24-byte skeleton record, in the same order. The position starts at infinity;
    // ModelGetLinkPoints does not read it until the instance is posed, and the child list stays
    // null until the first link.
    m_actionPoints.resize(skel->m_actionPointCount);
    for (u32 i = 0; i < skel->m_actionPointCount; ++i) {
        ModelActionPoint& p = m_actionPoints[i];
        p = ModelActionPoint{
            {inf, inf, inf}, {0, 0, 0}, 1, LoadLe32(&skel->m_actionPoints[24 * (size_t)i]), nullptr};
    }
    // Without an impostor of its own the instance is never drawn as one.
    m_impostorDistanceSq = inf;
    // An impostor needs all three: the creator did not forbid it, the skeleton allows it and
    // impostors are enabled. Otherwise the threshold stays at the infinity set above.
    if (!(flags & MODEL_CREATE_NO_IMPOSTOR) && (skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) &&
        ImpostorsEnabled()) {
        const float forward[3] = {m_place.forward.x, m_place.forward.y, m_place.forward.z};
        const float up[3] = {m_place.up.x, m_place.up.y, m_place.up.z};
        m_impostorId = ImpostorRegister(geom, skel, position, forward, up, MODEL_IMPOSTOR_ANGLES, flags & 0x40);
        m_flags |= MODEL_INST_IMPOSTOR;
        m_impostorDistanceSq = skel->m_impostorDistance * skel->m_impostorDistance;
    }
    ModelSeqInit(this);
}

// Gives back what the instance holds: its built state, blit textures, links to children, impostor
// and finally the two file records.
CModel::~CModel() {
    ModelUnbuild(this);
    for (HGrTexture& t : m_blitTexs) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    for (size_t i = m_actionPoints.size(); i-- > 0;) {
        std::vector<CModel*>* children = m_actionPoints[i].children;
        if (!children)
            continue;
        for (CModel* child : *children) {
            // Cleared before DecRef, because the link's reference may be the child's last. A child
            // that lives on can then be linked to another parent.
            child->m_flags &= ~MODEL_INST_LINKED;
            child->DecRef();
        }
        delete children;
    }
    m_actionPoints.clear();
    HandleCloseSafe(m_grEffectModel);
    ImpostorRelease(m_impostorId);
    ModelFileRelease(m_geom);
    ModelFileRelease(m_skel);
    // Comes after both file releases, so that the records this last instance held can already
    // count as unused when the unused files are deleted.
    if (--s_instanceCount == 0 && !s_keepUnused) {
        ModelFileDeleteUnused();
        ModelMaterialsShutdown();
    }
}

namespace {

MathVec3 Vec(const float v[3]) {
    return {v[0], v[1], v[2]};
}

// Reads the placement back from the instance instead of taking the caller's vectors, so the
// impostor gets the values as the placement rules left them. Each position setter must therefore
// call it after its ModelPlace function. Id 0 means no impostor.
void PlaceImpostor(const CModel* m) {
    if (!m->m_impostorId)
        return;
    const ModelPlacement& p = m->m_place;
    const float position[3] = {p.position.x, p.position.y, p.position.z};
    const float forward[3] = {p.forward.x, p.forward.y, p.forward.z};
    const float up[3] = {p.up.x, p.up.y, p.up.z};
    ImpostorSetPlacement(m->m_impostorId, position, forward, up);
}

}  // namespace

void ModelSetPosition(HModel model, const float position[3], const float forward[3], const float up[3]) {
    CModel* m = ModelFromHandle(model);
    ModelPlaceSetPosition(&m->m_place, &m->m_flags, Vec(position), Vec(forward), Vec(up));
    PlaceImpostor(m);
}

void ModelSetPositionDir(HModel model, const float position[3], const float forward[3]) {
    CModel* m = ModelFromHandle(model);
    ModelPlaceSetPositionDir(&m->m_place, &m->m_flags, Vec(position), Vec(forward));
    PlaceImpostor(m);
}

void ModelSetPositionOnly(HModel model, const float position[3]) {
    CModel* m = ModelFromHandle(model);
    ModelPlaceSetPositionOnly(&m->m_place, &m->m_flags, Vec(position));
    PlaceImpostor(m);
}

void ModelSetScale(HModel model, float scale) {
    CModel* m = ModelFromHandle(model);
    ModelPlaceSetScale(&m->m_place, &m->m_flags, scale);
}

float ModelGetScale(HModel model) {
    return ModelFromHandle(model)->m_place.scale;
}

bool ModelIsLoaded(HModel model) {
    return (ModelFromHandle(model)->m_flags & MODEL_INST_LOADED) != 0;
}

bool ModelIsPosed(HModel model) {
    return (ModelFromHandle(model)->m_flags & MODEL_INST_POSED) != 0;
}

u32 ModelGetClassFlags(HModel model) {
    return ModelFromHandle(model)->m_geom->m_classFlags;
}

u32 ModelGetSkeletonClassFlags(HModel model) {
    return ModelFromHandle(model)->m_skel->m_classFlags;
}

void ModelGetFileName(HModel model, u32 chars, char16_t* buffer) {
    StrCopy(buffer, ModelFromHandle(model)->m_skel->m_name.c_str(), chars);
}

// Each cylinder row holds radius, height and base in that order; index must be 0 to 2.
void ModelGetBoundingCylinder(HModel model, u32 index, float* radius, float* height, float* base) {
    CModel* m = ModelFromHandle(model);
    ASSERT(index < 3);
    *radius = m->m_skel->m_cylinders[index][0];
    *height = m->m_skel->m_cylinders[index][1];
    *base = m->m_skel->m_cylinders[index][2];
}

u32 ModelGetLinkPoint(HModel model) {
    return ModelFromHandle(model)->m_skel->m_linkKey;
}

// A stored scale of 0 counts as not set and gives 1, so multiplying by the result does not shrink
// a child to nothing.
float ModelGetLinkScale(HModel model) {
    float s = ModelFromHandle(model)->m_skel->m_linkScale;
    return s == 0.0f ? 1.0f : s;
}

void ModelGetLinkKeys(HModel model, TArray<u32>* keys) {
    CModel* m = ModelFromHandle(model);
    keys->Reserve(keys->Count() + (u32)m->m_actionPoints.size());
    for (const ModelActionPoint& p : m->m_actionPoints)
        keys->Add(p.key);
}

// Appends three floats per matching action point, without clearing the arrays: two points with the
// key add six. Before the first pose each match adds the model's own position and forward vector
// instead. directions may be null, positions may not.
void ModelGetLinkPoints(HModel model, u32 key, TArray<float>* positions, TArray<float>* directions) {
    CModel* m = ModelFromHandle(model);
    if (!(m->m_flags & MODEL_INST_LOADED))
        return;
    const bool posed = (m->m_flags & MODEL_INST_POSED) != 0;
    for (const ModelActionPoint& p : m->m_actionPoints) {
        if (p.key != key)
            continue;
        const float* pos = posed ? p.position : &m->m_place.position.x;
        const float* dir = posed ? p.direction : &m->m_place.forward.x;
        positions->Add(pos, 3);
        if (directions)
            directions->Add(dir, 3);
    }
}

bool ModelGetLinkSphere(HModel model, u32 cylinder, float centre[3], float* radius) {
    CModel* m = ModelFromHandle(model);
    if (cylinder != 2)
        return false;
    TArray<float> points;
    ModelGetLinkPoints(model, MODEL_LINK_SPHERE_KEY, &points, nullptr);
    // The count is in floats, so 3 means exactly one point. An instance that is not loaded or
    // lacks the key gives 0 and two points give 6; both fail and leave centre and radius
    // untouched.
    if (points.Count() != 3)
        return false;
    centre[0] = points[0];
    centre[1] = points[1];
    centre[2] = points[2];
    *radius = m->m_skel->m_cylinders[2][0];
    return true;
}

void ModelGetSoundFiles(HModel model, u32 key, TArray<const char16_t*>* paths) {
    const CModelSkeleton* s = ModelFromHandle(model)->m_skel;
    // The sound block starts with m_soundCount records of 22 bytes, and the 12-byte key rows
    // follow them. The search needs those rows in ascending key order.
    const u8* rows = s->m_soundBlock.data() + 22 * (size_t)s->m_soundCount;
    u32 lo = 0, hi = s->m_soundKeyRowCount;
    // Finds the first row whose key is not below the wanted one, so that the loop after it meets
    // every duplicate. With keys 5, 9, 9, 12 and key 9, hi goes 4, 2, 1, then lo becomes 1, and
    // rows 1 and 2 are read.
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (LoadLe32(rows + 12 * (size_t)mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A key row: the key, the sound path's index, a word the sound code reads.
    for (u32 i = lo; i < s->m_soundKeyRowCount && LoadLe32(rows + 12 * (size_t)i) == key; ++i) {
        u32 path = LoadLe32(rows + 12 * (size_t)i + 4);
        // A row whose path index lies past the table is skipped, and the rows after it are still
        // read.
        if (path < s->m_soundPaths.Count())
            paths->Add(s->m_soundPaths.At(path));
    }
}

void ModelLink(HModel parent, u32 key, HModel child, u32 linkFlags) {
    CModel* p = ModelFromHandle(parent);
    CModel* c = static_cast<CModel*>(HandleLookup(child, MODEL_HANDLE_KEY));
    ASSERT(c && "iLink");
    ModelLinkInstance(p, key, c, linkFlags);
}

// Every refusal comes before the first change, so a refused link leaves both models as they were.
// A key the parent lacks is refused without a log line. Where several action points share the key,
// the first takes the child, and ModelUnlinkInstance relies on the same choice.
void ModelLinkInstance(CModel* p, u32 key, CModel* c, u32 linkFlags) {
    if (c->m_flags & MODEL_INST_LINKED) {
        LogMsg(2, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    ModelActionPoint* point = nullptr;
    for (ModelActionPoint& a : p->m_actionPoints)
        if (a.key == key) {
            point = &a;
            break;
        }
    if (!point)
        return;
    if ((linkFlags & MODEL_LINK_TRANSIENT) && !(c->m_flags & MODEL_INST_LOADED)) {
        // A transient child disappears when its sequence ends, which a model without files
        // never reaches: refused, so that the counts stay as they were.
        char16_t printable[300];
        MdlPrintableName(c->m_skel->m_name.c_str(), printable, 300);
        LogMsg(2, "Model %S: invalid model file cannot be linked", printable);
        return;
    }
    // Made on the first link and kept even when unlinking empties it; the parent's destructor
    // deletes it.
    if (!point->children)
        point->children = new std::vector<CModel*>();
    point->children->push_back(c);
    c->m_flags |= MODEL_INST_LINKED;
    if (linkFlags & MODEL_LINK_TRANSIENT)
        c->m_flags |= MODEL_INST_TRANSIENT;
    ++p->m_linkCount;
    // The parent holds its own reference, so the child outlives the caller's handle until it is
    // unlinked or the parent is destroyed.
    c->IncRef();
    if (linkFlags & MODEL_LINK_SHOW_HIDDEN)
        c->m_flags |= 0x200000;
    // The child starts from the parent's target opacity, not the current one, and passes it on to
    // its own inheriting children. The flag lets later changes on the parent reach it.
    if (!(linkFlags & MODEL_LINK_OWN_OPACITY)) {
        c->m_flags |= MODEL_INST_INHERIT_OPACITY;
        LinkOpacity(c, p->m_targetOpacity);
    }
    // A following child starts the sequence the parent is playing, if there is one. A transient
    // link adds 0x4 to the play flags, giving 6 instead of 2.
    if (!(linkFlags & MODEL_LINK_OWN_SEQUENCE)) {
        c->m_flags |= MODEL_INST_FOLLOW_PARENT;
        if (p->m_seq.seq)
            ModelSeqPlayById(c, p->m_seq.seq->id, (linkFlags & MODEL_LINK_TRANSIENT) ? 6 : 2);
    }
    if (linkFlags & MODEL_LINK_UPDATE_ALONE)
        c->m_flags |= 0x8000;
    p->m_flags |= MODEL_INST_DIRTY;
    if (p->m_flags & 0x10)
        c->m_flags |= MODEL_INST_DIRTY;
}

void ModelUnlink(HModel parent, u32 key, HModel child) {
    CModel* p = ModelFromHandle(parent);
    CModel* c = static_cast<CModel*>(HandleLookup(child, MODEL_HANDLE_KEY));
    ASSERT(c && "iLink");
    ModelUnlinkInstance(p, key, c);
}

// Does nothing if the child is not linked, or is not in the list of the first action point with
// the key. The key must therefore be the one used for linking.
void ModelUnlinkInstance(CModel* p, u32 key, CModel* c) {
    if (!(c->m_flags & MODEL_INST_LINKED))
        return;
    for (ModelActionPoint& a : p->m_actionPoints) {
        if (a.key != key)
            continue;
        if (!a.children)
            return;
        std::vector<CModel*>& list = *a.children;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] != c)
                continue;
            // The last child fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B.
            list[i] = list.back();
            list.pop_back();
            // Clears the linked, transient, update-alone, follow-parent and inherit-opacity flags,
            // so that the next link sets them afresh from its own link flags.
            c->m_flags &= ~(0x800000u | 0x80000u | 0x8000u | 0x4000u | 0x2000u);
            c->m_flags |= MODEL_INST_DIRTY;
            ASSERT(c->RefCount() && "prevCount");
            --p->m_linkCount;
            // Last use of the child: this may drop the final reference and destroy it.
            c->DecRef();
            return;
        }
        return;
    }
}

namespace {

// Sets the target opacity and walks down through the children that inherit it. The walk stops at a
// model that is not loaded or already has the value, so its children are not visited. Only the low
// byte counts: 256 becomes 0.
void LinkOpacity(CModel* model, u32 opacity) {
    if (!(model->m_flags & MODEL_INST_LOADED))
        return;
    opacity &= 0xFF;
    if (opacity == model->m_targetOpacity)
        return;
    model->m_targetOpacity = opacity;
    model->m_flags |= MODEL_INST_DIRTY | MODEL_INST_COLORS_DIRTY;
    for (ModelActionPoint& a : model->m_actionPoints)
        if (a.children)
            for (CModel* c : *a.children)
                if (c->m_flags & MODEL_INST_INHERIT_OPACITY)
                    LinkOpacity(c, opacity);
}

}  // namespace

void ModelSetInstanceOpacity(CModel* model, u32 opacity) {
    opacity &= 0xFF;
    if (opacity == model->m_currentOpacity)
        return;
    // Worked out before the old value is overwritten. Materials are applied again only when the
    // opacity enters or leaves 255: 255 to 254 does so, 254 to 100 does not.
    const bool switchSets = (opacity == 255) != (model->m_currentOpacity == 255);
    model->m_currentOpacity = opacity;
    model->m_flags |= MODEL_INST_DIRTY | MODEL_INST_COLORS_DIRTY;
    if (switchSets)
        ModelApplyMaterials(model);
    for (ModelActionPoint& a : model->m_actionPoints)
        if (a.children)
            for (CModel* c : *a.children)
                if (c->m_flags & MODEL_INST_INHERIT_OPACITY)
                    ModelSetInstanceOpacity(c, opacity);
}

// Moves only the target; the current opacity is changed separately through
// ModelSetInstanceOpacity.
void ModelSetOpacity(HModel model, u32 opacity) {
    LinkOpacity(ModelFromHandle(model), opacity);
}

void ModelSetCurrentOpacity(HModel model, u32 opacity) {
    ModelSetInstanceOpacity(ModelFromHandle(model), opacity);
}

u32 ModelGetTargetOpacity(HModel model) {
    return ModelFromHandle(model)->m_targetOpacity;
}

// The group goes straight to the graphics models that exist at the time of the call and is not
// stored on the instance.
void ModelSetSortGroup(HModel model, u32 group) {
    CModel* m = ModelFromHandle(model);
    if (m->m_grModel)
        GrModelSetSortGroup(m->m_grModel, group);
    if (m->m_grEffectModel)
        GrModelSetSortGroup(m->m_grEffectModel, group);
}

void ModelSetImpostorDistance(HModel model, float distance) {
    CModel* m = ModelFromHandle(model);
    if (!(m->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) || !(m->m_flags & MODEL_INST_LOADED))
        return;
    // Zero restores the distance from the skeleton file.
    if (distance == 0.0f)
        distance = m->m_skel->m_impostorDistance;
    // Squares the distance but keeps its sign: 30 gives 900 and -30 gives -900. A plain square
    // would turn a negative distance into a positive one.
    m->m_impostorDistanceSq = distance * std::fabs(distance);
    // Positive infinity switches the impostor off but keeps its registration, so a later finite
    // distance can switch it on again through m_impostorId.
    if (std::isinf(distance) && distance > 0) {
        m->m_flags = (m->m_flags & ~MODEL_INST_IMPOSTOR) | MODEL_INST_DIRTY;
    } else if (m->m_impostorId) {
        m->m_flags |= MODEL_INST_IMPOSTOR;
    }
}

// Read only when the last instance dies, so it must be set before then; clearing it later deletes
// nothing by itself.
void ModelSetKeepUnused(u32 flag) {
    s_keepUnused = flag;
}
