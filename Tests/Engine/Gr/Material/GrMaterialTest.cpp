// The creators: sharing, sort orders, shader flags, the build of file materials against what
// their creators gave, readiness and programs.
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Tests/Engine/Gr/Material/MaterialTestUtil.h"

namespace {

// Sets up layer materials in one call and reads back their collages. The tests compare records by
// pointer to see what is shared, and shader and collage ids to see which part differs.
class GrMaterialTest : public MaterialTest {
protected:
    HGrMaterial Layers(std::vector<u32> ops, std::vector<u32> flags = {}, std::vector<i32> sets = {},
                       u32 materialFlags = 0, u32 sortOrder = 0) {
        const std::vector<HGrTexture> t = Textures((u32)ops.size());
        // An empty list is passed as null, which means defaults. A list that is given must have
        // one entry per operation, because the creator receives a single count for all of them.
        return Keep(GrMaterialCreate((u32)ops.size(), t.data(), ops.data(), flags.empty() ? nullptr : flags.data(),
                                     sets.empty() ? nullptr : sets.data(), nullptr, materialFlags, sortOrder));
    }
    // Asks for the collage anew and copies its ids out, so a result can be compared after the
    // collage has refreshed its own list.
    std::vector<u32> Collage(HGrMaterial m) {
        u32 count = 0;
        const u32* ids = nullptr;
        GrMaterialGetCollage(Info(m).collageId, &count, &ids);
        return std::vector<u32>(ids, ids + count);
    }
};

TEST_F(GrMaterialTest, LayerMaterialsAreSharedAndALaterLoadDropsTheLayersBelow) {
    const std::vector<HGrTexture> t = Textures(3, 10);
    // Operation 0 loads, so layer 1 replaces what layer 0 produced and layer 0 is dropped. Of the
    // textures 10, 11 and 12 the collage keeps 11 and 12.
    const u32 ops[3] = {2, 0, 5};
    HGrMaterial a = Keep(GrMaterialCreate(3, t.data(), ops, nullptr, nullptr, nullptr, 0, 0));
    HGrMaterial b = Keep(GrMaterialCreate(3, t.data(), ops, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(GrMaterialFromHandle(a), GrMaterialFromHandle(b));
    EXPECT_EQ(Collage(a), (std::vector<u32>{11, 12}));
    const PassStages p = ReadPass(Info(a).shaderId, 0);
    ASSERT_EQ(p.result, 1u);
    ASSERT_EQ(p.stages.size(), 3u);  // two layers and the blend stage
    // Layer 2 with operation 5 has moved to stage 1, because the dropped layer leaves no gap.
    EXPECT_EQ(p.stages[1].colorOp, 5u);
    // Another sort order is another record over the same shader.
    HGrMaterial c = Keep(GrMaterialCreate(3, t.data(), ops, nullptr, nullptr, nullptr, 0, 3));
    EXPECT_NE(GrMaterialFromHandle(a), GrMaterialFromHandle(c));
    EXPECT_EQ(Info(a).shaderId, Info(c).shaderId);
}

// Sort order 0 leaves the choice to the creator. An explicit order has to fit the kind of
// material, or it is logged and replaced by the default.
TEST_F(GrMaterialTest, SortOrdersOfCreatedMaterials) {
    struct Case {
        std::vector<u32> ops;
        u32 materialFlags;
        u32 sortOrder;
        u32 expected;
        const char* message;
    };
    // The defaults are 2 for opaque and 11 for translucent, and the flags 0x100000, 0x200000 and
    // 0x400000 select 12, 13 and 14. Order 5 for an opaque material therefore ends as 2, while 13
    // is accepted for it as given.
    const Case cases[] = {
        {{0}, 0, 0, 2, nullptr},
        {{3}, 0, 0, 11, nullptr},
        {{0}, 0x200000, 0, 13, nullptr},
        {{0}, 0x100000, 0, 12, nullptr},
        {{0}, 0x400000, 0, 14, nullptr},
        {{3}, 0, 1, 11, "Sort order 1 not valid for translucent material"},
        {{0}, 0, 5, 2, "Sort order 5 not valid for opaque material"},
        {{0}, 0, 13, 13, nullptr},
    };
    for (const Case& c : cases) {
        m_log.Take();
        HGrMaterial m = Layers(c.ops, {}, {}, c.materialFlags, c.sortOrder);
        EXPECT_EQ(Info(m).sortOrder, c.expected) << c.ops[0] << " " << c.sortOrder;
        // Without an expected message the shorter text "Sort order" is searched, so a complaint
        // about another order would be noticed too.
        EXPECT_EQ(m_log.Count(c.message ? c.message : "Sort order"), c.message ? 1u : 0u) << c.sortOrder;
    }
}

TEST_F(GrMaterialTest, ShaderFlagsOfLayerMaterials) {
    // No culling, clockwise stencil decrement: base 16, 0x1000000 and order 13.
    HGrMaterial m = Layers({0}, {}, {}, 0x80 | 0x200000);
    // The mask leaves just the base bits and the stencil bit, so other flags of the shader do not
    // affect the comparison.
    EXPECT_EQ(Info(m).shaderFlags & (GR_SHADER_BASE_MASK | GR_SHADER_STENCIL_DECR), 0x10u | 0x1000000u);
    EXPECT_EQ(Info(m).sortOrder, 13u);
    // Layers {4, 1} stay opaque.
    EXPECT_EQ(Info(Layers({4, 1})).shaderFlags & GR_SHADER_TRANSLUCENT, 0u);
    EXPECT_EQ(Info(Layers({4, 1})).sortOrder, 2u);
    // Generated coordinates: the stage says so and the shader carries 0x100000.
    HGrMaterial g = Layers({0, 3}, {0, 0}, {0, -2});
    EXPECT_TRUE(Info(g).shaderFlags & GR_SHADER_GENERATED_COORDS);
    const PassStages p = ReadPass(Info(g).shaderId, 0);
    ASSERT_EQ(p.stages.size(), 3u);
    EXPECT_EQ(p.stages[1].texFlags & DDI_TEXFLAG_PROCEDURAL_3D, (u32)DDI_TEXFLAG_PROCEDURAL_3D);
    EXPECT_EQ(p.stages[1].texArray, -2);
    EXPECT_EQ(p.stages[0].texFlags & DDI_TEXFLAG_PROCEDURAL_3D, 0u);
    // The generated set needs no coordinates from the model. Only set 0 counts, which gives a
    // range of 0 + 1 = 1.
    EXPECT_EQ(GrMaterialGetTexArrayRange(GrMaterialFromHandle(g)), 1u);
    // Alpha-keeping layers keep the flag only under the operations that blend.
    HGrMaterial k = Layers({3}, {GR_TEXFLAG_ALPHA_KEEP});
    EXPECT_TRUE(Info(k).shaderFlags & GR_SHADER_TRANSLUCENT);
}

TEST_F(GrMaterialTest, ArgumentMasksOfLayerStagesByFlag) {
    // The first stage of a pass takes its second argument from the diffuse colour or the
    // constant, or loads; later stages combine with what came before.
    struct Case {
        u32 flags;
        u32 firstMask;
        u32 laterMask;
    };
    // The colour sources add 0x400 or 0x100 to the first mask, and the alpha sources 0x800 or
    // 0x200. A later stage loses that source bit, but the 0x2 of the alpha flags stays: 0x803
    // becomes 0x3, while 0x401 becomes 0x1.
    const Case cases[] = {
        {0, 0x1, 0x1},
        {GR_TEXFLAG_COLOR_DIFFUSE | 0x1, 0x401, 0x1},
        {GR_TEXFLAG_COLOR_CONSTANT | 0x1, 0x101, 0x1},
        {GR_TEXFLAG_ALPHA_DIFFUSE | 0x1, 0x803, 0x3},
        {GR_TEXFLAG_ALPHA_CONSTANT | 0x1, 0x203, 0x3},
    };
    for (const Case& c : cases) {
        // Both layers get the same operation and flags, so a difference between their masks can
        // come from their position alone.
        HGrMaterial m = Layers({13, 13}, {c.flags, c.flags});
        const PassStages p = ReadPass(Info(m).shaderId, 0);
        ASSERT_EQ(p.stages.size(), 3u);
        EXPECT_EQ(p.stages[0].argMask, c.firstMask) << std::hex << c.flags;
        EXPECT_EQ(p.stages[1].argMask, c.laterMask) << std::hex << c.flags;
        EXPECT_EQ(p.stages[2].argMask, 0u);
    }
}

TEST_F(GrMaterialTest, BadLayerFlagsAndSparseCoordinateSetsAreFatal) {
    const std::vector<HGrTexture> t = Textures(2);
    const u32 ops[2] = {0, 3};
    const u32 identity[2] = {0, GR_TEXFLAG_TEXTURE_IDENTITY};
    // A death test runs its statement in a child process, so the test goes on after it. The empty
    // pattern accepts whatever text the failure prints.
    EXPECT_DEATH(GrMaterialCreate(2, t.data(), ops, identity, nullptr, nullptr, 0, 0), "");
    const u32 blends[1] = {0};
    const u32 counts[1] = {3};
    const u32 masks[3] = {1, 1, 1};
    const HGrTexture textures[3] = {t[0], t[1], t[0]};
    const u32 colorOps[3] = {0, 3, 3};
    const u32 alphaOps[3] = {16, 16, 16};
    // Sets 0 and 2 are used but 1 is not. The creator takes this gap as a fatal error.
    const i32 sparse[3] = {0, 2, 0};
    EXPECT_DEATH(GrMaterialCreateStages(1, blends, counts, 3, masks, textures, colorOps, alphaOps, nullptr, sparse,
                                        nullptr, 0, 0),
                 "");
    // The order of the sets does not matter as long as none is left out. The range is the highest
    // set plus one, 2 + 1 = 3.
    const i32 dense[3] = {0, 2, 1};
    HGrMaterial m = Keep(GrMaterialCreateStages(1, blends, counts, 3, masks, textures, colorOps, alphaOps, nullptr,
                                                dense, nullptr, 0, 0));
    EXPECT_EQ(GrMaterialGetTexArrayRange(GrMaterialFromHandle(m)), 3u);
}

TEST_F(GrMaterialTest, ExplicitStagesKeepTheirPassesAndPackTheirTextures) {
    const std::vector<HGrTexture> t = Textures(2, 40);
    const u32 blends[2] = {17, 13};
    // The counts cut the flat stage arrays into passes: stages 0 and 1 belong to pass 0, stage 2
    // to pass 1. Their sum has to equal the stage count of 3.
    const u32 counts[2] = {2, 1};
    const u32 masks[3] = {0x1, 0x4, 0x1};
    // The stage without a texture takes no place in the collage. The third stage therefore refers
    // to layer 1, not 2, and the collage is {40, 41}.
    const HGrTexture textures[3] = {t[0], nullptr, t[1]};
    const u32 colorOps[3] = {0, 3, 23};
    const u32 alphaOps[3] = {16, 16, 16};
    const u32 flags[3] = {GR_TEXFLAG_CARRY, GR_TEXFLAG_WIREFRAME | GR_TEXFLAG_TRANSFORM, 0};
    // A slot is read just where the stage carries the transform flag. Slots 4 and 9 are ignored
    // and slot 1 is used, so the transform count is 1 + 1 = 2.
    const i32 slots[3] = {4, 1, 9};
    HGrMaterial m = Keep(GrMaterialCreateStages(2, blends, counts, 3, masks, textures, colorOps, alphaOps, flags,
                                                nullptr, slots, 0, 0));
    EXPECT_EQ(Collage(m), (std::vector<u32>{40, 41}));
    const GrMaterialInfo info = Info(m);
    EXPECT_TRUE(info.shaderFlags & GR_SHADER_EFFECT_TRANSFORMS);
    EXPECT_TRUE(info.shaderFlags & GR_SHADER_WIREFRAME);
    EXPECT_TRUE(info.shaderFlags & GR_SHADER_CONSTANT_ARG);
    EXPECT_EQ(GrMaterialGetTransformCount(GrMaterialFromHandle(m)), 2u);
    PassStages p = ReadPass(info.shaderId, 0);
    ASSERT_EQ(p.result, 1u);
    ASSERT_EQ(p.stages.size(), 3u);
    // Tells whether the pass that was read is the final one: 0 here, and 1 for the second pass
    // below.
    EXPECT_EQ(p.last, 0u);
    EXPECT_EQ(p.stages[0].texLayer, 0);
    EXPECT_EQ(p.stages[0].texTransform, -1);
    EXPECT_EQ(p.stages[1].texLayer, -1);
    EXPECT_EQ(p.stages[1].texTransform, 1);
    // The blend stage gathers the carry flag of stage 0 and the wireframe flag of stage 1, but not
    // the transform flag, which concerns a single stage. The pass blend 17 comes out as operation
    // 1.
    const GrStageRecord blend = {0x7FFFFFFF, 1, 24, GR_TEXFLAG_CARRY | GR_TEXFLAG_WIREFRAME, -1,
                                 0x7FFFFFFF, 0x7FFFFFFF, GR_STAGE_NONE, GR_STAGE_NONE};
    EXPECT_TRUE(SameStage(p.stages[2], blend)) << StageText(p.stages[2]);
    p = ReadPass(info.shaderId, 1);
    ASSERT_EQ(p.stages.size(), 2u);
    EXPECT_EQ(p.last, 1u);
    EXPECT_EQ(p.stages[0].texLayer, 1);
    // The caller passed 0 as flags for this stage, so the creator added the bump flag itself.
    EXPECT_EQ(p.stages[0].texFlags, (u32)GR_TEXFLAG_BUMP);
    EXPECT_EQ(p.stages[1].colorOp, 13u);
}

TEST_F(GrMaterialTest, ProgramMaterialsAndSharedPrograms) {
    const u8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const char* names[2] = {"fogColor", "scroll"};
    const char* others[1] = {"other"};
    HGrMaterialProgram ps = Keep(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 8, bytes, 2, names));
    // The type and the bytes identify a program and the constant names do not. This handle
    // therefore leads to the object made above, while the vertex program with the same bytes is a
    // separate object.
    HGrMaterialProgram same = Keep(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 8, bytes, 1, others));
    HGrMaterialProgram vs = Keep(GrMaterialProgramCreate(GR_PROGRAM_VERTEX, 8, bytes, 1, others));
    auto* psObject = static_cast<CGrMaterialProgram*>(HandleLookup(ps, GR_MATERIAL_PROGRAM_KEY));
    EXPECT_EQ(psObject, HandleLookup(same, GR_MATERIAL_PROGRAM_KEY));
    auto* vsObject = static_cast<CGrMaterialProgram*>(HandleLookup(vs, GR_MATERIAL_PROGRAM_KEY));
    EXPECT_EQ(psObject->m_type, (u32)GR_ID_PIXEL_PROGRAM);
    EXPECT_EQ(vsObject->m_type, (u32)GR_ID_VERTEX_PROGRAM);
    // The program keeps its own constant names.
    u32 count, constants;
    const void* data;
    const char* const* list;
    GrMaterialProgramGetData(psObject->m_id, &count, &data, &constants, &list);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(std::memcmp(data, bytes, 8), 0);
    ASSERT_EQ(constants, 2u);
    // The names of the first creator stay. Had the second call replaced them, the count would be 1
    // and the name "other".
    EXPECT_STREQ(list[1], "scroll");
    GrMaterialVertexProgramGetData(vsObject->m_id, &count, &data, &constants, &list);
    ASSERT_EQ(constants, 1u);
    EXPECT_STREQ(list[0], "other");

    const std::vector<HGrTexture> t = Textures(3, 60);
    const HGrMaterialProgram pixel[2] = {ps, ps};
    // The second pass has no vertex program. Its blend stage must then show the none value instead
    // of inheriting the program of pass 0.
    const HGrMaterialProgram vertex[2] = {vs, nullptr};
    // The textures and the per-texture lists are flat: the first two entries belong to pass 0 and
    // the third to pass 1.
    const u32 textureCounts[2] = {2, 1};
    const u32 flags[3] = {0, GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_BUMP};
    const i32 sets[3] = {0, 1, 0};
    // Only the second texture has the transform flag, so slot 5 is ignored and the transform count
    // is 2 + 1 = 3. The highest coordinate set in use is 1, which gives a range of 2.
    const i32 slots[3] = {5, 2, 0};
    const u32 blends[2] = {3, 13};
    HGrMaterial m = Keep(GrMaterialCreateProgram(2, pixel, vertex, textureCounts, t.data(), flags, sets, slots,
                                                 blends, 0, 0));
    const GrMaterialInfo info = Info(m);
    // The flags are compared whole, so an additional one would fail as well. Translucency comes
    // from blend 3 of the first pass, and with it the default sort order 11.
    const u32 expected = GR_SHADER_PROGRAM | GR_SHADER_VERTEX_PROGRAM | GR_SHADER_TRANSLUCENT |
                         GR_SHADER_EFFECT_TRANSFORMS | GR_SHADER_CULL_CCW;
    EXPECT_EQ(info.shaderFlags, expected);
    EXPECT_EQ(info.sortOrder, 11u);
    EXPECT_EQ(GrMaterialGetTexArrayRange(GrMaterialFromHandle(m)), 2u);
    EXPECT_EQ(GrMaterialGetTransformCount(GrMaterialFromHandle(m)), 3u);
    PassStages p = ReadPass(info.shaderId, 0);
    ASSERT_EQ(p.stages.size(), 3u);
    const GrStageRecord second = {3, 0, 16, GR_TEXFLAG_TRANSFORM, 1, 1, 2, GR_STAGE_NONE, GR_STAGE_NONE};
    EXPECT_TRUE(SameStage(p.stages[1], second)) << StageText(p.stages[1]);
    // The programs belong to the pass, so their ids stand in its blend stage. The texture stages
    // before it hold the none value.
    const GrStageRecord blend = {0x7FFFFFFF, 3, 24, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF, psObject->m_id, vsObject->m_id};
    EXPECT_TRUE(SameStage(p.stages[2], blend)) << StageText(p.stages[2]);
    p = ReadPass(info.shaderId, 1);
    ASSERT_EQ(p.stages.size(), 2u);
    // Texture layers are numbered across the whole material, so the first texture of pass 1 has
    // number 2.
    EXPECT_EQ(p.stages[0].texLayer, 2);
    EXPECT_EQ(p.stages[1].vertexProgram, GR_STAGE_NONE);
    // The same passes again share the shader.
    HGrMaterial again = Keep(GrMaterialCreateProgram(2, pixel, vertex, textureCounts, t.data(), flags, sets, slots,
                                                     blends, 0, 0));
    EXPECT_EQ(GrMaterialFromHandle(again), GrMaterialFromHandle(m));
}

// Adds materials whose header promises one thing while the creator gives another. The mismatch
// comes to light when the material is built, not when it is created.
class GrMaterialBuildTest : public GrMaterialTest {
protected:
    // A material of embedded bytes expecting `expected` textures and transforms, given others.
    HGrMaterial Embedded(const CbMaterialHeader& header, u32 textures, u32 transforms, u32 firstId = 200,
                         std::vector<HGrTexture> given = {}) {
        const std::string bytes = CbMaterialFile({CbMaterialHeaderChunk(header)});
        // Textures passed by the caller take precedence, and then `textures` and `firstId` have no
        // effect.
        if (given.empty())
            given = Textures(textures, firstId);
        // The entries are all 3, because just their number is compared with the header.
        std::vector<u32> list(transforms, 3);
        return Keep(GrMaterialCreateFromData((u32)bytes.size(), bytes.data(), (u32)given.size(), given.data(),
                                             transforms, list.data(), 0));
    }
    bool Valid(HGrMaterial m) { return GrMaterialBuildAndCheck(GrMaterialFromHandle(m)); }
};

TEST_F(GrMaterialBuildTest, FilesAreCheckedAgainstTheirCreators) {
    CbMaterialHeader h;
    h.textureCount = 3;
    // Too many textures are logged and tolerated, while too few make the material invalid, as its
    // stages could then refer to textures that do not exist. The transform counts below follow the
    // same rule.
    EXPECT_TRUE(Valid(Embedded(h, 4, 0)));
    EXPECT_EQ(m_log.Count("Material expected 3 textures but got 4."), 1u);
    EXPECT_FALSE(Valid(Embedded(h, 2, 0)));
    EXPECT_EQ(m_log.Count("Material expected 3 textures but got 2."), 1u);
    m_log.Take();
    EXPECT_TRUE(Valid(Embedded(h, 3, 0)));
    EXPECT_TRUE(m_log.Take().empty());

    h.textureCount = 1;
    h.texTransformRange = 2;
    EXPECT_TRUE(Valid(Embedded(h, 1, 3)));
    EXPECT_EQ(m_log.Count("Material embedded expected 2 texture transform indices but got 3."), 1u);
    EXPECT_FALSE(Valid(Embedded(h, 1, 1)));
    EXPECT_EQ(m_log.Count("Material embedded expected 2 texture transform indices but got 1."), 1u);

    // Texture types: a file expecting a cube texture given a flat one stays valid.
    h.texTransformRange = 0;
    // The types are a bit mask with one bit per texture. Bit 0 expects a cube texture first, but
    // the given one is flat, so the collage has 0x0.
    h.textureTypes = 0x1;
    EXPECT_TRUE(Valid(Embedded(h, 1, 0)));
    EXPECT_EQ(m_log.Count("Embedded material texture types 0x1 don't match collage 0x0!"), 1u);
    h.textureCount = 2;
    h.textureTypes = 0x2;
    // The cube texture stands first and the flat one second, so the collage has 0x1 while the
    // header expects 0x2. The number of textures agrees and cannot add a message of its own.
    const std::vector<HGrTexture> cube = {Texture(300, DDI_TEXTURE_CUBE), Texture(301)};
    m_log.Take();
    EXPECT_TRUE(Valid(Embedded(h, 2, 0, 0, cube)));
    EXPECT_EQ(m_log.Count("texture types"), 1u);  // 0x2 against 0x1
    const std::string bytes = CbMaterialFile({CbMaterialHeaderChunk(h)});
    const std::u16string path = WriteFile("types.amat", bytes);
    // Same header and textures as above, but loaded by path, so the message has to name the file
    // instead of calling the material embedded.
    HGrMaterial file = Keep(GrMaterialCreateFromFile(path.c_str(), 2, cube.data(), 0, nullptr, 0));
    EXPECT_TRUE(Valid(file));
    const std::string narrow(path.begin(), path.end());
    EXPECT_EQ(m_log.Count("Material '" + narrow + "' texture types 0x2 don't match collage 0x1!"), 1u);
}

TEST_F(GrMaterialBuildTest, TheFilesBitsGiveTheSharedShaderThatCarriesThem) {
    CbMaterialHeader h;
    h.bits = 0x80 | 0x1;  // translucent, second transform set
    h.sortCode = 8;       // sort order 11
    const std::string bytes = CbMaterialFile({CbMaterialHeaderChunk(h)});
    const std::u16string path = WriteFile("bits.amat", bytes);
    const std::vector<HGrTexture> t = Textures(1, 400);
    // The creator's flag 0x1 arrives in the shader as 0x2. It must survive when the bits of the
    // file are added.
    HGrMaterial first = Keep(GrMaterialCreateFromFile(path.c_str(), 1, t.data(), 0, nullptr, 0x1));
    CGrMaterial* record = GrMaterialFromHandle(first);
    // The id is copied before the build, because building replaces the record's shader and the old
    // one may then be gone.
    const u32 before = record->m_shader->m_id;
    EXPECT_EQ(record->m_shader->m_flags, 0x2u);
    // Asking for the info builds the material. From here on the record holds a shader with the
    // creator's flags and those of the file combined.
    const GrMaterialInfo info = Info(first);
    EXPECT_EQ(info.shaderFlags, 0x2u | GR_SHADER_TRANSLUCENT | GR_SHADER_EFFECT_TRANSFORMS);
    EXPECT_EQ(info.sortOrder, 11u);
    EXPECT_NE(info.shaderId, before);
    EXPECT_FALSE(GrIdIsValid(GR_ID_MATERIAL, before));  // nothing else held the first shader
    // A later material of the file shares the shader with the file's bits at once.
    HGrMaterial second = Keep(GrMaterialCreateFromFile(path.c_str(), 1, t.data(), 0, nullptr, 0x1));
    // The shader is read straight from the record and not through Info, so no build in between
    // could be what brought it there.
    EXPECT_EQ(GrMaterialFromHandle(second)->m_shader->m_id, info.shaderId);
    // The record changed its shader during the build, yet a creator with the same inputs must
    // still find it.
    EXPECT_EQ(GrMaterialFromHandle(second), record);
}

TEST_F(GrMaterialBuildTest, MaterialsWaitingForTexturesAreReadyOnceTheyLoaded) {
    HGrTexture t = Texture(500, 0, false);
    const u32 op = 0;
    HGrMaterial waiting = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, GR_MATFLAG_WAIT_TEXTURES, 0));
    // Same texture and operation without the wait flag. It is ready although the texture is not
    // loaded, so the flag must also keep the two materials from sharing one answer.
    HGrMaterial plain = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(GrMaterialIsReady(waiting));
    EXPECT_TRUE(GrMaterialIsReady(plain));
    GrMaterialFake::TextureObject(t)->loaded = true;
    EXPECT_TRUE(GrMaterialIsReady(waiting));
    GrMaterialFake::TextureObject(t)->loaded = false;
    EXPECT_TRUE(GrMaterialIsReady(waiting));  // once ready, stays ready
    // An invalid material is never ready; an unbuilt file material waiting for textures neither.
    CbMaterialHeader h;
    // The file expects 9 textures and is given 1, so the build refuses it.
    h.textureCount = 9;
    EXPECT_FALSE(GrMaterialIsReady(Embedded(h, 1, 0, 510)));
    const std::u16string path = WriteFile("wait.amat", CbMaterialFile({CbMaterialHeaderChunk(CbMaterialHeader{})}));
    // This texture is already loaded, so the missing build is what holds readiness back.
    HGrTexture loaded = Texture(520);
    HGrMaterial unbuilt = Keep(GrMaterialCreateFromFile(path.c_str(), 1, &loaded, 0, nullptr, GR_MATFLAG_WAIT_TEXTURES));
    // Asking for readiness does not build the material. It turns ready after the explicit build on
    // the next line.
    EXPECT_FALSE(GrMaterialIsReady(unbuilt));
    EXPECT_TRUE(GrMaterialBuildAndCheck(GrMaterialFromHandle(unbuilt)));
    EXPECT_TRUE(GrMaterialIsReady(unbuilt));
}

// A collage keeps the data ids it has looked up until the generation moves on. Whoever changes the
// data behind a texture must therefore also advance the generation, or the old id stays in use.
TEST_F(GrMaterialTest, CollagesRefreshTheirDataIdsWhenTheGenerationChanges) {
    HGrTexture t = Texture(600);
    const u32 op = 0;
    HGrMaterial m = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(Collage(m), (std::vector<u32>{600}));
    // Changes the id behind the collage's back. The next check still expects 600, because the
    // generation is the same.
    GrMaterialFake::TextureObject(t)->dataId = 601;
    EXPECT_EQ(Collage(m), (std::vector<u32>{600}));
    GrMaterialFake::BumpGeneration();
    EXPECT_EQ(Collage(m), (std::vector<u32>{601}));
}

}  // namespace

namespace {

TEST_F(GrMaterialTest, TheCoresOwnUsersShareLayerMaterialsByObject) {
    HGrTexture t = Texture(800);
    // The other creator takes the texture's object instead of its handle. Both must lead to the
    // same key, or the record would not be shared.
    CHandleObject* object = HandleLookup(t, GR_TEXTURE_KEY);
    const u32 op = 0;
    HGrMaterial handle = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
    CGrMaterial* record = GrMaterialCreateLayersRef(1, &object, &op, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(record, GrMaterialFromHandle(handle));
    EXPECT_EQ(record->RefCount(), 2);  // the handle's and ours
    // The call above returned a reference that belongs to the test. Releasing it brings the count
    // from 2 back to 1, the one held by the handle.
    GrMaterialRelease(record);
    EXPECT_EQ(GrMaterialFromHandle(handle)->RefCount(), 1);
    // Material flags a file material may not carry are fatal.
    EXPECT_DEATH(GrMaterialCreateFromFile(u"x.amat", 1, &t, 0, nullptr, 0x10), "");
}

}  // namespace
