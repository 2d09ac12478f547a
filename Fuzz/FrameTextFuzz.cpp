// Text, rectangles, alignment and font flags and flow positions through the frames' line
// layout: spaces, line feeds, NULs, wide characters and the characters that may not start or
// end a line are frequent. Lines must stay inside the text and the layout must end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/Frame/FrText.h"

namespace {

// Byte values below this pick from the interesting characters; the rest become two-byte units.
const char16_t INTERESTING[] = {u' ',    u'\n',   0,       u'a',    u'W',    0x3002,  0x300C, 0x3042,
                                0x4E00,  0xFF01,  0x2019,  0x0028,  u'.',    0xAC00,  0x3000,  0xFFDC};
constexpr u32 INTERESTING_COUNT = sizeof(INTERESTING) / sizeof(INTERESTING[0]);

bool s_ready = false;

void Setup() {
    if (s_ready)
        return;
    s_ready = true;
    const u32 small[2] = {6, 12}, large[2] = {10, 20};
    FrameFontRegister(0, 0, 0, 0, small, 0, nullptr, nullptr);
    FrameFontRegister(0, 0, 3, 0x10, large, 0, nullptr, nullptr);
    FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, u"small");
    FrameTextStyleRegister(1, 3, 0x41, 0xFF00FF00, u"large");
}

float Coord(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return (float)v / 4.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    constexpr size_t HEAD = 16;
    if (size < HEAD)
        return 0;
    const FrameRect rect{Coord(data), Coord(data + 2), Coord(data + 4), Coord(data + 6)};
    const u32 align = data[8] & 0x1F;
    const u32 style = data[9] & 3;
    const u32 fontFlags = data[10];
    float flow[2] = {Coord(data + 11), Coord(data + 13)};
    const bool useFlow = data[15] & 1;
    std::vector<char16_t> text;
    for (size_t i = HEAD; i < size; ++i) {
        if (data[i] < 0xC0) {
            text.push_back(INTERESTING[data[i] % INTERESTING_COUNT]);
        } else if (i + 1 < size) {
            text.push_back((char16_t)(data[i] << 8 | data[i + 1]));
            ++i;
        }
    }
    const u32 length = (u32)text.size();
    text.push_back(0);
    TArray<TextLine> lines;
    FrameRect bound{};
    u32 consumed = 0;
    TextLayoutResult result{TextLayoutResult::WANT_RECT | TextLayoutResult::WANT_CONSUMED | TextLayoutResult::WANT_LINES,
                            &bound, &consumed, &lines, flow};
    if (useFlow)
        result.flags |= TextLayoutResult::USE_FLOW;
    FrameTextLayout(0, text.data(), length, rect, align, style, fontFlags, 0, &result, nullptr);
    if (consumed > length)
        __builtin_trap();
    for (u32 i = 0; i < lines.Count(); ++i) {
        const TextLine& l = lines[i];
        if (l.start < text.data() || l.start + l.consumed > text.data() + length || l.drawn > l.consumed)
            __builtin_trap();
    }
    return 0;
}
