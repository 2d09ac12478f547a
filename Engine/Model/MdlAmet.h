// The effects file ("AMET"): how each effect key changes the materials of a model. Layered
// materials get texture layers appended; binary materials get a replacement material file with
// its own textures and constants. The file is downloaded, so it is checked whole when it is
// loaded: every self-relative offset and extent, every count against the size, the order of
// the keys, the layer and material-effect codes with their indexes, and the strings. After the
// check the file is used in place and its offsets are resolved on use.
//
// Layout (all integers u32 little-endian; an offset field points at its own position plus its
// value, taken as a signed 32-bit difference):
//   header (76 bytes): magic "AMET", version 1, limit (< file size), flags (bit 0: file numbers,
//     else offsets to UTF-16 paths), effectCount, effectKeys, -, effects, materialCount,
//     materialKeys, materialEffects, -, constNames, texCount, textures, colorCount, colors, -,
//     constValues
//   effect (28 bytes): flags, layerCount, then offsets to layerCount op, texType, texIndex,
//     argA and argB words
//   material effect (32 bytes): material, texCount, texSource, texArg, constCount, constName,
//     constKind, constValue
// UTF-16 strings start at even positions.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 AMET_MAGIC = 0x54454D41;  // "AMET"
constexpr u32 AMET_VERSION = 1;
constexpr u32 AMET_HEADER_BYTES = 76;
constexpr u32 AMET_EFFECT_BYTES = 28;
constexpr u32 AMET_MATERIAL_EFFECT_BYTES = 32;
constexpr u32 AMET_FLAG_FILE_NUMBERS = 0x1;

// Effect flags.
constexpr u32 AMET_EFFECT_PARAM_COLOR = 0x1;  // the material set gets 0x1000
constexpr u32 AMET_EFFECT_PROJECTION = 0x2;   // the set gets 0x800, layers use the projection

enum : u32 {
    AMET_TEX_COLOR = 0,    // a colour of the table
    AMET_TEX_TEXTURE = 1,  // a texture of the table
    AMET_TEX_NONE = 2,
};
enum : u32 {
    AMET_SOURCE_TABLE = 1,     // a texture of the table
    AMET_SOURCE_MATERIAL = 2,  // a texture slot of the binary material
};
enum : u32 {
    AMET_CONST_FIXED = 3,     // a value of the table
    AMET_CONST_ANIMATED = 4,  // an animated constant of the geometry
};

// Header field positions.
enum : u32 {
    AMET_H_MAGIC = 0,
    AMET_H_VERSION = 4,
    AMET_H_LIMIT = 8,
    AMET_H_FLAGS = 12,
    AMET_H_EFFECT_COUNT = 16,
    AMET_H_EFFECT_KEYS = 20,
    AMET_H_EFFECTS = 28,
    AMET_H_MATERIAL_COUNT = 32,
    AMET_H_MATERIAL_KEYS = 36,
    AMET_H_MATERIAL_EFFECTS = 40,
    AMET_H_CONST_NAMES = 48,
    AMET_H_TEX_COUNT = 52,
    AMET_H_TEXTURES = 56,
    AMET_H_COLOR_COUNT = 60,
    AMET_H_COLORS = 64,
    AMET_H_CONST_VALUES = 72,
};

// A layer of an effect, its codes converted to the graphics core's.
struct AmetLayer {
    u32 op;
    u32 texType;
    u32 texIndex;
    u32 argA;
    i32 argB;
};

// A checked effects file, used in place.
class CAmetFile {
public:
    // Takes the bytes, checks them and converts the layer codes. False (and empty) when any
    // part of the file is out of place; the reason goes to *reason when given.
    bool Load(std::vector<u8>&& bytes, const char** reason = nullptr);
    void Clear();
    bool IsLoaded() const { return m_loaded; }

    u32 Flags() const { return Word(AMET_H_FLAGS); }
    u32 EffectCount() const { return Word(AMET_H_EFFECT_COUNT); }
    u32 MaterialCount() const { return Word(AMET_H_MATERIAL_COUNT); }
    u32 TextureCount() const { return Word(AMET_H_TEX_COUNT); }
    u32 ColorCount() const { return Word(AMET_H_COLOR_COUNT); }

    // The index of the effect of this key, or ~0u.
    u32 FindEffect(u32 key) const;
    u32 EffectKey(u32 effect) const;
    u32 EffectFlags(u32 effect) const;
    u32 EffectLayerCount(u32 effect) const;
    AmetLayer EffectLayer(u32 effect, u32 layer) const;

    // The index of the binary-material key: a file number (file-number files) or a lower-case
    // path (others, found case-insensitively and then matched exactly); ~0u when absent.
    u32 FindMaterialNumber(u32 fileNumber) const;
    u32 FindMaterialPath(const char16_t* path) const;
    // The replacement material of material key m for effect e: a file number (0 = none), or a
    // path (empty = none).
    u32 MaterialEffectNumber(u32 effect, u32 m) const;
    const char16_t* MaterialEffectPath(u32 effect, u32 m) const;
    u32 MaterialEffectTexCount(u32 effect, u32 m) const;
    void MaterialEffectTexture(u32 effect, u32 m, u32 i, u32* source, u32* arg) const;
    u32 MaterialEffectConstCount(u32 effect, u32 m) const;
    // Constant j: its name, its kind, and for fixed values the four floats.
    const char* MaterialEffectConstName(u32 effect, u32 m, u32 j) const;
    u32 MaterialEffectConstKind(u32 effect, u32 m, u32 j) const;
    u32 MaterialEffectConstArg(u32 effect, u32 m, u32 j) const;
    void ConstValue(u32 index, float value[4]) const;

    // Table texture i: a file number, or a path relative to the art root.
    u32 TextureNumber(u32 i) const;
    const char16_t* TexturePath(u32 i) const;
    u32 Color(u32 i) const;

private:
    u32 Word(u32 pos) const;
    u32 Target(u32 fieldPos) const;  // the position an offset field points at
    u32 EffectPos(u32 effect) const;
    u32 MaterialEffectPos(u32 effect, u32 m) const;
    u32 ArrayWord(u32 recordPos, u32 field, u32 i) const;
    const char16_t* PathAt(u32 pos) const;

    std::vector<u8> m_bytes;
    bool m_loaded = false;

    friend class CAmetCheck;
};

// A material holds at most this many layers; effect layers past it are dropped.
constexpr u32 AMET_MAX_LAYERS = 16;

struct AmetStage {
    AmetLayer layer;
    u32 transform;  // the projection transform's number, or 0
};

// Appends the layers of the effect of this key to a material's stages (room for
// AMET_MAX_LAYERS; *layerCount in and out) and ors the material-set flags it brings (0x1000
// parameter colour, 0x800 projection) into *setFlags. Answers the effect's index, ~0u when the
// file is empty or has no such key.
u32 AmetAppendLayers(const CAmetFile& file, u32 key, u32 projectionIndex, AmetStage* stages, u32* layerCount,
                     u32* setFlags);

// Layer codes of model files converted to the graphics core's: the operation and argument A
// (argument B is kept; negative values -1 to -3 name generated coordinates).
u32 MdlConvertLayerOp(u32 code);
u32 MdlConvertLayerArgA(u32 flags);
