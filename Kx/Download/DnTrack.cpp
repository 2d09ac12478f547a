/*
 * Turns the file client's running totals into the progress of one phase, measured against a
 * snapshot taken when the phase began. DnBeginTracking takes the snapshot, DnTrackGetStatus is
 * then polled, and DnEndTracking clears the flags but leaves the last value. Two limits hold the
 * value down together: received bytes pay for each step, and the files written set a ceiling. All
 * state is in s_track, so there is one phase at a time, and polling itself advances it.
 */
#include "Kx/Download/DnTrack.h"

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Log.h"
#include "Kx/Download/DnApi.h"

namespace {

constexpr u32 DEFAULT_FILE_BYTES = 15360;
constexpr u32 BLEND_FILES = 32;
constexpr u32 TAIL_BYTES = 131072;
constexpr u32 CREDIT_UNIT_MS = 10;
constexpr u32 FLUSH_MS = 5000;
constexpr u32 RING = 8;

enum : u32 {
    TRACK_HOLD = 1u << 0,
    TRACK_LOADING_SCREEN = 1u << 1,
};

struct Sample {
    u32 bytes;
    u32 time;
};

// spent is the part of the phase's bytes already turned into steps, credit the written files left
// out of the ceiling, and next the oldest sample, which is overwritten first.
struct TrackState {
    u32 flags = 0;
    FcProgress start{};
    u32 lastBloatIndex = 0;
    u32 lastTime = 0;
    u32 credit = 0;
    u32 spent = 0;
    u32 value = 0;
    Sample ring[RING]{};
    u32 newest = RING - 1;
    u32 next = 0;
    u32 lastFlush = 0;
};

TrackState s_track;

u32 PhaseBytes(const FcProgress* p) {
    return p->totalBytes - s_track.start.totalBytes;
}

u32 InProgress(const FcProgress* p) {
    u32 inProgress = p->downloadIndex != p->totalFileCount && p->fileSize != 0;
    if (p->downloadIndex + inProgress > p->totalFileCount) {
        LogMsg(1, "progress.downloadIndex + downloadingFile <= progress.totalFileCount");
        return 0;
    }
    return inProgress;
}

// Skipped files and the part of the file in transfer are left out. Below 32 files the mean is
// blended with the default size: 8 files averaging 40,000 bytes give (8 * 40,000 + 24 * 15,360) /
// 32 = 21,520.
u32 BytesPerFile(const FcProgress* p) {
    u32 n = (p->downloadIndex - s_track.start.downloadIndex) - (p->skippedCount - s_track.start.skippedCount);
    if (!n)
        return DEFAULT_FILE_BYTES;
    u32 inFile = InProgress(p) ? p->fileBytes : 0;
    u32 bytes = PhaseBytes(p);
    u64 average = (bytes > inFile ? bytes - inFile : 0) / n;
    if (n < BLEND_FILES)
        average = (n * average + (u64)(BLEND_FILES - n) * DEFAULT_FILE_BYTES) / BLEND_FILES;
    return (u32)average;
}

u32 Rate(u32 now) {
    const Sample& oldest = s_track.ring[s_track.next];
    const Sample& newest = s_track.ring[s_track.newest];
    u64 dBytes = newest.bytes - oldest.bytes;
    u64 dTime = newest.time - oldest.time;
    u64 mean = dTime / (RING - 1);
    u64 since = (u32)(now - newest.time);
    // Silence beyond two mean intervals lengthens the time, so the rate sinks in a stall although
    // no sample is added: seven intervals of 100 ms and 1,200 ms of silence count as 700 + 1,000
    // ms.
    if (since > 2 * mean)
        dTime += since - 2 * mean;
    return dTime ? (u32)((dBytes * 1000 + dTime / 2) / dTime) : 0;
}

}  // namespace

void DnTrackReset(const FcProgress* start, u32 now, bool hold, bool loadingScreen) {
    s_track = TrackState{};
    s_track.flags = (hold ? (u32)TRACK_HOLD : 0u) | (loadingScreen ? (u32)TRACK_LOADING_SCREEN : 0u);
    s_track.start = *start;
    s_track.lastBloatIndex = start->bloatIndex;
    s_track.lastTime = now;
    s_track.lastFlush = now;
    for (Sample& s : s_track.ring)
        s = {0, now};
}

u32 DnTrackRemainingBytes(const FcProgress* p) {
    u32 inProgress = InProgress(p);
    u32 left = p->totalFileCount - p->downloadIndex - inProgress;
    u64 remaining = inProgress ? p->fileSize - p->fileBytes : 0;
    if (left)
        remaining += (u64)left * BytesPerFile(p) + TAIL_BYTES;
    return remaining > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)remaining;
}

u32 DnTrackUpdateValue(const FcProgress* p, u32 now) {
    TrackState& t = s_track;
    if ((t.flags & TRACK_HOLD) || p->resolving)
        return t.value;
    if (p->bloatIndex == p->totalFileCount) {
        t.value = DN_TRACK_COMPLETE;
        return t.value;
    }
    if (t.value >= DN_TRACK_COMPLETE)
        return t.value;
    u32 remaining = DnTrackRemainingBytes(p);
    u32 written = p->bloatIndex - t.lastBloatIndex;
    u32 units = (now - t.lastTime) / CREDIT_UNIT_MS;
    // Files written faster than one per 10 ms leave both sides of the ceiling's fraction: 50 files
    // in 100 ms add 40 to the credit.
    if (written > units)
        t.credit += written - units;
    t.lastBloatIndex = p->bloatIndex;
    t.lastTime = now;
    i64 w = (i64)p->totalFileCount - t.credit - t.start.bloatIndex;
    i64 ceiling = DN_TRACK_COMPLETE;
    // With no credit and a start at 0, 9 of 100 files written give (10 * 4096 + 50) / 100 = 410.
    if (w > 0)
        ceiling = (((i64)p->bloatIndex - t.credit - t.start.bloatIndex + 1) * DN_TRACK_COMPLETE + w / 2) / w;
    u32 phaseBytes = PhaseBytes(p);
    // A step costs an equal share, rounded up, of the unspent and the expected bytes. From value
    // 0, with 10,000 received and 399,500 to come, it costs 409,500 / 4,095 = 100, which pays for
    // 100 steps. Stopping at 4,095 keeps the divisor above zero and leaves 4,096 to a fully
    // written list.
    while (t.value < DN_TRACK_COMPLETE - 1 && (i64)t.value < ceiling) {
        u64 unspent = phaseBytes - t.spent;
        u64 cost = (unspent + remaining + (DN_TRACK_COMPLETE - 1 - t.value) - 1) / (DN_TRACK_COMPLETE - 1 - t.value);
        if (unspent < cost)
            break;
        t.spent += (u32)cost;
        ++t.value;
    }
    return t.value;
}

void DnBeginTracking(bool hold, bool loadingScreen) {
    DnFlushBatch();
    DnArchiveSetAutoFlush(false);
    FcArchiveUpdate();
    FcProgress start{};
    // Taken last, so that what the flush and the archive update change belongs to the baseline and
    // not to the phase.
    FcGetProgress(&start);
    DnTrackReset(&start, ExeTimeGetMs(), hold, loadingScreen);
}

void DnEndTracking() {
    DnArchiveSetAutoFlush(true);
    s_track.flags = 0;
}

void DnTrackReleaseHold() {
    s_track.flags &= ~TRACK_HOLD;
}

bool ITrackIsLoadingScreenActive() {
    return (s_track.flags & TRACK_LOADING_SCREEN) != 0;
}

u32 DnTrackGetBytes(u32 state, const FcProgress* progress) {
    if (state != FILECLI_STATE_CONNECTED && state != FILECLI_STATE_DONE)
        return 0;
    return PhaseBytes(progress);
}

void DnTrackGetStatus(u32 state, const FcProgress* p, DnTrackStatus* out) {
    *out = DnTrackStatus{};
    bool held = (s_track.flags & TRACK_HOLD) != 0;
    if (!DnIsEnabled()) {
        out->percent = out->signature = held ? 0 : 100;
        out->value = held ? 0 : DN_TRACK_COMPLETE;
        out->phase = DN_PHASE_COMPLETE;
        return;
    }
    u32 now = ExeTimeGetMs();
    if ((u32)(now - s_track.lastFlush) >= FLUSH_MS) {
        s_track.lastFlush = now;
        DnArchiveSetAutoFlush(false);
    }
    u32 value = DnTrackUpdateValue(p, now);
    out->value = value;
    out->percent = value * 100 / DN_TRACK_COMPLETE;
    u32 bytes = PhaseBytes(p);
    // Only growth adds a sample, so the age of the newest one tells Rate how long nothing has
    // arrived.
    if (bytes > s_track.ring[s_track.newest].bytes) {
        s_track.ring[s_track.next] = {bytes, now};
        s_track.newest = s_track.next;
        s_track.next = (s_track.next + 1) % RING;
    }
    switch (state) {
        case FILECLI_STATE_CONNECTED:
        case FILECLI_STATE_DONE:
            out->bytes = bytes;
            out->rate = Rate(now);
            if (p->downloadIndex != p->totalFileCount)
                out->phase = DN_PHASE_DOWNLOADING;
            else if (p->bloatIndex != p->totalFileCount)
                out->phase = DN_PHASE_WRITING;
            else
                out->phase = value == DN_TRACK_COMPLETE ? DN_PHASE_COMPLETE : DN_PHASE_IDLE;
            out->filesLeft = held || p->resolving ? -1 : (i32)(p->totalFileCount - p->bloatIndex);
            break;
        case FILECLI_STATE_CONNECT_FAILURE:
            out->phase = DN_PHASE_NO_SERVER;
            break;
        default:
            out->phase = DN_PHASE_IDLE;
            break;
    }
    // The product puts the percent into the top seven bits (value 2,048 gives 50 * 2^25) and the
    // mask drops its fraction. The phase starts at bit 22, and the other numbers are added to
    // that.
    out->signature = out->phase * 0x400000u + ((value * 819200u) & ~0x1FFFFFFu) + out->bytes + out->rate +
                     (u32)out->filesLeft;
}
