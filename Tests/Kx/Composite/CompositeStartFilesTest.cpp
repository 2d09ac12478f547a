// The select screen's characters are made before any map's manifest is fetched: from the start
// files alone, as an installed client has them, every race, sex and profession the screen can
// show is combined from its parts rather than left the placeholder.
#include <map>
#include <string>

#include "Tests/Kx/Composite/CompositeFixture.h"
#include "Tests/Support/LogLines.h"
#include "Tools/ContentBuilder/CbStartFiles.h"

namespace CompositeStartFilesTests {

using namespace CompositeTest;

namespace {

class CompositeStartFiles : public Fixture {
protected:
    const std::map<u32, std::string>& ContentFiles() const override {
        static const std::map<u32, std::string> s_files = CbStartFiles();
        return s_files;
    }
};

}  // namespace

TEST_F(CompositeStartFiles, EveryRaceSexAndProfessionIsCombinedFromTheStartFiles) {
    TestSupport::LogLines log;
    // The select screen's flags: the alternate skeleton, its model created with flags 272.
    const u32 flags = COMPOSITE_CREATE_ALT_SKELETON | COMPOSITE_CREATE_SKELETON_272;
    for (u32 race = 0; race < CB_COMPOSITE_RACES; ++race)
        for (u32 sex = 0; sex < 2; ++sex)
            for (u32 profession = 1; profession <= 10; ++profession) {
                HCompositePlayer p = Player({.profession = profession, .race = race, .sex = sex}, flags);
                Refresh();
                HModel model = Keep(CompositeGetModel(p));
                EXPECT_TRUE(ModelIsLoaded(model)) << "race " << race << ", sex " << sex << ", profession " << profession;
                Release();
            }
    EXPECT_EQ(log.Count("the composite stays the placeholder"), 0u);
}

}  // namespace CompositeStartFilesTests
