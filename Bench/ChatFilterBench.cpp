// Chat filter: our indexed lists against Hyperscan's literal matcher, on the same user list and
// the same text, at filter mode 0 (the built-in filter does nothing; the user's lists apply).
//
// The list: 500 words of 4 to 9 lowercase letters, no word overlapping another or itself (no
// word's end is another's start: a word's first letter comes from eight letters that never
// follow in a word), a third of them whole words and a tenth suppress entries.
// The text: 10,000 ASCII lines of 20 to 120 characters, list words (in any case) among filler
// words, joined by spaces, punctuation, dashes or nothing.
//
// Ours filters each line as UTF-16 with the suppress, then the censor index (what the filter
// does with the user's lists). The peer scans each line's bytes once with every word compiled
// as a caseless literal with its start offset, then applies the same rules to its matches: a
// counted suppress word (for a whole word, delimiters on both sides) empties the line;
// otherwise the censor matches, in list order and then text order, each tested on the line as
// the earlier ones left it, become dashes. Both outputs are checked equal before timing. Lines
// per second.
#include <benchmark/benchmark.h>
#include <hs.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Kx/Chat/ChatFilterIndex.h"

namespace {

constexpr size_t WORDS = 500, LINES = 10000;

struct Fixture {
    ChatFilterList censor, suppress;
    std::vector<std::string> lines;
};

// Whether a ends where b starts (at least one character shared), or b stands inside a.
bool Overlaps(const std::string& a, const std::string& b) {
    if (a.find(b) != std::string::npos)
        return true;
    for (size_t n = 1; n < a.size() && n <= b.size(); ++n)
        if (!a.compare(a.size() - n, n, b, 0, n))
            return true;
    return false;
}

const Fixture& Data() {
    static const Fixture fixture = [] {
        Fixture f;
        std::mt19937 rng(79);
        auto randomWord = [&](size_t lo, size_t hi) {
            std::string w(lo + rng() % (hi - lo + 1), 'a');
            for (char& c : w)
                c = char('a' + rng() % 26);
            return w;
        };
        static const char starts[] = "bdfhkmpw", follows[] = "acegijlnoqrstuvxyz";
        std::vector<std::string> words;
        while (words.size() < WORDS) {
            std::string w(4 + rng() % 6, 'a');
            w[0] = starts[rng() % (std::size(starts) - 1)];
            for (size_t i = 1; i < w.size(); ++i)
                w[i] = follows[rng() % (std::size(follows) - 1)];
            bool clear = true;
            for (size_t n = 1; clear && n < w.size(); ++n)
                clear = w.compare(w.size() - n, n, w, 0, n) != 0;
            for (size_t i = 0; clear && i < words.size(); ++i)
                clear = !Overlaps(w, words[i]) && !Overlaps(words[i], w);
            if (clear)
                words.push_back(w);
        }
        for (size_t i = 0; i < words.size(); ++i) {
            const ChatFilterEntry entry{i % 3 == 0 ? (char16_t)CHAT_FILTER_WHOLE_WORD : (char16_t)CHAT_FILTER_ANYWHERE,
                                        std::u16string(words[i].begin(), words[i].end())};
            (i % 10 == 5 ? f.suppress : f.censor).push_back(entry);
        }
        static const char* const joins[] = {" ", " ", " ", " ", ", ", ". ", "-", ": ", "\"", ""};
        for (size_t l = 0; l < LINES; ++l) {
            const size_t length = 20 + rng() % 101;
            std::string line;
            while (line.size() < length) {
                std::string w = rng() % 8 == 0 ? words[rng() % words.size()] : randomWord(2, 10);
                if (rng() % 4 == 0)
                    w[0] = char(w[0] - 'a' + 'A');
                line += w;
                line += joins[rng() % std::size(joins)];
            }
            line.resize(length);
            f.lines.push_back(line);
        }
        return f;
    }();
    return fixture;
}

bool IsDelimiter(char c) {
    return c == 0 || std::string_view(" \",-.:;<>").find(c) != std::string_view::npos;
}

// The peer: one database of every word (suppress words first), a match list per line.
struct Peer {
    hs_database_t* db = nullptr;
    hs_scratch_t* scratch = nullptr;
    std::vector<const ChatFilterEntry*> entries;
    size_t suppressCount = 0;
    std::vector<unsigned long long> matches;  // id in the high word, start in the low one

    explicit Peer(const Fixture& f) {
        std::vector<std::string> words;
        for (const ChatFilterList* list : {&f.suppress, &f.censor})
            for (const ChatFilterEntry& e : *list) {
                entries.push_back(&e);
                words.emplace_back(e.word.begin(), e.word.end());
            }
        suppressCount = f.suppress.size();
        std::vector<const char*> expressions;
        std::vector<size_t> lengths;
        std::vector<unsigned> flags, ids;
        for (size_t i = 0; i < words.size(); ++i) {
            expressions.push_back(words[i].data());
            lengths.push_back(words[i].size());
            flags.push_back(HS_FLAG_CASELESS | HS_FLAG_SOM_LEFTMOST);
            ids.push_back((unsigned)i);
        }
        hs_compile_error_t* error = nullptr;
        if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(), (unsigned)words.size(),
                                 HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
            hs_free_compile_error(error);
            db = nullptr;
            return;
        }
        hs_alloc_scratch(db, &scratch);
    }
    ~Peer() {
        hs_free_scratch(scratch);
        hs_free_database(db);
    }

    static int OnMatch(unsigned id, unsigned long long from, unsigned long long, unsigned, void* context) {
        static_cast<Peer*>(context)->matches.push_back((unsigned long long)id << 32 | from);
        return 0;
    }

    bool Counts(const std::string& line, size_t at, const ChatFilterEntry& e) const {
        return e.kind != CHAT_FILTER_WHOLE_WORD ||
               ((!at || IsDelimiter(line[at - 1])) && (at + e.word.size() == line.size() || IsDelimiter(line[at + e.word.size()])));
    }

    // Filters line in place; false when it was suppressed (emptied).
    bool Filter(std::string& line) {
        matches.clear();
        hs_scan(db, line.data(), (unsigned)line.size(), 0, scratch, OnMatch, this);
        std::sort(matches.begin(), matches.end());
        for (unsigned long long m : matches) {
            const size_t id = m >> 32, at = (u32)m;
            if (id < suppressCount && Counts(line, at, *entries[id])) {
                line.clear();
                return false;
            }
        }
        size_t resumeId = SIZE_MAX, resume = 0;
        for (unsigned long long m : matches) {
            const size_t id = m >> 32, at = (u32)m;
            if (id < suppressCount)
                continue;
            if (id != resumeId)
                resumeId = id, resume = 0;
            const size_t length = entries[id]->word.size();
            if (at < resume || !Counts(line, at, *entries[id]))
                continue;
            std::fill_n(line.begin() + (long)at, length, '-');
            resume = at + length;
        }
        return true;
    }
};

struct Ours {
    ChatFilterIndex censor, suppress;
    std::u16string buffer;

    explicit Ours(const Fixture& f) {
        ChatFilterIndexBuild(&censor, f.censor);
        ChatFilterIndexBuild(&suppress, f.suppress);
    }
    bool Filter(const std::string& line) {
        buffer.assign(line.begin(), line.end());
        if (ChatFilterIndexMatch(buffer.data(), suppress, false))
            return false;
        ChatFilterIndexMatch(buffer.data(), censor, true);
        return true;
    }
};

// Lines the two outputs differ in (0 expected), and the suppressed and censored lines of ours.
bool Compare(const Fixture& f, benchmark::State& state) {
    Ours ours(f);
    Peer peer(f);
    if (!peer.db) {
        state.SkipWithError("the peer's database did not compile");
        return false;
    }
    size_t differ = 0, suppressed = 0, censored = 0;
    for (const std::string& line : f.lines) {
        std::string theirs = line;
        const bool kept = ours.Filter(line);
        peer.Filter(theirs);
        const std::string mine(ours.buffer.begin(), ours.buffer.begin() + (long)std::char_traits<char16_t>::length(ours.buffer.c_str()));
        differ += mine != theirs;
        suppressed += !kept;
        censored += kept && mine != line;
    }
    state.counters["differ"] = (double)differ;
    state.counters["suppressed"] = (double)suppressed;
    state.counters["censored"] = (double)censored;
    if (differ)
        state.SkipWithError("the outputs differ");
    return !differ;
}

void ChatFilterOurs(benchmark::State& state) {
    const Fixture& f = Data();
    if (!Compare(f, state))
        return;
    Ours ours(f);
    size_t kept = 0;
    for (auto _ : state) {
        for (const std::string& line : f.lines)
            kept += ours.Filter(line);
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * f.lines.size()));
}

void ChatFilterHyperscan(benchmark::State& state) {
    const Fixture& f = Data();
    if (!Compare(f, state))
        return;
    Peer peer(f);
    std::string buffer;
    size_t kept = 0;
    for (auto _ : state) {
        for (const std::string& line : f.lines) {
            buffer = line;
            kept += peer.Filter(buffer);
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * f.lines.size()));
}

}  // namespace

BENCHMARK(ChatFilterOurs)->Name("ChatFilter/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ChatFilterHyperscan)->Name("ChatFilter/hyperscan")->Unit(benchmark::kMillisecond);
