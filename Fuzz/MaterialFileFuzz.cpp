// Material bytes from files and from model files: the load, the header, the stage layers as
// the back end reads them for passes 0 to 3, and the shader data check. Input: an options
// byte (bit 0: through a disk file, else as embedded data; bits 1-3: stage capacity - 1;
// bits 4-5: transforms given; bits 6-7: textures given), then the material bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Gr/GrMaterial.h"
#include "Tests/Support/GrMaterialFake.h"

namespace {

const std::string& FilePath() {
    static const std::string path = "/tmp/thv-material-fuzz-" + std::to_string(getpid()) + ".amat";
    return path;
}

void ReadBack(CGrMaterial* material, u32 capacity) {
    GrMaterialInfo info;
    GrMaterialGetInfo(material, &info);
    for (u32 pass = 0; pass < 4; ++pass) {
        u32 counts[4] = {capacity, capacity, capacity, capacity};
        GrStageRecord stages[8];
        u32 flags = 0, last = 0;
        GrMaterialGetPassStages(info.shaderId, pass, counts, stages, &flags, &last);
        if (counts[pass] > capacity)
            __builtin_trap();
    }
    if (!GrMaterialShaderIsBinary(info.shaderId))
        return;
    u32 flags = 0, count = 0;
    const u32* transforms = nullptr;
    if (const void* chunk = GrMaterialGetShaderData(info.shaderId, AMAT_DATA_CHUNK_DX9, &flags, &count, &transforms))
        GrMaterialValidateShaderData(chunk, info.shaderId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    static const bool installed = [] {
        GrMaterialFake::Install();
        return true;
    }();
    (void)installed;
    const u8 options = data[0];
    const u8* bytes = data + 1;
    const u32 count = (u32)(size - 1);
    const u32 capacity = ((options >> 1) & 7) + 1;
    const u32 transformCount = (options >> 4) & 3;
    const u32 textureCount = (options >> 6) & 3;
    const u32 transforms[3] = {0, 5, 2};
    HGrTexture textures[3];
    for (u32 i = 0; i < textureCount; ++i)
        textures[i] = GrMaterialFake::TextureCreate(10 + i, i == 1 ? DDI_TEXTURE_CUBE : 0);

    // The chunk check on its own, on the bytes as a chunk.
    GrMaterialCheckShaderData(bytes, count);

    HGrMaterial material = nullptr;
    if (options & 1) {
        FILE* f = fopen(FilePath().c_str(), "wb");
        if (!f)
            __builtin_trap();
        fwrite(bytes, 1, count, f);
        fclose(f);
        const std::u16string path(FilePath().begin(), FilePath().end());
        material = GrMaterialCreateFromFile(path.c_str(), textureCount, textures, transformCount, transforms, 0x81);
    } else if (count) {
        material = GrMaterialCreateFromData(count, bytes, textureCount, textures, transformCount, transforms, 0x1);
    }
    if (material) {
        CGrMaterial* record = GrMaterialFromHandle(material);
        GrMaterialBuildAndCheck(record);
        ReadBack(record, capacity);
        GrMaterialIsReady(material);
        HandleClose(material);
    }
    for (u32 i = 0; i < textureCount; ++i)
        HandleClose(textures[i]);
    return 0;
}
