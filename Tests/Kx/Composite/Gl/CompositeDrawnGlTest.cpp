// A player composite drawn by the real back end on Mesa against a stored picture: a figure of the
// content builder's parts (each component a panel showing its cell of the skin or armour texture,
// the emblem the whole tabard) wearing three dyed items and a guild's tabard. The picture is
// Tests/Kx/Composite/Gl/Golden/Composite.png; THV_UPDATE_GOLDEN=1 writes it again (after a
// deliberate change of what is drawn). A mismatch keeps the frame and the difference in Golden/
// of the working folder.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlView.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Char/CharData.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Const/Tool/ConstItemColor.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbComposite.h"

namespace {

constexpr u32 SIDE = 256;
constexpr u32 CLEAR = 0xFF203040;
constexpr int TOLERANCE = 4;
constexpr double SHARE = 0.995;
constexpr const char* REFERENCE = "Tests/Kx/Composite/Gl/Golden/Composite.png";

class CompositeDrawnGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const auto& [id, bytes] : CbCompositeContent().files)
            m_archive.Put(id, bytes);
        m_archive.WaitIdle();
        m_device = m_gl.Start(SIDE, SIDE);
        ASSERT_NE(m_device, nullptr);
        GrTextureSetModificationBudget(false);
        CompositeLoadData();
    }
    void TearDown() override {
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        CompositeReset();
        ModelFlushCache();
        GrTextureSetModificationBudget(true);
        m_gl.Stop();
    }
    // One frame of the model drawn and read back as R, G, B rows from the top.
    GoldenImage::Rgb Frame(HModel model) {
        ModelAdvanceClock(0.01f);
        TArray<HGrModel> list;
        ModelUpdate(model, 0.01f, &list, 0);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        if (list.Count()) {
            GrModelSetViews(list.Count(), list.Ptr());
            GrDeviceRenderModels(m_device, list.Count(), reinterpret_cast<const void* const*>(list.Ptr()), 0);
        }
        std::vector<u32> pixels(SIDE * SIDE, 0);
        const u32 size[2] = {SIDE, SIDE};
        GrDeviceReadFrame(m_device, 0, size, pixels.data());
        GrDeviceEndFrame(m_device);
        GoldenImage::Rgb image{SIDE, SIDE, {}};
        for (u32 p : pixels)
            image.pixels.insert(image.pixels.end(), {(u8)(p >> 16), (u8)(p >> 8), (u8)p});
        return image;
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;
    std::vector<const void*> m_handles;
};

}  // namespace

TEST_F(CompositeDrawnGl, APlayerWithThreeItemsAndATabard) {
    const u32 profession = 3;
    const u32 appearance = CharDataAppearancePack(3, profession) | CharDataAppearancePack(4, 1);
    const float at[3] = {0, 0, 0};
    HModel model = nullptr;
    HCompositePlayer p = CompositeCreatePlayer(0, 0, appearance, at, &model, nullptr);
    m_handles.push_back(p);
    m_handles.push_back(model);
    // Three items of types 15 to 17, two of them masked, each in a dye of its own.
    const struct {
        u32 type;
        bool masked;
        u32 colour, tint;
    } worn[] = {{15, true, 0x3, 5}, {16, false, 57400, 0}, {17, true, 0x62, 12}};
    for (const auto& w : worn) {
        const CbCompositeItem* item = CbCompositeFindItem(profession, w.type, w.masked);
        ASSERT_TRUE(item);
        CompositeSetItemModel(p, item->id, w.colour, w.tint);
    }
    const CompositeTabard tabard{0x3A, 0x95, 0xE0, 2, 5, 7, 9};
    CompositeSetEmblem(p, &tabard, 0);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    // The figure stands 72 tall on the ground, facing +y: seen from before its middle.
    const GrVec3 eye{0.0f, 90.0f, -36.0f}, target{0.0f, 0.0f, -36.0f};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, GrVec3{0, 0, -1});
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 0.9f, 200, 1.0f, GR_PERSPECTIVE_VERTICAL);
    ModelViewSet(eye.x, eye.y, eye.z, target.x - eye.x, target.y - eye.y, target.z - eye.z);
    // The rebuilds run and the textures load in the background: frames until the materials are
    // ready, bounded by time (a loaded machine runs through any count of frames before the
    // loader's thread gets its turn).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        CompositeRefreshPending();
        Frame(model);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!ModelMaterialsReady(ModelFromHandle(model)) && std::chrono::steady_clock::now() < end);
    ASSERT_TRUE(ModelMaterialsReady(ModelFromHandle(model)));
    ASSERT_TRUE(ModelIsLoaded(model));
    const GoldenImage::Rgb shot = Frame(model);

    const std::string failure = GoldenImage::CheckReference(shot, REFERENCE, TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
}
