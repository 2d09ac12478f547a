// The skill tooltip as the player sees it: the mouse rests on a frame that carries the tooltip,
// and the frame layer shows it in the tip box, drawn by the real back end in an offscreen window
// of 1,024 x 768 on Mesa with the content builder's art and English texts. Four tips: a skill
// with no figures (its name alone above the description), a skill with all seven figures, and a
// hero's skill with each hint, one naming the key bound to key action 208 and one naming action
// 208 itself when no key is bound to it. Each frame, once the art has arrived, is compared with
// the reference kept beside this file (Golden/TipSkill<Case>.png): every channel within 8 on at
// least 99.5% of the pixels. THV_UPDATE_GOLDEN=1 writes the references again (look at them
// before they are kept).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Controls/CtlTextMl.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/GmTipSkill.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbSkillImageArt.h"

namespace GmTipSkillShots {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
// The texts the tips show: every id of the English string file below this bound.
constexpr u32 TEXT_IDS_BELOW = 100000;
// The owner of the tooltip, and the point the mouse rests on (from the root's bottom left).
constexpr FrameVec2 OWNER_AT{160, 240}, OWNER_SIZE{48, 48};
constexpr float MOUSE[2] = {184, 264};
// The test's skill records (ids of the table, the records replaced by the tests' own).
constexpr u32 BARE = 40, FULL = 41, HERO_SKILL = 42;
// The key bound to action 208 in the first hint's case.
constexpr u32 HINT_KEY = 30;

class GmTipSkillScreenshotGlTest : public DrawnWindowFixture {
protected:
    GmTipSkillScreenshotGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void PutFiles(TestSupport::TestArchive& archive) override {
        for (const u32 art : {UI_CTL_TIP_ART_PLAIN, UI_CTL_TIP_ART_FRAMED, UI_CTL_TIP_ART_CLOSE})
            archive.Put(art, CbShellArt(art));
        for (const auto& [id, bytes] : CbSkillImageArtFiles())  // the figures' icons among them
            archive.Put(id, bytes);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        for (u32 id = 1; id < TEXT_IDS_BELOW; ++id)
            CacheText(id);
        SkillsTest::InstallFakes();
        GmUiProcs procs = GmProcs();
        procs.skActivationText = GmSkActivationText;
        GmSetUiProcs(&procs);
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, 0);
        m_owner = FrameCreate(root, 0, 40, FrameDefProc, 0, nullptr);
        FrameSetRect(m_owner, OWNER_AT, OWNER_SIZE);
        FrameSetMouseFlags(m_owner, MOUSE_FLAG_HOVER, 0);
    }
    void StopModules() override { SkillsTest::RemoveFakes(); }

    // A record of the tests with the texts of the table's skill of the same id: its name, its
    // description and its concise description; one value scales with the attribute, two do
    // not.
    static ConstSkill& Record(u32 id, u32 type) {
        const ConstSkill* table = ConstSkillGet(id);
        ConstSkill& s = SkillsTest::Make(id, type);
        s.name = table->name;
        s.description = table->description;
        s.shortDescription = table->shortDescription;
        s.scaleB[0] = 5, s.scaleB[1] = 20;
        s.scaleC[0] = s.scaleC[1] = 3;
        s.scaleA[0] = s.scaleA[1] = 4;
        s.data4 = 0x7FFFFFFF;  // a hidden recharge: no figure
        return s;
    }

    // The tooltip shown while the mouse rests on its owner, matched with its reference.
    void Check(const TipSkillMsgCreate& create, const char* reference) {
        FrameSetTooltip(m_owner, 0, GmTipSkillProc, (uintptr_t)&create, sizeof create);
        TestSupport::InterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);  // the owner laid out where the mouse goes
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, MOUSE[0], MOUSE[1], 0);
        const GoldenImage::Rgb shot = TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
        const FrameId tip = FrameGetChild(0, FRAME_CHILD_TOOLTIP);
        ASSERT_TRUE(tip) << reference;
        ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
        const std::string failure = GoldenImage::CheckReference(shot, reference, TOLERANCE, SHARE);
        EXPECT_TRUE(failure.empty()) << failure;
    }

    FrameId m_owner = 0;
};

// No costs, no times: the header is the name alone, and the box is as wide as the description
// measured at 200 units.
TEST_F(GmTipSkillScreenshotGlTest, ASkillWithoutFiguresShowsItsNameAlone) {
    Record(BARE, 3);
    Check({BARE, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0}, "Tests/Kx/Ui/Skills/Gl/Golden/TipSkillBare.png");
}

// Adrenaline, energy, sacrifice, activation, recharge, upkeep and the special figure, reading
// 7, 4, 9, 3, 1, 5, 6 from left to right at the top right.
TEST_F(GmTipSkillScreenshotGlTest, ASkillWithEveryFigure) {
    ConstSkill& s = Record(FULL, 3);
    s.flags = SKILL_FLAG_SHOWN_A;
    s.adrenaline = 50;
    s.energy = 5;
    s.shown2 = 10;
    s.activation = 1.5f;
    s.data4 = 20;
    s.scaleA[0] = 0x20000;
    s.shown = 3;
    Check({FULL, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0}, "Tests/Kx/Ui/Skills/Gl/Golden/TipSkillFull.png");
}

// A hero's skill at level 8: under the description, on a line of its own, the hint that names
// the key bound to action 208; with no key bound, the hint names action 208's own key.
TEST_F(GmTipSkillScreenshotGlTest, AHerosSkillEndsWithTheHintAndItsKey) {
    ConstSkill& s = Record(HERO_SKILL, 3);
    s.activation = 0.75f;
    s.energy = 5;
    std::vector<u32> remap(KEY_REMAP_COUNT);
    FrameGetKeyRemap(KEY_REMAP_COUNT, remap.data());
    for (u32& k : remap)
        if (k == GM_TIP_SKILL_HINT_KEY)
            k = 0;
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap.data());
    Check({HERO_SKILL, GM_TIP_SKILL_FLAG_ENABLE_AI_HINT, GM_TIP_SKILL_POWER_LEVEL, 0, 8},
          "Tests/Kx/Ui/Skills/Gl/Golden/TipSkillHeroNoKey.png");
    remap[HINT_KEY] = GM_TIP_SKILL_HINT_KEY;
    FrameSetKeyRemap(KEY_REMAP_COUNT, remap.data());
    Check({HERO_SKILL, GM_TIP_SKILL_FLAG_DISABLE_AI_HINT, GM_TIP_SKILL_POWER_LEVEL, 0, 8},
          "Tests/Kx/Ui/Skills/Gl/Golden/TipSkillHeroKey.png");
}

}  // namespace GmTipSkillShots
