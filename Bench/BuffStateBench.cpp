// Buffs kept per agent: 10^6 valid buff messages (source and target adds, timed adds, extends
// and removes, 0x3e-0x43) over 2,000 agents through the character client's handlers, then every
// agent's entries read in buff-id order; against Abseil's B-tree keyed by (agent, buff id)
// making the same checks and the same broadcasts.
#include <absl/container/btree_map.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Deploy.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Both benchmarks replay one message list that is built on first use, so generating it stays
// outside the timed loop. Each iteration creates a property context, makes it current, sets its
// clock, feeds in the records in order, sums the buff ids of agents 1 to 2,000 and destroys the
// context, so setup and teardown count in both figures. The order of the records matters: an
// extend or remove follows the add whose entry it names.
constexpr u32 AGENTS = 2000;
constexpr u32 MESSAGES = 1000000;
constexpr u64 START_TIME = 1;

struct Record {
    // Slot 0 is the message id, which picks the handler; the rest are laid out per id. The adds
    // fill all six, the shorter messages pad with zeros.
    u32 slots[6];
};

// Valid messages only: removes and extends name entries that exist, adds new buff ids.
std::vector<Record> MakeMessages() {
    // The fixed seed gives the same stream on every run.
    std::mt19937 engine(76);
    auto random = [&engine] { return (u32)engine(); };
    // Ids count up from 1 per agent and are not reused after a remove, so no add meets an existing
    // key. The extra element is there because agents are numbered from 1.
    std::vector<u32> nextId(AGENTS + 1, 1);
    std::vector<std::pair<u32, u32>> sources, targets, timed;
    std::vector<Record> out;
    out.reserve(MESSAGES);
    // Removes a random entry in constant time by moving the last one into its place. The list must
    // not be empty, or the modulo divides by zero.
    auto take = [&](std::vector<std::pair<u32, u32>>& from) {
        const size_t i = random() % from.size();
        const auto e = from[i];
        from[i] = from.back();
        from.pop_back();
        return e;
    };
    // Tests the output size because a pass adds nothing when its pick finds no live entry to use.
    while (out.size() < MESSAGES) {
        const u32 agent = 1 + random() % AGENTS, pick = random() % 100;
        const u32 other = 1 + random() % AGENTS;
        f32 seconds = 1.0f + (f32)(random() % 60);
        u32 bits;
        memcpy(&bits, &seconds, 4);
        // Of 100 picks about 55 add, 15 extend and 30 remove, so the live set grows by about 25:
        // near 250,000 entries at the end, or 125 per agent. A pick whose list is empty falls
        // through to a later branch.
        if (pick < 25) {
            const u32 id = nextId[agent]++;
            // The agent that owns the entry is in slot 2 here, but in slot 1 for 0x40 and 0x41.
            out.push_back({{0x3e, other, agent, random() % 3432, random() % 100, id}});
            sources.push_back({agent, id});
        } else if (pick < 40) {
            const u32 id = nextId[agent]++;
            out.push_back({{0x40, agent, other, random() % 3432, random() % 100, id}});
            targets.push_back({agent, id});
        } else if (pick < 55) {
            const u32 id = nextId[agent]++;
            out.push_back({{0x41, agent, random() % 3432, random() % 100, id, bits}});
            timed.push_back({agent, id});
        } else if (pick < 70 && !timed.empty()) {
            // Picked without taking it, since an extended entry stays live. Only timed entries
            // qualify: the peer refuses to extend one that has a source agent.
            const auto e = timed[random() % timed.size()];
            out.push_back({{0x42, e.first, random() % 100, e.second, bits, 0}});
        } else if (pick < 85 && !sources.empty()) {
            const auto e = take(sources);
            out.push_back({{0x3f, e.first, e.second, 0, 0, 0}});
        } else if (!targets.empty() || !timed.empty()) {
            const bool fromTimed = targets.empty() || (!timed.empty() && (random() & 1));
            const auto e = take(fromTimed ? timed : targets);
            out.push_back({{0x43, e.first, e.second, 0, 0, 0}});
        }
    }
    return out;
}

const std::vector<Record>& Messages() {
    static const std::vector<Record> s_messages = MakeMessages();
    return s_messages;
}

f32 AsFloat(u32 bits) {
    f32 v;
    memcpy(&v, &bits, 4);
    return v;
}

void BuffStateOurs(benchmark::State& state) {
    const std::vector<Record>& messages = Messages();
    u32 count = 0;
    const ProtoHandler* handlers = CharCliGetHandlers(&count);
    // Indexed directly by message id, hence 0x44 elements to reach 0x43. The replay calls through
    // it without a null test, so the handler list must supply all six ids.
    MsgHandler byId[0x44] = {};
    for (u32 i = 0; i < count; ++i)
        if (handlers[i].id >= 0x3e && handlers[i].id <= 0x43)
            byId[handlers[i].id] = handlers[i].handler;
    for (auto _ : state) {
        PropContext* context = PropContextCreate(0);
        PropContextSet(context);
        TimeSetReal(START_TIME, 0);  // the context's clock, which timed buffs read
        for (const Record& m : messages)
            byId[m.slots[0]](m.slots, nullptr);
        u64 sum = 0;
        for (u32 agent = 1; agent <= AGENTS; ++agent) {
            CharCliBuffSource source;
            // The enumerator advances i itself and ends the loop by returning false.
            for (u32 i = 0; CharCliBuffSourceEnum(agent, &i, &source);)
                sum += source.buffId;
            CharCliBuffTarget target;
            for (u32 i = 0; CharCliBuffTargetEnum(agent, &i, &target);)
                sum += target.buffId;
        }
        benchmark::DoNotOptimize(sum);
        // Unset before it is destroyed, so that the current context is not left dangling.
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MESSAGES);
}

// The peer: the same entries under (agent, buff id) keys, the same limit on agent ids, the
// same refusals and the same broadcasts.
struct Source {
    u32 skill, value, buffId, targetAgent;
};
struct Target {
    u32 skill, value, buffId, sourceAgent;
    f32 duration;
    u32 startTime;
};

struct Peer {
    absl::btree_map<u64, Source> sources;
    absl::btree_map<u64, Target> targets;
    // Agent 2, buff 5 gives 0x200000005. With the agent in the high word, an agent's entries are
    // adjacent and sorted by buff id; the cast must come before the shift.
    static u64 Key(u32 agent, u32 buffId) { return (u64)agent << 32 | buffId; }
    static bool AgentOk(u32 agent) { return agent <= DeployGetU32("agent.maxId"); }
    static void Broadcast(u32 msg, std::initializer_list<uintptr_t> words) {
        // Holds at most eight words, and lives only until the broadcast returns.
        uintptr_t payload[8] = {};
        u32 n = 0;
        for (uintptr_t w : words)
            payload[n++] = w;
        FrameBroadcast(msg, (uintptr_t)payload, n);
    }
    void Handle(const u32* s) {
        switch (s[0]) {
            case 0x3e: {
                if (!AgentOk(s[1]) || !AgentOk(s[2]))
                    return;
                // A duplicate key keeps the old entry and broadcasts nothing. The entry's address
                // goes out in the broadcast, and a later insert or erase in the tree may
                // invalidate it.
                auto [it, inserted] = sources.try_emplace(Key(s[2], s[5]), Source{s[3], s[4], s[5], s[1]});
                if (inserted)
                    Broadcast(UI_MSG_BUFF_SOURCE_ADD, {s[2], (uintptr_t)&it->second});
                return;
            }
            case 0x3f:
                if (sources.erase(Key(s[1], s[2])))
                    Broadcast(UI_MSG_BUFF_SOURCE_REMOVE, {s[1], s[2]});
                return;
            case 0x40: {
                if (!AgentOk(s[1]) || !AgentOk(s[2]))
                    return;
                auto [it, inserted] = targets.try_emplace(Key(s[1], s[5]), Target{s[3], s[4], s[5], s[2], 0.0f, 0});
                if (inserted)
                    Broadcast(UI_MSG_BUFF_TARGET_ADD, {s[1], (uintptr_t)&it->second});
                return;
            }
            case 0x41: {
                const f32 duration = AsFloat(s[5]);
                // Refuses NaN and infinite durations before anything is stored.
                if (!AgentOk(s[1]) || !std::isfinite(duration))
                    return;
                // Source agent 0 marks the entry as timed, which 0x42 tests for.
                auto [it, inserted] =
                    targets.try_emplace(Key(s[1], s[4]), Target{s[2], s[3], s[4], 0, duration, TimeGetMs()});
                if (inserted)
                    Broadcast(UI_MSG_BUFF_TARGET_ADD, {s[1], (uintptr_t)&it->second});
                return;
            }
            case 0x42: {
                const f32 duration = AsFloat(s[4]);
                if (!std::isfinite(duration))
                    return;
                auto it = targets.find(Key(s[1], s[3]));
                if (it == targets.end() || it->second.sourceAgent)
                    return;
                // The new duration replaces the old one and runs from now; nothing is added to the
                // time left.
                it->second.duration = duration;
                it->second.startTime = TimeGetMs();
                u32 bits;
                memcpy(&bits, &duration, 4);
                Broadcast(UI_MSG_BUFF_TARGET_EXTEND, {s[3], s[2], bits});
                return;
            }
            case 0x43:
                // The buff id itself is the payload here, with a count of 0, not a pointer to
                // words.
                if (targets.erase(Key(s[1], s[2])))
                    FrameBroadcast(UI_MSG_BUFF_TARGET_REMOVE, s[2], 0);
                return;
            default: return;
        }
    }
};

void BuffStateAbsl(benchmark::State& state) {
    const std::vector<Record>& messages = Messages();
    for (auto _ : state) {
        PropContext* context = PropContextCreate(0);
        PropContextSet(context);
        TimeSetReal(START_TIME, 0);  // the context's clock, which timed buffs read
        {
            // The inner scope frees both trees before the context goes, and inside the timing.
            Peer peer;
            for (const Record& m : messages)
                peer.Handle(m.slots);
            u64 sum = 0;
            for (u32 agent = 1; agent <= AGENTS; ++agent) {
                // Starts at the agent's lowest possible key and stops when the high word changes,
                // so an agent without entries costs one search.
                for (auto it = peer.sources.lower_bound(Peer::Key(agent, 0));
                     it != peer.sources.end() && it->first >> 32 == agent; ++it)
                    sum += it->second.buffId;
                for (auto it = peer.targets.lower_bound(Peer::Key(agent, 0));
                     it != peer.targets.end() && it->first >> 32 == agent; ++it)
                    sum += it->second.buffId;
            }
            benchmark::DoNotOptimize(sum);
        }
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MESSAGES);
}

}  // namespace

BENCHMARK(BuffStateOurs)->Name("BuffState/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BuffStateAbsl)->Name("BuffState/absl")->Unit(benchmark::kMillisecond);
