// The composite's model and its blit textures, and dyes: blit 0 the skin (512 x 256, DXT1),
// blit 1 the armour (512 x 512, DXT5) and blit 2 the emblem or tabard (256 x 128, DXT5), each
// halved at resolution 1; a dye recolours a texture, within a mask where one is given.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Composite/CompositeModules.h"

using namespace IComposite;

namespace {

// Divisors indexed by resolution: 0 keeps full size and 1 halves each side, so the 512 x 256 skin
// becomes 256 x 128.
constexpr u32 s_scaleR[2] = {1, 2};
constexpr u32 ENVIRONMENT_CUBE_KIND = 1;
constexpr u32 ENVIRONMENT_CUBE_FILE = 296939;
constexpr u32 ENVIRONMENT_SLOT = 4;

// The bounding box of rectangles.
Rect2u Bounds(const ConstCompositeRect* rects, u32 count) {
    // The box starts from the first rectangle, so count must be at least 1; both callers check for
    // an empty list before they come here.
    Rect2u box{rects[0].x0, rects[0].y0, rects[0].x1, rects[0].y1};
    for (u32 i = 1; i < count; ++i) {
        box.x0 = std::min(box.x0, rects[i].x0);
        box.y0 = std::min(box.y0, rects[i].y0);
        box.x1 = std::max(box.x1, rects[i].x1);
        box.y1 = std::max(box.y1, rects[i].y1);
    }
    return box;
}

// Rounds up to a power of two and never answers less than 4, the edge of a DXT block: 3 gives 4,
// 64 stays 64 and 72 gives 128.
u32 PowerOfTwoAtLeast(u32 n) {
    u32 p = 4;
    while (p < n)
        p *= 2;
    return p;
}

// The model's blit texture (a new handle), or null.
HGrTexture BlitTexture(HModel model, u32 blitId) {
    // The caller owns the handle it gets back and has to close it.
    HGrTexture texture = nullptr;
    ModelGetBlitTexture(model, blitId, &texture, nullptr);
    return texture;
}

// Copies each rectangle from its place relative to the origin in the source to its own place in
// the target; the rectangles and origin at the resolution.
void CopyRects(HGrTexture target, HGrTexture source, const ConstCompositeRect* rects, u32 count, u32 divisor,
               const Coord2u& origin, u32 mode) {
    for (u32 i = 0; i < count; ++i) {
        const ConstCompositeRect& r = rects[i];
        // The source holds only the component's bounding box, so its corner stands for the origin.
        // With divisor 2 and origin (64, 32), the full-size rectangle (128, 64)-(256, 192) is read
        // from (0, 0)-(64, 64) and written at (64, 32). The origin is the smallest corner of the
        // same list, which keeps these unsigned subtractions from wrapping.
        const Rect2u from{r.x0 / divisor - origin.x, r.y0 / divisor - origin.y, r.x1 / divisor - origin.x,
                          r.y1 / divisor - origin.y};
        GrTextureBltRect(target, Coord2u{r.x0 / divisor, r.y0 / divisor}, source, from, 0, mode);
    }
}

}  // namespace

namespace IComposite {

u32 ResolutionDivisor(u32 resolution) {
    ASSERTMSG(resolution < 2, "resolution < arrsize(s_scaleR)");
    return s_scaleR[resolution];
}

// Size and format come from the constant tables by blit id, with each side divided for the
// resolution. The new handle belongs to the caller.
HGrTexture CompositeTexCreate(u32 blitId, u32 resolution, u32 flags) {
    const ConstCompositeDims* dims = ConstCompositeGetDims(blitId);
    const u32 divisor = ResolutionDivisor(resolution);
    return GrTextureCreateEmpty(ConstCompositeGetFormat(blitId), Coord2u{dims->width / divisor, dims->height / divisor},
                                0, flags);
}

HModel CompositeCreateModel(u32 skeletonFileId, u32 resolution, const float position[3], u32 flags) {
    // Slots that are not filled below stay null, as the skin and emblem do for an armour-only
    // model.
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    textures[BLIT_ARMOR] = CompositeTexCreate(BLIT_ARMOR, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    if (!(flags & MODEL_CREATE_ARMOR_ONLY)) {
        textures[BLIT_EMBLEM] = CompositeTexCreate(BLIT_EMBLEM, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
        textures[BLIT_SKIN] = CompositeTexCreate(BLIT_SKIN, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    // The map's own cube comes first; the fixed file is loaded only when the map has none.
    HGrTextureCube cube = CompositeModules().mapGetEnvironmentCube(ENVIRONMENT_CUBE_KIND);
    if (!cube) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(ENVIRONMENT_CUBE_FILE, path);
        cube = GrTextureCubeCreateFromFile(path, 0);
    }
    // The cube travels in the same array as the 2D textures, hence the cast; slot 4 has no blit
    // texture size of its own.
    textures[ENVIRONMENT_SLOT] = reinterpret_cast<HGrTexture>(cube);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(skeletonFileId, path);
    HModel model = ModelCreateComposite(path, position, flags, textures);
    ASSERTMSG(model, "model");
    // These are this function's own handles, the cube's included, and they are dropped only after
    // the model has been created from them. Null slots are why the safe variant is used.
    for (HGrTexture t : textures)
        HandleCloseSafe(t);
    return model;
}

// Draws one component's texture into the model's blit texture. It does nothing when the model has
// no such texture or the component has no rectangles there.
void CompositeTexBlit(HModel model, HGrTexture texture, u32 profession, u32 sex, u32 blitId, u32 component,
                      u32 resolution, u32 mode) {
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    HGrTexture target = BlitTexture(model, blitId);
    if (!target)
        return;
    u32 count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetComponents(profession, sex, blitId, component, &count);
    if (count) {
        const u32 divisor = ResolutionDivisor(resolution);
        // The box is taken at full size and divided afterwards; as corners lie on multiples of 8,
        // halving them is exact.
        const Rect2u box = Bounds(rects, count);
        CopyRects(target, texture, rects, count, divisor, Coord2u{box.x0 / divisor, box.y0 / divisor}, mode);
    }
    HandleClose(target);
}

// Works like CompositeTexBlit but recolours a temporary texture first, so the caller's texture
// keeps its colours and can be used again with another dye.
void CompositeTexBlitDyed(HModel model, HGrTexture texture, u32 profession, u32 sex, u32 blitId,
                          u32 component, u32 resolution, u32 mode, const CompositeDye& dye, HGrTexture mask) {
    HGrTexture target = BlitTexture(model, blitId);
    if (!target) {
        LogMsg(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    u32 count = 0;
    const ConstCompositeRect* rects = ConstCompositeGetComponents(profession, sex, blitId, component, &count);
    // This early return has to close the target itself, and it also keeps Bounds from reading an
    // empty list.
    if (!count) {
        HandleClose(target);
        return;
    }
    const u32 divisor = ResolutionDivisor(resolution);
    const Rect2u box = Bounds(rects, count);
    const Coord2u origin{box.x0 / divisor, box.y0 / divisor};
    // The dyed texture: with a mask, a DXT5 copy of the box whose alpha is the mask's.
    HGrTexture dyed = nullptr;
    if (mask) {
        const u32 width = PowerOfTwoAtLeast(box.x1 / divisor - origin.x);
        const u32 height = PowerOfTwoAtLeast(box.y1 / divisor - origin.y);
        // Sides are rounded up to powers of two and the width is raised to at least the height: a
        // 64 x 128 box gets 128 x 128, while 128 x 64 stays as it is.
        dyed = GrTextureCreateEmpty(GR_FORMAT_DXT5, Coord2u{std::max(width, height), height}, 0,
                                    GR_TEXTURE_ENABLE_MODIFICATION);
        // The colours go in first and the mask second, since the mask has to end up in the alpha
        // of the finished copy.
        GrTextureBlt(dyed, Coord2u{0, 0}, texture, BLT_COPY);
        GrTextureBlt(dyed, Coord2u{0, 0}, mask, BLT_MASK);
    } else {
        // A duplicate is needed because Apply recolours in place.
        dyed = GrTextureDuplicate(texture);
    }
    dye.Apply(dyed);
    if (mask) {
        // The undyed texture goes down first in the caller's mode, then the dyed copy is blended
        // over it by its mask alpha. Outside the mask the undyed colours therefore remain; in the
        // reverse order the plain copy would land on top of the dye.
        CopyRects(target, texture, rects, count, divisor, origin, mode);
        CopyRects(target, dyed, rects, count, divisor, origin, BLT_OVER);
    } else {
        CopyRects(target, dyed, rects, count, divisor, origin, mode);
    }
    HandleClose(dyed);
    HandleClose(target);
}

// Changes the given texture itself, so callers that still need the old colours must pass a copy.
void CompositeDye::Apply(HGrTexture texture) const {
    const float* c = m_adjust.c;
    GrTextureAdjustColor(texture, c[0], c[1], c[2], c[3], c[4]);
}

// Answers false for an item in its default colour and then leaves *adjust unwritten, so it may be
// read only after true.
bool ItemDye(const ItemData& data, ColorAdjust* adjust) {
    if (ConstItemColorIsDefault(data.dyeColour, data.flags))
        return false;
    ConstItemColorUnpack(data.dyeColour, data.flags, data.dyeTint, adjust);
    return true;
}

// Recolours the texture in place, but only where the mask lets it. Apply has no mask of its own,
// so a whole copy is dyed, given the mask as alpha and blended back over the original.
void DyeMasked(HGrTexture texture, HGrTexture mask, const CompositeDye& dye) {
    HGrTexture copy = GrTextureDuplicate(texture);
    dye.Apply(copy);
    GrTextureBlt(copy, Coord2u{0, 0}, mask, BLT_MASK);
    GrTextureBlt(texture, Coord2u{0, 0}, copy, BLT_OVER);
    HandleClose(copy);
}

void DyeLinkedModel(HModel model, const ItemData& data) {
    ColorAdjust adjust;
    if (!ItemDye(data, &adjust))
        return;
    HGrTexture texture = nullptr, mask = nullptr;
    // Both handles come back to be closed here, on the early return as well; the mask may be null
    // even when the texture is not.
    ModelGetBlitTexture(model, BLIT_ARMOR, &texture, &mask);
    if (!texture) {
        LogMsg(2, "Linked item specifies a custom color but uses a model file %xthat does not define an armor texture.",
               data.fileId);
        HandleCloseSafe(mask);
        return;
    }
    const CompositeDye dye(adjust);
    // The dye goes straight into the model's own armour texture, so a second call would dye the
    // already dyed colours.
    if (mask)
        DyeMasked(texture, mask, dye);
    else
        dye.Apply(texture);
    HandleCloseSafe(mask);
    HandleClose(texture);
}

}  // namespace IComposite
