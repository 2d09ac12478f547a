// The content build of a multi-line edit holding its largest text, 65,534 characters (the
// default maximum of 65,535 counts the terminator): words of 2 to 9 letters, a line break after
// every twelfth, wrapped in a 400 x 300 field. Each pass invalidates the edit's content and runs
// the frames' layout, content and draw passes on a device whose back end discards what it is
// sent (as `FrameDraw`'s benchmark); the view stays at the top (the whole text is laid out
// whichever page is shown). A figure without a peer: no other library builds this control.
// Time per pass.
#include <benchmark/benchmark.h>

#include <string>

#include "Bench/BenchDevice.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"

namespace {

constexpr u32 TEXT_CHARS = 0xFFFE;
constexpr float SECONDS = 1.0f / 60;

std::u16string LongText() {
    std::u16string text;
    u32 seed = 12345, words = 0;
    while (text.size() < TEXT_CHARS) {
        seed = seed * 1103515245u + 12345u;
        const u32 letters = 2 + (seed >> 16) % 8;
        for (u32 i = 0; i < letters; ++i)
            text += (char16_t)(u'a' + (seed >> (i + 3)) % 26);
        text += ++words % 12 ? u' ' : u'\n';
    }
    text.resize(TEXT_CHARS);
    return text;
}

void EditContentBuildOurs(benchmark::State& state) {
    BenchFrames frames;
    const FrameId edit = FrameCreate(frames.Root(), CTL_EDIT_STYLE_MULTILINE, 1, CtlEditProc, 0, nullptr);
    FrameSetRect(edit, {100, 100}, {400, 300});
    CtlEditSetText(edit, LongText().c_str());
    frames.Pass(SECONDS);
    if (CtlEditGetTextLength(edit) != TEXT_CHARS)
        state.SkipWithError("the edit does not hold the whole text");
    for (auto _ : state) {
        FrameInvalidateContent(edit);
        frames.Pass(SECONDS);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * TEXT_CHARS);
}

}  // namespace

BENCHMARK(EditContentBuildOurs)->Name("EditContentBuild/ours")->Unit(benchmark::kMillisecond);
