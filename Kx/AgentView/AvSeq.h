// Animation sequences of the agent views, by 32-bit sequence ids: each base id's two fallback
// sequences, the variant fallbacks handed to the model module, the choice among several
// sequences of one id, a sequence's length and the time of its first trigger of a kind.
//
// A base id's variants (one a letter of the models' naming) are base x 23 + letter index -
// 0x20000000, modulo 2^32; the 23 letters are a to j, l to u and w to y.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlApi.h"

constexpr u32 SEQ_FALLBACKS = 2;
constexpr u32 AV_SEQ_NONE = 0xFFFFFFFF;
constexpr u32 AV_SEQ_VARIANT_FALLBACK = 0x9F04883F;

// The variant of a base id with a letter index (0 'a' .. 22 'y').
constexpr u32 AvSeqVariant(u32 base, u32 letter) {
    return base * 23u + letter - 0x20000000u;
}
// Attempt 0 is the id itself; attempts 1 and 2 its fallbacks (AV_SEQ_NONE when there is none).
u32 AvSeqGetFallback(u32 seqId, u32 attempt);
// The {variant id, AV_SEQ_VARIANT_FALLBACK} pairs for ModelSeqSetFallbacks, and their count.
const u32* AvSeqGetVariantFallbacks(u32* count);
// The index of a sequence with the id: -1 when none; of several, variant v > 0 takes the
// ((v - 1) mod count)th and variant 0 one at random.
i32 AvSeqFind(HModel model, u32 seqId, u32 variant);
// Seconds: 1 for index -1.
f32 AvSeqGetLength(HModel model, i32 index);
// The time of the sequence's first trigger of the kind; +infinity for index -1 or none.
f32 AvSeqTriggerTime(HModel model, i32 index, u32 kind);
