#include "Tools/ContentBuilder/CbHudArt.h"

#include "Engine/Gr/Img/ImgAtex.h"
#include "Kx/Ui/Game/GmHudArt.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

constexpr u32 GOLD = 0xFFC8A048, GOLD_LIT = 0xFFF4D070, DARK = 0xFF1E1A14, SHADOW = 0xFF101010, INK = 0xFFF4ECD8;
constexpr Coord2u WEAPON_BAR{128, 64};
constexpr float HALF = 64;

const GmHudArtFile* Listed(u32 fileId) {
    for (const GmHudArtFile& f : GM_HUD_ART_FILES)
        if (f.fileId == fileId)
            return &f;
    return nullptr;
}

// The top left corner of image i of a listed file, its images side by side from the top left.
void ImageAt(const GmHudArtFile& f, u32 i, float* x, float* y) {
    const u32 columns = f.width / f.cell;
    *x = (float)(i % columns * f.cell);
    *y = (float)(i / columns * f.cell);
}

// The party flags: a pennant on a pole, in the party's three colours (the row shows the second).
std::vector<u32> PartyFlags(const GmHudArtFile& f) {
    constexpr u32 colours[3] = {0xFF3C78D8, 0xFF48B048, 0xFFD84040};
    Canvas c(f.width, f.height);
    for (u32 i = 0; i < f.images; ++i) {
        float x, y;
        ImageAt(f, i, &x, &y);
        c.Fill(Segment(x + 8, y + 4, x + 8, y + 29, 1.3f), GOLD);
        c.Fill(Triangle(x + 9, y + 5, x + 27, y + 11, x + 9, y + 18), SHADOW);
        c.Fill(Triangle(x + 10, y + 6.5f, x + 25, y + 11, x + 10, y + 16), colours[i]);
    }
    return c.Pixels();
}

// The status dots: a round dot with a dark rim, one colour a status.
std::vector<u32> StatusDots(const GmHudArtFile& f) {
    constexpr u32 colours[4] = {0xFF58C040, 0xFFD83030, 0xFF9A6AD0, 0xFF40A0E0};
    Canvas c(f.width, f.height);
    for (u32 i = 0; i < f.images; ++i) {
        float x, y;
        ImageAt(f, i, &x, &y);
        c.Fill(Circle(x + 8, y + 8, 6), SHADOW);
        c.Fill(Circle(x + 8, y + 8, 4.6f), colours[i]);
        c.Fill(Circle(x + 6.5f, y + 6.5f, 1.5f), 0xFFFFFFFF, 0, 0, ~0u, ~0u, 0.5f);
    }
    return c.Pixels();
}

// The combo states: one, two and three chevrons.
std::vector<u32> ComboStates(const GmHudArtFile& f) {
    Canvas c(f.width, f.height);
    for (u32 i = 0; i < f.images; ++i) {
        float x, y;
        ImageAt(f, i, &x, &y);
        c.Fill(RoundBox(x + 0.5f, y + 0.5f, x + 15.5f, y + 15.5f, 3), SHADOW);
        for (u32 k = 0; k <= i; ++k) {
            const float top = y + 3 + (float)k * 4;
            c.Fill(Join({Segment(x + 3, top + 4, x + 8, top, 1), Segment(x + 8, top, x + 13, top + 4, 1)}), GOLD_LIT);
        }
    }
    return c.Pixels();
}

// The clear button: a cross in a ring, dim, lit under the pointer, pressed darker and lower.
std::vector<u32> ClearButton(const GmHudArtFile& f) {
    constexpr u32 faces[3] = {0xFFB0A890, 0xFFFFF0C0, 0xFF807860};
    Canvas c(f.width, f.height);
    for (u32 i = 0; i < f.images; ++i) {
        float x, y;
        ImageAt(f, i, &x, &y);
        const float dy = i == 2 ? 0.75f : 0;
        c.Fill(Circle(x + 8, y + 8 + dy, 7), SHADOW);
        c.Fill(Ring(x + 8, y + 8 + dy, 6, 0.9f), faces[i]);
        c.Fill(Join({Segment(x + 5, y + 5 + dy, x + 11, y + 11 + dy, 1.1f),
                     Segment(x + 11, y + 5 + dy, x + 5, y + 11 + dy, 1.1f)}),
               faces[i]);
    }
    return c.Pixels();
}

// The weapon bar's background: on the left a dark bronze-rimmed face under the set's icons, on
// the right a gold rim, clear inside, that the lit slot lays over it.
std::vector<u32> WeaponBar() {
    Canvas c(WEAPON_BAR.x, WEAPON_BAR.y);
    c.Fill(RoundBox(2, 2, HALF - 2, HALF - 2, 6), SHADOW);
    c.Fill(RoundBox(4, 4, HALF - 4, HALF - 4, 5), 0xFF6A5030);
    c.Fill(RoundBox(6, 6, HALF - 6, HALF - 6, 4), DARK);
    c.Fill(Cut(RoundBox(HALF + 2, 2, 2 * HALF - 2, HALF - 2, 6), RoundBox(HALF + 6, 6, 2 * HALF - 6, HALF - 6, 4)), GOLD);
    c.Fill(Cut(RoundBox(HALF + 3, 3, 2 * HALF - 3, HALF - 3, 5), RoundBox(HALF + 5, 5, 2 * HALF - 5, HALF - 5, 4)),
           GOLD_LIT);
    c.Fill(Cut(RoundBox(HALF + 6, 6, 2 * HALF - 6, HALF - 6, 4), RoundBox(HALF + 9, 9, 2 * HALF - 9, HALF - 9, 3)),
           INK, 0, 0, ~0u, ~0u, 0.25f);
    return c.Pixels();
}

}  // namespace

std::vector<u32> CbHudArtPixels(u32 fileId, Coord2u* dims) {
    if (fileId == GM_HUD_ART_WEAPON_BAR) {
        if (dims)
            *dims = WEAPON_BAR;
        return WeaponBar();
    }
    const GmHudArtFile* f = Listed(fileId);
    if (!f)
        return {};
    if (dims)
        *dims = {f->width, f->height};
    switch (fileId) {
        case GM_HUD_ART_PARTY_FLAG: return PartyFlags(*f);
        case GM_HUD_ART_STATUS_DOTS: return StatusDots(*f);
        case GM_HUD_ART_COMBO: return ComboStates(*f);
        case GM_HUD_ART_CLEAR: return ClearButton(*f);
        default: return {};
    }
}

std::map<u32, std::string> CbHudArtFiles() {
    std::map<u32, std::string> files;
    for (const u32 id : {(u32)GM_HUD_ART_PARTY_FLAG, (u32)GM_HUD_ART_STATUS_DOTS, (u32)GM_HUD_ART_COMBO,
                         (u32)GM_HUD_ART_CLEAR, (u32)GM_HUD_ART_WEAPON_BAR}) {
        Coord2u dims{};
        const std::vector<u32> pixels = CbHudArtPixels(id, &dims);
        files[id] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, dims, pixels);
    }
    return files;
}
