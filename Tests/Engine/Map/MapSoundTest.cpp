// Map sounds mixed on a recording sound system, on builder bytes and on bytes written by hand from
// the element's layout (so that a fault the builder and the reader share cannot hide).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Engine/Map/Sound/MapSound.h"
#include "Tests/Engine/Map/MapTestSupport.h"
#include "Tests/Support/ByteWriter.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace MapSoundTests {

namespace {

const std::vector<std::u16string> kNames = {u"a0.wav", u"a1.wav", u"a2.wav", u"a3.wav", u"a4.wav", u"a5.wav",
                                            u"def.wav", u"area.wav", u"defarea.wav"};
constexpr u16 DEF_AMBIENT = 6, AREA = 7, DEF_AREA = 8, NONE = 0xFFFF;

std::u16string NameList() {
    std::u16string list;
    for (const auto& n : kNames)
        list += n + u'\0';
    return list + u'\0';
}

struct Sounds {
    explicit Sounds(const std::vector<CbMapSoundSource>& sources, u16 defAmbient = DEF_AMBIENT, u16 defArea = NONE) {
        CbMap map{};
        map.defaultAmbient = defAmbient;
        map.defaultArea = defArea;
        map.sounds = sources;
        const std::string data = CbMapSoundData(map);
        const std::u16string names = NameList();
        sound = MapSoundImport({0, 0, 3072, 3072}, (u32)data.size(), data.data(), names.c_str());
    }
    ~Sounds() {
        if (sound)
            MapSoundDestroy(sound);
    }
    CMapSound* sound = nullptr;
};

// The volume last set on the sound of each name, from the recorders' log.
std::map<std::string, double> Volumes() {
    std::map<u32, std::string> byHandle;
    std::map<std::string, double> volumes;
    for (const std::string& line : MapTest::Recorded().log) {
        char name[64];
        unsigned flags, id;
        double v;
        if (sscanf(line.c_str(), "play %63s %u #%u", name, &flags, &id) == 3)
            byHandle[id] = name;
        else if (sscanf(line.c_str(), "volume #%u %lf", &id, &v) == 2)
            volumes[byHandle[id]] = v;
    }
    return volumes;
}

u32 CountLines(const std::string& prefix) {
    u32 n = 0;
    for (const std::string& line : MapTest::Recorded().log)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

TEST(MapSound, AmbientWeights) {
    const float a07 = std::sqrt(19000.0f), a06 = std::sqrt(22000.0f), a025 = std::sqrt(32500.0f);
    const struct {
        const char* what;
        std::vector<CbMapSoundSource> sources;
        std::map<std::string, double> volumes;
    } cases[] = {
        {"0.7 and 0.6",
         {{0, NONE, a07, 0, 100, 200, 150}, {1, NONE, 0, a06, 100, 200, 150}},
         {{"a0.wav", 0.7 / 1.3}, {"a1.wav", 0.6 / 1.3}}},
        {"0.25 with the default", {{0, NONE, a025, 0, 100, 200, 150}}, {{"a0.wav", 0.25}, {"def.wav", 0.75}}},
        {"on the outer radius: silent", {{0, NONE, 200, 0, 100, 200, 150}}, {{"a0.wav", 0.0}, {"def.wav", 1.0}}},
        {"just outside", {{0, NONE, 200.05f, 0, 100, 200, 150}}, {{"def.wav", 1.0}}},
        {"a ring of no width, at its edge", {{0, NONE, 100, 0, 100, 100, 100}}, {{"a0.wav", 0.0}, {"def.wav", 1.0}}},
        {"a ring of no width, inside", {{0, NONE, 50, 0, 100, 100, 100}}, {{"a0.wav", 1.0}}},
        {"r1 of 0 and r3 outside are ignored",
         {{0, NONE, 0, 0, 0, 200, 0}, {1, NONE, 0, 0, 100, 200, 250}, {2, NONE, 0, 0, 100, 200, 50}},
         {{"def.wav", 1.0}}},
    };
    for (const auto& c : cases) {
        MapTest::RecorderScope recorders;
        Sounds s(c.sources);
        ASSERT_NE(nullptr, s.sound) << c.what;
        MapSoundUpdate(s.sound, 0, 0);
        const auto got = Volumes();
        ASSERT_EQ(c.volumes.size(), got.size()) << c.what;
        for (const auto& [name, v] : c.volumes) {
            ASSERT_TRUE(got.count(name)) << c.what << " " << name;
            EXPECT_NEAR(v, got.at(name), 1e-4) << c.what << " " << name;
        }
        for (const auto& [name, v] : got)
            EXPECT_TRUE(v >= 0.0 && v <= 1.0) << c.what;
    }
}

TEST(MapSound, FourSoundsPerLayerAndFades) {
    MapTest::RecorderScope recorders;
    std::vector<CbMapSoundSource> sources;
    for (u16 i = 0; i < 6; ++i)  // weights 1, 0.9, ... 0.5: only the four loudest play
        sources.push_back({i, NONE, 0, std::sqrt(10000.0f + 3000.0f * i), 100, 200, 150});
    Sounds s(sources);
    MapSoundUpdate(s.sound, 0, 0);
    EXPECT_EQ(4u, CountLines("play "));
    EXPECT_EQ(0u, CountLines("play a4") + CountLines("play a5"));
    // Leaving every source: each playing sound fades out over 1,000 ms.
    MapTest::Recorded().log.clear();
    MapSoundUpdate(s.sound, 5000, 5000);
    EXPECT_EQ(4u, CountLines("stop "));
    for (const std::string& line : MapTest::Recorded().log) {
        if (line.rfind("stop ", 0) == 0) {
            EXPECT_NE(std::string::npos, line.find(" 1000")) << line;
        }
    }
}

TEST(MapSound, AreaLayerAndPause) {
    MapTest::RecorderScope recorders;
    Sounds s({{NONE, AREA, 0, 0, 100, 400, 200}}, DEF_AMBIENT, DEF_AREA);
    // Inside the middle radius: the source's area sound, weight (r3² - d²) / (r3² - r1²).
    MapSoundUpdate(s.sound, 150, 0);
    auto v = Volumes();
    EXPECT_NEAR((40000.0 - 22500.0) / (40000.0 - 10000.0), v["area.wav"], 1e-4);
    // Beyond it: the default area sound, (d² - r3²) / (r2² - r3²).
    MapSoundUpdate(s.sound, 300, 0);
    v = Volumes();
    EXPECT_NEAR((90000.0 - 40000.0) / (160000.0 - 40000.0), v["defarea.wav"], 1e-4);
    EXPECT_EQ(1u, CountLines("play defarea.wav 3"));
    // Pausing stops the area layer over 500 ms; the ambient layer plays on.
    MapTest::Recorded().log.clear();
    MapSoundSetEnabled(s.sound, false, true);
    EXPECT_EQ(1u, CountLines("stop "));
    EXPECT_NE(std::string::npos, MapTest::Recorded().log[0].find(" 500"));
    MapSoundUpdate(s.sound, 300, 0);
    EXPECT_EQ(0u, CountLines("play "));
}

// Magic "dnsm", version 2; tag 0: the default ambient and area name indices (u16 each); tag 1:
// a u16 count of 24-byte sources {u16 ambient, u16 area, f32 x, y, u32 r1, r2, r3}; end tag 255.
TEST(MapSound, HandWrittenBytes) {
    const auto source = [](ByteWriter& w, u16 ambient, u16 area, float x, float y, u32 r1, u32 r2, u32 r3) {
        w.U16(ambient).U16(area).F32(x).F32(y).U32(r1).U32(r2).U32(r3);
    };
    ByteWriter w;
    w.U8('d').U8('n').U8('s').U8('m').U32(2).U8(0).U16(DEF_AMBIENT).U16(NONE).U8(1).U16(3);
    source(w, 0, NONE, 0, 150, 100, 200, 150);
    source(w, 2, AREA, 1000, 0, 100, 200, 150);
    source(w, 3, NONE, 0, 0, 100, 200, 250);  // r3 past r2: skipped
    w.U8(255);
    const std::u16string names = NameList();
    MapTest::RecorderScope recorders;
    CMapSound* sound = MapSoundImport({0, 0, 3072, 3072}, (u32)w.bytes.size(), w.bytes.data(), names.c_str());
    ASSERT_NE(nullptr, sound);
    // At the origin: the first source at d² = 22,500, (r2² - d²) / (r2² - r1²); the default fills up.
    MapSoundUpdate(sound, 0, 0);
    auto v = Volumes();
    EXPECT_NEAR((40000.0 - 22500.0) / (40000.0 - 10000.0), v["a0.wav"], 1e-4);
    EXPECT_NEAR(1 - (40000.0 - 22500.0) / (40000.0 - 10000.0), v["def.wav"], 1e-4);
    EXPECT_EQ(0u, v.count("a3.wav"));
    // On the second source: its ambient and its area sound at full weight, no default.
    MapTest::Recorded().log.clear();
    MapSoundUpdate(sound, 1000, 0);
    v = Volumes();
    EXPECT_NEAR(1.0, v["a2.wav"], 1e-6);
    EXPECT_NEAR(1.0, v["area.wav"], 1e-6);
    EXPECT_EQ(1u, CountLines("play area.wav 3"));
    MapSoundDestroy(sound);

    const std::string good = w.bytes;
    const struct {
        const char* what;
        std::string data;
    } refused[] = {
        {"version 1", good.substr(0, 4) + std::string("\x01\0\0\0", 4) + good.substr(8)},
        {"a default past the names", good.substr(0, 9) + std::string("\x09\0", 2) + good.substr(11)},
        {"the sources before the defaults", good.substr(0, 8) + std::string(1, '\x01') + good.substr(9)},
        {"no end tag", good.substr(0, good.size() - 1)},
        {"the last source cut", good.substr(0, good.size() - 2)},
    };
    for (const auto& r : refused) {
        CMapSound* s = MapSoundImport({0, 0, 3072, 3072}, (u32)r.data.size(), r.data.data(), names.c_str());
        EXPECT_EQ(nullptr, s) << r.what;
        if (s)
            MapSoundDestroy(s);
    }
}

TEST(MapSound, RefusedData) {
    CbMap map{};
    map.defaultAmbient = 0;
    map.defaultArea = NONE;
    map.sounds = {{0, NONE, 0, 0, 100, 200, 150}};
    const std::string good = CbMapSoundData(map);
    const std::u16string names = NameList();
    map.sounds[0].ambient = 9;  // past the names
    const std::string badIndex = CbMapSoundData(map);
    const struct {
        const char* what;
        std::string data;
        const char16_t* names;
        bool ok;
    } cases[] = {
        {"good", good, names.c_str(), true},
        {"no names", good, nullptr, false},
        {"a name index past the list", badIndex, names.c_str(), false},
        {"cut", good.substr(0, good.size() - 1), names.c_str(), false},
        {"version 3", good.substr(0, 4) + std::string("\x03\0\0\0", 4) + good.substr(8), names.c_str(), false},
    };
    for (const auto& c : cases) {
        CMapSound* s = MapSoundImport({0, 0, 1, 1}, (u32)c.data.size(), c.data.data(), c.names);
        EXPECT_EQ(c.ok, s != nullptr) << c.what;
        if (s)
            MapSoundDestroy(s);
    }
}

}  // namespace

}  // namespace MapSoundTests
