// Fixtures of the loader's tests: packed models with materials, clouds and collision layers
// written field by field from the file layout, stored in a test archive, and the expanded
// stream rewritten chunk by chunk.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlView.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ModelPack/ModelPack.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace MdlLoadTest {

struct Layer {
    u16 argA = 0;
    i8 argB = 0;
    u32 hash = 0;
    u8 op = 0;
    u8 tex = 0;
};
struct Layered {
    u8 flags = 0, sort = 0;
    u32 hash = 0;
    u8 pixelShader = 0;
    std::vector<Layer> layers;
    int countOverride = -1;  // the record's layer count when not the list's
};

// The layered materials' bytes: records, then the layer columns; header counts set.
inline void SetLayered(MpModel* m, const std::vector<Layered>& mtls, int headerLayers = -1) {
    std::vector<Layer> all;
    MpBytes out;
    for (const Layered& l : mtls) {
        MpPutU8(&out, l.flags);
        MpPutU8(&out, l.sort);
        MpPutU32(&out, l.hash);
        MpPutU8(&out, l.pixelShader);
        MpPutU8(&out, (u8)(l.countOverride >= 0 ? l.countOverride : (int)l.layers.size()));
        all.insert(all.end(), l.layers.begin(), l.layers.end());
    }
    for (const Layer& l : all)
        MpPutU16(&out, l.argA);
    for (const Layer& l : all)
        MpPutU8(&out, (u8)l.argB);
    for (const Layer& l : all)
        MpPutU32(&out, l.hash);
    for (const Layer& l : all)
        MpPutU8(&out, l.op);
    for (const Layer& l : all)
        MpPutU8(&out, l.tex);
    m->geometry.header[24] = (u8)mtls.size();
    m->geometry.header[28] = (u8)(headerLayers >= 0 ? headerLayers : (int)all.size());
    MpBytes& raw = m->geometry.raw[0];
    raw.insert(raw.begin(), out.begin(), out.end());
}

// One binary material naming constCount constants in its record, while the header (and the
// columns) hold headerConsts.
inline void SetBinary(MpModel* m, u8 recordConsts, u16 headerConsts) {
    MpBytes out;
    MpPutU8(&out, 0);
    MpPutU8(&out, 0);
    MpPutU32(&out, 0);
    MpPutU8(&out, 0);  // texture slots
    MpPutU8(&out, recordConsts);
    MpPutU8(&out, 0);  // transforms
    for (u32 i = 0; i < headerConsts; ++i)
        MpPutU32(&out, 0);
    for (u32 i = 0; i < headerConsts; ++i)
        MpPutU32(&out, 0x77 + i);
    for (u32 i = 0; i < headerConsts; ++i)
        MpPut(&out, "mdlTestConst", 13);
    m->geometry.header[25] = 1;
    m->geometry.header[26] = (u8)headerConsts;
    m->geometry.header[27] = (u8)(headerConsts >> 8);
    MpBytes& raw = m->geometry.raw[0];
    raw.insert(raw.end(), out.begin(), out.end());
}

// A cloud block of one cloud taking `takes` emitters, with `emitters` in the block.
inline void SetClouds(MpModel* m, u32 takes, u32 emitters, u32 material = 0) {
    MpBytes cloud(88, 0);
    MpSetU32(&cloud, 4, (u32)-1);
    MpSetU32(&cloud, 8, material);
    MpSetU32(&cloud, 80, takes);
    MpBytes out;
    MpPutU32(&out, 88 + 80 * emitters);
    MpPutU32(&out, 1);
    MpPutU32(&out, emitters);
    MpPutU32(&out, 0);
    MpPut(&out, cloud.data(), cloud.size());
    for (u32 i = 0; i < emitters; ++i) {
        MpBytes e(80, 0);
        e[16] = (u8)(emitters - i);  // order bytes descending: the sort reverses them
        MpPut(&out, e.data(), e.size());
    }
    m->geometry.flags |= MDL_GEO_FLAG_CLOUDS;
    m->geometry.raw[MDL_GEO_FLAG_CLOUDS] = out;
}

// Appends an action point {key, offset, 0, 0} carried by bone; points are numbered in bone order,
// so they must be added bone by bone.
inline void AddActionPoint(MpModel* m, u32 bone, u32 key, float x, float y, float z) {
    MpSkeleton& s = m->skeleton;
    s.flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    ++s.actionPointCount;
    MpPutU32(&s.actionPoints, key);
    for (float c : {x, y, z, 0.0f, 0.0f})
        MpPutF32(&s.actionPoints, c);
    s.animations[bone].head[3] += 1u << 8;
}

// A texture-transform animation as the packed skeleton holds it (flag 0x20): a head of five
// words (base offset, flags, key) and the offset and scale tracks.
struct TexTransform {
    float base[3] = {0, 0, 0};
    u32 flags = 0;
    u32 key = 0;
    std::vector<u32> offsetTimes = {};
    std::vector<float> offsets = {};  // 3 a key
    std::vector<u32> scaleTimes = {};
    std::vector<float> scales = {};  // 3 a key
};
inline void SetTexTransforms(MpModel* m, const std::vector<TexTransform>& anims) {
    MpBytes out;
    MpPutU32(&out, (u32)anims.size());
    MpPutU32(&out, 0);
    for (const TexTransform& t : anims) {
        for (float c : t.base)
            MpPutF32(&out, c);
        MpPutU32(&out, t.flags);
        MpPutU32(&out, t.key);
        MpPutU16(&out, (u16)t.offsetTimes.size());
        MpPutU16(&out, (u16)t.scaleTimes.size());
        MpPackDeltaDelta(&out, t.offsetTimes.data(), (u32)t.offsetTimes.size());
        for (float f : t.offsets)
            MpPutF32(&out, f);
        MpPackDeltaDelta(&out, t.scaleTimes.data(), (u32)t.scaleTimes.size());
        for (float f : t.scales)
            MpPutF32(&out, f);
    }
    m->skeleton.flags |= MDL_SKEL_FLAG_TEX_TRANSFORM_ANIMS;
    m->skeleton.raw[MDL_SKEL_FLAG_TEX_TRANSFORM_ANIMS] = out;
}

struct Triangle {
    float p[3][3];
};
// Both windings of each triangle, so that one faces any ray.
inline std::vector<Triangle> TwoSided(const std::vector<Triangle>& tris) {
    std::vector<Triangle> out;
    for (const Triangle& t : tris) {
        out.push_back(t);
        Triangle r = t;
        std::swap(r.p[1], r.p[2]);
        out.push_back(r);
    }
    return out;
}
// Collision layers (flag 0x10): each a list of triangles, unshared vertices.
inline void SetCollision(MpModel* m, const std::vector<std::vector<Triangle>>& layers) {
    MpBytes out;
    MpPutU32(&out, (u32)layers.size());
    for (const auto& layer : layers) {
        MpPutU32(&out, (u32)(3 * layer.size()));
        MpPutU32(&out, (u32)(3 * layer.size()));
        for (u32 i = 0; i < 3 * layer.size(); ++i)
            MpPutU16(&out, (u16)i);
        for (const Triangle& t : layer)
            for (const auto& p : t.p)
                for (float c : p)
                    MpPutF32(&out, c);
    }
    m->geometry.flags |= MDL_GEO_FLAG_COLLISION_LAYERS;
    m->geometry.raw[MDL_GEO_FLAG_COLLISION_LAYERS] = out;
}

// The prop with one layered material of one layer on its first texture.
inline MpModel Prop() {
    MpModel m = MpSampleProp();
    SetLayered(&m, {{.layers = {{.op = 7}}}});
    return m;
}

inline std::string Str(const MpBytes& b) {
    return std::string(b.begin(), b.end());
}

inline std::u16string ArchivePath(u32 fileId) {
    return TestSupport::TestArchive::Path(fileId);
}

// The chunks of a container by id.
inline std::map<u32, std::string> Chunks(const std::string& bytes) {
    std::map<u32, std::string> out;
    HRiff riff = RiffOpen(0, (u32)bytes.size(), bytes.data());
    if (!riff)
        return out;
    for (u32 id = 3000; id < 4020; ++id) {
        u32 n;
        if (const void* p = RiffChunkLockRead(riff, id, &n)) {
            out[id] = std::string((const char*)p, n);
            RiffChunkUnlockRead(riff, id);
        }
    }
    RiffClose(riff);
    return out;
}

inline std::string Container(u32 type, const std::map<u32, std::string>& chunks) {
    HRiff riff = RiffCreate(type);
    for (const auto& [id, bytes] : chunks)
        RiffChunkLockWrite(riff, id)->Add((const u8*)bytes.data(), (u32)bytes.size());
    for (const auto& [id, bytes] : chunks)
        RiffChunkUnlockWrite(riff, id);
    TArray<u8> out;
    RiffSave(riff, &out);
    RiffClose(riff);
    return std::string((const char*)out.Ptr(), out.Count());
}

// A name-list chunk as the expanded stream holds it (count and names).
inline std::string NameList(const std::vector<std::u16string>& names) {
    MpBytes b;
    MpPutU32(&b, (u32)names.size());
    for (const auto& n : names)
        MpPut(&b, n.c_str(), 2 * (n.size() + 1));
    return Str(b);
}

inline std::string Printable(u32 fileId) {
    char text[32];
    std::snprintf(text, sizeof(text), "%#08x", fileId);
    return text;
}

// Takes and releases a record read directly, so that it waits in the unused list.
inline void Drop(CModelFile* file) {
    if (!file)
        return;
    ModelFileTake(file);
    ModelFileRelease(file);
}

// Tests of packed models built on the recording device: the view reset before each test, the
// model cache flushed and no instance left after it.
class PackedModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        ModelViewReset();
    }
    void TearDown() override {
        ModelFlushCache();
        EXPECT_EQ(ModelInstanceCount(), 0);
    }
    // Puts the packed model in the archive under fileId and makes an instance of it at the origin.
    HModel Create(u32 fileId, const MpModel& model) {
        m_archive.Put(fileId, Str(MpPackModel(model)));
        const float at[3] = {0, 0, 0};
        return ModelCreateDefault(ArchivePath(fileId).c_str(), at);
    }
    MdlTest::BuildEnv m_env;
    TestSupport::TestArchive m_archive;
};

}  // namespace MdlLoadTest
