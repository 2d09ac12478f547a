// The effect monitor on the test clock: the icons' sort-group order and a renewed icon's move to
// the end of its group, two casters of one skill as one icon, the shown level, the flash before
// the end and the dimmed expired icon, the morale and counter icons, the grid from the corner
// the monitor stands nearest, its measure, the clicks' requests, server ids past the codes, and
// the mission state icon of the current map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Game/GmEffect.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Ui/Skills/SkillsTestEnv.h"
#include "Tests/Support/LogLines.h"

namespace GmEffectTests {

constexpr u32 SELF = 10, CASTER_A = 21, CASTER_B = 22;

// The character client as the monitor reads it.
struct Buffs {
    std::vector<CharCliBuffTarget> targets;
    std::vector<CharCliBuffSource> sources;
    std::map<u32, u32> morale, counter;
    std::vector<std::vector<u32>> sent;  // {request, words...}
    // The mission state's: the current map, the two completion sets (one word), its medal
    // level and the mission counts.
    u32 map = MISSION_MAPS, set1 = 0, set2 = 0, medals = 0, countA = 0, countB = 0;
};
Buffs s_buffs;

uintptr_t Bits(float f) {
    u32 b;
    memcpy(&b, &f, sizeof b);
    return b;
}

// A recorder of the game-select broadcasts.
std::vector<std::vector<u32>> s_selects;
i32 SelectRecorder(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_GAME_SELECT && wparam && lparam >= 2) {
        const uintptr_t* w = (const uintptr_t*)wparam;
        s_selects.push_back({(u32)w[0], (u32)w[1]});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmEffectTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        SkillsTest::Begin();
        UiIconInit();
        s_buffs = Buffs{};
        s_selects.clear();
        SkillsTest::s_world.controlled = SELF;
        GmUiProcs p = GmProcs();
        p.charBuffTargetEnum = [](u32 agent, u32* i, CharCliBuffTarget* out) {
            if (agent != SELF || *i >= s_buffs.targets.size())
                return false;
            *out = s_buffs.targets[(*i)++];
            return true;
        };
        p.charBuffSourceEnum = [](u32 agent, u32* i, CharCliBuffSource* out) {
            if (agent != SELF || *i >= s_buffs.sources.size())
                return false;
            *out = s_buffs.sources[(*i)++];
            return true;
        };
        p.charAgentGetMorale = [](u32 agent) { return s_buffs.morale.count(agent) ? s_buffs.morale[agent] : 100u; };
        p.charAgentGetCounter = [](u32 agent) { return s_buffs.counter[agent]; };
        p.charSendSkillEffectAction = [](u32 agent, u32 skill) { s_buffs.sent.push_back({0x21, agent, skill}); };
        p.charSendUpkeepAction = [](u32 agent, u32 buff) { s_buffs.sent.push_back({0x20, agent, buff}); };
        p.charDropUpkeep = [](u32 buff) { s_buffs.sent.push_back({0x28, buff}); };
        p.charSendAgentAction = [](u32 action, u32 agent) { s_buffs.sent.push_back({0, action, agent}); };
        p.missionGetMapId = [] { return s_buffs.map; };
        p.charGetMapBitSet1 = [](u32* words) -> const u32* {
            *words = 1;
            return &s_buffs.set1;
        };
        p.charGetMapBitSet2 = [](u32* words) -> const u32* {
            *words = 1;
            return &s_buffs.set2;
        };
        p.charGetMapBitsA = [](u32) { return s_buffs.medals; };
        p.charGetMissionCountA = [] { return s_buffs.countA; };
        p.charGetMissionCountB = [] { return s_buffs.countB; };
        GmSetUiProcs(&p);
        m_recorder = FrameCreate(root, 0, 900, SelectRecorder, 0, nullptr);
        FrameRegisterBroadcast(m_recorder, UI_MSG_GAME_SELECT);
    }
    void TearDown() override {
        SkillsTest::End();
        DrawFixture::TearDown();
        UiIconShutdown();
    }
    FrameId Monitor(u32 style, FrameVec2 at, FrameVec2 size) {
        const FrameId m = FrameCreate(root, style, m_nextId++, GmEffectProc, 0, nullptr);
        FrameSetRect(m, at, size);
        Pass();
        return m;
    }
    static void Give(FrameId monitor, u32 agent) { FrameSendMessage(monitor, GM_EFFECT_MSG_SET_AGENT, agent, 0); }
    static CharCliBuffTarget Target(u32 skill, u32 buff, u32 source = CASTER_A, u32 level = 1, float duration = 0) {
        return {skill, level, buff, source, duration, TimeGetMs()};
    }
    static void Add(const CharCliBuffTarget& t, u32 agent = SELF) {
        FrameBroadcastWords(UI_MSG_BUFF_TARGET_ADD, {agent, (uintptr_t)&t});
    }
    static std::vector<u32> Codes(FrameId monitor) {
        std::vector<u32> codes;
        for (FrameId c = FrameEnumChildren(monitor, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(monitor, FRAME_REL_NEXT_CHILD, c))
            codes.push_back(FrameGetChildId(c));
        return codes;
    }
    static u32 Skill(u32 skill) { return CTL_EFFECT_SKILL_FIRST + skill; }
    static GmEffectSkillInfo Info(FrameId monitor, u32 skill) {
        GmEffectSkillInfo info{};
        const FrameId icon = FrameGetChild(monitor, Skill(skill));
        EXPECT_NE(icon, 0u) << "skill " << skill;
        if (icon)
            FrameSendMessage(icon, GM_EFFECT_ICON_MSG_GET_INFO, (uintptr_t)&info, 0);
        return info;
    }
    static void MouseDown(FrameId icon, u32 doubleClick = 0) {
        FrameMouseMsg m{};
        m.over = 1;
        m.doubleClick = doubleClick;
        FrameMsgSend(FrameFromId(icon), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&m, 0);
    }
    // Time passes on the frames' clock, in steps of 0.05 s: as many as make the time asked (a
    // float summed step by step fell short of 25.95 s after 519 steps and took a 520th, which,
    // when the client's clock had ticked a millisecond since the buff's start, began its flash).
    void Wait(float seconds) {
        const long steps = std::lround(seconds / 0.05f);
        for (long step = 0; step < steps; ++step) {
            const float s[2] = {0.05f, 0.05f};
            FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)s, 0);
            Pass(0.05f);
        }
    }
    FrameId m_recorder = 0;
    u32 m_nextId = 75;
};

// Icons stand in group order: morale, counter, then the skill types 8, 4, 22, 5, 10, 3, 19, 12,
// 6, any other type of 1..29, and last a type outside it (logged); a renewed icon moves to the
// end of its group. Upkeeps have a group of their own, before the skills.
TEST_F(GmEffectTest, IconsInGroupOrder) {
    // Skill id -> type: the skill ids are the types plus 100, so that the order reads by type.
    const u32 types[] = {6, 3, 8, 12, 0, 22, 4, 19, 10, 5, 7, 30};
    for (u32 type : types)
        SkillsTest::Make(100 + type, type);
    SkillsTest::Make(200, 3);
    u32 buff = 1;
    for (u32 type : types)
        s_buffs.targets.push_back(Target(100 + type, buff++));
    s_buffs.morale[SELF] = 90;
    s_buffs.counter[SELF] = 3;
    TestSupport::LogLines log;
    const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, {0, 0}, {800, 52});
    Give(m, SELF);
    Add(Target(200, buff++));
    const std::vector<u32> order = {GM_EFFECT_CODE_MORALE, GM_EFFECT_CODE_COUNTER,
                                    Skill(108), Skill(104), Skill(122), Skill(105), Skill(110), Skill(103),
                                    Skill(200), Skill(119), Skill(112), Skill(106), Skill(107), Skill(100), Skill(130)};
    EXPECT_EQ(Codes(m), order);
    EXPECT_EQ(log.Count("could not be assigned to a sort group"), 2u);
    // Skill 103 renewed: after 200, the other of type 3.
    FrameBroadcastWords(UI_MSG_BUFF_TARGET_EXTEND, {2, 1, Bits(5)});
    std::vector<u32> renewed = order;
    std::swap(renewed[7], renewed[8]);
    EXPECT_EQ(Codes(m), renewed);
    EXPECT_EQ(GmEffectGroup(CTL_EFFECT_UPKEEP_FIRST + 7, 0), 3u);
    EXPECT_EQ(GmEffectGroup(GM_EFFECT_CODE_MISSION, 0), 0u);
    EXPECT_EQ(GmEffectGroup(Skill(1), 29), 13u);
}

// Two casters of one skill make one icon of two entries, sorted by level; the highest shows,
// less 100 from 100 up. Removing a buff takes its entry; the last one takes the icon. The same
// holds for a monitor filled from the client's records.
TEST_F(GmEffectTest, CastersOfOneSkill) {
    SkillsTest::Make(50, 3);
    const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, {0, 0}, {400, 52});
    Give(m, SELF);
    Add(Target(50, 1, CASTER_A, 103));
    Add(Target(50, 2, CASTER_B, 7));
    Add(Target(50, 3, CASTER_B, 9), CASTER_A);  // on another agent
    EXPECT_EQ(Codes(m), std::vector<u32>{Skill(50)});
    EXPECT_EQ(Info(m, 50).entries, 2u);
    EXPECT_EQ(Info(m, 50).level, 3u);
    FrameBroadcast(UI_MSG_BUFF_TARGET_REMOVE, 1, 0);
    EXPECT_EQ(Info(m, 50).entries, 1u);
    EXPECT_EQ(Info(m, 50).level, 7u);
    FrameBroadcast(UI_MSG_BUFF_TARGET_REMOVE, 2, 0);
    EXPECT_TRUE(Codes(m).empty());

    s_buffs.targets = {Target(50, 4, CASTER_A, 2), Target(50, 5, CASTER_B, 12)};
    const FrameId filled = Monitor(GM_EFFECT_STYLE_FIXED, {0, 100}, {400, 52});
    Give(filled, SELF);
    EXPECT_EQ(Info(filled, 50).entries, 2u);
    EXPECT_EQ(Info(filled, 50).level, 12u);
    // Another agent empties it; none leaves it empty.
    Give(filled, CASTER_A);
    EXPECT_TRUE(Codes(filled).empty());
}

// A timed effect flashes from clamp(0.2 t, 2, 4) s before its end: at 8 s of 10 s, 26 s of 30 s,
// from the start under 2 s; once expired it stays dimmed until the server removes it. A start
// time later than now starts no timer.
TEST_F(GmEffectTest, FlashBeforeTheEnd) {
    struct Case {
        float duration, quiet;  // no flash up to `quiet`, a flash within 0.2 s after
    };
    const Case cases[] = {{10, 8}, {30, 26}, {1.5f, 0}};
    u32 skill = 60;
    for (const Case& c : cases) {
        SkillsTest::Make(skill, 3);
        const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, {0, 0}, {400, 52});
        Give(m, SELF);
        Add(Target(skill, skill, CASTER_A, 1, c.duration));
        EXPECT_NEAR(Info(m, skill).duration, c.duration, 0.05f);  // the client clock moves on
        Wait(c.quiet - 0.05f);
        EXPECT_FLOAT_EQ(Info(m, skill).opacity, 1.0f) << c.duration;
        Wait(0.1f);
        EXPECT_FLOAT_EQ(Info(m, skill).opacity, GM_EFFECT_DIM) << c.duration;
        Wait(c.duration - c.quiet + 0.2f);
        EXPECT_FLOAT_EQ(Info(m, skill).opacity, GM_EFFECT_DIM) << c.duration;
        Wait(2);
        EXPECT_FLOAT_EQ(Info(m, skill).opacity, GM_EFFECT_DIM) << c.duration;
        FrameDestroy(m);
        ++skill;
    }
    SkillsTest::Make(70, 3);
    const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, {0, 0}, {400, 52});
    Give(m, SELF);
    TestSupport::LogLines log;
    CharCliBuffTarget ahead = Target(70, 9, CASTER_A, 1, 10);
    ahead.startTime = TimeGetMs() + 5000;
    Add(ahead);
    EXPECT_EQ(Info(m, 70).duration, 0.0f);
    EXPECT_TRUE(log.Contains("no timer"));
}

// Morale: 90 shows image 1 and "-10%", 110 image 0 and "+10%", 100 removes the icon; a counter
// shows its number and goes at 0.
TEST_F(GmEffectTest, MoraleAndCounter) {
    const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, {0, 0}, {400, 52});
    Give(m, SELF);
    struct Case {
        u32 morale, image;
        std::u16string text;
    };
    const Case cases[] = {{90, 1, u"-10%"}, {110, 0, u"+10%"}};
    for (const Case& c : cases) {
        s_buffs.morale[SELF] = c.morale;
        FrameBroadcastWords(UI_MSG_MORALE, {SELF, c.morale});
        const FrameId icon = FrameGetChild(m, GM_EFFECT_CODE_MORALE);
        ASSERT_NE(icon, 0u);
        u32 image = 99;
        FrameSendMessage(FrameGetChild(icon, 1), CTL_IMAGELIST_MSG_GET_INDEX, 0, (uintptr_t)&image);
        EXPECT_EQ(image, c.image) << c.morale;
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(icon, 2), &text);
        EXPECT_EQ(std::u16string(text.Ptr()), c.text);
    }
    s_buffs.morale[SELF] = 100;
    FrameBroadcastWords(UI_MSG_MORALE, {SELF, 100});
    EXPECT_EQ(FrameGetChild(m, GM_EFFECT_CODE_MORALE), 0u);

    s_buffs.counter[SELF] = 4;
    FrameBroadcastWords(UI_MSG_KEY_VALUE_SET, {SELF, 4});
    ASSERT_NE(FrameGetChild(m, GM_EFFECT_CODE_COUNTER), 0u);
    s_buffs.counter[SELF] = 0;
    FrameBroadcastWords(UI_MSG_KEY_VALUE_SET, {SELF, 0});
    EXPECT_EQ(FrameGetChild(m, GM_EFFECT_CODE_COUNTER), 0u);
}

// The grid starts at the corner the monitor stands nearest: upper left from its top left, lower
// right from its bottom right; a taller monitor fills columns. 12 icons of 52 in one row ask
// for 624 x 52.
TEST_F(GmEffectTest, GridFromItsCorner) {
    for (u32 s = 1; s <= 3; ++s)
        SkillsTest::Make(s, 3);
    const FrameVec2 rootSize = FrameGetRootSize();
    struct Case {
        FrameVec2 at, size;
        float x[3], y[3];  // the icons' positions in the monitor
    };
    const Case cases[] = {
        {{0, rootSize.y - 100}, {200, 100}, {0, 52, 104}, {48, 48, 48}},
        {{rootSize.x - 200, 0}, {200, 100}, {148, 96, 44}, {0, 0, 0}},
        {{0, rootSize.y - 200}, {52, 200}, {0, 0, 0}, {148, 96, 44}},
    };
    for (const Case& c : cases) {
        const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, c.at, c.size);
        Give(m, SELF);
        for (u32 s = 1; s <= 3; ++s)
            Add(Target(s, s));
        Pass();
        for (u32 s = 1; s <= 3; ++s) {
            const FrameRect r = FrameGetRect(FrameGetChild(m, Skill(s)));
            const FrameRect mr = FrameGetRect(m);
            EXPECT_FLOAT_EQ(r.x0 - mr.x0, c.x[s - 1]) << c.at.x << " icon " << s;
            EXPECT_FLOAT_EQ(r.y0 - mr.y0, c.y[s - 1]) << c.at.x << " icon " << s;
            EXPECT_FLOAT_EQ(r.x1 - r.x0, 52);
        }
        FrameDestroy(m);
    }
    struct Measure {
        u32 n;
        float w, h, size;
        FrameVec2 answer;
    };
    const Measure measures[] = {
        {12, 1000, 52, 52, {624, 52}},   // one row
        {12, 300, 104, 52, {312, 104}},  // two rows: six across
        {3, 52, 400, 52, {52, 156}},     // one column
        {0, 400, 52, 52, {0, 0}},
    };
    for (const Measure& c : measures) {
        const FrameVec2 a = GmEffectMeasure(c.n, c.w, c.h, c.size);
        EXPECT_FLOAT_EQ(a.x, c.answer.x) << c.n << " in " << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(a.y, c.answer.y) << c.n << " in " << c.w << " x " << c.h;
    }
}

// Clicks: a skill effect selects its last valid caster (7 on a double click) and, with the
// action key, asks 0x21 {agent, skill} (agent action 8 for skill 2854); an upkeep drops on a
// double click (0x28), else makes its target the manual one and with the key asks 0x20; the
// morale and counter icons ask agent actions 7 and 6 with the key.
TEST_F(GmEffectTest, ClicksAskTheServer) {
    SkillsTest::Make(50, 3);
    SkillsTest::Make(GM_EFFECT_ACTION_SKILL, 3);
    const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, {0, 0}, {400, 52});
    Give(m, SELF);
    Add(Target(50, 1, CASTER_A, 1));
    Add(Target(50, 2, CASTER_B, 2));
    Add(Target(GM_EFFECT_ACTION_SKILL, 3, CASTER_A));
    SkillsTest::s_world.gone = {CASTER_B};
    MouseDown(FrameGetChild(m, Skill(50)));
    MouseDown(FrameGetChild(m, Skill(50)), 1);
    EXPECT_EQ(s_selects, (std::vector<std::vector<u32>>{{6, CASTER_A}, {7, CASTER_A}}));
    EXPECT_TRUE(s_buffs.sent.empty());
    SkillsTest::s_world.actionKey = true;
    MouseDown(FrameGetChild(m, Skill(50)));
    MouseDown(FrameGetChild(m, Skill(GM_EFFECT_ACTION_SKILL)));
    s_buffs.morale[SELF] = 80;
    FrameBroadcastWords(UI_MSG_MORALE, {SELF, 80});
    s_buffs.counter[SELF] = 2;
    FrameBroadcastWords(UI_MSG_KEY_VALUE_SET, {SELF, 2});
    MouseDown(FrameGetChild(m, GM_EFFECT_CODE_MORALE));
    MouseDown(FrameGetChild(m, GM_EFFECT_CODE_COUNTER));
    EXPECT_EQ(s_buffs.sent, (std::vector<std::vector<u32>>{{0x21, SELF, 50}, {0, 8, SELF}, {0, 7, SELF}, {0, 6, SELF}}));

    s_buffs.sent.clear();
    SkillsTest::s_world.actionKey = false;
    s_buffs.sources = {{50, 1, 40, CASTER_A}};
    const FrameId upkeeps = Monitor(GM_EFFECT_STYLE_FIXED | GM_EFFECT_STYLE_UPKEEP, {0, 100}, {400, 52});
    Give(upkeeps, SELF);
    const FrameId upkeep = FrameGetChild(upkeeps, CTL_EFFECT_UPKEEP_FIRST + 40);
    ASSERT_NE(upkeep, 0u);
    MouseDown(upkeep);
    EXPECT_EQ(SkillsTest::s_world.setManual, std::vector<u32>{CASTER_A});
    EXPECT_TRUE(s_buffs.sent.empty());
    SkillsTest::s_world.actionKey = true;
    MouseDown(upkeep);
    MouseDown(upkeep, 1);
    EXPECT_EQ(s_buffs.sent, (std::vector<std::vector<u32>>{{0x20, SELF, 40}, {0x28, 40}}));
    // The server's removal takes the icon.
    FrameBroadcastWords(UI_MSG_BUFF_SOURCE_REMOVE, {SELF, 40});
    EXPECT_EQ(FrameGetChild(upkeeps, CTL_EFFECT_UPKEEP_FIRST + 40), 0u);
}

// Skill and buff ids from the server at 0x1000000 and above are logged and ignored, never
// asserted; skill 0 likewise.
TEST_F(GmEffectTest, ServerIdsPastTheCodes) {
    const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, {0, 0}, {400, 52});
    const FrameId upkeeps = Monitor(GM_EFFECT_STYLE_FIXED | GM_EFFECT_STYLE_UPKEEP, {0, 100}, {400, 52});
    Give(m, SELF);
    Give(upkeeps, SELF);
    TestSupport::LogLines log;
    for (u32 id : {0x1000000u, 0x1000001u, 0xFFFFFFFFu}) {
        Add(Target(id, 1));
        Add(Target(5, id));
        const CharCliBuffSource bySkill{id, 1, 3, CASTER_A}, byBuff{5, 1, id, CASTER_A};
        FrameBroadcastWords(UI_MSG_BUFF_SOURCE_ADD, {SELF, (uintptr_t)&bySkill});
        FrameBroadcastWords(UI_MSG_BUFF_SOURCE_ADD, {SELF, (uintptr_t)&byBuff});
    }
    Add(Target(0, 4));
    EXPECT_TRUE(Codes(m).empty());
    EXPECT_TRUE(Codes(upkeeps).empty());
    EXPECT_EQ(log.Count("past the icon codes"), 12u);
    // The highest ids that fit have icons, sorted last as a skill past the table.
    Add(Target(0xFFFFFF, 0xFFFFFF));
    EXPECT_EQ(Codes(m), std::vector<u32>{CTL_EFFECT_SKILL_TERM - 1});
}

// The mission state rule: a mission can be completed in regions 5 and 6; type 0 is complete in
// both completion sets, types 2, 4, 5 and 6 with all three medals; flag 0x10000000 counts the
// mission (in progress while count A is not 0). Done shows image 1 and a gold bar, else image 0
// and a red one; count A shows count B as a number; the bar spans both counts.
TEST_F(GmEffectTest, MissionStateRule) {
    constexpr u32 COUNTED = 0x10000000, GOLD = 0xFFCCAA00, RED = 0xFFCC0000;
    struct Case {
        GmEffectMissionInput in;
        bool done;
        u32 tip;
        bool tipCount;
    };
    const Case cases[] = {
        {{0, 5, 0, true, 0, 0, 0}, true, 64875, false},        // complete in both sets
        {{0, 6, 0, false, 3, 0, 0}, false, 64877, false},      // one set short; medals do not count
        {{2, 5, 0, false, 3, 0, 0}, true, 64875, false},       // all medals
        {{4, 5, 0, true, 2, 0, 0}, false, 64876, false},       // medals short; the sets do not count
        {{6, 6, 0, false, 1, 0, 0}, false, 64876, false},
        {{0, 4, 0, false, 0, 0, 0}, true, 64878, false},       // no mission here: done
        {{5, 1, 0, false, 0, 0, 0}, true, 64878, false},
        {{0, 5, COUNTED, true, 0, 3, 2}, false, 64880, true},  // counted, A open: in progress
        {{0, 5, COUNTED, false, 0, 0, 2}, false, 64879, true}, // counted, A done: the completion rules
        {{0, 4, COUNTED, false, 0, 0, 7}, true, 64879, true},
        {{9, 5, 0, true, 3, 0, 0}, false, 64877, false},       // an unknown type is never complete
    };
    for (const Case& c : cases) {
        const GmEffectMissionState s = GmEffectMissionStateOf(c.in);
        SCOPED_TRACE(::testing::Message() << "type " << c.in.missionType << " region " << c.in.region << " flags "
                                          << c.in.flags << " counts " << c.in.countA << "/" << c.in.countB);
        EXPECT_EQ(s.done, c.done);
        EXPECT_EQ(s.barColor, c.done ? GOLD : RED);
        EXPECT_EQ(s.tipText, c.tip);
        EXPECT_EQ(s.tipCount, c.tipCount);
        EXPECT_EQ(s.showCount, c.in.countA != 0);
        EXPECT_EQ(s.count, c.in.countB);
        EXPECT_EQ(s.barTotal, c.in.countA + c.in.countB);
    }
    // Counts near the top of their range fill the bar rather than wrap to none.
    EXPECT_EQ(GmEffectMissionStateOf({0, 5, 0, false, 0, 0xFFFFFFFF, 2}).barTotal, 0xFFFFFFFFu);
}

// Skill 1912's effect is the mission state icon: one icon first in the monitor, its image and
// count following the map's state; the counts' message refreshes it and pops it in again when
// count A opens with count B at 0; it stays when the effect goes; with the action key a click
// asks agent action 4.
TEST_F(GmEffectTest, MissionStateIcon) {
    // A map of the table that is a mission of type 0 with no counts flag, in bit 0..31 of the sets.
    u32 map = MISSION_MAPS;
    for (u32 m = 0; m < 32 && m < MISSION_MAPS; ++m) {
        const u32* r = ConstMissionGet(m);
        if (r[MISSION_WORD_MAP_TYPE] == 0 && (r[MISSION_WORD_REGION] == 5 || r[MISSION_WORD_REGION] == 6) &&
            !(r[MISSION_WORD_FLAGS] & GM_EFFECT_MISSION_COUNTED)) {
            map = m;
            break;
        }
    }
    ASSERT_LT(map, MISSION_MAPS) << "the map table has no open mission among its first maps";
    s_buffs.map = map;
    s_buffs.morale[SELF] = 110;
    const FrameId m = Monitor(GM_EFFECT_STYLE_FIXED, {0, 0}, {400, 52});
    Give(m, SELF);
    Add(Target(GM_EFFECT_MISSION_SKILL, 1));
    Add(Target(GM_EFFECT_MISSION_SKILL, 2));
    EXPECT_EQ(Codes(m), (std::vector<u32>{GM_EFFECT_CODE_MISSION, GM_EFFECT_CODE_MORALE}));
    const FrameId icon = FrameGetChild(m, GM_EFFECT_CODE_MISSION);
    ASSERT_NE(icon, 0u);
    Wait(0.6f);  // the pop-in
    auto image = [&] {
        u32 index = 99;
        FrameSendMessage(FrameGetChild(icon, 1), CTL_IMAGELIST_MSG_GET_INDEX, 0, (uintptr_t)&index);
        return index;
    };
    EXPECT_EQ(image(), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(icon, 2)));  // no counts, no bar
    EXPECT_FALSE(FrameIsShown(FrameGetChild(icon, 3)));

    // Completed in both sets: done.
    s_buffs.set1 = s_buffs.set2 = 1u << map;
    FrameBroadcastWords(UI_MSG_ACCOUNT_BIT_SET, {0, 1, 0, 4, 0, 0, 0});
    EXPECT_EQ(image(), 1u);

    // Count A opens with count B at 0: refreshed, and popped in again (the floater is child 0,
    // the image hidden under it).
    s_buffs.countA = 4;
    FrameBroadcastWords(UI_MSG_CHAR_PAIR_CHANGED, {4, 0});
    EXPECT_NE(FrameGetChild(icon, 0), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(icon, 1)));
    Wait(0.6f);
    EXPECT_EQ(FrameGetChild(icon, 0), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(icon, 1)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(icon, 2)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(icon, 3)));
    s_buffs.countA = 1;
    s_buffs.countB = 3;
    FrameBroadcastWords(UI_MSG_CHAR_PAIR_CHANGED, {1, 3});
    EXPECT_EQ(FrameGetChild(icon, 0), 0u);  // no pop-in with count B above 0
    EXPECT_EQ(image(), 1u);  // without the counts flag the counts leave it done

    // The effect's removal leaves it; a click with the action key asks action 4.
    FrameBroadcast(UI_MSG_BUFF_TARGET_REMOVE, 1, 0);
    FrameBroadcast(UI_MSG_BUFF_TARGET_REMOVE, 2, 0);
    EXPECT_EQ(FrameGetChild(m, GM_EFFECT_CODE_MISSION), icon);
    MouseDown(icon);
    EXPECT_TRUE(s_buffs.sent.empty());
    SkillsTest::s_world.actionKey = true;
    MouseDown(icon);
    EXPECT_EQ(s_buffs.sent, (std::vector<std::vector<u32>>{{0, 4, SELF}}));
}

}  // namespace GmEffectTests
