// The generated content's model effects file: a small table of file-number effects that the
// client loads at start-up as archive file CB_EFFECTS_FILE_ID.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"

constexpr u32 CB_EFFECTS_FILE_ID = 206255;

// The effects file's bytes: effects 1 and 2 add no layers (their built-in variants carry
// them), 3 tints by a colour with the material parameter colour, 4 projects a colour through
// the projection transform, 5 adds a bare layer; no binary-material entries, no textures.
std::string CbEffectsFile();
