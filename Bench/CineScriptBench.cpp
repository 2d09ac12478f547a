// The cinematic script's costs, no peer (the format is the game server's own).
//
// CineScriptParse/ours: one script of 64 KiB built and parsed into its tracks (the content
// builder's text form of the road's cut scene, repeated on four tracks with later times until
// the bytes reach 65,536, whole statements): the statements read field by field with their bounds, the position
// tokens, the track index. Bytes are the script's.
// CineScriptFrame/ours: one frame of a playing script with 1,000 actions pending (fades due at
// 2,000,000 s, long after the run) beside the road scene's camera keyframes: the frame's advance over 1/60 s and
// the camera read after it, as the game camera takes it each frame. Items are frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Kx/Cinematic/CineScript.h"
#include "Kx/Cinematic/Cinematic.h"
#include "Tools/ContentBuilder/CbCineScript.h"

namespace {

constexpr u32 SCRIPT_BYTES = 65536;
constexpr u32 PENDING = 1000;
constexpr f32 FRAME_SECONDS = 1.0f / 60;

// The road's cut scene on a track, from a start time (ms).
std::string Scene(u32 track, u32 ms) {
    const char* lines[] = {
        "11 %u %u 0",         "10 %u %u 1500",       "23 %u %u 900 30 20 0x08", "23 %u %u 600 120 25 0x10",
        "25 %u %u 60 0x08",   "82 %u %u 1000",       "86 %u %u 40 70 5",        "12 %u %u 1000 0",
        "85 %u %u 500",       "24 %u %u 0",          "26 %u %u 0",              "10 %u %u 800",
    };
    const u32 at[] = {0, 500, 0, 4000, 4000, 1000, 1000, 6500, 7000, 7500, 7500, 7600};
    std::string text;
    char line[64];
    for (u32 i = 0; i < std::size(lines); ++i) {
        snprintf(line, sizeof line, lines[i], track, ms + at[i]);
        text += line;
        text += '\n';
    }
    return text;
}

bool Compile(const std::string& text, std::vector<u8>* bytes, benchmark::State& state) {
    std::string fault;
    if (CbCineScriptCompile(text, bytes, &fault))
        return true;
    state.SkipWithError(fault.c_str());
    return false;
}

// The event thread's property context the script and its neighbours' table live in.
class Context {
public:
    Context() : m_context(PropContextCreate(0)) {
        PropContextSet(m_context);
        CinematicCliSetProcs(&m_procs);
    }
    ~Context() {
        CinematicCliSetProcs(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

private:
    PropContext* m_context;
    CinematicCliProcs m_procs{};
};

void ParseOurs(benchmark::State& state) {
    Context context;
    // The scenes' statements one after another behind one group flag (none).
    std::vector<u8> bytes = {0};
    for (u32 round = 0; bytes.size() < SCRIPT_BYTES; ++round) {
        std::vector<u8> scene;
        if (!Compile(Scene(1 + round % 4, round / 4 * 9000), &scene, state))
            return;
        bytes.insert(bytes.end(), scene.begin() + 1, scene.end());
    }
    for (auto _ : state) {
        CCineScript script((u32)bytes.size(), bytes.data());
        benchmark::DoNotOptimize(&script);
    }
    state.SetBytesProcessed(state.iterations() * (i64)bytes.size());
    state.counters["statements"] = (double)CCineScript((u32)bytes.size(), bytes.data()).Statements().size();
}

void FrameOurs(benchmark::State& state) {
    Context context;
    std::string text = Scene(1, 0);
    for (u32 i = 0; i < PENDING; ++i)
        text += "10 1 " + std::to_string(2000000000u + i) + " 500\n";
    std::vector<u8> bytes;
    if (!Compile(text, &bytes, state))
        return;
    CCineScript script((u32)bytes.size(), bytes.data());
    script.Begin();
    script.PlayTrack(1);
    f32 eye[3], target[3], fov;
    u32 flags = 0;
    // Past the scene's own actions: what stays pending are the far fades.
    for (u32 i = 0; i < 600; ++i)
        script.Advance(FRAME_SECONDS);
    state.counters["pending"] = (double)script.PendingCount();
    for (auto _ : state) {
        script.Advance(FRAME_SECONDS);
        script.GetCamera(eye, target, &fov, &flags);
        benchmark::DoNotOptimize(eye);
    }
    state.SetItemsProcessed(state.iterations());
    script.End();
}

}  // namespace

BENCHMARK(ParseOurs)->Name("CineScriptParse/ours");
BENCHMARK(FrameOurs)->Name("CineScriptFrame/ours");
