#include "Tools/Sandbox/SbRoadArrival.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "Tools/ContentBuilder/CbSign.h"

namespace {

constexpr u32 REQUEST_MAP_BUILT = 0x8f;
// FILETIME counts 100-ns units from 1601; the Unix clock seconds from 1970.
constexpr u64 FILETIME_UNIX_EPOCH = 116444736000000000ull;

// A block or an array of bytes as the script writes it.
std::string Bytes(const std::string& bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char b[8];
        snprintf(b, sizeof b, "%s%u", i ? " " : "", (u8)bytes[i]);
        out += b;
    }
    return out + "]";
}

bool ReadText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

}  // namespace

std::string SbRoadArrivalText(const std::string& text, const CbRoadMap& map, u64 serverTime) {
    std::string time;
    for (u32 i = 0; i < 8; ++i)
        time += (char)(serverTime >> (8 * i));
    char x[32], y[32];
    snprintf(x, sizeof x, "%.9g", (double)map.x);
    snprintf(y, sizeof y, "%.9g", (double)map.y);
    const std::map<std::string, std::string> values = {
        {"map", std::to_string(map.mapId)},   {"kind", std::to_string(map.kind)},
        {"file", std::to_string(map.fileId)}, {"x", x},
        {"y", y},                             {"facing", std::to_string(map.facing)},
        {"manifest", Bytes(SbManifest({map.fileId}))}, {"time", Bytes(time)},
    };
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find("${", at);
        const size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, open - at);
        const auto value = values.find(text.substr(open + 2, close - open - 2));
        out += value != values.end() ? value->second : text.substr(open, close + 1 - open);
        at = close + 1;
    }
    return out;
}

bool SbRoadArrivalLoad(const CbRoadMap& map, SbGameScript* out, std::string* error) {
    const std::string arrivalPath = CbSourcePath("Tools/Sandbox/Road/Arrival.txt");
    const std::string charPath = CbSourcePath("Tools/Sandbox/CharArrival.txt");
    std::string arrival, fault;
    if (!ReadText(arrivalPath, &arrival)) {
        *error = arrivalPath + ": cannot be read";
        return false;
    }
    const u64 now = FILETIME_UNIX_EPOCH + (u64)std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                                  .count() * 10;
    if (!SbGameScriptParse(SbRoadArrivalText(arrival, map, now), out, &fault)) {
        *error = arrivalPath + ": " + fault;
        return false;
    }
    SbGameScript character;
    if (!SbGameScriptLoad(charPath.c_str(), &character, &fault)) {
        *error = charPath + ": " + fault;
        return false;
    }
    // The character arrives once the map is built, after the arrival's own answers.
    for (const SbGameMsg& msg : character.messages)
        out->answers.push_back({REQUEST_MAP_BUILT, msg});
    for (const SbGameAnswer& answer : character.answers)
        out->answers.push_back(answer);
    return true;
}
