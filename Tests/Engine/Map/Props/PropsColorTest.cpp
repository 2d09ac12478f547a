// A prop's colour and texture callback on a model whose layer samples a blit texture: the
// texture (slot 2, else slot 1) is put back to its source image before each adjustment, so a
// colour applied again, or after another, paints what it paints once. The expected texels come
// from the source image and the five values through the colour transform computed in double.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlFile.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/ColorTransform.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace PropsColorTests {

namespace {

constexpr u32 TEXTURE_FILE = 0x710, MODEL_FILE = 0x720;  // the models at 0x720 + their layer's slot
constexpr u32 SIDE = 4;
const f32 FORWARD[3] = {0, 1, 0}, UP[3] = {0, 0, -1};

// The source image: sixteen texels of distinct colours, opaque.
std::vector<u32> SourceTexels() {
    std::vector<u32> texels;
    for (u32 i = 0; i < SIDE * SIDE; ++i)
        texels.push_back(0xFF000000u | (16 * i) << 16 | (255 - 13 * i) << 8 | (40 + 9 * i));
    return texels;
}

// The source image as a DDS file.
std::string SourceFile() {
    std::vector<u32> texels = SourceTexels();
    u8* levels[1] = {(u8*)texels.data()};
    TArray<u8> file;
    if (!GrImageWrite(&file, u"tint.dds", levels, nullptr, GR_FORMAT_ARGB8888, {SIDE, SIDE}, 1))
        return {};
    return std::string((const char*)file.Ptr(), file.Count());
}

// The sample effect model (one layered material of one layer on texture 0) with its layer
// sampling blit slot `slot` from the source image; the file's slot code is the slot plus 1.
std::string TintedModel(u32 slot) {
    MpModel m = MpSampleEffect(1, 1000);
    MpBytes& raw = m.geometry.raw[0];
    raw.insert(raw.begin() + 17, (u8)(slot + 1));  // after the 8-byte record and the 9 layer bytes
    m.geometry.header[32] = 1;                     // the slot column follows
    m.chunks[MODEL_CHUNK_PACKED_TEXTURE_NAMES] = MpPackNameList({TestSupport::TestArchive::Path(TEXTURE_FILE)});
    const MpBytes packed = MpPackModel(m);
    return std::string(packed.begin(), packed.end());
}

// Level 0 of a texture, ARGB.
std::vector<u32> Texels(HGrTexture texture) {
    const u32 id = IGrTextureGetId(GrTextureObject(texture));
    Coord2u dims{0, 0};
    u32 levels = 0, flags = 0;
    DdiTextureGetInfo(id, &dims, &levels, &flags);
    std::vector<u32> texels((size_t)dims.x * dims.y);
    DdiTextureBlt(id, (u8*)texels.data(), GR_FORMAT_ARGB8888, dims.x * 4, 0);
    return texels;
}

// The source texels through the five values, in double; alpha stays.
std::vector<double> Expected(const f32 values[5]) {
    const TestSupport::ColorTransform transform(ColorAdjust{{values[0], values[1], values[2], values[3], values[4]}});
    std::vector<double> out;
    for (u32 texel : SourceTexels()) {
        const u8 rgb[3] = {(u8)(texel >> 16), (u8)(texel >> 8), (u8)texel};
        double want[3];
        transform.Apply(rgb, want);
        out.insert(out.end(), {want[0], want[1], want[2]});
    }
    return out;
}

// Whether the texels are the expected colours within a step of rounding, and opaque.
::testing::AssertionResult Painted(const std::vector<u32>& texels, const std::vector<double>& want) {
    if (texels.size() != SIDE * SIDE)
        return ::testing::AssertionFailure() << texels.size() << " texels";
    for (u32 i = 0; i < SIDE * SIDE; ++i) {
        const u32 t = texels[i];
        const double got[3] = {(double)(u8)(t >> 16), (double)(u8)(t >> 8), (double)(u8)t};
        for (u32 k = 0; k < 3; ++k)
            if (std::fabs(got[k] - want[3 * i + k]) > 1.5)
                return ::testing::AssertionFailure() << "texel " << i << " channel " << k << ": " << got[k]
                                                     << " for " << want[3 * i + k];
        if (t >> 24 != 0xFF)
            return ::testing::AssertionFailure() << "texel " << i << " alpha " << (t >> 24);
    }
    return ::testing::AssertionSuccess();
}

class PropsColorTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainWireGraphicsCore();
        MapVisSetAllVisible();
        ASSERT_TRUE(m_archive.Ok());
        const std::string source = SourceFile();
        ASSERT_FALSE(source.empty());
        m_archive.Put(TEXTURE_FILE, source);
    }
    void TearDown() override {
        if (m_props)
            PropsDestroy(m_props);
        ModelFlushCache();
        GrMaterialSetSlots(nullptr);
        GrSetModuleProcs(nullptr);
        GrTextureSetImageProcs(nullptr);
        FrameSetFontProcs(nullptr);
    }
    // A props object of one prop of the tinted model (its layer on the slot), the model made.
    Prop* MakeProp(u32 slot, const f32* colour = nullptr) {
        if (m_props)
            PropsDestroy(m_props);
        m_archive.Put(MODEL_FILE + slot, TintedModel(slot));
        m_props = PropsCreate({0, 0, 4 * 1536.0f, 4 * 1536.0f});
        const std::u16string name = TestSupport::TestArchive::Path(MODEL_FILE + slot);
        const f32 position[3] = {1000, 1000, 0};
        Prop* prop = PropsAddProp(m_props, name.c_str(), position, FORWARD, UP, 1, 10, 0, nullptr, 0);
        if (colour)
            PropsSetColor(m_props, prop->index, colour);
        const f32 eye[3] = {1000, 500, -100}, target[3] = {1000, 600, 0};
        PropsUpdate(m_props, eye, target, 1e9f);
        TArray<HGrModel> models;
        PropsDraw(m_props, 0, 0, 1, &models, nullptr);
        return prop;
    }
    // The texels of the model's blit texture of the slot (empty without one).
    static std::vector<u32> Slot(const Prop* prop, u32 slot) {
        HGrTexture texture = nullptr;
        ModelGetBlitTexture(prop->model, slot, &texture, nullptr);
        if (!texture)
            return {};
        GrTextureFlushUpdates();
        std::vector<u32> texels = Texels(texture);
        HandleClose(texture);
        return texels;
    }

    GrFake::ScopedDevice m_device;
    TestSupport::TestArchive m_archive;
    CProps* m_props = nullptr;
};

const f32 WARM[5] = {0.1f, 1.2f, 0.5f, 0.8f, 1.0f};
const f32 DIM[5] = {-0.2f, 0.7f, 0.0f, 1.0f, 0.9f};

}  // namespace

// What a texture callback was handed last.
struct Handed {
    std::vector<u32> texels;
    u32 user = 0, slot2 = 0, calls = 0;
};
Handed& Seen() {
    static Handed handed;
    return handed;
}
void Record(HGrTexture texture, u32 user, u32 slot2) {
    GrTextureFlushUpdates();
    Seen() = {Texels(texture), user, slot2, Seen().calls + 1};
}

// The warm colour is applied when the model is made; then applied again, after the dim one and
// again after that, each time from the source image; the reset puts the source back, and a
// callback is handed the source image of the same texture. A model whose layer samples neither
// slot 1 nor slot 2 is left as it is.
TEST_F(PropsColorTest, EachColourPaintsTheSourceImageAsOnce) {
    struct Case {
        u32 layerSlot;
        bool adjusted;
        u32 slot2;  // what the callback is told
    } cases[] = {{2, true, 1}, {1, true, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layerSlot);
        Prop* prop = MakeProp(c.layerSlot, WARM);
        ASSERT_NE(prop->model, nullptr);
        const std::vector<double> source = Expected(COLOR_ADJUST_NEUTRAL.c);
        const std::vector<double> warm = c.adjusted ? Expected(WARM) : source;
        const std::vector<double> dim = c.adjusted ? Expected(DIM) : source;
        EXPECT_TRUE(Painted(Slot(prop, c.layerSlot), warm)) << "made";
        PropApplyColor(m_props, prop);
        EXPECT_TRUE(Painted(Slot(prop, c.layerSlot), warm)) << "applied twice";
        PropsSetColor(m_props, prop->index, DIM);
        EXPECT_TRUE(Painted(Slot(prop, c.layerSlot), dim)) << "the dim one after it";
        PropsSetColor(m_props, prop->index, WARM);
        EXPECT_TRUE(Painted(Slot(prop, c.layerSlot), warm)) << "the warm one again";
        PropsResetBlitTexture(m_props, prop->index, c.layerSlot);
        EXPECT_EQ(Slot(prop, c.layerSlot), SourceTexels()) << "reset";

        PropsSetColor(m_props, prop->index, DIM);
        Seen() = {};
        PropsSetTextureCallback(m_props, prop->index, 7, Record);
        EXPECT_EQ(Seen().calls, c.adjusted ? 1u : 0u);
        if (c.adjusted) {
            EXPECT_EQ(Seen().texels, SourceTexels());
            EXPECT_EQ(Seen().user, 7u);
            EXPECT_EQ(Seen().slot2, c.slot2);
        }
    }
}

}  // namespace PropsColorTests
