/*
 * Makes up a whole map from a seed and packs it as a chunk file. CbMapBuild draws points, walls,
 * lights, sounds and the like into a CbMap, passes them to the data functions, which turn one part
 * into bytes and keep no state, and stores the results in a RIFF container. Parts that refer to
 * files by index get a second chunk with the names, whose order must match the indexes. The parts
 * drawn here share one generator, so the order of the draws decides the content; terrain,
 * environment, props and zones come from builders that take the seed themselves.
 */
#include "Tools/ContentBuilder/CbMap.h"

#include <cmath>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Random.h"
#include "Base/Services/Riff.h"
#include "Tools/ContentBuilder/CbBytes.h"
#include "Tools/ContentBuilder/CbPath.h"
#include "Tools/ContentBuilder/CbProps.h"
#include "Tools/ContentBuilder/CbZones.h"
#include "Tools/ContentBuilder/CbSound.h"
#include "Tools/ContentBuilder/CbTerrain.h"
#include "Tools/ContentBuilder/CbWaterArt.h"

namespace {

constexpr u32 STAGE_STRIP = 1;
constexpr u32 CHUNK_DIMS = 3072;
constexpr u32 SHORE_TEXTURE_FILE = CB_SHORE_TEXTURE_FIRST_FILE;  // the shore's texture files by number
constexpr u32 SHORE_TEXTURES = CB_SHORE_TEXTURE_COUNT;
constexpr u32 WATER_FRAME_FILE = CB_WATER_FRAME_FIRST_FILE;  // the water's bump frames by number
constexpr u32 WATER_FRAMES = CB_WATER_FRAME_COUNT;

// Callers count on both bounds being included: they pass names - 1 as the last index and 255 for a
// full byte.
u32 Next(CParkMiller* gen, u32 lo, u32 hi) {
    return RandomParkMillerRange(gen, lo, hi);
}

// The stage sits in the top four bits and the element number in the low ones, so element 12 gives
// 0x1000000C.
u32 DataId(u32 element) {
    return element | STAGE_STRIP << 28;
}

// The same id with bit 24 set, which pairs an element's name list with its data: element 18 has
// its data in 0x10000012 and its names in 0x11000012.
u32 DepsId(u32 element) {
    return element | 0x01000000u | STAGE_STRIP << 28;
}

// Appends the bytes between the lock and the unlock, which must name the same id; the array is not
// touched after the unlock.
void PutChunk(HRiff riff, u32 id, const std::string& data) {
    TArray<u8>* out = RiffChunkLockWrite(riff, id);
    out->Add((const u8*)data.data(), (u32)data.size());
    RiffChunkUnlockWrite(riff, id);
}

// Mixes the hash of the name without its first character, doubled, with the hash of the whole
// name. The name must not be empty, or name + 1 would point past its terminator.
u32 ParamsKey(const char16_t* name) {
    return (StrHashI(name + 1) * 2) ^ StrHashI(name);
}

}  // namespace

std::string CbMapHeaderData(u32 version) {
    CbByteWriter w;
    w.U32(0x39871124);
    w.U32(version);
    return w.s;
}

// The guid words are stored XORed with a key made from the map's name. XOR with the same key
// restores them, so a reader has to know the very name given here; under another name the guid
// comes out different.
std::string CbMapParamsData(const float rect[4], u32 flags, const u32 guid[4], const char16_t* name) {
    CbByteWriter w;
    w.U32(0x5943eeef);
    w.U8(2);
    for (u32 i = 0; i < 4; ++i)
        w.F32(rect[i]);
    w.U32(flags);
    const u32 key = ParamsKey(name);
    for (u32 i = 0; i < 4; ++i)
        w.U32(guid[i] ^ key);
    return w.s;
}

// The start lists follow each other with a 16-bit count before each, but the number of lists is
// not written, so a reader must know it. A start takes 13 bytes: two coordinates, the angle and a
// value.
std::string CbMapMissionData(const CbMap& map) {
    CbByteWriter w;
    w.U32(0x40010020);
    w.U8(10);
    for (float f : map.eye)
        w.F32(f);
    for (float f : map.target)
        w.F32(f);
    for (const auto& list : map.starts) {
        w.U16((u32)list.size());
        for (const CbMapStart& p : list) {
            w.U32((u32)p.x);
            w.U32((u32)p.y);
            // A negative angle is kept in two's complement: -1 is stored as 255.
            w.U8((u8)p.angle);
            w.U32(p.value);
        }
    }
    w.U16((u32)map.starts2.size());
    for (const auto& e : map.starts2) {
        w.U32(e.first);
        w.U32(e.second);
    }
    return w.s;
}

// The total of the points stands before the lists, hence the first pass over them. Lists of 3 and
// 5 points give the counts 2 and 8, then 3 with its points and 5 with its points. A list's own
// count has one byte, so it can hold at most 255 points.
std::string CbMapCollisionData(const CbMap& map) {
    CbByteWriter w;
    w.U32(0xfa9a8550);
    w.U8(0);
    u32 points = 0;
    for (const auto& list : map.collision)
        points += (u32)list.size();
    w.U16((u32)map.collision.size());
    w.U16(points);
    for (const auto& list : map.collision) {
        w.U8((u32)list.size());
        for (const auto& p : list) {
            w.U32((u32)p.first.first);
            w.U32((u32)p.first.second);
            w.U8(p.second);
        }
    }
    return w.s;
}

// No section comes before the closing 255, so the element is present but empty.
std::string CbMapSightData() {
    CbByteWriter w;
    w.U32(0x53474854);
    w.U32(2);
    w.U8(255);
    return w.s;
}

// A section is its kind, a count and the records; 255 after the last one ends the data, so that
// number cannot serve as a kind. An empty kind is still written, with count 0.
std::string CbMapLocationsData(const CbMap& map) {
    CbByteWriter w;
    w.U32(0x090923f8);
    w.U32(0);
    for (u32 kind = 0; kind < map.locations.size(); ++kind) {
        w.U8(kind);
        w.U16((u32)map.locations[kind].size());
        for (const auto& r : map.locations[kind]) {
            w.F32(r.first.first);
            w.F32(r.first.second);
            w.U8(r.second.first);
            w.U16(r.second.second);
        }
    }
    w.U8(255);
    return w.s;
}

std::string CbMapLightData(const std::vector<CbMapLight>& lights) {
    CbByteWriter w;
    w.U32(0x4554494c);
    w.U8(2);
    w.U16((u32)lights.size());
    for (const CbMapLight& l : lights) {
        // Signed positions go out as their two's complement bits: a z of -100 becomes 0xFFFFFF9C.
        w.U32((u32)l.x);
        w.U32((u32)l.y);
        w.U32((u32)l.z);
        w.U32(l.nearRange);
        w.U32(l.farRange);
        for (u8 c : l.color)
            w.U8(c);
        w.U8(l.intensityCode);
    }
    return w.s;
}

// Writes a header of 16 bytes, a table with one offset per chunk, then the records. A record is
// the base, the scale and the run-coded 16 x 16 cells. The table and the records are gathered
// apart because an offset depends on the length of the records before it.
std::string CbMapVisData(u32 cx, u32 cy, float margin, float base, float scale) {
    CbByteWriter table, records;
    for (u32 chunk = 0; chunk < cx * cy; ++chunk) {
        // Chunks 2, 5, 8 and so on get no record, so that maps of three or more chunks also
        // contain the marker for a chunk without data.
        if (chunk % 3 == 2) {
            table.U32(0xFFFFFFFFu);
            continue;
        }
        // Offsets count from the start of the table, not of the element: with two chunks the table
        // takes 8 bytes and the first record is at 8.
        table.U32(4 * cx * cy + (u32)records.s.size());
        records.F32(base);
        records.F32(scale);
        u32 codes[256];
        for (u32 i = 0; i < 256; ++i)
            codes[i] = CbMapVisCode(i % 16, i / 16, chunk);
        // Run coding: a code equal to the one before it (that did not end a run) is followed by
        // the count of further cells with it.
        int previous = -1;
        // The codes 7 7 7 7 3 come out as 7 7 2 3. A bare pair still needs its count: 7 7 3
        // becomes 7 7 0 3, or a reader would take the 3 for the count. A chunk of 256 equal codes
        // shrinks to the code twice and 254.
        for (u32 i = 0; i < 256;) {
            const u32 d = codes[i++];
            records.U8(d);
            if ((int)d == previous) {
                u32 k = 0;
                while (i + k < 256 && k < 255 && codes[i + k] == d)
                    ++k;
                records.U8(k);
                i += k;
                previous = -1;
            } else {
                previous = (int)d;
            }
        }
    }
    CbByteWriter w;
    w.U32(0x44534956);
    w.U32(0);
    w.F32(margin);
    // This size covers the table and the records, without the 16 header bytes.
    w.U32((u32)(table.s.size() + records.s.size()));
    return w.s + table.s + records.s;
}

// Ambient and area values are indexes into the names that CbMapBuild stores in the element's
// second chunk. Section 0 has the defaults, section 1 the sources at 24 bytes each, and 255 ends
// the data.
std::string CbMapSoundData(const CbMap& map) {
    CbByteWriter w;
    w.U32(0x6D736E64);
    w.U32(2);
    w.U8(0);
    w.U16(map.defaultAmbient);
    w.U16(map.defaultArea);
    w.U8(1);
    w.U16((u32)map.sounds.size());
    for (const CbMapSoundSource& s : map.sounds) {
        w.U16(s.ambient);
        w.U16(s.area);
        w.F32(s.x);
        w.F32(s.y);
        w.U32(s.r1);
        w.U32(s.r2);
        w.U32(s.r3);
    }
    w.U8(255);
    return w.s;
}

// An uncompressed cube map of one colour: the magic and a header of 124 bytes, then six faces of
// 32-bit pixels without mip levels. Size 4 gives 128 + 6 * 16 * 4 = 512 bytes.
std::string CbMapCubeDds(u32 size, u32 colour) {
    CbByteWriter w;
    w.U32(0x20534444);  // "DDS "
    w.U32(124);
    w.U32(0x0000100F);  // caps, height, width, pitch, pixel format
    w.U32(size);
    w.U32(size);
    w.U32(size * 4);
    w.U32(0);
    w.U32(1);
    for (int i = 0; i < 11; ++i)
        w.U32(0);
    // The pixel format block begins here with its own size, 32 bytes; the four masks below place
    // red, green, blue and alpha as in ARGB8888.
    w.U32(32);
    w.U32(0x41);  // RGB with alpha
    w.U32(0);
    w.U32(32);
    w.U32(0x00FF0000);
    w.U32(0x0000FF00);
    w.U32(0x000000FF);
    w.U32(0xFF000000);
    w.U32(0x00001008);  // complex texture
    w.U32(0x0000FE00);  // cube map with all six faces
    w.U32(0);
    w.U32(0);
    w.U32(0);
    for (u32 i = 0; i < 6 * size * size; ++i)
        w.U32(colour);
    return w.s;
}

std::string CbMapCubeData(const std::vector<CbMapCubeSample>& samples) {
    CbByteWriter w;
    w.U32(0x45425543);
    w.U32(2);
    w.U8(0);
    w.U16((u32)samples.size());
    for (const CbMapCubeSample& s : samples) {
        const std::string image = CbMapCubeDds(4, s.colour);
        // The image's length comes first but its bytes come after the position and the flags, so a
        // reader needs the length to find the next sample.
        w.U32((u32)image.size());
        w.F32(s.x);
        w.F32(s.y);
        w.F32(s.z);
        w.U32(s.flags);
        w.s += image;
    }
    w.U8(255);
    return w.s;
}

std::string CbMapOccluderData(const std::vector<CbMapOccluder>& occluders) {
    CbByteWriter w;
    w.U32(0x46554342);
    w.U32(1);
    w.U8(0);
    w.U16((u32)occluders.size());
    for (const CbMapOccluder& o : occluders) {
        // Points are kept as a flat run of floats, three to a point, so a quad's 12 floats give a
        // count of 4. The float count must be a multiple of three, or the floats written would not
        // match the count.
        w.U8((u32)o.points.size() / 3);
        w.U32(o.id);
        for (float f : o.points)
            w.F32(f);
    }
    w.U8(255);
    return w.s;
}

// Five bytes: 1, three zeros and the quality.
std::string CbMapWaterData(u8 quality) {
    std::string out(5, '\0');
    out[0] = 1;
    out[4] = (char)quality;
    return out;
}

std::string CbMapShoreData(const std::vector<CbMapShoreChain>& chains) {
    CbByteWriter w;
    w.U32(0x53484F52);
    w.U32(3);
    w.U32((u32)chains.size());
    for (const CbMapShoreChain& c : chains) {
        w.U32(c.flags);
        w.F32(c.height);
        w.F32(c.alpha);
        w.F32(c.rate);
        w.U32((u32)c.points.size());
        for (const auto& p : c.points) {
            w.F32(p.first);
            w.F32(p.second);
        }
        // The texture's index into the shore names follows the points, so its place in the record
        // depends on their number.
        w.U32(c.texture);
    }
    w.U8(255);
    w.U32(0);
    return w.s;
}

// Names are stored one after another, each with a closing zero and without a count. A name's place
// is its index, so an empty one must stay in the list, where it takes a single zero.
std::string CbMapPathData(const std::vector<std::u16string>& names) {
    CbByteWriter w;
    w.U32(0x29939830);
    w.U8(1);
    for (const auto& name : names) {
        for (char16_t c : name)
            w.U16(c);
        w.U16(0);
    }
    return w.s;
}

// Packs ready-made chunks in the order given. The container is opened and closed here, and the
// result is copied out of the saved bytes.
std::string CbMapChunkFile(u32 form, const std::vector<std::pair<u32, std::string>>& chunks) {
    HRiff riff = RiffCreate(form);
    for (const auto& [id, data] : chunks)
        PutChunk(riff, id, data);
    TArray<u8> out;
    RiffSave(riff, &out);
    RiffClose(riff);
    return std::string((const char*)out.Ptr(), out.Count());
}

// The same parameters give the same map. A draw added or removed shifts the values of those after
// it; the optional shore therefore draws last, and turning it on leaves the other parts as they
// were. The drawn values must be complete before the chunks that hold them are written.
CbMap CbMapBuild(const CbMapParams& params) {
    CbMap map{};
    CParkMiller gen;
    // The multiplication wraps at 32 bits and spreads neighbouring seeds far apart; the added 1
    // keeps seed 0 from starting the generator at 0.
    RandomParkMillerSeed(&gen, params.seed * 2654435761u + 1);
    const float c = (float)CHUNK_DIMS;
    // The halving is a whole-number division, so the origin falls on a chunk corner: two chunks
    // span -3072 to 3072, three span -3072 to 6144, and one spans 0 to 3072.
    map.rect[0] = -c * (float)(params.chunksX / 2);
    map.rect[1] = -c * (float)(params.chunksY / 2);
    map.rect[2] = map.rect[0] + c * (float)params.chunksX;
    map.rect[3] = map.rect[1] + c * (float)params.chunksY;
    // The level takes the top byte, so level 3 gives 0x03000000 before the other bits are added.
    map.flags = params.level << 24 | (Next(&gen, 0, 1) ? 1u : 0u) | params.flagBits;
    for (u32& g : map.guid)
        g = RandomParkMillerNext(&gen);
    const float w = map.rect[2] - map.rect[0], h = map.rect[3] - map.rect[1];
    // Whole units from the low edge up to one short of the high edge: -3072 to 3071 for two
    // chunks. Needs at least one chunk, as a width of 0 would wrap the upper bound.
    auto px = [&] { return (i32)map.rect[0] + (i32)Next(&gen, 0, (u32)w - 1); };
    auto py = [&] { return (i32)map.rect[1] + (i32)Next(&gen, 0, (u32)h - 1); };
    // Mission.
    map.eye[0] = (float)px(), map.eye[1] = (float)py(), map.eye[2] = -5000.0f;
    map.target[0] = (float)px(), map.target[1] = (float)py(), map.target[2] = 0.0f;
    // The count is drawn once, when the inner loop starts. Braced lists are evaluated from left to
    // right, which fixes the order of the draws; function arguments in parentheses would not.
    // Angles run from -127 to 127.
    for (auto& list : map.starts)
        for (u32 i = Next(&gen, 1, 4); i--;)
            list.push_back({px(), py(), (i8)(Next(&gen, 0, 254) - 127), RandomParkMillerNext(&gen)});
    for (u32 i = Next(&gen, 0, 3); i--;)
        map.starts2.push_back({RandomParkMillerNext(&gen), RandomParkMillerNext(&gen)});
    // Collision: walls, some edges portals.
    for (u32 l = Next(&gen, 1, 4); l--;) {
        std::vector<std::pair<std::pair<i32, i32>, u8>> list;
        // About one edge in four is marked 1 or 2. The second draw happens just for those, so the
        // number of draws varies with the values.
        for (u32 i = Next(&gen, 2, 6); i--;)
            list.push_back({{px(), py()}, (u8)(Next(&gen, 0, 3) == 0 ? Next(&gen, 1, 2) : 0)});
        map.collision.push_back(list);
    }
    // Locations.
    map.locations.resize(2);
    for (auto& list : map.locations)
        for (u32 i = Next(&gen, 0, 5); i--;)
            list.push_back({{(float)px(), (float)py()}, {(u8)Next(&gen, 0, 255), (u16)Next(&gen, 0, 65535)}});
    // Lights.
    for (u32 i = Next(&gen, 1, 4) * params.scale; i--;) {
        // The near range ends at 400 and the far range starts at 500, so near stays below far.
        CbMapLight l{px(),
                     py(),
                     -(i32)Next(&gen, 100, 800),
                     Next(&gen, 100, 400),
                     Next(&gen, 500, 2000),
                     {(u8)Next(&gen, 0, 255), (u8)Next(&gen, 0, 255), (u8)Next(&gen, 0, 255)},
                     (u8)Next(&gen, 0, 255)};
        map.lights.push_back(l);
    }
    map.visMargin = (float)Next(&gen, 100, 400);
    // Sounds: the defaults are the road's area script (the ambience) and music script (the area
    // sound), by their archive paths; the sources name those or names of our own.
    const u32 names = 2 + Next(&gen, 0, 3);
    // There are at least two names, so the default indexes 0 and 1 set below are valid.
    for (u32 i = 0; i < names; ++i) {
        if (i < 2) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(i ? CB_SOUND_MUSIC_SCRIPT_FILE : CB_SOUND_AREA_SCRIPT_FILE, path);
            map.soundNames.push_back(path);
        } else {
            // Seed 3 gives Sounds\SeedD\amb2.wav for the third name.
            map.soundNames.push_back(u"Sounds\\Seed" + std::u16string(1, (char16_t)(u'A' + params.seed % 26)) +
                                     u"\\amb" + std::u16string(1, (char16_t)(u'0' + i)) + u".wav");
        }
    }
    map.defaultAmbient = 0;
    map.defaultArea = 1;
    for (u32 i = Next(&gen, 1, 3) * params.scale; i--;) {
        // Each radius adds to the one before it, in the order r1, r3, r2, so r1 <= r3 <= r2 holds.
        const u32 r1 = Next(&gen, 100, 600), r3 = r1 + Next(&gen, 0, 500), r2 = r3 + Next(&gen, 0, 800);
        // One source in three on average has 0xFFFF for its area, which is no index into the
        // names, as there are at most five.
        map.sounds.push_back({(u16)Next(&gen, 0, names - 1),
                              Next(&gen, 0, 2) ? (u16)Next(&gen, 0, names - 1) : (u16)0xFFFF, (float)px(),
                              (float)py(), r1, r2, r3});
    }
    // Cube samples.
    for (u32 i = Next(&gen, 1, 2) * params.scale; i--;)
        map.cubes.push_back(
            {(float)px(), (float)py(), -100.0f, Next(&gen, 0, 1), 0xFF000000u | RandomParkMillerNext(&gen)});
    // Occluders: quads.
    for (u32 i = Next(&gen, 1, 4) * params.scale; i--;) {
        CbMapOccluder o{RandomParkMillerNext(&gen), {}};
        // An upright square: y stays fixed while x and z span the side s. Its far corners can
        // reach past the map's edge, since just the first corner is drawn inside it.
        const float x = (float)px(), y = (float)py(), s = (float)Next(&gen, 50, 500);
        const float quad[4][3] = {{x, y, 0}, {x + s, y, 0}, {x + s, y, -s}, {x, y, -s}};
        for (const auto& p : quad)
            o.points.insert(o.points.end(), p, p + 3);
        map.occluders.push_back(o);
    }
    // Shore chains: an open one, a closed ring and one held still (wave rate 0), around points
    // of the map, on textures named by file number.
    if (params.shore) {
        for (u32 i = 0; i < SHORE_TEXTURES; ++i) {
            char16_t name[FILE_ID_MAX_PATH];
            FilePathFromId(SHORE_TEXTURE_FILE + i, name);
            map.shoreNames.push_back(name);
        }
        for (u32 k = 0; k < 3; ++k) {
            // Inside this loop c is the chain and hides the chunk size of the same name.
            CbMapShoreChain c{k == 1 ? 1u : 0u, -(float)Next(&gen, 0, 40), (float)Next(&gen, 50, 100) / 100,
                              k == 2 ? 0.0f : (float)Next(&gen, 1, 8) / 10, {}, Next(&gen, 0, SHORE_TEXTURES - 1)};
            const float x = (float)px(), y = (float)py(), r = (float)Next(&gen, 200, 900);
            const u32 n = Next(&gen, 2, 12);
            for (u32 i = 0; i < n; ++i) {
                // Chain 1 spreads its points over a full turn, the others over half of one. The
                // end angle is left out: four points lie at 0, 90, 180 and 270 degrees on the ring
                // and at 0, 45, 90 and 135 on an open chain. The ring does not repeat its first
                // point; its flag 1 marks it.
                const float a = 6.2831853f * (float)i / (float)n * (k == 1 ? 1.0f : 0.5f);
                c.points.push_back({x + r * std::cos(a), y + r * std::sin(a)});
            }
            map.shore.push_back(c);
        }
    }

    if (params.water) {
        // Taken from the seed's parity without a draw: odd seeds give 1, even ones 0.
        map.waterQuality = (u8)(params.seed & 1);
        for (u32 i = 0; i < WATER_FRAMES; ++i) {
            char16_t name[FILE_ID_MAX_PATH];
            FilePathFromId(WATER_FRAME_FILE + i, name);
            map.waterNames.push_back(name);
        }
    }

    char16_t path[FILE_ID_MAX_PATH];
    // This path is the name that keys the guid in the parameters chunk, so fileId must be the
    // number the map is stored under.
    FilePathFromId(params.fileId, path);
    HRiff riff = RiffCreate(3);
    PutChunk(riff, DataId(0), CbMapHeaderData());
    PutChunk(riff, DataId(12), CbMapParamsData(map.rect, map.flags, map.guid, path));
    PutChunk(riff, DataId(7), CbMapMissionData(map));
    map.terrainParams = params.terrainParams;
    // The chunk counts and the seed replace whatever terrainParams held, so the terrain covers the
    // same chunks as the map's rect.
    map.terrainParams.chunksX = params.chunksX;
    map.terrainParams.chunksY = params.chunksY;
    map.terrainParams.seed = params.seed;
    if (params.terrain) {
        map.terrain = CbTerrainBuild(map.terrainParams);
        PutChunk(riff, DataId(2), std::string(map.terrain.stripped.begin(), map.terrain.stripped.end()));
        if (!params.terrainNames.empty())
            PutChunk(riff, DepsId(2), CbMapPathData(params.terrainNames));
    }
    PutChunk(riff, DataId(14), CbMapCollisionData(map));
    if (params.water) {
        PutChunk(riff, DataId(6), CbMapWaterData(map.waterQuality));
        PutChunk(riff, DepsId(6), CbMapPathData(map.waterNames));
    }
    // The ground is flooded over the terrain from the start points asked for when the map is
    // bloated (the mission's random points may lie on blocked ground, which fails the bloat).
    if (params.terrain && !params.pathStarts.empty()) {
        map.pathStarts = params.pathStarts;
        PutChunk(riff, DataId(8), CbPathStrippedData({.starts = map.pathStarts}));
    }
    PutChunk(riff, DataId(10), CbMapLocationsData(map));
    if (params.environment) {
        map.environment = CbMapEnvironmentBuild(params.seed, map.rect, params.seed % 2 == 1);
        PutChunk(riff, DataId(9), CbMapEnvironmentData(map.environment));
        PutChunk(riff, DepsId(9), CbMapPathData(map.environment.names));
    }
    PutChunk(riff, DataId(15), CbMapLightData(map.lights));
    PutChunk(riff, DataId(20), CbMapVisData(params.chunksX, params.chunksY, map.visMargin, -50.0f, -10.0f));
    PutChunk(riff, DataId(18), CbMapSoundData(map));
    PutChunk(riff, DepsId(18), CbMapPathData(map.soundNames));
    PutChunk(riff, DataId(19), CbMapCubeData(map.cubes));
    PutChunk(riff, DataId(21), CbMapOccluderData(map.occluders));
    if (params.props) {
        const CbProps props = CbPropsBuild(params.seed, {map.rect[0], map.rect[1], map.rect[2], map.rect[3]}, params.props);
        std::vector<std::u16string> names;
        // The names form one string with a zero after each: "a", "bc" start at 0 and 2, and the
        // walk stops at 5, the size. The last name needs its zero inside the string too, because
        // npos + 1 is 0 and would start the walk again.
        for (size_t at = 0; at < props.names.size() && props.names[at]; at = props.names.find(u'\0', at) + 1)
            names.emplace_back(props.names.c_str() + at);
        PutChunk(riff, DataId(4), props.stripped);
        PutChunk(riff, DepsId(4), CbMapPathData(names));
    }
    if (params.zones) {
        const CbZones zones = CbZonesBuild(params.seed, {map.rect[0], map.rect[1], map.rect[2], map.rect[3]}, params.zones);
        std::vector<std::u16string> names;
        // The same walk as for the props, with the same need for a zero after the last name.
        for (size_t at = 0; at < zones.names.size() && zones.names[at]; at = zones.names.find(u'\0', at) + 1)
            names.emplace_back(zones.names.c_str() + at);
        PutChunk(riff, DataId(3), zones.stripped);
        PutChunk(riff, DepsId(3), CbMapPathData(names));
    }
    if (params.sight)
        PutChunk(riff, DataId(17), CbMapSightData());
    if (params.shore) {
        PutChunk(riff, DataId(16), CbMapShoreData(map.shore));
        PutChunk(riff, DepsId(16), CbMapPathData(map.shoreNames));
    }
    TArray<u8> out;
    RiffSave(riff, &out);
    RiffClose(riff);
    // The length is passed because the bytes contain zeros.
    map.bytes.assign((const char*)out.Ptr(), out.Count());
    // A map level of 0 reads as 1; 3 or more sets the alternative materials.
    if ((map.flags >> 24) == 0)
        map.flags |= 1u << 24;
    // Both changes come after the file is saved: the file keeps the flags as asked for, while the
    // returned map has them as they read back. Level 0 with bit 0 set is 0x00000001 in the file
    // and 0x01000001 here.
    if ((map.flags >> 24) >= 3)
        map.flags |= 0x20;
    return map;
}
