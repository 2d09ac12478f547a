// Vertex-format conversion: the entry that picks a plain copy, a registered converter or the
// per-field path; the transform of one texture-coordinate set; and the depths by which the
// back end sorts a draw's triangles.
#include "Engine/Gr/GrFvf.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrFvfInt.h"
#include "Engine/Gr/GrMatrix.h"

using namespace IGrFvf;

namespace {

// Just under one half, so that a component of +1 gives 2 - 2^-21 and the sum stays in [1, 2) with
// a fixed exponent. With a full 0.5 the sum would reach 2.0, whose mantissa is zero, and +1 would
// pack as 0 instead of 0xFF.
constexpr double PACK_SCALE = 0.4999995231628418;  // 0.5 - 2^-21

// Per-field layout of a format: the offset of every present field.
struct Layout {
    u32 fvf;
    u32 size;
    u32 offset[FIELD_BITS];

    // An absent field also gets an offset, the place where it would lie, so Has must be asked
    // before an offset is used. For 0x105 the position is at 0, the normal at 12, texture set 0 at
    // 24 and the size is 32.
    explicit Layout(u32 f) : fvf(f), size(GrFvfGetSize(f)) {
        u32 at = 0;
        for (u32 bit = 0; bit < FIELD_BITS; ++bit) {
            offset[bit] = at;
            if (f & (1u << bit))
                at += FieldWidth(bit);
        }
    }
    bool Has(u32 bit) const { return (fvf >> bit) & 1; }
};

constexpr u32 BIT_POSITION = 0, BIT_GROUP = 1, BIT_NORMAL = 2, BIT_TANGENT = 4, BIT_BITANGENT = 5, BIT_FRAME = 6;

bool HasFrameVectors(u32 fvf) {
    const u32 all = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    return (fvf & all) == all;
}

}  // namespace

u32 GrFvfPackComponent(float c) {
    // The top eight mantissa bits of 1.5 + c * (0.5 - 2^-21), the sum rounded once to single
    // precision: floor(256 * (0.5 + c * (0.5 - 2^-21))) for c in [-1, 1].
    const float s = (float)(1.5 + (double)c * PACK_SCALE);
    u32 bits;
    std::memcpy(&bits, &s, 4);
    // The shift drops the low 15 of 23 mantissa bits and the mask removes the exponent. For c = 0
    // the sum 1.5 is 0x3FC00000, which shifts to 0x7F80 and leaves 0x80.
    return (bits >> 15) & 0xFF;
}

u32 GrFvfPackVector(float x, float y, float z) {
    return GrFvfPackComponent(x) << 16 | GrFvfPackComponent(y) << 8 | GrFvfPackComponent(z);
}

void GrFvfBuild(u32 hasNormal, u32 texCount, u32 groupCount, u32* fvf, u32* size) {
    u32 f = GR_FVF_TEXCOORDS(texCount) | GR_FVF_POSITION;
    if (hasNormal)
        f |= GR_FVF_NORMAL;
    // A single group needs no index, since a vertex without one takes transform 0. A normal, two
    // texture sets and four groups give 0x307, 44 bytes.
    if (groupCount > 1)
        f |= GR_FVF_GROUP;
    *fvf = f;
    *size = GrFvfGetSize(f);
}

void GrFvfConvertGeneric(u8* dest, u32 destFvf, const u8* source, u32 sourceFvf, u32 count,
                         const CGrMatrix* transforms, u32 transformCount, u32 transform) {
    ASSERTMSG(!transform || !(destFvf & GR_FVF_GROUP), "!(destFvf & GR_FVF_GROUP)");
    const Layout d(destFvf), s(sourceFvf);
    // A frame is packed only when the source has none; words already packed go through the plain
    // copy below, with or without a transform.
    const bool packFrame = (destFvf & GR_FVF_TANGENT_FRAME) && !(sourceFvf & GR_FVF_TANGENT_FRAME);
    const bool frameFromSource = packFrame && HasFrameVectors(sourceFvf);
    for (u32 v = 0; v < count; ++v, dest += d.size, source += s.size) {
        const CGrMatrix* m = nullptr;
        // m doubles as the flag for the rest of the loop: null means that every field is copied
        // unmoved.
        if (transform)
            m = s.Has(BIT_GROUP) ? &GroupTransform(transforms, transformCount, LoadU(source + s.offset[BIT_GROUP]))
                                 : &transforms[0];
        for (u32 bit = 0; bit < FIELD_BITS; ++bit) {
            if (!d.Has(bit))
                continue;
            u8* out = dest + d.offset[bit];
            const u32 width = FieldWidth(bit);
            if (bit == BIT_FRAME && packFrame) {
                // The words stay zero when the source lacks any of the three vectors, as in the
                // registered converters.
                u32 words[3] = {0, 0, 0};
                if (frameFromSource) {
                    const u32 from[3] = {BIT_NORMAL, BIT_TANGENT, BIT_BITANGENT};
                    for (int k = 0; k < 3; ++k) {
                        // TransformDirection writes its result while still reading its input, so
                        // it needs a separate output array.
                        float vec[3], moved[3];
                        LoadVec(source + s.offset[from[k]], vec);
                        if (m) {
                            TransformDirection(*m, vec, moved);
                            std::memcpy(vec, moved, sizeof vec);
                        }
                        words[k] = GrFvfPackVector(vec[0], vec[1], vec[2]);
                    }
                }
                std::memcpy(out, words, sizeof words);
                continue;
            }
            // Fields the source lacks are zeroed, so no destination byte is left unwritten.
            if (!s.Has(bit)) {
                std::memset(out, 0, width);
                continue;
            }
            const u8* in = source + s.offset[bit];
            if (m && bit == BIT_POSITION) {
                TransformPoint(*m, in, out);
            } else if (m && (bit == BIT_NORMAL || bit == BIT_TANGENT || bit == BIT_BITANGENT)) {
                float vec[3], moved[3];
                LoadVec(in, vec);
                TransformDirection(*m, vec, moved);
                std::memcpy(out, moved, sizeof moved);
            } else {
                std::memcpy(out, in, width);
            }
        }
    }
}

void ConvertFvf(void* dest, u32 destFirst, u32 destFvf, const void* source, u32 sourceFvf, u32 count,
                const CGrMatrix* transforms, u32 transformCount, u32 transform) {
    const u32 destSize = GrFvfGetSize(destFvf);
    u8* write = static_cast<u8*>(dest) + (size_t)destFirst * destSize;
    const u8* read = static_cast<const u8*>(source);
    if (!transform && destFvf == sourceFvf) {
        // An empty conversion may come with null buffers, which memcpy does not accept even for
        // zero bytes.
        if (count)
            std::memcpy(write, read, (size_t)count * destSize);
        return;
    }
    // A group index is never dropped without applying its transform.
    const u32 effective = transform || ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP)) ? 1 : 0;
    ASSERTMSG(!effective || !(destFvf & GR_FVF_GROUP), "!transform || !(destFvf & GR_FVF_GROUP)");
    ASSERTMSG(!effective || !count || (transforms && transformCount), "transforms && transformCount");
    // The end pointer lets the converter assert that it wrote exactly count vertices.
    if (GrFvfConvertProc fast = GrFvfGetFastConverter(destFvf, sourceFvf, effective)) {
        fast(write, write + (size_t)count * destSize, read, count, transforms, transformCount);
        return;
    }
    GrFvfConvertGeneric(write, destFvf, read, sourceFvf, count, transforms, transformCount, effective);
}

void DdiFvfConvert(void* dest, u32 destFvf, const void* source, u32 sourceFvf, u32 count, const CGrMatrix* transforms,
                   u32 transformCount) {
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, transforms, transformCount, 0);
}

void GrFvfTransformTexCoords(void* vertices, u32 first, u32 fvf, u32 texCoord, u32 count, const CGrMatrix& matrix) {
    ASSERTMSG(texCoord < GR_FVF_TEXCOORD_COUNT(fvf), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const float(&m)[3][4] = matrix.m;
    // With no flags set only the translation is applied, so a zero offset in u and v leaves
    // nothing to do.
    if (matrix.flags == 0 && m[0][3] == 0 && m[1][3] == 0)
        return;
    const u32 stride = GrFvfGetSize(fvf);
    // Texture sets start at bit 8, so the size of the low eight bits' fields is the offset of set
    // 0. For 0x305 and set 1 this is 24 + 8 = 32 in a stride of 40.
    u8* p = static_cast<u8*>(vertices) + (size_t)first * stride + GrFvfGetSize(fvf & 0xFF) +
            GR_FVF_TEXCOORD_BYTES * texCoord;
    for (u32 i = 0; i < count; ++i, p += stride) {
        // Both coordinates are read before either is stored, because the general case needs the
        // old u for the new v.
        const float u = LoadF(p), v = LoadF(p + 4);
        float u2, v2;
        if (matrix.flags == 0) {
            u2 = u + m[0][3];
            v2 = v + m[1][3];
        } else if (matrix.flags == GR_MATRIX_SCALE) {
            u2 = m[0][0] * u + m[0][3];
            v2 = m[1][1] * v + m[1][3];
        } else {
            u2 = m[0][0] * u + m[0][1] * v + m[0][3];
            v2 = m[1][0] * u + m[1][1] * v + m[1][3];
        }
        StoreF(p, u2);
        StoreF(p + 4, v2);
    }
}

void DdiFvfComputeDepths(float* out, const void* vertices, u32 fvf, u32 count, const float* planes, u32 planeCount) {
    const u32 stride = GrFvfGetSize(fvf);
    const u32 groupAt = FieldOffset(fvf, GR_FVF_GROUP);
    const bool grouped = (fvf & GR_FVF_GROUP) != 0;
    const u8* p = static_cast<const u8*>(vertices);
    for (u32 i = 0; i < count; ++i, p += stride) {
        u32 g = grouped ? LoadU(p + groupAt) : 0;
        // The whole word is compared, unlike GroupTransform, which masks it to a byte: with 8
        // planes, 0x102 falls back to plane 0 here but would pick transform 2 there. Plane 0 must
        // therefore exist whenever count is nonzero.
        if (g >= planeCount)
            g = 0;
        const float* plane = planes + 4 * (size_t)g;
        // The position is read at offset 0, as it is the lowest field bit, so the format must
        // contain it.
        out[i] = plane[0] * LoadF(p) + plane[1] * LoadF(p + 4) + plane[2] * LoadF(p + 8) + plane[3];
    }
}
