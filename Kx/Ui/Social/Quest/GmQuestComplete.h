// The completion overlay: the game view's child 8 over the whole view, made on the first
// completion message of the character client (a quest, a mission with or without a medal, an
// account unlock). It plays the completion's medal or seal model once in the middle, fades in
// the notes near the top and the rewards near the bottom, copies both to the chat log, and goes
// once the model and both texts have ended. A new completion restarts all three. It takes no
// mouse input. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_QUEST_COMPLETE_CHILD_NOTES = 0,
    GM_QUEST_COMPLETE_CHILD_REWARDS = 1,
};

// A reward of a completion message (eight words): kind 1 to 3 a mission medal, 4 a simple
// reward (alone), then three values.
enum : u32 { GM_QUEST_REWARD_SIMPLE = 4 };
struct QuestCompleteReward {
    u32 kind;
    u32 value[3];
    u32 unused[4];
};
// The completion flags of a mission without medals.
enum : u32 { GM_QUEST_COMPLETE_PRIMARY = 1, GM_QUEST_COMPLETE_SECONDARY = 2 };
// The words of a mission completion without medals (0x10000153): the three of every completion
// (the coded notes or null, the reward count, the rewards), then the completion flags already
// held and those gained.
struct UiMsgQuestCompleteMissionNonMedal {
    const char16_t* notes;
    u32 rewardCount;
    const QuestCompleteReward* rewards;
    u32 completionFlags;
    u32 completionFlagsGained;
};

// The model file and the sequence a completion plays: by the message, its medal (0x10000152) or
// its held and gained flags (0x10000153), the party client's flag 4 and the map's category.
// File 0 plays nothing (a medal or a category the tables lack, no flag gained: logged).
struct GmQuestCompleteModel {
    u32 file;
    u32 sequence;
    bool operator==(const GmQuestCompleteModel&) const = default;
};
struct GmQuestCompletion {
    u32 msg;
    u32 medal;         // 0x10000152
    u32 heldFlags;     // 0x10000153
    u32 gainedFlags;   // 0x10000153
    bool partyFlag4;
    u32 mapCategory;   // word 1 of the current map's record
};
GmQuestCompleteModel GmQuestCompleteModelOf(const GmQuestCompletion& c);

// No create parameter; the completion messages reach it through its subscriptions, the first
// one passed on by the game view.
i32 GmQuestCompleteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
