// The event queue against a lock-free queue and a locked deque: 1M events posted by one or
// four producer threads while the reader drains, 12-byte events or a mix of 0 to 24 bytes
// with some 1 KB application messages (the peers carry the same bytes in fixed records).
// Each side's reader sums the first data byte of every event (the producer's number), checked
// against the sum the posts give. Same threads on every side, timed on the wall clock. Not
// the same guarantees: ours reads the events of all producers in one order, the order in which
// their posts took the queue (an event posted after another thread's post that the poster saw
// comes after it); moodycamel keeps each producer's order only.
#include <benchmark/benchmark.h>

#include <atomic>
#include <concurrentqueue.h>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Bench/BenchSmoke.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtQueue.h"

namespace {

constexpr u32 EVENTS_PER_RUN = 1000000;
constexpr u32 BIG_EVERY = 1024;  // in the mix, one 1 KB message per 1,024 events
constexpr u32 BIG_BYTES = 1024;

u32 SizeOf(bool mix, u32 i) {
    if (!mix)
        return 12;
    return i % BIG_EVERY == 5 ? BIG_BYTES : i % 25;
}

struct PeerEvent {
    u32 id;
    u32 bytes;
    std::vector<u8> big;  // large messages only
    u8 data[24];
};

PeerEvent MakePeer(u32 bytes, const u8* data) {
    PeerEvent e;
    e.id = EVENT_CHAR;
    e.bytes = bytes;
    if (bytes > sizeof(e.data))
        e.big.assign(data, data + bytes);
    else
        std::memcpy(e.data, data, bytes);
    return e;
}

u32 FirstByte(const PeerEvent& e) {
    return e.bytes ? (e.big.empty() ? e.data[0] : e.big[0]) : 0;
}

// The sum of the first data bytes of one run's events: producer p's bytes are all p.
u64 ExpectedSum(u32 producers, bool mix, u32 each) {
    u64 sum = 0;
    for (u32 p = 0; p < producers; ++p)
        for (u32 i = 0; i < each; ++i)
            sum += SizeOf(mix, i) ? p : 0;
    return sum;
}

void CheckSum(benchmark::State& state, u64 sum) {
    const u32 producers = (u32)state.range(0);
    if (sum != ExpectedSum(producers, state.range(1) != 0, EVENTS_PER_RUN / producers) * state.iterations())
        state.SkipWithError("the reader's sum differs from the posts'");
}

template <class Post, class Drain>
void Run(benchmark::State& state, Post post, Drain drain) {
    const u32 producers = (u32)state.range(0);
    const bool mix = state.range(1) != 0;
    const u32 each = EVENTS_PER_RUN / producers;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (u32 p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                u8 bytes[BIG_BYTES];
                std::memset(bytes, (int)p, sizeof(bytes));
                for (u32 i = 0; i < each; ++i)
                    post(SizeOf(mix, i), bytes);
            });
        }
        u32 received = 0;
        while (received < each * producers)
            received += drain();
        for (std::thread& t : threads)
            t.join();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * each * producers);
}

void EventQueueOurs(benchmark::State& state) {
    CEvtQueue queue;
    u64 sum = 0;
    Run(
        state,
        [&](u32 bytes, const u8* data) {
            if (bytes == BIG_BYTES) {
                const void* piece = data;
                queue.PostMessage(1, 2, 1, &bytes, &piece);
            } else {
                queue.Post(EVENT_CHAR, bytes, data);
            }
        },
        [&]() {
            u32 n = 0;
            EvtQueueCursor cursor;
            queue.BeginRead(&cursor);
            u32 id, bytes;
            bool source;
            while (const void* p = queue.Next(&cursor, &id, &bytes, &source)) {
                if (id == EVENT_APP_MESSAGE)
                    sum += ((const u8*)p)[sizeof(EvtAppMessage)];
                else
                    sum += bytes ? *(const u8*)p : 0;
                ++n;
            }
            queue.EndRead(&cursor);
            return n;
        });
    CheckSum(state, sum);
}

void EventQueueMoodycamel(benchmark::State& state) {
    moodycamel::ConcurrentQueue<PeerEvent> queue;
    u64 sum = 0;
    Run(
        state,
        [&](u32 bytes, const u8* data) { queue.enqueue(MakePeer(bytes, data)); },
        [&]() {
            PeerEvent events[256];
            const size_t n = queue.try_dequeue_bulk(events, 256);
            for (size_t i = 0; i < n; ++i)
                sum += FirstByte(events[i]);
            return (u32)n;
        });
    CheckSum(state, sum);
}

void EventQueueMutexDeque(benchmark::State& state) {
    std::mutex lock;
    std::deque<PeerEvent> queue;
    u64 sum = 0;
    Run(
        state,
        [&](u32 bytes, const u8* data) {
            PeerEvent e = MakePeer(bytes, data);
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back(std::move(e));
        },
        [&]() {
            std::deque<PeerEvent> taken;
            {
                std::lock_guard<std::mutex> guard(lock);
                taken.swap(queue);
            }
            for (const PeerEvent& e : taken)
                sum += FirstByte(e);
            return (u32)taken.size();
        });
    CheckSum(state, sum);
}

void Args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"producers", "mix"});
    for (int producers : {1, 4})
        for (int mix : {0, 1})
            b->Args({producers, mix});
    // The smoke run's shortest time holds here too.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchSize(0.5, 1e-6));
}

}  // namespace

BENCHMARK(EventQueueOurs)->Name("EventQueue/ours")->Apply(Args);
BENCHMARK(EventQueueMoodycamel)->Name("EventQueue/moodycamel")->Apply(Args);
BENCHMARK(EventQueueMutexDeque)->Name("EventQueue/mutexdeque")->Apply(Args);
