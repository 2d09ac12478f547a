#include "Tools/ContentBuilder/CbItemArt.h"

#include <bit>
#include <iterator>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Game/Controls/GmCtlItemImageArt.h"
#include "Kx/Ui/Items/ItemUiArt.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 RIM = 0xFF7A6440, RIM_LIT = 0xFFF4D070, WELL = 0xFF1C1712, WELL_EDGE = 0xFF2E261C;
constexpr u32 OUTLINE = 0xFF5E5444, BLACK = 0xFF101010, WHITE = 0xFFFFFFFF;

// The outline of what goes in a slot, in a 52 x 64 cell at (0, 0); none for the plain cells.
Sdf Outline(u32 cell) {
    switch (cell) {
        case ITEM_SLOT_CELL_HEAD: return Join({Cut(Circle(26, 32, 12), Box(0, 34, 52, 64)), Box(14, 32, 38, 36), Box(24, 34, 28, 42)});
        case ITEM_SLOT_CELL_CHEST: return Join({Box(18, 20, 34, 46), Triangle(18, 20, 10, 28, 18, 32), Triangle(34, 20, 42, 28, 34, 32)});
        case ITEM_SLOT_CELL_HANDS: return Join({RoundBox(17, 26, 33, 44, 4), Box(17, 18, 20, 30), Box(22, 16, 25, 28), Box(27, 17, 30, 28), Segment(34, 34, 39, 28, 1.8f)});
        case ITEM_SLOT_CELL_LEGS: return Join({Box(17, 18, 35, 24), Box(17, 24, 24, 48), Box(28, 24, 35, 48)});
        case ITEM_SLOT_CELL_FEET: return Join({Box(16, 20, 24, 40), RoundBox(14, 38, 34, 46, 3), Box(29, 22, 37, 36), RoundBox(27, 34, 42, 42, 3)});
        case ITEM_SLOT_CELL_WEAPON: return Join({Segment(16, 46, 36, 18, 2), Segment(13, 37, 24, 45, 1.6f), Segment(12, 48, 16, 44, 2)});
        case ITEM_SLOT_CELL_OFFHAND: return Cut(Join({Box(15, 18, 37, 32), Triangle(15, 31, 37, 31, 26, 48)}), Box(24, 22, 28, 40));
        case ITEM_SLOT_CELL_COSTUME_HEAD: return Join({Triangle(26, 16, 14, 40, 38, 40), Cut(Circle(26, 36, 9), Circle(26, 38, 6))});
        case ITEM_SLOT_CELL_COSTUME_BODY: return Join({Triangle(26, 16, 12, 48, 40, 48), Box(20, 16, 32, 22)});
        case ITEM_SLOT_CELL_PACK: return Join({RoundBox(16, 22, 36, 46, 4), Ring(26, 21, 5, 1.5f), Box(16, 30, 36, 33)});
        case ITEM_SLOT_CELL_BAG: return Join({RoundBox(14, 28, 38, 46, 6), Triangle(18, 18, 34, 18, 26, 29), Box(21, 25, 31, 28)});
        case ITEM_SLOT_CELL_POUCH: return Join({Circle(26, 37, 9), Triangle(20, 26, 32, 26, 26, 31), Box(22, 22, 30, 26)});
        case ITEM_SLOT_CELL_CAPE: return Join({Triangle(18, 18, 34, 18, 40, 48), Triangle(18, 18, 12, 48, 40, 48)});
        case ITEM_SLOT_CELL_CAPE_GUILD:
            return Join({Cut(Join({Triangle(18, 18, 34, 18, 40, 48), Triangle(18, 18, 12, 48, 40, 48)}), Circle(26, 34, 6)),
                         Circle(26, 34, 3)});
        default: return nullptr;
    }
}

std::vector<u32> Slots() {
    const ItemUiArtFile& f = ITEM_UI_ART_FILES[0];
    Canvas c(f.width, f.height);
    for (u32 cell = 0; cell < ITEM_SLOT_CELLS; ++cell) {
        const u32 x0 = cell % ITEM_SLOT_COLUMNS * ITEM_SLOT_CELL_W, y0 = cell / ITEM_SLOT_COLUMNS * ITEM_SLOT_CELL_H;
        const u32 x1 = x0 + ITEM_SLOT_CELL_W, y1 = y0 + ITEM_SLOT_CELL_H;
        const float ox = (float)x0, oy = (float)y0;
        const bool open = cell == ITEM_SLOT_CELL_OPEN_BAG;
        c.Fill(RoundBox(ox + 1, oy + 7, ox + 51, oy + 57, 4), open ? RIM_LIT : RIM, x0, y0, x1, y1);
        c.Fill(RoundBox(ox + 3.5f, oy + 9.5f, ox + 48.5f, oy + 54.5f, 3), WELL_EDGE, x0, y0, x1, y1);
        c.Fill(RoundBox(ox + 5, oy + 11, ox + 47, oy + 53, 2.5f), WELL, x0, y0, x1, y1);
        if (const Sdf outline = Outline(cell))
            c.Fill(Moved(outline, ox, oy), OUTLINE, x0, y0, x1, y1, 0.9f);
    }
    return c.Pixels();
}

// A coin at (x, 0) of a 32 x 32 cell: rim, face and a mark struck in it.
void Coin(Canvas& c, u32 x, u32 rim, u32 face, u32 mark) {
    const float ox = (float)x;
    c.Fill(Circle(ox + 16, 16, 14), rim, x, 0, x + 32, 32);
    c.Fill(Circle(ox + 16, 16, 11.5f), face, x, 0, x + 32, 32);
    c.Fill(Join({Ring(ox + 16, 16, 7, 1), Segment(ox + 16, 11, ox + 16, 21, 1.2f)}), mark, x, 0, x + 32, 32);
}

std::vector<u32> Coins() {
    Canvas c(64, 32);
    Coin(c, 32 * ITEM_COIN_PLATINUM, 0xFF9098A8, 0xFFE4EAF4, 0xFF8088A0);
    Coin(c, 32 * ITEM_COIN_GOLD, 0xFFA07828, 0xFFF0C850, 0xFFA07828);
    return c.Pixels();
}

// The arrow whose tip is the hot spot (7, 14), dark-rimmed so that it reads on any ground.
void Arrow(Canvas& c) {
    const Sdf arrow = Triangle(7, 14, 7, 30, 18, 24);
    c.Fill(Join({Moved(arrow, 1, 0), Moved(arrow, 0, 1), Moved(arrow, -0.5f, 0)}), BLACK);
    c.Fill(arrow, WHITE);
}

std::vector<u32> Accept() {
    Canvas c(32, 32);
    Arrow(c);
    c.Fill(Join({Segment(17, 8, 21, 13, 3), Segment(21, 13, 29, 2, 3)}), BLACK);
    c.Fill(Join({Segment(17, 8, 21, 13, 1.8f), Segment(21, 13, 29, 2, 1.8f)}), 0xFF60E060);
    return c.Pixels();
}

// A crosshair round the hot spot (7, 14).
std::vector<u32> Target() {
    Canvas c(32, 32);
    const Sdf cross = Join({Ring(7, 14, 5, 1), Segment(7, 6, 7, 10, 1), Segment(7, 18, 7, 22, 1), Segment(0, 14, 3, 14, 1),
                            Segment(11, 14, 14, 14, 1)});
    c.Fill(Join({Ring(7, 14, 5, 2), Segment(7, 6, 7, 10, 2), Segment(7, 18, 7, 22, 2), Segment(0, 14, 3, 14, 2),
                 Segment(11, 14, 14, 14, 2)}),
           BLACK);
    c.Fill(cross, 0xFFF0E8C0);
    return c.Pixels();
}

// A kit's hammer, its head at the hot spot; sparks for the kit that takes only some items.
std::vector<u32> Hammer(bool sparks) {
    Canvas c(32, 32);
    const Sdf hammer = Join({Segment(10, 17, 26, 30, 1.6f), RoundBox(2, 9, 16, 17, 1.5f)});
    c.Fill(Join({Segment(10, 17, 26, 30, 2.6f), RoundBox(1, 8, 17, 18, 2)}), BLACK);
    c.Fill(hammer, 0xFFB0B4BC);
    if (sparks)
        c.Fill(Join({Circle(20, 6, 1.6f), Circle(25, 11, 1.3f), Circle(27, 4, 1.1f)}), 0xFFFFD040);
    return c.Pixels();
}

// A pale drop, its tip at the hot spot: the windows tint it with the dye's colour.
std::vector<u32> Drop() {
    Canvas c(32, 32);
    const Sdf drop = Join({Triangle(7, 8, 1, 20, 13, 20), Circle(7, 21, 6)});
    c.Fill(Join({Triangle(7, 6, 0, 20, 14, 20), Circle(7, 21, 7)}), 0xFF303030);
    c.Fill(drop, 0xFFF0F0F0);
    return c.Pixels();
}

// A hand tool (a wrench), its jaw at the hot spot.
std::vector<u32> Tool() {
    Canvas c(32, 32);
    const Sdf wrench = Join({Segment(10, 18, 26, 30, 1.8f), Cut(Circle(7, 14, 6), Box(4, 6, 10, 14))});
    c.Fill(Join({Segment(10, 18, 26, 30, 2.8f), Cut(Circle(7, 14, 7), Box(5, 5, 9, 13))}), BLACK);
    c.Fill(wrench, 0xFFC8C0A8);
    return c.Pixels();
}

// The item image's sheets: a cell's place in its sheet, row by row from the top.
struct SheetCell {
    u32 x0, y0, x1, y1;
};
SheetCell CellOf(const GmItemImageSheet& sheet, u32 cell) {
    const u32 columns = sheet.dims.x / sheet.cell.x;
    const u32 x0 = cell % columns * sheet.cell.x, y0 = cell / columns * sheet.cell.y;
    return {x0, y0, x0 + sheet.cell.x, y0 + sheet.cell.y};
}

// The backgrounds: a well in a rim over the part of the cell the image shows, the second and
// third looks in a cooler and a warmer rim.
std::vector<u32> ImageBackgrounds() {
    const GmItemImageSheet& sheet = GM_ITEM_IMAGE_SHEETS[0];
    Canvas c(sheet.dims.x, sheet.dims.y);
    const struct {
        u32 cell, rim;
    } looks[] = {{GM_ITEM_IMAGE_BACKGROUND_PLAIN, RIM},
                 {GM_ITEM_IMAGE_BACKGROUND_2, 0xFF4E6A80},
                 {GM_ITEM_IMAGE_BACKGROUND_3, 0xFF9A5A30}};
    for (const auto& look : looks) {
        const SheetCell r = CellOf(sheet, look.cell);
        const float ox = (float)r.x0, oy = (float)r.y0, w = (float)GM_ITEM_IMAGE_CELL_SHOWN_W;
        c.Fill(RoundBox(ox + 1, oy + 1, ox + w - 1, oy + 63, 4), look.rim, r.x0, r.y0, r.x1, r.y1);
        c.Fill(RoundBox(ox + 3.5f, oy + 3.5f, ox + w - 3.5f, oy + 60.5f, 3), WELL_EDGE, r.x0, r.y0, r.x1, r.y1);
        c.Fill(RoundBox(ox + 5, oy + 5, ox + w - 5, oy + 59, 2.5f), WELL, r.x0, r.y0, r.x1, r.y1);
    }
    return c.Pixels();
}

// The overlays, drawn over the icon: none, a lit rim, a dimming veil and a rim of the third look;
// each leaves the icon to be seen.
std::vector<u32> ImageOverlays() {
    const GmItemImageSheet& sheet = GM_ITEM_IMAGE_SHEETS[1];
    Canvas c(sheet.dims.x, sheet.dims.y);
    const float w = (float)GM_ITEM_IMAGE_CELL_SHOWN_W;
    auto rim = [&](u32 cell, u32 argb) {
        const SheetCell r = CellOf(sheet, cell);
        const float ox = (float)r.x0, oy = (float)r.y0;
        c.Fill(Cut(RoundBox(ox + 1, oy + 1, ox + w - 1, oy + 63, 4), RoundBox(ox + 3.5f, oy + 3.5f, ox + w - 3.5f, oy + 60.5f, 3)),
               argb, r.x0, r.y0, r.x1, r.y1);
    };
    rim(GM_ITEM_IMAGE_OVERLAY_LIT, RIM_LIT);
    const SheetCell dim = CellOf(sheet, GM_ITEM_IMAGE_OVERLAY_DIMMED);
    c.Fill(Box((float)dim.x0, (float)dim.y0, (float)dim.x0 + w, (float)dim.y1), BLACK, dim.x0, dim.y0, dim.x1, dim.y1,
           0.55f);
    rim(GM_ITEM_IMAGE_OVERLAY_3, 0xFFE07040);
    return c.Pixels();
}

// The digits of a stack's count, white on a dark edge so that they read over any icon, in seven
// segments; the marker a gold diamond.
std::vector<u32> ImageDigits() {
    const GmItemImageSheet& sheet = GM_ITEM_IMAGE_SHEETS[2];
    Canvas c(sheet.dims.x, sheet.dims.y);
    // Segments a (top) to g (middle) of each digit.
    constexpr u8 SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    for (u32 d = 0; d < 10; ++d) {
        const SheetCell r = CellOf(sheet, d);
        const float l = (float)r.x0 + 5, rt = (float)r.x0 + 14, t = (float)r.y0 + 2.5f, m = (float)r.y0 + 10,
                    b = (float)r.y0 + 17.5f;
        const float ends[7][4] = {{l, t, rt, t}, {rt, t, rt, m}, {rt, m, rt, b}, {l, b, rt, b},
                                  {l, m, l, b},  {l, t, l, m},   {l, m, rt, m}};
        std::vector<Sdf> edge, face;
        for (u32 s = 0; s < 7; ++s) {
            if (!(SEGMENTS[d] & (1u << s)))
                continue;
            edge.push_back(Segment(ends[s][0], ends[s][1], ends[s][2], ends[s][3], 2.4f));
            face.push_back(Segment(ends[s][0], ends[s][1], ends[s][2], ends[s][3], 1.3f));
        }
        c.Fill(Join(edge), BLACK, r.x0, r.y0, r.x1, r.y1);
        c.Fill(Join(face), WHITE, r.x0, r.y0, r.x1, r.y1);
    }
    const SheetCell k = CellOf(sheet, GM_ITEM_IMAGE_DIGIT_MARKER);
    const float cx = (float)k.x0 + 10, cy = (float)k.y0 + 10;
    c.Fill(Join({Triangle(cx, cy - 8, cx - 6, cy, cx + 6, cy), Triangle(cx, cy + 8, cx - 6, cy, cx + 6, cy)}), BLACK,
           k.x0, k.y0, k.x1, k.y1);
    c.Fill(Join({Triangle(cx, cy - 6, cx - 4.5f, cy, cx + 4.5f, cy), Triangle(cx, cy + 6, cx - 4.5f, cy, cx + 4.5f, cy)}),
           0xFFF0C850, k.x0, k.y0, k.x1, k.y1);
    return c.Pixels();
}

}  // namespace

std::vector<u32> CbItemArtPixels(u32 fileId) {
    switch (fileId) {
        case GM_ITEM_IMAGE_ART_BACKGROUND: return ImageBackgrounds();
        case GM_ITEM_IMAGE_ART_OVERLAY: return ImageOverlays();
        case GM_ITEM_IMAGE_ART_DIGITS: return ImageDigits();
        case ITEM_ART_SLOTS: return Slots();
        case ITEM_ART_COINS: return Coins();
        case ITEM_CURSOR_ACCEPT: return Accept();
        case ITEM_CURSOR_TARGET: return Target();
        case ITEM_CURSOR_SALVAGE_PLAIN: return Hammer(false);
        case ITEM_CURSOR_SALVAGE: return Hammer(true);
        case ITEM_CURSOR_DYE: return Drop();
        case ITEM_CURSOR_APPLY: return Tool();
        default: return {};
    }
}

namespace {

// Every file drawn here with the size of its art.
std::vector<ItemUiArtFile> AllFiles() {
    std::vector<ItemUiArtFile> all(std::begin(ITEM_UI_ART_FILES), std::end(ITEM_UI_ART_FILES));
    for (const GmItemImageSheet& s : GM_ITEM_IMAGE_SHEETS)
        all.push_back({s.fileId, s.dims.x, s.dims.y});
    return all;
}

}  // namespace

Coord2u CbItemArtFileDims(u32 fileId) {
    for (const ItemUiArtFile& f : AllFiles())
        if (f.fileId == fileId)
            return {std::bit_ceil(f.width), std::bit_ceil(f.height)};
    return {0, 0};
}

std::map<u32, std::string> CbItemArtFiles() {
    std::map<u32, std::string> files;
    for (const ItemUiArtFile& f : AllFiles()) {
        // Textures load only at powers of two: art of another size is stretched to the next,
        // which keeps every cell where the image lists' coordinates (fractions of the art's
        // size) find it.
        const Coord2u dims = CbItemArtFileDims(f.fileId);
        const std::vector<u32> art = CbItemArtPixels(f.fileId);
        std::vector<u32> pixels(dims.x * dims.y);
        for (u32 y = 0; y < dims.y; ++y)
            for (u32 x = 0; x < dims.x; ++x)
                pixels[y * dims.x + x] = art[(y * f.height / dims.y) * f.width + x * f.width / dims.x];
        files[f.fileId] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, dims, pixels);
    }
    return files;
}
