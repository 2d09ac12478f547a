// The skill image's art as its controls read it: each file an image of the size its image list
// or texture expects, one level; the frame cells, laid over the icon by their alpha, clear
// inside their shape and opaque at the rim and outside it; every image of a list a picture of its own; and an opaque 64 x 64 icon
// of every file the skill table names, professions told apart by colour.
#include <gtest/gtest.h>

#include <set>

#include "Engine/Gr/GrImage.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Game/Controls/GmCtlSkArt.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCapture.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Tools/ContentBuilder/CbSkillImageArt.h"

namespace {

// Image i of a list file, cut as the image lists cut it: side by side, as many a row as fit.
std::vector<u32> Image(const std::vector<u32>& pixels, const GmCtlSkArtFile& f, u32 i) {
    const u32 columns = f.art.x / f.image.x;
    std::vector<u32> c;
    for (u32 y = 0; y < f.image.y; ++y)
        for (u32 x = 0; x < f.image.x; ++x)
            c.push_back(pixels[(i / columns * f.image.y + y) * f.art.x + i % columns * f.image.x + x]);
    return c;
}

u32 Opaque(const std::vector<u32>& pixels) {
    u32 n = 0;
    for (u32 p : pixels)
        n += (p >> 24) == 0xFF;
    return n;
}

struct Read {
    u32 format = 0, levels = 0;
    Coord2u dims{};
};
Read ReadFile(const std::string& data) {
    Read r;
    EXPECT_TRUE(GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &r.format, &r.dims, &r.levels));
    return r;
}

const GmCtlSkArtFile LISTS[] = {
    GM_CTL_SK_ART_ADRENALINE,    GM_CTL_SK_ART_PENDING,       GM_CTL_SK_ART_KEYS,    GM_CTL_SK_ART_MARKS,
    GM_CTL_SK_ART_EXTRA,         GM_CTL_SK_ART_HIGHLIGHT,     GM_CTL_SK_ART_READY,   GM_CTL_SK_ART_DROP_TARGET,
    GM_CTL_SK_ART_LINK_PROVIDED, GM_CTL_SK_ART_LINK_REQUIRED, GM_CTL_SK_ART_WEAPONS, GM_CTL_SK_ART_FAILED,
    GM_CTL_SK_ART_WAITING,       GM_CTL_SK_ART_UNAVAILABLE,   GM_CTL_SK_ART_FIGURES, GM_CTL_SK_ART_MENU_FACES,
    GM_CTL_SK_ART_MENU_ICONS,    GM_CTL_SK_ART_MENU_HIGHLIGHT,
};

// The images a list leaves clear: the figures' 6, 8 and 9, the menu icons' 6 and 11 (no icon value
// shows it).
bool Unused(const GmCtlSkArtFile& f, u32 i) {
    if (f.fileId == GM_CTL_SK_ART_FIGURES.fileId)
        return i == 6 || i == 8 || i == 9;
    return f.fileId == GM_CTL_SK_ART_MENU_ICONS.fileId && (i == 6 || i == 11);
}

}  // namespace

TEST(CbSkillImageArt, FilesAreImagesOfTheListsSizesWithAPictureForEveryImage) {
    const std::map<u32, std::string> files = CbSkillImageArtFiles();
    struct Expect {
        u32 id;
        Coord2u dims;
    };
    std::vector<Expect> expected = {{GM_CTL_SK_IMAGE_FRAMES_FILE, {256, 256}},
                                    {GM_CTL_SK_IMAGE_EMPTY_FILE, {64, 64}},
                                    {GM_CTL_SK_CAPTURE_TEXTURE, {256, 256}}};
    for (const GmCtlSkArtFile& f : LISTS)
        expected.push_back({f.fileId, f.art});
    EXPECT_EQ(files.size(), expected.size());
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_EQ(files.count(e.id), 1u);
        const Read r = ReadFile(files.at(e.id));
        EXPECT_EQ(r.format, CbSkillImageArtFormat(e.id));
        EXPECT_EQ(r.dims.x, e.dims.x);
        EXPECT_EQ(r.dims.y, e.dims.y);
        EXPECT_EQ(r.levels, 1u);
        Coord2u dims{};
        EXPECT_EQ(CbSkillImageArtPixels(e.id, &dims).size(), (size_t)e.dims.x * e.dims.y);
        EXPECT_EQ(dims.x, e.dims.x);
    }
    // Every list's images fit its art, and those a list shows are pictures of their own: the
    // animations' 16 steps, the 22 key labels, the six links each way, the nine weapons, the
    // menus' three faces and 17 icons unlit and lit. The unused images stay clear.
    for (const GmCtlSkArtFile& f : LISTS) {
        SCOPED_TRACE(f.fileId);
        const u32 columns = f.art.x / f.image.x;
        ASSERT_GT(columns, 0u);
        EXPECT_LE((f.count + columns - 1) / columns * f.image.y, f.art.y);
        const std::vector<u32> pixels = CbSkillImageArtPixels(f.fileId);
        std::set<std::vector<u32>> images;
        u32 shown = 0;
        for (u32 i = 0; i < f.count; ++i) {
            if (Unused(f, i)) {
                for (u32 p : Image(pixels, f, i))
                    EXPECT_EQ(p >> 24, 0u) << i;
                continue;
            }
            const std::vector<u32> image = Image(pixels, f, i);
            u32 drawn = 0;
            for (u32 p : image)
                drawn += (p >> 24) > 0x20;
            EXPECT_GT(drawn, 0u) << i;
            images.insert(image);
            ++shown;
        }
        EXPECT_EQ(images.size(), shown);
    }
}

// The cell each icon quad picks: clear in the middle, where the icon shows; an opaque coloured
// rim; the dark bezel in the corners of the rounded, octagonal and round-cornered shapes. Each
// of the twelve cells its own picture, an elite cell not its plain one.
TEST(CbSkillImageArt, FrameCellsFrameTheIconByTypeAndElite) {
    const std::vector<u32> frames = CbSkillImageArtPixels(GM_CTL_SK_IMAGE_FRAMES_FILE);
    ASSERT_EQ(frames.size(), 256u * 256u);
    const GmCtlSkArtFile cells{GM_CTL_SK_IMAGE_FRAMES_FILE, {56, 56}, {256, 256}, GM_CTL_SK_IMAGE_QUADS};
    std::set<std::vector<u32>> pictures;
    for (u32 quad = 0; quad < GM_CTL_SK_IMAGE_QUADS; ++quad) {
        SCOPED_TRACE(quad);
        const std::vector<u32> cell = Image(frames, cells, GmCtlSkImageQuadCell(quad));
        pictures.insert(cell);
        EXPECT_EQ(cell[28 * 56 + 28] >> 24, 0u);
        EXPECT_EQ(cell[28 * 56 + 2] >> 24, 0xFFu);
        EXPECT_GT(Opaque(cell), 56u * 4 * 2);
        EXPECT_LT(Opaque(cell), 56u * 56u / 2);
    }
    EXPECT_EQ(pictures.size(), (size_t)GM_CTL_SK_IMAGE_QUADS);
    // The spell, signet and stance cells (quads 0, 2, 4) cover their corners with the bezel,
    // where the untyped one (quad 8), square, has its rim.
    const u32 bezel = Image(frames, cells, GmCtlSkImageQuadCell(0))[0];
    EXPECT_EQ(bezel >> 24, 0xFFu);
    for (u32 quad : {0u, 2u, 4u})
        EXPECT_EQ(Image(frames, cells, GmCtlSkImageQuadCell(quad))[2 * 56 + 2], bezel) << quad;
    EXPECT_NE(Image(frames, cells, GmCtlSkImageQuadCell(8))[2 * 56 + 2], bezel);
    EXPECT_EQ(Image(frames, cells, GmCtlSkImageQuadCell(8))[2 * 56 + 2] >> 24, 0xFFu);
}

// Every file the skill table names has an opaque 64 x 64 DXT1 icon; two skills of one type and
// different professions differ in colour, and the art files are no icon's.
TEST(CbSkillImageArt, EverySkillTableFileHasAnIcon) {
    const std::map<u32, std::string> icons = CbSkillIconFiles();
    std::set<u32> named;
    for (u32 i = 0; i < SKILLS; ++i) {
        const ConstSkill* s = ConstSkillGet(i);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->files[0], 0u) << i;
        for (u32 file : s->files)
            if (file)
                named.insert(file);
    }
    EXPECT_EQ(icons.size(), named.size());
    for (u32 file : named)
        ASSERT_EQ(icons.count(file), 1u) << file;
    for (const auto& [id, data] : CbSkillImageArtFiles())
        EXPECT_EQ(icons.count(id), 0u) << id;
    for (u32 i : {0u, 1u, SKILLS - 1}) {
        const Read r = ReadFile(icons.at(ConstSkillGet(i)->files[0]));
        EXPECT_EQ(r.format, (u32)GR_FORMAT_DXT1);
        EXPECT_EQ(r.dims.x, 64u);
        EXPECT_EQ(r.dims.y, 64u);
        EXPECT_EQ(r.levels, 1u);
        Coord2u dims{};
        EXPECT_EQ(Opaque(CbSkillImageArtPixels(ConstSkillGet(i)->files[0], &dims)), 64u * 64u);
        EXPECT_EQ(dims.x, 64u);
    }
    // The top left corner's colour follows the profession.
    const ConstSkill* first = nullptr;
    for (u32 i = 0; i < SKILLS; ++i) {
        const ConstSkill* s = ConstSkillGet(i);
        if (!first) {
            first = s;
        } else if (s->type == first->type && s->profession != first->profession) {
            EXPECT_NE(CbSkillImageArtPixels(s->files[0])[64 + 1], CbSkillImageArtPixels(first->files[0])[64 + 1]);
            break;
        }
    }
}
