// The UI unit: the root size in UI units and the size of one screen pixel follow from the
// window size, a design minimum of 792 x 536 pixels and the interface size step.
#include <algorithm>

#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"

namespace {

// FrameSetUiSize stores the pixel size and root size in the frame globals. The language and
// interface size setters update the font state first, then run it again with the stored window
// size and reset the rectangles.
constexpr u32 UI_MIN_WIDTH = 792;
constexpr u32 UI_MIN_HEIGHT = 536;
constexpr u32 UI_LARGE_DIAGONAL_SQ = 1280u * 1280u;

}  // namespace

void FrameSetUiSize(u32 width, u32 height) {
    FrameGlobals& g = FrameG();
    float c = FrameFontGetScale();
    float rw = (float)width, rh = (float)height;
    float d;
    if (width < UI_MIN_WIDTH || height < UI_MIN_HEIGHT) {
        float f = std::min((float)width / (float)UI_MIN_WIDTH, (float)height / (float)UI_MIN_HEIGHT);
        // A window with a zero side gives f = 0, and the division is skipped. At 396 x 536, f is
        // 0.5 and the root becomes 792 x 1072 before scaling.
        if (f > 0) {
            rw /= f;
            rh /= f;
        }
        d = c;
    } else {
        // 800 x 600 gives 1000000 and takes the 0.9 factor; 1024 x 768 gives 1638400, exactly the
        // limit, and does not.
        u32 e = width * width + height * height;
        d = e < UI_LARGE_DIAGONAL_SQ ? c * 0.9f : c;
    }
    g.pixelSize = 1.0f / d;
    g.rootWidth = rw * g.pixelSize;
    g.rootHeight = rh * g.pixelSize;
    // Recomputing with the stored window size sends no message.
    if (width != g.windowWidth || height != g.windowHeight) {
        g.windowWidth = width;
        g.windowHeight = height;
        FrameMsgBroadcast(FRAME_MSG_UI_RESIZED, 0, 0);
    }
}

void FrameSetLanguage(u32 language, u32 flags) {
    FrameGlobals& g = FrameG();
    if (!(flags & 0x01)) {
        FrameFontSetLanguage(language);
        FrameSetUiSize(g.windowWidth, g.windowHeight);
        FrameResetRects();
    }
    FrameNonclientRedecodeTitles();
    // The record is on the stack, so receivers may read it only during the broadcast.
    u32 record[2] = {language, (flags >> 1) & 1};
    FrameMsgBroadcast(FRAME_MSG_LANGUAGE_CHANGED, (uintptr_t)record, 0);
}

void FrameSetInterfaceSize(i32 sizeStep) {
    FrameGlobals& g = FrameG();
    g.interfaceSizeStep = sizeStep;
    FrameFontSetSizeStep(sizeStep);
    FrameSetUiSize(g.windowWidth, g.windowHeight);
    FrameResetRects();
}

i32 FrameGetInterfaceSize() {
    return FrameG().interfaceSizeStep;
}

u32 FrameIsInterfaceSizeAuto() {
    return 0;
}

float FrameGetTextScale() {
    return FrameFontGetScale();
}
