// The skill list as the player sees it: drawn by the real back end in an offscreen window of
// 1,024 x 768 on Mesa with the content builder's art, interface forms, skill icons and English
// texts. Twelve skills of the generated table, sorted by elite (two groups), in each of the three
// views: large icons, small icons and details, each compared with its reference kept beside this
// file (Golden/GmCtlSkList<View>.png): every channel within 8 on at least 99.5% of the pixels.
// THV_UPDATE_GOLDEN=1 writes the references again (look at them before they are kept).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbSkillImageArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace GmCtlSkListGlTests {

constexpr u32 SHOT_WIDTH = 1024, SHOT_HEIGHT = 768;
constexpr int SHOT_TOLERANCE = 8;
constexpr double SHOT_SHARE = 0.995;
constexpr u32 SHOT_CLEAR = 0xFF28303C;
constexpr u32 UI_FORM_FILE = 96337;
constexpr u32 SKILLS_SHOWN = 12;
// The texts the list shows besides the skills' names: figures, labels, the group header and the
// group names.
constexpr u32 TEXT_RANGES[][2] = {{1, 8}, {855, 910}, {59833, 59833}, {59869, 59870}};

class GmCtlSkListGlTest : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
            m_archive.Put(f.fileId, CbShellArt(f.fileId));
        m_archive.Put(UI_FORM_FILE, CbUiFormFile());
        for (const auto& [id, bytes] : CbSkillImageArtFiles())
            m_archive.Put(id, bytes);
        for (u32 skill = 1; skill < SKILLS && m_skills.size() < SKILLS_SHOWN; ++skill) {
            const ConstSkill* s = ConstSkillGet(skill);
            if (!s || s->chapter >= 5 || !UiSkillGetIconFileId(skill))
                continue;
            const u32 file = UiSkillGetIconFileId(skill);
            Coord2u dims{};
            const std::vector<u32> pixels = CbSkillImageArtPixels(file, &dims);
            ASSERT_FALSE(pixels.empty());
            m_archive.Put(file, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT1, dims, pixels));
            m_skills.push_back(skill);
        }
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(SHOT_WIDTH, SHOT_HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FramePassSetDevice(m_device);
        InputFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameLoadFormFile(TestSupport::TestArchive::Path(UI_FORM_FILE).c_str());
        PrefTest::Reload();
        PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_ELITE);
        for (const auto& range : TEXT_RANGES)
            for (u32 id = range[0]; id <= range[1]; ++id)
                if (const char16_t* text = CbStringFileText(nullptr, 0, id))
                    CtlTest::CachedText(text, id);
        // The skills' names.
        for (u32 skill : m_skills) {
            const TextId name = ConstSkillGet(skill)->name;
            const char16_t* text = CbStringFileText(nullptr, 0, name);
            ASSERT_NE(text, nullptr) << "skill " << skill;
            CtlTest::CachedText(text, name);
        }
        GmUiProcs p{};
        GmSetUiProcs(&p);
    }
    void TearDown() override {
        InputFixture::TearDown();
        SkillListContextReset();
        GmSetUiProcs(nullptr);
        PrefUnload();
        FrameShutdown();
        FrameFlushArtCache();
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }
    GoldenImage::Rgb Shot() {
        GrTextureFrameUpdate();
        return TestSupport::InterfaceFrame(m_device, SHOT_WIDTH, SHOT_HEIGHT, SHOT_CLEAR);
    }
    // Frames until the screen point (x, y from the top left; none at 0, 0) differs from the
    // list's empty ground (the first icon has loaded in the background; the rest load with it),
    // then until
    // two in a row are the same, bounded by time.
    GoldenImage::Rgb SettledShot(u32 x, u32 y) {
        const auto at = [](const GoldenImage::Rgb& shot, u32 px, u32 py) {
            const size_t i = ((size_t)py * SHOT_WIDTH + px) * 3;
            return std::vector<u8>(shot.pixels.begin() + (long)i, shot.pixels.begin() + (long)i + 3);
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (bool waiting = x || y; waiting;) {
            const GoldenImage::Rgb shot = Shot();
            waiting = at(shot, x, y) == at(shot, 300, 700) && std::chrono::steady_clock::now() < until;
        }
        GoldenImage::Rgb last = Shot();
        for (;;) {
            GoldenImage::Rgb next = Shot();
            if (next.pixels == last.pixels || std::chrono::steady_clock::now() > until)
                return next;
            last = std::move(next);
        }
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    std::vector<u32> m_skills;
};

TEST_F(GmCtlSkListGlTest, TheThreeViewsMatchTheirReferences) {
    ASSERT_EQ(m_skills.size(), SKILLS_SHOWN);
    // The first icon's middle in each view, on the screen.
    const struct {
        u32 view;
        const char* name;
        u32 x, y;
    } views[] = {{SKILL_LIST_VIEW_LARGE, "Large", 129, 120},
                 {SKILL_LIST_VIEW_SMALL, "Small", 0, 0},
                 {SKILL_LIST_VIEW_DETAILS, "Details", 0, 0}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, v.view);
        const FrameId list = FrameCreate(root, SKILL_LIST_STYLE_NO_CARD, 1, GmCtlSkListProc, 0, nullptr);
        FrameSetRect(list, {40, 40}, {420, 680});
        for (u32 skill : m_skills) {
            const SkillListEntry e{skill, 0};
            FrameSendMessage(list, SKILL_LIST_MSG_ADD, (uintptr_t)&e, 0);
        }
        const GoldenImage::Rgb shot = SettledShot(v.x, v.y);
        const std::string failure = GoldenImage::CheckReference(
            shot, std::string("Tests/Kx/Ui/Game/Controls/Gl/Golden/GmCtlSkList") + v.name + ".png", SHOT_TOLERANCE,
            SHOT_SHARE);
        EXPECT_TRUE(failure.empty()) << failure;
        FrameDestroy(list);
        Shot();
    }
}

}  // namespace GmCtlSkListGlTests
