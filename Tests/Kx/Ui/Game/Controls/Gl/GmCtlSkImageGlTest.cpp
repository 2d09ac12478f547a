// Skill images as the player sees them: drawn by the real back end in an offscreen window of
// 1,024 x 768 on Mesa with the content builder's frame cells, overlays and skill icons, against the
// reference picture kept beside this file (Golden/GmCtlSkImage.png): every channel within 8 on
// at least 99.5% of the pixels. The top row holds the empty skill and a skill of each frame cell
// (spell, signet, stance, another type, the profession's own signet), plain and elite; the
// bottom row one spell under each overlay: the key labels "1" and F1, the recharge sweep half
// run and just begun, adrenaline half charged, disabled, unavailable, pending, highlight,
// active, the extra mark, drop target and desaturated. THV_UPDATE_GOLDEN=1 writes the reference
// again (look at it before it is kept).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Base/Services/Random.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbSkillImageArt.h"
#include "Tools/ContentBuilder/CbTextures.h"

namespace GmCtlSkImageGlTests {

constexpr u32 SHOT_WIDTH = 1024, SHOT_HEIGHT = 768;
constexpr int SHOT_TOLERANCE = 8;
constexpr double SHOT_SHARE = 0.995;
constexpr u32 SHOT_CLEAR = 0xFF28303C;
constexpr u32 TYPE_STANCE = 4, TYPE_SIGNET = 6, TYPE_SPELL = 8, TYPE_OTHER = 14, ELITE = GM_CTL_SK_IMAGE_ELITE;
constexpr u32 OWN_SIGNET_PROFESSION = 10;

// The first skill of the table with an icon whose record answers.
template <class Pred>
u32 FindSkill(Pred pred) {
    for (u32 id = 1; id < SKILLS; ++id)
        if (const ConstSkill* s = ConstSkillGet(id); s && UiSkillGetIconFileId(id) && pred(*s))
            return id;
    return 0;
}

u32 Typed(u32 type, bool elite, u32 profession = 0) {
    return FindSkill([&](const ConstSkill& s) {
        return s.type == type && ((s.flags & ELITE) != 0) == elite &&
               (profession ? s.profession == profession : s.profession != OWN_SIGNET_PROFESSION);
    });
}

class GmCtlSkImageGlTest : public FrameInputTest::InputFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const auto& [id, bytes] : CbSkillImageArtFiles())
            m_archive.Put(id, bytes);
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(SHOT_WIDTH, SHOT_HEIGHT);
        ASSERT_NE(m_device, nullptr);
        FramePassSetDevice(m_device);
        InputFixture::SetUp();
        GmUiProcs procs{};
        GmSetUiProcs(&procs);
        RandomSeed(1, 2);  // the animations' starting steps
    }
    void TearDown() override {
        InputFixture::TearDown();
        FrameShutdown();
        GmSetUiProcs(nullptr);
        FrameFlushArtCache();
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }
    // The skill's icon put in the archive, as the road serves it.
    void PutIcon(u32 skill) {
        const u32 file = UiSkillGetIconFileId(skill);
        ASSERT_NE(file, 0u);
        Coord2u dims{};
        const std::vector<u32> pixels = CbSkillImageArtPixels(file, &dims);
        ASSERT_FALSE(pixels.empty()) << skill;
        m_archive.Put(file, CbWriteTexturePixels(ATEX_MAGIC, GR_FORMAT_DXT1, dims, pixels));
    }
    // A frame as the program draws it: textures that have loaded take their queued changes (the
    // icons' conversion) first.
    GoldenImage::Rgb Shot() {
        GrTextureFrameUpdate();
        return TestSupport::InterfaceFrame(m_device, SHOT_WIDTH, SHOT_HEIGHT, SHOT_CLEAR);
    }
    // Frames until the middle of every image given is drawn over (its icon and cell have
    // loaded in the background) and then until two in a row are the same, bounded by time.
    GoldenImage::Rgb SettledShot(const std::vector<FrameVec2>& drawn) {
        const auto loaded = [&](const GoldenImage::Rgb& shot) {
            for (const FrameVec2& at : drawn) {
                const size_t i = ((size_t)(SHOT_HEIGHT - 1 - (u32)(at.y + 28)) * SHOT_WIDTH + (u32)(at.x + 28)) * 3;
                if (shot.pixels[i] == (u8)(SHOT_CLEAR >> 16) && shot.pixels[i + 1] == (u8)(SHOT_CLEAR >> 8) &&
                    shot.pixels[i + 2] == (u8)SHOT_CLEAR)
                    return false;
            }
            return true;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!loaded(Shot()) && std::chrono::steady_clock::now() < until) {
        }
        GoldenImage::Rgb last = Shot();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            GoldenImage::Rgb next = Shot();
            if (next.pixels == last.pixels || std::chrono::steady_clock::now() > end)
                return next;
            last = std::move(next);
        }
    }
    FrameId Image(u32 skill, FrameVec2 at) {
        const FrameId f = FrameCreate(root, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, m_next++, GmCtlSkImageProc, 0, nullptr);
        FrameSetRect(f, at, {56, 56});
        FrameSendMessage(f, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
        return f;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    TestSupport::GmFakeWorld m_world;
    HGrDevice m_device = nullptr;
    u32 m_next = 1;
};

TEST_F(GmCtlSkImageGlTest, TheFrameCellsAndOverlaysMatchTheirReference) {
    const u32 top[] = {0,
                       Typed(TYPE_SPELL, false),
                       Typed(TYPE_SPELL, true),
                       Typed(TYPE_SIGNET, false),
                       Typed(TYPE_SIGNET, true),
                       Typed(TYPE_STANCE, false),
                       Typed(TYPE_STANCE, true),
                       Typed(TYPE_OTHER, false),
                       Typed(TYPE_OTHER, true),
                       Typed(TYPE_SIGNET, false, OWN_SIGNET_PROFESSION)};
    for (u32 skill : top)
        if (skill)
            PutIcon(skill);
    const u32 spell = top[1];
    ASSERT_NE(spell, 0u);
    m_archive.WaitIdle();
    std::vector<FrameVec2> drawn;
    for (u32 i = 0; i < std::size(top); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(i == 0 || top[i]);
        drawn.push_back({16 + 72.0f * (float)i, 680});
        Image(top[i], drawn.back());
    }
    // The bottom rows: one overlay each.
    const float halfRun[2] = {5, 10}, begun[2] = {9.5f, 10};
    const u32 halfCharged[2] = {5, 10};
    struct Overlay {
        u32 msg;
        uintptr_t wparam;
    } overlays[] = {
        {GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 49},
        {GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 32},
        {GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)halfRun},
        {GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)begun},
        {GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)halfCharged},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, 1},
        {GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, 1},
        {GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, 1},
        {GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT, 1},
        {GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE, 1},
        {GM_CTL_SKILL_IMAGE_MSG_SET_EXTRA_MARK, 1},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, 1},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, 1},
    };
    for (u32 i = 0; i < std::size(overlays); ++i) {
        const FrameId f = Image(spell, {16 + 72.0f * (float)(i % 10), 600 - 72.0f * (float)(i / 10)});
        FrameSendMessage(f, overlays[i].msg, overlays[i].wparam, 0);
    }

    const GoldenImage::Rgb shot = SettledShot(drawn);
    const std::string failure = GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Game/Controls/Gl/Golden/GmCtlSkImage.png",
                                                            SHOT_TOLERANCE, SHOT_SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}

}  // namespace GmCtlSkImageGlTests
