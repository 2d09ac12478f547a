#include "Tools/ContentBuilder/CbBookArt.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Ui/Social/Book/BkPageTurn.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbSound.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 DEVICE_MODEL = 329762, DEVICE_SEQUENCE = 0x30502BC2;
constexpr u32 PAPER = 0xFFEADBB8, PAPER_EDGE = 0xFFC9B48A, INK = 0xFF3A2A18, LEATHER = 0xFF5A2E1C,
              BRASS = 0xFFB08A3C, TEAL = 0xFF1E6E72;

u32 Mix(u32 a, u32 b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const float x = (float)((a >> shift) & 0xFF), y = (float)((b >> shift) & 0xFF);
        out |= (u32)std::lround(x + (y - x) * t) << shift;
    }
    return out;
}

// Paper of w x h whose outer edge (the left when `spineRight`, else the right) darkens, with a
// faint band every 18 rows like laid paper.
std::vector<u32> Paper(u32 w, u32 h, bool spineRight, u32 base = PAPER) {
    std::vector<u32> px(w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const float edge = spineRight ? (float)x / (float)w : 1 - (float)x / (float)w;
            const float spine = 1 - edge;
            u32 c = Mix(base, PAPER_EDGE, std::pow(1 - edge, 6.0f) * 0.8f);
            c = Mix(c, 0xFF8C7450, std::pow(1 - spine, 12.0f) * 0.6f);
            if (y % 18 == 0)
                c = Mix(c, PAPER_EDGE, 0.15f);
            px[y * w + x] = c;
        }
    return px;
}

// A shadow strip: dark at one side fading to nothing at the other.
std::vector<u32> Shadow(u32 w, u32 h, bool darkLeft) {
    std::vector<u32> px(w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const float t = darkLeft ? 1 - (float)x / (float)w : (float)x / (float)w;
            const u32 alpha = (u32)std::lround(160 * t * t);
            px[y * w + x] = alpha << 24;
        }
    return px;
}

// The folded corner: the paper's back in the lower right triangle, a crease along the fold.
std::vector<u32> Corner() {
    Canvas c(64, 64);
    c.Fill(Triangle(64, 0, 64, 64, 0, 64), 0xFFD8C49A);
    c.Fill(Segment(64, 0, 0, 64, 1), 0xC0806848);
    return c.Pixels();
}

// Three 64 x 36 button faces stacked in 64 x 128 (normal, hot, pushed): a leather tab with a
// brass mark, a cross for the close button or three lines for the contents.
std::vector<u32> ButtonFaces(bool close) {
    Canvas c(64, 128);
    const u32 faces[3] = {LEATHER, Mix(LEATHER, 0xFFFFFFFF, 0.2f), Mix(LEATHER, 0xFF000000, 0.3f)};
    for (u32 i = 0; i < 3; ++i) {
        const float y = 36.0f * (float)i;
        c.Fill(RoundBox(2, y + 2, 62, y + 34, 8), faces[i]);
        c.Fill(RoundBox(2, y + 2, 62, y + 34, 8), 0x40000000, 0, 0, ~0u, ~0u, 0.3f);
        if (close) {
            c.Fill(Segment(24, y + 10, 40, y + 26, 2.5f), BRASS);
            c.Fill(Segment(40, y + 10, 24, y + 26, 2.5f), BRASS);
        } else {
            for (u32 l = 0; l < 3; ++l)
                c.Fill(Segment(20, y + 11 + 7.0f * (float)l, 44, y + 11 + 7.0f * (float)l, 1.5f), BRASS);
        }
    }
    return c.Pixels();
}

// Fifteen 32 x 32 check images in 256 x 64 (eight a row): five variants of three states
// (normal, hover, pressed). Variant 2 a device's slot, 3 the check mark of a placed page, 4 the
// box of a page that can be placed; 0 and 1 plain boxes.
std::vector<u32> CheckImages() {
    Canvas c(256, 64);
    for (u32 i = 0; i < 15; ++i) {
        const float x = 32.0f * (float)(i % 8), y = 32.0f * (float)(i / 8);
        const u32 variant = i / 3, state = i % 3;
        const u32 box = state == 0 ? PAPER_EDGE : state == 1 ? 0xFFF4E8C8 : 0xFFA89068;
        c.Fill(RoundBox(x + 6, y + 6, x + 26, y + 26, 3), variant == 2 ? TEAL : box);
        c.Fill(Cut(RoundBox(x + 6, y + 6, x + 26, y + 26, 3), RoundBox(x + 8, y + 8, x + 24, y + 24, 2)),
               INK);
        if (variant == 3)
            c.Fill(
                Join({Segment(x + 9, y + 16, x + 14, y + 22, 2), Segment(x + 14, y + 22, x + 24, y + 9, 2)}),
                TEAL);
        if (variant == 4 || variant == 2)
            c.Fill(Join({Segment(x + 16, y + 10, x + 16, y + 22, 1.5f),
                         Segment(x + 10, y + 16, x + 22, y + 16, 1.5f)}),
                   INK);
    }
    return c.Pixels();
}

// The scroll bar's arrows in 64 x 16: up, down, up pressed, down pressed.
std::vector<u32> ScrollArrows() {
    Canvas c(64, 16);
    for (u32 i = 0; i < 4; ++i) {
        const float x = 16.0f * (float)i;
        const bool up = i % 2 == 0, pressed = i >= 2;
        c.Fill(RoundBox(x + 1, 1, x + 15, 15, 3), pressed ? 0xFFA89068 : PAPER_EDGE);
        c.Fill(up ? Triangle(x + 8, 4, x + 12, 11, x + 4, 11) : Triangle(x + 4, 5, x + 12, 5, x + 8, 12),
               INK);
    }
    return c.Pixels();
}

std::vector<u32> Solid(u32 w, u32 h, const Sdf& shape, u32 argb) {
    Canvas c(w, h);
    c.Fill(shape, argb);
    return c.Pixels();
}

// A page picture of 64 x 128 whose top 60 x 83 show (the page's window on it): a small scene in
// a frame, its sky and ground tinted by the file's number so that every page has its own.
std::vector<u32> Picture(u32 fileId) {
    Canvas c(64, 128);
    const float hue = (float)(fileId % 7) / 7.0f;
    const u32 sky = Mix(0xFF8FB8D8, 0xFFD8A070, hue), ground = Mix(0xFF5C7A3A, 0xFF7A5C3A, hue);
    c.Fill(Box(0, 0, 60, 83), PAPER_EDGE);
    c.Fill(Box(3, 3, 57, 52), sky);
    c.Fill(Box(3, 52, 57, 80), ground);
    c.Fill(Circle(20.0f + (float)(fileId % 5) * 6, 22, 7), 0xFFF4E0A0);
    c.Fill(Triangle(10, 52, 30, 30, 50, 52), Mix(ground, 0xFF000000, 0.3f));
    return c.Pixels();
}

std::string Dxt5(Coord2u dims, const std::vector<u32>& px) {
    return CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, dims, px);
}

}  // namespace

std::map<u32, std::string> CbBookArtFiles() {
    std::map<u32, std::string> files = {
        {332762, Dxt5({256, 512}, Paper(256, 512, false, 0xFFD6D2C4))},  // the device's page
        {329763, Dxt5({128, 512}, Paper(128, 512, true, 0xFF8E8A7C))},   // the device's side strip
        {335309, Dxt5({64, 64}, Solid(64, 64, Ring(32, 32, 26, 3), BRASS))},
        {329742, Dxt5({256, 512}, Paper(256, 512, true))},  // left page with a picture
        {329744, Dxt5({256, 512}, Paper(256, 512, true))},  // left page without one
        {329765, Dxt5({128, 128},
                      Solid(128, 128, Cut(RoundBox(20, 12, 108, 116, 6), Triangle(60, 12, 108, 12, 108, 60)),
                            0xFFBFAE8A))},                               // the missing page
        {329746, Dxt5({256, 512}, Paper(256, 512, false))},              // right page
        {329768, Dxt5({512, 512}, Paper(512, 512, false, 0xFFF0E4C4))},  // the letter
        {332766, Dxt5({128, 512}, Shadow(128, 512, false))},
        {332768, Dxt5({128, 512}, Shadow(128, 512, true))},
        {332770, Dxt5({64, 64}, Corner())},
        {329767, Dxt5({64, 128}, ButtonFaces(true))},
        {332772, Dxt5({64, 128}, ButtonFaces(false))},
        {329741, Dxt5({256, 64}, CheckImages())},
        {329770, Dxt5({64, 16}, ScrollArrows())},
        {329771, Dxt5({16, 16}, Solid(16, 16, RoundBox(2, 1, 14, 15, 4), LEATHER))},
        {329772, Dxt5({16, 16}, Solid(16, 16, Box(6, 0, 10, 16), PAPER_EDGE))},
        {134684,
         Dxt5({32, 32}, Solid(32, 32, Join({Triangle(4, 2, 4, 26, 20, 18)}), INK))},  // the book's hand
        {332773, Dxt5({256, 512}, Paper(256, 512, false, 0xFF6A4A30))},               // the album's cover
        {332775,
         Dxt5({64, 64}, Solid(64, 64, Cut(RoundBox(2, 2, 62, 62, 6), RoundBox(6, 6, 58, 58, 4)), BRASS))},
    };
    // Every plain page picture and cover of the books' tables.
    std::set<u32> pictures;
    for (u32 b = 0; b < ITEM_BOOKS; ++b) {
        const ConstItemBook* book = ConstItemGetBook(b);
        if (book->book != b)
            continue;
        if (book->picture)
            pictures.insert(book->picture);
        for (u32 i = book->pageStart; i < book->pageTerm && i < ITEM_PAGES; ++i) {
            const ConstItemPage* page = ConstItemGetPage(i);
            if (page->fileId && !(page->flags & 0x1))
                pictures.insert(page->fileId);
        }
    }
    for (u32 id : pictures)
        if (!files.count(id))
            files[id] = CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT1, {64, 128}, Picture(id));
    // The device's model with the one animation it plays as a page goes in (a second long).
    const MpBytes device = MpPackModel(MpSampleEffect(DEVICE_SEQUENCE, 100000));
    files[DEVICE_MODEL] = std::string(device.begin(), device.end());
    return files;
}

std::map<u32, std::string> CbBookSoundFiles() {
    constexpr u32 FRAMES = 12;  // about a third of a second
    return {{BK_SOUND_TURN, CbSoundQuietStream(FRAMES)},
            {BK_SOUND_RUN, CbSoundQuietStream(2 * FRAMES)},
            {BK_SOUND_FALL_BACK, CbSoundQuietStream(FRAMES)}};
}
