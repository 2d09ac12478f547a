// The skill card, its figures, the skill progress control and the selection highlight: figure
// texts against codes encoded from the texts and numbers the figures name, the card's figures
// and label, content records with both costs or upkeep and a sacrifice, the progress bar's
// maximum for server durations, its layouts in both halves of the screen, and the drag a card
// starts.
#include <cmath>
#include <string>
#include <vector>

#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/Controls/GmCtlSelection.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Kx/Ui/Game/Controls/GmCtlSkStat.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace GmCtlSkCardTests {

// Copies encoded text into an owning string so that EXPECT_EQ compares characters and not
// pointers. Null becomes an empty string, because building a u16string from a null pointer is
// undefined; a null result and an empty one therefore compare equal here.
std::u16string Coded(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

std::u16string Number(TextId id, u32 n) {
    // The expectation stays encoded, so a test names a text id and a number and does not depend on
    // the words the text has in some language.
    return Coded(TextEncode(id, TEXT_PARAM_NUM1, n, 0));
}

std::u16string TextOf(FrameId text) {
    TArray<char16_t> coded;
    FrameSendMessage(text, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
    // The count is checked before the pointer is used, so a control with no text gives an empty
    // string. The string constructor reads up to a terminating zero, so the coded array has to
    // carry one.
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

// A record with the figures by name (the energy code 0 costs nothing).
ConstSkill Record(u32 energyCode, u32 adrenaline, u32 sacrifice, float activation, u32 upkeep, u32 recharge,
                  u32 special = 0, u32 flags = 0) {
    // Value-initialised, so each field not set below is zero and cannot bring a figure of its own
    // into a test.
    ConstSkill s{};
    s.id = 7;
    s.energy = (u8)energyCode;
    s.adrenaline = (u16)adrenaline;
    // The field names do not tell the figure: the sacrifice goes in shown2, the upkeep in
    // scaleA[0], the recharge in data4 and the special figure in shown. The u8 and u16 casts wrap,
    // so a sacrifice of 256 would arrive as 0.
    s.shown2 = (u8)sacrifice;
    s.activation = activation;
    s.scaleA[0] = upkeep;
    s.data4 = recharge;
    s.shown = (u8)special;
    s.flags = flags;
    return s;
}

// Searches the energy table for the first code with a nonzero cost, so the tests hold whatever
// costs the table gives. The result is the code to store in a record, not the cost; expectations
// turn it into the cost with ConstSkillGetEnergy. 0 means that no code has a cost.
u32 EnergyCode() {
    for (u32 code = 0; code < SKILL_ENERGY_CODES; ++code)
        if (ConstSkillGetEnergy(code))
            return code;
    return 0;
}

class GmCtlSkCardTest : public CtlTest::DrawFixture {
protected:
    // Each control is made under root with the same number, 1, so a test that makes several
    // destroys one before making the next. The pass runs before returning, so the caller sees the
    // control after its rectangle has been taken up.
    FrameId Make(FrameProc proc, FrameVec2 at, FrameVec2 size, u32 style = 0) {
        const FrameId f = FrameCreate(root, style, 1, proc, 0, nullptr);
        FrameSetRect(f, at, size);
        Pass();
        return f;
    }
};

// ---- Figures -----------------------------------------------------------------------------------

TEST_F(GmCtlSkCardTest, FigureTexts) {
    const u32 e = EnergyCode();
    ASSERT_NE(ConstSkillGetEnergy(e), 0u);
    // The adrenaline, sacrifice, recharge and special values all differ (26, 15, 20, 9), so a
    // figure that read another one's field would show the wrong number.
    const ConstSkill s = Record(e, 26, 15, 1, 0x20000, 20, 9);
    struct Case {
        u32 kind;
        std::u16string text;
        u32 image, tip;
    } cases[] = {
        {0, Coded(TextEncodeId(3)), 8, 3},
        {1, Number(4, 2), 4, 905},  // 26 adrenaline: 2 strikes' worth, rounded up
        {2, Coded(TextEncode(858, TEXT_PARAM_SEGMENT1, TextEncode(4, TEXT_PARAM_NUM1, 5, 0), 0)), 5, 906},
        {3, Number(4, ConstSkillGetEnergy(e)), 1, 907},
        {4, Coded(TextEncode(858, TEXT_PARAM_SEGMENT1, TextEncode(4, TEXT_PARAM_NUM1, 15, 0), 0)), 7, 73188},
        {5, Coded(TextEncodeId(3)), 2, 910},  // no activation text until the skills windows give one
        {6, Number(4, 20), 3, 908},
        {7, Number(5, 1), 0, 909},
        {8, Coded(TextEncodeId(3)), 6, 3},
        {9, Number(4, 9), 10, 3},
        {10, Coded(TextEncodeId(3)), 8, 3},
    };
    for (const Case& c : cases) {
        // Only the text depends on the record; the image and the tip follow from the kind alone.
        EXPECT_EQ(Coded(GmCtlSkFigureText(&s, c.kind)), c.text) << c.kind;
        EXPECT_EQ(GmCtlSkFigureImage(c.kind), c.image) << c.kind;
        EXPECT_EQ(GmCtlSkFigureTipText(c.kind), c.tip) << c.kind;
    }
    // Asked again after the other kinds, the adrenaline figure must give the same text, so no call
    // may leave something behind that changes a later one.
    EXPECT_EQ(Coded(GmCtlSkFigureText(&s, 1)), Number(4, 2));
    // The exact boundary of the rounding: 25 adrenaline is one strike, while the 26 above already
    // counts as two.
    const ConstSkill strike = Record(0, 25, 0, 0, 0, 0);
    EXPECT_EQ(Coded(GmCtlSkFigureText(&strike, 1)), Number(4, 1));
}

// Which figures a record gives: cost, activation, recharge and the fourth (upkeep, sacrifice or
// the special figure). Content with both costs, or upkeep with a sacrifice, shows energy or the
// upkeep, logged once, never asserting.
TEST_F(GmCtlSkCardTest, TheCardsFiguresByRecord) {
    const u32 e = EnergyCode();
    struct Case {
        const char* name;
        ConstSkill record;
        // The kinds are the numbers FigureTexts uses: 1 adrenaline, 3 energy, 4 sacrifice, 5
        // activation, 6 recharge, 7 upkeep, 9 special. 0 means that the place stays empty.
        u32 kinds[4];
        // Part of the line the record must log, or null when it must log nothing.
        const char* log;
    } cases[] = {
        {"nothing", Record(0, 0, 0, 0, 0, 0), {0, 0, 0, 0}, nullptr},
        {"energy", Record(e, 0, 0, 0.25f, 0, 10), {3, 5, 6, 0}, nullptr},
        {"adrenaline", Record(0, 50, 0, 0, 0, 0), {1, 0, 0, 0}, nullptr},
        {"both costs", Record(e, 50, 0, 0, 0, 0), {3, 0, 0, 0}, "both an energy and an adrenaline cost"},
        {"hidden recharge", Record(0, 0, 0, 0, 0, 0x7FFFFFFF), {0, 0, 0, 0}, nullptr},
        {"upkeep", Record(0, 0, 0, 0, 0x20000, 0), {0, 0, 0, 7}, nullptr},
        {"sacrifice", Record(0, 0, 10, 0, 0, 0), {0, 0, 0, 4}, nullptr},
        {"upkeep and sacrifice", Record(0, 0, 10, 0, 0x20000, 0), {0, 0, 0, 7},
         "both an energy upkeep and a health sacrifice"},
        {"special with flag 1", Record(0, 0, 0, 0, 0, 0, 5, 1), {0, 0, 0, 9}, nullptr},
        {"special without", Record(0, 0, 0, 0, 0, 0, 5, 0), {0, 0, 0, 0}, nullptr},
    };
    u32 id = 100;
    for (Case& c : cases) {
        // The conflict is logged once per skill, so each case needs an id of its own. With a
        // shared id, "both costs" (103) would use up the line that "upkeep and sacrifice" (107)
        // expects. This is why the loop takes the cases by non-const reference.
        c.record.id = id++;
        TestSupport::LogLines log;
        // Filled with a nonzero value, so a place expected to be 0 passes only if the function
        // writes it.
        u32 kinds[4] = {9, 9, 9, 9};
        GmCtlSkCardFigures(&c.record, kinds);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(kinds[i], c.kinds[i]) << c.name << " figure " << i;
        GmCtlSkCardFigures(&c.record, kinds);  // logged once a skill
        // "both an" begins both conflict messages, so this counts either one. After two calls on
        // the same record the count must be 1, or 0 for a record without a conflict; the check
        // below tells which message it was.
        EXPECT_EQ(log.Count("both an"), c.log ? 1u : 0u) << c.name;
        if (c.log) {
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        }
    }
}

// ---- Card --------------------------------------------------------------------------------------

TEST_F(GmCtlSkCardTest, TheCardsChildrenFollowItsSkill) {
    const FrameId card = Make(GmCtlSkCardProc, {100, 100}, {300, 200});
    u32 withFigures = 0;
    // Looks for the first skill that has both a cost and a recharge figure, so the test does not
    // depend on a particular id. Valid ids run from 1 to SKILLS - 1.
    for (u32 id = 1; id < SKILLS && !withFigures; ++id) {
        u32 kinds[4];
        GmCtlSkCardFigures(ConstSkillGet(id), kinds);
        if (kinds[0] && kinds[2])
            withFigures = id;
    }
    // Without such a skill the checks below could pass on a card that shows no figures at all.
    ASSERT_NE(withFigures, 0u);
    u32 kinds[4];
    GmCtlSkCardFigures(ConstSkillGet(withFigures), kinds);
    FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_SKILL, withFigures, 0);
    Pass();
    // The four figure children are numbered in a row from GM_CTL_SK_CARD_CHILD_COST in the order
    // of kinds, so child i must exist exactly when kinds[i] is not 0.
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_COST + i) != 0, kinds[i] != 0) << i;
    EXPECT_EQ(TextOf(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_NAME)), Coded(TextEncodeId(ConstSkillGet(withFigures)->name)));
    // A server id past the table is no skill: logged, the figures gone.
    TestSupport::LogLines log;
    // SKILLS is the first id past the table, the smallest one that must be refused.
    FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_SKILL, SKILLS, 0);
    Pass();
    EXPECT_TRUE(log.Contains("not in the skill table"));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_COST + i), 0u) << i;
    // The name child stays, unlike the figures, and falls back to text 1.
    EXPECT_EQ(TextOf(FrameGetChild(card, GM_CTL_SK_CARD_CHILD_NAME)), Coded(TextEncodeId(1)));
    FrameDestroy(card);
}

// Flags 6 show label 903; 4 alone 904; 1 only desaturates the icon and leaves the label hidden.
TEST_F(GmCtlSkCardTest, TheLabelByFlags) {
    const FrameId card = Make(GmCtlSkCardProc, {100, 100}, {300, 200});
    FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_SKILL, 1, 0);
    // Fetched once for all the cases: the label exists whether or not it is shown, and the flags
    // change only its visibility and text.
    const FrameId label = FrameGetChild(card, GM_CTL_SK_CARD_CHILD_LABEL);
    struct Case {
        u32 flags;
        bool shown;
        TextId text;
    } cases[] = {{6, true, 903}, {4, true, 904}, {2, true, 903}, {1, false, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        // The cases share one card, so the changes between them are tested too: 6 to 4 swaps the
        // text of a visible label, and 2 to 1 hides it. Flag 2 wins over 4, as 6 holds both and
        // shows 903.
        FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_FLAGS, c.flags, 0);
        Pass();
        EXPECT_EQ(FrameIsShown(label), c.shown) << c.flags;
        if (c.shown) {
            EXPECT_EQ(TextOf(label), Coded(TextEncodeId(c.text))) << c.flags;
        }
    }
    FrameDestroy(card);
}

// A left press asks the parent, which may refuse; when allowed, a drag of kind 8 carrying
// {skill, agent, 8} reaches a drop target.
TEST_F(GmCtlSkCardTest, ADragCarriesTheSkillAndAgent) {
    u32 allow = 0, asked = 0, dropType = 0;
    SkillDragData dropped{};
    // The card's parent is root, so its question arrives here. The lambda captures by reference,
    // so a later change to allow changes the answer without a new handler.
    FrameTest::E().handlers[root] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        if (hdr.msgId == FRAME_MSG_NOTIFY) {
            const NotifyParams* n = reinterpret_cast<const NotifyParams*>(w);
            if (n->notifyId == GM_CTL_SK_CARD_NOTIFY_MAY_DRAG) {
                // The notification's data points to a u32 that the parent fills in; the card reads
                // its permission from there.
                ++asked;
                *reinterpret_cast<u32*>(n->data) = allow;
            }
        }
        return FrameDefProc(hdr, w, l);
    };
    const FrameId target = Place("target", 600, 100, 100, 100);
    FrameSetMouseFlags(target, MOUSE_FLAG_DROP, 0);
    FrameTest::E().handlers[target] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        // The cast is made for each message, but d is read only in the two drag messages, where w
        // does point to a FrameDragMsg.
        const FrameDragMsg* d = reinterpret_cast<const FrameDragMsg*>(w);
        if (hdr.msgId == FRAME_MSG_DRAG_OVER)
            *reinterpret_cast<u32*>(d->accepted) = 1;
        if (hdr.msgId == FRAME_MSG_DROP) {
            dropType = d->dragType;
            // Copied by value, so the checks after the drag do not rely on the card's drag data
            // still being there.
            dropped = *static_cast<const SkillDragData*>(d->data);
        }
        return FrameDefProc(hdr, w, l);
    };
    const FrameId card = Make(GmCtlSkCardProc, {100, 100}, {300, 200});
    FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_SKILL, 5, 0);
    FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_AGENT, 42, 0);
    Pass();
    // The press at (390, 290) is 10 units inside the card's far edges, 100 + 300 and 100 + 200.
    // The release at (650, 150) is in the middle of the 100 x 100 target placed at (600, 100).
    auto drag = [&] {
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 390, 290, 0);
        FrameInputTest::Mouse(EVENT_MOUSE_DOWN, 0, 390, 290, 1);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_MOVE, 0, 650, 150, 1);
        Pass();
        FrameInputTest::Mouse(EVENT_MOUSE_UP, 0, 650, 150, 0);
        Pass();
    };
    drag();
    EXPECT_EQ(asked, 1u);
    // A refused drag still asks once, but nothing reaches the target, so dropType keeps its
    // starting 0.
    EXPECT_EQ(dropType, 0u);
    allow = 1;
    drag();
    // The second drag asks again: the earlier refusal is not remembered.
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(dropType, GM_DRAG_SKILL);
    EXPECT_EQ(dropped.skill, 5u);
    EXPECT_EQ(dropped.agent, 42u);
    EXPECT_EQ(dropped.slot, 8u);
    FrameTest::E().handlers.erase(target);
    FrameDestroy(card);
    FrameDestroy(target);
}

// ---- Progress ----------------------------------------------------------------------------------

// Milliseconds rounded up; server durations that are no time finish at once, huge ones are held
// to the largest maximum.
TEST_F(GmCtlSkCardTest, TheProgressBarsMaximumForADuration) {
    struct Case {
        float seconds;
        // The bar's maximum is the duration in milliseconds: 1.0001 s is 1000.1 ms and becomes
        // 1001. 4294967.5 s is 4,294,967,500 ms, just above the largest u32, and is held at
        // 0xFFFFFFFF. Zero, negative, infinite and NaN durations give 1 of 1, a full bar; infinity
        // is thus treated as no time and not as a huge one.
        u32 max, current;
    } cases[] = {
        {0.25f, 250, 0},       {1.0001f, 1001, 0},     {2, 2000, 0},
        {-1, 1, 1},            {NAN, 1, 1},            {INFINITY, 1, 1},
        {-INFINITY, 1, 1},     {0, 1, 1},              {1e10f, 0xFFFFFFFF, 0},
        {4294967.5f, 0xFFFFFFFF, 0},
    };
    const FrameId p = Make(GmCtlSkProgressProc, {100, 600}, {300, 40});
    const FrameId bar = FrameGetChild(p, GM_CTL_SK_PROGRESS_CHILD_BAR);
    for (const Case& c : cases) {
        FrameSendMessage(p, GM_CTL_SK_PROGRESS_MSG_SET_DURATION, (uintptr_t)&c.seconds, 0);
        // No case expects a maximum of 0 or a current value of 7, so a query that the bar leaves
        // unanswered fails the comparison.
        u32 max = 0, current = 7;
        FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_MAX, 0, (uintptr_t)&max);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_CURRENT, 0, (uintptr_t)&current);
        EXPECT_EQ(max, c.max) << c.seconds;
        EXPECT_EQ(current, c.current) << c.seconds;
    }
    FrameDestroy(p);
}

// 300 x 40: the icon at the left, the bar to its right centred; 40 x 40: the bar under the
// icon in the upper half of the screen, above the control in the lower half (y grows upward).
TEST_F(GmCtlSkCardTest, ProgressLayouts) {
    // With y growing upward, the first position puts the 40-high control 60 below the top edge of
    // the screen, and the second puts it 60 above the bottom edge.
    const float top = FrameGetRootSize().y - 100, bottom = 60;
    struct Case {
        FrameVec2 at, size;
        bool wide, lower;
    } cases[] = {{{100, top}, {300, 40}, true, false},
                 {{100, bottom}, {300, 40}, true, true},
                 {{100, top}, {40, 40}, false, false},
                 {{100, bottom}, {40, 40}, false, true}};
    for (const Case& c : cases) {
        const FrameId p = Make(GmCtlSkProgressProc, c.at, c.size);
        Pass();
        const FrameId bar = FrameGetChild(p, GM_CTL_SK_PROGRESS_CHILD_BAR);
        const FrameId icon = FrameGetChild(p, GM_CTL_SK_PROGRESS_CHILD_ICON);
        // The bar's natural height is measured and not written down, so the expected layout holds
        // for whatever height the bar's art gives it.
        const float g = FrameMeasure(bar, {c.size.x, c.size.y}).y;
        // With a height of 0, the place below the control (-g) would be the control's own bottom
        // edge and the upper-half case would prove nothing.
        ASSERT_GT(g, 0.0f);
        FrameVec2 barAt, barSize, iconAt, iconSize;
        FrameGetMetrics(bar, &barAt, &barSize, nullptr, nullptr);
        FrameGetMetrics(icon, &iconAt, &iconSize, nullptr, nullptr);
        // The metrics are relative to the control: the icon is at 0, 0 although the control itself
        // stands at x 100.
        EXPECT_EQ(iconAt.x, 0.0f);
        EXPECT_EQ(iconAt.y, 0.0f);
        EXPECT_EQ(iconSize.x, 40.0f);
        EXPECT_EQ(iconSize.y, 40.0f);
        if (c.wide) {
            // Beside the icon the bar may be no taller than the control, so its height is cut to
            // 40 and the rest is split evenly: a height of 10 would put it at y 15. Its width is
            // what the icon leaves, 300 - 40 = 260.
            const float b = std::min(g, 40.0f);
            EXPECT_EQ(barAt.x, 40.0f);
            EXPECT_FLOAT_EQ(barAt.y, (40 - b) / 2);
            EXPECT_EQ(barSize.x, 260.0f);
            EXPECT_FLOAT_EQ(barSize.y, b);
        } else {
            EXPECT_EQ(barAt.x, 0.0f);
            // The narrow layout puts the bar outside the control's own rectangle. A bar 10 high
            // would span -10 to 0 in the upper half of the screen and 40 to 50 in the lower half,
            // so it always lies on the side towards the middle of the screen.
            EXPECT_FLOAT_EQ(barAt.y, c.lower ? 40.0f : -g) << c.lower;
            EXPECT_EQ(barSize.x, 40.0f);
            EXPECT_FLOAT_EQ(barSize.y, g);
        }
        FrameDestroy(p);
    }
}

// The finished look fills the bar at once with message 71 and brings end art 1; the
// interrupted look stops the bar and brings end art 2 and 3; the bar's end reaches the parent.
TEST_F(GmCtlSkCardTest, ProgressLooksAndTheEndOfTheBar) {
    std::vector<u32> notes;
    FrameTest::E().handlers[root] = [&](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
        // Notifications with ids below FRAME_NOTIFY_EX are left out, so the whole list can be
        // compared with the single note expected.
        if (hdr.msgId == FRAME_MSG_NOTIFY && reinterpret_cast<const NotifyParams*>(w)->notifyId >= FRAME_NOTIFY_EX)
            notes.push_back(reinterpret_cast<const NotifyParams*>(w)->notifyId);
        return FrameDefProc(hdr, w, l);
    };
    const FrameId p = Make(GmCtlSkProgressProc, {100, 100}, {300, 40});
    const FrameId bar = FrameGetChild(p, GM_CTL_SK_PROGRESS_CHILD_BAR);
    FrameSendMessage(p, GM_CTL_SK_PROGRESS_MSG_SET_SKILL, 3, 0);
    u32 skill = 0;
    FrameSendMessage(p, GM_CTL_SK_PROGRESS_MSG_GET_SKILL, (uintptr_t)&skill, 0);
    EXPECT_EQ(skill, 3u);
    const float seconds = 0.5f;
    FrameSendMessage(p, GM_CTL_SK_PROGRESS_MSG_SET_DURATION, (uintptr_t)&seconds, 0);
    // Half a second takes about 25 steps of 0.02 s. The limit of 40 steps, 0.8 s, makes a bar that
    // never ends fail the check below instead of looping forever.
    for (int i = 0; i < 40 && notes.empty(); ++i) {
        float step[2] = {0.02f, 0.02f};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)step, 0);
        Pass(0.02f);
    }
    ASSERT_EQ(notes, std::vector<u32>{GM_CTL_SK_PROGRESS_NOTIFY_DONE});
    // Starts the bar again, at 0 of 500, so that the finish message meets a bar that is still
    // running.
    FrameSendMessage(p, GM_CTL_SK_PROGRESS_MSG_SET_DURATION, (uintptr_t)&seconds, 0);
    FrameSendMessage(p, GM_CTL_SK_PROGRESS_MSG_FINISH_FULL, 0, 0);
    Pass();
    u32 max = 0, current = 0;
    FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_MAX, 0, (uintptr_t)&max);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_CURRENT, 0, (uintptr_t)&current);
    // A finished bar is full as 1 of 1, the same state a duration of no time gives, and not as 500
    // of 500.
    EXPECT_EQ(max, 1u);
    EXPECT_EQ(current, 1u);
    EXPECT_NE(FrameGetChild(p, GM_CTL_SK_PROGRESS_CHILD_FINISHED), 0u);
    FrameSendMessage(p, GM_CTL_SK_PROGRESS_MSG_INTERRUPT, 0, 0);
    Pass();
    EXPECT_NE(FrameGetChild(p, GM_CTL_SK_PROGRESS_CHILD_INTERRUPTED), 0u);
    EXPECT_NE(FrameGetChild(p, GM_CTL_SK_PROGRESS_CHILD_INTERRUPTED_GLOW), 0u);
    FrameDestroy(p);
    const FrameId bare = Make(GmCtlSkProgressProc, {100, 100}, {300, 40}, GM_CTL_SK_PROGRESS_STYLE_NO_ICON);
    FrameSendMessage(bare, GM_CTL_SK_PROGRESS_MSG_FINISH, 0, 0);
    EXPECT_EQ(FrameGetChild(bare, GM_CTL_SK_PROGRESS_CHILD_ICON), 0u);
    // Without the icon, finishing brings no end art either.
    EXPECT_EQ(FrameGetChild(bare, GM_CTL_SK_PROGRESS_CHILD_FINISHED), 0u);
    FrameDestroy(bare);
}

// ---- Selection highlight -------------------------------------------------------------------------

TEST_F(GmCtlSkCardTest, TheSelectionHighlight) {
    const FrameId f = Make(GmCtlSelectionProc, {100, 100}, {200, 20});
    // Nothing is drawn until the control is hovered or selected.
    EXPECT_EQ(CtlTest::LayerModels(f, 0).size(), 0u);
    struct Step {
        u32 msg, value;
        size_t models;
    } steps[] = {{GM_CTL_SELECTION_MSG_SET_HOVER, 1, 1},
                 {GM_CTL_SELECTION_MSG_SET_HOVER, 1, 1},
                 {GM_CTL_SELECTION_MSG_SET_SELECTED, 1, 1},
                 {GM_CTL_SELECTION_MSG_SET_HOVER, 0, 1},
                 {GM_CTL_SELECTION_MSG_SET_SELECTED, 0, 0}};
    // The steps build on one another on the same frame. A repeated hover, or a selection on top of
    // a hover, must not add a second model; ending the hover keeps the model because the selection
    // still needs it, and only clearing both removes it.
    for (const Step& s : steps) {
        FrameSendMessage(f, s.msg, s.value, 0);
        Pass();
        EXPECT_EQ(CtlTest::LayerModels(f, 0).size(), s.models) << s.msg << " " << s.value;
    }
    FrameDestroy(f);
}

}  // namespace GmCtlSkCardTests
