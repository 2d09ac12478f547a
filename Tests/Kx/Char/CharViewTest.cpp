// What the server hands on through the character client to the agent views, the party client
// and the windows: equipment props with the bundle a character carries, composites, tags,
// projectiles, mannequins and disguises, each checked first. The views are recorders.
#include <string>

#include <gtest/gtest.h>

#include "Tests/Kx/Char/CharAgentEnv.h"

using namespace CharTest;

namespace {

std::string N(u32 v) {
    return std::to_string(v);
}

constexpr u32 BUNDLE = 500, SWORD = 501;

std::vector<std::string> s_calls;

void Call(const std::string& text) {
    s_calls.push_back(text);
}

CharCliViewProcs Recorders() {
    CharCliViewProcs v{};
    v.charSetTag = [](u32 agent, u32 value) { Call("tag " + N(agent) + " " + N(value)); };
    v.charRebuildComposite = [](u32 agent) { Call("composite " + N(agent)); };
    v.charSetDisguise = [](u32 agent, u32 charId) { Call("disguise " + N(agent) + " " + N(charId)); };
    v.charSetEquip = [](u32 agent, u32 slot, u32 item) {
        Call("equip " + N(agent) + " " + N(slot) + " " + N(item));
    };
    v.queueProjectile = [](u32 agent, bool gadget, const CharCliLocation& at, f32 value, u32 a, u32 b) {
        Call("projectile " + N(agent) + " " + N(gadget) + " " + std::to_string(at.x) + " " + std::to_string(value) +
             " " + N(a) + " " + N(b));
    };
    v.mannequinSet = [](u32 index, u32 a, u32 b, const u32 words[5], const u32 halves[5], const u32 bytes[5]) {
        Call("mannequin " + N(index) + " " + N(a) + " " + N(b) + " " + N(words[4]) + " " + N(halves[0]) + " " +
             N(bytes[4]));
    };
    v.charQueueSequenceA = [](u32 agent, u32 value, u32 p) { Call("sequenceA " + N(agent) + " " + N(value) + " " + N(p)); };
    v.charQueueSequenceB = [](u32 agent, u32 value, u32 p) { Call("sequenceB " + N(agent) + " " + N(value) + " " + N(p)); };
    v.charQueueCheer = [](u32 agent, u32 value, u32 p) { Call("cheer " + N(agent) + " " + N(value) + " " + N(p)); };
    v.charQueueEmote = [](u32 agent, u32 value, u32 p24, u32 p23) {
        Call("emote " + N(agent) + " " + N(value) + " " + N(p24) + " " + N(p23));
    };
    return v;
}

TEST_F(CharAgentFixture, HandedOnToViewsAndWindows) {
    s_calls.clear();
    m_procs.itemGetKind = [](u32 item) -> u32 { return item == BUNDLE ? 6 : item == SWORD ? 2 : 0; };
    m_procs.partySetPlayerAgent = [](u32 value, u32 agent) { Call("party " + N(value) + " " + N(agent)); };
    CharCliSetProcs(&m_procs);
    const CharCliViewProcs views = Recorders();
    CharCliSetViewProcs(&views);
    Arrive();
    s_heard.clear();
    const std::string me = N(ME) + " ";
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
    EXPECT_EQ(s_calls, (std::vector<std::string>{
                           "equip 100 0 500", "equip 100 5 7", "equip 100 0 501", "equip 100 1 8", "composite 100",
                           "tag 7 3", "projectile 100 0 1.000000 1.000000 4 5", "mannequin 3 1 2 14 20 34",
                           "disguise 100 " + N(CHAR_CLASS_MONSTER_BASE + 4), "disguise 100 0", "party 9 100"}));
    EXPECT_EQ(s_heard, (std::vector<Heard>{{UI_MSG_BUNDLE_TAKEN, {ME, BUNDLE}},
                                           {UI_MSG_BUNDLE_DROPPED, {ME}},
                                           {UI_MSG_CHAR_VIEW_CREATED, {ME}}}))
        << Show(s_heard);
    EXPECT_EQ(s_drops.size(), 1u);
    EXPECT_EQ(CharCliAgentGetBundle(ME), 0u);
    More("0x6e " + me + "0 " + N(BUNDLE) + "\n");
    EXPECT_EQ(CharCliAgentGetBundle(ME), BUNDLE);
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
    More("0x9e 23 " + me + "3\n0x9e 25 " + me + "4\n0x9e 22 " + me + "70\n"  // the cheer
         "0x9e 22 " + me + "71\n"                                          // all five cleared: an emote
         "0x9e 23 " + me + "5\n0x9e 24 " + me + "6\n0x9e 22 " + me + "72\n"
         "0x9e 27 " + me + "8\n0x9e 25 " + me + "9\n0x9e 22 " + me + "73\n"
         "0x9e 26 " + me + "10\n0x9e 27 " + me + "11\n0x9e 22 " + me + "74\n"
         "0x9e 23 " + me + "1\n0x9e 24 " + me + "2\n0x9e 25 " + me + "12\n0x9e 28 " + me + "75\n"
         "0x9e 22 " + me + "76\n"
         "0x5a 2\n0x9e 22 " + me + "77\n");
    EXPECT_EQ(s_calls, (std::vector<std::string>{"cheer 100 70 4", "emote 100 71 0 0", "emote 100 72 6 5",
                                                 "sequenceB 100 73 8", "sequenceA 100 74 10",
                                                 "emote 100 75 2 17", "emote 100 76 0 0"}));
    EXPECT_TRUE(s_drops.empty());
}

}  // namespace
