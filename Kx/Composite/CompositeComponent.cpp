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

Component::~Component() {
    ReleaseTextures();
}

void Component::ReleaseTextures() {
    for (HGrTexture& t : m_texture) {
        HandleCloseSafe(t);
        t = nullptr;
    }
}

void Component::Set(u32 id, u32 sex, u32 resolution, bool* pending) {
    ASSERTMSG(id, "id");
    ASSERTMSG(resolution < 2, "resolution < 2");
    const Record& r = DataGetItem(id);
    m_id = id;
    m_fileOffset = sex ? FILE_SLOTS_PER_SEX : 0;
    m_geometry = r.file[m_fileOffset];
    const u32* textures = &r.file[m_fileOffset + 1];
    m_flags = 0;
    if (r.Type() < COMPOSITE_TYPE_FIRST_ITEM)
        m_flags |= FLAG_ARMOR_DYED | FLAG_SKIN_DYED;
    if (textures[TEX_ARMOR_MASK])
        m_flags |= FLAG_ARMOR_DYED;
    if (textures[TEX_SKIN_MASK] || (r.word & WORD_DYE_BLIT0))
        m_flags |= FLAG_SKIN_DYED;
    if (resolution)
        m_flags |= FLAG_HALF;
    if (r.word & WORD_OVERLAY)
        m_flags |= FLAG_OVERLAY;
    ReleaseTextures();
    for (u32 i = 0; i < COMPONENT_TEXTURES; ++i) {
        if (!textures[i])
            continue;
        bool upscaled = false;
        m_texture[i] = CacheGetTexture(textures[i], resolution ? CACHE_HALF : CACHE_FULL_OR_UPSCALED, &upscaled);
        if (upscaled)
            m_flags |= PlaceholderBit(i);
    }
    *pending = (m_flags & FLAG_PLACEHOLDERS) != 0;
}

void Component::Clear() {
    ReleaseTextures();
    m_skinDye.reset();
    m_armorDye.reset();
    m_flags = m_fileOffset = m_id = m_geometry = 0;
}

u32 Component::Geometry(bool* overlay) const {
    ASSERTMSG(m_id, "m_id");
    if (overlay)
        *overlay = (m_flags & FLAG_OVERLAY) != 0;
    return m_geometry;
}

void Component::SetSkinDye(const ColorAdjust& dye) {
    m_skinDye.emplace(dye);
}

void Component::SetArmorDye(const ColorAdjust& dye) {
    m_armorDye.emplace(dye);
}

void Component::ClearDyes() {
    m_skinDye.reset();
    m_armorDye.reset();
}

bool Component::Poll() {
    if (!(m_flags & FLAG_PLACEHOLDERS))
        return false;
    const u32* textures = &DataGetItem(m_id).file[m_fileOffset + 1];
    for (u32 i = 0; i < COMPONENT_TEXTURES; ++i) {
        if (!(m_flags & PlaceholderBit(i)))
            continue;
        bool upscaled = false;
        HGrTexture t = CacheGetTexture(textures[i], (m_flags & FLAG_HALF) ? CACHE_HALF : CACHE_FULL, &upscaled);
        if (upscaled) {
            HandleCloseSafe(t);
            continue;
        }
        HandleCloseSafe(m_texture[i]);
        m_texture[i] = t;
        m_flags &= ~PlaceholderBit(i);
    }
    return (m_flags & FLAG_PLACEHOLDERS) != 0;
}

void Component::Paint(HModel model, u32 profession, u32 sex, u32 component, u32 resolution) const {
    // The skin blends over what the base parts painted; armour covers it.
    struct Layer {
        u32 texture, mask, dyedFlag, blit, mode;
        const std::optional<Dye>& dye;
    };
    const Layer layers[] = {{TEX_SKIN, TEX_SKIN_MASK, FLAG_SKIN_DYED, BLIT_SKIN, BLT_BLEND, m_skinDye},
                            {TEX_ARMOR, TEX_ARMOR_MASK, FLAG_ARMOR_DYED, BLIT_ARMOR, BLT_COPY, m_armorDye}};
    for (const Layer& l : layers) {
        const HGrTexture texture = m_texture[l.texture];
        if (!texture)
            continue;
        if ((m_flags & l.dyedFlag) && l.dye)
            TexBlitDyed(model, texture, profession, sex, l.blit, component, resolution, l.mode, *l.dye,
                        m_texture[l.mask]);
        else
            TexBlit(model, texture, profession, sex, l.blit, component, resolution, l.mode);
    }
}

}  // namespace IComposite
