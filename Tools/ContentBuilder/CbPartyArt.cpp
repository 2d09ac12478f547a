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

}  // namespace

std::vector<u32> CbPartyArtPixels(u32 fileId) {
    if (fileId == PT_COMMANDER_BTN_ART)
        return Faces();
    if (fileId == PT_COMMANDER_BTN_HIGHLIGHT_ART)
        return Highlight();
    return {};
}

std::map<u32, std::string> CbPartyArtFiles() {
    return {{PT_COMMANDER_BTN_ART, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {64, 32}, Faces())},
            {PT_COMMANDER_BTN_HIGHLIGHT_ART,
             CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {32, 32}, Highlight())}};
}
