// The completion overlay's medal as the player sees it: the content builder's model for a mission
// medal (medal 1 in a map of category 2) played by the overlay in the middle of a cleared view of
// 1,024 x 768, drawn by the real back end offscreen on Mesa, without notes or rewards. A frame
// early in the medal's sequence is compared with the reference kept beside this file
// (Golden/GmQuestCompleteMedal.png): every channel within 8 on at least 99.5% of the pixels.
// THV_UPDATE_GOLDEN=1 writes the reference again (look at it before it is kept).
#include <gtest/gtest.h>

#include "Engine/Frame/FrameWords.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmQuestComplete.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tools/ContentBuilder/CbQuestModels.h"

namespace GmQuestCompleteGlTests {

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 MEDAL_CATEGORY = 2;

// The first map of the category (word 1 of its record); MISSION_MAPS when none is.
u32 MapOfCategory(u32 category) {
    for (u32 map = 0; map < MISSION_MAPS; ++map)
        if (ConstMissionGet(map)[1] == category)
            return map;
    return MISSION_MAPS;
}

class GmQuestCompleteGlTest : public DrawnWindowFixture {
protected:
    GmQuestCompleteGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void PutFiles(TestSupport::TestArchive& archive) override {
        for (const auto& [id, bytes] : CbQuestCompleteModelFiles())
            archive.Put(id, bytes);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        s_map = MapOfCategory(MEDAL_CATEGORY);
        ASSERT_LT(s_map, MISSION_MAPS);
        GmUiProcs p{};
        p.missionGetMapId = [] { return s_map; };
        GmSetUiProcs(&p);
    }
    void StopModules() override { GmSetUiProcs(nullptr); }

    static inline u32 s_map = 0;
};

}  // namespace

TEST_F(GmQuestCompleteGlTest, TheMedalStandsInTheMiddleOfTheView) {
    // As the game view makes it: over the whole view, drawing its models.
    const FrameId overlay =
        FrameCreate(root, FRAME_STYLE_FILL_PARENT | FRAME_STYLE_MODEL_RENDER, 8, GmQuestCompleteProc, 0, nullptr);
    const u32 medal = 1;
    FrameBroadcastWords(UI_MSG_RECORD_LIST, {0, 0, 0, medal});
    // A few frames into the sequence.
    GoldenImage::Rgb shot;
    for (int i = 0; i < 4; ++i)
        shot = TestSupport::InterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure = GoldenImage::CheckReference(
        shot, "Tests/Kx/Ui/Social/Quest/Gl/Golden/GmQuestCompleteMedal.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(overlay);
}

}  // namespace GmQuestCompleteGlTests
