#include "Tools/ContentBuilder/CbFeatArt.h"

#include <vector>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Ui/Social/Feat/Feat.h"
#include "Tools/ContentBuilder/CbShapes.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace {

struct Metal {
    u32 rim, face, shine;
};
// Gold, silver, bronze, and the ribbon's cloth for the ranks past the third.
constexpr Metal METALS[FEAT_MEDALS + 1] = {
    {0xFF9A7420, 0xFFE8C048, 0xFFFFF0A8},
    {0xFF707880, 0xFFC8D0D8, 0xFFF4F8FC},
    {0xFF6E4020, 0xFFC07840, 0xFFF0C090},
    {0xFF30405A, 0xFF5A7090, 0xFF90A8C8},
};

// A medal of side s whose top left corner is at (x, y).
void Medal(Canvas& c, float x, float y, float s, const Metal& m) {
    const float r = s / 2, cx = x + r, cy = y + r;
    c.Fill(Circle(cx, cy, r - 1), m.rim);
    c.Fill(Circle(cx, cy, r - 1 - s / 10), m.face);
    c.Fill(Circle(cx - r / 3, cy - r / 3, r / 4), m.shine, 0, 0, ~0u, ~0u, 0.6f);
}

std::vector<u32> Icons() {
    Canvas c(128, 32);
    for (u32 i = 0; i < FEAT_MEDALS; ++i)
        Medal(c, 32.0f * (float)i, 0, 32, METALS[i]);
    return c.Pixels();
}

// A medal under a ribbon: the ribbon's two tails over the top third, the medal below.
std::vector<u32> Medals() {
    Canvas c(256, 128);
    for (u32 i = 0; i <= FEAT_MEDALS; ++i) {
        const float x = 64.0f * (float)i;
        const Metal& m = METALS[i];
        c.Fill(Join({Triangle(x + 14, 0, x + 30, 0, x + 32, 40), Triangle(x + 50, 0, x + 34, 0, x + 32, 40)}),
               METALS[FEAT_MEDALS].face);
        if (i < FEAT_MEDALS)
            Medal(c, x + 6, 36, 52, m);
        else
            c.Fill(RoundBox(x + 16, 40, x + 48, 88, 6), m.rim);
    }
    return c.Pixels();
}

}  // namespace

std::map<u32, std::string> CbFeatArtFiles() {
    return {
        {FEAT_ART_ICONS, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {128, 32}, Icons())},
        {FEAT_ART_MEDALS, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT5, {256, 128}, Medals())},
    };
}
