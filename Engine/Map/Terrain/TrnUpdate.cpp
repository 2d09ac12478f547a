// The terrain's update: the square of alive chunks that follows the viewer, the budget of a
// step and the work of each kind of task, the terrain preferences and the models drawn.
#include <cmath>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

// Streams the terrain around the viewer in small, budgeted steps. TrnUpdate records the viewer
// first, which may move the active rect, releasing chunks that fall out of it and queueing builds
// for those that come in, and then runs TrnUpdateStep. The step spends a budget in cost units on
// the task manager's active task; a task that cannot pay keeps its phase and stored position and
// goes on in a later step. Predecimation fills the triangulate list, the decimate task turns it
// into split sends and index builds, and changed chunks gather in the installs list until the
// active task key changes. Flags on each chunk mirror its queued and running tasks, so flags,
// lists and queues have to change together.
struct Prefs {
    u32 texQuality = 2;
    u32 reflections = 1;
};

// Shared by all terrains.
struct Globals {
    Prefs prefs;
    // Multiplies each terrain's view range in MoveActiveRect. TrnSetDetailFactor keeps it at 1 or
    // more, so the product cannot fall to zero.
    u32 detailFactor = 1;
};

Globals s_global;

// Both terms are exclusive bounds: reflections run from 0 to 3 and texture quality from 0 to 4.
constexpr u32 MAP_PREF_REFLECTIONS_TERM = 4;
constexpr u32 MAP_PREF_TEX_QUALITY_TERM = 5;

// Thousands of cost units a step.
constexpr u32 BUDGETS[MAP_TERRAIN_BUDGETS] = {3, 5, 5000};
// In thousands of cost units, like the budgets. RecordViewer picks one of the three, and
// TrnUpdateStep lets it decay.
constexpr u32 BOOST_BASE = 3, BOOST_NEAR = 10, BOOST_JUMP = 5000;
constexpr u32 FLUSH_BASE = 5000;
constexpr float JUMP_SQUARED = 1536.0f * 1536.0f;
constexpr float HALF_CHUNK = (float)(TRN_CHUNK_WORLD_SIZE / 2);
constexpr float CHUNK_WORLD = (float)TRN_CHUNK_WORLD_SIZE;
// The largest reach of the active rect on each side of the focus chunk. It gives a window of 2 *
// 12 + 1 = 25 chunks, which fits the single 32-bit word per row that TrnGetModels tests.
constexpr u32 RANGE_MAX = 12;
constexpr u32 VIS_WINDOW = 2 * RANGE_MAX + 1;
constexpr u32 KEY_NONE = ~0u;

// Chunk flags of a queued build: the build, predecimate and texture tasks.
constexpr u32 BUILD_TASKS = CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;

// Build phase 0 and 1 costs, and the low path's texture finish by level.
constexpr u32 COST_VERTICES_CELL = 1000, COST_VERTICES_GRID = 120;
constexpr u32 COST_FIELDS_CELL = 1000, COST_FIELDS_GRID = 970;
constexpr u32 COST_GEOSET_CELL = 130, COST_GEOSET_GRID = 100;
constexpr u32 COST_PREDECIMATE = 45;
constexpr u32 COST_SEND = 5;
constexpr u32 COST_LIGHT = 1000;
constexpr u32 COST_PIECE_MAX = 1000;

// Opposite sides are paired, so d ^ 1 is the side facing d: 0 and 1 along x, 2 and 3 along y. The
// neighbour links and incoming masks depend on this order.
const i32 s_step[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

void CheckTerrain(const CTerrain* terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

Chunk* Lookup(CTerrain* t, u32 x, u32 y) {
    return TrnChunkLookup(&t->chunkMgr, {x, y});
}

bool Built(const Chunk* chunk) {
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT);
}

// Takes the charge when the budget left covers it.
void Queue(CTerrain* t, u32 kind, TrnCoord chunk) {
    // The task is filed under the current key counter. The counter rises when the viewer enters
    // another half-chunk cell or a rect is invalidated or rebuilt, so later work is told apart by
    // its key.
    TrnTaskQueue(&t->taskMgr, kind, t->update.keyCounter, &chunk);
}

void QueueDecimate(CTerrain* t) {
    // Decimation has no chunk of its own: one task works the shared triangulate, sends and models
    // lists of the whole terrain.
    TrnTaskQueue(&t->taskMgr, TASK_DECIMATE, t->update.keyCounter, nullptr);
}

// The chunk's coordinates are set by its first build: tasks take its grid position.
void QueueBuild(CTerrain* t, Chunk* chunk, TrnCoord at) {
    // The flags must go up with the tasks: TrnReleaseRect reads them to learn which queues still
    // hold this chunk.
    chunk->flags |= BUILD_TASKS;
    Queue(t, TASK_BUILD, at);
    Queue(t, TASK_PREDECIMATE, at);
    Queue(t, TASK_TEXTURE, at);
}

void MarkInstall(CTerrain* t, Chunk* chunk) {
    // The flag keeps a chunk in the installs list only once. TrnReleaseRect takes out a single
    // entry, so a duplicate would leave a coordinate behind that InstallAll asserts on.
    if (Built(chunk) && !chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_INSTALL;
        t->update.installs.Add(chunk->coord);
    }
}

void MarkModel(CTerrain* t, Chunk* chunk) {
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_MODELING;
        t->update.models.Add(chunk->coord);
    }
}

// Calls f(chunk, position) for each built chunk of a chunk rect.
template <typename F>
void ForEachBuilt(CTerrain* t, const TrnVertexRect& chunks, F f) {
    CChunkRectIter it(&t->chunkMgr, chunks);
    Chunk* chunk;
    TrnCoord at;
    while (it.Next(&chunk, &at))
        if (Built(chunk))
            f(chunk, at);
}

// ---- The viewer -------------------------------------------------------------------------------------

// Floor of a distance in cells of `size`, kept far inside 32 bits: the viewer may lie anywhere.
i32 FloorCells(float distance, float size) {
    constexpr float LIMIT = (float)(1 << 29);
    // Floor rather than a cast, so positions before the terrain's edge stay negative: a distance
    // of minus half a cell gives -1, where a cast would give 0 and put the viewer inside. The
    // clamp comes before the conversion because a float beyond the range of i32 has no defined
    // result.
    const float cells = std::floor(distance / size);
    return (i32)(cells < -LIMIT ? -LIMIT : cells > LIMIT ? LIMIT : cells);
}

// Works in 64 bits so a difference below zero is still negative when tested. The bound itself is
// allowed, since the results serve as exclusive ends of rects too.
i32 Clamp(i64 v, u32 high) {
    return (i32)(v < 0 ? 0 : v > high ? high : v);
}

// Appends the rects of a minus b (at most four).
u32 RectMinus(const TrnVertexRect& a, const TrnVertexRect& b, TrnVertexRect out[4]) {
    // The overlap of a and b. When it is empty nothing is cut away, and a comes back whole, or as
    // no rect at all if a is empty itself.
    const TrnVertexRect i{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
                          a.y1 < b.y1 ? a.y1 : b.y1};
    if (i.x0 >= i.x1 || i.y0 >= i.y1) {
        out[0] = a;
        return a.x0 < a.x1 && a.y0 < a.y1;
    }
    // The strips above and below take a's full width, those left and right only the overlap's
    // height, so no chunk is in two parts. With a = {0,0,5,5} and b = {1,0,6,5} the overlap is
    // {1,0,5,5}, and only the left strip {0,0,1,5} is not empty.
    const TrnVertexRect parts[4] = {
        {a.x0, a.y0, a.x1, i.y0}, {a.x0, i.y1, a.x1, a.y1}, {a.x0, i.y0, i.x0, i.y1}, {i.x1, i.y0, a.x1, i.y1}};
    u32 n = 0;
    for (const TrnVertexRect& r : parts)
        if (r.x0 < r.x1 && r.y0 < r.y1)
            out[n++] = r;
    return n;
}

void MoveActiveRect(CTerrain* t) {
    CUpdate& u = t->update;
    // Multiplied in 64 bits, as a large view range times a large factor can pass 32 bits before
    // the cap applies. A range of 3 with factor 2 reaches 6 chunks each way; factor 5 would give
    // 15 and is held at 12.
    const u64 range = (u64)u.viewRange * s_global.detailFactor;
    const i64 r = range < RANGE_MAX ? (i64)range : RANGE_MAX;
    const i64 fx = u.focusChunk.x, fy = u.focusChunk.y;
    // Half-open, hence the + 1: focus chunk 10 with r = 3 covers 7 to 13, stored as 7 and 14. A
    // focus far outside clamps both ends to the same border, which leaves an empty rect.
    const TrnVertexRect rect{(u32)Clamp(fx - r, t->chunkDims.x), (u32)Clamp(fy - r, t->chunkDims.y),
                             (u32)Clamp(fx + r + 1, t->chunkDims.x), (u32)Clamp(fy + r + 1, t->chunkDims.y)};
    const TrnVertexRect old = u.activeRect;
    if (rect.x0 == old.x0 && rect.y0 == old.y0 && rect.x1 == old.x1 && rect.y1 == old.y1)
        return;
    TrnVertexRect parts[4];
    // Only the differences are touched; chunks in both the old and the new rect keep their state
    // and queued work.
    for (u32 i = 0, n = RectMinus(old, rect, parts); i < n; ++i)
        TrnReleaseRect(t, parts[i]);
    for (u32 i = 0, n = RectMinus(rect, old, parts); i < n; ++i)
        TrnQueueRect(t, parts[i], 0);
    u.activeRect = rect;
}

bool NearChunkWaits(CTerrain* t, i32 cellX, i32 cellY) {
    // The chunks around the quadrant of the focus chunk that the focus lies in.
    static const i32 offsets[4][4][2] = {{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
                                         {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
                                         {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
                                         {{1, 0}, {0, 1}, {1, 1}, {0, 0}}};
    // The cell is half a chunk wide, so its low bit tells the half and the shift below the chunk;
    // both hold for negative cells as well. Cell (5, 2) lies in chunk (2, 1), right half, upper
    // half: quadrant 1, which tests chunks (2, 0), (3, 0), (3, 1) and (2, 1).
    const u32 quadrant = (u32)(cellX & 1) + 2 * (u32)(cellY & 1);
    const i64 cx = cellX >> 1, cy = cellY >> 1;
    for (const auto& o : offsets[quadrant]) {
        const i64 x = cx + o[0], y = cy + o[1];
        if (x < 0 || y < 0 || x >= t->chunkDims.x || y >= t->chunkDims.y)
            continue;
        const Chunk* chunk = Lookup(t, (u32)x, (u32)y);
        if (chunk && chunk->FlagTest(CHUNK_FLAG_CELL_MESH_NEW))
            return true;
    }
    return false;
}

void RecordViewer(CTerrain* t, const float focus[3], const float eye[3], bool work) {
    CUpdate& u = t->update;
    // Rows count from the y1 edge of the terrain toward lower y, so the y distance is taken the
    // other way round.
    const float dx = focus[0] - t->rect.x0, dy = t->rect.y1 - focus[1];
    const i32 cellX = FloorCells(dx, HALF_CHUNK), cellY = FloorCells(dy, HALF_CHUNK);
    const bool nearWaits = NearChunkWaits(t, cellX, cellY);
    u.flags = nearWaits ? u.flags | UPDATE_NEAR : u.flags & ~UPDATE_NEAR;
    const float jx = focus[0] - u.focus[0], jy = focus[1] - u.focus[1], jz = focus[2] - u.focus[2];
    // A move of more than 1536 units since the last recorded focus counts as a jump and outranks
    // the near-chunk boost.
    const u32 boost = jx * jx + jy * jy + jz * jz > JUMP_SQUARED ? BOOST_JUMP : nearWaits ? BOOST_NEAR : BOOST_BASE;
    // The last record came without work, so its boost was not spent by that update. The larger of
    // the two is kept: a jump recorded without work still gives 5000 when a small move follows.
    if (u.flags & UPDATE_NO_WORK) {
        u.flags &= ~UPDATE_NO_WORK;
        u.boost = boost > u.boost ? boost : u.boost;
    } else {
        u.boost = boost;
    }
    if (!work)
        u.flags |= UPDATE_NO_WORK;
    // A chunk border is also a half-chunk border, so the chunk needs testing only when the cell
    // has changed. Moving within a cell queues nothing and leaves the key as it is.
    if (cellX != u.focusCell.x || cellY != u.focusCell.y) {
        ++u.keyCounter;
        u.focusCell = {cellX, cellY};
        const TrnCell chunk{FloorCells(dx, CHUNK_WORLD), FloorCells(dy, CHUNK_WORLD)};
        if (chunk.x != u.focusChunk.x || chunk.y != u.focusChunk.y) {
            u.focusChunk = chunk;
            MoveActiveRect(t);
        }
        u.flags |= UPDATE_RESCAN;
    }
    // Stored last, because the jump test above measures against the previous focus.
    for (u32 i = 0; i < 3; ++i) {
        u.focus[i] = focus[i];
        u.eye[i] = eye[i];
    }
}

// ---- Work ------------------------------------------------------------------------------------------

// Points the chunk and its built neighbours at each other; a side holding splits for the other
// marks them incoming there.
void LinkNeighbours(CTerrain* t, Chunk* chunk) {
    for (u32 d = 0; d < DIRECTIONS; ++d) {
        const i64 x = (i64)chunk->coord.x + s_step[d][0], y = (i64)chunk->coord.y + s_step[d][1];
        if (x < 0 || y < 0 || x >= t->chunkDims.x || y >= t->chunkDims.y)
            continue;
        Chunk* n = Lookup(t, (u32)x, (u32)y);
        // Neighbours not yet built are passed over here; they make the link in both directions
        // when their own first build reaches this method.
        if (!Built(n))
            continue;
        chunk->neighbours[d] = n;
        n->neighbours[d ^ 1] = chunk;
        if (n->splits[d ^ 1].count)
            chunk->incomingMask |= (u8)(1 << d);
        if (chunk->splits[d].count)
            n->incomingMask |= (u8)(1 << (d ^ 1));
    }
}

// Builds the head task's chunk in two phases that may fall in different steps: vertices first,
// then error and peak fields if dirty, and the geoset. False means the budget did not cover the
// phase; nothing was done and the task stays at the head.
bool WorkBuild(CTerrain* t, i32* budget) {
    BuildTask* task = static_cast<BuildTask*>(TrnTaskHead(t->taskMgr, TASK_BUILD));
    ASSERTMSG(task, "task");
    Chunk* chunk = Lookup(t, task->x, task->y);
    ASSERTMSG(chunk, "chunk");
    const bool cell = chunk->FlagTest(CHUNK_FLAG_CELL_MESH);
    if (task->phase == 0) {
        if (!TrnCharge(budget, cell ? COST_VERTICES_CELL : COST_VERTICES_GRID))
            return false;
        if (!chunk->FlagTest(CHUNK_FLAG_BUILT)) {
            // Only the first build places the chunk in the grid. The coordinate has to be set
            // before LinkNeighbours, which derives the neighbours' positions from it.
            TrnChunkSetCoord(chunk, {task->x, task->y}, t->rect);
            LinkNeighbours(t, chunk);
            const u32 x = task->x * TRN_CHUNK_CELLS, y = task->y * TRN_CHUNK_CELLS, s = TRN_CHUNK_CELLS;
            const CTiledGrid& h = t->mapMgr.heights;
            const float corners[4] = {*GridFloat(h, x, y), *GridFloat(h, x + s, y), *GridFloat(h, x, y + s),
                                      *GridFloat(h, x + s, y + s)};
            TrnChunkSetCorners(chunk, corners);
            TrnChunkUpdateLevel(chunk, t, t->update.focus);
            chunk->flags |= CHUNK_FLAG_BUILT;
        }
        // The flag is read again instead of using the value from above, since the chunk's level
        // may just have been evaluated.
        if (chunk->FlagTest(CHUNK_FLAG_CELL_MESH))
            TrnBuildCellVertices(t, chunk->coord);
        else
            TrnBuildGridVertices(t, chunk->coord);
        // Clearing the queued flag here lets a rescan queue another build behind this one. The
        // pending flag tells TrnReleaseRect that the half-done task at the head belongs to this
        // chunk.
        chunk->flags = (chunk->flags & ~CHUNK_FLAG_BUILD_QUEUED) | CHUNK_FLAG_BUILD_PENDING;
        task->phase = 1;
        return true;
    }
    ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_BUILT), "ChunkIsBuilt(chunk)");
    const bool fields = chunk->FlagTest(CHUNK_FLAG_FIELDS_DIRTY);
    // Dirty fields dominate the price: a grid chunk pays 970 units with them and 100 for the
    // geoset alone.
    const u32 cost = fields ? (cell ? COST_FIELDS_CELL : COST_FIELDS_GRID) : (cell ? COST_GEOSET_CELL : COST_GEOSET_GRID);
    if (!TrnCharge(budget, cost))
        return false;
    if (fields) {
        TrnChunkComputeErrorField(t, chunk);
        TrnBuildPeakField(t, chunk);
        chunk->flags &= ~CHUNK_FLAG_FIELDS_DIRTY;
    }
    HGrGeoset geoset;
    if (cell) {
        // The update owns this buffer between the two phases. It is freed once the geoset exists,
        // and the pointer is cleared so it is not used again.
        float* vertices = t->update.cellVertices;
        ASSERTMSG(vertices, "vertex");
        u16* indices = (u16*)MEMALLOC(CELL_INDICES * sizeof(u16), 0);
        TrnFillQuadIndices(indices);
        // The graphics core keeps copies of both.
        geoset = GrGeosetCreate(CELL_VERTICES, CELL_FVF, vertices, CELL_INDICES, indices,
                                GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
        MemFree(indices);
        MemFree(vertices);
        t->update.cellVertices = nullptr;
    } else {
        geoset = GrGeosetCreate(CHUNK_VERTICES, GRID_FVF, t->update.gridVertices, 0, nullptr, 0);
    }
    TrnChunkSetGeoset(chunk, geoset);
    HandleCloseSafe(geoset);
    chunk->flags = (chunk->flags & ~CHUNK_FLAG_BUILD_PENDING) | CHUNK_FLAG_GEOMETRY_CHANGED;
    // Installing waits for InstallAll; until then the coordinate only stands in the list.
    MarkInstall(t, chunk);
    TrnTaskRemoveHead(&t->taskMgr, TASK_BUILD);
    return true;
}

// The chunk of the kind's head task, null when it is gone.
Chunk* HeadChunk(CTerrain* t, u32 kind) {
    const ChunkTask* task = static_cast<const ChunkTask*>(TrnTaskHead(t->taskMgr, kind));
    ASSERTMSG(task, "task");
    return Lookup(t, task->x, task->y);
}

bool WorkPredecimate(CTerrain* t, i32* budget) {
    // Charged before the chunk is looked up, so a task whose chunk is gone costs the same and is
    // simply dropped.
    if (!TrnCharge(budget, COST_PREDECIMATE))
        return false;
    Chunk* chunk = HeadChunk(t, TASK_PREDECIMATE);
    if (Built(chunk)) {
        chunk->flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
        // Chunks that need a new triangulation are collected in the list that phase 0 of the
        // decimate task works through.
        TrnChunkPredecimate(chunk, t->update.focus, &t->update.triangulate);
    }
    TrnTaskRemoveHead(&t->taskMgr, TASK_PREDECIMATE);
    return true;
}

u32 Min(u32 a, u32 b) {
    return a < b ? a : b;
}

// Works a list of chunks from its stored position: each built chunk is charged its cost, then
// worked. The list may grow meanwhile.
template <typename Cost, typename Act>
bool WorkChunks(CTerrain* t, const TArray<TrnCoord>& list, u32* pos, i32* budget, Cost cost, Act act) {
    for (; *pos < list.Count(); ++*pos) {
        // A copy, not a reference: act may append to this same list, and growing may move its
        // storage.
        const TrnCoord c = list[*pos];
        Chunk* chunk = Lookup(t, c.x, c.y);
        if (!Built(chunk))
            continue;
        // The position moves on only after act, so a chunk that could not be paid for is the first
        // one tried next time. Chunks gone or not built are skipped free of charge.
        if (!TrnCharge(budget, cost(chunk)))
            return false;
        act(chunk);
    }
    return true;
}

// Works the decimate task's phases from their stored positions until it is done or the budget
// runs out.
bool WorkDecimate(CTerrain* t, i32* budget) {
    DecimateTask* task = static_cast<DecimateTask*>(TrnTaskHead(t->taskMgr, TASK_DECIMATE));
    ASSERTMSG(task, "task");
    CUpdate& u = t->update;
    u32* pos = u.decimatePos;
    // Phases run in the order triangulate, send splits, build indices, falling straight into the
    // next while the budget lasts. Indices come last because both earlier phases can still change
    // a chunk's triangles.
    for (;;) {
        switch (task->phase) {
            case 0: {
                // About 1.4 units a leaf box plus 200, in integer arithmetic: 100 leaves cost
                // (143300 + 204800) / 1024 = 339. The cap of 1000 is reached from 572 leaves on.
                auto cost = [](const Chunk* c) { return Min(COST_PIECE_MAX, (c->boxNew.leafCount * 1433 + 204800) / 1024); };
                auto triangulate = [&](Chunk* c) {
                    // Triangulating starts the chunk's trees over and with them drops the splits
                    // received from neighbours, so the request that follows has the neighbours
                    // send theirs again. Neighbours that lost a split are appended to the list
                    // being walked and are handled in this same phase.
                    TrnChunkTriangulate(c, t->chunkDims, &u.triangulate, &u.sends);
                    TrnChunkRequestSplits(c, &u.sends);
                    MarkModel(t, c);
                    MarkInstall(t, c);
                };
                if (!WorkChunks(t, u.triangulate, &pos[DECIMATE_POS_TRIANGULATE], budget, cost, triangulate))
                    return false;
                task->phase = u.sends.Count() ? 1 : 2;
                break;
            }
            case 1:
                // The count is read anew each round: applying splits to a receiver can pass
                // further splits on to its own neighbours, which adds entries behind the current
                // one.
                for (; pos[DECIMATE_POS_SENDS] < u.sends.Count(); ++pos[DECIMATE_POS_SENDS]) {
                    const SendEntry e = u.sends[pos[DECIMATE_POS_SENDS]];
                    Chunk* sender = Lookup(t, e.x, e.y);
                    Chunk* receiver = sender ? sender->neighbours[e.direction] : nullptr;
                    // The sender may have been released since the entry was made, or the link to
                    // its neighbour cut; such an entry is skipped without a charge.
                    if (!Built(sender) || !Built(receiver))
                        continue;
                    if (!TrnCharge(budget, COST_SEND))
                        return false;
                    TrnChunkSendSplits(sender, t->chunkDims, receiver, e.direction, &u.sends);
                    MarkModel(t, receiver);
                    MarkInstall(t, receiver);
                }
                task->phase = 2;
                break;
            case 2: {
                auto cost = [](const Chunk* c) { return Min(COST_PIECE_MAX, c->boxNew.leafCount + 100); };
                if (!WorkChunks(t, u.models, &pos[DECIMATE_POS_MODELS], budget, cost, TrnChunkBuildIndices))
                    return false;
                // The lists are emptied together with their positions and only at the very end,
                // since the positions index into them across steps.
                u.triangulate.SetCount(0);
                u.sends.SetCount(0);
                u.models.SetCount(0);
                for (u32& p : u.decimatePos)
                    p = 0;
                TrnTaskRemoveHead(&t->taskMgr, TASK_DECIMATE);
                return true;
            }
            default: ASSERT_SWITCH(task->phase);
        }
    }
}

bool WorkLight(CTerrain* t, i32* budget) {
    if (!TrnCharge(budget, COST_LIGHT))
        return false;
    Chunk* chunk = HeadChunk(t, TASK_LIGHT);
    if (Built(chunk)) {
        chunk->flags = (chunk->flags & ~CHUNK_FLAG_LIGHT_QUEUED) | CHUNK_FLAG_LIGHTING;
        const u32 x = chunk->coord.x * TRN_CHUNK_CELLS, y = chunk->coord.y * TRN_CHUNK_CELLS;
        TrnTexLightRect(&t->texMgr, t, {x, y, x + CHUNK_GRID, y + CHUNK_GRID});
        chunk->flags &= ~CHUNK_FLAG_LIGHTING;
    }
    TrnTaskRemoveHead(&t->taskMgr, TASK_LIGHT);
    return true;
}

bool WorkTexture(CTerrain* t, i32* budget) {
    TextureTask* task = static_cast<TextureTask*>(TrnTaskHead(t->taskMgr, TASK_TEXTURE));
    ASSERTMSG(task, "task");
    Chunk* chunk = Lookup(t, task->x, task->y);
    CTexMgr* tex = &t->texMgr;
    switch (task->phase) {
        case TEXTURE_PHASE_CODES:
            // Only this first phase checks that the chunk is still there. Later phases rely on
            // TrnReleaseRect, which removes the running task along with a chunk flagged as
            // texturing.
            if (!Built(chunk)) {
                TrnTaskRemoveHead(&t->taskMgr, TASK_TEXTURE);
                return true;
            }
            chunk->texLevel = chunk->level;
            // With the queued flag down, a rescan can put a new texture task behind this one while
            // it is still running.
            chunk->flags = (chunk->flags & ~CHUNK_FLAG_TEXTURE_QUEUED) | CHUNK_FLAG_TEXTURING;
            TrnTexComputeCellCodes(tex, t, chunk->coord);
            task->phase = TEXTURE_PHASE_SHADOW;
            return true;
        case TEXTURE_PHASE_SHADOW: return TrnTexShadowPhase(tex, t, task, budget);
        case TEXTURE_PHASE_LIGHT: return TrnTexLightPhase(tex, t, task, budget);
        case TEXTURE_PHASE_BLEND: return TrnTexBlendPhase(tex, t, task, budget);
        case TEXTURE_PHASE_MIP: return TrnTexMipPhase(tex, t, task, budget);
        case TEXTURE_PHASE_FINISH: {
            ASSERTMSG(chunk, "chunk");
            // An unfinished call leaves the texturing flag and the task in place, so the next step
            // resumes the same phase.
            const bool done = chunk->FlagTest(CHUNK_FLAG_CELL_MESH) ? TrnTexFinishHigh(tex, t, task, budget)
                                                                     : TrnTexFinishLow(tex, t, task, budget);
            if (!done)
                return false;
            MarkInstall(t, chunk);
            chunk->flags &= ~CHUNK_FLAG_TEXTURING;
            TrnTaskRemoveHead(&t->taskMgr, TASK_TEXTURE);
            return true;
        }
        default: ASSERT_SWITCH(task->phase);
    }
}

// Passes on whether the active task got something done; false ends the loop in TrnUpdateStep, as
// the budget left is too small for the next piece.
bool Work(CTerrain* t, i32* budget) {
    const u32 taskType = t->taskMgr.m_activeTask;
    switch (taskType) {
        case TASK_BUILD: return WorkBuild(t, budget);
        case TASK_PREDECIMATE: return WorkPredecimate(t, budget);
        case TASK_DECIMATE: return WorkDecimate(t, budget);
        case TASK_LIGHT: return WorkLight(t, budget);
        case TASK_TEXTURE: return WorkTexture(t, budget);
        default: ASSERT_SWITCH(taskType);
    }
}

// Evaluates the levels of the active rect's built chunks and queues the work they need.
bool Rescan(CTerrain* t) {
    CUpdate& u = t->update;
    u.flags &= ~UPDATE_RESCAN;
    bool found = false;
    ForEachBuilt(t, u.activeRect, [&](Chunk* chunk, TrnCoord at) {
        found = true;
        const u32 r = TrnChunkUpdateLevel(chunk, t, u.focus);
        // Bit 0 of the result asks for a full build, bit 1 for a new texture only. With a result
        // of 3 on an idle chunk, QueueBuild queues the texture and predecimate tasks too and sets
        // their flags, so neither is queued a second time below.
        if ((r & 1) && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueBuild(t, chunk, at);
        } else if ((r & 2) && !chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
            Queue(t, TASK_TEXTURE, at);
        }
        if (!chunk->FlagTest(CHUNK_FLAG_PREDECIMATE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_PREDECIMATE_QUEUED;
            Queue(t, TASK_PREDECIMATE, at);
        }
    });
    // Queued after the chunks' own tasks, as it works on what their predecimation collects.
    if (found)
        QueueDecimate(t);
    return found;
}

void InstallAll(CTerrain* t) {
    CUpdate& u = t->update;
    for (const TrnCoord& c : u.installs) {
        Chunk* chunk = Lookup(t, c.x, c.y);
        // Holds because TrnReleaseRect strikes a chunk from the list before releasing it.
        ASSERTMSG(Built(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                  "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        TrnChunkInstall(chunk, t);
    }
    u.installs.SetCount(0);
}

// ---- Visibility ---------------------------------------------------------------------------------------

// The map's visibility grid at the level where a cell is a chunk: 25 rows of one word around
// the eye's chunk.
constexpr u32 VIS_CHUNK_LEVEL = 4;

u32 WindowIndex(float v, float origin, u32 chunks) {
    // The eye clamped into the terrain, as the map's visibility window is placed.
    const float cells = std::floor((v - origin) / (float)TRN_XY_DIST);
    const float high = (float)(chunks * TRN_CHUNK_CELLS);
    // An eye before the near edge gives index 0; one beyond the far edge gives chunks, one past
    // the last index.
    return (u32)(cells > 0 ? (cells < high ? cells : high) : 0.0f) / TRN_CHUNK_CELLS;
}

}  // namespace

// ---- Queue, requeue and release ------------------------------------------------------------------------

void ITerrain::TrnQueueRect(CTerrain* t, const TrnVertexRect& chunks, u32 flags) {
    // Bit 0 has the build compute the error and peak fields again, bit 1 adds a light task. With 0
    // the chunks are built and textured only.
    const u32 mask = (flags & 2 ? (u32)CHUNK_FLAG_LIGHT_QUEUED : 0u) | (flags & 1 ? (u32)CHUNK_FLAG_FIELDS_DIRTY : 0u);
    bool queued = false;
    for (u32 y = chunks.y0; y < chunks.y1; ++y) {
        for (u32 x = chunks.x0; x < chunks.x1; ++x) {
            Chunk* chunk = TrnChunkAcquire(&t->chunkMgr, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
                continue;
            chunk->flags |= mask;
            QueueBuild(t, chunk, {x, y});
            if (flags & 2)
                Queue(t, TASK_LIGHT, {x, y});
            queued = true;
        }
    }
    if (queued)
        QueueDecimate(t);
}

void ITerrain::TrnRequeueRect(CTerrain* t, const TrnVertexRect& chunks, u32 flags) {
    bool built = false;
    // Unlike TrnQueueRect this brings no chunk to life; positions without a built chunk are passed
    // over.
    ForEachBuilt(t, chunks, [&](Chunk* chunk, TrnCoord at) {
        if (flags & 2)
            Queue(t, TASK_LIGHT, at);
        // Bit 0 rebuilds only chunks drawn with a per-cell mesh. The others get a new texture,
        // unless one is already queued.
        if ((flags & 1) && chunk->FlagTest(CHUNK_FLAG_CELL_MESH) && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED)) {
            QueueBuild(t, chunk, at);
            built = true;
        } else if (!chunk->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
            Queue(t, TASK_TEXTURE, at);
        }
    });
    if (built)
        QueueDecimate(t);
}

void ITerrain::TrnReleaseRect(CTerrain* t, const TrnVertexRect& chunks) {
    CTaskMgr* mgr = &t->taskMgr;
    CUpdate& u = t->update;
    // A decimate task in progress is run to its end before any chunk goes, so its lists and
    // positions are reset instead of being left half worked. WorkDecimate may return with its
    // budget spent and the task still at the head, hence the loop.
    if (mgr->m_activeTask == TASK_DECIMATE) {
        const Task* decimate = TrnTaskHead(*mgr, TASK_DECIMATE);
        while (TrnTaskHead(*mgr, TASK_DECIMATE) == decimate) {
            i32 budget = (i32)(FLUSH_BASE * 1000);
            WorkDecimate(t, &budget);
        }
    }
    auto inside = [&](TrnCoord c) { return c.x >= chunks.x0 && c.x < chunks.x1 && c.y >= chunks.y0 && c.y < chunks.y1; };
    // Coordinates remembered for a released chunk become ~0, which no grid position has, so a
    // later chunk at the same place is not mistaken for it.
    if (inside(u.scratchChunk))
        u.scratchChunk = {~0u, ~0u};
    if (inside(t->texMgr.codesChunk))
        t->texMgr.codesChunk = {~0u, ~0u};
    CChunkRectIter it(&t->chunkMgr, chunks);
    Chunk* chunk;
    TrnCoord at;
    while (it.Next(&chunk, &at)) {
        if (!chunk)
            continue;
        // A task already begun has dropped its queued flag, so the table below would not find it;
        // it is taken off the head of its queue instead.
        if (chunk->FlagTest(CHUNK_FLAG_BUILD_PENDING)) {
            TrnTaskRemoveHead(mgr, TASK_BUILD);
            chunk->flags &= ~CHUNK_FLAG_BUILD_PENDING;
        } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
            TrnTexFreeImages(&t->texMgr);
            TrnTaskRemoveHead(mgr, TASK_TEXTURE);
            chunk->flags &= ~CHUNK_FLAG_TEXTURING;
        }
        static const u32 queued[][2] = {{CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD},
                                        {CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE},
                                        {CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT},
                                        {CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE}};
        for (const auto& q : queued) {
            if (chunk->FlagTest(q[0])) {
                TrnTaskRemoveChunk(mgr, q[1], at);
                chunk->flags &= ~q[0];
            }
        }
        if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
            // The last entry fills the gap, so the order is not kept: removing A from A, B, C
            // leaves C, B.
            TrnCoord* ptr = u.installs.Ptr();
            const TrnCoord* term = u.installs.Term();
            while (ptr != term && (ptr->x != at.x || ptr->y != at.y))
                ++ptr;
            ASSERTMSG(ptr != term, "ptr != term");
            *ptr = term[-1];
            u.installs.SetCount(u.installs.Count() - 1);
        }
        for (u32 d = 0; d < DIRECTIONS; ++d) {
            // Neighbours hold plain pointers to this chunk. They are cleared before the release,
            // together with the bit that announces splits from it.
            if (Chunk* n = chunk->neighbours[d]) {
                n->neighbours[d ^ 1] = nullptr;
                n->incomingMask &= (u8) ~(1 << (d ^ 1));
            }
        }
        TrnChunkRelease(&t->chunkMgr, at);
    }
}

// ---- The step -------------------------------------------------------------------------------------------

u32 ITerrain::TrnUpdateStep(CTerrain* t, u32 budgetBase) {
    CUpdate& u = t->update;
    CTaskMgr* mgr = &t->taskMgr;
    if (u.flags & UPDATE_DISABLED)
        return 0;
    // With the queues empty a pending rescan is the only source of work; if it finds no built
    // chunk the step ends here. With tasks queued, the rescan waits for the next key change in the
    // loop.
    if (!mgr->total && (u.flags & UPDATE_RESCAN) && !Rescan(t))
        return 0;
    // A budget passed in overrides everything; otherwise the larger of the set budget and the
    // boost counts. A set budget of 5 with a near boost of 10 gives 10000 units.
    const u32 base = budgetBase ? budgetBase : (u.budgetBase > u.boost ? u.budgetBase : u.boost);
    const i32 start = (i32)(1000 * base);
    i32 budget = start;
    // A jump boost lasts one step. The near boost fades by one a step, 10, 9 and so on to 4, and
    // then rests at 3.
    u.boost = u.boost == BOOST_JUMP ? BOOST_BASE : (u.boost > BOOST_BASE + 1 ? u.boost - 1 : BOOST_BASE);
    bool worked = budget > 0;
    while (worked && budget > 0) {
        const u32 key = TrnTaskActiveKey(mgr);
        // Chunks finished under one key are installed together before work under the next key
        // begins.
        if (key != u.lastKey) {
            InstallAll(t);
            u.lastKey = key;
            if (u.flags & UPDATE_RESCAN)
                Rescan(t);
        }
        if (mgr->m_activeTask == TASK_NONE)
            break;
        worked = Work(t, &budget);
        // No queued task carries an old key any more, so numbering can restart at 0. The last key
        // is reset as well, or a new task with key 0 could match it and the install pass would be
        // skipped.
        if (!mgr->total) {
            u.keyCounter = 0;
            u.lastKey = KEY_NONE;
        }
    }
    return (u32)(start - budget);
}

void ITerrain::TrnCompleteChunk(CTerrain* t, Chunk* chunk, u32 budgetBase) {
    CUpdate& u = t->update;
    const u32 saved = u.flags;
    u.flags &= ~UPDATE_DISABLED;
    // After a jump a single step with the full jump budget takes the place of the loop.
    if (u.boost == BOOST_JUMP) {
        TrnUpdateStep(t, BOOST_JUMP);
    } else {
        // A chunk whose work is not queued would wait for ever: stop when the queues are dry.
        while (chunk->FlagTest(CHUNK_FLAG_NOTIFY_NEIGHBOURS)) {
            TrnUpdateStep(t, budgetBase);
            if (!t->taskMgr.total)
                break;
        }
    }
    u.flags = saved;
}

// ---- Public operations ---------------------------------------------------------------------------------------

void TrnUpdate(CTerrain* terrain, const float focus[3], const float eye[3], bool work) {
    CheckTerrain(terrain);
    // A focus or eye that is not finite leaves the last recorded viewer in force and skips the
    // step too; a NaN would otherwise pass the clamp in FloorCells and reach the integer
    // conversion.
    for (u32 i = 0; i < 3; ++i)
        if (!std::isfinite(focus[i]) || !std::isfinite(eye[i]))
            return;
    RecordViewer(terrain, focus, eye, work);
    if (work)
        TrnUpdateStep(terrain, 0);
}

void TrnSetBudget(CTerrain* terrain, u32 budgetIndex) {
    CheckTerrain(terrain);
    if (budgetIndex >= MAP_TERRAIN_BUDGETS) {
        LogMsg(1, "Terrain: budget index %u ignored.", budgetIndex);
        return;
    }
    // This is a floor for the automatic budget, not a limit: a higher boost still wins in
    // TrnUpdateStep.
    terrain->update.budgetBase = BUDGETS[budgetIndex];
}

void TrnEnableUpdates(CTerrain* terrain, u32 enable) {
    CheckTerrain(terrain);
    CUpdate& u = terrain->update;
    // Stops only the stepping. TrnUpdate still records the viewer and moves the active rect, so
    // tasks gather until updates are enabled again.
    u.flags = enable ? u.flags & ~UPDATE_DISABLED : u.flags | UPDATE_DISABLED;
}

void TrnSetDetailFactor(u32 factor) {
    s_global.detailFactor = factor ? factor : 1;
}

void TrnGetModels(CTerrain* terrain, u32 pass, TArray<HGrModel>* models) {
    CheckTerrain(terrain);
    ASSERTMSG(models, "models");
    const CUpdate& u = terrain->update;
    const TrnVertexRect& r = u.activeRect;
    // Room for two entries a chunk, its model and its seams.
    models->Reserve(models->Count() + 2 * (r.x1 - r.x0) * (r.y1 - r.y0));
    ASSERT(pass < MAP_VIS_TYPES);
    const u32* rows = MapGetVisMask(pass, VIS_CHUNK_LEVEL);
    const u32 ex = WindowIndex(u.eye[0], terrain->rect.x0, terrain->chunkDims.x);
    // Both values are negated so the difference becomes rect.y1 - eye y, matching the rows'
    // direction.
    const u32 ey = WindowIndex(-u.eye[1], -terrain->rect.y1, terrain->chunkDims.y);
    ForEachBuilt(terrain, r, [&](Chunk* chunk, TrnCoord at) {
        const HGrModel seams = (HGrModel)TrnChunkDebugSeams(chunk, terrain);
        // Places the eye's chunk at index 12 of 25. With ex = 20, chunk 8 maps to 0 and chunk 32
        // to 24; chunk 7 wraps round to a huge unsigned value, which the one comparison below
        // rejects as well.
        const u32 i = at.x + RANGE_MAX - ex, j = at.y + RANGE_MAX - ey;
        if (i >= VIS_WINDOW || j >= VIS_WINDOW || !(rows[j] >> i & 1))
            return;
        if (const HGrModel model = (HGrModel)chunk->handles[CHUNK_HANDLE_MODEL])
            models->Add(model);
        if (seams)
            models->Add(seams);
    });
}

void TrnInvalidateRect(CTerrain* terrain, const TrnVertexRect& chunks, u32 flags) {
    CheckTerrain(terrain);
    // Raised before queueing, so the new tasks carry a key of their own.
    ++terrain->update.keyCounter;
    TrnRequeueRect(terrain, chunks, flags);
}

void TrnRebuildRect(CTerrain* terrain, const TrnVertexRect& chunks, u32 flags) {
    CheckTerrain(terrain);
    CUpdate& u = terrain->update;
    ++u.keyCounter;
    TrnQueueRect(terrain, chunks, flags);
    const TrnVertexRect& a = u.activeRect;
    if (chunks.x1 < a.x1) {
        // The chunks right of the rect draw their left neighbours' edges in their per-cell mesh.
        const TrnVertexRect strip{chunks.x1 > a.x0 ? chunks.x1 : a.x0, chunks.y0 > a.y0 ? chunks.y0 : a.y0,
                                  chunks.x1 + 2 < a.x1 ? chunks.x1 + 2 : a.x1, chunks.y1 < a.y1 ? chunks.y1 : a.y1};
        if (strip.x0 < strip.x1 && strip.y0 < strip.y1)
            TrnRequeueRect(terrain, strip, 1);
    }
}

void TrnSetViewRange(CTerrain* terrain, float range) {
    CheckTerrain(terrain);
    // The import refuses ranges that are negative or not finite; far ranges stop at the
    // rounding's limit.
    float chunks = range / TRN_CHUNK_WORLD_SIZE;
    chunks = chunks > 0 ? chunks : 0;
    chunks = chunks < 0x3FFFFF ? chunks : 0x3FFFFF;
    const u32 n = MathRoundU(chunks);
    // At least 3 chunks. The active rect follows only when the focus next enters another chunk,
    // and MoveActiveRect caps the reach at 12 there.
    terrain->update.viewRange = n > 3 ? n : 3;
}

u32 TrnGetViewRange(const CTerrain* terrain) {
    CheckTerrain(terrain);
    return terrain->update.viewRange;
}

void TrnUpdateFlush(CTerrain* terrain) {
    CheckTerrain(terrain);
    // One large step of 5000 thousand units; work beyond that stays queued.
    if (terrain->taskMgr.total)
        TrnUpdateStep(terrain, FLUSH_BASE);
}

void TrnPrefsApply(CTerrain* terrain) {
    CheckTerrain(terrain);
    const u32 quality = TrnPrefsGet(2);
    if (quality == terrain->texMgr.quality)
        return;
    // The quality is set before the rebuild is queued, so the flushed texture tasks already run
    // with it.
    TrnTexSetQuality(&terrain->texMgr, quality);
    TrnRebuildRect(terrain, terrain->update.activeRect, 0);
    terrain->update.flags |= UPDATE_RESCAN;
    TrnUpdateFlush(terrain);
}

u32 TrnPrefsGet(u32 pref) {
    switch (pref) {
        case 1: return s_global.prefs.reflections;
        case 2: return s_global.prefs.texQuality;
        default: ASSERT_SWITCH(pref);
    }
}

void TrnPrefsSet(u32 pref, u32 value) {
    Prefs& p = s_global.prefs;
    // Only stores the value for all terrains; a new texture quality reaches a terrain through
    // TrnPrefsApply. Other preference numbers are ignored here.
    if (pref == 1) {
        p.reflections = value;
        ASSERTMSG(p.reflections < MAP_PREF_REFLECTIONS_TERM, "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    } else if (pref == 2) {
        p.texQuality = value;
        ASSERTMSG(p.texQuality < MAP_PREF_TEX_QUALITY_TERM, "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    }
}
