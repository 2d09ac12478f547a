#include "Engine/Model/MdlFvf.h"

#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrFvf.h"

u32 MdlFvfToGrFvf(u32 modelFormat) {
    u32 gr = modelFormat & 0xF;
    gr |= (modelFormat & MDL_FVF_TEXCOORD_MASK) << 4;
    if (modelFormat & MDL_FVF_TANGENT)
        gr |= GR_FVF_TANGENT;
    if (modelFormat & MDL_FVF_BITANGENT)
        gr |= GR_FVF_BITANGENT;
    return gr;
}

u32 MdlFvfForGeoset(u32 texCoordSets, bool tangents, bool bitangents, bool groupFlag, u32 groupCount) {
    ASSERT(texCoordSets <= 8);
    u32 f = MDL_FVF_POSITION | MDL_FVF_NORMAL;
    for (u32 i = 0; i < texCoordSets; ++i)
        f |= MDL_FVF_TEXCOORD0 << i;
    if (tangents)
        f |= MDL_FVF_TANGENT;
    if (bitangents)
        f |= MDL_FVF_BITANGENT;
    if (groupFlag || groupCount > 1)
        f |= MDL_FVF_GROUP;
    return f;
}

u32 MdlFvfFieldOffset(u32 grFvf, u32 field) {
    // The stride of the format masked down to the fields below this one.
    return GrFvfGetSize(grFvf & (field - 1));
}

u32 MdlFvfTexcoordOffset(u32 grFvf, u32 set) {
    return GrFvfGetSize(grFvf & 0xFF) + 8 * set;
}

bool MdlFvfTexcoordsEqual(u32 grFvf, u32 stride, const void* vertexA, const void* vertexB) {
    u32 sets = GR_FVF_TEXCOORD_COUNT(grFvf);
    ASSERTMSG(sets, "texcoord count");
    const u8* a = (const u8*)vertexA;
    const u8* b = (const u8*)vertexB;
    for (u32 s = 0; s < sets; ++s) {
        u32 off = MdlFvfTexcoordOffset(grFvf, s);
        ASSERTMSG(off + 8 <= stride, "destOffset + sourceSize <= destStride");
        float ua, va, ub, vb;
        memcpy(&ua, a + off, 4);
        memcpy(&va, a + off + 4, 4);
        memcpy(&ub, b + off, 4);
        memcpy(&vb, b + off + 4, 4);
        if (!(std::fabs(ua - ub) <= 0.00390625f) || !(std::fabs(va - vb) <= 0.00390625f))
            return false;
    }
    return true;
}

namespace {

void PutField(u8* out, u32 stride, u32 count, u32 offset, const float* src, u32 floats) {
    if (!src)
        return;
    ASSERTMSG(offset + 4 * floats <= stride, "destOffset + sourceSize <= destStride");
    for (u32 i = 0; i < count; ++i)
        memcpy(out + (size_t)i * stride + offset, src + (size_t)i * floats, 4 * floats);
}

}  // namespace

void MdlFvfInterleave(u8* out, u32 grFvf, u32 stride, const MdlFvfSource& src) {
    u32 n = src.vertexCount;
    if (grFvf & GR_FVF_POSITION)
        PutField(out, stride, n, 0, src.positions, 3);
    if (grFvf & GR_FVF_GROUP) {
        u32 offset = MdlFvfFieldOffset(grFvf, GR_FVF_GROUP);
        ASSERTMSG(offset + 4 <= stride, "destOffset + sourceSize <= destStride");
        u32 vertex = 0;
        for (u32 g = 0; g < src.groupCount && vertex < n; ++g)
            for (u32 k = 0; k < src.groupVertexCounts[g] && vertex < n; ++k, ++vertex)
                memcpy(out + (size_t)vertex * stride + offset, &g, 4);
        for (u32 zero = 0; vertex < n; ++vertex)
            memcpy(out + (size_t)vertex * stride + offset, &zero, 4);
    }
    if (grFvf & GR_FVF_NORMAL)
        PutField(out, stride, n, MdlFvfFieldOffset(grFvf, GR_FVF_NORMAL), src.normals, 3);
    if (grFvf & GR_FVF_TANGENT)
        PutField(out, stride, n, MdlFvfFieldOffset(grFvf, GR_FVF_TANGENT), src.tangents, 3);
    if (grFvf & GR_FVF_BITANGENT)
        PutField(out, stride, n, MdlFvfFieldOffset(grFvf, GR_FVF_BITANGENT), src.bitangents, 3);
    u32 sets = GR_FVF_TEXCOORD_COUNT(grFvf);
    for (u32 s = 0; s < sets && s < src.texSetCount; ++s)
        PutField(out, stride, n, MdlFvfTexcoordOffset(grFvf, s), src.texSets[s], 2);
}
