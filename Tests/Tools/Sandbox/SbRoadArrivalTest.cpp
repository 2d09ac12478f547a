// The road's arrival script: the map of the road world put into Tools/Sandbox/Road/Arrival.txt,
// read back as the game server plays it. Expected values come from the road world's table and
// the manifest's id-stream rule (a count, the first id, then each step less one in a byte, or
// after 0xFE less 255 in two bytes, or after 0xFF in four), read here by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Tools/ContentBuilder/CbHudArt.h"
#include "Tools/ContentBuilder/CbItemArt.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"
#include "Tools/ContentBuilder/CbSign.h"
#include "Tools/ContentBuilder/CbSkillImageArt.h"
#include "Tools/ContentBuilder/CbSkillsArt.h"
#include "Tools/Sandbox/SbRoadArrival.h"

namespace {

u32 FloatBitsOf(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The numbers of a message's fields (a block or an array as its bytes, one field each).
std::vector<u32> ArrivalNumbers(const SbGameMsg& msg) {
    std::vector<u32> out;
    for (const SbGameField& f : msg.fields) {
        if (f.kind == SbGameField::NUMBER)
            out.push_back(f.value);
        else
            for (u8 b : f.bytes)
                out.push_back(b);
    }
    return out;
}

// The ids of a manifest's id stream given as its bytes (one number each); false when it breaks
// off or its count disagrees.
bool ReadIdStream(const std::vector<u32>& bytes, std::vector<u32>* ids) {
    size_t at = 0;
    auto take = [&](u32 width, u32* out) {
        if (at + width > bytes.size())
            return false;
        *out = 0;
        for (u32 i = 0; i < width; ++i)
            *out |= bytes[at++] << (8 * i);
        return true;
    };
    u32 count = 0, id = 0;
    if (!take(2, &count) || !take(4, &id))
        return false;
    ids->assign(1, id);
    while (at < bytes.size()) {
        const u32 b = bytes[at++];
        u32 step = b + 1;
        if (b == 0xFE) {
            if (!take(2, &step))
                return false;
            step += 255;
        } else if (b == 0xFF && !take(4, &step)) {
            return false;
        }
        ids->push_back(id += step);
    }
    return ids->size() == count;
}

// The files of the skills windows' art, the skill images' art, the skill table's icons, the
// status HUD's art and the item windows' art, as the builder draws them.
std::set<u32> WindowArt() {
    std::set<u32> ids;
    for (const auto& files : {CbSkillsArtFiles(), CbSkillImageArtFiles(), CbSkillIconFiles(), CbHudArtFiles(),
                              CbItemArtFiles()})
        for (const auto& [id, bytes] : files)
            ids.insert(id);
    return ids;
}

TEST(SbRoadArrival, EachMapArrivesWithItsInstanceManifestAndSpawn) {
    const std::set<u32> art = WindowArt();
    ASSERT_GT(art.size(), 200u);
    EXPECT_EQ(SbRoadArrivalArtFiles(), std::vector<u32>(art.begin(), art.end()));
    for (const CbRoadMap& map : CB_ROAD_MAPS) {
        SCOPED_TRACE(map.name);
        SbGameScript script;
        std::string fault;
        ASSERT_TRUE(SbRoadArrivalLoad(map, &script, &fault)) << fault;
        // The phase's stream in pieces of at most 1,024 bytes, one a manifest data message.
        std::vector<u32> ids, stream;
        size_t pieces = 0;
        for (const SbGameMsg& m : script.messages) {
            ids.push_back(m.id);
            if (m.id == 0x195 && ids.size() > 4) {
                const std::vector<u32> piece = ArrivalNumbers(m);
                EXPECT_LE(piece.size(), 1024u);
                stream.insert(stream.end(), piece.begin(), piece.end());
                ++pieces;
            }
        }
        ASSERT_GE(pieces, 1u);
        std::vector<u32> head = {0x198, 0x16d, 0x197, 0x195, 0x197};
        head.insert(head.end(), pieces, 0x195);
        head.push_back(0x196);
        ASSERT_EQ(ids, head);
        // Player 1 in the map of its kind, district 1, language 0, not observing.
        EXPECT_EQ(ArrivalNumbers(script.messages[0]), (std::vector<u32>{1, map.mapId, map.kind, 1, 0, 0}));
        // Phase 0 empty; phase 1 the map file, the five tiles at 0x58010 on and the windows'
        // art, in ascending order.
        EXPECT_EQ(ArrivalNumbers(script.messages[2]), (std::vector<u32>{0}));
        EXPECT_TRUE(ArrivalNumbers(script.messages[3]).empty());
        EXPECT_EQ(ArrivalNumbers(script.messages[4]), (std::vector<u32>{1}));
        std::set<u32> wanted = art;
        wanted.insert(map.fileId);
        for (u32 tile = 0x58010; tile < 0x58015; ++tile)
            wanted.insert(tile);
        std::vector<u32> files;
        EXPECT_TRUE(ReadIdStream(stream, &files));
        EXPECT_EQ(files, std::vector<u32>(wanted.begin(), wanted.end()));
        EXPECT_EQ(ArrivalNumbers(script.messages.back()), (std::vector<u32>{0, map.mapId, 0}));

        // The manifest downloaded (0x87): the spawn; the map built (0x8f): in the instance, the
        // view's first point (marker 1 at the spawn, then the view told to look at it), the own
        // party, then the character's arrival.
        // A typed line (0x63) is answered with the character's chat line: its text, then the line
        // of player 1 on the all channel.
        ASSERT_GE(script.answers.size(), 5u);
        EXPECT_EQ(script.answers[0].request, 0x87u);
        ASSERT_EQ(script.answers[0].msg.id, 0x194u);
        const std::vector<u32> spawn = ArrivalNumbers(script.answers[0].msg);
        ASSERT_EQ(spawn.size(), 6u + 8u);
        EXPECT_EQ(std::vector<u32>(spawn.begin(), spawn.begin() + 6),
                  (std::vector<u32>{map.fileId, FloatBitsOf(map.x), FloatBitsOf(map.y), 0, map.facing, 0}));
        std::vector<const SbGameMsg*> built, said;
        for (const SbGameAnswer& a : script.answers) {
            if (a.request == 0x8f)
                built.push_back(&a.msg);
            else if (a.request == 0x63)
                said.push_back(&a.msg);
        }
        ASSERT_GE(built.size(), 11u);
        EXPECT_EQ((std::vector<u32>{built[0]->id, built[1]->id, built[2]->id, built[3]->id, built[4]->id,
                                    built[5]->id, built[6]->id, built[7]->id, built[8]->id, built[9]->id,
                                    built[10]->id}),
                  (std::vector<u32>{0x18d, 0x8c, 0xac, 0x1d1, 0x1ca, 0x1d2, 0x1b1, 0x93, 0x8a, 0x89, 0xf1}))
            << "the own party is made (party 1 with player 1), the map sets and the explored area given, then the "
               "character's arrival opens with the team's token";
        EXPECT_EQ(ArrivalNumbers(*built[4]), (std::vector<u32>{1, 1, 1}));
        EXPECT_EQ(ArrivalNumbers(*built[6]), (std::vector<u32>{1, 1}));
        // The map sets: four empty, the fifth (the unlocked maps) five words: the first holds map
        // 5 (bit 5 of word 0: its first byte 0x20), the last maps 148 and 149 (bits 20 and 21 of
        // word 4: its third byte 0x30).
        std::vector<u32> unlocked(16, 0);
        unlocked[0] = 0x20;
        unlocked.insert(unlocked.end(), {0, 0, 0x30, 0});
        EXPECT_EQ(ArrivalNumbers(*built[7]), unlocked);
        // The explored area: world 2's 6 x 6 tiles are 96 x 96 cells, six strips of 16 rows; each
        // strip's length 8, then its runs: none cleared, then 1,536 set (1,535: six bytes of 255
        // and a 5), 60 bytes in all.
        EXPECT_EQ(ArrivalNumbers(*built[8]), (std::vector<u32>{96, 96, 60}));
        std::vector<u32> strips;
        for (u32 strip = 0; strip < 6; ++strip)
            strips.insert(strips.end(), {8, 0, 0, 255, 255, 255, 255, 255, 255, 5});
        EXPECT_EQ(ArrivalNumbers(*built[9]), strips);
        // Marker 1 at (x, y) on plane 0, its values 0, no text; the view looks at marker 1.
        EXPECT_EQ(ArrivalNumbers(*built[1]), (std::vector<u32>{1, FloatBitsOf(map.x), FloatBitsOf(map.y), 0, 0, 0, 0}));
        EXPECT_EQ(ArrivalNumbers(*built[2]), (std::vector<u32>{1, 0}));
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[0]->id, 0x5cu);
        ASSERT_EQ(said[0]->fields.size(), 1u);
        EXPECT_EQ(said[0]->fields[0].text, std::u16string(u"\u0108\u0107I heard you.\x01"));
        EXPECT_EQ(said[1]->id, 0x60u);
        EXPECT_EQ(ArrivalNumbers(*said[1]), (std::vector<u32>{1, 3}));
    }
}

// The character's agents (Tools/Sandbox/CharArrival.txt: the player's agent 100 at (1000, 1000)
// facing (1, 0), hero 101 at (1200, 1000), pet 102 at (1100, 1100)) arrive around the map's
// spawn: the player's agent on it, turned to the spawn's facing byte (255 a whole turn), the
// others where they stood from it; every other field as the file gives it.
TEST(SbRoadArrival, TheCharactersAgentsArriveAtTheSpawn) {
    SbGameScript file;
    std::string fault;
    ASSERT_TRUE(SbGameScriptLoad(CbSourcePath("Tools/Sandbox/CharArrival.txt").c_str(), &file, &fault))
        << fault;
    std::vector<std::vector<u32>> original;
    for (const SbGameMsg& m : file.messages)
        if (m.id == 0x20)
            original.push_back(ArrivalNumbers(m));
    ASSERT_EQ(original.size(), 3u);
    struct Agent {
        u32 id;
        f32 dx, dy;
    };
    const Agent agents[] = {{100, 0, 0}, {101, 200, 0}, {102, 100, 100}};
    for (const CbRoadMap& map : CB_ROAD_MAPS) {
        SCOPED_TRACE(map.name);
        SbGameScript script;
        ASSERT_TRUE(SbRoadArrivalLoad(map, &script, &fault)) << fault;
        std::vector<std::vector<u32>> added;
        for (const SbGameAnswer& a : script.answers)
            if (a.msg.id == 0x20)
                added.push_back(ArrivalNumbers(a.msg));
        ASSERT_EQ(added.size(), 3u);
        const f64 turn = map.facing * 2 * 3.14159265358979 / 255;
        for (u32 i = 0; i < 3; ++i) {
            SCOPED_TRACE(agents[i].id);
            std::vector<u32> expected = original[i];
            EXPECT_EQ(expected[0], agents[i].id);
            expected[4] = FloatBitsOf(map.x + agents[i].dx);
            expected[5] = FloatBitsOf(map.y + agents[i].dy);
            if (i == 0) {
                expected[7] = FloatBitsOf((f32)std::cos(turn));
                expected[8] = FloatBitsOf((f32)std::sin(turn));
            }
            EXPECT_EQ(added[i], expected);
        }
    }
    // An agent message cut short (a script of another shape) is left as it stands.
    SbGameScript cut;
    SbGameMsg shortAdd;
    shortAdd.id = 0x20;
    shortAdd.fields.resize(3);
    cut.messages.push_back(shortAdd);
    SbRoadArrivalPlace(CB_ROAD_MAPS[0], &cut);
    EXPECT_EQ(ArrivalNumbers(cut.messages[0]), (std::vector<u32>{0, 0, 0}));
}

// The player's record (0x58: player 1 on agent 100) carries the road character's appearance,
// 0x0010000E (profession 1), as its character summary gives it; the rest as the file has it.
TEST(SbRoadArrival, ThePlayerArrivesDressedAsTheRoadCharacter) {
    SbGameScript script;
    std::string fault;
    ASSERT_TRUE(SbRoadArrivalLoad(CB_ROAD_MAPS[0], &script, &fault)) << fault;
    u32 records = 0;
    for (const SbGameAnswer& a : script.answers)
        if (a.msg.id == 0x58) {
            ++records;
            EXPECT_EQ(ArrivalNumbers(a.msg), (std::vector<u32>{1, 100, 0x0010000E, 0, 0, 0}));
        }
    EXPECT_EQ(records, 1u);
}

TEST(SbRoadArrival, TheServerTimeIsWrittenLittleEndianAndUnknownNamesStay) {
    const CbRoadMap& map = CB_ROAD_MAPS[0];
    EXPECT_EQ(SbRoadArrivalText("t ${time} f ${facing}", map, 0x0102030405060708ull),
              "t [8 7 6 5 4 3 2 1] f " + std::to_string(map.facing));
    // A name the map does not give stays, and the script's reader refuses it.
    EXPECT_EQ(SbRoadArrivalText("0x16d ${flags}", map, 0), "0x16d ${flags}");
    SbGameScript script;
    std::string fault;
    EXPECT_FALSE(SbGameScriptParse(SbRoadArrivalText("0x16d ${flags}", map, 0), &script, &fault));
    // An opening without its close ends the text as it stands.
    EXPECT_EQ(SbRoadArrivalText("0x16d ${map", map, 0), "0x16d ${map");
    // A comment's names stand, and a name's opening and close on two lines put nothing in.
    EXPECT_EQ(SbRoadArrivalText("# ${map} ${manifest}\n0x16d ${facing}\n0x16d ${ma\np}", map, 0),
              "# ${map} ${manifest}\n0x16d " + std::to_string(map.facing) + "\n0x16d ${ma\np}");
}

}  // namespace
