// The game-UI context: its sub-contexts created, reset and destroyed in their order around the
// record, its fields back at their starting values after a reset, and its misuse fatal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kx/Ui/Game/GmContext.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Support/TestSupport.h"

namespace {

// The log the installed procs write to. Creates, resets and destroys share one list, so a test
// compares their order across the three phases as well as within each.
struct CtxCalls {
    std::vector<std::string> calls;
    // The context's map zoom as each sub-context reset saw it.
    std::vector<float> zoomAtReset;
};

// The log is global because the procs are plain functions without arguments and can carry no state
// of their own.
CtxCalls& CC() {
    static CtxCalls calls;
    return calls;
}

// The name is a template argument so that each proc slot gets its own function, which knows what
// to log.
template <const char* NAME>
void CtxRecord() {
    CC().calls.push_back(NAME);
}

// Needs a living context, since GmContextGet is fatal without one. The zoom it notes tells whether
// the context's own fields had been put back yet when the sub-context was reset.
template <const char* NAME>
void CtxRecordReset() {
    CC().calls.push_back(NAME);
    CC().zoomAtReset.push_back(GmContextGet()->mapZoom);
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char ATN_C[] = "atn create", ATN_R[] = "atn reset", ATN_D[] = "atn destroy";
constexpr char GLD_C[] = "guild create", GLD_R[] = "guild reset", GLD_D[] = "guild destroy";
constexpr char HLP_C[] = "help create", HLP_R[] = "help reset", HLP_D[] = "help destroy";
constexpr char OBS_C[] = "observe create", OBS_R[] = "observe reset", OBS_D[] = "observe destroy";
constexpr char PER_C[] = "person create", PER_R[] = "person reset", PER_D[] = "person destroy";
constexpr char SKL_R[] = "skill list reset";

class GmContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is a static that outlives each test, so what the previous test left must go.
        CC() = CtxCalls{};
        GmUiProcs procs{};
        procs.atnContextCreate = CtxRecord<ATN_C>;
        procs.atnContextReset = CtxRecordReset<ATN_R>;
        procs.atnContextDestroy = CtxRecord<ATN_D>;
        procs.guildContextCreate = CtxRecord<GLD_C>;
        procs.guildContextReset = CtxRecordReset<GLD_R>;
        procs.guildContextDestroy = CtxRecord<GLD_D>;
        procs.helpGuideCreate = CtxRecord<HLP_C>;
        procs.helpGuideReset = CtxRecordReset<HLP_R>;
        procs.helpGuideDestroy = CtxRecord<HLP_D>;
        procs.observeContextCreate = CtxRecord<OBS_C>;
        procs.observeContextReset = CtxRecordReset<OBS_R>;
        procs.observeContextDestroy = CtxRecord<OBS_D>;
        procs.personContextCreate = CtxRecord<PER_C>;
        procs.personContextReset = CtxRecordReset<PER_R>;
        procs.personContextDestroy = CtxRecord<PER_D>;
        // The skill list is given a reset but no create or destroy, so a full life logs 5 creates,
        // 6 resets and 5 destroys.
        procs.skillListContextReset = CtxRecordReset<SKL_R>;
        GmSetUiProcs(&procs);
    }
    // Runs after tests that already destroyed their context or made none, so it relies on
    // GmContextDestroy accepting that. The procs are removed last, so they are still installed
    // during the destroy.
    void TearDown() override {
        GmContextDestroy();
        GmSetUiProcs(nullptr);
    }
    // Gives each field that ExpectStart checks a value other than its start; a field added there
    // needs one here too, or its reset goes untested.
    static void Dirty(GmContext* c) {
        for (u32 i = 0; i < GM_DECK_BUILDER_STATES; ++i)
            c->deckBuilderState[i] = 40 + i;
        for (u32 i = 0; i < GM_HERO_COMMANDER_SLOTS; ++i)
            c->heroCommanderSlot[i] = 900 + i;
        for (u32 i = 0; i < 30; ++i)
            c->heroCommanders.Add({(i32)i - 1, i % 7, 1000 + i});
        c->mapZoom = 2.5f;
        c->partyBattleKind = 3;
        c->partySearchTab = 2;
        for (TArray<char16_t>* name : {&c->battleNameA, &c->battleNameB})
            name->Set(u"Ravenwood\0", 10);
    }
    static void ExpectStart(const GmContext* c) {
        for (u32 state : c->deckBuilderState)
            EXPECT_EQ(state, 0u);
        for (u32 slot : c->heroCommanderSlot)
            EXPECT_EQ(slot, 0u);
        EXPECT_EQ(c->heroCommanders.Count(), 0u);
        EXPECT_EQ(c->mapZoom, 1.0f);
        // The battle kind starts at 11 and the zoom at 1, so zeroing the whole record would not
        // restore it.
        EXPECT_EQ(c->partyBattleKind, 11u);
        EXPECT_EQ(c->partySearchTab, 0u);
        for (const TArray<char16_t>* name : {&c->battleNameA, &c->battleNameB}) {
            // Stops before the index below when the array is empty; it leaves only this function,
            // and the calling test goes on.
            ASSERT_EQ(name->Count(), 1u);  // one terminating zero
            EXPECT_EQ((*name)[0], 0);
        }
    }
};

TEST_F(GmContextTest, CreatedEachTimeAtItsStartAndWithItsSubContextsInOrder) {
    // Repeated because a create is fatal while a context stands: each new round shows that the
    // destroy before it really let go.
    for (u32 round = 0; round < 10; ++round) {
        CC().calls.clear();
        GmContextCreate();
        ExpectStart(GmContextGet());
        Dirty(GmContextGet());
        GmContextReset();
        GmContextDestroy();
        // Destruction follows the order of creation, not its reverse.
        EXPECT_EQ(CC().calls, (std::vector<std::string>{ATN_C, GLD_C, HLP_C, OBS_C, PER_C, ATN_R, GLD_R, HLP_R, OBS_R,
                                                        PER_R, SKL_R, ATN_D, GLD_D, HLP_D, OBS_D, PER_D}))
            << round;
    }
}

TEST_F(GmContextTest, AResetRunsTheSubContextsFirstThenReturnsTheFieldsKeepingTheBuffers) {
    GmContextCreate();
    GmContext* c = GmContextGet();
    Dirty(c);
    // The same pointer after the reset, with a count of 0, shows the array emptied without giving
    // up its storage.
    const GmHeroCommanderRecord* commanders = c->heroCommanders.Ptr();
    GmContextReset();
    // One 2.5 for each of the six resets: had the fields gone back first, a reset would have seen
    // 1.
    EXPECT_EQ(CC().zoomAtReset, std::vector<float>(6, 2.5f));
    EXPECT_EQ(GmContextGet(), c);
    ExpectStart(c);
    EXPECT_EQ(c->heroCommanders.Ptr(), commanders);
}

TEST_F(GmContextTest, DestroyingWithoutAContextOnlyDestroysTheSubContexts) {
    GmContextDestroy();
    EXPECT_EQ(CC().calls, (std::vector<std::string>{ATN_D, GLD_D, HLP_D, OBS_D, PER_D}));
    GmContextCreate();  // and a context can be made afterwards
    ExpectStart(GmContextGet());
}

TEST_F(GmContextTest, MisuseIsFatal) {
    // Runs the body through RunChild so that the fatal exit does not end the test program; the
    // text may stand anywhere in the output.
    const auto expectFatal = [](const std::function<void()>& body, const char* text) {
        const auto r = TestSupport::RunChild(body);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
    };
    expectFatal(
        [] {
            GmContextCreate();
            GmContextCreate();
        },
        "!s_context");
    expectFatal([] { GmContextGet(); }, "s_context");
    expectFatal(
        [] {
            // With the procs installed, CtxRecordReset would call GmContextGet and die with the
            // same text.
            GmSetUiProcs(nullptr);  // the context's own check, not a sub-context's
            GmContextReset();
        },
        "s_context");
}

}  // namespace
