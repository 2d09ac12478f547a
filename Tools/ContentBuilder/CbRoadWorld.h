// The road's world: the generated maps a character enters after character select, on one
// terrain: an outpost, an explorable area, and an outpost on map 5, the one map whose record's
// first word is 5 (a map of kind 5, where the skills window shows only its skills; its record
// takes the region of an explorable area). One table names them for everything that must agree
// on them: the constant generator (their map records), the road's file set (their map files)
// and the sandbox's game server (the travel answer, the instance, the manifest and the spawn).
#pragma once

#include <cstring>

#include "Base/Rtl/Types.h"

struct CbRoadMap {
    const char* name;  // the sandbox's --road-map choice
    u32 mapId;         // the map record's id
    u32 kind;          // the instance's map kind: 0 an outpost, 1 a game map
    u32 gameType;      // the game type of the map's region (5: an outpost or area, not special)
    u32 region;        // word 3 of the map record: 1 an outpost, 0 an explorable area
    u32 fileId;        // the map file's archive number (a builder map keyed to it)
    f32 x, y;          // the spawn, inside the map's rectangle (-3,072, 0)-(3,072, 3,072)
    u8 facing;         // a byte angle: 255 is a whole turn
    u32 iconX, iconY;  // the map's icon on the world map (world-map pixels), inside CB_ROAD_WORLD
};

// The world the outpost and the game map lie in on the world map: one whose tiles the builder
// draws (Tools/ContentBuilder/CbWorldMapArt.h). Each covers a rectangle of the map's size (96
// world units a world-map pixel) centred on its icon. The map of kind 5 keeps its generated
// place (icon 0, 0: not placed by the road).
constexpr u32 CB_ROAD_WORLD = 2;
constexpr u32 CB_ROAD_MAP_HALF_WIDTH = 32, CB_ROAD_MAP_HALF_HEIGHT = 16;

// The maps are built from one seed, so they stand on the same terrain.
constexpr u32 CB_ROAD_MAP_SEED = 0x524F4144;
// The region of the road's outposts (word 3 of their records).
constexpr u32 CB_ROAD_OUTPOST_REGION = 1;

constexpr CbRoadMap CB_ROAD_MAPS[] = {
    {"outpost", 148, 0, 5, 1, 0x58001, -1536.0f, 1536.0f, 64, 1340, 1500},
    {"game", 149, 1, 5, 0, 0x58002, 1536.0f, 1536.0f, 192, 1540, 1500},
    {"kind5", 5, 0, 5, 0, 0x58003, -1536.0f, 1536.0f, 64, 0, 0},
};
constexpr u32 CB_ROAD_MAP_COUNT = sizeof(CB_ROAD_MAPS) / sizeof(CB_ROAD_MAPS[0]);

// The map of the choice, null for a name the table does not hold.
inline const CbRoadMap* CbRoadMapFind(const char* name) {
    for (const CbRoadMap& m : CB_ROAD_MAPS)
        if (!std::strcmp(m.name, name))
            return &m;
    return nullptr;
}
