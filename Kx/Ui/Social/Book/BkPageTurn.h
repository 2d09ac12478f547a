// The page-turning book's animator: the x of the turning edge (0 to 512) follows its target on
// a critically damped spring, the front page steps toward the page turned to each time the edge
// lands, and the player's drags and corner clicks, the contents' go-tos and the jumps set the
// target. Also the turning sheet's geometry at an edge position. No frames: the book's frame
// drives it with its updates and pointer messages and places its sheets from it.
#pragma once

#include "Base/Rtl/Types.h"

constexpr float BK_BOOK_WIDTH = 512, BK_BOOK_HEIGHT = 450, BK_BOOK_HALF = 256;
// The page sounds: a page turn, the start of a run of three or more pages, a page that falls
// back (or was released slowly).
constexpr u32 BK_SOUND_TURN = 332789, BK_SOUND_RUN = 332791, BK_SOUND_FALL_BACK = 332785;
// The hit zones: 0 to 3 the corners (lower left, lower right, upper left, upper right), 4 and 5
// the halves; BK_PAGE_ELEMENTS for none.
constexpr u32 BK_PAGE_ELEMENTS = 6;
constexpr u32 BK_PAGE_TURN_FLAG_SOUND = 0x1;  // a page sound at each step of a go-to
constexpr u32 BK_RELEASE_QUICK_MS = 1000;
constexpr float BK_PULL_FORWARD = 332.8f, BK_PULL_BACKWARD = 179.2f;

enum BkTurnDirection : u32 {
    BK_TURN_BACKWARD = 0,
    BK_TURN_FORWARD = 1,
    BK_TURN_NONE = 2,
};

struct BkPageTurn {
    f32 smoothTime = 0.15f;
    f32 position = 0;
    f32 target = 0;
    f32 velocity = 0;
    u32 flags = 0;
    u32 direction = BK_TURN_NONE;
    u32 grabZone = BK_PAGE_ELEMENTS;  // the zone where the drag began; none while no drag
    f32 grabPoint[2] = {0, 0};
    u32 grabTime = 0;
    i32 turningPage = -1;
    u32 pageCount = 0;
    i32 pageFront = -1;
    i32 pageTarget = -1;
};

// Called with the file id of each page sound the animator starts.
using BkPageSoundProc = void (*)(u32 fileId);

// The zone of a point in book units (x from the left, y from the bottom).
u32 BkPageHitTest(float x, float y);
bool BkPageTurnIsIdle(const BkPageTurn& turn);
// One step of the spring over dt seconds, then the front page's step when the edge has landed.
void BkPageTurnUpdate(BkPageTurn& turn, float dt, BkPageSoundProc sound);
// Turns to a page below pageCount (at once, or animated from where the edge is); a page past
// the book is logged and ignored.
void BkPageTurnGoTo(BkPageTurn& turn, u32 page, bool immediate, BkPageSoundProc sound);
// A go-to that animates at most three turns: a page further away is first shown three short.
void BkPageTurnJump(BkPageTurn& turn, u32 page, BkPageSoundProc sound);
// The pointer: a press of button 0 (true when a drag began), its moves while held and its
// release; nowMs is the millisecond clock.
bool BkPageTurnPress(BkPageTurn& turn, float x, float y, u32 nowMs);
void BkPageTurnMove(BkPageTurn& turn, float x);
void BkPageTurnRelease(BkPageTurn& turn, float x, float y, u32 nowMs, BkPageSoundProc sound);

// The turning sheet at an edge position: its two halves (x in book units, the right half's
// content moved by rightOffset so that the page's outer part shows) and its two shadow strips.
struct BkSheetLayout {
    bool shown;  // halves and strips, only when a half is more than 8 wide
    float leftX, rightX, width, rightOffset;
    float opacity, stripWidth, firstStripX, secondStripX;
    u32 mirror;  // the strips' mirror value: 1 forward, 0 backward
};
BkSheetLayout BkSheetPlaceTurning(float position, u32 direction);
