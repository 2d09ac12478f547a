// thv-content: the content builder's command line.
//
//   thv-content const-tables [ROOT]   writes the constant tables' generated *Data.inc files
//                                     under the source tree ROOT (default: this checkout)
//   thv-content terrain-seeds DIR     writes the terrain data fuzzer's seeds into DIR
//   thv-content tile-seeds DIR        writes the tile texture fuzzer's seeds into DIR
//   thv-content terrain-materials [ROOT]  writes the terrain's built-in programs and material
//                                     files (Engine/Map/Terrain/TrnMaterialData.cpp) under ROOT
//   thv-content sound-seeds CORPUS    writes the category, environment and script fuzzers' seeds
//                                     under CORPUS (SndCategory/, SndEnvironment/, SndScript/)
//   thv-content default-font [ROOT]   writes the built-in font's glyph records
//   thv-content motd-seeds DIR        writes the message-of-the-day fuzzer's seeds into DIR
//   thv-content env-seeds DIR         writes the map environment fuzzer's seeds into DIR
//   thv-content sight-seeds DIR       writes the line-of-sight fuzzer's seeds into DIR
//   thv-content water-shore-seeds DIR writes the water and shore fuzzer's seeds into DIR
//   thv-content props-seeds DIR       writes the props fuzzer's seeds into DIR
//   thv-content card-mesh [ROOT]      writes the card chooser's card mesh
//   thv-content sky-materials [ROOT]  writes the sky's built-in material files
//                                     (Engine/Map/Environment/EnvSkyMaterials.cpp) under ROOT
//   thv-content zone-materials [ROOT] writes the ground cover's built-in programs and material
//                                     files (Engine/Map/Zones/ZnMaterialData.cpp) under ROOT
//   thv-content footprint-material [ROOT]  writes the bump-mapped footprints' material file
//                                     (Kx/AgentView/AvFootprintMaterial.cpp) under ROOT
//   thv-content water-materials [ROOT] writes the water's built-in material files
//                                     (Engine/Map/MapWaterMaterials.cpp) under ROOT
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Tools/ContentBuilder/CbAnnouncements.h"
#include "Tools/ContentBuilder/CbCardMesh.h"
#include "Tools/ContentBuilder/CbConstTables.h"
#include "Tools/ContentBuilder/CbEnvironment.h"
#include "Tools/ContentBuilder/CbFootprintMaterial.h"
#include "Tools/ContentBuilder/CbFont.h"
#include "Tools/ContentBuilder/CbProps.h"
#include "Tools/ContentBuilder/CbSight.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Engine/Map/Props/Props.h"
#include "Tools/ContentBuilder/CbSndScript.h"
#include "Tools/ContentBuilder/CbSound.h"
#include "Engine/Sound/SndScript.h"
#include "Tools/ContentBuilder/CbTerrain.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ContentBuilder/CbSkyMaterials.h"
#include "Tools/ContentBuilder/CbTrnMaterials.h"
#include "Tools/ContentBuilder/CbZnMaterials.h"
#include "Tools/ContentBuilder/CbWaterMaterials.h"

#ifndef THV_CB_SOURCE_ROOT
#define THV_CB_SOURCE_ROOT "."
#endif

namespace {

// Writes a generated source file under the source tree root; the exit code of the command.
int WriteSource(const char* what, const std::string& root, const char* relative, const std::string& text) {
    const std::string path = root + "/" + relative;
    FILE* f = fopen(path.c_str(), "wb");
    const bool written = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (!f || fclose(f) != 0 || !written) {
        fprintf(stderr, "%s: cannot write %s\n", what, path.c_str());
        return 1;
    }
    printf("%s: %s written\n", what, path.c_str());
    return 0;
}

bool WriteSeed(const std::string& path, u8 pick, const u8* data, size_t bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(&pick, 1, 1, f) == 1 && fwrite(data, 1, bytes, f) == bytes;
    return fclose(f) == 0 && ok;
}

// Seeds of the terrain data fuzzer: its first byte picks the bloat (0), the import (1), the
// height decoder (2: one chunk) or the shadow-run decoder (3: rows of 272 bits).
bool WriteTerrainSeeds(const std::string& dir) {
    bool ok = true;
    for (u32 n = 0; n < 3; ++n) {
        CbTerrainParams p;
        p.chunksX = 1 + n % 2;
        p.seed = 11 + n;
        p.shiny = n == 1;
        p.tileCount = n == 2 ? 0 : 6;
        const CbTerrain t = CbTerrainBuild(p);
        const std::string name = "terrain-" + std::to_string(n);
        ok &= WriteSeed(dir + "/" + name + "-stripped", 0, t.stripped.data(), t.stripped.size());
        const TrnMapContext context{{0, 0, 96.0f * t.w, 96.0f * t.h}, 0};
        TArray<u8> bloated;
        if (TrnDataBloat(context, (u32)t.stripped.size(), t.stripped.data(), &bloated))
            ok &= WriteSeed(dir + "/" + name + "-bloated", 1, bloated.Ptr(), bloated.Count());
        else
            ok = false;
        if (p.chunksX == 1) {
            // One chunk's height record and shadow runs (16 rows of them).
            ok &= WriteSeed(dir + "/" + name + "-heights", 2, t.stripped.data() + t.heightStreamOffset,
                            t.heightStreamBytes);
            std::vector<u8> runs = CbTerrainShadowRuns(t.shadowMasks[0].data() + 120 * 34, 272, 34, 16);
            ok &= WriteSeed(dir + "/" + name + "-shadows", 3, runs.data(), runs.size());
        }
    }
    return ok;
}

// Seeds of the tile texture fuzzer: its first byte lets the file be written back (1) or not (0);
// the builder's terrain tiles as they come (all levels and one) and prepared.
bool WriteTileSeeds(const std::string& dir) {
    bool ok = true;
    u32 n = 0;
    for (const CbTexture& t : CbTextures()) {
        if (t.magic != ATTX_MAGIC || n >= 2)
            continue;
        const std::string name = dir + "/tile-" + std::to_string(n++);
        ok &= WriteSeed(name + "-raw", (u8)n, (const u8*)t.data.data(), t.data.size());
        TArray<u8> prepared;
        ok &= TrnTexTileBloat((u32)t.data.size(), t.data.data(), &prepared) &&
              WriteSeed(name + "-prepared", 0, prepared.Ptr(), prepared.Count());
    }
    return ok && n == 2;
}

// Seeds of the sound fuzzers: the content set's category and environments files, and for the
// script fuzzer its scripts (first byte 0) and its environments blended for five area scripts
// (first byte 1, then the five environment indexes plus 2).
bool WriteSoundSeeds(const std::string& corpus) {
    bool ok = true;
    CbSndScript loop;
    loop.Label("top").Call(SND_OP_RANDOM_EXCEPT, {9, 1, 4}).Store(0).Op(SND_OP_DROP);
    loop.Load(0).Push(5).Op(SND_OP_LESS).Jump(SND_OP_JZ, "skip");
    loop.Call(SND_OP_PAN, {-40}).Call(SND_OP_PLAY, {loop.Name(u"step.mp3")});
    loop.Label("skip").Call(SND_OP_WAIT, {250}).Jump(SND_OP_JMP, "top");
    const struct {
        const char* path;
        std::string data;
    } seeds[] = {
        {"/SndCategory/content-categories", CbSoundCategoryFile()},
        {"/SndEnvironment/content-environments", CbSoundEnvironmentFile()},
        {"/SndScript/area", std::string(1, '\0') + CbSndAreaScript(1, u"wind.mp3")},
        {"/SndScript/music", std::string(1, '\0') + CbSndMusicScript(u"theme.mp3", 1, 2, 3)},
        {"/SndScript/loop", std::string(1, '\0') + loop.File()},
        {"/SndScript/environments", std::string("\1\2\3\4\5\11", 6) + CbSoundEnvironmentFile()},
    };
    for (const auto& seed : seeds) {
        FILE* f = fopen((corpus + seed.path).c_str(), "wb");
        ok &= f && fwrite(seed.data.data(), 1, seed.data.size(), f) == seed.data.size();
        ok &= f && fclose(f) == 0;
    }
    return ok;
}

// Seeds of the message-of-the-day fuzzer: the road's announcement file read raw (kind 1) by an
// English client in America and a German one in Europe on 16 April 2026, and two generated
// files (kind 0): bytes that pick section names, tokens and texts.
bool WriteMotdSeeds(const std::string& dir) {
    const std::string file = CbAnnouncementFile({{"gloom", "Censor"}}, CbRoadAnnouncements());
    const u32 april16 = 798033600;  // 2026-04-16 12:00 UTC, in seconds since 2001
    const auto raw = [&](u8 region, u8 language) {
        std::string out{(char)region, (char)language};
        for (u32 i = 0; i < 4; ++i)
            out += (char)(april16 >> (8 * i));
        return out + file;
    };
    const std::string english = raw(0, 0), german = raw(2, 3);
    // Generated: region, language, date, then per section a name pick, two token lists (a count,
    // then a separator and a pick per token) and two texts (a length, then character picks).
    const std::vector<u8> generated[] = {
        {2, 3, 0x40, 0x66, 0x92, 0x2f, 1, 2, 0, 13, 1, 1, 11, 5, 0, 1, 2, 3, 4, 3, 9, 10, 11,
         0xf1, 0, 0, 2, 14, 15, 2, 16, 17, 2, 2, 1, 3, 0, 0xfb, 0, 4, 12, 18, 19, 20, 1, 7},
        {1, 0, 0, 0, 0, 0, 16, 3, 0, 1, 1, 12, 0, 14, 2, 3, 4},
    };
    bool ok = WriteSeed(dir + "/road-america-english", 1, (const u8*)english.data(), english.size());
    ok &= WriteSeed(dir + "/road-europe-german", 1, (const u8*)german.data(), german.size());
    for (u32 i = 0; i < 2; ++i)
        ok &= WriteSeed(dir + "/generated-" + std::to_string(i), 0, generated[i].data(),
                        generated[i].size());
    return ok;
}

// Seeds of the environment fuzzer: the builder's environments over the default map's rect with
// their eleven names, in both sky row forms, one without its polygon section.
bool WriteEnvironmentSeeds(const std::string& dir) {
    bool ok = true;
    const float rect[4] = {-3072, -3072, 3072, 3072};
    for (u32 n = 0; n < 3; ++n) {
        CbMapEnvironment env = CbMapEnvironmentBuild(n + 1, rect, n != 1);
        env.polygonSection = n != 2;
        const std::string data = std::string(1, '\1') + CbMapEnvironmentData(env);
        ok &= WriteSeed(dir + "/builder-" + std::to_string(n), (u8)env.names.size(), (const u8*)data.data(),
                        data.size());
    }
    return ok;
}

// Seeds of the sight fuzzer: Bloated elements of 0, 7 and 60 placements.
bool WriteSightSeeds(const std::string& dir) {
    bool ok = true;
    const MapRect rect{-3072, -3072, 3072, 3072};
    const u32 counts[3] = {0, 7, 60};
    for (u32 n = 0; n < 3; ++n) {
        const std::string data = CbSightBloated(n + 1, rect, counts[n]);
        ok &= !data.empty() && WriteSeed(dir + "/builder-" + std::to_string(n), (u8)n, (const u8*)data.data(),
                                         data.size());
    }
    return ok;
}

// Seeds of the water and shore fuzzer: its first byte picks the shore (bit 0 clear) with the
// name count in bits 1 to 4, the second the map rect (0: 6,144 x 3,072 from the origin, the
// builder's two-chunk map) and the strip texture's size (64 x 128).
bool WriteWaterShoreSeeds(const std::string& dir) {
    bool ok = true;
    for (u32 n = 0; n < 3; ++n) {
        const CbMap map = CbMapBuild({.seed = n + 1, .fileId = 1});
        const u8 rect = (u8)(6 << 2 | 7 << 5);
        const std::string data = std::string(1, (char)rect) + CbMapShoreData(map.shore);
        ok &= WriteSeed(dir + "/shore-builder-" + std::to_string(n), (u8)(map.shoreNames.size() << 1),
                        (const u8*)data.data(), data.size());
        // The water (first byte odd): its data with the map's 32 names, the last seed with its
        // fourth name empty.
        const std::string water = CbMapWaterData(map.waterQuality);
        ok &= WriteSeed(dir + "/water-builder-" + std::to_string(n),
                        (u8)(1 | map.waterNames.size() << 1 | (n == 2 ? 0x80 : 0)), (const u8*)water.data(),
                        water.size());
    }
    return ok;
}

// Seeds of the props fuzzer: Stripped elements for the bloat (first byte even) and their
// Bloated forms for the import (odd); bits 1..4 of the first byte give the names' count.
bool WritePropsSeeds(const std::string& dir) {
    bool ok = true;
    const MapRect rect{-3072, -3072, 3072, 3072};
    const u32 counts[3] = {0, 5, 40};
    for (u32 n = 0; n < 3; ++n) {
        const CbProps props = CbPropsBuild(n + 1, rect, counts[n]);
        u32 names = 0;
        for (const char16_t* c = props.names.c_str(); *c; c += std::char_traits<char16_t>::length(c) + 1)
            ++names;
        TArray<u8> bloated;
        ok &= PropsBloat((u32)props.stripped.size(), props.stripped.data(), props.names.c_str(), nullptr, &bloated);
        ok &= WriteSeed(dir + "/builder-strip-" + std::to_string(n), (u8)(names << 1),
                        (const u8*)props.stripped.data(), props.stripped.size());
        ok &= WriteSeed(dir + "/builder-bloat-" + std::to_string(n), (u8)(names << 1 | 1), bloated.Ptr(),
                        bloated.Count());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && !strcmp(argv[1], "terrain-seeds"))
        return WriteTerrainSeeds(argv[2]) ? 0 : 1;
    if (argc >= 3 && !strcmp(argv[1], "env-seeds"))
        return WriteEnvironmentSeeds(argv[2]) ? 0 : 1;
    if (argc >= 3 && !strcmp(argv[1], "sight-seeds"))
        return WriteSightSeeds(argv[2]) ? 0 : 1;
    if (argc >= 3 && !strcmp(argv[1], "water-shore-seeds"))
        return WriteWaterShoreSeeds(argv[2]) ? 0 : 1;
    if (argc >= 3 && !strcmp(argv[1], "props-seeds"))
        return WritePropsSeeds(argv[2]) ? 0 : 1;
    if (argc >= 2 && !strcmp(argv[1], "terrain-materials")) {
        std::vector<CbTrnMaterial> materials;
        std::string error;
        if (!CbTrnBuildMaterials(&materials, &error)) {
            fprintf(stderr, "terrain materials: %s\n", error.c_str());
            return 1;
        }
        return WriteSource("terrain materials", argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT, CB_TRN_MATERIAL_PATH,
                           CbTrnWriteMaterialSource(materials));
    }
    if (argc >= 2 && !strcmp(argv[1], "zone-materials")) {
        std::vector<CbZnMaterial> materials;
        std::string error;
        if (!CbZnBuildMaterials(&materials, &error)) {
            fprintf(stderr, "zone materials: %s\n", error.c_str());
            return 1;
        }
        return WriteSource("zone materials", argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT, CB_ZN_MATERIAL_PATH,
                           CbZnWriteMaterialSource(materials));
    }
    if (argc >= 2 && !strcmp(argv[1], "sky-materials")) {
        std::vector<CbSkyMaterial> materials;
        std::string error;
        if (!CbSkyBuildMaterials(&materials, &error)) {
            fprintf(stderr, "sky materials: %s\n", error.c_str());
            return 1;
        }
        return WriteSource("sky materials", argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT, CB_SKY_MATERIAL_PATH,
                           CbSkyWriteMaterialSource(materials));
    }
    if (argc >= 2 && !strcmp(argv[1], "footprint-material")) {
        std::string bytes, error;
        if (!CbFootprintBuildMaterial(&bytes, &error)) {
            fprintf(stderr, "footprint material: %s\n", error.c_str());
            return 1;
        }
        return WriteSource("footprint material", argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT, CB_FOOTPRINT_MATERIAL_PATH,
                           CbFootprintWriteMaterialSource(bytes));
    }
    if (argc >= 2 && !strcmp(argv[1], "water-materials")) {
        std::vector<CbWaterMaterial> materials;
        std::string error;
        if (!CbWaterBuildMaterials(&materials, &error)) {
            fprintf(stderr, "water materials: %s\n", error.c_str());
            return 1;
        }
        return WriteSource("water materials", argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT, CB_WATER_MATERIAL_PATH,
                           CbWaterWriteMaterialSource(materials));
    }
    if (argc >= 3 && !strcmp(argv[1], "tile-seeds"))
        return WriteTileSeeds(argv[2]) ? 0 : 1;
    if (argc >= 3 && !strcmp(argv[1], "motd-seeds"))
        return WriteMotdSeeds(argv[2]) ? 0 : 1;
    if (argc >= 3 && !strcmp(argv[1], "sound-seeds"))
        return WriteSoundSeeds(argv[2]) ? 0 : 1;
    if (argc >= 2 && !strcmp(argv[1], "const-tables")) {
        CbConstFiles files;
        CbConstTablesBuild(CB_CONST_TABLES_SEED, &files);
        if (!CbConstTablesWrite(argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT, files))
            return 1;
        printf("const tables: %zu files written\n", files.size());
        return 0;
    }
    if (argc >= 2 && !strcmp(argv[1], "card-mesh")) {
        const std::string path = std::string(argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT) + "/" + CB_CARD_MESH_PATH;
        const std::string text = CbCardMeshSource(CbCardMeshBuild());
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f)) {
            fprintf(stderr, "card mesh: cannot write %s\n", path.c_str());
            return 1;
        }
        printf("card mesh: %s written\n", path.c_str());
        return 0;
    }
    if (argc >= 2 && !strcmp(argv[1], "default-font")) {
        const std::string path = std::string(argc >= 3 ? argv[2] : THV_CB_SOURCE_ROOT) + "/" + CB_FONT_DEFAULT_PATH;
        const std::string text = CbFontDefaultSource(CbFontEncodeRange(CbFontDefaultGlyphs()));
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f)) {
            fprintf(stderr, "default font: cannot write %s\n", path.c_str());
            return 1;
        }
        printf("default font: %s written\n", path.c_str());
        return 0;
    }
    fprintf(stderr, "usage: thv-content const-tables [ROOT] | terrain-seeds DIR | tile-seeds DIR | terrain-materials [ROOT] | sky-materials [ROOT] | zone-materials [ROOT] | footprint-material [ROOT] | water-materials [ROOT] | sound-seeds CORPUS | motd-seeds DIR | default-font [ROOT] | card-mesh [ROOT]\n");
    return 2;
}
