/*
 * Measures and arranges child frames by a tree of columns, rows, frames and spacers that is stored
 * as a flat list, where a null entry closes a group. The Begin, Add and End calls build the list
 * in order, and the nodes they return can then be given sizes and margins. Arrange and Measure
 * walk the list recursively with a shared index, so each visit must leave the index just past its
 * node and, for a group, past its null. While arranging, siblings share one rectangle: a stacked
 * node takes its space off an edge and the next node gets what is left.
 */
#include "Engine/Controls/UiLayout.h"

#include <algorithm>
#include <new>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/BlockPool.h"

using namespace FrameMargin;

namespace Ui {

namespace {

// Stands for no limit, both for a maximum size given as 0 and for a measure without bounds.
constexpr float LAYOUT_UNBOUNDED = 100000.0f;
constexpr u32 STACK_BITS = CONSUME_H | CONSUME_V;

// One pool serves the nodes of all layouts. s_liveNodes counts them across layouts, and the pool
// is destroyed when the count falls to 0.
CBlockPool s_nodePool;
u32 s_liveNodes;

// Turns two placement indexes, each of which must be below 4, into margin flags: 0 and 3 without
// stack give LEFT | FILL_V. A centered axis gets no consume bit, as it has no edge from which the
// space could be taken.
u32 PlacementFlags(u32 horizontal, u32 vertical, bool stack) {
    static const u32 hBits[4] = {LEFT, CENTER, RIGHT, FILL_H};
    static const u32 vBits[4] = {TOP, CENTER, BOTTOM, FILL_V};
    if (horizontal >= 4)
        ASSERT_SWITCH(hPlace);
    if (vertical >= 4)
        ASSERT_SWITCH(vPlace);
    u32 flags = hBits[horizontal] | vBits[vertical];
    if (stack) {
        if (horizontal != CLayout::H_CENTER)
            flags |= CONSUME_H;
        if (vertical != CLayout::V_CENTER)
            flags |= CONSUME_V;
    }
    return flags;
}

#define LAYOUT_CHECK(expr) ASSERTMSG(expr, #expr)

// Each axis needs a placement, and the placements on one axis exclude each other: opposite edges,
// or an edge together with a fill.
void ValidateFlags(u32 marginFlags) {
    LAYOUT_CHECK(((marginFlags) & (HORIZONTAL_MASK)));
    LAYOUT_CHECK(((marginFlags) & (VERTICAL_MASK)));
    LAYOUT_CHECK(!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT))));
    LAYOUT_CHECK(!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP))));
    LAYOUT_CHECK(!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT))));
    LAYOUT_CHECK(!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP))));
}

// The flags a node counts with when reached from a parent that passes passMask.
u32 Reduce(u32 flags, u32 passMask) {
    // Keeps a consume bit only on the axis along which the parent stacks. In a column, LEFT | TOP
    // | CONSUME_H | CONSUME_V becomes LEFT | TOP | CONSUME_V, so the node uses up height but
    // leaves the width to its siblings.
    u32 reduced = (flags & ~STACK_BITS) | (flags & passMask);
    if ((flags & ~STACK_BITS) == CENTER)
        reduced = CENTER;
    return reduced;
}

bool IsGroup(u32 nodeType) {
    return nodeType == CLayout::CODE_COLUMN || nodeType == CLayout::CODE_ROW;
}

// Rows stack along the width and columns along the height. The top level passes CONSUME_V as well,
// so it behaves like a column.
u32 PassOf(u32 nodeType) {
    return nodeType == CLayout::CODE_ROW ? CONSUME_H : CONSUME_V;
}

// The size mode of one axis for FramePlaceInMargins (width bits) and its value; none for a 0 size.
u32 SizeMode(u8 dims, bool atMost, float size, float margins, float* value) {
    using Node = CLayout::SizeNode;
    if (size == 0)
        return 0;
    // A maximum includes the margins, while minimum and exact sizes do not. With margins of 10
    // together, a maximum of 200 leaves 190 for the frame, but an exact 200 gives it 200 and takes
    // up 210.
    if (atMost) {
        *value = std::max(size - margins, 0.0f);
        return FrameMarginsParams::WIDTH_AT_MOST;
    }
    *value = size;
    if (dims & Node::DIMS_IS_MIN)
        return FrameMarginsParams::WIDTH_AT_LEAST;
    if (dims & Node::DIMS_IS_EXACT)
        return FrameMarginsParams::WIDTH_EXACT;
    return 0;
}

// The bits of one axis, so that CloseAxis serves both: low is LEFT or BOTTOM, high is RIGHT or
// TOP.
struct CloseFlags {
    u32 consume, low, high;
};

// One axis of a node's closing: a stacked node also gives up its far margin (the high margin
// after a low-anchored node and the other way round); any other node with margins on the axis
// leaves the extent as it found it.
void CloseAxis(u32 flags, CloseFlags ax, float lowMargin, float highMargin, float* r0, float* r1, float entry0,
               float entry1, FrameRect* R) {
    // A LEFT node 40 wide with margins 5 and 7 has already moved the left edge by 5 + 40; the 7
    // taken here puts the next sibling at 52. A stacked fill has neither edge and is left alone.
    if (flags & ax.consume) {
        if (flags & ax.low)
            FrameMarginsShrink(highMargin, ax.low, R);
        else if (flags & ax.high)
            FrameMarginsShrink(lowMargin, ax.high, R);
    } else if (lowMargin + highMargin != 0) {
        *r0 = entry0;
        *r1 = entry1;
    }
}

}  // namespace

// ---- Nodes -------------------------------------------------------------------------------------

void CLayout::SizeNode::SetSize(FrameVec2 size, u32 dimsType) {
    u8 dims;
    switch (dimsType) {
    case DIMS_MAXIMUM:
        dims = DIMS_IS_MAX;
        // A plain 0 would limit the node to nothing, so it is replaced. For minimum and exact
        // sizes the 0 stays and means that the axis is free.
        if (size.x == 0)
            size.x = LAYOUT_UNBOUNDED;
        if (size.y == 0)
            size.y = LAYOUT_UNBOUNDED;
        break;
    case DIMS_MINIMUM:
        dims = DIMS_IS_MIN;
        break;
    case DIMS_EXACT:
        dims = DIMS_IS_EXACT;
        break;
    default:
        ASSERT_SWITCH(dimsType);
    }
    m_size = size;
    // DIMS_KEEP_SPACE survives, so SetSize and SetKeepSpace can be called in either order.
    m_dims = (u8)((m_dims & DIMS_KEEP_SPACE) | dims);
}

// The stored order is left, bottom, right, top; the arranging and measuring code relies on 0 + 2
// being horizontal and 1 + 3 vertical.
void CLayout::SizeNode::SetMargins(float left, float bottom, float right, float top) {
    m_margins[0] = left;
    m_margins[1] = bottom;
    m_margins[2] = right;
    m_margins[3] = top;
}

void CLayout::SizeNode::SetKeepSpace(bool keep) {
    m_dims = (u8)(keep ? (m_dims | DIMS_KEEP_SPACE) : (m_dims & ~DIMS_KEEP_SPACE));
}

// ---- Building --------------------------------------------------------------------------------

CLayout::~CLayout() {
    Clear();
}

// The layout owns the node, and the returned pointer is good until Clear. Each allocation raises
// s_liveNodes, which Clear lowers again.
CLayout::SizeNode* CLayout::NewNode(u32 nodeType, u32 marginFlags) {
    void* mem = BlockPoolAlloc(&s_nodePool, sizeof(SizeNode), __FILE__);
    ++s_liveNodes;
    SizeNode* node = new (mem) SizeNode(nodeType, marginFlags);
    m_nodes.Add(node);
    return node;
}

// Opens a group that lasts until the matching End. Only the first node of a layout may come
// without flags. The unbounded maximum lets the content decide the group's size until the caller
// sets another.
CLayout::SizeNode* CLayout::BeginGroup(u32 nodeType, u32 horizontal, u32 vertical, bool stack) {
    u32 flags = PlacementFlags(horizontal, vertical, stack);
    if (m_nodes.Count() || flags)
        ValidateFlags(flags);
    SizeNode* node = NewNode(nodeType, flags);
    node->SetSize(FrameVec2{0, 0}, DIMS_MAXIMUM);
    return node;
}

CLayout::SizeNode* CLayout::BeginColumn(u32 horizontal, u32 vertical, bool stack) {
    return BeginGroup(CODE_COLUMN, horizontal, vertical, stack);
}

CLayout::SizeNode* CLayout::BeginRow(u32 horizontal, u32 vertical, bool stack) {
    return BeginGroup(CODE_ROW, horizontal, vertical, stack);
}

CLayout::SizeNode* CLayout::AddFrame(u32 childId, u32 horizontal, u32 vertical, bool stack) {
    // A frame needs a group around it, so the list cannot start with one. The child id is looked
    // up when the layout runs, so the child may be created after this call.
    ASSERTMSG(m_nodes.Count() != 0, "m_nodes.Count() != 0");
    u32 flags = PlacementFlags(horizontal, vertical, stack);
    ValidateFlags(flags);
    SizeNode* node = NewNode(CODE_FRAME, flags);
    node->m_childId = childId;
    node->SetSize(FrameVec2{0, 0}, DIMS_MAXIMUM);
    return node;
}

// Always built to stack, since using up space is its whole effect. Fills are refused because a
// spacer takes a fixed size off an edge; which axis that is follows from the group it stands in.
void CLayout::AddSpacer(float size, u32 horizontal, u32 vertical) {
    u32 marginFlags = PlacementFlags(horizontal, vertical, true);
    ASSERTMSG(marginFlags, "marginFlags");
    ASSERTMSG(!(marginFlags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    SizeNode* node = NewNode(CODE_SPACER, marginFlags);
    node->m_spacerSize = size;
}

void CLayout::End() {
    ASSERTMSG(m_nodes.Count(), "m_nodes.Count()");
    // The null takes a place in the list like a node, and both walks depend on it to know where
    // the group ends.
    m_nodes.Add(nullptr);
}

void CLayout::Clear() {
    for (SizeNode* node : m_nodes) {
        if (!node)
            continue;
        // The nodes were built with placement new, so the destructor is called by hand before the
        // memory goes back.
        node->~SizeNode();
        BlockPoolFree(&s_nodePool, node, sizeof(SizeNode));
        if (!--s_liveNodes)
            BlockPoolDestroy(&s_nodePool);
    }
    // Without dropping the pointers, the destructor's Clear after an explicit one would free the
    // nodes again.
    m_nodes.SetAlloc(0, 0);
}

// Drops the edges of an axis the spacer does not use up. TOP | LEFT | CONSUME_V, as seen in a
// column, leaves just TOP. Callers pass flags already reduced for the parent.
u32 CLayout::FilterSpacerFlags(u32 marginFlags) const {
    u32 edges = marginFlags;
    if (!(marginFlags & CONSUME_H))
        edges &= ~HORIZONTAL_MASK;
    if (!(marginFlags & CONSUME_V))
        edges &= ~VERTICAL_MASK;
    return edges & EDGE_FLAGS;
}

FrameId CLayout::ChildOf(SizeNode* node) const {
    FrameId cached = node->m_child;
    // The cached id is trusted only if it is still a valid frame, still a child of this frame and
    // still has the node's child id; otherwise it is looked up again.
    if (FrameIsValid(cached) && FrameGetParent(cached) == m_frameId && FrameGetChildId(cached) == node->m_childId)
        return cached;
    node->m_child = FrameGetChild(m_frameId, node->m_childId);
    return node->m_child;
}

// Groups and spacers count in any case. A hidden child takes neither space nor margins unless it
// keeps its space, and a missing child takes none even then.
bool CLayout::IsActive(SizeNode* node) const {
    if (node->m_nodeType != CODE_FRAME)
        return true;
    FrameId child = ChildOf(node);
    if (!child)
        return false;
    return FrameIsShown(child) || (node->m_dims & SizeNode::DIMS_KEEP_SPACE);
}

// ---- Arranging ---------------------------------------------------------------------------------

void CLayout::ArrangeNode(u32* index, FrameRect* R, u32 passMask) {
    // Places one node, with its children if it is a group, in R and leaves in R what the following
    // siblings may use. On return *index points past the node or past the group's closing null.
    ASSERTMSG(*index < m_nodes.Count(), "*index < m_nodes.Count()");
    SizeNode* node = m_nodes[*index];
    ASSERTMSG(node, "node");
    ++*index;
    ASSERTMSG(FrameRectIsValid(*R), "MathRectIsValid(rect)");
    const u32 flags = Reduce(node->m_marginFlags, passMask);
    // CloseAxis restores this extent on an axis the node does not use up, so its margins do not
    // narrow the siblings.
    const FrameRect entry = *R;
    float aw = R->x1 - R->x0, ah = R->y1 - R->y0;
    float w = aw, h = ah;
    if (node->m_dims & SizeNode::DIMS_IS_MAX) {
        w = std::min(node->m_size.x, aw);
        h = std::min(node->m_size.y, ah);
    }
    const float* m = node->m_margins;
    const float hm = m[0] + m[2], vm = m[1] + m[3];
    const bool active = IsActive(node);

    // A node anchored to one edge, with no CENTER bit, gives up just that edge's margin here; the
    // opposite one is left to the closing.
    if (active) {
        if (flags & (LEFT | CENTER | FILL_H))
            FrameMarginsShrink(m[0], LEFT, R);
        if (flags & (RIGHT | CENTER | FILL_H))
            FrameMarginsShrink(m[2], RIGHT, R);
        if (flags & (BOTTOM | CENTER | FILL_V))
            FrameMarginsShrink(m[1], BOTTOM, R);
        if (flags & (TOP | CENTER | FILL_V))
            FrameMarginsShrink(m[3], TOP, R);
    }

    if (IsGroup(node->m_nodeType)) {
        // Steps back to the group itself and measures with a separate index, so the arranging
        // index stays at the first child. Nested groups are therefore measured again at each
        // level.
        u32 measureIndex = *index - 1;
        FrameVec2 size = MeasureNode(&measureIndex, FrameVec2{w, h}, passMask, nullptr);
        // The measured size includes the margins, which R has already dealt with.
        float gw = std::max(size.x - hm, 0.0f), gh = std::max(size.y - vm, 0.0f);
        // G is the group's own box: cut to its content along an anchored or centered axis, the
        // full extent of R along a filled one. With R from 0 to 100 and a height of 30, TOP gives
        // 70 to 100.
        FrameRect G = *R;
        if (flags & BOTTOM) {
            G.y1 = G.y0 + gh;
        } else if (flags & TOP) {
            G.y0 = G.y1 - gh;
        } else if ((flags & CENTER) && !(flags & FILL_V)) {
            // CENTER is one bit for both axes, so an axis counts as centered only when it has
            // neither an edge nor a fill.
            float c = (R->y0 + R->y1) / 2;
            G.y0 = c - gh / 2;
            G.y1 = c + gh / 2;
        }
        if (flags & LEFT) {
            G.x1 = G.x0 + gw;
        } else if (flags & RIGHT) {
            G.x0 = G.x1 - gw;
        } else if ((flags & CENTER) && !(flags & (LEFT | RIGHT | FILL_H))) {
            float c = (R->x0 + R->x1) / 2;
            G.x0 = c - gw / 2;
            G.x1 = c + gw / 2;
        }
        // ArrangeNode asserts a valid rectangle, so G must not reach the children turned inside
        // out.
        if (G.x1 < G.x0)
            G.x1 = G.x0;
        if (G.y1 < G.y0)
            G.y1 = G.y0;
        const u32 childMask = node->m_nodeType == CODE_ROW ? HORIZONTAL_MASK : VERTICAL_MASK;
        for (;;) {
            ASSERTMSG(*index < m_nodes.Count(), "*index < m_nodes.Count()");
            SizeNode* child = m_nodes[*index];
            if (!child) {
                ++*index;
                break;
            }
            ASSERTMSG(child->m_marginFlags & childMask, "child->m_marginFlags & childMask");
            // The children eat into G and not into R, so whatever they take, the siblings of this
            // group see just the group's measured size go.
            ArrangeNode(index, &G, PassOf(node->m_nodeType));
        }
        // The reduced flags hold at most one consume bit, so at most one of these applies. The
        // margin on the far side follows in the closing.
        if ((flags & CONSUME_V) && (flags & (BOTTOM | TOP)))
            FrameMarginsShrink(gh, flags & (BOTTOM | TOP), R);
        else if ((flags & CONSUME_H) && (flags & (LEFT | RIGHT)))
            FrameMarginsShrink(gw, flags & (LEFT | RIGHT), R);
    } else if (node->m_nodeType == CODE_FRAME) {
        // R is still as it came in, because an inactive node took no margins, so the closing can
        // be skipped.
        if (!active)
            return;
        FrameMarginsParams params{};
        const u8 dims = node->m_dims;
        // An exact size on a filled axis acts as an upper limit for the fill, margins included.
        const bool atMostW = (dims & SizeNode::DIMS_IS_MAX) || ((dims & SizeNode::DIMS_IS_EXACT) && (flags & FILL_H));
        const bool atMostH = (dims & SizeNode::DIMS_IS_MAX) || ((dims & SizeNode::DIMS_IS_EXACT) && (flags & FILL_V));
        // Width modes 0x02, 0x04, 0x01; the height's are those shifted by 3.
        params.inputMask = SizeMode(dims, atMostW, node->m_size.x, hm, &params.width) |
                           SizeMode(dims, atMostH, node->m_size.y, vm, &params.height) << 3;
        FrameId child = ChildOf(node);
        if (FrameIsShown(child)) {
            FramePlaceInMargins(child, flags, R, &params);
        } else {
            // Hidden, keeping its space: the space goes, the frame stays where it is.
            FrameVec2 occupied{0, 0};
            FrameMeasureInMargins(child, flags, R, &occupied, &params);
        }
    } else {
        u32 edges = FilterSpacerFlags(flags);
        if (edges)
            FrameMarginsShrink(node->m_spacerSize, edges, R);
    }

    // Closing: the far margin of a stacked node, or the extent restored.
    CloseAxis(flags, {CONSUME_H, LEFT, RIGHT}, m[0], m[2], &R->x0, &R->x1, entry.x0, entry.x1, R);
    CloseAxis(flags, {CONSUME_V, BOTTOM, TOP}, m[1], m[3], &R->y0, &R->y1, entry.y0, entry.y1, R);
    ASSERTMSG(FrameRectIsValid(*R), "MathRectIsValid(rect)");
}

// Works on a copy of rect. Top-level groups stack down the same rectangle one after another, and a
// null at this level is stepped over.
void CLayout::Arrange(const FrameRect& rect) {
    if (!m_nodes.Count())
        return;
    ASSERTMSG(m_frameId, "m_frameId");
    FrameRect R = rect;
    u32 index = 0;
    while (index < m_nodes.Count()) {
        if (!m_nodes[index]) {
            ++index;
            continue;
        }
        ArrangeNode(&index, &R, CONSUME_V);
    }
    ASSERTMSG(*m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

// ---- Measuring ---------------------------------------------------------------------------------

FrameVec2 CLayout::MeasureNode(u32* index, FrameVec2 M, u32 passMask, bool* /*skippedGroupEnd*/) {
    // Returns the space the node wants within M, margins included, and moves *index exactly as
    // ArrangeNode does.
    ASSERTMSG(*index < m_nodes.Count(), "*index < m_nodes.Count()");
    SizeNode* node = m_nodes[*index];
    ASSERTMSG(node, "node");
    ++*index;
    (void)passMask;
    const u8 dims = node->m_dims;
    FrameVec2 L = M;
    if (dims & SizeNode::DIMS_IS_MAX) {
        L.x = std::min(L.x, node->m_size.x);
        L.y = std::min(L.y, node->m_size.y);
    }
    // With both sizes exact the frame need not be asked. A group still walks its children, because
    // the index has to end past its null.
    bool skip = false;
    if (dims & SizeNode::DIMS_IS_EXACT) {
        if (node->m_size.x != 0 && node->m_size.y != 0)
            skip = true;
        else if (node->m_size.x != 0)
            L.x = node->m_size.x;
        else if (node->m_size.y != 0)
            L.y = node->m_size.y;
    }
    const float* m = node->m_margins;
    // L is now the room for the content alone.
    L.x = std::max(L.x - m[0] - m[2], 0.0f);
    L.y = std::max(L.y - m[1] - m[3], 0.0f);
    const bool zeroX = L.x == 0, zeroY = L.y == 0;
    FrameVec2 result{0, 0};
    const bool active = IsActive(node);

    if (node->m_nodeType == CODE_FRAME) {
        if (active && !skip)
            result = FrameMeasure(ChildOf(node), L);
    } else if (node->m_nodeType == CODE_SPACER) {
        u32 edges = FilterSpacerFlags(Reduce(node->m_marginFlags, passMask));
        if (edges & (LEFT | RIGHT))
            result.x = node->m_spacerSize;
        else if (edges & (BOTTOM | TOP))
            result.y = node->m_spacerSize;
    } else {
        const bool row = node->m_nodeType == CODE_ROW;
        FrameVec2 local = L;
        for (;;) {
            ASSERTMSG(*index < m_nodes.Count(), "*index < m_nodes.Count()");
            SizeNode* child = m_nodes[*index];
            if (!child) {
                ++*index;
                break;
            }
            u32 own = child->m_marginFlags;
            // Each child is offered what the stacked ones before it left. In a column 100 high,
            // children of 30 and 50 are offered 100 and 70; the result is 80 high, with 20 left.
            FrameVec2 r = MeasureNode(index, local, PassOf(node->m_nodeType), nullptr);
            // Cutting the answer to the offer is what keeps local from going below 0, as the
            // asserts below demand.
            r.x = std::min(r.x, local.x);
            r.y = std::min(r.y, local.y);
            bool stacks = (own & STACK_BITS) != 0;
            if (row) {
                if (stacks) {
                    result.x += r.x;
                    local.x -= r.x;
                    ASSERTMSG(local.x >= 0.0f, "localMaxDims.x >= 0.0f");
                }
                result.y = std::max(result.y, r.y);
            } else {
                if (stacks) {
                    result.y += r.y;
                    local.y -= r.y;
                    ASSERTMSG(local.y >= 0.0f, "localMaxDims.y >= 0.0f");
                }
                result.x = std::max(result.x, r.x);
            }
        }
    }
    // Exact and minimum sizes apply before the margins are added, so both describe the content. An
    // inactive node skips this and adds no margins.
    if (active) {
        if (dims & SizeNode::DIMS_IS_EXACT) {
            if (node->m_size.x != 0)
                result.x = node->m_size.x;
            if (node->m_size.y != 0)
                result.y = node->m_size.y;
        } else if (dims & SizeNode::DIMS_IS_MIN) {
            if (node->m_size.x != 0)
                result.x = std::max(result.x, node->m_size.x);
            if (node->m_size.y != 0)
                result.y = std::max(result.y, node->m_size.y);
        }
        result.x += m[0] + m[2];
        result.y += m[1] + m[3];
    }
    // With no room left for content, the node claims the whole offer. Offered 8 with margins of 5
    // and 5, it reports 8 and not 10, so it never asks for more than there is on that axis.
    if (zeroX)
        result.x = M.x;
    if (zeroY)
        result.y = M.y;
    return result;
}

FrameVec2 CLayout::Measure(FrameVec2 maxSize) {
    if (!m_nodes.Count())
        return FrameVec2{0, 0};
    // A limit of 0 or below counts as none.
    FrameVec2 M{maxSize.x <= 0 ? LAYOUT_UNBOUNDED : maxSize.x, maxSize.y <= 0 ? LAYOUT_UNBOUNDED : maxSize.y};
    FrameVec2 result{0, 0};
    u32 index = 0;
    while (index < m_nodes.Count()) {
        if (!m_nodes[index]) {
            ++index;
            continue;
        }
        // Each top-level group is measured against the full limit, and the largest extent on each
        // axis is the answer.
        FrameVec2 r = MeasureNode(&index, M, CONSUME_V, nullptr);
        result.x = std::max(result.x, r.x);
        result.y = std::max(result.y, r.y);
    }
    return result;
}

}  // namespace Ui
