#include "Tools/ContentBuilder/CbPartyArt.h"

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Party/Pt.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 GOLD = 0xFFC8A048, DARK = 0xFF2E2418, CHECKED = 0xFF7A5A1E, LIGHT = 0xFFFFF0B0;

// The faces: a gold-rimmed square, dark when unchecked, warm when checked (its commander open).
std::vector<u32> Faces() {
    Canvas c(64, 32);
    for (u32 face = 0; face < 2; ++face) {
        const float x = (float)face * 20;
        c.Fill(RoundBox(x + 0.5f, 0.5f, x + 19.5f, 19.5f, 3), GOLD);
        c.Fill(RoundBox(x + 2, 2, x + 18, 18, 2), face ? CHECKED : DARK);
    }
    return c.Pixels();
}

// The highlight: a soft light over the face's square, brighter at its rim.
std::vector<u32> Highlight() {
    Canvas c(32, 32);
    c.Fill(RoundBox(1, 1, 31, 31, 4), LIGHT, 0, 0, ~0u, ~0u, 0.35f);
    c.Fill(Cut(RoundBox(1, 1, 31, 31, 4), RoundBox(3, 3, 29, 29, 3)), LIGHT, 0, 0, ~0u, ~0u, 0.5f);
    return c.Pixels();
}

constexpr u32 FREE = 0xFF3A3024, SET = 0xFFE0B040, UNAVAILABLE = 0xFF606060, ICON = 0xFFF0E8D0;
constexpr u32 CALLER = 0xFFE05030;

// The 22 x 22 cell n of a sheet w wide, row by row from the top left.
void CellOrigin(u32 n, u32 w, float* x, float* y) {
    const u32 columns = w / 22;
    *x = (float)(n % columns * 22);
    *y = (float)(n / columns * 22);
}

// The mode buttons: three faces of each mode (free, set, unavailable), a single figure for mode
// 0 and a group of three for mode 1.
std::vector<u32> ModeFaces() {
    Canvas c(128, 64);
    const u32 grounds[3] = {FREE, SET, UNAVAILABLE};
    for (u32 n = 0; n < 6; ++n) {
        float x, y;
        CellOrigin(n, 128, &x, &y);
        c.Fill(RoundBox(x + 0.5f, y + 0.5f, x + 21.5f, y + 21.5f, 3), GOLD);
        c.Fill(RoundBox(x + 2, y + 2, x + 20, y + 20, 2), grounds[n % 3]);
        if (n < 3) {
            c.Fill(Circle(x + 11, y + 8, 3), ICON);
            c.Fill(RoundBox(x + 7, y + 12, x + 15, y + 18, 2), ICON);
        } else {
            for (float dx : {-5.0f, 0.0f, 5.0f}) {
                c.Fill(Circle(x + 11 + dx, y + 8, 2), ICON);
                c.Fill(RoundBox(x + 9 + dx, y + 11, x + 13 + dx, y + 17, 1), ICON);
            }
        }
    }
    return c.Pixels();
}

// The invite button's faces in the shared 21-cell sheet: normal (6), pressed (7) and disabled
// (8), a plus over a figure; the other cells stay clear.
std::vector<u32> InviteFaces() {
    Canvas c(256, 64);
    const u32 grounds[3] = {FREE, SET, UNAVAILABLE};
    for (u32 n = 6; n <= 8; ++n) {
        float x, y;
        CellOrigin(n, 256, &x, &y);
        c.Fill(RoundBox(x + 0.5f, y + 0.5f, x + 21.5f, y + 21.5f, 3), GOLD);
        c.Fill(RoundBox(x + 2, y + 2, x + 20, y + 20, 2), grounds[n - 6]);
        c.Fill(Circle(x + 9, y + 8, 3), ICON);
        c.Fill(RoundBox(x + 5, y + 12, x + 13, y + 18, 2), ICON);
        c.Fill(Join({Box(x + 15, y + 5, x + 17, y + 13), Box(x + 12, y + 8, x + 20, y + 10)}), ICON);
    }
    return c.Pixels();
}

// The assist button's icons, 32 x 16 each: an arrow pointing at the row from the left (0, 2) or
// the right (1, 3), plain or in the caller's colour (2, 3).
std::vector<u32> AssistIcons() {
    Canvas c(64, 32);
    for (u32 n = 0; n < 4; ++n) {
        const float x = (float)(n % 2 * 32), y = (float)(n / 2 * 16);
        const u32 color = n >= 2 ? CALLER : ICON;
        if (n % 2)
            c.Fill(Triangle(x + 4, y + 8, x + 16, y + 2, x + 16, y + 14), color);
        else
            c.Fill(Triangle(x + 28, y + 8, x + 16, y + 2, x + 16, y + 14), color);
    }
    return c.Pixels();
}

}  // namespace

std::vector<u32> CbPartyArtPixels(u32 fileId) {
    if (fileId == PT_COMMANDER_BTN_ART)
        return Faces();
    if (fileId == PT_COMMANDER_BTN_HIGHLIGHT_ART || fileId == PT_BTN_HIGHLIGHT_ART)
        return Highlight();
    if (fileId == PT_MODE_BTN_ART)
        return ModeFaces();
    if (fileId == PT_INVITE_BTN_ART)
        return InviteFaces();
    if (fileId == PT_ASSIST_BTN_ART)
        return AssistIcons();
    return {};
}

std::map<u32, std::string> CbPartyArtFiles() {
    return {{PT_COMMANDER_BTN_ART, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {64, 32}, Faces())},
            {PT_COMMANDER_BTN_HIGHLIGHT_ART,
             CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {32, 32}, Highlight())},
            {PT_BTN_HIGHLIGHT_ART, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {32, 32}, Highlight())},
            {PT_MODE_BTN_ART, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {128, 64}, ModeFaces())},
            {PT_INVITE_BTN_ART, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {256, 64}, InviteFaces())},
            {PT_ASSIST_BTN_ART, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {64, 32}, AssistIcons())}};
}
