// Sound fixtures made at test time: signals from sox encoded by lame, cached in the build
// tree by their command line. Nothing is downloaded.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"

namespace TestSupport {

struct Mp3Spec {
    u32 rate;            // input sampling rate (and the stream's)
    u32 channels;        // 1 or 2
    std::string signal;  // sox synth arguments, e.g. "1 sine 440"
    std::string lame;    // lame options, e.g. "-b 128 -m j"
};

// The MP3 stream of a spec (no LAME tag frame, no ID3 tag); empty when a tool failed.
std::string MakeMp3(const Mp3Spec& spec);
// The raw 16-bit little-endian PCM that sox writes for a spec's signal.
std::string MakePcm(u32 rate, u32 channels, const std::string& signal);

}  // namespace TestSupport
