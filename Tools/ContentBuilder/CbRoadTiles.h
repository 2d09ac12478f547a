// The road world's terrain tiles: five ATTX files of DXT3 256 x 256 with their full mip chains
// (grass, dry grass, earth, rock and sand), as the content download delivers them (not yet
// prepared with their low tile), their alpha shaped so that a tile covers the corners of a cell
// it stands at with a ragged rounded edge. The road's maps name them as their terrain's tiles,
// tile id k drawing file k; the road's file set serves them, and each map's arrival manifest
// lists them after the map file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 CB_ROAD_TILE_COUNT = 5;
// The archive numbers of the tiles, k from the first: beside the road's maps, in none of the
// content manifests.
constexpr u32 CB_ROAD_TILE_FIRST_FILE = 0x58010;

// Tile k's picture (ARGB8888, 256 x 256, rows from the top): layered value noise around the
// tile's colour; its alpha, by which it lies over lower tiles, shaped per quadrant for the
// pieces the cells cut from it (a ragged edge or corner of cover).
std::vector<u32> CbRoadTilePicture(u32 tile);
// The tile files by archive number.
const std::map<u32, std::string>& CbRoadTileFiles();
// The tiles' names as a map's dependency list holds them (the archive paths of their numbers).
std::vector<std::u16string> CbRoadTileNames();
