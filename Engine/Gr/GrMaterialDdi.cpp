// The back end's view of materials: collages, shaders and programs read by id through the
// callback table, during a flush on the render thread. An id that no longer names an object is
// the back end's fault: it is logged and asserted by the id tables.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrMaterialInt.h"

namespace {

CGrShader* Shader(u32 shaderId) {
    return static_cast<CGrShader*>(GrIdDeref(GR_ID_MATERIAL, shaderId));
}

void ProgramData(u32 type, u32 programId, u32* bytes, const void** data, u32* constantCount,
                 const char* const** constants) {
    const auto* program = static_cast<const CGrMaterialProgram*>(GrIdDeref(type, programId));
    *bytes = (u32)program->m_bytes.size();
    *data = program->m_bytes.data();
    *constantCount = (u32)program->m_names->m_pointers.size();
    *constants = program->m_names->m_pointers.data();
}

}  // namespace

void GrMaterialGetCollage(u32 collageId, u32* count, const u32** dataIds) {
    auto* collage = static_cast<CGrCollage*>(GrIdDeref(GR_ID_COLLAGE, collageId));
    collage->Refresh();
    *count = (u32)collage->m_dataIds.size();
    *dataIds = collage->m_dataIds.data();
}

u32 GrMaterialGetPassStages(u32 shaderId, u32 pass, u32* stageCounts, GrStageRecord* stages, u32* shaderFlags,
                            u32* lastPass) {
    CGrShader* shader = Shader(shaderId);
    *shaderFlags = shader->m_flags;
    const u32 capacity = stageCounts[pass];
    if (shader->GetPassStages(pass, stageCounts, stages, lastPass)) {
        ASSERT(stageCounts[pass] <= capacity);
        return 1;
    }
    // The pass the shader cannot supply is drawn with the texture-less opaque stages, where
    // the output can hold them.
    const u32 count = capacity >= GR_STAGE_FALLBACK_COUNT ? GR_STAGE_FALLBACK_COUNT : 0;
    std::memcpy(stages, GR_STAGE_FALLBACK, count * sizeof(GrStageRecord));
    stageCounts[pass] = count;
    *lastPass = 1;
    return 0;
}

const void* GrMaterialGetShaderData(u32 shaderId, u32 chunkId, u32* shaderFlags, u32* transformCount,
                                    const u32** transforms) {
    CGrShader* shader = Shader(shaderId);
    ASSERTMSG(shader->IsBinary(), "shader->IsBinary()");
    auto* binary = static_cast<CGrBinaryShader*>(shader);
    *shaderFlags = binary->m_flags;
    *transformCount = (u32)binary->m_transforms.size();
    *transforms = binary->m_transforms.data();
    return AmatFindChunk(binary->m_data->Bytes(), chunkId);
}

void GrMaterialProgramGetData(u32 programId, u32* bytes, const void** data, u32* constantCount,
                              const char* const** constants) {
    ProgramData(GR_ID_PIXEL_PROGRAM, programId, bytes, data, constantCount, constants);
}

void GrMaterialVertexProgramGetData(u32 programId, u32* bytes, const void** data, u32* constantCount,
                                    const char* const** constants) {
    ProgramData(GR_ID_VERTEX_PROGRAM, programId, bytes, data, constantCount, constants);
}

u32 GrMaterialShaderIsBinary(u32 shaderId) {
    return Shader(shaderId)->IsBinary() ? 1 : 0;
}
