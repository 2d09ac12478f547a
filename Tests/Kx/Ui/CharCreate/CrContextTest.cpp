// The creation context on the test clock against the sandbox's game server: the profession
// request (0x5f {chapter, profession}, chapter 0 for a PvP character) with every slot's dye
// (0x83 {item slot, colour}) behind it, the 50 ms and 500 ms debounces, the wait for the
// server's item update, and CR_MSG_READY exactly when the ready value changes.
#include <gtest/gtest.h>

#include <functional>

#include "Tests/Kx/Ui/CharCreate/CrTestEnv.h"

namespace CrContextTests {

using namespace CrTest;

namespace {

constexpr u32 UNKNOWN_ITEM = 0;  // an item update the client has no slot for: it only ends the wait

class CrContextNet : public Fixture {
protected:
    void SetUp() override { Connect(); }
    // The profession request and the seven dyes it carries, in creation slot order.
    static std::vector<Sent> ProfessionRequest(u32 chapter, u32 profession, const u32 colours[7]) {
        std::vector<Sent> out{{0x5f, chapter, profession}};
        const u32 itemSlots[7] = {4, 2, 3, 6, 5, 0, 1};
        for (u32 s = 0; s < 7; ++s)
            out.push_back({0x83, itemSlots[s], colours[s]});
        return out;
    }
    static u32 OtherColour(u32 colour) { return colour == 2 ? 3 : 2; }
};

}  // namespace

TEST_F(CrContextNet, AChapterRequestsItsProfessionWithEverySlotsDye) {
    struct Case {
        bool pvp;
        u32 chapter;
        u32 sentChapter;
    };
    for (const Case& c : {Case{false, 3, 3}, Case{true, 3, 0}, Case{false, 2, 2}}) {
        SCOPED_TRACE(c.pvp);
        CrContext ctx(0);
        ctx.SetPvp(c.pvp);
        EXPECT_EQ(ctx.State(), CR_STATE_CHAPTER);
        ctx.SetChapter(c.chapter);
        EXPECT_EQ(ctx.Race(), c.chapter - 1);
        EXPECT_EQ(ctx.Property(CR_PROP_RACE), c.chapter - 1);
        u32 colours[7];
        for (u32& k : colours)
            k = ctx.Colour(0);
        EXPECT_EQ(Taken(8), ProfessionRequest(c.sentChapter, 1, colours));
        EXPECT_TRUE(ctx.IsWaiting());
        ctx.ItemAdded(UNKNOWN_ITEM);
        EXPECT_FALSE(ctx.IsWaiting());
    }
}

// Two slots' colours 100 ms apart: the first goes at once; the second at the first render after
// the first's item update, once more than 499 ms passed since the second change.
TEST_F(CrContextNet, ColoursWaitForTheItemUpdateAndHalfASecondOfQuiet) {
    CrContext ctx(0);
    ctx.SetPvp(false);
    const u32 d = OtherColour(ctx.Colour(0));
    ctx.SetColour(1, d);
    EXPECT_EQ(Taken(1), (std::vector<Sent>{{0x83, 2, d}}));
    Advance(100);
    ctx.SetColour(2, d);
    EXPECT_TRUE(ctx.IsSlotDeferred(2));
    Advance(100);
    ctx.ItemAdded(UNKNOWN_ITEM);
    struct Step {
        u32 advance;  // ms before the render
        size_t sent;
    };
    for (const Step& s : {Step{0, 0}, Step{399, 0}, Step{1, 1}}) {
        Advance(s.advance);
        ctx.Flush();
        const std::vector<Sent> sent = Taken(s.sent);
        ASSERT_EQ(sent.size(), s.sent) << "at +" << s.advance;
        if (s.sent) {
            EXPECT_EQ(sent[0], (Sent{0x83, 3, d}));
        }
    }
    EXPECT_FALSE(ctx.IsSlotDeferred(2));
    EXPECT_TRUE(ctx.IsSlotPending(2));
}

// A profession chosen while a colour waits goes at the first render after the item update, no
// sooner than 50 ms after the choice, and before the deferred colour.
TEST_F(CrContextNet, AQueuedProfessionGoesBeforeDeferredColours) {
    CrContext ctx(0);
    ctx.SetPvp(false);
    const u32 d = OtherColour(ctx.Colour(0));
    ctx.SetColour(1, d);
    Advance(10);
    ctx.SetColour(2, d);
    Advance(10);
    ctx.QueueProfession(5);
    EXPECT_EQ(ctx.PendingProfession(), 5u);
    Taken(1);
    Advance(10);
    ctx.ItemAdded(UNKNOWN_ITEM);
    ctx.Flush();
    EXPECT_TRUE(Taken(0).empty());
    Advance(39);
    ctx.Flush();
    EXPECT_TRUE(Taken(0).empty());
    Advance(1);
    ctx.Flush();
    const u32 colour = ctx.Colour(0);
    const u32 colours[7] = {colour, d, d, colour, colour, colour, colour};
    EXPECT_EQ(Taken(8), ProfessionRequest(0, 5, colours));
    ctx.SetProfession(5);  // the server's agent update
    ctx.Flush();
    EXPECT_TRUE(Taken(0).empty());
    Advance(450);
    ctx.Flush();
    EXPECT_EQ(Taken(1), (std::vector<Sent>{{0x83, 3, d}}));
}

TEST_F(CrContextNet, AChapterKeepsOnlyAProfessionOfItsOwnChapter) {
    struct Case {
        u32 profession, chapter, requested;
    };
    const Case cases[] = {{8, 2, 8}, {8, 3, 1}, {10, 3, 10}, {9, 2, 1}, {3, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profession);
        CrContext ctx(0);
        ctx.SetPvp(false);
        ctx.SetProfession(c.profession);
        ctx.SetChapter(c.chapter);
        const std::vector<Sent> sent = Taken(8);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], (Sent{0x5f, c.chapter, c.requested}));
    }
}

TEST_F(CrContextNet, NothingIsSentForAPvpEmptySlotOrAfterCreation) {
    CrContext pvp(0);
    pvp.SetPvp(true);
    pvp.SetColour(1, OtherColour(pvp.Colour(1)));
    EXPECT_FALSE(pvp.IsSlotDeferred(1));
    Advance(1000);
    pvp.Flush();
    EXPECT_TRUE(Taken(0).empty());

    CrContext created(0);
    created.SetPvp(false);
    created.SetCreated();
    created.SetColour(1, OtherColour(created.Colour(1)));
    created.QueueProfession(4);
    created.SetChapter(2);
    Advance(1000);
    created.Flush();
    EXPECT_TRUE(Taken(0).empty());
}

TEST_F(CrContextNet, ReadyIsToldExactlyWhenItChanges) {
    CrContext ctx(0);
    ctx.SetPvp(false);
    s_local.clear();
    const u32 d = OtherColour(ctx.Colour(0));
    struct Step {
        const char* what;
        std::function<void()> act;
        bool ready;
        u32 told;  // CR_MSG_READY so far
    };
    const Step steps[] = {
        {"name refused", [&] { ctx.SetNameValid(false); }, false, 0},
        {"name accepted", [&] { ctx.SetNameValid(true); }, true, 1},
        {"accepted again", [&] { ctx.SetNameValid(true); }, true, 1},
        {"colour sent", [&] { ctx.SetColour(1, d); }, false, 2},
        {"colour deferred while waiting", [&] { ctx.SetColour(2, d); }, false, 2},
        {"item update", [&] { ctx.ItemAdded(UNKNOWN_ITEM); }, false, 2},
        {"deferred colour sent", [&] { Advance(600); ctx.Flush(); }, false, 2},
        {"its update", [&] { ctx.ItemAdded(UNKNOWN_ITEM); }, true, 3},
        {"profession queued", [&] { ctx.QueueProfession(2); }, false, 4},
        {"name refused while waiting", [&] { ctx.SetNameValid(false); }, false, 4},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(ctx.IsReady(), s.ready) << s.what;
        EXPECT_EQ(Count(CR_MSG_READY), s.told) << s.what;
    }
}

// The server's profession outside 1..10 is ignored; a good one is told as a profession and an
// appearance change.
TEST_F(CrContextNet, AServerProfessionOutOfRangeIsIgnored) {
    CrContext ctx(0);
    ctx.SetPvp(false);
    s_local.clear();
    for (u32 bad : {0u, 11u, 0xFFFFFFFFu}) {
        ctx.SetProfession(bad);
        EXPECT_EQ(ctx.Profession(), 1u);
    }
    EXPECT_TRUE(s_local.empty());
    ctx.SetProfession(6);
    EXPECT_EQ(ctx.Profession(), 6u);
    EXPECT_EQ(s_local, (std::vector<std::pair<u32, uintptr_t>>{{CR_MSG_PROFESSION, 0}, {CR_MSG_APPEARANCE, 3}}));
}

}  // namespace CrContextTests
