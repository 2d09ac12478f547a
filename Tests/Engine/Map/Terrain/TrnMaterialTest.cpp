// The chunks' materials: the built-in programs and files current with their generator, the kind
// each capability word chooses (a failed validation falling back, never validated again), the
// display modes, and the light and shiny constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Map/Terrain/TrnMaterialData.h"
#include "Tests/Engine/Map/Terrain/TrnWorld.h"
#include "Tests/Support/GrRecorder.h"
#include "Tools/ContentBuilder/CbTrnMaterials.h"

namespace {

using namespace ITerrain;

// Builds flat terrains on a fake device and asks which shader kind their chunks' materials got. A
// test sets the capability word or a scripted validation result first; Seen then makes a near
// chunk on the per-cell mesh and a far one on the grid mesh, and KindOf sorts their materials into
// layers, program or file. The recorder's command stream is shared state, so a test that checks an
// exact count clears it before building. The constants are read straight from the device's array.
enum MaterialKind { KIND_LAYERS, KIND_PROGRAM, KIND_FILE };

MaterialKind KindOf(const void* material) {
    GrMaterialInfo info;
    GrMaterialGetInfo(GrMaterialFromHandle(material), &info);
    if (info.shaderFlags & GR_SHADER_PROGRAM)
        return KIND_PROGRAM;
    return GrMaterialShaderIsBinary(info.shaderId) ? KIND_FILE : KIND_LAYERS;
}

class TrnMaterial : public TrnTest::TrnWorld {
protected:
    void TearDown() override {
        // The scripted result lives in the recorder, not in the fixture, so a failure set by one
        // test would otherwise reach the next. Erasing an absent entry does nothing.
        GrRecorder::GetScript().results.erase(DDI_CMD_VALIDATE_SHADER);
        TrnWorld::TearDown();
    }
    // A flat terrain of 3 x 1 chunks seen from above its first chunk: that one draws the per-cell
    // mesh, the one beyond the grid mesh.
    CTerrain* Seen() {
        CTerrain* t = Field(3, 1, [](u32, u32) { return 0.0f; });
        // Chunks are 3,072 units wide: the viewer at x 1500 stands in chunk (0, 0), and chunk (2,
        // 0) begins at 6144, 4,644 units away. The checks below guard what the callers rely on,
        // one chunk of each mesh.
        MoveTo(t, 1500, 1500);
        EXPECT_TRUE(Near(t)->FlagTest(CHUNK_FLAG_CELL_MESH));
        EXPECT_FALSE(Far(t)->FlagTest(CHUNK_FLAG_CELL_MESH));
        return t;
    }
    static Chunk* Near(CTerrain* t) { return TrnChunkLookup(&t->chunkMgr, {0, 0}); }
    static Chunk* Far(CTerrain* t) { return TrnChunkLookup(&t->chunkMgr, {2, 0}); }
    static const void* Material(const Chunk* c) { return c->handles[CHUNK_HANDLE_MATERIAL]; }
    void Retexture(CTerrain* t) {
        TrnInvalidateRect(t, t->update.activeRect, 0);
        Drain(t);
    }
    // Walks each recorded run as a row of commands that open with two 32-bit words, size and type,
    // the size counted from the command's own start. memcpy is used because a command need not be
    // aligned in the buffer.
    static u32 Validations() {
        u32 n = 0;
        for (const GrRecorder::Run& r : GrRecorder::Runs())
            for (size_t at = 0; at + 8 <= r.bytes.size();) {
                u32 size, type;
                memcpy(&size, &r.bytes[at], 4);
                memcpy(&type, &r.bytes[at + 4], 4);
                n += type == DDI_CMD_VALIDATE_SHADER;
                // A size of 0 would keep the walk on the same command for ever, so it ends the run
                // instead.
                at += size ? size : r.bytes.size();
            }
        return n;
    }
};

TEST_F(TrnMaterial, TheCarriedBytesAreWhatTheGeneratorWrites) {
    std::vector<CbTrnMaterial> built;
    std::string error;
    ASSERT_TRUE(CbTrnBuildMaterials(&built, &error)) << error;
    ASSERT_EQ(built.size(), (size_t)TRN_MATDATA_COUNT);
    for (u32 m = 0; m < TRN_MATDATA_COUNT; ++m) {
        const TrnMaterialData& d = TrnGetMaterialData(m);
        // The string is made with its length, so zero bytes inside the data are compared as well.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data), d.bytes), built[m].bytes)
            << d.name << ": run thv-content terrain-materials to write " << CB_TRN_MATERIAL_PATH << " again";
    }
}

TEST_F(TrnMaterial, CapabilitiesChooseTheKind) {
    // 0x200 alone gives layers and adding 0x8000 changes nothing; 0x400000 on top of both gives
    // programs. The two words without 0x200, 0 and 0x808000, give files.
    const struct {
        u32 caps;
        MaterialKind near, far;
    } cases[] = {
        {0, KIND_FILE, KIND_FILE},
        {0x200, KIND_LAYERS, KIND_LAYERS},
        {0x200 | 0x8000, KIND_LAYERS, KIND_LAYERS},
        {0x200 | 0x8000 | 0x400000, KIND_PROGRAM, KIND_PROGRAM},
        {0x808000, KIND_FILE, KIND_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps);
        GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, c.caps);
        CTerrain* t = Seen();
        EXPECT_EQ(c.near, KindOf(Material(Near(t))));
        EXPECT_EQ(c.far, KindOf(Material(Far(t))));
        // The light map stays with the chunk.
        EXPECT_TRUE(Near(t)->handles[CHUNK_HANDLE_PENDING_TEXTURE]);
        EXPECT_TRUE(Far(t)->handles[CHUNK_HANDLE_PENDING_TEXTURE]);
    }
}

TEST_F(TrnMaterial, AKindThatFailsValidationIsNeverTriedAgain) {
    GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, 0x200 | 0x8000 | 0x400000);
    GrRecorder::GetScript().results[DDI_CMD_VALIDATE_SHADER] = 1;
    GrRecorder::Clear();
    CTerrain* t = Seen();
    EXPECT_EQ(KIND_LAYERS, KindOf(Material(Near(t))));
    EXPECT_EQ(KIND_LAYERS, KindOf(Material(Far(t))));
    // A failed test leaves 0 here, while a passed one reads 2 further down. The marks belong to
    // the terrain, so the second terrain made below tries the program again although this one has
    // given it up.
    EXPECT_EQ(0u, t->texMgr.materialTests[0]);
    EXPECT_EQ(0u, t->texMgr.materialTests[2]);
    // Each kind was tried once; the device that would take them now is not asked again.
    EXPECT_EQ(2u, Validations());
    GrRecorder::GetScript().results.erase(DDI_CMD_VALIDATE_SHADER);
    Retexture(t);
    EXPECT_EQ(KIND_LAYERS, KindOf(Material(Near(t))));
    EXPECT_EQ(2u, Validations());
    // A working kind is validated once and then used as it is.
    CTerrain* u = Seen();
    EXPECT_EQ(KIND_PROGRAM, KindOf(Material(Near(u))));
    EXPECT_EQ(2u, u->texMgr.materialTests[0]);
    // This count still holds the first terrain's two failures, so it is compared with itself and
    // not with a fixed number.
    const u32 once = Validations();
    Retexture(u);
    EXPECT_EQ(once, Validations());
}

TEST_F(TrnMaterial, KindsFirstMadeWhileAFrameDrawsAreValidated) {
    // The game view updates the map after the interface has drawn into the frame: the device
    // validates only between sub-frames, so the terrain closes the one open first.
    GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, 0x200 | 0x8000 | 0x400000);
    GrRecorder::Clear();
    const u32 black = 0xFF000000;
    // The clear opens the sub-frame. Without one open, the terrain would have nothing to close and
    // the test would show nothing.
    GrDeviceClear(nullptr, GR_CLEAR_COLOR, &black);
    ASSERT_TRUE(GrDeviceInSubFrame(nullptr));
    CTerrain* t = Seen();
    EXPECT_EQ(KIND_PROGRAM, KindOf(Material(Near(t))));
    EXPECT_EQ(KIND_PROGRAM, KindOf(Material(Far(t))));
    EXPECT_EQ(2u, Validations());
}

TEST_F(TrnMaterial, DisplayModes) {
    GrFake::DeviceSetMetric(m_device.Get(), GR_METRIC_CAPS, 0x200 | 0x8000 | 0x400000);
    CTerrain* t = Seen();
    EXPECT_DEATH(TrnSetDisplayMode(t, 1), "m_overlayTexture");
    const HGrTexture overlay = GrTextureCreateSolidColor(0xFF00FF00);
    TrnSetOverlayTexture(t, overlay);
    HandleClose(overlay);
    const struct {
        u32 mode;
        MaterialKind kind;
    } cases[] = {{1, KIND_LAYERS}, {2, KIND_PROGRAM}, {3, KIND_LAYERS}, {4, KIND_FILE}, {0, KIND_PROGRAM}};
    // This capability word normally chooses programs, so modes 1, 3 and 4 visibly override it.
    // Ending on mode 0 shows that the normal choice comes back.
    for (const auto& c : cases) {
        TrnSetDisplayMode(t, c.mode);
        Drain(t);
        EXPECT_EQ(c.mode, t->texMgr.m_displayMode);
        EXPECT_EQ(c.kind, KindOf(Material(Near(t)))) << c.mode;
        EXPECT_EQ(c.kind, KindOf(Material(Far(t)))) << c.mode;
    }
}

TEST_F(TrnMaterial, LightAndShinyConstants) {
    CTerrain* t = Field(1, 1, [](u32, u32) { return 0.0f; });
    TrnTexSetSunAngle(&t->texMgr, t, 0.5235988f);  // the sun 30 degrees up: z of its travel 0.5
    const u8 diffuse[3] = {255, 128, 0}, ambient[3] = {51, 102, 204};  // blue, green, red
    const f32 direction[3] = {0, 0, -1};
    TrnTexSetLightConstants(t, diffuse, 0.8f, ambient, 0.5f, direction);
    CGrDevice* dev = GrDeviceLookup(m_device.Get());
    auto constant = [&](const char* name) {
        // An id counts groups of four floats: id 3 would start at float 12. The vector is a copy,
        // unaffected by later set calls.
        const u32 id = GrMatConstGet(name);
        return std::vector<float>(dev->m_constants.Ptr() + 4 * id, dev->m_constants.Ptr() + 4 * id + 4);
    };
    // Ambient: red 204, green 102, blue 51 at half; plus diffuse 0.5 x 0.8 x (0, 128, 255) / 255.
    const std::vector<float> a = constant("lightAmbient"), dpa = constant("lightDiffusePlusAmbient");
    // The bytes run blue, green, red, the constants red, green, blue, then 1. Ambient red is 204 /
    // 255 x 0.5 = 0.4; diffuse red is 0, so the sum stays 0.4, while blue goes from 0.1 to 0.5.
    const float want[2][4] = {{0.4f, 0.2f, 0.1f, 1}, {0.4f, 0.2f + 0.4f * 128 / 255, 0.1f + 0.4f, 1}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(want[0][i], a[i], 1e-6f) << i;
        EXPECT_NEAR(want[1][i], dpa[i], 1e-6f) << i;
    }
    // At most 1.
    const u8 white[3] = {255, 255, 255};
    // Without the limit a channel would come to 0.5 + 0.5 x 4 = 2.5.
    TrnTexSetLightConstants(t, white, 4.0f, white, 0.5f, direction);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), constant("lightDiffusePlusAmbient"));
    TrnTexSetShiny(&t->texMgr, nullptr, 0.75f, 4.0f, 2.0f, -20.0f);
    EXPECT_EQ((std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}), constant("trnShinyScale"));
    EXPECT_EQ((std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f}), constant("trnShinyStrength"));
    EXPECT_EQ((std::vector<float>{0.025f, 0, 0, 0}), constant("trnShinyHeight"));
    EXPECT_EQ((std::vector<float>{2, 0, 0, 0}), constant("trnNScale"));
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0}), constant("trnConst0"));
    EXPECT_EQ((std::vector<float>{-0.472f, 17.857141f, -2, 3}), constant("trnShinyStep"));
    // The 4 above came back as 1 / 4 = 0.25; a 0 in its place gives a scale of 0, not an infinity.
    TrnTexSetShiny(&t->texMgr, nullptr, 0, 0, 1, 0);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), constant("trnShinyScale"));
}

}  // namespace
