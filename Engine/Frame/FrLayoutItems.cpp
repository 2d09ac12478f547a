// Anchor layout: a frame's list of layout items, each naming a child by child id. The first
// items anchor to one of nine zones of the frame (corners, edge centres, centre); later items
// attach to an earlier one and grow its zone. The same items give the frame's desired size.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"

using namespace FrameLayoutFlag;

namespace {

// A zone's index is row * 3 + column, with the columns in the order centre, left, right and the
// rows bottom, middle, top. Zone 5 is thus row 1, column 2: the middle of the right edge.
constexpr u32 ZONES = 9;

struct PlacedItem {
    u32 childId;
    u32 flags;  // as inherited
    FrameRect rect;
};

// Lives for one pass over the items. Items find their sibling among those already in placed, so
// they have to be handled in list order.
struct LayoutState {
    float W, H;
    FrameRect zones[ZONES];
    TArray<PlacedItem> placed;
};

// Each zone starts as a single point on its anchor, so it counts as empty until PlaceItem grows
// it, and a side zone keeps touching its frame edge while it grows.
void InitState(LayoutState* s, FrameVec2 size) {
    float W = size.x, H = size.y;
    s->W = W;
    s->H = H;
    const float xs[3] = {W / 2, 0, W};
    const float ys[3] = {0, H / 2, H};
    for (u32 z = 0; z < ZONES; ++z)
        s->zones[z] = FrameRect{xs[z % 3], ys[z / 3], xs[z % 3], ys[z / 3]};
}

// LEFT wins over RIGHT and BOTTOM over TOP when both are set. Flags of 0 give column 0 and row 1,
// the zone in the middle of the frame.
u32 ZoneOf(u32 flags) {
    u32 column = (flags & LEFT) ? 1 : (flags & RIGHT) ? 2 : 0;
    u32 row = (flags & BOTTOM) ? 0 : (flags & TOP) ? 2 : 1;
    return row * 3 + column;
}

// A zone of the centre column has to stay centred, so its width is twice its longer reach from the
// middle. With W = 200 and a zone from 90 to 130 the reaches are 10 and 30, which gives 60, not
// 40.
float ZoneWidth(const LayoutState& s, u32 z) {
    const FrameRect& r = s.zones[z];
    if (z % 3 == 0)
        return 2 * std::max(r.x1 - s.W / 2, s.W / 2 - r.x0);
    return r.x1 - r.x0;
}

float ZoneHeight(const LayoutState& s, u32 z) {
    const FrameRect& r = s.zones[z];
    if (z / 3 == 1)
        return 2 * std::max(r.y1 - s.H / 2, s.H / 2 - r.y0);
    return r.y1 - r.y0;
}

// No extent on one axis is enough: a zone that holds only items of zero height counts as empty
// even if they are wide.
bool ZoneEmpty(const FrameRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// The index of the sibling among the placed items, or -1.
i32 FindSibling(const LayoutState& s, u32 siblingId) {
    // With nothing placed yet this gives 0 - 1 = -1, the same answer as a failed search.
    if (siblingId == FRAME_LAYOUT_PREVIOUS)
        return (i32)s.placed.Count() - 1;
    // Searched from the end, so when a child id was placed twice the later entry is the one
    // attached to.
    for (u32 i = s.placed.Count(); i-- > 0;) {
        if (s.placed[i].childId == siblingId)
            return (i32)i;
    }
    return -1;
}

// The flags of one axis: attach after (right of / above) and before (left of / below) the
// sibling, align with its low (left / bottom) and high (right / top) edge.
struct AxisFlags {
    u32 after, before, low, high;
};

// The size available on one axis to an item attached to a sibling spanning r0..r1.
float AvailableOnAxis(u32 a, AxisFlags ax, float r0, float r1, float offset, float size, float gap) {
    // The first matching flag decides, in the same order as in PositionOnAxis; the two must agree,
    // or an item would be measured for a different space than the one it is put in. The offset
    // counts here because PlaceItem shifts the item by it afterwards.
    if (a & ax.after)
        return size - r1 - offset - gap;
    if (a & ax.before)
        return offset + r0 - gap;
    if (a & ax.low)
        return size - r0 - offset;
    if (a & CENTER) {
        // A centred item grows both ways, so the nearer frame edge limits it. For a sibling from
        // 20 to 60 in a size of 100, c is 40 and the item may be 2 * 40 = 80 long.
        float c = (r0 + r1) / 2;
        return 2 * std::min(offset + c, size - c - offset);
    }
    if (a & ax.high)
        return offset + r1;
    return size;
}

// The low edge on one axis of an attached item of length len; inherited flags f decide when
// the item's own flags do not.
float PositionOnAxis(u32 a, u32 f, AxisFlags ax, float r0, float r1, float len, float size, float gap) {
    // For a sibling from 20 to 60, a length of 30 and a gap of 5: after gives 65, before -15, low
    // 20, centred 25 and high 30. The offset is left to the caller, which also clamps the result.
    if (a & ax.after)
        return r1 + gap;
    if (a & ax.before)
        return r0 - len - gap;
    if (a & ax.low)
        return r0;
    if (a & CENTER)
        return (r0 + r1) / 2 - len / 2;
    if (a & ax.high)
        return r1 - len;
    return (f & ax.low) ? 0 : (f & ax.high) ? size - len : (size - len) / 2;
}

// Handles one item for both passes: finds the sibling's rectangle, settles the size, then the
// position, and grows the zone. With placing false the child is measured but not moved, and the
// result is left in s alone. The measuring can run handlers that destroy frame itself, so frame is
// not used after it and callers must check their frame on return.
void PlaceItem(CFrame* frame, LayoutState& s, FrameLayoutItem& item, bool placing) {
    const u32 a = item.anchorFlags;
    const float W = s.W, H = s.H;
    CFrame* child = FrameFindChildCached(frame, item.childId, &item.cachedChild);
    bool topLevel = child && FrameIsPopupOrOverlay(child);
    // A skipped item gets no entry in placed, so for the next item FRAME_LAYOUT_PREVIOUS means the
    // one before it.
    if (!placing && topLevel)
        return;
    float ox = 0, oy = 0;
    // pair1 serves several flags: it is the offset under OFFSET, the starting size unless
    // START_ZERO is set, and the lower bound under MIN_SIZE.
    if (a & OFFSET) {
        ox = item.pair1.x;
        oy = item.pair1.y;
    }
    float g = (a & GAP) ? FrameGetTextStyleHeight(0) : 0;

    // Only items placed earlier can be found. If there is none, R stays a zero rectangle at the
    // origin and the item inherits no flags.
    i32 si = FindSibling(s, item.siblingId);
    FrameRect R{0, 0, 0, 0};
    if (si >= 0) {
        R = s.placed[(u32)si].rect;
        // Attaches to the whole column or row of the sibling's zone instead of the sibling alone.
        // If the left column reaches x = 40, 70 and 55 in its three rows, a RIGHT_OF item starts
        // from 70 and so clears all three.
        if (a & ZONE_EXTENT) {
            u32 z = ZoneOf(s.placed[(u32)si].flags);
            u32 column = z % 3, row = z / 3;
            float cx0 = s.zones[column].x0, cx1 = s.zones[column].x1;
            for (u32 k = 1; k < 3; ++k) {
                cx0 = std::min(cx0, s.zones[column + 3 * k].x0);
                cx1 = std::max(cx1, s.zones[column + 3 * k].x1);
            }
            float ry0 = s.zones[3 * row].y0, ry1 = s.zones[3 * row].y1;
            for (u32 k = 1; k < 3; ++k) {
                ry0 = std::min(ry0, s.zones[3 * row + k].y0);
                ry1 = std::max(ry1, s.zones[3 * row + k].y1);
            }
            // The outer side of an edge column or row is the frame's own edge, even where an
            // unclamped item has grown a zone beyond it.
            if (column == 1)
                cx0 = 0;
            if (column == 2)
                cx1 = W;
            if (row == 0)
                ry0 = 0;
            if (row == 2)
                ry1 = H;
            if (a & RIGHT_OF)
                R.x1 = cx1;
            if (a & LEFT_OF)
                R.x0 = cx0;
            if (a & ABOVE)
                R.y1 = ry1;
            if (a & BELOW)
                R.y0 = ry0;
        }
    }
    const float sibW = R.x1 - R.x0, sibH = R.y1 - R.y0;

    float w = 0, h = 0;
    // A hidden child that takes no space keeps w and h at 0 but is still recorded below, so items
    // that name it as sibling find a position.
    bool takesSpace = !(child && FrameTestState(child, FRAME_STATE_HIDDEN) && (a & HIDDEN_NO_SPACE));
    if (takesSpace) {
        if (!(a & START_ZERO)) {
            w = item.pair1.x;
            h = item.pair1.y;
        }
        float aw, ah;
        if (topLevel) {
            aw = ah = 1;
        } else if (a & ROOT) {
            aw = W;
            ah = H;
        } else {
            aw = AvailableOnAxis(a, {RIGHT_OF, LEFT_OF, LEFT, RIGHT}, R.x0, R.x1, ox, W, g);
            ah = AvailableOnAxis(a, {ABOVE, BELOW, BOTTOM, TOP}, R.y0, R.y1, oy, H, g);
            // An offset can make the space larger than the frame: before a sibling at 90 with an
            // offset of 30 and no gap it would be 120 in a frame of 100.
            aw = std::min(aw, W);
            ah = std::min(ah, H);
        }
        // Filling waits for the placing pass. While measuring, it would make the child ask for the
        // whole size on offer, which can be the 100000 used for no limit.
        if (placing && (a & FILL_WIDTH))
            w = aw;
        if (placing && (a & FILL_HEIGHT))
            h = ah;
        if (a & MAX_SIZE) {
            FrameVec2 lim = (a & MIN_SIZE) ? item.pair1 : item.pair2;
            // From here on aw and ah are just the bounds given to the child's measure; they don't
            // change a w or h already set. A limit of 0 means none on that axis.
            if (lim.x != 0)
                aw = std::min(aw, lim.x);
            if (lim.y != 0)
                ah = std::min(ah, lim.y);
        }
        bool horizontal = a & (RIGHT_OF | LEFT_OF);
        bool vertical = a & (ABOVE | BELOW);
        if (a & SIBLING_MAX) {
            if (horizontal)
                ah = std::min(ah, sibH);
            if (vertical)
                aw = std::min(aw, sibW);
        }
        // The lower bounds come after the upper ones, so they win where the two conflict.
        if (a & MIN_SIZE) {
            aw = std::max(item.pair1.x, aw);
            ah = std::max(item.pair1.y, ah);
        }
        if (a & SIBLING_MIN) {
            if (horizontal)
                ah = std::max(ah, sibH);
            if (vertical)
                aw = std::max(aw, sibW);
        }
        if (a & SIBLING_SIZE) {
            if (horizontal)
                h = sibH;
            if (vertical)
                w = sibW;
        }
        // A length of 0 means still unknown. A known one is passed as the bound for the other:
        // with w = 120, h = 0 and ah = 300 the child is measured in 120 by 300 and only its height
        // is taken.
        if ((w == 0 || h == 0) && child) {
            FrameId childId = child->msg.m_frameId;
            FrameVec2 m = FrameMeasureFrame(child, FrameVec2{w != 0 ? w : aw, h != 0 ? h : ah});
            // Measuring may have destroyed the child. The item then keeps its measured place for
            // its siblings, but no frame is moved.
            if (!FrameIsValid(childId))
                child = nullptr;
            if (w == 0)
                w = m.x;
            if (h == 0)
                h = m.y;
            if (child)
                child->style |= FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
        }
        // Repeated on the result, because the earlier step only widened the space offered and the
        // child may have answered with less.
        if (a & MIN_SIZE) {
            w = std::max(w, item.pair1.x);
            h = std::max(h, item.pair1.y);
        }
        if (a & SIBLING_MIN) {
            if (horizontal)
                h = std::max(h, sibH);
            if (vertical)
                w = std::max(w, sibW);
        }
        if (!placing && (a & MEASURE_NO_WIDTH))
            w = 0;
        if (!placing && (a & MEASURE_NO_HEIGHT))
            h = 0;
        // Space beside a sibling can be negative: after one ending at 98 in a frame of 100 with a
        // gap of 5, filling gives -3, which becomes 0.
        w = std::max(w, 0.0f);
        h = std::max(h, 0.0f);
    }

    // An attached item takes over its sibling's inherited flags, so a whole chain grows the zone
    // of the root item it started from.
    u32 f = 0;
    if (a & ROOT)
        f = a;
    else if (si >= 0)
        f = s.placed[(u32)si].flags;

    float x, y;
    if (a & ROOT) {
        x = (a & LEFT) ? 0 : (a & RIGHT) ? W - w : (W - w) / 2;
        y = (a & BOTTOM) ? 0 : (a & TOP) ? H - h : (H - h) / 2;
    } else {
        x = PositionOnAxis(a, f, {RIGHT_OF, LEFT_OF, LEFT, RIGHT}, R.x0, R.x1, w, W, g);
        y = PositionOnAxis(a, f, {ABOVE, BELOW, BOTTOM, TOP}, R.y0, R.y1, h, H, g);
    }
    x += ox;
    y += oy;
    // The lower clamp comes last, so a child too large for the frame starts at 0 and runs over the
    // far edge: W = 100, w = 130 and x = 10 give min(10, -30), then 0.
    if (child && !(child->style & FRAME_STYLE_POPUP)) {
        x = std::max(0.0f, std::min(x, W - w));
        y = std::max(0.0f, std::min(y, H - h));
    }
    FrameRect placed{x, y, x + w, y + h};
    FrameRect& zone = s.zones[ZoneOf(f)];
    zone.x0 = std::min(zone.x0, placed.x0);
    zone.y0 = std::min(zone.y0, placed.y0);
    zone.x1 = std::max(zone.x1, placed.x1);
    zone.y1 = std::max(zone.y1, placed.y1);
    s.placed.Add(PlacedItem{item.childId, f, placed});
    if (placing && child)
        FrameSetRect(child->msg.m_frameId, FrameVec2{x, y}, FrameVec2{w, h});
}

// The largest total over three zones of a row (or column): centre zone plus both sides.
float LineTotal(const LayoutState& s, const u32 (&line)[3], bool widths, float g) {
    auto size = [&](u32 z) { return widths ? ZoneWidth(s, z) : ZoneHeight(s, z); };
    u32 centre = line[1], left = line[0], right = line[2];
    u32 n = !ZoneEmpty(s.zones[left]) + !ZoneEmpty(s.zones[right]);
    float sl = ZoneEmpty(s.zones[left]) ? 0 : size(left);
    float sr = ZoneEmpty(s.zones[right]) ? 0 : size(right);
    // Without a centre zone the sides simply stand next to each other: 30 and 50 with a gap of 10
    // make 90. The test of n keeps the unsigned n - 1 from wrapping when the line is empty.
    if (ZoneEmpty(s.zones[centre]))
        return n ? sl + sr + (float)(n - 1) * g : 0;
    // The centre stays centred only if both sides reserve the larger one's size: a centre of 100
    // with sides of 30 and 50 and gaps of 10 needs 100 + 2 * 50 + 2 * 10 = 220.
    return size(centre) + 2 * std::max(sl, sr) + (float)n * g;
}

}  // namespace

void FrameAddLayoutItem(FrameId frameId, u32 childId, u32 anchorFlags, u32 siblingId) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    // The first item has no sibling to attach to, so it becomes a root whatever the caller passed.
    if (!f->layout.m_items.Count())
        anchorFlags |= ROOT;
    f->layout.m_items.Add(FrameLayoutItem{childId, anchorFlags, siblingId, {0, 0}, {0, 0}, 0});
    FrameQueueLayout(f);
}

void FrameLayoutItemsPlace(CFrame* f, FrameVec2 size) {
    if (!f->layout.m_items.Count())
        return;
    FrameId id = f->msg.m_frameId;
    LayoutState s;
    InitState(&s, size);
    // By index: a handler may add items while the children are measured.
    for (u32 i = 0; i < f->layout.m_items.Count(); ++i) {
        // A copy, since the array may be reallocated when a handler adds items. For that reason
        // the child found is written back afterwards, once f is known to be alive.
        FrameLayoutItem item = f->layout.m_items[i];
        PlaceItem(f, s, item, true);
        if (!FrameIsValid(id))
            return;
        f->layout.m_items[i].cachedChild = item.cachedChild;
    }
}

FrameVec2 FrameLayoutItemsMeasure(CFrame* f, FrameVec2 maxSize) {
    if (!f->layout.m_items.Count())
        return FrameVec2{0, 0};
    FrameId id = f->msg.m_frameId;
    LayoutState s;
    // No limit is replaced by a large size, which drops out of the result: an item 80 wide at the
    // right edge spans 99920 to 100000 and its zone is still 80 wide.
    InitState(&s, FrameVec2{maxSize.x <= 0 ? 100000.0f : maxSize.x, maxSize.y <= 0 ? 100000.0f : maxSize.y});
    // Works on a copy, so items added by a handler during this pass are not measured and the
    // indices keep matching entryOf.
    TArray<FrameLayoutItem> items(f->layout.m_items);
    TArray<i32> entryOf;  // per item, its entry among the placed ones (-1: skipped)
    for (FrameLayoutItem& item : items) {
        u32 before = s.placed.Count();
        PlaceItem(f, s, item, false);
        if (!FrameIsValid(id))
            return FrameVec2{0, 0};
        entryOf.Add(s.placed.Count() > before ? (i32)before : -1);
    }
    float g = FrameGetTextStyleHeight(0);
    // Each line lists its zones as low side, centre, high side, the order LineTotal expects.
    static const u32 rows[3][3] = {{1, 0, 2}, {4, 3, 5}, {7, 6, 8}};
    static const u32 columns[3][3] = {{1, 4, 7}, {0, 3, 6}, {2, 5, 8}};
    float width = 0, height = 0;
    for (const auto& row : rows)
        width = std::max(width, LineTotal(s, row, true, g));
    for (const auto& column : columns)
        height = std::max(height, LineTotal(s, column, false, g));

    // A root item that also names a side of a sibling was placed by its own anchor, so its sibling
    // may lie in another row or column and the line totals miss that the two need room side by
    // side. This loop raises the size to fit both.
    for (u32 i = 0; i < items.Count(); ++i) {
        u32 a = items[i].anchorFlags;
        if (!(a & ROOT) || !(a & (ABOVE | RIGHT_OF | LEFT_OF | BELOW)) || entryOf[i] < 0)
            continue;
        i32 si = -1;
        if (items[i].siblingId == FRAME_LAYOUT_PREVIOUS) {
            si = entryOf[i] - 1;
        } else {
            for (i32 k = entryOf[i]; k-- > 0;) {
                if (s.placed[(u32)k].childId == items[i].siblingId) {
                    si = k;
                    break;
                }
            }
        }
        if (si < 0)
            continue;
        ASSERTMSG((u32)si < s.placed.Count(), "siblingIndex < state.anchorFlags.Count()");
        u32 own = ZoneOf(s.placed[(u32)entryOf[i]].flags), sib = ZoneOf(s.placed[(u32)si].flags);
        if (a & (RIGHT_OF | LEFT_OF)) {
            float sw = ZoneWidth(s, sib), ow = ZoneWidth(s, own);
            // If either zone is in the centre column, the other one's width and the gap count
            // twice to keep it centred. With g = 10, an own centre zone of 100 and a sibling zone
            // of 30: 2 * (10 + 30) + 100 = 180; with both at the sides it is 140.
            float c = own % 3 == 0 ? 2 * (g + sw) + ow : sib % 3 == 0 ? sw + 2 * (ow + g) : g + sw + ow;
            width = std::max(width, c);
        }
        if (a & (ABOVE | BELOW)) {
            float sh = ZoneHeight(s, sib), oh = ZoneHeight(s, own);
            float c = own / 3 == 1 ? 2 * (g + sh) + oh : sib / 3 == 1 ? sh + 2 * (oh + g) : g + sh + oh;
            height = std::max(height, c);
        }
    }
    return FrameVec2{width, height};
}
