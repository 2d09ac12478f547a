#include "Tools/ContentBuilder/CbNpcDialogArt.h"

#include <vector>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Social/Quest/GmNpcDialog.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 COLUMNS = 8;
constexpr u32 LARGE_ICONS = 13, SMALL_ICONS = 11;  // pairs of images
constexpr u32 MARK = 0xFFF8F0E0;
// The icons' colours, one a pair, in turn.
constexpr u32 COLOURS[] = {0xFFB8862E, 0xFF3E7CB8, 0xFF5E9E48, 0xFFA8443C, 0xFF7A58A8, 0xFF3C9A98,
                           0xFFB86A2E, 0xFF808890, 0xFF9A3E78, 0xFF6E8E2E, 0xFF2E5E9E, 0xFFC8A040,
                           0xFF58606A};

// A rim, a disc of the colour and a mark in the middle that tells the icons apart; the lit image
// has a paler disc and a bright rim.
void Icon(Canvas& c, float x, float y, float s, u32 colour, u32 kind, bool lit) {
    const float r = s / 2, cx = x + r, cy = y + r, u = s / 32;
    c.Fill(Circle(cx, cy, r - 0.5f), lit ? 0xFFFFF0B0 : 0xFF302418);
    c.Fill(Circle(cx, cy, r - 2 * u - 0.5f), colour);
    if (lit)
        c.Fill(Circle(cx, cy, r - 2 * u - 0.5f), 0xFFFFFFFF, 0, 0, ~0u, ~0u, 0.3f);
    switch (kind % 4) {
        case 0: c.Fill(Circle(cx, cy, 4 * u), MARK); break;
        case 1: c.Fill(Box(cx - 7 * u, cy - 2 * u, cx + 7 * u, cy + 2 * u), MARK); break;
        case 2: c.Fill(Triangle(cx, cy - 7 * u, cx + 7 * u, cy + 6 * u, cx - 7 * u, cy + 6 * u), MARK); break;
        default: c.Fill(Ring(cx, cy, 6 * u, 1.5f * u), MARK); break;
    }
}

std::vector<u32> Icons(u32 width, u32 height, u32 side, u32 pairs) {
    Canvas c(width, height);
    for (u32 i = 0; i < 2 * pairs; ++i) {
        const u32 pair = i / 2;
        const float x = (float)(i % COLUMNS * side), y = (float)(i / COLUMNS * side);
        Icon(c, x, y, (float)side, COLOURS[pair % std::size(COLOURS)], pair, i & 1);
    }
    return c.Pixels();
}

// A line's background: a rounded panel with a rim, lit while the mouse is over the line. Drawn
// in thirds, its corners keep 10 units of rim.
std::vector<u32> Line(bool lit) {
    Canvas c(32, 32);
    c.Fill(RoundBox(0.5f, 0.5f, 31.5f, 31.5f, 6), lit ? 0xFFD8B060 : 0xFF6A5430);
    c.Fill(RoundBox(2, 2, 30, 30, 5), lit ? 0xFF4A3C24 : 0xFF241C14);
    return c.Pixels();
}

}  // namespace

std::map<u32, std::string> CbNpcDialogArtFiles() {
    return {
        {GM_NPC_ART_ICONS_LARGE,
         CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {256, 128}, Icons(256, 128, 32, LARGE_ICONS))},
        {GM_NPC_ART_ICONS_SMALL,
         CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {128, 64}, Icons(128, 64, 16, SMALL_ICONS))},
        {GM_NPC_ART_LINE, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {32, 32}, Line(false))},
        {GM_NPC_ART_LINE_LIT, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {32, 32}, Line(true))},
    };
}
