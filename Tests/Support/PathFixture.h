// Bloated path elements written from a description of their trapezoids, independently of the
// content builder: per layer a list of trapezoids in horizontal bands (rectangles and slanted
// ones), from which the fixture finds the neighbours across top and bottom edges and builds a
// query graph (Y nodes split the bands, X nodes the trapezoids of a band along their sides);
// portals between layers, one-way flags, prop indices, an obstacle grid and the checksum byte.
// Mazes come from grids of free and blocked cells, one trapezoid per run of free cells.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

namespace TestSupport {

struct PathFixtureTrap {
    float topY, bottomY;
    float topLeftX, topRightX;
    float bottomLeftX, bottomRightX;
};

// A portal on one side of trapezoids of its layer (listed top to bottom).
struct PathFixturePortal {
    std::vector<unsigned> trapezoids;
    bool left;  // the left sides, else the right sides
    u16 otherLayer;
    u16 id;
    u8 flags;
};

struct PathFixtureLayer {
    std::vector<PathFixtureTrap> traps;  // all of one band share their top and bottom y
    std::vector<PathFixturePortal> portals;
    u16 prop = 0;  // the layer's prop index (unused for layer 0)
    std::vector<std::pair<float, float>> seeds;
    bool sinkRoot = false;  // a layer of one trapezoid whose graph is its sink alone
};

struct PathFixtureObstacle {
    float x, y, radius;
};

struct PathFixture {
    std::vector<PathFixtureLayer> layers;
    float rect[4] = {0, 0, 4096, 4096};  // the map rect the obstacle grid covers
    std::vector<PathFixtureObstacle> obstacles;
    u8 changed = 0;
    u32 version = 12;
    u32 signature = 0xEEFE704C;
    u32 sequence = 1;
    // The Bloated element.
    std::string Bytes() const;
};

// A whole Bloated element around built layers' sub-sections (each as the layer builder appends
// it), over the rect (x0, y0, x1, y1), with no props and an empty obstacle grid.
std::string PathFixtureElementAround(const std::vector<std::string>& layers, const float rect[4], u8 changed = 0);

// Rows of a grid from the top ('#' blocked, anything else free) as a layer: each run of free
// cells of a row is a rectangle; runs are cut where they would meet more than two runs of the
// row above or below. Cell (column c, row r) covers x0 + cell c .. + cell, y1 - cell (r + 1) ..
// y1 - cell r.
PathFixtureLayer PathFixtureFromGrid(const std::vector<std::string>& rows, float cell, float x0, float y1);
// A random maze of w x h cells (blocked with the given per-mille chance), the same for a seed;
// no two free cells touch at a corner alone.
std::vector<std::string> PathFixtureMazeRows(u32 w, u32 h, u32 blockedPerMille, u32 seed);

}  // namespace TestSupport
