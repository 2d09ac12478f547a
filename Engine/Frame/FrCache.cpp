// The render cache: the frame order (every drawn frame with its draw-order key, sorted) and the
// draw list (viewport changes, batches of models, model-render calls) built from it. Each is
// rebuilt only when it became invalid; an unchanged interface only replays the draw list.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrRender.h"

namespace {

// The values reach the visitor of FrameCacheVisitDrawList, so they are visible outside this cache.
enum : u32 {
    CMD_BATCH = 0,
    CMD_RENDER_MODELS = 1,
    CMD_CLIENT_VIEWPORT = 2,
    CMD_FRAME_VIEWPORT = 3,
};

// For a batch, index and count give a range in CacheState::models. For the other types, index
// points into CacheState::frames and count is 0.
struct DrawCommand {
    u32 type;
    u32 index;
    u32 count;
};

// Layers first to last, both included, drawn in one viewport: the client rectangle or the whole
// frame's.
struct LayerGroup {
    u32 first, last;
    bool client;
    u32 command;
};
// In drawing order: layers 0 to 3 lie below the client area's layers 4 to 8, and layer 9 goes on
// top, again in the frame's viewport.
constexpr LayerGroup LAYER_GROUPS[3] = {
    {0, 3, false, CMD_FRAME_VIEWPORT},
    {4, 8, true, CMD_CLIENT_VIEWPORT},
    {9, 9, false, CMD_FRAME_VIEWPORT},
};

// Emptiness is the mark for invalid: no entries in order means the order must be rebuilt, no
// commands means the draw list must be. The bins are scratch space for a build and keep their
// storage between builds.
struct CacheState {
    i32 count = 0;
    TArray<CFrame*> order{64};
    TArray<DrawCommand> commands{64};
    TArray<HGrModel> models{256};
    TArray<CFrame*> frames{64};
    TArray<TArray<HGrModel>> bins{16};
    u32 drawListBuilds = 0;
};

CacheState& S() {
    static CacheState s;
    return s;
}

bool Hidden(const CFrame* f) {
    return FrameTestState(f, FRAME_STATE_HIDING_BITS);
}

// Popups and overlays are walked from their own lists, and Walk tests just the frame it is given,
// so hidden ancestors have to be found here.
bool VisibleInTree(const CFrame* f) {
    for (; f; f = f->rel.m_parent) {
        if (Hidden(f))
            return false;
    }
    return true;
}

// Gives the frame its key, the children higher ones, and raises runningMax to the highest key
// below. Neighbours of equal priority share a key so their models can batch; a new priority starts
// above all drawn so far. Under key 5, children of priority 0, 0 and 1 get 6, 6 and, if the first
// has a child at 7, 8.
void Walk(CFrame* f, u32 key, u32* runningMax) {
    CacheState& s = S();
    if (Hidden(f))
        return;
    // A hideable frame that is switched off is left out itself, but its children are still walked
    // and its old key stays in place.
    if (!(FrameTestState(f, FRAME_STATE_HIDEABLE) && FrameG().hideableCounter < 0)) {
        f->renderCache.m_drawOrder = key;
        s.order.Add(f);
    }
    u32 subtreeMax = key;
    u32 childKey = key + 1;
    bool first = true;
    i32 lastPriority = 0;
    for (CFrame* c = FrameListFirst(f->rel.m_depthList); c; c = FrameListNext(f->rel.m_depthList, c)) {
        // BuildOrder places these above the tree; walking them here would list them twice.
        if (c->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            continue;
        if (!first && c->rel.m_priority != lastPriority)
            childKey = subtreeMax + 1;
        first = false;
        lastPriority = c->rel.m_priority;
        // A hidden child returns from Walk without touching this, so it still counts with its own
        // key.
        u32 childMax = childKey;
        Walk(c, childKey, &childMax);
        subtreeMax = std::max(subtreeMax, childMax);
    }
    *runningMax = std::max(*runningMax, subtreeMax);
}

void BuildOrder() {
    CacheState& s = S();
    FrameGlobals& g = FrameG();
    s.order.SetCount(0);
    u32 runningMax = 0;
    if (g.root)
        Walk(g.root, 0, &runningMax);
    for (CFrame* p = g.popups.Head(); p; p = g.popups.Next(p)) {
        // Each popup starts one above the highest key so far, so the whole of it covers the tree
        // and the popups before it.
        if (VisibleInTree(p))
            Walk(p, runningMax + 1, &runningMax);
    }
    TArray<CFrame*> overlays{16};
    for (CFrame* o = g.overlays.Head(); o; o = g.overlays.Next(o))
        overlays.Add(o);
    // Sorting a copy leaves the global list alone. Overlays of equal priority keep their order in
    // that list.
    if (overlays.Count())
        std::stable_sort(&overlays[0], &overlays[0] + overlays.Count(),
                         [](const CFrame* a, const CFrame* b) { return a->rel.m_priority < b->rel.m_priority; });
    for (u32 i = 0; i < overlays.Count(); ++i) {
        if (VisibleInTree(overlays[i]))
            Walk(overlays[i], runningMax + 1, &runningMax);
    }
    // The walk goes depth first, so frames sharing a key can lie apart. Sorting brings them
    // together, which BuildDrawList needs as it flushes at each change of key; a stable sort keeps
    // their walk order.
    if (s.order.Count())
        std::stable_sort(&s.order[0], &s.order[0] + s.order.Count(), [](const CFrame* a, const CFrame* b) {
            return a->renderCache.m_drawOrder < b->renderCache.m_drawOrder;
        });
}

void ReleaseDrawList() {
    CacheState& s = S();
    // Gives back the references FlushBins took, once for each listed model.
    if (s.models.Count())
        GrModelReleaseCacheRefs(s.models.Count(), &s.models[0]);
    s.models.SetCount(0);
    s.commands.SetCount(0);
    s.frames.SetCount(0);
}

// Turns each filled bin into one batch, in bin order, and takes the cache references on its
// models. The bins end up empty but keep their storage.
void FlushBins() {
    CacheState& s = S();
    for (u32 b = 0; b < s.bins.Count(); ++b) {
        TArray<HGrModel>& bin = s.bins[b];
        if (!bin.Count())
            continue;
        const u32 first = s.models.Count();
        s.models.Add(&bin[0], bin.Count());
        s.commands.Add(DrawCommand{CMD_BATCH, first, bin.Count()});
        GrModelAddCacheRefs(bin.Count(), &bin[0]);
        bin.SetCount(0);
    }
}

bool RectEqual(const FrameRect& a, const FrameRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Clamped to the interface first, so a rectangle wholly outside collapses to no area and counts as
// invisible, as does an empty one.
bool RectVisible(const FrameRect& r) {
    const FrameGlobals& g = FrameG();
    const float x0 = std::clamp(r.x0, 0.0f, g.rootWidth), x1 = std::clamp(r.x1, 0.0f, g.rootWidth);
    const float y0 = std::clamp(r.y0, 0.0f, g.rootHeight), y1 = std::clamp(r.y1, 0.0f, g.rootHeight);
    return x1 > x0 && y1 > y0;
}

u32 FrameIndex(CFrame* f) {
    CacheState& s = S();
    // The commands of one frame are added in a row, so comparing with the last entry is enough to
    // avoid duplicates.
    if (!s.frames.Count() || *s.frames.Top() != f)
        s.frames.Add(f);
    return s.frames.Count() - 1;
}

void BuildDrawList() {
    CacheState& s = S();
    ReleaseDrawList();
    ++s.drawListBuilds;
    FrameRect prevRect{0, 0, 0, 0};
    bool prevVisible = false;
    u32 prevKey = 0;
    for (u32 i = 0; i < s.order.Count(); ++i) {
        CFrame* f = s.order[i];
        // Frames with a higher key must cover the earlier ones, so nothing may be batched across
        // the change.
        if (f->renderCache.m_drawOrder != prevKey) {
            FlushBins();
            prevKey = f->renderCache.m_drawOrder;
        }
        bool owesModelRender = (f->style & FRAME_STYLE_MODEL_RENDER) != 0;
        // The n-th filled layer of a frame goes into bin n, shared with other frames of the same
        // key and viewport. Two frames with layers 1 and 5 filled, whose frame and client
        // rectangles are all equal, give two batches instead of four.
        u32 bin = 0;
        bool nextFrame = false;
        for (const LayerGroup& group : LAYER_GROUPS) {
            const FrameRect r = group.client ? FrameClientViewportRect(f) : FrameFrameViewportRect(f);
            // An unchanged rectangle needs no new viewport command, which is what lets models of
            // several frames share a batch. Its visibility is remembered as well.
            if (RectEqual(r, prevRect)) {
                if (!prevVisible)
                    continue;
            } else {
                prevRect = r;
                prevVisible = RectVisible(r);
                if (!prevVisible)
                    continue;
                // What is binned so far belongs to the previous viewport and must be drawn before
                // the switch.
                FlushBins();
                s.commands.Add(DrawCommand{group.command, FrameIndex(f), 0});
            }
            if (owesModelRender && group.client) {
                // The frame's models draw over everything before it: quads still binned from
                // earlier frames in the same viewport go out first.
                FlushBins();
                s.commands.Add(DrawCommand{CMD_RENDER_MODELS, FrameIndex(f), 0});
                owesModelRender = false;
            }
            for (u32 layer = group.first; layer <= group.last; ++layer) {
                while (s.bins.Count() <= bin)
                    s.bins.Add(TArray<HGrModel>(64));
                const u32 before = s.bins[bin].Count();
                if (!FrameContentCollectLayer(f, layer, &s.bins[bin])) {
                    // A false result ends this group, and the whole frame too, unless its
                    // model-render call is still owed: then the client group has to be reached
                    // first.
                    nextFrame = !owesModelRender;
                    break;
                }
                // A layer that added nothing leaves its bin for the next one, so empty layers do
                // not spread a frame over more batches.
                if (s.bins[bin].Count() != before)
                    ++bin;
            }
            if (nextFrame)
                break;
        }
    }
    FlushBins();
}

// The viewport rectangle in 0..1 across the interface; false (logged) when it is inverted.
bool NormalizedViewport(const FrameRect& r, const char* which, float out[4]) {
    const FrameGlobals& g = FrameG();
    // Each edge is limited on one side only, so a rectangle beyond the interface comes out
    // inverted. At a width of 800, x from 900 to 1000 gives 1.125 and 1.0 and is refused; a width
    // of zero passes.
    out[0] = std::max(0.0f, r.x0 / g.rootWidth);
    out[1] = std::max(0.0f, r.y0 / g.rootHeight);
    out[2] = std::min(1.0f, r.x1 / g.rootWidth);
    out[3] = std::min(1.0f, r.y1 / g.rootHeight);
    if (out[2] >= out[0] && out[1] <= out[3])
        return true;
    LOG_AT(1, "FrCache: ignored invalid %s viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)", which, (double)out[0],
           (double)out[1], (double)out[2], (double)out[3]);
    return false;
}

void Render(float seconds) {
    CacheState& s = S();
    // Follows the viewport last set, so that a frame rendering its own models is told where it
    // draws.
    float viewport[4] = {0, 0, 1, 1};
    for (u32 i = 0; i < s.commands.Count(); ++i) {
        // Copied, because a message handler may empty the command array during the replay.
        const DrawCommand cmd = s.commands[i];
        switch (cmd.type) {
        case CMD_BATCH:
            GrDeviceRenderModels(nullptr, cmd.count, reinterpret_cast<const void* const*>(&s.models[cmd.index]), 1);
            break;
        case CMD_RENDER_MODELS: {
            CFrame* f = s.frames[cmd.index];
            // Tested at replay, not when the list is built, so the command stays in the list while
            // the bit is set.
            if (FrameTestState(f, FRAME_STATE_NO_MODEL_RENDER))
                break;
            struct {
                float seconds;
                float viewport[4];
            } msg{seconds, {viewport[0], viewport[1], viewport[2], viewport[3]}};
            const u32 stamp = FrameG().releases;
            FrameMsgSend(f, FRAME_MSG_RENDER_MODELS, (uintptr_t)&msg, 0);
            // A frame that went away, or a layer that changed, ends this replay.
            if (FrameG().releases != stamp || !s.commands.Count())
                return;
            break;
        }
        case CMD_CLIENT_VIEWPORT:
        case CMD_FRAME_VIEWPORT: {
            const bool client = cmd.type == CMD_CLIENT_VIEWPORT;
            CFrame* f = s.frames[cmd.index];
            float r[4];
            // A refused rectangle leaves the previous viewport in force, both on the device and in
            // the copy.
            if (NormalizedViewport(client ? FrameClientViewportRect(f) : FrameFrameViewportRect(f),
                                   client ? "client" : "frame", r)) {
                std::copy(r, r + 4, viewport);
                GrDeviceSetViewport(nullptr, viewport);
            }
            break;
        }
        default:
            ASSERT_SWITCH(cmd.type);
        }
    }
    const float whole[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, whole);
}

}  // namespace

void FrameCacheInit(CFrame* f) {
    f->renderCache.m_drawOrder = 0;
    ++S().count;
    FrameCacheInvalidateOrder();
}

void FrameCacheRelease(CFrame* f) {
    CacheState& s = S();
    // The cached arrays hold plain frame pointers, so they must be emptied before the frame is
    // deleted.
    FrameCacheInvalidateOrder();
    ASSERTMSG(s.count, "s_cacheCount");
    (void)f;
    // The last frame to go also gives back the arrays' storage.
    if (--s.count == 0) {
        ReleaseDrawList();
        s.order.SetAlloc(0, 0);
        s.commands.SetAlloc(0, 0);
        s.models.SetAlloc(0, 0);
        s.frames.SetAlloc(0, 0);
        s.bins.SetAlloc(0, 0);
    }
}

void FrameCacheOnStateChange(CFrame*, u32 newState, u32 changed) {
    if (FrameStateVisibilityChanged(newState, changed))
        FrameCacheInvalidateOrder();
}

void FrameCacheInvalidateOrder() {
    CacheState& s = S();
    // The draw list is built from the order, so it goes too.
    s.order.SetCount(0);
    ReleaseDrawList();
    FrameMouseInvalidate();
}

// Keeps the order, so the next draw only collects the models again.
void FrameCacheInvalidateDrawList() {
    ReleaseDrawList();
}

// The pointer leads into the cached order and holds only until that is next invalidated. When
// nothing is drawn the result is null with a count of 0, and the order is built again on the next
// call.
CFrame* const* FrameCacheGetFrames(u32* count) {
    ASSERTMSG(count, "count");
    CacheState& s = S();
    if (!s.order.Count()) {
        BuildOrder();
        // FrameCacheDraw, finding the order filled, rebuilds the list only when there are no
        // commands, so none may remain from an earlier order.
        ReleaseDrawList();
    }
    *count = s.order.Count();
    return s.order.Count() ? &s.order[0] : nullptr;
}

u32 FrameCacheGetOrder(CFrame* f) {
    u32 count;
    // Called to bring the keys up to date. A frame left out of the order still returns the key
    // from an earlier build, or 0 if it had none.
    FrameCacheGetFrames(&count);
    return f->renderCache.m_drawOrder;
}

// Searches the order, so a frame that is not drawn gives 0 instead of an old key. The root's key
// is 0 as well, so 0 alone does not tell the two apart.
u32 FrameCacheDrawnOrder(const CFrame* f) {
    u32 count;
    CFrame* const* frames = FrameCacheGetFrames(&count);
    for (u32 i = 0; i < count; ++i) {
        if (frames[i] == f)
            return f->renderCache.m_drawOrder;
    }
    return 0;
}

void FrameCacheDraw(float seconds) {
    CacheState& s = S();
    // A missing order makes both steps necessary, a missing draw list just the second; otherwise
    // the stored commands are replayed as they are.
    if (!s.order.Count()) {
        BuildOrder();
        BuildDrawList();
    } else if (!s.commands.Count()) {
        BuildDrawList();
    }
    Render(seconds);
}

FrameId FrameCacheFrameAt(u32 index, u32* count) {
    u32 n;
    CFrame* const* frames = FrameCacheGetFrames(&n);
    if (count)
        *count = n;
    // An index past the end gives id 0; the count is stored either way.
    return index < n ? FrameIdOf(frames[index]) : 0;
}

u32 FrameGetDrawOrder(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameCacheGetOrder(FrameFromId(frameId));
}

u32 FrameCacheDrawListBuilds() {
    return S().drawListBuilds;
}

// Brings the cache up to date as FrameCacheDraw does, but reports the commands instead of drawing
// them. A batch comes with its models and frame id 0, the other commands with a frame id and no
// models. The model pointer leads into the cache and holds until the list is released.
void FrameCacheVisitDrawList(FrameDrawListVisitor visit, void* context) {
    CacheState& s = S();
    if (!s.order.Count()) {
        BuildOrder();
        BuildDrawList();
    } else if (!s.commands.Count()) {
        BuildDrawList();
    }
    for (u32 i = 0; i < s.commands.Count(); ++i) {
        const DrawCommand& c = s.commands[i];
        if (c.type == CMD_BATCH)
            visit(context, c.type, 0, c.count, &s.models[c.index]);
        else
            visit(context, c.type, FrameIdOf(s.frames[c.index]), 0, nullptr);
    }
}
