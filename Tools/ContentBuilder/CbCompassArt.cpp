#include "Tools/ContentBuilder/CbCompassArt.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/Ui/WorldMap/CompassAIControl.h"
#include "Kx/Ui/WorldMap/CompassCanvas.h"
#include "Kx/Ui/WorldMap/CompassFlagIcons.h"
#include "Kx/Ui/WorldMap/CompassMap.h"
#include "Kx/Ui/WorldMap/CompassModel.h"
#include "Kx/Ui/WorldMap/CompassQuestEffect.h"
#include "Kx/Ui/WorldMap/CompassTarget.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

const CbCompassArtFile CB_COMPASS_ART_FILES[20] = {
    {COMPASS_FACE_FILES[0], 256, 256, GR_FORMAT_DXT5},
    {COMPASS_FACE_FILES[1], 256, 256, GR_FORMAT_DXT5},
    {COMPASS_FACE_FILES[2], 256, 256, GR_FORMAT_DXT5},
    {COMPASS_MAP_PATTERN_FILE, 64, 64, GR_FORMAT_DXT1},
    {COMPASS_DOT_FILE, 64, 64, GR_FORMAT_DXT5},
    {COMPASS_RING_FILE, 64, 64, GR_FORMAT_DXT5},
    {COMPASS_ARROW_FILE, 64, 64, GR_FORMAT_DXT5},
    {COMPASS_ARROW_OBSERVER_FILE, 64, 64, GR_FORMAT_DXT5},
    {COMPASS_QUEST_FILE, 64, 32, GR_FORMAT_DXT5},
    {COMPASS_QUEST_EFFECT_TEXTURE, 32, 32, GR_FORMAT_DXT5},
    {COMPASS_PING_DOT_FILE, 32, 32, GR_FORMAT_DXT5},
    {COMPASS_PING_RING_FILE, 64, 64, GR_FORMAT_DXT5},
    {COMPASS_FLAG_RING_FILE, 256, 256, GR_FORMAT_DXT5},
    {COMPASS_FLAG_SHEET_FILE, 256, 512, GR_FORMAT_DXT5},
    {COMPASS_FLAG_ICON_FILE, 128, 64, GR_FORMAT_DXT5},
    {COMPASS_CURSOR_FILES[0], 32, 32, GR_FORMAT_DXT5},
    {COMPASS_CURSOR_FILES[1], 32, 32, GR_FORMAT_DXT5},
    {COMPASS_CURSOR_FILES[2], 32, 32, GR_FORMAT_DXT5},
    {COMPASS_CURSOR_FILES[3], 32, 32, GR_FORMAT_DXT5},
    {COMPASS_CURSOR_REFUSED_FILE, 32, 32, GR_FORMAT_DXT5},
};

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// The face: its middle at (128, 128); the compass's circle (0.40625 of the side) is 104 pixels
// out, the rim runs from there to 124.
constexpr float MID = 128, INNER = 104, OUTER = 124;
constexpr u32 BRONZE = 0xFF5A4428, BRONZE_DARK = 0xFF2C2014, GOLD = 0xFFC8A048, RED = 0xFFD03020, IVORY = 0xFFF2E8D0;

std::vector<u32> FaceRim() {
    Canvas c(256, 256);
    c.Fill(Cut(Circle(MID, MID, OUTER), Circle(MID, MID, INNER)), BRONZE);
    c.Fill(Ring(MID, MID, OUTER - 0.5f, 1.5f), BRONZE_DARK);
    c.Fill(Ring(MID, MID, INNER + 1, 1.5f), GOLD);
    c.Fill(Ring(MID, MID, INNER - 1.5f, 1), 0xC0000000);
    return c.Pixels();
}

// North up: the red pointer at the top, the other three quarters a smaller ivory pointer, a tick
// every 30 degrees between them.
std::vector<u32> FaceMarks() {
    Canvas c(256, 256);
    for (u32 i = 0; i < 12; ++i) {
        const float a = (float)i * PI / 6, sx = std::sin(a), sy = -std::cos(a);
        if (i % 3 == 0) {
            const float tip = OUTER - 2, base = INNER + 3, half = i == 0 ? 9.0f : 6.0f;
            const Sdf pointer = Triangle(MID + sx * tip, MID + sy * tip, MID + sx * base - sy * half,
                                         MID + sy * base + sx * half, MID + sx * base + sy * half,
                                         MID + sy * base - sx * half);
            c.Fill(Moved(pointer, 1, 1), 0x80000000);
            c.Fill(pointer, i == 0 ? RED : IVORY);
        } else {
            c.Fill(Segment(MID + sx * (INNER + 5), MID + sy * (INNER + 5), MID + sx * (OUTER - 6),
                           MID + sy * (OUTER - 6), 1.2f),
                   GOLD);
        }
    }
    return c.Pixels();
}

// The face's last layer is multiplied twice into what is drawn under it (grey 128 changes
// nothing): the rim lit from the top left and shaded toward the bottom right.
std::vector<u32> FaceShade() {
    std::vector<u32> px(256 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x) {
            const float dx = (float)x + 0.5f - MID, dy = (float)y + 0.5f - MID, r = std::hypot(dx, dy);
            const float onRim = std::clamp(std::min(r - INNER + 1, OUTER + 1 - r), 0.0f, 1.0f);
            const float light = -std::clamp((dx + dy) / (OUTER * 1.4142f), -1.0f, 1.0f) * 0.35f * onRim;
            const u32 g = (u32)std::lround(128 * (1 + light));
            px[y * 256 + x] = 0xFF000000u | g << 16 | g << 8 | g;
        }
    return px;
}

// A dark slate ground with a faint grid, where the map has no picture.
std::vector<u32> Pattern() {
    std::vector<u32> px(64 * 64);
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
            px[y * 64 + x] = (x % 32 == 0 || y % 32 == 0) ? 0xFF3A4450 : 0xFF262E38;
    return px;
}

// Two shapes in the top half: a round one on the left, a square one on the right (white: the
// agents' colours tint them).
std::vector<u32> Dots(bool ring) {
    Canvas c(64, 64);
    if (ring) {
        c.Fill(Ring(16, 15.5f, 12, 2), 0xFFFFFFFF);
        c.Fill(Cut(RoundBox(36, 3.5f, 60, 27.5f, 2), RoundBox(40, 7.5f, 56, 23.5f, 1)), 0xFFFFFFFF);
    } else {
        c.Fill(Circle(16, 15.5f, 11), 0xFF202020);
        c.Fill(Circle(16, 15.5f, 9), 0xFFFFFFFF);
        c.Fill(RoundBox(38, 5.5f, 58, 25.5f, 2), 0xFF202020);
        c.Fill(RoundBox(40, 7.5f, 56, 23.5f, 1), 0xFFFFFFFF);
    }
    return c.Pixels();
}

std::vector<u32> Arrow(u32 colour) {
    Canvas c(64, 64);
    const Sdf arrow = Join({Triangle(32, 4, 10, 56, 32, 44), Triangle(32, 4, 54, 56, 32, 44)});
    c.Fill(Join({Moved(arrow, -1.5f, 0), Moved(arrow, 1.5f, 0), Moved(arrow, 0, -1.5f), Moved(arrow, 0, 1.5f)}),
           0xFF101010);
    c.Fill(arrow, colour);
    return c.Pixels();
}

Sdf Star(float cx, float cy, float outer, float inner) {
    std::vector<Sdf> points;
    for (u32 i = 0; i < 5; ++i) {
        const float a = (float)i * 2 * PI / 5, l = a - PI / 5, r = a + PI / 5;
        points.push_back(Triangle(cx + std::sin(a) * outer, cy - std::cos(a) * outer, cx + std::sin(l) * inner,
                                  cy - std::cos(l) * inner, cx + std::sin(r) * inner, cy - std::cos(r) * inner));
    }
    points.push_back(Circle(cx, cy, inner * 0.9f));
    return Join(points);
}

// The star on the left; the rim arrow, pointing up, on the right.
std::vector<u32> QuestMarker() {
    Canvas c(64, 32);
    const Sdf star = Star(16, 16.5f, 14, 6);
    c.Fill(Moved(star, 1, 1), 0xA0000000);
    c.Fill(star, 0xFFF0C030);
    const Sdf arrow = Triangle(48, 3, 36, 27, 60, 27);
    c.Fill(Moved(arrow, 1, 1), 0xA0000000);
    c.Fill(arrow, 0xFFF0C030);
    return c.Pixels();
}

std::vector<u32> HighlightStar() {
    Canvas c(32, 32);
    c.Fill(Star(16, 16.5f, 15, 6), 0xFFFFFFFF);
    return c.Pixels();
}

// A ping: a round dot, and the ring that grows from it (white: the ping's colour tints both).
std::vector<u32> PingDot() {
    Canvas c(32, 32);
    c.Fill(Circle(16, 16, 12), 0xFFFFFFFF);
    return c.Pixels();
}

std::vector<u32> PingRing() {
    Canvas c(64, 64);
    c.Fill(Ring(32, 32, 26, 3), 0xFFFFFFFF);
    return c.Pixels();
}

// ---- The command flags ----------------------------------------------------------------------

// The flags' pennants: the party flag gold, heroes 1 to 3 red, blue and green.
constexpr u32 FLAG_COLOURS[4] = {0xFFE0B040, 0xFFD04030, 0xFF4080E0, 0xFF40B050};
constexpr u32 GREY = 0xFF707070, GREEN = 0xFF60E060, WHITE = 0xFFFFFFFF;
// The buttons' band on the collar: 23/64 to 31/64 of the side around the middle, its mid line
// 27/64 out.
constexpr float BAND_INNER = 92, BAND_OUTER = 124, BAND_MID = 108;

// A pennant on its pole, its foot at (x, y), h high.
void Flag(Canvas& c, float x, float y, float h, u32 colour) {
    c.Fill(Segment(x, y, x, y - h, 1.1f), 0xFF201810);
    c.Fill(Triangle(x + 0.5f, y - h, x + 0.5f, y - h * 0.45f, x + h * 0.6f, y - h * 0.72f), colour);
}

// Where withdraw-all's glyph sits on the collar (picture coordinates): the collar is drawn over
// it, so it leaves a window there.
constexpr float WITHDRAW_X = MID + 0.753521f * BAND_MID, WITHDRAW_Y = MID + 0.657394f * BAND_MID;

// The collar under the face's lower rim: a bronze band, the buttons' place, in the lower half of
// the square (the face covers the rest of it), open where withdraw-all shows through.
std::vector<u32> FlagRing() {
    Canvas c(256, 256);
    const Sdf lower = Box(0, 112, 256, 256), window = Circle(WITHDRAW_X, WITHDRAW_Y, 14.5f);
    const Sdf band = Both(Cut(Circle(MID, MID, BAND_OUTER), Circle(MID, MID, BAND_INNER)), lower);
    c.Fill(Cut(band, window), BRONZE);
    c.Fill(Cut(Both(Ring(MID, MID, BAND_OUTER - 0.5f, 1.5f), lower), window), BRONZE_DARK);
    c.Fill(Cut(Both(Ring(MID, MID, BAND_INNER + 1, 1.2f), lower), window), GOLD);
    c.Fill(Ring(WITHDRAW_X, WITHDRAW_Y, 14.5f, 1.2f), BRONZE_DARK);
    return c.Pixels();
}

// Where a button's glyph sits in its 64 x 64 image: on the band's mid line at the middle of the
// button's stretch of it, the image drawn with its lower left at (53 + 32 i, -1) of the square.
void GlyphCentre(u32 button, float* x, float* y) {
    static constexpr float MIDS[5] = {-0.38589f, -0.099145f, 0.195401f, 0.47877f, 0.753521f};
    const float cosine = MIDS[button], sine = std::sqrt(1 - cosine * cosine);
    const float fx = MID + cosine * BAND_MID, fy = MID - sine * BAND_MID;  // y up from the bottom
    const float x0 = button < 4 ? 53 + 32 * (float)button : 165, y1 = button < 4 ? 63 : 78;
    *x = fx - x0;
    *y = y1 - fy;
}

std::vector<u32> FlagSheet() {
    Canvas c(256, 512);
    auto cell = [&](u32 image, u32 button, u32 disc, u32 ring, u32 flag) {
        float x, y;
        GlyphCentre(button, &x, &y);
        const float ox = (float)(image % 4) * 64, oy = (float)(image / 4) * 64;
        const u32 x0 = image % 4 * 64, y0 = image / 4 * 64;
        x += ox, y += oy;
        c.Fill(Circle(x + 1, y + 1, 13), 0x90000000, x0, y0, x0 + 64, y0 + 64);
        c.Fill(Circle(x, y, 13), disc, x0, y0, x0 + 64, y0 + 64);
        c.Fill(Ring(x, y, 12.5f, 1.4f), ring, x0, y0, x0 + 64, y0 + 64);
        if (button < 4) {
            Flag(c, x - 4, y + 8, 16, flag);
        } else {
            c.Fill(Segment(x - 6, y - 6, x + 6, y + 6, 1.8f), flag, x0, y0, x0 + 64, y0 + 64);
            c.Fill(Segment(x - 6, y + 6, x + 6, y - 6, 1.8f), flag, x0, y0, x0 + 64, y0 + 64);
        }
    };
    for (u32 b = 0; b < 4; ++b) {
        const u32 f = FLAG_COLOURS[b];
        cell(COMPASS_FLAG_IMAGE_NORMAL + b, b, BRONZE_DARK, BRONZE, f);
        cell(COMPASS_FLAG_IMAGE_HOVERED + b, b, BRONZE, GOLD, f);
        cell(COMPASS_FLAG_IMAGE_PLACED + b, b, BRONZE_DARK, GREEN, f);
        cell(COMPASS_FLAG_IMAGE_HOVERED_PLACED + b, b, BRONZE, GREEN, f);
        cell(COMPASS_FLAG_IMAGE_PLACING + b, b, BRONZE, WHITE, f);
        cell(COMPASS_FLAG_IMAGE_UNAVAILABLE + b, b, 0xFF303030, 0xFF505050, GREY);
    }
    cell(COMPASS_FLAG_IMAGE_WITHDRAW, 4, BRONZE_DARK, BRONZE, RED);
    cell(COMPASS_FLAG_IMAGE_WITHDRAW_HOVERED, 4, BRONZE, GOLD, 0xFFFF5040);
    cell(COMPASS_FLAG_IMAGE_WITHDRAW_IDLE, 4, 0xFF303030, 0xFF505050, GREY);
    return c.Pixels();
}

// The flags as they stand on the compass, then the same on a map marker (a gold ring round).
std::vector<u32> FlagIcons() {
    Canvas c(128, 64);
    for (u32 i = 0; i < COMPASS_FLAG_ICON_IMAGES; ++i) {
        const float x = (float)(i % 4) * 32, y = (float)(i / 4) * 32;
        if (i >= COMPASS_FLAG_ICON_ON_MARKER)
            c.Fill(Ring(x + 16, y + 16, 13, 1.6f), GOLD);
        Flag(c, x + 12, y + 26, 20, FLAG_COLOURS[i % 4]);
    }
    return c.Pixels();
}

// A flag on the pointer: a small arrow whose tip is the hot spot (the top left), the flag below
// it; dark rims so that it reads on any ground.
std::vector<u32> FlagCursor(u32 colour) {
    Canvas c(32, 32);
    const Sdf arrow = Triangle(1, 1, 1, 13, 10, 8);
    c.Fill(Join({Moved(arrow, 1, 0), Moved(arrow, 0, 1), Moved(arrow, -0.5f, 0)}), 0xFF101010);
    c.Fill(arrow, WHITE);
    const Sdf pole = Segment(13, 9, 13, 30, 1.1f), pennant = Triangle(13.5f, 9, 13.5f, 20, 27, 14.5f);
    c.Fill(Join({Moved(pole, 1, 0), Moved(pole, -1, 0), Moved(pennant, 1, 1), Moved(pennant, -1, -1)}), 0xFF101010);
    c.Fill(pole, 0xFF302418);
    c.Fill(pennant, colour);
    return c.Pixels();
}

// No drop here: a red ring with a bar across it, beside the arrow.
std::vector<u32> RefusedCursor() {
    Canvas c(32, 32);
    const Sdf arrow = Triangle(1, 1, 1, 13, 10, 8);
    c.Fill(Join({Moved(arrow, 1, 0), Moved(arrow, 0, 1)}), 0xFF101010);
    c.Fill(arrow, WHITE);
    c.Fill(Ring(19, 19, 9, 2.4f), 0xFF101010);
    c.Fill(Ring(19, 19, 9, 1.6f), RED);
    c.Fill(Segment(13, 25, 25, 13, 1.6f), RED);
    return c.Pixels();
}

const CbCompassArtFile* FileOf(u32 fileId) {
    for (const CbCompassArtFile& f : CB_COMPASS_ART_FILES)
        if (f.fileId == fileId)
            return &f;
    return nullptr;
}

}  // namespace

std::vector<u32> CbCompassArtPixels(u32 fileId) {
    for (u32 flag = 0; flag < 4; ++flag)
        if (fileId == COMPASS_CURSOR_FILES[flag])
            return FlagCursor(FLAG_COLOURS[flag]);
    if (fileId == COMPASS_FACE_FILES[0])
        return FaceRim();
    if (fileId == COMPASS_FACE_FILES[1])
        return FaceMarks();
    if (fileId == COMPASS_FACE_FILES[2])
        return FaceShade();
    switch (fileId) {
        case COMPASS_MAP_PATTERN_FILE: return Pattern();
        case COMPASS_DOT_FILE: return Dots(false);
        case COMPASS_RING_FILE: return Dots(true);
        case COMPASS_ARROW_FILE: return Arrow(IVORY);
        case COMPASS_ARROW_OBSERVER_FILE: return Arrow(0xFF70B0F0);
        case COMPASS_QUEST_FILE: return QuestMarker();
        case COMPASS_QUEST_EFFECT_TEXTURE: return HighlightStar();
        case COMPASS_PING_DOT_FILE: return PingDot();
        case COMPASS_PING_RING_FILE: return PingRing();
        case COMPASS_FLAG_RING_FILE: return FlagRing();
        case COMPASS_FLAG_SHEET_FILE: return FlagSheet();
        case COMPASS_FLAG_ICON_FILE: return FlagIcons();
        case COMPASS_CURSOR_REFUSED_FILE: return RefusedCursor();
        default: return {};
    }
}

std::string CbCompassArt(u32 fileId) {
    const CbCompassArtFile* f = FileOf(fileId);
    if (!f)
        return {};
    return CbWriteTexturePixels(ATEX_MAGIC, f->format, {f->width, f->height}, CbCompassArtPixels(fileId));
}

std::map<u32, std::string> CbCompassArtFiles() {
    std::map<u32, std::string> files;
    for (const CbCompassArtFile& f : CB_COMPASS_ART_FILES)
        files[f.fileId] = CbCompassArt(f.fileId);
    return files;
}
