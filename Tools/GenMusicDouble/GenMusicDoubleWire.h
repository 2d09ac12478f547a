// What the generated-music library's double tells its tests, through an export of its own
// (GenMusicDoubleLog), and how it reads the six start values:
//   a (value 3): the tone's frequency in Hz (440 when outside 50..4000);
//   b (value 4): the piece's volume in millibels, answered as it is;
//   c (value 5): above 0, the bytes the piece gives before it answers 0; 0 endless; -1 a
//                24-bit format; -2 every data call answers one byte more than asked.
// The tone is 16-bit mono at GENMUSIC_DOUBLE_RATE, amplitude GENMUSIC_DOUBLE_AMPLITUDE.
#pragma once

#include <cstdint>

constexpr uint32_t GENMUSIC_DOUBLE_RATE = 44100;
constexpr double GENMUSIC_DOUBLE_AMPLITUDE = 16000.0;
constexpr int32_t GENMUSIC_DOUBLE_BAD_FORMAT = -1;
constexpr int32_t GENMUSIC_DOUBLE_OVERSIZE = -2;

struct GenMusicDoubleRecord {
    uint32_t initializes;
    uint32_t destroys;
    uint32_t starts;
    uint32_t stops;
    uint32_t dataCalls;
    int32_t lastStart[6];
};

extern "C" {
using GenMusicDoubleLogFn = void (*)(GenMusicDoubleRecord* out);
}
constexpr const char* GENMUSIC_DOUBLE_LOG = "GenMusicDoubleLog";
