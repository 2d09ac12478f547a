// The props element's two forms written by hand from their layouts: the bloat of a Stripped
// element byte for byte, the import of the Bloated form into records (ids, flags, textures,
// the pathing data kept or not), each check of the import with its own hand-cut fault, and
// every prefix refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "Engine/Map/Props/PropsInt.h"
#include "Tests/Support/ByteWriter.h"

namespace {

// The props element's bytes, with its tagged sub-sections (a tag byte and the body's length).
struct Bytes : ByteWriter {
    Bytes& Section(u32 tag, const Bytes& body) {
        U8(tag).U32((u32)body.bytes.size()).Raw(body.bytes);
        return *this;
    }
};

const std::u16string NAMES(u"m0\0m1\0\0", 7);  // two model names
const MapRect PROPS_RECT{-3072, -3072, 3072, 3072};
constexpr f32 STEP = 0.007781982421875f, BASE = 0.0078125f;

// A Bloated prop record: name, position, up, forward, scale, radius, flags, points.
ByteWriter& PutProp(ByteWriter& b, u32 name, const f32 p[3], f32 scale, f32 radius, u32 flags,
               const std::vector<f32>& points = {}) {
    b.U16(name).F32(p[0]).F32(p[1]).F32(p[2]);
    b.F32(0).F32(0).F32(-1).F32(0).F32(1).F32(0);  // up, forward
    b.F32(scale).F32(radius).U8(flags).U8((u32)points.size() / 2);
    for (f32 v : points)
        b.F32(v);
    return b;
}

// Two props (the second with id 77 and a texture), their pathing arrays, and the end.
struct Bloated {
    Bytes props, outlines, layers, portals, ids, textures;
    u32 version = 18;
    bool withTextures = true;
    Bloated() {
        const f32 a[3] = {100, 200, -5}, b[3] = {1, 2, 3};
        props.U16(2);
        PutProp(props, 0, a, 1.5f, 0, 0x01, {110, 180, 97, 204});
        PutProp(props, 1, b, 0.5f, 40, 0x08);
        outlines.U32(1).F32(110).F32(180).F32(0).U32(0).U32(2).U32(0);
        layers.U32(2).U16(0).U16(1);
        portals.U32(1).F32(5).F32(6);
        ids.U16(2).U16(77).U16(1).U16(78).U16(0);
        textures.U8(0).U16(2).U16(1).U16(1).U16(0).U16(9);
    }
    std::string Data() const {
        Bytes b;
        b.U32(0x39583392).U8(version);
        b.Section(0, props).Section(1, outlines).Section(2, layers).Section(3, portals).Section(4, ids);
        if (withTextures)
            b.Section(6, textures);
        b.U8(255).U32(0);
        return b.bytes;
    }
};

CProps* Import(const std::string& data, bool keep = false) {
    return PropsImport(PROPS_RECT, (u32)data.size(), data.data(), NAMES.c_str(), keep);
}

TEST(PropsDataTest, ImportReadsRecordsIdsAndTextures) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        CProps* props = Import(Bloated().Data(), keep);
        ASSERT_NE(nullptr, props);
        ASSERT_EQ(2u, PropsGetCount(props));
        const Prop& p0 = *props->props[0];
        const Prop& p1 = *props->props[1];
        EXPECT_EQ(u"m0", p0.modelData->name);
        EXPECT_EQ(u"m1", p1.modelData->name);
        EXPECT_EQ(100.0f, p0.position[0]);
        EXPECT_EQ(-1.0f, p0.up[2]);    // bytes 14..25 are up
        EXPECT_EQ(1.0f, p0.forward[1]);  // bytes 26..37 forward
        EXPECT_EQ(1.5f, p0.scale);
        EXPECT_EQ(40.0f, p1.radius);
        EXPECT_EQ(2u, p0.outlineCount);
        EXPECT_EQ((std::vector<f32>{110, 180, 97, 204}), props->vertices);
        // Ids: 77 names prop 1, 78 prop 0; each gains flag 0x10 (no 0x04 here).
        EXPECT_EQ(1, PropsFindById(props, 77));
        EXPECT_EQ(0, PropsFindById(props, 78));
        EXPECT_EQ(-1, PropsFindById(props, 79));
        EXPECT_EQ(0x11u, p0.flags);
        EXPECT_EQ(0x18u, p1.flags);
        // Textures: prop 1 takes name 1; prop 0's name index 9 is past the list: none.
        EXPECT_TRUE(p1.hasTexture);
        EXPECT_EQ(u"m1", p1.texture);
        EXPECT_FALSE(p0.hasTexture);
        // The pathing data only when kept.
        EXPECT_EQ(keep ? 24u : 0u, props->outlines.size());
        EXPECT_EQ((keep ? std::vector<u16>{0, 1} : std::vector<u16>{}), props->layers);
        EXPECT_EQ((keep ? std::vector<f32>{5, 6} : std::vector<f32>{}), props->portals);
        // The placements for the sight build: ids as keys.
        TArray<StSource> placements;
        PropsGetPlacements(props, &placements);
        ASSERT_EQ(2u, placements.Count());
        EXPECT_EQ(78, placements[0].key);
        EXPECT_EQ(77, placements[1].key);
        EXPECT_EQ(0.5f, placements[1].scale);
        PropsDestroy(props);
    }
}

// An id keeps PROP_FLAG_KEEP_LIMIT props from gaining PROP_FLAG_HAS_ID; no tag 6: no textures;
// no props still needs tags 1 to 4 and the end.
TEST(PropsDataTest, IdsTexturesAndEmptyElements) {
    Bloated b;
    b.withTextures = false;
    b.version = 17;
    b.props = Bytes();
    const f32 at[3] = {0, 0, 0};
    PutProp(b.props.U16(2), 0, at, 1, 0, 0x04);
    PutProp(b.props, 1, at, 1, 0, 0x80);
    CProps* props = Import(b.Data());
    ASSERT_NE(nullptr, props);
    EXPECT_EQ(0x04u, props->props[0]->flags);
    EXPECT_EQ(0x90u, props->props[1]->flags);
    EXPECT_FALSE(props->props[0]->hasTexture || props->props[1]->hasTexture);
    PropsDestroy(props);

    Bloated empty;
    empty.props = Bytes();
    empty.props.U16(0);
    empty.ids = Bytes();
    empty.ids.U16(0);
    empty.withTextures = false;
    props = Import(empty.Data());
    ASSERT_NE(nullptr, props);
    EXPECT_EQ(0u, PropsGetCount(props));
    PropsDestroy(props);
    std::string cut = empty.Data();
    const size_t ids = cut.find(std::string("\x04\x02\0\0\0\0\0", 7));
    ASSERT_NE(std::string::npos, ids);
    cut.erase(ids, 7);  // tag 4 left out
    EXPECT_EQ(nullptr, Import(cut));
}

TEST(PropsDataTest, EveryCheckRefusesItsFault) {
    const f32 nan = std::nanf(""), inf = INFINITY, at[3] = {0, 0, 0};
    auto one = [&](std::function<void(Bytes&)> put) {
        Bloated b;
        b.props = Bytes();
        b.props.U16(1);
        put(b.props);
        b.ids = Bytes();
        b.ids.U16(0);
        b.textures = Bytes();
        b.textures.U8(0).U16(0);
        return b.Data();
    };
    struct Fault {
        const char* what;
        std::string data;
    };
    const f32 nanAt[3] = {0, nan, 0};
    Bloated tooManyOutlines, tooManyLayers, idPastProps, texturePastProps, noEnd, version16, textureNotZero;
    tooManyOutlines.outlines = Bytes();
    tooManyOutlines.outlines.U32(0x0AAAAAABu).F32(1);  // 24 x count wraps 32 bits
    tooManyLayers.layers = Bytes();
    tooManyLayers.layers.U32(0x80000001u).U16(0);  // 2 x count wraps 32 bits
    idPastProps.ids.U16(1).U16(5).U16(2);
    idPastProps.ids.bytes[0] = 3;
    texturePastProps.textures = Bytes();
    texturePastProps.textures.U8(0).U16(1).U16(2).U16(0);
    textureNotZero.textures.bytes[0] = 1;
    version16.version = 16;
    std::string missingEnd = noEnd.Data();
    missingEnd.resize(missingEnd.size() - 5);
    std::string badMagic = Bloated().Data();
    badMagic[0] = 0;
    const Fault faults[] = {
        {"a name index past the names", one([&](Bytes& p) { PutProp(p, 2, at, 1, 0, 0); })},
        {"a position that is not a number", one([&](Bytes& p) { PutProp(p, 0, nanAt, 1, 0, 0); })},
        {"a radius that is infinite", one([&](Bytes& p) { PutProp(p, 0, at, 1, inf, 0); })},
        {"a negative radius", one([&](Bytes& p) { PutProp(p, 0, at, 1, -1, 0); })},
        {"a scale of 0", one([&](Bytes& p) { PutProp(p, 0, at, 0, 0, 0); })},
        {"a scale of 10,000", one([&](Bytes& p) { PutProp(p, 0, at, 10000, 0, 0); })},
        {"a scale that is not a number", one([&](Bytes& p) { PutProp(p, 0, at, nan, 0, 0); })},
        {"an axis that is infinite",
         one([&](Bytes& p) {
             PutProp(p, 0, at, 1, 0, 0);
             const f32 v = inf;
             std::memcpy(&p.bytes[2 + 2 + 12], &v, 4);
         })},
        {"an outline point that is not a number", one([&](Bytes& p) { PutProp(p, 0, at, 1, 0, 0, {1, nan}); })},
        {"points past the record", one([&](Bytes& p) { PutProp(p, 0, at, 1, 0, 0, {1, 2}); p.bytes.resize(p.bytes.size() - 4); })},
        {"an outline count past the data", tooManyOutlines.Data()},
        {"a layer count past the data", tooManyLayers.Data()},
        {"an id of a prop past the props", idPastProps.Data()},
        {"a texture of a prop past the props", texturePastProps.Data()},
        {"a texture section without its zero byte", textureNotZero.Data()},
        {"no end tag", missingEnd},
        {"version 16", version16.Data()},
        {"another magic", badMagic},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        CProps* props = Import(f.data);
        EXPECT_EQ(nullptr, props);
        if (props)
            PropsDestroy(props);
    }
    const std::string data = Bloated().Data();
    for (size_t n = 0; n < data.size(); ++n) {
        std::vector<u8> cut(data.begin(), data.begin() + (ptrdiff_t)n);
        EXPECT_EQ(nullptr, PropsImport(PROPS_RECT, (u32)n, cut.empty() ? nullptr : cut.data(), NAMES.c_str(), true))
            << n;
    }
}

// The bloat, byte for byte: angles (0, 0, 0) give forward (0, 1, 0) and up (0, 0, -1); scale
// codes 0, 127 and 255; outline offsets become absolute points and the own outline's ground
// records (the last ending it); tags 4 and 6 copied; version 17 written.
TEST(PropsDataTest, BloatWritesTheBloatedForm) {
    Bytes strip;
    strip.U32(0x39583392).U8(18);
    strip.U8(0).U16(3);
    strip.U16(0).F32(100).F32(200).F32(-5).U8(0).U8(0).U8(0).U8(0).U8(0x01).U8(2).U16(10).U16((u16)-20).U16((u16)-3).U16(4);
    strip.U16(1).F32(1).F32(2).F32(3).U8(0).U8(0).U8(0).U8(127).U8(0x84).U8(0);
    strip.U16(1).F32(4).F32(5).F32(6).U8(0).U8(0).U8(0).U8(255).U8(0).U8(0);
    strip.U8(4).U16(1).U16(77).U16(1);
    strip.U8(6).U8(0).U16(1).U16(2).U16(1);
    strip.U8(255);

    Bytes props, outlines, empty, ids, textures, want;
    props.U16(3);
    const f32 pos[3][3] = {{100, 200, -5}, {1, 2, 3}, {4, 5, 6}};
    const f32 scales[3] = {BASE, 127 * STEP + BASE, 255 * STEP + BASE};
    const u32 flags[3] = {0x01, 0x84, 0};
    for (u32 i = 0; i < 3; ++i) {
        props.U16(i ? 1 : 0).F32(pos[i][0]).F32(pos[i][1]).F32(pos[i][2]);
        props.F32(-0.0f).F32(-0.0f).F32(-1).F32(0).F32(1).F32(-0.0f);
        props.F32(scales[i]).F32(0).U8(flags[i]).U8(i ? 0 : 2);
        if (!i)
            props.F32(110).F32(180).F32(97).F32(204);
    }
    outlines.U32(2).F32(110).F32(180).F32(0).U32(0).U32(0).U32(0);
    outlines.F32(97).F32(204).F32(0).U32(0).U32(2).U32(0);
    empty.U32(0);
    ids.U16(1).U16(77).U16(1);
    textures.U8(0).U16(1).U16(2).U16(1);
    want.U32(0x39583392).U8(17);
    want.Section(0, props).Section(1, outlines).Section(2, empty).Section(3, empty).Section(4, ids).Section(6, textures);
    want.U8(255).U32(0);

    TArray<u8> out;
    ASSERT_TRUE(PropsBloat((u32)strip.bytes.size(), strip.bytes.data(), NAMES.c_str(), nullptr, &out));
    const std::string got((const char*)out.Ptr(), out.Count());
    ASSERT_EQ(want.bytes.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ((u8)want.bytes[i], (u8)got[i]) << "byte " << i;
    CProps* imported = Import(got, true);
    ASSERT_NE(nullptr, imported);
    EXPECT_NEAR(0.996f, imported->props[1]->scale, 1e-3f);
    EXPECT_NEAR(1.992f, imported->props[2]->scale, 1e-3f);
    EXPECT_EQ(48u, imported->outlines.size());
    PropsDestroy(imported);

    // A stored record naming a model past the list, or cut short, fails the bloat.
    Bytes bad = strip;
    bad.bytes[5 + 1 + 2] = 5;  // the first record's name index
    out.Clear();
    EXPECT_FALSE(PropsBloat((u32)bad.bytes.size(), bad.bytes.data(), NAMES.c_str(), nullptr, &out));
    for (size_t n = 1; n < strip.bytes.size(); ++n) {
        std::vector<u8> cut(strip.bytes.begin(), strip.bytes.begin() + (ptrdiff_t)n);
        out.Clear();
        EXPECT_FALSE(PropsBloat((u32)n, cut.data(), NAMES.c_str(), nullptr, &out)) << n;
    }
}

TEST(PropsDataTest, AnglesToAxes) {
    struct Case {
        f32 a, b, c;
        f32 forward[3], up[3];
    };
    const f32 h = 1.5707963267948966f;
    const Case cases[] = {
        {0, 0, 0, {0, 1, 0}, {0, 0, -1}},
        {h, 0, 0, {0, 0, -1}, {0, -1, 0}},  // pitched a quarter turn
        {0, 0, h, {1, 0, 0}, {0, 0, -1}},   // turned a quarter about up
        {0, h, 0, {0, 1, 0}, {-1, 0, 0}},   // rolled a quarter turn
    };
    for (const Case& c : cases) {
        f32 f[3], u[3];
        PropAnglesToAxes(c.a, c.b, c.c, f, u);
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.forward[k], f[k], 1e-6f) << c.a << " " << c.b << " " << c.c << " " << k;
            EXPECT_NEAR(c.up[k], u[k], 1e-6f) << c.a << " " << c.b << " " << c.c << " " << k;
        }
    }
}

}  // namespace
