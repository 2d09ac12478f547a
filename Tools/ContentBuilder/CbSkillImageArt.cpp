/*
 * Paints the pictures of the skill controls in code and packs them into ATEX textures. Draw picks
 * a painter by file id; painters either fill shapes on a Canvas or compute a pixel array point by
 * point. An id that is not fixed art is looked up in IconSkills and drawn from that skill's
 * constants. The exported functions hand out pixels, formats, id lists or finished files. A new
 * fixed picture needs both a case in Draw and an entry in ART_FILES, plus a case in
 * CbSkillImageArtFormat if it is not DXT5.
 */
#include "Tools/ContentBuilder/CbSkillImageArt.h"

#include <algorithm>
#include <cmath>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Game/Controls/GmCtlSkArt.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCapture.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr u32 GOLD = 0xFFC8A048, GOLD_LIT = 0xFFF4D070, INK = 0xFFF4ECD8, SHADOW = 0xFF101010, BEZEL = 0xFF1C1E24;
constexpr Coord2u ICON{64, 64}, FRAMES{256, 256}, CAPTURE{256, 256};
// Four cells of 56 take 224 of the sheet's 256 texels in a row; the rest stays unpainted.
constexpr u32 CELL = 56, CELLS_PER_ROW = 4;

// Clamping comes before rounding, so painters may overshoot: a lit channel of 1.14 * 255 = 291
// becomes 255 and does not spill into the next channel's bits.
u32 Channel(float c) {
    return (u32)std::lround(std::clamp(c, 0.0f, 255.0f));
}
u32 Argb(float a, float r, float g, float b) {
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}
// The shift picks the channel of an ARGB value: 16 for red, 8 for green, 0 for blue.
float Part(u32 argb, u32 shift) {
    return (float)((argb >> shift) & 0xFF);
}

// The top left corner of image i of a list file.
struct Origin {
    // The same corner twice: as floats for placing shapes, and below as integers for the bounds of
    // a fill or loop. In the loops x1 and y1 are one past the last texel.
    float x, y;
    u32 x0, y0, x1, y1;
};
Origin ImageAt(const GmCtlSkArtFile& f, u32 i) {
    // Images run row by row. With 32 x 32 images in art 128 wide there are 4 columns, so image 5
    // starts at (32, 32). Art narrower than one image would give 0 columns and a division by zero.
    const u32 columns = f.art.x / f.image.x;
    const u32 x0 = i % columns * f.image.x, y0 = i / columns * f.image.y;
    return {(float)x0, (float)y0, x0, y0, x0 + f.image.x, y0 + f.image.y};
}

// ---- Frame cells -----------------------------------------------------------------------------

// Cell pairs (normal, elite) by what they frame: 0 untyped, 1 any other type, 2 spells, 3
// signets, 4 stances, 5 the profession's own signets. The cell is laid over the icon by its
// alpha: clear inside the shape, where the icon shows, its rim opaque, and the slot's dark
// bezel outside the shape.
Sdf CellShape(u32 pair, float x, float y, float inset) {
    // The outline keeps one texel clear of the cell's sides, and inset moves it further in: in the
    // cell at 0 it spans 1 to 55 with inset 0 and 4 to 52 with inset 3. FrameCells calls this with
    // several insets and cuts the results from each other to get bands. Most corner radii shrink
    // with the inset so that the inner curve follows the outer one.
    const float x0 = x + 1 + inset, y0 = y + 1 + inset, x1 = x + CELL - 1 - inset, y1 = y + CELL - 1 - inset;
    switch (pair) {
        case 2: return RoundBox(x0, y0, x1, y1, 9 - inset * 0.5f);
        case 3: return RoundBox(x0, y0, x1, y1, 20 - inset);
        case 4: {
            // The triangles start one texel outside the box so that the cut leaves no sliver along
            // its edges. With inset 0, c is 12 and a corner loses 11 texels along either side.
            const float c = 12 - inset * 0.4f;  // the cut corners of an octagon
            return Cut(Box(x0, y0, x1, y1), Join({Triangle(x0 - 1, y0 - 1, x0 + c, y0 - 1, x0 - 1, y0 + c),
                                                 Triangle(x1 + 1, y0 - 1, x1 - c, y0 - 1, x1 + 1, y0 + c),
                                                 Triangle(x0 - 1, y1 + 1, x0 + c, y1 + 1, x0 - 1, y1 - c),
                                                 Triangle(x1 + 1, y1 + 1, x1 - c, y1 + 1, x1 + 1, y1 - c)}));
        }
        case 5: return RoundBox(x0, y0, x1, y1, 14 - inset * 0.5f);
        case 1: return RoundBox(x0, y0, x1, y1, 6);
        default: return RoundBox(x0, y0, x1, y1, 3);
    }
}

constexpr u32 CELL_RIMS[6] = {0xFF8C8C8C, 0xFF9A7B52, 0xFF5A86C8, 0xFFB0A070, 0xFF70A070, 0xFF60B0A8};

std::vector<u32> FrameCells() {
    Canvas c(FRAMES.x, FRAMES.y);
    for (u32 cell = 0; cell < GM_CTL_SK_IMAGE_QUADS; ++cell) {
        // Even cells are normal and odd ones elite: cell 5 is the elite cell of pair 2, in column
        // 1 of row 1, so its corner is at (56, 56). CELL_RIMS is indexed by pair, so
        // GM_CTL_SK_IMAGE_QUADS must not go beyond twice its six entries.
        const u32 pair = cell / 2;
        const bool elite = cell & 1;
        const u32 x0 = cell % CELLS_PER_ROW * CELL, y0 = cell / CELLS_PER_ROW * CELL;
        const float x = (float)x0, y = (float)y0;
        const float rim = elite ? 4.5f : 3;
        const Sdf inside = CellShape(pair, x, y, rim);
        // The bezel covers the whole cell except the inside, and the rim is then painted over it;
        // in the other order the bezel would hide the rim. Both leave out the same inside shape,
        // which therefore stays clear. The bounds keep the fill out of neighbouring cells.
        c.Fill(Cut(Box(x, y, x + CELL, y + CELL), inside), BEZEL, x0, y0, x0 + CELL, y0 + CELL);
        c.Fill(Cut(CellShape(pair, x, y, 0), inside), elite ? GOLD : CELL_RIMS[pair], x0, y0, x0 + CELL, y0 + CELL);
        // A bright line between insets 1.2 and 2.6, within the elite rim's width of 4.5, so gold
        // remains on both sides of it.
        if (elite)
            c.Fill(Cut(CellShape(pair, x, y, 1.2f), CellShape(pair, x, y, 2.6f)), GOLD_LIT, x0, y0, x0 + CELL, y0 + CELL);
    }
    return c.Pixels();
}

// The empty skill: a dark slate with a faint bevel.
std::vector<u32> EmptyIcon() {
    Canvas c(ICON.x, ICON.y);
    // Painted from the back forward: the ground, a two texel frame from 4 to 6, then the darker
    // middle that the frame encloses.
    c.Fill(Box(0, 0, 64, 64), 0xFF20232A);
    c.Fill(Cut(Box(4, 4, 60, 60), Box(6, 6, 58, 58)), 0xFF3A3F4A);
    c.Fill(Box(6, 6, 58, 58), 0xFF181A20);
    return c.Pixels();
}

// ---- Animated overlays -----------------------------------------------------------------------

// Adrenaline: a warm ring over the icon's rim with a bright arc that goes round in 16 steps.
// Pending: a white wave that runs in from the rim and fades over 16 steps.
std::vector<u32> Animation(const GmCtlSkArtFile& f, bool adrenaline) {
    std::vector<u32> px((size_t)f.art.x * f.art.y);
    for (u32 i = 0; i < f.count; ++i) {
        const Origin o = ImageAt(f, i);
        // The phase is the image's share of a cycle of 16, so image 4 is at 0.25. A list with
        // another count would not close its loop smoothly.
        const float phase = (float)i / 16;
        for (u32 y = o.y0; y < o.y1; ++y)
            for (u32 x = o.x0; x < o.x1; ++x) {
                // Measured from the image's middle to the texel's middle. The fixed 32 means both
                // overlays have to be lists of 64 x 64 images.
                const float dx = (float)(x - o.x0) + 0.5f - 32, dy = (float)(y - o.y0) + 0.5f - 32;
                const float edge = std::min(32 - std::fabs(dx), 32 - std::fabs(dy));  // 0 at the rim
                float a, r, g, b;
                if (adrenaline) {
                    const float angle = std::atan2(dy, dx) / (2 * PI) + 0.5f;  // 0..1
                    float arc = std::fabs(angle - phase);
                    // Distance round the circle, not along the number line: angle 0.95 against
                    // phase 0.05 differs by 0.9, which becomes 0.1. Without this the arc would
                    // break where the angle wraps from 1 to 0.
                    arc = std::min(arc, 1 - arc);
                    // The ring fades inward by a factor e every 4 texels. Away from the arc it
                    // keeps 0.55 of its strength and at the arc's centre it has the full 1, so the
                    // ring stays visible all round in every step.
                    const float glow = std::exp(-edge / 4) * (0.55f + 0.45f * std::exp(-arc * arc * 60));
                    a = 230 * glow, r = 255, g = 140 + 90 * glow, b = 40;
                } else {
                    const float depth = 24 * phase, d = edge - depth;  // a wave running inward
                    // The first term peaks where edge equals depth, and the second keeps a faint
                    // light at the rim. Their sum can pass 1, hence the cap below. Image 8 has
                    // phase 0.5, so its wave sits 12 texels in with alpha 220 * 0.7 = 154.
                    const float glow = std::exp(-d * d / 12) + 0.35f * std::exp(-edge / 3);
                    a = 220 * std::min(glow, 1.0f) * (1 - 0.6f * phase), r = g = b = 255;
                }
                px[(size_t)y * f.art.x + x] = Argb(a, r, g, b);
            }
    }
    return px;
}

// ---- Key labels --------------------------------------------------------------------------------

constexpr u8 SEVEN_SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// Uses the bit order of Segments: bits 0, 4, 5 and 6 are the top, lower left, upper left and
// middle strokes.
constexpr u8 SEGMENTS_F = 0x71;

// A character of segments (a top, b upper right, c lower right, d bottom, e lower left, f
// upper left, g middle) in the box at (x, y) of width w and height h.
Sdf Segments(u8 mask, float x, float y, float w, float h, float half) {
    const float m = y + h / 2, r = x + w, d = y + h;
    // Bit k of the mask selects s[k], so this order is tied to the mask constants above; moving an
    // entry changes the characters drawn.
    const Sdf s[7] = {Segment(x, y, r, y, half), Segment(r, y, r, m, half), Segment(r, m, r, d, half),
                      Segment(x, d, r, d, half), Segment(x, m, x, d, half), Segment(x, y, x, m, half),
                      Segment(x, m, r, m, half)};
    std::vector<Sdf> parts;
    for (u32 k = 0; k < 7; ++k)
        if (mask & (1u << k))
            parts.push_back(s[k]);
    return Join(parts);
}

// Images 0..8 show "1".."9", 9 shows "0", 10..21 the function keys F1..F12; each a light label
// with a dark outline in the image's top left.
std::vector<u32> Keys() {
    const GmCtlSkArtFile& f = GM_CTL_SK_ART_KEYS;
    Canvas c(f.art.x, f.art.y);
    for (u32 i = 0; i < f.count; ++i) {
        const Origin o = ImageAt(f, i);
        std::vector<u8> chars;
        if (i < 10) {
            // The modulo puts zero last, as on a keyboard: image 0 gives digit 1, image 8 digit 9,
            // and image 9 gives 10 % 10 = 0.
            chars.push_back(SEVEN_SEGMENTS[(i + 1) % 10]);
        } else {
            chars.push_back(SEGMENTS_F);
            // The function key's number: image 10 is F1, image 19 is F10 and image 21 is F12. Only
            // numbers from 10 up get a tens digit, so F1 is not shown as F01.
            const u32 n = i - 9;
            if (n >= 10)
                chars.push_back(SEVEN_SEGMENTS[n / 10]);
            chars.push_back(SEVEN_SEGMENTS[n % 10]);
        }
        // Function keys get narrower characters because they need two or three of them. A lone
        // digit runs from 3 to 10 across the image; F12, with a step of 8, runs from 3 to 24.
        const float w = chars.size() == 1 ? 7 : 5, step = w + 3;
        std::vector<Sdf> outline, label;
        for (u32 k = 0; k < chars.size(); ++k) {
            // Outline and label follow the same strokes with different thickness, 2.2 and 0.9, so
            // 1.3 of the dark colour shows around the light one. The characters are joined first
            // and filled in two passes, or the outline of one character could cover the label of
            // its neighbour.
            outline.push_back(Segments(chars[k], o.x + 3 + step * (float)k, o.y + 3, w, 12, 2.2f));
            label.push_back(Segments(chars[k], o.x + 3 + step * (float)k, o.y + 3, w, 12, 0.9f));
        }
        c.Fill(Join(outline), SHADOW, o.x0, o.y0, o.x1, o.y1);
        c.Fill(Join(label), INK, o.x0, o.y0, o.x1, o.y1);
    }
    return c.Pixels();
}

// ---- Marks -------------------------------------------------------------------------------------

Sdf Rim(float x0, float y0, float x1, float y1, float width) {
    // The frame grows inward from the given rectangle, so its outer edge stays put whatever the
    // width.
    return Cut(Box(x0, y0, x1, y1), Box(x0 + width, y0 + width, x1 - width, y1 - width));
}

// The shared marks file: image 1 the active mark (a green rim), image 3 the disabled veil; 0
// and 2 a plain ring and a cross.
std::vector<u32> Marks() {
    const GmCtlSkArtFile& f = GM_CTL_SK_ART_MARKS;
    Canvas c(f.art.x, f.art.y);
    // Written for exactly these four images of 32 x 32; the shapes use fixed offsets from the
    // corners, so another image size in the table would need new numbers here.
    const Origin o0 = ImageAt(f, 0), o1 = ImageAt(f, 1), o2 = ImageAt(f, 2), o3 = ImageAt(f, 3);
    c.Fill(Ring(o0.x + 16, o0.y + 16, 12, 1.5f), INK, o0.x0, o0.y0, o0.x1, o0.y1);
    c.Fill(Rim(o1.x, o1.y, o1.x + 32, o1.y + 32, 3), 0xFF60E070, o1.x0, o1.y0, o1.x1, o1.y1);
    // Starts 3 texels in, where the solid rim ends, and at 0.4 strength softens its inner edge.
    c.Fill(Rim(o1.x + 3, o1.y + 3, o1.x + 29, o1.y + 29, 1.5f), 0xFF60E070, o1.x0, o1.y0, o1.x1, o1.y1, 0.4f);
    c.Fill(Join({Segment(o2.x + 8, o2.y + 8, o2.x + 24, o2.y + 24, 2), Segment(o2.x + 24, o2.y + 8, o2.x + 8, o2.y + 24, 2)}),
           0xFFE04040, o2.x0, o2.y0, o2.x1, o2.y1);
    // At 0.65 strength the veil lets what lies beneath show through dimly.
    c.Fill(Box(o3.x, o3.y, o3.x + 32, o3.y + 32), 0xFF202020, o3.x0, o3.y0, o3.x1, o3.y1, 0.65f);
    return c.Pixels();
}

// The extra mark: a small gold star in the top right corner.
std::vector<u32> Extra() {
    Canvas c(64, 64);
    const float cx = 44, cy = 12, r = 8, k = 3.2f;
    std::vector<Sdf> points;
    for (u32 i = 0; i < 5; ++i) {
        // The first tip is at -90 degrees, which is up because y grows downward; the others follow
        // 72 degrees apart. A tip's base points lie 36 degrees to either side on the inner radius
        // k, so neighbouring triangles share them.
        const float a = -PI / 2 + (float)i * 2 * PI / 5;
        const float l = a - PI / 5, rr = a + PI / 5;
        points.push_back(Triangle(cx + r * std::cos(a), cy + r * std::sin(a), cx + k * std::cos(l), cy + k * std::sin(l),
                                  cx + k * std::cos(rr), cy + k * std::sin(rr)));
    }
    // Fills the middle that the five triangles leave open between their bases.
    points.push_back(Circle(cx, cy, k));
    c.Fill(Moved(Join(points), 1, 1), SHADOW);
    c.Fill(Join(points), GOLD_LIT);
    return c.Pixels();
}

// A soft glow inward from the image's rim.
std::vector<u32> InnerGlow(u32 side, u32 argb, float depth, float strength) {
    // The buffer and its row stride are fixed at 64 x 64 whatever the side, so side must not
    // exceed 64. A smaller side leaves the remaining texels clear.
    std::vector<u32> px((size_t)64 * 64);
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            const float fx = (float)x + 0.5f, fy = (float)y + 0.5f, s = (float)side;
            const float edge = std::min(std::min(fx, fy), std::min(s - fx, s - fy));
            // Falls off by a factor e every depth texels. With strength 0.9 and depth 3 the alpha
            // is about 194 at the outermost texels and 84 three texels in.
            const float a = 255 * strength * std::exp(-edge / depth);
            px[(size_t)y * 64 + x] = Argb(a, Part(argb, 16), Part(argb, 8), Part(argb, 0));
        }
    return px;
}

// The drop target: a dashed green rim.
std::vector<u32> DropTarget() {
    Canvas c(64, 64);
    std::vector<Sdf> dashes;
    // t takes 2, 10 and so on up to 50, which gives seven dashes on a side, 4 texels long with
    // gaps of 4. The rim lies between 1 and 55, inside the 56 x 56 area that the failure and
    // waiting marks also cover.
    for (float t = 2; t < 54; t += 8) {
        dashes.push_back(Box(t, 1, t + 4, 4));
        dashes.push_back(Box(t, 52, t + 4, 55));
        dashes.push_back(Box(1, t, 4, t + 4));
        dashes.push_back(Box(52, t, 55, t + 4));
    }
    c.Fill(Join(dashes), 0xFF70F080);
    return c.Pixels();
}

// ---- Requirement marks -------------------------------------------------------------------------

constexpr u32 LINK_COLOURS[6] = {0xFFE0C040, 0xFF50B0F0, 0xFFE05050, 0xFF70D060, 0xFFC070E0, 0xFFF09040};

// A link provided: an arrow pointing out of the lower right; a link required: a notched disc.
std::vector<u32> Links(const GmCtlSkArtFile& f, bool provided) {
    Canvas c(f.art.x, f.art.y);
    // The image number indexes LINK_COLOURS, so the table's count must stay within six. Image i
    // also gets i + 1 pips: image 2 has three, at 4, 8.5 and 13 from its left side.
    for (u32 i = 0; i < f.count; ++i) {
        const Origin o = ImageAt(f, i);
        const float x = o.x, y = o.y;
        const Sdf shape = provided ? Join({Triangle(x + 30, y + 30, x + 30, y + 12, x + 12, y + 30),
                                           Segment(x + 12, y + 12, x + 24, y + 24, 2.5f)})
                                   : Cut(Circle(x + 14, y + 18, 11), Triangle(x + 14, y + 18, x + 28, y + 10, x + 28, y + 26));
        // The shadow is the same shape shifted by a texel and goes first, so the coloured shape
        // covers all but its edge.
        c.Fill(Moved(shape, 1, 1), SHADOW, o.x0, o.y0, o.x1, o.y1);
        c.Fill(shape, LINK_COLOURS[i], o.x0, o.y0, o.x1, o.y1);
        // The link's number of pips tells the kinds apart without colour.
        for (u32 k = 0; k <= i; ++k)
            c.Fill(Circle(x + 4 + 4.5f * (float)k, y + 4, 1.6f), INK, o.x0, o.y0, o.x1, o.y1);
    }
    return c.Pixels();
}

// The weapon types, upright in 21 x 64: sword, axe, hammer, bow, dagger, scythe, spear, staff, wand.
Sdf Weapon(u32 kind, float x, float y) {
    // The middle of the 21 texel wide image. Shapes are placed from it and from the top edge, so
    // they fit only that size.
    const float m = x + 10.5f;
    switch (kind) {
        case 0: return Join({Segment(m, y + 6, m, y + 44, 2), Segment(m - 6, y + 46, m + 6, y + 46, 1.5f), Segment(m, y + 48, m, y + 58, 1.5f)});
        case 1: return Join({Segment(m, y + 6, m, y + 58, 1.3f), Triangle(m, y + 8, m + 8, y + 4, m + 8, y + 22), Triangle(m, y + 8, m, y + 18, m + 8, y + 22)});
        case 2: return Join({Segment(m, y + 14, m, y + 58, 1.3f), Box(m - 7, y + 6, m + 7, y + 16)});
        // The ring is centred 3.5 texels left of the image and reaches x + 20.5 on the right. The
        // bounds that Weapons passes keep only the arc inside the image; without them the ring
        // would run into the weapon beside it.
        case 3: return Join({Ring(m - 14, y + 32, 24, 1.4f), Segment(m + 3, y + 10, m + 3, y + 54, 0.6f)});
        case 4: return Join({Triangle(m - 2.5f, y + 36, m + 2.5f, y + 36, m, y + 14), Segment(m - 5, y + 37, m + 5, y + 37, 1.3f), Segment(m, y + 39, m, y + 46, 1.5f)});
        case 5: return Join({Segment(m, y + 6, m, y + 58, 1.3f), Triangle(m, y + 6, m - 9, y + 10, m, y + 12)});
        case 6: return Join({Segment(m, y + 14, m, y + 58, 1.2f), Triangle(m - 4, y + 16, m + 4, y + 16, m, y + 4)});
        case 7: return Join({Segment(m, y + 10, m, y + 58, 1.6f), Circle(m, y + 8, 4)});
        // Kind 8 comes here, and so would a larger one, so a longer list would repeat this shape.
        default: return Join({Segment(m, y + 26, m, y + 56, 1.4f), Circle(m, y + 22, 3.5f)});
    }
}

std::vector<u32> Weapons() {
    const GmCtlSkArtFile& f = GM_CTL_SK_ART_WEAPONS;
    Canvas c(f.art.x, f.art.y);
    for (u32 i = 0; i < f.count; ++i) {
        const Origin o = ImageAt(f, i);
        c.Fill(Moved(Weapon(i, o.x, o.y), 1, 1), SHADOW, o.x0, o.y0, o.x1, o.y1);
        c.Fill(Weapon(i, o.x, o.y), 0xFFD8D0C0, o.x0, o.y0, o.x1, o.y1);
    }
    return c.Pixels();
}

// The failure mark: a red rim and a stroke across.
std::vector<u32> Failed() {
    Canvas c(64, 64);
    c.Fill(Rim(0, 0, 56, 56, 3), 0xFFE03030);
    // The bounds of 0 and ~0u leave the fill unrestricted; they are written out only to reach the
    // strength argument after them.
    c.Fill(Segment(6, 50, 50, 6, 2), 0xFFE03030, 0, 0, ~0u, ~0u, 0.7f);
    return c.Pixels();
}

// The waiting mark: an hourglass on a dim ground.
std::vector<u32> Waiting() {
    Canvas c(64, 64);
    // The dim ground has to come first, since the glass is painted over it.
    c.Fill(Box(0, 0, 56, 56), 0xFF101418, 0, 0, ~0u, ~0u, 0.55f);
    c.Fill(Join({Segment(18, 12, 38, 12, 1.5f), Segment(18, 44, 38, 44, 1.5f)}), INK);
    // The two triangles meet tip to tip at (28, 28), the middle of the 56 x 56 area.
    c.Fill(Join({Triangle(20, 14, 36, 14, 28, 28), Triangle(20, 42, 36, 42, 28, 28)}), 0xFFD8C080);
    return c.Pixels();
}

// The unavailable veil: dark diagonal hatching over the image's 56 x 56.
std::vector<u32> Unavailable() {
    std::vector<u32> px((size_t)64 * 64);
    for (u32 y = 0; y < 56; ++y)
        for (u32 x = 0; x < 56; ++x) {
            // x + y is constant along a diagonal, so 3 of every 8 diagonals get the darker, denser
            // colour: in row 0 that is x 0 to 2, then 8 to 10. Rows and columns from 56 on stay
            // clear.
            const bool line = (x + y) % 8 < 3;
            px[(size_t)y * 64 + x] = line ? Argb(200, 20, 20, 24) : Argb(120, 40, 40, 48);
        }
    return px;
}

// ---- Capture effect ----------------------------------------------------------------------------

// The ring (its quads' window: texture x 0..0.4, y 0.02..0.43) and the glow (0.39..1, 0.375..1).
std::vector<u32> Capture() {
    std::vector<u32> px((size_t)CAPTURE.x * CAPTURE.y);
    // Centres and radii are texture fractions times 256, to match the windows that the quads
    // sample. The ring's line lies at 0.85 of rr, about 41 texels from its centre near (50, 58),
    // and so stays inside a window 102 texels wide.
    const float rx = 0.195f * 256, ry = 0.2265f * 256, rr = 0.19f * 256;
    // The glow ends 76.8 texels from its centre near (180, 176), so its left edge at about 103
    // just clears the ring's window, which ends at 102.4. A larger radius would show up in the
    // ring's quads.
    const float gx = 0.703f * 256, gy = 0.6875f * 256, gr = 0.3f * 256;
    for (u32 y = 0; y < CAPTURE.y; ++y)
        for (u32 x = 0; x < CAPTURE.x; ++x) {
            const float fx = (float)x + 0.5f, fy = (float)y + 0.5f;
            const float dr = std::fabs(std::hypot(fx - rx, fy - ry) - rr * 0.85f);
            const float ring = std::exp(-dr * dr / 18);
            const float dg = std::hypot(fx - gx, fy - gy) / gr;
            const float glow = dg < 1 ? (1 - dg) * (1 - dg) : 0;
            const float a = 255 * std::max(ring, glow);
            // The colour follows the ring's share: 255, 255, 230 on the ring's line, going down to
            // a warmer 255, 230, 150 in the glow.
            px[(size_t)y * CAPTURE.x + x] = Argb(a, 255, 230 + 25 * ring, 150 + 80 * ring);
        }
    return px;
}

// ---- Figure icons --------------------------------------------------------------------------------

// Image 0 upkeep, 1 energy, 2 activation, 3 recharge, 4 adrenaline, 5 the fixed figure, 7
// sacrifice, 10 the special figure; 6, 8 and 9 stay clear.
std::vector<u32> Figures() {
    const GmCtlSkArtFile& f = GM_CTL_SK_ART_FIGURES;
    Canvas c(f.art.x, f.art.y);
    for (u32 i = 0; i < f.count; ++i) {
        const Origin o = ImageAt(f, i);
        const float x = o.x, y = o.y;
        // Binds the current image's bounds, so a shape cannot spill into the next 16 x 16 figure.
        // Within a case later fills lie over earlier ones, so the disc comes before the sign on
        // it.
        const auto fill = [&](const Sdf& s, u32 argb) { c.Fill(s, argb, o.x0, o.y0, o.x1, o.y1); };
        switch (i) {
            case 0:
                fill(Circle(x + 8, y + 8, 6.5f), 0xFF3060D0);
                fill(Triangle(x + 8, y + 3, x + 4.5f, y + 8, x + 11.5f, y + 8), INK);
                fill(Box(x + 7, y + 8, x + 9, y + 13), INK);
                break;
            case 1:
                fill(Circle(x + 8, y + 8, 6.5f), 0xFF3C78F0);
                fill(Circle(x + 6, y + 6, 2), 0xFFB0D0FF);
                break;
            case 2:
                fill(Join({Triangle(x + 3, y + 2, x + 13, y + 2, x + 8, y + 8), Triangle(x + 3, y + 14, x + 13, y + 14, x + 8, y + 8)}), 0xFFE0C070);
                break;
            case 3:
                fill(Ring(x + 8, y + 8, 6, 1.2f), 0xFFD0D0D0);
                fill(Join({Segment(x + 8, y + 8, x + 8, y + 4, 0.9f), Segment(x + 8, y + 8, x + 11, y + 8, 0.9f)}), 0xFFD0D0D0);
                break;
            case 4:
                fill(Join({Circle(x + 8, y + 10, 4.5f), Triangle(x + 3.7f, y + 9, x + 12.3f, y + 9, x + 8, y + 1)}), 0xFFF06030);
                break;
            case 5: fill(RoundBox(x + 3, y + 3, x + 13, y + 13, 2), 0xFFA0A0A0); break;
            case 7:
                fill(Join({Circle(x + 5.5f, y + 6, 3.2f), Circle(x + 10.5f, y + 6, 3.2f), Triangle(x + 2.4f, y + 7, x + 13.6f, y + 7, x + 8, y + 14)}), 0xFFD03030);
                break;
            case 10:
                fill(Join({Triangle(x + 8, y + 1, x + 5, y + 11, x + 14, y + 5), Triangle(x + 8, y + 1, x + 11, y + 11, x + 2, y + 5)}), GOLD_LIT);
                break;
            // Images without a case of their own are left unpainted.
            default: break;
        }
    }
    return c.Pixels();
}

// ---- Option menus -----------------------------------------------------------------------------

// The menu button's faces: 0 disabled (flat grey), 1 up (a bronze plate lit from the top), 2
// pressed (the plate darker and shifted down a texel).
std::vector<u32> MenuFaces() {
    const GmCtlSkArtFile& f = GM_CTL_SK_ART_MENU_FACES;
    Canvas c(f.art.x, f.art.y);
    // Both arrays are indexed by image, so the face list must not have more than three images.
    constexpr u32 FILL[3] = {0xFF3A3A3C, 0xFF6A5236, 0xFF4A3824}, RIM[3] = {0xFF58585A, 0xFFC8A060, 0xFF9C7C48};
    for (u32 i = 0; i < f.count; ++i) {
        const Origin o = ImageAt(f, i);
        // Only the top edges move: the pressed plate starts at 2 instead of 1 and still ends at
        // 23, so it stays inside its image.
        const float d = i == 2 ? 1.0f : 0.0f;
        c.Fill(RoundBox(o.x + 1, o.y + 1 + d, o.x + 23, o.y + 23, 4), RIM[i], o.x0, o.y0, o.x1, o.y1);
        c.Fill(RoundBox(o.x + 2.5f, o.y + 2.5f + d, o.x + 21.5f, o.y + 21.5f, 3), FILL[i], o.x0, o.y0, o.x1, o.y1);
        // A faint light band over the upper part of the raised face only, laid over the plate at
        // 0.18 strength; the other two faces look flat without it.
        if (i == 1)
            c.Fill(RoundBox(o.x + 3, o.y + 3, o.x + 21, o.y + 9, 2.5f), 0xFFFFF0D0, o.x0, o.y0, o.x1, o.y1, 0.18f);
    }
    return c.Pixels();
}

// The glyph of a menu icon inside the 24 x 24 image at (x, y): by icon value, the sort methods'
// (elite star, attribute bars, chapter book, cost drop, profession figure, recharge clock, type
// diamond, activation hourglass), the views' (large, small, details) and the sealed deck's
// (sealed, open); the values no menu offers a plain mark.
Sdf MenuGlyph(u32 icon, float x, float y) {
    // m and n are the middle of the 24 x 24 image; the glyphs mix offsets from it with offsets
    // from the corner.
    const float m = x + 12, n = y + 12;
    switch (icon) {
        case 2: {
            std::vector<Sdf> points;
            for (u32 i = 0; i < 5; ++i) {
                // The star is built as in Extra, with tips at radius 9 and base points at 3.6; the
                // circle below fills its middle.
                const float a = -PI / 2 + (float)i * 2 * PI / 5, l = a - PI / 5, r = a + PI / 5;
                points.push_back(Triangle(m + 9 * std::cos(a), n + 9 * std::sin(a), m + 3.6f * std::cos(l),
                                          n + 3.6f * std::sin(l), m + 3.6f * std::cos(r), n + 3.6f * std::sin(r)));
            }
            points.push_back(Circle(m, n, 3.6f));
            return Join(points);
        }
        case 5: return Join({Box(x + 5, y + 14, x + 8, y + 19), Box(x + 10.5f, y + 10, x + 13.5f, y + 19), Box(x + 16, y + 5, x + 19, y + 19)});
        case 6: return Join({Cut(Box(x + 4, y + 6, x + 20, y + 18), Box(x + 11.25f, y + 6, x + 12.75f, y + 18)), Box(x + 4, y + 18, x + 20, y + 19.5f)});
        case 7: return Join({Circle(m, n + 3, 5.5f), Triangle(m - 5.2f, n + 1.5f, m + 5.2f, n + 1.5f, m, y + 3)});
        case 8: return Join({Circle(m, y + 7, 3.5f), Triangle(m, y + 9, x + 5, y + 20, x + 19, y + 20)});
        // The box cuts a gap into the top of the ring, and the two hands start from the middle.
        case 9: return Join({Cut(Ring(m, n, 7.5f, 1.3f), Box(m - 2, y + 2, m + 2, y + 6)), Segment(m, n, m, n - 5, 1), Segment(m, n, m + 4, n, 1)});
        case 10: return Join({Triangle(m, y + 3, x + 3, n, m, y + 21), Triangle(m, y + 3, x + 21, n, m, y + 21)});
        case 11: return Join({Triangle(x + 6, y + 4, x + 18, y + 4, m, n), Triangle(x + 6, y + 20, x + 18, y + 20, m, n), Box(x + 5, y + 3, x + 19, y + 4.5f), Box(x + 5, y + 19.5f, x + 19, y + 21)});
        case 12: return Join({Box(x + 4, y + 4, x + 11, y + 11), Box(x + 13, y + 4, x + 20, y + 11), Box(x + 4, y + 13, x + 11, y + 20), Box(x + 13, y + 13, x + 20, y + 20)});
        case 13: {
            std::vector<Sdf> cells;
            for (u32 r = 0; r < 3; ++r)
                for (u32 k = 0; k < 3; ++k)
                    cells.push_back(Box(x + 4 + 5.6f * (float)k, y + 4 + 5.6f * (float)r, x + 8 + 5.6f * (float)k, y + 8 + 5.6f * (float)r));
            return Join(cells);
        }
        case 14: {
            std::vector<Sdf> rows;
            for (u32 r = 0; r < 3; ++r) {
                const float t = y + 5 + 5.5f * (float)r;
                rows.push_back(Box(x + 4, t, x + 7.5f, t + 3.5f));
                rows.push_back(Box(x + 9.5f, t + 1, x + 20, t + 2.5f));
            }
            return Join(rows);
        }
        case 15: return Join({Box(x + 5, y + 11, x + 19, y + 20), Cut(Ring(m, y + 10, 4.5f, 1.3f), Box(x + 4, y + 10, x + 20, y + 16))});
        // The box cut from the ring removes its lower half, leaving a shackle that stands on the
        // lock's body.
        case 16: return Join({Cut(Box(x + 5, y + 11, x + 19, y + 20), Box(x + 6.5f, y + 12.5f, x + 17.5f, y + 18.5f)), Cut(Ring(m + 5, y + 8, 4.5f, 1.3f), Box(x + 9, y + 8, x + 24, y + 14))});
        // The open lock is told from the sealed one by two things: its body is hollow, and its
        // shackle sits 5 texels to the right and 2 higher.
        case 0: return Circle(m, n, 6);
        case 1: return Join({Segment(x + 6, y + 6, x + 18, y + 18, 1.5f), Segment(x + 18, y + 6, x + 6, y + 18, 1.5f)});
        case 3: return Triangle(m, y + 5, x + 5, y + 19, x + 19, y + 19);
        default: return Ring(m, n, 6, 1.5f);
    }
}

// The menu icons: each value's unlit image (light grey) and lit image (gold) at the images
// GmCtlSkListMenuEntryClass shows for it; images 6 and 11 are not used.
std::vector<u32> MenuIcons() {
    const GmCtlSkArtFile& f = GM_CTL_SK_ART_MENU_ICONS;
    Canvas c(f.art.x, f.art.y);
    for (u32 icon = 0; icon < GM_CTL_SK_MENU_ICON_VALUES; ++icon)
        for (u32 lit = 0; lit < 2; ++lit) {
            // A value's lit image directly follows its unlit one, so the table holds only the
            // first of the two. Its order must match the case numbers in MenuGlyph.
            const Origin o = ImageAt(f, GM_CTL_SK_MENU_ICON_IMAGES[icon] + lit);
            const Sdf glyph = MenuGlyph(icon, o.x, o.y);
            c.Fill(Moved(glyph, 1, 1), SHADOW, o.x0, o.y0, o.x1, o.y1, 0.8f);
            c.Fill(glyph, lit ? GOLD_LIT : 0xFFC8C4BC, o.x0, o.y0, o.x1, o.y1);
        }
    return c.Pixels();
}

// The menus' hover highlight: a warm glow fading out from the middle, added as light.
std::vector<u32> MenuHighlight() {
    const GmCtlSkArtFile& f = GM_CTL_SK_ART_MENU_HIGHLIGHT;
    std::vector<u32> px((size_t)f.art.x * f.art.y);
    for (u32 y = 0; y < f.art.y; ++y)
        for (u32 x = 0; x < f.art.x; ++x) {
            const float dx = (float)x + 0.5f - 16, dy = (float)y + 0.5f - 16;
            // Falls from 1 in the middle to 0 at 16 texels and is clamped so that the corners,
            // which lie further out, stay clear. Squared below, it gives alpha 38 halfway out. The
            // fixed 16 expects a 32 x 32 image.
            const float t = std::clamp(1 - std::sqrt(dx * dx + dy * dy) / 16, 0.0f, 1.0f);
            px[(size_t)y * f.art.x + x] = Argb(255 * 0.6f * t * t, 255, 232, 170);
        }
    return px;
}

// ---- Skill icons ---------------------------------------------------------------------------------

constexpr u32 PROFESSION_COLOURS[11] = {0xFF808080, 0xFFC8A060, 0xFF70A040, 0xFF5080D0, 0xFF40A080, 0xFF8050B0,
                                        0xFFD05030, 0xFF4090C0, 0xFFA040A0, 0xFF60A0A0, 0xFFB09040};

// A skill's icon: its profession's colour lit from the top left, a light glyph by its type
// (circle, diamond, cross, ring, square, crescent), placed and sized by its id, and its
// chapter's pips along the bottom. Drawn point by point: there are thousands.
std::vector<u32> Icon(const ConstSkill& s) {
    // The modulo keeps a profession number beyond the table inside its 11 colours.
    const u32 base = PROFESSION_COLOURS[s.profession % 11];
    const u32 h = CbTextureHash(s.id * 2654435761u + 17);
    // The hash is split like digits of mixed base: 9, 9 and 7 choices, then the tint from h / 567,
    // as 9 * 9 * 7 = 567, so the picks do not repeat the same digits. The glyph's centre lands in
    // x 28 to 36 and y 26 to 34, its radius in 13 to 19. The same id gives the same picture in
    // every build.
    const float gx = 32 + (float)(h % 9) - 4, gy = 30 + (float)(h / 9 % 9) - 4, gr = 13 + (float)(h / 81 % 7);
    const u32 glyph = s.type % 6;
    const float tint = (float)(h / 567 % 64) / 255;
    std::vector<u32> px((size_t)ICON.x * ICON.y);
    for (u32 y = 0; y < ICON.y; ++y)
        for (u32 x = 0; x < ICON.x; ++x) {
            const float fx = (float)x + 0.5f, fy = (float)y + 0.5f;
            // Runs from about 1.15 in the top left corner to 0.6 in the bottom right. Values past
            // 255 are caught by Channel.
            const float light = 1.15f - 0.55f * (fx + fy) / 128;
            float r = Part(base, 16) * light + 60 * tint, g = Part(base, 8) * light, b = Part(base, 0) * light;
            const float dx = fx - gx, dy = fy - gy, dist = std::hypot(dx, dy);
            float d;  // the glyph's signed distance
            switch (glyph) {
                case 0: d = dist - gr; break;
                // |dx| + |dy| grows 1.41 times as fast as the true distance across the slanted
                // edge; the factor 0.7071 corrects that, so the edge is blended as softly as the
                // other glyphs' edges.
                case 1: d = (std::fabs(dx) + std::fabs(dy) - gr * 1.3f) * 0.7071f; break;
                case 2: d = std::min(std::max(std::fabs(dx) - gr * 0.3f, std::fabs(dy) - gr),
                                     std::max(std::fabs(dy) - gr * 0.3f, std::fabs(dx) - gr)); break;
                case 3: d = std::fabs(dist - gr * 0.8f) - gr * 0.25f; break;
                case 4: d = std::max(std::fabs(dx), std::fabs(dy)) - gr * 0.85f; break;
                // A disc with a smaller, shifted disc taken out: the larger of one distance and
                // the negated other is negative only inside the first and outside the second.
                default: d = std::max(dist - gr, gr * 0.75f - std::hypot(dx - gr * 0.45f, dy - gr * 0.2f)); break;
            }
            // d is negative inside the glyph. Coverage goes from 1 at d = -0.5 to 0 at d = 0.5,
            // which smooths the edge over one texel; the shadow uses the same ramp 2 texels
            // further out.
            const float cover = std::clamp(0.5f - d, 0.0f, 1.0f), shadow = std::clamp(0.5f - (d - 2), 0.0f, 1.0f);
            // The darkening comes before the glyph's colour is blended in, so it remains visible
            // only as a halo around the glyph.
            r *= 1 - 0.45f * shadow, g *= 1 - 0.45f * shadow, b *= 1 - 0.45f * shadow;
            r += (244 - r) * cover, g += (236 - g) * cover, b += (216 - b) * cover;
            // The row test sits in the loop condition so that texels outside rows 52 to 59 skip
            // the pips altogether. Chapter 0 has one pip, and chapter 2 has three, at x 8, 15 and
            // 22.
            for (u32 k = 0; y >= 52 && y < 60 && k <= s.chapter; ++k) {
                const float pd = std::hypot(fx - (8 + 7 * (float)k), fy - 56) - 2.2f;
                const float pc = std::clamp(0.5f - pd, 0.0f, 1.0f);
                r += (255 - r) * pc, g += (220 - g) * pc, b += (120 - b) * pc;
            }
            px[(size_t)y * ICON.x + x] = Argb(255, r, g, b);
        }
    return px;
}

// The first skill that names each icon file.
const std::map<u32, u32>& IconSkills() {
    // Built on the first call and kept from then on, so the skill constants have to be available
    // by that time.
    static const std::map<u32, u32> skills = [] {
        std::map<u32, u32> m;
        for (u32 i = 0; i < SKILLS; ++i)
            if (const ConstSkill* s = ConstSkillGet(i))
                for (u32 file : s->files)
                    if (file)
                        m.emplace(file, i);
        // emplace does not overwrite, so for a file shared by several skills the lowest skill
        // number decides the picture. File id 0 is left out as no file.
        return m;
    }();
    return skills;
}

struct Drawn {
    std::vector<u32> pixels;
    Coord2u dims;
};

// Fixed art is matched first, so an icon with the same id as one of these files would get the
// fixed picture. As the ids are case labels, two art entries sharing an id would not compile.
Drawn Draw(u32 fileId) {
    switch (fileId) {
        case GM_CTL_SK_IMAGE_FRAMES_FILE: return {FrameCells(), FRAMES};
        case GM_CTL_SK_IMAGE_EMPTY_FILE: return {EmptyIcon(), ICON};
        case GM_CTL_SK_CAPTURE_TEXTURE: return {Capture(), CAPTURE};
        case GM_CTL_SK_ART_ADRENALINE.fileId: return {Animation(GM_CTL_SK_ART_ADRENALINE, true), GM_CTL_SK_ART_ADRENALINE.art};
        case GM_CTL_SK_ART_PENDING.fileId: return {Animation(GM_CTL_SK_ART_PENDING, false), GM_CTL_SK_ART_PENDING.art};
        case GM_CTL_SK_ART_KEYS.fileId: return {Keys(), GM_CTL_SK_ART_KEYS.art};
        case GM_CTL_SK_ART_MARKS.fileId: return {Marks(), GM_CTL_SK_ART_MARKS.art};
        case GM_CTL_SK_ART_EXTRA.fileId: return {Extra(), GM_CTL_SK_ART_EXTRA.art};
        // These two files share a painter: the highlight is white, thin and strong, the ready glow
        // golden, twice as deep and weaker.
        case GM_CTL_SK_ART_HIGHLIGHT.fileId: return {InnerGlow(64, 0xFFFFFFFF, 3, 0.9f), GM_CTL_SK_ART_HIGHLIGHT.art};
        case GM_CTL_SK_ART_READY.fileId: return {InnerGlow(64, 0xFFF4D070, 6, 0.7f), GM_CTL_SK_ART_READY.art};
        case GM_CTL_SK_ART_DROP_TARGET.fileId: return {DropTarget(), GM_CTL_SK_ART_DROP_TARGET.art};
        case GM_CTL_SK_ART_LINK_PROVIDED.fileId: return {Links(GM_CTL_SK_ART_LINK_PROVIDED, true), GM_CTL_SK_ART_LINK_PROVIDED.art};
        case GM_CTL_SK_ART_LINK_REQUIRED.fileId: return {Links(GM_CTL_SK_ART_LINK_REQUIRED, false), GM_CTL_SK_ART_LINK_REQUIRED.art};
        case GM_CTL_SK_ART_WEAPONS.fileId: return {Weapons(), GM_CTL_SK_ART_WEAPONS.art};
        case GM_CTL_SK_ART_FAILED.fileId: return {Failed(), GM_CTL_SK_ART_FAILED.art};
        case GM_CTL_SK_ART_WAITING.fileId: return {Waiting(), GM_CTL_SK_ART_WAITING.art};
        case GM_CTL_SK_ART_UNAVAILABLE.fileId: return {Unavailable(), GM_CTL_SK_ART_UNAVAILABLE.art};
        case GM_CTL_SK_ART_FIGURES.fileId: return {Figures(), GM_CTL_SK_ART_FIGURES.art};
        case GM_CTL_SK_ART_MENU_FACES.fileId: return {MenuFaces(), GM_CTL_SK_ART_MENU_FACES.art};
        case GM_CTL_SK_ART_MENU_ICONS.fileId: return {MenuIcons(), GM_CTL_SK_ART_MENU_ICONS.art};
        case GM_CTL_SK_ART_MENU_HIGHLIGHT.fileId: return {MenuHighlight(), GM_CTL_SK_ART_MENU_HIGHLIGHT.art};
        default: break;
    }
    const auto it = IconSkills().find(fileId);
    // An id that is neither fixed art nor an icon gives empty pixels, which is how callers can
    // tell.
    if (it == IconSkills().end())
        return {};
    // The lookup needs no null test, since IconSkills holds only numbers for which ConstSkillGet
    // returned a skill.
    return {Icon(*ConstSkillGet(it->second)), ICON};
}

// The files that CbSkillImageArtFiles writes and CbSkillImageArtFileIds reports. An id with a case
// in Draw but no entry here could still be drawn on request but would not be written.
constexpr u32 ART_FILES[] = {
    GM_CTL_SK_IMAGE_FRAMES_FILE,          GM_CTL_SK_IMAGE_EMPTY_FILE,         GM_CTL_SK_CAPTURE_TEXTURE,
    GM_CTL_SK_ART_ADRENALINE.fileId,      GM_CTL_SK_ART_PENDING.fileId,       GM_CTL_SK_ART_KEYS.fileId,
    GM_CTL_SK_ART_MARKS.fileId,           GM_CTL_SK_ART_EXTRA.fileId,         GM_CTL_SK_ART_HIGHLIGHT.fileId,
    GM_CTL_SK_ART_READY.fileId,           GM_CTL_SK_ART_DROP_TARGET.fileId,   GM_CTL_SK_ART_LINK_PROVIDED.fileId,
    GM_CTL_SK_ART_LINK_REQUIRED.fileId,   GM_CTL_SK_ART_WEAPONS.fileId,       GM_CTL_SK_ART_FAILED.fileId,
    GM_CTL_SK_ART_WAITING.fileId,         GM_CTL_SK_ART_UNAVAILABLE.fileId,   GM_CTL_SK_ART_FIGURES.fileId,
    GM_CTL_SK_ART_MENU_FACES.fileId,      GM_CTL_SK_ART_MENU_ICONS.fileId,    GM_CTL_SK_ART_MENU_HIGHLIGHT.fileId,
};

}  // namespace

// For an unknown id the pixels are empty and dims, if given, is still overwritten, so its earlier
// value does not survive.
std::vector<u32> CbSkillImageArtPixels(u32 fileId, Coord2u* dims) {
    Drawn d = Draw(fileId);
    if (dims)
        *dims = d.dims;
    return std::move(d.pixels);
}

// Covers the fixed art only. An icon's id would fall to the default here, although
// CbSkillIconFiles writes icons as DXT1.
u32 CbSkillImageArtFormat(u32 fileId) {
    switch (fileId) {
        case GM_CTL_SK_ART_PENDING.fileId:
        case GM_CTL_SK_ART_HIGHLIGHT.fileId:
        case GM_CTL_SK_ART_READY.fileId:
        case GM_CTL_SK_ART_MENU_HIGHLIGHT.fileId: return GR_FORMAT_DXTL;
        default: return GR_FORMAT_DXT5;
    }
}

std::vector<u32> CbSkillImageArtFileIds() {
    std::vector<u32> ids(std::begin(ART_FILES), std::end(ART_FILES));
    // ART_FILES is not arranged by id, so the copy is sorted to give callers ascending ids.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<u32> CbSkillIconFileIds() {
    std::vector<u32> ids;
    // The map iterates in key order, so these ids come out ascending and without duplicates, with
    // no sort needed.
    for (const auto& [file, skill] : IconSkills())
        ids.push_back(file);
    return ids;
}

std::map<u32, std::string> CbSkillImageArtFiles() {
    std::map<u32, std::string> files;
    for (u32 id : ART_FILES) {
        const Drawn d = Draw(id);
        // The format chosen here must be the one CbSkillImageArtFormat reports to others, so both
        // go through that function.
        files[id] = CbWriteTexturePixels(ATEX_MAGIC, CbSkillImageArtFormat(id), d.dims, d.pixels);
    }
    return files;
}

std::map<u32, std::string> CbSkillIconFiles() {
    std::map<u32, std::string> files;
    // Icon sets alpha to 255 on every texel, so DXT1, with no graded alpha, loses no transparency.
    // One icon is drawn per file, not per skill.
    for (const auto& [file, skill] : IconSkills())
        files[file] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT1, ICON, Icon(*ConstSkillGet(skill)));
    return files;
}
