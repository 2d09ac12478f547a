// The material file writer: the header and layer chunks byte for byte, and the shader data
// read back by following its self-relative offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "Tools/ContentBuilder/CbMaterial.h"

namespace {

// Builds small materials in memory and checks the bytes the writer returns. Short chunks are
// compared whole with literal bytes. The shader chunk is walked from its start through nested
// tables, so a wrong offset shows up as a wrong value further down. The helpers read words in host
// order, so the walk needs a little-endian machine.
u32 W(const std::string& s, size_t at) {
    u32 v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// The target of the self-relative offset at `at`.
size_t Rel(const std::string& s, size_t at) {
    // The signed cast sign-extends the distance, so a target lying before the slot would resolve
    // as well.
    return at + (i32)W(s, at);
}

// Building from a range keeps the embedded zero bytes, where a C string would end at the first.
std::string Bytes(std::initializer_list<u8> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(CbMaterial, HeaderAndLayerChunksByteForByte) {
    CbMaterialHeader h;
    h.texArrayRange = 2;
    h.textureCount = 3;
    h.texTransformRange = 1;
    h.sortCode = 11;
    h.bits = 0x181;
    h.textureTypes = 0x4;
    const u32 masks[4] = {1, 3, 7, 0xFFFFFFFF};
    std::memcpy(h.levelMasks, masks, sizeof masks);
    EXPECT_EQ(CbMaterialHeaderChunk(h),
              Bytes({'G', 'R', 'M', 'T', 24, 0, 0, 0, 2, 3, 1, 11, 0x81, 0x01, 0x04, 0, 1, 0, 0, 0, 3, 0, 0, 0, 7, 0,
                     0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Two layers: count, five offsets, then the five arrays in order.
    const std::string grsn = CbMaterialLayerChunk({{15, -2, 1, 0x400, 0}, {0, 0, -1, 0, 1}});
    // The size 64 is 4 for the count, 20 for the offsets and 40 for the arrays. Each offset counts
    // from its own slot: the first, at payload byte 4, holds 20 and reaches 24; the next, at 8,
    // holds 24 and reaches 32.
    EXPECT_EQ(grsn, Bytes({'G', 'R', 'S', 'N', 64, 0, 0, 0, 2, 0, 0, 0,    //
                           20, 0, 0, 0, 24, 0, 0, 0, 28, 0, 0, 0, 32, 0, 0, 0, 36, 0, 0, 0,  //
                           15, 0, 0, 0, 0, 0, 0, 0,                        // op codes
                           0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,             // coordinate sets
                           1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,             // transform slots
                           0, 4, 0, 0, 0, 0, 0, 0,                         // flags
                           0, 0, 0, 0, 1, 0, 0, 0}));                      // textures
    EXPECT_EQ(CbMaterialFile({grsn}, 4).substr(0, 8), Bytes({'A', 'M', 'A', 'T', 4, 0, 0, 0}));
}

TEST(CbMaterial, ShaderDataFollowsItsOffsets) {
    CbShaderData d;
    d.samplers.push_back({0x11, 0x60, {2, 3}});
    CbShader ps;
    std::string err;
    ASSERT_TRUE(CbMaterialAssemble("ps_1_1\ntex t0\nmov r0, t0\n", &ps, &err)) << err;
    // The assembled source uses no constant, so one is set by hand to exercise the name and value
    // tables.
    ps.constants = {{"fog", 0x10004}};
    d.shaders = {ps};
    CbPass pass;
    pass.stateMasks[0] = 0x5;
    pass.stateValues = {8, 9};
    pass.samplers = {0};
    pass.secondShader = 1;
    pass.textureWords = {0x100};
    pass.textureRefs = {2};
    pass.flags = 0x44;
    pass.bits = 0x80;
    d.techniques.push_back({"medium", {0x101, 0x202}, {pass}});
    const std::string c = CbMaterialShaderChunk(d);

    EXPECT_EQ(c.substr(0, 4), "DX9S");
    EXPECT_EQ(W(c, 4), c.size() - 8);
    EXPECT_EQ(W(c, 8), 1u);
    // Two hops: the slot at 12 leads to a table of offsets, and its first entry, relative to
    // itself, leads to the sampler.
    const size_t sampler = Rel(c, Rel(c, 12));
    EXPECT_EQ(W(c, sampler), 0x11u);
    EXPECT_EQ(W(c, sampler + 4), 2u);
    const size_t block = Rel(c, sampler + 8);
    EXPECT_EQ(W(c, block), 0x60u);
    EXPECT_EQ(W(c, block + 8), 3u);

    EXPECT_EQ(W(c, 16), 1u);
    const size_t shader = Rel(c, Rel(c, 20));
    const size_t shaderEnd = shader + 8 + W(c, shader + 4);
    EXPECT_EQ(W(c, shader + 8), ps.tokens.size());
    const size_t tokens = Rel(c, shader + 12);
    EXPECT_EQ(W(c, tokens), ps.tokens[0]);
    EXPECT_GE(W(c, tokens), 0xFFFF0000u);  // a pixel shader
    EXPECT_EQ(W(c, shader + 16), 1u);
    EXPECT_EQ(W(c, Rel(c, shader + 20)), 0x10004u);
    const size_t name = Rel(c, Rel(c, shader + 24));
    EXPECT_STREQ(c.c_str() + name, "fog");
    // The 4 bytes are "fog" and its NUL, which must lie inside the shader's own sized chunk.
    EXPECT_LE(name + 4, shaderEnd);

    EXPECT_EQ(W(c, 24), 1u);
    const size_t tech = Rel(c, Rel(c, 28));
    EXPECT_EQ(c.substr(tech, 4), "TECH");
    EXPECT_STREQ(c.c_str() + Rel(c, tech + 8), "medium");
    EXPECT_EQ(W(c, tech + 16), 1u);
    // The two 16-bit versions share a word, the first in the low half.
    EXPECT_EQ(W(c, tech + 24), 0x02020101u);
    const size_t p = Rel(c, Rel(c, tech + 20));
    EXPECT_EQ(c.substr(p, 4), "PASS");
    // Four words: two of masks, then the values 8 and 9, which puts 9 at byte 12.
    EXPECT_EQ(W(c, p + 8), 4u);
    const size_t states = Rel(c, p + 12);
    EXPECT_EQ(W(c, states), 0x5u);
    EXPECT_EQ(W(c, states + 12), 9u);
    EXPECT_EQ(W(c, p + 16), 1u);
    EXPECT_EQ(W(c, Rel(c, p + 20)), 0u);
    EXPECT_EQ(W(c, p + 24), 0u);
    EXPECT_EQ(W(c, p + 28), 1u);
    // This one count serves both texture arrays, whose offsets follow at 36 and 40.
    EXPECT_EQ(W(c, p + 32), 1u);
    EXPECT_EQ(W(c, Rel(c, p + 36)), 0x100u);
    EXPECT_EQ(W(c, Rel(c, p + 40)), 2u);
    EXPECT_EQ(W(c, p + 44), 0x44u);
    EXPECT_EQ(W(c, p + 48), 0x80u);
}

}  // namespace
