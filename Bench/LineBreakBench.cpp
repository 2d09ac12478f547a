// Line breaking: our line fit (the frames' break tables, fixed advances of the null font:
// half the height for a narrow character, the whole height for a wide one) against the same
// greedy fit on break opportunities from libunibreak (`set_linebreaks_utf16`, language "ja")
// and from ICU's line break iterator (Japanese locale). All three fit lines of 320 units at a
// height of 16, spaces at a line's end hang, and a word longer than a line is cut where it stops
// fitting. The text is a fixed mix of English sentences and Japanese ones with their
// punctuation and quotes. Lines per second; the counter `differ` gives how many of our `lines`
// the peer's fit would end elsewhere, each fitted from the same start (ours follows its own
// tables, not UAX #14).
#include <benchmark/benchmark.h>
#include <linebreak.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Engine/Frame/FrText.h"

namespace {

constexpr float HEIGHT = 16;
constexpr float WIDTH = 320;

const std::u16string& Text() {
    static const std::u16string text = [] {
        static const char16_t* const english[] = {
            u"The caravan left the northern gate before the bells of the old tower rang. ",
            u"Merchants argued about the price of salt, iron and the rarest silk (again). ",
            u"\"Keep to the road,\" the captain said, \"and nobody gets lost tonight.\" ",
            u"Extraordinarily-long-hyphenated-compounds-sometimes-appear-in-names-of-places. ",
        };
        static const char16_t* const japanese[] = {
            u"今日は朝から雨が降っていましたが、午後には晴れました。",
            u"「明日の会議は何時からですか？」と彼は尋ねた。",
            u"ギルドの仲間たちは、古い城の地下へ向かった……そこには誰もいなかった。",
            u"キャラクターのステータスを確認してください。",
        };
        std::mt19937 rng(12);
        std::u16string t;
        for (int i = 0; i < 400; ++i) {
            t += (rng() % 2) ? english[rng() % 4] : japanese[rng() % 4];
            if (rng() % 16 == 0)
                t += u'\n';
        }
        return t;
    }();
    return text;
}

float Advance(char16_t c) {
    return FrameTextIsWideChar(c) ? HEIGHT : 0.5f * HEIGHT;
}

// How many characters from `start` fit the line (the greedy measure all three share).
size_t Fit(const std::u16string& t, size_t start) {
    float w = 0;
    size_t i = start;
    for (; i < t.size(); ++i) {
        const float a = Advance(t[i]);
        if (w + a > WIDTH)
            break;
        w += a;
    }
    return i - start;
}

// The peers' fit of one line from `s`: where the next line starts. `allowedBefore(p)` says
// whether a line may start at p.
template <typename Allowed>
size_t NextStart(const std::u16string& t, size_t s, Allowed allowedBefore) {
    const size_t end = s + Fit(t, s);
    const size_t lf = t.find(u'\n', s);
    if (lf != std::u16string::npos && lf < end)
        return lf + 1;
    if (end >= t.size())
        return t.size();
    size_t q = end;
    while (q < t.size() && t[q] == u' ')
        ++q;  // spaces hang past the line's end
    size_t p = q;
    while (p > s && !allowedBefore(p))
        --p;
    return p > s ? p : end > s ? end : s + 1;
}

template <typename Allowed>
std::vector<size_t> GreedyLines(const std::u16string& t, Allowed allowedBefore) {
    std::vector<size_t> starts;
    for (size_t s = 0; s < t.size(); s = NextStart(t, s, allowedBefore))
        starts.push_back(s);
    return starts;
}

std::vector<size_t> OurLines(const std::u16string& t) {
    std::vector<size_t> starts;
    const char16_t* cursor = t.c_str();
    u32 remaining = (u32)t.size();
    while (remaining) {
        starts.push_back((size_t)(cursor - t.c_str()));
        float drawn;
        FrameTextFitLine(&cursor, &remaining, WIDTH, 0, 0, nullptr, HEIGHT, 0, &drawn);
    }
    return starts;
}

std::vector<size_t> UnibreakLines(const std::u16string& t, std::vector<char>* brks) {
    brks->resize(t.size());
    set_linebreaks_utf16((const utf16_t*)t.data(), t.size(), "ja", brks->data());
    return GreedyLines(t, [&](size_t p) { return (*brks)[p - 1] != LINEBREAK_NOBREAK; });
}

std::vector<size_t> IcuLines(const std::u16string& t, icu::BreakIterator* it, icu::UnicodeString* text) {
    text->setTo(false, t.data(), (int32_t)t.size());
    it->setText(*text);
    return GreedyLines(t, [&](size_t p) { return p == t.size() || it->isBoundary((int32_t)p); });
}

// How many of our lines the peer would end elsewhere, each fitted from the same start.
template <typename Allowed>
u32 Differ(const std::u16string& t, Allowed allowedBefore) {
    const std::vector<size_t> ours = OurLines(t);
    u32 n = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const size_t next = i + 1 < ours.size() ? ours[i + 1] : t.size();
        n += NextStart(t, ours[i], allowedBefore) != next;
    }
    return n;
}

// The fits measure with the fixed-width advances for the whole benchmark: the frame drawing
// benchmark, run before in the same program, leaves the graphics fonts' procedures installed,
// which take no null font.
struct FixedAdvances {
    FixedAdvances() { FrameSetFontProcs(nullptr); }
    ~FixedAdvances() { FrameSetFontProcs(&saved); }
    FixedAdvances(const FixedAdvances&) = delete;
    FixedAdvances& operator=(const FixedAdvances&) = delete;
    const FrameFontProcs saved = FrameFonts();
};

void LineBreakOurs(benchmark::State& state) {
    const FixedAdvances fixed;
    const std::u16string& t = Text();
    size_t lines = 0;
    for (auto _ : state) {
        const std::vector<size_t> starts = OurLines(t);
        lines += starts.size();
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed((int64_t)lines);
}

void LineBreakUnibreak(benchmark::State& state) {
    const FixedAdvances fixed;
    init_linebreak();
    const std::u16string& t = Text();
    std::vector<char> brks;
    size_t lines = 0;
    for (auto _ : state) {
        const std::vector<size_t> starts = UnibreakLines(t, &brks);
        lines += starts.size();
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed((int64_t)lines);
    UnibreakLines(t, &brks);
    state.counters["lines"] = (double)OurLines(t).size();
    state.counters["differ"] = Differ(t, [&](size_t p) { return brks[p - 1] != LINEBREAK_NOBREAK; });
}

void LineBreakIcu(benchmark::State& state) {
    const FixedAdvances fixed;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU line iterator");
        return;
    }
    const std::u16string& t = Text();
    icu::UnicodeString text;
    size_t lines = 0;
    for (auto _ : state) {
        const std::vector<size_t> starts = IcuLines(t, it.get(), &text);
        lines += starts.size();
        benchmark::DoNotOptimize(starts.data());
    }
    state.SetItemsProcessed((int64_t)lines);
    IcuLines(t, it.get(), &text);
    state.counters["lines"] = (double)OurLines(t).size();
    state.counters["differ"] = Differ(t, [&](size_t p) { return p == t.size() || it->isBoundary((int32_t)p); });
}

}  // namespace

BENCHMARK(LineBreakOurs)->Name("LineBreak/ours");
BENCHMARK(LineBreakUnibreak)->Name("LineBreak/unibreak");
BENCHMARK(LineBreakIcu)->Name("LineBreak/icu");
