// The game view's centred title of two lines (a text and a sub text): it waits its delay, fades
// the text in, the sub text a second later, holds and fades out. Only one lives at a time: a
// new one fades the old one out over a second. The view shows one for the map on arrival; the
// cutscenes show their titles with it. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct GmLabelShowParams {
    const char16_t* text;     // coded
    const char16_t* subText;  // coded, may be null or empty
    bool subStyle8;           // the sub text in text style 8 (else 9)
    f32 holdSeconds;          // 0 or less: 4
    u32 color;                // ARGB of both lines (0: the text styles' own)
};
void GmLabelShow(FrameId parent, u32 childId, const GmLabelShowParams& params);
// The current map's label as child 0 of the parent: its name and its region's line, after 3 s,
// held 6 s; none for map 646 and, outside regions 2, 14 and 18, none but on outposts.
void GmLabelShowMap(FrameId parent);
// Every live label fades out over a second and goes.
void GmLabelClearAll();
// The live labels (tests and diagnostics).
u32 GmLabelCount();

// The label's children and its create record.
enum : u32 { GM_LABEL_CHILD_TEXT = 0, GM_LABEL_CHILD_SUB_TEXT = 1 };
struct GmLabelCreate {
    const char16_t* text;
    const char16_t* subText;
    u32 subTextStyle;  // 8 or 9
    u32 color;
    f32 delay, hold, fade;
};
i32 GmLabelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The sub text of a map's label by its region (text ids; 0 none); region 4's is the guild's line.
u32 GmLabelRegionText(u32 region);
