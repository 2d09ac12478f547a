/*
 * Packs in-memory descriptions of models into file bytes. Small Put functions append little-endian
 * values to a byte vector; the delta, normal and rotation packers build on them, and the geoset,
 * cloth, geometry and skeleton packers string the results together in a fixed order. MpPackModel
 * puts the finished geometry and skeleton into RIFF chunks along with any ready-made ones. Counts
 * and flag bits are written ahead of the data they describe, and sections follow each other
 * without tags, so a change of order or size shifts everything behind it.
 */
#include "Tools/ModelPack/ModelPack.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlSkel.h"

void MpPutU8(MpBytes* out, u8 v) {
    out->push_back(v);
}
void MpPutU16(MpBytes* out, u16 v) {
    out->push_back((u8)v);
    out->push_back((u8)(v >> 8));
}
// Shifts the bytes out lowest first, so the result doesn't depend on the machine's byte order.
void MpPutU32(MpBytes* out, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        out->push_back((u8)(v >> (8 * i)));
}
void MpPutF32(MpBytes* out, float v) {
    MpPutU32(out, std::bit_cast<u32>(v));
}
void MpPut(MpBytes* out, const void* p, size_t n) {
    out->insert(out->end(), (const u8*)p, (const u8*)p + n);
}

// Overwrites in place, so at + 4 must not pass the end of out.
void MpSetU32(MpBytes* out, size_t at, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        (*out)[at + i] = (u8)(v >> (8 * i));
}

// Appends extra bytes of the value fill after the words; two words and an extra of 3 give 11
// bytes.
MpBytes MpWords(std::initializer_list<u32> words, size_t extra, u8 fill) {
    MpBytes b;
    for (u32 w : words)
        MpPutU32(&b, w);
    b.resize(b.size() + extra, fill);
    return b;
}

// Writes the difference as a magnitude with a sign, in one to three bytes. The first holds six
// bits, 0x40 for negative and 0x80 for more to come; the second holds seven bits and the same
// 0x80; the third takes the rest. From 10 to 300 the difference 290 becomes 0xA2 0x04; from 5 to 3
// it is 0x42.
void MpPackSignedDelta(MpBytes* out, u16 value, u16 previous) {
    // The subtraction wraps at 16 bits, so the shorter way round is taken: from 65535 to 0 is +1.
    // A difference of exactly 0x8000 counts as positive.
    u16 diff = (u16)(value - previous);
    bool negative = diff > 0x8000;
    u32 mag = negative ? (u16)(previous - value) : diff;
    u8 b0 = (u8)((mag & 0x3F) | (negative ? 0x40 : 0));
    if (mag < 0x40) {
        out->push_back(b0);
        return;
    }
    out->push_back(b0 | 0x80);
    u8 b1 = (u8)((mag >> 6) & 0x7F);
    if (mag < 0x2000) {
        out->push_back(b1);
        return;
    }
    out->push_back(b1 | 0x80);
    out->push_back((u8)(mag >> 13));
}

// Each value is predicted by continuing the last step, and only the miss is stored, so evenly
// spaced times cost a byte each. 0, 100, 200, 350 give 0x40, then 0xE4 0x01 for a miss of 100,
// then 0x40, then 0x72 for 350 against the predicted 300.
void MpPackDeltaDelta(MpBytes* out, const u32* values, u32 count) {
    u32 last1 = 0, last2 = 0;
    for (u32 i = 0; i < count; ++i) {
        u32 diff = values[i] - (2 * last1 - last2);
        // Here 0x40 marks a miss to be added, the reverse of its meaning in MpPackSignedDelta.
        bool add = (i32)diff >= 0;
        u32 mag = add ? diff : 0u - diff;
        u8 b = (u8)((mag & 0x3F) | (add ? 0x40 : 0));
        mag >>= 6;
        u32 shift = 6;
        while (mag) {
            out->push_back(b | 0x80);
            // Four bytes have carried 6 + 7 + 7 + 7 = 27 bits; the fifth takes the last five and
            // needs no continuation bit.
            if (shift == 27) {
                b = (u8)mag;
                mag = 0;
                break;
            }
            b = (u8)(mag & 0x7F);
            mag >>= 7;
            shift += 7;
        }
        out->push_back(b);
        last2 = last1;
        last1 = values[i];
    }
}

// Keeps x in 16 bits, y in 15 and only the sign of z, in bit 15 of w. The size of z can then come
// back only from x and y, which requires a unit vector. (0, 0, -1) gives x = 32768 and w = 0xC000.
void MpPackNormal(const float v[3], u16* x, u16* w) {
    auto q = [](float f, float scale, u32 top) {
        // Maps -1..1 onto 0..top; the clamp below keeps slightly longer vectors from wrapping
        // round.
        float s = std::round((f + 1.0f) * scale);
        return (u16)(s < 0 ? 0 : s > (float)top ? top : (u32)s);
    };
    *x = q(v[0], 65535.0f / 2.0f, 65535);
    *w = (u16)(q(v[1], 32767.0f / 2.0f, 32767) | (v[2] < 0.0f ? 0x8000 : 0));
}

// Turns a unit quaternion into three angle words. The angles are read from the rotation matrix and
// rounded, then the 27 combinations of neighbouring words are run through MdlRotationFromAngles
// and the one that comes back closest to q is kept.
void MpPackRotation(const float q[4], u16 words[3]) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    // The matrix whose X·Y·Z angles are wanted (row r, column c as the decoder builds it):
    // m02 = -sin t1, m00 = cos t1 cos t2, m01 = cos t1 sin t2, m12 = sin t0 cos t1, m22 = cos t0 cos t1.
    double m00 = 1 - 2 * (y * y + z * z), m01 = 2 * (x * y + w * z), m02 = 2 * (x * z - w * y);
    double m12 = 2 * (y * z + w * x), m22 = 1 - 2 * (x * x + y * y);
    double m10 = 2 * (x * y - w * z), m11 = 1 - 2 * (x * x + z * z);
    // The root is never negative, so t1 stays within a quarter turn either way and the other two
    // angles follow without ambiguity.
    double c1 = std::sqrt(m00 * m00 + m01 * m01);
    double t0, t1 = std::atan2(-m02, c1), t2;
    if (c1 > 1e-9) {
        t0 = std::atan2(m12, m22);
        t2 = std::atan2(m01, m00);
    } else {  // gimbal: only the sum or difference of the outer angles counts
        // With cos t1 near zero, m00, m01, m12 and m22 vanish too and say nothing about the
        // angles, so t0 is fixed at 0 and m10 and m11 give the whole remaining turn.
        t0 = 0;
        t2 = std::atan2(-m10, m11);
    }
    double angles[3] = {t0, t1, t2};
    // 65535 steps span the full turn from -pi to pi, so 0 and 65535 are the same angle, and angle
    // 0 falls halfway between 32767 and 32768.
    const double step = 2 * 3.14159265358979 / 65535;
    i32 base[3];
    for (u32 k = 0; k < 3; ++k)
        base[k] = (i32)std::lround((angles[k] + 3.14159265358979) / step);
    // The nearest words, then the neighbour that the decoder's own arithmetic likes best.
    double best = 1e9;
    for (i32 d = 0; d < 27; ++d) {
        u16 cand[3];
        for (u32 k = 0; k < 3; ++k) {
            // Reads d as three base-3 digits, each meaning -1, 0 or +1 for one angle: d = 13 is
            // the rounded words themselves, d = 5 is +1, 0, -1.
            i32 v = base[k] + (d / (k == 0 ? 1 : k == 1 ? 3 : 9)) % 3 - 1;
            // Wraps by 65535, not 65536, since both ends are one angle: -1 becomes 65534 and 65536
            // becomes 1.
            cand[k] = (u16)(v < 0 ? v + 65535 : v > 65535 ? v - 65535 : v);
        }
        float back[4];
        MdlRotationFromAngles(cand, back);
        double dot = (double)back[0] * x + (double)back[1] * y + (double)back[2] * z + (double)back[3] * w;
        // q and -q are the same rotation, so the distance is measured to whichever lies nearer.
        double sign = dot < 0 ? -1.0 : 1.0, chord = 0;
        for (u32 c = 0; c < 4; ++c)
            chord += ((double)back[c] - sign * q[c]) * ((double)back[c] - sign * q[c]);
        if (chord < best) {
            best = chord;
            memcpy(words, cand, sizeof cand);
        }
    }
}

// Writes the counts first, then the arrays in the same fixed order. The vertex count rules the
// vectors: normals need three floats per vertex, and tangents and bitangents do too when their
// flag is set, as the flag alone decides whether they are written.
MpBytes MpPackGeoset(const MpGeoset& g) {
    MpBytes out;
    u32 v = g.VertexCount();
    MpPutU32(&out, g.flags);
    MpPutU16(&out, g.copied);
    MpPutU16(&out, 0);
    MpPutU32(&out, (u32)g.indexes.size());
    MpPutU32(&out, v);
    MpPutU32(&out, g.texSets);
    MpPutU32(&out, (u32)g.groupCounts.size());
    MpPutU32(&out, (u32)g.transforms.size());
    MpPutU32(&out, (u32)g.kept.size());
    for (u16 i : g.indexes)
        MpPutU16(&out, i);
    for (float f : g.positions)
        MpPutF32(&out, f);
    auto vectors = [&](const std::vector<float>& vs) {
        for (u32 i = 0; i < v; ++i) {
            u16 x, w;
            MpPackNormal(&vs[3 * i], &x, &w);
            MpPutU16(&out, x);
            MpPutU16(&out, w);
        }
    };
    vectors(g.normals);
    if (g.flags & MDL_GEOSET_TANGENTS)
        vectors(g.tangents);
    if (g.flags & MDL_GEOSET_BITANGENTS)
        vectors(g.bitangents);
    // Runs of equal integer parts, for u and v apart.
    size_t pairs = (size_t)g.texSets * v;
    std::vector<u16> lengths[2], ints[2], fracs[2];
    for (u32 c = 0; c < 2; ++c) {
        for (size_t i = 0; i < pairs; ++i) {
            float f = g.uvs[2 * i + c];
            // floor rather than truncation keeps the fraction positive: -0.25 becomes -1 and 0.75,
            // stored as 49151.
            float base = std::floor(f);
            double frac = std::round(((double)f - base) * 65535.0);
            if (frac > 65535) {
                frac = 0;
                base += 1;
            }
            fracs[c].push_back((u16)frac);
            // A run also ends at 65535, the most its 16-bit length can hold. The u values 0.25,
            // 0.5 and 1.5 give the lengths 2 and 1 with the integers 0 and 1.
            if (lengths[c].empty() || ints[c].back() != (u16)(i16)base || lengths[c].back() == 65535) {
                lengths[c].push_back(0);
                ints[c].push_back((u16)(i16)base);
            }
            ++lengths[c].back();
        }
    }
    MpPutU16(&out, (u16)lengths[0].size());
    MpPutU16(&out, (u16)lengths[1].size());
    for (u32 c = 0; c < 2; ++c)
        for (u16 l : lengths[c])
            MpPutU16(&out, l);
    for (u32 c = 0; c < 2; ++c)
        for (u16 i : ints[c])
            MpPutU16(&out, i);
    // The fractions are interleaved u, v per pair, unlike the lengths and integers, where all of u
    // comes before all of v.
    for (size_t i = 0; i < pairs; ++i) {
        MpPutU16(&out, fracs[0][i]);
        MpPutU16(&out, fracs[1][i]);
    }
    for (u16 c : g.groupCounts)
        MpPutU16(&out, c);
    MpPut(&out, g.groupValues.data(), g.groupValues.size());
    MpPut(&out, g.transforms.data(), g.transforms.size());
    for (const auto& k : g.kept)
        MpPut(&out, k.data(), 12);
    return out;
}

// The fixed head is 31 bytes with no padding: value starts at offset 13 and byte17 at 17. It has
// to be written field by field, as a struct copy would bring in alignment gaps. The shape count
// has one byte and the weight count two, which caps them at 255 and 65535.
MpBytes MpPackCloth(const MpCloth& c) {
    MpBytes out;
    MpPutU32(&out, (u32)c.groupWords.size());
    MpPutU32(&out, (u32)c.transformWords.size());
    MpPutU32(&out, c.copied);
    MpPutU8(&out, c.flags);
    MpPutF32(&out, c.value);
    MpPutU8(&out, c.byte17);
    MpPutU8(&out, c.bend);
    MpPutU8(&out, c.texSets);
    MpPutU16(&out, c.VertexCount());
    MpPutU32(&out, (u32)c.indexes.size());
    MpPutU16(&out, c.lockCount);
    MpPutU8(&out, (u8)c.shapes.size());
    MpPutU16(&out, (u16)c.weights.size());
    // The order matches the head only in part: lockCount is written as given and isn't taken from
    // the number of lock words.
    for (const auto* words : {&c.groupWords, &c.transformWords, &c.lockWords})
        for (u32 w : *words)
            MpPutU32(&out, w);
    for (float f : c.vertices)
        MpPutF32(&out, f);
    for (u16 i : c.indexes)
        MpPutU16(&out, i);
    for (const auto& shape : c.shapes)
        MpPut(&out, shape.data(), shape.size());
    // Three bytes per weight, again without padding.
    for (const auto& [v, w] : c.weights) {
        MpPutU16(&out, v);
        MpPutU8(&out, w);
    }
    return out;
}

// The first word is the size of the records alone, without the eight bytes of this head. Two
// records with no arrays give 62, then the count 2.
MpBytes MpPackClothSection(const std::vector<MpCloth>& cloths) {
    MpBytes records;
    for (const MpCloth& c : cloths) {
        MpBytes r = MpPackCloth(c);
        records.insert(records.end(), r.begin(), r.end());
    }
    MpBytes out;
    MpPutU32(&out, (u32)records.size());
    MpPutU32(&out, (u32)cloths.size());
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

// Starts from the caller's header bytes and overwrites the words that must agree with the
// description; the header needs at least 48 bytes for that. Prepacked sections are copied from
// geo.raw as they are.
MpBytes MpPackGeometry(const MpGeometry& geo) {
    MpBytes out(geo.header.begin(), geo.header.end());
    // Geosets switch their flag on by themselves. If the caller sets it without geosets, a count
    // of 0 is still written.
    u32 flags = geo.flags | (geo.geosets.empty() ? 0u : (u32)MDL_GEO_FLAG_GEOSETS);
    MpSetU32(&out, 0, MODEL_FILE_VERSION);
    MpSetU32(&out, 8, flags);
    MpSetU32(&out, 36, geo.classFlags);
    MpSetU32(&out, 40, std::bit_cast<u32>(geo.lod1Target));
    MpSetU32(&out, 44, std::bit_cast<u32>(geo.lod2Target));
    // A section is copied when its flag is set and bytes for it exist; flag 0 skips the flag test.
    // A set flag without bytes writes nothing, so the caller has to keep the two in step.
    auto raw = [&](u32 flag) {
        auto it = geo.raw.find(flag);
        if ((!flag || (flags & flag)) && it != geo.raw.end())
            MpPut(&out, it->second.data(), it->second.size());
    };
    raw(MDL_GEO_FLAG_LIGHTS);
    raw(MDL_GEO_FLAG_ANIMS);
    raw(0);  // the layered and binary materials, as the header's counts say
    raw(MDL_GEO_FLAG_CLOTH);
    raw(MDL_GEO_FLAG_LIGHTNINGS);
    if (flags & MDL_GEO_FLAG_GEOSETS) {
        MpPutU32(&out, (u32)geo.geosets.size());
        for (const MpGeoset& g : geo.geosets) {
            MpBytes b = MpPackGeoset(g);
            MpPut(&out, b.data(), b.size());
        }
    }
    raw(MDL_GEO_FLAG_COLLISION_LAYERS);
    raw(MDL_GEO_FLAG_MESHES);
    raw(MDL_GEO_FLAG_STREAKS);
    raw(MDL_GEO_FLAG_ITEM_LISTS);
    raw(MDL_GEO_FLAG_CLOUDS);
    return out;
}

// Works like MpPackGeometry, with a header of at least 32 bytes. Content turns its flag on, but
// the flag then decides what is written, so a flag set by the caller over empty content still
// writes the zero counts.
MpBytes MpPackSkeleton(const MpSkeleton& skel) {
    MpBytes out(skel.header.begin(), skel.header.end());
    u32 flags = skel.flags;
    if (!skel.animations.empty())
        flags |= MDL_SKEL_FLAG_ANIMS;
    if (!skel.eventTimes.empty())
        flags |= MDL_SKEL_FLAG_EVENTS;
    if (!skel.sounds.empty() || !skel.soundRecords.empty())
        flags |= MDL_SKEL_FLAG_SOUNDS;
    if (skel.actionPointCount)
        flags |= MDL_SKEL_FLAG_ACTION_POINTS;
    MpSetU32(&out, 0, MODEL_FILE_VERSION);
    MpSetU32(&out, 8, flags);
    MpSetU32(&out, 12, skel.modelSignature);
    MpSetU32(&out, 16, skel.visSignature);
    MpSetU32(&out, 20, (u32)skel.cylinders.size());
    MpSetU32(&out, 24, (u32)skel.sequences.size());
    MpSetU32(&out, 28, skel.classFlags);
    for (const auto& c : skel.cylinders)
        MpPut(&out, c.data(), 16);
    if (flags & MDL_SKEL_FLAG_ACTION_POINTS) {
        MpPutU32(&out, skel.actionPointCount);
        MpPut(&out, skel.actionPoints.data(), skel.actionPoints.size());
    }
    if (flags & MDL_SKEL_FLAG_ANIMS) {
        MpPutU32(&out, (u32)skel.animations.size());
        MpPutU32(&out, skel.animSecondWord);
        for (const MpAnimation& a : skel.animations) {
            for (u32 w : a.head)
                MpPutU32(&out, w);
            // Only the numbers of times are stored, so positions, rotations and scales must match
            // them; nothing here checks that.
            MpPutU16(&out, (u16)a.posTimes.size());
            MpPutU16(&out, (u16)a.rotTimes.size());
            MpPutU16(&out, (u16)a.scaleTimes.size());
            MpPackDeltaDelta(&out, a.posTimes.data(), (u32)a.posTimes.size());
            for (float f : a.positions)
                MpPutF32(&out, f);
            MpPackDeltaDelta(&out, a.rotTimes.data(), (u32)a.rotTimes.size());
            // Restarts at zero for each animation, so each one can be unpacked without the one
            // before. A first word of 32768 is then a difference of 0x8000 and takes the three
            // bytes 0x80 0x80 0x04.
            u16 prev[3] = {0, 0, 0};
            for (const auto& q : a.rotations) {
                u16 words[3];
                MpPackRotation(q.data(), words);
                for (u32 c = 0; c < 3; ++c) {
                    MpPackSignedDelta(&out, words[c], prev[c]);
                    prev[c] = words[c];
                }
            }
            MpPackDeltaDelta(&out, a.scaleTimes.data(), (u32)a.scaleTimes.size());
            for (float f : a.scales)
                MpPutF32(&out, f);
        }
    }
    if (flags & MDL_SKEL_FLAG_EVENTS) {
        MpPutU32(&out, (u32)skel.eventTimes.size());
        for (u32 t : skel.eventTimes)
            MpPutU32(&out, t);
        MpPut(&out, skel.eventValues.data(), skel.eventValues.size());
    }
    // Not tied to a flag: the count is in the header at 24. Each sequence takes 22 bytes, with the
    // two event bytes between its second and third word.
    for (const MpSequence& s : skel.sequences) {
        MpPutU32(&out, s.id);
        MpPutU32(&out, s.words[0]);
        MpPutU32(&out, s.words[1]);
        MpPutU8(&out, s.firstEvent);
        MpPutU8(&out, s.endEvent);
        MpPutU32(&out, s.words[2]);
        MpPutU32(&out, s.words[3]);
    }
    auto raw = [&](u32 flag) {
        auto it = skel.raw.find(flag);
        if ((flags & flag) && it != skel.raw.end())
            MpPut(&out, it->second.data(), it->second.size());
    };
    raw(MDL_SKEL_FLAG_RECORDS);
    if (flags & MDL_SKEL_FLAG_SOUNDS) {
        MpPutU32(&out, (u32)skel.sounds.size());
        // A sound record is 12 bytes, so soundRecords must hold a multiple of 12 for the count to
        // cover all that is copied below.
        MpPutU32(&out, (u32)(skel.soundRecords.size() / 12));
        for (const MpSound& s : skel.sounds) {
            MpPutU32(&out, s.first);
            MpPutU32(&out, s.sequenceId);
            MpPutU8(&out, s.variant);
            MpPutU8(&out, s.byteValue);
            MpPutF32(&out, s.value);
            MpPutU16(&out, s.a);
            MpPutU16(&out, s.b);
            MpPutU16(&out, s.c);
        }
        MpPut(&out, skel.soundRecords.data(), skel.soundRecords.size());
    }
    // The list's order is the order in the file, whatever the flags' values are.
    for (u32 flag : {MDL_SKEL_FLAG_TEX_ANIMS, MDL_SKEL_FLAG_TEX_TRANSFORM_ANIMS, MDL_SKEL_FLAG_FLOAT_TRACKS,
                     MDL_SKEL_FLAG_BYTE_TRACKS, MDL_SKEL_FLAG_VECTOR_TRACKS, MDL_SKEL_FLAG_MODEL_EVENTS,
                     MDL_SKEL_FLAG_VIS_TRACKS, MDL_SKEL_FLAG_CLOUD_SCALES})
        raw(flag);
    return out;
}

// Writes the word 1 and the count, then each name in UTF-16 closed by a zero unit. The names carry
// no length, so a zero inside one would end it early.
MpBytes MpPackNameList(const std::vector<std::u16string>& names) {
    MpBytes out;
    MpPutU32(&out, 1);
    MpPutU32(&out, (u32)names.size());
    for (const auto& n : names) {
        for (char16_t c : n)
            MpPutU16(&out, c);
        MpPutU16(&out, 0);
    }
    return out;
}

// Fills a RIFF container and returns its saved bytes. Geometry and skeleton go in first, when
// present, then the ready-made chunks in their given order.
MpBytes MpPackModel(const MpModel& model) {
    HRiff riff = RiffCreate(model.type);
    auto put = [&](u32 id, const MpBytes& bytes) {
        // The chunk's array is used only between lock and unlock, with the bytes already packed
        // before the lock is taken.
        TArray<u8>* chunk = RiffChunkLockWrite(riff, id);
        chunk->Add(bytes.data(), (u32)bytes.size());
        RiffChunkUnlockWrite(riff, id);
    };
    if (model.hasGeometry)
        put(MODEL_CHUNK_PACKED_GEOMETRY, MpPackGeometry(model.geometry));
    if (model.hasSkeleton)
        put(MODEL_CHUNK_PACKED_SKELETON, MpPackSkeleton(model.skeleton));
    for (const auto& [id, bytes] : model.chunks)
        put(id, bytes);
    TArray<u8> saved;
    RiffSave(riff, &saved);
    // The bytes are in saved by now, so the container can be closed before they are copied out.
    RiffClose(riff);
    return MpBytes(saved.begin(), saved.end());
}
