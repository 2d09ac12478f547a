#include "Tools/ContentBuilder/CbSkillsArt.h"

#include <algorithm>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/GmDeckBuilderSkills.h"
#include "Kx/Ui/Skills/GmSkBar.h"
#include "Kx/Ui/Skills/Templates.h"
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

// The storage menu's button faces: a dark rounded square rimmed in gold, the active one lit.
std::vector<u32> StorageFaces() {
    Canvas c(TEMPLATES_STORAGE_FACE_SHEET[0], TEMPLATES_STORAGE_FACE_SHEET[1]);
    for (u32 face = 0; face < 2; ++face) {
        const float x = (float)face * 24;
        c.Fill(RoundBox(x + 1, 1, x + 23, 23, 4), face ? GOLD_LIT : GOLD);
        c.Fill(RoundBox(x + 2.5f, 2.5f, x + 21.5f, 21.5f, 3), face ? DARK_LIT : DARK);
    }
    return c.Pixels();
}

// One of the storage menu's icons in a 24 x 24 cell at (x, y): the chest of the menu's button,
// load (an arrow down into a tray), save (a disk), manage (a list) and code (brackets).
void StorageIcon(Canvas* c, u32 icon, float x, float y, u32 ink) {
    switch (icon) {
        case 0:
            c->Fill(Cut(RoundBox(x + 4, y + 8, x + 20, y + 20, 2), Box(x + 5.5f, y + 12, x + 18.5f, y + 18.5f)), ink);
            c->Fill(RoundBox(x + 4, y + 4, x + 20, y + 9, 2), ink);
            c->Fill(Box(x + 10.5f, y + 8, x + 13.5f, y + 13), ink);
            break;
        case 1:
            c->Fill(Segment(x + 12, y + 3, x + 12, y + 13, 1.5f), ink);
            c->Fill(Triangle(x + 7, y + 11, x + 17, y + 11, x + 12, y + 16), ink);
            c->Fill(Join({Segment(x + 4, y + 15, x + 4, y + 20, 1.2f), Segment(x + 4, y + 20, x + 20, y + 20, 1.2f),
                          Segment(x + 20, y + 20, x + 20, y + 15, 1.2f)}),
                    ink);
            break;
        case 2:
            c->Fill(Cut(RoundBox(x + 4, y + 4, x + 20, y + 20, 2), Box(x + 7, y + 12, x + 17, y + 18.5f)), ink);
            c->Fill(Box(x + 8, y + 4, x + 16, y + 9), DARK);
            c->Fill(Box(x + 13, y + 5, x + 15, y + 8), ink);
            break;
        case 3:
            for (u32 line = 0; line < 3; ++line) {
                const float ly = y + 7 + 5 * (float)line;
                c->Fill(Circle(x + 5.5f, ly, 1.6f), ink);
                c->Fill(Segment(x + 9, ly, x + 20, ly, 1.2f), ink);
            }
            break;
        default:
            c->Fill(Join({Segment(x + 9, y + 5, x + 4, y + 12, 1.4f), Segment(x + 4, y + 12, x + 9, y + 19, 1.4f),
                          Segment(x + 15, y + 5, x + 20, y + 12, 1.4f), Segment(x + 20, y + 12, x + 15, y + 19, 1.4f)}),
                    ink);
            break;
    }
}

// The storage menu's icons, each unlit and then lit, in rows of five.
std::vector<u32> StorageIcons() {
    Canvas c(TEMPLATES_STORAGE_ICON_SHEET[0], TEMPLATES_STORAGE_ICON_SHEET[1]);
    for (u32 image = 0; image < 2 * TEMPLATES_STORAGE_ICONS; ++image)
        StorageIcon(&c, image / 2, (float)(image % 5) * 24, (float)(image / 5) * 24, image % 2 ? GOLD_LIT : INK);
    return c.Pixels();
}

// The storage menu's highlight: a soft gold ring.
std::vector<u32> StorageHighlight() {
    Canvas c(TEMPLATES_STORAGE_HIGHLIGHT_SHEET[0], TEMPLATES_STORAGE_HIGHLIGHT_SHEET[1]);
    c.Fill(Ring(16, 16, 13, 3), GOLD_LIT, 0, 0, ~0u, ~0u, 0.35f);
    c.Fill(Ring(16, 16, 13, 1.2f), GOLD_LIT, 0, 0, ~0u, ~0u, 0.8f);
    return c.Pixels();
}

// The template list's item icons: a folder, an arrow up (".."), a page with lines (a template).
std::vector<u32> ListIcons() {
    Canvas c(TEMPLATES_LIST_ICON_SHEET[0], TEMPLATES_LIST_ICON_SHEET[1]);
    c.Fill(RoundBox(1, 5, 15, 14, 1.5f), GOLD);
    c.Fill(RoundBox(1, 3, 7, 7, 1), GOLD);
    c.Fill(Triangle(24, 8, 30, 2, 36 - 0.0f, 8), INK);
    c.Fill(Segment(30, 7, 30, 14, 1.3f), INK);
    c.Fill(Cut(Box(35, 1, 45, 15), Triangle(41, 0.5f, 45.5f, 0.5f, 45.5f, 5)), INK);
    for (u32 line = 0; line < 3; ++line)
        c.Fill(Segment(37, 7 + 3 * (float)line, 43, 7 + 3 * (float)line, 0.6f), DARK);
    return c.Pixels();
}

// The skill bar's background: a dark panel in a gold rim, drawn in thirds around the slots (the
// bar's margins leave the rim and a strip of the panel showing). An unlocked bar's is lit.
std::vector<u32> SkillBarBackground(bool unlocked) {
    constexpr float side = (float)GM_SK_BAR_ART_SIZE;
    Canvas c(GM_SK_BAR_ART_SIZE, GM_SK_BAR_ART_SIZE);
    c.Fill(RoundBox(0.5f, 0.5f, side - 0.5f, side - 0.5f, 8), unlocked ? GOLD_LIT : GOLD);
    c.Fill(RoundBox(3, 3, side - 3, side - 3, 6), unlocked ? DARK_LIT : DARK);
    return c.Pixels();
}

bool IsSkillBarBackground(u32 fileId) {
    return fileId == GM_SK_BAR_ART_LOCKED_ROW || fileId == GM_SK_BAR_ART_LOCKED_COLUMN ||
           fileId == GM_SK_BAR_ART_UNLOCKED_ROW || fileId == GM_SK_BAR_ART_UNLOCKED_COLUMN;
}

Coord2u SizeOf(u32 fileId) {
    if (IsSkillBarBackground(fileId))
        return {GM_SK_BAR_ART_SIZE, GM_SK_BAR_ART_SIZE};
    switch (fileId) {
        case ATTRIB_BTN_ART: return {128, 64};
        case GM_DECK_TOGGLE_ART: return {64, 64};
        case TEMPLATES_STORAGE_FACE_ART: return {TEMPLATES_STORAGE_FACE_SHEET[0], TEMPLATES_STORAGE_FACE_SHEET[1]};
        case TEMPLATES_STORAGE_ICON_ART: return {TEMPLATES_STORAGE_ICON_SHEET[0], TEMPLATES_STORAGE_ICON_SHEET[1]};
        case TEMPLATES_LIST_ICON_ART: return {TEMPLATES_LIST_ICON_SHEET[0], TEMPLATES_LIST_ICON_SHEET[1]};
        default: return {32, 32};
    }
}

}  // namespace

std::vector<u32> CbSkillsArtPixels(u32 fileId) {
    if (fileId == ATTRIB_BTN_ART)
        return AttribButtons();
    if (fileId == GM_DECK_TOGGLE_ART)
        return Toggle();
    if (fileId == TEMPLATES_STORAGE_FACE_ART)
        return StorageFaces();
    if (fileId == TEMPLATES_STORAGE_ICON_ART)
        return StorageIcons();
    if (fileId == TEMPLATES_STORAGE_HIGHLIGHT_ART)
        return StorageHighlight();
    if (fileId == TEMPLATES_LIST_ICON_ART)
        return ListIcons();
    if (IsSkillBarBackground(fileId))
        return SkillBarBackground(fileId == GM_SK_BAR_ART_UNLOCKED_ROW || fileId == GM_SK_BAR_ART_UNLOCKED_COLUMN);
    for (u32 f = 0; f < 4; ++f) {
        if (ATTRIB_FACTION_ICONS[f] == fileId)
            return FactionIcon(f);
    }
    return {};
}

std::vector<u32> CbSkillsArtFileIds() {
    std::vector<u32> ids = {ATTRIB_BTN_ART, GM_DECK_TOGGLE_ART, TEMPLATES_STORAGE_FACE_ART, TEMPLATES_STORAGE_ICON_ART,
                            TEMPLATES_STORAGE_HIGHLIGHT_ART, TEMPLATES_LIST_ICON_ART,
                            GM_SK_BAR_ART_LOCKED_ROW, GM_SK_BAR_ART_LOCKED_COLUMN, GM_SK_BAR_ART_UNLOCKED_ROW,
                            GM_SK_BAR_ART_UNLOCKED_COLUMN};
    ids.insert(ids.end(), std::begin(ATTRIB_FACTION_ICONS), std::end(ATTRIB_FACTION_ICONS));
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::map<u32, std::string> CbSkillsArtFiles() {
    std::map<u32, std::string> files;
    for (u32 id : CbSkillsArtFileIds())
        files[id] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, SizeOf(id), CbSkillsArtPixels(id));
    return files;
}
