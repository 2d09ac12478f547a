// Geometry chunk expansion: the header and its sections, the geosets with their decoded
// vertices and the two simplified index lists.
#include <cmath>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlFvf.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

namespace {

// Copies n entries of a section whose entry size is read from its head: headBytes of head,
// then what bodyBytes gives for the head. Appends the entries; false when one runs out.
template <class BodyBytes>
bool CopyEntries(CMdlReader& in, u32 n, u32 headBytes, TArray<u8>* out, BodyBytes bodyBytes) {
    const u8* start = in.Pos();
    for (u32 i = 0; i < n && in.Ok(); ++i) {
        const u8* head = in.Take(headBytes);
        if (!head)
            return false;
        u64 body = bodyBytes(head);
        if (body == ~0ull)
            return false;
        in.Take(body);
    }
    if (!in.Ok() || (u64)(in.Pos() - start) > MDL_MAX_OUTPUT_BYTES)
        return false;
    MdlPut(out, start, in.Pos() - start);
    return true;
}

// The simplified lists of one geoset (counts start at the full count: no list).
// The counts start at the full count and change only for a stored list.
void BuildGeosetLods(float lod1Target, float lod2Target, u32 vertexCount, u32 grFvf, u32 stride, const u8* vertices,
                     const TArray<u16>& full, const TArray<u16>& kept, TArray<u16>* lod1, u32* count1, TArray<u16>* lod2,
                     u32* count2) {
    *count1 = *count2 = full.Count();
    if (lod1Target == 0.0f && lod2Target == 0.0f)
        return;
    MeshAdjacency adj;
    if (MeshReduceAdjBuild(stride, vertexCount, vertices, full.Count(), full.Ptr(), 0.1f, &adj) == MESH_ADJ_BAD_INPUT)
        return;
    MeshReduceInput in{grFvf,  vertexCount, vertices, full.Count(), full.Ptr(), kept.Count(), kept.Ptr(),
                       &adj,   100.0f,      100.0f};
    // A list is stored when it saves at least a tenth of the full list and stays below the
    // graphics core's index limit. False when the reducer refused the geoset: its input
    // cannot be read, or its triangles are crowded so that reducing them would take too long
    // (logged by the reducer); then neither list is stored and the geoset draws in full.
    auto reduce = [&](float target, TArray<u16>* out, u32* count) {
        if (target == 0.0f)
            return true;
        TArray<u16> result;
        if (!MeshReduceByThreshold(in, target, &result))
            return false;
        if (result.Count() < MDLEXP_GEOSET_MAX_TRIS && (float)result.Count() < 0.9f * (float)full.Count()) {
            *count = result.Count();
            *out = std::move(result);
        }
        return true;
    };
    bool reduced = reduce(lod1Target, lod1, count1);
    // The second list starts as the first and is judged against the full count too.
    *count2 = *count1;
    *lod2 = *lod1;
    if (reduced)
        reduced = reduce(lod2Target, lod2, count2);
    if (!reduced) {
        lod1->Clear();
        lod2->Clear();
        *count1 = *count2 = full.Count();
    }
}

// Unpacks a vector per vertex into the interleaved vertices at offset; false when one is not
// of unit length.
bool DecodeVectors(const u8* packed, u32 count, u8* vertices, u32 stride, u32 offset) {
    u8* at = vertices + offset;
    u32 bad = 0;
    for (u32 i = 0; i < count; ++i, at += stride) {
        float v[3];
        MdlUnpackNormal(LoadLe16(packed + 4 * (size_t)i), LoadLe16(packed + 4 * (size_t)i + 2), v);
        float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        bad |= !(std::fabs(sq - 1.0f) < 0.14f);
        // Coordinate by coordinate, so that the vector stays in registers.
        for (u32 k = 0; k < 3; ++k)
            memcpy(at + 4 * k, &v[k], sizeof(float));
    }
    return !bad;
}

// One coordinate (u or v) of every pair from its runs, into the interleaved vertices: pair
// i is set i / v of vertex i % v. Run k covers lengths[k] pairs and adds its integer part to
// their fractions. False when the runs end before the last pair.
bool DecodeRuns(const u8* lengths, const u8* ints, u32 runs, const u8* fractions, u32 component, u32 sets, u32 v,
                u8* vertices, u32 stride, u32 texOffset) {
    u32 run = 0;
    u32 left = runs ? LoadLe16(lengths) : 0;
    const u8* frac = fractions + 2 * component;
    for (u32 s = 0; s < sets; ++s) {
        u8* at = vertices + texOffset + 8 * s + 4 * component;
        for (u32 i = 0; i < v;) {
            while (!left) {
                if (++run >= runs)
                    return false;
                left = LoadLe16(lengths + 2 * (size_t)run);
            }
            u32 take = v - i < left ? v - i : left;
            float base = (float)(i16)LoadLe16(ints + 2 * (size_t)run);
            for (u32 k = 0; k < take; ++k, at += stride, frac += 4) {
                float value = base + (float)LoadLe16(frac) * (65537.0f / 4294967296.0f);
                memcpy(at, &value, sizeof(value));
            }
            i += take;
            left -= take;
        }
    }
    return true;
}

// Decodes a packed geoset's vertices into v interleaved vertices of grFvf (stride bytes each,
// every byte written). False when a position is not finite, a vector not of unit length or
// the texture runs end early.
struct PackedVertices {
    u32 v;
    const u8* positions;
    const u8* normals;
    const u8* tangents;    // null when absent
    const u8* bitangents;  // null when absent
    u32 sets;
    const u8* lengthsU;
    const u8* lengthsV;
    const u8* intsU;
    const u8* intsV;
    u32 runsU, runsV;
    const u8* fractions;
    u32 groups;
    const u8* groupCounts;
};

bool DecodeVertices(const PackedVertices& in, u32 grFvf, u32 stride, u8* out) {
    u32 v = in.v;
    u8* at = out;
    u32 notFinite = 0;
    for (u32 i = 0; i < v; ++i, at += stride) {
        for (u32 k = 0; k < 3; ++k) {
            u32 bits = LoadLe32(in.positions + 12 * (size_t)i + 4 * k);
            notFinite |= (bits & 0x7F800000) == 0x7F800000;
            StoreLe32(at + 4 * k, bits);
        }
    }
    if (notFinite)
        return false;
    if (grFvf & GR_FVF_GROUP) {
        // Group g covers the next count vertices; vertices past the last group get group 0.
        u8* group = out + MdlFvfFieldOffset(grFvf, GR_FVF_GROUP);
        u32 vertex = 0;
        for (u32 g = 0; g < in.groups && vertex < v; ++g) {
            u32 count = LoadLe16(in.groupCounts + 2 * (size_t)g);
            for (u32 k = 0; k < count && vertex < v; ++k, ++vertex)
                StoreLe32(group + (size_t)vertex * stride, g);
        }
        for (; vertex < v; ++vertex)
            StoreLe32(group + (size_t)vertex * stride, 0);
    }
    if (!DecodeVectors(in.normals, v, out, stride, MdlFvfFieldOffset(grFvf, GR_FVF_NORMAL)) ||
        (in.tangents && !DecodeVectors(in.tangents, v, out, stride, MdlFvfFieldOffset(grFvf, GR_FVF_TANGENT))) ||
        (in.bitangents &&
         !DecodeVectors(in.bitangents, v, out, stride, MdlFvfFieldOffset(grFvf, GR_FVF_BITANGENT))))
        return false;
    u32 texOffset = MdlFvfTexcoordOffset(grFvf, 0);
    return !in.sets ||
           (DecodeRuns(in.lengthsU, in.intsU, in.runsU, in.fractions, 0, in.sets, v, out, stride, texOffset) &&
            DecodeRuns(in.lengthsV, in.intsV, in.runsV, in.fractions, 1, in.sets, v, out, stride, texOffset));
}

}  // namespace

bool MdlExpandGeoset(CMdlReader& in, TArray<u8>* out, bool groupFlag, float lod1Target, float lod2Target) {
    const u8* header = in.Take(MDL_GEOSET_HEADER_BYTES);
    if (!header)
        return false;
    u32 flags = LoadLe32(header);
    u16 copied = LoadLe16(header + 4);
    u32 n = LoadLe32(header + 8);
    u32 v = LoadLe32(header + 12);
    u32 t = LoadLe32(header + 16);
    u32 g = LoadLe32(header + 20);
    u32 h = LoadLe32(header + 24);
    u32 r = LoadLe32(header + 28);
    // A ninth texture set would take the tangent bit of the vertex format.
    if (!n || !v || n % 3 || t > MDL_GEOSET_MAX_TEXCOORD_SETS || g > v)
        return false;
    bool tangents = flags & MDL_GEOSET_TANGENTS;
    bool bitangents = flags & MDL_GEOSET_BITANGENTS;
    PackedVertices packed{};
    packed.v = v;
    packed.sets = t;
    packed.groups = g;
    const u8* indexes = in.Take(2ull * n);
    packed.positions = in.Take(12ull * v);
    packed.normals = in.Take(4ull * v);
    packed.tangents = tangents ? in.Take(4ull * v) : nullptr;
    packed.bitangents = bitangents ? in.Take(4ull * v) : nullptr;
    packed.runsU = in.U16();
    packed.runsV = in.U16();
    packed.lengthsU = in.Take(2ull * packed.runsU);
    packed.lengthsV = in.Take(2ull * packed.runsV);
    packed.intsU = in.Take(2ull * packed.runsU);
    packed.intsV = in.Take(2ull * packed.runsV);
    packed.fractions = in.Take(4ull * t * v);
    packed.groupCounts = in.Take(2ull * g);
    const u8* groupValues = in.Take(g);
    const u8* transforms = in.Take(h);
    const u8* keptRecords = in.Take((u64)MDL_KEPT_VERTEX_BYTES * r);
    if (!in.Ok())
        return false;

    u32 mdlFvf = MdlFvfForGeoset(t, tangents, bitangents, groupFlag, g);
    u32 grFvf = MdlFvfToGrFvf(mdlFvf);
    u32 stride = GrFvfGetSize(grFvf);
    if ((u64)out->Count() + MDL_GEOSET_EXPANDED_HEADER_BYTES + 6ull * n + (u64)stride * v + 4ull * g + 4ull * h +
            (u64)MDL_KEPT_VERTEX_BYTES * r >
        MDL_MAX_OUTPUT_BYTES)
        return false;

    u32 maxIndex = 0;
    for (u32 i = 0; i < n; ++i) {
        u32 index = LoadLe16(indexes + 2 * (size_t)i);
        maxIndex = index > maxIndex ? index : maxIndex;
    }
    if (maxIndex >= v)
        return false;
    u64 grouped = 0;
    for (u32 i = 0; i < g; ++i)
        grouped += LoadLe16(packed.groupCounts + 2 * (size_t)i);
    if (grouped > v)
        return false;
    for (u32 i = 0; i < r; ++i)
        if (LoadLe16(keptRecords + (size_t)MDL_KEPT_VERTEX_BYTES * i) >= v)
            return false;

    // The vertices are decoded in place, where they lie when no simplified list is stored; the
    // lists, when stored, are put in front of them afterwards.
    u32 vertexBytes = stride * v;
    out->Reserve(MDL_GEOSET_EXPANDED_HEADER_BYTES + 2 * n + vertexBytes + 4 * g + 4 * h + MDL_KEPT_VERTEX_BYTES * r);
    u32 head = out->Count();
    MdlPutU16(out, copied);
    MdlPutU16(out, (flags & MDL_GEOSET_MARKER) ? 1 : 0);
    MdlPutU32(out, n);
    MdlPutU32(out, n);  // the lists' counts, set below
    MdlPutU32(out, n);
    MdlPutU32(out, v);
    MdlPutU32(out, mdlFvf);
    MdlPutU32(out, g);
    MdlPutU32(out, h);
    MdlPutU32(out, r);
    MdlPut(out, indexes, 2ull * n);
    u32 vertexAt = out->Count();
    out->SetCount(vertexAt + vertexBytes);
    if (!DecodeVertices(packed, grFvf, stride, out->Ptr() + vertexAt))
        return false;

    float target1 = (flags & MDL_GEOSET_NO_LOD1) ? 0.0f : lod1Target;
    float target2 = (flags & MDL_GEOSET_NO_LOD2) ? 0.0f : lod2Target;
    if (target1 != 0.0f || target2 != 0.0f) {
        TArray<u16> full, kept, lod1, lod2;
        full.SetCount(n);
        for (u32 i = 0; i < n; ++i)
            full[i] = LoadLe16(indexes + 2 * (size_t)i);
        kept.SetCount(r);
        for (u32 i = 0; i < r; ++i)
            kept[i] = LoadLe16(keptRecords + (size_t)MDL_KEPT_VERTEX_BYTES * i);
        u32 count1, count2;
        BuildGeosetLods(target1, target2, v, grFvf, stride, out->Ptr() + vertexAt, full, kept, &lod1, &count1, &lod2,
                        &count2);
        u32 listWords = (count1 != n ? count1 : 0) + (count2 != count1 ? count2 : 0);
        if (listWords) {
            out->SetCount(vertexAt + 2 * listWords + vertexBytes);
            u8* lists = out->Ptr() + vertexAt;
            memmove(lists + 2 * listWords, lists, vertexBytes);
            if (count1 != n)
                for (u16 i : lod1) {
                    StoreLe16(lists, i);
                    lists += 2;
                }
            if (count2 != count1)
                for (u16 i : lod2) {
                    StoreLe16(lists, i);
                    lists += 2;
                }
        }
        MdlSetU32(out, head + 8, count1);
        MdlSetU32(out, head + 12, count2);
    }

    for (u32 i = 0; i < g; ++i)
        MdlPutU32(out, groupValues[i]);
    for (u32 i = 0; i < h; ++i)
        MdlPutU32(out, transforms[i]);
    MdlPut(out, keptRecords, (u64)MDL_KEPT_VERTEX_BYTES * r);
    return true;
}

bool MdlExpandGeometry(const u8* data, const u8* end, TArray<u8>* out, u32* classFlags) {
    *classFlags = 0;
    if (end - data <= 4)
        return true;
    CMdlReader in(data, end);
    const u8* header = in.Take(MDL_GEO_HEADER_BYTES);
    if (!header)
        return false;
    *classFlags = LoadLe32(header + 36);
    u32 flags = LoadLe32(header + 8);
    u32 layeredCount = header[24];
    u32 binaryCount = header[25];
    u32 constCount = LoadLe16(header + 26);
    u32 layerCount = header[28];
    u32 slotCount = header[29];
    u32 transformCount = LoadLe16(header + 30);
    u32 slotSwitch = LoadLe32(header + 32);
    float lod1Target = std::bit_cast<float>(LoadLe32(header + 40));
    float lod2Target = std::bit_cast<float>(LoadLe32(header + 44));
    if (!std::isfinite(lod1Target) || !std::isfinite(lod2Target))
        return false;
    MdlPut(out, header, MDL_GEO_HEADER_BYTES);
    MdlPutZeros(out, MDL_GEO_EXPANDED_HEADER_BYTES - MDL_GEO_HEADER_BYTES);
    u32 base = 0;

    if (flags & MDL_GEO_FLAG_LIGHTS) {
        u32 n = in.U32();
        const u8* lights = in.Take(28ull * n);
        if (!lights || n > MDL_GEO_MAX_LIGHTS)
            return false;
        MdlPut(out, lights, 28ull * n);
        out->Ptr()[base + 48] = (u8)n;
    }
    if (flags & MDL_GEO_FLAG_ANIMS) {
        u32 n = in.U32();
        if (n > 0xFFFF || !CopyEntries(in, n, 24, out, [](const u8* head) {
                return 7ull * LoadLe32(head + 8) +
                       8ull * ((u64)LoadLe32(head + 12) + LoadLe32(head + 16) + LoadLe32(head + 20));
            }))
            return false;
        MdlSetU16(out, base + 80, (u16)n);
    }
    if (layeredCount == 255 || layerCount > 127 || slotSwitch > 7)
        return false;
    u32 slotByte = slotSwitch ? 1 : 0;
    if (layeredCount) {
        const u8* p = in.Take(8ull * layeredCount + (u64)layerCount * (9 + slotByte));
        if (!p)
            return false;
        MdlPut(out, p, 8ull * layeredCount + (u64)layerCount * (9 + slotByte));
    }
    if (binaryCount == 255 || constCount > 255 || transformCount > 255)
        return false;
    if (binaryCount) {
        const u8* start = in.Pos();
        in.Take(9ull * binaryCount + (u64)slotCount * (3 + slotByte) + 8ull * constCount);
        for (u32 i = 0; i < constCount && in.Ok(); ++i)
            while (in.Ok() && in.U8())
                ;
        in.Take(8ull * transformCount);
        if (!in.Ok())
            return false;
        MdlPut(out, start, in.Pos() - start);
    }
    if (flags & MDL_GEO_FLAG_CLOTH) {
        u32 size = in.U32();
        u32 count = in.U32();
        const u8* records = in.Take(size);
        if (!records || !count)
            return false;
        u32 head = out->Count();
        MdlPutU32(out, 0);
        MdlPutU32(out, count);
        CMdlReader cloth(records, records + size);
        if (!MdlExpandCloth(cloth, count, out) || !cloth.AtEnd())
            return false;
        MdlSetU32(out, head, out->Count() - head - 8);
    }
    if (flags & MDL_GEO_FLAG_LIGHTNINGS) {
        u32 a = in.U32(), b = in.U32(), c = in.U32();
        u64 bytes = 48ull * a + 24ull * b + 16ull * c;
        const u8* p = in.Take(bytes);
        if (!p || !a || !b || !c)
            return false;
        MdlPut(out, p, bytes);
        MdlSetU16(out, base + 82, (u16)a);
    }
    if (flags & MDL_GEO_FLAG_GEOSETS) {
        u32 n = in.U32();
        if (!in.Ok() || n > MDL_GEO_MAX_GEOSETS)
            return false;
        for (u32 i = 0; i < n; ++i)
            if (!MdlExpandGeoset(in, out, flags & MDL_GEO_FLAG_GROUPS, lod1Target, lod2Target))
                return false;
        MdlSetU32(out, base + 68, n);
    }
    if (flags & MDL_GEO_FLAG_COLLISION_LAYERS) {
        u32 n = in.U32();
        if (n > 0xFFFF || !CopyEntries(in, n, 8, out, [](const u8* head) {
                u32 i = LoadLe32(head), v = LoadLe32(head + 4);
                return (!i || !v) ? ~0ull : 2ull * i + 12ull * v;
            }))
            return false;
        MdlSetU16(out, base + 76, (u16)n);
    }
    if (flags & MDL_GEO_FLAG_MESHES) {
        u32 n = in.U32();
        if (n > 0xFFFF || !CopyEntries(in, n, 12, out, [](const u8* head) {
                u32 i = LoadLe32(head + 4), v = LoadLe32(head + 8);
                return (!i || !v) ? ~0ull : 2ull * i + 12ull * v;
            }))
            return false;
        MdlSetU16(out, base + 78, (u16)n);
    }
    if (flags & MDL_GEO_FLAG_STREAKS) {
        u32 s = in.U32(), e = in.U32();
        if (!in.Ok() || s < 1 || s > 32 || e < 1 || e > 255)
            return false;
        const u8* p = in.Take(16ull * s + 84ull * e);
        if (!p)
            return false;
        MdlPut(out, p, 16ull * s + 84ull * e);
        out->Ptr()[base + 49] = (u8)s;
        out->Ptr()[base + 50] = (u8)e;
    }
    if (flags & MDL_GEO_FLAG_ITEM_LISTS) {
        u32 n = in.U32();
        if (!CopyEntries(in, n, 4, out, [](const u8* head) { return 8ull * LoadLe32(head); }))
            return false;
        MdlSetU32(out, base + 72, n);
    }
    if (flags & MDL_GEO_FLAG_CLOUDS) {
        const u8* head = in.Take(16);
        if (!head || !LoadLe32(head + 4) || !LoadLe32(head + 8))
            return false;
        const u8* p = in.Take(LoadLe32(head));
        if (!p)
            return false;
        MdlPut(out, p, LoadLe32(head));
        for (u32 k = 0; k < 4; ++k)
            MdlSetU32(out, base + 52 + 4 * k, LoadLe32(head + 4 * k));
    }
    return in.AtEnd();
}
