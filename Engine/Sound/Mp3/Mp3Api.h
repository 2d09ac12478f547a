// The MP3 decoder: MPEG-1, MPEG-2 and MPEG-2.5 Layer III streams held whole in memory,
// decoded one frame at a time into interleaved 16-bit PCM.
#pragma once

#include "Base/Os/Linux/OsWave.h"
#include "Base/Rtl/Types.h"

// Bytes of PCM of the largest frame: 1152 samples x 2 channels x 2 bytes.
constexpr u32 MP3_MAX_FRAME_BYTES = 4608;
// Size of the main-data reservoir.
constexpr u32 MP3_RESERVOIR_BYTES = 8192;

// The fields of one frame header.
struct Mp3Header {
    u8 mpeg1;  // 1 for MPEG-1, 0 for MPEG-2 and MPEG-2.5
    u8 mpeg25;
    u8 layer;  // 1..3
    u8 protection;  // 1 when a CRC word follows the header
    u8 bitrateIndex;
    u8 freqIndex;
    u8 padding;
    u8 privateBit;
    u8 mode;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    u8 modeExt;
    u8 copyright;
    u8 original;
    u8 emphasis;
    u8 headerBytes;  // 4, or 6 with a CRC word
};

// Side information of one granule of one channel.
struct Mp3Granule {
    u16 part23Length;
    u16 bigValues;
    u16 globalGain;
    u16 scalefacCompress;
    u8 windowSwitching;
    u8 blockType;
    u8 mixedBlock;
    u8 tableSelect[3];
    u8 subblockGain[3];
    u8 region0Count;
    u8 region1Count;
    u8 preflag;
    u8 scalefacScale;
    u8 count1Table;
};

// One stream's decoding state, owned by the caller; Mp3Open sets every field.
struct alignas(16) Mp3Decoder {
    // Input.
    const u8* data;
    u32 dataBytes;
    u32 readPos;
    u32 nextFramePos;

    // The first accepted header: later frames must match it.
    bool haveRef;
    u8 refMpeg1, refMpeg25, refLayer, refFreqIndex;
    u8 refChannels;  // channels of the first frame: the layout of every frame's PCM

    // The frame in decoding.
    Mp3Header hdr;
    u32 sampleRate;
    u32 channels;
    u32 granules;
    u32 bitrate;  // bits per second
    u32 frameBytes;
    u32 mainDataBytes;
    u32 sideInfoBytes;

    // Side information.
    u32 mainDataBegin;
    u8 scfsi[2][4];
    Mp3Granule gr[2][2];

    // Scale factors per granule and channel: long bands, or band x 3 windows, as read.
    u8 scalefac[2][2][40];

    // Main-data reservoir, with zeroed room for the bit reader to look past its fill.
    u32 resFill;
    u8 reservoir[MP3_RESERVOIR_BYTES + 32];

    // Work areas per channel.
    alignas(16) i32 values[2][576];
    u32 nonZero[2];  // count of leading values that may be non-zero
    alignas(16) f32 xr[2][576];
    alignas(16) f32 overlap[2][576];  // 32 subbands x 18
    alignas(16) f32 hybrid[2][576];   // subband x 18 time slots after the filterbank
    alignas(16) f32 synth[2][16][64];  // ring of matrixed vectors
    u32 synthPos[2];

    // Output of the frame in decoding.
    alignas(16) i16 pcm[MP3_MAX_FRAME_BYTES / 2];
    u32 pcmBytes;
};

// Builds the tables and chooses the kernels, once. True.
bool Mp3Start();
// Frees the tables (program exit).
void Mp3Shutdown();

// Attaches a stream and finds its first frame; false when there is none within 4096 bytes of
// the start. With fmt, the PCM format of that frame. Consumes nothing: the next Mp3Decode
// starts at the stream's start. Opening again rewinds.
bool Mp3Open(Mp3Decoder* mp, const void* data, u32 bytes, WAVEFORMATEX* fmt);

constexpr int MP3_DECODE_FRAME = 1;
constexpr int MP3_DECODE_END = 0;
constexpr int MP3_DECODE_SHORT = -2;
// Decodes the next frame into *dstPtr: 1 with its PCM copied (pointer moved on, bytes left
// lowered); 0 at the end of the stream; -2 when its PCM does not fit (the frame is lost).
// A frame whose main data lies before the reservoir gives its length of silence.
int Mp3Decode(Mp3Decoder* mp, u8** dstPtr, u32* dstBytes);

// PCM bytes of one frame: (rate < 32000 ? 576 : 1152) x channels x bytes per sample.
u32 Mp3GetFrameBytes(u32 sampleRate, u32 channels, u32 bytesPerSample);

// The kernel variants; Mp3Start chooses by the processor. Tests force each in turn.
enum class Mp3Kernels { Plain, Sse };
Mp3Kernels Mp3GetKernels();
void Mp3SetKernels(Mp3Kernels kernels);
