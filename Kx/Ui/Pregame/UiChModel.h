// The model of one character in the pregame: a player composite built from a packed appearance,
// its animated model, at most one linked model file, an opacity fade and the animation lists
// its idle animations are drawn from at random. The select screen makes one per listed
// character and shares it by reference with the pregame scene's slot and the selector's card;
// character creation keeps one for the character being made. At most one model is the current
// one: its composite is then the composite system's current composite. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"
#include "Kx/Composite/Composite.h"

struct UiChModel;

constexpr u32 UI_CH_MODEL_SEQUENCES = 7;
constexpr u32 UI_CH_MODEL_SEQUENCE_IDLE = 1;  // the list an idle model plays
constexpr u32 UI_CH_MODEL_IDLE_ANIMATION = 0x8985FC38;
// The attach point a card's camera and the scene's spot marker look at.
constexpr u32 UI_CH_MODEL_POINT_HEAD = 39456;

// A new model with no composite yet, holding one reference (its creator's).
UiChModel* UiChModelCreate();
void UiChModelAddRef(UiChModel* model);
// The last release destroys the model (and, when it is the current model, clears the current
// composite).
void UiChModelRelease(UiChModel* model);

// Builds the composite on the first call; later, a change the composite takes in place keeps
// model and animation, another makes a new composite whose model carries on at the same time.
void UiChModelSetAppearance(UiChModel* model, u32 appearance);
u32 UiChModelGetAppearance(const UiChModel* model);
void UiChModelMakeCurrent(UiChModel* model);
bool UiChModelIsCurrent(const UiChModel* model);
void UiChModelPlace(UiChModel* model, const float position[3], const float direction[3]);
// Replaces a sequence list (list < UI_CH_MODEL_SEQUENCES).
void UiChModelSetSequence(UiChModel* model, u32 list, u32 count, const u32* ids);
// Plays a random animation of the list (the first of the idle list when the list is empty).
void UiChModelPlaySequence(UiChModel* model, u32 list, u32 playFlags);
// The next update restarts the animation at a random point of its first half.
void UiChModelMarkRefresh(UiChModel* model);
// Fades the opacity towards its target, advances the animation and queues the model's graphics
// models (kept until the next update), appended to drawList when given.
void UiChModelUpdate(UiChModel* model, float seconds, TArray<HGrModel>* drawList);
void UiChModelAppendModels(const UiChModel* model, TArray<HGrModel>* list);
float UiChModelGetOpacity(const UiChModel* model);
void UiChModelSetTargetOpacity(UiChModel* model, float opacity);

// ---- Dress ----
void UiChModelSetItem(UiChModel* model, u32 compositeId, u32 color, u32 tint);
void UiChModelClearItems(UiChModel* model);
// The chapter's starter items (chapter 1..5, anything else reads as 1) for the model's
// profession, in the wanted dye colour when it is one of the starter colours, else in one of
// them at random.
void UiChModelDressStarter(UiChModel* model, u32 chapter, u32 dyeColor);
// Wears item `value` (0 = none) in item equipment slot `index` (< 9) through the interface's
// dressing rules (UiCharModelDress); the composite must exist. A later composite wears it too.
void UiChModelSetEquip(UiChModel* model, u32 value, u32 index);
u32 UiChModelGetEquip(const UiChModel* model, u32 index);
// Whether the first appearance built the composite and its model.
bool UiChModelHasComposite(const UiChModel* model);
// Links the model of an archive file at its own attach point; one at most.
void UiChModelLinkFile(UiChModel* model, u32 fileId);
// Whether a file's model is linked.
bool UiChModelHasLinkedFile(const UiChModel* model);

// ---- Queries ----
// The attach points of the key, once the model is loaded (else nothing).
void UiChModelGetLinkPoints(const UiChModel* model, u32 key, TArray<float>* positions, TArray<float>* directions);
float UiChModelGetScale(const UiChModel* model);
// The height of the model as drawn by the last update, and the heights of its shortest and
// tallest variants of the same look; zeros before an update.
void UiChModelGetHeights(UiChModel* model, float pair[2], float* height);
// Effect 4 on the model while it is highlighted, off otherwise.
void UiChModelUpdateHighlight(UiChModel* model);

// ---- For tests ----
// What the model holds and plays: its model and composite, and the animation's sequence index,
// time and length.
struct UiChModelPlayState {
    HModel model;
    HCompositePlayer composite;
    u32 animIndex;
    float animTime, animLength;
};
UiChModelPlayState UiChModelGetPlayState(const UiChModel* model);
