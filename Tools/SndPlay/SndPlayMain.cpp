// thv-sndplay FILE [-mute|-dsound]: plays one sound file (MP3, or the "AMP" form) through the
// sound system, on the mixing kit's device, the DirectSound device (-dsound) or the mute device
// (-mute), and returns when it has played to its end. Exit codes: 0 played, 1 the output could
// not start, 2 the file did not play, 3 usage.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndCategory.h"
#include "Engine/Sound/SndDsDev.h"
#include "Engine/Sound/SndFModDev.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndThread.h"

namespace {

constexpr u32 MAX_SECONDS = 600;

std::u16string Widen(const char* utf8) {
    std::u16string out;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(utf8); *c;) {
        char32_t u = *c++;
        if (u >= 0xE0 && c[0] && c[1]) {
            u = (u & 0x0F) << 12 | (c[0] & 0x3F) << 6 | (c[1] & 0x3F);
            c += 2;
        } else if (u >= 0xC0 && c[0]) {
            u = (u & 0x1F) << 6 | (c[0] & 0x3F);
            c += 1;
        }
        out += (char16_t)u;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    u32 kind = SND_KIND_FMOD;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "-mute"))
            kind = SND_KIND_MUTE;
        else if (!strcmp(argv[i], "-dsound"))
            kind = SND_KIND_DSOUND;
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            file = nullptr, argc = 0;
    }
    if (!file) {
        fprintf(stderr, "usage: thv-sndplay FILE [-mute|-dsound]\n");
        return 3;
    }

    // No window: the devices only need to know that one would be there.
    static int window;
    static const SndDecodeProcs decode{SndDecodeCreate, SndDecodePoll, SndDecodeMayStream, SndDecodeInFlight};
    SndCacheSetDecodeProcs(&decode);
    SndSetOutputDevices(SndDevFMod(), SndDevDs());
    SndSetWindow(&window);
    SndSetDeviceKind(kind);
    const std::u16string categories = u"\xFEFF[default]\r\nMinSounds=8\r\nMaxSounds=8\r\n";
    SndLoadMixerProfileData(categories.data(), (u32)(categories.size() * 2));
    SndInit(0);
    if (SndIsOff()) {
        fprintf(stderr, "thv-sndplay: the sound output did not start\n");
        return 1;
    }
    printf("Output: %s (%s)\n", SndGetDevice()->GetDeviceName(), SndGetDevice()->GetVendorName());

    std::u16string name = Widen(file);
    HSound sound = SndPlay(name.c_str(), 0);
    bool started = false;
    auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(MAX_SECONDS)) {
        SndUpdate();
        bool playing = SndIsPlaying(sound);
        started = started || playing;
        // A file that never starts (missing, refused) gives up after five seconds.
        if (!playing && (started || std::chrono::steady_clock::now() - begin > std::chrono::seconds(5)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Let the output drain what it holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (sound)
        HandleClose(sound);
    SndShutdown();
    if (!started) {
        fprintf(stderr, "thv-sndplay: %s did not play\n", file);
        return 2;
    }
    return 0;
}
