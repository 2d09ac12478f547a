// The back end's shader pipeline: one shader object per material (fixed-function stage shaders
// and binary shaders from material files), the shadowed device states they set through state
// blocks, the vertex programs generated per key, and the cache that owns every Direct3D
// shader of a device. Render thread only.
#pragma once

#include <vector>

#include "Base/Rtl/Types.h"

struct Dx9Context;
class IDirect3DDevice9;
class IDirect3DPixelShader9;
class IDirect3DVertexShader9;
class CShaderCache;

constexpr u32 SHADER_RS_COUNT = 64;
constexpr u32 SHADER_SAMPLER_STATE_COUNT = 32;
constexpr u32 SHADER_TSS_COUNT = 32;
constexpr u32 SHADER_MAX_PASSES = 8;
constexpr u32 SHADER_MAX_STAGES = 7;
constexpr u32 SHADER_MAX_VS_CONST = 53;  // c0..c52 hold named constants; the bones start at c53
constexpr u32 SHADER_PS_CONSTS = 8;
constexpr u32 SHADER_NODEF = 0xFFFFFFFF;
constexpr u32 SHADER_MAX_TEXGEN = 7;  // texture-coordinate sources of one pass
constexpr u32 DX9_OBJECT_MATERIAL = 7;  // device-object kind of a material's shader

// Built-in vertex-program constants; ids from SHADER_CONST_MATERIAL up are material constants.
enum : u32 {
    SHADER_CONST_PROJECTION = 0,
    SHADER_CONST_VIEW = 1,
    SHADER_CONST_VIEW_PROJ = 2,
    SHADER_CONST_WORLD = 3,
    SHADER_CONST_WORLD_VIEW = 4,
    SHADER_CONST_WORLD_VIEW_PROJ = 5,
    SHADER_CONST_LIGHT_AMBIENT = 6,
    SHADER_CONST_LIGHT_DIR_DIFFUSE0 = 7,
    SHADER_CONST_LIGHT_DIR_DIR0 = 15,
    SHADER_CONST_LIGHT_PT_DIFFUSE0 = 23,
    SHADER_CONST_LIGHT_PT_POS0 = 31,
    SHADER_CONST_TEX_TRANS0 = 39,
    SHADER_TEX_TRANS_COUNT = 8,
    SHADER_CONST_CAMERA_POSITION = 47,
    SHADER_CONST_MODEL_COLOR = 48,
    SHADER_CONST_TIME = 49,
    SHADER_CONST_HAZE_COLOR = 50,
    SHADER_CONST_HAZE_HEIGHT = 51,
    SHADER_CONST_HAZE_PARAMS = 52,
    SHADER_CONST_BONES = 53,
    SHADER_CONST_MATERIAL = 54,
};

// Key options of a vertex program.
enum : u32 {
    SHADER_OPT_DIR_LIGHTS = 0x7,
    SHADER_OPT_POINT_LIGHTS = 0x38,
    SHADER_OPT_HAZE_SHIFT = 6,
    SHADER_OPT_HAZE_MASK = 0xC0,
    SHADER_OPT_DIFFUSE = 0x100,
    SHADER_OPT_DUAL = 0x200,
    SHADER_OPT_SCALE_BY_EYE = 0x400,
    SHADER_OPT_WRAP = 0x800,
    SHADER_OPT_HALVE = 0x1000,
};
constexpr u32 SHADER_HAZE_DISTANCE = 0;
constexpr u32 SHADER_HAZE_HEIGHT = 1;
constexpr u32 SHADER_HAZE_NONE = 2;

// Texture-coordinate source words.
enum : u32 {
    TEXGEN_NONE = 0xFFFFFFFF,
    TEXGEN_SET_MASK = 0xF,
    TEXGEN_VECTOR = 0x8,  // kind in the low nibble (8 to 13), space in the next
    TEXGEN_PROJECTED = 0x100,
    TEXGEN_THREE = 0x200,
    TEXGEN_SPHERE = 0x400,
    TEXGEN_REFLECT = 0x2000,
    TEXGEN_MATRIX_2D = 0x8000,
    TEXGEN_MATRIX_3D = 0x10000,
    TEXGEN_TO_COLOR = 0x20000,
    TEXGEN_COLOR_WYZX = 0x40000,
    TEXGEN_VIEW_POSITION = 0x2C,
    TEXGEN_VIEW_NORMAL = 0x2B,
    TEXGEN_VIEW_REFLECTION = 0x2028,
};
enum : u32 {
    TEXGEN_KIND_EYE = 8,
    TEXGEN_KIND_HALF_ANGLE = 9,
    TEXGEN_KIND_LIGHT = 10,
    TEXGEN_KIND_NORMAL = 11,
    TEXGEN_KIND_POSITION = 12,
    TEXGEN_KIND_DEPTH = 13,
};
// Whether a source word is one the generator knows: -1, a coordinate set, or a vector kind in
// spaces 0 to 3.
bool ShaderTexGenIsKnown(u32 word);

// Pass flags handed to the draw code.
enum : u32 {
    SHADER_PASS_CULL_CCW = 0x1,
    SHADER_PASS_CULL_CW = 0x2,
    SHADER_PASS_COLOR_OFF = 0x4,
    SHADER_PASS_ALPHA_ONLY = 0x8,
    SHADER_PASS_KEEP_LESSEQUAL = 0x10,
    SHADER_PASS_FOG_BLACK = 0x80,
    SHADER_PASS_FOG_GREY = 0x100,
    SHADER_PASS_FOG_WHITE = 0x200,
    SHADER_PASS_BUMP_MATRICES = 0x400,
    SHADER_PASS_TEX_MATRICES = 0x800,
};

// What a pass binds, as ApplyPass fills it in.
struct ShaderPassOutput {
    const std::vector<u32>* psBindings = nullptr;  // (constant id, register word) pairs; null: none
    u32 stageCount = 0;
    const u32* textures = nullptr;  // the material layer each stage samples, -1 none
    u32 sourceCount = 0;
    const u32* sources = nullptr;      // texture-coordinate source words
    const u32* texMatrices = nullptr;  // -1 none; low byte the model's transform; 0x100 bump
    u32 passFlags = 0;
};

// What a pass's vertex program needs.
struct ShaderPassInfo {
    u32 vertexShaderId = 0xFFFFFFFF;  // a registered blob, or -1: generated
    u32 vertexOptions = 0;
    u32 texGenCount = 0;
    const u32* texGen = nullptr;
};

// The back-end shader of one material.
class CShader {
public:
    CShader(Dx9Context* context, u32 shaderId);
    // Clears the object's slot and unlinks it.
    virtual ~CShader();
    CShader(const CShader&) = delete;
    CShader& operator=(const CShader&) = delete;

    // Sets the pass's states and pixel shader; 0 when the pass does not exist.
    virtual u32 ApplyPass(u32 pass, ShaderPassOutput* out) = 0;
    virtual u32 GetPassCount() const = 0;
    virtual void GetPassInfo(u32 pass, ShaderPassInfo* info) const = 0;
    virtual bool IsValid() const = 0;

    Dx9Context* m_context;
    u32 m_shaderId;
    CShader* m_prev = nullptr;
    CShader* m_next = nullptr;
};

// The shader part of the back-end context.
struct Dx9ShaderState {
    std::vector<CShader*> shaderArray;  // by shader id
    CShader* head = nullptr;            // every live shader, oldest first
    CShader* tail = nullptr;
    CShaderCache* cache = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    u32 rsMask[2] = {};
    u32 rsValue[SHADER_RS_COUNT] = {};
    u32 samplerMask[SHADER_MAX_STAGES] = {};
    u32 samplerValue[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT] = {};
    u32 tssMask[SHADER_MAX_STAGES] = {};
    u32 tssValue[SHADER_MAX_STAGES][SHADER_TSS_COUNT] = {};
    float vsConst[SHADER_MAX_VS_CONST][4] = {};
    float psConst[SHADER_PS_CONSTS][4] = {};
};

// ---- Objects and state blocks (Dx9Shader) ---------------------------------------------------
// Registers a new object in its slot and at the tail of the list (the slot must be empty).
void Dx9ShaderRegister(CShader* shader);
CShader* Dx9ShaderGet(Dx9Context* context, u32 shaderId);
// Defaults of the shadowed states; SHADER_NODEF for a state without one.
u32 Dx9ShaderRsDefault(u32 state);
u32 Dx9ShaderSamplerDefault(u32 state);
u32 Dx9ShaderTssDefault(u32 stage, u32 state);
void Dx9ShaderSetRenderState(Dx9Context* context, u32 state, u32 value);
// Apply one state block of `count` words (render: two masks; sampler and stage: one mask; then
// one value per set bit, lowest state first).
void Dx9ShaderApplyRenderStates(Dx9Context* context, u32 count, const u32* block);
void Dx9ShaderApplySamplerStates(Dx9Context* context, u32 stage, u32 count, const u32* block);
void Dx9ShaderApplyStageStates(Dx9Context* context, u32 stage, u32 count, const u32* block);
// Whether a block's masks name only states with a default and its length matches them.
bool Dx9ShaderRenderBlockIsValid(u32 count, const u32* block);
bool Dx9ShaderSamplerBlockIsValid(u32 count, const u32* block);
// The id of a built-in constant name, else SHADER_CONST_MATERIAL.
u32 Dx9ShaderConstFromName(const char* name);
// A row of a built-in matrix as a program names it register by register: the matrix's name, "T"
// and the row of its transposed value ("grWorldViewProjT2": row 2 of grWorldViewProj as the
// device uploads it). False for any other name.
bool Dx9ShaderConstRowFromName(const char* name, u32* id, u32* row);
// Gets the shader (making it) and applies the pass; 0 when it has no passes.
u32 Dx9ShaderBeginPass(Dx9Context* context, u32 shaderId, u32 pass, ShaderPassOutput* out, u32* isLastPass);
// One material constant as the draw names it.
struct ShaderMaterialConstant {
    u32 id;
    float value[4];
};
// Binds the pass's vertex program and format and uploads the material constants it uses;
// fills registers[54] with the register word of each built-in constant it uses (-1 none).
// False when no program can be made for the pass (the pass is then not drawn).
bool Dx9ShaderBindVertexShader(Dx9Context* context, u32 shaderId, u32 drawFlags, u32 pass, u32 vertexFormat,
                               u32 dirLightCount, u32 pointLightCount, const ShaderMaterialConstant* constants,
                               u32 constantCount, u32* registers);
// The fog colour a pass asks for, sent when it differs from the shadow (its mask bit is left).
void Dx9ShaderSetFogColor(Dx9Context* context, u32 color);

// ---- Stage shaders (Dx9ShaderStage) ---------------------------------------------------------
CShader* StageShaderCreate(Dx9Context* context, u32 shaderId);

// ---- Binary shaders (Dx9ShaderBinary) -------------------------------------------------------
CShader* BinaryShaderCreate(Dx9Context* context, u32 shaderId);
// Checks a "DX9S" chunk as the back end reads it (after the material layer's own check).
bool BinaryShaderValidate(const void* chunk, u32 shaderId);

// ---- Vertex-program generator (Dx9ShaderGen) ------------------------------------------------
// Writes the program of one key into tokens and its named constants into bindings; false when
// the key needs more temporaries or constant registers than the generator can give.
bool Dx9ShaderGenerate(std::vector<u32>* tokens, std::vector<u32>* bindings, u32 options, u32 vertexFormat,
                       u32 texGenCount, const u32* texGen, u32 maxBones);

// ---- Shader cache (Dx9ShaderCache) ----------------------------------------------------------
CShaderCache* ShaderCacheCreate(IDirect3DDevice9* device);
void ShaderCacheDestroy(CShaderCache* cache);
// Registers a blob (copied; its first word is skipped, its second gives the bytes after the
// first 8) and adds a reference; its id.
u32 ShaderCacheAddData(CShaderCache* cache, const void* blob);
void ShaderCacheRelease(CShaderCache* cache, u32 id);
// The pixel shader of a registered pixel blob, made at first use; null when the device refuses
// it (logged once).
IDirect3DPixelShader9* ShaderCacheGetPixelShader(CShaderCache* cache, const std::vector<u32>** bindings, u32 id);
// The vertex shader of a key, made at first use; null when none can be made (logged once).
IDirect3DVertexShader9* ShaderCacheGetVertexShader(CShaderCache* cache, const std::vector<u32>** bindings,
                                                   u32 vertexShaderId, u32 options, u32 vertexFormat,
                                                   u32 texGenCount, const u32* texGen, u32 maxBones);
// Counts for tests: live shader-data records and vertex-shader records.
u32 ShaderCacheDataCount(const CShaderCache* cache);
u32 ShaderCacheKeyCount(const CShaderCache* cache);
u32 ShaderCacheRefCount(const CShaderCache* cache, u32 id);
