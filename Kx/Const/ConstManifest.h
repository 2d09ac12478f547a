// The manifests: the base numbers that the update at start fetches (manifest 0) and that the
// background download fetches (1 and 2). Until the content tables land, manifest 0 is the
// generated content set's: CONST_MANIFEST0_COUNT consecutive bases from CONST_MANIFEST0_FIRST,
// which the content builder makes and the sandbox serves.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 CONST_MANIFEST0_FIRST = 0x10000;
constexpr u32 CONST_MANIFEST0_COUNT = 4703;
