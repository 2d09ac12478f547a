// The texture-stage compiler: layer lists compiled pass by pass to records derived by hand from
// the compiler's rules, and sweeps in which every list either compiles to done or is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Engine/Gr/GrStage.h"

namespace GrStageCompileTests {

namespace {

// The fields of a stage record that differ between cases. A layer of -1 stands for a stage without
// a texture; in the lists below that is the record closing each pass, with alphaOp 24.
struct Expect {
    u32 colorOp, alphaOp;
    i32 layer;
    u32 flags;
};

// ops and flags run in parallel, one entry per layer. The sizes of passes and of its inner lists
// are compared too, so a surplus pass or record fails the test.
struct Case {
    const char* what;
    std::vector<u32> ops, flags;
    std::vector<std::vector<Expect>> passes;  // the records of each pass, in order
};

// Compiles pass after pass with the stage counts the earlier passes reported.
std::vector<std::vector<GrStageRecord>> CompileAll(const std::vector<u32>& ops, const std::vector<u32>& flags,
                                                   u32 stagesPerPass, const char** refusal, u32 maxPasses = 40) {
    std::vector<std::vector<GrStageRecord>> out;
    std::vector<u32> counts;
    for (u32 pass = 0; pass < maxPasses; ++pass) {
        // The entry goes in as the stages available and comes back as the records written, which
        // is why it bounds the copy below. Earlier entries keep their reported counts for the
        // later passes to read. stagesPerPass must not exceed the 32 records of the local array.
        counts.push_back(stagesPerPass);
        GrStageRecord stages[32];
        u32 done = 0;
        *refusal = GrStageCompileChecked((u32)ops.size(), ops.data(), flags.data(), pass, counts.data(), stages, &done);
        if (*refusal)
            return out;
        out.emplace_back(stages, stages + counts[pass]);
        if (done)
            return out;
    }
    *refusal = "never done";
    // The passes so far are returned here and on a refusal alike, so a caller has to look at the
    // refusal before using them.
    return out;
}

TEST(GrStageCompile, ListsCompileToTheirRecords) {
    // Flag 0x400000 on the second layer gives two passes, each with its own closing record. In the
    // carried case the first layer's 0x80000 joins it there: 0x400000 | 0x80000 = 0x480000 on both
    // records of the second pass.
    const Case cases[] = {
        {"one load layer", {0}, {0}, {{{0, 16, 0, 0}, {0, 24, -1, 0}}}},
        {"a load and a modulating layer", {0, 3}, {0, 0}, {{{0, 16, 0, 0}, {3, 16, 1, 0}, {0, 24, -1, 0}}}},
        {"a load with a colour argument", {0}, {0x1}, {{{3, 16, 0, 0x1}, {0, 24, -1, 0}}}},
        {"a reversed load: the argument layer first, the load folded in reversed",
         {0, 3},
         {0, 0x100000},
         {{{7, 16, 1, 0x100000}, {3, 16, 0, 0}, {0, 24, -1, 0}}}},
        {"a new group breaks the pass",
         {0, 0},
         {0, 0x400000},
         {{{0, 16, 0, 0}, {0, 24, -1, 0}}, {{0, 16, 1, 0x400000}, {0, 24, -1, 0x400000}}}},
        {"a carried flag stays in later passes",
         {0, 0},
         {0x80000, 0x400000},
         {{{0, 16, 0, 0x80000}, {0, 24, -1, 0x80000}}, {{0, 16, 1, 0x480000}, {0, 24, -1, 0x480000}}}},
        // The flat materials of the debug draw modes.
        {"overdraw: one modulating layer", {3}, {0}, {{{0, 16, 0, 0}, {3, 24, -1, 0}}}},
        {"layering: two modulating layers, the second a new group",
         {3, 3},
         {0, 0x400000},
         {{{0, 16, 0, 0}, {3, 24, -1, 0}}, {{0, 16, 1, 0x400000}, {3, 24, -1, 0x400000}}}},
        {"translucency: a load with an op-13 argument, then a load in a new group",
         {0, 0},
         {0x22, 0x400000},
         {{{13, 16, 0, 0x22}, {0, 24, -1, 0}}, {{0, 16, 1, 0x400000}, {0, 24, -1, 0x400000}}}},
        {"flat colours: one load with an op-13 argument", {0}, {0x22}, {{{13, 16, 0, 0x22}, {0, 24, -1, 0}}}},
    };
    for (const Case& c : cases) {
        const char* refusal = nullptr;
        const auto passes = CompileAll(c.ops, c.flags, 8, &refusal);
        // The message is only built on failure, when refusal is not null. This and the size checks
        // are fatal because the loops below index the expected lists by the compiled sizes.
        ASSERT_EQ(refusal, nullptr) << c.what << ": " << refusal;
        ASSERT_EQ(passes.size(), c.passes.size()) << c.what;
        for (size_t p = 0; p < passes.size(); ++p) {
            ASSERT_EQ(passes[p].size(), c.passes[p].size()) << c.what << " pass " << p;
            for (size_t s = 0; s < passes[p].size(); ++s) {
                const GrStageRecord& r = passes[p][s];
                const Expect& e = c.passes[p][s];
                EXPECT_EQ(r.colorOp, e.colorOp) << c.what << " pass " << p << " stage " << s;
                EXPECT_EQ(r.alphaOp, e.alphaOp) << c.what << " pass " << p << " stage " << s;
                EXPECT_EQ(r.texLayer, e.layer) << c.what << " pass " << p << " stage " << s;
                EXPECT_EQ(r.texFlags, e.flags) << c.what << " pass " << p << " stage " << s;
                // The same for each record of these lists, so Expect has no field for it.
                EXPECT_EQ(r.pixelProgram, GR_STAGE_NONE);
            }
        }
    }
}

TEST(GrStageCompile, BrokenListsAreRefused) {
    GrStageRecord stages[32];
    // done starts at 7 as a marker: the checks at the end show that refused calls wrote neither
    // done nor counts[0]. The calls share counts, so each relies on the one before leaving it
    // alone.
    u32 counts[4] = {8, 8, 8, 8}, done = 7;
    const u32 op16[] = {16}, op0[] = {0}, argOnly[] = {0x200000}, none[] = {0};
    EXPECT_FALSE(GrStageCompilePass(1, op16, none, 0, counts, stages, &done));
    EXPECT_FALSE(GrStageCompilePass(1, op0, argOnly, 0, counts, stages, &done));
    EXPECT_FALSE(GrStageCompilePass(0, op0, none, 0, counts, stages, &done));
    EXPECT_FALSE(GrStageCompilePass(1, op0, none, 2, counts, stages, &done));  // past the last pass
    // A single load layer takes two records, its own and the closing one, so one stage cannot hold
    // it.
    u32 tooFew[1] = {1};
    EXPECT_FALSE(GrStageCompilePass(1, op0, none, 0, tooFew, stages, &done));
    EXPECT_EQ(done, 7u);
    EXPECT_EQ(counts[0], 8u);
}

// Every list of one and two layers, and random lists of three to eight, each with one stage
// count for all its passes: a list compiles to done within its passes, each pass closed by its
// blend stage and within its stages, textures from its own layers; or it is refused.
TEST(GrStageCompile, SweepsCompileOrRefuse) {
    // Keyed by the text of the reason, so equal reasons add up whatever pointer they came through.
    std::map<std::string, u64> refused;
    u64 compiled = 0;
    u32 mostPasses = 0;
    static const u32 FLAG_BITS[7] = {0x1, 0x2, 0x4, 0x100000, 0x200000, 0x400000, 0x80000};
    // Bit b of the pattern selects FLAG_BITS[b]; pattern 9, bits 0 and 3, gives 0x1 | 0x100000 =
    // 0x100001.
    auto flagsOf = [](u32 pattern) {
        u32 f = 0;
        for (u32 b = 0; b < 7; ++b)
            if (pattern & (1u << b))
                f |= FLAG_BITS[b];
        return f;
    };
    // A fatal assertion in here only leaves the lambda, so the loops below ask HasFatalFailure
    // after each call to stop the sweep.
    auto check = [&](const std::vector<u32>& ops, const std::vector<u32>& flags, u32 stages) {
        const char* refusal = nullptr;
        const auto passes = CompileAll(ops, flags, stages, &refusal, 2 * (u32)ops.size() + 2);
        if (refusal) {
            ++refused[refusal];
            return;
        }
        ++compiled;
        mostPasses = std::max(mostPasses, (u32)passes.size());
        for (const auto& pass : passes) {
            // Must come first, since back() needs a record.
            ASSERT_FALSE(pass.empty());
            ASSERT_LE(pass.size(), stages);
            ASSERT_EQ(pass.back().alphaOp, GR_TEXOP_BLEND);
            for (size_t s = 0; s + 1 < pass.size(); ++s) {
                ASSERT_NE(pass[s].alphaOp, GR_TEXOP_BLEND);
                // -1 is let through before the cast; other negative layers become huge as u32 and
                // fail the comparison.
                ASSERT_TRUE(pass[s].texLayer == -1 || (u32)pass[s].texLayer < ops.size());
            }
        }
    };
    for (u32 count = 1; count <= 2; ++count) {
        const u32 total = count == 1 ? 16 * 128 : 16 * 128 * 16 * 128;
        for (u32 index = 0; index < total; ++index) {
            std::vector<u32> ops, flags;
            // The index is read as digits, 16 ops times 128 flag patterns = 2048 values per layer,
            // first layer lowest. With two layers, index 2051 gives op 3 and pattern 0, then 2051
            // / 2048 = 1 gives op 1 and pattern 0.
            u32 rest = index;
            for (u32 l = 0; l < count; ++l) {
                ops.push_back(rest % 16);
                flags.push_back(flagsOf((rest / 16) % 128));
                rest /= 16 * 128;
            }
            check(ops, flags, 1 + index % 8);
            if (HasFatalFailure())
                return;
        }
    }
    // The fixed seed, with plain remainders instead of library distributions, gives the same lists
    // on every run and platform, so a failure can be repeated.
    std::mt19937 rng(55);
    for (u32 i = 0; i < 1000000; ++i) {
        const u32 count = 3 + rng() % 6;
        std::vector<u32> ops(count), flags(count);
        for (u32 l = 0; l < count; ++l) {
            ops[l] = rng() % 16;
            flags[l] = flagsOf(rng() % 128);
        }
        check(ops, flags, 1 + rng() % 8);
        if (HasFatalFailure())
            return;
    }
    std::string note = "compiled " + std::to_string(compiled) + ", most passes " + std::to_string(mostPasses);
    for (const auto& [why, n] : refused)
        note += "; refused " + std::to_string(n) + ": " + why;
    printf("%s\n", note.c_str());
    RecordProperty("summary", note);
    // Without this the sweep would also pass if every list were refused.
    EXPECT_GT(compiled, 0u);
}

}  // namespace

}  // namespace GrStageCompileTests
