// Shared pieces of the cinematic tests: script bytes written statement by statement, the
// neighbours' calls and the windows' messages recorded as lines, the game camera's answer to
// the camera query, and characters standing where a test puts them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Cinematic/Cinematic.h"
#include "Kx/UiMsg/UiMsg.h"

namespace CineTest {

// Script bytes: the group flag, then statements field by field.
class Bytes {
public:
    // The flag is always the first byte, so S() can read m_bytes[0] at any time. The writers
    // return the object, which lets a test chain a statement's arguments after its header.
    explicit Bytes(u8 groupFlag = 0) { m_bytes.push_back(groupFlag); }
    // A statement's header; the group byte only when the flag is set.
    Bytes& S(u8 kind, u8 track, u32 ms, u8 group = 0) {
        // The order is kind, group, track, time. Without the flag the group argument is dropped
        // silently, so one call can serve both forms.
        U8(kind);
        if (m_bytes[0])
            U8(group);
        U8(track);
        return U32(ms);
    }
    // Takes a u32 and keeps the low byte. U16 and U32 rely on this when they pass shifted values.
    Bytes& U8(u32 v) {
        m_bytes.push_back((u8)v);
        return *this;
    }
    // Low byte first: U16(0xFFA6) writes A6 FF. Negative numbers go in by a cast, (u32)-1500 being
    // written as 24 FA FF FF.
    Bytes& U16(u32 v) { return U8(v).U8(v >> 8); }
    Bytes& U32(u32 v) { return U16(v).U16(v >> 16); }
    // Writes the UTF-16 units and then a zero unit, which is the end of the text; an empty string
    // is the zero unit alone.
    Bytes& Text(const std::u16string& t) {
        for (char16_t c : t)
            U16(c);
        return U16(0);
    }
    const std::vector<u8>& Data() const { return m_bytes; }
    u32 Size() const { return (u32)m_bytes.size(); }
    // A copy without its last bytes, for truncated scripts. drop must not be larger than Size().
    std::vector<u8> Cut(u32 drop) const { return {m_bytes.begin(), m_bytes.end() - drop}; }

private:
    std::vector<u8> m_bytes;
};

// Inline variables, so every source file that includes this header shares the same lists.
// Recording clears them at the start of a test; a test that looks at one step only clears them
// itself.
inline std::vector<std::string> s_calls;
inline std::vector<std::string> s_logs;

inline void Call(const std::string& line) {
    s_calls.push_back(line);
}

// The attribute stands on a declaration of its own so that the compiler checks the arguments
// against the format. The result is cut at 511 characters.
inline std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Messages carry a float as its bits in a word. The bits are copied, not converted: 0x3F800000
// gives 1.
inline f32 Float(uintptr_t word) {
    const u32 bits = (u32)word;
    f32 f;
    memcpy(&f, &bits, 4);
    return f;
}

// Coded texts as hex words ("0105 0000"), so that a test compares what the windows got.
inline std::string Words(const char16_t* text) {
    // A null text gives an empty string, the same as a text that starts with its end. The
    // separator goes before each word but the first.
    std::string s;
    for (const char16_t* p = text; p && *p; ++p)
        s += Fmt("%s%04x", s.empty() ? "" : " ", (u32)*p);
    return s;
}

// The game camera as the camera query finds it (unanswered when `answers` is false).
struct GameCamera {
    // The defaults lie 500 from the origin, since 300, 400 and 500 make a right triangle.
    bool answers = true;
    f32 eye[3] = {300, 0, -400};
    f32 target[3] = {0, 0, 0};
};
inline GameCamera s_camera;

// Characters the agent views know: position and radius.
struct Character {
    f32 position[3];
    f32 radius;
};
// Being in this map is what makes an agent valid to the fake views. A test may change an entry
// while a script runs, to move a character.
inline std::map<u32, Character> s_agents;

inline i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // For most of these messages wparam points to an array of words. The load screen fade passes
    // its value in wparam itself, so w must not be read there.
    const uintptr_t* w = (const uintptr_t*)wparam;
    switch (hdr.msgId) {
        case UI_MSG_CINEMATIC_CAMERA_QUERY:
            if (s_camera.answers) {
                memcpy((f32*)w[0], s_camera.eye, sizeof(s_camera.eye));
                memcpy((f32*)w[1], s_camera.target, sizeof(s_camera.target));
            }
            // Returns 1 even when the query is left unanswered. The asker's buffers are then
            // untouched, and the return value does not tell the two cases apart.
            return 1;
        case UI_MSG_CINEMATIC_FADE_IN:
            Call(Fmt("fade in %g", Float(w[0])));
            return 0;
        case UI_MSG_CINEMATIC_FADE_OUT:
            Call(Fmt("fade out %g %08X %u", Float(w[0]), (u32)w[1], (u32)w[2]));
            return 0;
        case UI_MSG_CINEMATIC_SUBTITLE:
            Call(Fmt("subtitle [%s] %u", Words((const char16_t*)w[0]).c_str(), (u32)w[1]));
            return 0;
        case UI_MSG_CINEMATIC_CAPTION:
            Call(Fmt("caption [%s] [%s] %u", Words((const char16_t*)w[0]).c_str(),
                     Words((const char16_t*)w[1]).c_str(), (u32)w[2]));
            return 0;
        case UI_MSG_CAMERA_SHAKE_ALL:
            Call(Fmt("shake %g %g", Float(w[0]), Float(w[1])));
            return 0;
        case UI_MSG_CAMERA_SHAKE_SMOOTH:
            Call(Fmt("shake smooth %g %g %g", Float(w[0]), Float(w[1]), Float(w[2])));
            return 0;
        case UI_MSG_CINEMATIC_SKIP_COUNT:
            Call(Fmt("skip count %u %u", (u32)w[0], (u32)w[1]));
            return 0;
        case UI_MSG_LOAD_SCREEN_FADE:
            Call(Fmt("start %u", (u32)wparam));
            return 0;
        case UI_MSG_CINEMATIC_END:
            Call("end");
            return 0;
        case UI_MSG_CINEMATIC_NO_SKIP:
            Call("no skip");
            return 0;
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
    (void)lparam;
}

inline void LogSink(u32, const char16_t* text) {
    std::string s;
    // Characters outside ASCII become a question mark, so tests can search the lines as plain
    // strings.
    for (const char16_t* p = text; *p; ++p)
        s += *p < 0x80 ? (char)*p : '?';
    s_logs.push_back(s);
}

inline size_t Logged(const std::string& part) {
    // Counts lines, not occurrences: a line that holds the part twice counts once.
    size_t n = 0;
    for (const std::string& line : s_logs)
        n += line.find(part) != std::string::npos;
    return n;
}

inline CinematicCliProcs RecordingProcs() {
    // Procedures not set below stay null. The lambdas capture nothing and work only on the shared
    // variables above.
    CinematicCliProcs p{};
    p.avCinematicBegin = [] { Call("views begin"); };
    p.avCinematicEnd = [] { Call("views end"); };
    p.avValidate = [](u32 agent) { return s_agents.count(agent) != 0; };
    p.avGetPosition = [](f32 out[3], u32 agent) {
        // Checked before the lookup because operator[] adds an entry for an unknown agent, and
        // avValidate would accept that agent from then on.
        EXPECT_TRUE(s_agents.count(agent)) << "the position of an agent the views do not know";
        memcpy(out, s_agents[agent].position, 12);
    };
    p.avGetRadius = [](u32 agent) { return s_agents.count(agent) ? s_agents[agent].radius : 0.0f; };
    p.avCineAnimate = [](u32 agent, u32 animation, bool loop, u32 offset) {
        Call(Fmt("animate %u %u %d %u", agent, animation, loop, offset));
    };
    p.avCineAnimateEnd = [](u32 agent) { Call(Fmt("animate end %u", agent)); };
    p.avCineSetHeldItems = [](u32 agent, u32 flag) { Call(Fmt("held items %u %u", agent, flag)); };
    p.avCineSetValue = [](u32 agent, f32 value, u32 ms) { Call(Fmt("value %u %g %u", agent, value, ms)); };
    p.avCineAction = [](u32 agent, u32 value, u32 second) {
        Call(Fmt("action %u %u %u", agent, value, second));
    };
    p.avCineSetState = [](u32 agent, u32 value) { Call(Fmt("state %u %u", agent, value)); };
    p.avCineSetMaterialEffect = [](u32 agent, u32 value, f32 amount) {
        Call(Fmt("material %u %u %g", agent, value, amount));
    };
    p.avAttachSound = [](u32 agent, HSound sound) {
        // The handle is recorded only as null or not, since its value is not something a test can
        // predict.
        Call(Fmt("attach %u %d", agent, sound != nullptr));
    };
    p.avDetachSound = [](u32 agent) { Call(Fmt("detach %u", agent)); };
    p.mapEnvFade = [](u32 from, u32 to, f32 seconds) { Call(Fmt("env fade %u %u %g", from, to, seconds)); };
    // Depends on both coordinates, so a test sees whether the right point was asked for: (30, -10)
    // gives 20.
    p.mapGetTerrainAltitude = [](const MapPoint& point, f32) { return point.x + point.y; };
    p.mapSetTerrainMode = [](u32 mode) { Call(Fmt("terrain mode %u", mode)); };
    p.dnSetSuspended = [](bool on) { Call(Fmt("downloads suspended %d", on)); };
    return p;
}

// The recording frame, the procedures and the log sink for one test.
class Recording {
public:
    Recording() {
        s_calls.clear();
        s_logs.clear();
        s_camera = {};
        s_agents.clear();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        // The frame hears only the broadcasts registered here. A message added to RecorderProc
        // must be added to this list too, or its lines never appear.
        for (u32 msg : {UI_MSG_CINEMATIC_CAMERA_QUERY, UI_MSG_CINEMATIC_FADE_IN, UI_MSG_CINEMATIC_FADE_OUT,
                        UI_MSG_CINEMATIC_SUBTITLE, UI_MSG_CINEMATIC_CAPTION, UI_MSG_CAMERA_SHAKE_ALL,
                        UI_MSG_CAMERA_SHAKE_SMOOTH, UI_MSG_CINEMATIC_SKIP_COUNT, UI_MSG_LOAD_SCREEN_FADE,
                        UI_MSG_CINEMATIC_END, UI_MSG_CINEMATIC_NO_SKIP})
            FrameRegisterBroadcast(m_frame, msg);
        const CinematicCliProcs procs = RecordingProcs();
        CinematicCliSetProcs(&procs);
        LogSinkAdd(LogSink);
    }
    ~Recording() {
        // Takes things down in the reverse order of the constructor. Scripts must be gone by now,
        // because their destructors still call the procedures.
        LogSinkRemove(LogSink);
        CinematicCliSetProcs(nullptr);
        FrameDestroy(m_frame);
        FrameResetGlobals();
    }

private:
    FrameId m_frame;
};

}  // namespace CineTest
