// Shader objects and the shadowed device states: the registry of shader objects by material
// id, state blocks applied against the shadows, the defaults states fall back to, the built-in
// constant names, the binding of a pass's vertex program, and the commands that validate and
// destroy shaders.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace {

// Keeps one shader object per material and shadow copies of device state, so a draw sends Direct3D
// mostly what changed. Beginning a pass looks up the shader, making it on first use, and lets it
// apply its states; binding the vertex program comes after, since it expects the object to exist.
// State blocks are masks followed by values. Fog colour aside, a set shadow bit means the device
// holds the shadowed value, and a clear bit means it holds the table default. Dx9ShaderResetStates
// establishes that rule by sending every default, so it has to run before blocks are applied to a
// new device.
constexpr u32 NODEF = SHADER_NODEF;

// Render states with a default; every other index has none.
u32 RsDefaultTable(u32 state) {
    // The cases here and the bits of RsDefaultMask must name the same states. A state added to the
    // mask alone would pass block validation and then fail the assertion when a later block drops
    // it.
    switch (state) {
        case D3DRS_FILLMODE: return D3DFILL_SOLID;
        case D3DRS_ALPHATESTENABLE: return 0;
        case D3DRS_SRCBLEND: return D3DBLEND_ONE;
        case D3DRS_DESTBLEND: return D3DBLEND_ZERO;
        case D3DRS_CULLMODE: return D3DCULL_CCW;
        case D3DRS_ALPHAREF: return 0;
        case D3DRS_ALPHAFUNC: return D3DCMP_ALWAYS;
        case D3DRS_ALPHABLENDENABLE: return 0;
        case D3DRS_FOGCOLOR: return 0;
        case D3DRS_STENCILPASS: return D3DSTENCILOP_KEEP;
        case D3DRS_STENCILFUNC: return D3DCMP_ALWAYS;
        default: return NODEF;
    }
}

u32 SamplerDefaultTable(u32 state) {
    switch (state) {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV: return D3DTADDRESS_WRAP;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER: return D3DTEXF_POINT;
        case D3DSAMP_MIPFILTER: return D3DTEXF_NONE;
        // Direct3D reads this state as the bits of a float, and 0 is also the bit pattern of 0.0f.
        case D3DSAMP_MIPMAPLODBIAS: return 0;
        case D3DSAMP_MAXANISOTROPY: return 1;
        default: return NODEF;
    }
}

u32 TssDefaultTable(u32 stage, u32 state) {
    // Stage 0 modulates by default while later stages are disabled. A block that drops COLOROP on
    // stage 1 or above therefore switches that stage off, and Direct3D ends the fixed-function
    // cascade there.
    const bool first = stage == 0;
    switch (state) {
        case D3DTSS_COLOROP: return first ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        case D3DTSS_COLORARG1: return D3DTA_TEXTURE;
        case D3DTSS_COLORARG2: return D3DTA_CURRENT;
        case D3DTSS_ALPHAOP: return first ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        case D3DTSS_ALPHAARG1: return D3DTA_TEXTURE;
        case D3DTSS_ALPHAARG2: return D3DTA_CURRENT;
        case D3DTSS_BUMPENVMAT00:
        case D3DTSS_BUMPENVMAT01:
        case D3DTSS_BUMPENVMAT10:
        case D3DTSS_BUMPENVMAT11: return 0;
        // The default depends on the stage: stage 2 reads coordinate set 2 unless a block says
        // otherwise. This is why the stage number is passed in along with the state.
        case D3DTSS_TEXCOORDINDEX: return stage;
        case D3DTSS_TEXTURETRANSFORMFLAGS: return 0;
        default: return NODEF;
    }
}

// Masks of the states that have a default.
constexpr u64 RsDefaultMask() {
    // Bit numbers are the D3DRS values themselves, with states 32 to 63 in the upper half.
    // FOGCOLOR is 34, so in a block it is bit 2 of the second mask word.
    return 1ull << 8 | 1ull << 15 | 1ull << 19 | 1ull << 20 | 1ull << 22 | 1ull << 24 | 1ull << 25 | 1ull << 27 |
           1ull << 34 | 1ull << 55 | 1ull << 56;
}
// Bit n stands for D3DSAMP value n and must match the cases of SamplerDefaultTable. Bit 9, the
// maximum mip level, is absent because the table has no default for it.
constexpr u32 SAMPLER_DEFAULT_MASK = 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 10;

struct NamedConstant {
    const char* name;
    u32 id;
};

// The built-in names by id.
constexpr const char* CONST_NAMES[SHADER_CONST_MATERIAL] = {
    "grProjection",       "grView",             "grViewProj",         "grWorld",
    "grWorldView",        "grWorldViewProj",    "grLightAmbient",     "grLightDirDiffuse0",
    "grLightDirDiffuse1", "grLightDirDiffuse2", "grLightDirDiffuse3", "grLightDirDiffuse4",
    "grLightDirDiffuse5", "grLightDirDiffuse6", "grLightDirDiffuse7", "grLightDirDir0",
    "grLightDirDir1",     "grLightDirDir2",     "grLightDirDir3",     "grLightDirDir4",
    "grLightDirDir5",     "grLightDirDir6",     "grLightDirDir7",     "grLightPtDiffuse0",
    "grLightPtDiffuse1",  "grLightPtDiffuse2",  "grLightPtDiffuse3",  "grLightPtDiffuse4",
    "grLightPtDiffuse5",  "grLightPtDiffuse6",  "grLightPtDiffuse7",  "grLightPtPos0",
    "grLightPtPos1",      "grLightPtPos2",      "grLightPtPos3",      "grLightPtPos4",
    "grLightPtPos5",      "grLightPtPos6",      "grLightPtPos7",      "grTexTrans0",
    "grTexTrans1",        "grTexTrans2",        "grTexTrans3",        "grTexTrans4",
    "grTexTrans5",        "grTexTrans6",        "grTexTrans7",        "grCameraPosition",
    "grModelColor",       "grTime",             "grHazeColor",        "grHazeHeight",
    "grHazeParams",       "grBones",
};

// The names sorted by byte value, for the binary search.
struct SortedNames {
    NamedConstant rows[SHADER_CONST_MATERIAL];
    // A name's position in CONST_NAMES is its id, so that array must keep the order of the
    // SHADER_CONST values. The id is stored beside the name because sorting loses the position:
    // grBones, id 53, comes first here.
    SortedNames() {
        for (u32 i = 0; i < SHADER_CONST_MATERIAL; ++i)
            rows[i] = {CONST_NAMES[i], i};
        // The order must be the same strcmp order that Dx9ShaderConstFromName searches with, or
        // its binary search would miss names.
        std::sort(rows, rows + SHADER_CONST_MATERIAL,
                  [](const NamedConstant& a, const NamedConstant& b) { return std::strcmp(a.name, b.name) < 0; });
    }
};
const SortedNames s_sortedNames;

const GrDdiCallbacks* Callbacks() {
    return Dx9Callbacks();
}

void MarkObject(Dx9Context* context, u32 shaderId) {
    GrDdiCallbackAs<void (*)(u32, u32, u32)>(Callbacks(), 18)(context->grDevice, DX9_OBJECT_MATERIAL, shaderId);
}

IDirect3DDevice9* Device(Dx9Context* context) {
    return context->device;
}

// The walk of one mask's states against a shadow: states that fall out go back to their
// defaults, then the block's values are set where they differ.
template <class SetState, class Default>
const u32* ApplyMask(u32 mask, u32 shadowMask, u32 base, u32* values, const u32* v, SetState&& set,
                     Default&& def) {
    // Clearing the lowest set bit each round visits the states in ascending order. The shadowed
    // value is left stale on purpose: once the caller stores the new mask, the clear bit stops it
    // from being compared.
    for (u32 out = shadowMask & ~mask; out; out &= out - 1) {
        const u32 state = base + (u32)std::countr_zero(out);
        const u32 d = def(state);
        // A state can return to its default only if it has one, so a block must not name states
        // outside the tables.
        ASSERTMSG(d != NODEF, "result != NODEF");
        set(state, d);
    }
    for (u32 in = mask; in; in &= in - 1) {
        const u32 bit = (u32)std::countr_zero(in);
        const u32 state = base + bit;
        // A value is consumed for each set bit even when nothing is sent, which keeps v in step
        // with the mask. With mask 0x60 the first value belongs to state 5 and the second to state
        // 6.
        const u32 value = *v++;
        // With the shadow bit clear, the stored value may be left from an earlier block, so it is
        // not trusted and the new value is sent even if the two are equal.
        if (!((shadowMask >> bit) & 1) || values[state] != value) {
            set(state, value);
            values[state] = value;
        }
    }
    // Points just past the last value used, so the caller can go on with a second mask or check
    // that the whole block was read.
    return v;
}

}  // namespace

// ---- Objects ---------------------------------------------------------------------------------

CShader::CShader(Dx9Context* context, u32 shaderId) : m_context(context), m_shaderId(shaderId) {}

CShader::~CShader() {
    // A missing neighbour means the object is at that end of the list, so head or tail is moved
    // instead. The object must have been registered: with two null links and no registration, both
    // ends of the list would be overwritten with null.
    Dx9ShaderState& s = m_context->shader;
    (m_prev ? m_prev->m_next : s.head) = m_next;
    (m_next ? m_next->m_prev : s.tail) = m_prev;
    m_prev = m_next = nullptr;
}

void Dx9ShaderRegister(CShader* shader) {
    Dx9ShaderState& s = shader->m_context->shader;
    // Ids index the array directly, so it grows to the highest id seen and the gaps hold null.
    if (s.shaderArray.size() <= shader->m_shaderId)
        s.shaderArray.resize(shader->m_shaderId + 1, nullptr);
    ASSERTMSG(!s.shaderArray[shader->m_shaderId], "!shader");
    s.shaderArray[shader->m_shaderId] = shader;
    shader->m_prev = s.tail;
    (s.tail ? s.tail->m_next : s.head) = shader;
    s.tail = shader;
}

CShader* Dx9ShaderGet(Dx9Context* context, u32 shaderId) {
    Dx9ShaderState& s = context->shader;
    // Growing here as well lets the slot be read at once, even for an id that was never
    // registered.
    if (s.shaderArray.size() <= shaderId)
        s.shaderArray.resize(shaderId + 1, nullptr);
    if (CShader* shader = s.shaderArray[shaderId])
        return shader;
    // A binary shader is tried only when callback 29 returns nonzero for the id. One that ends up
    // with no passes is deleted, and the material gets a stage shader instead.
    if (GrDdiCallbackAs<u32 (*)(u32)>(Callbacks(), 29)(shaderId)) {
        CShader* binary = BinaryShaderCreate(context, shaderId);
        if (binary->GetPassCount()) {
            MarkObject(context, shaderId);
            return binary;
        }
        delete binary;
        ASSERTMSG(!s.shaderArray[shaderId], "!shader");
    }
    CShader* stage = StageShaderCreate(context, shaderId);
    // The create function has to register the object itself; this lookup does not store it.
    // Otherwise the next lookup would build a second shader for the same id.
    ASSERTMSG(s.shaderArray[shaderId] == stage, "shader");
    MarkObject(context, shaderId);
    return stage;
}

// ---- Defaults and state blocks ---------------------------------------------------------------

u32 Dx9ShaderRsDefault(u32 state) {
    ASSERTMSG(state < SHADER_RS_COUNT, "index < SHADER_RS_COUNT");
    const u32 d = RsDefaultTable(state);
    // Only this accessor logs a state without a default; the sampler and stage versions return
    // SHADER_NODEF silently.
    if (d == NODEF)
        LogMsg(2, "index %u", state);
    return d;
}

u32 Dx9ShaderSamplerDefault(u32 state) {
    ASSERTMSG(state < SHADER_SAMPLER_STATE_COUNT, "index < SHADER_SAMPLER_STATE_COUNT");
    return SamplerDefaultTable(state);
}

u32 Dx9ShaderTssDefault(u32 stage, u32 state) {
    ASSERTMSG(state < SHADER_TSS_COUNT, "index < SHADER_TSS_COUNT");
    return TssDefaultTable(stage, state);
}

void Dx9ShaderSetRenderState(Dx9Context* context, u32 state, u32 value) {
    ASSERTMSG(state < SHADER_RS_COUNT, "renderState < SHADER_RS_COUNT");
    Dx9ShaderState& s = context->shader;
    // State 56, for example, lands in word 1, bit 24.
    const u32 word = state >> 5, bit = 1u << (state & 31);
    const u32 def = RsDefaultTable(state);
    // A clear bit means the device is at the default, so the comparison works without a stored
    // value.
    const u32 current = (s.rsMask[word] & bit) ? s.rsValue[state] : def;
    if (value == current)
        return;
    Device(context)->SetRenderState((D3DRENDERSTATETYPE)state, value);
    // Going back to the default clears the bit, so the next block does not send the default again.
    // A state set here to another value needs a table default, because the next block that omits
    // it has to restore one.
    if (value == def) {
        s.rsMask[word] &= ~bit;
    } else {
        s.rsMask[word] |= bit;
        s.rsValue[state] = value;
    }
}

void Dx9ShaderSetFogColor(Dx9Context* context, u32 color) {
    Dx9ShaderState& s = context->shader;
    if (s.rsValue[D3DRS_FOGCOLOR] == color)
        return;
    s.rsValue[D3DRS_FOGCOLOR] = color;
    DX9_CHECK(Device(context)->SetRenderState(D3DRS_FOGCOLOR, color));
}

bool Dx9ShaderRenderBlockIsValid(u32 count, const u32* block) {
    if (count < 2)
        return false;
    // Both words are joined into one 64-bit mask, and a single bit outside the defaults rejects
    // the block, since such a state could not be undone later.
    if (((u64)block[1] << 32 | block[0]) & ~RsDefaultMask())
        return false;
    // The length must match exactly. Masks 0x08180000 and 0 have three bits set, so the block is 2
    // + 3 = 5 words long.
    return count == 2 + (u32)std::popcount(block[0]) + (u32)std::popcount(block[1]);
}

bool Dx9ShaderSamplerBlockIsValid(u32 count, const u32* block) {
    if (count < 1 || (block[0] & ~SAMPLER_DEFAULT_MASK))
        return false;
    return count == 1 + (u32)std::popcount(block[0]);
}

void Dx9ShaderApplyRenderStates(Dx9Context* context, u32 count, const u32* block) {
    ASSERTMSG(count >= 2, "count >= 2");
    ASSERTMSG(count == 2 + (u32)std::popcount(block[0]) + (u32)std::popcount(block[1]), "count == 2 + bits");
    Dx9ShaderState& s = context->shader;
    IDirect3DDevice9* device = Device(context);
    auto set = [device](u32 state, u32 value) {
        DX9_CHECK(device->SetRenderState((D3DRENDERSTATETYPE)state, value));
    };
    const u32* v = block + 2;
    // Both masks' fallbacks first, then both masks' values.
    for (u32 w = 0; w < 2; ++w)
        for (u32 out = s.rsMask[w] & ~block[w]; out; out &= out - 1) {
            const u32 state = 32 * w + (u32)std::countr_zero(out);
            const u32 d = RsDefaultTable(state);
            if (d == NODEF)
                LogMsg(2, "index %u", state);
            ASSERTMSG(d != NODEF, "result != NODEF");
            set(state, d);
        }
    // The shadow mask is cut down to the block's own bits, so ApplyMask finds nothing to drop and
    // only sets values. The fallbacks were sent by the loop above. v runs on from the first mask's
    // values into the second's.
    for (u32 w = 0; w < 2; ++w)
        v = ApplyMask(block[w], s.rsMask[w] & block[w], 32 * w, s.rsValue, v, set,
                      [](u32 state) { return RsDefaultTable(state); });
    ASSERTMSG(v == block + count, "state == term");
    // Stored only now because both loops above compare against the old masks.
    s.rsMask[0] = block[0];
    s.rsMask[1] = block[1];
}

void Dx9ShaderApplySamplerStates(Dx9Context* context, u32 stage, u32 count, const u32* block) {
    ASSERT(stage < SHADER_MAX_STAGES);
    ASSERTMSG(count >= 1, "count >= 1");
    ASSERTMSG(count == 1 + (u32)std::popcount(block[0]), "count == 1 + bits");
    Dx9ShaderState& s = context->shader;
    IDirect3DDevice9* device = Device(context);
    const u32* v = ApplyMask(
        block[0], s.samplerMask[stage], 0, s.samplerValue[stage], block + 1,
        [device, stage](u32 state, u32 value) {
            DX9_CHECK(device->SetSamplerState(stage, (D3DSAMPLERSTATETYPE)state, value));
        },
        [](u32 state) { return SamplerDefaultTable(state); });
    ASSERTMSG(v == block + count, "state == term");
    // From here the shadow describes exactly this block: states it omits are at their defaults and
    // count as unset for the next block.
    s.samplerMask[stage] = block[0];
}

void Dx9ShaderApplyStageStates(Dx9Context* context, u32 stage, u32 count, const u32* block) {
    ASSERT(stage < SHADER_MAX_STAGES);
    ASSERTMSG(count >= 1, "count >= 1");
    ASSERTMSG(count == 1 + (u32)std::popcount(block[0]), "count == 1 + bits");
    Dx9ShaderState& s = context->shader;
    IDirect3DDevice9* device = Device(context);
    const u32* v = ApplyMask(
        block[0], s.tssMask[stage], 0, s.tssValue[stage], block + 1,
        [device, stage](u32 state, u32 value) {
            DX9_CHECK(device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, value));
        },
        [stage](u32 state) { return TssDefaultTable(stage, state); });
    ASSERTMSG(v == block + count, "state == term");
    s.tssMask[stage] = block[0];
}

// ---- Constants -------------------------------------------------------------------------------

u32 Dx9ShaderConstFromName(const char* name) {
    // Checking the prefix in this order also handles short names, because an empty or one-letter
    // string fails at its terminator before anything beyond it is read.
    if (name[0] != 'g' || name[1] != 'r')
        return SHADER_CONST_MATERIAL;
    const NamedConstant* rows = s_sortedNames.rows;
    const NamedConstant* end = rows + SHADER_CONST_MATERIAL;
    const NamedConstant* at = std::lower_bound(
        rows, end, name, [](const NamedConstant& row, const char* n) { return std::strcmp(row.name, n) < 0; });
    // lower_bound returns the first row not less than the name, which may be a different name or
    // the end, so equality is tested before the id is used.
    return at != end && !std::strcmp(at->name, name) ? at->id : SHADER_CONST_MATERIAL;
}

bool Dx9ShaderConstRowFromName(const char* name, u32* id, u32* row) {
    const size_t n = std::strlen(name);
    // The lower limit leaves at least two characters for the base name. The upper limit keeps it
    // within the buffer: 64 characters leave 62 plus the terminator.
    if (n < 4 || n > 64 || name[n - 2] != 'T' || name[n - 1] < '0' || name[n - 1] > '3')
        return false;
    char base[64];
    std::memcpy(base, name, n - 2);
    base[n - 2] = 0;
    const u32 b = Dx9ShaderConstFromName(base);
    // Only ids 0 to 5 and the texture transforms 39 to 46 qualify. An unknown base gives 54 and
    // fails both ranges. For grWorldViewProjT2 the base is grWorldViewProj, so the result is id 5,
    // row 2. The outputs are untouched on failure.
    const bool matrix = b <= SHADER_CONST_WORLD_VIEW_PROJ ||
                        (b >= SHADER_CONST_TEX_TRANS0 && b < SHADER_CONST_TEX_TRANS0 + SHADER_TEX_TRANS_COUNT);
    if (!matrix)
        return false;
    *id = b;
    *row = (u32)(name[n - 1] - '0');
    return true;
}

// ---- Passes ----------------------------------------------------------------------------------

u32 Dx9ShaderBeginPass(Dx9Context* context, u32 shaderId, u32 pass, ShaderPassOutput* out, u32* isLastPass) {
    CShader* shader = Dx9ShaderGet(context, shaderId);
    // With no passes the function returns before writing isLastPass, so the caller must not read
    // it after a 0 from here.
    const u32 passes = shader->GetPassCount();
    if (!passes)
        return 0;
    *isLastPass = pass == passes - 1;
    return shader->ApplyPass(pass, out);
}

bool Dx9ShaderBindVertexShader(Dx9Context* context, u32 shaderId, u32 drawFlags, u32 pass, u32 vertexFormat,
                               u32 dirLightCount, u32 pointLightCount, const ShaderMaterialConstant* constants,
                               u32 constantCount, u32* registers) {
    Dx9ShaderState& s = context->shader;
    // Unlike Dx9ShaderGet, this never creates the shader, so the pass must have been begun, or the
    // shader looked up, beforehand.
    ASSERTMSG(shaderId < s.shaderArray.size(), "shaderId < context->shaderArray.Count()");
    CShader* shader = s.shaderArray[shaderId];
    ASSERTMSG(shader, "shader");
    ShaderPassInfo info;
    shader->GetPassInfo(pass, &info);
    u32 vertexOptions = info.vertexOptions;
    // Bit 8 becomes 0x800, SHADER_OPT_WRAP, once the options are shifted into the key below.
    if (drawFlags & 0x800)
        vertexOptions |= 8;
    u32 haze = SHADER_HAZE_NONE;
    // Draw flag 0x100 turns haze off for this draw even while the context has it on.
    if (context->hazeOn && !(drawFlags & 0x100))
        haze = context->hazeHeightOn ? SHADER_HAZE_HEIGHT : SHADER_HAZE_DISTANCE;
    // Packs the key the cache looks programs up by. Vertex options 1, no haze (2), one point light
    // and two directional lights give 0x100 | 0x80 | 0x8 | 0x2 = 0x18A. Each light count has three
    // bits, so it must not exceed 7.
    const u32 options = vertexOptions << 8 | haze << SHADER_OPT_HAZE_SHIFT | (pointLightCount & 7) << 3 |
                        (dirLightCount & 7);
    const std::vector<u32>* bindings = nullptr;
    IDirect3DVertexShader9* vs = ShaderCacheGetVertexShader(s.cache, &bindings, info.vertexShaderId, options,
                                                            vertexFormat, info.texGenCount, info.texGen,
                                                            context->maxBones);
    // Filled before the first failure exit, so the caller sees no registers in use when this
    // returns false.
    for (u32 i = 0; i < SHADER_CONST_MATERIAL; ++i)
        registers[i] = 0xFFFFFFFF;
    if (!vs)
        return false;
    // The shadow pointer spares the device call when consecutive draws share a program.
    if (vs != s.vertexShader) {
        DX9_CHECK(Device(context)->SetVertexShader(vs));
        s.vertexShader = vs;
    }
    if (vertexFormat != context->selected.vertexFormat && !Dx9SetVertexFormat(context, vertexFormat))
        return false;
    u32 deviceCount = 0;
    const float* deviceValues = nullptr;
    // Callback 2 supplies fallback values, four floats per material constant, for constants the
    // draw does not provide itself.
    GrDdiCallbackAs<void (*)(u32, u32*, const float**)>(Callbacks(), 2)(context->grDevice, &deviceCount,
                                                                        &deviceValues);
    // Bindings are pairs of constant id and register word. Built-in constants are only reported to
    // the caller through registers; material constants are uploaded here.
    for (size_t b = 0; b + 1 < bindings->size(); b += 2) {
        const u32 id = (*bindings)[b], reg = (*bindings)[b + 1];
        if (id < SHADER_CONST_MATERIAL) {
            registers[id] = reg;
            continue;
        }
        const u32 m = id - SHADER_CONST_MATERIAL;
        // The draw's constants must be sorted by ascending id for this search to work. Id 56 in
        // the bindings is material constant 2; if the draw lacks it, its value starts at
        // deviceValues + 8.
        const ShaderMaterialConstant* found = std::lower_bound(
            constants, constants + constantCount, m, [](const ShaderMaterialConstant& c, u32 k) { return c.id < k; });
        const float* value = nullptr;
        if (found != constants + constantCount && found->id == m)
            value = found->value;
        else if (m < deviceCount)
            value = deviceValues + 4 * m;
        const u32 r = reg & 0xFFFF;
        // A constant with no value from either source leaves its register as it was. The register
        // limit keeps the mirror index in bounds and stays clear of the bones, which start at c53.
        if (!value || r >= SHADER_MAX_VS_CONST)
            continue;
        float* mirror = s.vsConst[r];
        // The mirror is kept per register, not per program, because Direct3D constants survive a
        // change of shader. Code that writes these registers elsewhere must update the mirror too,
        // or a needed upload is skipped here.
        if (!std::memcmp(mirror, value, 16))
            continue;
        std::memcpy(mirror, value, 16);
        DX9_CHECK(Device(context)->SetVertexShaderConstantF(r, value, 1));
    }
    return true;
}

// ---- Commands and device life ----------------------------------------------------------------

u32 Dx9ShaderValidate(Dx9Context* context, const CGrCommand* cmd) {
    // Validation goes through the normal lookup, so it creates the shader if the material has none
    // yet.
    return Dx9ShaderGet(context, Dx9Word(cmd, 8))->IsValid() ? DDI_OK : DDI_UNSUPPORTED;
}

u32 Dx9ShaderDestroy(Dx9Context* context, u32 shaderId) {
    Dx9ShaderState& s = context->shader;
    // An id beyond the array never had a shader, which counts as success; so does a null slot,
    // since deleting null does nothing.
    if (shaderId >= s.shaderArray.size())
        return DDI_OK;
    delete s.shaderArray[shaderId];
    ASSERTMSG(!s.shaderArray[shaderId], "context->shaderArray[shaderId] == NULL");
    return DDI_OK;
}

void Dx9ShaderRestoreDefaults(Dx9Context* context) {
    Dx9ShaderState& s = context->shader;
    // Direct3D ignores the colour and alpha stage operations while a pixel shader is bound, so it
    // is removed before the stage block below can take effect.
    if (s.pixelShader) {
        Device(context)->SetPixelShader(nullptr);
        s.pixelShader = nullptr;
    }
    // These are not the table defaults but an alpha-blended setup. Bits 19, 20 and 27 are source
    // blend, destination blend and blend enable, with values in that order; other shadowed render
    // states fall back to the table.
    static const u32 rs[] = {0x08180000, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
    static const u32 sampler[] = {0x60, D3DTEXF_POINT, D3DTEXF_POINT};
    // Mask 0x3E covers states 1 to 5, from COLOROP to ALPHAARG1, so both colour and alpha are
    // texture times diffuse. Only stage 0 is changed; ALPHAARG2 falls back to CURRENT, which at
    // stage 0 is the diffuse colour.
    static const u32 tss[] = {0x3E, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE};
    Dx9ShaderApplyRenderStates(context, 5, rs);
    Dx9ShaderApplySamplerStates(context, 0, 3, sampler);
    Dx9ShaderApplyStageStates(context, 0, 6, tss);
}

void Dx9ShaderResetStates(Dx9Context* context) {
    Dx9ShaderState& s = context->shader;
    // The masks are cleared even without a device, so no state is taken as set when one arrives.
    s.rsMask[0] = s.rsMask[1] = 0;
    std::memset(s.samplerMask, 0, sizeof s.samplerMask);
    std::memset(s.tssMask, 0, sizeof s.tssMask);
    IDirect3DDevice9* device = Device(context);
    if (!device)
        return;
    if (!s.cache)
        s.cache = ShaderCacheCreate(device);
    // Dx9ShaderSetFogColor compares the stored value without looking at the mask, so it must be
    // zero to agree with the default fog colour sent below.
    std::memset(s.rsValue, 0, sizeof s.rsValue);
    for (u32 state = 0; state < SHADER_RS_COUNT; ++state)
        if (const u32 d = RsDefaultTable(state); d != NODEF)
            device->SetRenderState((D3DRENDERSTATETYPE)state, d);
    // Covers all eight fixed-function stages, one more than SHADER_MAX_STAGES. That is fine
    // because these calls go straight to the device and do not index the shadow arrays.
    for (u32 stage = 0; stage < 8; ++stage) {
        for (u32 state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            if (const u32 d = SamplerDefaultTable(state); d != NODEF)
                device->SetSamplerState(stage, (D3DSAMPLERSTATETYPE)state, d);
        for (u32 state = 0; state < SHADER_TSS_COUNT; ++state) {
            // TEXCOORDINDEX's default is the stage's own number, which the device already has
            // beyond stage 0.
            if (state == D3DTSS_TEXCOORDINDEX && stage)
                continue;
            if (const u32 d = TssDefaultTable(stage, state); d != NODEF)
                device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, d);
        }
    }
    // The constant mirrors are sent rather than cleared, so device and mirror agree again and
    // later comparisons against the mirror hold.
    device->SetPixelShaderConstantF(0, &s.psConst[0][0], SHADER_PS_CONSTS);
    device->SetVertexShaderConstantF(0, &s.vsConst[0][0], SHADER_MAX_VS_CONST);
    s.pixelShader = nullptr;
    // With no program recorded, the next bind sends its vertex shader even if it is the one used
    // before.
    s.vertexShader = nullptr;
}

void Dx9ShaderDestroyAll(Dx9Context* context) {
    Dx9ShaderState& s = context->shader;
    // Each destructor moves head to the next object, which is what ends the loop. The cache is
    // destroyed afterwards, so it still exists while the shaders' destructors run.
    while (s.head)
        delete s.head;
    if (s.cache) {
        ShaderCacheDestroy(s.cache);
        s.cache = nullptr;
    }
    // The cache owned the shaders these pointers named, so they must not outlive it.
    s.pixelShader = nullptr;
    s.vertexShader = nullptr;
}
