// Shader objects, state blocks and stage shaders on a recording device: which state calls a
// pass makes, checked against the default tables and the operation table of the fixed-function
// stages.
#include <cstring>

#include "Tests/Base/Os/Linux/OsTestLog.h"

#include "Tests/Engine/Gr/Dx9/Dx9ShaderTestUtil.h"

namespace Dx9ShaderTests {

namespace {

using namespace Dx9ShaderTest;

// Adds nothing to ShaderFixture except a suite name of its own. The tests apply a block or a pass
// and compare what ReadStates collects from the recording device. Calls pile up between reads, so
// a test that counts a second step first clears the record or calls Fresh.
class Dx9Shader : public ShaderFixture {};

TEST_F(Dx9Shader, RenderStateBlocksFallBackToDefaultsAndSkipWhatTheShadowHolds) {
    // A render state block starts with two mask words, for states 0..31 and 32..63, followed by
    // one value for each set bit in rising state order. Here bits 19 and 22 are set, so the third
    // word goes to state 19 and the fourth to state 22. The count passed along is in words, masks
    // included.
    const u32 cullAndBlend[] = {1u << 19 | 1u << 22, 0, D3DBLEND_SRCALPHA, D3DCULL_NONE};
    Dx9ShaderApplyRenderStates(context, 4, cullAndBlend);
    StateCalls s = ReadStates();
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.rs[19], (u32)D3DBLEND_SRCALPHA);
    EXPECT_EQ(s.rs[22], (u32)D3DCULL_NONE);

    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9ShaderApplyRenderStates(context, 4, cullAndBlend);
    EXPECT_EQ(ReadStates().count, 0u) << "the same block again";

    // CULLMODE left out returns to CCW; SRCBLEND set to its default (ONE) is sent.
    const u32 blendAtDefault[] = {1u << 19, 0, D3DBLEND_ONE};
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9ShaderApplyRenderStates(context, 3, blendAtDefault);
    s = ReadStates();
    // Two calls from a block that names one state: 19 changes from SRCALPHA to ONE, and 22, set by
    // the previous block and missing here, is sent back to its default.
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.rs[22], (u32)D3DCULL_CCW);
    EXPECT_EQ(s.rs[19], (u32)D3DBLEND_ONE);

    // Set to its default, it still counts as set: the same block makes no call, a block that
    // leaves it out sends the default once more, and states 32..63 come from the second mask.
    D3d9ClearRecordedCalls(Dx9BindPeek());
    Dx9ShaderApplyRenderStates(context, 3, blendAtDefault);
    EXPECT_EQ(ReadStates().count, 0u);
    // State 55 is bit 23 of the second mask; the empty first mask drops state 19.
    const u32 stencilOnly[] = {0, 1u << (55 - 32), D3DSTENCILOP_REPLACE};
    Dx9ShaderApplyRenderStates(context, 3, stencilOnly);
    s = ReadStates();
    // The order is checked too: state 19 goes back to ONE (2) before state 55 gets REPLACE (3).
    // State 22 is absent because the block before already returned it to its default.
    EXPECT_EQ(s.lines, (std::vector<std::string>{"SetRenderState(19, 0x2)", "SetRenderState(55, 0x3)"}));
}

// The coordinate index default depends on the stage, and the operation defaults differ between
// stage 0 and stage 3, so a default has to be looked up by stage and state together. SHADER_NODEF
// is the answer for a state that has no default.
TEST_F(Dx9Shader, StageAndSamplerDefaults) {
    EXPECT_EQ(Dx9ShaderTssDefault(0, D3DTSS_TEXCOORDINDEX), 0u);
    for (u32 stage = 1; stage < 7; ++stage)
        EXPECT_EQ(Dx9ShaderTssDefault(stage, D3DTSS_TEXCOORDINDEX), stage);
    EXPECT_EQ(Dx9ShaderTssDefault(0, D3DTSS_COLOROP), (u32)D3DTOP_MODULATE);
    EXPECT_EQ(Dx9ShaderTssDefault(3, D3DTSS_ALPHAOP), (u32)D3DTOP_DISABLE);
    EXPECT_EQ(Dx9ShaderTssDefault(2, D3DTSS_RESULTARG), SHADER_NODEF);
    EXPECT_EQ(Dx9ShaderSamplerDefault(D3DSAMP_MAXANISOTROPY), 1u);
    EXPECT_EQ(Dx9ShaderRsDefault(D3DRS_ZENABLE), SHADER_NODEF);

    // Stage 2's coordinate index set to 5 and then left out goes back to 2.
    const u32 index5[] = {1u << D3DTSS_TEXCOORDINDEX, 5};
    // An empty mask is still a valid block of one word; applying it returns whatever the previous
    // block set on that stage.
    const u32 none[] = {0};
    Dx9ShaderApplyStageStates(context, 2, 2, index5);
    Dx9ShaderApplyStageStates(context, 2, 1, none);
    EXPECT_EQ(ReadStates().lines, (std::vector<std::string>{"SetTextureStageState(2, 11, 0x5)",
                                                           "SetTextureStageState(2, 11, 0x2)"}));
    // A reset sends TEXCOORDINDEX for stage 0 only.
    Fresh();
    Dx9ShaderResetStates(context);
    const StateCalls s = ReadStates();
    EXPECT_EQ(s.tss.count({0, D3DTSS_TEXCOORDINDEX}), 1u);
    EXPECT_EQ(s.tss.count({1, D3DTSS_TEXCOORDINDEX}), 0u);
    EXPECT_EQ(s.rs.at(D3DRS_CULLMODE), (u32)D3DCULL_CCW);
    EXPECT_EQ(s.sampler.at({7, D3DSAMP_MAGFILTER}), (u32)D3DTEXF_POINT);
}

// Id 54 is the result for a name that is not known. The match is exact: a different case, an extra
// letter, the bare prefix and the empty string all end there, while a trailing digit picks one of
// a numbered group.
TEST(Dx9ShaderConst, NamesOfBuiltInConstants) {
    const struct {
        const char* name;
        u32 id;
    } cases[] = {
        {"grProjection", 0},  {"grWorldViewProj", 5}, {"grLightDirDiffuse0", 7}, {"grLightDirDir7", 22},
        {"grLightPtPos0", 31}, {"grTexTrans7", 46},   {"grTime", 49},            {"grHazeParams", 52},
        {"grBones", 53},      {"grtime", 54},         {"GrTime", 54},            {"grTimes", 54},
        {"gr", 54},           {"", 54},               {"matColor", 54},          {"grA", 54},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dx9ShaderConstFromName(c.name), c.id) << c.name;
}

// ---- Stage shaders -------------------------------------------------------------------------

constexpr u32 TEX = 0x1 | 0x2;  // colour and alpha argument 1 from the texture

TEST_F(Dx9Shader, StageShaderEdgeCases) {
    // One material and adapter setup with the calls its pass must make. The render states are
    // compared as a whole, so an extra call fails the case; the stage states listed are a minimum,
    // and others may be sent as well.
    struct Case {
        const char* what;
        std::vector<GrStageRecord> records;
        u32 materialFlags;
        u32 maxStages;
        std::map<u32, u32> rs;                                // render states the pass sets
        std::map<std::pair<u32, u32>, u32> tss;               // stage states the pass sets
        std::vector<u32> capacities;                          // stage capacities asked for
    };
    // The two alpha references belong together: code 7 passes alpha from 192 up, and code 8 works
    // on inverted alpha, so it passes up to 255 - 192 = 63. The first capacity asked for is one
    // more than maxStages, 4 giving 5 and 2 giving 3; the bump case then asks again with 2.
    const Case cases[] = {
        {"one stage, code 0, no flags: N = 2, only cull and stencil",
         {Stage(TEX, 13, 0), Frame(0)}, 0, 4, {{22, D3DCULL_NONE}, {55, D3DSTENCILOP_REPLACE}}, {}, {5}},
        {"alpha 16 keeps ALPHAARG1 at its default",
         {Stage(TEX | 0x20, 13, 16), Frame(0)}, 0, 4, {{22, D3DCULL_NONE}, {55, D3DSTENCILOP_REPLACE}},
         {{{0, D3DTSS_ALPHAOP}, D3DTOP_SELECTARG2}}, {5}},
        {"code 8 with the raise tests LESSEQUAL 63",
         {Stage(TEX, 13, 0, 0x40000), Frame(8)}, 0x4, 4,
         {{19, D3DBLEND_INVSRCALPHA}, {20, D3DBLEND_SRCALPHA}, {27, 1}, {15, 1}, {25, D3DCMP_LESSEQUAL}, {24, 63},
          {55, D3DSTENCILOP_REPLACE}},
         {}, {5}},
        {"code 7 with the raise tests GREATEREQUAL 192",
         {Stage(TEX, 13, 0, 0x40000), Frame(7)}, 0x8 | 0x2000000, 4,
         {{19, D3DBLEND_SRCALPHA}, {20, D3DBLEND_INVSRCALPHA}, {27, 1}, {15, 1}, {25, D3DCMP_GREATEREQUAL},
          {24, 192}, {22, D3DCULL_CW}, {56, D3DCMP_LESS}},
         {}, {5}},
        {"a two-stage adapter retries a bump stage with N = 2",
         {Stage(TEX, 13, 0), Stage(0x1, 23, 16), Frame(0)}, 0x800000, 2,
         {{22, D3DCULL_NONE}, {55, D3DSTENCILOP_INCRSAT}}, {}, {3, 2}},
        {"wire frame and a complemented second argument",
         {Stage(TEX | 0x1000, 13, 0), Frame(3, 0x400000)}, 0x1000000, 4,
         {{20, D3DBLEND_ONE}, {27, 1}, {22, D3DCULL_NONE}, {55, D3DSTENCILOP_DECRSAT},
          {8, D3DFILL_WIREFRAME}},
         {{{0, D3DTSS_COLORARG2}, D3DTA_CURRENT | D3DTA_COMPLEMENT}}, {5}},
    };
    // Ids run from 10 in table order, and the check after the loop looks up 14, the fifth case. A
    // case inserted before the bump retry shifts that number.
    u32 id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        M().materials[id] = {{{c.records, 0}}, "", c.materialFlags, {}};
        // The list of capacities grows across passes, so it is emptied to hold this case's
        // requests alone.
        M().capacities.clear();
        context->info.maxStages = c.maxStages;
        context->info.compatFlags = COMPAT_NO_BUMP;
        // The first two cases expect the same cull and stencil calls. A state the shadow already
        // holds is not sent again, so without a fresh start the second case would see neither.
        Fresh();
        Apply(id);
        const StateCalls s = ReadStates();
        EXPECT_EQ(s.rs, c.rs);
        for (const auto& [key, value] : c.tss)
            EXPECT_EQ(s.tss.at(key), value);
        // Stage 0's default colour operation is what a texture stage of code 13 asks: no call.
        EXPECT_EQ(s.tss.count({0, D3DTSS_COLOROP}), 0u);
        EXPECT_EQ(s.tss.count({0, D3DTSS_ALPHAARG1}), 0u);
        EXPECT_EQ(M().capacities, c.capacities);
        ++id;
    }
    ASSERT_TRUE(context->shader.shaderArray[14]);
    ShaderPassInfo info;
    context->shader.shaderArray[14]->GetPassInfo(0, &info);
    EXPECT_EQ(info.texGenCount, 1u) << "the retried pass keeps one texture stage";
}

// Every frame-buffer code: its blend, whether it alpha-tests, and the fog colour it sends while
// haze is on (H: the context's haze colour).
TEST_F(Dx9Shader, EveryFrameBufferCode) {
    constexpr u32 H = 0xFF445566;
    const struct {
        u32 src, dest;
        bool alphaTest;
        u32 fog;
    } codes[24] = {
        {0, 0, false, H},
        {D3DBLEND_ONE, D3DBLEND_ZERO, true, H},
        {D3DBLEND_ONE, D3DBLEND_ZERO, true, H},
        {D3DBLEND_ONE, D3DBLEND_ONE, false, 0},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, 0},
        {D3DBLEND_ONE, D3DBLEND_SRCALPHA, true, 0},
        {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, false, 0},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, H},
        {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true, H},
        {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, false, 0},
        {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, false, 0xFFFFFFFF},
        {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false, 0},
        {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, true, 0},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, false, 0xFFFFFFFF},
        {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, false, 0xFF7F7F7F},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, 0},
        {D3DBLEND_ZERO, D3DBLEND_ONE, false, H},
        {D3DBLEND_ONE, D3DBLEND_ZERO, true, H},
        {D3DBLEND_ONE, D3DBLEND_ZERO, true, H},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, 0},
        {D3DBLEND_ONE, D3DBLEND_SRCALPHA, true, 0},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, H},
        {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true, H},
        {D3DBLEND_ZERO, D3DBLEND_ZERO, false, H},
    };
    // With haze on, a pass also sends a fog colour, which the fog column of the table checks.
    context->hazeOn = 1;
    context->hazeColorWord = H;
    for (u32 c = 0; c < 24; ++c) {
        SCOPED_TRACE(c);
        M().materials[100 + c] = {{{{Stage(TEX, 13, 0), Frame(c)}, 0}}, "", 0, {}};
        Fresh();
        Apply(100 + c);
        const StateCalls s = ReadStates();
        // A state that was not sent still has its default, so a missing call reads as the default
        // given here. This relies on the Fresh before each pass.
        auto rs = [&](u32 state, u32 def) { return s.rs.count(state) ? s.rs.at(state) : def; };
        // Code 0 does not blend, so its zeros in the table are placeholders and the defaults ONE
        // and ZERO are expected instead. Codes 1 and 2 use the same factors, yet have blending
        // enabled.
        EXPECT_EQ(rs(D3DRS_SRCBLEND, D3DBLEND_ONE), c ? codes[c].src : (u32)D3DBLEND_ONE);
        EXPECT_EQ(rs(D3DRS_DESTBLEND, D3DBLEND_ZERO), c ? codes[c].dest : (u32)D3DBLEND_ZERO);
        EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE, 0), c ? 1u : 0u);
        EXPECT_EQ(rs(D3DRS_ALPHATESTENABLE, 0), codes[c].alphaTest ? 1u : 0u);
        EXPECT_EQ(rs(D3DRS_FOGCOLOR, 0), codes[c].fog);
        if (codes[c].alphaTest) {
            // Reference 128 for codes 1 and 2, else 1; codes 2 and 8 test LESSEQUAL 255 - it;
            // code 5 tests GREATEREQUAL 0.
            const bool lessEqual = c == 2 || c == 8;
            const u32 ref = c == 5 ? 0 : (c == 1 || c == 2) ? 128 : 1;
            EXPECT_EQ(rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS), lessEqual ? (u32)D3DCMP_LESSEQUAL : (u32)D3DCMP_GREATEREQUAL);
            // For code 2 the reference becomes 255 - 128 = 127, for code 8 it is 255 - 1 = 254.
            EXPECT_EQ(rs(D3DRS_ALPHAREF, 0), lessEqual ? 255 - ref : ref);
        }
    }
}

// Each bad record is tried through both entry points: validation must answer DDI_UNSUPPORTED and
// beginning the pass must return 0.
TEST_F(Dx9Shader, MalformedStageRecordsFailThePassWithALog) {
    CLogCapture log;
    const struct {
        const char* what;
        GrStageRecord stage;
    } cases[] = {
        {"coordinate set below -3", Stage(TEX, 13, 0, 0, 0, -4)},
        {"projection without procedural coordinates", Stage(TEX, 13, 0, 0x1000, 0, -1)},
        {"projection of a vertex set", Stage(TEX, 13, 0, 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D, 0, 1)},
        {"current colour in stage 0", Stage(0, 13, 0)},
    };
    u32 id = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        M().materials[id] = {{{{c.stage, Frame(0)}, 0}}, "", 0, {}};
        const Dx9Test::Rec validate = Dx9Test::Rec(32).W(id);
        EXPECT_EQ(Dx9ShaderValidate(context, reinterpret_cast<const CGrCommand*>(validate.Bytes().data())),
                  (u32)DDI_UNSUPPORTED);
        ShaderPassOutput out;
        u32 last = 0;
        EXPECT_EQ(Dx9ShaderBeginPass(context, id, 0, &out, &last), 0u);
        ++id;
    }
    // Four messages for four materials, although each one is both validated and begun: the failure
    // is logged once per material, not once per call.
    EXPECT_EQ(log.Count("the pass cannot draw"), 4u);
}

TEST_F(Dx9Shader, StagePassWordsForTheDrawAndTheGenerator) {
    // Stage 0: layer 2, generated view-space position, projected, with a procedural matrix in slot
    // 3 that is a bump matrix; stage 1: layer 0 with set 1.
    const u32 flags0 = 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D | 0x800000 | 0x20;
    M().materials[300] = {{{{Stage(TEX, 13, 0, flags0, 2, -1, 3), Stage(TEX | 0x400, 13, 0, 0, 0, 1),
                             Frame(0)},
                            0x40}},
                          "", 0, {}};
    const ShaderPassOutput out = Apply(300);
    EXPECT_EQ(out.stageCount, 2u);
    EXPECT_EQ(out.sourceCount, 2u);
    // The generated coordinates of stage 0 are described by a packed word, while stage 1 reads a
    // vertex set and gives just its number, 1. An all-ones word follows the last source.
    EXPECT_EQ(out.sources[0], 0x2Cu + 0x100 + 0x10000);
    EXPECT_EQ(out.sources[1], 1u);
    EXPECT_EQ(out.sources[2], 0xFFFFFFFFu);
    // The textures are the layer numbers of the stage records, in stage order, so layer 2 comes
    // before layer 0.
    EXPECT_EQ(out.textures[0], 2u);
    EXPECT_EQ(out.textures[1], 0u);
    // The low byte is the matrix slot, 3, from the stage record. Stage 1 has no procedural matrix
    // and gets all ones.
    EXPECT_EQ(out.texMatrices[0], 0x103u);
    EXPECT_EQ(out.texMatrices[1], 0xFFFFFFFFu);
    EXPECT_EQ(out.passFlags, (u32)(SHADER_PASS_ALPHA_ONLY | SHADER_PASS_TEX_MATRICES | SHADER_PASS_BUMP_MATRICES));
    ShaderPassInfo info;
    context->shader.shaderArray[300]->GetPassInfo(0, &info);
    EXPECT_EQ(info.vertexShaderId, 0xFFFFFFFFu);
    EXPECT_EQ(info.vertexOptions, 1u) << "the diffuse colour is needed";
    EXPECT_EQ(ReadStates().tss.at({0, D3DTSS_TEXTURETRANSFORMFLAGS}), (u32)D3DTTFF_PROJECTED);
    EXPECT_EQ(M().marked, std::vector<u32>{300});
}

}  // namespace

}  // namespace Dx9ShaderTests
