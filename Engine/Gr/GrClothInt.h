// The cloth object, shared by its creation and output (GrCloth.cpp) and its simulation
// (GrClothSim.cpp); tests read it too.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrDyn.h"
#include "Engine/Gr/GrMatrix.h"

namespace IGrCloth {

// One step is 1/30 s, kept in single precision, and its square.
constexpr float STEP = 0.033333335f;
constexpr float STEP_SQUARED = 0.0011111113f;
// A reference that moves further than 40 units in a step carries the cloth along.
constexpr float TELEPORT_SQUARED = 1600.0f;
constexpr float MIN_TIME = 1e-8f;
constexpr float MIN_MASS = 1e-8f;

struct ClothConstraint {
    u32 index[2];
    float restLength;
};

struct ClothCollider {
    u32 type;
    u32 transformIndex;
    GrVec3 centre;
    GrVec3 axis;
    float radius;
};

struct ClothLodVertex {
    float weight[3];
    u16 index[3];
};

// The simulation state of one level: two position buffers that trade places every step.
struct ControlPointSet {
    TArray<GrVec3> buffer[2];
    u32 current = 0;
    u32 count = 0;
    TArray<ClothConstraint> constraints{21};
    TArray<GrVec3> lockedRest{21};
    TArray<GrVec3> lockedWorld{21};

    GrVec3* Cur() { return buffer[current].Ptr(); }
    GrVec3* Prev() { return buffer[current ^ 1].Ptr(); }
    const GrVec3* Cur() const { return buffer[current].Ptr(); }
    const GrVec3* Prev() const { return buffer[current ^ 1].Ptr(); }
    void Swap() { current ^= 1; }
    u32 GetPositionCount() const { return count; }
    // One pass over the constraints in list order, each seeing the ones before.
    void SatisfyConstraints();
};

class CIGrCloth : public CIGrDynamicSet {
public:
    CIGrCloth(u32 groupCount, const u32* groupTransformCounts, u32 transformIndexCount, const u32* transformIndices)
        : CIGrDynamicSet(groupCount, groupTransformCounts, transformIndexCount, transformIndices) {}

    u32 GetVertexFvf() override { return m_fvf; }
    void OutputVertices(u32 vertexCount, void* vertices, u32 vertexFvf, u32 indexCount, u16* indices,
                        const CGrMatrix* transforms, u32 transformCount, const CGrMatrix* view, u32* transformed,
                        u32 requestFlags) override;
    u32 GetIndexCount() override;
    u32 GetVertexCount() override;

    // Level `level` of vertexCount vertices read with the stride from source.
    void BuildLod(u32 level, u32 vertexCount, u32 stride, const u8* source, u32 indexCount, const u16* indices);
    void SetLod(u32 lod);
    // One update on the submodel's transforms; the model places the colliders.
    void Simulate(float dt, u32 iterations, const CGrMatrix* transforms, u32 transformCount, CIGrIdObject* model,
                  const GrVec3& force, float mass);
    void ComputeNormals();
    // The group whose transform the cloth follows as a whole: the first locked vertex's, or 0.
    u32 ReferenceGroup() const { return m_vertGroups.Count() ? m_vertGroups[0] : 0; }
    bool SoftLocked() const;

    ControlPointSet m_cps[2];
    u32 m_twoSided = 0;
    u32 m_reset = 1;
    u32 m_flags = 0;
    u32 m_fvf = 0;
    TArray<u16> m_ib[2] = {TArray<u16>(128), TArray<u16>(128)};
    CGrMatrix m_reference = GR_MATRIX_IDENTITY;
    CGrMatrix m_prevReference = GR_MATRIX_IDENTITY;
    float m_referenceScale = 1.0f;
    u32 m_lodLevel = 0;
    float m_accumulator = 0.0f;
    TArray<GrVec3> m_normals{21};
    TArray<GrVec3> m_normalsPrev{21};
    u32 m_numLockedVerts = 0;
    u32 m_numLodLevels = 1;
    TArray<ClothCollider> m_colliders{7};
    u32 m_vertexSize = 0;
    TArray<float> m_texCoords;  // m_texCount pairs per vertex
    u32 m_texCount = 0;
    TArray<ClothLodVertex> m_lodVertices{12};
    u32 m_vertexCount[2] = {0, 0};
    TArray<u32> m_vertGroups;
    TArray<GrVec3> m_restPositions;
    TArray<float> m_softLock;
    // Problems met in updates, logged once per cloth.
    u32 m_logged = 0;
};

// The cloth behind a handle ('grgm', id type 2).
CIGrCloth* ClothFromHandle(HGrCloth cloth);

}  // namespace IGrCloth
