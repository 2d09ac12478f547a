// Sound files of the content set: the category file and the reverb environments file that the
// sound system reads at start-up (profiles of UTF-16 text with a byte-order mark, one section per
// category or environment).
#pragma once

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

// The content of a named sound file by its archive number, or false for another number.
bool CbSoundFile(u32 fileNumber, std::string* data);
