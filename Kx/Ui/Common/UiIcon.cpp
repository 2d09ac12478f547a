/*
 * Serves icon textures by id and composes skill icons into images of an image list. A request goes
 * to the cache of its kind, which loads the texture on a miss; the request functions hand out a
 * duplicated handle, while the drawing code uses the cache's own handle at once. Drawing a skill
 * icon first turns the skill and flags into a list of steps, then carries them out in order on the
 * target image. One shared object holds the caches, the overlay list and the placeholder texture.
 * UiIconInit has to run before any drawing, and UiIconShutdown empties that object so that
 * UiIconInit can run again.
 */
#include "Kx/Ui/Common/UiIcon.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 OVERLAYS_FILE = 104946, PLACEHOLDER_FILE = 122685;
constexpr Coord2u OVERLAYS_ART = {256, 128};
constexpr u32 OVERLAY_IMAGES = 5, OVERLAY_OP = 7, OVERLAY_ARG = 18;
constexpr u32 SKILL_TEXTURE_FLAGS = 80, PLACEHOLDER_TEXTURE_FLAGS = 16;
constexpr Coord2u SKILL_ICON_OFFSET = {4, 4};
constexpr u32 SKILL_FLAG_ELITE = 0x4;  // bit 2 of the record's flags byte
constexpr u32 MODE_REPLACE = 2, MODE_BLEND = 3;
// The desaturation of greyed icons: brightness, contrast, hue, saturation, luminance scale.
constexpr float GREY[5] = {0, 1, 0, 0.25f, 1};

// A null texture is passed on without reaching HandleDuplicate. Callers need a handle of their own
// because the cache may close its texture on a later miss.
HGrTexture NewHandle(HGrTexture texture) {
    return texture ? reinterpret_cast<HGrTexture>(HandleDuplicate(texture)) : nullptr;
}

HGrTexture TextureOfFile(u32 fileId, u32 flags) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

class ItemCache : public UiIconCache {
public:
    ItemCache() : UiIconCache(UI_ICON_ITEMS_KEPT) {}

protected:
    HGrTexture LoadIcon(u32 id) override { return UiModules().compositeItemIcon(id); }
    HGrTexture LoadIconVariant(u32 id, u32) override { return LoadIcon(id); }
};

class PvpItemCache : public UiIconCache {
public:
    PvpItemCache() : UiIconCache(UI_ICON_ITEMS_KEPT) {}

protected:
    // A plain request loads color 0 but has its own entry: Get(7) uses key 7, GetVariant(7, 0)
    // uses key 2380.
    HGrTexture LoadIcon(u32 id) override { return UiModules().compositePvpItemIcon(id, 0); }
    HGrTexture LoadIconVariant(u32 id, u32 color) override { return UiModules().compositePvpItemIcon(id, color); }
};

class UnlockCache : public UiIconCache {
public:
    UnlockCache() : UiIconCache(UI_ICON_ITEMS_KEPT) {}

protected:
    HGrTexture LoadIcon(u32 id) override { return UiModules().compositeUnlockIcon(id); }
    HGrTexture LoadIconVariant(u32 id, u32) override { return LoadIcon(id); }
};

class SkillCache : public UiIconCache {
public:
    SkillCache() : UiIconCache(UI_ICON_SKILLS_KEPT) {}

protected:
    HGrTexture LoadIcon(u32 skill) override {
        const u32 file = UiSkillGetIconFileId(skill);
        // A skill without an icon file yields null, which Find stores like any other result.
        return file ? TextureOfFile(file, SKILL_TEXTURE_FLAGS) : nullptr;
    }
    HGrTexture LoadIconVariant(u32 skill, u32) override { return LoadIcon(skill); }
};

struct Icons {
    ItemCache items;
    PvpItemCache pvpItems;
    UnlockCache unlocks;
    SkillCache skills;
    HFrameImageList overlays = nullptr;
    HGrTexture placeholder = nullptr;
};

// Kept to the end of the program: the textures go with the graphics core, not at exit.
Icons& S() {
    // Built on first use. No destructor runs for this object, so textures still held are released
    // by UiIconShutdown, not by the cache destructors.
    static Icons& icons = *new Icons;
    return icons;
}

HGrTexture Placeholder() {
    // Loaded on first need. A failed load leaves the field null, so the next call tries again,
    // unlike the caches, which keep a null result.
    if (!S().placeholder)
        S().placeholder = TextureOfFile(PLACEHOLDER_FILE, PLACEHOLDER_TEXTURE_FLAGS);
    return S().placeholder;
}

// The skill's record when the id names one; ids past the table come from the server.
const ConstSkill* SkillRecord(u32 skill) {
    if (skill >= SKILLS) {
        LogMsg(2, "Icons: skill %u is past the skill table; shown as no skill", skill);
        return nullptr;
    }
    return ConstSkillGet(skill);
}

}  // namespace

// ---- The cache ----------------------------------------------------------------------------

UiIconCache::UiIconCache(u32 maxCount) : m_maxCount(maxCount) {
    // Zero would make Find evict from an empty list on its first miss.
    ASSERTMSG(maxCount, "maxCount");
}

UiIconCache::~UiIconCache() {
    Clear();
}

HGrTexture UiIconCache::Get(u32 id) {
    return Find(id, id, 0, false);
}

HGrTexture UiIconCache::GetVariant(u32 id, u32 variant) {
    // Keys stay distinct only while variant is below 340: id 2 with variant 5 gives 685, and so
    // would id 1 with variant 345. Plain ids share the same map, so one cache should be asked in
    // one form.
    return Find(id * UI_ICON_VARIANTS + variant, id, variant, true);
}

HGrTexture UiIconCache::Find(u32 key, u32 id, u32 variant, bool hasVariant) {
    if (!id)
        return nullptr;
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        // A null result is stored too, so a failed load is not repeated until its entry is
        // dropped, evicted or cleared.
        HGrTexture texture = hasVariant ? LoadIconVariant(id, variant) : LoadIcon(id);
        // With a limit of 64, the 65th distinct key finds 64 entries, evicts one and leaves 64
        // again.
        if (m_entries.size() >= m_maxCount) {
            const Entry& oldest = m_use.front();
            HandleCloseSafe(oldest.texture);
            // The map entry goes before the list node, because oldest refers into that node and
            // its key is still needed here.
            m_entries.erase(oldest.key);
            m_use.pop_front();
        }
        m_use.push_back(Entry{key, texture});
        found = m_entries.emplace(key, std::prev(m_use.end())).first;
    } else {
        // A hit moves the node to the most recently used end. Splicing keeps list iterators valid,
        // so the map needs no update.
        m_use.splice(m_use.end(), m_use, found->second);
    }
    return found->second->texture;
}

void UiIconCache::Drop(u32 key) {
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    HandleCloseSafe(found->second->texture);
    // The list node is erased first because its position is read from the map entry, which the
    // next line destroys.
    m_use.erase(found->second);
    m_entries.erase(found);
}

void UiIconCache::Clear() {
    for (const Entry& entry : m_use)
        HandleCloseSafe(entry.texture);
    m_use.clear();
    m_entries.clear();
}

// ---- Icons by kind ------------------------------------------------------------------------

UiIconCache& UiIconGetCache(UiIconKind kind) {
    switch (kind) {
        case UI_ICON_ITEM: return S().items;
        case UI_ICON_PVP_ITEM: return S().pvpItems;
        case UI_ICON_UNLOCK: return S().unlocks;
        // Covers UI_ICON_SKILL and every value without a case of its own.
        default: return S().skills;
    }
}

HGrTexture UiIconGetItem(u32 itemId) {
    return NewHandle(S().items.Get(itemId));
}

HGrTexture UiIconGetPvpItem(u32 pvpIndex, u32 color) {
    // The color becomes the variant part of the key, so each color of an item takes up its own
    // cache entry.
    return NewHandle(S().pvpItems.GetVariant(pvpIndex, color));
}

HGrTexture UiIconGetUnlock(u32 unlockIndex) {
    return NewHandle(S().unlocks.Get(unlockIndex));
}

HGrTexture UiIconGetSkill(u32 skill) {
    // The range test comes before the cache, so an id past the table neither takes an entry nor
    // evicts a texture in use.
    return skill < SKILLS ? NewHandle(S().skills.Get(skill)) : nullptr;
}

u32 UiSkillGetIconFileId(u32 skill) {
    const ConstSkill* record = SkillRecord(skill);
    if (!record)
        return 0;
    const u32 alternative = record->files[1];
    // The account type is asked only when an alternative exists. The skill cache keys by skill
    // alone, so a cached texture keeps the file chosen when it was loaded.
    return alternative && MissionCliIsAccountType56() ? alternative : record->files[0];
}

void UiIconForgetItem(u32 itemId) {
    // Dropped before the broadcast, so a receiver that asks for the icon again gets a fresh load
    // instead of the old texture.
    UiIconDropItem(itemId);
    FrameBroadcastWords(UI_MSG_ITEM_ICON_FORGOTTEN, {itemId});
}

void UiIconDropItem(u32 itemId) {
    S().items.Drop(itemId);
}

// ---- Overlays and composed skill icons ----------------------------------------------------

void UiIconInit() {
    ASSERTMSG(!S().overlays, "!s_overlaysSkills");
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(OVERLAYS_FILE, path);
    S().overlays = FrameImageListCreate(0, OVERLAY_OP, OVERLAY_ARG, {UI_ICON_SIZE, UI_ICON_SIZE}, OVERLAYS_ART, path,
                                        OVERLAY_IMAGES);
}

void UiIconShutdown() {
    HandleCloseSafe(S().overlays);
    // The null lets UiIconInit pass its assertion again and makes UiIconIsInitialized report
    // false.
    S().overlays = nullptr;
    HandleCloseSafe(S().placeholder);
    S().placeholder = nullptr;
    // Relies on the kinds running from 0 without gaps and on UI_ICON_KINDS staying last in the
    // enum.
    for (u32 kind = 0; kind < UI_ICON_KINDS; ++kind)
        UiIconGetCache((UiIconKind)kind).Clear();
}

bool UiIconIsInitialized() {
    return S().overlays != nullptr;
}

HFrameImageList UiIconImageListCreate(u32 imageCount, u32 flags) {
    const bool own = flags & 1;
    HFrameImageList list = own ? FrameImageListCreateBlank(15, 7, 18, {UI_ICON_SIZE, UI_ICON_SIZE})
                               : FrameImageListCreateBlank(21, 0, 0x100000, {UI_ICON_SIZE, UI_ICON_SIZE});
    // The layer's first argument repeats the one the list was created with, 15 or 21, so the two
    // calls have to be changed together.
    FrameImageListAddLayer(list, own ? 15 : 21, 7, own ? 18 : 0);
    for (u32 i = 0; i < imageCount; ++i)
        FrameImageListAllocImage(list);
    return list;
}

// Order matters: the base picture comes first, then the frame, the blended marks and last the
// greying. Skill 5, elite, with flags 0x9 gives icon, frame, elite mark, state A and grey, so 5
// steps. The longest case adds state B for 6, which fits the array of 8. The elite flag counts
// only in the branch for a real skill.
u32 UiIconSkillSteps(u32 skill, bool elite, u32 flags, UiIconStep steps[8]) {
    u32 n = 0;
    if (flags & UI_ICON_PLACEHOLDER) {
        steps[n++] = {UiIconStep::PLACEHOLDER, 0, 0};
        steps[n++] = {UiIconStep::OVERLAY, UI_ICON_OVERLAY_FRAME, MODE_REPLACE};
    } else if (!skill) {
        steps[n++] = {UiIconStep::OVERLAY, UI_ICON_OVERLAY_EMPTY, MODE_REPLACE};
    } else {
        steps[n++] = {UiIconStep::SKILL_ICON, 0, 0};
        steps[n++] = {UiIconStep::OVERLAY, UI_ICON_OVERLAY_FRAME, MODE_REPLACE};
        if (elite)
            steps[n++] = {UiIconStep::OVERLAY, UI_ICON_OVERLAY_ELITE, MODE_BLEND};
    }
    // State B goes before state A, so A is blended over B when both flags are set.
    if (flags & UI_ICON_STATE_B)
        steps[n++] = {UiIconStep::OVERLAY, UI_ICON_OVERLAY_STATE_B, MODE_BLEND};
    if (flags & UI_ICON_STATE_A)
        steps[n++] = {UiIconStep::OVERLAY, UI_ICON_OVERLAY_STATE_A, MODE_BLEND};
    // Last, so that the frame and marks are desaturated together with the icon.
    if (flags & UI_ICON_GREYED)
        steps[n++] = {UiIconStep::GREY, 0, 0};
    return n;
}

void UiIconDrawSkill(HFrameImageList list, u32 image, u32 skill, u32 flags) {
    ASSERTMSG(S().overlays, "s_overlaysSkills");
    // A skill the table does not hold shows the empty slot.
    const ConstSkill* record = skill ? SkillRecord(skill) : nullptr;
    // Skill 0 selects the empty-slot step, and the null record also keeps elite false below.
    if (!record)
        skill = 0;
    const bool elite = record && (record->flags & SKILL_FLAG_ELITE);
    UiIconStep steps[8];
    const u32 count = UiIconSkillSteps(skill, elite, flags, steps);
    for (u32 i = 0; i < count; ++i) {
        const UiIconStep& step = steps[i];
        switch (step.kind) {
            case UiIconStep::PLACEHOLDER:
                if (HGrTexture placeholder = Placeholder())
                    FrameImageListSetImage(list, image, placeholder, {0, 0}, 0, 0);
                break;
            case UiIconStep::SKILL_ICON:
                // The cache's own handle is enough here, since it is used before another lookup
                // could evict it. A null icon skips only this step; the frame and marks still
                // follow.
                if (HGrTexture icon = S().skills.Get(skill))
                    FrameImageListBltImage(list, image, SKILL_ICON_OFFSET, icon,
                                           Rect2u{0, 0, GR_TEXTURE_WHOLE, GR_TEXTURE_WHOLE}, 0, 0);
                break;
            case UiIconStep::OVERLAY: FrameImageListCopyImage(list, image, S().overlays, step.overlay, step.mode); break;
            case UiIconStep::GREY: {
                FrameVec2 dims, pos;
                // The image is read back as a texture, adjusted and put back in its place. The
                // texture is this function's to close, and that happens only after the list has
                // taken the picture.
                HGrTexture composed = FrameImageListCreateTexture(list, image, &dims, &pos);
                GrTextureAdjustColor(composed, GREY[0], GREY[1], GREY[2], GREY[3], GREY[4]);
                FrameImageListSetImage(list, image, composed, {0, 0}, 0, 0);
                HandleClose(composed);
                break;
            }
        }
    }
}

void UiIconDrawFile(HFrameImageList list, u32 image, const char16_t* filename) {
    ASSERTMSG(filename && filename[0], "filename && filename[0]");
    ASSERTMSG(S().overlays, "s_overlaysSkills");
    // When the file gives no texture, the frame alone is still drawn.
    if (HGrTexture texture = GrTextureCreateFromFile(filename, SKILL_TEXTURE_FLAGS)) {
        FrameImageListBltImage(list, image, {0, 0}, texture, Rect2u{0, 0, GR_TEXTURE_WHOLE, GR_TEXTURE_WHOLE}, 0, 0);
        HandleClose(texture);
    }
    FrameImageListCopyImage(list, image, S().overlays, UI_ICON_OVERLAY_FRAME, MODE_REPLACE);
}
