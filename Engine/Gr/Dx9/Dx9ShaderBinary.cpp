// Binary shaders: the compiled techniques of a material file's "DX9S" chunk. The first
// technique that the device and the shader quality allow, and whose programs the device takes,
// gives the passes; each pass sets its render states, sampler states (with the anisotropic
// override of the filtering option) and pixel shader. Without a usable technique the material
// draws with its stage shader. The chunk is file data: it is checked whole before anything
// reads it.
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrMaterial.h"

namespace {

// Doubles as "no technique", "no cached program", "no texture source" and "no matrix". All its
// bits are set, so code that tests single bits of such a word must rule this value out first.
constexpr u32 NONE = 0xFFFFFFFF;
// Bit n of a sampler mask stands for D3DSAMPLERSTATETYPE value n, so these three states (6, 7 and
// 10) make 0x4C0.
constexpr u32 SAMPLER_ANISO_MASK = 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;

// count words from p: the chunk's arrays need not lie on 4-byte boundaries.
std::vector<u32> Words(const u8* p, u32 count) {
    // An empty vector may return a null data(), and memcpy must not be given one even for zero
    // bytes, hence the test below.
    std::vector<u32> words(count);
    if (count)
        std::memcpy(words.data(), p, 4 * (size_t)count);
    return words;
}
// The target of the self-relative offset at p.
const u8* Follow(const u8* p) {
    // The offset is signed and counts from the field itself, not from the chunk: a field at byte
    // 12 that holds 20 leads to byte 32, and a negative value leads backwards.
    return p + (i32)LoadLe32(p);
}
// Record i of a table of self-relative offsets whose own offset is at p.
const u8* Entry(const u8* p, u32 i) {
    // Two hops: the field leads to the table, and slot i leads on from its own address. With the
    // table at byte 32, slot 2 lies at byte 40; if it holds 60, the record is at byte 100. There
    // is no range test, so i must be below the matching count.
    return Follow(Follow(p) + 4 * i);
}

// The chunk as this back end reads it.
struct Chunk {
    // Borrowed, not owned. CBinaryShader leaves it null until the chunk has passed
    // BinaryShaderValidate, and the accessors below must not run before that.
    const u8* base;
    u32 samplerCount() const { return LoadLe32(base + 8); }
    const u8* Sampler(u32 i) const { return Entry(base + 12, i); }
    u32 shaderCount() const { return LoadLe32(base + 16); }
    const u8* Shader(u32 i) const { return Entry(base + 20, i); }
    u32 techniqueCount() const { return LoadLe32(base + 24); }
    const u8* Technique(u32 i) const { return Entry(base + 28, i); }
};

struct Technique {
    const u8* at;
    // Only the first character of the technique's name counts; Choose compares it with the shader
    // quality.
    char Letter() const { return *reinterpret_cast<const char*>(Follow(at + 8)); }
    u32 passCount() const { return LoadLe32(at + 16); }
    const u8* Pass(u32 i) const { return Entry(at + 20, i); }
    // The low half is the least pixel shader version and the high half the least vertex shader
    // version: 0x03000200 asks for vertex 3.0 and pixel 2.0.
    u32 Versions() const { return LoadLe32(at + 24); }
};

struct Pass {
    const u8* at;
    u32 stateCount() const { return LoadLe32(at + 8); }
    std::vector<u32> States() const { return Words(Follow(at + 12), stateCount()); }
    u32 samplerCount() const { return LoadLe32(at + 16); }
    // A pass lists indexes into the chunk's sampler table, so several passes can share one sampler
    // record. Position i in the list is the device stage.
    u32 SamplerIndex(u32 i) const { return LoadLe32(Follow(at + 20) + 4 * i); }
    u32 pixelShader() const { return LoadLe32(at + 24); }
    // Optional, unlike the pixel shader: an index at or above the chunk's shader count means that
    // the pass brings no vertex program.
    u32 vertexShader() const { return LoadLe32(at + 28); }
    u32 sourceCount() const { return LoadLe32(at + 32); }
    u32 Source(u32 i) const { return LoadLe32(Follow(at + 36) + 4 * i); }
    u32 Matrix(u32 i) const { return LoadLe32(Follow(at + 40) + 4 * i); }
    u32 vertexOptions() const { return LoadLe32(at + 44); }
    u32 flags() const { return LoadLe32(at + 48); }
};

u32 BlobVersion(const u8* blob) {
    // The first token of Direct3D 9 byte code carries the kind in its high half, 0xFFFF for pixel
    // and 0xFFFE for vertex programs, and the version in its low half: 0xFFFF0300 is ps_3_0.
    return LoadLe32(Follow(blob + 12));
}

// The back end's own checks of a chunk the material layer's check passed.
bool CheckChunk(const Chunk& c) {
    // Offsets and indexes are followed here without range tests, which is why the material layer's
    // check has to come first.
    for (u32 i = 0; i < c.samplerCount(); ++i) {
        const u8* s = c.Sampler(i);
        // The record counts values only; the block also has its leading mask word, hence the + 1.
        const u32 values = LoadLe32(s + 4);
        if (!Dx9ShaderSamplerBlockIsValid(values + 1, Words(Follow(s + 8), values + 1).data()))
            return false;
    }
    for (u32 t = 0; t < c.techniqueCount(); ++t) {
        const Technique tech{c.Technique(t)};
        if (tech.passCount() > SHADER_MAX_PASSES)
            return false;
        for (u32 p = 0; p < tech.passCount(); ++p) {
            const Pass pass{tech.Pass(p)};
            if (pass.stateCount() && !Dx9ShaderRenderBlockIsValid(pass.stateCount(), pass.States().data()))
                return false;
            if (pass.samplerCount() > SHADER_MAX_STAGES || pass.sourceCount() > SHADER_MAX_TEXGEN)
                return false;
            // A pixel program is required, so its kind is tested for each pass. The vertex program
            // below is tested only if the index names one.
            if (BlobVersion(c.Shader(pass.pixelShader())) < 0xFFFF0000u)
                return false;
            if (pass.vertexShader() < c.shaderCount() && (BlobVersion(c.Shader(pass.vertexShader())) >> 16) != 0xFFFE)
                return false;
            for (u32 i = 0; i < pass.sourceCount(); ++i) {
                const u32 w = pass.Source(i);
                if (!ShaderTexGenIsKnown(w))
                    return false;
                // NONE has the reflect bit and all of bits 4 to 7 set and would fail here, so it
                // is let through first. For other reflecting sources those four bits may hold 0 to
                // 3.
                if (w != NONE && (w & TEXGEN_REFLECT) && ((w >> 4) & 0xF) > 3)
                    return false;
            }
        }
    }
    return true;
}

// One pass of the chosen technique.
struct PassEntry {
    u32 cullMode = D3DCULL_NONE;
    // Ids in the shader cache, not chunk indexes. Each one that is not NONE holds a reference,
    // which ReleasePasses gives back.
    u32 pixelShader = NONE;
    u32 vertexShader = NONE;
    u32 vertexOptions = 0;
    std::vector<u32> textures;
    std::vector<u32> sources;
    std::vector<u32> matrices;
    // Two samplers with two states and one state give 2, 3, 6, mask, value, value, mask, value:
    // the blocks start at words 3 and 6, counted from the front of the vector.
    std::vector<u32> samplers;  // count S, S start indexes, then the blocks
    std::vector<u32> states;    // the render state block; empty: none
    // Points into the chunk; ApplyPass reads the flags through it, so the chunk's memory has to
    // outlive the built passes.
    const u8* pass = nullptr;
};

class CBinaryShader final : public CShader {
public:
    CBinaryShader(Dx9Context* context, u32 shaderId) : CShader(context, shaderId) {}
    ~CBinaryShader() override {
        // The passes give their programs back to the context's cache, so that cache must still
        // exist when a shader with built passes is destroyed.
        Dx9ShaderState& s = m_context->shader;
        ASSERTMSG(s.shaderArray[m_shaderId] == this, "m_context->shaderArray[m_shaderId] == this");
        s.shaderArray[m_shaderId] = nullptr;
        ReleasePasses();
    }

    u32 ApplyPass(u32 pass, ShaderPassOutput* out) override;
    u32 GetPassCount() const override { return (u32)m_passes.size(); }
    void GetPassInfo(u32 pass, ShaderPassInfo* info) const override {
        ASSERTMSG(pass < m_passes.size(), "passIndex < m_passes.Count()");
        ASSERTMSG(m_technique != NONE, "m_technique != (unsigned)-1");
        const PassEntry& e = m_passes[pass];
        info->vertexShaderId = e.vertexShader;
        info->vertexOptions = e.vertexOptions;
        info->texGenCount = (u32)e.sources.size();
        // Borrowed from the pass entry: the pointer holds until the passes are released.
        info->texGen = e.sources.data();
    }
    bool IsValid() const override { return m_technique != NONE; }

    void Build();

private:
    u32 Choose(const std::vector<bool>& unusable) const;
    bool BuildPasses(u32 technique);
    void BuildSamplers(const Pass& pass, PassEntry* entry) const;
    // Also clears up after a technique that failed half way: the entry that failed is already in
    // m_passes, and a program it had not reached is still NONE.
    void ReleasePasses() {
        CShaderCache* cache = m_context->shader.cache;
        for (const PassEntry& e : m_passes) {
            if (e.pixelShader != NONE)
                ShaderCacheRelease(cache, e.pixelShader);
            if (e.vertexShader != NONE)
                ShaderCacheRelease(cache, e.vertexShader);
        }
        m_passes.clear();
    }

    Chunk m_data{nullptr};
    u32 m_materialFlags = 0;
    u32 m_transformCount = 0;
    const u32* m_transforms = nullptr;
    std::vector<PassEntry> m_passes;
    u32 m_technique = NONE;
};

// Picks the first technique, in file order, that fits the device versions and whose letter suits
// the quality level. If some fit the device but none suits the level, the last fitting one is
// taken: at level 1 a file with only an 'h' technique still uses it. Level 0 turns binary shaders
// off.
u32 CBinaryShader::Choose(const std::vector<bool>& unusable) const {
    const u32 q = m_context->shaderLevel;
    if (!q)
        return NONE;
    // The kind tag in the high half is cut off, so that 0xFFFF0300 compares as 0x0300.
    const u32 ps = m_context->info.psVersion & 0xFFFF, vs = m_context->info.vsVersion & 0xFFFF;
    u32 lastFitting = NONE;
    for (u32 t = 0; t < m_data.techniqueCount(); ++t) {
        if (unusable[t])
            continue;
        const Technique tech{m_data.Technique(t)};
        const u32 versions = tech.Versions();
        if (ps < (versions & 0xFFFF) || vs < (versions >> 16))
            continue;
        // Noted before the letter is looked at, so that a technique too high for the quality level
        // can still serve as the fallback.
        lastFitting = t;
        switch (tech.Letter()) {
            case 'h':
                if (q >= 3)
                    return t;
                break;
            case 'm':
                if (q >= 2)
                    return t;
                break;
            case 'l':
                if (q >= 1)
                    return t;
                break;
            // An unknown letter is accepted at once, whatever the quality level, since the device
            // versions already fit.
            default: LogMsg(2, "Invalid shader technique name for %u.", m_shaderId); return t;
        }
    }
    return lastFitting;
}

// Lays out the sampler blocks of a pass as PassEntry::samplers describes and widens them for
// anisotropic filtering where the option asks for it. The filtering option is read here, at build
// time, so the blocks keep the setting they were built with.
void CBinaryShader::BuildSamplers(const Pass& pass, PassEntry* entry) const {
    const u32 count = pass.samplerCount();
    std::vector<u32>& out = entry->samplers;
    out.assign(1 + count, 0);
    out[0] = count;
    if (!count)
        return;
    u32 level = 0, option = 0, caps = 0;
    if (Dx9GetMetric(m_context, GR_METRIC_ANISOTROPIC_FILTER, &option) && option == 1) {
        Dx9GetMetric(m_context, GR_METRIC_CAPS, &caps);
        // The highest supported degree wins; a device with none of the three caps gets 0, which
        // leaves the blocks as they are in the file.
        level = (caps & DX9_CAP_ANISO_16) ? 16 : (caps & DX9_CAP_ANISO_8) ? 8 : (caps & DX9_CAP_ANISO_4) ? 4 : 0;
    }
    bool override = level != 0;
    for (u32 i = 0; i < count; ++i) {
        const u8* record = m_data.Sampler(pass.SamplerIndex(i));
        const u8* at = Follow(record + 8);
        const u32 mask = LoadLe32(at);
        const std::vector<u32> block = Words(at, 1 + (u32)std::popcount(mask));
        u32 values[SHADER_SAMPLER_STATE_COUNT] = {};
        const u32* v = block.data() + 1;
        // Clearing the lowest set bit each round visits the states in ascending order, the order
        // in which the block stores its values: mask 0x4C0 fills values[6], values[7] and
        // values[10].
        for (u32 bits = mask; bits; bits &= bits - 1)
            values[std::countr_zero(bits)] = *v++;
        out[1 + i] = (u32)out.size();
        if (override) {
            // A sampler keeps its own filtering if it asks for point minification, for point or no
            // mip filtering, or for more anisotropy than the level, such as 16 against 8. The mask
            // tests are needed because an absent state reads as 0, which would pass for a mip
            // filter of D3DTEXF_NONE.
            const bool own = ((mask >> D3DSAMP_MINFILTER) & 1 && values[D3DSAMP_MINFILTER] == D3DTEXF_POINT) ||
                             ((mask >> D3DSAMP_MIPFILTER) & 1 && values[D3DSAMP_MIPFILTER] <= D3DTEXF_POINT) ||
                             ((mask >> D3DSAMP_MAXANISOTROPY) & 1 && values[D3DSAMP_MAXANISOTROPY] > level);
            if (!own) {
                values[D3DSAMP_MINFILTER] = D3DTEXF_ANISOTROPIC;
                values[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
                values[D3DSAMP_MAXANISOTROPY] = level;
                // States the block lacked are added, so it can grow: mask 0x60 becomes 0x4E0, and
                // three words become five. The start index of the next block is taken from the
                // vector's size and follows along.
                const u32 wide = mask | SAMPLER_ANISO_MASK;
                out.push_back(wide);
                for (u32 bits = wide; bits; bits &= bits - 1)
                    out.push_back(values[std::countr_zero(bits)]);
                continue;
            }
            // Holds for the rest of the pass: this sampler and those after it are copied
            // unchanged.
            override = false;
        }
        out.insert(out.end(), block.begin(), block.end());
    }
}

// Appends one entry per pass and takes cache references on the way. On false the entries stay in
// m_passes, and the caller has to call ReleasePasses before it tries another technique.
bool CBinaryShader::BuildPasses(u32 technique) {
    const Technique tech{m_data.Technique(technique)};
    ASSERTMSG(LoadLe32(tech.at) == AMAT_DATA_CHUNK_TECHNIQUE, "technique->id == AMAT_DATA_CHUNK_TECHNIQUE");
    CShaderCache* cache = m_context->shader.cache;
    for (u32 p = 0; p < tech.passCount(); ++p) {
        const Pass pass{tech.Pass(p)};
        ASSERTMSG(LoadLe32(pass.at) == AMAT_DATA_CHUNK_PASS, "passData->id == AMAT_DATA_CHUNK_PASS");
        // Added before anything can fail, so that ReleasePasses finds every reference taken below.
        PassEntry& e = m_passes.emplace_back();
        e.pass = pass.at;
        e.states = pass.States();
        const u32 flags = pass.flags();
        // The material's cull flags go before those of the pass, and within each group
        // counter-clockwise goes before clockwise.
        e.cullMode = (m_materialFlags & GR_SHADER_CULL_CCW)    ? D3DCULL_CCW
                     : (m_materialFlags & GR_SHADER_CULL_CW)   ? D3DCULL_CW
                     : (m_materialFlags & GR_SHADER_CULL_NONE) ? D3DCULL_NONE
                     : (flags & SHADER_PASS_CULL_CCW)          ? D3DCULL_CCW
                     : (flags & SHADER_PASS_CULL_CW)           ? D3DCULL_CW
                                                               : D3DCULL_NONE;
        for (u32 i = 0; i < pass.samplerCount(); ++i)
            e.textures.push_back(LoadLe32(m_data.Sampler(pass.SamplerIndex(i))));
        for (u32 i = 0; i < pass.sourceCount(); ++i) {
            e.sources.push_back(pass.Source(i));
            const u32 w = pass.Matrix(i);
            // The low byte indexes the material's transforms and bit 8 is carried over: 0x102
            // gives m_transforms[2] | 0x100. An index past the transforms gives NONE, which keeps
            // matrices in step with sources.
            e.matrices.push_back(w == NONE ? NONE
                                 : (w & 0xFF) < m_transformCount ? m_transforms[w & 0xFF] | (w & 0x100)
                                                                 : NONE);
        }
        ASSERTMSG(pass.pixelShader() < m_data.shaderCount(), "passData->pixelShader < m_data->shaderCount");
        // The cache copies the blob and counts a reference; passes with equal programs get the
        // same id.
        e.pixelShader = ShaderCacheAddData(cache, m_data.Shader(pass.pixelShader()));
        if (pass.vertexShader() < m_data.shaderCount())
            e.vertexShader = ShaderCacheAddData(cache, m_data.Shader(pass.vertexShader()));
        e.vertexOptions = pass.vertexOptions() | ((m_materialFlags & GR_SHADER_HALF_LIT) ? 0x10 : 0);
        BuildSamplers(pass, &e);
        // The programs are made now: a pass the device cannot run makes the technique unusable.
        const std::vector<u32>* bindings = nullptr;
        if (!ShaderCacheGetPixelShader(cache, &bindings, e.pixelShader))
            return false;
        // Options, format and sources are passed as 0, because the cache ignores them for a
        // program made from a blob.
        if (e.vertexShader != NONE &&
            !ShaderCacheGetVertexShader(cache, &bindings, e.vertexShader, 0, 0, 0, nullptr, m_context->maxBones))
            return false;
    }
    return true;
}

void CBinaryShader::Build() {
    const void* chunk = GrDdiCallbackAs<const void* (*)(u32, u32, u32*, u32*, const u32**)>(Dx9Callbacks(), 26)(
        m_shaderId, AMAT_DATA_CHUNK_DX9, &m_materialFlags, &m_transformCount, &m_transforms);
    if (!m_context->shader.cache || !BinaryShaderValidate(chunk, m_shaderId))
        return;
    m_data.base = static_cast<const u8*>(chunk);
    std::vector<bool> unusable(m_data.techniqueCount(), false);
    // Each failed round marks one more technique as unusable, so the loop ends at the latest when
    // Choose finds none left.
    for (;;) {
        const u32 t = Choose(unusable);
        if (t == NONE)
            break;
        if (BuildPasses(t)) {
            m_technique = t;
            break;
        }
        LogMsg(2, "Shader technique %u of %u cannot run on this device.", t, m_shaderId);
        ReleasePasses();
        unusable[t] = true;
    }
    // Also catches a technique without passes: BuildPasses succeeds on it, but there is nothing to
    // draw with, so IsValid must answer false.
    if (m_passes.empty()) {
        m_data.base = nullptr;
        m_technique = NONE;
    }
}

// Sets the pixel side of the pass on the device and returns 0 if there is no such pass. The vertex
// program is not set here; its id goes out through GetPassInfo.
u32 CBinaryShader::ApplyPass(u32 index, ShaderPassOutput* out) {
    if (index >= m_passes.size())
        return 0;
    ASSERTMSG(m_data.base, "m_data");
    ASSERTMSG(m_technique != NONE, "m_technique != (unsigned)-1");
    Dx9Context* context = m_context;
    const PassEntry& e = m_passes[index];
    const Pass pass{e.pass};
    static const u32 EMPTY_RS[2] = {0, 0};
    if (!e.states.empty())
        Dx9ShaderApplyRenderStates(context, (u32)e.states.size(), e.states.data());
    else
        Dx9ShaderApplyRenderStates(context, 2, EMPTY_RS);
    // Comes after the block, so that the cull mode resolved in BuildPasses has the last word.
    Dx9ShaderSetRenderState(context, D3DRS_CULLMODE, e.cullMode);
    const u32 samplers = e.samplers[0];
    static const u32 PROJECTED[2] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED};
    static const u32 PLAIN[1] = {0};
    for (u32 i = 0; i < samplers; ++i) {
        // Stage i pairs with source i. A sampler past the last source, or one whose source is
        // NONE, counts as not projected.
        const bool projected = i < e.sources.size() && e.sources[i] != NONE && (e.sources[i] & TEXGEN_PROJECTED);
        if (projected)
            Dx9ShaderApplyStageStates(context, i, 2, PROJECTED);
        else
            Dx9ShaderApplyStageStates(context, i, 1, PLAIN);
    }
    for (u32 i = 0; i < samplers; ++i) {
        const u32* block = e.samplers.data() + e.samplers[1 + i];
        // The length follows from the mask, one word for it and one for each set bit: mask 0x4C0
        // makes four words.
        Dx9ShaderApplySamplerStates(context, i, 1 + (u32)std::popcount(block[0]), block);
    }
    const std::vector<u32>* bindings = nullptr;
    // Already created by BuildPasses; this call only looks it up and fetches its bindings.
    IDirect3DPixelShader9* ps = ShaderCacheGetPixelShader(context->shader.cache, &bindings, e.pixelShader);
    if (ps != context->shader.pixelShader) {
        DX9_CHECK(context->device->SetPixelShader(ps));
        context->shader.pixelShader = ps;
    }
    const u32 flags = pass.flags();
    if (context->hazeOn) {
        const u32 fog = (flags & SHADER_PASS_FOG_BLACK)  ? 0x00000000
                        : (flags & SHADER_PASS_FOG_GREY)  ? 0xFF7F7F7F
                        : (flags & SHADER_PASS_FOG_WHITE) ? 0xFFFFFFFF
                                                          : context->hazeColorWord;
        Dx9ShaderSetFogColor(context, fog);
    }
    // The pointers handed out belong to the cache and to the pass entry, and they end when the
    // passes are released.
    out->psBindings = bindings;
    out->stageCount = samplers;
    out->textures = e.textures.data();
    out->sourceCount = (u32)e.sources.size();
    out->sources = e.sources.data();
    out->texMatrices = e.matrices.data();
    out->passFlags = flags;
    return 1;
}

}  // namespace

bool BinaryShaderValidate(const void* chunk, u32 shaderId) {
    const u8* p = static_cast<const u8*>(chunk);
    // The length at byte 4 leaves out the 8-byte header. The sum is made in 64 bits because a
    // length of 0xFFFFFFFF would wrap to 7 in 32. CheckChunk must stay behind the && as it follows
    // offsets freely.
    if (p && GrMaterialCheckShaderData(p, 8 + (u64)LoadLe32(p + 4)) && CheckChunk(Chunk{p}))
        return true;
    LogMsg(2, "Invalid shader data for %u.", shaderId);
    return false;
}

CShader* BinaryShaderCreate(Dx9Context* context, u32 shaderId) {
    auto* shader = new CBinaryShader(context, shaderId);
    Dx9ShaderRegister(shader);
    shader->Build();
    // Returned even if Build found no usable technique; IsValid tells the caller.
    return shader;
}
