// Real graphics models for the graphics core's tests: the core's own model procedures in the
// module table for a scope, a plain material, a geoset's contents as the back end reads them, and
// a model of one submodel whose groups are placed by world transforms of their own.
#pragma once

#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTrans.h"
#include "Tests/Support/GrMaterialFake.h"

namespace GrTest {

inline CGrMatrix Translation(float x, float y, float z) {
    CGrMatrix m = GR_MATRIX_IDENTITY;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

// The graphics core's own model and geoset procedures in the module table, as the program wires
// them, for the scope of a test; the procedures before are given back afterwards.
class RealModelProcs {
public:
    RealModelProcs() : m_saved(GrModules()) {
        GrModuleProcs p = GrModules();
        p.modelQueueRelease = GrModelQueueRelease;
        p.modelQueueForRender = GrModelQueueForRender;
        p.modelGetSubmodelTransforms = GrModelProcSubmodelTransforms;
        p.modelGetPerturbTransforms = GrModelProcEffectTransforms;
        p.modelGetTextureTransformArray = GrModelProcTextureTransforms;
        p.modelGetSpheres = GrModelProcSpheres;
        p.modelGetWorldTransform = GrModelProcWorldTransform;
        p.modelGetSubmodelGeometry = GrModelProcSubmodelGeometry;
        p.geosetGetVertices = GrGeosetProcVertices;
        p.geosetCreate = GrGeosetCreate;
        p.modelCreate = GrModelCreateWith;
        GrSetModuleProcs(&p);
    }
    ~RealModelProcs() {
        GrModuleProcs p = GrModules();
        p.modelQueueRelease = m_saved.modelQueueRelease;
        p.modelQueueForRender = m_saved.modelQueueForRender;
        p.modelGetSubmodelTransforms = m_saved.modelGetSubmodelTransforms;
        p.modelGetPerturbTransforms = m_saved.modelGetPerturbTransforms;
        p.modelGetTextureTransformArray = m_saved.modelGetTextureTransformArray;
        p.modelGetSpheres = m_saved.modelGetSpheres;
        p.modelGetWorldTransform = m_saved.modelGetWorldTransform;
        p.modelGetSubmodelGeometry = m_saved.modelGetSubmodelGeometry;
        p.geosetGetVertices = m_saved.geosetGetVertices;
        p.geosetCreate = m_saved.geosetCreate;
        p.modelCreate = m_saved.modelCreate;
        GrSetModuleProcs(&p);
    }
    RealModelProcs(const RealModelProcs&) = delete;
    RealModelProcs& operator=(const RealModelProcs&) = delete;

private:
    GrModuleProcs m_saved;
};

// A material of one texture on the fake material slots, for models whose material is not what
// the test looks at.
class PlainMaterial {
public:
    PlainMaterial() {
        GrMaterialFake::Install();
        m_texture = GrMaterialFake::TextureCreate(100);
        const u32 op = 0;
        m_material = GrMaterialCreate(1, &m_texture, &op, nullptr, nullptr, nullptr, 0, 0);
    }
    ~PlainMaterial() {
        HandleClose(m_material);
        HandleClose(m_texture);
        GrMaterialFake::Uninstall();
    }
    PlainMaterial(const PlainMaterial&) = delete;
    PlainMaterial& operator=(const PlainMaterial&) = delete;
    HGrMaterial Get() const { return m_material; }

private:
    HGrTexture m_texture = nullptr;
    HGrMaterial m_material = nullptr;
};

// A geoset's vertices and indices as the back end reads them.
struct GeosetContents {
    u32 vertexCount = 0;
    u32 fvf = 0;
    std::vector<u8> vertices;
    std::vector<u16> indices;
};
inline GeosetContents Contents(const CIGrIdObject* geoset) {
    GeosetContents c;
    const void* vertices = nullptr;
    GrGeosetGetVertices(geoset->GetId(), &c.vertexCount, &vertices, &c.fvf);
    c.vertices.assign((const u8*)vertices, (const u8*)vertices + (size_t)c.vertexCount * GrFvfGetSize(c.fvf));
    u32 indexCount = 0, drawVertices = 0;
    const u16* indices = nullptr;
    GrGeosetGetIndices(geoset->GetId(), &indexCount, &indices, &drawVertices);
    c.indices.assign(indices, indices + indexCount);
    return c;
}
inline GeosetContents Contents(HGrGeoset geoset) {
    return Contents(GrGeosetFromHandle(geoset));
}
// The geometry of a model's submodel.
inline GeosetContents SubmodelContents(HGrModel model, u32 submodel) {
    return Contents(GrModelGetSubmodelGeometry(GrModelFromHandle(model), submodel));
}

// A real graphics model for the graphics core's tests: one submodel whose geoset has a group per
// given vertex list, group g placed by world transform firstSource + g, with the effect and
// texture transforms given. While it lives, the module table's model procedures are the graphics
// core's own, so the back end's queries by model id and the bound queries reach it.
class GroupPerWorldModel {
public:
    // groups[g]: group g's vertex positions; each full three of them is a triangle.
    GroupPerWorldModel(const std::vector<std::vector<GrVec3>>& groups, const std::vector<CGrMatrix>& world,
                       const std::vector<CGrMatrix>& effect = {}, const std::vector<CGrMatrix>& texture = {},
                       u32 firstSource = 0) {
        struct Vertex {
            GrVec3 p;
            u32 group;
        };
        std::vector<Vertex> vertices;
        std::vector<u16> indices;
        std::vector<u32> counts(groups.size(), 1), sources;
        for (u32 g = 0; g < groups.size(); ++g) {
            const u32 first = (u32)vertices.size();
            for (const GrVec3& p : groups[g])
                vertices.push_back({p, g});
            for (u32 i = 0; i + 3 <= groups[g].size(); ++i)
                indices.push_back((u16)(first + i));
            sources.push_back(firstSource + g);
        }
        m_geoset = GrGeosetCreateGrouped((u32)vertices.size(), GR_FVF_POSITION | GR_FVF_GROUP, vertices.data(),
                                         (u32)indices.size(), indices.data(), (u32)groups.size(), counts.data(),
                                         (u32)sources.size(), sources.data(), 0);
        const void* geometry = m_geoset;
        const HGrMaterial material = m_material.Get();
        m_model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        SetWorld(world);
        Store(GR_TRANSFORM_TEXTURE1, effect, GrModelSetEffectTransform);
        Store(GR_TRANSFORM_TEXTURE0, texture, GrModelSetTextureTransform);
    }
    ~GroupPerWorldModel() {
        HandleClose(m_model);
        HandleClose(m_geoset);
    }
    GroupPerWorldModel(const GroupPerWorldModel&) = delete;
    GroupPerWorldModel& operator=(const GroupPerWorldModel&) = delete;

    HGrModel Handle() const { return m_model; }
    u32 Id() const { return GrModelFromHandle(m_model)->GetId(); }
    // World transforms 0 to n - 1 become the given ones.
    void SetWorld(const std::vector<CGrMatrix>& world) { Store(GR_TRANSFORM_WORLD, world, GrModelSetTransform); }

private:
    void Store(u32 stack, const std::vector<CGrMatrix>& matrices, void (*set)(HGrModel, u32)) {
        for (u32 i = 0; i < matrices.size(); ++i) {
            GrTransformLoadMatrix(stack, matrices[i]);
            set(m_model, i);
        }
        GrTransformLoadIdentity(stack);
    }

    RealModelProcs m_procs;
    PlainMaterial m_material;
    HGrGeoset m_geoset = nullptr;
    HGrModel m_model = nullptr;
};

}  // namespace GrTest
