/*
 * Keeps loaded icon textures in a hash table whose link order is also their age: the head was
 * shown longest ago, the tail most recently. A request finds the record or loads the file, and the
 * caller receives a duplicated handle while the record keeps its own. Reference counts only shield
 * records from trimming and destruction; reaching zero frees nothing. The last part wraps one
 * shared cache in an open count, so it must be opened before icons are preloaded or trimmed.
 */
#include "Kx/Ui/Game/Controls/GmCtlTextureCache.h"

#include <memory>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"

namespace {

constexpr u32 ICON_TEXTURE_FLAGS = 48;

// The record owns its texture handle, which is null when loading or converting failed. Unlinking
// it from the table does not free it; Remove does both.
struct IconRecord {
    u32 fileId = 0;  // the key, first
    CHashLink link;
    HGrTexture texture = nullptr;
    u32 referenceCount = 0;
};

}  // namespace

struct GmCtlTextureCache {
    THashTable<IconRecord> table{LINK_OFFSET(IconRecord, link)};
    u32 count = 0;
    std::unique_ptr<GmCtlTextureConversion> conversion;
};

namespace {

IconRecord* Find(const GmCtlTextureCache* cache, u32 fileId) {
    return cache->table.FindU32(fileId);
}

IconRecord* FindHeld(const GmCtlTextureCache* cache, u32 fileId) {
    IconRecord* record = Find(cache, fileId);
    ASSERTMSG(record, "texture");
    ASSERTMSG(record->referenceCount, "texture->m_referenceCount");
    return record;
}

HGrTexture Load(const GmCtlTextureCache* cache, u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromIdStream(fileId, 0, path);
    HGrTexture loaded = GrTextureCreateFromFile(path, ICON_TEXTURE_FLAGS);
    const GmCtlTextureConversion* c = cache->conversion.get();
    if (!c || !loaded)
        return loaded;
    // The loaded texture is closed on both paths below. If the empty texture can't be created the
    // result is null, not the unconverted original.
    HGrTexture converted = GrTextureCreateEmpty(c->format, {c->width, c->height}, 0, ICON_TEXTURE_FLAGS);
    if (converted)
        GrTextureBlt(converted, {0, 0}, loaded, 0);
    HandleClose(loaded);
    return converted;
}

IconRecord* FindOrLoad(GmCtlTextureCache* cache, u32 fileId) {
    if (IconRecord* record = Find(cache, fileId))
        return record;
    auto* record = new IconRecord;
    record->fileId = fileId;
    // A failed load is kept as a record with a null texture, so the file is not read again until
    // that record is removed.
    record->texture = Load(cache, fileId);
    cache->table.Add(record, HashU32(&fileId));
    ++cache->count;
    return record;
}

// A new handle to the record's texture; the record moves to the tail (most recent).
void Hand(GmCtlTextureCache* cache, IconRecord* record, HGrTexture* texture) {
    *texture = record->texture ? reinterpret_cast<HGrTexture>(HandleDuplicate(record->texture)) : nullptr;
    // Taking the record out and adding it again is what marks it as most recent. The record itself
    // stays, so the count does not change.
    cache->table.Unlink(record);
    cache->table.Add(record, HashU32(&record->fileId));
}

void Remove(GmCtlTextureCache* cache, IconRecord* record) {
    if (record->texture)
        HandleClose(record->texture);
    cache->table.Unlink(record);
    delete record;
    ASSERTMSG(cache->count, "m_textureCount");
    --cache->count;
}

struct Module {
    GmCtlTextureCache* cache = nullptr;
    u32 references = 0;
};

Module s_icons;

}  // namespace

GmCtlTextureCache* GmCtlTextureCacheCreate() {
    return new GmCtlTextureCache;
}

void GmCtlTextureCacheDestroy(GmCtlTextureCache* cache) {
    ASSERTMSG(cache, "cache");
    while (IconRecord* record = cache->table.Head()) {
        ASSERTMSG(!record->referenceCount, "!texture->m_referenceCount");
        Remove(cache, record);
    }
    ASSERTMSG(!cache->count, "!m_textureCount");
    delete cache;
}

// Without a texture pointer an existing record keeps its place in the age order and only its count
// rises.
void GmCtlTextureCacheAddRef(GmCtlTextureCache* cache, u32 fileId, HGrTexture* texture) {
    IconRecord* record = FindOrLoad(cache, fileId);
    ++record->referenceCount;
    if (texture)
        Hand(cache, record, texture);
}

void GmCtlTextureCacheAcquire(GmCtlTextureCache* cache, u32 fileId, HGrTexture* texture) {
    ASSERTMSG(texture, "texture");
    Hand(cache, FindHeld(cache, fileId), texture);
}

void GmCtlTextureCacheRelease(GmCtlTextureCache* cache, u32 fileId) {
    // At zero the record stays loaded and merely becomes a candidate for trimming.
    --FindHeld(cache, fileId)->referenceCount;
}

void GmCtlTextureCachePreload(GmCtlTextureCache* cache, u32 fileId) {
    FindOrLoad(cache, fileId);
}

void GmCtlTextureCacheTrim(GmCtlTextureCache* cache, u32 count) {
    if (cache->count <= count)
        return;
    // With 130 records and a target of 100 the excess is 30. Held records are passed over without
    // lowering it, so the cache can stay above the target.
    u32 excess = cache->count - count;
    for (IconRecord* record = cache->table.Head(); record && excess;) {
        // Read before Remove, which deletes the record and its link.
        IconRecord* next = cache->table.Next(record);
        if (!record->referenceCount) {
            Remove(cache, record);
            --excess;
        }
        record = next;
    }
}

void GmCtlTextureCacheSetConversion(GmCtlTextureCache* cache, const GmCtlTextureConversion* conversion) {
    // Takes its own copy, so the caller's record need not outlive the call. Textures already in
    // the cache are not converted.
    if (conversion)
        cache->conversion = std::make_unique<GmCtlTextureConversion>(*conversion);
    else
        cache->conversion.reset();
}

std::vector<u32> GmCtlTextureCacheFiles(const GmCtlTextureCache* cache) {
    std::vector<u32> files;
    for (const IconRecord* r = cache->table.Head(); r; r = cache->table.Next(r))
        files.push_back(r->fileId);
    return files;
}

void GmSkillIconCacheOpen() {
    if (!s_icons.references) {
        ASSERTMSG(!s_icons.cache, "!Controls::SkillImage::s_iconTextureCache");
        s_icons.cache = GmCtlTextureCacheCreate();
    }
    ++s_icons.references;
}

void GmSkillIconCacheClose() {
    ASSERTMSG(s_icons.references, "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    // Only the close that brings the count to zero goes on, and by then the images must have
    // released their records, because destroying asserts that.
    if (--s_icons.references)
        return;
    ASSERTMSG(s_icons.cache, "Controls::SkillImage::s_iconTextureCache");
    GmCtlTextureCacheDestroy(s_icons.cache);
    s_icons.cache = nullptr;
}

void GmSkillIconCachePreload(u32 count, const u32* fileIds) {
    ASSERTMSG(s_icons.cache, "Controls::SkillImage::s_iconTextureCache");
    ASSERTMSG(!count || fileIds, "iconFileIdFirst");
    for (u32 i = 0; i < count; ++i)
        GmCtlTextureCachePreload(s_icons.cache, fileIds[i]);
}

void GmSkillIconCacheTrim() {
    ASSERTMSG(s_icons.cache, "Controls::SkillImage::s_iconTextureCache");
    GmCtlTextureCacheTrim(s_icons.cache, GM_SKILL_ICON_CACHE_KEPT);
}

GmCtlTextureCache* GmSkillIconCache() {
    return s_icons.cache;
}
