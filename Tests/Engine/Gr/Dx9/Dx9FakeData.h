// The graphics core's objects as the back end reads them through the callback table, for the
// buffer and texture tests: geosets, dynasets and transform sets by id. Vertex conversion and
// depths are the graphics core's own (slots 14 and 15 of the landed table).
#pragma once

#include <map>
#include <vector>

#include <cstring>
#include <string>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFmt.h"

namespace Dx9Test {

struct FakeGeoset {
    u32 fvf = 0;
    std::vector<u8> vertices;  // in fvf
    u32 vertexCount = 0;
    std::vector<u16> indices;
    u32 drawVertexCount = 0;
};

struct FakeDynaset {
    u32 fvf = 0;
    u32 vertexCount = 0;
    u32 indexCount = 0;
    u32 skinned = 0;  // what the fill reports
};

// A texture: its acceptable formats in order and ARGB8888 pixels per face and level (face
// major), which the blits convert into the destination format.
struct FakeTexture {
    u32 type = 0;  // 0 plain, 2 cube
    u32 width = 0, height = 0, levels = 1, flags = 0;
    std::vector<u32> formats;
    std::vector<std::vector<u32>> pixels;
};

// One blit the back end asked for.
struct FakeBlt {
    u32 id, face, format, pitch, level;  // face 0xFF: a plain texture
    bool operator==(const FakeBlt&) const = default;
};
struct FakeBltRect {
    u32 id, format, levels;
    Coord2u pos, dims;
    Rect2u rect;
};

struct FakeData {
    std::map<u32, FakeTexture> textures;
    std::vector<FakeBlt> blts;
    std::vector<FakeBltRect> rects;
    std::vector<u32> transferred;
    std::map<u32, FakeGeoset> geosets;
    std::map<u32, FakeDynaset> dynasets;
    std::vector<CGrMatrix> transforms;  // every model's skin transforms
    std::vector<float> planes;          // depth planes, four floats each
    std::vector<std::vector<u32>> marks;  // (device, kind, id) per call
    u32 indexCalls = 0, vertexCalls = 0;
    u32 fills = 0, fillFlags = 0;
};
inline FakeData& Data() {
    static FakeData s_data;
    return s_data;
}

// Position-only vertices (plus whatever fvf adds, zero-filled) whose group words, when fvf has
// them, count up from 0 to lastGroup.
inline FakeGeoset MakeGeoset(u32 fvf, u32 vertexCount, u32 lastGroup = 0) {
    FakeGeoset g;
    g.fvf = fvf;
    g.vertexCount = g.drawVertexCount = vertexCount;
    const u32 size = GrFvfGetSize(fvf);
    g.vertices.assign((size_t)size * vertexCount, 0);
    for (u32 v = 0; v < vertexCount; ++v) {
        float pos[3] = {(float)v, 0, (float)v};
        std::memcpy(&g.vertices[(size_t)v * size], pos, sizeof pos);
        if (fvf & GR_FVF_GROUP) {
            const u32 group = vertexCount > 1 ? lastGroup * v / (vertexCount - 1) : lastGroup;
            std::memcpy(&g.vertices[(size_t)v * size + 12], &group, 4);
        }
    }
    for (u32 t = 0; t + 2 < vertexCount; ++t)
        g.indices.insert(g.indices.end(), {(u16)t, (u16)(t + 1), (u16)(t + 2)});
    return g;
}

namespace FakeDataProcs {
inline void GeosetIndices(u32 id, u32* count, const u16** indices, u32* vertexCount) {
    ++Data().indexCalls;
    const FakeGeoset& g = Data().geosets.at(id);
    *count = (u32)g.indices.size();
    *indices = g.indices.data();
    *vertexCount = g.drawVertexCount;
}
inline void GeosetVertices(u32 id, u32* count, const void** vertices, u32* fvf) {
    ++Data().vertexCalls;
    const FakeGeoset& g = Data().geosets.at(id);
    *count = g.vertexCount;
    *vertices = g.vertices.data();
    *fvf = g.fvf;
}
inline void Mark(u32 device, u32 kind, u32 id) {
    Data().marks.push_back({device, kind, id});
}
inline u32 Transforms(u32, u32, const CGrMatrix** transforms) {
    *transforms = Data().transforms.data();
    return (u32)Data().transforms.size();
}
inline u32 Planes(u32, u32, u32, const float** planes) {
    *planes = Data().planes.data();
    return (u32)Data().planes.size() / 4;
}
inline u32 DynFormat(u32 id) {
    return Data().dynasets.at(id).fvf;
}
inline u32 DynIndexCount(u32 id) {
    return Data().dynasets.at(id).indexCount;
}
inline u32 DynVertexCount(u32 id) {
    return Data().dynasets.at(id).vertexCount;
}
inline void DynFill(u32 vertexCount, void* vertices, u32 fvf, u32 indexCount, u16* indices, u32 id, u32,
                    const CGrMatrix*, u32, u32* skinned, u32 flags) {
    ++Data().fills;
    Data().fillFlags = flags;
    std::memset(vertices, 0x5A, (size_t)vertexCount * GrFvfGetSize(fvf));
    for (u32 i = 0; i < indexCount; ++i)
        indices[i] = (u16)(i % vertexCount);
    *skinned = Data().dynasets.at(id).skinned;
}
inline u32 TexType(u32 id) {
    return Data().textures.at(id).type;
}
inline void TexInfo(u32 id, Coord2u* dims, u32* levels, u32* flags) {
    const FakeTexture& t = Data().textures.at(id);
    *dims = {t.width, t.height};
    *levels = t.levels;
    *flags = t.flags;
}
inline bool TexFormat(u32 id, u32 k, u32* format, u32* bits) {
    const FakeTexture& t = Data().textures.at(id);
    if (k >= t.formats.size()) {
        *format = GR_FORMATS;
        *bits = 0;
        return false;
    }
    *format = t.formats[k];
    *bits = ImgFmtGetBits(t.formats[k]);
    return true;
}
inline void BltLevel(u32 id, u32 face, u8* bits, u32 format, u32 pitch, u32 level) {
    Data().blts.push_back({id, face, format, pitch, level});
    const FakeTexture& t = Data().textures.at(id);
    const size_t index = (size_t)(face == 0xFF ? 0 : face) * t.levels + level;
    if (index >= t.pixels.size() || format >= GR_FORMATS)
        return;
    const Coord2u dims = ImgCalcLevelDims({t.width, t.height}, level);
    if (format == GR_FORMAT_R32F) {
        // No blit writes floats: the red channel, 0 to 1.
        for (u32 y = 0; y < dims.y; ++y)
            for (u32 x = 0; x < dims.x; ++x) {
                const float v = (float)((t.pixels[index][(size_t)y * dims.x + x] >> 16) & 0xFF) / 255.0f;
                std::memcpy(bits + (size_t)y * pitch + (size_t)x * 4, &v, 4);
            }
        return;
    }
    const u8* source = reinterpret_cast<const u8*>(t.pixels[index].data());
    const size_t sourcePitch = (size_t)dims.x * 4, destPitch = pitch;
    u32 passes = 0;
    ImgBlt(&bits, nullptr, format, &destPitch, &source, nullptr, GR_FORMAT_ARGB8888, &sourcePitch, dims, 1, 0,
           &passes);
}
inline void TexBlt(u32 id, u8* bits, u32 format, u32 pitch, u32 level) {
    BltLevel(id, 0xFF, bits, format, pitch, level);
}
inline void TexCubeBlt(u32 id, u32 face, u8* bits, u32 format, u32 pitch, u32 level) {
    BltLevel(id, face, bits, format, pitch, level);
}
// Copies the rectangle of the texture's pixels (plain, level by level) into the locked levels.
inline void TexBltRect(u32 id, u8* const* bits, u32 format, const Coord2u* pos, const Coord2u* dims,
                       const size_t* pitches, const Rect2u* rect, u32 levels) {
    Data().rects.push_back({id, format, levels, *pos, *dims, *rect});
    const FakeTexture& t = Data().textures.at(id);
    if (levels > t.pixels.size() || levels > 16 || format >= GR_FORMATS || format == GR_FORMAT_R32F)
        return;
    const u8* sources[16];
    size_t sourcePitches[16];
    for (u32 l = 0; l < levels; ++l) {
        sources[l] = reinterpret_cast<const u8*>(t.pixels[l].data());
        sourcePitches[l] = (size_t)ImgCalcLevelDims({t.width, t.height}, l).x * 4;
    }
    u32 passes = 0;
    ImgBltRect(bits, nullptr, format, *pos, *dims, pitches, sources, nullptr, GR_FORMAT_ARGB8888, *rect,
               {t.width, t.height}, sourcePitches, levels, 0, &passes);
}
inline void TexTransferred(u32 id) {
    Data().transferred.push_back(id);
}
}  // namespace FakeDataProcs

// Installs the object slots in a callback table.
inline void InstallFakeData(GrDdiCallbacks* t) {
    auto put = [&](u32 slot, auto proc) { t->slot[slot] = reinterpret_cast<GrDdiProc>(proc); };
    put(10, FakeDataProcs::DynFormat);
    put(11, FakeDataProcs::DynIndexCount);
    put(12, FakeDataProcs::DynVertexCount);
    put(13, FakeDataProcs::DynFill);
    put(16, FakeDataProcs::GeosetIndices);
    put(17, FakeDataProcs::GeosetVertices);
    put(18, FakeDataProcs::Mark);
    put(30, FakeDataProcs::TexTransferred);
    put(31, FakeDataProcs::TexBlt);
    put(32, FakeDataProcs::TexBltRect);
    put(33, FakeDataProcs::TexCubeBlt);
    put(34, FakeDataProcs::TexInfo);
    put(35, FakeDataProcs::TexFormat);
    put(36, FakeDataProcs::TexType);
    put(39, FakeDataProcs::Planes);
    put(40, FakeDataProcs::Transforms);
}

}  // namespace Dx9Test
