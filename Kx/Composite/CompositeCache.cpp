// The texture caches: component textures by file id (full or half resolution), and creature skins
// by character id. Texture files exist at two resolutions, X (full) and X + 1 (half); while a full
// file has not arrived, a full-resolution request gets the half file scaled up twice, marked as
// such, which a later request replaces once the full file is there.
#include <cstring>
#include <unordered_map>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Kx/Composite/CompositeInt.h"

using namespace IComposite;

namespace {

constexpr u32 KEY_HALF = 0x80000000;  // requests of modes 1 and 3
constexpr u32 CACHE_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;

struct Entry {
    HGrTexture texture = nullptr;
    bool upscaled = false;
};
using Table = std::unordered_map<u32, Entry>;

struct Caches {
    Table files;
    Table skins;
};
Caches& C() {
    static Caches s_caches;
    return s_caches;
}

bool IsPowerOfTwo(u32 n) {
    return n && !(n & (n - 1));
}

// The half file scaled up twice with one more level: its top level resized into the new top
// level, its levels copied below it. Null when the half file cannot be read, or is no texture
// that doubles into one (outside data).
HGrTexture Upscale(u32 halfFileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(halfFileId, path);
    u8** srcBits = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageReadFile(path, &srcBits, nullptr, &format, &dims, &levels))
        return nullptr;
    ASSERTMSG(srcBits, "srcBits");
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y) || dims.x < 2 || dims.y < 2 || !levels) {
        LogMsg(2, "Composite: half-resolution texture %u (%u x %u) cannot be scaled up", halfFileId, dims.x, dims.y);
        GrImageFree(srcBits);
        return nullptr;
    }
    const Coord2u up{dims.x * 2, dims.y * 2};
    u8** imgBits = GrImageAlloc(format, up, levels + 1, nullptr);
    ASSERTMSG(imgBits, "imgBits");
    GrImageResize(imgBits[0], nullptr, format, up, srcBits[0], nullptr, format, dims, 1.0f);
    for (u32 level = 0; level < levels; ++level)
        std::memcpy(imgBits[level + 1], srcBits[level], ImgCalcLevelBytes(format, dims, level));
    HGrTexture texture = GrTextureCreate(imgBits, format, up, levels + 1, CACHE_TEXTURE_FLAGS);
    GrImageFree(imgBits);
    GrImageFree(srcBits);
    return texture;
}

HGrTexture TextureOfFile(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, CACHE_TEXTURE_FLAGS);
    ASSERTMSG(texture, "texture");
    return texture;
}

HGrTexture NewReference(HGrTexture texture) {
    return reinterpret_cast<HGrTexture>(HandleDuplicate(texture));
}

void Release(Table* table) {
    for (auto& [key, entry] : *table)
        HandleClose(entry.texture);
    table->clear();
}

}  // namespace

namespace IComposite {

HGrTexture CompositeCacheGetTexture(u32 fileId, u32 mode, bool* upscaled) {
    ASSERTMSG(mode <= CACHE_FULL_REDUCED, "mode");
    const bool half = mode == CACHE_HALF || mode == CACHE_FULL_REDUCED;
    const u32 key = fileId | (half ? KEY_HALF : 0);
    Table& files = C().files;
    auto found = files.find(key);
    if (found != files.end()) {
        const Entry& e = found->second;
        if (!(e.upscaled && !half && FileExistsInArchive(nullptr, fileId, 0))) {
            *upscaled = e.upscaled;
            return NewReference(e.texture);
        }
        HandleClose(e.texture);
        files.erase(found);
    }
    Entry entry;
    if (mode == CACHE_FULL_OR_UPSCALED && !FileExistsInArchive(nullptr, fileId, 0)) {
        entry.texture = Upscale(fileId + 1);
        entry.upscaled = entry.texture != nullptr;
    }
    if (!entry.texture) {
        entry.texture = TextureOfFile(mode == CACHE_HALF ? fileId + 1 : fileId);
        if (mode == CACHE_FULL_REDUCED)
            GrTextureRemoveLevel(entry.texture, false);
    }
    files.emplace(key, entry);
    *upscaled = entry.upscaled;
    return NewReference(entry.texture);
}

HGrTexture CompositeCacheGetSkin(u32 charId) {
    const Table& skins = C().skins;
    const auto found = skins.find(charId);
    return found == skins.end() ? nullptr : NewReference(found->second.texture);
}

void CompositeCachePutSkin(u32 charId, HGrTexture texture) {
    Entry& e = C().skins[charId];
    HandleCloseSafe(e.texture);
    e.texture = NewReference(texture);
}

void CompositeCacheClear() {
    Release(&C().files);
    Release(&C().skins);
}

}  // namespace IComposite
