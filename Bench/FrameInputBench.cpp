// The cost of one mouse move over a 5,000-frame interface: 50 windows of 100 controls each,
// every frame taking hover, the cursor sweeping across them so that the hover frame changes on
// most moves. A figure of our own; there is no peer.
#include <benchmark/benchmark.h>

#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"

namespace {

i32 Proc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return FrameDefProc(hdr, wparam, lparam);
}

void FrameMouseMove(benchmark::State& state) {
    FrameSetUiSize(1920, 1080);
    FrameId root = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    FrameVec2 size = FrameGetRootSize();
    const float ww = size.x / 10, wh = size.y / 5;
    for (u32 w = 0; w < 50; ++w) {
        FrameId window = FrameCreate(root, 0, w, Proc, 0, nullptr);
        FrameSetRect(window, FrameVec2{(float)(w % 10) * ww, (float)(w / 10) * wh}, FrameVec2{ww, wh});
        for (u32 c = 0; c < 100; ++c) {
            FrameId control = FrameCreate(window, 0, c, Proc, 0, nullptr);
            FrameSetRect(control, FrameVec2{(float)(c % 10) * ww / 10, (float)(c / 10) * wh / 10},
                         FrameVec2{ww / 10 - 1, wh / 10 - 1});
        }
    }
    FrameLayoutPass();
    u32 step = 0;
    for (auto _ : state) {
        ++step;
        EvtMouse m{EVT_BUTTON_NONE, 0, (float)((step * 37) % 1000) / 1000.0f, (float)((step * 91) % 1000) / 1000.0f,
                   0, 0};
        EvtHeader h{0, EVENT_MOUSE_MOVE, sizeof(m), nullptr, nullptr};
        FrameMouseOnEvent(&h, &m);
    }
    FrameDestroy(root);
    FrameResetGlobals();
}

}  // namespace

BENCHMARK(FrameMouseMove)->Name("FrameMouseMove/ours")->Unit(benchmark::kMicrosecond);
