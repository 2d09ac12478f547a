// The character views' choice of a sequence for a weapon kind and an animation
// (CharAnimChoose) against the same search over Abseil's flat hash maps: 200 animation sets
// made from id lists shaped like the packed models' (each animation's base in a few letters,
// some in runs of equal ids, among unrelated ids); every (kind, animation) of every set chosen
// once (the answers compared), then 10^6 choices at random, all of them cached.
//
// Ours keeps each set's choices in an array indexed by kind and animation and reads the chosen
// run by its index; the peer looks the choice up by (set, kind, animation) in one map and the
// run by id in the set's map, two hashed probes a choice.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Base/Services/Random.h"
#include "Kx/AgentView/AvCharAnim.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvSeq.h"

namespace {

constexpr u32 SETS = 200;
constexpr u32 CHOICES = 1000000;
constexpr u32 NONE = 0xFFFFFFFF;

struct Model {
    std::vector<u32> ids;
};

std::vector<Model> MakeModels() {
    std::mt19937 random(102);
    std::vector<Model> models(SETS);
    for (Model& m : models) {
        for (u32 a = 0; a < CHAR_ANIMATIONS; ++a) {
            const u32 base = IAgentView::CharAnimGetRow(a).base[0];
            if (base >= 0xFFFFFFFC || random() % 4 == 0)
                continue;
            // 'u' mostly, and one or two of the weapons' letters.
            const u32 letters[] = {19, (u32)(random() % 23), (u32)(random() % 23)};
            for (u32 i = random() % 4 ? 0 : 1; i < 3; ++i) {
                const u32 runs = 1 + (random() % 5 == 0 ? random() % 3 : 0);
                for (u32 r = 0; r < runs; ++r)
                    m.ids.push_back(AvSeqVariant(base, letters[i]));
            }
        }
        for (u32 i = 0; i < 200; ++i)
            m.ids.push_back((u32)random());
    }
    return models;
}

struct Pick {
    u32 set, kind, animation;
};

std::vector<Pick> MakePicks() {
    std::mt19937 random(7);
    std::vector<Pick> picks(CHOICES);
    for (Pick& p : picks)
        p = {(u32)(random() % SETS), (u32)(random() % CHAR_WEAPON_KINDS), (u32)(random() % CHAR_ANIMATIONS)};
    return picks;
}

void FillFrom(const void* source, TArray<u32>* ids, TArray<u32>*) {
    for (u32 id : ((const Model*)source)->ids)
        ids->Add(id);
}

// ---- The peer ----

struct Run {
    u32 first, count;
};

struct PeerSet {
    absl::flat_hash_map<u32, Run> runs;
};

struct Peer {
    std::vector<PeerSet> sets;
    absl::flat_hash_map<u64, u32> choices;  // (set, kind, animation) -> sequence id or NONE

    explicit Peer(const std::vector<Model>& models) : sets(models.size()) {
        for (u32 s = 0; s < models.size(); ++s) {
            const std::vector<u32>& ids = models[s].ids;
            for (u32 i = 0; i < ids.size(); ++i) {
                auto [it, made] = sets[s].runs.try_emplace(ids[i], Run{i, 0});
                ++it->second.count;
            }
        }
    }
    u32 Search(const PeerSet& set, u32 kind, u32 animation) const {
        const IAgentView::CharAnimRow& row = IAgentView::CharAnimGetRow(animation);
        u32 letters[CHAR_WEAPON_KINDS];
        IAgentView::CharAnimLetterOrder(kind, letters);
        for (u32 base : row.base) {
            if (base == NONE)
                continue;
            for (u32 attempt = 0; attempt < 3; ++attempt) {
                const u32 seq = AvSeqGetFallback(base, attempt);
                if (seq == AV_SEQ_NONE)
                    continue;
                const u32 count = attempt == 0 && row.ownLetterFirst ? 1 : CHAR_WEAPON_KINDS;
                for (u32 i = 0; i < count; ++i) {
                    const u32 id = AvSeqVariant(seq, letters[i]);
                    if (set.runs.contains(id))
                        return id;
                }
            }
        }
        return NONE;
    }
    bool Choose(u32 s, u32 kind, u32 animation, IAgentView::CharAnimChoice* out) {
        const u64 key = (u64)s << 16 | kind << 8 | animation;
        auto it = choices.find(key);
        if (it == choices.end())
            it = choices.emplace(key, Search(sets[s], kind, animation)).first;
        if (it->second == NONE)
            return false;
        const Run& run = sets[s].runs.find(it->second)->second;
        out->seqId = it->second;
        out->index = run.first + (run.count > 1 ? RandomU32() % run.count : 0);
        return true;
    }
};

struct Ours {
    std::vector<IAgentView::CharAnimSet*> sets;
    explicit Ours(const std::vector<Model>& models) {
        AvTriggerResetClock();
        for (u32 s = 0; s < models.size(); ++s) {
            const std::u16string name = u"models/character" + std::u16string(1, (char16_t)(u'A' + s % 26)) +
                                        std::u16string(1, (char16_t)(u'a' + s / 26)) + u".mdl";
            sets.push_back(IAgentView::CharAnimSetGetNamed(name.c_str(), false, FillFrom, &models[s]));
        }
    }
    ~Ours() {
        for (IAgentView::CharAnimSet* set : sets)
            IAgentView::CharAnimSetRelease(set);
        IAgentView::CharAnimCacheShutdown();
    }
    bool Choose(u32 s, u32 kind, u32 animation, IAgentView::CharAnimChoice* out) {
        return IAgentView::CharAnimChoose(sets[s], kind, animation, out);
    }
};

template <class Chooser>
void Measure(benchmark::State& state) {
    const std::vector<Model> models = MakeModels();
    const std::vector<Pick> picks = MakePicks();
    Chooser chooser(models);
    Peer reference(models);
    RandomSeed(1, 2);
    // Every pair once, the answers compared with the reference.
    for (u32 s = 0; s < SETS; ++s)
        for (u32 k = 0; k < CHAR_WEAPON_KINDS; ++k)
            for (u32 a = 0; a < CHAR_ANIMATIONS; ++a) {
                IAgentView::CharAnimChoice got{NONE, 0}, want{NONE, 0};
                const bool found = chooser.Choose(s, k, a, &got);
                if (found != reference.Choose(s, k, a, &want) || got.seqId != want.seqId) {
                    state.SkipWithError("the choices differ");
                    return;
                }
            }
    for (auto _ : state) {
        u64 sum = 0;
        IAgentView::CharAnimChoice choice{};
        for (const Pick& p : picks)
            if (chooser.Choose(p.set, p.kind, p.animation, &choice))
                sum += choice.index;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * CHOICES);
}

void AnimChooseOurs(benchmark::State& state) {
    Measure<Ours>(state);
}

void AnimChooseAbsl(benchmark::State& state) {
    Measure<Peer>(state);
}

}  // namespace

BENCHMARK(AnimChooseOurs)->Name("AnimChoose/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AnimChooseAbsl)->Name("AnimChoose/absl")->Unit(benchmark::kMillisecond);
