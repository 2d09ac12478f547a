#include "Tools/ContentBuilder/CbSkillsArt.h"

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/GmDeckBuilderSkills.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 GOLD = 0xFFC8A048, GOLD_LIT = 0xFFF4D070, DARK = 0xFF2E2418, DARK_LIT = 0xFF453621,
              DARK_PUSHED = 0xFF1A140C, GREY = 0xFF707070, GREY_DARK = 0xFF303030, INK = 0xFFEEDCA8;

// The attribute buttons: row 0 the minus (lower), row 1 the plus (raise); columns normal, lit,
// pushed, disabled. The sign sits in the button's upper half, above where its points are written.
std::vector<u32> AttribButtons() {
    Canvas c(128, 64);
    for (u32 kind = 0; kind < 2; ++kind) {
        for (u32 state = 0; state < 4; ++state) {
            const float x = (float)state * 32, y = (float)kind * 32;
            const bool lit = state == 1, pushed = state == 2, disabled = state == 3;
            const u32 rim = disabled ? GREY : lit ? GOLD_LIT : GOLD;
            const u32 body = disabled ? GREY_DARK : pushed ? DARK_PUSHED : lit ? DARK_LIT : DARK;
            c.Fill(Circle(x + 16, y + 16, 13), rim);
            c.Fill(Circle(x + 16, y + 16, 11.5f), body);
            const u32 ink = disabled ? GREY : INK;
            c.Fill(Segment(x + 11, y + 10, x + 21, y + 10, 1.3f), ink);
            if (kind == 1)
                c.Fill(Segment(x + 16, y + 5, x + 16, y + 15, 1.3f), ink);
        }
    }
    return c.Pixels();
}

// The mode toggle: a tab with a down arrow (unchecked) or an up arrow (checked), lit or not.
std::vector<u32> Toggle() {
    Canvas c(64, 64);
    for (u32 face = 0; face < 4; ++face) {
        const bool lit = face & 1, checked = face & 2;
        const float y = (float)face * 16;
        c.Fill(RoundBox(2, y + 2, 62, y + 14, 5), lit ? GOLD_LIT : GOLD);
        c.Fill(RoundBox(3.5f, y + 3.5f, 60.5f, y + 12.5f, 4), lit ? DARK_LIT : DARK);
        if (checked)
            c.Fill(Triangle(27, y + 11, 37, y + 11, 32, y + 5), INK);
        else
            c.Fill(Triangle(27, y + 5, 37, y + 5, 32, y + 11), INK);
    }
    return c.Pixels();
}

// A faction's icon: a shield in the faction's colour with its emblem.
std::vector<u32> FactionIcon(u32 faction) {
    static constexpr u32 COLORS[4] = {0xFF3C70C8, 0xFFC83C3C, 0xFF3CA050, 0xFFB0A040};
    Canvas c(32, 32);
    c.Fill(Both(Box(5, 3, 27, 29), Circle(16, 4, 26)), GOLD);
    c.Fill(Both(Box(7, 5, 25, 27), Circle(16, 6, 23)), COLORS[faction]);
    switch (faction) {
        case 0:
            c.Fill(Circle(16, 14, 5), INK);
            break;
        case 1:
            c.Fill(Triangle(10, 20, 22, 20, 16, 8), INK);
            break;
        case 2:
            c.Fill(Join({Segment(16, 8, 16, 22, 1.5f), Segment(10, 14, 22, 14, 1.5f)}), INK);
            break;
        default:
            c.Fill(Ring(16, 15, 5, 1.5f), INK);
            break;
    }
    return c.Pixels();
}

Coord2u SizeOf(u32 fileId) {
    if (fileId == ATTRIB_BTN_ART)
        return {128, 64};
    if (fileId == GM_DECK_TOGGLE_ART)
        return {64, 64};
    return {32, 32};
}

}  // namespace

std::vector<u32> CbSkillsArtPixels(u32 fileId) {
    if (fileId == ATTRIB_BTN_ART)
        return AttribButtons();
    if (fileId == GM_DECK_TOGGLE_ART)
        return Toggle();
    for (u32 f = 0; f < 4; ++f) {
        if (ATTRIB_FACTION_ICONS[f] == fileId)
            return FactionIcon(f);
    }
    return {};
}

std::map<u32, std::string> CbSkillsArtFiles() {
    std::map<u32, std::string> files;
    std::vector<u32> ids = {ATTRIB_BTN_ART, GM_DECK_TOGGLE_ART};
    ids.insert(ids.end(), std::begin(ATTRIB_FACTION_ICONS), std::end(ATTRIB_FACTION_ICONS));
    for (u32 id : ids)
        files[id] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, SizeOf(id), CbSkillsArtPixels(id));
    return files;
}
