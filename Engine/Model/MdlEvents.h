// What a sequence fires as it advances: the sounds of its sound events, placed with the model,
// and the models of its model events, linked at the spawned model's link key. Also the sounds
// of a model as a whole: the ambient sounds of its build, the script values every sound takes,
// and moving the sounds with the model. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

class CModel;
struct ModelSeqState;

// Instance flags of sounds.
constexpr u32 MODEL_CREATE_LOOPED_SOUNDS = 0x8;  // sequence sounds start with 0x2801, not 0x801
constexpr u32 MODEL_INST_SOUNDS = 0x400000;      // sounds are playing
constexpr u32 MODEL_SOUND_PLAY_FLAGS = 0x801;
constexpr u32 MODEL_SOUND_PLAY_FLAGS_LOOPED = 0x2801;
constexpr u32 MODEL_AMBIENT_PLAY_FLAGS = 0x811;
// The time of a model event that fires when the model is built and whose model stays linked.
constexpr u32 MODEL_EVENT_TIME_PERMANENT = 0x7FFFFFFF;

// Sound events with from <= tick < to, ticks from the sequence's start.
void ModelFireSoundEvents(CModel* model, i64 from, i64 to, const ModelSeqState& state);
// Model events with from <= time < to, ticks on the sequence's timeline.
void ModelFireModelEvents(CModel* model, i64 from, i64 to, const ModelSeqState& state);
// Fires model event `event` of the model's own skeleton.
void ModelFireSequenceEvent(CModel* model, u32 event);
// Starts the ambient sounds of the skeleton (the build).
void ModelStartAmbientSounds(CModel* model);
// Moves the playing and ambient sounds with the model; ended sounds are closed and dropped.
void ModelUpdateSoundPositions(CModel* model);
// Closes every sound of the model.
void ModelCloseSounds(CModel* model);
// The model-space point in the world under the model's placement (oriented, without scale).
void ModelPlacePoint(const CModel* model, const float local[3], float world[3]);
