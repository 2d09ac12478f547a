// Stage vocabulary: shader flags of material flags, sort orders, what each form derives from
// its stages, and the argument masks of fixed-function passes.
#include "Engine/Gr/GrDevice.h"
#include "Tests/Engine/Gr/Material/MaterialTestUtil.h"

namespace {

// The tests call the stage functions with flag words and hand-built stage records and compare the
// results with tables of literal values. A pass is a flat array of records in which a blend record
// closes the texture stages before it; the same facts can also come as one operation per layer, or
// as stages with a separate list of blend operations. Three tests cover these three forms and look
// at the same translucency bits, so a changed rule usually has to be followed through all three.
// The last two tests pass records that the call rewrites in place, and check the fields
// afterwards.
TEST(GrStage, MaterialFlagsGiveShaderFlags) {
    struct Case {
        u32 material;
        u32 shader;
        u32 binary;
    };
    // Shader bit 0x4 is the default and drops out when 0x80 or 0x200000 is set. Combined rows show
    // which flag wins: 0x200000 alone gives 0x1000000 | 0x8, adding 0x100000 turns that into
    // 0x800000 | 0x8, and 0x400000 beside 0x200000 loses its own bit 0x2000000. With 0x80 and
    // 0x200000 together, 0x10 takes the place of 0x8.
    const Case cases[] = {
        {0, 0x4, 0},
        {0x1, 0x2 | 0x4, 0x2},
        {0x8, 0x20 | 0x4, 0},
        {0x10, 0x40 | 0x4, 0},
        {0x20, 0x80 | 0x4, 0x80},
        {0x40, 0x100 | 0x4, 0x100},
        {0x80, 0x10, 0x10},
        {0x200000, 0x8 | 0x1000000, 0},
        {0x80 | 0x200000, 0x10 | 0x1000000, 0x10},
        {0x400, 0x800 | 0x20000000 | 0x4, 0},
        {0x4000, 0x4, 0x1000},
        {0x8000, 0x8000 | 0x20000000 | 0x4, 0},
        {0x10000, 0x10000 | 0x4, 0},
        {0x10000 | 0x100000, 0x800000 | 0x4, 0},
        {0x100000 | 0x200000, 0x800000 | 0x8, 0},
        {0x200000 | 0x400000, 0x1000000 | 0x8, 0},
        {0x400000, 0x2000000 | 0x4, 0},
        {0x800000, 0x20000 | 0x4, 0},
        {0x1000000, 0x80000 | 0x4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrShaderFlagsFromMaterial(c.material), c.shader) << std::hex << c.material;
        EXPECT_EQ(GrShaderFlagsFromBinaryMaterial(c.material), c.binary) << std::hex << c.material;
    }
    // Flags 0x20000 to 0x80000 stay only on shaders of mixed translucent blends.
    EXPECT_EQ(GrMaterialKeptFlags(0xE0001, 0), 0x1u);
    // 0xE0001 is the three flags 0x20000, 0x40000 and 0x80000 plus flag 1. Flag 1 survives in both
    // calls; the other three need bit 0x400000 in the shader flags.
    EXPECT_EQ(GrMaterialKeptFlags(0xE0001, 0x400000), 0xE0001u);
}

TEST(GrStage, SortOrders) {
    const u32 translucent = 0x4000000;
    EXPECT_EQ(GrSortDefault(0, 0), 2u);
    EXPECT_EQ(GrSortDefault(0, translucent), 11u);
    EXPECT_EQ(GrSortDefault(0x200000, 0), 13u);
    // Material flags outrank the translucent default: 0x100000 gives 12 even beside 0x200000,
    // which alone gives 13, and a translucent shader does not pull either result to 11.
    EXPECT_EQ(GrSortDefault(0x100000 | 0x200000, translucent), 12u);
    EXPECT_EQ(GrSortDefault(0x400000, translucent), 14u);

    CLogCapture log;
    struct Case {
        u32 order;
        u32 shader;
        u32 expected;
        const char* message;
    };
    // A rejected order is replaced by 11 for a translucent shader and 2 for an opaque one, the
    // values GrSortDefault gives without material flags. Orders 1 and 3 are refused only for
    // translucent shaders, 5 and 11 only for opaque ones; 12 and 14 pass as opaque.
    const Case cases[] = {
        {1, translucent, 11, "Sort order 1 not valid for translucent material"},
        {3, translucent, 11, "Sort order 3 not valid for translucent material"},
        {4, translucent, 4, nullptr},
        {16, translucent, 16, nullptr},
        {5, 0, 2, "Sort order 5 not valid for opaque material"},
        {11, 0, 2, "Sort order 11 not valid for opaque material"},
        {1, 0, 1, nullptr},
        {3, 0, 3, nullptr},
        {12, 0, 12, nullptr},
        {14, 0, 14, nullptr},
    };
    for (const Case& c : cases) {
        // Empties the capture so that the lines counted below belong to this case alone.
        log.Take();
        EXPECT_EQ(GrSortCheck(c.order, c.shader), c.expected) << c.order;
        const std::vector<std::string> lines = log.Take();
        if (c.message) {
            // This has to be an ASSERT, since lines[0] is read next and would not exist in an
            // empty list.
            ASSERT_EQ(lines.size(), 1u) << c.order;
            EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << c.order;
        }
    }
}

// The initializer is positional: argument mask, colour operation, alpha operation, texture flags,
// layer, array, transform, then the two programs. A new field in GrStageRecord shifts these values
// and those in Blend.
GrStageRecord Stage(u32 alphaOp = GR_TEXOP_NONE, u32 flags = 0, i32 set = 0, u32 argMask = 0x1) {
    return {argMask, 0, alphaOp, flags, 0, set, -1, GR_STAGE_NONE, GR_STAGE_NONE};
}
// The blend operation travels in colorOp, and alphaOp GR_TEXOP_BLEND marks the record as a blend.
// It has no layer, array or transform of its own.
GrStageRecord Blend(u32 op) {
    return {0x7FFFFFFF, op, GR_TEXOP_BLEND, 0, -1, GR_STAGE_UNUSED, GR_STAGE_UNUSED, GR_STAGE_NONE, GR_STAGE_NONE};
}

TEST(GrStage, TranslucencyOfExplicitStages) {
    constexpr u32 T = GR_SHADER_TRANSLUCENT, M = GR_SHADER_MIXED_BLEND, N = GR_SHADER_NO_REPLACE;
    struct Case {
        const char* what;
        std::vector<GrStageRecord> stages;
        u32 expected;  // of T, M and N
    };
    // Operation 0 clears all three bits whether it comes before or after 7. Operations 3 and 13
    // are translucent without M when used alone or repeated, but 3 followed by 13 sets M, and 7
    // sets it by itself. GR_TEXFLAG_ALPHA_KEEP makes the next blend count as opaque; Blend(1) uses
    // that mark up, so a later 7 is translucent again.
    const Case cases[] = {
        {"blend 3 alone", {Stage(), Blend(3)}, T | N},
        {"a second pass with 13", {Stage(), Blend(3), Stage(), Blend(13)}, T | M | N},
        {"13 twice", {Stage(), Blend(13), Stage(), Blend(13)}, T | N},
        {"blend 0 before 7", {Stage(), Blend(0), Stage(), Blend(7)}, 0},
        {"blend 7 then 0", {Stage(), Blend(7), Stage(), Blend(0)}, 0},
        {"blend 7", {Stage(), Blend(7)}, T | M | N},
        {"alpha kept by its stage", {Stage(0, GR_TEXFLAG_ALPHA_KEEP), Blend(7)}, N},
        {"opaque blends", {Stage(), Blend(1), Stage(), Blend(2)}, N},
        {"mark cleared by an opaque blend", {Stage(0, GR_TEXFLAG_ALPHA_KEEP), Blend(1), Stage(), Blend(7)}, T | M | N},
    };
    for (const Case& c : cases) {
        const GrStageDerived d = GrStageDeriveStages((u32)c.stages.size(), c.stages.data());
        EXPECT_EQ(d.flags & (T | M | N), c.expected) << c.what;
    }
    // Ranges, generated coordinates, operation 23 and argument bits.
    std::vector<GrStageRecord> s = {Stage(GR_TEXOP_NONE, 0, 1, 0x4), Stage(GR_TEXOP_NONE, GR_TEXFLAG_TRANSFORM, -2, 0x10),
                                    Blend(0)};
    // Ranges are the highest index plus one: transform 2 gives a count of 3, and array 1 gives a
    // range of 2. The array of -2 does not widen the range but raises the generated coordinates
    // flag.
    s[1].texTransform = 2;
    s[1].colorOp = GR_TEXOP_BUMP;
    const GrStageDerived d = GrStageDeriveStages((u32)s.size(), s.data());
    EXPECT_EQ(d.texArrayRange, 2u);
    EXPECT_EQ(d.transformCount, 3u);
    // The whole word is compared here. That works because the closing Blend(0) contributes none of
    // the translucency bits.
    EXPECT_EQ(d.flags, (u32)(GR_SHADER_EFFECT_TRANSFORMS | GR_SHADER_GENERATED_COORDS | GR_SHADER_CONSTANT_ARG |
                             GR_SHADER_DIFFUSE_ARG));
}

TEST(GrStage, DerivedFlagsOfLayers) {
    constexpr u32 T = GR_SHADER_TRANSLUCENT, M = GR_SHADER_MIXED_BLEND, N = GR_SHADER_NO_REPLACE;
    struct Case {
        std::vector<u32> ops;
        std::vector<u32> flags;
        u32 expected;
    };
    // Each operation here belongs to a layer, without blend records. One opaque operation, first
    // or last, is enough to leave only N: {4, 1} and {2, 7} both do so. Operation 0 removes N as
    // well.
    const Case cases[] = {
        {{4, 1}, {0, 0}, N},
        {{4}, {0}, T | M | N},
        {{3, 3}, {0, 0}, T | N},
        {{3, 13}, {0, 0}, T | M | N},
        {{0, 3}, {0, 0}, 0},
        {{5}, {GR_TEXFLAG_ALPHA_KEEP}, N},
        {{2, 7}, {0, 0}, N},
    };
    for (const Case& c : cases) {
        const u32 n = (u32)c.ops.size();
        std::vector<i32> sets(n, 0), slots(n, -1);
        const GrStageDerived d = GrStageDeriveLayers(n, c.ops.data(), c.flags.data(), sets.data(), slots.data());
        EXPECT_EQ(d.flags & (T | M | N), c.expected) << c.ops[0] << " " << n;
    }
    // Operation 0 in the first layer keeps the translucency bits out of the exact comparison
    // below. Array 4 gives the range 5 and array -3 the generated coordinates;
    // GR_TEXFLAG_COLOR_CONSTANT adds no bit to the expected word.
    const u32 ops[3] = {0, 3, 13};
    const u32 flags[3] = {GR_TEXFLAG_DXTL | GR_TEXFLAG_COLOR_CONSTANT, GR_TEXFLAG_ALPHA_DIFFUSE | GR_TEXFLAG_TRANSFORM,
                          GR_TEXFLAG_WIREFRAME};
    const i32 sets[3] = {0, -3, 4};
    const i32 slots[3] = {-1, 5, 7};
    const GrStageDerived d = GrStageDeriveLayers(3, ops, flags, sets, slots);
    EXPECT_EQ(d.texArrayRange, 5u);
    EXPECT_EQ(d.transformCount, 6u);  // slot 7 has no transform flag
    EXPECT_EQ(d.flags, (u32)(GR_SHADER_DXTL | GR_SHADER_DIFFUSE_ARG | GR_SHADER_GENERATED_COORDS | GR_SHADER_WIREFRAME));
}

TEST(GrStage, DerivedFlagsOfPrograms) {
    std::vector<GrStageRecord> s = {Stage(GR_TEXOP_NONE, GR_TEXFLAG_BUMP, 3), Blend(3), Stage(), Blend(13)};
    u32 blends[2] = {3, 13};
    GrStageDerived d = GrStageDerivePrograms(4, s.data(), 2, blends);
    // Unlike in the stage and layer forms, 3 with 13 does not count as mixed here, and N is not
    // set. The array range is still read from the stages: 3 + 1 = 4.
    EXPECT_EQ(d.flags, (u32)(GR_SHADER_TRANSLUCENT | GR_SHADER_EFFECT_TRANSFORMS));
    EXPECT_EQ(d.texArrayRange, 4u);
    blends[1] = 7;
    EXPECT_EQ(GrStageDerivePrograms(4, s.data(), 2, blends).flags & GR_SHADER_MIXED_BLEND, (u32)GR_SHADER_MIXED_BLEND);
    // The stages still hold Blend(3), yet translucency goes away, so the separate list decides and
    // not the blend records.
    blends[0] = 2;
    EXPECT_EQ(GrStageDerivePrograms(4, s.data(), 2, blends).flags & GR_SHADER_TRANSLUCENT, 0u);
}

TEST(GrStage, ArgumentMasksOfFixedFunctionStages) {
    struct Case {
        bool first;
        bool layer;
        u32 flags;
        u32 alphaOp;
        u32 mask;
        u32 colorOp;  // from 13
        u32 alphaOut;
    };
    // Without a layer, flags 0x8, 0x10, 0x20 and 0x40 give mask bits 0x4, 0x8, 0x10 and 0x20. On a
    // first stage with a layer the same bits move up by six places, so 0x20 gives 0x400, plus 0x1
    // for the texture: 0x401. A stage left with mask 0 has both operations set to 16.
    const Case cases[] = {
        {true, true, 0x20, 16, 0x401, 13, 16},
        {true, true, 0x8, 16, 0x101, 13, 16},
        {true, true, 0x100000, 16, 0x101, 13, 16},
        {true, true, 0, 16, 0x1, 0, 16},
        {true, true, 0x40, 13, 0x803, 0, 13},
        {true, true, 0x10, 13, 0x203, 0, 13},
        {true, true, 0, 13, 0x3, 0, 0},
        {false, true, 0x20, 16, 0x1, 13, 16},
        {false, true, 0, 13, 0x3, 13, 13},
        {true, false, 0x20, 16, 0x10, 13, 16},
        {false, false, 0x8, 16, 0x4, 13, 16},
        {false, false, 0, 16, 0, 16, 16},
        {false, false, 0x40, 13, 0x20, 16, 13},
        {true, false, 0x10 | 0x8, 13, 0x4 | 0x8, 13, 13},
        {false, false, 0, 13, 0, 16, 16},
    };
    for (const Case& c : cases) {
        GrStageRecord stages[3];
        // The mask starts as 0x55, a value no case expects, so a record the call leaves alone
        // fails the comparison.
        const GrStageRecord plain = {0x55, 13, 16, 0, 0, 0, 0, 0, 0};
        stages[0] = plain;
        stages[1] = plain;
        stages[2] = {0x55, 0, GR_TEXOP_BLEND, 0, -1, 0, 0, 0, 0};
        // Only this record varies. The other texture stage stays plain, so position is tested
        // apart from the flags.
        GrStageRecord& s = stages[c.first ? 0 : 1];
        s.texFlags = c.flags;
        s.alphaOp = c.alphaOp;
        s.texLayer = c.layer ? 0 : -1;
        GrStageSetArgumentMasks(3, stages);
        EXPECT_EQ(s.argMask, c.mask) << c.first << c.layer << std::hex << " " << c.flags;
        EXPECT_EQ(s.colorOp, c.colorOp) << c.first << c.layer << std::hex << " " << c.flags;
        EXPECT_EQ(s.alphaOp, c.alphaOut) << c.first << c.layer << std::hex << " " << c.flags;
        EXPECT_EQ(stages[2].argMask, 0u);
        EXPECT_EQ(stages[2].colorOp, 0u);
        for (const GrStageRecord& r : stages) {
            EXPECT_EQ(r.pixelProgram, GR_STAGE_NONE);
            EXPECT_EQ(r.vertexProgram, GR_STAGE_NONE);
        }
    }
}

TEST(GrStage, FlagsOfProducedStages) {
    GrStageRecord generated = {0, 0, 16, GR_TEXFLAG_COORDS_UNUSED, 0, -2, -1, 0, 0};
    GrStageFinishFlags(&generated);
    EXPECT_EQ(generated.texFlags, (u32)(GR_TEXFLAG_COORDS_UNUSED | DDI_TEXFLAG_PROCEDURAL_3D));
    // An ordinary stage reading array 0 loses GR_TEXFLAG_COORDS_UNUSED, and operation 23 adds
    // GR_TEXFLAG_BUMP. The generated stage above and the blend below keep the unused mark.
    GrStageRecord plain = {0, 23, 16, GR_TEXFLAG_COORDS_UNUSED, 0, 0, -1, 0, 0};
    GrStageFinishFlags(&plain);
    EXPECT_EQ(plain.texFlags, (u32)GR_TEXFLAG_BUMP);
    GrStageRecord blend = {0, 0, GR_TEXOP_BLEND, GR_TEXFLAG_COORDS_UNUSED, -1, -1, -1, 0, 0};
    GrStageFinishFlags(&blend);
    EXPECT_EQ(blend.texFlags, (u32)GR_TEXFLAG_COORDS_UNUSED);
}

}  // namespace
