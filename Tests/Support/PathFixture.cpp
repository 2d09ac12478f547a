/*
 * Turns trapezoids, portals and obstacles into the little-endian bytes of a path element, and
 * makes such trapezoids from grids of characters. Bytes writes the element's sections in order,
 * calling Layer once per layer and Obstacles for the grid. Layer links trapezoids across shared
 * edges, groups them into bands, has BuildBands and BuildBand fill a Graph, then writes that graph
 * with its root moved to the front. PathFixtureFromGrid keeps its layers within the two neighbours
 * per edge that Layer can write, and PathFixtureElementAround puts the same section framing around
 * layers already in bytes.
 */
#include "Tests/Support/PathFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace TestSupport {

namespace {

// Node references share one number space: X nodes count from 0, Y nodes from 0x40000000 and sinks
// from 0x80000000, so range tests tell them apart. NONE lies above them all and passes the sink
// test too.
constexpr u32 NONE = 0xFFFFFFFF;
constexpr u32 FIRST_Y = 0x40000000;
constexpr u32 FIRST_SINK = 0x80000000;

struct Writer {
    std::string out;
    void U8(u32 v) { out.push_back((char)v); }
    void U16(u32 v) {
        U8(v & 0xFF);
        U8(v >> 8 & 0xFF);
    }
    void U32(u32 v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F32(float v) {
        u32 bits;
        memcpy(&bits, &v, 4);
        U32(bits);
    }
    // A sub-section: tag, length, body.
    void Section(u32 tag, const std::string& body) {
        U8(tag);
        U32((u32)body.size());
        out += body;
    }
};

struct Graph {
    std::vector<std::pair<float, float>> vertices;
    std::vector<u32> xNodes;  // start, end, child 0, child 1
    std::vector<u32> yNodes;  // vertex, child 0, child 1
    float leftmost = 0;

    u32 Vertex(float x, float y) {
        vertices.push_back({x, y});
        return (u32)vertices.size() - 1;
    }
    u32 XNode(float ax, float ay, float bx, float by, u32 left, u32 right) {
        const u32 a = Vertex(ax, ay), b = Vertex(bx, by);
        xNodes.insert(xNodes.end(), {a, b, left, right});
        return (u32)xNodes.size() / 4 - 1;
    }
    u32 YNode(float y, u32 above, u32 below) {
        const u32 v = Vertex(leftmost, y);
        yNodes.insert(yNodes.end(), {v, above, below});
        return FIRST_Y + (u32)yNodes.size() / 3 - 1;
    }
};

struct Band {
    float top, bottom;
    std::vector<u32> traps;  // left to right
};

// The trapezoids of a band from the lo-th to the hi-th: X nodes on their sides (upper end
// first), so that a point between two trapezoids reaches a null child.
u32 BuildBand(Graph& g, const std::vector<PathFixtureTrap>& traps, const Band& band, u32 lo, u32 hi) {
    if (hi - lo == 1) {
        const PathFixtureTrap& t = traps[band.traps[lo]];
        const u32 inside = FIRST_SINK + band.traps[lo];
        const u32 right = g.XNode(t.topRightX, t.topY, t.bottomRightX, t.bottomY, inside, NONE);
        return g.XNode(t.topLeftX, t.topY, t.bottomLeftX, t.bottomY, NONE, right);
    }
    // The split is the left side of the middle trapezoid, which goes with the right half: for
    // three trapezoids mid is 1, giving {0} and {1, 2}. A point in the gap between 0 and 1 goes
    // left here and then falls off the right side of 0.
    const u32 mid = (lo + hi) / 2;
    const PathFixtureTrap& t = traps[band.traps[mid]];
    const u32 left = BuildBand(g, traps, band, lo, mid);
    const u32 right = BuildBand(g, traps, band, mid, hi);
    return g.XNode(t.topLeftX, t.topY, t.bottomLeftX, t.bottomY, left, right);
}

// A binary search over bands sorted from the top, which must not overlap in y. Each band takes two
// Y nodes, and a point in a gap between bands ends at the NONE of an empty range. Children are
// added before their parent, so the root is the last Y node; the rotation in Layer relies on that.
u32 BuildBands(Graph& g, const std::vector<PathFixtureTrap>& traps, const std::vector<Band>& bands, u32 lo,
               u32 hi) {
    if (lo >= hi)
        return NONE;
    const u32 mid = (lo + hi) / 2;
    const Band& band = bands[mid];
    const u32 above = BuildBands(g, traps, bands, lo, mid);
    const u32 below = BuildBands(g, traps, bands, mid + 1, hi);
    const u32 inside = BuildBand(g, traps, band, 0, (u32)band.traps.size());
    return g.YNode(band.top, above, g.YNode(band.bottom, inside, below));
}

// Strict, so spans that only touch at one x do not overlap and make no neighbours.
bool Overlaps(float a0, float a1, float b0, float b1) {
    return std::min(a1, b1) > std::max(a0, b0);
}

std::string Layer(const PathFixtureLayer& layer) {
    const std::vector<PathFixtureTrap>& traps = layer.traps;
    const u32 n = (u32)traps.size();
    // Neighbours across the top and bottom edges, left to right.
    std::vector<std::vector<u32>> above(n), below(n);
    // Keyed by the float itself, so two trapezoids can be neighbours only if one's top y equals
    // the other's bottom y exactly; a rounding difference loses the link.
    std::multimap<float, u32> byBottom;
    for (u32 j = 0; j < n; ++j)
        byBottom.insert({traps[j].bottomY, j});
    for (u32 i = 0; i < n; ++i) {
        const auto [first, last] = byBottom.equal_range(traps[i].topY);
        for (auto it = first; it != last; ++it) {
            const u32 j = it->second;
            if (Overlaps(traps[i].topLeftX, traps[i].topRightX, traps[j].bottomLeftX, traps[j].bottomRightX)) {
                above[i].push_back(j);
                below[j].push_back(i);
            }
        }
    }
    auto byX = [&](std::vector<u32>& list) {
        std::sort(list.begin(), list.end(), [&](u32 a, u32 b) {
            return traps[a].bottomLeftX + traps[a].topLeftX < traps[b].bottomLeftX + traps[b].topLeftX;
        });
    };
    for (u32 i = 0; i < n; ++i) {
        byX(above[i]);
        byX(below[i]);
    }
    // Bands from the top, their trapezoids left to right.
    std::map<std::pair<float, float>, Band, std::greater<>> bandMap;
    for (u32 i = 0; i < n; ++i) {
        Band& band = bandMap[{traps[i].topY, traps[i].bottomY}];
        band.top = traps[i].topY;
        band.bottom = traps[i].bottomY;
        band.traps.push_back(i);
    }
    std::vector<Band> bands;
    for (auto& [key, band] : bandMap) {
        std::sort(band.traps.begin(), band.traps.end(), [&](u32 a, u32 b) {
            return traps[a].topLeftX + traps[a].bottomLeftX < traps[b].topLeftX + traps[b].bottomLeftX;
        });
        bands.push_back(band);
    }
    Graph g;
    // Puts the vertices of the Y nodes at least 1000 left of every trapezoid. It has to come
    // before BuildBands, because YNode copies the value into each vertex.
    for (const PathFixtureTrap& t : traps)
        g.leftmost = std::min({g.leftmost, t.topLeftX - 1000, t.bottomLeftX - 1000});
    const u32 root = layer.sinkRoot ? FIRST_SINK : BuildBands(g, traps, bands, 0, (u32)bands.size());
    std::vector<u16> portalLeft(n, 0xFFFF), portalRight(n, 0xFFFF);
    std::vector<u32> portalTraps;
    for (u32 p = 0; p < layer.portals.size(); ++p)
        for (u32 t : layer.portals[p].trapezoids)
            (layer.portals[p].left ? portalLeft : portalRight)[t] = (u16)p;

    u32 portalTrapCount = 0;
    for (const PathFixturePortal& p : layer.portals)
        portalTrapCount += (u32)p.trapezoids.size();
    Writer w;
    Writer header;
    for (u32 v : {(u32)layer.seeds.size(), (u32)g.vertices.size(), n, (u32)g.xNodes.size() / 4,
                  (u32)g.yNodes.size() / 3, n, (u32)layer.portals.size(), portalTrapCount})
        header.U32(v);
    w.Section(0, header.out);
    Writer seeds;
    for (auto [x, y] : layer.seeds)
        seeds.F32(x), seeds.F32(y);
    w.Section(11, seeds.out);
    Writer vertices;
    for (auto [x, y] : g.vertices)
        vertices.F32(x), vertices.F32(y);
    w.Section(1, vertices.out);
    Writer trapBytes;
    for (u32 i = 0; i < n; ++i) {
        const PathFixtureTrap& t = traps[i];
        // Each edge has two slots, padded with NONE. A third neighbour is not written, so a layer
        // described by hand must keep to two per edge.
        for (u32 k = 0; k < 2; ++k)
            trapBytes.U32(k < above[i].size() ? above[i][k] : NONE);
        for (u32 k = 0; k < 2; ++k)
            trapBytes.U32(k < below[i].size() ? below[i][k] : NONE);
        trapBytes.U16(portalLeft[i]);
        trapBytes.U16(portalRight[i]);
        for (float v : {t.topY, t.bottomY, t.topLeftX, t.topRightX, t.bottomLeftX, t.bottomRightX})
            trapBytes.F32(v);
    }
    w.Section(2, trapBytes.out);
    Writer rootType;
    // 0 is an X node, 1 a Y node and 2 a sink; the NONE root of a layer without trapezoids is
    // written as 2 as well.
    rootType.U8(root == NONE ? 2 : root >= FIRST_SINK ? 2 : root >= FIRST_Y ? 1 : 0);
    w.Section(3, rootType.out);
    // The root is the first node of its type: the nodes were made children first, so the
    // arrays are rotated to bring the root to the front.
    const bool rootIsY = root != NONE && root >= FIRST_Y && root < FIRST_SINK;
    const u32 yCount = (u32)g.yNodes.size() / 3, xCount = (u32)g.xNodes.size() / 4;
    // With four Y nodes and the root at 3, the written order is 3, 0, 1, 2, so a reference to node
    // 0 becomes 1 and one to node 3 becomes 0. Only the array holding the root is rotated; sinks
    // and NONE pass unchanged.
    auto remap = [&](u32 index) -> u32 {
        if (index == NONE || index >= FIRST_SINK)
            return index;
        if (index >= FIRST_Y) {
            const u32 i = index - FIRST_Y;
            return rootIsY ? FIRST_Y + (i + 1) % yCount : index;
        }
        return !rootIsY && root != NONE ? (index + 1) % xCount : index;
    };
    Writer xs;
    for (u32 k = 0; k < xCount; ++k) {
        const u32 i = !rootIsY && root != NONE ? (k + xCount - 1) % xCount : k;
        xs.U32(g.xNodes[4 * i]);
        xs.U32(g.xNodes[4 * i + 1]);
        xs.U32(remap(g.xNodes[4 * i + 2]));
        xs.U32(remap(g.xNodes[4 * i + 3]));
    }
    w.Section(4, xs.out);
    Writer ys;
    for (u32 k = 0; k < yCount; ++k) {
        const u32 i = rootIsY ? (k + yCount - 1) % yCount : k;
        ys.U32(g.yNodes[3 * i]);
        ys.U32(remap(g.yNodes[3 * i + 1]));
        ys.U32(remap(g.yNodes[3 * i + 2]));
    }
    w.Section(5, ys.out);
    Writer sinks;
    for (u32 i = 0; i < n; ++i)
        sinks.U32(i);
    w.Section(6, sinks.out);
    Writer list, portals;
    for (const PathFixturePortal& p : layer.portals) {
        portals.U16((u32)p.trapezoids.size());
        // The portal's first entry in the shared list, taken before its own are added: portals of
        // 3 and 2 trapezoids get 0 and 3.
        portals.U16((u32)list.out.size() / 4);
        portals.U16(p.otherLayer);
        portals.U16(p.id);
        portals.U8(p.flags);
        for (u32 t : p.trapezoids)
            list.U32(t);
    }
    w.Section(10, list.out);
    w.Section(9, portals.out);
    return w.out;
}

// Copies an obstacle into every 1024-unit cell that its box, radius + 100 to each side, reaches.
// Row 0 lies at y1 and rows go down. In a rect of 0 to 4096, an obstacle at (1000, 4000) with
// radius 50 spans x 850 to 1150 and y 3850 to 4096, so it lands in columns 0 and 1 of row 0.
std::string Obstacles(const PathFixture& f) {
    const float x0 = f.rect[0], y0 = f.rect[1], x1 = f.rect[2], y1 = f.rect[3];
    const u32 columns = (u32)std::ceil((x1 - x0) / 1024), rows = (u32)std::ceil((y1 - y0) / 1024);
    std::vector<std::vector<PathFixtureObstacle>> cells(columns * rows);
    for (const PathFixtureObstacle& o : f.obstacles) {
        if (o.radius == 0)
            continue;
        const float m = o.radius + 100;
        const float ax = std::max(o.x - m, x0), bx = std::min(o.x + m, x1);
        const float ay = std::max(o.y - m, y0), by = std::min(o.y + m, y1);
        if (ax > bx || ay > by)
            continue;
        for (u32 r = (u32)std::floor((y1 - by) / 1024); r < (u32)std::ceil((y1 - ay) / 1024); ++r)
            for (u32 c = (u32)std::floor((ax - x0) / 1024); c < (u32)std::ceil((bx - x0) / 1024); ++c)
                cells[c + r * columns].push_back(o);
    }
    Writer w;
    u32 total = 0;
    for (const auto& cell : cells)
        total += (u32)cell.size();
    w.U16(columns);
    w.U16(rows);
    w.U16(total);
    u32 first = 0;
    for (const auto& cell : cells) {
        // The count is one byte and the start index two, so a cell can describe up to 255
        // obstacles and the total up to 65535.
        w.U8((u32)cell.size());
        w.U16(first);
        first += (u32)cell.size();
    }
    for (const auto& cell : cells)
        for (const PathFixtureObstacle& o : cell)
            w.F32(o.x), w.F32(o.y), w.F32(o.radius);
    return w.out;
}

}  // namespace

std::string PathFixture::Bytes() const {
    Writer w;
    w.U32(signature);
    w.U32(version);
    w.U32(sequence);
    w.Section(7, std::string("\0\0", 2));
    Writer all;
    all.U32((u32)layers.size());
    for (const PathFixtureLayer& layer : layers)
        all.out += Layer(layer);
    w.Section(8, all.out);
    Writer props;
    props.U16((u32)layers.size());
    for (const PathFixtureLayer& layer : layers)
        props.U16(layer.prop);
    w.Section(12, props.out);
    w.Section(13, Obstacles(*this));
    Writer checksum;
    checksum.U32(0);
    checksum.U8(changed);
    w.Section(14, checksum.out);
    w.Section(255, "");
    return w.out;
}

PathFixtureLayer PathFixtureFromGrid(const std::vector<std::string>& rows, float cell, float x0, float y1) {
    // Runs [c0, c1) of free cells per row, from the top.
    std::vector<std::vector<std::pair<u32, u32>>> runs(rows.size());
    for (u32 r = 0; r < rows.size(); ++r)
        for (u32 c = 0; c < rows[r].size();) {
            if (rows[r][c] == '#') {
                ++c;
                continue;
            }
            u32 e = c;
            while (e < rows[r].size() && rows[r][e] != '#')
                ++e;
            runs[r].push_back({c, e});
            c = e;
        }
    // A run meeting more than two runs of a neighbouring row is cut where the third begins.
    for (bool changed = true; changed;) {
        // A cut gives the neighbouring rows one more run to meet, so passes repeat until one makes
        // no cut.
        changed = false;
        for (u32 r = 0; r < runs.size(); ++r)
            for (int side : {-1, 1}) {
                if ((side < 0 && r == 0) || (side > 0 && r + 1 == runs.size()))
                    continue;
                const auto& other = runs[r + side];
                for (u32 i = 0; i < runs[r].size(); ++i) {
                    // Copies, not references, because the insert below can move this row's runs.
                    const auto [c0, c1] = runs[r][i];
                    u32 met = 0;
                    for (const auto& [o0, o1] : other) {
                        if (std::min(c1, o1) > std::max(c0, o0) && ++met == 3) {
                            // The third run met starts after c0, so neither piece is empty. A run
                            // [0, 5) facing [0, 1), [2, 3) and [4, 5) becomes [0, 4) and [4, 5).
                            runs[r][i] = {c0, o0};
                            runs[r].insert(runs[r].begin() + i + 1, {o0, c1});
                            changed = true;
                            break;
                        }
                    }
                }
            }
    }
    PathFixtureLayer layer;
    for (u32 r = 0; r < runs.size(); ++r)
        for (const auto& [c0, c1] : runs[r]) {
            // The bottom of row r and the top of row r + 1 come from the same expression, which
            // gives the exact equality that Layer matches neighbours on.
            const float top = y1 - cell * (float)r, bottom = y1 - cell * (float)(r + 1);
            const float left = x0 + cell * (float)c0, right = x0 + cell * (float)c1;
            layer.traps.push_back({top, bottom, left, right, left, right});
        }
    return layer;
}

std::vector<std::string> PathFixtureMazeRows(u32 w, u32 h, u32 blockedPerMille, u32 seed) {
    // The standard fixes this generator's sequence, and a plain modulo avoids the
    // library-dependent distributions, so a seed gives the same maze with any library.
    std::mt19937 random(seed);
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (std::string& row : rows)
        for (char& c : row)
            if (random() % 1000 < blockedPerMille)
                c = '#';
    // No two free cells touch at a corner alone: such a pair is joined by freeing both cells of
    // its upper row, until none is left (a freed cell can make a new pair with a row already
    // passed).
    for (bool changed = true; changed;) {
        changed = false;
        for (u32 r = 0; r + 1 < h; ++r)
            for (u32 c = 0; c + 1 < w; ++c) {
                const bool a = rows[r][c] != '#', b = rows[r][c + 1] != '#', d = rows[r + 1][c] != '#',
                           e = rows[r + 1][c + 1] != '#';
                // True when two free cells lie on a diagonal and both other cells are blocked.
                // Cells are only ever freed here, so the passes come to an end.
                if ((a && e && !b && !d) || (b && d && !a && !e)) {
                    rows[r][c + 1] = rows[r][c] = '.';
                    changed = true;
                }
            }
    }
    return rows;
}

// Lengths are written ahead of their bodies, so a change to a body needs the length in its tag
// call changed too.
std::string PathFixtureElementAround(const std::vector<std::string>& layers, const float rect[4], u8 changed) {
    std::string out;
    auto u32le = [&](u32 v) { out.append((const char*)&v, 4); };
    auto tag = [&](u8 t, u32 length) {
        out.push_back((char)t);
        u32le(length);
    };
    u32le(0xEEFE704C);
    u32le(12);
    u32le(1);
    tag(7, 2);
    out.append(2, '\0');
    u32 total = 4;
    for (const std::string& l : layers)
        total += (u32)l.size();
    tag(8, total);
    u32le((u32)layers.size());
    for (const std::string& l : layers)
        out += l;
    tag(12, 2);
    out.append(2, '\0');
    const u32 columns = (u32)std::ceil((rect[2] - rect[0]) / 1024), rows = (u32)std::ceil((rect[3] - rect[1]) / 1024);
    // Six bytes for columns, rows and total, then three per cell for a one-byte count and a
    // two-byte start: a 4096 by 4096 rect has 16 cells and takes 54 bytes.
    tag(13, 6 + 3 * columns * rows);
    const u16 head[3] = {(u16)columns, (u16)rows, 0};
    out.append((const char*)head, 6);
    out.append(3 * columns * rows, '\0');
    tag(14, 5);
    u32le(0);
    out.push_back((char)changed);
    tag(255, 0);
    return out;
}

}  // namespace TestSupport
