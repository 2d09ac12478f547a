// Sound scripts from outside data. The first byte picks what the rest is:
//   even: a script chunk file, played on the mute device and run to its end or 1,000 runs on
//         a test clock (its names, relative to a folder of no files, play nothing);
//   odd:  a reverb environments file, blended for five area scripts whose environment indexes
//         are the next five bytes (less 2, so that some lie outside the file).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndInternal.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndReverb.h"
#include "Tools/ContentBuilder/CbSndScript.h"

namespace {

u32 s_now = 1000;

u32 Now() {
    return s_now;
}

std::string Folder() {
    const char* home = getenv("HOME");
    return std::string(home ? home : "/tmp");
}

std::u16string Write(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    return std::u16string(path.begin(), path.end());
}

void Start() {
    ExeTimeSetTestSource(Now);
    SndSetDeviceKind(SND_KIND_MUTE);
    SndInit(1);
    SndSetQuality(4);
}

void Stop() {
    SndStopAll(0);
    SndUpdate();
    SndShutdown();
    SndReverbFreeEnvironments();
    ExeTimeSetTestSource(nullptr);
}

// Frames until nothing waits for its file or the limit; the files come from the file threads.
void Frames(u32 count, u32 ms) {
    for (u32 i = 0; i < count; ++i) {
        s_now += ms;
        SndUpdate();
    }
}

void RunScript(const uint8_t* data, size_t size) {
    const std::u16string path = Write("script.snd", data, size);
    HSound sound = SndPlay(path.c_str(), 0);
    for (u32 i = 0; i < 200 && SndCachePendingCount(); ++i)
        Frames(1, 0);
    for (u32 run = 0; run < 1000 && SndIsPlaying(sound); ++run)
        Frames(1, 100);
    HandleClose(sound);
}

void Blend(const uint8_t* data, size_t size) {
    if (size < 5)
        return;
    SndLoadReverbProfileData(data + 5, (u32)(size - 5));
    HSound areas[5];
    for (u32 i = 0; i < 5; ++i) {
        const std::string script = CbSndAreaScript((i32)data[i] - 2, u"none.pcm");
        const std::u16string path =
            Write("area" + std::to_string(i) + ".snd", (const uint8_t*)script.data(), script.size());
        areas[i] = SndPlay(path.c_str(), 0);
        SndSetVolume(areas[i], (f32)(data[i] % 11) / 10.0f);
    }
    for (u32 i = 0; i < 200 && SndCachePendingCount(); ++i)
        Frames(1, 0);
    Frames(3, 10);
    for (HSound h : areas)
        HandleClose(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16)
        return 0;
    Start();
    if (data[0] & 1)
        Blend(data + 1, size - 1);
    else
        RunScript(data + 1, size - 1);
    Stop();
    return 0;
}
