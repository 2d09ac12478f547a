// Content layers, the render cache and the passes, on a device of the recording back end.
#include <cmath>
#include <string>
#include <vector>

#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"
#include "Tests/Support/GrFake.h"

using namespace FrameTest;

namespace {

u8 AlphaOf(HGrModel m) {
    return (u8)(GrModelFromHandle(m)->m_submodel[0].rec.color >> 24);
}

bool VisibleOf(HGrModel m) {
    return GrModelFromHandle(m)->m_submodel[0].visible != 0;
}

class FrameDraw : public FrameFixture {
protected:
    void SetUp() override {
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        device = GrFake::DeviceCreate();
        GrDeviceSetDefault(device);
        FramePassSetDevice(device);
        FrameFixture::SetUp();
        material = GrMaterialCreateSolidColorEx(0xFF204060, 0x3E0, 0);
    }
    void TearDown() override {
        FrameFixture::TearDown();
        FrameShutdown();
        HandleClose(material);
        FrameFlushArtCache();
        GrFake::DeviceDestroy(device);
    }
    // A frame that fills layer 0 and the text layer with one quad each when they are rebuilt;
    // the models it added last are kept by layer.
    FrameId Painted(FrameId parent, FrameVec2 pos, FrameVec2 size, u32 style = 0, i32 priority = 0) {
        FrameId f = Child(parent, 0, style);
        if (priority)
            FrameSetZOrder(f, priority);
        FrameSetRect(f, pos, size);
        E().handlers[f] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_PAINTED) {
                const auto* p = reinterpret_cast<const FramePaintedMsg*>(w);
                for (u32 layer : {0u, 6u}) {
                    if (p->layerMask & 1u << layer) {
                        HGrModel m = nullptr;
                        FrameAddMaterial(hdr.frameId, {0, 0, p->width, p->height}, material, {0, 0}, {1, 1}, layer,
                                         &m);
                        if (added[{hdr.frameId, layer}])
                            HandleClose(added[{hdr.frameId, layer}]);
                        added[{hdr.frameId, layer}] = m;
                    }
                }
            }
            return FrameDefProc(hdr, w, l);
        };
        return f;
    }
    void Pass(float seconds = 0.016f) {
        FrameLayoutPass();
        FrameContentUpdate(seconds);
        FrameCacheDraw(seconds);
    }
    void ReleaseAdded() {
        for (auto& [key, m] : added)
            if (m)
                HandleClose(m);
        added.clear();
    }
    // The draw list as text: "F<frame>" and "C<frame>" for viewports, "R<frame>" for a
    // model-render call, "[a b]" for a batch of the frames' models (layer-6 models marked ').
    std::string DrawList() {
        std::string out;
        struct Ctx {
            FrameDraw* self;
            std::string* out;
        } ctx{this, &out};
        FrameCacheVisitDrawList(
            [](void* c, u32 type, FrameId frame, u32 count, const HGrModel* models) {
                auto* x = static_cast<Ctx*>(c);
                std::string& o = *x->out;
                if (!o.empty())
                    o += ' ';
                if (type != 0) {
                    o += std::string(type == 1 ? "R" : type == 2 ? "C" : "F") + std::to_string(frame);
                    return;
                }
                o += '[';
                for (u32 i = 0; i < count; ++i) {
                    if (i)
                        o += ' ';
                    o += x->self->NameOf(models[i]);
                }
                o += ']';
            },
            &ctx);
        return out;
    }
    std::string NameOf(HGrModel m) {
        for (auto& [key, h] : added) {
            if (h && GrModelFromHandle(h) == GrModelFromHandle(m))
                return names[key.first] + (key.second == 6 ? "'" : "");
        }
        return "?";
    }
    u32 Count(u32 msg) { return (u32)Of(msg).size(); }

    HGrDevice device = nullptr;
    HGrMaterial material = nullptr;
    std::map<std::pair<FrameId, u32>, HGrModel> added;
    std::map<FrameId, std::string> names;
};

TEST_F(FrameDraw, RenderCacheOrdersSubtreesPopupsAndOverlays) {
    FrameId list = Painted(root, {0, 0}, {400, 300});
    FrameId row1 = Painted(list, {0, 0}, {400, 20});
    FrameId row2 = Painted(list, {0, 20}, {400, 20});
    FrameId higher = Painted(root, {500, 0}, {100, 100}, 0, 1);
    FrameId overlay = Painted(root, {0, 0}, {50, 50}, FRAME_STYLE_OVERLAY);
    FrameId popup = Painted(root, {600, 600}, {50, 50}, FRAME_STYLE_POPUP);
    names = {{list, "L"}, {row1, "a"}, {row2, "b"}, {higher, "H"}, {popup, "P"}, {overlay, "O"}};
    Pass();
    // Equal-key rows share batches, backgrounds then texts; the higher sibling after the
    // list's subtree, the popup after the root tree, the overlay after the popup.
    EXPECT_EQ(DrawList(), "F" + std::to_string(root) + " [L] [L'] [a b] [a' b'] [H] [H'] [P] [P'] [O] [O']");
    EXPECT_EQ(FrameGetDrawOrder(row1), FrameGetDrawOrder(row2));
    EXPECT_LT(FrameGetDrawOrder(row2), FrameGetDrawOrder(higher));
    ReleaseAdded();
}

TEST_F(FrameDraw, ViewportCommandsOnlyWhereTheRectangleChanges) {
    FrameId plain = Painted(root, {0, 0}, {100, 100});
    FrameId scene = Painted(root, {200, 200}, {300, 200}, FRAME_STYLE_MODEL_RENDER);
    FrameId after = Painted(root, {600, 0}, {100, 100}, 0, 1);
    names = {{plain, "p"}, {scene, "s"}, {after, "x"}};
    Pass();
    const std::string r = std::to_string(root);
    // The model frame's client viewport is its own area: the bins so far are drawn, then its
    // client viewport, its render call and its text; the next key's frame sets the root's
    // area again.
    EXPECT_EQ(DrawList(), "F" + r + " [p s] [p'] C" + std::to_string(scene) + " R" + std::to_string(scene) +
                              " [s'] F" + std::to_string(after) + " [x] [x']");
    ReleaseAdded();
}

TEST_F(FrameDraw, HiddenInterfaceKeepsTheChildrenOfHideableFrames) {
    FrameId panel = Painted(root, {0, 0}, {100, 100});
    FrameId inner = Painted(panel, {10, 10}, {20, 20});
    // Frames start hideable: only the panel is, here.
    FrameSetHideable(root, false);
    FrameSetHideable(inner, false);
    Pass();
    auto order = [] {
        std::vector<FrameId> ids;
        u32 n = 0;
        FrameCacheFrameAt(0, &n);
        for (u32 i = 0; i < n; ++i)
            ids.push_back(FrameCacheFrameAt(i, nullptr));
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<FrameId>{root, panel, inner}));
    FrameShowHideableFrames(false);
    EXPECT_EQ(order(), (std::vector<FrameId>{root, inner}));
    FrameShowHideableFrames(true);
    EXPECT_EQ(order(), (std::vector<FrameId>{root, panel, inner}));
    ReleaseAdded();
}

TEST_F(FrameDraw, UnchangedInterfaceOnlyReplays) {
    FrameId list = Painted(root, {0, 0}, {400, 300});
    FrameId row1 = Painted(list, {0, 0}, {400, 20});
    FrameId row2 = Painted(list, {0, 20}, {400, 20});
    Pass();
    // The first pass paints every frame.
    EXPECT_EQ(Count(FRAME_MSG_PAINT), 4u);
    E().log.clear();
    const u32 builds = FrameCacheDrawListBuilds();
    for (int i = 0; i < 100; ++i)
        Pass();
    EXPECT_EQ(Count(FRAME_MSG_PAINT), 0u);
    EXPECT_EQ(Count(FRAME_MSG_PAINTED), 0u);
    EXPECT_EQ(FrameCacheDrawListBuilds(), builds);
    // A text change rebuilds that content alone and the draw list once.
    FrameInvalidateLayers(row1, 0x40);
    Pass();
    Pass();
    EXPECT_EQ(Count(FRAME_MSG_PAINT), 0u);
    ASSERT_EQ(Of(FRAME_MSG_PAINTED).size(), 1u);
    EXPECT_EQ(Of(FRAME_MSG_PAINTED)[0].first, row1);
    EXPECT_EQ(FrameCacheDrawListBuilds(), builds + 1);
    // A move without a resize keeps the models and the draw list.
    E().log.clear();
    HGrModel before = added[std::make_pair(row2, 0u)];
    FrameMove(row2, {0, 40});
    Pass();
    EXPECT_EQ(Count(FRAME_MSG_PAINTED), 0u);
    EXPECT_EQ(FrameCacheDrawListBuilds(), builds + 1);
    EXPECT_EQ(added[std::make_pair(row2, 0u)], before);
    // A resize repaints.
    FrameSetSize(row2, {400, 30});
    Pass();
    EXPECT_EQ(Count(FRAME_MSG_PAINT), 1u);
    ReleaseAdded();
}

TEST_F(FrameDraw, FirstPassPaintsThenOnlyTheInvalidLayers) {
    std::vector<u32> masks;
    FrameId f = Child(root);
    FrameSetRect(f, {0, 0}, {50, 50});
    E().handlers[f] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_PAINTED)
            masks.push_back(reinterpret_cast<const FramePaintedMsg*>(w)->layerMask);
        return FrameDefProc(hdr, w, l);
    };
    Pass();
    EXPECT_EQ(Count(FRAME_MSG_PAINT), 2u);  // the root and the frame
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0], 0xFFFFFFFFu);
    E().log.clear();
    FrameInvalidateLayers(f, 0x40);
    Pass();
    EXPECT_EQ(Count(FRAME_MSG_PAINT), 0u);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[1], 0x40u);
    // Adding outside a rebuild of the layer is refused.
    ExpectFatal([&] { FrameAddMaterial(f, {0, 0, 1, 1}, material, {0, 0}, {1, 1}, 6, nullptr); },
                "s_layerInvalid & 1 << layer");
}

TEST_F(FrameDraw, AContentInvalidatingItselfIsRebuiltTwiceAPass) {
    CLogCapture log;
    FrameId f = Child(root);
    FrameSetRect(f, {0, 0}, {50, 50});
    u32 rebuilds = 0;
    E().handlers[f] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_PAINTED) {
            ++rebuilds;
            FrameInvalidateLayers(hdr.frameId, 0x40);
        }
        return FrameDefProc(hdr, w, l);
    };
    Pass();
    EXPECT_EQ(rebuilds, 2u);
    EXPECT_GE(log.Count("Frame: Cyclical model invalidation detected (layers:64)"), 1u);
    Pass();
    EXPECT_EQ(rebuilds, 4u);
}

TEST_F(FrameDraw, OpacityMultipliesDownTheTree) {
    FrameId parent = Painted(root, {0, 0}, {100, 100});
    FrameId child = Painted(parent, {0, 0}, {50, 50});
    FrameSetOpacity(parent, 0.5f);
    FrameSetOpacity(child, 0.5f);
    FrameInvalidateContent(child);
    Pass();
    EXPECT_EQ(AlphaOf(added[{child, 0}]), 64);  // round(0.25 x 255)
    EXPECT_EQ(AlphaOf(added[{parent, 0}]), 128);
    // At 0 the frame becomes transparent and leaves the drawing.
    FrameSetOpacity(child, 0);
    EXPECT_TRUE(FrameGetState(child) & FRAME_STATE_TRANSPARENT);
    u32 n = 0;
    FrameCacheFrameAt(0, &n);
    for (u32 i = 0; i < n; ++i)
        EXPECT_NE(FrameCacheFrameAt(i, nullptr), child);
    ReleaseAdded();
}

TEST_F(FrameDraw, FadesRunOnTheirRamp) {
    FrameId f = Painted(root, {0, 0}, {100, 100});
    Pass();
    FrameSetOpacity(f, 0.5f);
    // 2 s from 0 to 1 met at 0.5 without flag 4: one second is left.
    FrameFadeOpacity(f, 0, 1, 2, 0);
    Pass(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(f), 0.75f);
    Pass(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(f), 1.0f);
    // Flag 4 starts from the source; flag 2 gives the focus at the end.
    FrameFadeOpacity(f, 0, 0.5f, 0.5f, FRAME_FADE_FROM_SOURCE | FRAME_FADE_FOCUS);
    Pass(0.25f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(f), 0.25f);
    EXPECT_NE(FrameGetFocus(), f);
    Pass(0.25f);
    EXPECT_EQ(FrameGetFocus(), f);
    // Flag 1 destroys the frame one pass after the end.
    FrameFadeOpacity(f, 1, 0, 0.5f, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
    Pass(0.25f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(f), 0.5f);
    Pass(0.25f);
    EXPECT_TRUE(FrameIsValid(f));
    Pass(0.016f);
    EXPECT_FALSE(FrameIsValid(f));
    ReleaseAdded();
}

TEST_F(FrameDraw, CaretBlinksInTheFocusedFrameOnly) {
    std::map<FrameId, HGrModel> carets;
    auto caretFrame = [&](FrameVec2 pos) {
        FrameId f = Child(root);
        FrameSetRect(f, pos, {50, 50});
        E().handlers[f] = [&, this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_PAINTED && (reinterpret_cast<const FramePaintedMsg*>(w)->layerMask & 0x80))
                FrameAddMaterial(hdr.frameId, {0, 0, 2, 10}, material, {0, 0}, {1, 1}, 7, &carets[hdr.frameId]);
            return FrameDefProc(hdr, w, l);
        };
        return f;
    };
    FrameId a = caretFrame({0, 0}), b = caretFrame({100, 0});
    Pass();
    EXPECT_FALSE(VisibleOf(carets[a]));
    EXPECT_FALSE(VisibleOf(carets[b]));
    FrameSetState(FrameFromId(a), FRAME_STATE_FOCUS, 0, 0);
    EXPECT_TRUE(VisibleOf(carets[a]));
    struct Step {
        float seconds;
        bool shown;
    };
    const Step steps[] = {{0.3f, true}, {0.3f, false}, {0.3f, false}, {0.3f, true}};
    for (const Step& s : steps) {
        Pass(s.seconds);
        EXPECT_EQ(VisibleOf(carets[a]), s.shown);
        EXPECT_FALSE(VisibleOf(carets[b]));
    }
    FrameSetState(FrameFromId(a), 0, FRAME_STATE_FOCUS, 0);
    EXPECT_FALSE(VisibleOf(carets[a]));
    for (auto& [id, m] : carets)
        HandleClose(m);
}

TEST_F(FrameDraw, ModalShadeFadesInOverAQuarterSecond) {
    FrameId modal = Painted(root, {100, 100}, {200, 200}, FRAME_STYLE_MODAL);
    Pass(0);
    HGrModel shade = FrameFromId(modal)->content.shade->m_model;
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(AlphaOf(shade), 0);
    Pass(0.125f);
    EXPECT_EQ(AlphaOf(shade), 38);  // c = 0.5: round(0.15 x 255)
    Pass(0.125f);
    EXPECT_EQ(AlphaOf(shade), 51);
    Pass(0.5f);
    EXPECT_EQ(AlphaOf(shade), 51);
    ReleaseAdded();
}

TEST_F(FrameDraw, EmptyArtRectanglesAddNothing) {
    FrameId f = Child(root);
    FrameSetRect(f, {0, 0}, {50, 50});
    std::vector<HGrModel> got;
    E().handlers[f] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_PAINTED) {
            const float zero[4] = {0, 0, 0, 0};
            const FrameRect rects[] = {{10, 10, 10, 20}, {10, 20, 20, 10}, {20, 10, 10, 20}};
            for (const FrameRect& r : rects) {
                HGrModel m = reinterpret_cast<HGrModel>(1);
                FrameAddArtSliced(hdr.frameId, r, zero, u"ui/panel.tga", {64, 64}, 7, 0, 1, &m);
                got.push_back(m);
                m = reinterpret_cast<HGrModel>(1);
                FrameAddArt(hdr.frameId, r, u"ui/panel.tga", {64, 64}, {0, 0}, {64, 64}, 7, 0, 2, &m);
                got.push_back(m);
            }
        }
        return FrameDefProc(hdr, w, l);
    };
    Pass();
    EXPECT_EQ(got, std::vector<HGrModel>(6, nullptr));
    const HGrModel* models;
    EXPECT_EQ(FrameGetLayerModels(f, 1, &models), 0u);
}

// ---- Passes -------------------------------------------------------------------------------

TEST_F(FrameDraw, UpdateSmoothingKeepsTheSumInTheCarry) {
    FrameShutdown();
    // 0 ms from the start values: 0.02625, 0.01969, 0.01436 ...
    const float want[] = {0.02625f, 0.0196875f, 0.0143555f};
    for (float w : want)
        EXPECT_NEAR(FrameUpdatePass(0), w, 1e-6);
    FrameShutdown();
    double rawSum = 0, smoothSum = 0;
    float last = 0;
    for (int i = 0; i < 400; ++i) {
        last = FrameUpdatePass(16);
        rawSum += 0.016;
        smoothSum += last;
        float average, carry, smoothed;
        FramePassGetSmoothing(&average, &carry, &smoothed);
        EXPECT_NEAR(rawSum - smoothSum, carry, 1e-4) << i;
    }
    EXPECT_NEAR(last, 0.016f, 1e-5);
    // A long frame passes through with the carry, and the average stays.
    float average0, carry0, smoothed0;
    FramePassGetSmoothing(&average0, &carry0, &smoothed0);
    EXPECT_FLOAT_EQ(FrameUpdatePass(300), 0.3f + carry0);
    float average1, carry1, smoothed1;
    FramePassGetSmoothing(&average1, &carry1, &smoothed1);
    EXPECT_EQ(carry1, 0);
    EXPECT_EQ(average1, average0);
}

TEST_F(FrameDraw, ANonPositiveUpdateSkipsBothPasses) {
    FrameShutdown();
    FrameRegisterBroadcast(root, FRAME_MSG_UPDATE);
    FrameRegisterBroadcast(root, FRAME_MSG_RENDER);
    FrameOnWindowSize(1024, 768);
    // The log keeps only what the first update of 0 or less sent.
    do {
        E().log.clear();
    } while (FrameUpdatePass(0) > 0);
    EvtEndFrame end{};
    FrameRenderPass(&end);
    EXPECT_EQ(Count(FRAME_MSG_UPDATE), 0u);
    EXPECT_EQ(Count(FRAME_MSG_RENDER), 0u);
}

TEST_F(FrameDraw, AWindowWithoutSizeRunsTimersThenSpendsTheHeldTime) {
    FrameShutdown();
    FrameRegisterBroadcast(root, FRAME_MSG_RENDER);
    FrameRegisterBroadcast(root, FRAME_MSG_RENDER_SCENE);
    std::vector<float> scene;
    E().handlers[root] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_RENDER_SCENE)
            scene.push_back(*reinterpret_cast<const float*>(w));
        return FrameDefProc(hdr, w, l);
    };
    FrameSetTimer(root, 7, 0.5f);
    FrameOnWindowSize(0, 0);
    EvtEndFrame end{};
    for (int i = 0; i < 4; ++i) {
        FrameUpdatePass(300);
        FrameRenderPass(&end);
    }
    EXPECT_EQ(Count(FRAME_MSG_RENDER), 4u);
    EXPECT_EQ(Count(FRAME_MSG_TIMER), 1u);
    EXPECT_TRUE(scene.empty());
    FrameOnWindowSize(800, 600);
    FrameUpdatePass(300);
    FrameRenderPass(&end);
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_FLOAT_EQ(scene[0], 1.0f);  // 1.2 s held, at most 1
    FrameUpdatePass(16);
    FrameRenderPass(&end);
    ASSERT_EQ(scene.size(), 2u);
    EXPECT_LT(scene[1], 0.3f);
}

TEST_F(FrameDraw, OneInputMethodLanguageTwiceBroadcastsOnce) {
    FrameShutdown();
    FrameRegisterBroadcast(root, FRAME_MSG_IME_STATE_CHANGED);
    FrameOnImeStatus(1, 1, 8);
    FrameOnImeStatus(1, 1, 8);
    FrameOnImeStatus(1, 1, 0);
    const auto changes = Of(FRAME_MSG_IME_STATE_CHANGED);
    EXPECT_EQ(changes.size(), 2u);
}

}  // namespace
