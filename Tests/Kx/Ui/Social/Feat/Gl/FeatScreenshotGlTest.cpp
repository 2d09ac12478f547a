// The feat board and the credits browser as the player sees them: drawn by the real back end in
// an offscreen window of 1,024 x 768 on Mesa, with the content builder's art, forms and English
// texts. The board shows a feat's description and its first tab's five lines (three medals,
// then ranks 4 and 5, every other line on its band); the browser beside it shows chapter 3's
// records. One frame, once the art has arrived, is compared with the reference kept beside this
// file (Golden/FeatAndCredits.png): every channel within 8 on at least 99.5% of the pixels.
// THV_UPDATE_GOLDEN=1 writes the reference again (look at it before it is kept).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Const/ConstCredit.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Credits/Credits.h"
#include "Kx/Ui/Social/Feat/Feat.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbFeatArt.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 FEAT = 3, CATEGORY = 3;
constexpr u32 TEXTS[] = {1, 4, 8, 27505, 31715, 31843, 58890, 32232, 32233, 58891, 34034};
const char16_t* const CHAPTERS[] = {u"", u"The Vale", u"The Fens", u"The Causeway", u"The North", u"Beyond"};

std::map<std::tuple<u32, u32, u32>, MissionFeatEntry>& Records() {
    static std::map<std::tuple<u32, u32, u32>, MissionFeatEntry> records;
    return records;
}

class FeatScreenshotGlTest : public DrawnWindowFixture {
protected:
    FeatScreenshotGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void PutFiles(TestSupport::TestArchive& archive) override {
        for (const auto& [id, bytes] : CbFeatArtFiles())
            archive.Put(id, bytes);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        std::vector<u32> ids(std::begin(TEXTS), std::end(TEXTS));
        ids.push_back(ConstFeatGet(FEAT)->text);
        u32 cursor = 0;
        while (const ConstCredit* r = ConstCreditGetNext(CATEGORY, &cursor))
            for (u32 id : {r->heading, r->subheading, r->singleColumn, r->twoColumn})
                if (id != CONST_TEXT_NONE)
                    ids.push_back(id);
        for (u32 id : ids)
            if (const char16_t* text = CbStringFileText(nullptr, 0, id))
                CtlTest::CachedText(text, id);
        // The content has no chapter names yet: ours.
        for (u32 chapter = 1; chapter <= CREDITS_CHAPTERS; ++chapter)
            CtlTest::CachedText(CHAPTERS[chapter], ConstChapterGet(chapter));
        const char16_t* const teams[] = {u"The Lantern Keepers", u"Ashdown Wardens", u"Fen Runners",
                                         u"Copper Guard", u"Quiet Oaks"};
        for (u32 rank = 0; rank < 5; ++rank) {
            MissionFeatEntry& e = Records()[{FEAT, 0, rank}];
            e = MissionFeatEntry{};
            e.a = FEAT;
            e.b = 1;
            e.index = rank;
            e.value = 9400 - rank * 650;
            e.text = TextEncode(8, TEXT_PARAM_LITERAL1, teams[rank], 0u);
            e.nameCount = 1;
            e.names[0] = u"Tamsin";
        }
        GmUiProcs p{};
        p.missionFeatGet = [](u32 feat, u32 category, u32 index) -> const MissionFeatEntry* {
            const auto it = Records().find({feat, category, index});
            return it == Records().end() ? nullptr : &it->second;
        };
        GmSetUiProcs(&p);
    }
    void StopModules() override {
        GmSetUiProcs(nullptr);
        Records().clear();
    }
    GoldenImage::Rgb SettledFrame() {
        return TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
    }
};

}  // namespace

TEST_F(FeatScreenshotGlTest, TheFeatBoardAndTheCreditsBrowserMatchTheirReference) {
    const FrameId board = FrameCreate(root, 0x20, 30, FeatBoardProc, 0, u"FeatBoard");
    FrameAddClass(board, UiCtlDlgProc, 0x59);
    FrameSetRect(board, {24, 120}, {440, 520});
    const uintptr_t open[2] = {0, FEAT};
    FrameSendMessage(board, UI_MSG_FEAT_BOARD, (uintptr_t)open, 2);
    const uintptr_t lists[2] = {FEAT, 0};
    FrameSendMessage(board, UI_MSG_FEATS_CHANGED, (uintptr_t)lists, 2);

    const FrameId credits = FrameCreate(root, 0x1020, 3, CreditsProc, 0, u"CreditsBrowser");
    FrameAddClass(credits, UiCtlDlgProc, 89);
    FrameSetRect(credits, {560, 160}, {380, 480});
    FrameSendMessage(credits, CREDITS_MSG_SHOW, CATEGORY, 0);

    const GoldenImage::Rgb shot = SettledFrame();
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure = GoldenImage::CheckReference(
        shot, "Tests/Kx/Ui/Social/Feat/Gl/Golden/FeatAndCredits.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(credits);
    FrameDestroy(board);
}
