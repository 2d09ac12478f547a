// Tooltips: a frame's description of the tooltip frame to create next to it, and the one
// tooltip that is shown at a time (the root's child -1).
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// Keeps a tooltip description on each frame that has one and shows the description of the active
// owner, held in tipActive, as a popup under the root. FrameTipSetActive changes the owner,
// TipShow builds and places the popup, and the setters go through Reshow so that a visible tooltip
// follows its record. Creating, measuring or destroying a frame can run handlers that change this
// state, so ids, tipActive and the record are checked or read again after such calls.
constexpr u32 TIP_DEFAULT_PLACEMENT = FrameTipPoint::X1 | FrameTipPoint::Y1;  // 12
// With both defaults the tooltip's bottom left meets the owner's top right: an owner from 10, 10
// to 50, 30 puts it at 50, 30.
constexpr u32 TIP_DEFAULT_ANCHOR = FrameTipPoint::Y0 | FrameTipPoint::X0;     // 3

CFrame* Checked(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameFromId(frameId);
}

CFrame* TipFrame() {
    FrameGlobals& g = FrameG();
    if (g.codeTable.Empty())
        return nullptr;
    return FrameFindChild(FrameGetRoot(), FRAME_CHILD_TOOLTIP);
}

// The copied create data lies directly behind the record, in the same block.
u8* TipData(FrameTipRecord* rec) {
    return reinterpret_cast<u8*>(rec + 1);
}

void DestroyTipFrame() {
    if (CFrame* tip = TipFrame())
        FrameDestroyFrame(tip);
}

// Where a point of a rectangle lies by the point flags.
float PointX(u32 flags, float x0, float x1) {
    if (flags & FrameTipPoint::X0)
        return x0;
    if (flags & FrameTipPoint::X1)
        return x1;
    return (x0 + x1) / 2;
}

float PointY(u32 flags, float y0, float y1) {
    if (flags & FrameTipPoint::Y0)
        return y0;
    if (flags & FrameTipPoint::Y1)
        return y1;
    return (y0 + y1) / 2;
}

void TipShow(CFrame* owner) {
    FrameGlobals& g = FrameG();
    ASSERTMSG(owner == g.tipActive, "this == s_active");
    FrameTipRecord* rec = owner->tip;
    if (!rec || !rec->frameProc)
        return;
    CFrame* tip = FrameCreateFrame(FrameGetRoot(), rec->style | FRAME_STYLE_POPUP, FRAME_CHILD_TOOLTIP,
                                   rec->frameProc, rec->createParam, nullptr);
    if (!tip)
        return;  // a notification handler destroyed it at once
    // The tooltip ignores the mouse once the mouse part exists.
    FrameId tipId = tip->msg.m_frameId;
    FrameVec2 size = FrameMeasureFrame(tip, FrameVec2{0, 0});
    // Measuring may have destroyed the tooltip or changed the owner. A released owner is no longer
    // tipActive, so this test comes before owner is read again.
    if (!FrameIsValid(tipId) || g.tipActive != owner)
        return;
    rec = owner->tip;
    const FrameRect& r = owner->rect.m_frame;
    float x = PointX(rec->placementFlags, r.x0, r.x1);
    float y = PointY(rec->placementFlags, r.y0, r.y1);
    // Subtracting the anchor point within the tooltip makes the two points meet. A tooltip 20 wide
    // with no X anchor flag, placed at 50, starts at 50 - 10 = 40.
    x -= PointX(rec->anchorFlags, 0, size.x);
    y -= PointY(rec->anchorFlags, 0, size.y);
    FrameSetRect(tipId, FrameVec2{x + rec->offsetX, y + rec->offsetY}, size);
}

// Re-shows the tooltip of an active owner after its record changed.
void Reshow(CFrame* f) {
    if (FrameG().tipActive != f)
        return;
    DestroyTipFrame();
    // Destroying the old tooltip may have moved the active owner on, and then f must not be shown.
    if (FrameG().tipActive == f)
        TipShow(f);
}

// Makes room for the record plus dataBytes behind it. A block that is already large enough is
// kept, and placement settings survive both reuse and growth.
FrameTipRecord* GrowRecord(CFrame* f, u32 dataBytes) {
    FrameTipRecord* rec = f->tip;
    size_t bytes = sizeof(FrameTipRecord) + dataBytes;
    if (!rec) {
        rec = static_cast<FrameTipRecord*>(MEMALLOC(bytes, MEM_FLAG_ZERO));
        rec->placementFlags = TIP_DEFAULT_PLACEMENT;
        rec->anchorFlags = TIP_DEFAULT_ANCHOR;
    } else if (MemSize(rec) < bytes) {
        rec = static_cast<FrameTipRecord*>(MEMREALLOC(rec, bytes, 0));
        // The create parameter pointed into the old block.
        if (rec->createBytes)
            rec->createParam = reinterpret_cast<uintptr_t>(TipData(rec));
    }
    f->tip = rec;
    return rec;
}

}  // namespace

bool FrameTipIsTipFrame(const CFrame* f) {
    // The child id alone is not enough: the parent must also be the root, the frame without a
    // parent.
    return f->rel.m_parent && !f->rel.m_parent->rel.m_parent && f->msg.m_childId == FRAME_CHILD_TOOLTIP;
}

void FrameTipSetActive(CFrame* f) {
    FrameGlobals& g = FrameG();
    if (f == g.tipActive)
        return;
    CFrame* tip = TipFrame();
    if (tip && f) {
        // An owner inside the tooltip itself changes nothing, otherwise reaching the tooltip would
        // destroy it.
        for (CFrame* a = f; a; a = a->rel.m_parent) {
            if (a == tip)
                return;
        }
    }
    // The id is taken while f is still alive, because after the destruction the pointer may no
    // longer be read.
    FrameId id = FrameIdOf(f);
    if (tip)
        FrameDestroyFrame(tip);
    if (f && !FrameIsValid(id))
        f = nullptr;  // a handler of the old tooltip took the new owner with it
    // Stored even when f has no record, so that a later FrameSetTooltip on it shows the tooltip at
    // once.
    g.tipActive = f;
    if (f) {
        ASSERTMSG(FrameIsValid(f->msg.m_frameId), "CMsg::Validate(id)");
        TipShow(f);
    }
}

void FrameTipSetActiveFrame(FrameId frameId) {
    FrameTipSetActive(frameId ? FrameFromId(frameId) : nullptr);
}

void FrameTipRelease(CFrame* f) {
    FrameGlobals& g = FrameG();
    if (g.tipActive == f) {
        // Cleared before the destruction, so a handler that changes the record of f cannot bring
        // the tooltip back through Reshow.
        g.tipActive = nullptr;
        DestroyTipFrame();
    }
    if (f->tip) {
        MemFree(f->tip);
        f->tip = nullptr;
    }
}

void FrameSetTooltip(FrameId frameId, u32 style, FrameProc frameProc, uintptr_t createParam, u32 createBytes) {
    ASSERTMSG(frameProc, "frameProc");
    ASSERTMSG(!createBytes || createParam, "!createBytes || createParam");
    CFrame* f = Checked(frameId);
    FrameTipRecord* rec = GrowRecord(f, createBytes);
    rec->style = style;
    rec->frameProc = frameProc;
    rec->createBytes = createBytes;
    if (createBytes) {
        // The bytes are copied, so the caller's buffer need not outlive the call. With createBytes
        // 0 the parameter is passed on as a plain word.
        MemMove(TipData(rec), reinterpret_cast<const void*>(createParam), createBytes);
        rec->createParam = reinterpret_cast<uintptr_t>(TipData(rec));
    } else {
        rec->createParam = createParam;
    }
    Reshow(f);
}

void FrameSetTooltipPlacement(FrameId frameId, u32 placementFlags, u32 anchorFlags, FrameVec2 offset) {
    CFrame* f = Checked(frameId);
    FrameTipRecord* rec = f->tip;
    if (!rec) {
        // Placement may be set before the tooltip. This record has no frameProc, so TipShow skips
        // it until FrameSetTooltip fills it in.
        rec = static_cast<FrameTipRecord*>(MEMALLOC(sizeof(FrameTipRecord), MEM_FLAG_ZERO));
        f->tip = rec;
    }
    rec->placementFlags = placementFlags;
    rec->anchorFlags = anchorFlags;
    rec->offsetX = offset.x;
    rec->offsetY = offset.y;
    Reshow(f);
}

void FrameClearTooltip(FrameId frameId) {
    CFrame* f = Checked(frameId);
    // tipActive stays on f, so a new description shows without another change of owner. Placement
    // is dropped with the record, and the next FrameSetTooltip starts from the defaults.
    if (FrameG().tipActive == f)
        DestroyTipFrame();
    if (f->tip) {
        MemFree(f->tip);
        f->tip = nullptr;
    }
}

bool FrameHasTooltip(FrameId frameId) {
    return Checked(frameId)->tip != nullptr;
}
