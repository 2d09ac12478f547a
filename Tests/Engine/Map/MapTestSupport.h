// Shared pieces of the world map's tests: a log capture, and recorders installed through the
// map's procedure table in place of the sound system, the model system, the graphics core and
// the elements not built yet.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Map/MapModules.h"
#include "Engine/Map/MapPrefs.h"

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

// Recorders of the elements not built yet (water, the terrain's texturing, props, zones,
// paths), of the light zones and of the sound listener, installed over the table in force for a
// scope. Each call is logged by its member's name (with what matters of its arguments); the
// members that append models append real models made on the current device, one per element
// and pass, named "props0", "props1", "zones0", "water", "path". The map's terrain and
// environment are its own: the props' update logs "terrain <worked>" before it when the terrain
// holds the frame's camera, and its chunks' models go by the one name "terrain"; the
// environment's water step logs "mapWaterUpdate" and answers whether the water reflects.
struct ElementCalls {
    std::vector<std::string> log;
    // What the water answers, and the environment's water values and haze (SetEnvironment).
    f32 waterLevel = 0;  // up positive
    u32 waterFlags = 7;
    u32 reflect = 1;
    f32 waterAltitude = 0;
    u8 haze[3] = {0x10, 0x20, 0x30};
    // The listener last set, and what the water's reflection got.
    f32 listener[3] = {};
    std::vector<std::string> reflected;
    // The prop with the id answers as index 4.
    u32 propId = 77;
};
ElementCalls& Elements();
// The name a recorder gave a model ("terrain" for a chunk's of the current map, "?" for any
// other); the names of a list, a run of chunks' models as one "terrain".
std::string ModelName(HGrModel model);
std::vector<std::string> Names(const TArray<HGrModel>& models);
// The current map's environment takes the water level, water flags and haze colour of
// Elements() as its global values and as those of its last blend.
void SetEnvironment();
// The log since the last call, and the calls of one member in it.
std::vector<std::string> TakeLog();

// A named model of the recorders' kind.
HGrModel Model(const std::string& name);

// The graphics core's tables as the program fills them, for a scope.
struct GraphicsCore {
    GraphicsCore();
    ~GraphicsCore();
};
// A perspective view from the eye toward the target (75 degrees, 48,000 deep, up -z).
void ViewFrom(const f32 eye[3], const f32 target[3]);

struct ElementScope {
    ElementScope();
    ~ElementScope();
    // The models drawn hold the device's view: a test whose device goes before the scope
    // closes them first.
    void CloseModels();
    MapModuleProcs m_saved;
};

}  // namespace MapTest
