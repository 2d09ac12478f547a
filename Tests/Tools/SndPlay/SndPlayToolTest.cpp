// thv-sndplay on OpenAL's wave writer: a 440 Hz MP3 played through the sound system on each
// output device comes out in the WAV file at 440 Hz and at the level of the type's volume.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Tests/Support/SndFixtures.h"
#include "Tests/Support/SndOutputProbe.h"
#include "Tests/Support/TestSupport.h"

// POSIX leaves this declaration to the program; RunProgram copies the parent's environment from
// it.
extern char** environ;

namespace {

// Little-endian whatever the host. Each char passes through u8 first, else a byte above 0x7F would
// sign-extend over the higher ones. The caller makes sure that at + 3 lies inside the string.
u32 U32(const std::string& b, size_t at) {
    return (u32)(u8)b[at] | (u32)(u8)b[at + 1] << 8 | (u32)(u8)b[at + 2] << 16 | (u32)(u8)b[at + 3] << 24;
}
u16 U16(const std::string& b, size_t at) {
    return (u16)((u8)b[at] | (u8)b[at + 1] << 8);
}

// The samples of a RIFF WAVE file (16-bit PCM or 32-bit float, stereo) as interleaved floats.
bool ReadWave(const std::string& bytes, u32* rate, std::vector<f32>* stereo) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE"))
        return false;
    u16 tag = 0, channels = 0, bits = 0;
    // Chunks start after the 12-byte RIFF header, each with a 4-byte id and a 4-byte size ahead of
    // its body.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        u32 size = U32(bytes, at + 4);
        size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            tag = U16(bytes, body);
            channels = U16(bytes, body + 2);
            *rate = U32(bytes, body + 4);
            bits = U16(bytes, body + 14);
            if (tag == 0xFFFE && size >= 26)
                tag = U16(bytes, body + 24);  // the extensible form's subformat
        } else if (id == "data") {
            // Still 0 when no format chunk came first, so data ahead of its format is refused too.
            if (channels != 2)
                return false;
            // A size field that runs past the end of the file is cut to the bytes present.
            size_t end = std::min(bytes.size(), body + size);
            for (size_t p = body; p + bits / 8 <= end; p += bits / 8) {
                if (tag == 1 && bits == 16) {
                    // The i16 cast restores the sign: 0x8000 becomes -32768 and so -1.0.
                    stereo->push_back((f32)(i16)U16(bytes, p) / 32768.0f);
                } else if (tag == 3 && bits == 32) {
                    u32 w = U32(bytes, p);
                    f32 f;
                    memcpy(&f, &w, 4);
                    stereo->push_back(f);
                } else {
                    return false;
                }
            }
            return true;
        }
        // Chunk bodies are padded to an even length: a size of 5 advances by 6.
        at = body + size + (size & 1);
    }
    return false;
}

// Returns the program's exit code, or -1 when it could not be started or did not exit normally.
// args[0] must be a path, as posix_spawn does not search PATH.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> all(env);
    // Inherited ALSOFT_ variables are dropped so that only the settings in env reach the library.
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "ALSOFT_", 7))
            all.push_back(*e);
    // Pointers are taken only once the list is complete, since a later push_back could move the
    // strings.
    for (const std::string& e : all)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()))
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SndPlayToolTest, ToneComesOutOfTheWaveWriterOnEachDevice) {
    std::string mp3 = TestSupport::MakeMp3({44100, 1, "2 sine 440 vol 0.5", "-b 128"});
    ASSERT_FALSE(mp3.empty()) << "sox and lame make the fixture";
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.File("tone.mp3"), mp3);
    // A sine of peak 0.5 has an RMS of 0.354, or -9.03 dB; the volume factor 0.8 takes off 1.94
    // dB, giving about -10.97 dB.
    const f32 expectedDb = (f32)(20.0 * std::log10(0.5 / std::sqrt(2.0)) + 20.0 * std::log10(0.8));
    for (const char* device : {"", "-dsound"}) {
        SCOPED_TRACE(*device ? device : "the kit");
        const std::string wav = dir.File(std::string("out") + device + ".wav");
        const std::string conf = dir.File("alsoft.conf");
        // ReadWave accepts only stereo, and the rate check below expects 44100.
        TestSupport::WriteFile(conf, "[general]\nsample-type = int16\nchannels = stereo\nfrequency = 44100\nhrtf = false\n[wave]\nfile = " + wav + "\n");
        std::vector<std::string> args = {THV_SNDPLAY_PROGRAM, dir.File("tone.mp3")};
        if (*device)
            args.push_back(device);
        ASSERT_EQ(RunProgram(args, {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf}), 0);
        u32 rate = 0;
        std::vector<f32> out;
        ASSERT_TRUE(ReadWave(TestSupport::ReadFile(wav), &rate, &out));
        ASSERT_EQ(rate, 44100u);
        // The loudest half second: the tone, wherever the writer's start put it.
        size_t frames = out.size() / 2, best = 0;
        f32 bestDb = -400;
        // Half-second windows move on by a tenth of a second: 22050 frames in steps of 4410.
        for (size_t at = 0; at + rate / 2 <= frames; at += rate / 10) {
            f32 db = TestSupport::ChannelDb(out, 0, at, at + rate / 2);
            if (db > bestDb) {
                bestDb = db;
                best = at;
            }
        }
        // Frames become interleaved samples by doubling: a best of 4410 takes samples 8820 up to
        // 52920.
        std::vector<f32> tone(out.begin() + (long)best * 2, out.begin() + (long)(best + rate / 2) * 2);
        EXPECT_NEAR(TestSupport::PeakFrequency(tone, 0, rate), 440.0f, 2.0f);
        EXPECT_NEAR(TestSupport::ChannelDb(tone, 0), expectedDb, 0.5f);
        EXPECT_NEAR(TestSupport::ChannelDb(tone, 1), expectedDb, 0.5f);
    }
}

}  // namespace
