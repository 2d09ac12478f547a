// Writes effects files ("AMET") from an in-memory description: the 76-byte header, then every
// table and record after it, each offset self-relative and forward, UTF-16 strings at even
// positions.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct ApLayer {
    u32 op = 0;       // in the model file's codes
    u32 texType = 2;  // 0 colour, 1 texture, 2 none
    u32 texIndex = 0;
    u32 argA = 0;  // in the model file's codes
    i32 argB = 0;
};

struct ApEffect {
    u32 key = 0;
    u32 flags = 0;
    std::vector<ApLayer> layers;
};

struct ApConst {
    u32 name = 0;  // index into constNames
    u32 kind = 3;
    u32 value = 0;
};

struct ApMaterialEffect {
    u32 material = 0;       // file number (file-number files)
    std::u16string path;    // others
    std::vector<std::pair<u32, u32>> textures;  // {source, arg}
    std::vector<ApConst> constants;
};

struct ApFile {
    u32 version = 1;
    u32 flags = 0;  // bit 0: file numbers
    std::vector<ApEffect> effects;  // in key order
    std::vector<u32> materialNumbers;
    std::vector<std::u16string> materialPaths;
    // One row per effect, one entry per material key.
    std::vector<std::vector<ApMaterialEffect>> materialEffects;
    std::vector<std::string> constNames;
    std::vector<u32> textureNumbers;
    std::vector<std::u16string> texturePaths;
    std::vector<u32> colors;
    std::vector<std::array<float, 4>> constValues;
};

std::vector<u8> ApWrite(const ApFile& file);
