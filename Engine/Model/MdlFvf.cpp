/*
 * Converts a model file's vertex field bits into the graphics format and works out where fields
 * lie in an interleaved vertex. The offset helpers and the texture-coordinate comparison take the
 * converted graphics format, not the model one, so convert first.
 */
#include "Engine/Model/MdlFvf.h"

#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrFvf.h"

u32 MdlFvfToGrFvf(u32 modelFormat) {
    // The low four bits carry over unchanged and the texture bits move up by four: 0x35 becomes
    // 0x305.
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

// Relies on the texture sets following the fields of the low eight bits, each set being two
// floats.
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
        // The negated comparisons make a NaN coordinate count as different.
        if (!(std::fabs(ua - ub) <= 0.00390625f) || !(std::fabs(va - vb) <= 0.00390625f))
            return false;
    }
    return true;
}
