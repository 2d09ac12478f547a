// The shader cache and binary shaders on a recording device: blobs kept once and counted, keys
// compared on the sources they use, refused programs lowered, and the techniques, samplers, fog
// colours and programs of "DX9S" chunks written by the content builder.
#include <cstring>

#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Engine/Gr/Dx9/Dx9ShaderTestUtil.h"

namespace Dx9ShaderCacheTests {

namespace {

using namespace Dx9ShaderTest;

// A blob laid out word by word: (not read), length after 8 bytes, token count, offset of the
// tokens, constant count, offsets of the constant and name tables.
std::vector<u32> Blob(const std::vector<u32>& tokens, const std::vector<std::pair<std::string, u32>>& constants = {}) {
    std::vector<u32> b = {0, 0, (u32)tokens.size(), 0, (u32)constants.size(), 0, 0};
    // An offset is in bytes and counts from the word that holds it, so the tokens after the seven
    // header words are at (7 - 3) * 4 = 16.
    b[3] = (u32)(b.size() - 3) * 4;
    b.insert(b.end(), tokens.begin(), tokens.end());
    if (!constants.empty()) {
        // Set before the constants are appended, while the size still marks where their table
        // begins. With five tokens that is word 12, so the offset is (12 - 5) * 4 = 28. Without
        // constants, words 5 and 6 stay 0.
        b[5] = (u32)(b.size() - 5) * 4;
        for (const auto& c : constants)
            b.push_back(c.second);
        b[6] = (u32)(b.size() - 6) * 4;
        const size_t names = b.size();
        // The table of name offsets is reserved as a whole first, so that the texts appended in
        // the loop come after it.
        b.resize(b.size() + constants.size());
        for (size_t i = 0; i < constants.size(); ++i) {
            // Must be worked out before the text is pushed, as the size is where the text will
            // start. It counts from the entry's own word: with a single constant the text follows
            // directly, at 4.
            b[names + i] = (u32)(b.size() - (names + i)) * 4;
            std::string n = constants[i].first;
            // Pads to whole words and leaves at least one terminating zero: "matColor" has 8
            // characters and takes (8 / 4 + 1) * 4 = 12 bytes.
            n.resize((n.size() / 4 + 1) * 4, '\0');
            for (size_t k = 0; k < n.size(); k += 4) {
                u32 w;
                std::memcpy(&w, n.data() + k, 4);
                b.push_back(w);
            }
        }
    }
    // Filled in last, when the size is final. Five tokens and the constant "matColor" make 17
    // words, so the length is 68 - 8 = 60.
    b[1] = (u32)(b.size() * 4 - 8);
    return b;
}

// The two programs have the same length and differ in one token, so the cache has to compare
// contents to keep them apart.
const std::vector<u32> PS_A = {0xFFFF0101, 0x00000001, 0x800F0000, 0xB0E40000, 0x0000FFFF};
const std::vector<u32> PS_B = {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40000, 0x0000FFFF};

class Dx9ShaderCache : public ShaderFixture {
protected:
    CShaderCache* Cache() { return context->shader.cache; }
};

TEST_F(Dx9ShaderCache, BlobsAreKeptOnceAndTheLastReleasedIdComesNext) {
    const std::vector<u32> a = Blob(PS_A, {{"matColor", 0x10000}}), b = Blob(PS_B);
    std::vector<u32> aCopy = a;
    aCopy[0] = 0x12345678;  // word 0 is not part of the content
    const u32 idA = ShaderCacheAddData(Cache(), a.data());
    // A blob already held gives back its id and gains a reference, so each add needs a release of
    // its own.
    EXPECT_EQ(ShaderCacheAddData(Cache(), aCopy.data()), idA);
    EXPECT_EQ(ShaderCacheRefCount(Cache(), idA), 2u);
    const u32 idB = ShaderCacheAddData(Cache(), b.data());
    EXPECT_NE(idB, idA);
    ShaderCacheRelease(Cache(), idA);
    EXPECT_EQ(ShaderCacheRefCount(Cache(), idA), 1u);
    // One release of two leaves the blob in place; the count drops when the second release takes
    // the last reference.
    EXPECT_EQ(ShaderCacheDataCount(Cache()), 2u);
    ShaderCacheRelease(Cache(), idA);
    EXPECT_EQ(ShaderCacheDataCount(Cache()), 1u);
    // The same tokens with another constant name are another blob; it takes the freed id.
    const std::vector<u32> c = Blob(PS_A, {{"matColour", 0x10000}});
    // "matColour" is padded to the same 12 bytes as "matColor", so this blob matches the first in
    // length and tokens and differs in the name alone.
    EXPECT_EQ(ShaderCacheAddData(Cache(), c.data()), idA);
    ShaderCacheRelease(Cache(), idA);
    ShaderCacheRelease(Cache(), idB);
    EXPECT_EQ(ShaderCacheDataCount(Cache()), 0u);
}

TEST_F(Dx9ShaderCache, KeysDifferingOnlyPastTheirCountAreEqual) {
    const std::vector<u32>* bindings = nullptr;
    // The arrays differ in their second word. With a count of 1 that word is not part of the key;
    // with a count of 2 below it is, and a second key appears.
    const u32 first[2] = {0, 5}, second[2] = {0, 7};
    const u32 options = SHADER_HAZE_NONE << 6;
    IDirect3DVertexShader9* a = ShaderCacheGetVertexShader(Cache(), &bindings, 0xFFFFFFFF, options, 0x102, 1, first, 67);
    IDirect3DVertexShader9* b = ShaderCacheGetVertexShader(Cache(), &bindings, 0xFFFFFFFF, options, 0x102, 1, second, 67);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ShaderCacheKeyCount(Cache()), 1u);
    EXPECT_EQ(Dx9Test::CountCalls("CreateVertexShader"), 1u);
    ShaderCacheGetVertexShader(Cache(), &bindings, 0xFFFFFFFF, options, 0x102, 2, second, 67);
    EXPECT_EQ(ShaderCacheKeyCount(Cache()), 2u);
}

// The sizes of the programs of a sequence of keys, as the device is asked to make them.
std::vector<u32> ProgramBytes(const std::vector<u32>& optionsList, u32 format) {
    std::vector<u32> bytes;
    for (u32 options : optionsList) {
        std::vector<u32> tokens, bindings;
        EXPECT_TRUE(Dx9ShaderGenerate(&tokens, &bindings, options, format, 0, nullptr, 67));
        // In bytes, because that is the unit in which the recording layer writes down a creation
        // call.
        bytes.push_back((u32)tokens.size() * 4);
    }
    return bytes;
}
// Picks the sizes out of the recorded calls in the order they were made; lines of other calls fail
// to match and are skipped. Refused attempts are recorded as well, which lets the tests follow a
// whole lowering.
std::vector<u32> RecordedProgramBytes() {
    std::vector<u32> bytes;
    for (const std::string& c : Dx9Test::Calls()) {
        u32 n = 0;
        if (std::sscanf(c.c_str(), "CreateVertexShader(%u bytes)", &n) == 1)
            bytes.push_back(n);
    }
    return bytes;
}

TEST_F(Dx9ShaderCache, RefusedKeysLoseLightsThenHaze) {
    CLogCapture log;
    // Two directional and three point lights with distance haze, diffuse lighting, normals.
    const u32 format = 0x12, lit = SHADER_OPT_DIFFUSE;
    const u32 options = lit | SHADER_HAZE_DISTANCE << 6 | 3 << 3 | 2;
    // The low three bits of the options count directional lights and the next ones point lights.
    // The point lights go first, 3, 2, 1, 0, then the directional ones, 2, 1, 0, and last the
    // haze: seven programs in all.
    const std::vector<u32> tried = {options,         lit | 2 << 3 | 2, lit | 1 << 3 | 2,
                                    lit | 2,         lit | 1,          lit,
                                    lit | SHADER_HAZE_NONE << 6};
    const std::vector<u32> expected = ProgramBytes(tried, format);
    // Six refusals let the seventh and last program through, so a shader comes back. When the
    // device refuses without end, the same seven are tried and the result is null.
    struct Case {
        u32 refusals;  // 0: every one
        bool made;
    } cases[] = {{6, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        // Without this the second case would find the key of the first, already lowered, and make
        // nothing.
        Dx9ShaderDestroyAll(context);
        Fresh();
        D3d9Fault fault;
        fault.call = "CreateVertexShader";
        fault.count = c.refusals;
        D3d9InjectFault(Dx9BindPeek(), fault);
        const std::vector<u32>* bindings = nullptr;
        IDirect3DVertexShader9* vs =
            ShaderCacheGetVertexShader(Cache(), &bindings, 0xFFFFFFFF, options, format, 0, nullptr, 67);
        // Cleared before the key is asked for again: a retry would now succeed, so getting the
        // same answer, null included, shows that the outcome itself is remembered.
        D3d9ClearFaults(Dx9BindPeek());
        EXPECT_EQ(vs != nullptr, c.made);
        EXPECT_EQ(RecordedProgramBytes(), expected);
        // The key keeps what it was lowered to: asking again makes nothing.
        D3d9ClearRecordedCalls(Dx9BindPeek());
        EXPECT_EQ(ShaderCacheGetVertexShader(Cache(), &bindings, 0xFFFFFFFF, options, format, 0, nullptr, 67), vs);
        EXPECT_EQ(Dx9Test::CountCalls("CreateVertexShader"), 0u);
    }
    EXPECT_GE(log.Count("Failed to create vertex shader, reducing complexity."), 1u);
    // Logged by the second case alone, where no program is left to try.
    EXPECT_EQ(log.Count("No vertex shader for options"), 1u);
}

TEST_F(Dx9ShaderCache, AKeyOverTheProgramLimitsIsReallyRefusedAndLowered) {
    // Seven directional and seven point lights, dual lighting, height haze, a skinned tangent
    // frame: more instructions than vs_1_1 holds.
    const u32 format = 0x6 | 0x40000 | 0x100;
    const u32 options = (SHADER_OPT_DIFFUSE | SHADER_OPT_DUAL) | SHADER_HAZE_HEIGHT << 6 | 7 << 3 | 7;
    const std::vector<u32>* bindings = nullptr;
    IDirect3DVertexShader9* vs =
        ShaderCacheGetVertexShader(Cache(), &bindings, 0xFFFFFFFF, options, format, 0, nullptr, 67);
    // No fault is injected here. The refusals come from the device's own check of the program, and
    // a lowered one must still be found.
    EXPECT_NE(vs, nullptr);
    EXPECT_GT(Dx9Test::CountCalls("CreateVertexShader"), 1u);
}

// The same order with a key the device really refuses: three point lights beside seven
// directional ones, dual, wrapped and halved lighting, height haze, a skinned tangent frame and
// seven projected reflections through 3-D matrices do not fit vs_1_1's limits. The point lights
// go one by one, then the directional ones, until a program fits.
TEST_F(Dx9ShaderCache, AReallyRefusedKeyLosesPointLightsFirstThenDirectionalOnes) {
    const u32 format = 0x6 | 0x40000 | 0x100;
    const u32 lit = SHADER_OPT_DIFFUSE | SHADER_OPT_DUAL | SHADER_OPT_WRAP | SHADER_OPT_HALVE;
    const u32 haze = SHADER_HAZE_HEIGHT << 6;
    const std::vector<u32> texGen(7, TEXGEN_VIEW_REFLECTION | TEXGEN_PROJECTED | TEXGEN_MATRIX_3D);
    std::vector<u32> order;
    // Signed counters, because a u32 is never below 0 and the loop would not end. The list holds
    // four counts of point lights beside seven directional ones, then 6 down to 0 directional
    // ones, then no haze: twelve keys.
    for (int points = 3; points >= 0; --points)
        order.push_back(lit | haze | (u32)points << 3 | 7);
    for (int dirs = 6; dirs >= 0; --dirs)
        order.push_back(lit | haze | (u32)dirs);
    order.push_back(lit | SHADER_HAZE_NONE << 6);
    std::vector<u32> sizes;
    for (u32 options : order) {
        std::vector<u32> tokens, bindings;
        ASSERT_TRUE(Dx9ShaderGenerate(&tokens, &bindings, options, format, 7, texGen.data(), 67));
        sizes.push_back((u32)tokens.size() * 4);
    }
    const std::vector<u32>* bindings = nullptr;
    IDirect3DVertexShader9* vs =
        ShaderCacheGetVertexShader(Cache(), &bindings, 0xFFFFFFFF, order[0], format, 7, texGen.data(), 67);
    ASSERT_NE(vs, nullptr);
    const std::vector<u32> made = RecordedProgramBytes();
    // All four point-light counts were refused before a directional light went.
    ASSERT_GE(made.size(), 5u);
    // Compares as many sizes as there were attempts, so the test fixes the order of lowering but
    // not the step at which a program first fits.
    EXPECT_EQ(made, std::vector<u32>(sizes.begin(), sizes.begin() + (ptrdiff_t)made.size()));
}

// ---- Binary shaders --------------------------------------------------------------------------

const char* PS_TEXT = "ps_1_1\ntex t0\nmov r0, t0\n";
const char* PS_TEXT2 = "ps_1_1\ntex t0\nmul r0, t0, c0\n";
// The matrix takes c0 to c3 and the colour c4. The constant lists given with this text must name
// the same registers.
const char* VS_TEXT = "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c4\n";

// Techniques h, m and l needing pixel-shader versions 2.0, 1.1 and 1.1; each pass names its
// technique in its vertex options (1, 2, 3) and draws with the vertex blob.
CbShaderData ThreeTechniques() {
    // The shader list is indexed by the passes: 0 and 2 are pixel programs, 1 is the vertex
    // program. A constant's word holds the first register in its low half and the register count
    // in its high half, so 4 | 1 << 16 is c4 alone.
    CbShaderData d;
    d.shaders = {Assembled(PS_TEXT), Assembled(VS_TEXT, {{"grWorldViewProj", 0 | 4 << 16}, {"matColor", 4 | 1 << 16}}),
                 Assembled(PS_TEXT2)};
    // The second value is a mask of sampler states, here bits 5 and 6 for the magnifying and
    // minifying filters, followed by one value for each bit set.
    d.samplers = {{0, 0x60, {D3DTEXF_LINEAR, D3DTEXF_LINEAR}}};
    const char* names[3] = {"high", "medium", "low"};
    const u16 ps[3] = {0x200, 0x101, 0x101};
    for (u32 t = 0; t < 3; ++t) {
        CbTechnique tech;
        tech.name = names[t];
        tech.minCaps[0] = ps[t];
        tech.minCaps[1] = 0x101;
        CbPass pass;
        pass.samplers = {0};
        // The middle technique has a pixel program of its own, while the other two share one. A
        // refusal of the first program therefore does not decide the fate of the second technique.
        pass.pixelShader = t == 1 ? 2 : 0;
        pass.secondShader = 1;
        // Counted from 1 so that 0 stays free to mean the stage shader.
        pass.flags = t + 1;
        tech.passes.push_back(pass);
        d.techniques.push_back(tech);
    }
    return d;
}

class Dx9BinaryShader : public ShaderFixture {
protected:
    // The vertex options of pass 0 of a material: the technique used, 0 for the stage shader.
    u32 Technique(u32 id) {
        CShader* shader = Dx9ShaderGet(context, id);
        ShaderPassInfo info;
        shader->GetPassInfo(0, &info);
        // The id 0xFFFFFFFF means that no vertex blob is bound. A technique with a generated
        // vertex program has that id as well and would read as 0 here, so use this for passes that
        // name a vertex blob.
        return info.vertexShaderId == 0xFFFFFFFF ? 0 : info.vertexOptions;
    }
    // Gives the material both a plain stage and a binary chunk, so there is something to draw with
    // when no technique can be used.
    void AddMaterial(u32 id, const CbShaderData& data, u32 flags = 0) {
        M().materials[id] = {{{{Stage(0x3, 13, 0), Frame(0)}, 0}}, CbMaterialShaderChunk(data), flags, {}};
    }
};

TEST_F(Dx9BinaryShader, TechniquesChooseByQualityAndDeviceVersion) {
    // Quality 3 starts at the first technique, 2 at the second and 1 at the third; 0 uses none.
    // From there the first one the device can run wins: version 1.4 at quality 3 passes over the
    // 2.0 technique and takes the second, and version 1.0 is too low for all three.
    const struct {
        u32 quality;
        u32 psVersion;
        u32 technique;
    } cases[] = {
        {0, 0x200, 0}, {3, 0x200, 1}, {2, 0x200, 2}, {1, 0x200, 3}, {3, 0x104, 2}, {3, 0x100, 0},
    };
    u32 id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        SCOPED_TRACE(c.psVersion);
        context->shaderLevel = c.quality;
        context->info.psVersion = 0xFFFF0000 | c.psVersion;
        // A new id for each case, so that no shader built under another quality or version can
        // answer.
        AddMaterial(id, ThreeTechniques());
        EXPECT_EQ(Technique(id), c.technique);
        ++id;
    }
}

TEST_F(Dx9BinaryShader, AVertexIndexAtShaderCountGetsAGeneratedProgram) {
    CbShaderData d = ThreeTechniques();
    // One past the last shader. This index is still valid and asks for a program generated for the
    // vertex format, unlike a real index, which names a blob.
    d.techniques[0].passes[0].secondShader = (u32)d.shaders.size();
    d.techniques[0].passes[0].textureWords = {0};
    d.techniques[0].passes[0].textureRefs = {0xFFFFFFFF};
    AddMaterial(1, d);
    CShader* shader = Dx9ShaderGet(context, 1);
    ShaderPassInfo info;
    shader->GetPassInfo(0, &info);
    EXPECT_EQ(info.vertexShaderId, 0xFFFFFFFFu);
    ASSERT_EQ(info.texGenCount, 1u);
    EXPECT_EQ(info.texGen[0], 0u);
    ShaderPassOutput out = Apply(1);
    (void)out;
    D3d9ClearRecordedCalls(Dx9BindPeek());
    u32 registers[SHADER_CONST_MATERIAL];
    // The program is generated at this point, when the vertex format is known, which is why the
    // recorded calls are cleared just before.
    EXPECT_TRUE(Dx9ShaderBindVertexShader(context, 1, 0, 0, 0x112, 0, 0, nullptr, 0, registers));
    EXPECT_EQ(Dx9Test::CountCalls("CreateVertexShader"), 1u);
    EXPECT_EQ(registers[SHADER_CONST_WORLD_VIEW_PROJ] & 0xFFFF, 0u);
    EXPECT_EQ(registers[SHADER_CONST_WORLD_VIEW_PROJ] >> 16, 4u);
    // A constant the program does not use is marked 0xFFFFFFFF, so callers must test for that
    // before they read a register out of the word.
    EXPECT_EQ(registers[SHADER_CONST_TIME], 0xFFFFFFFFu);
}

TEST_F(Dx9BinaryShader, MaterialConstantsEqualToTheMirrorAreNotSent) {
    AddMaterial(1, ThreeTechniques());
    Apply(1);
    // These values must differ from the ones in mine, so that changing between the draws with and
    // without constants calls for an upload.
    M().deviceConstants = {9, 9, 9, 9};
    const ShaderMaterialConstant mine = {0, {1, 2, 3, 4}};
    u32 registers[SHADER_CONST_MATERIAL];
    const struct {
        const ShaderMaterialConstant* constants;
        u32 count;
        u32 sent;
    } draws[] = {{&mine, 1, 1}, {&mine, 1, 0}, {nullptr, 0, 1}, {nullptr, 0, 0}};
    // The order of the draws matters, since each one is compared with what the draw before it left
    // in the mirror. A change of values is sent once, and repeating it sends nothing.
    for (const auto& d : draws) {
        D3d9ClearRecordedCalls(Dx9BindPeek());
        EXPECT_TRUE(Dx9ShaderBindVertexShader(context, 1, 0, 0, 0x2, 0, 0, d.constants, d.count, registers));
        EXPECT_EQ(Dx9Test::CountCalls("SetVertexShaderConstantF(4, 1)"), d.sent);
    }
    EXPECT_EQ(registers[SHADER_CONST_WORLD_VIEW_PROJ], 0u | 4u << 16);
    EXPECT_EQ(M().constantNames, std::vector<std::string>{"matColor"});
}

// Programs name a built-in matrix by its rows, one register each ("grWorldViewProjT0" ..
// "grWorldViewProjT3" in c0-c3, as the terrain's and the sky's files do): the device uploads the
// matrix transposed into those registers. Rows that are not the matrix's first ones in
// consecutive registers stay material constants, as does a row of a constant that is no matrix.
TEST_F(Dx9BinaryShader, MatrixRowsBindTheBuiltInMatrix) {
    const u32 ONE = 1u << 16, UNBOUND = 0xFFFFFFFF;
    // A binding needs row 0, one register per row and rows in rising consecutive registers; the
    // order of the list does not matter. Rows 2, 0, 1 in c6, c4, c5 bind three registers from c4,
    // so the word is 4 | 3 << 16. When a condition fails, the built-in stays unbound and the names
    // become material constants.
    const struct Case {
        const char* what;
        std::vector<CbShaderConstant> constants;
        u32 id;    // the built-in the rows name
        u32 word;  // its binding: first register, register count
        std::vector<std::string> material;
    } cases[] = {
        {"four rows",
         {{"grWorldViewProjT0", 0 | ONE}, {"grWorldViewProjT1", 1 | ONE}, {"grWorldViewProjT2", 2 | ONE},
          {"grWorldViewProjT3", 3 | ONE}, {"lightAmbient", 16 | ONE}},
         SHADER_CONST_WORLD_VIEW_PROJ, 0 | 4u << 16, {"lightAmbient"}},
        {"rows listed out of order",
         {{"grWorldViewT2", 6 | ONE}, {"grWorldViewT0", 4 | ONE}, {"grWorldViewT1", 5 | ONE}},
         SHADER_CONST_WORLD_VIEW, 4 | 3u << 16, {}},
        {"a texture transform's two rows",
         {{"grTexTrans0T0", 9 | ONE}, {"grTexTrans0T1", 10 | ONE}}, SHADER_CONST_TEX_TRANS0, 9 | 2u << 16, {}},
        {"registers out of the rows' order",
         {{"grViewProjT0", 1 | ONE}, {"grViewProjT1", 0 | ONE}}, SHADER_CONST_VIEW_PROJ, UNBOUND,
         {"grViewProjT0", "grViewProjT1"}},
        {"no first row", {{"grViewT1", 0 | ONE}, {"grViewT2", 1 | ONE}}, SHADER_CONST_VIEW, UNBOUND,
         {"grViewT1", "grViewT2"}},
        {"a row of two registers", {{"grWorldT0", 0 | 2u << 16}}, SHADER_CONST_WORLD, UNBOUND, {"grWorldT0"}},
        {"no matrix", {{"grLightAmbientT0", 0 | ONE}, {"grTime", 1 | ONE}}, SHADER_CONST_LIGHT_AMBIENT, UNBOUND,
         {"grLightAmbientT0"}},
    };
    u32 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CbShaderData d = ThreeTechniques();
        // Replaces the vertex program that all three techniques share, so the constants are the
        // ones tested whichever technique is chosen.
        d.shaders[1] = Assembled(VS_TEXT, c.constants);
        // Emptied for each case, so that the names compared below come from this material alone.
        M().constantNames.clear();
        AddMaterial(id, d);
        Apply(id);
        u32 registers[SHADER_CONST_MATERIAL];
        ASSERT_TRUE(Dx9ShaderBindVertexShader(context, id, 0, 0, 0x2, 0, 0, nullptr, 0, registers));
        EXPECT_EQ(registers[c.id], c.word);
        // In the last case "grTime" is missing from the list because it is a built-in itself,
        // while the row name beside it is left to the material.
        EXPECT_EQ(M().constantNames, c.material);
        ++id;
    }
}

TEST_F(Dx9BinaryShader, AnisotropyOverridesLinearSamplersUntilOneFiltersByPoint) {
    Dx9Test::SetMetric(GR_MODE_WINDOWED, GR_METRIC_ANISOTROPIC_FILTER, 1);
    // The device offers 4 and 8 samples, and the larger is the one expected in sampler state 10.
    Dx9Test::SetMetric(GR_MODE_WINDOWED, GR_METRIC_CAPS, DX9_CAP_ANISO_4 | DX9_CAP_ANISO_8);
    // States are keyed by stage and sampler state: 5 magnifies, 6 minifies, 7 is the mip filter
    // and 10 the anisotropy. The override turns a minifying filter of 2, linear, into 3,
    // anisotropic, and sets the mip filter to 2. In the second case stage 0 filters by point, so
    // stage 1 after it keeps its linear 2, and states 7 and 10 are not touched.
    const struct {
        const char* what;
        std::vector<CbSampler> samplers;
        std::map<std::pair<u32, u32>, u32> states;
    } cases[] = {
        {"two linear samplers",
         {{0, 0x60, {2, 2}}, {1, 0x60, {2, 2}}},
         {{{0, 5}, 2}, {{0, 6}, 3}, {{0, 7}, 2}, {{0, 10}, 8}, {{1, 5}, 2}, {{1, 6}, 3}, {{1, 7}, 2}, {{1, 10}, 8}}},
        {"a point sampler ends the override",
         {{0, 0x40, {1}}, {1, 0x60, {2, 2}}},
         {{{0, 6}, 1}, {{1, 5}, 2}, {{1, 6}, 2}}},
    };
    u32 id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CbShaderData d = ThreeTechniques();
        d.samplers = c.samplers;
        d.techniques[0].passes[0].samplers = {0, 1};
        AddMaterial(id, d);
        Fresh();
        const ShaderPassOutput out = Apply(id);
        EXPECT_EQ(out.stageCount, 2u);
        EXPECT_EQ(out.textures[1], 1u);
        // The whole map is compared, so a state set beyond those listed fails the test too.
        EXPECT_EQ(ReadStates().sampler, c.states);
        ++id;
    }
}

TEST_F(Dx9BinaryShader, PassFlagsGiveTheFogColours) {
    context->hazeOn = 1;
    context->hazeColorWord = 0xFF112233;
    // Flag 0x100 gives grey, 0x80 black and 0x200 white; with none of them the context's haze
    // colour is used. The last entry sets two flags and shows that 0x80 goes before 0x200.
    const u32 flags[] = {0x100, 0x80, 0x200, 0, 0x80 | 0x200};
    const u32 fog[] = {0xFF7F7F7F, 0x00000000, 0xFFFFFFFF, 0xFF112233, 0x00000000};
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        CbShaderData d = ThreeTechniques();
        d.techniques[0].passes[0].bits = flags[i];
        AddMaterial(10 + i, d);
        D3d9ClearRecordedCalls(Dx9BindPeek());
        EXPECT_EQ(Apply(10 + i).passFlags, flags[i]);
        EXPECT_EQ(ReadStates().rs.at(D3DRS_FOGCOLOR), fog[i]);
    }
}

TEST_F(Dx9BinaryShader, ARefusedPixelBlobFallsToTheNextTechnique) {
    CLogCapture log;
    D3d9Fault fault;
    fault.call = "CreatePixelShader";
    D3d9InjectFault(Dx9BindPeek(), fault);
    AddMaterial(1, ThreeTechniques());
    // A single refusal hits the first technique's pixel program. The second technique brings a
    // different one, which is accepted.
    EXPECT_EQ(Technique(1), 2u);
    // Refused for ever: every technique's pixel program is refused and the stage shader draws.
    fault.count = 0;
    // A count of 0 refuses without end.
    D3d9InjectFault(Dx9BindPeek(), fault);
    AddMaterial(2, ThreeTechniques());
    // Empties the cache, so that the second material cannot draw with a pixel program made for the
    // first one.
    Dx9ShaderDestroyAll(context);
    Fresh();
    EXPECT_EQ(Technique(2), 0u);
    D3d9ClearFaults(Dx9BindPeek());
    EXPECT_GE(log.Count("The device refused pixel shader"), 1u);
}

TEST_F(Dx9BinaryShader, InvalidChunksDrawWithTheStageShader) {
    CLogCapture log;
    // Each edit breaks one rule in a chunk that is otherwise valid. Some of them touch the second
    // or third technique, and the first is still not used: one bad part refuses the whole chunk.
    const struct {
        const char* what;
        void (*edit)(CbShaderData*);
    } cases[] = {
        {"a sampler block naming a state without a default", [](CbShaderData* d) { d->samplers[0] = {0, 0x61, {1, 2, 2}}; }},
        {"a render-state block naming ZENABLE",
         [](CbShaderData* d) {
             // ZENABLE is render state 7, hence bit 7 of the first mask word, with one value to go
             // with the one bit.
             d->techniques[2].passes[0].stateMasks[0] = 1u << 7;
             d->techniques[2].passes[0].stateValues = {1};
         }},
        {"eight samplers", [](CbShaderData* d) { d->techniques[0].passes[0].samplers.assign(8, 0); }},
        {"nine passes", [](CbShaderData* d) { d->techniques[1].passes.assign(9, d->techniques[1].passes[0]); }},
        {"a vertex blob as the pixel shader", [](CbShaderData* d) { d->techniques[0].passes[0].pixelShader = 1; }},
        {"a pixel blob as the vertex shader", [](CbShaderData* d) { d->techniques[0].passes[0].secondShader = 2; }},
        {"source kind 14",
         [](CbShaderData* d) {
             d->techniques[0].passes[0].textureWords = {0x1E};
             d->techniques[0].passes[0].textureRefs = {0xFFFFFFFF};
         }},
        {"source in space 4",
         [](CbShaderData* d) {
             d->techniques[0].passes[0].textureWords = {0x4B};
             d->techniques[0].passes[0].textureRefs = {0xFFFFFFFF};
         }},
        {"reflection of a set in space 5",
         [](CbShaderData* d) {
             d->techniques[0].passes[0].textureWords = {0x2050};
             d->techniques[0].passes[0].textureRefs = {0xFFFFFFFF};
         }},
    };
    u32 id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CbShaderData d = ThreeTechniques();
        c.edit(&d);
        AddMaterial(id, d);
        EXPECT_EQ(Technique(id), 0u);
        // The log covers all the cases, so the id in the message keeps them apart, and the full
        // stop keeps 1 from matching 10.
        EXPECT_EQ(log.Count("Invalid shader data for " + std::to_string(id) + "."), 1u);
        ++id;
    }
    // The same edits' neighbours that are valid.
    CbShaderData d = ThreeTechniques();
    // In the refused words the lowest hex digit is the source kind and the next one the space:
    // 0x1E has kind 14 and 0x4B space 4. Here 0x3D has kind 13 and 0x2B space 2, and both are
    // accepted.
    d.techniques[0].passes[0].textureWords = {0x2B, 0x2028, 0x3D, 0x10303};
    d.techniques[0].passes[0].textureRefs = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    AddMaterial(id, d);
    EXPECT_EQ(Technique(id), 1u);
}

TEST_F(Dx9BinaryShader, DestroyReleasesTheBlobsAndTheSlot) {
    AddMaterial(4, ThreeTechniques());
    ASSERT_EQ(Technique(4), 1u);
    // Two of the three blobs are held, the pixel and vertex programs of the chosen technique. The
    // one that only the second technique uses was not added.
    EXPECT_EQ(ShaderCacheDataCount(context->shader.cache), 2u);
    EXPECT_EQ(Dx9ShaderDestroy(context, 4), (u32)DDI_OK);
    EXPECT_EQ(context->shader.shaderArray[4], nullptr);
    // The material was the sole user of both blobs, so destroying it has to give back its
    // references and leave the cache empty.
    EXPECT_EQ(ShaderCacheDataCount(context->shader.cache), 0u);
    EXPECT_EQ(Dx9ShaderDestroy(context, 1000), (u32)DDI_OK) << "an id beyond the array";
}

}  // namespace

}  // namespace Dx9ShaderCacheTests
