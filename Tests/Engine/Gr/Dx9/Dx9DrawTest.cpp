// Draw batches on the recording layer: the calls a batch makes (scene, ambient, drawing order
// by sort group and vertex format, passes, depth states, lights, the end of a batch after a
// driver error, counters), a checker that no state is sent twice with the same value, and the
// matrix helpers.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Engine/Gr/Dx9/Dx9Buffer.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrPerf.h"
#include "Tests/Engine/Gr/Dx9/Dx9GlFixture.h"

namespace Dx9DrawTests {

using namespace Dx9Test;
using namespace Dx9ShaderTest;

namespace {

constexpr u32 TEX = 0x1 | 0x2;  // colour and alpha argument 1 from the texture
constexpr u32 DIFFUSE_ARG2 = 0x400 | 0x800;  // colour and alpha argument 2 from the vertex colour

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// What the draw code reads of the graphics core beyond the shader tests' slots.
struct Scene {
    std::map<u32, std::vector<u32>> collages;  // texture ids per collage
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
    u32 viewCalls = 0;
};
Scene& S() {
    static Scene s_scene;
    return s_scene;
}
namespace DrawSlots {
void Collage(u32 collageId, u32* count, const u32** ids) {
    const std::vector<u32>& c = S().collages[collageId];
    *count = (u32)c.size();
    *ids = c.data();
}
void ViewMatrices(u32, float view[16], float projection[16], float eye[3]) {
    ++S().viewCalls;
    std::memcpy(view, S().view, 64);
    std::memcpy(projection, S().projection, 64);
    eye[0] = eye[1] = eye[2] = 0;
}
}  // namespace DrawSlots

namespace PerturbSlots {
u32 s_indexAsked = 0;
void Perturb(u32, u32 count, const u32* indices, float* out) {
    // A texture animation from a model file, its elements beyond -1..1.
    const float m[4] = {2.0f, -0.5f, 0.25f, -3.0f};
    for (u32 i = 0; i < count; ++i)
        if (indices[i] != 0xFFFFFFFF) {
            s_indexAsked = indices[i];
            std::memcpy(out + 4 * i, m, sizeof m);
        }
}
void TexTransforms(u32, u32 count, const u32* indices, const u8*, float* out) {
    for (u32 i = 0; i < count; ++i)
        if (indices[i] != 0xFFFFFFFF)
            std::memcpy(out + 16 * i, IDENTITY, sizeof IDENTITY);
}
}  // namespace PerturbSlots

const GrDdiCallbacks* DrawTable() {
    static GrDdiCallbacks s_table;
    s_table = *Dx9ShaderTest::Table();
    s_table.slot[0] = reinterpret_cast<GrDdiProc>(DrawSlots::Collage);
    s_table.slot[18] = reinterpret_cast<GrDdiProc>(FakeDataProcs::Mark);
    s_table.slot[38] = reinterpret_cast<GrDdiProc>(DrawSlots::ViewMatrices);
    s_table.slot[42] = reinterpret_cast<GrDdiProc>(PerturbSlots::Perturb);
    s_table.slot[43] = reinterpret_cast<GrDdiProc>(PerturbSlots::TexTransforms);
    return &s_table;
}

struct Draw {
    u32 type = DDI_CMD_DRAW_GEOSET;
    u32 geoset = 1;
    u32 drawFlags = 0;
    u32 color = 0xFF808080;
    u32 sortGroup = 0;
    u32 lightMask = 0;
    u32 model = 1;
    u32 view = 1;
};
Rec DrawRec(const Draw& d) {
    Rec r(d.type);
    r.W(d.model).W(0).W(d.geoset).W(d.view).W(d.drawFlags).W(d.color).W(d.sortGroup).W(d.lightMask).P(nullptr).W(0);
    return r;
}
Rec ShaderRec(u32 shaderId, u32 flags = 0) {
    return Rec(DDI_CMD_BATCH_SHADER).W(shaderId).W(flags);
}
Rec CollageRec(u32 collageId, float depth = 1.0f) {
    return Rec(DDI_CMD_BATCH_COLLAGE).W(collageId).F(depth);
}
// A batch of the records, its size word filled in.
std::vector<u8> Batch(const std::vector<Rec>& inner, u32 ambient = 0xFF203040) {
    std::vector<u8> out = Rec(DDI_CMD_DRAW_BATCH).W(ambient).W(0).Bytes();
    for (const Rec& r : inner)
        out.insert(out.end(), r.Bytes().begin(), r.Bytes().end());
    const u32 size = (u32)out.size();
    std::memcpy(out.data() + 12, &size, 4);
    return out;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
// The vertex counts of the draw calls, in order (each geoset of a test has its own count).
std::vector<u32> DrawnCounts() {
    std::vector<u32> out;
    for (const std::string& c : Calls()) {
        u32 type, min, count, start, prims;
        int base;
        if (std::sscanf(c.c_str(), "DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", &type, &base, &min, &count, &start,
                        &prims) == 6)
            out.push_back(count);
    }
    return out;
}
// Values sent for a render state, in order.
std::vector<u32> StateValues(u32 state) {
    std::vector<u32> out;
    for (const std::string& c : Calls()) {
        u32 s, v;
        if (std::sscanf(c.c_str(), "SetRenderState(%u, 0x%x)", &s, &v) == 2 && s == state)
            out.push_back(v);
    }
    return out;
}
u32 Bits(float f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return v;
}

constexpr u32 P = GR_FVF_POSITION;
constexpr u32 FORMATS[5] = {P | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), P | GR_FVF_TEXCOORDS(1), P | GR_FVF_DIFFUSE,
                            P | GR_FVF_NORMAL, P | GR_FVF_TEXCOORDS(2)};

class Dx9DrawTest : public Dx9Fixture {
protected:
    void SetUp() override {
        Dx9Fixture::SetUp();
        M() = {};
        S() = {};
        ASSERT_EQ(CreateContext(1, 0, DrawTable()), DDI_OK);
        context = Dx9DdiGetContext(1);
        ASSERT_EQ(CreateDevice(context, 64, 64), D3D_OK);
        Dx9ShaderTest::SetShaderModel2(context, DX9_CAP_VERTEX_SHADERS, 20);
        Dx9ShaderResetStates(context);
        Dx9DrawResetSelection(context);
        // One white texture and collage 1 over it; material 10 one pass, 20 two passes.
        FakeTexture t;
        t.width = t.height = 4;
        t.formats = {GR_FORMAT_ARGB8888};
        t.pixels = {std::vector<u32>(16, 0xFFFFFFFF)};
        Data().textures[7] = t;
        S().collages[1] = {7};
        M().materials[10] = {{{{Stage(TEX, 13, 0), Frame(0)}, 0}}, "", 0, {}};
        M().materials[20] = {{{{Stage(TEX, 13, 0), Frame(0)}, 0}, {{Stage(TEX, 13, 0), Frame(2)}, 0}}, "", 0, {}};
        Data().transforms.assign(1, CGrMatrix{});
        Data().transforms[0].SetIdentity();
        for (u32 g = 0; g < 5; ++g)
            Data().geosets[1 + g] = MakeGeoset(FORMATS[g], 3 + g);
        D3d9ClearRecordedCalls(Dx9BindPeek());
    }
    void TearDown() override {
        DestroyContext(1);
        Dx9Fixture::TearDown();
    }
    u32 Run(const std::vector<u8>& batch) { return Entry(1, batch); }
    Dx9Context* context = nullptr;
};

TEST_F(Dx9DrawTest, AnEmptyBatchOpensTheSceneAndSetsTheAmbient) {
    EXPECT_EQ(Run(Batch({}, 0xFF112233)), DDI_OK);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeginScene()", "SetRenderState(139, 0xff112233)"}));
    // The same ambient again is not sent; nothing is counted.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    EXPECT_EQ(Run(Batch({}, 0xFF112233)), DDI_OK);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Core().counters[GR_COUNTER_DRAW_CALLS], 0u);
}

TEST_F(Dx9DrawTest, BetweenLikeDrawsOnlyConstantsAndBuffersAreSent) {
    Draw a, b;
    b.color = 0xFF00FF00;
    b.model = 2;
    ASSERT_EQ(Run(Batch({ShaderRec(10), CollageRec(1), DrawRec(a), DrawRec(b)})), DDI_OK);
    const std::vector<std::string> calls = Calls();
    std::vector<size_t> draws;
    for (size_t i = 0; i < calls.size(); ++i)
        if (StartsWith(calls[i], "DrawIndexedPrimitive"))
            draws.push_back(i);
    ASSERT_EQ(draws.size(), 2u);
    for (size_t i = draws[0] + 1; i < draws[1]; ++i) {
        EXPECT_TRUE(StartsWith(calls[i], "SetVertexShaderConstantF") || StartsWith(calls[i], "SetStreamSource") ||
                    StartsWith(calls[i], "SetIndices"))
            << calls[i];
    }
    ExpectNoRedundantState(calls);
    EXPECT_EQ(Core().counters[GR_COUNTER_DRAW_CALLS], 2u);
    EXPECT_EQ(Core().counters[GR_COUNTER_MATERIALS], 1u);
    EXPECT_EQ(Core().counters[GR_COUNTER_MATERIAL_PASSES], 1u);
}

TEST_F(Dx9DrawTest, DrawsRegroupByVertexFormatWithinEachSortGroup) {
    // Geoset g has format g - 1 and draws 2 + g vertices.
    auto d = [](u32 geoset, u32 group) {
        Draw x;
        x.geoset = geoset;
        x.sortGroup = group;
        return DrawRec(x);
    };
    ASSERT_EQ(Run(Batch({ShaderRec(10), CollageRec(1), d(1, 0), d(2, 0), d(3, 0), d(4, 0), d(5, 0), d(1, 0), d(5, 0),
                         d(2, 0), d(4, 0), d(3, 1), d(1, 1)})),
              DDI_OK);
    // Group 0: runs of formats 1, 2, 3, then 4 joined by the fifth format; group 1 after it.
    EXPECT_EQ(DrawnCounts(), (std::vector<u32>{3, 3, 4, 4, 5, 6, 7, 7, 6, 5, 3}));
}

TEST_F(Dx9DrawTest, PassesDrawEachRunAgainWithTheirDepthStates) {
    struct Case {
        u32 materialFlags;  // of the second pass: 0x04000000 keeps LESSEQUAL
        u32 drawFlags;
        u32 shaderFlags;
        std::vector<u32> zFunc;  // ZFUNC values sent, in order
        std::vector<u32> bias;   // DEPTHBIAS values sent
    };
    const u32 bias1 = Bits(-1.0f / 65535.0f);
    const Case cases[] = {
        {0, 0, 0, {D3DCMP_EQUAL}, {}},
        {0x04000000, 0, 0, {}, {}},
        {0, 0x40, 0, {}, {}},
        {0, 0, 0x40000000, {D3DCMP_EQUAL}, {bias1}},
        {0, 0x4, 0, {D3DCMP_EQUAL}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.materialFlags + c.drawFlags + c.shaderFlags);
        M().materials[30] = {{{{Stage(TEX, 13, 0), Frame(0)}, 0}, {{Stage(TEX, 13, 0), Frame(2)}, c.materialFlags}},
                             "",
                             0,
                             {}};
        Dx9ShaderDestroy(context, 30);
        Draw a;
        a.drawFlags = c.drawFlags;
        D3d9ClearRecordedCalls(Dx9BindPeek());
        ASSERT_EQ(Run(Batch({ShaderRec(30, c.shaderFlags), CollageRec(1), DrawRec(a), DrawRec(a), DrawRec(a)})),
                  DDI_OK);
        EXPECT_EQ(DrawnCounts().size(), 6u);
        EXPECT_EQ(StateValues(D3DRS_ZFUNC), c.zFunc);
        EXPECT_EQ(StateValues(D3DRS_DEPTHBIAS), c.bias);
        // The next batch starts from the first pass's states.
        Draw plain;
        ASSERT_EQ(Run(Batch({ShaderRec(10), CollageRec(1), DrawRec(plain)})), DDI_OK);
    }
}

TEST_F(Dx9DrawTest, TheEightHighestDirectionalLightsAreUsedAndAllAddToTheAmbient) {
    for (u32 n = 0; n < 9; ++n) {
        Dx9Light& l = context->lights[n];
        l = {};
        l.type = GR_LIGHT_DIRECTIONAL;
        l.position[2] = 1;
        l.ambient[0] = 0.01f * (float)(n + 1);
    }
    struct Case {
        u32 geoset;  // format: 4 has normals, 3 has colours
        u32 dirCount;
        float ambientRed;
    };
    const Case cases[] = {{4, 8, 0.45f}, {3, 0, 0.0f}};
    // Material 30 lights its vertices: its program reads the light constants it is given.
    M().materials[30] = {{{{Stage(TEX | DIFFUSE_ARG2, 13, 0, GR_TEXFLAG_COLOR_DIFFUSE), Frame(0)}, 0}}, "", 0, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geoset);
        Draw a;
        a.geoset = c.geoset;
        a.lightMask = 0x1FF;
        // A mirror no value matches: every constant the draw uploads shows in the call log.
        for (auto& reg : context->shader.vsConst)
            std::fill(std::begin(reg), std::end(reg), -7777.0f);
        D3d9ClearRecordedCalls(Dx9BindPeek());
        ASSERT_EQ(Run(Batch({ShaderRec(30, 0x80000), CollageRec(1), DrawRec(a)})), DDI_OK);
        const Dx9DrawSelection& sel = context->selected;
        ASSERT_EQ(sel.dirCount, c.dirCount);
        for (u32 i = 0; i < c.dirCount; ++i)
            EXPECT_EQ(sel.dirLights[i], 8 - i);
        EXPECT_NEAR(sel.ambient[0], c.ambientRed, 1e-6);
        // From the call log: each vertex-constant run sent starts at the register of one of the
        // bound program's built-in constants; a light's only when the draw is lit (normals), none
        // on the diffuse vertices.
        std::map<u32, u32> idOfRegister;
        for (u32 id = 0; id < DX9_DRAW_CONSTANTS; ++id)
            if (sel.registers[id] != 0xFFFFFFFF)
                idOfRegister[sel.registers[id] & 0xFFFF] = id;
        u32 lightRuns = 0, runs = 0;
        for (const std::string& call : Calls()) {
            u32 reg, count;
            if (std::sscanf(call.c_str(), "SetVertexShaderConstantF(%u, %u)", &reg, &count) != 2)
                continue;
            ++runs;
            const auto found = idOfRegister.find(reg);
            ASSERT_NE(found, idOfRegister.end()) << call;
            if (found->second >= SHADER_CONST_LIGHT_AMBIENT && found->second < SHADER_CONST_TEX_TRANS0)
                ++lightRuns;
        }
        EXPECT_GT(runs, 0u);
        if (c.dirCount)
            EXPECT_EQ(lightRuns, 1u + 2 * std::min(c.dirCount, 7u));  // the ambient and each light's two
        else
            EXPECT_EQ(lightRuns, 0u);
    }
}

TEST_F(Dx9DrawTest, HazeOffTurnsFogOffForEveryDraw) {
    struct Case {
        u32 hazeOn;
        u32 drawFlags;
        std::vector<u32> fog;
    };
    // A new device has fog off: only a draw that wants fog sends it.
    const Case cases[] = {{0, 0, {}}, {0, 0x100, {}}, {1, 0x100, {}}, {1, 0, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hazeOn * 1000 + c.drawFlags);
        Dx9DrawResetSelection(context);
        context->hazeOn = c.hazeOn;
        D3d9ClearRecordedCalls(Dx9BindPeek());
        Draw a;
        a.drawFlags = c.drawFlags;
        ASSERT_EQ(Run(Batch({ShaderRec(10), CollageRec(1), DrawRec(a), DrawRec(a)})), DDI_OK);
        EXPECT_EQ(StateValues(D3DRS_FOGENABLE), c.fog);
    }
}

TEST_F(Dx9DrawTest, ADriverErrorEndsTheBatchAfterUnbindingEverything) {
    D3d9InjectFault(Dx9BindPeek(), {"DrawIndexedPrimitive", (HRESULT)D3DERR_DRIVERINTERNALERROR, 0, 1});
    Draw a;
    // The dispatcher answers 0 for the run; the batch itself tells.
    const std::vector<u8> batch = Batch({ShaderRec(10), CollageRec(1), DrawRec(a), DrawRec(a)});
    EXPECT_EQ(Dx9DrawBatch(context, reinterpret_cast<const CGrCommand*>(batch.data())), (u32)DDI_DRIVER_ERROR);
    EXPECT_EQ(DrawnCounts().size(), 1u);
    std::vector<std::string> calls = Calls();
    const auto draw = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& c) { return StartsWith(c, "DrawIndexedPrimitive"); });
    ASSERT_NE(draw, calls.end());
    EXPECT_EQ(std::vector<std::string>(draw + 1, calls.end()),
              (std::vector<std::string>{"SetStreamSource(0, (nil), 0, 0)", "SetIndices((nil))",
                                        "SetTexture(0, (nil))", "SetVertexShader((nil))"}));
    EXPECT_EQ(context->needRefresh, 1u);
    EXPECT_EQ(Core().counters[GR_COUNTER_DRAW_CALLS], 1u);
    context->needRefresh = 0;
}

TEST_F(Dx9DrawTest, RefusedDataIsSkippedAndLogged) {
    // A collage without the sampled layer binds nothing; a geoset without indices is not drawn.
    S().collages[2] = {};
    Draw a;
    ASSERT_EQ(Run(Batch({ShaderRec(10), CollageRec(2), DrawRec(a)})), DDI_OK);
    EXPECT_EQ(CountCalls("SetTexture"), 0u);
    EXPECT_EQ(DrawnCounts().size(), 1u);

    Dx9BufferDestroyAll(context);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    D3d9InjectFault(Dx9BindPeek(), {"CreateIndexBuffer", E_FAIL, 0, 3});
    ASSERT_EQ(Run(Batch({ShaderRec(10), CollageRec(1), DrawRec(a)})), DDI_OK);
    D3d9ClearFaults(Dx9BindPeek());
    EXPECT_EQ(CountCalls("DrawPrimitive"), 0u);
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 0u);
    // A record of an unknown type ends the walk; what came before it is drawn.
    Dx9BufferDestroyAll(context);
    D3d9ClearRecordedCalls(Dx9BindPeek());
    ASSERT_EQ(Run(Batch({ShaderRec(10), CollageRec(1), DrawRec(a), Rec(99).W(0), DrawRec(a)})), DDI_OK);
    EXPECT_EQ(DrawnCounts().size(), 1u);
}

TEST_F(Dx9DrawTest, AWholeSceneSendsNoStateTwice) {
    context->hazeOn = 1;
    for (u32 n = 0; n < 3; ++n) {
        context->lights[n] = {};
        context->lights[n].type = n == 2 ? GR_LIGHT_OMNI : GR_LIGHT_DIRECTIONAL;
        context->lights[n].range = 100;
    }
    std::vector<Rec> inner;
    for (u32 group = 0; group < 3; ++group) {
        for (u32 shader : {10u, 20u}) {
            inner.push_back(ShaderRec(shader, group == 1 ? 0x80000 | 0x20000 : 0x40000));
            inner.push_back(CollageRec(1, 0.5f));
            for (u32 g = 1; g <= 5; ++g) {
                Draw d;
                d.geoset = g;
                d.sortGroup = group;
                d.lightMask = 7;
                d.drawFlags = (g == 2 ? 0x100 : 0) | (g == 3 ? 0x40 : 0);
                d.color = 0xFF000000 | g * 0x10101;
                d.model = g;
                inner.push_back(DrawRec(d));
            }
        }
    }
    ASSERT_EQ(Run(Batch(inner)), DDI_OK);
    ASSERT_EQ(Run(Batch(inner, 0xFF000000)), DDI_OK);
    EXPECT_EQ(DrawnCounts().size(), 2u * 3 * (5 + 10));
    ExpectNoRedundantState(Calls());
}


TEST_F(Dx9DrawTest, PerturbationElementsFromModelFilesAreHeldToTheirRange) {
    // Layer 0 through coordinate set 0 with the model's transform 1 as its bump matrix.
    M().materials[40] = {{{{Stage(TEX, 13, 0, 0x800000, 0, 0, 1), Frame(0)}, 0}}, "", 0, {}};
    Draw a;
    a.geoset = 2;
    ASSERT_EQ(Run(Batch({ShaderRec(40), CollageRec(1), DrawRec(a)})), DDI_OK);
    EXPECT_EQ(PerturbSlots::s_indexAsked, 1u);
    const StateCalls s = ReadStates();
    EXPECT_EQ(s.tss.at({0, D3DTSS_BUMPENVMAT00}), Bits(1.0f));
    EXPECT_EQ(s.tss.at({0, D3DTSS_BUMPENVMAT01}), Bits(-0.5f));
    EXPECT_EQ(s.tss.at({0, D3DTSS_BUMPENVMAT10}), Bits(0.25f));
    EXPECT_EQ(s.tss.at({0, D3DTSS_BUMPENVMAT11}), Bits(-1.0f));
    EXPECT_EQ(DrawnCounts().size(), 1u);
}

TEST(Dx9DrawMatrix, InverseTakesTheDeterminantsMagnitude) {
    struct Case {
        float m[16];
        float inverse[16];
    };
    const Case cases[] = {
        // A mirror (negative determinant) inverts like any other matrix.
        {{2, 0, 0, 0, 0, -4, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}, {0.5f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 1, 0, -1.5f, 0, 0, 1}},
        {{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // Singular, and nearly so: zeros.
        {{1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}, {}},
        {{1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1}, {}},
    };
    for (const Case& c : cases) {
        float m[16];
        std::memcpy(m, c.m, sizeof m);
        Dx9MatrixInverse(m);
        for (u32 i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], c.inverse[i], 1e-6) << i;
    }
    const float a[16] = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float b[16] = {1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    float out[16];
    Dx9MatrixMultiply(out, a, b);
    const float expected[16] = {7, 2, 0, 0, 3, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST_F(Dx9DrawTest, VertexConstantsGoThroughTheMirrorBelowTheBones) {
    const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        u32 word;
        u32 calls;
    };
    const Case cases[] = {{10 | 2 << 16, 1}, {10 | 2 << 16, 0}, {11 | 1 << 16, 1}, {53 | 2 << 16, 1},
                          {53 | 2 << 16, 1}, {52 | 2 << 16, 2}, {52 | 1 << 16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        D3d9ClearRecordedCalls(Dx9BindPeek());
        Dx9SetVsConstants(context, c.word, v);
        EXPECT_EQ(CountCalls("SetVertexShaderConstantF"), c.calls);
    }
    D3d9ClearRecordedCalls(Dx9BindPeek());
    const float ps[4] = {0.5f, 0, 0, 1};
    Dx9SetPsConstant(context, 3, ps);
    Dx9SetPsConstant(context, 3, ps);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetPixelShaderConstantF(3, 1)"});
}

}  // namespace

// ---- On the GL layer ---------------------------------------------------------------------------

// A batch drawn on real GL and read back, against a rasteriser of the same triangles on the
// processor: pixel centres inside all three edges take the triangle's texture colour, the rest
// keep the clear colour; pixels near an edge are not compared.
class Dx9DrawGlTest : public Dx9GlFixture {
protected:
    static constexpr u32 SIDE = 64;
    void SetUp() override {
        Dx9GlFixture::SetUp();
        S() = {};
        StartGl(DrawTable(), SIDE);
        if (HasFatalFailure())
            return;
        std::memcpy(S().view, IDENTITY, sizeof IDENTITY);
        std::memcpy(S().projection, IDENTITY, sizeof IDENTITY);
        Data().transforms.assign(1, CGrMatrix{});
        Data().transforms[0].SetIdentity();
    }
    static constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    struct Tri {
        float x[3], y[3], z;  // clip space, clockwise on screen
        u32 color;            // of its texture
        u32 fvf;
    };
    // Geoset `id` of one triangle at depth z, its texture id the geoset's, collage `id` over it.
    void AddTriangle(u32 id, const Tri& t) {
        FakeGeoset g;
        g.fvf = t.fvf;
        const u32 size = GrFvfGetSize(t.fvf);
        g.vertexCount = g.drawVertexCount = 3;
        g.vertices.assign((size_t)size * 3, 0);
        for (u32 v = 0; v < 3; ++v) {
            const float pos[3] = {t.x[v], t.y[v], t.z};
            std::memcpy(&g.vertices[(size_t)v * size], pos, sizeof pos);
        }
        g.indices = {0, 1, 2};
        Data().geosets[id] = g;
        FakeTexture tex;
        tex.width = tex.height = 4;
        tex.formats = {GR_FORMAT_ARGB8888};
        tex.pixels = {std::vector<u32>(16, t.color)};
        Data().textures[id] = tex;
        S().collages[id] = {id};
    }
    // The colour of every pixel; `near` marks those within 1.5 pixels of an edge.
    static void Reference(const std::vector<Tri>& tris, u32 clear, std::vector<u32>* colors, std::vector<bool>* near) {
        colors->assign(SIDE * SIDE, clear);
        near->assign(SIDE * SIDE, false);
        for (const Tri& t : tris) {  // in drawing order; the depth test keeps the nearest
            float sx[3], sy[3];
            for (u32 v = 0; v < 3; ++v) {
                sx[v] = (t.x[v] + 1) * 0.5f * SIDE;
                sy[v] = (1 - t.y[v]) * 0.5f * SIDE;
            }
            for (u32 py = 0; py < SIDE; ++py)
                for (u32 px = 0; px < SIDE; ++px) {
                    const float cx = (float)px + 0.5f, cy = (float)py + 0.5f;
                    bool inside = true, edge = false;
                    for (u32 e = 0; e < 3; ++e) {
                        const u32 f = (e + 1) % 3;
                        const float ex = sx[f] - sx[e], ey = sy[f] - sy[e];
                        const float d = (ex * (cy - sy[e]) - ey * (cx - sx[e])) / std::sqrt(ex * ex + ey * ey);
                        inside &= d >= 0;
                        edge |= std::fabs(d) < 1.5f;
                    }
                    if (edge && (inside || !(*near)[py * SIDE + px]))
                        (*near)[py * SIDE + px] = true;
                    if (inside)
                        (*colors)[py * SIDE + px] = t.color;
                }
        }
    }
};

TEST_F(Dx9DrawGlTest, TexturedTrianglesInSortGroupsMatchTheirReference) {
    constexpr u32 T1 = P | GR_FVF_TEXCOORDS(1);
    const std::vector<Tri> tris = {
        {{-0.9f, -0.1f, 0.7f}, {-0.8f, 0.9f, -0.8f}, 0.5f, 0xFF3366CC, T1},
        {{-0.5f, 0.2f, 0.9f}, {-0.9f, 0.6f, -0.9f}, 0.25f, 0xFFCC8822, T1 | GR_FVF_NORMAL},
        // Behind the first two: only where they leave the target clear.
        {{-1.0f, 0.0f, 1.0f}, {-1.0f, 1.0f, -1.0f}, 0.75f, 0xFF20A040, T1},
    };
    // Operation 0 selects the texture.
    M().materials[10] = {{{{Stage(TEX, 0, 0), Frame(0)}, 0}}, "", 0, {}};
    std::vector<Rec> inner = {ShaderRec(10)};
    for (u32 i = 0; i < tris.size(); ++i) {
        AddTriangle(1 + i, tris[i]);
        inner.push_back(CollageRec(1 + i));
        Draw d;
        d.geoset = 1 + i;
        d.sortGroup = i / 2;
        inner.push_back(DrawRec(d));
    }
    const u32 clear = 0xFF000000;
    ASSERT_EQ(context->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0), D3D_OK);
    ASSERT_EQ(Entry(0, Batch(inner)), DDI_OK);
    Dx9DeviceEndScene(context);
    std::vector<u32> expected;
    std::vector<bool> near;
    // The far triangle drawn last loses wherever a nearer one is: draw it first on the processor.
    Reference({tris[2], tris[0], tris[1]}, clear, &expected, &near);
    const std::vector<u32> got = ReadBack();
    u32 compared = 0, wrong = 0;
    for (u32 i = 0; i < SIDE * SIDE; ++i) {
        if (near[i])
            continue;
        ++compared;
        for (u32 shift = 0; shift < 24; shift += 8)
            if (std::abs((int)((got[i] >> shift) & 0xFF) - (int)((expected[i] >> shift) & 0xFF)) > 2) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << i % SIDE << ", " << i / SIDE << ": " << std::hex << got[i]
                                  << " for " << expected[i];
                break;
            }
    }
    EXPECT_GT(compared, SIDE * SIDE / 2);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Core().counters[GR_COUNTER_DRAW_CALLS], 3u);
}

}  // namespace Dx9DrawTests
