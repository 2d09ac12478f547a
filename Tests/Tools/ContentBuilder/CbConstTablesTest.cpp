// The constant tables' generator: the checked-in files are its output, and the tables it
// writes keep the rules' promises (text ids, file ids, skill fields, deck lists).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Const/ConstExeId.h"
#include "Kx/Const/ConstManifest.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Const/Programmer/ConstSealedDeck.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Platform/Portal/Portal.h"
#include "Tools/ContentBuilder/CbConstTables.h"
#include "Tools/ContentBuilder/CbStartFiles.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
}

// Regenerating gives the checked-in files byte for byte ("thv-content const-tables" writes
// them again after a change to the generator).
TEST(CbConstTables, CheckedInFilesAreTheGeneratorsOutput) {
    const char* root = getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(root) << "THV_SOURCE_DIR is not set";
    CbConstFiles files;
    CbConstTablesBuild(CB_CONST_TABLES_SEED, &files);
    EXPECT_EQ(files.size(), 23u);
    for (const auto& [path, text] : files)
        EXPECT_TRUE(ReadAll(std::string(root) + "/" + path) == text) << path << " differs from the generator's output";
    CbConstFiles again;
    CbConstTablesBuild(CB_CONST_TABLES_SEED, &again);
    EXPECT_TRUE(again == files);
    CbConstTablesBuild(CB_CONST_TABLES_SEED + 1, &again);
    EXPECT_FALSE(again == files);
}

bool TextOk(u32 id) {
    return id == CONST_TEXT_NONE || (id < CONST_TEXT_FILES * CONST_TEXT_STRINGS_PER_FILE && !ConstTextIsSecure(id));
}

bool GeneratedFile(u32 id) {
    return id >= CB_CONST_FILE_FIRST && id < CB_CONST_FILE_END;
}

TEST(CbConstTables, SkillsKeepTheRulesPromises) {
    u32 counts[4] = {};  // 0x4, 0x10, 0x80000, title 5 or 6
    for (u32 id = 0; id < SKILLS; ++id) {
        const ConstSkill* s = ConstSkillGet(id);
        ASSERT_EQ(s->id, id);
        EXPECT_LE(s->chapter, 5u);
        EXPECT_LE(s->type, 29u);
        EXPECT_LE(s->profession, 10u);
        EXPECT_TRUE(s->attribute == ATTRIBUTE_NONE || ConstAttribGetProfession(s->attribute) == s->profession) << id;
        EXPECT_LE(s->title, TITLES);
        EXPECT_EQ((s->flags & SKILL_FLAG_COUNTERPART) != 0, s->counterpart != SKILL_NONE) << id;
        EXPECT_TRUE(s->counterpart == SKILL_NONE || s->counterpart < SKILLS);
        EXPECT_LT(s->energy, SKILL_ENERGY_CODES);
        EXPECT_EQ(s->adrenaline % SKILL_ADRENALINE_STRIKE, 0u);
        for (u32 e : s->effects)
            EXPECT_LE(e, CONST_EFFECT_NONE);
        EXPECT_TRUE(GeneratedFile(s->files[0]));
        EXPECT_TRUE(!s->files[1] || GeneratedFile(s->files[1]));
        for (u32 t : {s->name, s->shortDescription, s->description})
            EXPECT_TRUE(TextOk(t)) << id;
        counts[0] += (s->flags & SKILL_FLAG_ONE_PER_BAR) != 0;
        counts[1] += (s->flags & SKILL_FLAG_TWICE_PER_BAR) != 0;
        counts[2] += (s->flags & SKILL_FLAG_THREE_PER_BAR) != 0;
        counts[3] += s->title == 5 || s->title == 6;
    }
    for (u32 n : counts)
        EXPECT_GE(n, 20u);
}

TEST(CbConstTables, DeckListsAreDisjointSkillsOfTheirProfession) {
    std::set<u32> seen;
    for (u32 p = 1; p <= SEALED_DECK_PROFESSIONS; ++p) {
        const ConstSealedDeckShape& shape = SEALED_DECK_SHAPES[p];
        const ConstSealedDeckLists* l = ConstSealedDeckGetLists(p);
        auto check = [&](const u32* list, u32 count) {
            for (u32 i = 0; i < count; ++i) {
                const u32 s = list[i];
                ASSERT_LT(s, SKILLS);
                EXPECT_EQ(ConstSkillGet(s)->profession, p) << s;
                EXPECT_TRUE(seen.insert(s).second) << s << " is in two lists";
                EXPECT_TRUE(s != shape.fixed[0] && s != shape.fixed[1] && s != 0 && s != 2) << s;
            }
        };
        check(l->main, shape.mainSize);
        check(l->guaranteedB, shape.guaranteedB);
        check(l->guaranteedC, shape.guaranteedC);
        check(l->secondary, shape.secondarySize);
        for (u32 fixed : shape.fixed) {
            if (fixed != SKILL_NONE) {
                EXPECT_EQ(ConstSkillGet(fixed)->profession, p);
            }
        }
    }
}

TEST(CbConstTables, TextAndFileIdsStayInTheirRanges) {
    // File ids: one range, clear of the fixed ones (the program, the string files, the streak
    // textures).
    const u32 fixed[] = {CONST_EXE_BASE_ID, ConstTextGetFileId(0, 0), ConstTextGetFileId(17, 98), 9192, 85014};
    for (u32 id : fixed)
        EXPECT_FALSE(GeneratedFile(id)) << id;
    std::set<u32> manifests;
    const std::map<u32, std::string> start = CbStartFiles();
    for (u32 m = 0; m < CONST_MANIFESTS; ++m) {
        const u32* ids;
        u32 count;
        ConstManifestGet(m, &ids, &count);
        for (u32 i = 0; i < count; ++i) {
            // Manifest 0's head holds the start files, written apart from the tables, and the
            // portal library, which the road signs from its own library.
            if (m == 0 && i < CONST_MANIFEST0_HEAD.size())
                EXPECT_TRUE(start.count(ids[i]) || ids[i] == PORTAL_FILE_ID) << ids[i];
            else
                EXPECT_TRUE(GeneratedFile(ids[i])) << ids[i];
            manifests.insert(ids[i]);
        }
    }
    // The tables' files can be downloaded: each is in a manifest.
    for (u32 id = 0; id < SKILLS; id += 7)
        EXPECT_TRUE(manifests.count(ConstSkillGet(id)->files[0])) << id;
    for (u32 i = 0; i < CONST_EFFECTS; i += 11)
        EXPECT_TRUE(manifests.count(ConstEffectGet(i)->file)) << i;

    // Texts: every id clear of the secure set, and the map records' text words.
    for (u32 m = 0; m < MISSION_MAPS; ++m) {
        const u32* words = ConstMissionGet(m);
        EXPECT_LT(words[MISSION_WORD_TYPE], MISSION_MAP_TYPES);
        EXPECT_TRUE(TextOk(words[MISSION_WORD_TEXT_A]) && TextOk(words[MISSION_WORD_TEXT_B])) << m;
    }
    for (u32 month = 1; month < CONST_TIME_MONTHS; ++month)
        EXPECT_TRUE(TextOk(ConstTimeGetMonthName(month, true)) && TextOk(ConstTimeGetMonthName(month, false)));
    for (u32 key = 0; key < CONST_KEYS; ++key) {
        EXPECT_TRUE(TextOk(ConstKeyGetNameText(key)));
        const u32 action = ConstKeyGetDefaults()[key];
        EXPECT_TRUE(action < CONST_KEYS || (action >= CONST_KEY_FIRST && action < CONST_KEY_TERM)) << key;
    }
    for (u32 w = 0; w < WORLD_MAP_WORLDS; ++w) {
        const ConstWorld* world = ConstWorldGet(w);
        u32 tiles = 0;
        for (u32 y = 0; y < world->chunkCY; ++y)
            for (u32 x = 0; x < world->chunkCX; ++x) {
                const u32* file = ConstWorldMapGetChunkFile(w, {x, y});
                ++tiles;
                EXPECT_TRUE(!file || GeneratedFile(*file));
            }
        EXPECT_EQ(tiles, world->chunkCX * world->chunkCY);
    }
}


// Each world's drawn area (x, y, width, height in world-map pixels) lies inside its picture, whose
// top-left corner is pixel (0, 0) and which is chunkCX by chunkCY tiles of 512: the map views draw
// the tiles from there and place the camera, the border and the missions by the rectangle.
TEST(CbConstTables, EachWorldsDrawnAreaLiesInsideItsPicture) {
    for (u32 w = 0; w < WORLDS; ++w) {
        const ConstWorld* world = ConstWorldGet(w);
        const i64 cx = (i64)world->chunkCX * 512, cy = (i64)world->chunkCY * 512;
        EXPECT_GE(world->x, 0) << "world " << w;
        EXPECT_GE(world->y, 0) << "world " << w;
        EXPECT_GT(world->width, 0u) << "world " << w;
        EXPECT_GT(world->height, 0u) << "world " << w;
        EXPECT_LE(world->x + (i64)world->width, cx) << "world " << w;
        EXPECT_LE(world->y + (i64)world->height, cy) << "world " << w;
    }
}

}  // namespace
