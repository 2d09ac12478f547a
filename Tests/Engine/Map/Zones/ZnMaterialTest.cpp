// The ground cover's materials on the recording device: the built-in programs and files current
// with their generator, the material each capability word chooses, the programmable material
// validated once (never tried again after it failed), and the wind's constant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Zones/ZnCluster.h"
#include "Engine/Map/Zones/ZnMaterialData.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"
#include "Tools/ContentBuilder/CbZnMaterials.h"

namespace ZnTests {

namespace {

using namespace IZones;

enum Kind { KIND_FIXED, KIND_PROGRAM, KIND_FILE };

GrMaterialInfo InfoOf(HGrMaterial material) {
    GrMaterialInfo info;
    GrMaterialGetInfo(GrMaterialFromHandle(material), &info);
    return info;
}

Kind KindOf(HGrMaterial material) {
    const GrMaterialInfo info = InfoOf(material);
    if (info.shaderFlags & GR_SHADER_PROGRAM)
        return KIND_PROGRAM;
    return GrMaterialShaderIsBinary(info.shaderId) ? KIND_FILE : KIND_FIXED;
}

constexpr u32 PIXEL = 0x8000, VERTEX = 0x800000, PROGRAMS = 0x200;

class ZnMaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainWireGraphicsCore();
        GrDeviceSetDefault(m_device.Get());
        m_light = Texture();
        m_map.atlas = Texture();
    }
    void TearDown() override {
        GrRecorder::GetScript().results.erase(DDI_CMD_VALIDATE_SHADER);
        HandleCloseSafe(m_light);
        ZnClusterTeardown(&m_map);
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrTextureSetImageProcs(nullptr);
        FrameSetFontProcs(nullptr);
    }
    static HGrTexture Texture() { return GrTextureCreateEmpty(GR_FORMAT_DXT3, Coord2u{16, 8}, 0, 64); }
    void Caps(u32 caps) { GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, caps); }
    std::vector<f32> Constant(const char* name) const {
        const CGrDevice* dev = GrDeviceLookup(m_device.Get());
        const u32 id = GrMatConstGet(name);
        if (dev->m_constants.Count() < 4 * id + 4)
            return {0, 0, 0, 0};
        return std::vector<f32>(dev->m_constants.Ptr() + 4 * id, dev->m_constants.Ptr() + 4 * id + 4);
    }
    // The validations the device was asked for since the recorder was last cleared.
    static u32 Validations() {
        u32 n = 0;
        for (const GrRecorder::Run& r : GrRecorder::Runs())
            for (size_t at = 0; at + 8 <= r.bytes.size();) {
                u32 size, type;
                memcpy(&size, &r.bytes[at], 4);
                memcpy(&type, &r.bytes[at + 4], 4);
                n += type == DDI_CMD_VALIDATE_SHADER;
                at += size ? size : r.bytes.size();
            }
        return n;
    }

    GrFake::ScopedDevice m_device;
    HGrTexture m_light = nullptr;
    CZoneMap m_map;
};

TEST_F(ZnMaterialTest, TheCarriedBytesAreWhatTheGeneratorWrites) {
    std::vector<CbZnMaterial> built;
    std::string error;
    ASSERT_TRUE(CbZnBuildMaterials(&built, &error)) << error;
    ASSERT_EQ(built.size(), (size_t)ZN_MATDATA_COUNT);
    for (u32 m = 0; m < ZN_MATDATA_COUNT; ++m) {
        const ZnMaterialData& d = ZnGetMaterialData(m);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data), d.bytes), built[m].bytes)
            << d.name << ": run thv-content zone-materials to write " << CB_ZN_MATERIAL_PATH << " again";
    }
}

// Device metric 19 and the light texture under the block choose: with pixel and vertex programs
// the built-in files, or the programmable material where the device makes material programs;
// anything less, or no light texture, the fixed-function material of the atlas alone.
TEST_F(ZnMaterialTest, TheCapabilityWordChoosesTheMaterial) {
    const struct {
        u32 caps;
        bool light, animated;
        Kind kind;
        u8 flags;
    } cases[] = {
        {PIXEL | VERTEX, true, false, KIND_FILE, CLUSTER_FLAG_MULTITEXTURED},
        {PIXEL | VERTEX, true, true, KIND_FILE, CLUSTER_FLAG_MULTITEXTURED | CLUSTER_FLAG_ANIMATED},
        {PIXEL | VERTEX | PROGRAMS, true, false, KIND_PROGRAM, CLUSTER_FLAG_MULTITEXTURED},
        {PIXEL | VERTEX | PROGRAMS, true, true, KIND_PROGRAM, CLUSTER_FLAG_MULTITEXTURED | CLUSTER_FLAG_ANIMATED},
        {PIXEL | VERTEX | PROGRAMS, false, true, KIND_FIXED, 0},
        {PIXEL | VERTEX, false, false, KIND_FIXED, 0},
        {PIXEL | PROGRAMS, true, true, KIND_FIXED, 0},
        {VERTEX | PROGRAMS, true, true, KIND_FIXED, 0},
        {0, true, true, KIND_FIXED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << " light " << c.light << " animated " << c.animated);
        Caps(c.caps);
        Cluster cluster;
        const HGrMaterial m = ZnClusterMaterial(&m_map, c.light ? m_light : nullptr, &cluster, c.animated);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(c.kind, KindOf(m));
        EXPECT_EQ(c.flags, cluster.flags);
        if (c.kind == KIND_FIXED) {
            EXPECT_EQ(10u, InfoOf(m).sortOrder);
        }
        HandleClose(m);
    }
}

// The first programmable material is validated: once it failed, every later cluster takes the
// fixed-function one and the device is never asked again; once it worked, it is used without
// asking and its constants are set.
TEST_F(ZnMaterialTest, AFailedValidationIsNeverTriedAgain) {
    Caps(PIXEL | VERTEX | PROGRAMS);
    GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = 1;
    GrRecorder::Clear();
    for (u32 k = 0; k < 3; ++k) {
        if (k == 1)
            GrRecorder::GetScript().results.erase(DDI_CMD_VALIDATE_SHADER);  // the device would take it now
        Cluster cluster;
        const HGrMaterial m = ZnClusterMaterial(&m_map, m_light, &cluster, k == 2);
        EXPECT_EQ(KIND_FIXED, KindOf(m)) << k;
        EXPECT_EQ(0, cluster.flags) << k;
        HandleClose(m);
        EXPECT_EQ(0u, m_map.materialState);
    }
    EXPECT_EQ(1u, Validations());

    CZoneMap working;
    working.atlas = Texture();
    EXPECT_EQ(CLUSTER_PROGRAM_UNTESTED, working.materialState);
    GrRecorder::Clear();
    for (u32 k = 0; k < 3; ++k) {
        Cluster cluster;
        const HGrMaterial m = ZnClusterMaterial(&working, m_light, &cluster, true);
        EXPECT_EQ(KIND_PROGRAM, KindOf(m)) << k;
        HandleClose(m);
        EXPECT_EQ(CLUSTER_PROGRAM_VALID, working.materialState);
    }
    EXPECT_EQ(1u, Validations());
    EXPECT_EQ((std::vector<f32>{6.2831855f, -3.1415927f, 1.0f, -0.5f}), Constant("znConst1"));
    EXPECT_EQ((std::vector<f32>{-2.5239850e-07f, 2.4760900e-05f, -0.0013888397f, 0.041666642f}),
              Constant("znConst2"));
    EXPECT_EQ((std::vector<f32>{0.15915494f, 0.25f, 0.001f, 0.0f}), Constant("znConst3"));
    EXPECT_EQ((std::vector<f32>{0, 0, 0, 0}), Constant("znAfs"));
    ZnClusterTeardown(&working);
}

// Each draw advances the phase by elapsed x wind (modulo 2 pi) and sets "znAfs" to
// (16, 0.2, 0, phase).
TEST_F(ZnMaterialTest, TheWindSetsItsConstantEachDraw) {
    ZnClusterSetWind(&m_map, 0.5f, 2.0f);
    EXPECT_EQ((std::vector<f32>{16.0f, 0.2f, 0.0f, 1.0f}), Constant("znAfs"));
    ZnClusterSetWind(&m_map, 3.0f, 2.0f);  // 7 wraps past 2 pi
    const std::vector<f32> afs = Constant("znAfs");
    EXPECT_FLOAT_EQ(std::fmod(7.0f, 6.2831855f), afs[3]);
    EXPECT_EQ(16.0f, afs[0]);
    EXPECT_EQ(0.2f, afs[1]);
}

}  // namespace

}  // namespace ZnTests
