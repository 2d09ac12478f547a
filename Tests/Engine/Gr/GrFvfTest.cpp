/*
 * Tests for packed vertex formats, where the bits of a 32-bit word name the fields a vertex holds
 * and so fix its size. Fixed cases lay vertices out byte by byte, run them through the conversion,
 * packing, texture and depth calls and pin exact results. Random vertices then go through the
 * converters listed in KEYS, whose output must match GrFvfConvertGeneric byte for byte. Output
 * buffers are often filled with a marker first, so that a byte left unwritten or written by
 * mistake shows up.
 */
#include "Engine/Gr/GrFvf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrRegistry.h"

namespace GrFvfTests {

namespace {

// Lays the floats end to end, four bytes each, so a vertex reads as its fields in order; integer
// fields get a placeholder 0 that PutU overwrites afterwards.
std::vector<u8> Bytes(std::initializer_list<float> floats) {
    std::vector<u8> b(floats.size() * 4);
    std::memcpy(b.data(), std::data(floats), b.size());
    return b;
}

void PutU(std::vector<u8>& b, size_t at, u32 v) {
    std::memcpy(b.data() + at, &v, 4);
}

float GetF(const std::vector<u8>& b, size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}

u32 GetU(const std::vector<u8>& b, size_t at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

CGrMatrix Rows(const float rows[3][4], u32 flags) {
    CGrMatrix m;
    // The length comes from m.m because rows, as a parameter, is only a pointer and its sizeof
    // would be the pointer's size.
    std::memcpy(m.m, rows, sizeof m.m);
    m.flags = flags;
    return m;
}

TEST(GrFvf, SizesAndBuiltFormats) {
    // Sizes add up field by field: 0x141 is position 12, packed frame 12 and one texture set 8, so
    // 32 bytes.
    struct Case {
        u32 fvf, size;
    } sizes[] = {{0x141, 32}, {0xF37, 84}, {0x109, 24}, {0, 0}, {0x1, 12}, {0x105, 32}, {0xFF00, 64}, {0x7F, 68}};
    for (const Case& c : sizes)
        EXPECT_EQ(GrFvfGetSize(c.fvf), c.size) << std::hex << c.fvf;

    // Only more than one group brings in the group word: one group gives 0x105 without it, while
    // two groups with two sets give 0x307, 12 + 4 + 12 + 16 = 44 bytes.
    struct Built {
        u32 hasNormal, texCount, groupCount, fvf, size;
    } built[] = {{0, 0, 0, 0x1, 12}, {1, 1, 1, 0x105, 32}, {1, 2, 2, 0x307, 44}, {0, 8, 5, 0xFF03, 80}};
    for (const Built& b : built) {
        u32 fvf = 0, size = 0;
        GrFvfBuild(b.hasNormal, b.texCount, b.groupCount, &fvf, &size);
        EXPECT_EQ(fvf, b.fvf);
        EXPECT_EQ(size, b.size);
    }
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x305), 2u);
    // The count follows the highest set bit, not the number of bits: 0x8001 has a lone bit for the
    // eighth set and still counts 8.
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x8001), 8u);
}

TEST(GrFvf, TangentFramePacking) {
    EXPECT_EQ(GrFvfPackVector(0, 0, 0), 0x00808080u);
    // x lands in bits 16 to 23, y in bits 8 to 15 and z in the low byte, with the top byte 0, so
    // (1, 0, -1) packs as FF, 80, 00.
    EXPECT_EQ(GrFvfPackVector(1, 0, -1), 0x00FF8000u);
    // floor(256 * (0.5 + c * (0.5 - 2^-21))) with the sum 1.5 + c * k rounded once to single
    // precision, written here from the rule in long double.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int i = 0; i < 20000; ++i) {
        const float c = i < 3 ? (float)(i - 1) : unit(rng);
        const long double exact = 1.5L + (long double)c * 0.4999995231628418L;
        // The rounding to float has to happen here, once, before the floor. For c = 1 the sum is
        // about 1.9999995, still below 2, which gives 255 and not 256.
        const float rounded = (float)exact;
        const u32 expected = (u32)std::floor(((long double)rounded - 1.0L) * 256.0L);
        ASSERT_EQ(GrFvfPackComponent(c), expected) << c;
    }
}

TEST(GrFvf, PlainConversions) {
    // 0x1 into 0x105 (no registered pair): the position, a zero normal and a zero set.
    {
        const std::vector<u8> src = Bytes({1, 2, 3});
        // The filler differs from the expected zeros, so the missing normal and texture set must
        // really be written.
        std::vector<u8> out(32, 0xCD);
        ConvertFvf(out.data(), 0, 0x105, src.data(), 0x1, 1, nullptr, 0, 0);
        EXPECT_EQ(out, Bytes({1, 2, 3, 0, 0, 0, 0, 0}));
    }
    // A grouped format into itself without transform: a copy that keeps the group words.
    {
        std::vector<u8> src = Bytes({1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12});
        PutU(src, 12, 0x12345677);
        PutU(src, 40, 0xFFFFFFFF);
        std::vector<u8> out(56, 0xCD);
        ConvertFvf(out.data(), 0, 0x7, src.data(), 0x7, 2, nullptr, 0, 0);
        EXPECT_EQ(out, src);
    }
    // A count of 0 writes nothing, on the copy, the registered and the per-field path; the
    // first destination vertex offsets the writes.
    {
        const std::vector<u8> src = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
        const u32 dests[] = {0x105, 0x101, 0x109};
        for (u32 dest : dests) {
            std::vector<u8> out(64, 0xCD);
            ConvertFvf(out.data(), 0, dest, src.data(), 0x105, 0, nullptr, 0, 0);
            EXPECT_EQ(out, std::vector<u8>(64, 0xCD)) << std::hex << dest;
        }
        // Room for two 20-byte vertices: first vertex 1 puts the write at byte 20, and the normal
        // 4, 5, 6 is dropped on the way.
        std::vector<u8> out(40, 0xCD);
        ConvertFvf(out.data(), 1, 0x101, src.data(), 0x105, 1, nullptr, 0, 0);
        EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 20), std::vector<u8>(20, 0xCD));
        EXPECT_EQ(std::vector<u8>(out.begin() + 20, out.end()), Bytes({1, 2, 3, 7, 8}));
    }
    // Without transform a frame is packed from the source's three vectors, and zero when one is
    // missing.
    {
        const std::vector<u8> src = Bytes({1, 2, 3, 0, 0, 1, 1, 0, 0, 0, -1, 0, 0.5f, 0.25f});
        std::vector<u8> out(32);
        ConvertFvf(out.data(), 0, 0x141, src.data(), 0x135, 1, nullptr, 0, 0);
        EXPECT_EQ(GetU(out, 12), 0x008080FFu);
        EXPECT_EQ(GetU(out, 16), 0x00FF8080u);
        EXPECT_EQ(GetU(out, 20), 0x00800080u);
        EXPECT_EQ(GetF(out, 24), 0.5f);
        // 0x115 lacks the bitangent bit, so the three frame words are plain 0, which differs from
        // 0x00808080, the packing of a zero vector.
        const std::vector<u8> noBitangent = Bytes({1, 2, 3, 0, 0, 1, 1, 0, 0, 0.5f, 0.25f});
        ConvertFvf(out.data(), 0, 0x141, noBitangent.data(), 0x115, 1, nullptr, 0, 0);
        EXPECT_EQ(out, Bytes({1, 2, 3, 0, 0, 0, 0.5f, 0.25f}));
    }
}

TEST(GrFvf, GroupTransforms) {
    const float shiftRows[3][4] = {{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}};
    const float mirrorRows[3][4] = {{-1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 5}};
    // The first matrix only translates and the second maps (x, y, z) to (-x, 2y, z + 5), so a
    // result shows which one was used.
    const CGrMatrix set[2] = {Rows(shiftRows, 0), Rows(mirrorRows, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE)};
    // 0x7 into 0x5 without transform still applies the group transforms: groups 1, 0, then
    // 0x101 (low byte 1) and 7 (beyond the set: transform 0).
    std::vector<u8> src = Bytes({1, 2, 3, 0, 1, 1, 0, 1, 2, 3, 0, 1, 1, 0, 1, 2, 3, 0, 1, 1, 0, 1, 2, 3, 0, 1, 1, 0});
    const u32 groups[4] = {1, 0, 0x101, 7};
    for (int v = 0; v < 4; ++v)
        PutU(src, 28 * v + 12, groups[v]);
    std::vector<u8> out(4 * 24);
    ConvertFvf(out.data(), 0, 0x5, src.data(), 0x7, 4, set, 2, 0);
    // Normals take the 3x3 part as it stands, neither translated nor brought back to unit length:
    // (1, 1, 0) turns into (-1, 2, 0) under the mirror and is unchanged by the shift.
    const std::vector<u8> mirrored = Bytes({-1, 4, 8, -1, 2, 0}), shifted = Bytes({11, 22, 33, 1, 1, 0});
    const std::vector<u8>* expected[4] = {&mirrored, &shifted, &mirrored, &shifted};
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(std::vector<u8>(out.begin() + 24 * v, out.begin() + 24 * (v + 1)), *expected[v]) << v;

    // An unregistered transformed pair: colour copied, missing fields zero, frame of the
    // transformed vectors, a frame already present copied as it is.
    std::vector<u8> one = Bytes({1, 2, 3, 0, 0, 1, 0, 1, 0, 0, 0, 0.5f, 0});
    PutU(one, 24, 0xAABBCCDD);
    std::vector<u8> framed(48, 0xCD);
    // The source has no group word, so it takes entry 0 of the set passed, here the mirror. The
    // bitangent (0, 0.5, 0) is scaled to (0, 1, 0) before packing and gives 0x0080FF80.
    ConvertFvf(framed.data(), 0, 0x14D, one.data(), 0x3D, 1, &set[1], 1, 1);
    const float head[6] = {-1, 4, 8, 0, 0, 1};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(GetF(framed, 4 * k), head[k]) << k;
    EXPECT_EQ(GetU(framed, 24), 0xAABBCCDDu);
    EXPECT_EQ(GetU(framed, 28), 0x008080FFu);
    EXPECT_EQ(GetU(framed, 32), 0x00008080u);
    EXPECT_EQ(GetU(framed, 36), 0x0080FF80u);
    EXPECT_EQ(GetU(framed, 40), 0u);
    EXPECT_EQ(GetU(framed, 44), 0u);
    std::vector<u8> packed = Bytes({1, 2, 3, 0, 0, 0});
    PutU(packed, 12, 0x00112233);
    PutU(packed, 16, 0x00445566);
    PutU(packed, 20, 0x00778899);
    std::vector<u8> kept(24);
    ConvertFvf(kept.data(), 0, 0x41, packed.data(), 0x41, 1, &set[0], 1, 1);
    EXPECT_EQ(GetF(kept, 0), 11.0f);
    EXPECT_EQ(std::vector<u8>(kept.begin() + 12, kept.end()), std::vector<u8>(packed.begin() + 12, packed.end()));
}

TEST(GrFvfDeathTest, TransformIntoGroupedFormat) {
    std::vector<u8> src(28), out(28);
    const CGrMatrix id = GR_MATRIX_IDENTITY;
    // A transform together with a group word in the destination ends the process, whether the
    // source has a group word (0x7) or not (0x5). The matrix is an identity, so it is the
    // combination that is refused, not the values.
    EXPECT_DEATH(ConvertFvf(out.data(), 0, 0x7, src.data(), 0x7, 1, &id, 1, 1), "");
    EXPECT_DEATH(ConvertFvf(out.data(), 0, 0x7, src.data(), 0x5, 1, &id, 1, 1), "");
}

// Random vertex fields: copied fields carry NaN payloads, infinities and denormals; fields
// that a transform reads stay free of NaN (whose payload depends on the operand order) but
// may be infinite or denormal.
float RandomField(std::mt19937& rng, bool transformed) {
    switch (rng() % 8) {
        case 0:
            return std::numeric_limits<float>::infinity() * (rng() % 2 ? 1.0f : -1.0f);
        case 1:
            return std::numeric_limits<float>::denorm_min() * (float)(rng() % 1000);
        case 2:
            if (!transformed) {
                // The mask keeps the quiet bit clear and the fixed low bit stops the mantissa from
                // being zero, which would be an infinity. Arithmetic can change the bits of such a
                // signalling NaN, so a copied field has to be moved untouched.
                const u32 nan = 0x7F800001u | (rng() & 0x803FFFFFu);
                float f;
                std::memcpy(&f, &nan, 4);
                return f;
            }
            return -0.0f;
        default:
            return std::uniform_real_distribution<float>(-1000, 1000)(rng);
    }
}

CGrMatrix RandomTransform(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-3, 3);
    float rows[3][4];
    for (auto& r : rows)
        for (float& v : r)
            v = u(rng);
    switch (rng() % 4) {
        case 0:  // a mirror
            for (int c = 0; c < 3; ++c)
                rows[0][c] = c == 0 ? -1.0f : 0.0f;
            break;
        case 1:  // a shear
            rows[0][1] = 5;
            break;
        default:
            break;
    }
    return Rows(rows, GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_SHEAR);
}

struct Key {
    u32 dest, source, transform;
};

// The pairs expected to have a converter of their own. When the source holds a group word (bit
// 0x2), transform is 1 if the destination drops that word and 0 if it keeps it, as with 0x337 into
// 0x341 and into 0x343. A list shorter than 44 would leave zero keys at the end.
constexpr Key KEYS[44] = {
    {0x001, 0x005, 0}, {0x005, 0x001, 0}, {0x005, 0x007, 1}, {0x101, 0x105, 0}, {0x105, 0x101, 0},
    {0x105, 0x105, 1}, {0x101, 0x103, 1}, {0x105, 0x107, 1}, {0x301, 0x305, 0}, {0x305, 0x301, 0},
    {0x305, 0x305, 1}, {0x305, 0x307, 1}, {0x701, 0x705, 0}, {0x705, 0x701, 0}, {0x705, 0x705, 1},
    {0x705, 0x707, 1}, {0xF01, 0xF05, 0}, {0xF05, 0xF01, 0}, {0xF05, 0xF05, 1}, {0xF05, 0xF07, 1},
    {0x005, 0x105, 0}, {0x005, 0x305, 0}, {0x005, 0x705, 0}, {0x005, 0xF05, 0}, {0x005, 0x107, 1},
    {0x005, 0x307, 1}, {0x005, 0x707, 1}, {0x005, 0xF07, 1}, {0x705, 0x105, 0}, {0x705, 0x305, 0},
    {0x105, 0x305, 0}, {0x705, 0x105, 1}, {0x705, 0x305, 1}, {0x105, 0x305, 1}, {0x141, 0x135, 0},
    {0x341, 0x335, 0}, {0x341, 0x337, 1}, {0x343, 0x337, 0}, {0x741, 0x735, 0}, {0x741, 0x737, 1},
    {0x743, 0x737, 0}, {0xF41, 0xF37, 1}, {0xF43, 0xF37, 0}, {0xF41, 0xF35, 0},
};

// Fills count vertices of fvf field by field.
std::vector<u8> RandomVertices(std::mt19937& rng, u32 fvf, u32 count, bool transformed, u32 transformCount) {
    // Fields are appended in layout order. The formats in KEYS don't use bit 0x8, so it has no
    // branch; a key with it would fail the size check that ends the loop.
    std::vector<u8> out;
    std::uniform_real_distribution<float> unit(-1, 1);
    for (u32 v = 0; v < count; ++v) {
        auto put = [&](float f) {
            const size_t at = out.size();
            out.resize(at + 4);
            std::memcpy(out.data() + at, &f, 4);
        };
        auto putU = [&](u32 w) {
            const size_t at = out.size();
            out.resize(at + 4);
            std::memcpy(out.data() + at, &w, 4);
        };
        if (fvf & GR_FVF_POSITION)
            for (int k = 0; k < 3; ++k)
                put(RandomField(rng, transformed));
        if (fvf & GR_FVF_GROUP) {
            // In range, beyond the set, or in range in the low byte only.
            const u32 kind = rng() % 4;
            // The caller passes at most six transforms, so a word such as 256 from the first kind
            // is beyond the set as a whole, yet its low byte falls back into range.
            putU(kind == 0 ? transformCount + rng() % 300 : kind == 1 ? (rng() << 8) | rng() % transformCount
                                                                      : rng() % transformCount);
        }
        // Frame vectors are unit-range so that packing reads them as the format intends.
        for (u32 flag : {GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT})
            if (fvf & flag)
                for (int k = 0; k < 3; ++k)
                    put((fvf & GR_FVF_TANGENT) || transformed ? unit(rng) : RandomField(rng, false));
        if (fvf & GR_FVF_TANGENT_FRAME)
            for (int k = 0; k < 3; ++k)
                putU((u32)rng());
        for (u32 s = 0; s < GR_FVF_TEXCOORD_COUNT(fvf); ++s)
            for (int k = 0; k < 2; ++k)
                put(RandomField(rng, false));
        EXPECT_EQ(out.size(), (size_t)(v + 1) * GrFvfGetSize(fvf));
    }
    return out;
}

TEST(GrFvf, RegisteredConvertersMatchThePerFieldPath) {
    std::mt19937 rng(54);
    for (const Key& k : KEYS) {
        ASSERT_NE(GrFvfGetFastConverter(k.dest, k.source, k.transform), nullptr) << std::hex << k.dest << " " << k.source;
        for (u32 count : {0u, 1u, 7u, 1000u}) {
            const u32 transformCount = 1 + rng() % 6;
            std::vector<CGrMatrix> set;
            for (u32 t = 0; t < transformCount; ++t)
                set.push_back(RandomTransform(rng));
            const std::vector<u8> src = RandomVertices(rng, k.source, count, k.transform, transformCount);
            const size_t bytes = (size_t)count * GrFvfGetSize(k.dest);
            // The two fillers differ, so a byte that both paths leave unwritten makes the buffers
            // unequal. The eight spare bytes lie past the last vertex, and with a count of 0 they
            // are the whole buffer.
            std::vector<u8> fast(bytes + 8, 0xA5), generic(bytes + 8, 0x5A);
            ConvertFvf(fast.data(), 0, k.dest, src.data(), k.source, count, set.data(), transformCount, k.transform);
            GrFvfConvertGeneric(generic.data(), k.dest, src.data(), k.source, count, set.data(), transformCount,
                                k.transform);
            for (size_t i = 0; i < 8; ++i) {
                ASSERT_EQ(fast[bytes + i], 0xA5) << "wrote past the end";
                generic[bytes + i] = 0xA5;
            }
            // Comparing bytes instead of floats lets a NaN equal itself and tells -0 from 0.
            ASSERT_EQ(fast, generic) << std::hex << k.dest << " <- " << k.source << " x" << k.transform << std::dec
                                     << " count " << count;
        }
    }
}

TEST(GrFvf, UnregisteredPairsTakeThePerFieldPath) {
    // A converter must exist for exactly the listed keys among these 261 * 4 * 2 = 2,088 lookups,
    // so registering a new pair in this range means adding it to KEYS.
    for (u32 dest = 0x1; dest <= 0x105; ++dest)
        for (u32 source : {0x1u, 0x5u, 0x105u, 0x7u})
            for (u32 t : {0u, 1u}) {
                bool listed = false;
                for (const Key& k : KEYS)
                    listed |= k.dest == dest && k.source == source && k.transform == t;
                EXPECT_EQ(GrFvfGetFastConverter(dest, source, t) != nullptr, listed)
                    << std::hex << dest << " " << source << " " << t;
            }
}

TEST(GrFvf, TextureTransforms) {
    // Format 0x305: position, normal, two sets; set 1 lies 32 bytes in.
    const std::vector<u8> base = Bytes({0, 0, 0, 0, 0, 0, 9, 9, 2, 3, 0, 0, 0, 0, 0, 0, 9, 9, 4, 5});
    // The entries of 7 must not affect the result, because the flags choose which part of the
    // matrix is read. Without flags it is the last column alone, 2 + 0.5 = 2.5; with scale also
    // the diagonal, 2 * 2 + 1 = 5; with rotation the upper 2x2 part, 0 * 2 - 1 * 3 + 1 = -2.
    struct Case {
        const char* what;
        float rows[3][4];
        u32 flags;
        float u0, v0, u1, v1;
    } cases[] = {
        {"identity", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0, 2, 3, 4, 5},
        {"translation", {{7, 7, 7, 0.5f}, {7, 7, 7, -1}, {0, 0, 1, 0}}, 0, 2.5f, 2, 4.5f, 4},
        {"scale", {{2, 7, 7, 1}, {7, 3, 7, 0}, {0, 0, 1, 0}}, GR_MATRIX_SCALE, 5, 9, 9, 15},
        {"general", {{0, -1, 7, 1}, {1, 0, 7, 0}, {0, 0, 1, 0}}, GR_MATRIX_ROTATION, -2, 2, -4, 4},
    };
    for (const Case& c : cases) {
        std::vector<u8> v = base;
        GrFvfTransformTexCoords(v.data(), 0, 0x305, 1, 2, Rows(c.rows, c.flags));
        EXPECT_EQ(std::vector<u8>(v.begin(), v.begin() + 32), std::vector<u8>(base.begin(), base.begin() + 32));
        EXPECT_EQ(GetF(v, 32), c.u0) << c.what;
        EXPECT_EQ(GetF(v, 36), c.v0) << c.what;
        EXPECT_EQ(GetF(v, 72), c.u1) << c.what;
        EXPECT_EQ(GetF(v, 76), c.v1) << c.what;
    }
    // From vertex 1 only.
    std::vector<u8> v = base;
    GrFvfTransformTexCoords(v.data(), 1, 0x305, 1, 1, Rows(cases[1].rows, 0));
    EXPECT_EQ(GetF(v, 32), 2.0f);
    EXPECT_EQ(GetF(v, 72), 4.5f);
    // 0x305 has sets 0 and 1, so asking for set 2 ends the process.
    EXPECT_DEATH(GrFvfTransformTexCoords(v.data(), 0, 0x305, 2, 1, Rows(cases[0].rows, 0)), "");
}

TEST(GrFvf, DepthsOfGroupedVertices) {
    // Format 0x3: position and the whole group word picks the plane; beyond the planes, plane 0.
    std::vector<u8> v = Bytes({1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0});
    const u32 groups[4] = {0, 1, 2, 0x101};
    for (int i = 0; i < 4; ++i)
        PutU(v, 16 * i + 12, groups[i]);
    // Each plane is four floats, and a depth is its dot product with (x, y, z, 1): for (1, 2, 3)
    // the planes give 1, 2 + 1 = 3 and 2 * 3 - 1 = 5.
    const float planes[] = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, -1};
    float out[4];
    // Two planes are announced although the array holds three, so group 2 falls back to plane 0
    // here and reaches its own plane in the next call.
    DdiFvfComputeDepths(out, v.data(), 0x3, 4, planes, 2);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 3.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 1.0f);
    DdiFvfComputeDepths(out, v.data(), 0x3, 4, planes, 3);
    EXPECT_EQ(out[2], 5.0f);
    EXPECT_EQ(out[3], 1.0f);  // the whole word, not its low byte
    // Without a group every vertex takes plane 0.
    const std::vector<u8> plain = Bytes({4, 5, 6});
    // Starting four floats in makes the second plane number 0, so y = 5 gives 5 + 1 = 6.
    DdiFvfComputeDepths(out, plain.data(), 0x1, 1, planes + 4, 1);
    EXPECT_EQ(out[0], 6.0f);
}

}  // namespace

}  // namespace GrFvfTests
