// The template list's order (TemplatesListSortsAfter: letter by letter, a run of digits by its
// value) against std::sort with glibc's strverscmp on UTF-8 copies of the same names: 10,000
// names of one to three words, most with a number at their end (no leading zeros). Each side
// sorts pointers to its items afresh each iteration from one shuffled order, as the list sorts
// its item frames, so that the copying of the texts is left out of both. Before timing, both
// orders are checked to agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Kx/Ui/Skills/Templates.h"

namespace {

constexpr u32 NAMES = 10000;

std::vector<std::string> MakeNames() {
    std::mt19937 random(126);
    const char* const words[] = {"build", "pvp", "healer", "Runner", "farm", "team", "alt", "mesmer", "tank", "Spike"};
    std::set<std::string> names;
    while (names.size() < NAMES) {
        std::string name = words[random() % 10];
        for (u32 extra = random() % 3; extra; --extra)
            name += std::string(" ") + words[random() % 10];
        if (random() % 5)
            name += " " + std::to_string(1 + random() % (random() % 2 ? 20 : 5000));
        names.insert(name);
    }
    std::vector<std::string> out(names.begin(), names.end());
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = MakeNames();
    return names;
}

std::vector<TemplatesListEntry> Entries() {
    std::vector<TemplatesListEntry> entries;
    u32 id = 1;
    for (const std::string& name : Names())
        entries.push_back({TEMPLATES_ENTRY_TEMPLATE, id++, false, std::u16string(name.begin(), name.end())});
    return entries;
}

template <typename T>
std::vector<const T*> Pointers(const std::vector<T>& items) {
    std::vector<const T*> out;
    for (const T& item : items)
        out.push_back(&item);
    return out;
}

void SortOurs(std::vector<const TemplatesListEntry*>* entries) {
    std::sort(entries->begin(), entries->end(),
              [](const TemplatesListEntry* a, const TemplatesListEntry* b) { return TemplatesListSortsAfter(*b, *a); });
}

void SortPeer(std::vector<const std::string*>* names) {
    std::sort(names->begin(), names->end(),
              [](const std::string* a, const std::string* b) { return strverscmp(a->c_str(), b->c_str()) < 0; });
}

bool OrdersAgree() {
    const std::vector<TemplatesListEntry> entries = Entries();
    std::vector<const TemplatesListEntry*> ours = Pointers(entries);
    std::vector<const std::string*> peer = Pointers(Names());
    SortOurs(&ours);
    SortPeer(&peer);
    for (size_t i = 0; i < peer.size(); ++i) {
        if (ours[i]->text != std::u16string(peer[i]->begin(), peer[i]->end()))
            return false;
    }
    return true;
}

void BM_TemplateSortOurs(benchmark::State& state) {
    if (!OrdersAgree()) {
        state.SkipWithError("the orders differ");
        return;
    }
    const std::vector<TemplatesListEntry> items = Entries();
    const std::vector<const TemplatesListEntry*> shuffled = Pointers(items);
    for (auto _ : state) {
        std::vector<const TemplatesListEntry*> entries = shuffled;
        SortOurs(&entries);
        benchmark::DoNotOptimize(entries.data());
    }
}

void BM_TemplateSortPeer(benchmark::State& state) {
    const std::vector<const std::string*> shuffled = Pointers(Names());
    for (auto _ : state) {
        std::vector<const std::string*> names = shuffled;
        SortPeer(&names);
        benchmark::DoNotOptimize(names.data());
    }
}

}  // namespace

BENCHMARK(BM_TemplateSortOurs)->Name("TemplateSort/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateSortPeer)->Name("TemplateSort/strverscmp")->Unit(benchmark::kMillisecond);
