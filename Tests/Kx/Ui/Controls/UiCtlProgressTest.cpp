// The game's progress bars on a frame system that draws (the recording device): the fill
// geometry against values worked by hand from the fill rule, the stat bar's fill sources, the
// layers each message rebuilds (and that a repeated value rebuilds none), rate-arrow runs,
// vertical bars, and the animations on the test clock (cross-fades, flash, colour moves, the
// rectangle bar's spring against a double-precision transcription).
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace UiCtlProgressTests {

// One quad of a fill: x from xa to xb with u from ua to ub.
struct FillQuad {
    float xa, xb, ua, ub;
};

std::vector<FillQuad> FillQuadsOf(HGrModel model, const FrameRect& rect) {
    std::vector<FillQuad> quads;
    const std::vector<CtlTest::Vertex> v = CtlTest::VerticesOf(model);
    for (size_t i = 0; i + 3 < v.size(); i += 4) {
        // Two vertices at y1 (v 0) then two at y0 (v 1), left then right.
        EXPECT_EQ(v[i].y, rect.y1);
        EXPECT_EQ(v[i + 1].y, rect.y1);
        EXPECT_EQ(v[i + 2].y, rect.y0);
        EXPECT_EQ(v[i + 3].y, rect.y0);
        EXPECT_EQ(v[i].v, v[i + 1].v);
        EXPECT_EQ(v[i + 2].v, v[i + 3].v);
        EXPECT_EQ(v[i].x, v[i + 2].x);
        EXPECT_EQ(v[i].u, v[i + 2].u);
        quads.push_back({v[i].x, v[i + 1].x, v[i].u, v[i + 1].u});
    }
    return quads;
}

// A model's bounding spheres in the frame's space, each {x, y, z, radius}.
std::vector<std::vector<float>> BoundsOf(HGrModel model) {
    u32 count = 0;
    const GrSphere* spheres = nullptr;
    GrModelGetTransformedBounds(GrModelFromHandle(model), &count, &spheres);
    std::vector<std::vector<float>> bounds;
    for (u32 i = 0; i < count; ++i)
        bounds.push_back({spheres[i].center.x, spheres[i].center.y, spheres[i].center.z, spheres[i].radius});
    return bounds;
}

bool operator==(const FillQuad& a, const FillQuad& b) {
    return std::fabs(a.xa - b.xa) < 1e-4f && std::fabs(a.xb - b.xb) < 1e-4f && std::fabs(a.ua - b.ua) < 1e-6f &&
           std::fabs(a.ub - b.ub) < 1e-6f;
}

std::ostream& operator<<(std::ostream& os, const FillQuad& q) {
    return os << "{" << q.xa << ".." << q.xb << " u " << q.ua << ".." << q.ub << "}";
}

u32 Color(HGrModel model, u32 submodel = 0) {
    return GrModelFromHandle(model)->m_submodel[submodel].rec.color;
}

u8 Opacity(HGrModel model) {
    return (u8)(Color(model) >> 24);
}

class UiCtlProgressTest : public CtlTest::DrawFixture {
protected:
    FrameId Bar(FrameProc proc, u32 style, FrameVec2 size, u32 current = 50, u32 max = 100) {
        const FrameId f = FrameCreate(root, style, 1, proc, 0, nullptr);
        FrameSetRect(f, {10, 10}, size);
        FrameSendMessage(f, CTL_PROGRESS_MSG_SET_MAX, max, 0);
        FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, current, 0);
        Pass();
        return f;
    }
    void Update(float seconds) {
        float record[2] = {seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)record, 0);
        Pass();
    }
    static std::vector<HGrModel> Layer(FrameId f, u32 layer) { return CtlTest::LayerModels(f, layer); }
    static std::vector<std::vector<HGrModel>> AllLayers(FrameId f) {
        std::vector<std::vector<HGrModel>> all;
        for (u32 layer = 0; layer < 10; ++layer)
            all.push_back(Layer(f, layer));
        return all;
    }
    // The client rectangle in the frame's own units, where the bars lay their fill.
    static FrameRect Client(FrameId f) {
        const FrameRect frame = FrameGetRect(f), client = FrameGetClientRect(f);
        return {client.x0 - frame.x0, client.y0 - frame.y0, client.x1 - frame.x0, client.y1 - frame.y0};
    }
};

// ---- Fill geometry ---------------------------------------------------------------------------

// Worked from the fill rule: x = round(x0 + ratio (x1 - x0 - d)), d = B - A; the art spans
// [min(x, x + d) - A, max(x, x + d) + width - B]; quads left of it stretch u0, right of it u1.
TEST_F(UiCtlProgressTest, TheFillLaysTheArtAtTheValueAndStretchesItsEdges) {
    HGrMaterial material = GrMaterialCreateSolidColor(0xFFFFFFFF);
    struct Case {
        u32 width, edgeA, edgeB;
        FrameRect rect;
        u32 current, max;
        std::vector<FillQuad> quads;
    } cases[] = {
        // The action skins' art, 256 x 16 with edges 180 and 186, over 400 units.
        {256, 180, 186, {0, 0, 400, 16}, 0, 100, {{0, 76, 180.0f / 256, 1}, {76, 400, 1, 1}}},
        {256, 180, 186, {0, 0, 400, 16}, 50, 100, {{0, 17, 0, 0}, {17, 273, 0, 1}, {273, 400, 1, 1}}},
        {256, 180, 186, {0, 0, 400, 16}, 100, 100, {{0, 214, 0, 0}, {214, 400, 0, 186.0f / 256}}},
        // A maximum of 0 is the empty bar.
        {256, 180, 186, {0, 0, 400, 16}, 7, 0, {{0, 76, 180.0f / 256, 1}, {76, 400, 1, 1}}},
        // The stat sources' art, 16 x 16 with edges 5 and 4 (d = -1), over 101 units.
        {16, 5, 4, {0, 0, 101, 10}, 0, 100, {{0, 12, 6.0f / 16, 1}, {12, 101, 1, 1}}},
        {16, 5, 4, {0, 0, 101, 10}, 50, 100, {{0, 45, 0, 0}, {45, 63, 0, 1}, {63, 101, 1, 1}}},
        {16, 5, 4, {0, 0, 101, 10}, 100, 100, {{0, 96, 0, 0}, {96, 101, 0, 3.0f / 16}}},
        // Off the origin: everything moves with x0.
        {16, 5, 4, {20, 4, 121, 14}, 50, 100, {{20, 65, 0, 0}, {65, 83, 0, 1}, {83, 121, 1, 1}}},
    };
    for (const Case& c : cases) {
        const ProgressFillSource source{material, 0, 0, 1, 1, c.width, 16, c.edgeA, c.edgeB};
        HGrModel model = ProgressBuildFillModel(c.rect, source, c.current, c.max);
        ASSERT_TRUE(model);
        EXPECT_EQ(FillQuadsOf(model, c.rect), c.quads) << c.width << " " << c.current << "/" << c.max;
        HandleClose(model);
    }
    HandleClose(material);
}

// Triangles (left y1, right y1, left y0) and (right y1, right y0, left y0) of each quad.
TEST_F(UiCtlProgressTest, TheFillsQuadsAreTwoTrianglesEach) {
    HGrMaterial material = GrMaterialCreateSolidColor(0xFFFFFFFF);
    const ProgressFillSource source{material, 0, 0, 1, 1, 16, 16, 5, 4};
    HGrModel model = ProgressBuildFillModel({0, 0, 101, 10}, source, 50, 100);
    const GrGeosetData& d =
        static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(GrModelFromHandle(model), 0))->Data();
    const std::vector<u16> indices(d.indices.Ptr(), d.indices.Ptr() + d.indices.Count());
    EXPECT_EQ(indices, (std::vector<u16>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10}));
    HandleClose(model);
    HandleClose(material);
}

TEST_F(UiCtlProgressTest, ThePlainFillSplitsAtTheValue) {
    struct Case {
        u32 current, max;
        float split;
    } cases[] = {{0, 100, 0}, {25, 100, 50}, {100, 100, 200}, {3, 0, 0}};
    for (const Case& c : cases) {
        HGrModel model = ProgressBuildPlainModel({0, 0, 200, 10}, c.current, c.max);
        ASSERT_TRUE(model);
        CGrModel* m = GrModelFromHandle(model);
        ASSERT_EQ(GrModelGetSubmodelCount(m), 2u);
        float bounds[2][2];
        for (u32 s = 0; s < 2; ++s) {
            const GrGeosetData& d = static_cast<CGrGeoset*>(GrModelGetSubmodelGeometry(m, s))->Data();
            bounds[s][0] = 1e9f;
            bounds[s][1] = -1e9f;
            for (u32 i = 0; i < d.vertexCount; ++i) {
                float x;
                std::memcpy(&x, &d.vertices[i * d.vertexSize], sizeof x);
                bounds[s][0] = std::min(bounds[s][0], x);
                bounds[s][1] = std::max(bounds[s][1], x);
            }
        }
        EXPECT_EQ((std::vector<float>{bounds[0][0], bounds[0][1], bounds[1][0], bounds[1][1]}),
                  (std::vector<float>{0, c.split, c.split, 200}))
            << c.current << "/" << c.max;
        HandleClose(model);
    }
}

// ---- Shared helpers --------------------------------------------------------------------------

TEST_F(UiCtlProgressTest, TheStatFillSourceFollowsSkinAndTeamColour) {
    struct Case {
        u32 skin, color, source;
    } cases[] = {
        {0, 8, 0}, {3, 8, 3}, {6, 8, 6}, {7, 8, 8}, {8, 8, 9}, {9, 8, 18},  // no team colour
        {5, 0, 10}, {5, 7, 17}, {5, 3, 13},                                 // team health
        {4, 2, 18}, {9, 2, 18},                                             // a team colour without skin 5
        {5, 9, 18}, {12, 8, 18}, {0, 200, 18},                              // server values past the ends
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlProgressStatFillSource(c.skin, c.color), c.source) << c.skin << " " << c.color;
}

TEST_F(UiCtlProgressTest, TheFadeCurveAndColourMoves) {
    EXPECT_EQ(MathSmoothStepFade(0.3f, 0), 1.0f);
    EXPECT_EQ(MathSmoothStepFade(0.2f, 0.2f), 0.0f);
    EXPECT_EQ(MathSmoothStepFade(0.1f, 0.2f), 0.5f);
    EXPECT_EQ(MathSmoothStepFade(0, 0.2f), 1.0f);
    EXPECT_NEAR(MathSmoothStepFade(0.05f, 0.2f), 0.84375f, 1e-6f);
    struct Case {
        float timeLeft;
        u32 from, to, color;
    } cases[] = {
        {0, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
        {0.5f, 0xFF000000, 0xFFFFFFFF, 0xFF000000},
        {0.25f, 0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F},  // 127.5 down
        // f = 0.84375: alpha 215.16, red 255 - 215.16, green 215.16.
        {0.125f, 0x00FF0000, 0xFF00FF00, 0xD727D700},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressColorLerp(c.timeLeft, c.from, c.to), c.color) << c.timeLeft;
}

// ---- Stat bar ----------------------------------------------------------------------------------

TEST_F(UiCtlProgressTest, TheStatBarsLayers) {
    const FrameId f = Bar(UiCtlProgressStatProc, 0, {200, 30});
    EXPECT_EQ(CtlTest::ClientBorderOf(f), (std::vector<float>{2, 2, 2, 2}));
    EXPECT_EQ(Layer(f, 4).size(), 1u);  // the plain fill until a skin is set
    EXPECT_EQ(GrModelGetSubmodelCount(GrModelFromHandle(Layer(f, 4)[0])), 2u);
    EXPECT_TRUE(Layer(f, 5).empty());
    EXPECT_EQ(Layer(f, 6).size(), 1u);  // the frame
    EXPECT_TRUE(Layer(f, 9).empty());

    FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 3, 0);
    FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, 80, 0);
    Pass();
    ASSERT_EQ(Layer(f, 4).size(), 1u);
    EXPECT_EQ(GrModelGetSubmodelCount(GrModelFromHandle(Layer(f, 4)[0])), 1u);  // the textured fill
    // The cap source over the rest from the cap: its art lies at 80% of the client's 196 units.
    ASSERT_EQ(Layer(f, 5).size(), 1u);
    const FrameRect client = Client(f);
    ASSERT_EQ(CtlTest::Sides(client), (std::vector<float>{2, 2, 198, 28}));
    // x = round(2 + 0.8 x 197) = 160; the art from 159 - 5 to 160 + 12.
    std::vector<float> xs;
    for (const FillQuad& q : FillQuadsOf(Layer(f, 5)[0], client))
        xs.insert(xs.end(), {q.xa, q.xb});
    EXPECT_EQ(xs, (std::vector<float>{2, 154, 154, 172, 172, 198}));

    // The overlays by flag: A alone, B alone, both.
    FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_OVERLAY_A, 1, 0);
    Pass();
    EXPECT_EQ(Layer(f, 9).size(), 1u);
    FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_OVERLAY_A, 0, 0);
    Pass();
    EXPECT_TRUE(Layer(f, 9).empty());
    FrameDestroy(f);
}

TEST_F(UiCtlProgressTest, ARepeatedValueRebuildsNothing) {
    const FrameId stat = Bar(UiCtlProgressStatProc, 0, {200, 30});
    const FrameId action = Bar(UiCtlProgressActionProc, 0, {200, 30});
    const FrameId fill = Bar(UiCtlProgressFillProc, 0, {200, 30});
    const FrameId rect = Bar(UiCtlProgressRectProc, 0, {200, 6});
    struct Case {
        FrameId frame;
        u32 msg;
        uintptr_t value;
    } cases[] = {
        {stat, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 2},     {stat, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, 3},
        {stat, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, 70},     {stat, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, (uintptr_t)-2},
        {stat, UI_CTL_PROGRESS_STAT_MSG_OVERLAY_A, 1},    {stat, UI_CTL_PROGRESS_STAT_MSG_OVERLAY_B, 1},
        {action, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1}, {fill, UI_CTL_PROGRESS_FILL_MSG_SET_ARROWS, 4},
        {rect, UI_CTL_PROGRESS_RECT_MSG_SET_COLOR, 0xFF3080C0},
    };
    for (const Case& c : cases) {
        FrameSendMessage(c.frame, c.msg, c.value, 0);
        Update(1);  // past any cross-fade
        const auto before = AllLayers(c.frame);
        FrameSendMessage(c.frame, c.msg, c.value, 0);
        Pass();
        EXPECT_EQ(AllLayers(c.frame), before) << c.msg;
    }
    for (FrameId f : {stat, action, fill, rect})
        FrameDestroy(f);
}

// A value that moves the front across the art's ends and back (three quads at 50; two at 0 and
// at 100, the art's left or right columns past the bar's ends) picks the fill kept for that many
// quads: after one round the bar makes no new model. The models seen first are held, so that a
// new one cannot take a freed one's address.
TEST_F(UiCtlProgressTest, AFillKeepsAModelForEachNumberOfQuads) {
    const FrameId f = Bar(UiCtlProgressStatProc, 0, {200, 30}, 50, 100);
    FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, 0);
    Update(1);
    const FrameRect client = Client(f);
    std::vector<std::pair<size_t, HGrModel>> held;  // {quads, model}
    for (u32 round = 0; round < 2; ++round)
        for (u32 value : {50u, 0u, 50u, 100u, 1u}) {
            FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, value, 0);
            Pass();
            ASSERT_EQ(Layer(f, 4).size(), 1u);
            const HGrModel shown = Layer(f, 4)[0];
            const size_t quads = FillQuadsOf(shown, client).size();
            const auto kept = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == quads; });
            if (kept == held.end()) {
                EXPECT_EQ(round, 0u) << value << ": " << quads << " quads";
                held.push_back({quads, reinterpret_cast<HGrModel>(HandleDuplicate(shown))});
            } else {
                EXPECT_EQ(GrModelFromHandle(shown), GrModelFromHandle(kept->second)) << value << ": " << quads << " quads";
            }
        }
    EXPECT_EQ(held.size(), 2u);
    for (auto& h : held)
        HandleClose(h.second);
    FrameDestroy(f);
}

// A new value moves the textured fill's vertices in place: the layer holds the same model, its
// quads and bounds those of a bar drawn afresh at that value, while the fill keeps its number of quads; a
// fill that changes it (the action art's 256 columns cover the whole bar at 75) and a new skin
// make a new one. The stat bar's cap, drawn again with every value, keeps its model and quads.
TEST_F(UiCtlProgressTest, ANewValueMovesTheFillInPlace) {
    for (FrameProc proc : {UiCtlProgressStatProc, UiCtlProgressActionProc}) {
        const u32 skinMsg = proc == UiCtlProgressStatProc ? UI_CTL_PROGRESS_STAT_MSG_SET_SKIN
                                                          : UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN;
        const bool stat = proc == UiCtlProgressStatProc;
        const FrameId f = Bar(proc, 0, {200, 30}, 40, 100);
        FrameSendMessage(f, skinMsg, 0, 0);
        if (stat)
            FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_CAP, 80, 0);
        Update(1);
        const FrameRect client = Client(f);
        // The stat bar's cap lies where the cap is, whatever the value: its model stays too.
        const CGrModel* cap = stat ? GrModelFromHandle(Layer(f, 5).at(0)) : nullptr;
        const std::vector<FillQuad> capQuads = stat ? FillQuadsOf(Layer(f, 5)[0], client) : std::vector<FillQuad>{};
        ASSERT_EQ(Layer(f, 4).size(), 1u);
        const CGrModel* shown = GrModelFromHandle(Layer(f, 4)[0]);
        size_t quads = FillQuadsOf(Layer(f, 4)[0], client).size();
        u32 kept = 0;
        for (u32 value : {41u, 60u, 75u, 45u, 100u, 99u}) {
            FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, value, 0);
            Pass();
            const FrameId fresh = FrameCreate(root, 0, 2, proc, 0, nullptr);
            FrameSetRect(fresh, {10, 10}, {200, 30});
            FrameSendMessage(fresh, skinMsg, 0, 0);
            FrameSendMessage(fresh, CTL_PROGRESS_MSG_SET_MAX, 100, 0);
            FrameSendMessage(fresh, CTL_PROGRESS_MSG_SET_CURRENT, value, 0);
            Pass();
            ASSERT_EQ(Layer(f, 4).size(), 1u);
            ASSERT_EQ(Layer(fresh, 4).size(), 1u);
            const std::vector<FillQuad> expected = FillQuadsOf(Layer(fresh, 4)[0], client);
            EXPECT_EQ(FillQuadsOf(Layer(f, 4)[0], client), expected) << value;
            EXPECT_EQ(BoundsOf(Layer(fresh, 4)[0]).size(), 1u) << value;
            EXPECT_EQ(BoundsOf(Layer(f, 4)[0]), BoundsOf(Layer(fresh, 4)[0])) << value;
            const CGrModel* now = GrModelFromHandle(Layer(f, 4)[0]);
            // A fill of as many quads is the same model moved in place. (A model made anew may
            // take a freed one's address, so a changed count is not told by the address.)
            if (expected.size() == quads) {
                EXPECT_EQ(now, shown) << value << ": " << quads << " quads";
            }
            kept += now == shown;
            if (stat) {
                ASSERT_EQ(Layer(f, 5).size(), 1u);
                EXPECT_EQ(GrModelFromHandle(Layer(f, 5)[0]), cap) << value;
                EXPECT_EQ(FillQuadsOf(Layer(f, 5)[0], client), capQuads) << value;
            }
            shown = now;
            quads = expected.size();
            FrameDestroy(fresh);
        }
        EXPECT_GE(kept, 3u);
        FrameSendMessage(f, skinMsg, 1, 0);
        Update(1);
        ASSERT_EQ(Layer(f, 4).size(), 1u);
        FrameDestroy(f);
    }
}

TEST_F(UiCtlProgressTest, ServerSkinsAndColoursPastTheirEndsTakeThePlainFill) {
    const FrameId f = Bar(UiCtlProgressStatProc, 0, {200, 30});
    struct Case {
        u32 skin, color;
    } cases[] = {{5, 9}, {5, 200}, {12, 8}, {0xFFFFFFFF, 8}};
    for (const Case& c : cases) {
        TestSupport::LogLines log;
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, 0);
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, 8, 0);
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR, c.color, 0);
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, c.skin, 0);
        Pass();
        ASSERT_EQ(Layer(f, 4).size(), 1u);
        EXPECT_EQ(GrModelGetSubmodelCount(GrModelFromHandle(Layer(f, 4)[0])), 2u) << c.skin << " " << c.color;
        EXPECT_TRUE(log.Contains("the plain fill is shown")) << c.skin << " " << c.color;
    }
    FrameDestroy(f);
}

// Between two real sources the old fill fades out above the new one over 0.2 s; to or from
// the plain fill, and on a dimmed bar, it changes at once.
TEST_F(UiCtlProgressTest, TheStatFillCrossFadesOnTheTestClock) {
    const FrameId f = Bar(UiCtlProgressStatProc, 0, {200, 30});
    FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, 0);  // from the plain fill: at once
    Pass();
    EXPECT_TRUE(Layer(f, 5).empty());
    FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 3, 0);
    Pass();
    ASSERT_EQ(Layer(f, 5).size(), 1u);
    EXPECT_EQ(Opacity(Layer(f, 5)[0]), 255);
    Update(0.05f);  // f(0.15, 0.2) = 0.15625: 1 - f = 0.84375
    EXPECT_EQ(Opacity(Layer(f, 5)[0]), 215);
    Update(0.05f);  // f = 0.5
    EXPECT_EQ(Opacity(Layer(f, 5)[0]), 128);
    Update(0.11f);
    EXPECT_TRUE(Layer(f, 5).empty());
    FrameDestroy(f);

    const FrameId dimmed = Bar(UiCtlProgressStatProc, UI_CTL_PROGRESS_STYLE_DIMMED, {200, 30});
    FrameSendMessage(dimmed, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0, 0);
    FrameSendMessage(dimmed, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 3, 0);
    Pass();
    EXPECT_TRUE(Layer(dimmed, 5).empty());
    for (u32 layer : {4u, 6u})
        EXPECT_EQ(Opacity(Layer(dimmed, layer)[0]), UI_CTL_PROGRESS_DIMMED_OPACITY) << layer;
    FrameDestroy(dimmed);
}

// Arrows of a tenth by sixteenth of the line height each, beside the centre and clear of the
// text, never in the outer arrow-width margin.
TEST_F(UiCtlProgressTest, RateArrowRuns) {
    struct Case {
        i32 arrows;
        bool text;
        float width;  // of the bar
    } cases[] = {{-3, false, 300}, {5, false, 300}, {-3, true, 300}, {5, true, 300}, {5, false, 80}, {-5, false, 80}};
    for (const Case& c : cases) {
        const FrameId f = Bar(UiCtlProgressStatProc, c.text ? (u32)CTL_PROGRESS_STYLE_PERCENT : 0u, {c.width, 30});
        FrameSendMessage(f, UI_CTL_PROGRESS_STAT_MSG_SET_ARROWS, (uintptr_t)(intptr_t)c.arrows, 0);
        Pass();
        const FrameRect r = Client(f);
        const float h = FrameGetFontHeight(f), w = 10.0f / 16 * h;
        float textWidth = 0;
        std::vector<HGrModel> models = Layer(f, 8);
        if (c.text) {
            FrameRect laid{};
            TextLayoutResult result{TextLayoutResult::WANT_RECT, &laid, nullptr, nullptr, nullptr};
            FrameMeasureText(f, u"50%", (u32)-1, {r.x0, r.y0 - 1, r.x1, r.y1 - 1}, 0x15, FRAME_TEXT_STYLE_DEFAULT,
                             0x10, &result);
            textWidth = laid.x1 - laid.x0;
            ASSERT_GT(textWidth, 0);
        }
        const u32 n = (u32)std::abs(c.arrows);
        const float cx = (r.x0 + r.x1) / 2, span = (float)(n + 1) * w;
        const float clear = textWidth > 0 ? 2 * w + textWidth : 3 * w;
        std::vector<float> expected;
        for (u32 i = 0; i < n; ++i) {
            const float a = c.arrows < 0 ? std::max(r.x0 + span, cx - clear / 2) - (float)(i + 1) * w
                                         : std::min(r.x1 - span, cx + clear / 2) + (float)i * w;
            if (a < r.x0 || a + w > r.x1)
                break;
            expected.push_back(a);
        }
        // The arrows are the layer's last quads (the text's come first).
        ASSERT_GE(models.size(), expected.size());
        std::vector<float> got;
        for (size_t i = models.size() - expected.size(); i < models.size(); ++i) {
            const CtlTest::Quad q = CtlTest::QuadOf(models[i]);
            got.push_back(q.rect.x0);
            // Quads are snapped to whole pixels.
            EXPECT_GE(q.rect.x0, r.x0 + w - 1) << c.arrows;
            EXPECT_LE(q.rect.x1, r.x1 - w + 1) << c.arrows;
            EXPECT_NEAR(q.rect.y1 - q.rect.y0, h, 1.0f);
        }
        ASSERT_EQ(got.size(), expected.size()) << c.arrows << " text " << c.text << " width " << c.width;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 1.0f) << c.arrows << " text " << c.text << " width " << c.width;
        if (!c.text) {
            EXPECT_EQ(models.size(), expected.size());
        }
        FrameDestroy(f);
    }
}

// A bar taller than wide is built lying down and turned back a quarter turn.
TEST_F(UiCtlProgressTest, AVerticalBarIsTurned) {
    const FrameId f = Bar(UiCtlProgressStatProc, CTL_PROGRESS_STYLE_PERCENT, {20, 200});
    ASSERT_EQ(Layer(f, 4).size(), 1u);
    CGrMatrix world;
    ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(Layer(f, 4)[0]), 0, &world));
    EXPECT_EQ((std::vector<float>{world.m[0][0], world.m[0][1], world.m[1][0], world.m[1][1]}),
              (std::vector<float>{0, -1, 1, 0}));
    // The fill was laid along the turned rectangle: from y0 toward y1 of the frame.
    const FrameRect c = Client(f);
    const std::vector<CtlTest::Vertex> v = CtlTest::VerticesOf(Layer(f, 4)[0]);
    EXPECT_EQ(v.front().x, c.y0);
    EXPECT_TRUE(Layer(f, 8).empty());  // no text on a vertical bar
    FrameDestroy(f);
}

// ---- Action bar --------------------------------------------------------------------------------

TEST_F(UiCtlProgressTest, TheActionSkinCrossFadesAndTheFlashRisesAndFalls) {
    const FrameId f = Bar(UiCtlProgressActionProc, 0, {200, 30});
    EXPECT_EQ(CtlTest::ClientBorderOf(f), (std::vector<float>{4, 2, 4, 2}));
    EXPECT_EQ(GrModelGetSubmodelCount(GrModelFromHandle(Layer(f, 4)[0])), 2u);  // plain until a skin
    EXPECT_EQ(Layer(f, 8).size(), 1u);                                          // the frame
    FrameSendMessage(f, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1, 0);
    Pass();
    EXPECT_TRUE(Layer(f, 5).empty());  // from the plain fill: at once
    FrameSendMessage(f, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 2, 0);
    Pass();
    ASSERT_EQ(Layer(f, 5).size(), 1u);
    Update(0.15f);  // f(0.15, 0.3) = 0.5
    EXPECT_EQ(Opacity(Layer(f, 5)[0]), 128);
    Update(0.15f);
    EXPECT_TRUE(Layer(f, 5).empty());

    FrameSendMessage(f, UI_CTL_PROGRESS_ACTION_MSG_FLASH, 0, 0);
    Pass();
    ASSERT_EQ(Layer(f, 9).size(), 1u);
    EXPECT_EQ(Opacity(Layer(f, 9)[0]), 0);
    struct Step {
        float seconds;
        u8 alpha;
    } steps[] = {
        {0.1f, 128},  // in: f(0.1, 0.2) = 0.5
        {0.1f, 255},  // at 0.2 s the fall starts from 1
        {0.5f, 128},  // out: f(0.5, 1.0) = 0.5
        {0.4f, 7},    // 1.1 s: f(0.9, 1) = 0.028
    };
    for (const Step& s : steps) {
        Update(s.seconds);
        ASSERT_EQ(Layer(f, 9).size(), 1u);
        EXPECT_EQ(Opacity(Layer(f, 9)[0]), s.alpha) << s.seconds;
    }
    Update(0.1f);  // 1.2 s: over
    EXPECT_TRUE(Layer(f, 9).empty());

    // The frame's opacity reaches every model the bar holds.
    FrameSetOpacity(f, 0.5f);
    Pass();
    EXPECT_EQ(Opacity(Layer(f, 4)[0]), 128);
    EXPECT_EQ(Opacity(Layer(f, 8)[0]), 128);
    FrameDestroy(f);
}

// ---- Fill bar ----------------------------------------------------------------------------------

TEST_F(UiCtlProgressTest, TheFillBarsColoursMoveOverHalfASecond) {
    const FrameId f = Bar(UiCtlProgressFillProc, 0, {200, 30});
    EXPECT_EQ(CtlTest::ClientBorderOf(f), (std::vector<float>{2, 2, 2, 2}));
    ASSERT_EQ(Layer(f, 4).size(), 1u);
    ASSERT_EQ(Layer(f, 5).size(), 1u);
    ASSERT_EQ(Layer(f, 8).size(), 1u);
    const u32 fill = 0xFF000000, border = 0x00FF0000;
    FrameSendMessage(f, UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR, (uintptr_t)&fill, 0);
    FrameSendMessage(f, UI_CTL_PROGRESS_FILL_MSG_SET_BORDER_COLOR, (uintptr_t)&border, 0);
    Update(0.25f);
    EXPECT_EQ(Color(Layer(f, 4)[0]), 0xFF7F7F7Fu);  // halfway from white to black
    EXPECT_EQ(Color(Layer(f, 8)[0]), 0x7FFF7F7Fu);
    // A new colour starts from the one shown.
    const u32 white = 0xFFFFFFFF;
    FrameSendMessage(f, UI_CTL_PROGRESS_FILL_MSG_SET_FILL_COLOR, (uintptr_t)&white, 0);
    Update(0.25f);
    EXPECT_EQ(Color(Layer(f, 4)[0]), 0xFFBFBFBFu);  // 127 + 0.5 x 128
    Update(0.25f);
    EXPECT_EQ(Color(Layer(f, 4)[0]), 0xFFFFFFFFu);
    EXPECT_EQ(Color(Layer(f, 8)[0]), 0x00FF0000u);
    // A value change rebuilds the fill in the colour shown.
    FrameSendMessage(f, CTL_PROGRESS_MSG_SET_CURRENT, 70, 0);
    Pass();
    EXPECT_EQ(Color(Layer(f, 4)[0]), 0xFFFFFFFFu);
    EXPECT_EQ(Color(Layer(f, 5)[0]), 0xFFFFFFFFu);  // the marker is not coloured
    FrameDestroy(f);
}

// ---- Rectangle bar -------------------------------------------------------------------------------

TEST_F(UiCtlProgressTest, TheRectangleBarsPlacesAndSpring) {
    const float p = FrameGetPixelSize();
    struct Case {
        u32 current, max;
        float k;  // foreground width in pixels
    } cases[] = {{50, 100, std::nearbyint((100 - 2 * p) * 0.5f / p)}, {0, 0, 0.001f}, {100, 100, (100 - 2 * p) / p}};
    for (const Case& c : cases) {
        const FrameId f = Bar(UiCtlProgressRectProc, 0, {100, 6}, c.current, c.max);
        CGrMatrix bg, fg;
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(Layer(f, 0)[0]), 0, &bg));
        ASSERT_TRUE(GrModelGetWorldTransform(GrModelFromHandle(Layer(f, 1)[0]), 0, &fg));
        EXPECT_EQ((std::vector<float>{bg.m[0][0], bg.m[1][1], bg.m[0][3], bg.m[1][3]}),
                  (std::vector<float>{100, 6, 0, 0}));
        EXPECT_NEAR(fg.m[0][0], p * c.k, 1e-4f) << c.current << "/" << c.max;
        EXPECT_EQ((std::vector<float>{fg.m[1][1], fg.m[0][3], fg.m[1][3]}), (std::vector<float>{6 - 2 * p, p, p}));
        FrameDestroy(f);
    }

    // The flash on the test clock against the spring written out in double precision.
    const FrameId f = Bar(UiCtlProgressRectProc, 0, {100, 6});
    FrameSendMessage(f, UI_CTL_PROGRESS_RECT_MSG_SET_COLOR, 0x80204080, 0);
    FrameSendMessage(f, UI_CTL_PROGRESS_RECT_MSG_FLASH, 0, 0);
    EXPECT_EQ(Color(Layer(f, 1)[0]), 0xFFFFFFFFu);
    EXPECT_EQ(Color(Layer(f, 0)[0]), 0xFF000000u);
    double amount = 1, velocity = 0;
    for (int i = 0; i < 12; ++i) {
        const double dt = 0.05, omega = 2 / 0.5, x = omega * dt;
        const double e = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const double temp = (velocity + omega * amount) * dt;
        amount = (amount + temp) * e;
        velocity = (velocity - omega * temp) * e;
        Update((float)dt);
        const auto bright = [&](u32 ch) { return (u32)std::floor(ch + (255 - ch) * amount + 0.5); };
        const u32 expected = 0xFF000000u | bright(0x20) << 16 | bright(0x40) << 8 | bright(0x80);
        EXPECT_EQ(Color(Layer(f, 1)[0]), expected) << i;
    }
    // The opacity squared in both rectangles' alpha.
    FrameSetOpacity(f, 0.5f);
    Pass();
    EXPECT_EQ(Color(Layer(f, 0)[0]), 0x40000000u);
    EXPECT_EQ(Color(Layer(f, 1)[0]) >> 24, 0x40u);
    FrameDestroy(f);
}

}  // namespace UiCtlProgressTests
