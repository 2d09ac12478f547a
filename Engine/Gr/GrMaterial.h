// Materials: how the triangles of a submodel are coloured. A material binds three shared
// parts: a collage (its ordered textures), a shader (its stages in one of four forms: bytes of a
// material file, texture layers, explicit stages, or programs) and the material record with
// its flags and sort order. Equal parts exist once. The back end reads them by id through the
// callback table. Material programs are shader token streams with named constants that
// program materials use. Render thread only.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrStage.h"

DECLARE_HANDLE(HGrMaterial);
DECLARE_HANDLE(HGrMaterialProgram);
DECLARE_HANDLE(HGrTexture);

constexpr u32 GR_MATERIAL_KEY = HandleKey("grmt");
constexpr u32 GR_MATERIAL_PROGRAM_KEY = HandleKey("grmp");
constexpr u32 GR_TEXTURE_KEY = HandleKey("grtx");

constexpr u32 DDI_TEXTURE_CUBE = 2;

// Material file chunk ids.
enum : u32 {
    AMAT_MAGIC = 0x54414D41,                  // "AMAT"
    AMAT_VERSION = 4,
    AMAT_DATA_CHUNK_MATERIAL = 0x544D5247,   // "GRMT"
    AMAT_DATA_CHUNK_STAGES = 0x4E535247,     // "GRSN"
    AMAT_DATA_CHUNK_DX9 = 0x53395844,        // "DX9S"
    AMAT_DATA_CHUNK_TECHNIQUE = 0x48434554,  // "TECH"
    AMAT_DATA_CHUNK_PASS = 0x53534150,       // "PASS"
};

enum : u32 {
    GR_PROGRAM_PIXEL = 0,
    GR_PROGRAM_VERTEX = 1,
};

class CGrMaterial;

// Creators. Each returns a new handle ('grmt') or null; their preconditions are assertions.
// Layers: layer i draws texture i; a later layer that loads (operation 0) drops the layers
// below it. flags, sets and slots may be null: flags 0, set 0, and slot 0 for a layer with
// GR_TEXFLAG_TRANSFORM (a layer without it has none, -1).
HGrMaterial GrMaterialCreate(u32 layerCount, const HGrTexture* textures, const u32* ops, const u32* flags,
                             const i32* sets, const i32* slots, u32 materialFlags, u32 sortOrder);
// Explicit stages: per pass its blend and stage count; per stage its argument mask, texture
// (null: none), operations, and optional flags, coordinate set and transform slot.
HGrMaterial GrMaterialCreateStages(u32 passCount, const u32* blends, const u32* stageCounts, u32 stageTotal,
                                   const u32* argMasks, const HGrTexture* textures, const u32* colorOps,
                                   const u32* alphaOps, const u32* flags, const i32* sets, const i32* slots,
                                   u32 materialFlags, u32 sortOrder);
// Programs: per pass a pixel program, an optional vertex program (vertex may be null), its
// texture count and frame blend; textures of all passes in order.
HGrMaterial GrMaterialCreateProgram(u32 passCount, const HGrMaterialProgram* pixel, const HGrMaterialProgram* vertex,
                                    const u32* textureCounts, const HGrTexture* textures, const u32* flags,
                                    const i32* sets, const i32* slots, const u32* blends, u32 materialFlags,
                                    u32 sortOrder);
// A material file by name (a disk path or an archive path), loaded in the background and
// shared by name. transforms: the model's texture transform of each transform slot.
HGrMaterial GrMaterialCreateFromFile(const char16_t* name, u32 textureCount, const HGrTexture* textures,
                                     u32 transformCount, const u32* transforms, u32 materialFlags);
// The same bytes from memory (copied; shared by content); built at once.
HGrMaterial GrMaterialCreateFromData(u32 bytes, const void* data, u32 textureCount, const HGrTexture* textures,
                                     u32 transformCount, const u32* transforms, u32 materialFlags);
// The layer creator for the graphics core's own users: texture objects instead of handles;
// the record comes with one reference (GrMaterialRelease) and no handle.
CGrMaterial* GrMaterialCreateLayersRef(u32 layerCount, CHandleObject* const* textures, const u32* ops,
                                       const u32* flags, const i32* sets, const i32* slots, u32 materialFlags,
                                       u32 sortOrder);
void GrMaterialAddRef(CGrMaterial* material);
void GrMaterialRelease(CGrMaterial* material);
// The record of a handle (asserted).
CGrMaterial* GrMaterialFromHandle(const void* material);

// A program ('grmp'): kind GR_PROGRAM_PIXEL or GR_PROGRAM_VERTEX, its bytes and constant names.
HGrMaterialProgram GrMaterialProgramCreate(u32 kind, u32 bytes, const void* data, u32 constantCount,
                                           const char* const* constants);

// Queries. Those that need the file's data build a file material first (waiting for its file).
struct GrMaterialInfo {
    u32 shaderId;
    u32 shaderFlags;
    u32 collageId;
    u32 materialFlags;
    u32 sortOrder;
};
void GrMaterialGetInfo(CGrMaterial* material, GrMaterialInfo* info);
u32 GrMaterialGetTexArrayRange(CGrMaterial* material);
u32 GrMaterialGetTransformCount(CGrMaterial* material);
// Whether the material may be drawn now: valid, and, with GR_MATFLAG_WAIT_TEXTURES, built
// with every texture loaded.
bool GrMaterialIsReady(HGrMaterial material);
bool GrMaterialIsDrawable(CGrMaterial* material);
// Builds when needed; whether the material is valid.
bool GrMaterialBuildAndCheck(CGrMaterial* material);
// Reports the collage's texture data ids used at the shader level to the device.
void GrMaterialNoteTextureUse(CGrMaterial* material, u32 deviceId, u32 shaderLevel, int depth);
// The end-of-frame poll of the material files still loading.
void GrMaterialPollFiles();

// Back-end callbacks (slots 0, 23, 26 to 29 of the callback table), by id.
void GrMaterialGetCollage(u32 collageId, u32* count, const u32** dataIds);
// stageCounts[pass]: the capacity of stages in stages on entry, the stages written on return;
// the entries of the earlier passes hold the stages those passes used.
u32 GrMaterialGetPassStages(u32 shaderId, u32 pass, u32* stageCounts, GrStageRecord* stages, u32* shaderFlags,
                            u32* lastPass);
// The chunk (from its id word) of the shader's file bytes, or null.
const void* GrMaterialGetShaderData(u32 shaderId, u32 chunkId, u32* shaderFlags, u32* transformCount,
                                    const u32** transforms);
void GrMaterialProgramGetData(u32 programId, u32* bytes, const void** data, u32* constantCount,
                              const char* const** constants);
void GrMaterialVertexProgramGetData(u32 programId, u32* bytes, const void** data, u32* constantCount,
                                    const char* const** constants);
u32 GrMaterialShaderIsBinary(u32 shaderId);

using GrMaterialGetCollageProc = decltype(&GrMaterialGetCollage);
using GrMaterialGetPassStagesProc = decltype(&GrMaterialGetPassStages);
using GrMaterialGetShaderDataProc = decltype(&GrMaterialGetShaderData);
using GrMaterialProgramGetDataProc = decltype(&GrMaterialProgramGetData);
using GrMaterialShaderIsBinaryProc = decltype(&GrMaterialShaderIsBinary);
enum : u32 {
    GR_DDI_SLOT_MATERIAL_COLLAGE = 0,
    GR_DDI_SLOT_MATERIAL_PASS_STAGES = 23,
    GR_DDI_SLOT_MATERIAL_SHADER_DATA = 26,
    GR_DDI_SLOT_MATERIAL_PIXEL_PROGRAM = 27,
    GR_DDI_SLOT_MATERIAL_VERTEX_PROGRAM = 28,
    GR_DDI_SLOT_MATERIAL_IS_BINARY = 29,
};

// Checks a "DX9S" chunk (from its id word; its size word bounds it) before the back end reads
// it: offsets, tags, indexes, constant slots and textures per pass. A failure logs
// "Invalid shader data for %u." with the shader id.
bool GrMaterialValidateShaderData(const void* chunk, u32 shaderId);
// The same check on a chunk of which bytes are readable, without the log.
bool GrMaterialCheckShaderData(const u8* chunk, u64 bytes);

// Services of modules that the material module needs and that the program fills at start-up
// (Kx/Main/MainWireEngine.cpp): the textures behind 'grtx' handles and the stage compiler. A member
// left null answers as a module not built yet: textures count as loaded, of generation 0, kind
// 0 and data id 0xFFFFFFFF; the compiler refuses every layer list. Tests give their fakes
// through the same table.
struct GrMaterialSlots {
    bool (*textureIsIdle)(CHandleObject* texture);     // loaded
    u32 (*textureGetCopyCount)();                      // changes when data ids may have changed
    u32 (*textureGetType)(CHandleObject* texture);     // DDI_TEXTURE_CUBE for a cube texture
    u32 (*textureGetDataId)(CHandleObject* texture);
    // The stages of one pass of a layer list (see GrStageRecord; texLayer is the layer index or
    // -1, the two words after it are left to the caller); done when no pass follows. False
    // when the compiler refuses the list.
    bool (*stageCompilePass)(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                             GrStageRecord* stages, u32* done);
};
// Null members take the answers above; a null table restores every one.
void GrMaterialSetSlots(const GrMaterialSlots* slots);
const GrMaterialSlots& GrMaterialGetSlots();
