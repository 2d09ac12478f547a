// Animation sequences: stretches of a skeleton's timeline named by 32-bit ids, played on an
// instance as a primary sequence with a blend source for crossfades and explicit blends, and
// partial-body overlays that drive single bones from another sequence. Times are model ticks
// (1e-5 s). Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

// Play flags.
constexpr u32 MODEL_SEQ_AT_END = 0x1;  // start at the end tick
constexpr u32 MODEL_SEQ_CUT = 0x2;     // no crossfade from the previous pose
constexpr u32 MODEL_SEQ_ONCE = 0x4;    // hold the last pose at the end
constexpr u32 MODEL_SEQ_FROZEN = 0x8;  // the tick does not advance
constexpr u32 MODEL_SEQ_KEEP = 0x10;   // a sequence already playing keeps running

constexpr u32 MODEL_INST_EXPLICIT_BLEND = 0x10000;
// Children linked at this key keep their sequence running when the parent's changes.
constexpr u32 MODEL_LINK_KEY_KEEP_SEQUENCE = 36543;
// A crossfade between sequences and the fade across a loop's seam, in ticks.
constexpr i32 MODEL_SEQ_CROSSFADE_TICKS = 20000;

struct ModelSeqInfo {
    u32 id;
    float seconds;
    float value;
};

void ModelSeqPlay(HModel model, u32 id, u32 flags);
void ModelSeqPlayIndex(HModel model, u32 index, u32 flags);
// Blends record index over the current pose for blendTime seconds, ramping in and out; ignored
// while another explicit blend runs.
void ModelSeqBlend(HModel model, u32 index, float startOffset, float blendTime, float rampIn, float rampOut,
                   float blendRatio);
void ModelSeqAddOverlay(HModel model, u32 id, float weight, u32 flags);
// Puts every overlay entry of the sequence at fraction 0..1 of its length.
void ModelSeqSetOverlayPosition(HModel model, u32 id, float fraction);
// Gives every overlay entry of the sequence the weight, clamped to 0..1.
void ModelSeqSetOverlayWeight(HModel model, u32 id, float weight);
void ModelSeqRemoveOverlay(HModel model, u32 id);
void ModelSeqGetRange(HModel model, u32 id, u32* seqCount, u32* seqStartIndex);
// Length in ticks; an index out of range is logged and reads record 0.
i32 ModelSeqGetInfo(HModel model, u32 index, ModelSeqInfo* info);
// An entry of a sequence's time table: a trigger of a kind at a time.
struct ModelTimeEntry {
    u32 value;
    float seconds;
};
// The sequence's time-table entries; none for an index out of range.
const ModelTimeEntry* ModelSeqGetEvents(HModel model, u32 index, u32* count);
void ModelSeqGetIds(HModel model, TArray<u32>* ids);
// The process-wide fallbacks: pairs {id, fallback id}, fallback ~0 for none. Once only.
void ModelSeqSetFallbacks(u32 count, const u32* pairs);
// Drops the fallbacks (the program's end, tests).
void ModelSeqClearFallbacks();

// ---- The model module's own use ---------------------------------------------------------------

class CModel;
struct ModelSequence;
// The record an id plays: the first with the id, else its fallback's (one hop), else record 0.
// Null when the skeleton has no sequences.
const ModelSequence* ModelSeqFind(const CModel* model, u32 id);
void ModelSeqPlayById(CModel* model, u32 id, u32 flags);
void ModelSeqPlayRecord(CModel* model, const ModelSequence* seq, u32 flags);
// Advances the primary, the blend source and the overlays; the blend weight of the source.
float ModelAdvanceSequences(CModel* model, i32 dt);
// The ramp of an explicit blend or crossfade at elapsed e.
float ModelSeqRamp(i32 elapsed, i32 blendTime, i32 rampIn, i32 rampOut);
// The primary state at the first sequence's start (the constructor).
void ModelSeqInit(CModel* model);
