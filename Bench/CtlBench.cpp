// The list and marked-up text controls.
//
// `ListScroll/ours`: a list control of 10,000 one-line rows, 300 units high (21 rows shown),
// scrolled one row at a time; each iteration is one layout pass and one content build of the
// list (the rows that came into view are measured and built, the one that left releases its
// models). No peer; the budget is 1 ms per content build.
//
// `MarkupLayout`: a 2,000-character paragraph with bold, colour, underline and strike-out spans,
// laid out and measured in a 400-unit width. Ours reads our markup tags and measures each run
// with the frame text layout (the graphics core's built-in font, fixed cells, no shaping); Pango
// (FT2 back end, DejaVu Sans 12) parses the same spans as Pango markup, itemizes, shapes with
// HarfBuzz and breaks lines when its extents are asked for. Characters per millisecond: the
// items-per-second counter divided by 1,000.
#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Bench/BenchDevice.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextContext.h"

namespace {

constexpr u32 ROWS = 10000;
constexpr float LIST_W = 300, LIST_H = 300;
constexpr float MARKUP_WIDTH = 400;
constexpr u32 PARAGRAPH_CHARS = 2000;
constexpr float SECONDS = 1.0f / 60;
constexpr TextId FIRST_ID = 60000;

// A coded string whose text is cached, so that its decode answers at once.
const char16_t* Cached(const std::u16string& text, TextId id) {
    std::vector<u8> record(TEXT_RECORD_HEADER + text.size() * 2);
    const u32 bytes = (u32)record.size();
    record[0] = (u8)bytes;
    record[1] = (u8)(bytes >> 8);
    record[4] = 16;  // raw UTF-16
    for (size_t i = 0; i < text.size(); ++i) {
        record[TEXT_RECORD_HEADER + 2 * i] = (u8)text[i];
        record[TEXT_RECORD_HEADER + 2 * i + 1] = (u8)(text[i] >> 8);
    }
    TextCacheStoreRecord(TextGetLanguage(), id, record.data());
    return TextEncodeId(id);
}

std::u16string Widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

void ListScrollOurs(benchmark::State& state) {
    BenchFrames frames;
    const FrameId list = FrameCreate(frames.Root(), 0, 0x6201, CtlListProc, 0, nullptr);
    FrameSetRect(list, {10, 10}, {LIST_W, LIST_H});
    for (u32 i = 0; i < ROWS; ++i) {
        CtlListItem item{};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.text = Cached(Widen("Row " + std::to_string(i) + " of the roster"), FIRST_ID + i);
        CtlListAddRow(list, &item);
        TextBufferRecycle();
    }
    auto draw = [&] {
        FrameCacheDraw(SECONDS);
        GrDeviceEndFrame(frames.Device());
    };
    FrameLayoutPass();
    FrameContentUpdate(SECONDS);
    draw();
    u32 first = 0;
    for (auto _ : state) {
        first = first + 1 < ROWS - 30 ? first + 1 : 0;
        FrameSendMessage(list, CTL_LIST_MSG_SCROLL_TO, first, 0);
        FrameLayoutPass();
        FrameContentUpdate(SECONDS);
        // The draw that ends the frame is not the content build's.
        state.PauseTiming();
        draw();
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

// The paragraph in both markups, and its visible characters.
struct Paragraph {
    std::u16string ours;
    std::string pango;
    u32 chars = 0;
};

Paragraph MakeParagraph() {
    struct Span {
        const char* ours0;
        const char* ours1;
        const char* pango0;
        const char* pango1;
    };
    static const Span spans[] = {
        {"", "", "", ""},
        {"<b>", "</b>", "<b>", "</b>"},
        {"<c=#FF8000>", "</c>", "<span foreground=\"#FF8000\">", "</span>"},
        {"<u>", "</u>", "<u>", "</u>"},
        {"<s>", "</s>", "<s>", "</s>"},
    };
    Paragraph p;
    std::string ours;
    for (u32 n = 0; p.chars < PARAGRAPH_CHARS; ++n) {
        const Span& s = spans[n % 5];
        const std::string words = "the quick brown fox jumps over the lazy dog " + std::to_string(n) + " ";
        ours += s.ours0 + words + s.ours1;
        p.pango += s.pango0 + words + s.pango1;
        p.chars += (u32)words.size();
    }
    p.ours = Widen(ours);
    return p;
}

void MarkupLayoutOurs(benchmark::State& state) {
    const Paragraph p = MakeParagraph();
    BenchFrames frames;
    const FrameId text = FrameCreate(frames.Root(), 0, 0x6202, CtlTextMlProc, 0, nullptr);
    CtlTextMlSetText(text, Cached(p.ours, FIRST_ID + ROWS));
    TextBufferRecycle();
    FrameVec2 size{0, 0};
    for (auto _ : state) {
        // A new size is asked for every time: the text is laid out and measured again.
        FrameInvalidateSize(text);
        size = FrameMeasure(text, {MARKUP_WIDTH, 1e6f});
        benchmark::DoNotOptimize(size);
    }
    if (size.y <= 0)
        state.SkipWithError("the paragraph was not laid out");
    state.SetItemsProcessed((int64_t)state.iterations() * p.chars);
}

void MarkupLayoutPango(benchmark::State& state) {
    const Paragraph p = MakeParagraph();
    PangoFontMap* map = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 96, 96);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 12");
    pango_context_set_font_description(context, font);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_width(layout, (int)MARKUP_WIDTH * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    PangoRectangle ink, logical{};
    for (auto _ : state) {
        pango_layout_set_markup(layout, p.pango.c_str(), (int)p.pango.size());
        pango_layout_get_extents(layout, &ink, &logical);
        benchmark::DoNotOptimize(logical.height);
    }
    if (logical.height <= 0)
        state.SkipWithError("the paragraph was not laid out");
    state.SetItemsProcessed((int64_t)state.iterations() * p.chars);
    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(map);
}

}  // namespace

BENCHMARK(ListScrollOurs)->Name("ListScroll/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(MarkupLayoutOurs)->Name("MarkupLayout/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(MarkupLayoutPango)->Name("MarkupLayout/pango")->Unit(benchmark::kMicrosecond);
