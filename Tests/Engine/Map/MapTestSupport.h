// Shared pieces of the world map's tests: a log capture, and recorders installed through the
// map's procedure table in place of the sound system, the model system and the graphics core.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Map/MapModules.h"

namespace MapTest {

struct LogCapture {
    static std::vector<std::pair<u32, std::u16string>>& Lines() {
        static std::vector<std::pair<u32, std::u16string>> lines;
        return lines;
    }
    static void Sink(u32 severity, const char16_t* text) { Lines().push_back({severity, text}); }
    LogCapture() {
        Lines().clear();
        LogSinkAdd(&Sink);
    }
    ~LogCapture() { LogSinkRemove(&Sink); }
    u32 Count(const std::u16string& text) const {
        u32 n = 0;
        for (const auto& line : Lines())
            n += line.second.find(text) != std::u16string::npos;
        return n;
    }
    u32 Total() const { return (u32)Lines().size(); }
};

// What the recorders saw.
struct Calls {
    std::vector<std::string> log;  // "play name flags", "volume id v", "stop id fade", "close id", ...
    std::vector<u32> textureSets;
    u32 nextHandle = 1;
    bool soundFails = false;
};

Calls& Recorded();
// Installs the recorders (and clears what they saw); the destructor puts the empty table back.
struct RecorderScope {
    RecorderScope();
    ~RecorderScope();
};

// A handle the recorders made, as its number.
inline u32 Id(const void* handle) {
    return (u32)(uintptr_t)handle;
}

}  // namespace MapTest
