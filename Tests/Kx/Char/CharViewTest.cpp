// What the server hands on through the character client to the agent views, the party client
// and the windows: equipment props with the bundle a character carries, composites, tags,
// projectiles, mannequins and disguises, each checked first; the typed values' effects and the
// controlled character's statistic gains. The views are recorders.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharViewTests {

using namespace CharTest;

namespace {

// Decimal text for both scripts and expected calls, so the controlled character ME appears as 100
// in the lists below.
std::string N(u32 v) {
    return std::to_string(v);
}

// Only the itemGetKind stub of the first test gives these two ids a meaning: kind 6 for 500 and
// kind 2 for 501, while other ids, such as 7 and 8, get kind 0.
constexpr u32 BUNDLE = 500, SWORD = 501;

// %g rounds to six significant digits and drops trailing zeros, so a float that is only close to
// 0.4 still prints as "0.4". std::to_string would print "0.400000" and the expected strings would
// not match.
std::string G(f32 v) {
    char text[32];
    snprintf(text, sizeof(text), "%g", v);
    return text;
}

// A float as the bits its u32 field carries.
std::string Bits(f32 v) {
    // Scripts hold plain integers, so the bit pattern is copied and written in decimal: 0.5f is
    // 0x3F000000, which becomes "1056964608". A negative float sets the top bit and still fits, as
    // the value is unsigned.
    u32 bits;
    memcpy(&bits, &v, 4);
    return N(bits);
}

// The recorder lambdas capture nothing and therefore write to this shared list. It keeps growing
// until a test clears it, so each test does so before the calls it compares.
std::vector<std::string> s_calls;

// Appends in call order. The tests compare whole lists, so an extra, missing or reordered call
// fails as surely as a wrong argument.
void Call(const std::string& text) {
    s_calls.push_back(text);
}

// Builds a table whose entries each turn a call into one line: a short name, then the arguments in
// order, separated by spaces. The table starts value-initialized, so an entry not assigned here
// stays empty rather than holding garbage.
CharCliViewProcs Recorders() {
    CharCliViewProcs v{};
    v.charSetTag = [](u32 agent, u32 value) { Call("tag " + N(agent) + " " + N(value)); };
    v.charRebuildComposite = [](u32 agent, u32 value) { Call("composite " + N(agent) + " " + N(value)); };
    v.charSetDisguise = [](u32 agent, u32 charId) { Call("disguise " + N(agent) + " " + N(charId)); };
    // Records the view's slot, which is not always the prop number of the message: prop 3 arrives
    // here as slot 5.
    v.charSetEquip = [](u32 agent, u32 slot, u32 item) {
        Call("equip " + N(agent) + " " + N(slot) + " " + N(item));
    };
    // Of the location only x is recorded, and the bool prints as 0 or 1. The floats go through
    // std::to_string, not G, which is why the expected text reads 1.000000.
    v.queueProjectile = [](u32 agent, bool gadget, const CharCliLocation& at, f32 value, u32 a, u32 b) {
        Call("projectile " + N(agent) + " " + N(gadget) + " " + std::to_string(at.x) + " " + std::to_string(value) +
             " " + N(a) + " " + N(b));
    };
    // One element stands for each array of five: the last word, the first half and the last byte.
    // With 10 to 14, 20 to 24 and 30 to 34 sent, the line must end in 14 20 34, so arrays that are
    // swapped or shifted show up.
    v.mannequinSet = [](u32 index, u32 a, u32 b, const u32 words[5], const u32 halves[5], const u32 bytes[5]) {
        Call("mannequin " + N(index) + " " + N(a) + " " + N(b) + " " + N(words[4]) + " " + N(halves[0]) + " " +
             N(bytes[4]));
    };
    v.charQueueSequenceA = [](u32 agent, u32 value, u32 p) { Call("sequenceA " + N(agent) + " " + N(value) + " " + N(p)); };
    v.charQueueSequenceB = [](u32 agent, u32 value, u32 p) { Call("sequenceB " + N(agent) + " " + N(value) + " " + N(p)); };
    v.charQueueCheer = [](u32 agent, u32 value, u32 p) { Call("cheer " + N(agent) + " " + N(value) + " " + N(p)); };
    // The parameter of type 24 comes before that of type 23, so 23 set to 5 and 24 set to 6 read
    // "6 5".
    v.charQueueEmote = [](u32 agent, u32 value, u32 p24, u32 p23) {
        Call("emote " + N(agent) + " " + N(value) + " " + N(p24) + " " + N(p23));
    };
    // The typed values' effects.
    v.charQueueStrikeBegin = [](u32 a) { Call("strikeBegin " + N(a)); };
    v.charQueueStrikeBeginAlt = [](u32 a) { Call("strikeBeginAlt " + N(a)); };
    v.charQueueAttackStop = [](u32 a) { Call("attackStop " + N(a)); };
    v.charQueueAttack = [](u32 a, u32 s, u32 x) { Call("attack " + N(a) + " " + N(s) + " " + N(x)); };
    v.charSetAura = [](u32 a, u32 x, u32 on) { Call("aura " + N(a) + " " + N(x) + " " + N(on)); };
    v.charQueueCameraShake = [](u32 a) { Call("cameraShake " + N(a)); };
    v.charAttachMarker = [](u32 a, u32 x) { Call("attachMarker " + N(a) + " " + N(x)); };
    v.charDetachMarker = [](u32 a) { Call("detachMarker " + N(a)); };
    v.charQueueCompositeNotify = [](u32 a) { Call("compositeNotify " + N(a)); };
    v.charSetLongAttack = [](u32 a) { Call("longAttack " + N(a)); };
    v.charStartEffectOnChar = [](u32 a, u32 s, u32 x) { Call("effectOnChar " + N(a) + " " + N(s) + " " + N(x)); };
    v.charSetGlow = [](u32 a, u32 x) { Call("glow " + N(a) + " " + N(x)); };
    v.charSetDataWord = [](u32 a, u32 x) { Call("dataWord " + N(a) + " " + N(x)); };
    v.charSetDataWordNow = [](u32 a, u32 x) { Call("dataWordNow " + N(a) + " " + N(x)); };
    v.charSetStatRate = [](u32 a, u32 s, f32 x) { Call("statRate " + N(a) + " " + N(s) + " " + G(x)); };
    v.charSetStatValue = [](u32 a, u32 s, f32 x) { Call("statValue " + N(a) + " " + N(s) + " " + G(x)); };
    v.charKnockDown = [](u32 a, f32 x) { Call("knockDown " + N(a) + " " + G(x)); };
    v.charSetLevelNow = [](u32 a, u32 x) { Call("levelNow " + N(a) + " " + N(x)); };
    v.charSetLevel = [](u32 a, u32 x) { Call("level " + N(a) + " " + N(x)); };
    v.charShowEngagement = [](u32 a, u32 s, u32 x) { Call("engagement " + N(a) + " " + N(s) + " " + N(x)); };
    v.charQueuePickUp = [](u32 a, u32 x) { Call("pickUp " + N(a) + " " + N(x)); };
    v.charSetStatMax = [](u32 a, u32 s, u32 x) { Call("statMax " + N(a) + " " + N(s) + " " + N(x)); };
    v.charQueueSkillStrike = [](u32 a) { Call("skillStrike " + N(a)); };
    v.charQueueSkillStrikeAlt = [](u32 a) { Call("skillStrikeAlt " + N(a)); };
    v.charQueueSkillAttackStop = [](u32 a) { Call("skillAttackStop " + N(a)); };
    v.charQueueSkillAttack = [](u32 a, u32 s, u32 x) { Call("skillAttack " + N(a) + " " + N(s) + " " + N(x)); };
    v.charShowNumber = [](u32 a, u32 k, u32 x) { Call("number " + N(a) + " " + N(k) + " " + N(x)); };
    v.charQueueSkillRelease = [](u32 a) { Call("skillRelease " + N(a)); };
    v.charQueueSkillCastStop = [](u32 a) { Call("skillCastStop " + N(a)); };
    v.charQueueSkillCast = [](u32 a, u32 s, u32 x) { Call("skillCast " + N(a) + " " + N(s) + " " + N(x)); };
    v.charSetTeamColor = [](u32 a, u32 x) { Call("teamColor " + N(a) + " " + N(x)); };
    v.charSetDataByte7 = [](u32 a, u32 x) { Call("dataByte7 " + N(a) + " " + N(x)); };
    // After the amount come w, the word gathered from an earlier type 10, and k, which tells the
    // variants apart: types 16, 17 and 18 give 0, 1 and 2.
    v.charApplyDamage = [](u32 a, u32 s, f32 x, u32 w, u32 k) {
        Call("damage " + N(a) + " " + N(s) + " " + G(x) + " " + N(w) + " " + N(k));
    };
    // Like damage, but with the stat named before the amount: types 52 and 53 give stat 0, types
    // 55 and 56 give stat 1, and k is 0 for the first of each pair and 1 for the second.
    v.charApplyStatChange = [](u32 a, u32 s, u32 stat, f32 x, u32 w, u32 k) {
        Call("statChange " + N(a) + " " + N(s) + " " + N(stat) + " " + G(x) + " " + N(w) + " " + N(k));
    };
    v.charQueueSkillTime = [](u32 a, f32 x) { Call("skillTime " + N(a) + " " + G(x)); };
    v.charAddEnergy = [](u32 a, u32 s, f32 x) { Call("energy " + N(a) + " " + N(s) + " " + G(x)); };
    v.charSetStatCap = [](u32 a, u32 s, f32 x, f32 r) { Call("statCap " + N(a) + " " + N(s) + " " + G(x) + " " + G(r)); };
    v.charSetStatus = [](u32 a, u32 x) { Call("status " + N(a) + " " + N(x)); };
    v.charChangeStatus = [](u32 a, u32 x) { Call("changeStatus " + N(a) + " " + N(x)); };
    v.charShowNumberText = [](u32 a, u32 x) { Call("numberText " + N(a) + " " + N(x)); };
    v.charShowColoredNumberText = [](u32 a, u32 c, u32 x) {
        Call("coloredText " + N(a) + " " + N(c) + " " + N(x));
    };
    return v;
}

// Plays one script that touches each kind of hand-over, then compares the view calls, the UI
// messages and the drops separately. The later steps replay the bundle alone, because prop 0 can
// lose it in two ways: to another item or to nothing.
TEST_F(CharAgentFixture, HandedOnToViewsAndWindows) {
    s_calls.clear();
    // The kind decides whether an item in prop 0 counts as a carried bundle: 500 raises the taken
    // message, 501 does not.
    m_procs.itemGetKind = [](u32 item) -> u32 { return item == BUNDLE ? 6 : item == SWORD ? 2 : 0; };
    m_procs.partySetPlayerAgent = [](u32 value, u32 agent) { Call("party " + N(value) + " " + N(agent)); };
    CharCliSetProcs(&m_procs);
    const CharCliViewProcs views = Recorders();
    CharCliSetViewProcs(&views);
    Arrive();
    // Clears what arrival broadcast. The call list was cleared before Arrive and is not cleared
    // again, so the comparison below also requires that arriving makes no view or party call.
    s_heard.clear();
    const std::string me = N(ME) + " ";
    // The messages run in this order on one session, and 0x6c relies on the bundle that the first
    // 0x6e put in prop 0. In 0x5b the first word only has to name the controlled character; the
    // tag goes to agent 7, the second word. In 0xa3, 0x3f800000 is 1.0f as bits.
    More("0x6e " + me + "0 " + N(BUNDLE) + "\n"
         "0x6e " + me + "3 7\n"
         "0x6e " + me + "9 1\n"  // past the last prop: dropped
         "0x6c " + me + N(SWORD) + " 8\n"
         "0xbd " + me + "\n"
         "0x5b " + me + "7 3\n"
         "0x5b 5 7 3\n"  // not the controlled character: nothing
         "0xa3 " + me + "1 2 0 0x3f800000 4 5 0\n"
         "0x86 3 1 2 10 11 12 13 14 20 21 22 23 24 30 31 32 33 34\n"
         "0xad " + me + "4\n"
         "0xad " + me + "0\n"
         "0x34 9 " + me + "\n");
    // One 0x6c fills two view slots, 501 in slot 0 and 8 in slot 1. A disguise of 4 is passed on
    // with the monster class base added, while 0 goes through as plain 0. The tag for agent 5 and
    // the prop 9 message leave no line.
    EXPECT_EQ(s_calls, (std::vector<std::string>{
                           "equip 100 0 500", "equip 100 5 7", "equip 100 0 501", "equip 100 1 8", "composite 100 0",
                           "tag 7 3", "projectile 100 0 1.000000 1.000000 4 5", "mannequin 3 1 2 14 20 34",
                           "disguise 100 " + N(CHAR_CLASS_MONSTER_BASE + 4), "disguise 100 0", "party 9 100"}));
    // The sword set replaces the bundle in prop 0, so the drop is announced although no message
    // cleared that prop first.
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_BUNDLE_TAKEN, {ME, BUNDLE}},
                                           {UI_MSG_BUNDLE_DROPPED, {ME}},
                                           {UI_MSG_CHAR_VIEW_CREATED, {ME}}}))
        << Show(s_heard);
    // The single drop is the prop 9 message. The 0x5b for another agent is ignored without being
    // logged as dropped.
    EXPECT_EQ(s_drops.size(), 1u);
    EXPECT_EQ(CharCliAgentGetBundle(ME), 0u);
    // Takes the bundle up again so that the next step starts from a character that carries one.
    More("0x6e " + me + "0 " + N(BUNDLE) + "\n");
    EXPECT_EQ(CharCliAgentGetBundle(ME), BUNDLE);
    // Prop 0 from the bundle to nothing: dropped, and view slot 0 cleared.
    s_calls.clear();
    s_heard.clear();
    More("0x6e " + me + "0 0\n");
    EXPECT_EQ(s_calls, (std::vector<std::string>{"equip 100 0 0"}));
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_BUNDLE_DROPPED, {ME}}})) << Show(s_heard);
    EXPECT_EQ(CharCliAgentGetBundle(ME), 0u);
}

// Typed value 22 plays what the parameters gathered before it choose (sequence A by 26, B by
// 27, a cheer by 25, else an emote with 24 and 23) and clears all five; 28 is the emote with
// bit 0x10 on 23. Under the synthetic flag the values reach no view.
TEST_F(CharAgentFixture, TypedEffectsChooseByTheirParameters) {
    s_calls.clear();
    const CharCliViewProcs views = Recorders();
    CharCliSetViewProcs(&views);
    Arrive();
    const std::string me = N(ME) + " ";
    // Each group ends in a 22 or 28 that plays the parameters before it. Value 73 has both 27 and
    // 25 set, and B wins over the cheer; 74 has 26 and 27, and A wins over B. Value 75 comes by
    // type 28, so it stays an emote despite the 25 set to 12, with 1 | 0x10 = 17 for type 23.
    // Value 76 is then a bare emote, which shows that 28 clears the parameters too.
    More("0x9e 23 " + me + "3\n0x9e 25 " + me + "4\n0x9e 22 " + me + "70\n"  // the cheer
         "0x9e 22 " + me + "71\n"                                          // all five cleared: an emote
         "0x9e 23 " + me + "5\n0x9e 24 " + me + "6\n0x9e 22 " + me + "72\n"
         "0x9e 27 " + me + "8\n0x9e 25 " + me + "9\n0x9e 22 " + me + "73\n"
         "0x9e 26 " + me + "10\n0x9e 27 " + me + "11\n0x9e 22 " + me + "74\n"
         "0x9e 23 " + me + "1\n0x9e 24 " + me + "2\n0x9e 25 " + me + "12\n0x9e 28 " + me + "75\n"
         "0x9e 22 " + me + "76\n"
         "0x5a 2\n0x9e 22 " + me + "77\n");
    // Eight values are played but seven calls are expected: 77 follows 0x5a 2 and stays silent.
    // The gathering types 23 to 27 make no call themselves.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"cheer 100 70 4", "emote 100 71 0 0", "emote 100 72 6 5",
                                                 "sequenceB 100 73 8", "sequenceA 100 74 10",
                                                 "emote 100 75 2 17", "emote 100 76 0 0"}));
    // A value held back by the flag counts as handled, so it must not be logged as dropped.
    EXPECT_TRUE(s_drops.empty());
}

// Each typed value shows its effect on the character's view, with the agent that sent it where
// the effect names one; float values show theirs, and damage and the energy change take the
// word of type 10 that came before them. Types with no effect, types past 66 and every value
// under the synthetic flag show nothing. The controlled character's gains (0xed) are shown by
// stat, its losses are not; the energy cap and the status words reach the views as well.
TEST_F(CharAgentFixture, TypedValuesShowTheirEffects) {
    const CharCliViewProcs views = Recorders();
    CharCliSetViewProcs(&views);
    Arrive();
    // Here the agent has a space on both sides, because it is joined directly between the type
    // number and the value.
    const std::string me = " " + N(ME) + " ";
    // One case: the messages to play, several joined by newlines where a case needs them, and the
    // exact calls they must cause. An empty list means that nothing may reach the views.
    struct Row {
        std::string script;
        std::vector<std::string> calls;
    };
    // Row order matters, since all rows share one session. Type 16 uses up the gathered word 6, so
    // the next row, 17, shows 0. Type 53 neither takes nor clears the 8 set before it; 55 takes
    // that 8 and leaves 0 for 56. The row with 0x5a 2 must end with 0x5a 0, or the status rows
    // after it would run under the flag. Some arguments are not the message's own: type 4 passes 0
    // rather than 9, 21 names the character itself rather than 7, and 35 has a fixed 0.4.
    const Row rows[] = {
        {"0x9e 0" + me + "77", {"composite 100 77"}},
        {"0x9e 1" + me + "0", {"strikeBegin 100"}},
        {"0x9e 2" + me + "0", {"strikeBeginAlt 100"}},
        {"0x9e 3" + me + "0", {"attackStop 100"}},
        {"0x9f 4" + me + "7 9", {"attack 100 7 0"}},
        {"0x9e 6" + me + "12", {"aura 100 12 1"}},
        {"0x9e 7" + me + "12", {"aura 100 12 0"}},
        {"0x9e 9" + me + "0", {"cameraShake 100"}},
        {"0x9e 11" + me + "5", {"attachMarker 100 5"}},
        {"0x9e 12" + me + "0", {"detachMarker 100"}},
        {"0x9e 13" + me + "0", {"compositeNotify 100"}},
        {"0x9f 14" + me + "2 55", {"composite 100 55"}},
        {"0x9f 15" + me + "3 56", {"composite 100 56"}},
        {"0x9e 19" + me + "0", {"longAttack 100"}},
        {"0x9f 20" + me + "7 30", {"effectOnChar 100 7 30"}},
        {"0x9f 21" + me + "7 31", {"effectOnChar 100 100 31"}},
        {"0x9e 29" + me + "1", {"glow 100 1"}},
        {"0x9e 30" + me + "2", {"dataWord 100 2"}},
        {"0x9e 31" + me + "3", {"dataWordNow 100 3"}},
        {"0x9e 32" + me + "0", {"statRate 100 1 0", "statValue 100 1 1"}},
        {"0x9e 35" + me + "0", {"knockDown 100 0.4"}},
        {"0x9e 36" + me + "20", {"levelNow 100 20"}},
        {"0x9e 37" + me + "21", {"level 100 21"}},
        {"0x9f 38" + me + "7 4", {"engagement 100 7 4"}},
        {"0x9e 39" + me + "600", {"pickUp 100 600"}},
        {"0x9e 41" + me + "500", {"statMax 100 0 500"}},
        {"0x9e 42" + me + "300", {"statMax 100 1 300"}},
        {"0x9e 46" + me + "0", {"skillStrike 100"}},
        {"0x9e 47" + me + "0", {"skillStrikeAlt 100"}},
        {"0x9e 49" + me + "0", {"skillAttackStop 100"}},
        {"0x9f 50" + me + "7 40", {"skillAttack 100 7 40"}},
        {"0x9e 54" + me + "8", {"number 100 0 8"}},
        {"0x9e 58" + me + "0", {"skillRelease 100"}},
        {"0x9e 59" + me + "0", {"skillCastStop 100"}},
        {"0x9f 60" + me + "7 41", {"skillCast 100 7 41"}},
        {"0x9e 65" + me + "3", {"teamColor 100 3"}},
        {"0x9e 66" + me + "4", {"dataByte7 100 4"}},
        {"0x9e 5" + me + "1\n0x9e 40" + me + "1\n0x9e 64" + me + "1\n0x9e 67" + me + "1", {}},
        {"0x9e 10" + me + "6\n0xa2 16" + me + "7 " + Bits(0.25f), {"damage 100 7 0.25 6 0"}},
        {"0xa2 17" + me + "7 " + Bits(0.5f), {"damage 100 7 0.5 0 1"}},
        {"0xa1 18" + me + Bits(0.5f), {"damage 100 0 0.5 0 2"}},
        {"0xa1 33" + me + Bits(0.5f), {"statValue 100 0 0.5"}},
        {"0xa1 34" + me + Bits(0.75f), {"statValue 100 1 0.75"}},
        {"0xa1 43" + me + Bits(0.125f), {"statRate 100 0 0.125"}},
        {"0xa1 44" + me + Bits(-0.25f), {"statRate 100 1 -0.25"}},
        {"0xa2 52" + me + "7 " + Bits(-0.125f), {"statChange 100 7 0 -0.125 0 0"}},
        {"0x9e 10" + me + "8\n0xa2 53" + me + "7 " + Bits(0.125f), {"statChange 100 7 0 0.125 0 1"}},
        {"0xa2 55" + me + "7 " + Bits(0.25f), {"statChange 100 7 1 0.25 8 0"}},
        {"0xa2 56" + me + "7 " + Bits(0.25f), {"statChange 100 7 1 0.25 0 1"}},
        {"0xa1 61" + me + Bits(2.5f), {"skillTime 100 2.5"}},
        {"0xa1 62" + me + Bits(0.5f), {"energy 100 0 0.5"}},
        {"0xa1 63" + me + Bits(1.5f), {"knockDown 100 1.5"}},
        {"0xa1 5" + me + Bits(1.5f), {}},
        {"0x9c" + me + Bits(0.5f) + " " + Bits(0.25f), {"statCap 100 0 0.5 0.25"}},
        {"0xed 0 5", {"numberText 100 5"}},
        {"0xed 1 6", {"coloredText 100 0 6"}},
        {"0xed 3 7", {"coloredText 100 1 7"}},
        {"0xed 11 8", {"coloredText 100 2 8"}},
        {"0xed 5 9", {"coloredText 100 3 9"}},
        {"0xed 2 9\n0xed 0 -1", {}},
        {"0x5a 2\n0x9e 1" + me + "0\n0x9e 0" + me + "5\n0xa1 33" + me + Bits(0.5f) + "\n0x5a 0", {}},
        {"0xef" + me + "16", {"status 100 16"}},
        {"0xf0" + me + "0", {"changeStatus 100 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        // Only the recorded calls are reset between rows; whatever the client has gathered carries
        // over.
        s_calls.clear();
        // An ASSERT inside More only returns from More, so without this wrapper a script that
        // fails to parse or a wait that times out would still go on to the comparison. More
        // returns once the handlers of the row's messages have run.
        ASSERT_NO_FATAL_FAILURE(More(row.script + "\n"));
        // EXPECT rather than ASSERT, so one wrong effect does not hide the rows after it; the
        // trace names the script that failed.
        EXPECT_EQ(s_calls, row.calls);
    }
    // Checked once for the whole session: types without an effect, such as 5, 40, 64 and 67, are
    // accepted silently and not reported as dropped.
    EXPECT_TRUE(s_drops.empty()) << ::testing::PrintToString(s_drops);
}

}  // namespace

}  // namespace CharViewTests
