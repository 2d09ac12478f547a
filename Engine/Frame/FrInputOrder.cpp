// The draw order that input routing reads: which frame lies on top for the hit test, and which of
// two frames is drawn later when hotkeys tie. Frames hidden by state are left out with their
// subtrees; hideable frames go while the interface is hidden; popups follow the root's tree in
// the popup order and overlays follow the popups by their z-order priority. Siblings of one
// priority share a key (they do not overlap); a higher priority starts past the earlier
// siblings' subtrees.
#include <algorithm>

#include "Engine/Frame/FrameInt.h"

namespace {

struct Ordered {
    CFrame* frame;
    u32 key;
};

TArray<Ordered> s_walk;
TArray<CFrame*> s_frames;

void Walk(CFrame* f, u32 key, u32* runningMax) {
    if (f->state & FRAME_STATE_HIDING_BITS)
        return;
    if (!((f->state & FRAME_STATE_HIDEABLE) && !FrameHideableFramesShown()))
        s_walk.Add(Ordered{f, key});
    u32 subtreeMax = key;
    u32 childKey = key + 1;
    bool first = true;
    i32 previous = 0;
    for (CFrame* c = f->rel.m_depthList.Head(); c; c = f->rel.m_depthList.Next(c)) {
        if (!first && c->rel.m_priority != previous)
            childKey = subtreeMax + 1;
        first = false;
        previous = c->rel.m_priority;
        if (FrameIsPopupOrOverlay(c))
            continue;
        Walk(c, childKey, &subtreeMax);
    }
    if (subtreeMax > *runningMax)
        *runningMax = subtreeMax;
}

bool VisibleUp(const CFrame* f) {
    for (; f; f = f->rel.m_parent) {
        if (f->state & FRAME_STATE_HIDING_BITS)
            return false;
    }
    return true;
}

void Build() {
    s_walk.Truncate(0);
    FrameGlobals& g = FrameG();
    CFrame* root = g.root;
    if (!root)
        return;
    u32 runningMax = 0;
    Walk(root, 0, &runningMax);
    for (CFrame* p = g.popups.Head(); p; p = g.popups.Next(p)) {
        if (VisibleUp(p))
            Walk(p, runningMax + 1, &runningMax);
    }
    TArray<CFrame*> overlays;
    for (CFrame* o = g.overlays.Head(); o; o = g.overlays.Next(o))
        overlays.Add(o);
    std::stable_sort(overlays.begin(), overlays.end(),
                     [](const CFrame* a, const CFrame* b) { return a->rel.m_priority < b->rel.m_priority; });
    for (CFrame* o : overlays) {
        if (VisibleUp(o))
            Walk(o, runningMax + 1, &runningMax);
    }
    std::stable_sort(s_walk.begin(), s_walk.end(), [](const Ordered& a, const Ordered& b) { return a.key < b.key; });
}

}  // namespace

CFrame* const* FrameInputOrderFrames(u32* count) {
    Build();
    s_frames.Truncate(0);
    for (const Ordered& o : s_walk)
        s_frames.Add(o.frame);
    *count = s_frames.Count();
    return s_frames.Count() ? &s_frames[0] : nullptr;
}

u32 FrameInputOrderKey(const CFrame* f) {
    Build();
    for (const Ordered& o : s_walk) {
        if (o.frame == f)
            return o.key;
    }
    return 0;
}

void FrameInputOrderRelease() {
    s_walk.SetAlloc(0, 0);
    s_frames.SetAlloc(0, 0);
}
