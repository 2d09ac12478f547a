// The codecs, the geoset decoding (byte for byte against an expected file built from the
// decode rules), the refusal of malformed geosets, and the simplified lists.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Tests/Engine/Model/MdlTestUtil.h"

namespace MdlDecompTests {

using MdlTest::LogCapture;

namespace {

// Success also needs p to stop exactly at the end of the buffer, so a code that leaves bytes
// unread counts as a failure here just like one the decoder refuses.
bool DecodeDD(const MpBytes& bytes, u32 count, std::vector<u32>* out) {
    out->assign(count, 0);
    const u8* p = bytes.data();
    return ExpandUnsignedDeltaDeltaVLEToDword(out->data(), &p, bytes.data() + bytes.size(), count) &&
           p == bytes.data() + bytes.size();
}

}  // namespace

TEST(MdlCodec, DeltaOfDeltaCodesAndRefusals) {
    // 0, 5, 5, 12 are predicted as 0, 0, 10, 5: +0, +5, -5, +7.
    u32 values[] = {0, 5, 5, 12};
    MpBytes packed;
    // Bit 0x40 marks a difference of zero or more and the low six bits hold its size: +5 becomes
    // 0x45, while -5 leaves the bit clear and becomes 0x05.
    MpPackDeltaDelta(&packed, values, 4);
    EXPECT_EQ(packed, (MpBytes{0x40, 0x45, 0x05, 0x47}));
    std::vector<u32> out;
    ASSERT_TRUE(DecodeDD(packed, 4, &out));
    EXPECT_EQ(out, std::vector<u32>(values, values + 4));

    // Times near 2^32 and large jumps take all five bytes.
    std::vector<u32> big = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    packed.clear();
    // The step from 0x80000000 to 0xFFFFFFF0 is 0x7FFFFFF0, so the prediction for the value after
    // it runs past 2^32. The round trip has to survive that wrap.
    MpPackDeltaDelta(&packed, big.data(), (u32)big.size());
    ASSERT_TRUE(DecodeDD(packed, (u32)big.size(), &out));
    EXPECT_EQ(out, big);

    // 0x45 yields 5, which makes the next prediction 10. 0x0A then takes 10 away and gives 0,
    // below the 5 before it, so falling values are refused even though both bytes parse.
    LogCapture log;
    // A value below the one before: level 5.
    ASSERT_FALSE(DecodeDD(MpBytes{0x45, 0x0A}, 2, &out));
    EXPECT_TRUE(log.Has("ExpandUnsignedDeltaDeltaVLEToDword() decomp error"));
    // The first byte carries six bits and the next three carry seven each, 27 in all. A fifth byte
    // therefore has five bits left: 31 is the largest it may hold, and 32 would not fit a dword.
    struct {
        MpBytes bytes;
        const char* message;
    } refused[] = {
        {{}, nullptr},                                // no byte 0: no message
        {{0x80}, "parse error lvl(0)"},               // byte 1 missing
        {{0x80, 0x80}, "parse error lvl(1)"},
        {{0x80, 0x80, 0x80}, "parse error lvl(2)"},
        {{0x80, 0x80, 0x80, 0x80}, "parse error lvl(3)"},
        {{0xC0, 0x80, 0x80, 0x80, 0x20}, "parse error lvl(4)"},  // fifth byte of 32
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(DecodeDD(r.bytes, 1, &out));
        std::vector<std::string> msgs = log.Take();
        if (!r.message) {
            EXPECT_TRUE(msgs.empty());
        } else {
            // A refusal logs exactly one line, and its level is the index of the byte that was
            // missing or out of range.
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0], std::string("ExpandUnsignedDeltaDeltaVLEToDword() ") + r.message);
        }
    }
}

TEST(MdlCodec, SignedDeltaEveryWordAndSizes) {
    // The sizes sit on the edges of the code: six bits fit one byte (up to 0x3F) and thirteen fit
    // two (up to 0x1FFF). With a previous word of 0, the value itself is the difference being
    // coded.
    struct {
        u16 magnitude;
        size_t bytes;
    } sizes[] = {{0x3F, 1}, {0x40, 2}, {0x1FFF, 2}, {0x2000, 3}, {0x8000, 3}};
    for (const auto& s : sizes) {
        MpBytes b;
        MpPackSignedDelta(&b, s.magnitude, 0);
        EXPECT_EQ(b.size(), s.bytes) << s.magnitude;
    }
    // Every word from a few previous values decodes back.
    for (u16 prev : {(u16)0, (u16)1, (u16)0x7FFF, (u16)0xFFFF}) {
        // The 65536 codes share one buffer, each taken against the same prev rather than the word
        // before it. One code read with the wrong length would shift those after it, so the
        // decoder must advance p by exactly what the packer wrote.
        MpBytes b;
        for (u32 w = 0; w < 65536; ++w)
            MpPackSignedDelta(&b, (u16)w, prev);
        const u8* p = b.data();
        for (u32 w = 0; w < 65536; ++w) {
            u16 out;
            ASSERT_TRUE(ExpandSignedDeltaVLEToWord(&p, b.data() + b.size(), &out, prev));
            ASSERT_EQ(out, w);
        }
        EXPECT_EQ(p, b.data() + b.size());
    }
    LogCapture log;
    // Six and seven bits leave three for the third byte, so 7 is its maximum. A third byte that is
    // present but too large reports level 3, while a missing one reports level 2.
    MpBytes bad = {0x80, 0x80, 0x08};  // third byte of 8
    const u8* p = bad.data();
    u16 out;
    EXPECT_FALSE(ExpandSignedDeltaVLEToWord(&p, bad.data() + 3, &out, 0));
    EXPECT_TRUE(log.Has("ExpandSignedDeltaVLEToWord() parse error lvl(3)"));
    // The first two bytes both have the continuation bit, so cutting the input to 0, 1 or 2 bytes
    // always leaves the decoder wanting the byte at index len, which is the level it reports.
    for (size_t len = 0; len < 3; ++len) {
        p = bad.data();
        EXPECT_FALSE(ExpandSignedDeltaVLEToWord(&p, bad.data() + len, &out, 0));
        EXPECT_TRUE(log.Has("ExpandSignedDeltaVLEToWord() parse error lvl(" + std::to_string(len) + ")"));
    }
}

namespace {

// The expected expanded geoset, from the packed bytes by the decode rules written out plainly.
MpBytes ExpectedGeoset(const MpBytes& packed, bool groupFlag) {
    auto u16at = [&](size_t at) { return LoadLe16(&packed[at]); };
    auto u32at = [&](size_t at) { return LoadLe32(&packed[at]); };
    u32 flags = u32at(0), n = u32at(8), v = u32at(12), t = u32at(16), g = u32at(20), h = u32at(24), r = u32at(28);
    bool tan = flags & 8, bit = flags & 0x10;
    size_t at = 32;
    // Each array starts where the one before it ends, so the order of these steps is the packed
    // layout itself. Tangents and bitangents take space only when their flag is set; a wrong size
    // here moves every later offset.
    size_t idx = at;
    at += 2 * n;
    size_t pos = at;
    at += 12 * v;
    size_t nrm = at;
    at += 4 * v;
    size_t tng = at;
    if (tan)
        at += 4 * v;
    size_t btg = at;
    if (bit)
        at += 4 * v;
    u32 a = u16at(at), b = u16at(at + 2);
    at += 4;
    // Run lengths for u and v come first, then the whole parts for u and v, all 16-bit. With a = 2
    // and b = 1, lenV is 4 bytes in, intU 6, intV 10, and the fractions start at 12.
    size_t lenU = at, lenV = at + 2 * a, intU = at + 2 * a + 2 * b, intV = intU + 2 * a;
    at += 4 * (a + b);
    size_t frac = at;
    at += 4 * (size_t)t * v;
    size_t gc = at, gv = at + 2 * g, tr = gv + g, kept = tr + h;

    // x uses a full word and y the low 15 bits of the second, whose top bit is the sign of z. z is
    // rebuilt from unit length. Rounding can push x^2 + y^2 slightly past 1, and the clamp keeps
    // the square root from turning into NaN.
    auto vec = [&](size_t base, u32 i, float out[3]) {
        u16 X = u16at(base + 4 * i), W = u16at(base + 4 * i + 2);
        out[0] = X * (2.0f / 65535.0f) - 1.0f;
        out[1] = (W & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
        float s = out[0] * out[0] + out[1] * out[1];
        out[2] = std::sqrt(1.0f - std::min(1.0f, s)) * ((W & 0x8000) ? -1.0f : 1.0f);
    };
    // Finds the run that covers the pair by adding lengths until the sum passes it. With lengths
    // 2, 0, 4, pair 2 skips the empty run and lands in run 2. The run gives the signed whole part
    // and the pair its own fraction; as 65535 * 65537 is 2^32 - 1, the largest fraction is
    // practically 1.
    auto coord = [&](size_t lens, size_t ints, u32 runs, u32 pair, u32 comp) {
        u32 run = 0, covered = u16at(lens);
        while (pair >= covered && run + 1 < runs)
            covered += u16at(lens + 2 * ++run);
        return (float)(i16)u16at(ints + 2 * run) + (float)u16at(frac + 4 * pair + 2 * comp) * (65537.0f / 4294967296.0f);
    };
    // A group index is written per vertex when the chunk asks for it or when there is more than
    // one group. With a single group and no flag it would be 0 throughout, so it is left out.
    bool hasGroup = groupFlag || g > 1;
    u32 fmt = 0x1 | 0x4 | (hasGroup ? 0x2 : 0) | (tan ? 0x1000 : 0) | (bit ? 0x2000 : 0);
    // Each texture set has its own bit from 0x10 up; the eighth is 0x800, right below the tangent
    // bit. Two sets with tangents and group indices give 0x1037.
    for (u32 s = 0; s < t; ++s)
        fmt |= 0x10u << s;
    MpBytes out;
    MpPutU16(&out, u16at(4));
    MpPutU16(&out, (flags & 0x20) ? 1 : 0);
    // The index count goes out three times, for the full list and the two simplified ones, because
    // equal counts mean no simplified list is stored. With the two 16-bit fields before them,
    // these eight words make a 36-byte header that puts fmt at offset 20.
    for (u32 w : {n, n, n, v, fmt, g, h, r})
        MpPutU32(&out, w);
    MpPut(&out, &packed[idx], 2 * n);
    // Groups claim vertices in order, left being what the current group may still take. Counts of
    // 2, 0, 1 over five vertices give 0, 0, 2, 0, 0: the empty group is stepped over, and vertices
    // beyond the counts fall back to group 0.
    u32 groupOf = 0, left = g ? u16at(gc) : 0;
    for (u32 i = 0; i < v; ++i) {
        MpPut(&out, &packed[pos + 12 * i], 12);
        if (hasGroup) {
            while (groupOf < g && !left && ++groupOf < g)
                left = u16at(gc + 2 * groupOf);
            MpPutU32(&out, groupOf < g ? groupOf : 0);
            if (left)
                --left;
        }
        float f[3];
        vec(nrm, i, f);
        MpPut(&out, f, 12);
        if (tan) {
            vec(tng, i, f);
            MpPut(&out, f, 12);
        }
        if (bit) {
            vec(btg, i, f);
            MpPut(&out, f, 12);
        }
        // Packed pairs are stored set after set, the output vertex after vertex. With ten
        // vertices, set 1 of vertex 3 is pair 13.
        for (u32 s = 0; s < t; ++s) {
            MpPutF32(&out, coord(lenU, intU, a, s * v + i, 0));
            MpPutF32(&out, coord(lenV, intV, b, s * v + i, 1));
        }
    }
    // Group values and transforms are single bytes when packed and widen to 32 bits here, whereas
    // the kept triples below are copied unchanged.
    for (u32 i = 0; i < g; ++i)
        MpPutU32(&out, packed[gv + i]);
    for (u32 i = 0; i < h; ++i)
        MpPutU32(&out, packed[tr + i]);
    MpPut(&out, &packed[kept], 12 * r);
    return out;
}

// A geometry chunk around packed geosets.
MpBytes GeometryOf(const std::vector<MpBytes>& geosets, u32 extraFlags = 0, float lod1 = 0, float lod2 = 0) {
    MpGeometry geo;
    geo.flags = extraFlags;
    geo.classFlags = 0x55;
    geo.lod1Target = lod1;
    geo.lod2Target = lod2;
    MpBytes out = MpPackGeometry(geo);
    // The geoset flag is set after packing because the count and the geosets are appended by hand.
    // The store replaces the whole flags word, so extraFlags has to be given again or it would be
    // lost.
    StoreLe32(&out[8], extraFlags | MDL_GEO_FLAG_GEOSETS);
    MpPutU32(&out, (u32)geosets.size());
    for (const MpBytes& g : geosets)
        out.insert(out.end(), g.begin(), g.end());
    return out;
}

bool Expand(const MpBytes& chunk, TArray<u8>* out) {
    u32 classFlags;
    return MdlExpandGeometry(chunk.data(), chunk.data() + chunk.size(), out, &classFlags);
}

}  // namespace

TEST(MdlGeoset, ExpandsByteForByte) {
    struct {
        u32 texSets;
        bool tangents, bitangents, groupFlag;
        u32 groups;
    } cases[] = {{2, true, false, false, 2}, {1, false, true, true, 1}, {0, false, false, false, 1},
                 {8, true, true, false, 0}, {1, false, false, false, 1}};
    for (const auto& c : cases) {
        MpGeoset g = MdlTest::StripGeoset(5, c.texSets, c.tangents);
        if (c.bitangents)
            g.flags |= 0x10;
        g.flags |= 0x20;
        // Resizing can leave the counts adding up to less than the vertex count. That is allowed,
        // and the leftover vertices belong to group 0.
        g.groupCounts.resize(c.groups);
        g.groupValues.resize(c.groups);
        MpBytes packed = MpPackGeoset(g);
        TArray<u8> out;
        ASSERT_TRUE(Expand(GeometryOf({packed}, c.groupFlag ? MDL_GEO_FLAG_GROUPS : 0), &out)) << c.texSets;
        // The expected bytes come from the packed form and not from g, so both sides start from
        // the same rounded values and can match exactly.
        MpBytes expected = ExpectedGeoset(packed, c.groupFlag);
        ASSERT_EQ(out.Count(), MDL_GEO_EXPANDED_HEADER_BYTES + expected.size());
        EXPECT_EQ(LoadLe32(out.Ptr() + 68), 1u);
        EXPECT_EQ(MpBytes(out.Ptr() + MDL_GEO_EXPANDED_HEADER_BYTES, out.Term()), expected) << c.texSets;
        // One group without the header flag: no group index; two groups: one.
        u32 fmt = LoadLe32(out.Ptr() + MDL_GEO_EXPANDED_HEADER_BYTES + 20);
        EXPECT_EQ((fmt & 0x2) != 0, c.groupFlag || c.groups > 1);

        // The sources come back within their quantum.
        u32 v = g.VertexCount();
        const u8* verts = out.Ptr() + MDL_GEO_EXPANDED_HEADER_BYTES + 36 + 2 * g.indexes.size();
        // The vertex size is what remains after taking away the header, the indexes and the
        // trailing arrays, divided by v. In the first case it is 12 + 4 + 12 + 12 + 16 = 56 bytes,
        // which puts the uvs at 40 and the normal at 16, behind the position and the group index.
        u32 stride = (u32)((out.Count() - MDL_GEO_EXPANDED_HEADER_BYTES - 36 - 2 * g.indexes.size() -
                            4 * g.groupCounts.size() - 4 * g.transforms.size() - 12 * g.kept.size()) /
                           v);
        u32 uvAt = stride - 8 * c.texSets;
        u32 nAt = 12 + ((fmt & 2) ? 4 : 0);
        for (u32 i = 0; i < v; ++i) {
            for (u32 k = 0; k < 3; ++k) {
                float f;
                memcpy(&f, verts + i * stride + nAt + 4 * k, 4);
                EXPECT_NEAR(f, g.normals[3 * i + k], 0.01f);
            }
            for (u32 s = 0; s < c.texSets; ++s)
                for (u32 k = 0; k < 2; ++k) {
                    float f;
                    memcpy(&f, verts + i * stride + uvAt + 8 * s + 4 * k, 4);
                    // One step of a stored fraction is 1/65535; the small extra term allows for
                    // float rounding.
                    EXPECT_NEAR(f, g.uvs[2 * ((size_t)s * v + i) + k], 1.0f / 65535.0f + 1e-6f);
                }
        }
    }
}

// Near z = 0 the rebuilt z is at its least exact. With x and y near 0.707, half a step of error in
// each changes x^2 + y^2 by about 6.5e-5, and the root of that is about 0.008, hence the tolerance
// of 0.01.
TEST(MdlGeoset, NormalsNearZeroZWithinQuantum) {
    for (float z : {0.0f, 0.001f, -0.001f, 0.01f, -0.02f}) {
        float xy = std::sqrt((1.0f - z * z) / 2.0f);
        float v[3] = {xy, -xy, z};
        u16 X, W;
        MpPackNormal(v, &X, &W);
        float out[3];
        MdlUnpackNormal(X, W, out);
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], v[k], 0.01f) << z;
    }
}

TEST(MdlGeoset, MalformedGeosetsFailTheChunk) {
    const MpGeoset base = MdlTest::StripGeoset(4, 2, true);
    using GeoEdit = std::function<void(MpGeoset&)>;
    using ByteEdit = std::function<void(const MpGeoset&, MpBytes&)>;
    // Overwrites one header word of the packed bytes: 8 is the index count, 12 the vertex count,
    // 16 the texture sets and 28 the kept triples.
    auto word = [](size_t at, u32 v) { return [=](const MpGeoset&, MpBytes& b) { StoreLe32(&b[at], v); }; };
    // Edits to the source run before packing, so the packed counts agree with their arrays; edits
    // to the bytes run after it and can make them disagree. The huge counts target size
    // arithmetic: 12 * 0x40000000 is 0 in 32 bits, so a narrow product would seem to fit. The
    // unedited row shows that the base itself expands.
    struct {
        const char* what;
        GeoEdit geo;
        ByteEdit bytes;
        bool ok;
    } cases[] = {
        {"as built", nullptr, nullptr, true},
        {"index >= v", [](MpGeoset& g) { g.indexes[4] = (u16)g.VertexCount(); }, nullptr, false},
        {"n not a multiple of 3", [](MpGeoset& g) { g.indexes.pop_back(); }, nullptr, false},
        {"kept vertex >= v", [](MpGeoset& g) { g.kept[0][0] = (u8)g.VertexCount(); }, nullptr, false},
        {"group counts past v", [](MpGeoset& g) { g.groupCounts[1] += 1; }, nullptr, false},
        {"group counts below v", [](MpGeoset& g) { g.groupCounts[1] -= 1; }, nullptr, true},
        {"non-finite position", [](MpGeoset& g) { g.positions[4] = NAN; }, nullptr, false},
        {"infinite position", [](MpGeoset& g) { g.positions[0] = INFINITY; }, nullptr, false},
        {"n of 0", nullptr, word(8, 0), false},
        {"v of 0", nullptr, word(12, 0), false},
        {"a ninth texture set", nullptr, word(16, 9), false},
        {"huge vertex count", nullptr, word(12, 0x40000000), false},
        {"huge kept count", nullptr, word(28, 0xFFFFFFFF), false},
        {"normal too long",
         nullptr,
         [](const MpGeoset& g, MpBytes& b) {
             // The first normal follows the 32-byte header, two bytes per index and twelve per
             // position. Its x^2 + y^2 comes to about 1.77, far more than rounding could cause.
             size_t nrm = 32 + 2 * g.indexes.size() + 12 * g.VertexCount();
             StoreLe16(&b[nrm], 65535);             // x = 1
             StoreLe16(&b[nrm + 2], 32767 - 2000);  // y near 0.88: x^2 + y^2 past 1.14
         },
         false},
        {"truncated", nullptr, [](const MpGeoset&, MpBytes& b) { b.pop_back(); }, false},
    };
    for (const auto& c : cases) {
        // Each case edits its own copy, so no edit carries over into the next row.
        MpGeoset g = base;
        if (c.geo)
            c.geo(g);
        MpBytes packed = MpPackGeoset(g);
        if (c.bytes)
            c.bytes(g, packed);
        LogCapture quiet;
        TArray<u8> out;
        EXPECT_EQ(Expand(GeometryOf({packed}), &out), c.ok) << c.what;
    }
}

namespace {

// Packed uv data with explicit runs, for one set of v vertices.
MpBytes GeosetWithRuns(const std::vector<u16>& runsU, const std::vector<u16>& runsV) {
    MpGeoset g = MdlTest::StripGeoset(2, 1, false);
    MpBytes b = MpPackGeoset(g);
    // Sixteen bytes per vertex are the position and the packed normal; this offset holds because
    // the geoset is built without tangents or bitangents.
    size_t head = 32 + 2 * g.indexes.size() + 16 * g.VertexCount();
    u32 a = LoadLe16(&b[head]), bb = LoadLe16(&b[head + 2]);
    // The tail must be copied before b is cut at head. It starts after the two run counts and the
    // old tables, which take four bytes per run.
    MpBytes tail(b.begin() + head + 4 + 4 * (a + bb), b.end());
    b.resize(head);
    MpPutU16(&b, (u16)runsU.size());
    MpPutU16(&b, (u16)runsV.size());
    for (u16 l : runsU)
        MpPutU16(&b, l);
    for (u16 l : runsV)
        MpPutU16(&b, l);
    // Whole parts simply count up, giving each run its own number.
    for (size_t i = 0; i < runsU.size() + runsV.size(); ++i)
        MpPutU16(&b, (u16)i);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

}  // namespace

TEST(MdlGeoset, TextureRunsMustCoverEveryPair) {
    // 6 vertices, one set: 6 pairs.
    struct {
        // Lengths may add up to more than the number of pairs but not to less: 2 + 3 covers pairs
        // 0 to 4 and leaves pair 5 without a run.
        std::vector<u16> u, v;
        bool ok;
    } cases[] = {
        {{6}, {6}, true},
        {{2, 0, 4}, {1, 5}, true},   // a zero-length run
        {{6, 3}, {6, 1, 1}, true},   // surplus runs
        {{5}, {6}, false},           // u ends before the last pair
        {{6}, {2, 3}, false},
        {{}, {6}, false},
        {{0, 0}, {6}, false},
    };
    for (const auto& c : cases) {
        LogCapture quiet;
        TArray<u8> out;
        EXPECT_EQ(Expand(GeometryOf({GeosetWithRuns(c.u, c.v)}), &out), c.ok) << c.u.size() << " " << c.v.size();
    }
}

namespace {

// An n x n grid of quads on a gentle height field, one texture set.
MpGeoset Grid(u32 n) {
    MpGeoset g;
    for (u32 y = 0; y <= n; ++y)
        for (u32 x = 0; x <= n; ++x) {
            g.positions.insert(g.positions.end(), {(float)x, (float)y, 0.02f * (float)((x * 7 + y * 3) % 5)});
            g.normals.insert(g.normals.end(), {0, 0, 1});
            g.uvs.insert(g.uvs.end(), {(float)x / (float)n, (float)y / (float)n});
        }
    g.texSets = 1;
    for (u32 y = 0; y < n; ++y)
        for (u32 x = 0; x < n; ++x) {
            // The four corners of a quad, with d opposite a. Both triangles share the diagonal a-d
            // and turn the same way, in line with the +z normals.
            u16 a = (u16)(y * (n + 1) + x), b = (u16)(a + 1), c = (u16)(a + n + 1), d = (u16)(c + 1);
            g.indexes.insert(g.indexes.end(), {a, b, d, a, d, c});
        }
    g.groupCounts = {(u16)g.VertexCount()};
    g.groupValues = {0};
    return g;
}

struct Counts {
    u32 full, lod1, lod2;
};
// Reads the three index counts of the first geoset, which follow its two leading 16-bit fields.
Counts HeaderCounts(const TArray<u8>& out) {
    const u8* h = out.Ptr() + MDL_GEO_EXPANDED_HEADER_BYTES;
    return {LoadLe32(h + 4), LoadLe32(h + 8), LoadLe32(h + 12)};
}

}  // namespace

TEST(MdlGeoset, SimplifiedLists) {
    MpGeoset grid = Grid(12);
    u32 full = (u32)grid.indexes.size();
    // No targets: three equal counts.
    TArray<u8> out;
    ASSERT_TRUE(Expand(GeometryOf({MpPackGeoset(grid)}), &out));
    Counts c = HeaderCounts(out);
    EXPECT_EQ(c.lod1, full);
    EXPECT_EQ(c.lod2, full);
    // Stored lists go between the full list and the vertices: what follows them is the same
    // as without lists.
    const u32 listsAt = MDL_GEO_EXPANDED_HEADER_BYTES + 36 + 2 * full;
    const MpBytes plainTail(out.Ptr() + listsAt, out.Term());
    auto expectSameTail = [&](const TArray<u8>& withLists, const Counts& counts) {
        // A count equal to that of the list before it means nothing was stored for that level.
        // Counts of 864, 864 and 300 would mean 300 stored indexes, so 600 extra bytes.
        u32 stored = (counts.lod1 != full ? counts.lod1 : 0) + (counts.lod2 != counts.lod1 ? counts.lod2 : 0);
        ASSERT_EQ(withLists.Count(), out.Count() + 2 * stored);
        EXPECT_EQ(MpBytes(withLists.Ptr() + listsAt + 2 * stored, withLists.Term()), plainTail);
    };

    // Generous targets: both lists shrink by more than a tenth and are stored; their indices
    // name existing vertices and whole triangles.
    TArray<u8> both;
    ASSERT_TRUE(Expand(GeometryOf({MpPackGeoset(grid)}, 0, 1.0f, 10.0f), &both));
    c = HeaderCounts(both);
    EXPECT_LT((float)c.lod1, 0.9f * (float)full);
    EXPECT_LT(c.lod2, c.lod1);
    EXPECT_EQ(c.lod1 % 3, 0u);
    EXPECT_EQ(c.lod2 % 3, 0u);
    // The first simplified list starts right behind the full one and the second follows it
    // directly, so one loop can run over both. The checks above have already shown that both are
    // stored.
    const u8* lists = both.Ptr() + MDL_GEO_EXPANDED_HEADER_BYTES + 36 + 2 * full;
    for (u32 i = 0; i < c.lod1 + c.lod2; ++i)
        EXPECT_LT(LoadLe16(lists + 2 * i), grid.VertexCount());
    expectSameTail(both, c);

    // The geoset flags switch the lists off; a list that saves less than a tenth is not stored.
    grid.flags |= MDL_GEOSET_NO_LOD1;
    TArray<u8> second;
    ASSERT_TRUE(Expand(GeometryOf({MpPackGeoset(grid)}, 0, 1.0f, 10.0f), &second));
    c = HeaderCounts(second);
    EXPECT_EQ(c.lod1, full);
    EXPECT_LT(c.lod2, full);
    expectSameTail(second, c);
    grid.flags = 0;
    TArray<u8> none;
    ASSERT_TRUE(Expand(GeometryOf({MpPackGeoset(grid)}, 0, 1e-3f, 0), &none));
    c = HeaderCounts(none);
    EXPECT_EQ(c.lod1, full);
    EXPECT_EQ(c.lod2, full);
    expectSameTail(none, c);
}

// A geoset whose twenty thousand triangles all share one edge would keep the reducer busy
// for seconds: it gives up within its budget, the geoset keeps no simplified list (it draws
// in full) and the log says why. The rest of the chunk expands as without lists.
TEST(MdlGeoset, CrowdedGeosetKeepsNoSimplifiedList) {
    // With the two shared vertices this makes 20002, which still fits the 16-bit indexes and group
    // count.
    constexpr u32 TRIS = 20000;
    MpGeoset fan;
    fan.positions = {0, 0, 0, 1, 0, 0};
    fan.normals = {0, 0, 1, 0, 0, 1};
    fan.uvs = {0, 0, 1, 0};
    for (u32 i = 0; i < TRIS; ++i) {
        // The outer points lie on a circle of radius 1 around the x axis, and the shared edge 0-1
        // lies on that axis, so each triangle is one blade of the fan.
        const float a = 6.2831853f * (float)i / (float)TRIS;
        fan.positions.insert(fan.positions.end(), {0.5f, std::cos(a), std::sin(a)});
        fan.normals.insert(fan.normals.end(), {0, -std::sin(a), std::cos(a)});
        fan.uvs.insert(fan.uvs.end(), {0.5f, (float)i / (float)TRIS});
        fan.indexes.insert(fan.indexes.end(), {0, 1, (u16)(2 + i)});
    }
    fan.texSets = 1;
    fan.groupCounts = {(u16)fan.VertexCount()};
    fan.groupValues = {0};
    TArray<u8> plain, reduced;
    ASSERT_TRUE(Expand(GeometryOf({MpPackGeoset(fan)}), &plain));
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    // Targets this large put no practical limit on the reduction, which leaves the work budget to
    // end it. The time measured includes packing the geoset.
    ASSERT_TRUE(Expand(GeometryOf({MpPackGeoset(fan)}, 0, 1e30f, 1e30f), &reduced));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr double LIMIT_SECONDS = 15.0;  // the sanitizers' builds are several times slower
#else
    constexpr double LIMIT_SECONDS = 1.0;
#endif
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), LIMIT_SECONDS);
    EXPECT_TRUE(log.Has("mesh reduction: 20000 triangles need more work than their budget allows"));
    const Counts c = HeaderCounts(reduced);
    EXPECT_EQ(c.full, 3 * TRIS);
    EXPECT_EQ(c.lod1, c.full);
    EXPECT_EQ(c.lod2, c.full);
    // What follows the chunk's header is as without targets.
    ASSERT_EQ(reduced.Count(), plain.Count());
    EXPECT_EQ(MpBytes(reduced.Ptr() + MDL_GEO_EXPANDED_HEADER_BYTES, reduced.Term()),
              MpBytes(plain.Ptr() + MDL_GEO_EXPANDED_HEADER_BYTES, plain.Term()));
}

TEST(MdlGeometry, SectionsAndLimits) {
    // Every copied section with its counts in the expanded header.
    MpGeometry geo;
    geo.flags = MDL_GEO_FLAG_LIGHTS | MDL_GEO_FLAG_ANIMS | MDL_GEO_FLAG_LIGHTNINGS | MDL_GEO_FLAG_COLLISION_LAYERS |
                MDL_GEO_FLAG_MESHES | MDL_GEO_FLAG_STREAKS | MDL_GEO_FLAG_ITEM_LISTS | MDL_GEO_FLAG_CLOUDS;
    // Builds a section from its leading 32-bit words and a body of filler bytes. The filler lets a
    // section have the right size without meaningful contents.
    auto words = [](std::initializer_list<u32> w, size_t extra) {
        MpBytes b;
        for (u32 x : w)
            MpPutU32(&b, x);
        b.resize(b.size() + extra, 0x5A);
        return b;
    };
    geo.raw[MDL_GEO_FLAG_LIGHTS] = words({2}, 56);
    MpBytes anim = words({1, 0, 0, 1, 1, 0, 2}, 7 + 8 * 3);
    geo.raw[MDL_GEO_FLAG_ANIMS] = anim;
    geo.raw[MDL_GEO_FLAG_LIGHTNINGS] = words({1, 1, 1}, 88);
    geo.raw[MDL_GEO_FLAG_COLLISION_LAYERS] = words({1, 3, 1}, 6 + 12);
    geo.raw[MDL_GEO_FLAG_MESHES] = words({1, 0, 3, 1}, 6 + 12);
    geo.raw[MDL_GEO_FLAG_STREAKS] = words({1, 2}, 16 + 168);
    geo.raw[MDL_GEO_FLAG_ITEM_LISTS] = words({2, 1}, 8);
    geo.raw[MDL_GEO_FLAG_ITEM_LISTS].resize(geo.raw[MDL_GEO_FLAG_ITEM_LISTS].size() + 4, 0);  // second list: k 0
    geo.raw[MDL_GEO_FLAG_CLOUDS] = words({10, 1, 2, 3}, 10);
    MpBytes chunk = MpPackGeometry(geo);
    TArray<u8> out;
    ASSERT_TRUE(Expand(chunk, &out));
    const u8* h = out.Ptr();
    EXPECT_EQ(h[48], 2);
    EXPECT_EQ(h[49], 1);
    EXPECT_EQ(h[50], 2);
    EXPECT_EQ(LoadLe32(h + 52), 10u);
    EXPECT_EQ(LoadLe32(h + 64), 3u);
    EXPECT_EQ(LoadLe32(h + 72), 2u);
    EXPECT_EQ(LoadLe16(h + 76), 1u);
    EXPECT_EQ(LoadLe16(h + 78), 1u);
    EXPECT_EQ(LoadLe16(h + 80), 1u);
    EXPECT_EQ(LoadLe16(h + 82), 1u);
    // The sections without their counts.
    size_t packedBody = chunk.size() - 48, countWords = 4 + 4 + 12 + 4 + 4 + 8 + 4 + 16;
    EXPECT_EQ(out.Count(), 84 + packedBody - countWords);

    // Limits: each edit fails the chunk; a chunk of 4 bytes or less expands to nothing.
    struct {
        u32 flag;
        MpBytes bytes;
    } bad[] = {
        {MDL_GEO_FLAG_LIGHTS, words({5}, 140)},
        {MDL_GEO_FLAG_LIGHTNINGS, words({1, 0, 1}, 64)},
        {MDL_GEO_FLAG_COLLISION_LAYERS, words({1, 0, 1}, 12)},
        {MDL_GEO_FLAG_STREAKS, words({33, 1}, 16 * 33 + 84)},
        {MDL_GEO_FLAG_STREAKS, words({1, 0}, 16)},
        {MDL_GEO_FLAG_CLOUDS, words({0, 0, 1, 0}, 0)},
        {MDL_GEO_FLAG_ITEM_LISTS, words({1, 0x20000000}, 8)},
    };
    for (const auto& b : bad) {
        MpGeometry g2;
        g2.flags = b.flag;
        g2.raw[b.flag] = b.bytes;
        out.Clear();
        EXPECT_FALSE(Expand(MpPackGeometry(g2), &out)) << b.flag;
    }
    // A chunk has to be used up completely: the bare header expands, but one byte more makes it
    // fail.
    MpBytes extra = MpPackGeometry(MpGeometry{});
    out.Clear();
    EXPECT_TRUE(Expand(extra, &out));
    extra.push_back(0);
    EXPECT_FALSE(Expand(extra, &out));
    out.Clear();
    EXPECT_TRUE(Expand(MpBytes{1, 2, 3, 4}, &out));
    EXPECT_EQ(out.Count(), 0u);
    // 47 bytes is one short of the packed header, and too long to count as an empty chunk.
    EXPECT_FALSE(Expand(MpBytes(47, 0), &out));
    MpGeometry mats;
    mats.header[24] = 255;  // layered material count 255
    EXPECT_FALSE(Expand(MpPackGeometry(mats), &out));
}

}  // namespace MdlDecompTests
