/*
 * Keeps cube textures tied to positions and finds the one nearest to a point. CubeMapImport checks
 * magic and version, then reads the samples between an opening and a closing chunk and builds a
 * texture for each through the procedures from MapProcs. The element holds these textures and a
 * default one made on first need, until CubeMapDestroy closes them. CubeMapGetNearest lends a
 * handle, while CubeMapGetFirst hands out a duplicate.
 */
#include "Engine/Map/CubeMap/CubeMap.h"

#include <bit>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapModules.h"

namespace {

constexpr u32 TAG_SAMPLES = 0;
constexpr u32 TAG_END = 255;
constexpr u32 CUBE_TEXTURE_FLAGS = 1;  // the texture takes the image's bits

struct Sample {
    f32 x, y, z;
    HGrTextureCube texture;
    u32 flags;
};

// The sample's texture from its DDS cube image; a solid white cube when it is not a readable
// cube of square power-of-two faces of at least 4 texels.
HGrTextureCube SampleTexture(u32 bytes, const u8* image) {
    const MapModuleProcs& gr = MapProcs();
    u8*** faces = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{0, 0};
    HGrTextureCube texture = nullptr;
    if (gr.imageReadCube(bytes, image, &faces, &format, &dims, &levels) && faces) {
        if (dims.x >= 4 && dims.y >= 4 && std::has_single_bit(dims.x) && std::has_single_bit(dims.y) &&
            levels) {
            texture = gr.textureCubeCreate(faces, format, dims, levels, CUBE_TEXTURE_FLAGS);
            // The flag passed above gives the faces to the texture, so they must not be freed
            // below, even when no texture came back.
            faces = nullptr;
        }
    }
    if (faces)
        gr.imageFreeCube(faces);
    // A bad image does not fail the import: the sample keeps its position and gets the solid cube.
    if (!texture) {
        LogMsg(2, "Failed to load cubeMap sample cube texture data.");
        texture = gr.textureCubeCreateSolid(CUBE_MAP_FALLBACK_COLOR, 0);
    }
    return texture;
}

}  // namespace

struct CCubeMap {
    TArray<Sample> samples{12};
    HGrTextureCube defaultTexture = nullptr;
};

CCubeMap* CubeMapCreate() {
    return new CCubeMap;
}

void CubeMapDestroy(CCubeMap* cubeMap) {
    ASSERTMSG(cubeMap, "cubeMap");
    for (const Sample& s : cubeMap->samples)
        if (s.texture)
            MapProcs().graphicsClose(s.texture);
    if (cubeMap->defaultTexture)
        MapProcs().graphicsClose(cubeMap->defaultTexture);
    delete cubeMap;
}

CCubeMap* CubeMapImport(u32 dataBytes, const void* data, const char16_t*) {
    const u8* p = (const u8*)data;
    if (!p || dataBytes < 8 || LoadLe32(p) != CUBE_MAP_DATA_MAGIC || LoadLe32(p + 4) != CUBE_MAP_DATA_VERSION)
        return nullptr;
    CCubeMap* cube = CubeMapCreate();
    const u8* cursor = p + 8;
    const u8* end = p + dataBytes;
    bool ok = MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_SAMPLES, nullptr);
    const u8* countBytes = ok ? CursorTake(&cursor, end, 2) : nullptr;
    const u32 count = countBytes ? LoadLe16(countBytes) : 0;
    // Also covers a missing samples chunk, as countBytes is then null. A count of 0 is valid but
    // still needs the end chunk.
    ok = countBytes != nullptr;
    for (u32 i = 0; ok && i < count; ++i) {
        // Image size, x, y, z and flags, four bytes each, come before the image.
        const u8* header = CursorTake(&cursor, end, CUBE_MAP_SAMPLE_HEADER);
        const u32 imageBytes = header ? LoadLe32(header) : 0;
        const u8* image = header ? CursorTake(&cursor, end, imageBytes) : nullptr;
        if (!image) {
            ok = false;
            break;
        }
        cube->samples.Add(Sample{LoadLeF32(header + 4), LoadLeF32(header + 8), LoadLeF32(header + 12),
                                 SampleTexture(imageBytes, image), LoadLe32(header + 16)});
    }
    ok = ok && MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_END, nullptr);
    if (!ok) {
        // Also closes the textures of samples read before the failure.
        CubeMapDestroy(cube);
        return nullptr;
    }
    return cube;
}

HGrTextureCube CubeMapGetNearest(CCubeMap* cubeMap, const f32 point[3]) {
    ASSERTMSG(cubeMap, "cubeMap");
    const Sample* best = nullptr;
    f32 bestSq = 0;
    for (const Sample& s : cubeMap->samples) {
        const f32 dx = s.x - point[0], dy = s.y - point[1], dz = s.z - point[2];
        const f32 dSq = dx * dx + dy * dy + dz * dz;
        // The first sample is taken at any distance, and the strict comparison lets the earlier of
        // two equally near ones win. Squares order as distances do: 3 and 2 away compare as 9 and
        // 4.
        if (!best || dSq < bestSq) {
            best = &s;
            bestSq = dSq;
        }
    }
    if (best)
        return best->texture;
    // Made once and kept, so repeated calls on an element without samples share one texture.
    if (!cubeMap->defaultTexture)
        cubeMap->defaultTexture = MapProcs().textureCubeCreateSolid(CUBE_MAP_DEFAULT_COLOR, 0);
    return cubeMap->defaultTexture;
}

// Gives a texture only for n = 1 and a first sample with flag bit 0 set, and null otherwise.
HGrTextureCube CubeMapGetFirst(const CCubeMap* cubeMap, u32 n) {
    if (!cubeMap || n != 1 || !cubeMap->samples.Count() || !(cubeMap->samples[0].flags & 1) ||
        !cubeMap->samples[0].texture)
        return nullptr;
    return (HGrTextureCube)MapProcs().graphicsDuplicate(cubeMap->samples[0].texture);
}

u32 CubeMapGetSampleCount(const CCubeMap* cubeMap) {
    return cubeMap->samples.Count();
}
