// Material sets and their construction on a small geometry made in memory, with the graphics
// core's material calls recorded: sharing and ageing of sets, the missing texture, the
// texture-set rule, effect layers and the variants of the special keys, the program path by
// the device's capabilities, and the complexity colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Model/MdlBuiltin.h"
#include "Engine/Model/MdlEffects.h"
#include "Engine/Model/MdlMtl.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ModelBuiltins/MbBuiltins.h"
#include "Tools/ModelPack/AmetPack.h"

namespace MdlMtlTests {

namespace {

// ---- Recorded material calls ----------------------------------------------------------------

struct Call {
    Call(const char* k, u32 count) : kind(k), n(count) {}
    std::string kind;  // "layers", "stages", "program", "file", "data"
    // Counts something different per kind: the layers of "layers", the stages of all passes for
    // "stages", the first pass's textures for "program", and the textures for "file" and "data".
    u32 n = 0;
    std::vector<HGrTexture> textures;
    // Each recorder fills just the vectors its arguments have, and the others stay empty. argA
    // takes the per-layer flags array, and second takes the alpha operations of "stages".
    std::vector<u32> ops, argA, masks, second, blends, counts;
    u32 flags = 0, sortOrder = 0;
    // Set by the "data" recorder alone, so for the other kinds it stays null and can be compared
    // with nullptr.
    const void* data = nullptr;
    std::u16string name;
};
// Grows in call order, and a set makes its materials in geometry order, so tests clear it before
// an Acquire and then index it by material.
std::vector<Call> s_calls;
u32 s_caps = 0;
bool s_valid = true;

class FakeMaterial : public CHandleObject {};

// Each recorded creation returns a handle to a new object, so no two materials in a set share one
// by accident of the recorder.
HGrMaterial NewMaterial() {
    return (HGrMaterial)HandleCreate(new FakeMaterial, "HGrMaterial", GR_MATERIAL_KEY);
}

// The lambdas are matched to the members of ModelMaterialProcs by position: layers, stages,
// program, file, data, the capability query and the validity query. Reordering the struct means
// reordering these.
const ModelMaterialProcs RECORDER = {
    [](u32 n, const HGrTexture* textures, const u32* ops, const u32* flags, const i32*, const i32*, u32 materialFlags,
       u32 sortOrder) {
        // The arrays belong to the caller, so their contents are copied; the tests read them long
        // after the call has returned.
        Call c("layers", n);
        c.textures.assign(textures, textures + n);
        c.ops.assign(ops, ops + n);
        if (flags)
            c.argA.assign(flags, flags + n);
        c.flags = materialFlags;
        c.sortOrder = sortOrder;
        s_calls.push_back(c);
        return NewMaterial();
    },
    [](u32 passes, const u32* blends, const u32* counts, u32 total, const u32* masks, const HGrTexture* textures,
       const u32* colorOps, const u32* alphaOps, const u32* flags, const i32*, const i32*, u32 materialFlags,
       u32 sortOrder) {
        // Blends and counts have one entry per pass, the other arrays one per stage over all
        // passes. One pass with one stage gives blends {0}, counts {1} and n 1.
        Call c("stages", total);
        c.blends.assign(blends, blends + passes);
        c.counts.assign(counts, counts + passes);
        c.masks.assign(masks, masks + total);
        c.textures.assign(textures, textures + total);
        c.ops.assign(colorOps, colorOps + total);
        c.second.assign(alphaOps, alphaOps + total);
        c.argA.assign(flags, flags + total);
        c.flags = materialFlags;
        c.sortOrder = sortOrder;
        s_calls.push_back(c);
        return NewMaterial();
    },
    [](u32, const HGrMaterialProgram*, const HGrMaterialProgram*, const u32* counts, const HGrTexture* textures,
       const u32*, const i32*, const i32*, const u32* blends, u32 materialFlags, u32 sortOrder) {
        // Records the first pass only: counts[0] textures and blends[0]. It relies on there being
        // at least one pass.
        Call c("program", counts[0]);
        c.textures.assign(textures, textures + counts[0]);
        c.blends = {blends[0]};
        c.flags = materialFlags;
        c.sortOrder = sortOrder;
        s_calls.push_back(c);
        return NewMaterial();
    },
    [](const char16_t* name, u32 count, const HGrTexture* textures, u32, const u32*, u32 materialFlags) {
        Call c("file", count);
        c.name = name;
        c.textures.assign(textures, textures + count);
        c.flags = materialFlags;
        s_calls.push_back(c);
        return NewMaterial();
    },
    [](u32, const void* data, u32 count, const HGrTexture* textures, u32, const u32*, u32 materialFlags) {
        Call c("data", count);
        // Keeps the address rather than the bytes, so a test can tell which built-in file was
        // passed by comparing pointers.
        c.data = data;
        c.textures.assign(textures, textures + count);
        c.flags = materialFlags;
        s_calls.push_back(c);
        return NewMaterial();
    },
    [] { return s_caps; },
    [](HGrMaterial) { return s_valid; },
};

// ---- A geometry in memory -------------------------------------------------------------------

struct LayerDef {
    // The defaults let a test name just the fields it varies, as in {.op = 3, .texture = 1}, which
    // leaves argument A at 0 and the slot at 6.
    u32 op = 0, argA = 0, texture = 0, slot = 6;
};
struct MtlDef {
    // The tests fill these by position: {2, 1, 0x80, ...} is sort order 2, pixel shader id 1 and
    // flags 0x80.
    u32 sortOrder = 0, pixelShaderId = 0, flags = 0;
    std::vector<LayerDef> layers;
};

// Ten texture paths; one geo per material.
CModelGeometry* MakeGeometry(const std::vector<MtlDef>& mtls, u32 geometryFlags = MODEL_GEOMETRY_FLAG_DISK) {
    // The caller owns the result; the fixture deletes it in TearDown.
    auto* g = new CModelGeometry;
    g->m_name = u"models\\tree.mdl";
    g->m_geometryFlags = geometryFlags;
    // The names run from tex0.dds to tex9.dds, so a layer with texture index 100 lies outside the
    // list, which the missing-texture test uses.
    for (u32 i = 0; i < 10; ++i)
        g->m_textureNames.names.push_back(u"tex" + std::u16string(1, (char16_t)(u'0' + i)) + u".dds");
    for (const MtlDef& d : mtls) {
        MdlLayeredMtl m;
        m.flags = d.flags;
        m.sortOrder = d.sortOrder;
        m.pixelShaderId = d.pixelShaderId;
        // A material stores only how many layers it has. The layers themselves lie end to end in
        // the stage streams in material order, so materials with 1 and 2 layers fill entries 0 and
        // 1 to 2.
        m.shaderCount = (u32)d.layers.size();
        g->m_layeredMtls.push_back(m);
        for (const LayerDef& l : d.layers) {
            // The seven streams are parallel: entry i of each describes the same layer, so every
            // layer must push to all of them, even when the value is 0.
            g->m_stages[MDL_STAGE_SLOT].push_back(l.slot);
            g->m_stages[MDL_STAGE_ARG_A].push_back(l.argA);
            g->m_stages[MDL_STAGE_ARG_B].push_back(0);
            g->m_stages[MDL_STAGE_HASH].push_back(0);
            g->m_stages[MDL_STAGE_TRANSFORM].push_back(0);
            g->m_stages[MDL_STAGE_OP].push_back(l.op);
            g->m_stages[MDL_STAGE_TEXTURE].push_back(l.texture);
        }
    }
    g->m_geoCount = (u32)mtls.size();
    g->m_geos.recordBytes = 36;
    g->m_geos.count = g->m_geoCount;
    g->m_geos.bytes.assign(36 * (size_t)g->m_geoCount, 0);
    // The first two bytes of a 36-byte geo record take the material index, low byte first. Geo 2
    // starts at byte 72 with 02 00, and the rest of the record stays zero.
    for (u32 i = 0; i < g->m_geoCount; ++i)
        StoreLe16(g->m_geos.bytes.data() + 36 * (size_t)i, (u16)i);
    return g;
}

// Installs the recorder, owns the geometries and keeps one slot in m_held for each reference a
// test takes. Tests go through Acquire and Release so that TearDown can give back exactly what is
// still outstanding.
class MdlMtl : public ::testing::Test {
protected:
    void SetUp() override {
        // Goes in before the built-ins are ensured, so that material calls made for them reach the
        // recorder too; the clear at the end of SetUp then drops these from the counts.
        ModelSetMaterialProcs(&RECORDER);
        s_caps = 0;
        s_valid = true;
        ModelBuiltinsEnsure();
        s_calls.clear();
    }
    void TearDown() override {
        for (CModelGeometry* g : m_geoms) {
            // Slots do not say which geometry they belong to, so each is looked up in the
            // geometry's own list. A set acquired twice fills two slots and is released twice,
            // once for each reference.
            for (ModelMaterialSet*& s : m_held)
                if (s && std::find(g->m_lMtls.begin(), g->m_lMtls.end(), s) != g->m_lMtls.end()) {
                    ModelMaterialsRelease(g, s);
                    s = nullptr;
                }
            // Deleted only after its outstanding references are released, since the release needs
            // the geometry and its list of sets.
            delete g;
        }
        // The shutdown follows the geometries, and the recorder is taken out last, so it is still
        // in place while sets and effects are torn down. The texture set is global and goes back
        // to false for the next test.
        ModelMaterialsShutdown();
        ModelEffectsLoad(0, nullptr);
        ModelSetTextureSet(false);
        ModelSetMaterialProcs(nullptr);
    }
    CModelGeometry* Geometry(const std::vector<MtlDef>& mtls, u32 flags = MODEL_GEOMETRY_FLAG_DISK) {
        m_geoms.push_back(MakeGeometry(mtls, flags));
        return m_geoms.back();
    }
    // Adds an empty slot, loads the textures, then has the set written into that slot. The slot's
    // address holds only until the next Acquire, which may move the vector.
    ModelMaterialSet* Acquire(CModelGeometry* g, u32 key, u32 instanceFlags = 0) {
        m_held.push_back(nullptr);
        u32 flags = instanceFlags;
        ModelLoadTextures(g, false, m_blit, flags);
        ModelMaterialsAcquire(g, key, m_blit, 0, &m_held.back(), &flags);
        // The acquire takes the flags by pointer and may add set flags to the instance's own, so
        // the outcome is kept for tests to inspect.
        m_lastFlags = flags;
        return m_held.back();
    }
    // Clears one matching slot and stops, because a shared set has a slot per reference; clearing
    // them all would leave the other references unreleased in TearDown. The set is passed by
    // value, so Release(g, m_held.back()) still holds its pointer after the slot is nulled.
    void Release(CModelGeometry* g, ModelMaterialSet* set) {
        for (ModelMaterialSet*& s : m_held)
            if (s == set) {
                s = nullptr;
                break;
            }
        ModelMaterialsRelease(g, set);
    }
    // Table 1 from a disk file: effect 3 appends a colour layer; effect 4 a colour and flag 1.
    void LoadEffects() {
        ApFile f;
        // Effect 3 has two layers, which pick colours 0 and 1 of the list below, and effect 4 has
        // one layer with colour 0 and the flag 0x1.
        f.effects = {{3, 0x0, {{6, 0, 0, 0x1, 0}, {6, 0, 1, 0x1, 0}}}, {4, 0x1, {{6, 0, 0, 0, 0}}}};
        f.materialEffects.assign(2, {});
        f.colors = {0xFFFFFFFF, 0xFF00FF00};
        const std::vector<u8> bytes = ApWrite(f);
        const std::string path = m_dir.File("fx.amet");
        FILE* out = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), out);
        // Closing flushes the buffered bytes, so the load that follows finds the whole file.
        fclose(out);
        ModelEffectsLoad(0, std::u16string(path.begin(), path.end()).c_str());
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_TRUE(ModelEffectTableGet(MODEL_EFFECT_TABLE_DISK).file.IsLoaded());
    }

    // Being a member, the device exists before SetUp and is destroyed after TearDown, so it covers
    // all building and releasing of sets.
    GrFake::ScopedDevice m_device;
    TestSupport::TempDir m_dir;
    std::vector<CModelGeometry*> m_geoms;
    std::vector<ModelMaterialSet*> m_held;
    HGrTexture m_blit[MODEL_NUM_TEX_BLITIDS] = {};
    u32 m_lastFlags = 0;
};

const MtlDef PLAIN{0, 0, 0, {{.op = 7, .argA = 0x22, .texture = 0}}};

// Idle age counts from the last release. The set survives 999999, is reused, survives another
// 999999 after its second release, and goes when 1 more makes 1000000.
TEST_F(MdlMtl, SetsAreSharedAndLiveTenSecondsIdle) {
    CModelGeometry* g = Geometry({PLAIN});
    ModelMaterialSet* a = Acquire(g, 0);
    ModelMaterialSet* b = Acquire(g, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2u);
    EXPECT_EQ(s_calls.size(), 1u) << "the second instance builds nothing";
    // This set stays held to the end of the test, so it is absent from the idle counts and is the
    // one left in m_lMtls after the other has aged out.
    Acquire(g, 0, 0x20);  // other creation flags: another set
    EXPECT_EQ(g->m_lMtls.size(), 2u);
    Release(g, a);
    Release(g, b);
    // Two releases make one idle set, because a and b are two references to the same one.
    EXPECT_EQ(ModelMaterialsIdleCount(), 1u);
    const i32 start = ModelMaterialsClock();
    ModelMaterialsUpdate(999999);
    EXPECT_EQ(ModelMaterialsIdleCount(), 1u);
    EXPECT_EQ(Acquire(g, 0), a) << "reused from the idle list";
    Release(g, a);
    ModelMaterialsUpdate(999999);
    EXPECT_EQ(ModelMaterialsIdleCount(), 1u);
    ModelMaterialsUpdate(1);
    EXPECT_EQ(ModelMaterialsIdleCount(), 0u);
    EXPECT_EQ(g->m_lMtls.size(), 1u);
    EXPECT_EQ(ModelMaterialsClock(), start + 1999999);
    // A clock pushed below zero starts again at 0 and takes every idle set with it.
    ModelMaterialSet* c = Acquire(g, 0);
    Release(g, c);
    // The clock is positive here, so adding INT32_MIN cannot overflow and gives a negative value,
    // which triggers the restart.
    ModelMaterialsUpdate(INT32_MIN);
    EXPECT_EQ(ModelMaterialsClock(), 0);
    EXPECT_EQ(ModelMaterialsIdleCount(), 0u);
}

TEST_F(MdlMtl, MissingTexturesAndTheTextureSetRule) {
    const MtlDef missing{0, 0, 0, {{.op = 0, .argA = 0x22, .texture = 100}}};
    CModelGeometry* g = Geometry({PLAIN, missing});
    Acquire(g, 0);
    // One call per material, in geometry order: s_calls[0] is PLAIN and s_calls[1] the one with
    // the missing texture.
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[1].textures[0], ModelBuiltinTexture(MODEL_TEX_MISSING));
    EXPECT_EQ(g->m_baseTexs[0] != nullptr, true);
    EXPECT_EQ(s_calls[0].textures[0], g->m_baseTexs[0]);
    EXPECT_EQ(s_calls[0].argA[0], 0x22u);
    EXPECT_EQ(s_calls[0].flags & MODEL_MTL_TEXTURE_SET_CHANGED, 0u);

    // Switching the texture set takes the idle sets; setting it again does nothing.
    Release(g, m_held.back());
    // Makes sure there is an idle set to lose; otherwise the zero after the switch would prove
    // nothing.
    ASSERT_EQ(ModelMaterialsIdleCount(), 1u);
    ModelSetTextureSet(true);
    EXPECT_EQ(ModelMaterialsIdleCount(), 0u);
    s_calls.clear();
    Acquire(g, 0);
    ASSERT_EQ(s_calls.size(), 2u);
    // The same layer asked for 0x22 under the first texture set; under the second, its argument A
    // arrives as 0x24 and the material carries the changed flag.
    EXPECT_EQ(s_calls[0].argA[0], 0x24u);
    EXPECT_EQ(s_calls[0].flags & MODEL_MTL_TEXTURE_SET_CHANGED, MODEL_MTL_TEXTURE_SET_CHANGED);
}

TEST_F(MdlMtl, EffectLayersAndTheSpecialKeys) {
    LoadEffects();
    const MtlDef firstBlend{0, 0, 0, {{.op = 3, .texture = 1}}};
    const MtlDef sort11{11, 0, 0, {{.op = 0, .texture = 2}}};
    // The three materials each take another path: PLAIN receives effect layers, firstBlend is
    // exempt by its first operation 3, and sort11 by its sort order.
    CModelGeometry* g = Geometry({PLAIN, firstBlend, sort11});
    ModelMaterialSet* set = Acquire(g, 3);
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].n, 3u) << "two effect layers appended";
    const ModelEffectTable& t = ModelEffectTableGet(MODEL_EFFECT_TABLE_DISK);
    EXPECT_EQ(s_calls[0].textures[1], t.colors[0]);
    EXPECT_EQ(s_calls[0].textures[2], t.colors[1]);
    EXPECT_EQ(s_calls[1].n, 1u) << "a first operation 3 keeps its plain layers";
    EXPECT_EQ(s_calls[2].n, 1u) << "sort order 11 gets no effect layers";
    EXPECT_EQ(set->setFlags & MODEL_SET_PARAM_COLOR, 0u);
    // A key the table lacks gives the error material (no call); the two materials that take
    // no effect layers are made as they are.
    s_calls.clear();
    ModelMaterialSet* missing = Acquire(g, 0x0503);
    ASSERT_EQ(s_calls.size(), 2u);
    // PLAIN makes no call this time, so the indices move down by one and s_calls[0] is firstBlend
    // with its operation 3.
    EXPECT_EQ(s_calls[0].ops, std::vector<u32>{3});
    // Key 4 brings the parameter-colour flag to the set and the instance.
    ModelMaterialSet* four = Acquire(g, 4);
    EXPECT_EQ(four->setFlags & MODEL_SET_PARAM_COLOR, MODEL_SET_PARAM_COLOR);
    EXPECT_EQ(m_lastFlags & MODEL_SET_PARAM_COLOR, MODEL_SET_PARAM_COLOR);
    (void)missing;
    // The flat view: new handles of the flat material, no construction.
    s_calls.clear();
    Acquire(g, MODEL_KEY_FLAT);
    EXPECT_TRUE(s_calls.empty());
    // The translucent variant: single-pass stages, sort order 15 for sort order 11 and for a
    // first operation 7; 11 otherwise.
    Acquire(g, MODEL_KEY_TRANSLUCENT);
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].kind, "stages");
    EXPECT_EQ(s_calls[0].sortOrder, 15u);
    EXPECT_EQ(s_calls[0].blends, std::vector<u32>{7});
    // The expected mask is 0x601 | 0x2 = 0x603.
    EXPECT_EQ(s_calls[0].masks[0], 0x601u | 0x2u) << "argument A 0x22 and a first operation not 0";
    // Both bits of 0x22 lie within 0x4007B, so the expected value works out to 0.
    EXPECT_EQ(s_calls[0].argA[0], 0x22u & ~0x4007Bu);
    EXPECT_EQ(s_calls[1].kind, "layers") << "every operation 3 without bits 0x7: operation 4";
    EXPECT_EQ(s_calls[1].ops, std::vector<u32>{4});
    // The source layer has argument A 0, so the 0x12 comes entirely from the translucent variant.
    EXPECT_EQ(s_calls[1].argA, std::vector<u32>{0x12});
    EXPECT_EQ(s_calls[1].sortOrder, 11u);
    EXPECT_EQ(s_calls[2].kind, "stages");
    EXPECT_EQ(s_calls[2].sortOrder, 15u);
    EXPECT_EQ(m_lastFlags & MODEL_SET_TRANSLUCENT, MODEL_SET_TRANSLUCENT);
}

// A two-layer program material by the device's capabilities: without programs the stages of
// the fixed-function form; with the glow bit the glow program; else the built-in file of the
// texture set.
TEST_F(MdlMtl, ProgramPathFollowsTheDeviceCapabilities) {
    // Layer 0 uses texture 0 with operation 0, layer 1 texture 1 with operation 13 and argument A
    // 0x4. The values differ so that the stages case can show which layer was used.
    const MtlDef program{2, 1, 0x80, {{.op = 0, .texture = 0}, {.op = 13, .argA = 0x4, .texture = 1}}};
    CModelGeometry* g = Geometry({program});
    struct Case {
        u32 caps;
        bool textureSet;
        const char* kind;
        const void* data;
    } cases[] = {
        {0, false, "stages", nullptr},
        {0x8000 | 0x200, false, "program", nullptr},
        {0x8000, false, "data", ModelBuiltinAmat(MODEL_AMAT_TWO_SET0).data},
        {0x8000, true, "data", ModelBuiltinAmat(MODEL_AMAT_TWO_SET1).data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        ModelSetTextureSet(c.textureSet);
        s_caps = c.caps;
        s_calls.clear();
        // Key and creation flags are the same in every case, so differences in the calls come from
        // the capabilities and the texture set alone.
        ModelMaterialSet* set = Acquire(g, 0, 0x20);
        ASSERT_EQ(s_calls.size(), 1u);
        const Call& call = s_calls[0];
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.data, c.data);
        if (call.kind == "stages") {
            EXPECT_EQ(call.blends, std::vector<u32>{0}) << "sort order 2, opaque";
            EXPECT_EQ(call.counts, std::vector<u32>{1});
            EXPECT_EQ(call.masks, std::vector<u32>{0x603});
            // Operation 13 of layer 1 becomes 14 for both colour and alpha, while its argument A
            // 0x4 passes through unchanged.
            EXPECT_EQ(call.ops, std::vector<u32>{14});
            EXPECT_EQ(call.second, std::vector<u32>{14});
            EXPECT_EQ(call.argA, std::vector<u32>{0x4});
            EXPECT_EQ(call.textures[0], g->m_baseTexs[1]) << "layer 1; layer 0 is not used";
        }
        if (call.kind == "program") {
            // The material's own flag 0x80 is kept and 0x1800000 added, giving 0x1800080.
            EXPECT_EQ(call.flags, 0x80u | 0x1800000u);
            EXPECT_EQ(call.blends, std::vector<u32>{0});
        }
        Release(g, set);
        // An idle set would be reused by the next case with no call recorded. Releasing and then
        // purging makes each case build afresh.
        ModelMaterialsPurge();
    }
    // A device that refuses the fallback: the plain material instead.
    ModelSetTextureSet(false);
    s_caps = 0;
    s_valid = false;
    s_calls.clear();
    Acquire(g, 0, 0x20);
    // Two calls: the refused fixed-function form, then the plain material, which keeps both
    // layers.
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[1].kind, "layers");
    EXPECT_EQ(s_calls[1].n, 2u);
}

// The colour moves in steps of a fifth: white to green over 0 to 5, to yellow by 10, to red by 15,
// and red from there on. For 3, red and blue are 255 * 2 / 5 = 102 = 0x66; for 11, green is 255 *
// 4 / 5 = 204 = 0xCC.
TEST_F(MdlMtl, ComplexityColours) {
    struct Case {
        u32 n, color;
    } cases[] = {{0, 0xFFFFFFFF}, {3, 0xFF66FF66}, {5, 0xFF00FF00}, {6, 0xFF33FF00},
                 {10, 0xFFFFFF00}, {11, 0xFFFFCC00}, {15, 0xFFFF0000}, {20, 0xFFFF0000}};
    for (const Case& c : cases)
        EXPECT_EQ(ModelComplexityColor(c.n), c.color) << c.n;
}

}  // namespace

// Runs the generator in memory and compares its output with the bytes compiled in, so a change to
// one without the other fails here. It needs neither the fixture nor the recorder.
TEST(MdlBuiltins, TheCarriedBytesAreWhatTheGeneratorWrites) {
    MbBuiltins built;
    std::string error;
    ASSERT_TRUE(MbBuild(&built, &error)) << error;
    // An ASSERT, because the loop indexes built.files up to this count.
    ASSERT_EQ(built.files.size(), (size_t)MODEL_BUILTIN_AMATS);
    const u32 textures[MODEL_BUILTIN_AMATS] = {2, 2, 2, 2, 3};
    for (u32 i = 0; i < MODEL_BUILTIN_AMATS; ++i) {
        const ModelBuiltinFile& f = ModelBuiltinAmat(i);
        // The string is built from pointer and length, so zero bytes inside the file are compared
        // too.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), f.bytes), built.files[i])
            << "run thv-model-builtins to write " << MB_SOURCE_PATH << " again";
        // "AMAT", version, then the header chunk: id, size, texture array range, texture count.
        ASSERT_GT(f.bytes, 18u);
        // Byte 17 holds the texture count; the length check before it keeps this read within the
        // file.
        EXPECT_EQ(f.data[17], textures[i]) << i;
    }
    const ModelBuiltinProgram& glow = ModelBuiltinGlowProgram();
    // Compared by length as well, since the program is binary data and may hold zero bytes.
    EXPECT_EQ(std::string(static_cast<const char*>(glow.data), glow.bytes), built.glow);
    EXPECT_EQ(glow.constantCount, 12u);
    EXPECT_STREQ(glow.constants[4], "mdlGlowColor");
}

}  // namespace MdlMtlTests
