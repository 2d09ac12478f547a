// Download progress of a phase (a loading screen, the start-up splash): one value in 1/4,096
// steps that rises with the bytes received and the files written, the bytes and rate of the
// phase, and the files left.
#pragma once

#include "Base/Rtl/Types.h"
#include "Net/FileCli/FileCli.h"

constexpr u32 DN_TRACK_COMPLETE = 4096;

// Phases of DnTrackGetStatus.
enum : u32 {
    DN_PHASE_IDLE = 0,
    DN_PHASE_DOWNLOADING = 2,
    DN_PHASE_WRITING = 3,
    DN_PHASE_COMPLETE = 4,
    DN_PHASE_NO_SERVER = 5,
};

struct DnTrackStatus {
    u32 signature;  // changes whenever anything shown changes
    u32 percent;
    u32 value;  // 0..4,096
    u32 phase;
    u32 bytes;
    u32 rate;  // bytes per second
    i32 filesLeft;  // -1 while held or resolving
};

void DnBeginTracking(bool hold, bool loadingScreen);
void DnEndTracking();
void DnTrackReleaseHold();
bool ITrackIsLoadingScreenActive();
u32 DnTrackGetBytes(u32 state, const FcProgress* progress);
void DnTrackGetStatus(u32 state, const FcProgress* progress, DnTrackStatus* out);

// The estimator on its own, for the phase that began with `start` at time `now`.
void DnTrackReset(const FcProgress* start, u32 now, bool hold, bool loadingScreen);
u32 DnTrackUpdateValue(const FcProgress* progress, u32 now);
// Bytes still to come as the estimator sees them.
u32 DnTrackRemainingBytes(const FcProgress* progress);
