// Shared by the material tests: the fakes installed for each test, a log capture, textures
// closed at the end, material files on disk, and the stages of a pass read through the
// back end's slot.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/GrMaterial.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/GrMaterialFake.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbMaterial.h"

class MaterialTest : public ::testing::Test {
public:
    void SetUp() override { GrMaterialFake::Install(); }
    void TearDown() override {
        for (const void* h : m_handles)
            HandleClose(h);
        m_handles.clear();
        GrMaterialFake::Uninstall();
    }

    // A texture closed at the end of the test.
    HGrTexture Texture(u32 dataId, u32 kind = 0, bool loaded = true) {
        HGrTexture t = GrMaterialFake::TextureCreate(dataId, kind, loaded);
        m_handles.push_back(t);
        return t;
    }
    std::vector<HGrTexture> Textures(u32 count, u32 firstId = 100) {
        std::vector<HGrTexture> v;
        for (u32 i = 0; i < count; ++i)
            v.push_back(Texture(firstId + i));
        return v;
    }
    // Keeps a handle until the end of the test.
    template <class H>
    H Keep(H handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }
    // Writes a file in the test's folder; its wide path.
    std::u16string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.File(name);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return std::u16string(path.begin(), path.end());
    }
    std::u16string MissingPath(const std::string& name) {
        const std::string path = m_dir.File(name);
        return std::u16string(path.begin(), path.end());
    }

    std::vector<const void*> m_handles;
    TestSupport::TempDir m_dir;
    CLogCapture m_log;
};

// The stages of a pass as the back end reads them through slot 23.
struct PassStages {
    u32 result = 0;
    u32 flags = 0;
    u32 last = 0;
    std::vector<GrStageRecord> stages;
};
inline PassStages ReadPass(u32 shaderId, u32 pass, u32 capacity = 8) {
    PassStages out;
    std::vector<u32> counts(pass + 1, capacity);
    GrStageRecord stages[32];
    out.result = GrMaterialGetPassStages(shaderId, pass, counts.data(), stages, &out.flags, &out.last);
    out.stages.assign(stages, stages + counts[pass]);
    return out;
}

inline GrMaterialInfo Info(HGrMaterial material) {
    GrMaterialInfo info;
    GrMaterialGetInfo(GrMaterialFromHandle(material), &info);
    return info;
}

inline bool SameStage(const GrStageRecord& a, const GrStageRecord& b) {
    return !std::memcmp(&a, &b, sizeof a);
}

inline std::string StageText(const GrStageRecord& s) {
    char text[160];
    snprintf(text, sizeof text, "{0x%x, %u, %u, 0x%x, %d, %d, %d, %d, %d}", s.argMask, s.colorOp, s.alphaOp,
             s.texFlags, s.texLayer, s.texArray, s.texTransform, (i32)s.pixelProgram, (i32)s.vertexProgram);
    return text;
}

// Shader data of two techniques over one pass: a pixel shader with a constant, a vertex shader,
// one sampler block.
inline CbShaderData SampleShaderData() {
    CbShaderData d;
    d.samplers.push_back({0, 0x60, {2, 2}});
    CbShader ps, vs;
    std::string err;
    EXPECT_TRUE(CbMaterialAssemble("ps_1_1\ntex t0\nmov r0, t0\n", &ps, &err)) << err;
    EXPECT_TRUE(CbMaterialAssemble("vs_1_1\ndcl_position v0\nmov oPos, v0\n", &vs, &err)) << err;
    ps.constants = {{"fogColor", 0x10000}, {"scroll", 0x20003}};
    d.shaders = {ps, vs};
    CbPass pass;
    pass.stateMasks[0] = 0x6;
    pass.stateValues = {1, 2};
    pass.samplers = {0};
    pass.pixelShader = 0;
    pass.secondShader = 1;
    pass.textureWords = {0xFFFFFFFF};
    pass.textureRefs = {0};
    pass.bits = 1;
    d.techniques.push_back({"high", {0x200, 0x200}, {pass}});
    d.techniques.push_back({"low", {0, 0}, {pass, pass}});
    return d;
}
