// Tooltips of the game's windows: the two tip frame procedures handed to FrameSetTooltip. The
// text tip shows a fixed coded text; the live tip shows the text of a content object that the
// tip owns and that may change its text while the tip stands. The frame system decides when and
// where a tip shows; these build its content and size, with the game's tip box look. Event
// thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 UI_TIP_STYLE_NARROW = 0x1000, UI_TIP_STYLE_WIDE = 0x2000;
constexpr float UI_TIP_WIDTH_NARROW = 200, UI_TIP_WIDTH_WIDE = 600, UI_TIP_WIDTH = 400;

// What a live tip shows. The tip destroys it with itself.
class UiTipContent {
public:
    virtual ~UiTipContent() = default;
    // The coded text to show.
    virtual const char16_t* GetText() = 0;
    // Every message the tip frame receives; true when the text has changed.
    virtual bool OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) = 0;
    // The UI messages the tip must hear.
    virtual void GetBroadcasts(TArray<u32>* messages) = 0;
};

// The live tip's create parameter: the factory receives the record and makes the content.
struct UiTipLiveParam {
    UiTipContent* (*factory)(const UiTipLiveParam& param);
    uintptr_t data;
};

// Text tip: FrameSetTooltip(frame, 0, UiTipTextProc, (uintptr_t)coded, bytes of coded).
i32 UiTipTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// Live tip: FrameSetTooltip(frame, UI_TIP_STYLE_NARROW, UiTipLiveProc, (uintptr_t)&param,
// sizeof param).
i32 UiTipLiveProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The widest a tip of the style grows: 200 units (0x1000), 600 (0x2000), else 400.
float UiTipWidthLimit(u32 style);
