// The frame rate that answers the game server's frame-time probe, from the graphics core's
// counters.
#include "Engine/Gr/GrPerf.h"
#include "Kx/Net/Cli/GcCli.h"

namespace {

constexpr u32 FRAME_RATE_COUNTER = 4;
constexpr u32 FRAME_RATE_PERIOD = 3;

}  // namespace

u32 GcFrameRateFromCounters() {
    return GrPerfGetCounter(FRAME_RATE_COUNTER, FRAME_RATE_PERIOD);
}
