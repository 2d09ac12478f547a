// Shared by the shader pipeline's tests: a context on a recording device whose callback table
// answers the material slots from what the test scripts (stage records per material, "DX9S"
// chunks written by the content builder, material-constant ids), and readers of the recorded
// state calls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrMaterial.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"
#include "Tools/ContentBuilder/CbMaterial.h"

namespace Dx9ShaderTest {

// The graphics core's materials as the back end sees them.
struct Materials {
    struct Pass {
        std::vector<GrStageRecord> records;  // texture stages, then the frame-buffer record
        u32 flags = 0;
    };
    struct Material {
        std::vector<Pass> passes;
        std::string chunk;  // "DX9S" chunk; empty: none
        u32 flags = 0;
        std::vector<u32> transforms;
    };
    std::map<u32, Material> materials;
    std::vector<u32> capacities;  // stage capacities asked for, in order
    std::vector<u32> marked;      // shader ids reported as device objects
    std::vector<std::string> constantNames;
    std::vector<float> deviceConstants;  // four floats per material constant
};
inline Materials& M() {
    static Materials s_materials;
    return s_materials;
}

namespace Slots {
inline u32 GetPassStages(u32 shaderId, u32 pass, u32* stageCounts, GrStageRecord* stages, u32* flags, u32* last) {
    const Materials::Material& m = M().materials.at(shaderId);
    M().capacities.push_back(stageCounts[pass]);
    *flags = m.flags;
    if (pass >= m.passes.size())
        return 0;
    const Materials::Pass& p = m.passes[pass];
    *flags = p.flags ? p.flags : m.flags;
    // A material gives as many texture stages as fit, closed by its frame-buffer record.
    u32 n = (u32)p.records.size();
    if (n > stageCounts[pass]) {
        if (stageCounts[pass] < 2)
            return 0;
        n = stageCounts[pass];
    }
    for (u32 i = 0; i + 1 < n; ++i)
        stages[i] = p.records[i];
    stages[n - 1] = p.records.back();
    stageCounts[pass] = n;
    *last = pass + 1 == m.passes.size();
    return 1;
}
inline const void* GetShaderData(u32 shaderId, u32, u32* flags, u32* transformCount, const u32** transforms) {
    const Materials::Material& m = M().materials.at(shaderId);
    *flags = m.flags;
    *transformCount = (u32)m.transforms.size();
    *transforms = m.transforms.data();
    return m.chunk.empty() ? nullptr : m.chunk.data();
}
inline u32 IsBinary(u32 shaderId) {
    return M().materials.at(shaderId).chunk.empty() ? 0 : 1;
}
inline void Mark(u32, u32 type, u32 id) {
    EXPECT_EQ(type, 7u);
    M().marked.push_back(id);
}
inline u32 ConstGet(const char* name, u32) {
    auto& names = M().constantNames;
    for (u32 i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i;
    names.push_back(name);
    return (u32)names.size() - 1;
}
inline void GetConstants(u32, u32* count, const float** values) {
    *count = (u32)M().deviceConstants.size() / 4;
    *values = M().deviceConstants.data();
}
}  // namespace Slots

inline const GrDdiCallbacks* Table() {
    static GrDdiCallbacks s_table;
    s_table = *Dx9Test::FakeTable();
    s_table.slot[2] = reinterpret_cast<GrDdiProc>(Slots::GetConstants);
    s_table.slot[18] = reinterpret_cast<GrDdiProc>(Slots::Mark);
    s_table.slot[23] = reinterpret_cast<GrDdiProc>(Slots::GetPassStages);
    s_table.slot[24] = reinterpret_cast<GrDdiProc>(Slots::ConstGet);
    s_table.slot[26] = reinterpret_cast<GrDdiProc>(Slots::GetShaderData);
    s_table.slot[29] = reinterpret_cast<GrDdiProc>(Slots::IsBinary);
    return &s_table;
}

// A texture stage: argument flags, colour and alpha codes, texture flags, layer, set, matrix.
inline GrStageRecord Stage(u32 args, u32 colorOp, u32 alphaOp, u32 texFlags = 0, i32 layer = 0, i32 set = 0,
                           i32 matrix = -1) {
    return {args, colorOp, alphaOp, texFlags, layer, set, matrix, 0xFFFFFFFF, 0xFFFFFFFF};
}
// The frame-buffer record of a code.
inline GrStageRecord Frame(u32 code, u32 texFlags = 0) {
    return {0x7FFFFFFF, code, GR_TEXOP_BLEND, texFlags, -1, GR_STAGE_UNUSED, GR_STAGE_UNUSED, 0xFFFFFFFF, 0xFFFFFFFF};
}

// The state calls recorded since the last clear: render states by number, sampler and stage
// states by (stage, state), in call order and as the last value.
struct StateCalls {
    std::vector<std::string> lines;
    std::map<u32, u32> rs;
    std::map<std::pair<u32, u32>, u32> sampler, tss;
    u32 count = 0;
};
inline StateCalls ReadStates() {
    StateCalls s;
    for (const std::string& c : Dx9Test::Calls()) {
        u32 a = 0, b = 0, v = 0;
        if (std::sscanf(c.c_str(), "SetRenderState(%u, 0x%x)", &a, &v) == 2) {
            s.rs[a] = v;
        } else if (std::sscanf(c.c_str(), "SetSamplerState(%u, %u, 0x%x)", &a, &b, &v) == 3) {
            s.sampler[{a, b}] = v;
        } else if (std::sscanf(c.c_str(), "SetTextureStageState(%u, %u, 0x%x)", &a, &b, &v) == 3) {
            s.tss[{a, b}] = v;
        } else {
            continue;
        }
        s.lines.push_back(c);
        ++s.count;
    }
    return s;
}

// Assembled shader text (fails the test when the assembler refuses it).
inline CbShader Assembled(const std::string& text, std::vector<CbShaderConstant> constants = {}) {
    CbShader s;
    std::string error;
    EXPECT_TRUE(CbMaterialAssemble(text, &s, &error)) << error;
    s.constants = std::move(constants);
    return s;
}

// Gives a context the caps of a shader-model-2 card: four texture stages, pixel and vertex
// programs 2.0, shader level 3, the device caps and the bones of hardware skinning.
inline void SetShaderModel2(Dx9Context* context, u32 devCaps, u32 maxBones) {
    context->info.maxStages = 4;
    context->info.psVersion = D3DPS_VERSION(2, 0);
    context->info.vsVersion = D3DVS_VERSION(2, 0);
    context->info.devCaps = devCaps;
    context->shaderLevel = 3;
    context->maxBones = maxBones;
}

class ShaderFixture : public Dx9Test::Dx9Fixture {
protected:
    void SetUp() override {
        Dx9Fixture::SetUp();
        M() = {};
        ASSERT_EQ(Dx9Test::CreateContext(1, 0, Table()), DDI_OK);
        context = Dx9DdiGetContext(1);
        ASSERT_EQ(Dx9Test::CreateDevice(context, 64, 64), D3D_OK);
        SetShaderModel2(context, DX9_CAP_ANISO_4 | DX9_CAP_ANISO_8 | DX9_CAP_VERTEX_SHADERS, 67);
        context->info.compatFlags = 0;
        Dx9ShaderResetStates(context);
        D3d9ClearRecordedCalls(Dx9BindPeek());
    }
    void TearDown() override {
        Dx9Test::DestroyContext(1);
        Dx9Fixture::TearDown();
    }
    // Starts from the device's defaults with no recorded call.
    void Fresh() {
        Dx9ShaderResetStates(context);
        D3d9ClearRecordedCalls(Dx9BindPeek());
    }
    ShaderPassOutput Apply(u32 shaderId, u32 pass = 0) {
        ShaderPassOutput out;
        u32 last = 0;
        EXPECT_EQ(Dx9ShaderBeginPass(context, shaderId, pass, &out, &last), 1u);
        return out;
    }

    Dx9Context* context = nullptr;
};

}  // namespace Dx9ShaderTest
