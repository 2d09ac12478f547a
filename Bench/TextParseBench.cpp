// The text parsers against common peers: a profile of 2,000 keys read by our profile reader
// and by GLib's key-file reader, and a command line of 14 words parsed by our command-line
// parser and by getopt_long over the same arguments.
#include <benchmark/benchmark.h>
#include <getopt.h>
#include <glib.h>

#include <string>
#include <vector>

#include "Base/Rtl/Cmd.h"
#include "Base/Services/Profile.h"

namespace {

// Each benchmark gets its input ready before its timed loop and hands the same content to the two
// parsers of a pair. The profile pair starts from one generated text, widened to UTF-16 for our
// reader and left as bytes for GLib; each iteration opens, parses, looks up the last key and frees
// everything. The command-line pair shares its option names and numbers: ours splits one string
// with a parser made once, while getopt_long_only gets words already split.
std::string ProfileText() {
    std::string text = "; settings\n";
    for (int s = 0; s < 100; ++s) {
        text += "[Section" + std::to_string(s) + "]\n";
        // Values run on across sections as s * 20 + k, so the last one, Section99 / Key19, is
        // "value 1999".
        for (int k = 0; k < 20; ++k)
            text += "Key" + std::to_string(k) + " = value " + std::to_string(s * 20 + k) + "\n";
    }
    return text;
}

// Puts the little-endian byte order mark first and a zero high byte after each character, so 'K'
// becomes 4B 00. This holds for ASCII input only.
std::string Utf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

void ProfileParseOurs(benchmark::State& state) {
    const std::string bytes = Utf16(ProfileText());
    for (auto _ : state) {
        HProfile profile = ProfileOpen();
        ProfileAddMemory(profile, bytes.data(), (u32)bytes.size());
        benchmark::DoNotOptimize(ProfileGetString(profile, u"Section99", u"Key19", u"", 0));
        HandleClose(profile);
    }
    // Halved because each character takes two bytes here: n characters give 2n + 2 bytes and count
    // as n + 1, which keeps the rate comparable with GLib's.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size() / 2);
}
BENCHMARK(ProfileParseOurs)->Name("ProfileParse/ours");

void ProfileParseGlib(benchmark::State& state) {
    // GLib takes only '#' as a comment mark, so the leading ';' is exchanged for it; the length
    // stays the same.
    const std::string text = "#" + ProfileText().substr(1);
    for (auto _ : state) {
        GKeyFile* file = g_key_file_new();
        g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
        gchar* value = g_key_file_get_string(file, "Section99", "Key19", nullptr);
        benchmark::DoNotOptimize(value);
        g_free(value);
        g_key_file_free(file);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(ProfileParseGlib)->Name("ProfileParse/glib");

const CmdArgDef s_defs[] = {
    {CMD_TYPE_UNSIGNED, u"fps", 1},   {CMD_TYPE_FLAG, u"windowed", 2}, {CMD_TYPE_STRING, u"email", 3},
    {CMD_TYPE_FLAG, u"nosound", 4},   {CMD_TYPE_FLAG, u"noui", 5},     {CMD_TYPE_STRING, u"password", 6},
    {CMD_TYPE_STRING, u"authsrv", 7}, {CMD_TYPE_FLAG, u"perf", 8},     {CMD_TYPE_UNSIGNED, u"stress", 9},
    {CMD_TYPE_FLAG, u"lodfull", 10},
};

void CmdParseOurs(benchmark::State& state) {
    const char16_t* line =
        u"-fps 30 -windowed -email user@example.com -nosound -noui -password secret -authsrv auth.example "
        u"-perf -stress 5 -lodfull";
    HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CmdParse(parser, nullptr, nullptr, line, nullptr));
        benchmark::DoNotOptimize(CmdGetArgValue(parser, 1).u);
    }
    HandleClose(parser);
}
BENCHMARK(CmdParseOurs)->Name("CmdParse/ours");

void CmdParseGetopt(benchmark::State& state) {
    const option options[] = {
        {"fps", required_argument, nullptr, 1},
        {"windowed", no_argument, nullptr, 2},
        {"email", required_argument, nullptr, 3},
        {"nosound", no_argument, nullptr, 4},
        {"noui", no_argument, nullptr, 5},
        {"password", required_argument, nullptr, 6},
        {"authsrv", required_argument, nullptr, 7},
        {"perf", no_argument, nullptr, 8},
        {"stress", required_argument, nullptr, 9},
        {"lodfull", no_argument, nullptr, 10},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<std::string> words = {
        "prog",     "-fps",    "30",        "-windowed", "-email",   "user@example.com",
        "-nosound", "-noui",   "-password", "secret",    "-authsrv", "auth.example",
        "-perf",    "-stress", "5",         "-lodfull"};
    for (auto _ : state) {
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        // Zero makes glibc start its scan afresh. Without it the second iteration would go on from
        // the end of the previous one and find no options.
        optind = 0;
        unsigned fps = 0;
        int c;
        // The long_only form accepts long names after a single dash; getopt_long would read "-fps"
        // as the short options f, p and s.
        while ((c = getopt_long_only((int)words.size(), argv.data(), "", options, nullptr)) != -1) {
            if (c == 1)
                fps = (unsigned)strtoul(optarg, nullptr, 0);
        }
        benchmark::DoNotOptimize(fps);
    }
}
BENCHMARK(CmdParseGetopt)->Name("CmdParse/getopt");

}  // namespace
