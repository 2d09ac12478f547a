/*
 * Draws the border of each faction's area as a textured strip, from control points placed at the
 * maps each faction holds. Points add up to a field that is positive where a faction outweighs the
 * others; the field is sampled on a grid, its zero crossings are linked into chains, and the
 * chains become triangles. Setters only store values and mark every faction dirty, and the work
 * happens when a model is next asked for. The state object at the end owns the frontier of the
 * shown world and feeds it from the mission table.
 */
#include "Kx/Ui/WorldMap/GmMapFrontier.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Random.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"

namespace {

constexpr u32 FVF_STRIP = GR_FVF_TEXCOORDS(1) | GR_FVF_DIFFUSE | GR_FVF_POSITION;
constexpr u32 MATERIAL_FLAGS = 992, SORT_ORDER = 0;
constexpr u32 LIST_WORLDS = 6;  // worlds with a map list
constexpr f32 U_WRAP = 1000;
// Indices are 16 bits wide, so one model cannot address more vertices than this.
constexpr size_t MAX_VERTICES = 0xFFFF;

// A linear ramp from 0 at low to 255 at high: with limits 0.17 and 0.18, an input of 0.175 gives
// 127. Equal limits cannot divide by zero, as one of the two returns catches every ordinary number
// first.
u32 AlphaOf(f32 other, f32 low, f32 high) {
    if (other <= low)
        return 0;
    if (other >= high)
        return 255;
    return (u32)std::floor((other - low) / (high - low) * 255);
}

struct Offset {
    f32 x, y;
};
// The step from the border line to the strip's other edge. A node's gx, gy point away from the
// faction's own points, so the negative sign puts that edge on the faction's side.
Offset OffsetOf(const GmMapFrontierIntercept* n) {
    const f32 len = std::sqrt(n->gx * n->gx + n->gy * n->gy);
    // Written as a negation so that NaN is caught as well as zero; the strip then has no width at
    // this node.
    if (!(len > 0))
        return {0, 0};
    return {n->gx / len * -GM_FRONTIER_WIDTH, n->gy / len * -GM_FRONTIER_WIDTH};
}

// Turns the chain through n around (every node's links swapped), walking from n along `next`
// when forward, else along `prev`.
void Reverse(GmMapFrontierIntercept* n, bool forward) {
    for (GmMapFrontierIntercept* p = n; p;) {
        // Read before the swap, after which the same link would lead back the way the walk came.
        // In a ring the walk ends on meeting n again.
        GmMapFrontierIntercept* following = forward ? p->next : p->prev;
        std::swap(p->next, p->prev);
        p = following;
        if (p == n)
            break;
    }
}

void Link(GmMapFrontierIntercept* first, GmMapFrontierIntercept* second) {
    first->next = second;
    second->prev = first;
}

// Tries the two-stage material first and keeps it only if the device validates it; otherwise a
// single-stage material with the same texture takes its place. The caller closes the result.
HGrMaterial FactionMaterial(HGrTexture texture) {
    const u32 blend = 7, stages = 2;
    const u32 args[2] = {35, 8};
    const HGrTexture textures[2] = {texture, texture};
    const u32 colorOps[2] = {0, 16}, alphaOps[2] = {13, 13}, flags[2] = {256, 0};
    const i32 sets[2] = {0, -1};
    HGrMaterial material = GrMaterialCreateStages(1, &blend, &stages, 2, args, textures, colorOps, alphaOps, flags,
                                                  sets, nullptr, 0x10003E0, SORT_ORDER);
    if (material && GrDeviceExists() && GrDeviceValidateMaterial(nullptr, material))
        return material;
    if (material)
        HandleClose(material);
    const u32 op = 7, arg = 322;
    return GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, SORT_ORDER);
}

}  // namespace

GmMapFrontier::GmMapFrontier() {
    // Goes through the setter so that the derived weights are filled in together with the
    // distances.
    SetFalloff(1, 0, 1000, 0);
}

GmMapFrontier::~GmMapFrontier() {
    for (auto& [id, f] : m_factions) {
        if (f.material)
            HandleClose(f.material);
        if (f.model)
            HandleClose(f.model);
    }
}

// Costs nothing by itself: the models stay as they are until GetModel finds the flag.
void GmMapFrontier::MarkDirty() {
    for (auto& [id, f] : m_factions)
        f.dirty = true;
}

void GmMapFrontier::SetControlPoint(u32 map, u32 faction, f32 x, f32 y) {
    // A NaN or infinite position would spread into the raster bounds and stop every faction's
    // frontier, so it is turned away here.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        LogMsg(1, "Frontier control point of map %u refused: position %g, %g", map, (double)x, (double)y);
        return;
    }
    auto [it, made] = m_points.try_emplace(map, GmMapFrontierControlPoint{faction, x, y});
    if (!made) {
        GmMapFrontierControlPoint& p = it->second;
        // The mission table is fed in again on every update, so an unchanged point must not cause
        // a rebuild.
        if (p.faction == faction && std::fabs(p.x - x) <= 0.001f && std::fabs(p.y - y) <= 0.001f)
            return;
        p = {faction, x, y};
    }
    Flatten();
    // All factions are affected, since each point counts for its own faction and against all the
    // others.
    MarkDirty();
}

// Keeps a contiguous copy of the points for EvaluateField, which runs through them at every grid
// corner. It has to follow each change of m_points, or the field would use old points.
void GmMapFrontier::Flatten() {
    m_flat.clear();
    m_flat.reserve(m_points.size());
    for (const auto& [map, c] : m_points)
        m_flat.push_back(c);
}

void GmMapFrontier::RemoveControlPoint(u32 map) {
    // A map that had no point changes nothing: the view asks this of every map without a
    // faction on each rebuild.
    if (m_points.erase(map)) {
        Flatten();
        MarkDirty();
    }
}

// A point's weight is 1 / (k d + 1) up to the start distance, then a straight line c0 - c1 d that
// reaches 0 at the end distance. The constants make both parts meet: scale 20, start 500 and end
// 1000 give k = 0.05, a weight of 1/26 at 500, and 0 at 1000. Start must lie below end, because
// their difference is a divisor.
void GmMapFrontier::SetFalloff(f32 scale, f32 start, f32 end, f32 bias) {
    ASSERTMSG(start < end, "falloffStartDistance < falloffEndDistance");
    const f32 k = 0.5f / (scale * 0.5f);
    if (std::fabs(k - m_k) <= 0.01f && std::fabs(start - m_start) <= 0.01f && std::fabs(end - m_end) <= 0.01f &&
        std::fabs(bias - m_bias) <= 0.0001f)
        return;
    m_k = k;
    m_start = start;
    m_end = end;
    m_bias = bias;
    m_w0 = 1 / (k * start + 1);
    m_endSq = end * end;
    m_c1 = m_w0 / (end - start);
    m_c0 = m_c1 * end;
    MarkDirty();
}

// The cell is the grid step of the tracing; low and high are the limits between which the strip
// fades in. Values within 0.01 of the current ones leave the models alone.
void GmMapFrontier::SetRaster(f32 cell, f32 low, f32 high) {
    if (std::fabs(cell - m_cell) > 0.01f) {
        m_cell = cell;
        MarkDirty();
    }
    if (std::fabs(low - m_low) > 0.01f || std::fabs(high - m_high) > 0.01f) {
        m_low = low;
        m_high = high;
        MarkDirty();
    }
}

// Never null: the first request for a faction creates its record.
GmMapFrontierFaction* GmMapFrontier::GetFaction(u32 faction) {
    return &m_factions[faction];
}

// Takes its own handle, so the caller still closes the one it passed. An existing model receives
// the material at once, but the texture scale is part of the vertices and shows only after the
// next rebuild.
void GmMapFrontier::SetFactionMaterial(u32 faction, HGrMaterial material, f32 textureScale) {
    GmMapFrontierFaction* f = GetFaction(faction);
    if (f->material)
        HandleClose(f->material);
    f->material = material ? (HGrMaterial)HandleDuplicate(material) : nullptr;
    f->textureScale = textureScale;
    if (f->model && material)
        GrModelSetMaterialAll(f->model, material);
}

// Sums the weights of the faction's own points and of all others, squeezes each sum into 0..1 with
// 1 - 1 / (sum + 1), and subtracts. An own sum of 0.5 without rivals gives about 0.33; equal sums
// give 0, which is the border when there is no bias. The sum of the others is returned too, as it
// later decides the strip's opacity.
GmMapFrontier::Sample GmMapFrontier::EvaluateField(u32 faction, f32 x, f32 y) const {
    f32 sf = 0, so = 0, gfx = 0, gfy = 0, gox = 0, goy = 0;
    for (const GmMapFrontierControlPoint& c : m_flat) {
        const f32 dx = x - c.x, dy = y - c.y, dsq = dx * dx + dy * dy;
        // Compared as squares, which spares the root for points too far away to have any weight.
        if (!(dsq < m_endSq))
            continue;
        const f32 d = std::sqrt(dsq);
        f32 w, s;
        if (d < m_start) {
            w = 1 / (m_k * d + 1);
            // The steepness of the curve at this distance; the derivative of 1 / (k d + 1) has the
            // size k w².
            s = w * w * m_k;
        } else {
            w = m_c0 - m_c1 * d;
            s = m_c1;
        }
        // Exactly on a point there is no direction, and dividing by d would give NaN.
        const f32 gx = d > 0 ? s * dx / d : 0, gy = d > 0 ? s * dy / d : 0;
        if (c.faction == faction) {
            sf += w;
            gfx += gx;
            gfy += gy;
        } else {
            so += w;
            gox += gx;
            goy += gy;
        }
    }
    const f32 value = (1 - 1 / (sf + 1)) - (1 - 1 / (so + 1)) - m_bias;
    return {value, gfx / (sf + 1) - gox / (so + 1), gfy / (sf + 1) - goy / (so + 1), so};
}

// The rectangle around all points, widened by the end distance, past which no point has weight. A
// single point with end 1000 and a cell of 25 gives a grid of 80 x 80.
bool GmMapFrontier::CalculateRasterBounds(f32 rect[4], u32 dims[2]) const {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    dims[0] = dims[1] = 0;
    if (m_points.empty())
        return false;
    const f32 end = std::isnan(m_end) ? 1000 : m_end;
    bool first = true;
    for (const auto& [map, c] : m_points) {
        if (first) {
            rect[0] = c.x - end, rect[1] = c.y - end, rect[2] = c.x + end, rect[3] = c.y + end;
            first = false;
        } else {
            rect[0] = std::min(rect[0], c.x - end), rect[1] = std::min(rect[1], c.y - end);
            rect[2] = std::max(rect[2], c.x + end), rect[3] = std::max(rect[3], c.y + end);
        }
    }
    const f32 width = rect[2] - rect[0], height = rect[3] - rect[1];
    const f32 cx = std::ceil(width / m_cell), cy = std::ceil(height / m_cell);
    // Checked while still floating point, because casting NaN or a huge value to u32 is undefined;
    // the limit also bounds the size of the grid.
    if (!std::isfinite(cx) || !std::isfinite(cy) || cx < 0 || cy < 0 || cx > 65536 || cy > 65536) {
        LogMsg(0, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g", (double)rect[0], (double)rect[2],
               (double)rect[1], (double)rect[3], (double)width, (double)height);
        return false;
    }
    dims[0] = (u32)cx;
    dims[1] = (u32)cy;
    return true;
}

GmMapFrontierIntercept* GmMapFrontier::NewNode(f32 x, f32 y, const Sample& a, const Sample& b, f32 t) {
    // Chains, hooks and the raster row hold these addresses while more nodes are added, so m_nodes
    // must be a container that does not move its elements.
    GmMapFrontierIntercept& n = m_nodes.emplace_back();
    n.x = x;
    n.y = y;
    n.gx = a.gx + (b.gx - a.gx) * t;
    n.gy = a.gy + (b.gy - a.gy) * t;
    n.other = a.other + (b.other - a.other) * t;
    // Taken after the insertion, so ids start at 1 and rise in the order of creation.
    n.id = (u32)m_nodes.size();
    return &n;
}

// Joins the crossings on the bottom, left, right and top edges of one cell. Bottom and left may
// already belong to chains from earlier cells, each with a free end here; right and top must still
// be unlinked. With four crossings, bottom joins left and right joins top.
void GmMapFrontier::LinkIntercepts(GmMapFrontierIntercept* b, GmMapFrontierIntercept* l, GmMapFrontierIntercept* r,
                                   GmMapFrontierIntercept* t) {
    ASSERTMSG(!r || (!r->next && !r->prev), "right intercept unlinked");
    ASSERTMSG(!t || (!t->next && !t->prev), "top intercept unlinked");
    if (b && l) {
        // Two chains can be joined only from a tail to a head. When both offer the same kind of
        // end, one is turned around first.
        if (!b->prev && !l->prev) {
            Reverse(b, true);
            Link(b, l);
        } else if (!b->next && !l->next) {
            Reverse(b, false);
            // If b and l are the two ends of one chain, joining them in this or the next case
            // closes it into a ring.
            Link(l, b);
        } else if (!b->prev && !l->next) {
            Link(l, b);
        } else {
            ASSERTMSG(!b->next && !l->prev, "free chain ends");
            Link(b, l);
        }
        if (r && t)
            Link(r, t);
        return;
    }
    GmMapFrontierIntercept* carried = b ? b : l;
    GmMapFrontierIntercept* fresh = r ? r : t;
    if (carried && fresh) {
        // The chain grows at whichever end is free, so a border may be extended by its head or by
        // its tail.
        if (!carried->prev)
            Link(fresh, carried);
        else
            Link(carried, fresh);
        return;
    }
    // Nothing arrives from below or from the left, so this pair starts a chain of its own.
    if (r && t)
        Link(r, t);
}

// Walks the grid row by row, left to right, evaluating the field once per corner. Only one row is
// remembered: when a cell is reached, its entry still holds the corner below, and the entry before
// it already holds the corner to the left.
void GmMapFrontier::TraceChains(u32 faction, const f32 origin[2], const u32 dims[2],
                                std::vector<GmMapFrontierIntercept*>* hooks) {
    ASSERTMSG(hooks, "chainHooks");
    const u32 cols = dims[0], rows = dims[1];
    hooks->reserve(hooks->size() + std::max(cols, rows));
    struct Column {
        Sample s{0, 0, 0, 0};
        GmMapFrontierIntercept* right = nullptr;  // carried to the cell on the right
        GmMapFrontierIntercept* up = nullptr;     // carried to the cell above
    };
    // One more entry than columns: entry 0 stands for the left border and keeps the value 0. The
    // first row likewise sees zeros below it, and a product with 0 is not negative, so no crossing
    // arises on these borders.
    std::vector<Column> row(cols + 1);
    for (u32 r = 0; r < rows; ++r) {
        const f32 y = origin[1] + m_cell * (f32)(r + 1);
        row[0].right = nullptr;
        for (u32 c = 0; c < cols; ++c) {
            const f32 x = origin[0] + m_cell * (f32)(c + 1);
            const Sample v = EvaluateField(faction, x, y);
            const Sample below = row[c + 1].s, left = row[c].s;
            GmMapFrontierIntercept *right = nullptr, *top = nullptr;
            if (v.value * below.value < 0) {
                // Linear interpolation to the zero: -0.1 below and 0.3 here give t = 0.25, a
                // quarter of the cell above the lower corner. The opposite signs guarantee a
                // divisor other than zero.
                const f32 t = -below.value / (v.value - below.value);
                right = NewNode(x, y - (1 - t) * m_cell, below, v, t);
            }
            if (v.value * left.value < 0) {
                const f32 t = -left.value / (v.value - left.value);
                top = NewNode(x - (1 - t) * m_cell, y, left, v, t);
            }
            LinkIntercepts(row[c + 1].up, row[c].right, right, top);
            // One hook for each cell with a fresh crossing, so a chain is usually listed many
            // times until the hooks are normalized.
            if (right || top)
                hooks->push_back(top ? top : right);
            row[c + 1].s = v;
            row[c + 1].up = top;
            row[c + 1].right = right;
        }
    }
    NormalizeChainHooks(hooks);
}

// Reduces the hooks to one per chain. Each walk follows next until it meets a node already
// assigned, the tail, or its own start, then gives the whole path the same representative. An open
// chain is named by its tail, which is where BuildGeometry has to begin in order to walk back
// along prev.
void GmMapFrontier::NormalizeChainHooks(std::vector<GmMapFrontierIntercept*>* hooks) {
    std::vector<GmMapFrontierIntercept*> path;
    for (GmMapFrontierIntercept*& hook : *hooks) {
        path.clear();
        GmMapFrontierIntercept* rep = nullptr;
        GmMapFrontierIntercept* n = hook;
        for (;;) {
            if (n->rep) {
                rep = n->rep;
                break;
            }
            path.push_back(n);
            // The length test ends a walk that enters a ring without passing its starting node
            // again.
            if (!n->next || path.size() > m_nodes.size()) {
                rep = n;
                break;
            }
            n = n->next;
            if (n == hook) {
                // Closed: the node of the lowest id names it.
                rep = *std::min_element(path.begin(), path.end(),
                                        [](const auto* a, const auto* b) { return a->id < b->id; });
                break;
            }
        }
        for (GmMapFrontierIntercept* p : path)
            p->rep = rep;
        hook = rep;
    }
    // Sorting puts equal hooks side by side, as unique needs, and orders the chains by id and not
    // by address.
    std::sort(hooks->begin(), hooks->end(), [](const auto* a, const auto* b) { return a->id < b->id; });
    hooks->erase(std::unique(hooks->begin(), hooks->end()), hooks->end());
}

// Lays a strip along each chain, from the hook back through prev. An open chain ends at its head;
// a ring ends after the segment that returns to the hook, so the loop is closed.
void GmMapFrontier::BuildGeometry(const GmMapFrontierFaction& record, const std::vector<GmMapFrontierIntercept*>& hooks,
                                  std::vector<GmMapFrontierVertex>* vertices, std::vector<u16>* indices) const {
    vertices->clear();
    indices->clear();
    vertices->reserve(hooks.size() * 100);
    // Adds a pair of vertices, the offset edge with v = 1 first and the border line with v = 0
    // second; the index pattern below relies on this order.
    auto emit = [&](const GmMapFrontierIntercept* n, u32 alpha, f32 u) {
        const Offset o = OffsetOf(n);
        const u32 color = alpha << 24 | 0xFFFFFF;
        vertices->push_back({n->x + o.x, n->y + o.y, 0, color, u, 1});
        vertices->push_back({n->x, n->y, 0, color, u, 0});
    };
    for (const GmMapFrontierIntercept* head : hooks) {
        ASSERTMSG(head, "*chainHeadPtr");
        f32 u = 0;
        bool strip = false;
        const GmMapFrontierIntercept* prev = head;
        for (const GmMapFrontierIntercept* n = head->prev; n; n = n->prev) {
            // A segment adds at most two pairs. Stopping before the limit keeps the 16-bit indices
            // valid and leaves out the rest of the frontier.
            if (vertices->size() + 4 > MAX_VERTICES)
                return;
            // Keeps u small on long borders. The shift is a whole number of texture repeats, but
            // the pair already stored has the old u, so a fresh strip must begin.
            if (u > U_WRAP) {
                u -= U_WRAP;
                strip = false;
            } else if (u < -U_WRAP) {
                u += U_WRAP;
                strip = false;
            }
            const Offset op = OffsetOf(prev), on = OffsetOf(n);
            const f32 mx = (n->x + on.x / 2) - (prev->x + op.x / 2), my = (n->y + on.y / 2) - (prev->y + op.y / 2);
            const f32 ax = (op.x + on.x) / 2, ay = (op.y + on.y) / 2;
            const f32 width = std::sqrt(ax * ax + ay * ay);
            // The length along the strip's middle, measured in strip widths and scaled: a middle
            // line of 40 with a width of 20 and a scale of 0.5 advances u by 1.
            const f32 du = width > 0 ? std::sqrt(mx * mx + my * my) / width * record.textureScale : 0;
            const u32 ap = AlphaOf(prev->other, m_low, m_high), an = AlphaOf(n->other, m_low, m_high);
            // A segment invisible at both ends is left out. The next visible one then stores its
            // first pair again instead of connecting across the gap.
            if (!ap && !an) {
                strip = false;
            } else {
                if (!strip)
                    emit(prev, ap, u);
                strip = true;
                emit(n, an, u + du);
                const u16 c = (u16)vertices->size();
                ASSERTMSG(c >= 4, "vertices.Count() >= 4");
                // Counted back from the end, so the same pattern serves a new strip and a
                // continued one: with four vertices it gives 0, 1, 2 and 2, 1, 3.
                for (u16 k : {4, 3, 2, 2, 3, 1})
                    indices->push_back((u16)(c - k));
                u += du;
            }
            prev = n;
            if (n == head)
                break;
        }
    }
}

// Rebuilds the model if the faction is dirty and hands out a duplicate handle, which the caller
// closes. The result is null when there are no points, no visible border, or no material or
// geometry could be made.
HGrModel GmMapFrontier::GetModel(u32 faction) {
    GmMapFrontierFaction* f = GetFaction(faction);
    if (f->dirty) {
        if (f->model) {
            HandleClose(f->model);
            f->model = nullptr;
        }
        // A faction without a material gets a half-transparent random colour. It is stored in the
        // record, so later rebuilds keep the same one.
        if (!f->material)
            f->material = GrMaterialCreateSolidColorEx(0x80000000u | (RandomU32() & 0xFFFFFF), MATERIAL_FLAGS, SORT_ORDER);
        f32 rect[4];
        u32 dims[2];
        if (CalculateRasterBounds(rect, dims)) {
            std::vector<GmMapFrontierIntercept*> hooks;
            const f32 origin[2] = {rect[0], rect[1]};
            TraceChains(faction, origin, dims, &hooks);
            std::vector<GmMapFrontierVertex> vertices;
            std::vector<u16> indices;
            BuildGeometry(*f, hooks, &vertices, &indices);
            // The hooks point into the nodes, so the chains may go only after the geometry has
            // been built.
            FreeChains();
            if (!indices.empty() && f->material) {
                if (HGrGeoset geoset = GrGeosetCreate((u32)vertices.size(), FVF_STRIP, vertices.data(),
                                                      (u32)indices.size(), indices.data(), 0)) {
                    const void* geometry[1] = {geoset};
                    f->model = GmMapModelCreate(1, geometry, &f->material);
                    HandleClose(geoset);
                }
            }
        }
        // Cleared even if no model came out, so an empty or failed build is not repeated on every
        // request but waits for the next change.
        f->dirty = false;
    }
    return f->model ? (HGrModel)HandleDuplicate(f->model) : nullptr;
}

// Starts over for a world, dropping the previous frontier first. Only the faction world loads
// strip textures; a texture that fails to load leaves its faction to the fallback colour in
// GetModel.
void GmMapFrontierState::Init(u32 world) {
    Destroy();
    m_world = world;
    // Worlds past the map lists have no frontier.
    if (world >= LIST_WORLDS)
        return;
    m_frontier = new GmMapFrontier;
    if (world == GM_MAP_FACTION_WORLD) {
        for (u32 faction = 0; faction < 2; ++faction) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(GM_FRONTIER_TEXTURES[faction], path);
            HGrTexture texture = GrTextureCreateFromFile(path, 0);
            if (!texture)
                continue;
            HGrMaterial material = FactionMaterial(texture);
            HandleClose(texture);
            m_frontier->SetFactionMaterial(faction, material, 0.5f);
            if (material)
                HandleClose(material);
        }
    }
    m_frontier->SetFalloff(20, 500, 1000, 0);
    // With this falloff a single rival point weighs 0.18 at about 91 units and 0.17 at about 98,
    // so near a lone rival the strip fades out between those distances.
    m_frontier->SetRaster(25, 0.17f, 0.18f);
    UpdateControlPoints();
}

// Brings the points in line with who holds each map now. It can be called freely, because the
// frontier ignores points that did not change.
void GmMapFrontierState::UpdateControlPoints() {
    if (!m_frontier)
        return;
    u32 count = 0;
    const u32* maps = ConstMissionGetWorldMissions(m_world, &count);
    for (u32 i = 0; i < count; ++i) {
        const u32 map = maps[i];
        if (map >= MISSION_MAPS)
            continue;
        const u32* record = ConstMissionGet(map);
        const u32 x = record[GM_MAP_WORD_ICON_X], y = record[GM_MAP_WORD_ICON_Y];
        // A zero in either coordinate counts as having no place on the map, so such a map adds no
        // point.
        if (!x || !y)
            continue;
        const u32 f = GmMapGetMissionFaction(map);
        if (f == GM_MAP_FACTION_NONE)
            m_frontier->RemoveControlPoint(map);
        else
            m_frontier->SetControlPoint(map, f, (f32)x, -(f32)y);
    }
}

// Adds a model for each faction that has a visible border. The list must come in empty, and the
// handles added to it are duplicates that its owner has to close.
void GmMapFrontierState::BuildModels(TArray<HGrModel>* models) {
    ASSERTMSG(models, "frontierModels");
    ASSERTMSG(!models->Count(), "!frontierModels->Count()");
    if (!m_frontier || m_world != GM_MAP_FACTION_WORLD)
        return;
    for (u32 faction = 0; faction < 2; ++faction)
        if (HGrModel model = m_frontier->GetModel(faction))
            models->Add(model);
}

void GmMapFrontierState::Update() {
    UpdateControlPoints();
}

void GmMapFrontierState::Destroy() {
    delete m_frontier;
    // Cleared so that a second Destroy, or an update before the next Init, finds no frontier and
    // does nothing.
    m_frontier = nullptr;
}
