// The selector's portraits on the real back end: a render phase draws a portrait for each
// character card the card chooser has on screen, into the ring's eight targets, and none for the
// cards scrolled off either end, for a free slot's card, or without a device that renders to
// textures; a portrait shows the picture of the character's region behind the character. What
// the selector hands the chooser is watched by a class stacked on the chooser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Pregame/UiCardSelect.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbPregameArt.h"

namespace {

constexpr u32 CHARACTERS = 11;  // and one free slot after them: twelve cards on eight places
constexpr u32 CARDS = CHARACTERS + 1;
constexpr float FRAME_SECONDS = 0.05f;

// What the selector asks of its chooser.
struct Watched {
    std::vector<u32> pictured;  // the cards given a picture
    std::set<HGrMaterial> materials;
    HGrMaterial first = nullptr;  // the first card's portrait
    u32 selects = 0;
};
Watched& W() {
    static Watched watched;
    return watched;
}

i32 WatchProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_CARD_MSG_SET_PICTURE && wparam) {
        const auto* picture = reinterpret_cast<const UiCardPicture*>(wparam);
        W().pictured.push_back(picture->index);
        W().materials.insert(picture->material);
        if (!W().first)
            W().first = picture->material;
    }
    if (hdr.msgId == UI_CARD_MSG_SELECT)
        ++W().selects;
    return FrameDefProc(hdr, wparam, lparam);
}

GcCharacterEntry Named(u32 i) {
    GcCharacterEntry record{};
    const char16_t name[] = {u'C', u'h', u'a', u'r', (char16_t)(u'a' + i), 0};
    std::memcpy(record.name, name, sizeof name);
    return record;
}

class UiChSelectorPortraits : public ::testing::Test {
protected:
    void SetUp() override {
        W() = Watched{};
        ASSERT_TRUE(m_archive.Ok());
        for (const auto& [id, bytes] : CbPregameArt())
            m_archive.Put(id, bytes);
        m_archive.WaitIdle();
    }
    void TearDown() override {
        if (m_selector)
            FrameDestroy(m_selector);
        FrameRecycleIds();
        m_gl.Stop();
    }
    // The selector with eleven characters, each with a model, and a free slot last.
    void Open() {
        m_selector = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, UiChSelectorProc, 0, nullptr);
        ASSERT_TRUE(m_selector);
        FrameAddClass(FrameGetChild(m_selector, 0), WatchProc, 0);
        for (u32 i = 0; i < CHARACTERS; ++i) {
            const GcCharacterEntry record = Named(i);
            UiChModel* model = UiChModelCreate();
            const UiChSlot slot{&record, model};
            FrameSendMessage(m_selector, UI_CH_SELECTOR_MSG_ADD, (uintptr_t)&slot, 0);
            UiChModelRelease(model);
        }
        const UiChSlot free{nullptr, nullptr};
        FrameSendMessage(m_selector, UI_CH_SELECTOR_MSG_ADD, (uintptr_t)&free, 0);
    }
    static void RenderPhase() {
        float seconds = FRAME_SECONDS;
        FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
    }
    // The cards the chooser has on screen.
    std::vector<u32> OnScreen() const {
        std::vector<u32> shown;
        for (u32 i = 0; i < CARDS; ++i) {
            u32 on = 0;
            FrameSendMessage(FrameGetChild(m_selector, 0), UI_CARD_MSG_IS_ON_SCREEN, i, (uintptr_t)&on);
            if (on)
                shown.push_back(i);
        }
        return shown;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    FrameId m_selector = 0;
};

TEST_F(UiChSelectorPortraits, OnlyTheCardsOnScreenGetPortraits) {
    ASSERT_TRUE(m_gl.Start(1024, 768));
    ASSERT_NO_FATAL_FAILURE(Open());
    // Twelve cards on eight places: the middle eight stand on screen, two off either end.
    EXPECT_EQ(OnScreen(), (std::vector<u32>{2, 3, 4, 5, 6, 7, 8, 9}));
    RenderPhase();
    EXPECT_EQ(W().pictured, (std::vector<u32>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(W().materials.size(), 8u) << "each of the ring's eight targets once";

    // A character off the right end selected: the row scrolls it on, and with it the free slot,
    // which has no portrait; the cards scrolled off the left end get none.
    FrameSendMessage(m_selector, UI_CH_SELECTOR_MSG_SELECT, (uintptr_t)Named(10).name, 0);
    for (u32 frame = 0; frame < 100; ++frame)
        RenderPhase();
    W() = Watched{};
    RenderPhase();
    // The row stops with card 5 exactly at the curve's start, where rounding decides whether
    // it counts as on screen: the portraits follow the chooser.
    const std::vector<u32> shown = OnScreen();
    ASSERT_GE(shown.size(), 6u);
    EXPECT_TRUE(shown.front() == 5 || shown.front() == 6) << shown.front();
    EXPECT_EQ(shown.back(), CARDS - 1);
    std::vector<u32> characters(shown.begin(), shown.end() - 1);
    EXPECT_EQ(W().pictured, characters);

    // A name no card carries leaves the chooser alone.
    const u32 selects = W().selects;
    FrameSendMessage(m_selector, UI_CH_SELECTOR_MSG_SELECT, (uintptr_t)u"Nobody", 0);
    EXPECT_EQ(W().selects, selects);
}

TEST_F(UiChSelectorPortraits, NoPortraitsWithoutADeviceThatRendersToTextures) {
    ASSERT_FALSE(GrDeviceExists());
    ASSERT_NO_FATAL_FAILURE(Open());
    RenderPhase();
    EXPECT_TRUE(W().pictured.empty());
}

// A character whose summary cannot be read stands before region 7's picture (164404): the
// portrait, drawn over the whole screen, shows the picture's middle where the model (here one
// without a composite) leaves it free.
TEST_F(UiChSelectorPortraits, APortraitShowsTheRegionPictureBehindTheCharacter) {
    constexpr u32 WIDTH = 1024, HEIGHT = 768, REGION_7 = 164404, ART_SIDE = 256;
    const HGrDevice device = m_gl.Start(WIDTH, HEIGHT);
    ASSERT_TRUE(device);
    ASSERT_NO_FATAL_FAILURE(Open());
    // The picture's texture loads on the loader's thread: phases until the portrait holds it,
    // bounded in time.
    const std::vector<u32> art = CbPregameArtPixels(REGION_7);
    ASSERT_EQ(art.size(), (size_t)ART_SIDE * ART_SIDE);
    const u32 want = art[(size_t)(ART_SIDE / 2) * ART_SIDE + ART_SIDE / 2];
    u32 seen = 0;
    for (u32 attempt = 0; attempt < 100; ++attempt) {
        W() = Watched{};
        RenderPhase();
        ASSERT_TRUE(W().first);
        static const float WHOLE[4] = {0, 0, 1, 1};
        HGrModel quad = GrBuildQuad(WHOLE, 0, 1, W().first);
        ASSERT_TRUE(quad);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRectF{0, 0, 1, 1}, 1);
        GrModelSetViews(1, &quad);
        GrModelSetTransform(quad, 0);
        const u32 clear = 0xFF00FF00;
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
        GrDeviceRenderModels(device, 1, reinterpret_cast<const void* const*>(&quad), 0);
        std::vector<u32> pixels((size_t)WIDTH * HEIGHT);
        const u32 size[2] = {WIDTH, HEIGHT};
        GrDeviceReadFrame(device, 0, size, pixels.data());
        GrDeviceEndFrame(device);
        HandleClose(quad);
        seen = pixels[(size_t)(HEIGHT / 2) * WIDTH + WIDTH / 2];
        bool near = true;
        for (u32 shift : {0u, 8u, 16u})
            near &= std::abs((int)(seen >> shift & 0xFF) - (int)(want >> shift & 0xFF)) <= 16;
        if (near)
            break;
    }
    for (u32 shift : {0u, 8u, 16u})
        EXPECT_NEAR((int)(seen >> shift & 0xFF), (int)(want >> shift & 0xFF), 16)
            << std::hex << "portrait 0x" << seen << ", picture 0x" << want;
}

}  // namespace
