// Generated vertex programs: whole programs for small keys, read back through the layer's
// disassembler and held to programs written out by hand from the generator's rules, and the
// generator's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Platform/D3d9/D3d9.h"

namespace Dx9ShaderGenTests {

namespace {

// Holds the vertex program generator to its output at three levels: exact programs for a few keys,
// single properties for odd keys, and rules checked over a large set of option, format and source
// combinations. A key goes through the generator, its tokens go through the disassembler, and the
// assertions then read the text by substring and the bindings as pairs of constant id and register
// word. A register word holds the first register in its low 16 bits and the register count above
// them. No state passes between tests, since every key fills its own result.
struct Generated {
    bool ok = false;
    std::vector<u32> tokens;
    std::vector<u32> bindings;
    std::string text;
};

// The last argument, 67, is the bone count: at three registers a bone, skinned keys bind 53 | 201
// << 16. The disassembler takes a size in bytes, hence the factor 4. It runs whatever ok says, so
// this helper suits keys expected to succeed; the refusal test calls the generator directly.
Generated Generate(u32 options, u32 format, std::vector<u32> sources = {}) {
    Generated g;
    g.ok = Dx9ShaderGenerate(&g.tokens, &g.bindings, options, format, (u32)sources.size(), sources.data(), 67);
    std::string error;
    EXPECT_TRUE(D3d9DisassembleShader(g.tokens.data(), (u32)g.tokens.size() * 4, &g.text, &error)) << error;
    return g;
}

// Matches are plain substrings, so a pattern also counts longer names it begins: "mov oT0.xy"
// finds "mov oT0.xyz" too. Patterns that must tell the two apart carry the comma, as in "mov
// oT0.xy, c".
u32 Count(const std::string& text, const std::string& part) {
    u32 n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The register word bound for a built-in constant, or -1.
u32 Bound(const Generated& g, u32 id) {
    // Testing i + 1 against the size keeps an empty list out of the loop, where size() - 1 would
    // wrap round. With the pair 5, 0 | 4 << 16, asking for id 5 gives 0x40000: four registers from
    // c0.
    for (size_t i = 0; i + 1 < g.bindings.size(); i += 2)
        if (g.bindings[i] == id)
            return g.bindings[i + 1];
    return 0xFFFFFFFF;
}

// The haze mode sits in bits 6 and 7 of the options, above the directional light count (from bit
// 0) and the point light count (from bit 3). Leaving it out does not turn haze off: mode 0 is
// distance haze, as the skinned case below shows.
constexpr u32 NO_HAZE = SHADER_HAZE_NONE << 6;
// SKINNED already contains the XYZ bit, so it replaces XYZ and is not added to it. The coordinate
// sets are a count from bit 8, not flags: two sets are 0x200.
constexpr u32 XYZ = 0x2, NORMAL = 0x10, DIFFUSE = 0x40, SKINNED = 0x6, TANGENT_FRAME = 0x40000, ONE_SET = 0x100;

// The comparison is exact, so a change in instruction order, temporary numbering or literal
// placement fails here even when the program would compute the same result.
TEST(Dx9ShaderGen, ProgramsOfSmallKeys) {
    const struct {
        const char* what;
        u32 options, format;
        std::vector<u32> sources;
        // Literals come out as the nearest float: 765.01 reads 765.010009765. An index byte k
        // arrives as k / 255, so this scale turns it into about 3k, the first of the bone's three
        // rows.
        const char* program;
        // Pairs in register order. In the first case id 5 takes c0 to c3, id 6 takes c4 and id 3
        // takes c5 to c7, so the literals start at c8. The bones stand apart at c53 and do not
        // move the literals.
        std::vector<u32> bindings;
        // Checks the encoding itself, which the text cannot do alone: a mistake shared by the
        // generator and the disassembler would cancel out there.
        std::vector<u32> tokens = {};  // the whole program word by word, where given
    } cases[] = {
        {"normals, diffuse lighting, no lights, no haze",
         SHADER_OPT_DIFFUSE | NO_HAZE, XYZ | NORMAL, {},
         "vs_1_1\n"
         "def c8, 1, 0, 0, 0\n"
         "dcl_position v0\n"
         "dcl_normal v2\n"
         "m4x4 oPos, v0, c0\n"
         "mov r0, c4\n"
         "m3x3 r1.xyz, v2, c5\n"
         "dp3 r1.w, r1, r1\n"
         "rsq r1.w, r1.w\n"
         "mul r1.xyz, r1, r1.w\n"
         "mov r1.w, c8.x\n"
         "m4x3 r2.xyz, v0, c5\n"
         "mov r2.w, c8.x\n"
         "mov oD0.xyz, r0\n"
         "mov oD0.w, c8.x\n"
         "end\n",
         {5, 0 | 4 << 16, 6, 4 | 1 << 16, 3, 5 | 3 << 16}},
        {"skinned, diffuse colour, view-space position to oT0, distance haze",
         0, SKINNED | DIFFUSE | ONE_SET, {0x2C},
         "vs_1_1\n"
         "def c8, 765.010009765, 1, 0, 0\n"
         "dcl_position v0\n"
         "dcl_blendindices v1\n"
         "dcl_color v5\n"
         "dcl_texcoord v7\n"
         "mul r0.x, v1.z, c8.x\n"
         "mov a0.x, r0.x\n"
         "m4x3 r0.xyz, v0, c53[a0.x]\n"
         "mov r0.w, c8.y\n"
         "m4x4 oPos, r0, c0\n"
         "m4x3 r1.xyz, r0, c4\n"
         "mov r1.w, c8.y\n"
         "mov oT0.xy, r1\n"
         "mad oFog, -r1.z, c7.z, c7.w\n"
         "end\n",
         {53, 53 | 201 << 16, 2, 0 | 4 << 16, 1, 4 | 3 << 16, 52, 7 | 1 << 16}},
        {"dual lighting with one directional light",
         SHADER_OPT_DIFFUSE | SHADER_OPT_DUAL | NO_HAZE | 1, XYZ | NORMAL, {},
         "vs_1_1\n"
         "def c10, 0, 1, 0, 0\n"
         "dcl_position v0\n"
         "dcl_normal v2\n"
         "m4x4 oPos, v0, c0\n"
         "mov r0, c10.x\n"
         "mov r1, c4\n"
         "m3x3 r2.xyz, v2, c5\n"
         "dp3 r2.w, r2, r2\n"
         "rsq r2.w, r2.w\n"
         "mul r2.xyz, r2, r2.w\n"
         "mov r2.w, c10.y\n"
         "dp3 r3.x, r2, -c8\n"
         "max r3.x, r3.x, c10.x\n"
         "mad r0, r3.x, c9, r0\n"
         "m4x3 r3.xyz, v0, c5\n"
         "mov r3.w, c10.y\n"
         "mov oD0, r0\n"
         "mov oD1.xyz, r1\n"
         "mov oD1.w, c10.y\n"
         "end\n",
         {5, 0 | 4 << 16, 6, 4 | 1 << 16, 3, 5 | 3 << 16, 15, 8 | 1 << 16, 7, 9 | 1 << 16}},
        {"tangent frame, tangent-space eye direction",
         NO_HAZE, XYZ | TANGENT_FRAME | ONE_SET, {0x18},
         "vs_1_1\n"
         "def c8, 2, -1, 1, 0\n"
         "dcl_position v0\n"
         "dcl_normal v2\n"
         "dcl_tangent v3\n"
         "dcl_binormal v4\n"
         "dcl_texcoord v7\n"
         "mad r0, v3, c8.x, c8.y\n"
         "mad r1, v4, c8.x, c8.y\n"
         "mad r2, v2, c8.x, c8.y\n"
         "m4x4 oPos, v0, c0\n"
         "m4x3 r3.xyz, v0, c4\n"
         "mov r3.w, c8.z\n"
         "add r4.xyz, c7, -r3\n"
         "dp3 r4.w, r4, r4\n"
         "rsq r4.w, r4.w\n"
         "mul r4.xyz, r4, r4.w\n"
         "mul r6, r4.x, c4\n"
         "mad r6, r4.y, c5, r6\n"
         "mad r6, r4.z, c6, r6\n"
         "dp3 r5.x, r0, -r6\n"
         "dp3 r5.y, r1, -r6\n"
         "dp3 r5.z, r2, -r6\n"
         "dp3 r5.w, r5, r5\n"
         "rsq r5.w, r5.w\n"
         "mul r5.xyz, r5, r5.w\n"
         "mov oT0.xyz, r5\n"
         "end\n",
         {5, 0 | 4 << 16, 3, 4 | 3 << 16, 47, 7 | 1 << 16}},
        {"lit without normals",
         SHADER_OPT_DIFFUSE | NO_HAZE, XYZ, {},
         "vs_1_1\n"
         "def c4, 1, 0, 0, 0\n"
         "dcl_position v0\n"
         "m4x4 oPos, v0, c0\n"
         "mov oD0, c4.x\n"
         "end\n",
         {5, 0 | 4 << 16},
         {0xFFFE0101,                                                  // vs_1_1
          0x00000051, 0xA00F0004, 0x3F800000, 0, 0, 0,                 // def c4, 1, 0, 0, 0
          0x0000001F, 0x80000000, 0x900F0000,                          // dcl_position v0
          0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,              // m4x4 oPos, v0, c0
          0x00000001, 0xD00F0000, 0xA0000004,                          // mov oD0, c4.x
          0x0000FFFF}},
        {"one point light, height haze",
         SHADER_OPT_DIFFUSE | SHADER_HAZE_HEIGHT << 6 | 1 << 3, XYZ | NORMAL, {},
         "vs_1_1\n"
         "def c15, 1, 0, 0, 0\n"
         "dcl_position v0\n"
         "dcl_normal v2\n"
         "m4x4 oPos, v0, c0\n"
         "mov r0, c4\n"
         "m3x3 r1.xyz, v2, c5\n"
         "dp3 r1.w, r1, r1\n"
         "rsq r1.w, r1.w\n"
         "mul r1.xyz, r1, r1.w\n"
         "mov r1.w, c15.x\n"
         "m4x3 r2.xyz, v0, c5\n"
         "mov r2.w, c15.x\n"
         "add r3, c8, -r2\n"
         "dp3 r3.w, r3, r3\n"
         "rsq r3.w, r3.w\n"
         "mul r3.xyz, r3, r3.w\n"
         "dp3 r4, r1, r3\n"
         "max r4, r4, c15.y\n"
         "mul r4, r4, r3.w\n"
         "rcp r3.w, r3.w\n"
         "mul r4, r4, c8.w\n"
         "slt r5.x, r3.w, c9.w\n"
         "mul r4, r4, r5.x\n"
         "mad r0, r4, c9, r0\n"
         "mov oD0.xyz, r0\n"
         "mov oD0.w, c15.x\n"
         "dp4 r3.z, r2, c12\n"
         "mad r0.x, -r3.z, c13.z, c13.w\n"
         "mad r0.y, -r2.z, c14.z, c14.w\n"
         "mov r0.w, c15.x\n"
         "mad r0.z, -r3.z, c14.y, r0.w\n"
         "min r0.x, r0.x, r0.y\n"
         "max oFog, r0.x, r0.z\n"
         "end\n",
         {5, 0 | 4 << 16, 6, 4 | 1 << 16, 3, 5 | 3 << 16, 31, 8 | 1 << 16, 23, 9 | 1 << 16, 1, 10 | 3 << 16, 52,
          13 | 1 << 16, 51, 14 | 1 << 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Generated g = Generate(c.options, c.format, c.sources);
        EXPECT_TRUE(g.ok);
        EXPECT_EQ(g.text, c.program);
        EXPECT_EQ(g.bindings, c.bindings);
        // An empty list means the case gives no words, not that the program should be empty.
        if (!c.tokens.empty()) {
            EXPECT_EQ(g.tokens, c.tokens);
        }
    }
}

TEST(Dx9ShaderGen, EdgeCases) {
    // Five distinct literals (765.01, 2, -1, 1, 0) take two defs, the second padded with zeros.
    Generated g = Generate(SHADER_OPT_DIFFUSE | NO_HAZE | 1, SKINNED | TANGENT_FRAME);
    EXPECT_EQ(Count(g.text, "def "), 2u);
    // The fifth literal is 0 itself, so with its three padding zeros the second def shows four
    // zeros in a row.
    EXPECT_NE(g.text.find(", 0, 0, 0, 0\n"), std::string::npos);
    EXPECT_EQ(Count(g.text, "c53[a0.x]"), 2u) << "the position and the normal through the bone";

    // Dual lighting without diffuse lighting skips directional light 0.
    g = Generate(SHADER_OPT_DUAL | NO_HAZE | 2, XYZ | NORMAL);
    // A skipped light must not take a register either, so its id has to be missing from the
    // bindings, while light 1 is still bound.
    EXPECT_EQ(Bound(g, SHADER_CONST_LIGHT_DIR_DIR0), 0xFFFFFFFFu);
    EXPECT_NE(Bound(g, SHADER_CONST_LIGHT_DIR_DIR0 + 1), 0xFFFFFFFFu);
    EXPECT_EQ(Count(g.text, "oD0"), 0u);

    // Two sources that need the world-space eye direction emit it once.
    g = Generate(NO_HAZE, XYZ | NORMAL, {0x38, 0x39});
    // Emitting the eye direction once per source would normalise it twice and bring the count to
    // three.
    EXPECT_EQ(Count(g.text, "rsq"), 2u) << "the eye and the half-angle direction, each normalised once";
    EXPECT_EQ(Count(g.text, "mov oT0.xy"), 1u);
    EXPECT_EQ(Count(g.text, "mov oT1.xyz"), 1u);

    // A set the format lacks writes 0 (to a colour with 0x20000), and -1 writes 0 to its own oT.
    g = Generate(NO_HAZE, XYZ | ONE_SET, {3, 0xFFFFFFFF, 0x20000 | 2, 0});
    EXPECT_EQ(Count(g.text, "mov oT0.xy, c"), 1u);
    EXPECT_EQ(Count(g.text, "mov oT1.xy, c"), 1u);
    EXPECT_EQ(Count(g.text, "mov oD0, c"), 1u);
    // The fourth source lands on oT2, not oT3, because the third went to oD0 and used up no
    // coordinate output. v7 is the format's first coordinate set.
    EXPECT_EQ(Count(g.text, "mov oT2.xy, v7"), 1u);

    // Screen depth in any space keeps the clip position; no source, no oT.
    g = Generate(NO_HAZE, XYZ, {0x13D});
    EXPECT_TRUE(g.ok);
    // Output registers cannot be read back in a vertex program, so the clip position is built in a
    // temporary, copied to oPos and then used again for the depth.
    EXPECT_EQ(Count(g.text, "mov oPos, r"), 1u);
    EXPECT_EQ(Count(g.text, "rcp"), 1u);
    EXPECT_EQ(Count(Generate(NO_HAZE, XYZ | NORMAL).text, "oT"), 0u);

    // Unknown vector and space pairs read 0.
    g = Generate(NO_HAZE, XYZ | NORMAL, {0x08, 0x2A});
    EXPECT_EQ(Count(g.text, "mov oT0.xy, c"), 1u);
    EXPECT_EQ(Count(g.text, "mov oT1.xyz, c"), 1u);

    // A texture matrix of three rows with a projected source, and one of two rows.
    g = Generate(NO_HAZE, XYZ | ONE_SET, {0x10100, 0x8000});
    // Three rows for the first source and two for the second, one dp4 a row. The projected source
    // writes the whole of oT0, hence the pattern without a mask.
    EXPECT_EQ(Count(g.text, "dp4"), 5u);
    EXPECT_EQ(Count(g.text, "mov oT0, r"), 1u);
    EXPECT_EQ(Count(g.text, "mov oT1.xy, r"), 1u);
    // The matrix goes with the place of the source in the list, not with the set it reads: both
    // sources read set 0, yet the second uses matrix 1.
    EXPECT_NE(Bound(g, SHADER_CONST_TEX_TRANS0 + 1), 0xFFFFFFFFu);
}

TEST(Dx9ShaderGen, KeysBeyondTheConstantRegistersAreRefused) {
    // Seven directional and seven point lights and seven texture matrices need more than the 53
    // registers below the bones.
    std::vector<u32> tokens, bindings;
    const std::vector<u32> sources(7, 0x10000);
    // The named constants come to 4 for the position transform, 3 for the world, 1 for ambient, 14
    // for each kind of light and 21 for the matrices: 57, over 53 before any literal.
    EXPECT_FALSE(Dx9ShaderGenerate(&tokens, &bindings, SHADER_OPT_DIFFUSE | NO_HAZE | 7 << 3 | 7, XYZ | NORMAL | ONE_SET,
                                   7, sources.data(), 67));
    // The same seven matrices with two lights of each kind need 4 + 3 + 1 + 4 + 4 + 21 = 37
    // registers, so the refusal above comes from the total and not from the number of sources.
    EXPECT_TRUE(Dx9ShaderGenerate(&tokens, &bindings, SHADER_OPT_DIFFUSE | NO_HAZE | 2 << 3 | 2, XYZ | NORMAL | ONE_SET,
                                  7, sources.data(), 67));
}

}  // namespace

namespace {

// Every key of a matrix (lights 0, 1 or 3 directional by 0 or 2 point, haze 0 to 2, options 8 to
// 12, plain, skinned, normal, tangent-frame and diffuse formats with 0 to 2 sets, and the source
// words the stage shaders and material files give): what each program declares, writes and
// binds follows from its key.
TEST(Dx9ShaderGen, EveryKeyOfTheMatrix) {
    const u32 formats[] = {XYZ, SKINNED | NORMAL, XYZ | NORMAL, XYZ | TANGENT_FRAME, XYZ | DIFFUSE};
    const u32 lits[] = {SHADER_OPT_DIFFUSE, SHADER_OPT_DUAL, SHADER_OPT_DIFFUSE | SHADER_OPT_DUAL,
                        SHADER_OPT_DIFFUSE | SHADER_OPT_SCALE_BY_EYE, SHADER_OPT_DIFFUSE | SHADER_OPT_WRAP,
                        SHADER_OPT_DIFFUSE | SHADER_OPT_HALVE};
    // None of these words has the 0x20000 bit, which would send a source to oD0 and upset the
    // count of coordinate outputs below. In the last list, source 1 asks for a set that a one-set
    // format lacks, so it covers the zero write too.
    std::vector<std::vector<u32>> sourceLists = {{}, {0x2C}, {0x2B}, {0x2028 | 0x200}, {0x100 | 0x2C}, {0x8000},
                                                 {0x10000 | 0x100 | 0x2C}, {0, 1}};
    // Runs through the whole grid of spaces and vector kinds, including pairs the generator does
    // not know, such as 0x08 and 0x2A. Those must still write their output.
    for (u32 space = 0; space < 4; ++space)
        for (u32 kind = 8; kind <= 13; ++kind)
            sourceLists.push_back({kind | space << 4});
    // Lit options by light counts without haze; haze with one light; every source alone.
    struct Key {
        u32 options;
        std::vector<u32> sources;
    };
    std::vector<Key> keyList;
    for (u32 lit : lits)
        for (u32 dir : {0u, 1u, 3u})
            for (u32 point : {0u, 2u})
                keyList.push_back({lit | NO_HAZE | point << 3 | dir, {}});
    for (u32 haze = 0; haze < 2; ++haze)
        keyList.push_back({SHADER_OPT_DIFFUSE | haze << 6 | 1, {}});
    for (const std::vector<u32>& sources : sourceLists)
        keyList.push_back({SHADER_OPT_DIFFUSE | NO_HAZE, sources});
    u32 keys = 0;
    for (u32 format : formats)
        for (u32 sets = 0; sets <= 2; ++sets)
            for (const Key& key : keyList) {
                // Keys with sources run with one coordinate set; the others run with zero, one and
                // two.
                if (!key.sources.empty() && sets != 1)
                    continue;
                const u32 options = key.options, haze = (options >> 6) & 3, lit = options & 0x1F00;
                const std::vector<u32>& sources = key.sources;
                const u32 fmt = format | sets << 8;
                SCOPED_TRACE(testing::Message() << std::hex << "options " << options << " format " << fmt
                                                << " sources " << sources.size());
                const Generated g = Generate(options, fmt, sources);
                ++keys;
                // Stops the whole test at the first refused key, as the checks below mean nothing
                // without a program.
                ASSERT_TRUE(g.ok);
                const std::string& t = g.text;
                // The mask picks out the position bits of the format: plain positions give 2 and
                // skinned ones 6, so testing the 0x2 bit alone would not separate them.
                const bool skinned = (fmt & 0x400E) == 6;
                EXPECT_EQ(Count(t, "dcl_blendindices"), skinned ? 1u : 0u);
                EXPECT_EQ(Count(t, "c53[a0.x]") > 0, skinned);
                // A tangent frame needs the normal as its third axis, so it declares one without
                // the NORMAL bit.
                EXPECT_EQ(Count(t, "dcl_normal"), (fmt & (NORMAL | TANGENT_FRAME)) ? 1u : 0u);
                // Declarations follow the format, not what the program reads: a vertex colour is
                // declared even when lighting supplies the output colour.
                EXPECT_EQ(Count(t, "dcl_color"), (fmt & DIFFUSE) ? 1u : 0u);
                EXPECT_EQ(Count(t, "dcl_texcoord"), sets);
                EXPECT_EQ(Count(t, "oFog"), haze == 2 ? 0u : 1u);
                EXPECT_GE(Count(t, "oPos"), 1u);
                // One output per source word.
                EXPECT_EQ(Count(t, " oT"), (u32)sources.size());
                EXPECT_EQ(Count(t, "oD0") > 0, (lit & SHADER_OPT_DIFFUSE) != 0);
                EXPECT_EQ(Count(t, "oD1") > 0, (lit & SHADER_OPT_DUAL) != 0);
                // Named constants lie below c53 and the defs follow them.
                u32 named = 0;
                for (size_t i = 0; i + 1 < g.bindings.size(); i += 2) {
                    // The bones sit at the fixed c53 and would break the running sum, which
                    // expects each other constant to start exactly where the one before it ended.
                    if (g.bindings[i] == SHADER_CONST_BONES)
                        continue;
                    EXPECT_EQ(g.bindings[i + 1] & 0xFFFF, named);
                    named += g.bindings[i + 1] >> 16;
                }
                EXPECT_LE(named, 53u);
                if (Count(t, "def ")) {
                    // The comma stops "def c1" from matching "def c15". A program without literals
                    // has no def, hence the condition.
                    EXPECT_NE(t.find("def c" + std::to_string(named) + ","), std::string::npos);
                }
            }
    // Guards against the loops quietly skipping keys. The list holds 36 light keys, 2 haze keys
    // and 32 source lists: 70 with one set, and 39 without sources for each other set count, so
    // 148 a format and 740 in all.
    EXPECT_GT(keys, 700u);
}

}  // namespace

}  // namespace Dx9ShaderGenTests
