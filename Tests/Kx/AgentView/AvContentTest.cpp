// The selection's art as the content builder writes it, opened by the views: the circles'
// textures are rings, clear inside and outside and white along the ring, the dashed one clear in
// its gaps; the target cursor lives for its first sequence.
#include <cmath>
#include <numbers>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/MapOverlay.h"
#include "Kx/AgentView/AvGhost.h"
#include "Tests/Kx/AgentView/AvFixture.h"
#include "Tools/ContentBuilder/CbAgentView.h"

namespace {

using namespace AvTest;

class AvContent : public AvFixture {
protected:
    AvContent() {
        static const GrTextureImageProcs image{GrImageReadData, GrImageReadCubeData, GrImageWriteFile};
        GrTextureSetImageProcs(&image);
        for (const auto& [id, bytes] : CbAgentViewFiles())
            m_files.PutBytes(id, bytes);
    }
    ~AvContent() override { GrTextureSetImageProcs(nullptr); }

    // The circle's alpha at a radius (a share of the half-width) and an angle from +u toward +v.
    static u32 Alpha(HGrTexture texture, f32 radius, f32 angle) {
        const f32 uv[2] = {0.5f + 0.5f * radius * std::cos(angle), 0.5f + 0.5f * radius * std::sin(angle)};
        return GrTextureSampleAlpha(texture, uv, 0);
    }

    ModelFiles m_files;
};

TEST_F(AvContent, TheCirclesAreRingsOfTheirArts) {
    constexpr f32 middle = (CB_AV_RING_INNER + CB_AV_RING_OUTER) / 2;
    constexpr f32 period = 2 * std::numbers::pi_v<f32> / CB_AV_DASHES;
    for (u32 art : {SELECT_ART_PLAIN, SELECT_ART_DASHED}) {
        SCOPED_TRACE(art);
        HMapOverlay overlay = AvSelectCreateMarker(40, art);
        ASSERT_NE(overlay, nullptr);
        HGrTexture texture = MapOverlayGetTexture(overlay, 0);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Alpha(texture, 0, 0), 0u);                     // the centre
        EXPECT_EQ(Alpha(texture, CB_AV_RING_INNER - 0.1f, 1), 0u);  // inside the ring
        EXPECT_EQ(Alpha(texture, 0.99f, 2), 0u);                 // outside it
        for (u32 dash = 0; dash < CB_AV_DASHES; ++dash) {
            SCOPED_TRACE(dash);
            // The middle of a dash, and of the gap after it (part of the ring when plain).
            EXPECT_GE(Alpha(texture, middle, (dash + 0.25f) * period), 240u);
            const u32 gap = Alpha(texture, middle, (dash + 0.75f) * period);
            if (art == SELECT_ART_DASHED)
                EXPECT_LE(gap, 15u);
            else
                EXPECT_GE(gap, 240u);
        }
        HandleClose(texture);
        HandleClose(overlay);
    }
}

TEST_F(AvContent, TheCursorLivesForItsFirstSequence) {
    const f32 point[2] = {700, 800};
    AvSelectSetTargetCursor(point, 0);
    AvGhost* cursor = AvSelectGetTargetCursor();
    ASSERT_NE(cursor, nullptr);
    AvTriggerUpdate(CB_AV_CURSOR_LENGTH - 0.01f);
    EXPECT_EQ(AvSelectGetTargetCursor(), cursor);
    AvTriggerUpdate(0.02f);
    EXPECT_EQ(AvSelectGetTargetCursor(), nullptr);
}

}  // namespace
