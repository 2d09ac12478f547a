// The decoder against libmpg123 on streams that sox and lame make at test time, and its
// behaviour on the stream shapes it must take apart or refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Mp3/Mp3Internal.h"
#include "Tests/Engine/Sound/Mp3/Mp3Reference.h"
#include "Tests/Support/SndFixtures.h"

using TestSupport::MakeMp3;
using TestSupport::Mp3Spec;

namespace {

struct Decoded {
    WAVEFORMATEX fmt{};
    std::vector<i16> samples;
    std::vector<u32> frameBytes;  // bytes of each call that answered 1
};

bool DecodeAll(const std::string& stream, Decoded* out) {
    Mp3Start();
    auto mp = std::make_unique<Mp3Decoder>();
    if (!Mp3Open(mp.get(), stream.data(), (u32)stream.size(), &out->fmt))
        return false;
    u8 buf[MP3_MAX_FRAME_BYTES];
    for (u32 calls = 0; calls < 100000; ++calls) {
        u8* p = buf;
        u32 left = sizeof(buf);
        int rc = Mp3Decode(mp.get(), &p, &left);
        if (rc != MP3_DECODE_FRAME)
            break;
        u32 bytes = sizeof(buf) - left;
        out->frameBytes.push_back(bytes);
        const i16* s = reinterpret_cast<const i16*>(buf);
        out->samples.insert(out->samples.end(), s, s + bytes / 2);
    }
    return true;
}

// Walks the frames of a stream (as lame writes them: no CRC words) and lets edit change each
// frame's bytes in place; the side information starts at byte 4.
template <class Edit>
void ForEachFrame(std::string* stream, Edit edit) {
    static const u16 kBitrate[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static const u32 kRate[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    size_t pos = 0;
    while (pos + 4 <= stream->size()) {
        u8* h = reinterpret_cast<u8*>(&(*stream)[pos]);
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) {
            ++pos;
            continue;
        }
        bool mpeg1 = h[1] & 0x08;
        bool mpeg25 = !(h[1] & 0x10);
        u32 rate = kRate[mpeg1 ? 0 : mpeg25 ? 2 : 1][h[2] >> 2 & 3];
        u32 bitrate = kBitrate[mpeg1 ? 0 : 1][h[2] >> 4] * 1000;
        u32 len = bitrate * (mpeg1 ? 144 : 72) / rate + (h[2] >> 1 & 1);
        if (!len || pos + len > stream->size())
            break;
        edit(h, mpeg1, len);
        pos += len;
    }
}

// Bit access to a frame's side information.
struct SideBits {
    u8* p;
    u32 pos = 0;
    u32 Get(u32 n) {
        u32 v = 0;
        for (u32 i = 0; i < n; ++i, ++pos)
            v = v << 1 | (p[pos >> 3] >> (7 - (pos & 7)) & 1);
        return v;
    }
    void SetBit() { p[pos >> 3] |= (u8)(0x80 >> (pos & 7)); }
};

constexpr u32 SET_MIXED = 1;
constexpr u32 SET_INTENSITY = 2;
constexpr u32 HAS_SHORT = 4;  // the stream must hold short blocks (from its transients)

struct ShapeCounts {
    u32 shortGranules = 0;
    u32 mixed = 0;
};

// Shapes that lame never writes, read alike by both decoders: the mixed-block flag of
// short-block granules whose first scale-factor partition is 0 bits wide (so that their bits
// still parse alike), and the intensity bit of MPEG-1 joint-stereo headers (whose parsing it
// leaves alone). Counts the short-block granules and those made mixed.
//
// Intensity coding goes on streams of long blocks: in short blocks the reference codes the top
// band (which has no scale factor) by intensity even where the right channel holds values
// there, which the standard does not.
ShapeCounts SetShapes(std::string* stream, u32 shapes) {
    ShapeCounts counts;
    ForEachFrame(stream, [&](u8* h, bool mpeg1, u32) {
        u32 mode = h[3] >> 6;
        u32 nch = mode == 3 ? 1 : 2;
        if (mode == 1 && mpeg1 && (shapes & SET_INTENSITY))
            h[3] |= 0x10;
        SideBits b{h + 4};
        b.Get(mpeg1 ? 9 : 8);
        b.Get(mpeg1 ? (nch == 1 ? 5 : 3) : (nch == 1 ? 1 : 2));
        if (mpeg1)
            b.Get(4 * nch);
        for (u32 gr = 0; gr < (mpeg1 ? 2u : 1u); ++gr)
            for (u32 ch = 0; ch < nch; ++ch) {
                b.Get(12 + 9 + 8);
                u32 sfc = b.Get(mpeg1 ? 4 : 9);
                bool firstEmpty = mpeg1 ? sfc < 4 : sfc < 80 || (sfc >= 400 && sfc < 420) || (sfc >= 500 && sfc < 503);
                if (b.Get(1)) {
                    u32 type = b.Get(2);
                    counts.shortGranules += type == 2;
                    if (type == 2 && firstEmpty && (shapes & SET_MIXED)) {
                        b.SetBit();
                        ++counts.mixed;
                    }
                    b.Get(1 + 10 + 9);
                } else {
                    b.Get(15 + 7);
                }
                b.Get(mpeg1 ? 3 : 2);
            }
    });
    return counts;
}

struct Fixture {
    const char* name;
    Mp3Spec spec;
    u32 shapes;
};

const Fixture kFixtures[] = {
    {"m1_44k_stereo", {44100, 2, "1.2 sine 440 sine 1000-9000 gain -3", "-b 128 -m s"}, 0},
    {"m1_44k_joint", {44100, 2, "1.2 pinknoise sine 300 gain -6", "-b 128 -m j"}, 0},
    {"m1_48k_mono", {48000, 1, "1.2 sine 60-15000 gain -2", "-b 96 -m m"}, 0},
    {"m1_32k_joint_vbr", {32000, 2, "1.2 whitenoise sine 700 gain -8", "-V 2 -m j"}, 0},
    {"m1_44k_crc", {44100, 2, "1.2 square 50 sine 5000 gain -10", "-b 160 -m j -p"}, 0},
    {"m1_44k_short", {44100, 2, "1.2 square 8 brownnoise gain -6", "-b 128 -m j"}, HAS_SHORT},
    {"m2_22k_mono", {22050, 1, "1.2 sine 440 gain -3", "-b 64 -m m"}, 0},
    {"m2_24k_joint", {24000, 2, "1.2 pinknoise sine 2000-200 gain -6", "-b 64 -m j"}, 0},
    {"m2_16k_stereo_vbr", {16000, 2, "1.2 sine 100-7000 whitenoise gain -6", "-V 2 -m s"}, 0},
    {"m2_22k_short", {22050, 2, "1.2 square 12 pinknoise gain -6", "-b 64 -m j"}, HAS_SHORT},
    {"m25_11k_mono", {11025, 1, "1.2 sine 50-5000 gain -3", "-b 32 -m m"}, 0},
    {"m25_12k_joint", {12000, 2, "1.2 whitenoise sine 800 gain -8", "-b 32 -m j"}, 0},
    {"m25_8k_stereo", {8000, 2, "1.2 square 11 sine 1000 gain -8", "-b 24 -m s -p"}, 0},
    {"m25_8k_short", {8000, 1, "1.2 square 9 gain -6", "-b 24 -m m"}, HAS_SHORT},
    {"m1_mixed", {44100, 2, "1.2 square 8 pinknoise gain -6", "-b 128 -m j"}, SET_MIXED | HAS_SHORT},
    {"m1_intensity", {48000, 2, "1.2 pinknoise sine 3000 gain -6", "-b 112 -m j"}, SET_INTENSITY},
    {"m1_intensity_lr", {44100, 2, "1.2 sine 440 sine 445 gain -6", "-b 96 -m j"}, SET_INTENSITY},
};

class Mp3Differential : public testing::TestWithParam<Fixture> {};

TEST_P(Mp3Differential, MatchesTheReferenceWithinTheStandardsAccuracy) {
    const Fixture& f = GetParam();
    std::string stream = MakeMp3(f.spec);
    ASSERT_FALSE(stream.empty()) << "sox or lame failed";
    ShapeCounts counts = SetShapes(&stream, f.shapes);
    if (f.shapes & SET_MIXED) {
        ASSERT_GT(counts.mixed, 0u) << "no granule could be made mixed";
    }
    if (f.shapes & HAS_SHORT) {
        ASSERT_GT(counts.shortGranules, 0u) << "no short blocks";
    }
    Mp3Reference ref;
    ASSERT_TRUE(Mp3ReferenceDecode(stream, &ref));
    Decoded ours;
    ASSERT_TRUE(DecodeAll(stream, &ours));
    ASSERT_EQ(ours.fmt.nChannels, ref.channels);
    ASSERT_EQ(ours.fmt.nSamplesPerSec, ref.rate);
    ASSERT_EQ(ours.samples.size(), ref.samples.size());
    ASSERT_GT(ours.samples.size(), 1000u);
    for (u32 ch = 0; ch < ref.channels; ++ch) {
        double sumSq = 0;
        double worst = 0;
        size_t worstAt = 0, count = 0;
        for (size_t i = ch; i < ref.samples.size(); i += ref.channels) {
            double r = ref.samples[i] * 32768.0;
            if (r > 32767.0 || r < -32768.0)
                continue;  // clipped by the reference
            double d = ours.samples[i] - r;
            sumSq += d * d;
            ++count;
            if (fabs(d) > worst)
                worst = fabs(d), worstAt = i;
        }
        double rms = sqrt(sumSq / count);
        EXPECT_LE(rms, 0.5) << f.name << " channel " << ch;
        EXPECT_LE(worst, 2.0) << f.name << " channel " << ch << " at sample " << worstAt / ref.channels;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mp3Differential, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Forced kernel variants give the same samples within 1 LSB on every fixture.
TEST(Mp3Kernels, PlainAndSseWindowingAgree) {
    Mp3Start();
    Mp3Kernels chosen = Mp3GetKernels();
    for (const Fixture& f : kFixtures) {
        std::string stream = MakeMp3(f.spec);
        ASSERT_FALSE(stream.empty());
        Decoded plain, sse;
        Mp3SetKernels(Mp3Kernels::Plain);
        ASSERT_TRUE(DecodeAll(stream, &plain));
        Mp3SetKernels(Mp3Kernels::Sse);
        ASSERT_TRUE(DecodeAll(stream, &sse));
        ASSERT_EQ(plain.samples.size(), sse.samples.size()) << f.name;
        int worst = 0;
        for (size_t i = 0; i < plain.samples.size(); ++i)
            worst = std::max(worst, abs(plain.samples[i] - sse.samples[i]));
        EXPECT_LE(worst, 1) << f.name;
    }
    Mp3SetKernels(chosen);
}

TEST(Mp3Open, GivesTheFirstFramesFormatAndFrameSizes) {
    struct Case {
        Mp3Spec spec;
        u16 channels;
        u32 rate, bytesPerSec;
        u16 align;
        u32 frameBytes;
    };
    const Case cases[] = {
        {{44100, 2, "0.5 sine 440", "-b 128 -m s"}, 2, 44100, 176400, 4, 4608},
        {{22050, 1, "0.5 sine 440", "-b 32 -m m"}, 1, 22050, 44100, 2, 1152},
    };
    for (const Case& c : cases) {
        Decoded d;
        ASSERT_TRUE(DecodeAll(MakeMp3(c.spec), &d));
        EXPECT_EQ(d.fmt.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(d.fmt.nChannels, c.channels);
        EXPECT_EQ(d.fmt.nSamplesPerSec, c.rate);
        EXPECT_EQ(d.fmt.nAvgBytesPerSec, c.bytesPerSec);
        EXPECT_EQ(d.fmt.nBlockAlign, c.align);
        EXPECT_EQ(d.fmt.wBitsPerSample, 16);
        EXPECT_EQ(d.fmt.cbSize, 0);
        ASSERT_FALSE(d.frameBytes.empty());
        for (u32 bytes : d.frameBytes)
            EXPECT_EQ(bytes, c.frameBytes);
        EXPECT_EQ(Mp3GetFrameBytes(c.rate, c.channels, 2), c.frameBytes);
    }
    EXPECT_EQ(Mp3GetFrameBytes(32000, 1, 2), 2304u);
    EXPECT_EQ(Mp3GetFrameBytes(8000, 2, 2), 2304u);
}

// The search gives up after 4096 bytes without an acceptable header.
TEST(Mp3Open, SearchesTheFirst4096Bytes) {
    Mp3Start();
    std::string stream = MakeMp3({44100, 2, "0.3 sine 440", "-b 128"});
    auto mp = std::make_unique<Mp3Decoder>();
    struct Case {
        u32 junk;
        bool opens;
    };
    for (Case c : {Case{0, true}, Case{4092, true}, Case{4093, false}, Case{8000, false}}) {
        std::string s = std::string(c.junk, '\0') + stream;
        EXPECT_EQ(Mp3Open(mp.get(), s.data(), (u32)s.size(), nullptr), c.opens) << c.junk;
    }
    EXPECT_FALSE(Mp3Open(mp.get(), "", 0, nullptr));
    // Headers the search refuses: Layer II, bitrate index 15, frequency index 3, free format.
    for (u32 word : {0xFFFD9000u, 0xFFFBF000u, 0xFFFB9C00u, 0xFFFB0000u}) {
        std::string s(2000, '\0');
        for (u32 at = 0; at < 2000; at += 400)
            for (u32 i = 0; i < 4; ++i)
                s[at + i] = (char)(word >> (24 - 8 * i));
        EXPECT_FALSE(Mp3Open(mp.get(), s.data(), (u32)s.size(), nullptr)) << std::hex << word;
    }
}

// A Layer II frame and a frame of another sampling frequency between Layer III frames are
// skipped: the output is that of the stream without them.
TEST(Mp3Decode, SkipsFramesOfAnotherLayerOrFrequency) {
    std::string stream = MakeMp3({44100, 2, "0.5 sine 440 sine 660", "-b 128 -m s"});
    Decoded plain;
    ASSERT_TRUE(DecodeAll(stream, &plain));
    // Offsets of the third and sixth frames.
    std::vector<size_t> starts;
    ForEachFrame(&stream, [&](u8* h, bool, u32) { starts.push_back(h - reinterpret_cast<u8*>(&stream[0])); });
    ASSERT_GT(starts.size(), 8u);
    std::string layer2 = std::string("\xFF\xFD\x90\x04", 4) + std::string(413, '\x11');
    std::string other = std::string("\xFF\xFB\x94\x04", 4) + std::string(380, '\0');  // 48 kHz
    std::string s = stream.substr(0, starts[2]) + layer2 + stream.substr(starts[2], starts[5] - starts[2]) + other +
                    stream.substr(starts[5]);
    Decoded mixed;
    ASSERT_TRUE(DecodeAll(s, &mixed));
    EXPECT_EQ(mixed.samples, plain.samples);
}

// A destination short of the next frame's PCM answers -2 and loses that frame; the next call
// gives the frame after it.
TEST(Mp3Decode, AShortDestinationLosesTheFrame) {
    std::string stream = MakeMp3({44100, 2, "0.5 sine 440 sine 660", "-b 128 -m s"});
    Decoded full;
    ASSERT_TRUE(DecodeAll(stream, &full));
    auto mp = std::make_unique<Mp3Decoder>();
    ASSERT_TRUE(Mp3Open(mp.get(), stream.data(), (u32)stream.size(), nullptr));
    u8 buf[MP3_MAX_FRAME_BYTES];
    u8* p = buf;
    u32 left = MP3_MAX_FRAME_BYTES - 1;
    EXPECT_EQ(Mp3Decode(mp.get(), &p, &left), MP3_DECODE_SHORT);
    EXPECT_EQ(p, buf);
    EXPECT_EQ(left, MP3_MAX_FRAME_BYTES - 1);
    left = MP3_MAX_FRAME_BYTES;
    ASSERT_EQ(Mp3Decode(mp.get(), &p, &left), MP3_DECODE_FRAME);
    EXPECT_EQ(left, 0u);
    // The second frame decoded after a lost first one differs from the full decode only by
    // the missing overlap; it is a frame of PCM all the same.
    EXPECT_EQ(p - buf, (ptrdiff_t)MP3_MAX_FRAME_BYTES);
}

// A stream cut from a longer one: frames whose main data began before the cut give their
// length of silence, and the end alone answers 0.
TEST(Mp3Decode, FramesBeforeTheReservoirGiveSilence) {
    std::string stream = MakeMp3({44100, 2, "1 pinknoise", "-b 128 -m j"});
    std::vector<size_t> starts;
    ForEachFrame(&stream, [&](u8* h, bool, u32) { starts.push_back(h - reinterpret_cast<u8*>(&stream[0])); });
    ASSERT_GT(starts.size(), 30u);
    std::string cut = stream.substr(starts[20]);
    Decoded whole, part;
    ASSERT_TRUE(DecodeAll(stream, &whole));
    ASSERT_TRUE(DecodeAll(cut, &part));
    EXPECT_EQ(part.frameBytes.size(), starts.size() - 20);
    // The first frame refers back into data the cut dropped (lame fills the reservoir).
    ASSERT_FALSE(part.samples.empty());
    bool silentStart = std::all_of(part.samples.begin(), part.samples.begin() + 2304, [](i16 s) { return s == 0; });
    EXPECT_TRUE(silentStart);
    EXPECT_TRUE(std::any_of(part.samples.begin(), part.samples.end(), [](i16 s) { return s != 0; }));
}

// A change of channel mode mid-stream keeps the first frame's layout: mono frames are copied
// to both channels, stereo frames averaged into one.
TEST(Mp3Decode, ConvertsFramesToTheFirstFramesChannels) {
    std::string mono = MakeMp3({44100, 1, "0.3 sine 440", "-b 64 -m m"});
    std::string stereo = MakeMp3({44100, 2, "0.3 sine 440 sine 440", "-b 128 -m s"});
    Decoded m, s, ms, sm;
    ASSERT_TRUE(DecodeAll(mono, &m));
    ASSERT_TRUE(DecodeAll(stereo, &s));
    ASSERT_TRUE(DecodeAll(stereo + mono, &sm));
    ASSERT_TRUE(DecodeAll(mono + stereo, &ms));
    EXPECT_EQ(sm.fmt.nChannels, 2);
    ASSERT_EQ(sm.samples.size(), s.samples.size() + 2 * m.samples.size());
    EXPECT_EQ(ms.fmt.nChannels, 1);
    ASSERT_EQ(ms.samples.size(), m.samples.size() + s.samples.size() / 2);
    // The tail of stereo+mono: both channels carry the same sample.
    for (size_t i = s.samples.size(); i + 1 < sm.samples.size(); i += 2)
        ASSERT_EQ(sm.samples[i], sm.samples[i + 1]);
    // The tail of mono+stereo, past the first stereo frame (whose synthesis starts from the
    // mono frames' history): each sample is the mean of the stereo decode's pair, which holds
    // the same tone in both channels.
    size_t from = m.samples.size() + 2 * 1152;
    size_t worst = 0;
    for (size_t i = from; i < ms.samples.size(); ++i) {
        size_t j = 2 * (i - m.samples.size());
        int mean = (s.samples[j] + s.samples[j + 1]) / 2;
        worst = std::max<size_t>(worst, abs(ms.samples[i] - mean));
    }
    EXPECT_LE(worst, 40u);
}

// Damage: every cut of a 20-frame stream and random bit flips decode without a fault and end.
TEST(Mp3Decode, DamagedStreamsEnd) {
    std::string stream = MakeMp3({22050, 2, "1 pinknoise sine 440", "-b 32 -m j"});
    std::vector<size_t> starts;
    ForEachFrame(&stream, [&](u8* h, bool, u32) { starts.push_back(h - reinterpret_cast<u8*>(&stream[0])); });
    ASSERT_GT(starts.size(), 20u);
    std::string twenty = stream.substr(0, starts[20]);
    for (size_t cut = 0; cut <= twenty.size(); ++cut) {
        Decoded d;
        DecodeAll(twenty.substr(0, cut), &d);
        ASSERT_LE(d.frameBytes.size(), 20u);
    }
    std::mt19937 rng(1234);
    for (u32 n = 0; n < 10000; ++n) {
        std::string s = twenty;
        u32 flips = 1 + rng() % 8;
        for (u32 k = 0; k < flips; ++k)
            s[rng() % s.size()] ^= (char)(1 << (rng() % 8));
        Decoded d;
        DecodeAll(s, &d);
        ASSERT_LE(d.frameBytes.size(), 40u);
    }
}

TEST(Mp3Huffman, CodeBooksArePrefixCodes) {
    Mp3Start();
    // Every table the standard defines is complete except the quadruple and table-1..3 books,
    // which are complete too; a sum other than 2^20 is a wrong length.
    for (u32 t : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 15u, 16u, 24u, 32u, 33u})
        EXPECT_EQ(Mp3HuffKraft(t), 1u << 20) << t;
}

}  // namespace
