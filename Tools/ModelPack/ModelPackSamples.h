// Sample packed models for tests, fuzzer seeds and the content builder: a prop, a skinned
// figure that lists animation files, an animation file, a cloth cape and a type-5 model.
#pragma once

#include <string>
#include <vector>

#include "Tools/ModelPack/ModelPack.h"

// A prop: two texture sets, tangents, two groups, kept vertices, collision data, both
// simplified-list targets.
MpModel MpSampleProp();
// A skinned figure with three animations, events and sound effects, listing animFiles (3005).
MpModel MpSampleFigure(const std::vector<std::u16string>& animFiles);
// An animation file for the figure: the same signatures and animation count; firstId is the
// id of its first sequence. modelSignature other than the figure's makes a mismatched file.
MpModel MpSampleAnimFile(u32 firstId, u32 modelSignature = 0xF16E);
// A cloth cape hanging from its top row, with soft-lock weights and bend edges.
MpModel MpSampleCape();
// A type-5 model with its two user-interface images.
MpModel MpSampleUiModel();
