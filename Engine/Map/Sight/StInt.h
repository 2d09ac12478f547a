// Between the sight element's files: the loaded data, checked once by the load so that the
// query reads it without bounds tests, and the corner arithmetic the bloat and the load share.
#pragma once

#include <unordered_map>
#include <vector>

#include "Engine/Map/Sight/Sight.h"

// The fixed heads of the blobs' records, read in place field by field: a k-d tree node (then
// one u32 placement index per placement), a model (then one u32 byte offset per solid) and a
// solid (then its planes, four f32 each).
struct StNode {
    u32 child0, child1;  // byte offsets in the tree blob; 0: none
    f32 split;
    u32 count;
};
struct StModel {
    u32 solidCount;
};
struct StSolid {
    u32 flags, planeCount;
};
constexpr u32 ST_NODE_BYTES = sizeof(StNode);
constexpr u32 ST_MODEL_BYTES = sizeof(StModel);
constexpr u32 ST_SOLID_BYTES = sizeof(StSolid);
constexpr u32 ST_PLANE_BYTES = 16;  // a, b, c, d
static_assert(ST_NODE_BYTES == 16 && ST_MODEL_BYTES == 4 && ST_SOLID_BYTES == 8);
constexpr u8 ST_TAG_TREE = 0;
constexpr u8 ST_TAG_PLACEMENTS = 1;
constexpr u8 ST_TAG_MODELS = 2;
constexpr u8 ST_TAG_END = 255;
// Below this depth the bloat stops splitting: entries stay in the node.
constexpr u32 ST_MAX_SPLIT_DEPTH = 32;
// Planes meeting at a determinant below this give no corner; a corner lies within this of
// every plane of its solid.
constexpr double ST_CORNER_DET = 0.01;
constexpr double ST_CORNER_SLACK = 0.01;

// A placement record as the data stores it (56 bytes).
struct StPlacement {
    u32 model;     // byte offset of its model in the model blob
    f32 rows[12];  // world to model, three rows (a, b, c, d)
    i32 key;
};

// The map's sight object: the loaded data (its k-d tree, placement and model blobs, the keys)
// and the query's stamps, placement states and counter, held together as the map is their one
// owner.
struct StSight {
    MapRect rect{};
    std::vector<u8> tree;
    std::vector<StPlacement> placements;
    std::vector<u8> models;
    std::unordered_map<i32, u32> keys;  // placement key -> index (the first of equal keys)
    std::vector<u32> stamps;
    std::vector<u32> states;
    u32 counter = 0;
    // How far (world units per unit of radius) a thick query's solids reach beyond their
    // placements' ground rectangles; the thick walk keeps that band around the segment.
    f32 thickReach = 0;
};

struct StPoint {
    double x, y, z;
};

// The corner points of a convex solid of count planes (a, b, c, d each; inside where
// a*x + b*y + c*z + d <= 0): every meeting of three planes inside all the others. With reach,
// also the largest distance a corner moves when every plane is pushed out by one unit.
void StSolidCorners(const f32* planes, u32 count, std::vector<StPoint>* corners, double* reach);
