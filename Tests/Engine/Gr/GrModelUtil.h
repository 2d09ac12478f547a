// A real graphics model for the graphics core's tests: one submodel whose geoset has a group per
// world transform, each group placed by its own world transform, with the effect and texture
// transforms given. While it lives, the module table's model procedures are the graphics
// core's own, so the back end's queries by model id and the bound queries reach it.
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
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrMaterialFake.h"

namespace GrTest {

class GroupPerWorldModel {
public:
    // groups[g]: group g's vertex positions; each full three of them is a triangle.
    GroupPerWorldModel(const std::vector<std::vector<GrVec3>>& groups, const std::vector<CGrMatrix>& world,
                       const std::vector<CGrMatrix>& effect = {}, const std::vector<CGrMatrix>& texture = {}) {
        GrMaterialFake::Install();
        m_texture = GrMaterialFake::TextureCreate(100);
        const u32 op = 0;
        m_material = GrMaterialCreate(1, &m_texture, &op, nullptr, nullptr, nullptr, 0, 0);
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
            sources.push_back(g);
        }
        m_geoset = GrGeosetCreateGrouped((u32)vertices.size(), GR_FVF_POSITION | GR_FVF_GROUP, vertices.data(),
                                         (u32)indices.size(), indices.data(), (u32)groups.size(), counts.data(),
                                         (u32)sources.size(), sources.data(), 0);
        const void* geometry = m_geoset;
        m_model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
        Store(GR_TRANSFORM_WORLD, world, GrModelSetTransform);
        Store(GR_TRANSFORM_TEXTURE1, effect, GrModelSetEffectTransform);
        Store(GR_TRANSFORM_TEXTURE0, texture, GrModelSetTextureTransform);
        Procs(true);
    }
    ~GroupPerWorldModel() {
        Procs(false);
        HandleClose(m_model);
        HandleClose(m_geoset);
        HandleClose(m_material);
        HandleClose(m_texture);
        GrMaterialFake::Uninstall();
    }
    GroupPerWorldModel(const GroupPerWorldModel&) = delete;
    GroupPerWorldModel& operator=(const GroupPerWorldModel&) = delete;

    HGrModel Handle() const { return m_model; }
    u32 Id() const { return GrModelFromHandle(m_model)->GetId(); }

private:
    void Store(u32 stack, const std::vector<CGrMatrix>& matrices, void (*set)(HGrModel, u32)) {
        for (u32 i = 0; i < matrices.size(); ++i) {
            GrTransformLoadMatrix(stack, matrices[i]);
            set(m_model, i);
        }
        GrTransformLoadIdentity(stack);
    }
    static void Procs(bool ours) {
        GrFake::SetModuleProc(&GrModuleProcs::modelGetSubmodelTransforms,
                              ours ? GrModelProcSubmodelTransforms : nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelGetPerturbTransforms, ours ? GrModelProcEffectTransforms : nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelGetTextureTransformArray,
                              ours ? GrModelProcTextureTransforms : nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelGetSpheres, ours ? GrModelProcSpheres : nullptr);
    }

    HGrTexture m_texture = nullptr;
    HGrMaterial m_material = nullptr;
    HGrGeoset m_geoset = nullptr;
    HGrModel m_model = nullptr;
};

}  // namespace GrTest
