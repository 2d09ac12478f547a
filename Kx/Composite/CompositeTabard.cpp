// Tabards and team colours painted into an emblem texture (blit 2): the shape's base texture in
// the background colour (or the team's), the detail pattern in the detail colour, the trim in one
// of thirteen styles and the guild emblem in the emblem colour.
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Const/ConstGuild.h"
#include "Kx/Const/Programmer/ConstColor.h"

using namespace IComposite;

namespace {

constexpr u32 TABARD_SHAPES = 9;
constexpr u32 TABARD_PATTERNS = 32;
constexpr u32 TABARD_TRIMS = 13;  // styles 1..13; 0 none
constexpr u32 GUILD_COLORS = 256;
constexpr float DETAIL_TEAM_DARKER = 0.25f;
// The emblem's place: two thirds across a 256-texel width, down to a block of 4, less 64.
constexpr u32 EMBLEM_X = (2 * 256 / 3) / 4 * 4 - 64;
// Two thirds of 256 is 170 in whole numbers, 168 as a multiple of 4, and 104 after taking off 64.
static_assert(EMBLEM_X == 104);

// Entry n belongs to trim style n + 1, as style 0 paints no trim. The five values go to
// GrTextureAdjustColor in this order.
constexpr ColorAdjust s_trim[TABARD_TRIMS] = {
    {{0.15f, 0.6f, 0.0f, 0.0f, 1.0f}},  {{0.15f, 1.0f, 0.8f, 0.65f, 1.0f}}, {{0.15f, 1.0f, 0.6f, 0.9f, 0.4f}},
    {{0.15f, 0.9f, 0.0f, 0.9f, 0.35f}}, {{0.15f, 1.0f, 3.8f, 0.8f, 0.5f}},  {{0.15f, 0.8f, 2.2f, 0.6f, 0.7f}},
    {{0.15f, 0.5f, 5.0f, 1.0f, 0.2f}},  {{0.15f, 1.0f, 0.5f, 0.8f, 0.7f}},  {{0.15f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {{0.3f, 0.8f, 0.0f, 0.0f, 1.0f}},   {{0.15f, 1.0f, 5.8f, 0.7f, 0.6f}},  {{0.3f, 1.0f, 0.0f, 0.0f, 1.0f}},
    {{0.9f, 1.0f, 2.8f, 0.9f, 1.0f}},
};

void Recolor(HGrTexture texture, const ColorAdjust& a) {
    GrTextureAdjustColor(texture, a.c[0], a.c[1], a.c[2], a.c[3], a.c[4]);
}

// A guild colour of the tabard; none leaves the texture's colours.
void RecolorGuild(HGrTexture texture, u32 packed) {
    if (packed == COMPOSITE_TABARD_NONE)
        return;
    ColorAdjust a;
    ConstColorGuildUnpackPacked(packed, &a);
    Recolor(texture, a);
}

// Field by field: an out-of-range value is logged and taken as none.
u32 Checked(u32 value, u32 limit, const char* field, u32 none) {
    if (value < limit || value == none)
        return value;
    LogMsg(2, "Composite: tabard %s %u is out of range; none is used", field, value);
    return none;
}

// The caller gets a handle it must close; whether the cache upscaled the texture is not passed on.
HGrTexture TextureOf(u32 fileId, u32 mode) {
    bool upscaled = false;
    return CompositeCacheGetTexture(fileId, mode, &upscaled);
}

}  // namespace

namespace IComposite {

CompositeTabard CompositeTabardChecked(const CompositeTabard& cape) {
    CompositeTabard t = cape;
    t.backgroundColor = Checked(t.backgroundColor, GUILD_COLORS, "background colour", COMPOSITE_TABARD_NONE);
    t.detailColor = Checked(t.detailColor, GUILD_COLORS, "detail colour", COMPOSITE_TABARD_NONE);
    t.emblemColor = Checked(t.emblemColor, GUILD_COLORS, "emblem colour", COMPOSITE_TABARD_NONE);
    t.shape = Checked(t.shape, TABARD_SHAPES, "shape", 0);
    t.pattern = Checked(t.pattern, TABARD_PATTERNS, "pattern", COMPOSITE_TABARD_NONE);
    t.emblem = Checked(t.emblem, EMBLEMS, "emblem", COMPOSITE_TABARD_NONE);
    // The limit is one more than the number of styles because 0 is taken by no trim, which makes 0
    // to 13 valid.
    t.trim = Checked(t.trim, TABARD_TRIMS + 1, "trim", 0);
    return t;
}

// Layers go on from bottom to top: base, detail pattern, trim, emblem. The tabard must have passed
// CompositeTabardChecked, since its fields index tables here without another test.
void CompositeTabardPaint(HGrTexture target, u32 resolution, u32 teamColorId, const CompositeTabard* tabard) {
    ASSERTMSG(teamColorId || tabard, "teamColorId || tabard");
    const u32 mode = resolution ? CACHE_FULL_REDUCED : CACHE_FULL;
    const ConstEmblemPair* shape = ConstEmblemGetSetA(tabard ? tabard->shape : 0);
    HGrTexture base = TextureOf(shape->ids[0], mode);
    GrTextureBlt(target, Coord2u{0, 0}, base, BLT_COPY);
    // Colour is applied to the target after the copy, so the base texture keeps its own colours
    // for the detail layer below. A team colour takes precedence over the background colour.
    if (teamColorId)
        Recolor(target, *ConstColorGetTeamTint(teamColorId));
    else
        RecolorGuild(target, tabard->backgroundColor);
    if (!tabard) {
        HandleClose(base);
        return;
    }
    const u32 patternFile = tabard->pattern == COMPOSITE_TABARD_NONE ? 0 : ConstEmblemGetSetB(tabard->pattern);
    if (patternFile) {
        // Masking and recolouring change the texture, so they work on a duplicate of the base.
        // That is why the base is closed only after this block.
        HGrTexture detail = GrTextureDuplicate(base);
        HGrTexture pattern = TextureOf(patternFile, mode);
        GrTextureBlt(detail, Coord2u{0, 0}, pattern, BLT_MASK);
        if (teamColorId) {
            // Copied by value, so lowering the first component by 0.25 doesn't touch the shared
            // team tint.
            ColorAdjust darker = *ConstColorGetTeamTint(teamColorId);
            darker.c[0] -= DETAIL_TEAM_DARKER;
            Recolor(detail, darker);
        } else {
            RecolorGuild(detail, tabard->detailColor);
        }
        GrTextureBlt(target, Coord2u{0, 0}, detail, BLT_OVER);
        HandleClose(pattern);
        HandleClose(detail);
    }
    HandleClose(base);
    if (tabard->trim) {
        HGrTexture trimTexture = TextureOf(shape->ids[1], mode);
        HGrTexture trim = GrTextureDuplicate(trimTexture);
        // The trim is blitted twice: once in its original colours with the alpha blend, then
        // recoloured, unpacked and laid over the first. The first blit must precede Recolor, which
        // alters the same duplicate.
        GrTextureBlt(target, Coord2u{0, 0}, trim, BLT_BLEND_ALPHA);
        Recolor(trim, s_trim[tabard->trim - 1]);
        GrTextureUnpack(trim, true);
        GrTextureBlt(target, Coord2u{0, 0}, trim, BLT_OVER);
        HandleClose(trim);
        HandleClose(trimTexture);
    }
    const u32 emblemFile = tabard->emblem == COMPOSITE_TABARD_NONE ? 0 : ConstEmblemGetFileId(tabard->emblem);
    if (emblemFile) {
        // The offset is in full-size texels and shrinks with the texture: a divisor of 2 would
        // move 104 to 52.
        const Coord2u at{EMBLEM_X / ResolutionDivisor(resolution), 0};
        HGrTexture emblemTexture = TextureOf(emblemFile, mode);
        HGrTexture emblem = GrTextureDuplicate(emblemTexture);
        GrTextureBlt(target, at, emblem, BLT_BLEND_ALPHA);
        // The emblem keeps its own guild colour even when a team colour is given; the team tint
        // reaches only the base and the detail.
        RecolorGuild(emblem, tabard->emblemColor);
        GrTextureUnpack(emblem, true);
        GrTextureBlt(target, at, emblem, BLT_OVER);
        HandleClose(emblem);
        HandleClose(emblemTexture);
    }
}

}  // namespace IComposite

HGrTexture CompositeCreateEmblemTexture(u32 resolution) {
    // The texture is made modifiable because the painter recolours it in place after the first
    // copy.
    return CompositeTexCreate(BLIT_EMBLEM, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
}

// Without a tabard, teamColorId must not be 0, or the painter's assertion fails. With one, a
// range-checked copy is painted.
void CompositeBlitTexture(HGrTexture texture, u32 resolution, const CompositeTabard* tabard, u32 teamColorId) {
    ASSERTMSG(texture, "texture");
    ASSERTMSG(resolution < 2, "resolution < 2");
    if (!tabard) {
        CompositeTabardPaint(texture, resolution, teamColorId, nullptr);
        return;
    }
    const CompositeTabard checked = CompositeTabardChecked(*tabard);
    CompositeTabardPaint(texture, resolution, teamColorId, &checked);
}
