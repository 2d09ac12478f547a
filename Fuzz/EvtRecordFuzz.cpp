// Record files from outside: a playback context replays them through the file player to the
// end, with handlers that read every payload. Bad files and bad events are refused and logged;
// nothing asserts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"

namespace {

u32 s_sum;

void NoIdle(u32 (*)(u32, u32)) {}
void NoExit() {}

void ReadAll(const EvtHeader* h, const void* payload) {
    const u8* p = static_cast<const u8*>(payload);
    for (u32 i = 0; i < h->bytes; ++i)
        s_sum += p[i];
    if (h->id == EVENT_RENDER) {
        EvtEndFrame* endFrame = static_cast<EvtEndFrame*>(h->extra);
        endFrame->word[0] = s_sum;
    }
    if (h->id == EVENT_UPDATE && (s_sum & 7) == 0)
        EvtSetTimer(0.01f * (f32)(s_sum & 31), ReadAll, s_sum);
}

void Create(const EvtHeader* h, const void* payload) {
    ReadAll(h, payload);
    for (u32 id = 0; id < EVENTS; ++id) {
        if (id != EVENT_TIMER && id != EVENT_START)
            EvtRegisterHandler(id, ReadAll, (i32)(id % 3));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const EvtDriver driver = {NoIdle, NoIdle, NoExit, NoExit};
    static const std::string path = "/tmp/thv-fuzz-evtrecord-" + std::to_string(getpid()) + ".rec";
    static const std::u16string path16(path.begin(), path.end());
    EvtSetDriver(&driver);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    EvtContext* context = EvtContextCreatePlayback(Create, path16.c_str());
    u32 now = TimeGetMsSystem();
    // Each tick replays one recorded frame; a replay held by a signal nobody gives is ended.
    const size_t maxCalls = size + 16;
    for (size_t call = 0; EvtContextCount() && call < maxCalls; ++call, now += 16) {
        EvtThreadRun(now, 1);
        if (call == maxCalls / 2 && EvtContextCount())
            EvtSignal(context, s_sum & 15);
    }
    if (EvtContextCount())
        EvtQuit();
    for (int call = 0; EvtContextCount() && call < 8; ++call, now += 16)
        EvtThreadRun(now, 1);
    unlink(path.c_str());
    return 0;
}
