// The grid that finds an agent's neighbours: square cells of 2,048 units, each a bit set of the
// agents whose reach covers it, in two layers (collision reach, visibility reach).
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Engine/Agent/AgInternal.h"

namespace IAgent {

namespace {

// Keeps each agent's bit in the cells its reach covers, and works out when a moving agent will
// reach new cells. Relink turns a position and two radii into cell rectangles through CircleRect,
// hands them to Grid::Move and stores the time of the next crossing in the agent. Grid::Query
// reads the same cells back as one set of ids. SetDims has to size the grid before an agent can be
// linked.
i8 CellByte(f32 v) {
    // Negated so that NaN fails the test too and becomes -128 instead of reaching the cast.
    if (!(v >= -128.0f))
        return -128;
    if (!(v <= 127.0f))
        return 127;
    return (i8)v;
}

// Milliseconds until a leading edge `dist` away is reached at speed |v|, at least 1.
u32 EdgeMs(f32 dist, f32 v) {
    if (dist < 0)
        dist = 0;
    return EventMs(dist / std::fabs(v));
}

}  // namespace

// A circle that just touches a cell border takes the cells on both sides. With x = 3072 and r =
// 1024 the edges are 2048 and 4096: ceil(1) - 1 = 0 and floor(2) + 1 = 3, so columns 0, 1 and 2
// are covered.
CellRect CircleRect(f32 x, f32 y, f32 r) {
    return CellRect{CellByte(std::ceil((x - r) / CELL_SIZE) - 1), CellByte(std::ceil((y - r) / CELL_SIZE) - 1),
                    CellByte(std::floor((x + r) / CELL_SIZE) + 1), CellByte(std::floor((y + r) / CELL_SIZE) + 1)};
}

void Grid::SetDims(const f32 worldDims[4]) {
    dims = CellRect{CellByte(std::floor(worldDims[0] / CELL_SIZE)), CellByte(std::floor(worldDims[1] / CELL_SIZE)),
                    CellByte(std::floor(worldDims[2] / CELL_SIZE) + 1), CellByte(std::floor(worldDims[3] / CELL_SIZE) + 1)};
    const u32 count = (u32)(dims.x1 - dims.x0) * (u32)(dims.y1 - dims.y0);
    for (u32 link = 0; link < LINKS; ++link) {
        cells[link].clear();
        cells[link].resize(count);
        for (BitSet& cell : cells[link])
            cell.words.reserve(reservedWords);
    }
}

// The room only grows: id 40 needs two words, which serve ids up to 63. BitSet::Clear may drop a
// cell's trailing words, but the vector keeps its capacity for a later Set.
void Grid::Reserve(u32 id) {
    const u32 words = id / 32 + 1;
    if (words <= reservedWords)
        return;
    reservedWords = words;
    for (u32 link = 0; link < LINKS; ++link)
        for (BitSet& cell : cells[link])
            cell.words.reserve(words);
}

CellRect Grid::Clamp(CellRect r) const {
    auto clamp = [](i8 v, i8 lo, i8 hi) { return std::min(std::max(v, lo), hi); };
    r.x0 = clamp(r.x0, dims.x0, dims.x1);
    r.x1 = clamp(r.x1, dims.x0, dims.x1);
    r.y0 = clamp(r.y0, dims.y0, dims.y1);
    r.y1 = clamp(r.y1, dims.y0, dims.y1);
    if (r.x1 < r.x0)
        r.x1 = r.x0;
    if (r.y1 < r.y0)
        r.y1 = r.y0;
    return r;
}

bool Grid::Move(u32 link, u32 id, CellRect* current, CellRect next) {
    ASSERTMSG(link < LINKS, "link < LINKS");
    next = Clamp(next);
    // Every rectangle outside the grid becomes the same value, so an agent moving about out there
    // is not reported as changed.
    if (next.Empty())
        next = CellRect{};
    if (next == *current)
        return false;
    const i32 width = dims.x1 - dims.x0;
    std::vector<BitSet>& layer = cells[link];
    const CellRect old = *current;
    if (!old.Empty()) {
        for (i32 y = old.y0; y < old.y1; ++y)
            for (i32 x = old.x0; x < old.x1; ++x) {
                const u32 index = (u32)((y - dims.y0) * width + (x - dims.x0));
                // The old rectangle is not clamped again; this bound keeps one that does not fit
                // the present dims from indexing past the layer.
                if (index < layer.size())
                    layer[index].Clear(id);
            }
    }
    for (i32 y = next.y0; y < next.y1; ++y)
        for (i32 x = next.x0; x < next.x1; ++x)
            layer[(u32)((y - dims.y0) * width + (x - dims.x0))].Set(id);
    *current = next;
    return true;
}

void Grid::Query(u32 link, CellRect r, BitSet* out) const {
    out->Reset();
    r = Clamp(r);
    const i32 width = dims.x1 - dims.x0;
    const std::vector<BitSet>& layer = cells[link];
    for (i32 y = r.y0; y < r.y1; ++y)
        for (i32 x = r.x0; x < r.x1; ++x) {
            const BitSet& cell = layer[(u32)((y - dims.y0) * width + (x - dims.x0))];
            if (out->words.size() < cell.words.size())
                out->words.resize(cell.words.size(), 0);
            for (u32 w = 0; w < cell.words.size(); ++w)
                out->words[w] |= cell.words[w];
        }
}

bool Relink(CAgent* agent) {
    Context* c = agent->m_context;
    World& world = agent->GetWorld();
    const f32 spacing = c->def[agent->m_agentDef < AGENT_MAX_DEF_COUNT ? agent->m_agentDef : 0].spacing;
    const f32 r0 = agent->m_boundingRadius + spacing * 0.5f;
    const f32 r1 = agent->m_visibilityRadiusCount ? agent->m_visibilityRadius[0] : r0;
    CellRect rect[LINKS] = {};
    const u32 now = agent->Now();
    const AgentPoint p = agent->PositionAt(now);
    const bool placed = agent->IsInWorld() && AgentPointIsValid(p);
    if (placed) {
        if (agent->IsVisible())
            rect[0] = CircleRect(p.x, p.y, r0);
        rect[1] = CircleRect(p.x, p.y, r1);
    }
    bool changed = false;
    for (u32 link = 0; link < LINKS; ++link)
        changed |= world.grid.Move(link, agent->m_agentId, &agent->m_mapRect[link], rect[link]);
    agent->m_timeMapEvent = 0;
    if (!placed || !agent->IsMoving())
        return changed;
    u32 least = 0xFFFFFFFFu;
    for (u32 axis = 0; axis < 2; ++axis) {
        const f32 v = agent->m_velocity[axis];
        if (v == 0)
            continue;
        const f32 pos = axis ? p.y : p.x;
        f32 dist = HUGE_VALF;
        // An invisible agent is in the visibility layer only; its empty collision rectangle would
        // give a meaningless distance.
        for (u32 link = agent->IsVisible() ? 0 : 1; link < LINKS; ++link) {
            const f32 r = link ? r1 : r0;
            const CellRect& cr = rect[link];
            const f32 lo = (axis ? cr.y0 : cr.x0) * CELL_SIZE;
            const f32 hi = (axis ? cr.y1 : cr.x1) * CELL_SIZE;
            // Only the leading edge is timed, up to the first border outside the rectangle. At pos
            // 924, r 100 and v 256 the edge is at 1024 and hi at 2048, so 1024 / 256 gives 4000
            // ms.
            dist = std::fmin(dist, v > 0 ? hi - (pos + r) : (pos - r) - lo);
        }
        least = std::min(least, EdgeMs(dist, v));
    }
    if (least != 0xFFFFFFFFu)
        agent->m_timeMapEvent = NonZero(now + least);
    return changed;
}

}  // namespace IAgent
