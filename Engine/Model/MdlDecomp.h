// Packed model expansion ("bloat"): stream 0 of a model file number, as the file servers send
// it, into the expanded model container (stream 2), the collision container (stream 11) and,
// for type-5 files, the user-interface images (streams 1 and 12).
//
// Every call keeps its state to itself: downloads expand on the writer's thread while loading
// expands on the event thread. Packed data never asserts; a malformed chunk is reported,
// written empty, and the rest of the file is still expanded.
#pragma once

#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Services/Riff.h"

struct MdlBloatState;

// Expands the packed bytes of archive file fileId. Returns true when nothing failed, also when
// the container type is not a model's or stream 2 or 11 will not open for writing (nothing is
// written then, logged); false when a chunk failed (the containers are written with it
// empty). With a state pointer a type-5 file is done in two calls: the first writes streams 2
// and 11 and keeps the state; the second copies the images, frees the state and nulls it.
bool MdlBloat(u32 fileId, u32 byteCount, const void* bytes, MdlBloatState** state);

// Copies the user-interface images of archive file fileId from its stream 0 to streams 1 and
// 12. True when chunk 4003 was found and copied.
bool IMdlDecompUnpackUiImpostor(u32 fileId);

// The chunk pass: every packed chunk of packed into expanded (type of the packed container)
// and collision (type 2). name is the model's name in messages and the name animation files
// are resolved against. True when no chunk failed.
bool MdlBloatChunks(const char16_t* name, HRiff packed, HRiff expanded, HRiff collision);

// One 16-bit value coded as a signed difference from previous: 1 to 3 bytes. False (logged)
// when the bytes run out or the third byte exceeds 7.
bool ExpandSignedDeltaVLEToWord(const u8** cursor, const u8* end, u16* out, u16 previous);
// count non-decreasing 32-bit values, each coded as the difference from 2 x last - the one
// before: 1 to 5 bytes each. False (logged) on a short or bad code or a decreasing value.
bool ExpandUnsignedDeltaDeltaVLEToDword(u32* out, const u8** cursor, const u8* end, u32 count);

// A packed normal (u16 X, u16 W) as a vector. Inline: expansion unpacks one per vertex.
inline void MdlUnpackNormal(u16 x, u16 w, float out[3]) {
    float fx = (float)x * (2.0f / 65535.0f) - 1.0f;
    float fy = (float)(w & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
    float sq = fx * fx + fy * fy;
    float fz = std::sqrt(1.0f - (sq < 1.0f ? sq : 1.0f));
    if (w & 0x8000)
        fz = -fz;
    out[0] = fx;
    out[1] = fy;
    out[2] = fz;
}
// The default impostor distance of a skeleton whose first bounding cylinder is given.
float ModelSkeletonDefaultImpostorDistance(float radius, float height);
