// Content layers, the render cache and the passes, on a device of the recording back end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace FrDrawTests {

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

// What the back end received in the runs recorded since the last call, one word a record it
// draws with: "clear", "V(x0 y0 x1 y1)" for a viewport, "[a b']" for a draw batch by the
// frames of its models (sorted: the order inside a batch is the device's), "|" for a present.
std::string TakeStream(const std::map<u32, std::string>& modelNames) {
    auto word = [](const std::vector<u8>& b, size_t at) {
        u32 v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    auto real = [&](const std::vector<u8>& b, size_t at) {
        float v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    std::string out;
    for (const GrRecorder::Run& run : GrRecorder::Runs()) {
        const std::vector<u8>& b = run.bytes;
        for (size_t o = 0; o + 8 <= b.size();) {
            const u32 size = word(b, o), type = word(b, o + 4);
            std::string item;
            size_t next = o + size;
            if (type == DDI_CMD_CLEAR) {
                item = "clear";
            } else if (type == DDI_CMD_VIEWPORT) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "V(%g %g %g %g)", real(b, o + 8), real(b, o + 12), real(b, o + 16),
                              real(b, o + 20));
                item = buf;
            } else if (type == DDI_CMD_PRESENT) {
                item = "|";
            } else if (type == DDI_CMD_DRAW_BATCH) {
                next = o + word(b, o + 12);
                std::vector<std::string> names;
                for (size_t i = o + 16; i < next; i += word(b, i)) {
                    const u32 inner = word(b, i + 4);
                    if (inner == DDI_CMD_DRAW_GEOSET || inner == DDI_CMD_DRAW_DYNASET) {
                        auto it = modelNames.find(word(b, i + 8));
                        names.push_back(it == modelNames.end() ? "?" : it->second);
                    }
                }
                std::sort(names.begin(), names.end());
                item = "[";
                for (size_t i = 0; i < names.size(); ++i)
                    item += (i ? " " : "") + names[i];
                item += "]";
            }
            if (!item.empty())
                out += (out.empty() ? "" : " ") + item;
            if (size < 8)
                break;
            o = next;
        }
    }
    GrRecorder::Clear();
    return out;
}

TEST_F(FrameDraw, FiveHundredRenderPassesGiveTheGoldenDeviceStream) {
    CLogCapture log;
    // The device queues the models it is given (the module table's default queues none).
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueForRender, GrModelQueueForRender);
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueRelease, GrModelQueueRelease);
    FrameShutdown();
    FramePassSetDevice(device);
    FrameOnWindowSize(1024, 768);
    // Keys: the root 0, the list 1, its equal rows 2, the hideable panel 3 and its child 4, the
    // model frame 5, the higher sibling 6, the popup 7 and the overlay 8.
    FrameId list = Painted(root, {0, 0}, {400, 300});
    FrameId row1 = Painted(list, {0, 0}, {400, 20});
    FrameId row2 = Painted(list, {0, 20}, {400, 20});
    FrameId panel = Painted(root, {600, 400}, {100, 100}, 0, 1);
    FrameId inner = Painted(panel, {10, 10}, {20, 20});
    FrameId scene = Painted(root, {800, 600}, {100, 100}, FRAME_STYLE_MODEL_RENDER, 2);
    FrameId higher = Painted(root, {500, 0}, {100, 100}, 0, 3);
    FrameId popup = Painted(root, {600, 600}, {50, 50}, FRAME_STYLE_POPUP);
    FrameId overlay = Painted(root, {0, 0}, {50, 50}, FRAME_STYLE_OVERLAY);
    // The model frame's client area lies inside a 10-unit border.
    E().handlers[scene] = [paint = E().handlers[scene]](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_CLIENT_BORDER)
            std::fill_n(reinterpret_cast<float*>(l), 4, 10.0f);
        return paint(hdr, w, l);
    };
    for (FrameId f : {root, list, row1, row2, inner, scene, higher, popup, overlay})
        FrameSetHideable(f, false);
    names = {{list, "L"}, {row1, "a"}, {row2, "b"}, {panel, "D"}, {inner, "d"},
             {scene, "S"}, {higher, "H"}, {popup, "P"}, {overlay, "O"}};
    auto modelNames = [&] {
        std::map<u32, std::string> out;
        for (auto& [key, m] : added)
            if (m)
                out[GrModelFromHandle(m)->GetId()] = names[key.first] + (key.second == 6 ? "'" : "");
        if (HGrModel cursor = FrameCursorGetModel())
            out[GrModelFromHandle(cursor)->GetId()] = "cursor";
        return out;
    };

    // Every pass of a phase must give the same stream: the record keeps "passes first-last:"
    // and the stream of each run of equal passes.
    std::string record, last;
    u32 runStart = 0;
    auto pass = [&](u32 i) {
        FrameUpdatePass(16);
        EvtEndFrame end{};
        FrameRenderPass(&end);
        const std::string stream = TakeStream(modelNames());
        if (i && stream != last) {
            record += std::to_string(runStart) + "-" + std::to_string(i - 1) + ": " + last + "\n";
            runStart = i;
        }
        last = stream;
    };
    GrRecorder::Clear();
    for (u32 i = 0; i < 500; ++i) {
        if (i == 100)
            FrameShowHideableFrames(false);
        if (i == 200)
            FrameShowHideableFrames(true);
        if (i == 250)
            FrameInvalidateLayers(row1, 0x40);  // a text change: the same stream
        if (i == 300)
            FrameMove(scene, {1020, 600});  // the client area leaves the interface, the frame does not
        if (i == 400)
            FrameMove(scene, {800, 600});
        const size_t before = log.Count("FrCache: ignored invalid");
        pass(i);
        // The first pass with the client area outside logs the ignored viewport (the log
        // drops the same line from the same place for ten seconds); no other pass logs.
        EXPECT_EQ(log.Count("FrCache: ignored invalid") - before, i == 300 ? 1u : 0u) << i;
    }
    record += std::to_string(runStart) + "-499: " + last + "\n";
    EXPECT_EQ(log.Count("FrCache: ignored invalid client viewport rect (1.005859,0.794271,1.000000,0.898438)"), 1u);

    // Equal-key rows share a batch, backgrounds then texts; the model frame's client viewport
    // (its area inside a 10-unit border) comes before its text, then the whole interface
    // again; the higher sibling after the earlier subtrees, the popup, then the overlay, the
    // whole interface and the software cursor. The first pass clears the resized window.
    // Hiding the interface drops the hideable panel but keeps its child. A client viewport
    // outside the interface is skipped; the text in it has an empty view and draws nothing.
    const std::string head = "V(0 0 1 1) [L] [L'] [a b] [a' b'] ";
    const std::string scenePart = "[S] V(0.791016 0.794271 0.869141 0.898438) [S'] V(0 0 1 1) ";
    const std::string tail = "[H] [H'] [P] [P'] [O] [O'] V(0 0 1 1) [cursor] |";
    const std::string shown = head + "[D] [D'] [d] [d'] " + scenePart + tail;
    const std::string hidden = head + "[d] [d'] " + scenePart + tail;
    const std::string outside = head + "[D] [D'] [d] [d'] [S] V(0 0 1 1) " + tail;
    EXPECT_EQ(record, "0-0: clear " + shown + "\n" +      //
                          "1-99: " + shown + "\n" +       //
                          "100-199: " + hidden + "\n" +   //
                          "200-299: " + shown + "\n" +    //
                          "300-399: " + outside + "\n" +  //
                          "400-499: " + shown + "\n");
    EXPECT_TRUE(GrRecorder::Errors().empty());
    ReleaseAdded();
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueForRender, nullptr);
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueRelease, nullptr);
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

TEST_F(FrameDraw, AModelFrameInTheViewportBeforeItDrawsItsModelsOverTheQuadsBinnedSoFar) {
    // A model window over the whole interface: its client viewport is the one already set, so
    // no viewport command comes between the quads binned before it and its render call; the
    // models must still come after those quads, or the quads paint over them.
    FrameId plain = Painted(root, {0, 0}, {100, 100});
    FrameId scene = Painted(root, {0, 0}, {1024, 768}, FRAME_STYLE_MODEL_RENDER, 1);
    names = {{plain, "p"}, {scene, "s"}};
    Pass();
    EXPECT_EQ(DrawList(), "F" + std::to_string(root) + " [p] [p'] [s] R" + std::to_string(scene) + " [s']");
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

TEST_F(FrameDraw, OneFrameOfWorkReachesAFrameInItsFixedOrder) {
    FrameShutdown();
    FramePassSetDevice(device);
    FrameOnWindowSize(1024, 768);
    // The pointer at the top left, where the program starts it (an earlier test may have moved
    // it): over the frame once the frame is placed.
    EvtMouse top{};
    EvtHeader move{0, EVENT_MOUSE_MOVE, sizeof top, nullptr, nullptr};
    FrameMouseOnEvent(&move, &top);
    FrameId f = Painted(root, {0, 0}, {100, 100}, FRAME_STYLE_MODEL_RENDER);
    for (u32 msg : {FRAME_MSG_UPDATE, FRAME_MSG_RENDER, FRAME_MSG_RENDER_SCENE, FRAME_MSG_RENDER_DONE})
        FrameRegisterBroadcast(f, msg);
    FrameSetFocus(f);
    FrameSetTimer(f, 1, 0.01f);
    E().log.clear();
    // One tick as the event thread delivers it: the update, a queued key press, the render.
    FrameUpdatePass(16);
    EvtKey key{'A', 0, 0};
    EvtHeader hdr{0, EVENT_KEY_DOWN, sizeof key, nullptr, nullptr};
    FrameKeyOnEvent(&hdr, &key);
    EvtEndFrame end{};
    FrameRenderPass(&end);
    static const std::map<u32, const char*> NAMES = {
        {FRAME_MSG_UPDATE, "UPDATE"},
        {FRAME_MSG_KEY_DOWN, "KEY_DOWN"},
        {FRAME_MSG_HIT_TEST_FRAME, "HIT_TEST_FRAME"},
        {FRAME_MSG_HIT_TEST, "HIT_TEST"},
        {FRAME_MSG_MOUSE_FOCUS, "MOUSE_FOCUS"},
        {FRAME_MSG_MOUSE_MOVE, "MOUSE_MOVE"},
        {FRAME_MSG_NONCLIENT_HOVER, "NONCLIENT_HOVER"},
        {FRAME_MSG_RENDER, "RENDER"},
        {FRAME_MSG_TIMER, "TIMER"},
        {FRAME_MSG_CLIENT_BORDER, "CLIENT_BORDER"},
        {FRAME_MSG_LAYOUT, "LAYOUT"},
        {FRAME_MSG_RECT_CHANGED, "RECT_CHANGED"},
        {FRAME_MSG_RENDER_SCENE, "RENDER_SCENE"},
        {FRAME_MSG_PAINT, "PAINT"},
        {FRAME_MSG_PAINTED, "PAINTED"},
        {FRAME_MSG_RENDER_MODELS, "RENDER_MODELS"},
        {FRAME_MSG_RENDER_DONE, "RENDER_DONE"},
    };
    std::string order;
    for (const Received& r : E().log) {
        if (r.frame != f)
            continue;
        auto it = NAMES.find(r.msg);
        order += (order.empty() ? "" : " ") + (it == NAMES.end() ? std::to_string(r.msg) : std::string(it->second));
    }
    // The frame's first pass: the timer, then placed (border, layout, rectangle), found under
    // the pointer again by the hover test, painted and drawn, in that order.
    std::printf("frame %u received: %s\n", f, order.c_str());
    EXPECT_EQ(order,
              "UPDATE KEY_DOWN RENDER TIMER CLIENT_BORDER LAYOUT RECT_CHANGED HIT_TEST_FRAME HIT_TEST MOUSE_FOCUS "
              "MOUSE_MOVE NONCLIENT_HOVER RENDER_SCENE PAINT PAINTED RENDER_MODELS RENDER_DONE");
    // The key goes up again: no press outlives the test.
    EvtHeader up{0, EVENT_KEY_UP, sizeof key, nullptr, nullptr};
    FrameKeyOnEvent(&up, &key);
    ReleaseAdded();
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

}  // namespace FrDrawTests
