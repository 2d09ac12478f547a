// Shared by the event tests: a driver that the test thread plays itself (no worker threads,
// exits counted), a log sink, and a few helpers to build record streams.
#pragma once

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Event/EvtRecord.h"

namespace EvtTest {

inline std::atomic<int> s_exits{0};
inline std::vector<std::u16string> s_logs;

inline void NoIdle(u32 (*)(u32, u32)) {}
inline void CountExit() {
    ++s_exits;
}
inline void NoWake() {}
inline void LogSink(u32, const char16_t* text) {
    s_logs.emplace_back(text);
}

inline bool Logged(const char16_t* fragment) {
    for (const std::u16string& line : s_logs) {
        if (line.find(fragment) != std::u16string::npos)
            return true;
    }
    return false;
}

// Installs the test driver; every test starts with no context and empty input state.
class Fixture {
public:
    Fixture() {
        static const EvtDriver driver = {NoIdle, NoIdle, CountExit, NoWake};
        EvtSetDriver(&driver);
        EvtSetMaxFps(0);
        EvtOsReset();
        s_exits = 0;
        s_logs.clear();
        LogSinkAdd(LogSink);
    }
    ~Fixture() {
        LogSinkRemove(LogSink);
        EvtSetDriver(nullptr);
    }
};

// Drives EvtThreadRun on a test clock until no context is left or the calls run out.
inline u32 RunUntilGone(u32* now, u32 step, u32 maxCalls) {
    u32 calls = 0;
    while (EvtContextCount() && calls < maxCalls) {
        EvtThreadRun(*now, 1);
        *now += step;
        ++calls;
    }
    return calls;
}

inline void Put32(std::string* out, u32 value) {
    out->append(reinterpret_cast<const char*>(&value), 4);
}

// A record stream: header, then events as (id, payload) pairs.
class StreamBuilder {
public:
    explicit StreamBuilder(u32 build = ProgramGetBuild(), u32 magic = EVT_STREAM_MAGIC) {
        Put32(&bytes, magic);
        Put32(&bytes, build);
    }
    StreamBuilder& Event(u32 id, const std::string& payload, bool source = true) {
        bytes += (char)(source ? id | EVT_STREAM_SOURCE : id);
        if (EvtPayloadSize(id) == EVT_SIZE_VAR) {
            const u16 n = (u16)payload.size();
            bytes.append(reinterpret_cast<const char*>(&n), 2);
        }
        bytes += payload;
        return *this;
    }
    StreamBuilder& Raw(const std::string& raw) {
        bytes += raw;
        return *this;
    }
    std::string bytes;
};

// A playback source that posts its stream (without the header) at the first pump; paced
// unless told otherwise.
struct StreamPlayer : IEvtPlayer {
    std::string bytes;
    bool unpaced = false;
    void Attach(EvtContext*) override {
        if (unpaced)
            EvtSetPlaybackUnpaced();
    }
    bool Pump(u32) override {
        if (bytes.empty())
            return false;
        u32 n = (u32)bytes.size();
        EvtPostStream(EvtContextGet(), bytes.data(), &n);
        bytes.clear();
        return true;
    }
};

inline std::string Words(std::initializer_list<u32> words) {
    std::string s;
    for (u32 w : words)
        Put32(&s, w);
    return s;
}

inline std::string StartPayload(u64 fileTime, u32 ms, const std::string& data = {}) {
    return Words({(u32)fileTime, (u32)(fileTime >> 32), ms, (u32)data.size()}) + data;
}

// Starts a playback context that replays one recorded frame (start, update, render, end of
// frame) and quits at its end; the create handler runs as the replayed start arrives.
inline void CreateOneFramePlayback(EvtHandler createHandler) {
    StreamBuilder s;
    s.Event(EVENT_START, StartPayload(0x01D0000000000000ull, 1000), false);
    s.Event(EVENT_UPDATE, Words({16}), false).Event(EVENT_RENDER, Words({16}), false);
    s.Event(EVENT_END_FRAME, Words({0, 0}), false);
    StreamPlayer* player = new StreamPlayer;
    player->bytes = s.bytes.substr(EVT_STREAM_HEADER_BYTES);
    EvtContextCreateEx(EVT_CONTEXT_INTERACTIVE | EVT_CONTEXT_PLAYBACK | EVT_CONTEXT_QUIT_AT_END, createHandler, 0,
                       nullptr, nullptr, player, nullptr);
}

}  // namespace EvtTest
