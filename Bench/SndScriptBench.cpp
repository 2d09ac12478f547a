// Sound scripts: 256 script contexts run one program for 10,000 frames of 16 ms on one timer
// queue, against 256 Lua 5.4 coroutines running the same program on the same queue. The
// program counts, draws a number by the excluding random choice, keeps a running sum within
// bounds with jumps, counts in a value key, plays a sound every 8 loops and waits the drawn
// number of milliseconds. Both sides draw from the sound system's Park-Miller generator with
// one seed, so their plays match. Our plays go to the sound system while it is off (each makes
// a handle that refers to nothing); Lua's to a C function that counts them.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Services/Random.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndScript.h"
#include "Tools/ContentBuilder/CbSndScript.h"

namespace {

constexpr u32 SCRIPTS = 256;
constexpr u32 FRAMES = 10000;
constexpr u32 FRAME_MS = 16;
constexpr u32 SEED = 12345;
constexpr i32 KEY_LOOPS = 0x100;
constexpr i32 KEY_PLAYS = 0x101;

// One timer queue for both sides: entries by the time of their next run.
struct Timer {
    TPriority<u32> link;
    u32 index = 0;
};

template <class Run>
u32 RunFrames(Run run) {
    std::vector<Timer> timers(SCRIPTS);
    TPriQ<Timer> queue{LINK_OFFSET(Timer, link)};
    for (u32 i = 0; i < SCRIPTS; ++i) {
        timers[i].index = i;
        queue.Add(&timers[i], 0);
    }
    u32 runs = 0;
    for (u32 frame = 1; frame <= FRAMES; ++frame) {
        const u32 now = frame * FRAME_MS;
        while (Timer* t = queue.Top()) {
            if ((i32)(queue.PriorityOf(t) - now) > 0)
                break;
            queue.RemoveAt(0);
            const u32 delay = run(t->index);
            ++runs;
            if (delay)
                queue.Add(t, now + delay);
        }
    }
    return runs;
}

// The program in the script machine: variables 0 the loop count, 1 the draw, 2 the sum, 3 the
// loops left before the next play.
std::string Program() {
    CbSndScript s;
    const i32 sound = s.Name(u"step.mp3");
    s.Push(8).Store(3).Op(SND_OP_DROP);
    s.Label("top");
    s.Load(0).Push(1).Op(SND_OP_ADD).Store(0).Op(SND_OP_DROP);
    s.Call(SND_OP_RANDOM_EXCEPT, {1, 100, 50}).Store(1).Op(SND_OP_DROP);
    s.Load(2).Load(1).Op(SND_OP_ADD).Push(50).Op(SND_OP_SUB).Store(2).Op(SND_OP_DROP);
    s.Push(1000).Load(2).Op(SND_OP_LESS).Jump(SND_OP_JZ, "kept");
    s.Load(2).Push(1000).Op(SND_OP_SUB).Store(2).Op(SND_OP_DROP);
    s.Label("kept");
    s.Push(KEY_LOOPS).Op(SND_OP_GET_VALUE).Push(1).Op(SND_OP_ADD).Push(KEY_LOOPS).Op(SND_OP_SET_VALUE);
    s.Load(3).Push(1).Op(SND_OP_SUB).Store(3).Jump(SND_OP_JNZ, "quiet");
    s.Push(8).Store(3).Op(SND_OP_DROP);
    s.Call(SND_OP_PLAY, {sound});
    s.Push(KEY_PLAYS).Op(SND_OP_GET_VALUE).Push(1).Op(SND_OP_ADD).Push(KEY_PLAYS).Op(SND_OP_SET_VALUE);
    s.Label("quiet");
    s.Load(1).Op(SND_OP_WAIT);
    s.Jump(SND_OP_JMP, "top");
    return s.File();
}

void SndScriptOurs(benchmark::State& state) {
    const std::string file = Program();
    HRiff riff = RiffOpen(0, (u32)file.size(), file.data());
    HSndScriptCode code = SndScriptLoad(u"/bench/script.snd", riff);
    RiffClose(riff);
    SndSetDeviceKind(SND_KIND_NONE);
    const f32 origin[3] = {0, 0, 0};
    u32 plays = 0;
    for (auto _ : state) {
        SndInit(SEED);
        std::vector<HSndScriptContext> contexts(SCRIPTS);
        for (HSndScriptContext& c : contexts)
            c = SndScriptCreateContext(code, origin, 0.0f, 0);
        RunFrames([&](u32 i) { return SndScriptRun(contexts[i]); });
        plays = (u32)SndGetValue(KEY_PLAYS);
        for (HSndScriptContext c : contexts)
            HandleClose(c);
        SndShutdown();
    }
    HandleClose(code);
    SndSetDeviceKind(SND_KIND_AUTO);
    state.counters["plays"] = plays;
    state.counters["frames_per_s"] = benchmark::Counter((double)FRAMES * (double)state.iterations(),
                                                        benchmark::Counter::kIsRate);
}

// ---- The peer ----------------------------------------------------------------------------

struct LuaSide {
    CParkMiller random{};
    u32 plays = 0;
    i32 values[2] = {0, 0};
};
LuaSide* s_lua;

i64 Draw(i64 lo, i64 hi) {
    const u64 span = (u64)(hi - lo) + 1;
    return lo + (i64)(RandomParkMillerNext(&s_lua->random) % span);
}

// The excluding random choice, as the script machine makes it.
int LuaRandomExcept(lua_State* L) {
    const i64 a = luaL_checkinteger(L, 1), b = luaL_checkinteger(L, 2), x = luaL_checkinteger(L, 3);
    const i64 lo = a < b ? a : b, hi = a < b ? b : a;
    i64 r = Draw(lo, hi);
    if (r == x) {
        r += Draw(1, hi - lo - 1 > 1 ? hi - lo - 1 : 1);
        if (r > hi)
            r = r - hi - 1 + lo;
    }
    lua_pushinteger(L, r);
    return 1;
}
int LuaGetValue(lua_State* L) {
    lua_pushinteger(L, s_lua->values[luaL_checkinteger(L, 1) - KEY_LOOPS]);
    return 1;
}
int LuaSetValue(lua_State* L) {
    s_lua->values[luaL_checkinteger(L, 1) - KEY_LOOPS] = (i32)luaL_checkinteger(L, 2);
    return 0;
}
int LuaPlay(lua_State*) {
    ++s_lua->plays;
    return 0;
}

const char* const LUA_PROGRAM = R"(
return function()
  local count, sum, left = 0, 0, 8
  while true do
    count = count + 1
    local r = random_except(1, 100, 50)
    sum = sum + r - 50
    if 1000 < sum then sum = sum - 1000 end
    set_value(0x100, get_value(0x100) + 1)
    left = left - 1
    if left == 0 then
      left = 8
      play(0)
      set_value(0x101, get_value(0x101) + 1)
    end
    coroutine.yield(r)
  end
end
)";

void SndScriptLua(benchmark::State& state) {
    u32 plays = 0;
    for (auto _ : state) {
        LuaSide side;
        RandomParkMillerSeed(&side.random, SEED);
        s_lua = &side;
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "random_except", LuaRandomExcept);
        lua_register(L, "get_value", LuaGetValue);
        lua_register(L, "set_value", LuaSetValue);
        lua_register(L, "play", LuaPlay);
        if (luaL_dostring(L, LUA_PROGRAM) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_close(L);
            return;
        }
        const int function = lua_gettop(L);
        // Each thread stays on the stack, which keeps it from the collector: room for all of them.
        if (!lua_checkstack(L, SCRIPTS + 1)) {
            state.SkipWithError("no stack for the coroutines");
            lua_close(L);
            return;
        }
        std::vector<lua_State*> threads(SCRIPTS);
        for (lua_State*& t : threads) {
            t = lua_newthread(L);
            lua_pushvalue(L, function);
            lua_xmove(L, t, 1);
        }
        RunFrames([&](u32 i) -> u32 {
            int results = 0;
            if (lua_resume(threads[i], L, 0, &results) != LUA_YIELD)
                return 0;
            const u32 delay = (u32)lua_tointeger(threads[i], -1);
            lua_pop(threads[i], results);
            return delay;
        });
        plays = side.plays;
        lua_close(L);
        s_lua = nullptr;
    }
    state.counters["plays"] = plays;
    state.counters["frames_per_s"] = benchmark::Counter((double)FRAMES * (double)state.iterations(),
                                                        benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(SndScriptOurs)->Name("SndScript/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SndScriptLua)->Name("SndScript/lua")->Unit(benchmark::kMillisecond);
