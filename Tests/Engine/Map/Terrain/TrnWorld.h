// The terrain's update on the real graphics core over the recording device: terrains from the
// builder's stored data or from height fields written into a flat terrain, their queues worked
// until drained, and what the alive chunks draw read back from their models and checked against
// a transcription of the box and triangle trees' rules.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Engine/Map/Terrain/TrnInt.h"
#include "Tests/Support/GrFake.h"

namespace TrnTest {

// A triangle in global grid points: x from the terrain's left edge, y down from its top edge.
using GridTri = std::array<std::array<i32, 2>, 3>;

// The same triangle whatever corner it is written from.
GridTri Canonical(GridTri t);

// The map's visibility grid shows every chunk; the graphics core is wired as the program wires
// it, on the recording device.
class TrnWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The builder's stored terrain of cx x cy chunks, bloated and imported.
    CTerrain* Builder(u32 cx, u32 cy, u32 seed);
    // A terrain of cx x cy chunks whose vertex (x, y) has the given height.
    CTerrain* Field(u32 cx, u32 cy, const std::function<float(u32 x, u32 y)>& height);
    // Steps with a budget of 5,000,000 until no task, rescan or install is left.
    void Drain(CTerrain* t);
    // Moves the viewer (the eye above the focus) and drains the work it brings.
    void MoveTo(CTerrain* t, float x, float y);

    GrFake::ScopedDevice m_device;
    std::vector<CTerrain*> m_terrains;  // destroyed at tear-down
};

// The triangles a chunk's graphics model draws: its geoset's index list over its vertices; every
// vertex must lie on a grid point at the terrain's height there.
std::vector<GridTri> DrawnTriangles(const CTerrain* t, HGrModel model);
// The triangles the chunk's drawn box map holds, by the trees' rules.
std::vector<GridTri> RecordTriangles(const ITerrain::Chunk* chunk);
// A triangle in world coordinates: (x, y, height) at each corner.
using WorldTri = std::array<std::array<double, 3>, 3>;
WorldTri ToWorld(const CTerrain* t, const GridTri& tri);
// How far the point lies outside the triangle in x and y (0 inside or on it).
double DistanceOutside(const WorldTri& tri, double x, double y);
// The height of the triangle's plane at (x, y).
double PlaneHeight(const WorldTri& tri, double x, double y);

// The ground the alive chunks' models draw, found under a world point through bins of cells.
class DrawnGround {
public:
    explicit DrawnGround(const CTerrain* t);
    // The drawn triangles within `slack` units of the point.
    std::vector<const WorldTri*> Near(double x, double y, double slack) const;
    // The drawn height at the point (the nearest triangle's plane), NaN where nothing is drawn.
    double Height(double x, double y) const;
    const std::vector<WorldTri>& All() const { return m_tris; }
    // The drawn triangles by chunk, in grid points.
    const std::map<std::pair<u32, u32>, std::vector<GridTri>>& ByChunk() const { return m_byChunk; }

private:
    const CTerrain* m_t;
    std::vector<WorldTri> m_tris;
    std::vector<std::vector<u32>> m_bins;  // triangles whose bounds meet each cell
    std::map<std::pair<u32, u32>, std::vector<GridTri>> m_byChunk;
};

// The alive chunks' drawing, through TrnGetModels: every built chunk of the active rect draws
// its square once (each quarter of each cell covered by one triangle), no used vertex lies
// inside another triangle's edge, and the models draw what the chunk records hold; built
// neighbours are linked both ways, and none lies or is sent splits past the map's border.
void CheckDrawing(CTerrain* t);

}  // namespace TrnTest
