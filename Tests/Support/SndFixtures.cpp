/*
 * Makes sound fixtures by running sox and lame in a shell and keeps the results on disk. MakeMp3
 * and MakePcm build a key from their command line and give Cached a function that writes the file.
 * Cached calls it when no file for that key exists yet, then returns the file's bytes.
 */
#include "Tests/Support/SndFixtures.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Tests/Support/TestSupport.h"

namespace TestSupport {

namespace {

std::string CacheDir() {
    const char* base = getenv("XDG_CACHE_HOME");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/thv-sound";
    // The cache home itself may not exist yet (a test run's fresh home).
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return dir;
}

// Runs a shell command line made only of the tests' own constants; true on exit code 0.
bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The file name is the key's hash, so the key must hold everything that shapes the bytes. A failed
// make returns an empty string and stores nothing, so the next call tries again.
std::string Cached(const std::string& key, const std::string& ext,
                   const std::function<bool(const std::string&)>& make) {
    char name[32];
    snprintf(name, sizeof(name), "%016zx", std::hash<std::string>{}(key));
    std::string path = CacheDir() + "/" + name + ext;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // Made under a name of this process and then renamed, so that another test program sees
        // either no file or a whole one.
        std::string tmp = path + ".tmp" + std::to_string(getpid());
        if (!make(tmp)) {
            remove(tmp.c_str());
            return std::string();
        }
        rename(tmp.c_str(), path.c_str());
    }
    return ReadFile(path);
}

std::string SoxWav(u32 rate, u32 channels, const std::string& signal, const std::string& out) {
    return "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 -e signed " + out +
           " synth " + signal;
}

}  // namespace

std::string MakeMp3(const Mp3Spec& spec) {
    std::string key = SoxWav(spec.rate, spec.channels, spec.signal, "") + "|lame -t " + spec.lame;
    return Cached(key, ".mp3", [&](const std::string& out) {
        std::string wav = out + ".wav";
        // lame takes the rate in kHz: 22050 is printed as "22.050000" and cut to "22.050".
        bool ok = Run(SoxWav(spec.rate, spec.channels, spec.signal, wav)) &&
                  Run("lame --quiet -t --resample " + std::to_string(spec.rate / 1000.0).substr(0, 6) + " " +
                      spec.lame + " " + wav + " " + out);
        remove(wav.c_str());
        return ok;
    });
}

std::string MakePcm(u32 rate, u32 channels, const std::string& signal) {
    std::string key = SoxWav(rate, channels, signal, "") + "|raw";
    return Cached(key, ".raw", [&](const std::string& out) {
        // sox picks the file format from the extension; .raw gives samples without a header.
        std::string raw = out + ".raw";
        bool ok = Run(SoxWav(rate, channels, signal, raw));
        rename(raw.c_str(), out.c_str());
        return ok;
    });
}

}  // namespace TestSupport
