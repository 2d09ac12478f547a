// Icons of the game's windows: item, PvP-item, unlock and skill icons as textures, each kind
// kept in a small least-recently-used cache, and skill icons composed into 56 x 56 images of an
// image list with the standard overlays (frame, empty slot, elite mark and two state marks).
// Item, PvP-item and unlock icons are drawn by the composite client; skill icons are the
// texture files the skill table names. Event thread only.
#pragma once

#include <list>
#include <unordered_map>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/UiMsg/UiMsg.h"

constexpr u32 UI_ICON_ITEMS_KEPT = 89, UI_ICON_SKILLS_KEPT = 64;
// A variant lookup keys id x 340 + variant (the PvP items' colours).
constexpr u32 UI_ICON_VARIANTS = 340;
constexpr u32 UI_ICON_SIZE = 56;

// Flags of UiIconDrawSkill.
enum : u32 {
    UI_ICON_GREYED = 0x1,        // the composed image desaturated
    UI_ICON_PLACEHOLDER = 0x4,   // the placeholder art in the frame, whatever the skill
    UI_ICON_STATE_A = 0x8,       // state mark image 3
    UI_ICON_STATE_B = 0x10,      // state mark image 4
};

// Images of the skill overlays' list.
enum : u32 {
    UI_ICON_OVERLAY_FRAME = 0,
    UI_ICON_OVERLAY_EMPTY = 1,
    UI_ICON_OVERLAY_ELITE = 2,
    UI_ICON_OVERLAY_STATE_A = 3,
    UI_ICON_OVERLAY_STATE_B = 4,
};

// A cache of at most `maxCount` textures by 32-bit key; a miss loads through the instance's
// load operation and, when full, releases the least recently used texture first.
class UiIconCache {
public:
    explicit UiIconCache(u32 maxCount);
    virtual ~UiIconCache();
    UiIconCache(const UiIconCache&) = delete;
    UiIconCache& operator=(const UiIconCache&) = delete;

    // The cache's texture (not a new handle; null when the load gave none) for the id, or for
    // the id and a variant (key id x 340 + variant). An id of 0 is refused with null.
    HGrTexture Get(u32 id);
    HGrTexture GetVariant(u32 id, u32 variant);
    // Releases the key's texture, if held.
    void Drop(u32 key);
    // Releases every texture; the cache stays usable.
    void Clear();
    u32 Count() const { return (u32)m_entries.size(); }
    u32 MaxCount() const { return m_maxCount; }
    bool Holds(u32 key) const { return m_entries.count(key) != 0; }

protected:
    virtual HGrTexture LoadIcon(u32 id) = 0;
    virtual HGrTexture LoadIconVariant(u32 id, u32 variant) = 0;

private:
    struct Entry {
        u32 key;
        HGrTexture texture;
    };
    HGrTexture Find(u32 key, u32 id, u32 variant, bool hasVariant);

    u32 m_maxCount;
    std::list<Entry> m_use;  // least recently used first
    std::unordered_map<u32, std::list<Entry>::iterator> m_entries;
};

// New handles (the caller closes them; null when the icon could not be made). Ids of 0 are
// refused with null.
HGrTexture UiIconGetItem(u32 itemId);
HGrTexture UiIconGetPvpItem(u32 pvpIndex, u32 color);
HGrTexture UiIconGetUnlock(u32 unlockIndex);
// The texture of a skill's icon from the skill cache (a new handle; null for a skill past the
// table or without an icon file).
HGrTexture UiIconGetSkill(u32 skill);
// The icon file of a skill: its alternative icon for accounts of type 5 or 6 when it has one.
u32 UiSkillGetIconFileId(u32 skill);

// The overlays of skill icons: made by UiIconInit (once per Init/Shutdown pair), released by
// UiIconShutdown, which also empties the four caches.
void UiIconInit();
void UiIconShutdown();
bool UiIconIsInitialized();

// A blank image list of 56 x 56 images with an overlay layer: the interface's own format (bit 0
// of flags) or the plain one.
HFrameImageList UiIconImageListCreate(u32 imageCount, u32 flags);
// Composes a skill icon (skill 0: none) into an image of a list made by UiIconImageListCreate.
void UiIconDrawSkill(HFrameImageList list, u32 image, u32 skill, u32 flags);
// Draws a texture file at the image's origin with the icon frame over it.
void UiIconDrawFile(HFrameImageList list, u32 image, const char16_t* filename);

// The steps UiIconDrawSkill takes, in order: a texture copied into the image (placeholder or the
// skill's icon, at an offset), an overlay image copied over it (blend mode 2 replaces, 3 blends)
// and the final desaturation.
struct UiIconStep {
    enum Kind : u32 { PLACEHOLDER, SKILL_ICON, OVERLAY, GREY } kind;
    u32 overlay;  // OVERLAY: the overlay image
    u32 mode;     // OVERLAY: 2 replace, 3 blend
};
// Fills at most 8 steps; returns their count. `elite` is the skill record's elite flag.
u32 UiIconSkillSteps(u32 skill, bool elite, u32 flags, UiIconStep steps[8]);

// Forgets an item's icon: UiIconForgetItem also broadcasts UI_MSG_ITEM_ICON_FORGOTTEN.
void UiIconForgetItem(u32 itemId);
void UiIconDropItem(u32 itemId);

// The four caches (tests and diagnostics).
enum UiIconKind : u32 { UI_ICON_ITEM, UI_ICON_PVP_ITEM, UI_ICON_UNLOCK, UI_ICON_SKILL, UI_ICON_KINDS };
UiIconCache& UiIconGetCache(UiIconKind kind);
