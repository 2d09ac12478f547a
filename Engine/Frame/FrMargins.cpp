// Placing a frame inside a margins rectangle, and taking the placed space off the margins.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrameInt.h"

using namespace FrameMargin;

// Each edge stops at the opposite one, so margins can become empty but not inverted. With LEFT and
// RIGHT together the left edge moves first: 0 to 10 shrunk by 8 gives x0 = 8, and x1 then stops at
// 8 instead of going to 2.
void FrameMarginsShrink(float x, u32 marginFlags, FrameRect* margins) {
    ASSERTMSG(margins, "margins");
    ASSERTMSG(marginFlags & EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
    if (marginFlags & BOTTOM)
        margins->y0 = std::min(margins->y0 + x, margins->y1);
    if (marginFlags & LEFT)
        margins->x0 = std::min(margins->x0 + x, margins->x1);
    if (marginFlags & RIGHT)
        margins->x1 = std::max(margins->x1 - x, margins->x0);
    if (marginFlags & TOP)
        margins->y1 = std::max(margins->y1 - x, margins->y0);
}

// Adds what the margins really lost, not x: taking 15 off a width of 10 adds 10. The amounts are
// added to occupiedDims, so the caller sets its starting value.
void FrameMarginsInset(float x, u32 marginFlags, FrameRect* margins, FrameVec2* occupiedDims) {
    ASSERTMSG(margins, "margins");
    ASSERTMSG(occupiedDims, "occupiedDims");
    FrameRect before = *margins;
    FrameMarginsShrink(x, marginFlags, margins);
    occupiedDims->x += (before.x1 - before.x0) - (margins->x1 - margins->x0);
    occupiedDims->y += (before.y1 - before.y0) - (margins->y1 - margins->y0);
}

namespace {

// The placement both calls share; move says whether the frame is placed.
void PlaceInMargins(FrameId frameId, u32 flags, FrameRect* m, FrameMarginsParams* params, bool move) {
    // Works in four steps: measure the frame if an axis needs it, settle the size, settle the
    // position, then take the used space off the margins. The margins shrink even when move is
    // false, so a run of measuring calls goes through the same margins as the placing calls.
    ASSERTMSG(FrameRectIsValid(*m), "MathRectIsValid(*margins)");
    ASSERTMSG(params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
              "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    u32 mask = params->inputMask;
    float mw = m->x1 - m->x0, mh = m->y1 - m->y0;
    // Only an exact size replaces the margins as the bound for measuring; the at-most and at-least
    // sizes are applied to the measured result.
    float lw = (mask & FrameMarginsParams::WIDTH_EXACT) ? params->width : mw;
    float lh = (mask & FrameMarginsParams::HEIGHT_EXACT) ? params->height : mh;
    bool fixedW = (flags & FILL_H) || (mask & FrameMarginsParams::WIDTH_EXACT);
    bool fixedH = (flags & FILL_V) || (mask & FrameMarginsParams::HEIGHT_EXACT);
    FrameVec2 measured{0, 0};
    // When neither axis depends on the content the frame is not measured at all.
    if (!(fixedW && fixedH)) {
        measured = FrameMeasure(frameId, FrameVec2{lw, lh});
        // The frame was destroyed while being measured. The margins and the result fields keep the
        // values they had.
        if (!FrameIsValid(frameId))
            return;
    }
    float w, h;
    // Fill beats the size inputs, and exact beats at most, which beats at least. With a width of
    // 200 and a measured 260, at most gives 200 and at least 260. The result isn't cut to the
    // margins, so an exact width may reach beyond them.
    if (flags & FILL_H)
        w = mw;
    else if (mask & FrameMarginsParams::WIDTH_EXACT)
        w = params->width;
    else if (mask & FrameMarginsParams::WIDTH_AT_MOST)
        w = std::min(params->width, measured.x);
    else if (mask & FrameMarginsParams::WIDTH_AT_LEAST)
        w = std::max(params->width, measured.x);
    else
        w = measured.x;
    if (flags & FILL_V)
        h = mh;
    else if (mask & FrameMarginsParams::HEIGHT_EXACT)
        h = params->height;
    else if (mask & FrameMarginsParams::HEIGHT_AT_MOST)
        h = std::min(params->height, measured.y);
    else if (mask & FrameMarginsParams::HEIGHT_AT_LEAST)
        h = std::max(params->height, measured.y);
    else
        h = measured.y;

    float x, y;
    // Each axis needs a placement flag. CENTER serves both and is tested last, so LEFT with CENTER
    // means at the left edge and vertically centred.
    if (flags & (LEFT | FILL_H))
        x = m->x0;
    else if (flags & RIGHT)
        x = m->x1 - w;
    else if (flags & CENTER)
        x = m->x0 + (mw - w) / 2;
    else
        ErrAssert("No horizontal placement flags were specified.", __FILE__, __LINE__);
    if (flags & (BOTTOM | FILL_V))
        y = m->y0;
    else if (flags & TOP)
        y = m->y1 - h;
    else if (flags & CENTER)
        y = m->y0 + (mh - h) / 2;
    else
        ErrAssert("No vertical placement flags were specified.", __FILE__, __LINE__);

    if (move)
        FrameSetRect(frameId, FrameVec2{x, y}, FrameVec2{w, h});

    // A filled axis leaves nothing, so both edges meet in the middle: 20 to 100 becomes 60 to 60.
    // A frame that is merely centred takes nothing off, as there is no edge to move.
    if (flags & CONSUME_H) {
        if (flags & FILL_H) {
            float mid = (m->x0 + m->x1) / 2;
            m->x0 = m->x1 = mid;
        } else if (flags & (LEFT | RIGHT)) {
            // Passing on just this axis's edges keeps the vertical margins as they are, and the
            // branch ensures the edge flag that FrameMarginsShrink asserts.
            FrameMarginsShrink(w, flags & (LEFT | RIGHT), m);
        }
    }
    if (flags & CONSUME_V) {
        if (flags & FILL_V) {
            float mid = (m->y0 + m->y1) / 2;
            m->y0 = m->y1 = mid;
        } else if (flags & (BOTTOM | TOP)) {
            FrameMarginsShrink(h, flags & (BOTTOM | TOP), m);
        }
    }
    params->x = x;
    params->y = y;
    params->resultWidth = w;
    params->resultHeight = h;
}

}  // namespace

void FramePlaceInMargins(FrameId frameId, u32 marginFlags, FrameRect* margins, FrameMarginsParams* params) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(margins, "margins");
    FrameMarginsParams unlimited{};  // without params: the measured size, no limits, no results
    PlaceInMargins(frameId, marginFlags, margins, params ? params : &unlimited, true);
}

// Unlike in FramePlaceInMargins, params is required here, because the size is read back from it.
// Consumed axes add up and the others keep the maximum: three frames 50, 80 and 60 wide and 20
// high, measured with CONSUME_V into zeroed occupiedDims, give 80 by 60.
void FrameMeasureInMargins(FrameId frameId, u32 marginFlags, FrameRect* margins, FrameVec2* occupiedDims,
                           FrameMarginsParams* params) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(margins, "margins");
    ASSERTMSG(occupiedDims, "occupiedDims");
    PlaceInMargins(frameId, marginFlags, margins, params, false);
    if (marginFlags & CONSUME_H)
        occupiedDims->x += params->resultWidth;
    else
        occupiedDims->x = std::max(occupiedDims->x, params->resultWidth);
    if (marginFlags & CONSUME_V)
        occupiedDims->y += params->resultHeight;
    else
        occupiedDims->y = std::max(occupiedDims->y, params->resultHeight);
}
