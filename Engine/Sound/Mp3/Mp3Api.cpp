// The decoder's entry points and the frame search: headers, the side information and the
// frame sizes.
#include "Engine/Sound/Mp3/Mp3Api.h"

#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Engine/Sound/Mp3/Mp3Internal.h"

namespace {

// Turns a byte stream into decoded frames, one call at a time. Opening clears the decoder, finds
// the first acceptable header and keeps its version, layer and frequency as the reference that
// later headers must match; the first decode then starts again from the beginning. A decode
// searches from nextFramePos, unpacks the header and side information into the decoder, lets
// Mp3DecodeFrame fill mp->pcm and copies that out. readPos and nextFramePos carry the place in the
// stream between calls, so Mp3Open has to come first.
constexpr u32 SEARCH_LIMIT = 4096;

// Layer III bitrates in kbit/s by bitrate index: MPEG-1, then MPEG-2 (and MPEG-2.5).
const u16 kBitrate[2][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Sampling frequencies by frequency slot (MPEG-1, MPEG-2, MPEG-2.5 by three).
const u32 kSampleRate[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// Parses the 32-bit header word; false when it is not an acceptable Layer III header.
bool ParseHeader(u32 word, Mp3Header* h) {
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return false;
    u32 notMpeg25 = word >> 20 & 1;
    u32 version = word >> 19 & 1;
    if (!notMpeg25 && version)
        return false;  // reserved version
    h->mpeg25 = notMpeg25 ? 0 : 1;
    h->mpeg1 = (u8)version;
    u32 layerBits = word >> 17 & 3;
    // The layer bits count downwards: 1 gives 4 - 1 = 3, the one layer accepted below. Zero
    // becomes layer 0 and is refused there too.
    h->layer = layerBits ? (u8)(4 - layerBits) : 0;
    h->protection = (word >> 16 & 1) ? 0 : 1;
    h->bitrateIndex = word >> 12 & 15;
    h->freqIndex = word >> 10 & 3;
    h->padding = word >> 9 & 1;
    h->privateBit = word >> 8 & 1;
    h->mode = word >> 6 & 3;
    h->modeExt = word >> 4 & 3;
    h->copyright = word >> 3 & 1;
    h->original = word >> 2 & 1;
    h->emphasis = word & 3;
    // The CRC word counts as header here, so that FindFrame subtracts it from the main-data size.
    h->headerBytes = h->protection ? 6 : 4;
    // Free-format frames (bitrate index 0) carry no length of their own: refused.
    return h->layer == 3 && h->bitrateIndex != 15 && h->bitrateIndex != 0 && h->freqIndex != 3;
}

u32 FreqSlot(const Mp3Header& h) {
    // Three slots per version: MPEG-2 with index 1 gives 3 + 1 = 4, which is 24000 Hz in
    // kSampleRate. ParseHeader refuses index 3, so an accepted header stays within 0..8.
    return (h.mpeg1 ? 0 : h.mpeg25 ? 6 : 3) + h.freqIndex;
}

// Each read moves pos, so the order and widths of the fields are fixed; hdr, channels and granules
// must be set beforehand. For MPEG-1 stereo the bits add up to 9 + 3 + 8 + 4 x 59 = 256, exactly
// the 32 bytes FindFrame copies.
void ReadSideInfo(Mp3Decoder* mp, const u8* side) {
    u32 pos = 0;
    u32 nch = mp->channels;
    if (mp->hdr.mpeg1) {
        mp->mainDataBegin = Mp3GetBits(side, &pos, 9);
        // Private bits: unused, but they must be stepped over or every later field would be
        // shifted.
        pos += nch == 1 ? 5 : 3;
        for (u32 ch = 0; ch < nch; ++ch)
            for (u32 b = 0; b < 4; ++b)
                mp->scfsi[ch][b] = (u8)Mp3GetBits(side, &pos, 1);
    } else {
        mp->mainDataBegin = Mp3GetBits(side, &pos, 8);
        pos += nch == 1 ? 1 : 2;
        memset(mp->scfsi, 0, sizeof(mp->scfsi));
    }
    for (u32 gr = 0; gr < mp->granules; ++gr)
        for (u32 ch = 0; ch < nch; ++ch) {
            Mp3Granule& g = mp->gr[gr][ch];
            g.part23Length = (u16)Mp3GetBits(side, &pos, 12);
            g.bigValues = (u16)Mp3GetBits(side, &pos, 9);
            g.globalGain = (u16)Mp3GetBits(side, &pos, 8);
            g.scalefacCompress = (u16)Mp3GetBits(side, &pos, mp->hdr.mpeg1 ? 4 : 9);
            g.windowSwitching = (u8)Mp3GetBits(side, &pos, 1);
            if (g.windowSwitching) {
                g.blockType = (u8)Mp3GetBits(side, &pos, 2);
                g.mixedBlock = (u8)Mp3GetBits(side, &pos, 1);
                g.tableSelect[0] = (u8)Mp3GetBits(side, &pos, 5);
                g.tableSelect[1] = (u8)Mp3GetBits(side, &pos, 5);
                g.tableSelect[2] = 0;
                for (u32 w = 0; w < 3; ++w)
                    g.subblockGain[w] = (u8)Mp3GetBits(side, &pos, 3);
                // A window-switched granule sends no region counts; DecodeValues takes its limits
                // from fixed band edges instead.
                g.region0Count = 0;
                g.region1Count = 0;
            } else {
                g.blockType = 0;
                g.mixedBlock = 0;
                for (u32 r = 0; r < 3; ++r)
                    g.tableSelect[r] = (u8)Mp3GetBits(side, &pos, 5);
                g.subblockGain[0] = g.subblockGain[1] = g.subblockGain[2] = 0;
                g.region0Count = (u8)Mp3GetBits(side, &pos, 4);
                g.region1Count = (u8)Mp3GetBits(side, &pos, 3);
            }
            // The lower frequencies do not send this bit; ReadScalefacs may still set it from
            // scalefacCompress.
            g.preflag = mp->hdr.mpeg1 ? (u8)Mp3GetBits(side, &pos, 1) : 0;
            g.scalefacScale = (u8)Mp3GetBits(side, &pos, 1);
            g.count1Table = (u8)Mp3GetBits(side, &pos, 1);
        }
}

// Looks for the next acceptable frame from the next-frame position and reads its header and
// side information; the read position is then at its main data.
bool FindFrame(Mp3Decoder* mp) {
    u32 pos = mp->nextFramePos;
    u32 read = 0;
    u32 word = 0;
    while (pos < mp->dataBytes) {
        // The word slides along byte by byte and holds the last four bytes, so a header is found
        // at any byte offset.
        word = word << 8 | mp->data[pos++];
        if (++read > SEARCH_LIMIT)
            return false;
        if (read < 4)
            continue;
        Mp3Header h;
        if (!ParseHeader(word, &h))
            continue;
        // Bytes inside audio data can look like a header; requiring the reference values weeds out
        // most of these. Bitrate, padding and mode may change from frame to frame.
        if (mp->haveRef && (h.mpeg1 != mp->refMpeg1 || h.mpeg25 != mp->refMpeg25 || h.layer != mp->refLayer ||
                            h.freqIndex != mp->refFreqIndex))
            continue;
        u32 channels = h.mode == 3 ? 1 : 2;
        u32 sideBytes = h.mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
        u32 at = pos + (h.protection ? 2 : 0);  // the CRC word is skipped unchecked
        // The first test keeps the unsigned subtraction from wrapping when skipping the CRC word
        // passes the end.
        if (at > mp->dataBytes || mp->dataBytes - at < sideBytes)
            return false;
        if (!mp->haveRef) {
            mp->haveRef = true;
            mp->refMpeg1 = h.mpeg1;
            mp->refMpeg25 = h.mpeg25;
            mp->refLayer = h.layer;
            mp->refFreqIndex = h.freqIndex;
            mp->refChannels = (u8)channels;
        }
        mp->hdr = h;
        mp->channels = channels;
        mp->granules = h.mpeg1 ? 2 : 1;
        mp->sampleRate = kSampleRate[FreqSlot(h)];
        mp->bitrate = kBitrate[h.mpeg1 ? 0 : 1][h.bitrateIndex] * 1000u;
        // The division rounds down: 128000 x 144 / 44100 gives 417. Without padding or CRC, an
        // MPEG-1 stereo frame then has 417 - 4 - 32 = 381 bytes of main data.
        mp->frameBytes = mp->bitrate * (h.mpeg1 ? 144 : 72) / mp->sampleRate;
        mp->sideInfoBytes = sideBytes;
        i32 mainBytes = (i32)(h.padding + mp->frameBytes) - h.headerBytes - (i32)sideBytes;
        mp->mainDataBytes = mainBytes > 0 ? (u32)mainBytes : 0;
        // The side information is parsed from a copy with room for the bit reader.
        u8 side[32 + 8] = {};
        memcpy(side, mp->data + at, sideBytes);
        ReadSideInfo(mp, side);
        mp->readPos = at + sideBytes;
        return true;
    }
    return false;
}

}  // namespace

u32 Mp3FreqSlot(const Mp3Header& h) {
    return FreqSlot(h);
}

bool Mp3Open(Mp3Decoder* mp, const void* data, u32 bytes, WAVEFORMATEX* fmt) {
    ASSERT(Mp3IsStarted());
    ASSERTMSG(mp, "mp");
    memset(mp, 0, sizeof(*mp));
    // The stream is not copied: the caller must keep it alive as long as it decodes. Null data
    // counts as an empty stream, in which no frame is found.
    mp->data = static_cast<const u8*>(data);
    mp->dataBytes = data ? bytes : 0;
    if (!FindFrame(mp))
        return false;
    if (fmt) {
        fmt->wFormatTag = WAVE_FORMAT_PCM;
        fmt->nChannels = (u16)mp->channels;
        fmt->nSamplesPerSec = mp->sampleRate;
        fmt->wBitsPerSample = 16;
        fmt->nBlockAlign = (u16)(mp->channels * 2);
        fmt->nAvgBytesPerSec = mp->channels * mp->sampleRate * 2;
        fmt->cbSize = 0;
    }
    // Only the positions go back; the reference header stays, and the first Mp3Decode finds the
    // same frame again.
    mp->nextFramePos = 0;
    mp->readPos = 0;
    return true;
}

int Mp3Decode(Mp3Decoder* mp, u8** dstPtr, u32* dstBytes) {
    ASSERT(Mp3IsStarted());
    ASSERTMSG(mp, "mp");
    ASSERTMSG(dstPtr, "dstPtr");
    ASSERTMSG(dstBytes, "dstBytes");
    if (!mp->haveRef || !FindFrame(mp))
        return MP3_DECODE_END;
    // The frame's main data follows its side information; the next search starts after it.
    u32 mainEnd = mp->readPos + mp->mainDataBytes;
    bool decoded = Mp3DecodeFrame(mp);
    // A truncated last frame ends at the end of the data. The position moves on whether or not the
    // frame could be decoded, so a bad frame is not tried twice.
    mp->readPos = mainEnd < mp->dataBytes ? mainEnd : mp->dataBytes;
    mp->nextFramePos = mp->readPos;
    if (!decoded) {
        // Main data from before the stream's start: the frame's length of silence.
        mp->pcmBytes = mp->granules * 576 * mp->refChannels * 2;
        memset(mp->pcm, 0, mp->pcmBytes);
    }
    // The positions have already moved on, which is why the frame is lost; the caller's pointer
    // and count stay as they were.
    if (mp->pcmBytes > *dstBytes)
        return MP3_DECODE_SHORT;
    memcpy(*dstPtr, mp->pcm, mp->pcmBytes);
    *dstPtr += mp->pcmBytes;
    *dstBytes -= mp->pcmBytes;
    return MP3_DECODE_FRAME;
}

u32 Mp3GetFrameBytes(u32 sampleRate, u32 channels, u32 bytesPerSample) {
    ASSERTMSG(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERTMSG(bytesPerSample == 2, "bytesPerSample == 2");
    // 32000 Hz is the lowest MPEG-1 rate, and MPEG-1 frames have two granules of 576 samples:
    // 44100 Hz stereo gives 1152 x 2 x 2 = 4608 bytes.
    return (sampleRate < 32000 ? 576 : 1152) * channels * bytesPerSample;
}
