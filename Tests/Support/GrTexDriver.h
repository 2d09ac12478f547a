// A texture back end for tests: it plays what a back end does with textures from the records
// that the recording back end parses (Script::onRecord), through the callback table that the
// create command carried (GrRecorder::Callbacks). At a texture's first touch on a device, and
// again after the device was told to drop it, it tracks the id and reads the texture through
// slots 34 to 37, walks slot 35's attempts to a format it supports, copies every level with
// slot 31 (slot 33 per face of a cube) and, for a texture that gives its bits up, releases
// them with slot 30. An update record refreshes the rectangle through slot 32.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "Base/Rtl/Types.h"

namespace GrTexDriver {

struct Copy {
    u32 type = 0;  // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE
    u32 format = 0;
    u32 width = 0, height = 0, levels = 0, flags = 0;
    std::vector<std::vector<u32>> pixels;  // per face and level, ARGB8888 only
    u32 builds = 0, updates = 0;
};

// Formats the driver "supports" (others are walked past); ARGB8888 by default.
void SetSupported(const std::set<u32>& formats);
// Installs the driver as the recorder's onRecord; Uninstall clears it and every copy.
void Install();
void Uninstall();
// The device's copy of a texture, or null when the device holds none.
const Copy* Find(u32 deviceId, u32 textureId);
// The texel of level 0, face 0 of a copy (0 when missing).
u32 Texel(u32 deviceId, u32 textureId, u32 x, u32 y);

}  // namespace GrTexDriver
