// The performance display: its layout and sample placement, value labels, graphs made from
// the graphics core's descriptions, the keys that flip graphs and toggles, and the calls of a
// drawing at present on the recording layer.
#include <map>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Gr/Dx9/Dx9PerfHud.h"
#include "Engine/Gr/GrPerf.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9PerfHudTests {

using namespace Dx9Test;

namespace {

// Graphs the graphics core describes, by id, and the toggle masks handed back to it.
struct Graphs {
    std::map<u32, GrPerfGraphInfo> infos;
    std::vector<std::pair<u32, u32>> toggles;
    bool shift = false;
};
// The slot callbacks are plain functions with no context argument, so they reach the test's data
// through this one static object. SetUp assigns it a fresh value, which keeps the graphs, masks
// and shift state of one test out of the next.
Graphs& G() {
    static Graphs s_graphs;
    return s_graphs;
}
const char16_t* const SERIES[] = {u"frame", u"draw"};
const u32 COLORS[] = {0xFFFF0000, 0xFF00FF00};
const char16_t* const TOGGLES[] = {u"wire", u"bounds"};

namespace Slots {
// An id missing from the map yields a zeroed description. The display makes no graph from that,
// which is what graph 5 below relies on.
void Describe(u32 graphId, GrPerfGraphInfo* info) {
    auto it = G().infos.find(graphId);
    if (it == G().infos.end()) {
        *info = {};
        return;
    }
    *info = it->second;
}
// Appends instead of overwriting, so a test sees the order of the masks and also when a key caused
// no call.
void SetToggles(u32 graphId, u32 bits) {
    G().toggles.push_back({graphId, bits});
}
bool KeyDown(u32 key) {
    return key == KEY_SHIFT && G().shift;
}
}  // namespace Slots

// Starts from the shared fake table and replaces two slots. The copy is static so that the address
// given to CreateContext stays valid after the return.
const GrDdiCallbacks* HudTable() {
    static GrDdiCallbacks s_table;
    s_table = *FakeTable();
    s_table.slot[21] = reinterpret_cast<GrDdiProc>(Slots::Describe);
    s_table.slot[22] = reinterpret_cast<GrDdiProc>(Slots::SetToggles);
    return &s_table;
}

// The name and colour arrays hold two entries, so series must not exceed 2.
GrPerfGraphInfo Info(float minimum, float maximum, u32 series = 2) {
    GrPerfGraphInfo info{};
    info.title = u"Frame times";
    info.seriesCount = series;
    info.seriesNames = SERIES;
    info.seriesColors = COLORS;
    info.range[0] = minimum;
    info.range[1] = maximum;
    info.toggleCount = 2;
    info.toggleNames = TOGGLES;
    return info;
}

Rec Sample(u32 graphId, const float* values) {
    return Rec(DDI_CMD_PERF_GRAPH).W(graphId).P(values);
}

class Dx9PerfHudTest : public Dx9Fixture {
protected:
    // The graph data is reset and the key callback installed before the context is created with
    // the table that reads them. The device is then made straight into the context, and the state
    // resets follow it. The recorded calls are cleared last, so a test sees none of this set-up.
    void SetUp() override {
        Dx9Fixture::SetUp();
        G() = {};
        backend = WindowBackend();
        backend.isKeyDown = Slots::KeyDown;
        OsWinSetBackend(&backend);
        ASSERT_EQ(CreateContext(0, 0, HudTable()), DDI_OK);
        context = Dx9DdiGetContext(0);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        ASSERT_EQ(Dx9BindPeek()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                              &context->device),
                  D3D_OK);
        Dx9ShaderResetStates(context);
        Dx9DrawResetSelection(context);
        ASSERT_EQ(Entry(0, Rec(DDI_CMD_PERF_HUD).W(1)), DDI_OK);
        D3d9ClearRecordedCalls(Dx9BindPeek());
    }
    void TearDown() override {
        DestroyContext(0);
        Dx9Fixture::TearDown();
    }
    void Key(u32 message, u32 character) {
        OsInputRawMsg msg{};
        msg.message = message;
        msg.wParam = character;
        Dx9WndProc(context, msg);
    }
    OsWinBackend backend{};
    Dx9Context* context = nullptr;
};

// With points 2 pixels apart, the 836 - 4 = 832 pixels hold 416 points, and the last stands at 4 +
// 415 * 2 = 834, one step short of the right edge. Before any sample a strip starts on the bottom
// line.
TEST(Dx9PerfGraph, LayoutOfA1024By768BackBuffer) {
    Dx9PerfGraph g;
    g.colors = {0xFFFF0000, 0xFF00FF00};
    g.strips.resize(2);
    Dx9PerfGraphLayout(&g, 1024, 768);
    EXPECT_EQ(g.left, 4);
    EXPECT_EQ(g.right, 836);
    EXPECT_EQ(g.top, 154);
    EXPECT_EQ(g.bottom, 614);
    for (const auto& strip : g.strips) {
        ASSERT_EQ(strip.size(), 416u);
        EXPECT_EQ(strip.front().x, 4.0f);
        EXPECT_EQ(strip.back().x, 834.0f);
        EXPECT_EQ(strip.front().y, 614.0f);
    }
    EXPECT_EQ(g.strips[1][7].color, 0xFF00FF00u);
}

TEST(Dx9PerfGraph, SamplesAreHeldToTheGraphAndAFlatRangeLiesOnTheBottom) {
    struct Case {
        float minimum, maximum, value, y;
    };
    // The graph is 614 - 154 = 460 pixels high and y grows downwards. 25 in 0 to 100 is a quarter,
    // so y is 614 - 115 = 499; 150 is held to the top and -5 to the bottom. A range of 40 to 40
    // has no span to divide by, so both values lie on the bottom.
    const Case cases[] = {
        {0, 100, 150, 154}, {0, 100, -5, 614}, {0, 100, 50, 384}, {0, 100, 25, 499}, {40, 40, 40, 614},
        {40, 40, 90, 614},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Dx9PerfGraph g;
        g.colors = {0xFFFFFFFF};
        g.strips.resize(1);
        g.minimum = c.minimum;
        g.maximum = c.maximum;
        Dx9PerfGraphLayout(&g, 1024, 768);
        Dx9PerfGraphAddSample(&g, &c.value);
        EXPECT_EQ(g.strips[0][0].y, c.y);
        // One sample fills one column: column 1 is untouched and is the next to be written.
        EXPECT_EQ(g.strips[0][1].y, 614.0f);
        EXPECT_EQ(g.writeColumn, 1u);
    }
}

// The labels are steps of a tenth of the range, with the minimum itself left out: 0 to 100 starts
// at 10. Steps of 0.1 need decimals, and then the whole numbers get them too, as in "1.00".
TEST(Dx9PerfGraph, LabelsHaveDecimalsOnlyWhenTheRangeNeedsThem) {
    EXPECT_EQ(Dx9PerfGraphLabels(0, 100),
              (std::vector<std::string>{"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
    EXPECT_EQ(Dx9PerfGraphLabels(0, 1), (std::vector<std::string>{"0.10", "0.20", "0.30", "0.40", "0.50", "0.60",
                                                                  "0.70", "0.80", "0.90", "1.00"}));
}

TEST_F(Dx9PerfHudTest, GraphsComeFromDataAndKeysFlipGraphsAndToggles) {
    G().infos[3] = Info(0, 100);
    G().infos[7] = Info(0, 1);
    const float row[2] = {10, 20};
    ASSERT_EQ(Entry(0, Records({Sample(3, row), Sample(5, row), Sample(7, row), Sample(3, row)})), DDI_OK);
    EXPECT_TRUE(Dx9PerfHudGetGraph(context, 3));
    EXPECT_FALSE(Dx9PerfHudGetGraph(context, 5)) << "an unknown graph is dropped";
    EXPECT_TRUE(Dx9PerfHudGetGraph(context, 7));
    // One mark per graph made: the second sample of graph 3 and the dropped graph 5 add none. The
    // 6 is the number the destroy commands below also carry before the graph id.
    EXPECT_EQ(Data().marks, (std::vector<std::vector<u32>>{{0, 6, 3}, {0, 6, 7}}));

    // Keys before any graph is shown do nothing; the first drawing shows the first graph.
    Key(OSMSG_SYSCHAR, 'w');
    EXPECT_TRUE(G().toggles.empty());
    Dx9PerfHudDraw(context);
    EXPECT_EQ(Dx9PerfHudShownGraph(context), 3u);
    // Each row goes on from the graph the row before it left. Starting at 3, Tab shows 7 and then
    // wraps to 3; the same holds with Shift down, and 'x' changes nothing.
    const struct {
        u32 message;
        u32 character;
        bool shift;
        u32 shown;
    } steps[] = {
        {OSMSG_CHAR, '\t', false, 7}, {OSMSG_CHAR, '\t', false, 3}, {OSMSG_CHAR, '\t', true, 7},
        {OSMSG_CHAR, '\t', true, 3},  {OSMSG_CHAR, 'x', false, 3},
    };
    for (const auto& s : steps) {
        G().shift = s.shift;
        Key(s.message, s.character);
        EXPECT_EQ(Dx9PerfHudShownGraph(context), s.shown);
    }
    // Alt with 'w' is toggle 0, with '5' toggle 5, with 'v' toggle 31: each flips its bit.
    for (u32 c : {'w', '5', 'v', 'w', '!'})
        Key(OSMSG_SYSCHAR, c);
    // The whole mask is handed over, not the flipped bit: 0x1, then 0x20 and 0x80000000 are added,
    // then the second 'w' clears bit 0. The '!' is no toggle and adds no entry.
    EXPECT_EQ(G().toggles, (std::vector<std::pair<u32, u32>>{{3, 0x1}, {3, 0x21}, {3, 0x80000021}, {3, 0x80000020}}));

    // Removing the shown graph shows the next one; removing the last shows none.
    ASSERT_EQ(Entry(0, Rec(DDI_CMD_DESTROY_ID).W(6).W(3)), DDI_OK);
    EXPECT_EQ(Dx9PerfHudShownGraph(context), 7u);
    ASSERT_EQ(Entry(0, Rec(DDI_CMD_DESTROY_ID).W(6).W(7)), DDI_OK);
    EXPECT_EQ(Dx9PerfHudShownGraph(context), 0u);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9PerfHudDraw(context);
    EXPECT_TRUE(Calls().empty()) << "nothing to draw";
}

TEST_F(Dx9PerfHudTest, TheDisplayDrawsInASceneOfItsOwnAtPresent) {
    G().infos[2] = Info(5, 5);  // a flat graph draws too
    const float row[2] = {5, 6};
    ASSERT_EQ(Entry(0, Sample(2, row)), DDI_OK);
    ASSERT_EQ(Entry(0, Rec(DDI_CMD_PRESENT).W(0)), DDI_OK);
    // Kept in a local so that begin and present are iterators into the same vector.
    std::vector<std::string> calls = Calls();
    const auto begin = std::find(calls.begin(), calls.end(), "BeginScene()");
    const auto present = std::find(calls.begin(), calls.end(), "Present()");
    ASSERT_NE(begin, calls.end());
    ASSERT_LT(begin, present);
    // The default pipeline states come first (the blend the texts need).
    EXPECT_NE(std::find(calls.begin(), begin, "SetRenderState(27, 0x1)"), begin);
    // The range stops before Present, so its last element is the call made right before
    // presenting.
    const std::vector<std::string> scene(begin, present);
    std::vector<std::string> draws;
    for (const std::string& c : scene)
        if (c.rfind("DrawPrimitiveUP", 0) == 0 || c.rfind("SetFVF", 0) == 0)
            draws.push_back(c);
    // 640 x 480: 224 points per strip; frame, grid and panels as lines; then four texts.
    ASSERT_GE(draws.size(), 5u);
    // 0x44 is a transformed position with a diffuse colour, 16 + 4 = 20 bytes a vertex; 0x144 adds
    // texture coordinates for the texts. Primitive type 3 is a line strip, so 224 points make 223
    // lines, once per series.
    EXPECT_EQ(draws[0], "SetFVF(0x44)");
    EXPECT_EQ(draws[2], "DrawPrimitiveUP(3, 223, 20)");
    EXPECT_EQ(draws[3], "DrawPrimitiveUP(3, 223, 20)");
    EXPECT_EQ(draws[4], "SetFVF(0x144)");
    // Two vertex formats, one draw of lines, two strips and four texts make 9.
    EXPECT_EQ(draws.size(), 9u) << "labels, titles, series and toggle names";
    EXPECT_EQ(scene.back(), "EndScene()");
    const Dx9PerfGraph* g = Dx9PerfHudGetGraph(context, 2);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->strips[0][0].y, (float)g->bottom);
}

}  // namespace

}  // namespace Dx9PerfHudTests
