/*
 * Animates a book's turning page as one number, the x of the moving edge, with the rest of the
 * turn's state kept in the caller's BkPageTurn. Press, move, release and go-to write the edge's
 * target and the page wanted; the update then springs the edge toward that target and, once it has
 * landed with no drag in progress, moves the front page one step. A turn over several pages is
 * therefore a chain of landings, and the update has to be called repeatedly for anything animated
 * to finish. BkSheetPlaceTurning is separate from that state: it computes the sheet from an edge
 * position and a direction.
 */
#include "Kx/Ui/Social/Book/BkPageTurn.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

struct Zone {
    float x0, y0, x1, y1;
};
// Corners come before the halves that contain them because the hit test returns the first match.
// Upper bounds are exclusive, so a point at x 512 is in no zone.
constexpr Zone ZONES[BK_PAGE_ELEMENTS] = {
    {0, 0, 64, 64},       {448, 0, 512, 64}, {0, 386, 64, 450},
    {448, 386, 512, 450}, {0, 0, 256, 450},  {256, 0, 512, 450},
};
constexpr float SMOOTH_GO_TO = 0.1f, SMOOTH_DRAG = 0.15f, SNAP = 1;
constexpr float HALF_SHOWN = 8, STRIP_MAX = 128, SHADOW_FADE = 64, SHADOW_INSET = 20;
constexpr i32 RUN_PAGES = 3;

bool Forward(u32 zone) {
    return zone == 1 || zone == 3 || zone == 5;
}

float BkClampF(float x) {
    return std::clamp(x, 0.0f, BK_BOOK_WIDTH);
}

void Play(BkPageSoundProc sound, u32 file) {
    if (sound)
        sound(file);
}

}  // namespace

u32 BkPageHitTest(float x, float y) {
    for (u32 i = 0; i < BK_PAGE_ELEMENTS; ++i)
        if (x >= ZONES[i].x0 && x < ZONES[i].x1 && y >= ZONES[i].y0 && y < ZONES[i].y1)
            return i;
    return BK_PAGE_ELEMENTS;
}

bool BkPageTurnIsIdle(const BkPageTurn& t) {
    return t.grabZone == BK_PAGE_ELEMENTS && t.position == t.target && t.pageFront == t.pageTarget;
}

void BkPageTurnUpdate(BkPageTurn& t, float dt, BkPageSoundProc sound) {
    if (t.target != t.position) {
        const float omega = 2 / t.smoothTime;
        const float x = omega * dt;
        // Approximates exp(-x), which keeps the spring stable at long steps. With smoothTime 0.1
        // and dt 0.05, x is 1 and e is 0.375; an edge resting at 512 with target 0 moves to (512 +
        // 512) * 0.375 = 384.
        const float e = 1 / (1 + x + 0.5f * x * x + x * x * x / 6);
        const float change = t.position - t.target;
        const float temp = (t.velocity + omega * change) * dt;
        t.velocity = (t.velocity - omega * temp) * e;
        t.position = t.target + (change + temp) * e;
        // The spring only approaches its target, so the last unit is snapped; the exact
        // comparisons below and in BkPageTurnIsIdle depend on it.
        if (std::fabs(t.position - t.target) < SNAP)
            t.position = t.target;
    }
    if (t.position != t.target || t.grabZone != BK_PAGE_ELEMENTS || t.pageFront == t.pageTarget)
        return;
    // From page 2 to 4, the first landing makes 3 the front page and restarts the edge at 512 with
    // page 4 turning; the second makes 4 the front page and ends the run.
    if (t.pageFront < t.pageTarget) {
        ++t.pageFront;
        if (t.pageFront == t.pageTarget) {
            t.turningPage = -1;
        } else {
            t.position = BK_BOOK_WIDTH;
            t.target = 0;
            t.turningPage = t.pageFront + 1;
            if (t.flags & BK_PAGE_TURN_FLAG_SOUND)
                Play(sound, BK_SOUND_TURN);
        }
    } else {
        --t.pageFront;
        if (t.pageFront == t.pageTarget) {
            t.turningPage = -1;
        } else {
            t.position = 0;
            t.target = BK_BOOK_WIDTH;
            t.turningPage = t.pageFront - 1;
            if (t.flags & BK_PAGE_TURN_FLAG_SOUND)
                Play(sound, BK_SOUND_TURN);
        }
    }
    ASSERTMSG(t.pageFront >= 0 && (u32)t.pageFront < t.pageCount, "m_pageFront < m_pageCount");
}

void BkPageTurnGoTo(BkPageTurn& t, u32 page, bool immediate, BkPageSoundProc sound) {
    if (page >= t.pageCount) {
        LogMsg(2, "Book: page %u is past the book's %u; no turn", page, t.pageCount);
        return;
    }
    t.pageTarget = (i32)page;
    t.grabZone = BK_PAGE_ELEMENTS;
    if (immediate) {
        t.flags &= ~BK_PAGE_TURN_FLAG_SOUND;
        t.position = t.target = 0;
        t.pageFront = (i32)page;
        t.smoothTime = SMOOTH_GO_TO;
        t.turningPage = -1;
        t.direction = BK_TURN_NONE;
        return;
    }
    // Read before the target changes. An edge already in motion continues from where it is; a
    // resting one starts from the side the page is lifted from.
    const bool moving = t.target != t.position;
    if (t.pageFront < (i32)page) {
        t.target = 0;
        if (!moving)
            t.position = BK_BOOK_WIDTH;
        t.direction = BK_TURN_FORWARD;
        t.turningPage = t.pageFront + 1;
    } else if ((i32)page < t.pageFront) {
        t.target = BK_BOOK_WIDTH;
        if (!moving)
            t.position = 0;
        t.direction = BK_TURN_BACKWARD;
        t.turningPage = t.pageFront - 1;
    }
    // One or two pages away, the start and each further step play the turn sound; from three on, a
    // single run sound covers the whole go-to.
    if (std::abs((i32)page - t.pageFront) < RUN_PAGES) {
        t.flags |= BK_PAGE_TURN_FLAG_SOUND;
        Play(sound, BK_SOUND_TURN);
    } else {
        t.flags &= ~BK_PAGE_TURN_FLAG_SOUND;
        Play(sound, BK_SOUND_RUN);
    }
    t.smoothTime = SMOOTH_GO_TO;
}

void BkPageTurnJump(BkPageTurn& t, u32 page, BkPageSoundProc sound) {
    if (page >= t.pageCount) {
        LogMsg(2, "Book: page %u is past the book's %u; no turn", page, t.pageCount);
        return;
    }
    const i32 to = (i32)page;
    // From page 0 to 10, page 7 is shown at once and three turns follow. The immediate go-to also
    // stops a turn in progress, so the animated one starts with a full sweep.
    if (to > t.pageFront + RUN_PAGES)
        BkPageTurnGoTo(t, (u32)(to - RUN_PAGES), true, sound);
    else if (to < t.pageFront - RUN_PAGES)
        BkPageTurnGoTo(t, (u32)(to + RUN_PAGES), true, sound);
    BkPageTurnGoTo(t, page, false, sound);
}

bool BkPageTurnPress(BkPageTurn& t, float x, float y, u32 nowMs) {
    if (!BkPageTurnIsIdle(t))
        return false;  // presses wait until the turn has ended
    const u32 zone = BkPageHitTest(x, y);
    if (zone == BK_PAGE_ELEMENTS)
        return false;
    const bool forward = Forward(zone);
    // No drag starts forward from the last page or backward from page 0, so turningPage stays
    // inside the book.
    if (forward ? t.pageFront + 1 >= (i32)t.pageCount : t.pageFront <= 0)
        return false;
    t.position = forward ? BK_BOOK_WIDTH : 0;
    t.turningPage = forward ? t.pageFront + 1 : t.pageFront - 1;
    t.smoothTime = SMOOTH_DRAG;
    t.target = BkClampF(x);
    t.direction = forward ? BK_TURN_FORWARD : BK_TURN_BACKWARD;
    t.grabZone = zone;
    t.grabPoint[0] = x;
    t.grabPoint[1] = y;
    t.grabTime = nowMs;
    return true;
}

void BkPageTurnMove(BkPageTurn& t, float x) {
    if (t.grabZone != BK_PAGE_ELEMENTS)
        t.target = BkClampF(x);
}

void BkPageTurnRelease(BkPageTurn& t, float x, float y, u32 nowMs, BkPageSoundProc sound) {
    if (t.grabZone == BK_PAGE_ELEMENTS)
        return;
    u32 zone = BkPageHitTest(x, y);
    // A release outside the book counts as a half, which never equals a grabbed corner; such a
    // drag has to pass the pull limit to turn.
    if (zone == BK_PAGE_ELEMENTS)
        zone = x < BK_BOOK_HALF ? 4 : 5;
    const bool forward = t.direction == BK_TURN_FORWARD;
    const bool pulled = forward ? x < BK_PULL_FORWARD : x > BK_PULL_BACKWARD;
    const bool halves = t.grabZone == 4 || t.grabZone == 5;
    // A click on a corner turns the page without any pull, while a half needs one: grabbed at x
    // 400, it falls back when released at 400 and turns when released at 300.
    const bool cancelled = (halves || zone != t.grabZone) && !pulled;
    if (cancelled) {
        t.pageTarget = t.pageFront;
        t.target = forward ? BK_BOOK_WIDTH : 0;
    } else {
        t.pageTarget = forward ? t.pageFront + 1 : t.pageFront - 1;
        t.target = forward ? 0 : BK_BOOK_WIDTH;
    }
    // The unsigned difference stays right when the millisecond clock wraps around.
    Play(sound, !cancelled && nowMs - t.grabTime < BK_RELEASE_QUICK_MS ? BK_SOUND_TURN : BK_SOUND_FALL_BACK);
    t.grabZone = BK_PAGE_ELEMENTS;
}

BkSheetLayout BkSheetPlaceTurning(float x, u32 direction) {
    BkSheetLayout s{};
    if (direction == BK_TURN_NONE)
        return s;
    const bool forward = direction == BK_TURN_FORWARD;
    // The sheet folds midway between the edge and the side it came from. Forward at x 312, w is
    // 100 and the fold is at 412, so the halves start at 312.5 and 412.
    const float w = forward ? (BK_BOOK_WIDTH - x) / 2 : x / 2;
    const float fold = forward ? x + w : w;
    s.width = w;
    s.leftX = std::round(forward ? x : 0) + 0.5f;
    s.rightX = std::round(fold);
    s.rightOffset = w - BK_BOOK_HALF;
    s.shown = w > HALF_SHOWN;
    float a = 1;
    // Shadows fade near both sides of the book: at x 460, (512 - 480) / 64 gives 0.5, and at x 52,
    // (52 - 20) / 64 gives 0.5 too.
    if (x + SHADOW_INSET > BK_BOOK_WIDTH - SHADOW_FADE)
        a = (BK_BOOK_WIDTH - (x + SHADOW_INSET)) / SHADOW_FADE;
    else if (x - SHADOW_INSET < SHADOW_FADE)
        a = (x - SHADOW_INSET) / SHADOW_FADE;
    s.opacity = std::clamp(a, 0.0f, 1.0f);
    s.stripWidth = std::min(w, STRIP_MAX);
    s.firstStripX = fold - s.stripWidth + 0.5f;
    s.secondStripX = fold - 0.5f;
    s.mirror = forward ? 1 : 0;
    return s;
}
