// The unlock types of the store and merchant windows over the account's features: which
// features make each type, its name and what the account has left of it.
#include <gtest/gtest.h>

#include <functional>

#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Ui/Common/UiAccountFeature.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/TestSupport.h"

namespace UiAccountFeatureTests {

namespace {

// Each feature has a remaining amount of its own bit, so that a sum names the features in it.
u32 Remaining(u32 feature) {
    switch (feature) {
        case 2: return 1;
        case 3: return 2;
        case 4: return 4;
        case 5: return 8;
        case 36: return 16;
        case 44: return 32;
        case 45: return 64;
        default: return 128;
    }
}

class UiAccountFeatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiModuleProcs procs{};
        procs.accountFeatureRemaining = Remaining;
        UiSetModuleProcs(&procs);
    }
    void TearDown() override { UiSetModuleProcs(nullptr); }
};

}  // namespace

TEST_F(UiAccountFeatureTest, EachUnlockTypeCountsItsFeatures) {
    struct Case {
        u32 type, namedBy, remaining;
    } cases[] = {
        {0, 5, 8}, {1, 36, 16}, {2, 4, 4}, {3, 2, 32 + 1}, {4, 3, 64 + 2},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(UiAccountFeatureGetRemaining(k.type), k.remaining) << k.type;
        EXPECT_EQ(UiAccountFeatureGetNameTextId(k.type), ConstAccountGetFeatureText(k.namedBy)) << k.type;
    }
    // Nothing left of the account's features: nothing left of any type.
    UiSetModuleProcs(nullptr);
    for (u32 type = 0; type < UI_UNLOCK_TYPES; ++type)
        EXPECT_EQ(UiAccountFeatureGetRemaining(type), 0u) << type;
}

TEST_F(UiAccountFeatureTest, FeaturesGiveTheirUnlockType) {
    const struct {
        u32 feature, type;
    } cases[] = {{2, 3}, {44, 3}, {3, 4}, {45, 4}, {4, 2}, {5, 0}, {36, 1},
                 {0, UI_UNLOCK_NONE}, {1, UI_UNLOCK_NONE}, {6, UI_UNLOCK_NONE}, {43, UI_UNLOCK_NONE},
                 {46, UI_UNLOCK_NONE}, {131, UI_UNLOCK_NONE}, {0xFFFFFFFF, UI_UNLOCK_NONE}};
    for (const auto& k : cases)
        EXPECT_EQ(UiAccountFeatureGetUnlockType(k.feature), k.type) << k.feature;
}

// The types are the windows' own values: one past them is a programming error.
TEST(UiAccountFeature, AnUnlockTypePastFourStopsTheProgram) {
    for (const auto& body : {std::function<void()>([] { UiAccountFeatureGetRemaining(5); }),
                             std::function<void()>([] { UiAccountFeatureGetNameTextId(5); })}) {
        const auto r = TestSupport::RunChild(body);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("No valid case for switch variable"), std::string::npos) << r.output;
    }
}

}  // namespace UiAccountFeatureTests
