// Fixed-function stage shaders: a material's stage records, pass by pass, turned into texture-
// stage, sampler and render-state blocks in one flat stream, with the per-stage words that the
// draw code and the vertex-program generator read. All passes are built when the object is made.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrStage.h"

namespace {

// Number of rows in OPS. AppendPass and AppendStage check a record's code against it before the
// table is indexed.
constexpr u32 OP_CODES = 24;
constexpr u32 OP_BUMP = 23;
// As an alpha code this bypasses the argument lookup in AppendStage: argument 2 is selected with
// its default source, so the check for the current alpha at stage 0 does not apply.
constexpr u32 OP_KEEP_ALPHA = 16;
constexpr u32 FOG_HAZE = 0x00FFFFFF;  // the context's haze colour (no table colour is this value)

// What one operation code means as a texture-stage operation (0: none) and as a frame-buffer
// operation.
struct OpCode {
    // A stage record whose code has 0 here makes the pass Retry with fewer stages. The
    // frame-buffer record may use such a code, because it takes only the blend, alpha-test and fog
    // columns.
    u32 stageOp;
    bool complement;  // argument 1 complemented (its complement flag cancels that)
    bool swap;        // arguments swapped
    u32 srcBlend, destBlend;  // 0: the defaults
    bool alphaTest;
    // Colour that ApplyPass sets while haze is on. FOG_HAZE is a marker that is replaced by the
    // context's own haze colour, not a colour to use as it stands.
    u32 fog;
};

constexpr u32 ONE = D3DBLEND_ONE, ZERO = D3DBLEND_ZERO, SA = D3DBLEND_SRCALPHA, ISA = D3DBLEND_INVSRCALPHA,
              SC = D3DBLEND_SRCCOLOR, ISC = D3DBLEND_INVSRCCOLOR, DC = D3DBLEND_DESTCOLOR;

// Indexed by operation code, so the order of rows is fixed. The fog column follows the blend: code
// 3 adds (ONE, ONE), so black fog leaves the frame buffer alone; code 13 multiplies (DESTCOLOR,
// ZERO), so white does. Code 14 yields 2 * source * destination, and 0x7F gives 2 * 127 / 255,
// just under 1.
constexpr OpCode OPS[OP_CODES] = {
    {D3DTOP_SELECTARG1, false, false, 0, 0, false, FOG_HAZE},
    {0, false, false, ONE, ZERO, true, FOG_HAZE},
    {0, false, false, ONE, ZERO, true, FOG_HAZE},
    {D3DTOP_ADD, false, false, ONE, ONE, false, 0x00000000},
    {0, false, false, SA, ONE, true, 0x00000000},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, false, false, ONE, SA, true, 0x00000000},
    {D3DTOP_ADDSMOOTH, false, false, ONE, ISC, false, 0x00000000},
    {D3DTOP_BLENDTEXTUREALPHA, false, false, SA, ISA, true, FOG_HAZE},
    {0, false, false, ISA, SA, true, FOG_HAZE},
    {0, false, false, SC, ISC, false, 0x00000000},
    {0, false, false, ISC, SC, false, 0xFFFFFFFF},
    {D3DTOP_BLENDTEXTUREALPHAPM, false, false, ONE, ISA, false, 0x00000000},
    {0, false, false, ISA, ONE, true, 0x00000000},
    {D3DTOP_MODULATE, false, false, DC, ZERO, false, 0xFFFFFFFF},
    {D3DTOP_MODULATE2X, false, false, DC, SC, false, 0xFF7F7F7F},
    {D3DTOP_MODULATE, true, false, ZERO, ISC, false, 0x00000000},
    {D3DTOP_SELECTARG2, false, false, ZERO, ONE, false, FOG_HAZE},
    {0, false, false, ONE, ZERO, true, FOG_HAZE},
    {0, false, false, ONE, ZERO, true, FOG_HAZE},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, false, true, SA, ONE, true, 0x00000000},
    {0, false, false, ONE, SA, true, 0x00000000},
    {D3DTOP_BLENDCURRENTALPHA, false, false, SA, ISA, true, FOG_HAZE},
    {D3DTOP_BLENDCURRENTALPHA, false, true, ISA, SA, true, FOG_HAZE},
    {D3DTOP_BUMPENVMAP, false, false, ZERO, ZERO, false, FOG_HAZE},
};

// Argument flags of a stage record.
enum : u32 {
    // Where several source flags of one argument are set, texture beats diffuse and diffuse beats
    // factor; for argument 2 diffuse beats factor. With none set the argument is the current value
    // of the stage chain.
    ARG_COLOR1_TEXTURE = 0x1,
    ARG_ALPHA1_TEXTURE = 0x2,
    ARG_COLOR1_FACTOR = 0x4,
    ARG_ALPHA1_FACTOR = 0x8,
    ARG_COLOR1_DIFFUSE = 0x10,
    ARG_ALPHA1_DIFFUSE = 0x20,
    ARG_COLOR1_COMPLEMENT = 0x40,
    ARG_ALPHA1_COMPLEMENT = 0x80,
    ARG_COLOR2_FACTOR = 0x100,
    ARG_ALPHA2_FACTOR = 0x200,
    ARG_COLOR2_DIFFUSE = 0x400,
    ARG_ALPHA2_DIFFUSE = 0x800,
    ARG_COLOR2_COMPLEMENT = 0x1000,
    ARG_ALPHA2_COMPLEMENT = 0x2000,
};

// Texture flags read here.
enum : u32 {
    // Two bits, either of which is enough to ask for the diffuse input in the vertex needs word.
    TEX_DIFFUSE_NEEDED = 0x60,
    TEX_CLAMP_U = 0x80,
    TEX_CLAMP_V = 0x100,
    TEX_PROJECTED = 0x1000,
    TEX_ANISOTROPIC = 0x2000,
    TEX_BIAS_UP = 0x4000,
    // Wins over TEX_BIAS_UP when both are set.
    TEX_BIAS_DOWN = 0x8000,
    // Wins over TEX_MIP_LINEAR, the context's trilinear setting and the anisotropy option.
    TEX_MIP_POINT = 0x10000,
    TEX_MIP_LINEAR = 0x20000,
    TEX_ALPHA_RAISE = 0x40000,
    // One textured stage with this flag turns the less-equal pass flag off for the whole pass.
    TEX_KEEP_LESSEQUAL_OFF = 0x80000,
    TEX_WIREFRAME = 0x400000,
    TEX_BUMP_MATRIX = 0x800000,
};

// Material flags read here.
enum : u32 {
    // Two bits, either of which suffices; pass 0 ignores them.
    MAT_LATER_PASSES_LESSEQUAL = 0x44000000,
    // Three bits, any one of which turns colour writes off. This is tested before MAT_ALPHA_ONLY
    // and hides it.
    MAT_COLOR_OFF = 0x01800020,
    MAT_ALPHA_ONLY = 0x40,
};

// States of one block, collected in any order, kept where they differ from the default.
class BlockBuilder {
public:
    // The argument is the number of 32-bit mask words to emit: 1 for state numbers below 32, 2 for
    // numbers below 64. A state beyond the emitted masks would add a value without a mask bit, and
    // readers of the stream would lose their place.
    explicit BlockBuilder(u32 masks) : m_masks(masks) {}
    // A value equal to the default is dropped, which keeps blocks short. It does not undo an
    // earlier call either: a state once set to something else stays in the block, so give each
    // state its final value once.
    void Set(u32 state, u32 value, u32 def) {
        if (value == def)
            return;
        m_value[state] = value;
        m_set |= 1ull << state;
    }
    // Writes the mask word or words, then one value per set bit in rising state order. With states
    // 1 and 4 set the block is 0x12, value of 1, value of 4. BlockWords recovers the length from
    // the masks, so the two must change together.
    void Emit(std::vector<u32>* stream) const {
        stream->push_back((u32)m_set);
        if (m_masks == 2)
            stream->push_back((u32)(m_set >> 32));
        // Clears the lowest set bit each round, so the loop runs once per stored state.
        for (u64 bits = m_set; bits; bits &= bits - 1)
            stream->push_back(m_value[std::countr_zero(bits)]);
    }

private:
    u32 m_masks;
    u64 m_set = 0;
    u32 m_value[64] = {};
};

// Ok: the blocks are in the stream. Retry: the fixed-function path cannot express these records,
// and BuildPass asks again with a smaller stage count. Malformed: the records contradict
// themselves, and the build is given up.
enum class Appended { Ok, Retry, Malformed };

// Two different values mean that a record has no matrix, so test through this function and not
// against -1 alone.
bool HasMatrix(const GrStageRecord& r) {
    return r.texTransform != -1 && r.texTransform != GR_STAGE_UNUSED;
}

class CStageShader final : public CShader {
public:
    CStageShader(Dx9Context* context, u32 shaderId) : CShader(context, shaderId) {}
    // Expects the object to sit in the slot of its id, and empties that slot so that the array
    // keeps no pointer to a deleted shader.
    ~CStageShader() override {
        Dx9ShaderState& s = m_context->shader;
        ASSERTMSG(s.shaderArray[m_shaderId] == this, "m_context->shaderArray[m_shaderId] == this");
        s.shaderArray[m_shaderId] = nullptr;
    }

    u32 ApplyPass(u32 pass, ShaderPassOutput* out) override;
    u32 GetPassCount() const override { return m_passCount; }
    // The texture-generation pointer leads into m_stream, so it is good only while the shader
    // lives. The count is one less than the records because the last record describes the frame
    // buffer.
    void GetPassInfo(u32 pass, ShaderPassInfo* info) const override {
        ASSERT(pass < m_passCount);
        const u32* p = m_stream.data() + m_stateOffset[pass];
        info->vertexShaderId = 0xFFFFFFFF;
        info->vertexOptions = p[2];
        info->texGenCount = m_stageCount[pass] - 1;
        info->texGen = p + 3;
    }
    bool IsValid() const override { return m_passCount != 0; }

    // Builds pass p; false when it fails. *last is set when it was the material's last pass.
    bool BuildPass(u32 pass, bool* last);

private:
    Appended AppendPass(u32 pass, u32 n, const GrStageRecord* records, u32 materialFlags);
    Appended AppendStage(u32 stage, const GrStageRecord& r, bool* raise);
    void AppendSampler(const GrStageRecord& r);
    void AppendFrameBuffer(const GrStageRecord& r, u32 materialFlags, bool raise);
    // Only logs. The callers choose their own result, and the args lambda is what decides on
    // failure in AppendStage.
    bool Malformed(const char* what, u32 stage) const {
        LogMsg(2, "Stage shader %u: stage %u %s; the pass cannot draw.", m_shaderId, stage, what);
        return false;
    }
    // A metric that cannot be read counts as 0, which AppendSampler takes as the option being off.
    u32 Metric(u32 metric) const {
        u32 v = 0;
        return Dx9GetMetric(m_context, metric, &v) ? v : 0;
    }

    // Stays 0 until the material's last pass has been built. A shader that fails midway therefore
    // reports no passes and is not valid, even though earlier passes are in the stream.
    u32 m_passCount = 0;
    // Records per pass, the frame-buffer record included: 3 means two texture stages.
    u32 m_stageCount[SHADER_MAX_PASSES] = {};
    u32 m_stateOffset[SHADER_MAX_PASSES] = {};
    // Each pass holds 3 head words, then n source, n texture and n matrix words, then n pairs of
    // texture-stage and sampler blocks, then one render-state block. With n = 2 the first block
    // starts at word 3 + 3 * 2 = 9 of the pass.
    std::vector<u32> m_stream;
};

// Negotiates the pass with the graphics core: offers the largest stage count, tries to append what
// comes back, and on Retry offers one stage fewer until something fits or the count reaches 0.
// Passes must be built in order, since each one starts at the current end of the stream.
bool CStageShader::BuildPass(u32 pass, bool* last) {
    ASSERTMSG(pass < SHADER_MAX_PASSES, "pass < SHADER_MAX_PASSES");
    ASSERTMSG(!m_stateOffset[pass], "!m_stateOffset[pass]");
    const u32 maxStages = m_context->info.maxStages;
    // One more than the device's texture stages, to leave room for the frame-buffer record: 8
    // stages give a count of 9 unless SHADER_MAX_STAGES is lower.
    m_stageCount[pass] = std::min(maxStages + 1, SHADER_MAX_STAGES);
    m_stateOffset[pass] = (u32)m_stream.size();
    auto getStages = GrDdiCallbackAs<u32 (*)(u32, u32, u32*, GrStageRecord*, u32*, u32*)>(Dx9Callbacks(), 23);
    while (m_stageCount[pass]) {
        GrStageRecord records[SHADER_MAX_STAGES];
        u32 materialFlags = 0, lastPass = 0;
        // The callback receives the whole count array and may change this pass's entry, which is
        // why n is read back afterwards.
        if (!getStages(m_shaderId, pass, m_stageCount, records, &materialFlags, &lastPass))
            return false;
        const u32 n = m_stageCount[pass];
        if (!n || n > SHADER_MAX_STAGES) {
            LogMsg(2, "Stage shader %u: pass %u has %u stages.", m_shaderId, pass, n);
            return false;
        }
        const Appended result = AppendPass(pass, n, records, materialFlags);
        if (result == Appended::Malformed) {
            m_stream.resize(m_stateOffset[pass]);
            return false;
        }
        // A pass can append cleanly and still have more texture stages than the device; that case
        // falls through to the retry below.
        if (result == Appended::Ok && n - 1 <= maxStages) {
            *last = lastPass != 0;
            // No pointer into the stream is handed out before m_passCount is set, so shrinking the
            // vector, which may move its storage, invalidates nothing.
            if (*last) {
                m_passCount = pass + 1;
                m_stream.shrink_to_fit();
            }
            return true;
        }
        // Counts down from the number that came back, then cuts off the words of the failed
        // attempt so that the next one starts at the same offset.
        --m_stageCount[pass];
        ASSERTMSG(m_stateOffset[pass] <= m_stream.size(), "count <= this->m_count");
        m_stream.resize(m_stateOffset[pass]);
    }
    return false;
}

Appended CStageShader::AppendPass(u32 pass, u32 n, const GrStageRecord* records, u32 materialFlags) {
    const GrStageRecord& frame = records[n - 1];
    // Records that name a pixel or vertex program cannot be drawn by fixed-function stages, so
    // fewer stages are asked for.
    if (frame.pixelProgram != 0xFFFFFFFF || frame.vertexProgram != 0xFFFFFFFF)
        return Appended::Retry;
    // This code is stored in the pass head and later indexes OPS in both AppendFrameBuffer and
    // ApplyPass, neither of which checks it again.
    if (frame.colorOp >= OP_CODES) {
        Malformed("has an unknown frame-buffer operation", n - 1);
        return Appended::Malformed;
    }
    // Words of the pass head: operation, pass flags, vertex needs, then per record the source,
    // texture and matrix words.
    const u32 head = m_stateOffset[pass];
    // The loop below stops before the frame-buffer record, so that record's source, texture and
    // matrix words keep the 0xFFFFFFFF fill.
    m_stream.resize(head + 3 + 3 * n, 0xFFFFFFFF);
    u32 passFlags = 0, needs = 0;
    bool lessEqual = pass > 0 && (materialFlags & MAT_LATER_PASSES_LESSEQUAL);
    if (materialFlags & MAT_COLOR_OFF)
        passFlags |= SHADER_PASS_COLOR_OFF;
    else if (materialFlags & MAT_ALPHA_ONLY)
        passFlags |= SHADER_PASS_ALPHA_ONLY;
    for (u32 k = 0; k + 1 < n; ++k) {
        const GrStageRecord& r = records[k];
        const bool textured = r.texLayer != -1;
        if ((r.texFlags & TEX_DIFFUSE_NEEDED) || (r.argMask & (ARG_COLOR1_DIFFUSE | ARG_ALPHA1_DIFFUSE)))
            needs = 1;
        if (textured && (r.texFlags & TEX_KEEP_LESSEQUAL_OFF))
            lessEqual = false;
        if (HasMatrix(r)) {
            passFlags |= SHADER_PASS_TEX_MATRICES;
            if (r.texFlags & TEX_BUMP_MATRIX)
                passFlags |= SHADER_PASS_BUMP_MATRICES;
        }
        u32 source = TEXGEN_NONE;
        if (textured) {
            // 0 to 7 name a vertex coordinate set; -1, -2 and -3 stand for generated view
            // position, normal and reflection.
            const i32 set = r.texArray;
            if (set > 7 || set < -3) {
                Malformed("has no valid coordinate set", k);
                return Appended::Malformed;
            }
            source = set >= 0 ? (u32)set : set == -1 ? TEXGEN_VIEW_POSITION : set == -2 ? TEXGEN_VIEW_NORMAL
                                                                                       : TEXGEN_VIEW_REFLECTION;
            if (r.texFlags & TEX_PROJECTED) {
                // Projection needs a generated source and the procedural 3D flag; a stored
                // coordinate set is refused.
                if (!(r.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) || set >= 0) {
                    Malformed("projects coordinates it does not generate", k);
                    return Appended::Malformed;
                }
                source += TEXGEN_PROJECTED;
            }
            // The variants are added onto the base source, giving one word. Source -2 with a
            // matrix and the 3D flag becomes TEXGEN_VIEW_NORMAL + TEXGEN_MATRIX_3D; without a
            // matrix it becomes TEXGEN_VIEW_NORMAL + TEXGEN_THREE.
            if (HasMatrix(r))
                source += (r.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? TEXGEN_MATRIX_3D : TEXGEN_MATRIX_2D;
            else if (set < 0)
                source += TEXGEN_THREE;
        }
        m_stream[head + 3 + k] = source;
        m_stream[head + 3 + n + k] = (u32)r.texLayer;
        // A bump matrix is marked by adding 0x100 to its index, so matrix 2 is stored as 0x102.
        m_stream[head + 3 + 2 * n + k] =
            HasMatrix(r) ? (u32)r.texTransform + ((r.texFlags & TEX_BUMP_MATRIX) ? 0x100 : 0) : 0xFFFFFFFF;
    }
    if (lessEqual)
        passFlags |= SHADER_PASS_KEEP_LESSEQUAL;
    m_stream[head] = frame.colorOp;
    m_stream[head + 1] = passFlags;
    m_stream[head + 2] = needs;
    // Carried through all stages: each one with an alpha operation of its own overwrites it, so
    // the last such stage decides the alpha reference of the frame buffer.
    bool raise = false;
    // Runs after the head is complete because blocks are pushed at the end of the stream.
    // ApplyPass walks them in this order: texture-stage block, then sampler block, stage by stage.
    for (u32 k = 0; k + 1 < n; ++k) {
        const Appended result = AppendStage(k, records[k], &raise);
        if (result != Appended::Ok)
            return result;
        AppendSampler(records[k]);
    }
    // The frame-buffer record's two empty blocks: the stage after the last texture stage falls
    // back to its defaults.
    m_stream.push_back(0);
    m_stream.push_back(0);
    AppendFrameBuffer(frame, materialFlags, raise);
    return Appended::Ok;
}

// Collects the states in a local builder and emits them only at the end, so a stage that returns
// Retry or Malformed has added nothing itself.
Appended CStageShader::AppendStage(u32 stage, const GrStageRecord& r, bool* raise) {
    const u32 colorCode = r.colorOp, alphaCode = r.alphaOp;
    if ((colorCode == OP_BUMP || alphaCode == OP_BUMP) && (m_context->info.compatFlags & COMPAT_NO_BUMP))
        return Appended::Retry;
    if (colorCode >= OP_CODES || !OPS[colorCode].stageOp)
        return Appended::Retry;
    BlockBuilder tss(1);
    auto def = [stage](u32 state) { return Dx9ShaderTssDefault(stage, state); };
    // Argument 1 and 2 of one channel; false when argument 1 would read the current colour of
    // stage 0, which has none.
    auto args = [&](const OpCode& op, u32 texture, u32 diffuse, u32 factor, u32 complement1, u32 diffuse2,
                    u32 factor2, u32 complement2, u32* a1, u32* a2) {
        const u32 m = r.argMask;
        *a1 = (m & texture) ? D3DTA_TEXTURE : (m & diffuse) ? D3DTA_DIFFUSE : (m & factor) ? D3DTA_TFACTOR
                                                                                         : D3DTA_CURRENT;
        if (*a1 == D3DTA_CURRENT && !stage)
            return false;
        // Acts as an exclusive or: code 15 complements argument 1 when the flag is clear and
        // leaves it plain when the flag is set.
        if (((m & complement1) != 0) != op.complement)
            *a1 |= D3DTA_COMPLEMENT;
        *a2 = (m & diffuse2) ? D3DTA_DIFFUSE : (m & factor2) ? D3DTA_TFACTOR : D3DTA_CURRENT;
        if (m & complement2)
            *a2 |= D3DTA_COMPLEMENT;
        // Swapped last, so the stage 0 check and the complement flags refer to the arguments as
        // the record states them.
        if (op.swap)
            std::swap(*a1, *a2);
        return true;
    };
    const OpCode& colorOp = OPS[colorCode];
    u32 a1, a2;
    if (!args(colorOp, ARG_COLOR1_TEXTURE, ARG_COLOR1_DIFFUSE, ARG_COLOR1_FACTOR, ARG_COLOR1_COMPLEMENT,
              ARG_COLOR2_DIFFUSE, ARG_COLOR2_FACTOR, ARG_COLOR2_COMPLEMENT, &a1, &a2)) {
        Malformed("takes the current colour", stage);
        return Appended::Malformed;
    }
    tss.Set(D3DTSS_COLOROP, colorOp.stageOp, def(D3DTSS_COLOROP));
    tss.Set(D3DTSS_COLORARG1, a1, def(D3DTSS_COLORARG1));
    tss.Set(D3DTSS_COLORARG2, a2, def(D3DTSS_COLORARG2));
    // The raise flag is left as an earlier stage set it, since this stage only passes alpha on.
    if (alphaCode == OP_KEEP_ALPHA) {
        tss.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2, def(D3DTSS_ALPHAOP));
    } else {
        if (alphaCode >= OP_CODES || !OPS[alphaCode].stageOp)
            return Appended::Retry;
        const OpCode& alphaOp = OPS[alphaCode];
        if (!args(alphaOp, ARG_ALPHA1_TEXTURE, ARG_ALPHA1_DIFFUSE, ARG_ALPHA1_FACTOR, ARG_ALPHA1_COMPLEMENT,
                  ARG_ALPHA2_DIFFUSE, ARG_ALPHA2_FACTOR, ARG_ALPHA2_COMPLEMENT, &a1, &a2)) {
            Malformed("takes the current alpha", stage);
            return Appended::Malformed;
        }
        tss.Set(D3DTSS_ALPHAOP, alphaOp.stageOp, def(D3DTSS_ALPHAOP));
        tss.Set(D3DTSS_ALPHAARG1, a1, def(D3DTSS_ALPHAARG1));
        tss.Set(D3DTSS_ALPHAARG2, a2, def(D3DTSS_ALPHAARG2));
        *raise = (r.texFlags & TEX_ALPHA_RAISE) != 0;
    }
    if (r.texLayer != -1 && (r.texFlags & TEX_PROJECTED))
        tss.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED, def(D3DTSS_TEXTURETRANSFORMFLAGS));
    tss.Emit(&m_stream);
    return Appended::Ok;
}

// Filter states are written for untextured stages too; only the address modes depend on a texture.
// Bump stages never get anisotropic filtering.
void CStageShader::AppendSampler(const GrStageRecord& r) {
    BlockBuilder sampler(1);
    auto def = [](u32 state) { return Dx9ShaderSamplerDefault(state); };
    const u32 caps = m_context->info.devCaps;
    const bool anisoOption = Metric(GR_METRIC_ANISOTROPIC_FILTER) == 1;
    const bool bump = r.colorOp == OP_BUMP || r.alphaOp == OP_BUMP;
    sampler.Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR, def(D3DSAMP_MAGFILTER));
    if (((r.texFlags & TEX_ANISOTROPIC) || anisoOption) && (caps & DX9_CAP_ANISO_4) && !bump) {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC, def(D3DSAMP_MINFILTER));
        // The largest step the device reports: 16, then 8, otherwise the 4 that the condition
        // above has ensured.
        sampler.Set(D3DSAMP_MAXANISOTROPY, (caps & DX9_CAP_ANISO_16) ? 16 : (caps & DX9_CAP_ANISO_8) ? 8 : 4,
                    def(D3DSAMP_MAXANISOTROPY));
    } else {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR, def(D3DSAMP_MINFILTER));
    }
    const bool linearMip =
        (m_context->trilinear || (r.texFlags & TEX_MIP_LINEAR) || anisoOption) && !(r.texFlags & TEX_MIP_POINT);
    sampler.Set(D3DSAMP_MIPFILTER, linearMip ? D3DTEXF_LINEAR : D3DTEXF_POINT, def(D3DSAMP_MIPFILTER));
    if (r.texFlags & (TEX_BIAS_DOWN | TEX_BIAS_UP)) {
        const float bias = (r.texFlags & TEX_BIAS_DOWN) ? -0.5f : 0.5f;
        u32 bits;
        // The sampler state takes a float's bit pattern in an integer: -0.5 is stored as
        // 0xBF000000 and shifts sampling towards the larger, sharper levels.
        std::memcpy(&bits, &bias, 4);
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, bits, def(D3DSAMP_MIPMAPLODBIAS));
    }
    if (r.texLayer != -1) {
        if (r.texFlags & TEX_CLAMP_U)
            sampler.Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP, def(D3DSAMP_ADDRESSU));
        if (r.texFlags & TEX_CLAMP_V)
            sampler.Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP, def(D3DSAMP_ADDRESSV));
    }
    sampler.Emit(&m_stream);
}

void CStageShader::AppendFrameBuffer(const GrStageRecord& r, u32 materialFlags, bool raise) {
    BlockBuilder rs(2);
    auto def = [](u32 state) { return Dx9ShaderRsDefault(state); };
    const u32 c = r.colorOp;
    const OpCode& op = OPS[c];
    // Code 0 is plain opaque drawing: its blend factors are 0, which are no valid D3DBLEND values,
    // so blending and alpha test stay at their defaults.
    if (c) {
        rs.Set(D3DRS_SRCBLEND, op.srcBlend, def(D3DRS_SRCBLEND));
        rs.Set(D3DRS_DESTBLEND, op.destBlend, def(D3DRS_DESTBLEND));
        rs.Set(D3DRS_ALPHABLENDENABLE, 1, def(D3DRS_ALPHABLENDENABLE));
        if (op.alphaTest) {
            rs.Set(D3DRS_ALPHATESTENABLE, 1, def(D3DRS_ALPHATESTENABLE));
            // Reference 0 with greater-or-equal lets every alpha through, and the raise flag has
            // no effect on this code.
            if (c == 5) {
                rs.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL, def(D3DRS_ALPHAFUNC));
                rs.Set(D3DRS_ALPHAREF, 0, def(D3DRS_ALPHAREF));
            } else {
                // Reference 1 rejects only alpha 0, 128 cuts at the middle, and a raised stage
                // uses 192 for either group.
                const u32 ref = raise ? 192 : (c == 1 || c == 2) ? 128 : 1;
                // These two codes keep the low alphas, so the test is mirrored: code 2 passes
                // alpha up to 255 - 128 = 127, code 8 up to 254, and both up to 63 when raised.
                if (c == 2 || c == 8) {
                    rs.Set(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL, def(D3DRS_ALPHAFUNC));
                    rs.Set(D3DRS_ALPHAREF, 255 - ref, def(D3DRS_ALPHAREF));
                } else {
                    rs.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL, def(D3DRS_ALPHAFUNC));
                    rs.Set(D3DRS_ALPHAREF, ref, def(D3DRS_ALPHAREF));
                }
            }
        }
    }
    const u32 cull = (materialFlags & GR_SHADER_CULL_CCW) ? D3DCULL_CCW
                     : (materialFlags & GR_SHADER_CULL_CW) ? D3DCULL_CW
                                                           : D3DCULL_NONE;
    rs.Set(D3DRS_CULLMODE, cull, def(D3DRS_CULLMODE));
    const u32 stencil = GR_SHADER_STENCIL_INCR | GR_SHADER_STENCIL_DECR | GR_SHADER_STENCIL_LESS;
    if (materialFlags & GR_SHADER_STENCIL_INCR)
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT, def(D3DRS_STENCILPASS));
    else if (materialFlags & GR_SHADER_STENCIL_DECR)
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT, def(D3DRS_STENCILPASS));
    if (materialFlags & GR_SHADER_STENCIL_LESS)
        rs.Set(D3DRS_STENCILFUNC, D3DCMP_LESS, def(D3DRS_STENCILFUNC));
    // Replace applies only when none of the three flags is set; the less flag alone leaves the
    // pass operation at its default.
    if (!(materialFlags & stencil))
        rs.Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE, def(D3DRS_STENCILPASS));
    if (r.texFlags & TEX_WIREFRAME)
        rs.Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME, def(D3DRS_FILLMODE));
    rs.Emit(&m_stream);
}

// Length in words of a block written by BlockBuilder::Emit, with the same mask count: mask 0x12
// gives 1 + 2 = 3. An empty block is just its zero mask words.
u32 BlockWords(u32 masks, const u32* block) {
    u32 bits = (u32)std::popcount(block[0]);
    if (masks == 2)
        bits += (u32)std::popcount(block[1]);
    return masks + bits;
}

// Replays a built pass on the device by stepping from block to block. The output's pointers lead
// into m_stream, so the shader must outlive their use.
u32 CStageShader::ApplyPass(u32 pass, ShaderPassOutput* out) {
    ASSERT(pass < m_passCount);
    Dx9Context* context = m_context;
    const u32 n = m_stageCount[pass];
    const u32* p = m_stream.data() + m_stateOffset[pass];
    if (context->hazeOn) {
        const u32 fog = OPS[p[0]].fog;
        Dx9ShaderSetFogColor(context, fog == FOG_HAZE ? context->hazeColorWord : fog);
    }
    const u32* block = p + 3 + 3 * n;
    // Covers the frame-buffer record as well, whose empty pair resets the stage after the last
    // texture stage.
    for (u32 k = 0; k < n; ++k) {
        const u32 tssWords = BlockWords(1, block);
        Dx9ShaderApplyStageStates(context, k, tssWords, block);
        block += tssWords;
        const u32 samplerWords = BlockWords(1, block);
        Dx9ShaderApplySamplerStates(context, k, samplerWords, block);
        block += samplerWords;
    }
    Dx9ShaderApplyRenderStates(context, BlockWords(2, block), block);
    Dx9ShaderState& s = context->shader;
    // A bound pixel shader would take the place of the texture-stage operations just set, so it is
    // removed, and the cached pointer is cleared with it.
    if (s.pixelShader) {
        context->device->SetPixelShader(nullptr);
        s.pixelShader = nullptr;
    }
    out->psBindings = nullptr;
    out->stageCount = n - 1;
    out->textures = p + 3 + n;
    out->sourceCount = n - 1;
    out->sources = p + 3;
    out->texMatrices = p + 3 + 2 * n;
    out->passFlags = p[1];
    return 1;
}

}  // namespace

// Returns the shader even when a pass fails; the caller must ask IsValid. It is registered before
// the first pass is built, and a failed one stays registered with a pass count of 0.
CShader* StageShaderCreate(Dx9Context* context, u32 shaderId) {
    auto* shader = new CStageShader(context, shaderId);
    Dx9ShaderRegister(shader);
    bool last = false;
    for (u32 pass = 0; !last; ++pass) {
        // Reaching the limit without a last pass leaves the pass count at 0, so the shader is
        // unusable rather than cut short.
        if (pass == SHADER_MAX_PASSES) {
            LogMsg(2, "Stage shader %u has more than %u passes.", shaderId, SHADER_MAX_PASSES);
            break;
        }
        if (!shader->BuildPass(pass, &last))
            break;
    }
    return shader;
}
