// The file id of the running program's build. The image holds it in a marker that the content
// builder sets to the id it publishes the image as; an image the builder never touched is
// the program's base number.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CONST_EXE_BASE_ID = 0x1006;
// The marker: these 8 bytes, the file id and its complement (little-endian words).
constexpr u32 CONST_EXE_MARKER_BYTES = 16;
inline constexpr char CONST_EXE_MARKER_TAG[9] = "ThvExeId";

u32 ConstGetExeFileId();
