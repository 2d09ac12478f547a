// The generated-music library's double: a sine whose pitch, volume and length follow the
// values a piece is started with (GenMusicDoubleWire.h). Every entry point is safe on any
// thread: the client's main thread may stop a piece while its decode thread is pulling data.
#include <cmath>
#include <cstring>
#include <mutex>

#include "Tools/GenMusicDouble/GenMusicDoubleWire.h"

#ifndef GENMUSIC_DOUBLE_CALL_BYTES
// Zero means no limit on the bytes one data call returns.
#define GENMUSIC_DOUBLE_CALL_BYTES 0
#endif

// C linkage keeps the names unmangled, so they can be looked up by name at run time.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The 18-byte sample format record the client passes.
#pragma pack(push, 1)
struct Format {
    uint16_t tag, channels;
    uint32_t rate, avgBytes;
    uint16_t blockAlign, bits, extra;
};
#pragma pack(pop)
static_assert(sizeof(Format) == 18);

// The piece's state and the call record, both guarded by lock; given counts the bytes handed out
// since the last start.
struct Double {
    std::mutex lock;
    GenMusicDoubleRecord record{};
    bool playing = false;
    double hz = 440.0;
    int32_t volume = 0;
    int32_t length = 0;
    uint32_t given = 0;
};

Double& D() {
    static Double d;
    return d;
}

}  // namespace

EXPORT int ArtistryInitialize() {
    std::lock_guard<std::mutex> g(D().lock);
    ++D().record.initializes;
#ifdef GENMUSIC_DOUBLE_INIT_FAILS
    return 0;
#else
    return 1;
#endif
}

EXPORT void ArtistryDestroy() {
    std::lock_guard<std::mutex> g(D().lock);
    ++D().record.destroys;
    D().playing = false;
}

EXPORT void ArtistrySetLogging(int) {}

// The caller must supply at least six values, and as many as lastStart holds, since the copy takes
// its full size.
EXPORT int ArtistryStart(const int32_t* values) {
    Double& d = D();
    std::lock_guard<std::mutex> g(d.lock);
    ++d.record.starts;
    memcpy(d.record.lastStart, values, sizeof(d.record.lastStart));
    // A pitch outside 50 to 4000 falls back to 440, so 30 plays as 440.
    d.hz = values[3] >= 50 && values[3] <= 4000 ? values[3] : 440.0;
    d.volume = values[4];
    d.length = values[5];
    // Restarting resets the position, so a new piece begins at the sine's zero.
    d.given = 0;
    d.playing = true;
    return 1;
}

EXPORT void ArtistryStop() {
    std::lock_guard<std::mutex> g(D().lock);
    ++D().record.stops;
    D().playing = false;
}

EXPORT int ArtistryGetFormat(Format* f) {
    std::lock_guard<std::mutex> g(D().lock);
    if (!D().playing)
        return 0;
    // This length value makes the format claim 24 bits, 3 bytes a sample, so a client's handling
    // of an unexpected format can be tried.
    const uint16_t bits = D().length == GENMUSIC_DOUBLE_BAD_FORMAT ? 24 : 16;
    const uint16_t align = bits / 8;
    *f = {1, 1, GENMUSIC_DOUBLE_RATE, GENMUSIC_DOUBLE_RATE * align, align, bits, 0};
    return 1;
}

EXPORT uint32_t ArtistryGetData(void* dst, uint32_t bytes) {
    Double& d = D();
    std::lock_guard<std::mutex> g(d.lock);
    ++d.record.dataCalls;
    if (!d.playing)
        return 0;
    // Claims one byte more than was asked for and leaves dst untouched.
    if (d.length == GENMUSIC_DOUBLE_OVERSIZE)
        return bytes + 1;
    // Whole 16-bit samples only: a request for 7 bytes gives 6.
    uint32_t n = bytes & ~1u;
    if (GENMUSIC_DOUBLE_CALL_BYTES && n > GENMUSIC_DOUBLE_CALL_BYTES)
        n = GENMUSIC_DOUBLE_CALL_BYTES;
    // A positive length is the piece's total in bytes: with 1000, two requests for 800 return 800
    // and 200, and the next returns 0. Otherwise the piece has no end.
    if (d.length > 0) {
        const uint32_t left = (uint32_t)d.length > d.given ? (uint32_t)d.length - d.given : 0;
        n = n < left ? n : left;
    }
    int16_t* out = static_cast<int16_t*>(dst);
    // Phase comes from the bytes already given, so the wave runs on unbroken across calls of
    // different sizes.
    const uint32_t first = d.given / 2;
    for (uint32_t i = 0; i < n / 2; ++i)
        out[i] = (int16_t)lrint(GENMUSIC_DOUBLE_AMPLITUDE * sin(2.0 * M_PI * d.hz * (first + i) / GENMUSIC_DOUBLE_RATE));
    d.given += n;
    return n;
}

#ifndef GENMUSIC_DOUBLE_WITHOUT_VOLUME
EXPORT int32_t ArtistryGetVolume(uint32_t) {
    std::lock_guard<std::mutex> g(D().lock);
    return D().volume;
}
#endif

// Copies the record under the lock, so the counts belong to one moment.
EXPORT void GenMusicDoubleLog(GenMusicDoubleRecord* out) {
    std::lock_guard<std::mutex> g(D().lock);
    *out = D().record;
}
