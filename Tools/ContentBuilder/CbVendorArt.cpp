/*
 * Paints the vendor window's button sheets from geometric shapes and writes them as single-level
 * DXT5 ATEX files. Each painter fills a Canvas cell by cell, back to front, and returns its
 * pixels; CbVendorArtPixels picks the painter by file id, and CbVendorArtFiles compresses the
 * result. Cell numbers run left to right, then down, and encode both the picture and the button's
 * state, so the layout here has to match the cells the buttons ask for. Canvas sizes must also
 * match the dims listed in VN_ART_FILES.
 */
#include "Tools/ContentBuilder/CbVendorArt.h"

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Items/Vendor/VnArt.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

// The width of a sheet of these cells is SIDE x COLUMNS = 256 pixels.
constexpr u32 SIDE = 32, COLUMNS = 8;
constexpr u32 GOLD = 0xFFC8A048, GOLD_LIT = 0xFFF4D070, DARK = 0xFF2A2118, PUSHED = 0xFF17120C;

// The emblem of badge k (0..10) in a 32-unit cell at (0, 0), and its colour.
Sdf Emblem(u32 k) {
    // Coordinates are in cell units with y growing downward; Badge moves the shape to its place.
    // Any k from 10 up gets the last emblem.
    switch (k) {
        case 0: return Join({Segment(9, 23, 23, 9, 1.6f), Segment(11, 17, 15, 21, 1.4f)});                  // sword
        case 1: return Join({Ring(16, 16, 7, 1.3f), Segment(8, 24, 24, 8, 1.1f)});                          // bow
        case 2: return Join({Circle(16, 13, 4), Segment(16, 17, 16, 25, 1.5f), Segment(11, 21, 21, 21, 1.3f)});  // ankh
        case 3: return Join({Both(Circle(16, 17, 8), Box(0, 10, 32, 32)), Triangle(16, 5, 11, 13, 21, 13)});   // flask
        case 4: return Join({Triangle(16, 6, 9, 24, 23, 24), Circle(16, 19, 2)});                              // flame
        case 5: return Join({Circle(12, 13, 4), Circle(20, 13, 4), Triangle(8, 15, 24, 15, 16, 25)});           // heart
        case 6: return Join({Box(10, 8, 22, 24), Box(8, 12, 24, 15)});                                          // tome
        case 7: return Join({Segment(16, 6, 16, 26, 1.4f), Segment(10, 10, 22, 10, 1.4f), Circle(16, 6, 2)});   // spear
        case 8: return Join({Ring(16, 16, 8, 1.5f), Circle(16, 16, 3)});                                        // eye of the spirit
        case 9: return Join({Triangle(8, 24, 16, 6, 24, 24), Cut(Circle(16, 19, 4), Circle(16, 19, 2))});       // mountain
        default: return Join({Ring(16, 16, 7, 1.2f), Segment(11, 21, 21, 11, 1.2f)});                           // none
    }
}

// In the order of Emblem's cases; Badge indexes both with the same number, so a new emblem needs
// an entry in each.
constexpr u32 EMBLEM_COLOURS[11] = {0xFFE8E0C8, 0xFF9FD36A, 0xFF8EC8F0, 0xFFB08CE0, 0xFFF07840, 0xFFF0C8A0,
                                    0xFF70D0C0, 0xFFF0E060, 0xFFD070A0, 0xFFC8A070, 0xFF909090};

void Badge(Canvas& c, u32 cell, u32 emblem, bool pushed) {
    // Cell 11 lies in column 3 of row 1, so its corner is (96, 32).
    const u32 x0 = cell % COLUMNS * SIDE, y0 = cell / COLUMNS * SIDE, x1 = x0 + SIDE, y1 = y0 + SIDE;
    const float ox = (float)x0, oy = (float)y0, shift = pushed ? 1 : 0;
    // The fills must stay in this order: the rim covers nearly the whole cell, the face inset by
    // 1.5 pixels leaves a thin edge of it, and the emblem goes on top.
    c.Fill(RoundBox(ox + 1, oy + 1, ox + 31, oy + 31, 5), pushed ? GOLD : GOLD_LIT, x0, y0, x1, y1);
    c.Fill(RoundBox(ox + 2.5f, oy + 2.5f, ox + 29.5f, oy + 29.5f, 4), pushed ? PUSHED : DARK, x0, y0, x1, y1);
    // A held badge has its emblem one pixel down and right and painted more weakly, so that it
    // looks pressed in.
    c.Fill(Moved(Emblem(emblem), ox + shift, oy + shift), EMBLEM_COLOURS[emblem], x0, y0, x1, y1, pushed ? 0.8f : 1);
}

// Two cells per badge, as the buttons pick them: badge k at cells 2k (normal) and 2k + 1 (held).
std::vector<u32> Professions() {
    // Room for 8 x 4 = 32 cells, of which the eleven badges use the first 22.
    Canvas c(256, 128);
    for (u32 k = 0; k < 11; ++k)
        for (bool pushed : {false, true})
            Badge(c, 2 * k + (pushed ? 1 : 0), k, pushed);
    return c.Pixels();
}

std::vector<u32> Check() {
    Canvas c(SIDE, SIDE);
    const Sdf tick = Join({Segment(18, 24, 22, 28, 1.8f), Segment(22, 28, 29, 18, 1.8f)});
    // The dark stroke goes first and is wider, 3 against 1.8, so that it outlines the green tick.
    // The mark keeps to the lower right, which leaves the middle of a badge beneath it visible.
    c.Fill(Join({Segment(18, 24, 22, 28, 3), Segment(22, 28, 29, 18, 3)}), 0xFF101010);
    c.Fill(tick, 0xFF60E060);
    return c.Pixels();
}

std::vector<u32> Highlight() {
    Canvas c(SIDE, SIDE);
    // A strong frame, then a faint wash inside it. Both use the same inner box from 3 to 29, so
    // they meet without overlapping.
    c.Fill(Cut(RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 5), RoundBox(3, 3, 29, 29, 3.5f)), 0xFFFFF0B0, 0, 0, ~0u, ~0u, 0.8f);
    c.Fill(RoundBox(3, 3, 29, 29, 3.5f), 0xFFFFF0B0, 0, 0, ~0u, ~0u, 0.15f);
    return c.Pixels();
}

// The bag kinds' pictures: a pack (bags 0 and 4), a pouch, a sack, a satchel, a breastplate.
Sdf BagPicture(u32 kind) {
    // The shapes fill much the same 32-unit cell as the emblems; a kind of 4 or more gets the last
    // picture.
    switch (kind) {
        case 0: return Join({RoundBox(9, 10, 23, 26, 3), Ring(16, 9, 4, 1.2f), Box(9, 15, 23, 17)});
        case 1: return Join({Circle(16, 19, 7), Triangle(11, 12, 21, 12, 16, 16), Box(13, 8, 19, 12)});
        case 2: return Join({RoundBox(7, 14, 25, 26, 5), Triangle(10, 7, 22, 7, 16, 15), Box(12, 12, 20, 14)});
        case 3: return Join({RoundBox(7, 13, 25, 25, 2), Box(7, 13, 25, 18), Segment(10, 13, 22, 6, 1.1f)});
        default: return Join({RoundBox(9, 7, 23, 25, 4), Segment(16, 9, 16, 23, 0.8f), Circle(9, 9, 3), Circle(23, 9, 3)});
    }
}

// Cell 4 x kind + state: 0 unchecked, 1 unchecked held down (also disabled), 2 checked, 3
// checked held down.
std::vector<u32> BagButtons() {
    Canvas c(256, 128);
    for (u32 kind = 0; kind < 5; ++kind)
        for (u32 state = 0; state < 4; ++state) {
            // Kind 2 in state 3 is cell 11, at (96, 32). The five kinds fill 20 cells, two and a
            // half rows.
            const u32 cell = 4 * kind + state;
            const u32 x0 = cell % COLUMNS * SIDE, y0 = cell / COLUMNS * SIDE, x1 = x0 + SIDE, y1 = y0 + SIDE;
            const float ox = (float)x0, oy = (float)y0;
            // The state is two bits: the low one means held down, the high one checked.
            const bool checked = state >= 2, pushed = state & 1;
            const float shift = pushed ? 1 : 0;
            c.Fill(RoundBox(ox + 1, oy + 1, ox + 31, oy + 31, 4), checked ? GOLD_LIT : 0xFF6A5A40, x0, y0, x1, y1);
            c.Fill(RoundBox(ox + 2.5f, oy + 2.5f, ox + 29.5f, oy + 29.5f, 3), pushed ? PUSHED : DARK, x0, y0, x1, y1);
            // Grey ink is for state 1 alone, which also serves as the disabled look; a checked
            // button keeps its bright ink while held.
            const u32 ink = checked ? 0xFFEEDCA8 : state == 1 ? 0xFF6C6C6C : 0xFF9A8C70;
            c.Fill(Moved(BagPicture(kind), ox + shift, oy + shift), ink, x0, y0, x1, y1);
        }
    return c.Pixels();
}

// The small buttons' arrows in a 21-unit cell at (0, 0): a plain face (kind 0), one arrow left or
// right, or two for a large step.
Sdf SmallArrows(u32 kind) {
    // x is the arrow's left edge, its width 5, and 10.5 the middle of the 21-unit cell. Single and
    // double arrows sit half a unit off centre toward their points: left(7.5) spans 7.5 to 12.5.
    const auto left = [](float x) { return Triangle(x, 10.5f, x + 5, 6, x + 5, 15); };
    const auto right = [](float x) { return Triangle(x + 5, 10.5f, x, 6, x, 15); };
    switch (kind) {
        case 1: return Join({left(5), left(10)});
        case 2: return Join({right(6), right(11)});
        case 3: return left(7.5f);
        case 4: return right(8.5f);
        default: return Box(7, 9.5f, 14, 11.5f);
    }
}

// Cells 0 and 1 the double left arrow, 2 and 3 the plain face, 4 and 5 the double right arrow, 6
// and 7 the left, 8 and 9 the right arrow, each normal, then held down; six cells a row.
std::vector<u32> SmallButtons() {
    // 128 / 21 rounds down to 6 columns, which leaves two pixels unused at the right edge.
    constexpr u32 SMALL = 21, SMALL_COLUMNS = 128 / SMALL, INK = 0xFFEEDCA8;
    // Turns the sheet's order of pairs into SmallArrows' kinds. Cell 7 is pair 3, kind 3, held
    // down: the pressed left arrow, at (21, 21).
    constexpr u32 KIND_OF_PAIR[5] = {1, 0, 2, 3, 4};
    Canvas c(128, 64);
    for (u32 cell = 0; cell < 10; ++cell) {
        const u32 x0 = cell % SMALL_COLUMNS * SMALL, y0 = cell / SMALL_COLUMNS * SMALL;
        const u32 x1 = x0 + SMALL, y1 = y0 + SMALL;
        const float ox = (float)x0, oy = (float)y0;
        const bool pushed = cell & 1;
        const float shift = pushed ? 1 : 0;
        const u32 rim = pushed ? GOLD : GOLD_LIT;
        c.Fill(RoundBox(ox + 0.5f, oy + 0.5f, ox + 20.5f, oy + 20.5f, 3), rim, x0, y0, x1, y1);
        c.Fill(RoundBox(ox + 2, oy + 2, ox + 19, oy + 19, 2), pushed ? PUSHED : DARK, x0, y0, x1, y1);
        c.Fill(Moved(SmallArrows(KIND_OF_PAIR[cell / 2]), ox + shift, oy + shift), INK, x0, y0, x1, y1);
    }
    return c.Pixels();
}

}  // namespace

// An unknown id gives an empty vector.
std::vector<u32> CbVendorArtPixels(u32 fileId) {
    switch (fileId) {
        case VN_ART_PROFESSIONS: return Professions();
        case VN_ART_PROFESSION_CHECK: return Check();
        case VN_ART_HIGHLIGHT: return Highlight();
        case VN_ART_BAG_BUTTONS: return BagButtons();
        case VN_ART_SMALL_BUTTONS: return SmallButtons();
        default: return {};
    }
}

std::map<u32, std::string> CbVendorArtFiles() {
    std::map<u32, std::string> files;
    // If a listed size differs from the painter's canvas, or the id has no painter,
    // CbWriteTexturePixels returns an empty string and the map still gets an entry for that id.
    // DXT5 is used because it keeps graded alpha, which the soft edges and the faint highlight
    // need.
    for (const VnArtFile& f : VN_ART_FILES)
        files[f.fileId] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {f.width, f.height}, CbVendorArtPixels(f.fileId));
    return files;
}
