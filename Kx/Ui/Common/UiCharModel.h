// The character models of the interface (character select and creation, the dolls of the game's
// windows): the light rig they are shown under, the standing animation a model takes from the
// item in its hands, and the dressing of a preview composite one equipment slot at a time.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"
#include "Kx/Composite/Composite.h"

// ---- Light rig ----
// The first acquire makes the rig's light zone and its two directional lights; each acquire
// holds a reference, the last release closes them.
void UiCharLightsAcquire();
void UiCharLightsRelease();
// Puts the models in the rig's zone (a reference must be held).
void UiCharLightsApply(u32 count, const HGrModel* models);
u32 UiCharLightsRefs();

// ---- Standing animation ----
// The sequence ids tried for a held item's type, in order: the type's seven stance letters,
// then the default sequence.
constexpr u32 UI_CHAR_STANCE_TRIES = 8;
void UiCharModelStanceIds(u32 itemType, u32 ids[UI_CHAR_STANCE_TRIES]);
// Plays the first standing animation the model has for the held item (0 = none), sequence
// index 0 when it has none of them; play flags 18 when `flag`, else 16.
void UiCharModelPlayStance(HModel model, u32 heldItemId, bool flag);

// ---- Dressing ----
enum : u32 {
    UI_CHAR_DRESS_HIDE_HEAD = 0x1,  // slot 4 stays empty
    UI_CHAR_DRESS_STANCE_FLAG = 0x2,  // the stance is played with the flag
    UI_CHAR_DRESS_HIDE_SLOT7 = 0x4,
    UI_CHAR_DRESS_HIDE_SLOT8 = 0x8,
};
// An item that holds both hands: slot 1 stays empty beside it.
constexpr u32 UI_CHAR_ITEM_TWO_HANDED = 0x200000;
// Sets equipment slot `slot` of the preview composite from items[slot] (and dyes[slot], none
// when dyes is null); the hands (slots 0 and 1) are set as a pair and then the model takes the
// stance of what it holds. Items the item client does not know are worn as nothing.
void UiCharModelDress(HCompositePlayer composite, HModel model, const u32* items, const u32* dyes, u32 slot,
                      u32 flags);
