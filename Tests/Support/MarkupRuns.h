// What the marked-up text's layout makes of a text: its runs in order, each with the link it
// belongs to (0xFFFFFFFF: none), on one endless line. Tests and fuzzers read a rewritten text
// back through the real markup parser with it.
#pragma once

#include <string>
#include <vector>

#include "Engine/Controls/CtlTextMlMarkup.h"

namespace TestSupport {

struct MarkupRun {
    u32 linkId;
    std::u16string text;
};

class MarkupRunSink final : public CtlTextMlSink {
public:
    u32 Run(const CtlTextMlStyle& style, const FrameRect&, float pen[2], const char16_t* text, u32 length,
            FrameRect* bounds) override {
        if (length)
            runs.push_back({style.linkId, std::u16string(text, length)});
        pen[0] += (float)length;
        *bounds = {0, 0, 0, 0};
        return length;
    }
    std::vector<MarkupRun> runs;
};

inline std::vector<MarkupRun> MarkupRunsOf(const char16_t* text) {
    MarkupRunSink sink;
    const TArray<HGrMaterial> images;
    CtlTextMlMarkup(CtlTextMlDefaultStyle(), 16, FrameRect{0, 0, 1e9f, 1e9f}, nullptr, text, images, &sink);
    return sink.runs;
}

// The runs' characters one after another.
inline std::u16string MarkupShownText(const std::vector<MarkupRun>& runs) {
    std::u16string shown;
    for (const MarkupRun& r : runs)
        shown += r.text;
    return shown;
}

}  // namespace TestSupport
