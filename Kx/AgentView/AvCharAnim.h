// Character animation sets: the sequences of one model file indexed by sequence id, with every
// choice of a sequence for a weapon kind and a character animation cached. Sets are shared by
// file name and kept 60 s after their last user lets go, so that characters that come back soon
// find them made.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"

DECLARE_HANDLE(HModel);

// The character animations (idle, fidgets, movement, attacks, casts, flinches, knock-down,
// death ...) and the weapon kinds whose letters name their sequences.
constexpr u32 CHAR_ANIMATIONS = 63;
constexpr u32 CHAR_ANIM_NONE = 63;
constexpr u32 CHAR_WEAPON_KINDS = 12;

namespace IAgentView {

struct CharAnimSet;

// A sequence chosen: its id and model index.
struct CharAnimChoice {
    u32 seqId;
    u32 index;
};

// What an animation sets and plays: its priority, the animation flags set while it plays (both
// words), whether it keeps the follow-up flag 0x20, and the model's play flags.
struct CharAnimRow {
    u32 base[2];
    u32 priority;
    bool ownLetterFirst;
    u32 flags;
    u32 flags2;
    bool keepsFollowUp;
    u32 playFlags;
};
const CharAnimRow& CharAnimGetRow(u32 animation);

// The letter indexes (0 'a' .. 22 'y') a weapon kind tries, in order: its own, those of the
// kinds it resembles, then those of every other kind.
void CharAnimLetterOrder(u32 kind, u32 letters[CHAR_WEAPON_KINDS]);

// Fills the model's sequence ids (by model index) and the skeleton's attach-point keys.
using CharAnimFill = void (*)(const void* source, TArray<u32>* seqIds, TArray<u32>* keys);

// The set of the file (names compared without case), made from what fill gives when the cache
// has none; the caller holds one reference. withIdle keeps the idle variants among the runs.
CharAnimSet* CharAnimSetGetNamed(const char16_t* fileName, bool withIdle, CharAnimFill fill, const void* source);
// The set of the model's file.
CharAnimSet* CharAnimSetGet(HModel model, bool withIdle);
void CharAnimSetRelease(CharAnimSet* set);
// The sequence of the animation for the weapon kind (the kind's letter, then its preferred
// kinds' and the rest, through the base ids' fallbacks); false when the model has none. Of a run
// of equal ids one index is taken at random.
bool CharAnimChoose(CharAnimSet* set, u32 kind, u32 animation, CharAnimChoice* out);
// The first index of the base id for the kind, its second and third preferences and 'u'.
bool CharAnimFindBase(const CharAnimSet* set, u32 kind, u32 base, u32* index);
// A random idle variant's id; AV_SEQ_NONE when the set has none.
u32 CharAnimRandomIdle(const CharAnimSet* set);
bool CharAnimHasKey(const CharAnimSet* set, u32 key);
// Every set destroyed (each must be held by the cache alone).
void CharAnimCacheShutdown();
// Sets made and kept (tests and checks).
u32 CharAnimCacheCount();

}  // namespace IAgentView
