// Model files: the chunk ids, container types and section flags of the packed form (stream 0,
// as the file servers send it) and the expanded form (streams 2 and 11, as loading reads it).
// All values are little-endian and back to back; every reader takes them field by field.
#pragma once

#include "Base/Rtl/Types.h"

// Streams of a model's file number.
constexpr u32 MODEL_STREAM_PACKED = 0;
constexpr u32 MODEL_STREAM_UI_IMAGE = 1;
constexpr u32 MODEL_STREAM_EXPANDED = 2;
constexpr u32 MODEL_STREAM_COLLISION = 11;
constexpr u32 MODEL_STREAM_UI_IMAGE_2 = 12;

// Container types of model files.
constexpr u32 RIFF_TYPE_MODEL = 2;
constexpr u32 RIFF_TYPE_MODEL_UI = 5;  // a model that also carries the user-interface images

constexpr u32 MODEL_CHUNK_PACKED_GEOMETRY = 3000;
constexpr u32 MODEL_CHUNK_PACKED_SKELETON = 3001;
constexpr u32 MODEL_CHUNK_PACKED_COLLISION_RECORDS = 3002;
constexpr u32 MODEL_CHUNK_PACKED_TEXTURE_NAMES = 3003;
constexpr u32 MODEL_CHUNK_PACKED_SOUND_NAMES = 3004;
constexpr u32 MODEL_CHUNK_ANIM_FILES = 3005;
constexpr u32 MODEL_CHUNK_PACKED_AUX = 3006;
constexpr u32 MODEL_CHUNK_PACKED_COLLISION_SOLIDS = 3007;
constexpr u32 MODEL_CHUNK_PACKED_GEOMETRY_NAMES = 3008;
constexpr u32 MODEL_CHUNK_PACKED_SKELETON_NAMES_2 = 3009;
constexpr u32 MODEL_CHUNK_GEOMETRY = 4000;
constexpr u32 MODEL_CHUNK_SKELETON = 4001;
constexpr u32 MODEL_CHUNK_UI_IMAGE = 4003;
constexpr u32 MODEL_CHUNK_COLLISION_RECORDS = 4004;
constexpr u32 MODEL_CHUNK_TEXTURE_NAMES = 4005;
constexpr u32 MODEL_CHUNK_SOUND_NAMES = 4006;
constexpr u32 MODEL_CHUNK_BOUNDING_CYLINDERS = 4007;
constexpr u32 MODEL_CHUNK_COMBINED_ANIM_FILES = 4008;
constexpr u32 MODEL_CHUNK_AUX = 4009;
constexpr u32 MODEL_CHUNK_UI_IMAGE_2 = 4010;
constexpr u32 MODEL_CHUNK_COLLISION_SOLIDS = 4011;
constexpr u32 MODEL_CHUNK_CLASS_FLAGS = 4012;
constexpr u32 MODEL_CHUNK_GEOMETRY_NAMES = 4013;
constexpr u32 MODEL_CHUNK_SKELETON_NAMES_2 = 4014;

constexpr u32 MODEL_FILE_VERSION = 38;  // first word of the geometry and skeleton chunks

// Geometry chunk.
constexpr u32 MDL_GEO_HEADER_BYTES = 48;
constexpr u32 MDL_GEO_EXPANDED_HEADER_BYTES = 84;
constexpr u32 MDL_GEO_FLAG_GROUPS = 0x1;  // every geoset vertex carries a group index
constexpr u32 MDL_GEO_FLAG_LIGHTS = 0x2;
constexpr u32 MDL_GEO_FLAG_CLOUDS = 0x4;
constexpr u32 MDL_GEO_FLAG_GEOSETS = 0x8;
constexpr u32 MDL_GEO_FLAG_COLLISION_LAYERS = 0x10;
constexpr u32 MDL_GEO_FLAG_CLOTH = 0x20;
constexpr u32 MDL_GEO_FLAG_ANIMS = 0x40;
constexpr u32 MDL_GEO_FLAG_LIGHTNINGS = 0x80;
constexpr u32 MDL_GEO_FLAG_ITEM_LISTS = 0x100;
constexpr u32 MDL_GEO_FLAG_STREAKS = 0x200;
constexpr u32 MDL_GEO_FLAG_MESHES = 0x400;
constexpr u32 MDL_GEO_MAX_LIGHTS = 4;
constexpr u32 MDL_GEO_MAX_GEOSETS = 254;

// Records of the expanded geometry chunk's effect sections.
constexpr u32 MDL_CLOUD_BYTES = 88;
constexpr u32 MDL_EMITTER_BYTES = 80;
constexpr u32 MDL_PLANE_BYTES = 16;
constexpr u32 MDL_LIGHTNING_BYTES = 48;
constexpr u32 MDL_LIGHTNING_SOURCE_BYTES = 24;
constexpr u32 MDL_LIGHTNING_TARGET_BYTES = 16;
constexpr u32 MDL_STREAK_BYTES = 16;
constexpr u32 MDL_STREAK_EMITTER_BYTES = 84;
constexpr u32 MDL_LIGHT_BYTES = 28;
// A cloud emitter's action point (its low byte is the loader's sort key); a streak emitter's
// system, its two action points (edges A and B) and the velocities of its edges (two vectors,
// carried by A's bone).
constexpr u32 MDL_EMITTER_POINT_AT = 16;
constexpr u32 MDL_STREAK_EMITTER_SYSTEM_AT = 4;
constexpr u32 MDL_STREAK_EMITTER_POINT_A_AT = 12;
constexpr u32 MDL_STREAK_EMITTER_POINT_B_AT = 16;
constexpr u32 MDL_STREAK_EMITTER_VECTORS_AT = 20;
constexpr u32 MDL_LIGHT_TYPE_DIRECTIONAL = 1;  // a light record's first byte; any other is positioned
constexpr u32 MDL_VIS_ACTION_LAST_TYPE = 5;    // visibility actions (item lists) are of types 0 to 5
constexpr u32 MDL_GEO_HEAD_BYTES = 36;

// Geosets.
constexpr u32 MDL_GEOSET_HEADER_BYTES = 32;
constexpr u32 MDL_GEOSET_EXPANDED_HEADER_BYTES = 36;
constexpr u32 MDL_GEOSET_NO_LOD1 = 0x2;
constexpr u32 MDL_GEOSET_NO_LOD2 = 0x4;
constexpr u32 MDL_GEOSET_TANGENTS = 0x8;
constexpr u32 MDL_GEOSET_BITANGENTS = 0x10;
constexpr u32 MDL_GEOSET_MARKER = 0x20;
constexpr u32 MDL_GEOSET_MAX_TEXCOORD_SETS = 8;
constexpr u32 MDLEXP_GEOSET_MAX_TRIS = 65535;  // a simplified list must stay below this many indices
constexpr u32 MDL_KEPT_VERTEX_BYTES = 12;

// Skeleton chunk.
constexpr u32 MDL_SKEL_HEADER_BYTES = 44;
constexpr u32 MDL_SKEL_EXPANDED_HEADER_BYTES = 88;
constexpr u32 MDL_SKEL_FLAG_ACTION_POINTS = 0x8;
constexpr u32 MDL_SKEL_FLAG_ANIMS = 0x10;
constexpr u32 MDL_SKEL_FLAG_TEX_TRANSFORM_ANIMS = 0x20;
constexpr u32 MDL_SKEL_FLAG_TEX_ANIMS = 0x40;
constexpr u32 MDL_SKEL_FLAG_VIS_TRACKS = 0x80;
constexpr u32 MDL_SKEL_FLAG_EVENTS = 0x100;
constexpr u32 MDL_SKEL_FLAG_SOUNDS = 0x200;
constexpr u32 MDL_SKEL_FLAG_CLOUD_SCALES = 0x400;
constexpr u32 MDL_SKEL_FLAG_FLOAT_TRACKS = 0x800;
constexpr u32 MDL_SKEL_FLAG_VECTOR_TRACKS = 0x1000;
constexpr u32 MDL_SKEL_FLAG_BYTE_TRACKS = 0x2000;
constexpr u32 MDL_SKEL_FLAG_RECORDS = 0x4000;
constexpr u32 MDL_SKEL_FLAG_MODEL_EVENTS = 0x8000;
constexpr u32 MDL_SEQ_PACKED_BYTES = 22;
constexpr u32 MDL_SEQ_BYTES = 23;
constexpr u32 MDL_SOUND_PACKED_BYTES = 20;
constexpr u32 MDL_SOUND_WIDE_BYTES = 21;
constexpr u32 MDL_SOUND_EXPANDED_BYTES = 18;
constexpr u32 MDL_SOUND_HEAD_WIDE = 0x10000;  // sound head bit: records already 21 bytes long
constexpr u32 MDL_SOUND_ID_ANY_SEQUENCE = 0xD3BDF2C9;  // an effect that belongs to no sequence
constexpr u32 MDL_SOUND_NO_SEQUENCE = 0x10000;
constexpr u32 MDL_CYLINDER_BYTES = 16;
constexpr u32 MDL_MAX_COMBINED_FILES = 255;
constexpr u32 MDL_MAX_EVENTS = 255;
constexpr u32 MDL_MAX_SEQUENCES = 65535;
