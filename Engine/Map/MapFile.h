// The map file: a chunk file that holds, for each element of the map's type, a data chunk and
// optionally a dependency chunk, all at one stage. This header fixes what every element shares:
// the chunk ids, the stages, the element kinds, the map types with their element lists, the
// header element, the dependency lists (MapPath) and the tagged sub-sections (MsChunk).
#pragma once

#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// ---- Chunk ids: element | chunk type << 24 | stage << 28 -------------------------------------

constexpr u32 MAP_TYPE_SHIFT = 24;
constexpr u32 MAP_STAGE_SHIFT = 28;

enum : u32 {
    MAP_CHUNK_TYPE_DATA = 0,
    MAP_CHUNK_TYPE_DEPENDENCIES = 1,
};

enum : u32 {
    MAP_STAGE_RAW = 0,    // editor form; sections carry lengths
    MAP_STAGE_STRIP = 1,  // stored form; sections carry no lengths
    MAP_STAGE_BLOAT = 2,  // the client's fast-loading form; sections carry lengths
    MAP_STAGES = 3,
};

enum : u32 {
    MAP_ELEMENT_HEADER = 0,
    MAP_ELEMENT_EDITOR_OLD = 1,
    MAP_ELEMENT_TERRAIN = 2,
    MAP_ELEMENT_ZONES = 3,
    MAP_ELEMENT_PROPS = 4,
    MAP_ELEMENT_OBSOLETE1 = 5,
    MAP_ELEMENT_WATER = 6,
    MAP_ELEMENT_MISSION = 7,
    MAP_ELEMENT_PATH = 8,
    MAP_ELEMENT_ENVIRONMENT = 9,
    MAP_ELEMENT_LOCATIONS = 10,
    MAP_ELEMENT_OBSOLETE2 = 11,
    MAP_ELEMENT_PARAMS = 12,
    MAP_ELEMENT_EDITOR = 13,
    MAP_ELEMENT_COLLISION = 14,
    MAP_ELEMENT_LIGHT = 15,
    MAP_ELEMENT_SHORE = 16,
    MAP_ELEMENT_SIGHT = 17,
    MAP_ELEMENT_SOUND = 18,
    MAP_ELEMENT_CUBEMAP = 19,
    MAP_ELEMENT_VISDATA = 20,
    MAP_ELEMENT_OCCLUDERS = 21,
    MAP_ELEMENT_NAVKIT = 22,
    MAP_ELEMENTS = 23,
};

enum : u32 {
    MAP_TYPE_CLIENT = 0,
    MAP_TYPE_EDIT = 1,
    MAP_TYPE_SERVER = 2,
    MAP_TYPE_EDIT_BLOATED = 3,
    MAP_TYPES = 4,
};

// Chunk-file forms of map files.
constexpr u32 MAP_FORM_OTHER = 1;
constexpr u32 MAP_FORM_CLIENT = 3;

constexpr u32 MapChunkId(u32 element, u32 chunkType, u32 stage) {
    return element | chunkType << MAP_TYPE_SHIFT | stage << MAP_STAGE_SHIFT;
}

// ---- Map types -------------------------------------------------------------------------------

enum : u32 {
    MAP_ENTRY_NO_DEPENDENCIES = 1,  // the bloat neither reads nor writes the dependency chunk
};

struct MapTypeEntry {
    u32 element;
    u32 flags;
};

struct MapTypeInfo {
    const MapTypeEntry* entries;
    u32 count;
    u32 finalStage;  // the stage at which maps of the type load, and to which they bloat
    u32 form;        // the chunk-file form the bloat writes
};

// Asserts "type < MAP_TYPES".
const MapTypeInfo& MapGetTypeInfo(u32 mapType);

const char* MapStageText(u32 stage);          // "Raw", "Stripped", "Bloated"
const char* MapChunkTypeText(u32 chunkType);  // "Data", "Dependencies"

// ---- Header element ------------------------------------------------------------------------

constexpr u32 MAP_HEADER_MAGIC = 0x39871124;
constexpr u32 MAP_HEADER_VERSION = 3;
constexpr u32 MAP_HEADER_BYTES = 8;

// ---- Dependency lists ------------------------------------------------------------------------

constexpr u32 MAP_PATH_SIGNATURE = 0x29939830;
constexpr u32 MAP_PATH_SIGNATURE_OLD = 0x76981124;
constexpr u8 MAP_PATH_VERSION = 1;
constexpr u32 MAP_PATH_MAX_NAME = 259;  // characters, terminator not counted

// Appends the names of a dependency chunk, each with its terminator, to names. False (logged,
// names as it was on entry) for a chunk that is too short, has another signature or version,
// or holds an empty or overlong name. Bytes after the last terminated name are ignored.
bool MapPathRead(u32 dataBytes, const void* data, TArray<char16_t>* names);
// Appends a dependency chunk built from a name list (0-terminated names closed by an empty
// name). Every name must have 1 to 259 characters (asserted "pathValid").
void MapPathWrite(const char16_t* names, TArray<u8>* buffer);
// The start of every name of a name list (0-terminated names closed by an empty name; null for
// none), in order.
std::vector<const char16_t*> MapPathIndex(const char16_t* names);

// ---- Tagged sub-sections --------------------------------------------------------------------

// Raw and Bloated: u8 tag, u32 length, body. Stripped: the tag byte alone.
bool MsChunkRead(u32 stage, const u8** cursor, const u8* end, u32 tag, u32* outLength);
bool MsChunkReadAny(u32 stage, const u8** cursor, const u8* end, u32* outTag, u32* outLength);
// Not in the Stripped stage.
bool MsChunkSkip(u32 stage, const u8** cursor, const u8* end);
// Appends a section header; outLengthPos (optional) receives the offset of the length field.
void MsChunkWrite(u32 stage, u32 tag, u32 length, u32* outLengthPos, TArray<u8>* buffer);
// Stores the bytes appended after the length field at lengthPos. Not in the Stripped stage.
void MsChunkEnd(u32 stage, u32 lengthPos, TArray<u8>* buffer);

