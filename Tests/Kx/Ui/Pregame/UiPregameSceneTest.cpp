// The pregame scene's content from the start files alone, as an installed client has it when
// the login screen comes: the nine scene models load, the stage's attach point gives the
// character's spot at the origin facing the select screen's camera (+y), the first music is
// there and the second is not (it is fetched while the scene stands).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/MdlAnim.h"
#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tools/ContentBuilder/CbPregameScene.h"
#include "Tools/ContentBuilder/CbStartFiles.h"

namespace UiPregameSceneTests {

namespace {

class PregameSceneContent : public CompositeTest::Fixture {
protected:
    const std::map<u32, std::string>& ContentFiles() const override {
        static const std::map<u32, std::string> s_files = CbStartFiles();
        return s_files;
    }
};

}  // namespace

TEST_F(PregameSceneContent, TheModelsLoadAndTheStageGivesTheSpot) {
    const float origin[3] = {0, 0, 0};
    HModel models[9] = {};
    for (u32 i = 0; i < 9; ++i) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(CB_PREGAME_SCENE_MODELS[i], path);
        models[i] = ModelCreate(path, origin, 0x22);
        ModelUpdate(models[i], 0, nullptr, 0);
        EXPECT_TRUE(ModelIsLoaded(models[i])) << "model " << i;
    }
    TArray<float> positions, directions;
    ModelGetLinkPoints(models[0], CB_PREGAME_POINT_SPOT, &positions, &directions);
    ASSERT_EQ(positions.Count(), 3u);
    ASSERT_EQ(directions.Count(), 3u);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_NEAR(positions[k], 0.0f, 1e-4f) << k;
        EXPECT_NEAR(directions[k], k == 1 ? 1.0f : 0.0f, 1e-4f) << k;
    }
    for (HModel m : models)
        HandleClose(m);
    EXPECT_TRUE(FileExistsInArchive(nullptr, CB_PREGAME_MUSIC_FIRST, 0));
    EXPECT_FALSE(FileExistsInArchive(nullptr, CB_PREGAME_MUSIC_SECOND, 0));
}

}  // namespace UiPregameSceneTests
