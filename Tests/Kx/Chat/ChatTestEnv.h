// Shared pieces of the chat tests: the user data folder, a test clock on a property context
// of the test's own, texts as UTF-8, and a frame that records the chat modules' UI messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Tests/Support/WideText.h"

namespace ChatTest {

inline std::string Utf8(const std::u16string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(StrToUtf8(out.data(), text.c_str(), (u32)out.size()));
    return out;
}

using TestSupport::Wide;  // ASCII texts widened, byte for unit

// Profile text as its files hold it: UTF-16 little-endian after a byte-order mark.
inline std::string ProfileBytes(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The user data folder (created) as UTF-8.
inline std::string UserDataFolder() {
    char16_t folder[OS_MAX_PATH];
    InGetUserDataPath(folder, OS_MAX_PATH);
    PathCreateDirectory(folder, PATH_CREATE_CHAIN);
    return Utf8(folder);
}

// A property context of the test's own with the context clock at `ms`; interactive, as the
// event thread's is (a frame made in it builds the cursor's textures).
class ClockScope {
public:
    explicit ClockScope(u32 ms = 100000) {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContext();
        TimeSetReal(TimeSecondsToFile(600), ms);
    }
    ~ClockScope() {
        TimeUseSystem();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    void Advance(u32 ms) { TimeAdvance(ms); }

private:
    PropContext* m_context;
};

// UI messages heard by a recording frame: id and payload words.
struct Heard {
    u32 msg;
    std::vector<uintptr_t> words;
};
inline std::vector<Heard> s_heard;

inline i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= 0x10000000u && hdr.msgId < 0x20000000u) {
        const uintptr_t* words = (const uintptr_t*)wparam;
        s_heard.push_back({hdr.msgId, words ? std::vector<uintptr_t>(words, words + lparam) : std::vector<uintptr_t>()});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Records the listed UI messages while it lives.
class Recorder {
public:
    explicit Recorder(std::initializer_list<u32> msgs) {
        s_heard.clear();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (u32 msg : msgs)
            FrameRegisterBroadcast(m_frame, msg);
    }
    ~Recorder() {
        FrameDestroy(m_frame);
        FrameResetGlobals();
    }
    std::vector<Heard> Of(u32 msg) const {
        std::vector<Heard> out;
        for (const Heard& h : s_heard) {
            if (h.msg == msg)
                out.push_back(h);
        }
        return out;
    }

private:
    FrameId m_frame;
};

}  // namespace ChatTest
