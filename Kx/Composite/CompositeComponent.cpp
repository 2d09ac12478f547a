// A component of a player composite: one composite id of the data file, and for the composite's
// sex its geometry and its four textures (armour colour and dye mask, skin colour and dye mask)
// from the texture cache, with the dyes they are painted in.
#include "Base/Rtl/Assert.h"
#include "Kx/Composite/CompositeInt.h"

namespace {

// Component flags.
enum : u32 {
    FLAG_ARMOR_DYED = 0x1,  // the armour texture takes the armour dye (through its mask, if any)
    FLAG_SKIN_DYED = 0x2,   // the skin texture takes the skin dye (through its mask, if any)
    FLAG_HALF = 0x8,        // half-resolution textures
    FLAG_OVERLAY = 0x10,    // the geometry lies over the base part's
    FLAG_PLACEHOLDER_SHIFT = 5,  // bits 5..8: texture i is an up-scaled placeholder
};
constexpr u32 FLAG_PLACEHOLDERS = 0xF << FLAG_PLACEHOLDER_SHIFT;

constexpr u32 PlaceholderBit(u32 texture) {
    return 1u << (FLAG_PLACEHOLDER_SHIFT + texture);
}

}  // namespace

namespace IComposite {

CompositeComponent::~CompositeComponent() {
    ReleaseTextures();
}

void CompositeComponent::ReleaseTextures() {
    for (HGrTexture& t : m_texture) {
        HandleCloseSafe(t);
        t = nullptr;
    }
}

void CompositeComponent::SetSkinDye(const ColorAdjust& dye) {
    m_skinDye.emplace(dye);
}

void CompositeComponent::SetArmorDye(const ColorAdjust& dye) {
    m_armorDye.emplace(dye);
}

void CompositeComponent::ClearDyes() {
    m_skinDye.reset();
    m_armorDye.reset();
}

void CompositeComponentSet(CompositeComponent* c, u32 id, u32 sex, u32 resolution, bool* pending) {
    ASSERTMSG(id, "id");
    ASSERTMSG(resolution < 2, "resolution < 2");
    const Record& r = CompositeDataGetItem(id);
    c->m_id = id;
    c->m_fileOffset = sex ? FILE_SLOTS_PER_SEX : 0;
    c->m_geometry = r.file[c->m_fileOffset];
    const u32* textures = &r.file[c->m_fileOffset + 1];
    u32 flags = 0;
    if (r.Type() < COMPOSITE_TYPE_FIRST_ITEM)
        flags |= FLAG_ARMOR_DYED | FLAG_SKIN_DYED;
    if (textures[TEX_ARMOR_MASK])
        flags |= FLAG_ARMOR_DYED;
    if (textures[TEX_SKIN_MASK] || (r.word & WORD_DYE_BLIT0))
        flags |= FLAG_SKIN_DYED;
    if (resolution)
        flags |= FLAG_HALF;
    if (r.word & WORD_OVERLAY)
        flags |= FLAG_OVERLAY;
    c->ReleaseTextures();
    for (u32 i = 0; i < COMPONENT_TEXTURES; ++i) {
        if (!textures[i])
            continue;
        bool upscaled = false;
        c->m_texture[i] = CompositeCacheGetTexture(
            textures[i], resolution ? CACHE_HALF : CACHE_FULL_OR_UPSCALED, &upscaled);
        if (upscaled)
            flags |= PlaceholderBit(i);
    }
    c->m_flags = flags;
    *pending = (flags & FLAG_PLACEHOLDERS) != 0;
}

void CompositeComponentClear(CompositeComponent* c) {
    c->ReleaseTextures();
    c->ClearDyes();
    c->m_flags = c->m_fileOffset = c->m_id = c->m_geometry = 0;
}

u32 CompositeComponentGetGeometry(const CompositeComponent& c, bool* overlay) {
    ASSERTMSG(c.m_id, "m_id");
    if (overlay)
        *overlay = (c.m_flags & FLAG_OVERLAY) != 0;
    return c.m_geometry;
}

bool CompositeComponentPoll(CompositeComponent* c) {
    if (!(c->m_flags & FLAG_PLACEHOLDERS))
        return false;
    const u32* textures = &CompositeDataGetItem(c->m_id).file[c->m_fileOffset + 1];
    const u32 mode = (c->m_flags & FLAG_HALF) ? CACHE_HALF : CACHE_FULL;
    for (u32 i = 0; i < COMPONENT_TEXTURES; ++i) {
        if (!(c->m_flags & PlaceholderBit(i)))
            continue;
        bool upscaled = false;
        HGrTexture t = CompositeCacheGetTexture(textures[i], mode, &upscaled);
        if (upscaled) {
            HandleCloseSafe(t);
            continue;
        }
        HandleCloseSafe(c->m_texture[i]);
        c->m_texture[i] = t;
        c->m_flags &= ~PlaceholderBit(i);
    }
    return (c->m_flags & FLAG_PLACEHOLDERS) != 0;
}

void CompositeComponentPaint(const CompositeComponent& c, HModel model, u32 profession, u32 sex, u32 index,
                             u32 resolution) {
    // The skin blends over what the base parts painted; armour covers it.
    struct Layer {
        u32 texture, mask, dyedFlag, blit, mode;
        const std::optional<CompositeDye>& dye;
    };
    const Layer layers[] = {{TEX_SKIN, TEX_SKIN_MASK, FLAG_SKIN_DYED, BLIT_SKIN, BLT_BLEND, c.m_skinDye},
                            {TEX_ARMOR, TEX_ARMOR_MASK, FLAG_ARMOR_DYED, BLIT_ARMOR, BLT_COPY, c.m_armorDye}};
    for (const Layer& l : layers) {
        const HGrTexture texture = c.m_texture[l.texture];
        if (!texture)
            continue;
        if ((c.m_flags & l.dyedFlag) && l.dye)
            CompositeTexBlitDyed(model, texture, profession, sex, l.blit, index, resolution, l.mode, *l.dye,
                                 c.m_texture[l.mask]);
        else
            CompositeTexBlit(model, texture, profession, sex, l.blit, index, resolution, l.mode);
    }
}

}  // namespace IComposite
