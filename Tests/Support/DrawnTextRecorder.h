// Records the texts the frame system builds, with their colours, through the font procedures:
// install it in a test, read texts(), and it puts the default font back when it goes. One at a
// time, event thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Engine/Frame/FrText.h"

class DrawnTextRecorder {
public:
    using Drawn = std::pair<std::u16string, u32>;

    DrawnTextRecorder() {
        Texts().clear();
        FrameFontProcs fonts{};
        fonts.buildModel = Record;
        FrameSetFontProcs(&fonts);
    }
    ~DrawnTextRecorder() {
        FrameSetFontProcs(nullptr);
        Texts().clear();
    }
    DrawnTextRecorder(const DrawnTextRecorder&) = delete;
    DrawnTextRecorder& operator=(const DrawnTextRecorder&) = delete;

    const std::vector<Drawn>& texts() const { return Texts(); }
    void clear() { Texts().clear(); }

private:
    static std::vector<Drawn>& Texts() {
        static std::vector<Drawn> texts;
        return texts;
    }
    static HGrModel Record(HGrFont, const char16_t* text, u32 length, float, const float*, const float*,
                           const u32* color, u32) {
        Texts().emplace_back(std::u16string(text, length), *color);
        return nullptr;
    }
};
