// The skill icons' textures, one per icon file, shared by every skill image and counted by the
// images that show them. A record stays when its last image goes, so recently seen icons stay
// loaded; trimming drops the least recently shown records that no image holds. One cache
// exists at a time, opened by the skill image class and by the game UI while it lives
// (GmSkillIconCacheOpen .. Close). Event thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrTexture.h"

struct GmCtlTextureCache;

// Every texture loaded from then on is copied into an empty texture of this format and size.
struct GmCtlTextureConversion {
    u32 format;
    u32 width, height;
};

GmCtlTextureCache* GmCtlTextureCacheCreate();
// Every record must be free of references (asserted).
void GmCtlTextureCacheDestroy(GmCtlTextureCache* cache);
// Finds or loads the file's record and adds a reference; with `texture`, a new handle to the
// texture, and the record becomes the most recently shown.
void GmCtlTextureCacheAddRef(GmCtlTextureCache* cache, u32 fileId, HGrTexture* texture);
// A new handle to the texture of a record holding references; most recently shown.
void GmCtlTextureCacheAcquire(GmCtlTextureCache* cache, u32 fileId, HGrTexture* texture);
void GmCtlTextureCacheRelease(GmCtlTextureCache* cache, u32 fileId);
// Finds or loads the file's record without a reference; the order stays as it is.
void GmCtlTextureCachePreload(GmCtlTextureCache* cache, u32 fileId);
// Down to `count` records: the least recently shown records without references go first.
void GmCtlTextureCacheTrim(GmCtlTextureCache* cache, u32 count);
// null: textures are kept as loaded.
void GmCtlTextureCacheSetConversion(GmCtlTextureCache* cache, const GmCtlTextureConversion* conversion);
// The file ids of the records, least recently shown first (tests and diagnostics).
std::vector<u32> GmCtlTextureCacheFiles(const GmCtlTextureCache* cache);

// The game's one cache: a reference for each open; the first creates it, the last close
// destroys it.
constexpr u32 GM_SKILL_ICON_CACHE_KEPT = 100;
void GmSkillIconCacheOpen();
void GmSkillIconCacheClose();
// The icons of the files, loaded in order (the map's skills, told before they are shown).
void GmSkillIconCachePreload(u32 count, const u32* fileIds);
// Down to GM_SKILL_ICON_CACHE_KEPT records (when the game view is left).
void GmSkillIconCacheTrim();
// The cache while it is open, else null.
GmCtlTextureCache* GmSkillIconCache();
