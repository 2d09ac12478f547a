/*
 * Feeds the sound system a sine whose samples a test can work out for itself. Install stores the
 * format, clears the counters and hands over the table of procedures; from then on the system's
 * calls drive the source and the test reads what they recorded. The count of bytes given is also
 * the read position, so successive reads continue the same wave.
 */
#include "Tests/Support/SndSineMusic.h"

#include <atomic>
#include <cmath>

#include "Engine/Sound/SndGenMusic.h"

namespace TestSupport {

namespace {

SndSineMusic s_music;
std::atomic<u32> s_given{0};
std::atomic<bool> s_stopped{false};
std::atomic<u32> s_started{0};
i32 s_request[SND_GENMUSIC_REQUEST_VALUES];

bool Load() {
    return true;
}

bool GetFormat(u32 piece, WAVEFORMATEX* wfx) {
    if (piece != 1)
        return false;
    u16 align = (u16)(s_music.channels * 2);
    *wfx = {WAVE_FORMAT_PCM, s_music.channels, s_music.rate, s_music.rate * align, align, 16, 0};
    return true;
}

u32 GetData(u32 piece, void* dst, u32 bytes) {
    if (piece != 1)
        return 0;
    u32 given = s_given.load();
    u32 left = s_music.totalBytes > given ? s_music.totalBytes - given : 0;
    u32 n = bytes < left ? bytes : left;
    // Gives whole frames only: of 10 bytes asked for in stereo, 8 are given. The position thus
    // stays on a frame boundary, which the division for `first` relies on.
    n -= n % (2u * s_music.channels);
    i16* out = static_cast<i16*>(dst);
    u32 first = given / (2u * s_music.channels);
    for (u32 i = 0; i < n / (2u * s_music.channels); ++i)
        for (u32 c = 0; c < s_music.channels; ++c)
            out[i * s_music.channels + c] = SndSineMusicSample(first + i);
    s_given.store(given + n);
    return n;
}

void Stop(u32) {
    s_stopped.store(true);
}

// Does not rewind the piece: only an install sets the position back to 0.
u32 Start(const i32* request) {
    for (u32 i = 0; i < SND_GENMUSIC_REQUEST_VALUES; ++i)
        s_request[i] = request[i];
    s_started.fetch_add(1);
    return 1;
}

i32 Volume(u32) {
    return s_music.volumeMb;
}

u32 State() {
    return SND_GENMUSIC_READY;
}

}  // namespace

i16 SndSineMusicSample(u32 n) {
    return (i16)lrint(12000.0 * sin(2.0 * M_PI * s_music.hz * n / s_music.rate));
}

void SndSineMusicInstall(const SndSineMusic& music) {
    // The settings and counters are in place before the procedures are handed over, so the first
    // call through them already finds the new piece.
    s_music = music;
    s_given.store(0);
    s_stopped.store(false);
    s_started.store(0);
    static const SndGenMusicProcs kProcs = {Load, Start, GetFormat, GetData, Volume, Stop, State};
    SndGenMusicSetProcs(&kProcs);
}

void SndSineMusicUninstall() {
    SndGenMusicSetProcs(nullptr);
}

u32 SndSineMusicBytesGiven() {
    return s_given.load();
}

bool SndSineMusicStopped() {
    return s_stopped.load();
}

u32 SndSineMusicStarts() {
    return s_started.load();
}

const i32* SndSineMusicRequest() {
    return s_request;
}

}  // namespace TestSupport
