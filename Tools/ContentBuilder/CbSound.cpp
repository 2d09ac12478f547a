// The content set's sound files: categories, environments and the road's scripts and streams.
#include "Tools/ContentBuilder/CbSound.h"

#include "Base/Rtl/File.h"
#include "Tools/ContentBuilder/CbSndScript.h"

namespace {

// Category sections: name, volume (mB), reverb send (mB), fewest and most sounds, sound type.
struct Category {
    // Written as the section header in brackets, so a name must be plain ASCII without a closing
    // bracket.
    const char* name;
    i32 volume;
    i32 effects;
    i32 minSounds;
    i32 maxSounds;
    i32 soundType;
};

// A millibel is a hundredth of a decibel: -600 lowers the steps by 6 dB, and a send of -10000 is
// -100 dB, practically no reverb.
const Category CATEGORIES[] = {
    {"default", 0, -10000, 8, 16, 0},
    {"music", 0, -10000, 1, 2, 2},
    {"ui", -300, -10000, 2, 6, 1},
    {"steps", -600, -1200, 2, 8, 0},
    {"ambient", -400, -600, 2, 6, 3},
    {"voice", 0, -2000, 1, 4, 4},
};

// The fractional values are kept as text so that they reach the file exactly as typed;
// std::to_string would turn 0.40 into 0.400000.
struct Environment {
    const char* name;
    i32 room, roomHf;
    const char* decayTime;
    const char* decayHfRatio;
    i32 reflections;
    const char* reflectionsDelay;
    i32 reverb;
    const char* reverbDelay;
    const char* diffusion;
};

// Scripts ask for an environment by number, and CB_SOUND_AREA_ENVIRONMENT is 1, the second row
// here counted from 0. Add new rows at the end to keep that number on the stone hall.
const Environment ENVIRONMENTS[] = {
    {"room", -1000, -454, "0.40", "0.83", -1646, "0.002", 53, "0.003", "1.0"},
    {"stonehall", -1000, -300, "2.31", "0.64", -711, "0.012", 83, "0.017", "1.0"},
    {"cave", -1000, 0, "2.91", "1.30", -602, "0.015", -302, "0.022", "1.0"},
    {"outside", -1000, -2500, "1.49", "0.21", -2780, "0.300", -1434, "0.100", "0.27"},
};

// A frame's header: MPEG-1 Layer III without CRC, 128 kbit/s, 44.1 kHz, no padding, mono; the
// frame is 128,000 x 144 / 44,100 = 417 bytes. Side information and main data left zero give
// no spectral values: silence.
constexpr u8 QUIET_FRAME_HEADER[4] = {0xFF, 0xFB, 0x90, 0xC0};
// The exact quotient is 417.96, rounded down because the header sets no padding. It must agree
// with the header, since a decoder uses that length to find the next frame.
constexpr u32 QUIET_FRAME_BYTES = 417;
// A frame lasts 1,152 / 44,100 s, about 26 ms, so 38 frames make roughly a second and these 152
// about 3.97 s.
constexpr u32 AMBIENCE_FRAMES = 38 * 4;  // about four seconds
constexpr u32 MUSIC_FRAMES = 38 * 30;    // about thirty seconds

// Returning the buffer builds a string from it up to its terminator, so nothing points at the
// local array afterwards.
std::u16string ArchivePath(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return path;
}

// Widens to UTF-16LE by adding a zero high byte, which is right for ASCII only: "A" becomes 41 00.
void Append(std::string* out, const std::string& ascii) {
    for (char c : ascii) {
        out->push_back(c);
        out->push_back('\0');
    }
}

}  // namespace

std::string CbSoundCategoryFile() {
    // The byte-order mark is already two finished bytes, so it bypasses Append, which would put a
    // zero after each.
    std::string out = "\xFF\xFE";
    for (const Category& c : CATEGORIES) {
        Append(&out, std::string("[") + c.name + "]\r\n");
        Append(&out, "Volume=" + std::to_string(c.volume) + "\r\n");
        Append(&out, "Effects=" + std::to_string(c.effects) + "\r\n");
        Append(&out, "MinSounds=" + std::to_string(c.minSounds) + "\r\n");
        Append(&out, "MaxSounds=" + std::to_string(c.maxSounds) + "\r\n");
        Append(&out, "SoundType=" + std::to_string(c.soundType) + "\r\n");
        Append(&out, "\r\n");
    }
    return out;
}

std::string CbSoundEnvironmentFile() {
    std::string out = "\xFF\xFE";
    for (const Environment& e : ENVIRONMENTS) {
        Append(&out, std::string("[") + e.name + "]\r\n");
        Append(&out, "RoomEffect=" + std::to_string(e.room) + "\r\n");
        Append(&out, "RoomEffectHF=" + std::to_string(e.roomHf) + "\r\n");
        Append(&out, std::string("DecayTime=") + e.decayTime + "\r\n");
        Append(&out, std::string("DecayHFRatio=") + e.decayHfRatio + "\r\n");
        Append(&out, "Reflections=" + std::to_string(e.reflections) + "\r\n");
        Append(&out, std::string("ReflectionsDelay=") + e.reflectionsDelay + "\r\n");
        Append(&out, "Reverb=" + std::to_string(e.reverb) + "\r\n");
        Append(&out, std::string("ReverbDelay=") + e.reverbDelay + "\r\n");
        Append(&out, std::string("EnvironmentDiffusion=") + e.diffusion + "\r\n");
        Append(&out, "\r\n");
    }
    return out;
}

// The same frame over and over: 152 frames give 63,384 bytes, and 0 frames an empty string.
std::string CbSoundQuietStream(u32 frames) {
    std::string out;
    out.reserve((size_t)frames * QUIET_FRAME_BYTES);
    for (u32 i = 0; i < frames; ++i) {
        out.append((const char*)QUIET_FRAME_HEADER, sizeof(QUIET_FRAME_HEADER));
        out.append(QUIET_FRAME_BYTES - sizeof(QUIET_FRAME_HEADER), '\0');
    }
    return out;
}

// Each script names its stream by the archive path made from the same constant that keys the
// stream in this map, so script and stream cannot drift apart when a number changes.
std::map<u32, std::string> CbSoundRoadFiles() {
    return {
        {CB_SOUND_AREA_SCRIPT_FILE,
         CbSndAreaScript(CB_SOUND_AREA_ENVIRONMENT, ArchivePath(CB_SOUND_AMBIENCE_FILE))},
        {CB_SOUND_MUSIC_SCRIPT_FILE, CbSndMusicScript(ArchivePath(CB_SOUND_MUSIC_FILE), 0, 0, 0)},
        {CB_SOUND_AMBIENCE_FILE, CbSoundQuietStream(AMBIENCE_FRAMES)},
        {CB_SOUND_MUSIC_FILE, CbSoundQuietStream(MUSIC_FRAMES)},
    };
}

// Answers for the two profile files only; the road's files come from CbSoundRoadFiles. On false,
// the caller's string is left as it was.
bool CbSoundFile(u32 fileNumber, std::string* data) {
    if (fileNumber == CB_SOUND_CATEGORY_FILE)
        *data = CbSoundCategoryFile();
    else if (fileNumber == CB_SOUND_ENVIRONMENT_FILE)
        *data = CbSoundEnvironmentFile();
    else
        return false;
    return true;
}
