// MP3 decoding speed in seconds of audio per CPU second, against libmpg123 running its default
// (fastest) decoder into 16-bit PCM from memory on one thread, gapless off. The streams are
// made by sox and lame when the benchmark starts: 44.1 kHz stereo at 128 kbit/s and at VBR
// quality 2, and 22.05 kHz mono.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Sound/Mp3/Mp3Api.h"

namespace {

// An empty bytes string marks a stream that has not been made, so it serves both as the cache test
// in Get and as the failure test in the benchmarks.
struct Stream {
    const char* name;
    const char* sox;
    const char* lame;
    std::string bytes;
    double seconds = 0;
};

// The benchmark argument indexes this table, so the ranges registered at the end must cover
// exactly its entries. The first character of a name also picks the output rate for mpg123.
Stream s_streams[] = {
    {"44k_128", "-r 44100 -c 2", "-b 128 -m j", {}},
    {"44k_v2", "-r 44100 -c 2", "-V 2 -m j", {}},
    {"22k_mono", "-r 22050 -c 1", "-b 48 -m m --resample 22.05", {}},
};

// Builds a stream on first use and keeps it, so both decoders get the same bytes. After a failure
// bytes stays empty: callers must test it, and the next call tries again.
const Stream& Get(u32 index) {
    Stream& s = s_streams[index];
    if (s.bytes.empty()) {
        // Made in a folder of its own, removed once the stream is read.
        char folder[] = "/tmp/thv-mp3bench-XXXXXX";
        if (!mkdtemp(folder))
            return s;
        const std::string dir = folder;
        std::string wav = dir + "/" + s.name + ".wav", mp3 = dir + "/" + s.name + ".mp3";
        // The && makes the exit status zero only when both tools succeeded, so a failed sox run
        // never reaches the reading below.
        std::string cmd = std::string("sox -n ") + s.sox + " -b 16 " + wav +
                          " synth 20 pinknoise sine 440 sine 200-6000 gain -6 && lame --quiet -t " + s.lame + " " +
                          wav + " " + mp3 + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            FILE* f = fopen(mp3.c_str(), "rb");
            if (f) {
                char buf[65536];
                size_t n;
                while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
                    s.bytes.append(buf, n);
                fclose(f);
            }
        }
        std::filesystem::remove_all(dir);
        // Must match the length given to synth in the command, since the speed counter is computed
        // from it.
        s.seconds = 20.0;
    }
    return s;
}

void Mp3DecodeOurs(benchmark::State& state) {
    const Stream& s = Get((u32)state.range(0));
    if (s.bytes.empty()) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    Mp3Start();
    auto mp = std::make_unique<Mp3Decoder>();
    std::vector<u8> out(MP3_MAX_FRAME_BYTES);
    for (auto _ : state) {
        // Opening again in each iteration restarts at the first byte, so one iteration is one
        // whole stream.
        Mp3Open(mp.get(), s.bytes.data(), (u32)s.bytes.size(), nullptr);
        for (;;) {
            // Both are passed by address, so they are set afresh for each call to offer the whole
            // buffer again; earlier output is overwritten.
            u8* p = out.data();
            u32 left = MP3_MAX_FRAME_BYTES;
            if (Mp3Decode(mp.get(), &p, &left) == MP3_DECODE_END)
                break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(s.name);
    // kIsRate divides by CPU time: 50 iterations of 20 s are 1000 s of audio, which over 2 s of
    // CPU time reports 500.
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(s.seconds * state.iterations(), benchmark::Counter::kIsRate);
}

void Mp3DecodeMpg123(benchmark::State& state) {
    const Stream& s = Get((u32)state.range(0));
    if (s.bytes.empty()) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    mpg123_init();
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted formats, so that the next call leaves a single rate and encoding and no
    // other conversion is chosen.
    mpg123_format_none(mh);
    mpg123_format(mh, s.name[0] == '2' ? 22050 : 44100, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::vector<unsigned char> out(1 << 16);
    for (auto _ : state) {
        mpg123_open_feed(mh);
        // The whole stream is fed at once, so a later request for more data means its end.
        mpg123_feed(mh, reinterpret_cast<const unsigned char*>(s.bytes.data()), s.bytes.size());
        for (;;) {
            size_t done = 0;
            int rc = mpg123_read(mh, out.data(), out.size(), &done);
            // MPG123_NEW_FORMAT announces the format before the samples and must not end the loop;
            // MPG123_NEED_MORE or an error does.
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(mh);
        benchmark::DoNotOptimize(out.data());
    }
    mpg123_delete(mh);
    state.SetLabel(s.name);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(s.seconds * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(Mp3DecodeOurs)->Name("Mp3Decode/ours")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Mp3DecodeMpg123)->Name("Mp3Decode/mpg123")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
