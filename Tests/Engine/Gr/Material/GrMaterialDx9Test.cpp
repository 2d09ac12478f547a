// The check of "DX9S" shader data: what the back end may read is inside the chunk and what it
// indexes exists.
#include <cstring>

#include "Tests/Engine/Gr/Material/MaterialTestUtil.h"

namespace {

// Overwrites four bytes in place, in the host's byte order. memcpy is used because the offset need
// not be aligned for a u32. The string keeps its length, so `at` must leave at least four bytes
// before its end.
void Patch32(std::string* chunk, size_t at, u32 value) {
    std::memcpy(&(*chunk)[at], &value, 4);
}

bool Check(const std::string& chunk) {
    return GrMaterialCheckShaderData(reinterpret_cast<const u8*>(chunk.data()), chunk.size());
}

// The edits are made to the structure before it is written, so the fault lies in the content and
// not in damaged bytes. Limits are tested from both sides where possible: with two shaders in the
// sample, pixel shader 1 is accepted and 2 is refused, while 2 as a second shader stands for none
// and passes.
TEST(GrMaterialDx9, RefusesWhatTheBackEndCannotRead) {
    using Edit = void (*)(CbShaderData*);
    struct Case {
        const char* what;
        Edit edit;
        bool valid;
    };
    const Case cases[] = {
        {"as written", [](CbShaderData*) {}, true},
        {"pixel shader at shaderCount", [](CbShaderData* d) { d->techniques[1].passes[1].pixelShader = 2; }, false},
        {"pixel shader below shaderCount", [](CbShaderData* d) { d->techniques[1].passes[1].pixelShader = 1; }, true},
        {"second shader at shaderCount (none)", [](CbShaderData* d) { d->techniques[0].passes[0].secondShader = 2; },
         true},
        {"constant slot below 0x10000", [](CbShaderData* d) { d->shaders[0].constants[1].slot = 0xFFFF; }, false},
        {"a pass with 8 textures",
         [](CbShaderData* d) {
             // Words and references get the same length, so the number of textures is the one
             // thing out of range. Seven is accepted below and eight is refused here.
             d->techniques[0].passes[0].textureWords.assign(8, 0xFFFFFFFF);
             d->techniques[0].passes[0].textureRefs.assign(8, 0);
         },
         false},
        {"a pass with 7 textures",
         [](CbShaderData* d) {
             d->techniques[0].passes[0].textureWords.assign(7, 0xFFFFFFFF);
             d->techniques[0].passes[0].textureRefs.assign(7, 0);
         },
         true},
        {"a sampler index past the blocks", [](CbShaderData* d) { d->techniques[1].passes[0].samplers = {1}; }, false},
        {"a sampler block shorter than its mask", [](CbShaderData* d) { d->samplers[0].mask = 0x70; }, false},
        {"render states shorter than their masks",
         [](CbShaderData* d) { d->techniques[0].passes[0].stateMasks[1] = 0x1; }, false},
        {"a shader without tokens", [](CbShaderData* d) { d->shaders[1].tokens.clear(); }, false},
        {"no techniques", [](CbShaderData* d) { d->techniques.clear(); }, true},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps one edit from leaking into the next.
        CbShaderData d = SampleShaderData();
        c.edit(&d);
        EXPECT_EQ(Check(CbMaterialShaderChunk(d)), c.valid) << c.what;
    }
}

TEST(GrMaterialDx9, RefusesOffsetsTagsAndExtentsOfDamagedBytes) {
    const std::string good = CbMaterialShaderChunk(SampleShaderData());
    // If the undamaged chunk failed, the refusals below would prove nothing about their edits.
    ASSERT_TRUE(Check(good));
    using Edit = void (*)(std::string*);
    struct Case {
        const char* what;
        Edit edit;
    };
    // Offsets count from the word that holds them. The shader table offset at byte 20 is set to
    // size - 24, so the table starts at 20 + size - 24 = size - 4, leaving room for one word. The
    // size word at byte 4 leaves out the 8 bytes before the payload, so 0xFFFFFFF8 + 8 would wrap
    // to 0 in 32 bits.
    const Case cases[] = {
        {"technique table past the end", [](std::string* c) { Patch32(c, 28, 0x7FFFFFF0); }},
        {"sampler table before the chunk", [](std::string* c) { Patch32(c, 12, 0x80000000); }},
        {"shader table one word past the end", [](std::string* c) { Patch32(c, 20, (u32)c->size() - 20 - 4); }},
        {"last array crossing the end", [](std::string* c) { Patch32(c, 4, (u32)c->size() - 8 - 4); }},
        {"a size near 2^32", [](std::string* c) { Patch32(c, 4, 0xFFFFFFF8); }},
        {"a wrong technique tag", [](std::string* c) { (*c)[c->find("TECH") + 3] = 'X'; }},
        {"a wrong pass tag", [](std::string* c) { (*c)[c->rfind("PASS") + 3] = 'X'; }},
        {"a header cut short", [](std::string* c) { Patch32(c, 4, 20); }},
        {"shader entry longer than the chunk",
         [](std::string* c) {
             // The first shader entry is where the shader table's first offset points.
             u32 table, entry;
             // Two self-relative steps lead to the entry: the word at 20 gives the table at 20 +
             // table, and the word there gives the entry at 20 + table + entry.
             std::memcpy(&table, &(*c)[20], 4);
             std::memcpy(&entry, &(*c)[20 + table], 4);
             // The second word of the entry receives the size of the whole chunk. As the entry
             // starts well inside the chunk, a length that large must run past the end.
             Patch32(c, 20 + table + entry + 4, (u32)c->size());
         }},
    };
    for (const Case& c : cases) {
        std::string bad = good;
        c.edit(&bad);
        EXPECT_FALSE(Check(bad)) << c.what;
    }
    // Fewer readable bytes than the size word claims.
    EXPECT_FALSE(GrMaterialCheckShaderData(reinterpret_cast<const u8*>(good.data()), good.size() - 1));
}

TEST(GrMaterialDx9, ValidateLogsTheShaderId) {
    CLogCapture log;
    const std::string good = CbMaterialShaderChunk(SampleShaderData());
    // The valid chunk is checked under the same capture, so the single line expected below also
    // proves that success logs nothing. The ids 76 and 77 differ to show which call wrote it.
    EXPECT_TRUE(GrMaterialValidateShaderData(good.data(), 76));
    std::string bad = good;
    Patch32(&bad, 28, 0x7FFFFFF0);
    EXPECT_FALSE(GrMaterialValidateShaderData(bad.data(), 77));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Invalid shader data for 77."), std::string::npos) << lines[0];
}

}  // namespace
