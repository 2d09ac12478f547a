#include "Tools/Sandbox/SbRoadArrival.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "Kx/Const/ConstWorld.h"
#include "Tools/ContentBuilder/CbHudArt.h"
#include "Tools/ContentBuilder/CbItemArt.h"
#include "Tools/ContentBuilder/CbRoadTiles.h"
#include "Tools/ContentBuilder/CbSign.h"
#include "Tools/ContentBuilder/CbSkillImageArt.h"
#include "Tools/ContentBuilder/CbSkillsArt.h"
#include "Tools/Sandbox/SbAccountsFile.h"

namespace {

constexpr u32 REQUEST_MAP_BUILT = 0x8f;
// An agent's arrival (0x20): its position's two floats, then its plane, then its direction's.
constexpr u32 AGENT_ADD = 0x20;
constexpr u32 ADD_X = 4, ADD_Y = 5, ADD_DIR_X = 7, ADD_DIR_Y = 8, ADD_FIELDS = 9;
// A player's record (0x58): player, agent, appearance, ...
constexpr u32 PLAYER_RECORD = 0x58;
constexpr u32 RECORD_APPEARANCE = 2;
// The appearance word's place in a character summary.
constexpr size_t SUMMARY_APPEARANCE = 8;
// The game server's answer to a typed line, as a coded text field: text 8 ("%str1%") with the
// literal "I heard you." (its type word 0x107, the characters, the literal's end 0x01).
constexpr char ECHO_TEXT[] = "\"\u0108\u0107I heard you.\x01\"";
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

// A manifest's id stream as the fields of the manifest data messages (0x195) that carry it: the
// first one's field, then for each further piece a line of its own, since a message carries at
// most MANIFEST_PIECE bytes and the client joins the pieces of a phase.
constexpr size_t MANIFEST_PIECE = 1024;
std::string ManifestPieces(const std::string& stream) {
    std::string out = Bytes(stream.substr(0, MANIFEST_PIECE));
    for (size_t at = MANIFEST_PIECE; at < stream.size(); at += MANIFEST_PIECE)
        out += "\n0x195 " + Bytes(stream.substr(at, MANIFEST_PIECE));
    return out;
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

f32 FloatOf(u32 bits) {
    f32 value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

u32 BitsOf(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The character's unlocked maps (the fifth of the character client's mission sets, as the
// script's list of words): every map of the road world, so that the world map travels to each.
std::string UnlockedMaps() {
    std::vector<u32> words;
    for (const CbRoadMap& m : CB_ROAD_MAPS) {
        if (words.size() <= m.mapId / 32)
            words.resize(m.mapId / 32 + 1);
        words[m.mapId / 32] |= 1u << (m.mapId % 32);
    }
    std::string list = "[";
    for (size_t i = 0; i < words.size(); ++i)
        list += (i ? " " : "") + std::to_string(words[i]);
    return list + "]";
}

// The road world explored whole on the world map, as the character client's map data takes it:
// cells of 32 world-map pixels over the world's tiles (16 a tile side), one strip of run
// lengths a 16 rows, each an empty run of cleared bits and one run of the strip's every bit
// set (a run after the first one longer than its bytes add up to, a byte of 255 going on into
// the next). `start` is the data's start {width, height, bytes}, `data` its words.
void ExploredWorld(std::string* start, std::string* data) {
    constexpr u32 TILE_CELLS = 16, STRIP_ROWS = 16;
    const ConstWorld* world = ConstWorldGet(CB_ROAD_WORLD);
    const u32 width = world->chunkCX * TILE_CELLS, height = world->chunkCY * TILE_CELLS;
    std::vector<u8> bytes;
    for (u32 strip = 0; strip < height / STRIP_ROWS; ++strip) {
        std::vector<u8> runs = {0};
        u32 rest = width * STRIP_ROWS - 1;
        for (; rest >= 255; rest -= 255)
            runs.push_back(255);
        runs.push_back((u8)rest);
        bytes.push_back((u8)runs.size());
        bytes.push_back((u8)(runs.size() >> 8));
        bytes.insert(bytes.end(), runs.begin(), runs.end());
    }
    *start = std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(bytes.size());
    bytes.resize((bytes.size() + 3) / 4 * 4);
    *data = "[";
    for (size_t i = 0; i < bytes.size(); i += 4)
        *data += (i ? " " : "") + std::to_string((u32)bytes[i] | (u32)bytes[i + 1] << 8 | (u32)bytes[i + 2] << 16 |
                                                 (u32)bytes[i + 3] << 24);
    *data += "]";
}

}  // namespace

void SbRoadArrivalPlace(const CbRoadMap& map, SbGameScript* character) {
    bool anchored = false;
    f32 dx = 0, dy = 0;
    // The facing byte as the client turns it: 255 is a whole turn.
    const f64 radians = (f64)map.facing * 2 * M_PI / 255.0;
    for (SbGameMsg& msg : character->messages) {
        if (msg.id != AGENT_ADD || msg.fields.size() < ADD_FIELDS)
            continue;
        std::vector<SbGameField>& f = msg.fields;
        if (!anchored) {
            // The first agent is the player's: it stands at the spawn, facing the spawn's way.
            dx = map.x - FloatOf(f[ADD_X].value);
            dy = map.y - FloatOf(f[ADD_Y].value);
            f[ADD_DIR_X].value = BitsOf((f32)std::cos(radians));
            f[ADD_DIR_Y].value = BitsOf((f32)std::sin(radians));
            anchored = true;
        }
        f[ADD_X].value = BitsOf(FloatOf(f[ADD_X].value) + dx);
        f[ADD_Y].value = BitsOf(FloatOf(f[ADD_Y].value) + dy);
    }
}

void SbRoadArrivalDress(u32 appearance, SbGameScript* character) {
    for (SbGameMsg& msg : character->messages)
        if (msg.id == PLAYER_RECORD && msg.fields.size() > RECORD_APPEARANCE)
            msg.fields[RECORD_APPEARANCE].value = appearance;
}

std::vector<u32> SbRoadArrivalArtFiles() {
    std::vector<u32> files;
    for (const std::vector<u32>& set : {CbSkillsArtFileIds(), CbSkillImageArtFileIds(), CbSkillIconFileIds()})
        files.insert(files.end(), set.begin(), set.end());
    for (const std::map<u32, std::string>& set : {CbHudArtFiles(), CbItemArtFiles()})
        for (const auto& [id, bytes] : set)
            files.push_back(id);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

std::string SbRoadArrivalText(const std::string& text, const CbRoadMap& map, u64 serverTime) {
    std::string time;
    for (u32 i = 0; i < 8; ++i)
        time += (char)(serverTime >> (8 * i));
    char x[32], y[32];
    snprintf(x, sizeof x, "%.9g", (double)map.x);
    snprintf(y, sizeof y, "%.9g", (double)map.y);
    // The instance's files: the map, the tiles its terrain draws and the art of the windows the
    // player opens in it, in ascending order.
    std::vector<u32> files = SbRoadArrivalArtFiles();
    files.push_back(map.fileId);
    for (u32 k = 0; k < CB_ROAD_TILE_COUNT; ++k)
        files.push_back(CB_ROAD_TILE_FIRST_FILE + k);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::string exploredStart, exploredData;
    ExploredWorld(&exploredStart, &exploredData);
    const std::map<std::string, std::string> values = {
        {"map", std::to_string(map.mapId)},   {"kind", std::to_string(map.kind)},
        {"file", std::to_string(map.fileId)}, {"x", x},
        {"y", y},                             {"facing", std::to_string(map.facing)},
        {"manifest", ManifestPieces(SbManifest(files))}, {"time", Bytes(time)},
        {"echo", ECHO_TEXT},                  {"unlocked", UnlockedMaps()},
        {"exploredStart", exploredStart},     {"exploredData", exploredData},
    };
    // Line by line; a comment's names stand as they are (a value may take more than one line).
    std::string out;
    for (size_t start = 0; start < text.size();) {
        const size_t newline = text.find('\n', start);
        const size_t stop = newline == std::string::npos ? text.size() : newline + 1;
        if (text[start] == '#') {
            out.append(text, start, stop - start);
            start = stop;
            continue;
        }
        size_t at = start;
        while (at < stop) {
            const size_t open = text.find("${", at);
            const size_t close = open >= stop ? std::string::npos : text.find('}', open);
            if (close == std::string::npos || close >= stop) {
                out.append(text, at, stop - at);
                break;
            }
            out.append(text, at, open - at);
            const auto value = values.find(text.substr(open + 2, close - open - 2));
            out += value != values.end() ? value->second : text.substr(open, close + 1 - open);
            at = close + 1;
        }
        start = stop;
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
    SbRoadArrivalPlace(map, &character);
    const SbLoginAccount account = SbRoadLoginAccount();
    const std::string& summary = account.characters.at(0).summary;
    u32 appearance = 0;
    if (summary.size() >= SUMMARY_APPEARANCE + 4)
        std::memcpy(&appearance, summary.data() + SUMMARY_APPEARANCE, sizeof appearance);
    SbRoadArrivalDress(appearance, &character);
    // The character arrives once the map is built, after the arrival's own answers.
    for (const SbGameMsg& msg : character.messages)
        out->answers.push_back({REQUEST_MAP_BUILT, msg});
    for (const SbGameAnswer& answer : character.answers)
        out->answers.push_back(answer);
    return true;
}
