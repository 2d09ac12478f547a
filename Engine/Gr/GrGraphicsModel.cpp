// Graphics models: creation, duplication, the setters, the queries and ray intersection.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <xmmintrin.h>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/GrView.h"

namespace {

// Handle-taking functions resolve their model here. A handle that yields no model asserts inside
// GrModelFromHandle, so callers skip the null test. No reference is taken, so the handle must stay
// open while the pointer is in use.
CGrModel* Model(HGrModel model) {
    return GrModelFromHandle(model);
}

// Called first by the functions that swap a view, light zone, material or geometry, or that
// refresh the bounds, because a queued model must keep those as they were when it was queued. The
// colour and visibility setters do without it.
void NotQueued(const CGrModel* m) {
    ASSERTMSG(m->m_renderRefCount == 0, "m_renderRefCount == 0");
}

// The reference points into the vector's own storage, so it must not be kept across a resize of
// m_submodel.
GrModelSubmodel& Submodel(CGrModel* m, u32 index) {
    ASSERTMSG(index < m->m_submodel.size(), "index < m_submodel.Count()");
    return m->m_submodel[index];
}

// GrModelStoreTransform's test of a matrix, on whole rows: every row's x, y, z squared and summed
// is finite and every translation lies within a million.
bool Sound(const CGrMatrix& x) {
    // After the transpose each register holds one column: c0 the three x values, c1 the y, c2 the
    // z, and t the three translations. One lane then stands for one row, and the fourth lane is
    // zero padding.
    __m128 c0 = _mm_loadu_ps(x.m[0]), c1 = _mm_loadu_ps(x.m[1]), c2 = _mm_loadu_ps(x.m[2]), t = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, t);
    const __m128 len = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, c0), _mm_mul_ps(c1, c1)), _mm_mul_ps(c2, c2));
    // Subtracting a number from itself gives 0 only if it is finite; infinity and NaN both give
    // NaN, which compares unequal. This also catches finite elements whose squares overflow.
    const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(len, len), _mm_setzero_ps());
    // Clearing the sign bit with andnot gives the absolute value. A NaN translation fails the
    // less-than test, so it needs no test of its own.
    const __m128 near = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), t), _mm_set1_ps(1000000.0f));
    // Only lanes 0 to 2 are real rows, hence the mask 0x7. A matrix whose second row alone is bad
    // gives 0x5 and is turned down.
    return (_mm_movemask_ps(_mm_and_ps(finite, near)) & 0x7) == 0x7;
}

// Geosets and dynamic sets share this lookup key. Which of the two was passed is settled later, by
// GetType in SetGeometryOf.
CIGrIdObject* GeometryFromHandle(const void* handle) {
    auto* g = static_cast<CIGrIdObject*>(HandleLookup(handle, GR_GEOSET_KEY));
    ASSERTMSG(g, "geometryPtr");
    return g;
}

// Takes the references of the geometry's kind: a geoset twice (drawing and picking).
void SetGeometryOf(CGrModel* m, GrModelSubmodel& s, CIGrIdObject* g) {
    // The submodel must hold no geometry yet: old pointers are overwritten without a DecRef, so a
    // replacement runs DropGeometry first. Afterwards exactly one of geosetId and dynasetId is
    // real and the other is 0xFFFFFFFF.
    if (g->GetType() == GR_ID_GEOSET) {
        s.geoset = static_cast<CGrGeoset*>(g);
        s.pick = s.geoset;
        g->IncRef();
        g->IncRef();
        s.rec.geosetId = g->GetId();
        s.rec.dynasetId = 0xFFFFFFFF;
    } else {
        s.dynaset = static_cast<CIGrDynamicSet*>(g);
        g->IncRef();
        s.rec.dynasetId = g->GetId();
        s.rec.geosetId = 0xFFFFFFFF;
    }
    s.rec.modelId = m->GetId();
}

// Gives back what SetGeometryOf took. For a geoset, pick and geoset name the same object and each
// owns a reference, so both are released. All three pointers are cleared because SetGeometryOf
// fills in only one kind and would otherwise leave the other dangling.
void DropGeometry(GrModelSubmodel& s) {
    if (s.pick)
        s.pick->DecRef();
    if (s.geoset)
        s.geoset->DecRef();
    if (s.dynaset)
        s.dynaset->DecRef();
    s.pick = s.geoset = nullptr;
    s.dynaset = nullptr;
}

// Copies the material's sorting, shader and collage values into the submodel's record as a
// snapshot. It takes no reference: the caller must already have added one for the pointer stored
// here.
void FillMaterial(GrModelSubmodel& s, CGrMaterial* material) {
    s.material = material;
    GrMaterialInfo info;
    GrMaterialGetInfo(material, &info);
    s.rec.sortOrder = info.sortOrder;
    s.rec.shaderId = info.shaderId;
    s.rec.shaderFlags = info.shaderFlags;
    s.rec.collageId = info.collageId;
    s.rec.materialFlags = info.materialFlags;
}

// Enlarges and never shrinks. Going from 2 to 5 keeps entries 0 and 1 and zeroes entries 2 to 4;
// asking for 2 when there are 5 changes nothing.
void Grow(TArray<CGrMatrix>* a, u32 count) {
    const u32 old = a->Count();
    if (count <= old)
        return;
    a->SetCount(count);
    std::memset(static_cast<void*>(a->Ptr() + old), 0, (count - old) * sizeof(CGrMatrix));
}

// The texture transforms for the largest count among the materials, the effect transforms for
// the largest among those whose shaders take them.
void SizeTransforms(CGrModel* m) {
    // Reads the shader flags from each record, so FillMaterial must have run for every submodel
    // beforehand.
    for (GrModelSubmodel& s : m->m_submodel) {
        const u32 n = GrMaterialGetTransformCount(s.material);
        Grow(&m->m_texture, n);
        if (s.rec.shaderFlags & GR_SHADER_EFFECT_TRANSFORMS)
            Grow(&m->m_effect, n);
    }
}

// Returns a model with one reference, which belongs to the caller. Without a visible array every
// submodel starts visible, and without a colour array each starts as 0xFFFFFFFF.
CGrModel* Create(u32 count, CIGrIdObject* const* geometry, CGrMaterial* const* materials, const u32* visible,
                 const u32* colors) {
    CGrModel* m = new CGrModel;
    m->IncRef();
    m->m_submodel.resize(count);
    for (u32 i = 0; i < count; ++i) {
        GrModelSubmodel& s = m->m_submodel[i];
        SetGeometryOf(m, s, geometry[i]);
        GrMaterialAddRef(materials[i]);
        FillMaterial(s, materials[i]);
        s.rec.submodel = i;
        s.rec.viewId = 0xFFFFFFFF;
        s.rec.color = colors ? colors[i] : 0xFFFFFFFF;
        s.visible = visible ? visible[i] : 1;
    }
    // Runs after the loop because the transform arrays are sized from the materials just stored,
    // and the combiner needs the geometry of all submodels in place.
    SizeTransforms(m);
    GrCombinerBuild(m);
    return m;
}

HGrModel MakeHandle(CGrModel* m) {
    HGrModel h = HandleCreateAs<HGrModel>(m, "HGrModel", GR_MODEL_KEY);
    // The creation reference is given up only once the handle exists, so the handle is what keeps
    // the model alive from here on.
    m->DecRef();
    return h;
}

void SetView(CGrModel* m) {
    NotQueued(m);
    CGrView* view = GrTransformGetView();
    // The current view may be the one the model already holds. Taking the new reference before
    // releasing the old keeps its count from reaching zero in between.
    view->IncRef();
    if (m->m_frustum)
        GrTransformReleaseView(m->m_frustum);
    m->m_frustum = view;
}

void SetZone(CGrModel* m, CHandleObject* zone) {
    NotQueued(m);
    // Same order as in SetView, for the case where the zone does not change. A null zone is
    // allowed and leaves the model without one.
    if (zone)
        zone->IncRef();
    if (m->m_lightZone)
        m->m_lightZone->DecRef();
    m->m_lightZone = zone;
}

void SetMaterialOf(CGrModel* m, u32 index, CGrMaterial* material) {
    GrModelSubmodel& s = Submodel(m, index);
    // Referenced before the old material is released, since both may be the same object.
    GrMaterialAddRef(material);
    GrMaterialRelease(s.material);
    FillMaterial(s, material);
    const u32 n = GrMaterialGetTransformCount(material);
    // Entries already set survive a change of material; a material that needs fewer transforms
    // leaves the extra ones in place.
    Grow(&m->m_texture, n);
    Grow(&m->m_effect, n);
}

// Keeps the world transforms across a rebuild of the combiner.
void Rebuild(CGrModel* m) {
    // Saved by world index and not by combined slot, because m_worldToCombined may point a given
    // world index at a different slot once the geometry has changed.
    std::vector<CGrMatrix> world(m->m_worldToCombined.Count());
    for (u32 w = 0; w < world.size(); ++w)
        world[w] = m->m_combined[m->m_worldToCombined[w]];
    GrCombinerBuild(m);
    // The new geometry may use more or fewer world transforms. Going from 5 to 3 restores three
    // and drops two; going from 3 to 5 restores three and leaves the last two as GrCombinerBuild
    // set them.
    const u32 keep = std::min((u32)world.size(), m->m_worldToCombined.Count());
    for (u32 w = 0; w < keep; ++w)
        m->m_combined[m->m_worldToCombined[w]] = world[w];
}

void SetTransformAt(TArray<CGrMatrix>* a, u32 index, u32 stack) {
    // Setting index 3 in an array of one entry grows it to four, with entries 1 and 2 zeroed until
    // they are set themselves.
    Grow(a, index + 1);
    (*a)[index] = *GrTransformGetMatrix(stack);
}

}  // namespace

// The render and cache counts must be back at zero by now; the tag is logged before the assertion
// to tell which model it was. The references are then released, and the base class destructor
// unregisters the id last.
CGrModel::~CGrModel() {
    if (m_renderRefCount) {
        LogMsg(2, "Model 0x%x closed while queued for render.\n", m_tag);
        ErrAssert("Model closed while in render queue", __FILE__, __LINE__);
    }
    if (m_cachedCount) {
        LogMsg(2, "Model 0x%x closed while cached.\n", m_tag);
        ErrAssert("Model closed while cached", __FILE__, __LINE__);
    }
    for (size_t i = m_submodel.size(); i-- > 0;) {
        if (m_submodel[i].material)
            GrMaterialRelease(m_submodel[i].material);
        DropGeometry(m_submodel[i]);
    }
    if (m_frustum)
        GrTransformReleaseView(m_frustum);
    if (m_lightZone)
        m_lightZone->DecRef();
    if (m_lightZone2)
        m_lightZone2->DecRef();
}

HGrModel GrModelCreate(u32 count, const void* const* geometry, const HGrMaterial* materials, const u32* visible,
                       const u32* colors) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    ASSERTMSG(geometry, "geoset");
    ASSERTMSG(materials, "material");
    ASSERTMSG(count, "count");
    // All handles are resolved before anything is built, so a bad one asserts while no model
    // exists and no reference has been taken.
    std::vector<CIGrIdObject*> g(count);
    std::vector<CGrMaterial*> mat(count);
    for (u32 i = 0; i < count; ++i) {
        g[i] = GeometryFromHandle(geometry[i]);
        mat[i] = GrMaterialFromHandle(materials[i]);
    }
    return MakeHandle(Create(count, g.data(), mat.data(), visible, colors));
}

// The same build from resolved objects and without a handle. The caller owns the one reference and
// gives it back through GrModelRelease.
CGrModel* GrModelCreateRef(u32 count, CIGrIdObject* const* geometry, CGrMaterial* const* materials,
                           const u32* visible, const u32* colors) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    ASSERTMSG(count, "count");
    return Create(count, geometry, materials, visible, colors);
}

HGrModel GrModelCreateWith(u32 count, const void* const* geometry, const HGrMaterial* materials,
                           const CGrMatrix* worldTransforms, const CGrMatrix* textureTransforms, const u32* visible,
                           const u32* colors) {
    HGrModel h = GrModelCreate(count, geometry, materials, visible, colors);
    // The transform arrays come without counts. worldTransforms must hold one matrix per world
    // transform of the combined model, and textureTransforms one per entry of m_texture, which is
    // the largest transform count among the materials.
    CGrModel* m = Model(h);
    if (worldTransforms) {
        for (u32 w = 0; w < m->m_worldToCombined.Count(); ++w)
            GrModelStoreTransform(m, w, worldTransforms[w]);
    }
    if (textureTransforms) {
        for (u32 t = 0; t < m->m_texture.Count(); ++t)
            m->m_texture[t] = textureTransforms[t];
    }
    return h;
}

// Bakes each geoset's transforms into its vertices and merges them all into one geoset with a
// single material. The x, y and z arrays hold four floats per geoset, the u and v arrays three.
// Returns null if the merge is too large, or if copying or creating the geoset fails.
HGrModel GrModelCreateTransformed(u32 count, const HGrGeoset* geosets, HGrMaterial material, const float* xRows,
                                  const float* yRows, const float* zRows, const float* uRows, const float* vRows,
                                  u32 coordModes) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    ASSERTMSG(geosets, "geoset");
    ASSERTMSG(xRows, "xWorldTransform");
    ASSERTMSG(yRows, "yWorldTransform");
    ASSERTMSG(zRows, "zWorldTransform");
    ASSERTMSG(uRows, "xTextureTransform");
    ASSERTMSG(vRows, "yTextureTransform");
    CGrMaterial* mat = GrMaterialFromHandle(material);
    std::vector<CGrGeoset*> src(count);
    u64 vertexCount = 0, indexCount = 0;
    for (u32 i = 0; i < count; ++i) {
        src[i] = GrGeosetFromHandle(geosets[i]);
        ASSERTMSG(src[i]->Data().groupCount <= 1, "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        vertexCount += src[i]->Data().vertexCount;
        indexCount += src[i]->Data().indices.Count();
    }
    // A 16-bit index reaches vertex 0xFFFF, so 0x10000 vertices just fit and one more does not.
    // The sums are 64-bit so that many large geosets cannot wrap around and pass the test.
    if (vertexCount > 0x10000 || indexCount > 0x40000000) {
        LogMsg(2, "GrModelCreateTransformed: %llu merged vertices pass the 16-bit indices; refused.\n",
               (unsigned long long)vertexCount);
        return nullptr;
    }
    // Each texture set has a four-bit mode, lowest set first, so the highest set bit tells how
    // many sets are named. For 0x120 that is bit 8, and 8 / 4 + 1 gives 3 sets. Zero is handled
    // apart because __builtin_clz is undefined for it.
    const u32 modeSets = coordModes ? (31 - (u32)__builtin_clz(coordModes)) / 4 + 1 : 0;
    // The merged format has room for whichever is larger, the material's texture range or the sets
    // named by the modes, but for eight at most, which is also all that 32 mode bits can describe.
    const u32 sets = std::min(8u, std::max(GrMaterialGetTexArrayRange(mat), modeSets));
    const u32 fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(sets);
    const u32 size = GrFvfGetSize(fvf);
    std::vector<u8> vertices((size_t)vertexCount * size);
    std::vector<u16> indices(indexCount);
    u32 base = 0, at = 0;
    for (u32 i = 0; i < count; ++i) {
        float rows[3][4], tex[2][3];
        std::memcpy(rows[0], xRows + 4 * i, sizeof rows[0]);
        std::memcpy(rows[1], yRows + 4 * i, sizeof rows[1]);
        std::memcpy(rows[2], zRows + 4 * i, sizeof rows[2]);
        std::memcpy(tex[0], uRows + 3 * i, sizeof tex[0]);
        std::memcpy(tex[1], vRows + 3 * i, sizeof tex[1]);
        CGrMatrix world, texture;
        world.SetRows(rows);
        texture.SetRows2d(tex);
        // Taken before the copy moves base on, so the texture coordinate passes below start at
        // this geoset's first vertex.
        u8* first = vertices.data() + (size_t)base * size;
        if (!GrGeosetCopyTransformed(src[i], vertices.data(), fvf, indices.data(), &base, &at, &world, &texture))
            return nullptr;
        for (u32 t = 0; t < sets; ++t) {
            // With coordModes 0x120, set 0 has mode 0 and keeps its copied coordinates, set 1 has
            // mode 2 and is zeroed, and set 2 has mode 1 and is generated using the last element
            // of each texture row.
            const u32 mode = (coordModes >> (4 * t)) & 0xF;
            const float pair[2] = {tex[0][2], tex[1][2]};
            if (mode == 1)
                GrGeosetGenerateTexCoords(src[i], first, fvf, size, pair, t);
            else if (mode == 2)
                GrGeosetZeroTexCoords(src[i], first, fvf, size, t);
        }
    }
    ASSERTMSG(base == vertexCount, "vertexOffset == vertexCount");
    ASSERTMSG(at == indexCount, "indexOffset == indexCount");
    CGrGeoset* merged = GrGeosetCreateFromArrays((u32)vertexCount, fvf, vertices.data(), (u32)indexCount,
                                                 indices.data(), GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
    if (!merged)
        return nullptr;
    CIGrIdObject* g = merged;
    CGrModel* m = Create(1, &g, &mat, nullptr, nullptr);
    // Create has taken the model's own references on the merged geoset, so the one from its
    // creation is given back and the model is left as owner.
    merged->DecRef();
    return MakeHandle(m);
}

HGrModel GrModelDuplicate(HGrModel model) {
    const CGrModel* s = Model(model);
    CGrModel* m = new CGrModel;
    m->IncRef();
    // The combiner's results are copied instead of rebuilt, so the duplicate starts with the
    // source's world transforms, bounds and dirty flag.
    m->m_dynasetToBound = s->m_dynasetToBound;
    m->m_combinedBound = s->m_combinedBound;
    m->m_combinedDirty = s->m_combinedDirty;
    m->m_combinedOffset = s->m_combinedOffset;
    m->m_combined = s->m_combined;
    m->m_combinedTransformedBound = s->m_combinedTransformedBound;
    m->m_instructions = s->m_instructions;
    m->m_worldToCombined = s->m_worldToCombined;
    m->m_effect = s->m_effect;
    m->m_texture = s->m_texture;
    // Copying the vector copies bare pointers. The loop below therefore takes one reference per
    // non-null pointer, so a geoset is counted for geoset and again for pick, just as DropGeometry
    // will release it.
    m->m_submodel = s->m_submodel;
    for (GrModelSubmodel& sub : m->m_submodel) {
        // The copied records still carry the source's id and must name the new model.
        sub.rec.modelId = m->GetId();
        for (CIGrIdObject* o : {static_cast<CIGrIdObject*>(sub.dynaset), static_cast<CIGrIdObject*>(sub.geoset),
                                static_cast<CIGrIdObject*>(sub.pick)})
            if (o)
                o->IncRef();
        GrMaterialAddRef(sub.material);
    }
    m->m_frustum = s->m_frustum;
    if (m->m_frustum)
        m->m_frustum->IncRef();
    m->m_lightZone = s->m_lightZone;
    if (m->m_lightZone)
        m->m_lightZone->IncRef();
    // The frustum and first zone are shared by reference, but this zone is duplicated through the
    // module table. The destructor releases the duplicate like the others.
    if (s->m_lightZone2)
        m->m_lightZone2 = GrModules().lightZoneDuplicate(s->m_lightZone2);
    return MakeHandle(m);
}

CGrModel* GrModelFromHandle(HGrModel model) {
    CIGrIdObject* o = GrIdDerefHandle(model, GR_MODEL_KEY, GR_ID_MODEL);
    ASSERTMSG(o, "ptr");
    return static_cast<CGrModel*>(o);
}

void GrModelRelease(CGrModel* model) {
    model->DecRef();
}

void GrModelSetTransform(HGrModel model, u32 index) {
    GrModelStoreTransform(Model(model), index, *GrTransformGetMatrix(GR_TRANSFORM_WORLD));
}

void GrModelSetTransforms(HGrModel model, u32 first, u32 count, const CGrMatrix* matrices) {
    CGrModel* m = Model(model);
    // A block of posed bones is mostly sound: those pass one check on whole rows and are stored
    // as they are; the rest take the single store's way (logged and replaced, or asserted).
    const u32 slots = m->m_worldToCombined.Count();
    for (u32 i = 0; i < count; ++i) {
        const CGrMatrix& x = matrices[i];
        // With 10 slots, first 8 and count 4, the first two matrices may take the direct path. The
        // other two name slots 10 and 11 and are left to GrModelStoreTransform, as is any matrix
        // flagged as sheared.
        if (first + i < slots && !(x.flags & GR_MATRIX_SHEAR) && Sound(x))
            m->m_combined[m->m_worldToCombined[first + i]] = x;
        else
            GrModelStoreTransform(m, first + i, x);
    }
    // The direct stores bypass GrModelStoreTransform, so the combined data has to be marked stale
    // here. An empty call leaves the flag alone.
    if (count)
        m->m_combinedDirty = true;
}

void GrModelSetTextureTransform(HGrModel model, u32 index) {
    SetTransformAt(&Model(model)->m_texture, index, GR_TRANSFORM_TEXTURE0);
}

void GrModelSetEffectTransform(HGrModel model, u32 index) {
    SetTransformAt(&Model(model)->m_effect, index, GR_TRANSFORM_TEXTURE1);
}

// Counterpart of GrModelSetTransform: puts a stored world transform back as the current world
// matrix.
void GrModelLoadTransform(HGrModel model, u32 index) {
    CGrModel* m = Model(model);
    ASSERTMSG(index < m->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrTransformLoadMatrix(GR_TRANSFORM_WORLD, m->m_combined[m->m_worldToCombined[index]]);
}

void GrModelResetTransform(CGrModel* model, u32 index) {
    GrModelStoreTransform(model, index, GR_MATRIX_IDENTITY);
}

void GrModelSetViews(u32 count, const HGrModel* models) {
    for (u32 i = 0; i < count; ++i)
        SetView(Model(models[i]));
}

void GrModelSetView(HGrModel model) {
    SetView(Model(model));
}

void GrModelSetLightZone(u32 count, const HGrModel* models, HGrLightZone zone) {
    CHandleObject* z = nullptr;
    // A null handle is valid and takes the zone away from every listed model. Otherwise the handle
    // is looked up once, and SetZone adds a reference per model.
    if (zone) {
        z = HandleLookup(zone, GR_LIGHT_ZONE_KEY);
        ASSERTMSG(z, "zonePtr");
    }
    for (u32 i = 0; i < count; ++i)
        SetZone(Model(models[i]), z);
}

void GrModelResetLightZone(u32 count, const HGrModel* models) {
    CHandleObject* z = GrModules().lightDefaultZone();
    for (u32 i = 0; i < count; ++i)
        SetZone(Model(models[i]), z);
}

void GrModelSetMaterial(HGrModel model, u32 submodel, HGrMaterial material) {
    CGrModel* m = Model(model);
    NotQueued(m);
    CGrMaterial* mat = GrMaterialFromHandle(material);
    SetMaterialOf(m, submodel, mat);
    // Devices may still hold state under this model's id. GrIdRelease queues a destroy command on
    // each holder, so none goes on using what was made with the old material.
    GrIdRelease(GR_ID_MODEL, m->GetId());
}

void GrModelSetMaterialAll(HGrModel model, HGrMaterial material) {
    CGrModel* m = Model(model);
    NotQueued(m);
    CGrMaterial* mat = GrMaterialFromHandle(material);
    for (u32 i = (u32)m->m_submodel.size(); i-- > 0;)
        SetMaterialOf(m, i, mat);
    GrIdRelease(GR_ID_MODEL, m->GetId());
}

void GrModelSetGeometry(HGrModel model, u32 submodel, const void* geometry) {
    CGrModel* m = Model(model);
    NotQueued(m);
    CIGrIdObject* g = GeometryFromHandle(geometry);
    GrModelSubmodel& s = Submodel(m, submodel);
    g->IncRef();  // the new geometry may be the old
    DropGeometry(s);
    SetGeometryOf(m, s, g);
    g->DecRef();
    // The combiner depends on the geometry, so it is rebuilt here, whereas a change of material
    // leaves it alone.
    Rebuild(m);
    GrIdRelease(GR_ID_MODEL, m->GetId());
}

void GrModelSetGeometries(HGrModel model, u32 count, const void* const* geometry) {
    CGrModel* m = Model(model);
    NotQueued(m);
    ASSERTMSG(count, "count");
    ASSERTMSG(geometry, "geoset");
    // Fewer geometries than submodels is fine: the first count submodels are replaced and the rest
    // keep theirs. The rebuild and the id release wait until after the loop, so they run once for
    // the whole batch.
    ASSERTMSG(count <= m->m_submodel.size(), "count <= m_submodel.Count()");
    for (u32 i = 0; i < count; ++i) {
        CIGrIdObject* g = GeometryFromHandle(geometry[i]);
        g->IncRef();
        DropGeometry(m->m_submodel[i]);
        SetGeometryOf(m, m->m_submodel[i], g);
        g->DecRef();
    }
    Rebuild(m);
    GrIdRelease(GR_ID_MODEL, m->GetId());
}

// For geosets whose group bounds have changed in place. Each one's bounds are written again from
// its offset in the combined array; submodels with a dynamic set have no geoset and are passed
// over.
void GrModelRefreshBounds(HGrModel model) {
    CGrModel* m = Model(model);
    NotQueued(m);
    for (u32 i = 0; i < (u32)m->m_submodel.size(); ++i)
        if (const CGrGeoset* g = m->m_submodel[i].geoset)
            GrGeosetGetGroupBounds(g, &m->m_combinedBound[m->m_combinedOffset[i]]);
    m->m_combinedDirty = true;
}

void GrModelSetConstant(HGrModel model, u32 submodel, u32 key, const u32 values[4]) {
    TArray<GrModelConstant>& c = Submodel(Model(model), submodel).constants;
    u32 lo = 0, hi = c.Count();
    // The constants stay sorted by key, and this finds the first key not below the wanted one. For
    // key 7 in {2, 5, 9}, mid 1 moves lo to 2, mid 2 moves hi to 2, and the entry goes in at index
    // 2. An equal key is overwritten, so keys stay unique.
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (c[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    GrModelConstant entry = {key, {values[0], values[1], values[2], values[3]}};
    if (lo < c.Count() && c[lo].key == key)
        c[lo] = entry;
    else
        c.Insert(entry, lo);
}

void GrModelSetColor(HGrModel model, u32 color) {
    for (GrModelSubmodel& s : Model(model)->m_submodel)
        s.rec.color = color;
}

void GrModelSetSubmodelColor(HGrModel model, u32 submodel, u32 color) {
    Submodel(Model(model), submodel).rec.color = color;
}

void GrModelSetOpacity(HGrModel model, u8 opacity) {
    // Replaces the top byte and keeps the lower three: colour 0xFF123456 with opacity 0x80 becomes
    // 0x80123456.
    for (GrModelSubmodel& s : Model(model)->m_submodel)
        s.rec.color = (s.rec.color & 0x00FFFFFF) | (u32)opacity << 24;
}

void GrModelSetVisible(HGrModel model, u32 visible) {
    for (GrModelSubmodel& s : Model(model)->m_submodel)
        s.visible = visible;
}

void GrModelSetSubmodelVisible(HGrModel model, u32 submodel, u32 visible) {
    Submodel(Model(model), submodel).visible = visible;
}

void GrModelSetSortGroup(HGrModel model, u32 group) {
    GrModelSetSortGroupRef(Model(model), group);
}

void GrModelSetSortGroupRef(CGrModel* model, u32 group) {
    ASSERTMSG(group <= 8, "group <= 8");
    model->m_sortGroup = group;
}

void GrModelSetTag(HGrModel model, u32 tag) {
    Model(model)->m_tag = tag;
}

u32 GrModelGetTag(const CGrModel* model) {
    return model->m_tag;
}

u32 GrModelGetTagById(u32 modelId) {
    CIGrIdObject* o = GrIdDeref(GR_ID_MODEL, modelId);
    if (!o) {
        LogMsg(2, "Dereferenced id object of type %u is null.\n", GR_ID_MODEL);
        ASSERT(o);
    }
    return static_cast<CGrModel*>(o)->m_tag;
}

u32 GrModelGetSubmodelCount(const CGrModel* model) {
    return (u32)model->m_submodel.size();
}

// A dynamic set comes first, then the drawn geoset; the picking geoset is returned only when the
// submodel has neither. No reference is added for the caller.
CIGrIdObject* GrModelGetSubmodelGeometry(CGrModel* model, u32 submodel) {
    const GrModelSubmodel& s = Submodel(model, submodel);
    if (s.dynaset)
        return s.dynaset;
    if (s.geoset)
        return s.geoset;
    return s.pick;
}

void GrModelGetSubmodelTransforms(CGrModel* model, u32 submodel, u32* count, const CGrMatrix** transforms) {
    GrCombinerUpdate(model);
    ASSERTMSG(submodel < model->m_submodel.size(), "submodel < m_submodel.Count()");
    // The offsets have one entry more than there are submodels, so the next entry always ends the
    // range. With offsets {0, 3, 5}, submodel 1 starts at 3 and has 2 transforms.
    const u32 offset = model->m_combinedOffset[submodel];
    *count = model->m_combinedOffset[submodel + 1] - offset;
    ASSERTMSG(offset + *count <= model->m_combinedBound.Count(), "offset + count <= m_combinedBound.Count()");
    *transforms = model->m_combined.Ptr() + offset;
}

// An index out of range returns false and leaves the output untouched, where GrModelLoadTransform
// would assert.
bool GrModelGetWorldTransform(CGrModel* model, u32 index, CGrMatrix* out) {
    if (index >= model->m_worldToCombined.Count())
        return false;
    *out = model->m_combined[model->m_worldToCombined[index]];
    return true;
}

void GrModelGetTextureTransforms(CGrModel* model, u32* count, const CGrMatrix** transforms) {
    *count = model->m_texture.Count();
    *transforms = model->m_texture.Ptr();
}

void GrModelGetEffectTransforms(CGrModel* model, u32* count, const CGrMatrix** transforms) {
    *count = model->m_effect.Count();
    *transforms = model->m_effect.Ptr();
}

void GrModelGetTransformedBounds(CGrModel* model, u32* count, const GrSphere** spheres) {
    // Brings the spheres up to date before they are exposed. The caller gets a pointer into the
    // model's own array, not a copy.
    GrCombinerUpdate(model);
    *count = model->m_combinedTransformedBound.Count();
    *spheres = model->m_combinedTransformedBound.Ptr();
}

bool GrModelIntersectRay(HGrModel model, const GrVec3& origin, const GrVec3& direction, float length,
                         float* distance, u32 flags) {
    CGrModel* m = Model(model);
    const float len2 = GrVecDot(direction, direction);
    // The squared length may be off by 0.02, so lengths from about 0.99 to 1.01 pass. Writing the
    // test as a negated comparison makes a NaN direction fail too.
    if (!(std::fabs(len2 - 1) <= 0.02f)) {
        LogMsg(2, "(%g, %g, %g) magnitude %g", direction.x, direction.y, direction.z, std::sqrt(len2));
        return false;
    }
    GrCombinerUpdate(m);
    bool hit = false;
    for (u32 i = (u32)m->m_submodel.size(); i-- > 0;) {
        const GrModelSubmodel& s = m->m_submodel[i];
        if (!s.visible || !s.pick)
            continue;
        if ((s.rec.shaderFlags & GR_SHADER_TRANSLUCENT) && (flags & GR_MODEL_RAY_OPAQUE_ONLY))
            continue;
        // A length of 0 means no fixed limit: *distance serves as the limit and must be set by the
        // caller beforehand. A submodel whose bound is no nearer than that is skipped. Any other
        // length tests the bound against a segment of that length.
        if (length == 0) {
            if (!(GrBoundRayDistance(s.rec.bound, origin, direction) < *distance))
                continue;
        } else if (!GrBoundIntersectsSegment(s.rec.bound, origin, direction, length)) {
            continue;
        }
        // Each submodel is tested with its own run of combined transforms. All of them share
        // *distance, and one hit anywhere makes the result true.
        hit |= GrGeosetIntersectRay(s.pick, m->m_combined.Ptr() + m->m_combinedOffset[i], origin, direction, 0,
                                    distance);
    }
    return hit;
}

// Counts cache entries that rely on the model. Each call must be matched by
// GrModelReleaseCacheRefs before the model is destroyed, or the destructor asserts.
void GrModelAddCacheRefs(u32 count, const HGrModel* models) {
    for (u32 i = 0; i < count; ++i)
        ++Model(models[i])->m_cachedCount;
}

void GrModelReleaseCacheRefs(u32 count, const HGrModel* models) {
    for (u32 i = 0; i < count; ++i) {
        CGrModel* m = Model(models[i]);
        ASSERTMSG(m->m_cachedCount, "m_cachedCount");
        --m->m_cachedCount;
    }
}

// The module table's forms.
void GrModelProcSubmodelTransforms(CIGrIdObject* model, u32 submodel, u32* count, const CGrMatrix** transforms) {
    GrModelGetSubmodelTransforms(static_cast<CGrModel*>(model), submodel, count, transforms);
}

void GrModelProcEffectTransforms(CIGrIdObject* model, u32* count, const CGrMatrix** transforms) {
    GrModelGetEffectTransforms(static_cast<CGrModel*>(model), count, transforms);
}

void GrModelProcTextureTransforms(CIGrIdObject* model, u32* count, const CGrMatrix** transforms) {
    GrModelGetTextureTransforms(static_cast<CGrModel*>(model), count, transforms);
}

void GrModelProcSpheres(CIGrIdObject* model, u32* count, const GrSphere** spheres) {
    GrModelGetTransformedBounds(static_cast<CGrModel*>(model), count, spheres);
}

bool GrModelProcWorldTransform(CIGrIdObject* model, u32 index, CGrMatrix* out) {
    return GrModelGetWorldTransform(static_cast<CGrModel*>(model), index, out);
}

CIGrIdObject* GrModelProcSubmodelGeometry(CIGrIdObject* model, u32 submodel) {
    CGrModel* m = static_cast<CGrModel*>(model);
    // Returns null for an index out of range, where the direct function would assert.
    if (submodel >= m->m_submodel.size())
        return nullptr;
    return GrModelGetSubmodelGeometry(m, submodel);
}
