// The environment element read from bytes written by hand: every table's row layout and
// scaling, the global and regional environments with their override bits, tags and polygons,
// the sky rows of both versions, where reading may stop, and the data it refuses (short
// sections, indices past their lists, a water technique above 3, floats that are not finite).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Engine/Map/Environment/EnvInt.h"
#include "Tests/Support/ByteWriter.h"

namespace {

// Names 0 to 7 of the dependency list.
constexpr char16_t IMPORT_NAMES[] =
    u"grad.dds\0cloud1.dds\0cloud2.dds\0sun.dds\0pattern.dds\0perturb.dds\0aux.dds\0plane.dds\0";

// The sections of an element, each as its bytes after the tag byte.
struct ImportSections {
    // RefusedData raises this by one and expects the whole element to be refused.
    u32 magic = 0x92991030;
    // Two halves: the low one is 16 in both versions that import here, the high one decides the
    // length of a sky row, 1 for 16 bytes and 0 for 15.
    u32 version = 0x00010010;
    // tables[i] is written under tag i, and the i-th index of an environment's row picks a row in
    // it. Each string begins with its own 16-bit row count.
    std::string tables[8];
    std::string global, regional, tags, polygons;
    // The last tag is 12, so 13 keeps all the sections and 8 leaves the header, the eight tables
    // and the tail.
    u32 endBefore = 13;  // sections of this tag and after are left out
    // 0xFF stands where the next tag would be and ends the element.
    std::string tail = std::string(1, '\xFF');

    // Sections go out in ascending tag order, with no section 10. The tail is written whatever
    // endBefore cut, so a shortened element still has its end byte.
    std::string Bytes() const {
        ByteWriter w;
        w.U32(magic).U32(version);
        const std::pair<u32, const std::string*> sections[] = {
            {0, &tables[0]}, {1, &tables[1]}, {2, &tables[2]}, {3, &tables[3]},  {4, &tables[4]}, {5, &tables[5]},
            {6, &tables[6]}, {7, &tables[7]}, {8, &global},    {9, &regional}, {11, &tags},      {12, &polygons}};
        for (const auto& [tag, bytes] : sections)
            if (tag < endBefore)
                w.U8(tag).Raw(*bytes);
        return w.Raw(tail).bytes;
    }
};

// 15 bytes, or 16 with the bias. g, c1, c2 and sun are indices into the name list, 0xFFFF for no
// texture; they arrive as skyTextures[0] to [2] and sunTexture.
std::string SkyRow(bool longRow, u8 scale, u16 g, u16 c1, u16 c2, u16 sun, u8 hazeDistance, u16 scroll1,
                   u16 scroll2, u8 sunSize, u8 bias) {
    ByteWriter w;
    w.U8(scale).U16(g).U16(c1).U16(c2).U16(sun).U8(hazeDistance).U16(scroll1).U16(scroll2).U8(sunSize);
    if (longRow)
        w.U8(bias);
    return w.bytes;
}

// 57 bytes. No expectation looks at the three bytes 0xAA, 0xBB, 0xCC; they hold the place between
// the flags and the level, so a reader that skipped too few would get a wrong level.
std::string WaterRow(u8 technique, u8 flags, f32 level, f32 first, u32 absorption, u32 pattern, u16 patternName,
                     u16 perturbName) {
    ByteWriter w;
    w.U8(technique).U8(flags).U8(0xAA).U8(0xBB).U8(0xCC).F32(level);
    // Nine different values, so that a swapped or shifted one shows: a first of 1 gives 1 to 9. An
    // infinite first makes all nine infinite.
    for (u32 i = 0; i < 9; ++i)
        w.F32(first + (f32)i);
    return w.U32(absorption).U32(pattern).U16(patternName).U16(perturbName).bytes;
}

// Eight indices make an environment's row, one for each table in the order of the tables.
std::string Row(std::initializer_list<u16> indices) {
    ByteWriter w;
    for (u16 i : indices)
        w.U16(i);
    return w.bytes;
}

// Two rows in every table, a global of rows (1, 1, 0, 0, 1, 0, 0, 1) at angle 32, a regional
// environment of zeros and one of rows (1, 0, 1, 1, 0, 1, 1, 0), three tags and a triangle.
ImportSections Sample(u32 version = 0x00010010) {
    // 0x00010010 gives 1 and the long row, 0x00000010 gives 0 and the short one. The rows must
    // agree with the version written in the header, or what follows is read from the wrong byte.
    const bool longSky = version >> 16;
    ImportSections s;
    s.version = version;
    // Ten bytes a row: opacity, fade band, altitude in 32 bits, tiling, scroll speed, name index.
    // Row 0 names no texture, row 1 names plane.dds.
    s.tables[0] = ByteWriter()
                      .U16(2)
                      .U8(0x80).U8(0).U32(1600).U8(0).U8(0x40).U16(0xFFFF)
                      .U8(0xC0).U8(0x20).U32(3000).U8(64).U8(0x80).U16(7)
                      .bytes;
    s.tables[1] = ByteWriter().U16(2).U8(0).U8(0x80).U8(0).U8(1).U8(2).U8(3)
                      .U8(0x40).U8(0xFF).U8(0x10).U8(0x10).U8(0x20).U8(0x30).bytes;
    // Row 1 has a far distance of 0xFFFFFFFF and ranges of 7 and -7, to tell unsigned fields from
    // signed ones.
    s.tables[2] = ByteWriter()
                      .U16(2)
                      .U8(0x80).U8(0x80).U8(0x60).U32(5000).U32(15000).I32(-1000).I32(-2000)
                      .U8(1).U8(2).U8(3).U32(100).U32(0xFFFFFFFF).I32(7).I32(-7)
                      .bytes;
    s.tables[3] = ByteWriter().U16(2).U8(0xFF).U8(0xC8).U8(0xC8).U8(0xB3).U8(0x80).U8(0xFF).U8(0xFF).U8(0xCC)
                      .U8(10).U8(20).U8(30).U8(0x80).U8(40).U8(50).U8(60).U8(0xFF).bytes;
    s.tables[4] = ByteWriter().U16(2).U16(0xFFFF).U16(6).bytes;
    s.tables[5] = ByteWriter()
                      .U16(2)
                      .Raw(SkyRow(longSky, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0x8000, 0x8000, 0, 0x80))
                      .Raw(SkyRow(longSky, 0xFF, 0, 1, 2, 3, 0x40, 0, 0xFFFF, 0x20, 0xFF))
                      .bytes;
    s.tables[6] = ByteWriter()
                      .U16(2)
                      .Raw(WaterRow(1, 0xFF, 0, 1, 0xC0D0B080, 0x60808080, 4, 5))
                      .Raw(WaterRow(3, 0x02, -250.5f, 0.5f, 0x11223344, 0x55667788, 0xFFFF, 0xFFFF))
                      .bytes;
    // The 32-bit zero is the whole of row 0: yaw, pitch, gust and speed, a byte each.
    s.tables[7] = ByteWriter().U16(2).U32(0).U8(64).U8(200).U8(0x80).U8(10).bytes;
    // The eight indices are followed by one byte for the sun angle, which regional records do not
    // have.
    s.global = Row({1, 1, 0, 0, 1, 0, 0, 1}) + std::string(1, (char)32);
    // After its indices a record holds a signed x and y, then an unsigned inner and outer radius.
    s.regional = ByteWriter()
                     .U16(2)
                     .Raw(Row({0, 0, 0, 0, 0, 0, 0, 0})).I32(1000).I32(-2000).U32(100).U32(500)
                     .Raw(Row({1, 0, 1, 1, 0, 1, 1, 0})).I32(-3000).I32(0).U32(0).U32(1000)
                     .bytes;
    // Each tag is an id, the index of a regional environment or 0xFFFF for the global one, and a
    // byte of flags.
    s.tags = ByteWriter().U16(3).U16(5).U16(0).U8(1).U16(6).U16(0xFFFF).U8(0xFE).U16(7).U16(1).U8(0).bytes;
    // One polygon: its number of points, the environment it belongs to (1), then the x and y of
    // each point.
    s.polygons = ByteWriter().U16(1).U8(3).U16(1).F32(0).F32(0).F32(300).F32(0).F32(0).F32(300).bytes;
    return s;
}

// Owns what EnvImport returned, null when the data was refused, so a test can leave at a failed
// ASSERT and still free the environment and its names.
struct Imported {
    CEnvironment* env;
    // The bytes are often a temporary that dies when this constructor's statement ends, while env
    // is read long after: an environment may keep no pointer into them.
    explicit Imported(const std::string& bytes, const char16_t* names = IMPORT_NAMES)
        : env(EnvImport((u32)bytes.size(), bytes.data(), names)) {}
    ~Imported() {
        if (env)
            EnvFree(env);
    }
};

// Makes comparisons go by content and not by address, and lets a missing texture fail as text,
// since a string cannot be built from null.
std::u16string Str(const char16_t* s) {
    return s ? std::u16string(s) : u"(null)";
}

class EnvImportTest : public ::testing::Test {
protected:
    // Runs once the test's locals are gone, so every Imported has freed its environment by now; a
    // name still counted was interned and not released.
    void TearDown() override { EXPECT_EQ(0u, EnvNameCount()); }
};

TEST_F(EnvImportTest, EveryGroupAsTheRowsGiveIt) {
    Imported in(Sample().Bytes());
    ASSERT_TRUE(in.env);
    const EnvValues& g = in.env->global.values;
    // The global has every group's bit set even where its index is 0, unlike a regional
    // environment, where index 0 leaves the bit clear.
    EXPECT_EQ((u32)ENV_GROUPS_ALL, g.flags);
    // Cloud plane row 1.
    EXPECT_FLOAT_EQ(0.75f, g.opacity);
    EXPECT_FLOAT_EQ(0.125f, g.fadeBand);
    EXPECT_FLOAT_EQ(3000, g.altitude);
    // The byte spans 1 to nearly 16: 1 + 64 x 15 / 256 = 4.75, and 0 gives 1, as the first
    // regional environment shows.
    EXPECT_FLOAT_EQ(4.75f, g.tiling);
    EXPECT_FLOAT_EQ(0.5f, g.scrollSpeed);
    EXPECT_EQ(u"plane.dds", Str(g.cloudTexture));
    // Post-processing row 1.
    EXPECT_FLOAT_EQ(0.25f, g.bloom);
    // Byte fractions are over 256, not 255: 0xFF gives 255 / 256 = 0.99609375 and never reaches 1.
    EXPECT_FLOAT_EQ(0.99609375f, g.tintLevel);
    EXPECT_FLOAT_EQ(0.0625f, g.tintAmount);
    EXPECT_EQ((std::vector<u8>{0x10, 0x20, 0x30}), std::vector<u8>(g.tintColor, g.tintColor + 3));
    // Haze row 0: unsigned near and far, signed ranges.
    EXPECT_EQ((std::vector<u8>{0x80, 0x80, 0x60}), std::vector<u8>(g.hazeColor, g.hazeColor + 3));
    EXPECT_FLOAT_EQ(5000, g.hazeNear);
    EXPECT_FLOAT_EQ(15000, g.hazeFar);
    EXPECT_FLOAT_EQ(-1000, g.hazeRangeA);
    EXPECT_FLOAT_EQ(-2000, g.hazeRangeB);
    // Light row 0 and the sun angle 32 x 2 pi / 256.
    EXPECT_EQ((std::vector<u8>{0xFF, 0xC8, 0xC8}),
              std::vector<u8>(g.light.ambientColor, g.light.ambientColor + 3));
    EXPECT_FLOAT_EQ(0xB3 / 256.0f, g.light.ambientIntensity);
    EXPECT_EQ((std::vector<u8>{0x80, 0xFF, 0xFF}), std::vector<u8>(g.light.sunColor, g.light.sunColor + 3));
    EXPECT_FLOAT_EQ(0.796875f, g.light.sunIntensity);
    EXPECT_FLOAT_EQ(0.7853982f, g.light.sunAngle);
    EXPECT_EQ(u"aux.dds", Str(g.auxTexture));
    // Sky row 0 of the 16-byte form.
    EXPECT_EQ(u"grad.dds", Str(g.skyTextures[0]));
    EXPECT_EQ(nullptr, g.skyTextures[1]);
    EXPECT_EQ(nullptr, g.sunTexture);
    // Scrolls are signed about the middle of 16 bits: 0x8000 / 32768 - 1 = 0.
    EXPECT_FLOAT_EQ(0, g.cloudScroll1);
    EXPECT_FLOAT_EQ(0.5f, g.skyHazeBias);
    // Water row 0: flags 0xFF keep bits 0 to 2; the colours' bytes in the file's order.
    EXPECT_EQ(1u, g.waterTechnique);
    EXPECT_EQ(7u, g.waterFlags);
    EXPECT_FLOAT_EQ(0, g.waterLevel);
    for (u32 i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(1.0f + (f32)i, g.water[i]);
    EXPECT_EQ((std::vector<u8>{0x80, 0xB0, 0xD0, 0xC0}),
              std::vector<u8>(g.waterAbsorptionColor, g.waterAbsorptionColor + 4));
    EXPECT_EQ(u"pattern.dds", Str(g.waterPatternTexture));
    EXPECT_EQ(u"perturb.dds", Str(g.waterPerturbTexture));
    // Wind row 1: yaw 64 steps, pitch 200 steps less a turn, gust 0.5, speed 10 x 3.90625.
    EXPECT_FLOAT_EQ(1.5707964f, g.windYaw);
    EXPECT_FLOAT_EQ(200 * 0.024543693f - 6.2831855f, g.windPitch);
    EXPECT_FLOAT_EQ(0.5f, g.windGust);
    EXPECT_FLOAT_EQ(39.0625f, g.windSpeed);

    ASSERT_EQ(2u, in.env->regional.size());
    // All zeros: every group from row 0, none overridden, the global's sun angle kept.
    const EnvEntry& zero = *in.env->regional[0];
    // A clear bit does not mean unread values: row 0's are filled in all the same, as the checks
    // below show.
    EXPECT_EQ(0u, zero.values.flags);
    // The position in the regional list, which is also what tags and polygons refer to.
    EXPECT_EQ(0, zero.index);
    EXPECT_FLOAT_EQ(0.5f, zero.values.opacity);
    EXPECT_FLOAT_EQ(1, zero.values.tiling);
    EXPECT_FLOAT_EQ(0.7853982f, zero.values.light.sunAngle);
    EXPECT_FLOAT_EQ(1000, zero.values.x);
    EXPECT_FLOAT_EQ(-2000, zero.values.y);
    // Radii are kept squared; the file has them plain.
    EXPECT_FLOAT_EQ(100 * 100, zero.values.innerRadiusSq);
    EXPECT_FLOAT_EQ(500 * 500, zero.values.outerRadiusSq);
    // The environment points at the very object the tag list owns, not at a copy.
    EXPECT_EQ(in.env->tags[0].get(), zero.tag);

    // Rows (1, 0, 1, 1, 0, 1, 1, 0): clouds, haze, light, sky and water overridden.
    const EnvEntry& mixed = *in.env->regional[1];
    // A group's bit is not always its table's number: sky is table 5 but bit 0x40, water table 6
    // but bit 0x80.
    EXPECT_EQ(0x1u | 0x4 | 0x8 | 0x40 | 0x80, mixed.values.flags);
    // 0xFFFFFFFF read as unsigned rounds to 2^32 as a float; read as signed it would be -1.
    EXPECT_FLOAT_EQ(4294967296.0f, mixed.values.hazeFar);
    EXPECT_FLOAT_EQ(7, mixed.values.hazeRangeA);
    EXPECT_FLOAT_EQ(0.99609375f, mixed.values.cloud2DomeScale);
    EXPECT_EQ(u"cloud1.dds", Str(mixed.values.skyTextures[1]));
    EXPECT_EQ(u"cloud2.dds", Str(mixed.values.skyTextures[2]));
    EXPECT_EQ(u"sun.dds", Str(mixed.values.sunTexture));
    EXPECT_FLOAT_EQ(0.25f, mixed.values.skyHazeDistance);
    EXPECT_FLOAT_EQ(-1, mixed.values.cloudScroll1);
    // The top of the range stays just short of 1, at about 0.99997, while 0 gives exactly -1.
    EXPECT_FLOAT_EQ(65535.0f / 32768.0f - 1, mixed.values.cloudScroll2);
    EXPECT_FLOAT_EQ(0.125f, mixed.values.sunSize);
    EXPECT_FLOAT_EQ(0.99609375f, mixed.values.skyHazeBias);
    EXPECT_EQ(3u, mixed.values.waterTechnique);
    EXPECT_EQ(2u, mixed.values.waterFlags);
    EXPECT_FLOAT_EQ(-250.5f, mixed.values.waterLevel);
    EXPECT_EQ(nullptr, mixed.values.waterPatternTexture);
    EXPECT_FLOAT_EQ(0, mixed.values.windSpeed);  // row 0 of the wind
    // The triangle (0, 0), (300, 0), (0, 300): centre its mean, radius to its far corners.
    ASSERT_EQ(3u, mixed.polygon.size());
    EXPECT_FLOAT_EQ(100, mixed.values.x);
    EXPECT_FLOAT_EQ(100, mixed.values.y);
    // From the centre (100, 100) to (300, 0): 200 squared + 100 squared = 50000. The record's own
    // circle, at (-3000, 0) with radius 1000, is replaced.
    EXPECT_FLOAT_EQ(50000, mixed.values.outerRadiusSq);
    EXPECT_FLOAT_EQ(0, mixed.values.innerRadiusSq);
    EXPECT_EQ(in.env->tags[2].get(), mixed.tag);

    // Tags: 5 on the first (inactive), 6 on the global (flags other than bit 0 dropped), 7.
    ASSERT_EQ(3u, in.env->tags.size());
    EXPECT_EQ(ENV_TAG_INACTIVE, EnvFindTag(in.env, 5)->flags);
    // The file's 0xFFFF arrives as ENV_GLOBAL.
    EXPECT_EQ(ENV_GLOBAL, EnvFindTag(in.env, 6)->index);
    EXPECT_EQ(0u, EnvFindTag(in.env, 6)->flags);
    EXPECT_EQ(in.env->global.tag, EnvFindTag(in.env, 6));
    EXPECT_EQ(1, EnvFindTag(in.env, 7)->index);
    EXPECT_EQ(nullptr, EnvFindTag(in.env, 8));
    // One copy of each name, whatever the number of environments naming it.
    EXPECT_EQ(8u, EnvNameCount());
}

// Where the text allows reading to stop or vary, and what each variant reads.
TEST_F(EnvImportTest, VariantsThatImport) {
    // change edits a fresh sample before it is written out; check looks at the environment read
    // back.
    struct Case {
        const char* name;
        std::function<void(ImportSections*)> change;
        std::function<void(const CEnvironment&)> check;
    };
    const Case cases[] = {
        {"15-byte sky rows have no haze bias", [](ImportSections* s) { *s = Sample(0x00000010); },
         [](const CEnvironment& e) {
             EXPECT_FLOAT_EQ(0, e.global.values.skyHazeBias);
             EXPECT_FLOAT_EQ(0, e.regional[1]->values.skyHazeBias);
             // The sun size is the last byte of a short row, so the right value in row 1 also
             // proves that row 0 was stepped over as 15 bytes.
             EXPECT_FLOAT_EQ(0.125f, e.regional[1]->values.sunSize);
         }},
        {"no polygon section", [](ImportSections* s) { s->endBefore = 12; },
         [](const CEnvironment& e) {
             // Without a polygon the circle stays as the regional record gave it.
             EXPECT_TRUE(e.regional[1]->polygon.empty());
             EXPECT_FLOAT_EQ(-3000, e.regional[1]->values.x);
             EXPECT_FLOAT_EQ(1000 * 1000, e.regional[1]->values.outerRadiusSq);
         }},
        {"a polygon of no points after the triangle recomputes from the triangle",
         [](ImportSections* s) {
             // The substr drops the old 16-bit count and keeps the triangle; a count of 2 goes
             // before it and an empty polygon for the same environment after it.
             s->polygons = ByteWriter().U16(2).Raw(s->polygons.substr(2)).U8(0).U16(1).bytes;
         },
         [](const CEnvironment& e) {
             EXPECT_EQ(3u, e.regional[1]->polygon.size());
             EXPECT_FLOAT_EQ(100, e.regional[1]->values.x);
             EXPECT_FLOAT_EQ(50000, e.regional[1]->values.outerRadiusSq);
         }},
        {"a polygon of no points alone keeps the circle",
         [](ImportSections* s) { s->polygons = ByteWriter().U16(1).U8(0).U16(1).bytes; },
         [](const CEnvironment& e) {
             EXPECT_TRUE(e.regional[1]->polygon.empty());
             EXPECT_FLOAT_EQ(-3000, e.regional[1]->values.x);
             EXPECT_FLOAT_EQ(0, e.regional[1]->values.y);
             EXPECT_FLOAT_EQ(1000 * 1000, e.regional[1]->values.outerRadiusSq);
         }},
        {"no name list when nothing names one",
         [](ImportSections* s) {
             // Tables 0, 4, 5 and 6 are the ones that name textures. Each is cut to one row with
             // 0xFFFF in every name field, so no index has to be looked up in the null list.
             s->tables[0] = ByteWriter().U16(1).U8(0).U8(0).U32(0).U8(0).U8(0).U16(0xFFFF).bytes;
             s->tables[4] = ByteWriter().U16(1).U16(0xFFFF).bytes;
             s->tables[5] = ByteWriter().U16(1).Raw(SkyRow(true, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0)).bytes;
             s->tables[6] = ByteWriter().U16(1).Raw(WaterRow(0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF)).bytes;
             const std::string zeros = Row({0, 0, 0, 0, 0, 0, 0, 0});
             s->global = zeros + std::string(1, '\0');
             // The sample's regional environments use row 1 of tables that now have one row, so
             // they have to go.
             s->regional = ByteWriter().U16(0).bytes;
             // With no regional environments left, tags for 0 and 1 would refer to missing ones
             // and be refused; the polygon section is left out below for the same reason.
             s->tags = ByteWriter().U16(0).bytes;
             s->endBefore = 12;
         },
         [](const CEnvironment& e) {
             EXPECT_TRUE(e.regional.empty());
             EXPECT_EQ((u32)ENV_GROUPS_ALL, e.global.values.flags);
         }},
        {"reading stops where a section is missing; the end follows there",
         [](ImportSections* s) { s->endBefore = 8; },
         [](const CEnvironment& e) {
             EXPECT_TRUE(e.regional.empty());
             EXPECT_EQ(0u, e.global.values.flags);  // no global was read
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew each time, so no case sees another's changes.
        ImportSections s = Sample();
        c.change(&s);
        // A test for how the name begins: only the case whose name starts this way gets a null
        // list. If it is renamed without changing this text, it still passes, but with the names
        // supplied.
        const char16_t* names = std::string(c.name).rfind("no name list", 0) == 0 ? nullptr : IMPORT_NAMES;
        Imported in(s.Bytes(), names);
        ASSERT_TRUE(in.env);
        c.check(*in.env);
    }
}

// Data refused whole: nothing stays built and no name stays interned.
TEST_F(EnvImportTest, RefusedData) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Case {
        const char* name;
        std::function<void(ImportSections*)> change;
    };
    const Case cases[] = {
        {"a wrong magic", [](ImportSections* s) { s->magic = 0x92991031; }},
        {"a version whose low half is not 16", [](ImportSections* s) { s->version = 0x00000011; }},
        {"no end after the last section", [](ImportSections* s) { s->tail = std::string(1, '\0'); }},
        {"a water technique of 4",
         [](ImportSections* s) {
             s->tables[6] = ByteWriter().U16(1).Raw(WaterRow(4, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF)).bytes;
         }},
        {"a table index past its table", [](ImportSections* s) { s->global = Row({1, 1, 0, 0, 1, 0, 0, 2}) + "x"; }},
        {"a name index at the name count",
         [](ImportSections* s) { s->tables[4] = ByteWriter().U16(2).U16(0xFFFF).U16(8).bytes; }},
        {"a tag of a missing environment",
         [](ImportSections* s) { s->tags = ByteWriter().U16(1).U16(5).U16(2).U8(0).bytes; }},
        {"a polygon of a missing environment",
         [](ImportSections* s) { s->polygons = ByteWriter().U16(1).U8(0).U16(2).bytes; }},
        {"a water level that is not a number",
         [nan](ImportSections* s) {
             s->tables[6] = ByteWriter().U16(1).Raw(WaterRow(1, 0, nan, 0, 0, 0, 0xFFFF, 0xFFFF)).bytes;
         }},
        {"a water value that is infinite",
         [inf](ImportSections* s) {
             s->tables[6] = ByteWriter().U16(1).Raw(WaterRow(1, 0, 0, inf, 0, 0, 0xFFFF, 0xFFFF)).bytes;
         }},
        {"a polygon point that is not finite",
         [nan](ImportSections* s) { s->polygons = ByteWriter().U16(1).U8(1).U16(1).F32(nan).F32(0).bytes; }},
        {"a table longer than the data",
         [](ImportSections* s) {
             // Forty rows of ten bytes are promised, and only the tail's single byte follows.
             s->tables[0] = ByteWriter().U16(40).bytes;
             s->endBefore = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportSections s = Sample();
        c.change(&s);
        // The temporary is destroyed at the end of this statement, so the count on the next line
        // shows what a refused import itself left interned.
        EXPECT_EQ(nullptr, Imported(s.Bytes()).env);
        EXPECT_EQ(0u, EnvNameCount());
    }
    // Every strict prefix lacks its end, or a section's bytes.
    const std::string whole = Sample().Bytes();
    // The lengths run from 0 to one short of the whole, where just the closing 0xFF is missing.
    // ASSERT stops at the first prefix that imports and prints its length.
    for (size_t n = 0; n < whole.size(); ++n)
        ASSERT_EQ(nullptr, Imported(whole.substr(0, n)).env) << n;
    // No bytes and no pointers at all: refused like other short data.
    EXPECT_EQ(nullptr, EnvImport(0, nullptr, nullptr));
}

}  // namespace
