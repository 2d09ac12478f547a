/*
 * Draws the start menu's pictures from geometric shapes and packs each one as a DXT5 ATEX file. A
 * picture is a canvas painted back to front, rim, then face, then mark, so the order of the fills
 * decides what stays visible. The table of art files supplies ids and sizes, while a switch picks
 * the drawing for an id; the two have to agree on both. An id outside the table gives an empty
 * result.
 */
#include "Tools/ContentBuilder/CbStartMenuArt.h"

#include <algorithm>
#include <cmath>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Game/GmStartMenu.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

// Opaque ARGB colours; a _LIT one replaces its base wherever bit 0 of the state is set.
constexpr u32 GOLD = 0xFFC8A048, GOLD_LIT = 0xFFF4D070, DARK = 0xFF2E2418, INK = 0xFFEEDCA8, INK_LIT = 0xFFFFF6D8;

// The emblem of icon n in a 24-unit cell at (0, 0).
Sdf Emblem(u32 n) {
    // A shape is a function of (x, y) that is negative inside, as the globe's lambda shows.
    // Emblems keep within about 3 to 20.5, so that the one-unit shift of a pressed cell still
    // leaves them on the badge's face, which ends at 21.5.
    switch (n) {
        case 0: return Join({Box(6, 12, 9, 18), Box(10.5f, 7, 13.5f, 18), Box(15, 9.5f, 18, 18)});  // attributes
        case 1: return Join({Circle(12, 14, 5.5f), Ring(12, 7.5f, 2.5f, 1)});                          // bag
        // The rear card is cut by a copy of the front one that is half a unit wider on the right,
        // which leaves a gap between the two.
        case 2: return Join({RoundBox(5, 11, 15, 18, 1.5f), RoundBox(9, 6, 19, 13, 1.5f)});            // chests
        case 3: return Join({RoundBox(5, 7, 13, 18, 1.5f),                                               // cards
                             Cut(RoundBox(11, 5, 19, 16, 1.5f), RoundBox(9.5f, 6, 13.5f, 19, 1.5f))});
        // Scaling x by 2.2 squeezes the circle into a meridian about 2.7 units to each side and 6
        // up and down.
        case 5: return Join({Box(7, 7, 17, 17), Circle(7, 12, 2.5f), Circle(17, 12, 2.5f)});           // scroll
        case 6: return Join({Ring(12, 12, 6, 1), Segment(6, 12, 18, 12, 0.8f),                          // globe
                             [](float x, float y) { return std::fabs(std::hypot((x - 12) * 2.2f, y - 12) - 6) - 1; }});
        case 7: return Both(Box(6, 5, 18, 19), Circle(12, 6, 13.5f));                                  // shield
        case 8: return Join({Circle(9, 9, 3), Circle(15.5f, 10, 2.7f), Both(Circle(9, 19, 6), Box(0, 0, 24, 19)),
                             Both(Circle(15.5f, 19, 5), Box(0, 0, 24, 19))});                          // friends
        case 9: return Join({Cut(Box(7, 5, 17, 19), Box(9, 7, 15, 19)), Circle(13.5f, 13, 1.2f)});    // door
        case 10: return Join({Both(Circle(12, 8, 5.5f), Box(0, 8, 24, 24)), Box(6.5f, 5, 17.5f, 8), Box(11, 12, 13, 16),
                              Box(8, 16, 16, 18.5f)});                                                 // trophy
        case 11: return Join({Ring(12, 12, 4, 1.6f), Segment(12, 5, 12, 19, 1.3f), Segment(5, 12, 19, 12, 1.3f),
                              Segment(7, 7, 17, 17, 1.3f), Segment(17, 7, 7, 17, 1.3f)});             // gear
        case 12: return Join({Box(5, 7, 9.5f, 18), Box(10, 6, 14, 17), Box(14.5f, 7, 19, 18)});        // map
        case 13: return Join({Circle(7, 10, 2.3f), Circle(12, 8.5f, 2.6f), Circle(17, 10, 2.3f),
                              Both(Circle(12, 20, 7.5f), Box(0, 0, 24, 18.5f))});                     // party
        // The observers' eye, and the eye struck through.
        case 14: return Join({Cut(Both(Circle(12, 18, 9), Circle(12, 6, 9)), Circle(12, 12, 3.2f)), Circle(12, 12, 1.8f)});
        case 15: return Join({Cut(Both(Circle(12, 18, 9), Circle(12, 6, 9)), Circle(12, 12, 3.2f)), Segment(6, 18, 18, 6, 1.2f)});
        // Cutting the ring's lower left quarter leaves the hook of a question mark.
        case 17: return Join({Cut(Ring(12, 9.5f, 3.5f, 1.3f), Box(6, 9.5f, 11.5f, 15)), Segment(12, 13, 12, 15, 1.3f),
                              Circle(12, 18, 1.4f)});                                                  // help
        // Icons 4 and 16 land here too and get a plus.
        default: return Join({Segment(12, 5, 12, 19, 1.2f), Segment(5, 12, 19, 12, 1.2f)});          // spare cells
    }
}

std::vector<u32> IconSheet() {
    Canvas c(256, 256);
    for (u32 cell = 0; cell < START_MENU_ICON_CELLS; ++cell) {
        // Four states follow each other per icon, bit 0 lit and bit 1 pressed. With ten columns of
        // 24 units, cell 27 is icon 6 in state 3, at column 7 of row 2, so its corner is (168,
        // 48).
        const u32 icon = cell / 4, state = cell % 4;
        const bool lit = state & 1, pressed = state & 2;
        const float ox = (float)(cell % START_MENU_ICON_SHEET_COLUMNS * START_MENU_ICON_SIDE);
        const float oy = (float)(cell / START_MENU_ICON_SHEET_COLUMNS * START_MENU_ICON_SIDE);
        const u32 x0 = (u32)ox, y0 = (u32)oy, x1 = x0 + START_MENU_ICON_SIDE, y1 = y0 + START_MENU_ICON_SIDE;
        const float shift = pressed ? 1 : 0;
        c.Fill(RoundBox(ox + 1, oy + 1, ox + 23, oy + 23, 4), lit ? GOLD_LIT : GOLD, x0, y0, x1, y1);
        c.Fill(RoundBox(ox + 2.5f, oy + 2.5f, ox + 21.5f, oy + 21.5f, 3), pressed ? 0xFF1E170F : lit ? 0xFF4A3A24 : DARK,
               x0, y0, x1, y1);
        // The emblem is drawn around its own origin, so it is moved to the cell; pressing pushes
        // it one unit right and down while the badge stays put.
        c.Fill(Moved(Emblem(icon), ox + shift, oy + shift), lit ? INK_LIT : INK, x0, y0, x1, y1);
    }
    return c.Pixels();
}

// The bar's faces: an orb at the left and a band that fades out toward the right end.
std::vector<u32> BarFaces() {
    Canvas c(128, 128);
    for (u32 face = 0; face < 4; ++face) {
        const bool lit = face & 1, pressed = face & 2;
        const float oy = (float)face * 32;
        const u32 y0 = face * 32, y1 = y0 + 32;
        // One fill has a single opacity, so the band is painted in columns four pixels wide, each
        // with its own: 1 up to x = 76, 0.55 at 96, 0 from 120.
        for (u32 x = 0; x < 128; x += 4) {
            // The band's tail fades over its last 40 units.
            const float fade = std::clamp((118.0f - (float)x) / 40.0f, 0.0f, 1.0f);
            c.Fill(RoundBox(6, oy + 6, 120, oy + 26, 9), lit ? GOLD_LIT : GOLD, x, y0, x + 4, y1, fade);
            c.Fill(RoundBox(7.5f, oy + 7.5f, 118.5f, oy + 24.5f, 7.5f), pressed ? 0xFF1A140C : lit ? 0xFF453621 : DARK, x, y0,
                   x + 4, y1, fade);
        }
        // Painted after the band and without the fade, so the orb covers the band's left end.
        c.Fill(Circle(16, oy + 16, 13), lit ? GOLD_LIT : GOLD, 0, y0, 128, y1);
        c.Fill(Circle(16, oy + 16, 11), pressed ? 0xFF6E2A14 : lit ? 0xFFC04A20 : 0xFF9A3A18, 0, y0, 128, y1);
        c.Fill(Circle(13, oy + 13 + (pressed ? 1 : 0), 4), 0x60FFFFFF, 0, y0, 128, y1);
    }
    return c.Pixels();
}

// The popup's panel: a dark, nearly opaque body with a gold rim and rounded corners over the
// top 47 rows; the rest of the bottom third is clear, so that the bar under the popup's wide
// edge shows through it.
std::vector<u32> PopupPanel() {
    Canvas c(64, 64);
    // The body is inset by 1.5 units on each side, and that margin is the visible rim.
    c.Fill(RoundBox(1, 1, 63, 47, 4), GOLD);
    c.Fill(RoundBox(2.5f, 2.5f, 61.5f, 45.5f, 3), 0xF0181410);
    return c.Pixels();
}

std::vector<u32> Cursor(bool drop) {
    Canvas c(32, 32);
    const Sdf arrow = [](float x, float y) {
        // The pointer: a wedge from the tip at (1, 1), cut square at the tail.
        const float along = (x + y) / std::sqrt(2.0f), across = std::fabs(x - y) / std::sqrt(2.0f);
        // Inside means both terms are negative: no further than 20 along the diagonal, and no
        // further from it than 0.42 of the way come, so the tail is 8.4 wide to either side.
        return std::max(across - along * 0.42f, along - 20);
    };
    if (drop) {
        c.Fill(Moved(arrow, 1, 1), 0xFF101010);
        // The same wedge 1.5 units further right and down leaves the dark one showing at the tip
        // and along both sides.
        c.Fill(Moved(arrow, 2.5f, 2.5f), 0xFFF0F0F0);
        const Sdf plus = Join({Box(20, 16, 24, 30), Box(15, 21, 29, 25)});
        // The plus overlaps the arrow's tail, so it comes last, over a dark copy one unit larger
        // all round.
        c.Fill(Join({Box(19, 15, 25, 31), Box(14, 20, 30, 26)}), 0xFF101010);
        c.Fill(plus, 0xFF60D060);
    } else {
        // A hand: the pointing finger from (7, 1) down to the palm.
        const Sdf hand = Join({RoundBox(5, 1, 10, 16, 2.5f), RoundBox(5, 11, 22, 26, 4), RoundBox(10, 9, 14, 16, 2),
                               RoundBox(14, 10, 18, 16, 2), RoundBox(18, 11, 22, 17, 2)});
        // Four copies, each one pixel off, make the outline. The fingers and palm are joined
        // first, so the line follows the whole silhouette and not each finger.
        c.Fill(Join({Moved(hand, -1, 0), Moved(hand, 1, 0), Moved(hand, 0, -1), Moved(hand, 0, 1)}), 0xFF101010);
        c.Fill(hand, 0xFFF6EEDC);
    }
    return c.Pixels();
}

// Points into the table itself, so the caller owns nothing; null when the id is not listed.
const GmStartMenuArtFile* FileOf(u32 fileId) {
    for (const GmStartMenuArtFile& f : START_MENU_ART_FILES)
        if (f.fileId == fileId)
            return &f;
    return nullptr;
}

}  // namespace

std::vector<u32> CbStartMenuArtPixels(u32 fileId) {
    // Each file in the table needs a case here, and its canvas must have the width and height the
    // table gives.
    switch (fileId) {
        case START_MENU_ART_BAR: return BarFaces();
        case START_MENU_ART_POPUP: return PopupPanel();
        case START_MENU_ART_ICONS: return IconSheet();
        case START_MENU_ART_CURSOR_HOVER: return Cursor(false);
        case START_MENU_ART_CURSOR_DROP: return Cursor(true);
        default: return {};
    }
}

std::string CbStartMenuArt(u32 fileId) {
    const GmStartMenuArtFile* f = FileOf(fileId);
    if (!f)
        return {};
    // The size comes from the table, not from the canvas.
    return CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {f->width, f->height}, CbStartMenuArtPixels(fileId));
}

std::map<u32, std::string> CbStartMenuArtFiles() {
    std::map<u32, std::string> files;
    for (const GmStartMenuArtFile& f : START_MENU_ART_FILES)
        files[f.fileId] = CbStartMenuArt(f.fileId);
    return files;
}
