// The chat log's template scan: ours (GmChatTemplateFind over UTF-16) against RE2 matching
// \[([^;\]]+);([^\]]+)\] over the same lines in UTF-8, on 512 lines (a full log) of 20 to 120
// characters, a third of them holding one to three "[name;code]" pairs among filler words,
// stray brackets and semicolons. Both find every pair of every line; the pairs (name and code)
// are checked equal before timing. Lines per second.
#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

#include "Kx/Ui/Social/GmChatLine.h"

namespace {

constexpr size_t LINES = 512;

struct Lines {
    std::vector<std::u16string> wide;
    std::vector<std::string> narrow;
};

const Lines& TemplateLines() {
    static const Lines lines = [] {
        Lines l;
        std::mt19937 rng(132);
        auto word = [&] {
            std::string w(2 + rng() % 8, 'a');
            for (char& c : w)
                c = char('a' + rng() % 26);
            return w;
        };
        for (size_t i = 0; i < LINES; ++i) {
            const size_t length = 20 + rng() % 101;
            const u32 pairs = i % 3 == 0 ? 1 + rng() % 3 : 0;
            std::string line;
            u32 placed = 0;
            while (line.size() < length) {
                const u32 pick = rng() % 12;
                if (pick == 0 && placed < pairs) {
                    line += "[" + word() + " " + word() + ";" + "OQ" + word() + "]";
                    ++placed;
                } else if (pick == 1) {
                    line += rng() % 2 ? "[" : ";";
                } else {
                    line += word();
                }
                line += ' ';
            }
            while (placed++ < pairs)
                line += "[" + word() + ";OQ" + word() + "]";
            l.narrow.push_back(line);
            l.wide.emplace_back(line.begin(), line.end());
        }
        return l;
    }();
    return lines;
}

std::vector<std::string> OursPairs(const std::u16string& line) {
    std::vector<std::string> out;
    GmChatTemplateMatch m;
    for (u32 at = 0; GmChatTemplateFind(line.data(), (u32)line.size(), at, &m); at = m.end)
        out.push_back(std::string(line.begin() + m.name, line.begin() + m.name + m.nameLength) + ";" +
                      std::string(line.begin() + m.code, line.begin() + m.code + m.codeLength));
    return out;
}

const RE2& Pattern() {
    static const RE2 pattern(R"(\[([^;\]]+);([^\]]+)\])");
    return pattern;
}

std::vector<std::string> PeerPairs(const std::string& line) {
    std::vector<std::string> out;
    re2::StringPiece input(line);
    re2::StringPiece name, code;
    while (RE2::FindAndConsume(&input, Pattern(), &name, &code))
        out.push_back(std::string(name) + ";" + std::string(code));
    return out;
}

bool SameAnswers() {
    const Lines& l = TemplateLines();
    for (size_t i = 0; i < LINES; ++i)
        if (OursPairs(l.wide[i]) != PeerPairs(l.narrow[i]))
            return false;
    return true;
}

// Times one scan of every line (its answers checked against the other's first).
template <class ScanLine>
void TimeScan(benchmark::State& state, ScanLine scanLine) {
    if (!SameAnswers()) {
        state.SkipWithError("the scans disagree");
        return;
    }
    size_t found = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < LINES; ++i)
            found += scanLine(i);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * LINES);
}

void ChatTemplateScanOurs(benchmark::State& state) {
    TimeScan(state, [&lines = TemplateLines().wide](size_t i) {
        const std::u16string& line = lines[i];
        size_t found = 0;
        GmChatTemplateMatch m;
        for (u32 at = 0; GmChatTemplateFind(line.data(), (u32)line.size(), at, &m); at = m.end)
            found += m.nameLength;
        return found;
    });
}

void ChatTemplateScanRe2(benchmark::State& state) {
    TimeScan(state, [&lines = TemplateLines().narrow](size_t i) {
        re2::StringPiece input(lines[i]), name, code;
        size_t found = 0;
        while (RE2::FindAndConsume(&input, Pattern(), &name, &code))
            found += name.size();
        return found;
    });
}

}  // namespace

BENCHMARK(ChatTemplateScanOurs)->Name("ChatTemplateScan/ours");
BENCHMARK(ChatTemplateScanRe2)->Name("ChatTemplateScan/re2");
