// Writes packed models (stream 0) from an in-memory model: the two variable-length codecs,
// packed normals, texture-coordinate runs, rotations as three angles, and the chunk layouts.
// Sections the expansion only copies are given as their raw packed bytes.
#pragma once

#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

using MpBytes = std::vector<u8>;

void MpPutU8(MpBytes* out, u8 v);
void MpPutU16(MpBytes* out, u16 v);
void MpPutU32(MpBytes* out, u32 v);
void MpPutF32(MpBytes* out, float v);
void MpPut(MpBytes* out, const void* p, size_t n);
// Overwrites the u32 at byte `at`.
void MpSetU32(MpBytes* out, size_t at, u32 v);
// The words, then `extra` bytes of fill.
MpBytes MpWords(std::initializer_list<u32> words, size_t extra = 0, u8 fill = 0);

// value coded as a signed difference from previous (1 to 3 bytes).
void MpPackSignedDelta(MpBytes* out, u16 value, u16 previous);
// Non-decreasing values, each as its difference from 2 x last - the one before.
void MpPackDeltaDelta(MpBytes* out, const u32* values, u32 count);
// A unit vector as u16 X and u16 W.
void MpPackNormal(const float v[3], u16* x, u16* w);
// A rotation (x, y, z, w) as the three angle words that X·Y·Z decodes.
void MpPackRotation(const float q[4], u16 words[3]);

struct MpGeoset {
    u32 flags = 0;
    u16 copied = 0;
    std::vector<u16> indexes;
    std::vector<float> positions;  // 3 a vertex
    std::vector<float> normals;    // 3 a vertex, unit length
    std::vector<float> tangents;   // flag 0x8
    std::vector<float> bitangents; // flag 0x10
    u32 texSets = 0;
    std::vector<float> uvs;  // texSets x vertices pairs, set-major
    std::vector<u16> groupCounts;
    std::vector<u8> groupValues;
    std::vector<u8> transforms;
    std::vector<std::array<u8, 12>> kept;  // first u16: the vertex
    u32 VertexCount() const { return (u32)(positions.size() / 3); }
};

struct MpGeometry {
    std::array<u8, 48> header{};  // flags, counts and targets are set by the writer
    u32 flags = 0;                // section flags; MDL_GEO_FLAG_GEOSETS is set when geosets exist
    u32 classFlags = 0;
    float lod1Target = 0, lod2Target = 0;
    std::map<u32, MpBytes> raw;   // packed bytes of every other present section, by flag
    std::vector<MpGeoset> geosets;
};

struct MpCloth {
    u32 copied = 0;
    u8 flags = 0;
    float value = 0;
    u8 byte17 = 0, bend = 0, texSets = 0;
    std::vector<u32> groupWords, transformWords, lockWords;  // lockWords: lockCount, or one a vertex with flag 0x40
    std::vector<float> vertices;                             // 3 + 2 x texSets floats a vertex
    std::vector<u16> indexes;
    u16 lockCount = 0;
    std::vector<std::array<u8, 36>> shapes;
    std::vector<std::pair<u16, u8>> weights;  // soft-lock weights: vertex, weight
    u16 VertexCount() const { return (u16)(vertices.size() / (3 + 2 * texSets)); }
};

struct MpAnimation {

    std::array<u32, 4> head{};
    std::vector<u32> posTimes;
    std::vector<float> positions;  // 3 a key
    std::vector<u32> rotTimes;
    std::vector<std::array<float, 4>> rotations;
    std::vector<u32> scaleTimes;
    std::vector<float> scales;     // 3 a key
};

struct MpSequence {
    u32 id = 0;
    u32 words[4] = {};  // packed offsets 4, 8, 14, 18
    u8 firstEvent = 0, endEvent = 0;
};

struct MpSound {  // the 20-byte packed record
    u32 first = 0, sequenceId = 0;
    u8 variant = 0, byteValue = 0;
    float value = 0;
    u16 a = 0, b = 0, c = 0;
};

struct MpSkeleton {
    u32 flags = 0;
    u32 modelSignature = 0, visSignature = 0, classFlags = 0;
    std::array<u8, 44> header{};  // words not set by the writer
    std::vector<std::array<u8, 16>> cylinders;
    MpBytes actionPoints;  // n x 24
    u32 actionPointCount = 0;
    std::vector<MpAnimation> animations;
    u32 animSecondWord = 0;
    std::vector<u32> eventTimes;
    std::vector<u8> eventValues;
    std::vector<MpSequence> sequences;
    std::vector<MpSound> sounds;
    MpBytes soundRecords;  // M x 12
    std::map<u32, MpBytes> raw;  // packed bytes of the other sections (count word included)
};

struct MpModel {
    u32 type = 2;
    bool hasGeometry = false, hasSkeleton = false;
    MpGeometry geometry;
    MpSkeleton skeleton;
    std::map<u32, MpBytes> chunks;  // any other chunk, whole
};

MpBytes MpPackGeoset(const MpGeoset& g);
MpBytes MpPackCloth(const MpCloth& c);
// The geometry's cloth section (flag 0x20): byte size, count, records.
MpBytes MpPackClothSection(const std::vector<MpCloth>& cloths);
MpBytes MpPackGeometry(const MpGeometry& geo);
MpBytes MpPackSkeleton(const MpSkeleton& skel);
// A name-list chunk (version 1) and the animation-file list (3005).
MpBytes MpPackNameList(const std::vector<std::u16string>& names);
// The packed container.
MpBytes MpPackModel(const MpModel& model);
