// Sound files of the content set: the category file and the reverb environments file that the
// sound system reads at start-up (profiles of UTF-16 text with a byte-order mark, one section per
// category or environment), and the road's sound scripts with the streams they play.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

// The archive file numbers of the category file and the environments file.
constexpr u32 CB_SOUND_CATEGORY_FILE = 175192;
constexpr u32 CB_SOUND_ENVIRONMENT_FILE = 175191;

// The categories every sound request meets: "default" (requests without a category), "music",
// and a few of the interface and the world, with their volumes and limits.
std::string CbSoundCategoryFile();

// A few reverb environments (a small room, a stone hall, a cave, the open air) by their keys.
std::string CbSoundEnvironmentFile();

// The road's sound files, under four of the start-up manifest's content numbers, named by the
// builder's maps (Tools/ContentBuilder/CbMap): the area script that their ambience plays (the
// ambience stream looping quietly, asking for the stone hall of the environments file), the
// music script of their area sound (the generated music for the current request, else the
// music stream), and those two streams: MPEG-1 Layer III at 44.1 kHz, mono, whose frames carry
// no sound data (they decode to silence; the builder has no encoder).
constexpr u32 CB_SOUND_AREA_SCRIPT_FILE = 393219;
constexpr u32 CB_SOUND_MUSIC_SCRIPT_FILE = 393226;
constexpr u32 CB_SOUND_AMBIENCE_FILE = 393233;
constexpr u32 CB_SOUND_MUSIC_FILE = 393240;
constexpr i32 CB_SOUND_AREA_ENVIRONMENT = 1;  // the stone hall
std::map<u32, std::string> CbSoundRoadFiles();
// A quiet stream of `frames` frames (1,152 samples each).
std::string CbSoundQuietStream(u32 frames);

// The content of a named sound file by its archive number, or false for another number.
bool CbSoundFile(u32 fileNumber, std::string* data);
