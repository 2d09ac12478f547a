// The check of a material's "DX9S" chunk before the back end reads it: every self-relative
// offset and offset table stays inside the chunk, tags and indexes are what they claim, constant
// slots name at least one register and no pass draws more than 7 textures. The chunk is file
// data: nothing here asserts, and the walk does bounded work however the offsets alias.
#include <bit>
#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterial.h"

namespace {

constexpr u32 MAX_PASS_TEXTURES = 7;
constexpr u32 SAMPLER_BYTES = 12;
constexpr u32 SHADER_BYTES = 28;
constexpr u32 TECHNIQUE_BYTES = 28;
constexpr u32 PASS_BYTES = 52;

class Dx9Check {
public:
    Dx9Check(const u8* chunk, u64 end) : m_begin(chunk), m_end(end), m_budget(4 * end + 4096) {}

    bool Run();

private:
    // Byte position of a self-relative offset's target when bytes from it lie in [lo, hi).
    bool Target(u64 field, u64 bytes, u64 lo, u64 hi, u64* target) {
        if (field + 4 > m_end)
            return false;
        const i64 t = (i64)field + (i32)LoadLe32(m_begin + field);
        if (t < (i64)lo || (u64)t > hi || bytes > hi - (u64)t)
            return false;
        // Offsets may point many records at the same bytes: the work is bounded, not the count.
        if (bytes + 4 > m_budget)
            return false;
        m_budget -= bytes + 4;
        *target = (u64)t;
        return true;
    }
    bool Array(u64 field, u64 count, u64 lo, u64 hi, u64* target) { return Target(field, 4 * count, lo, hi, target); }
    // A table of count offsets, each to a record of recordBytes; record i's position to out.
    template <class Visit>
    bool Table(u64 field, u64 count, u64 recordBytes, Visit&& visit) {
        if (!count)
            return true;
        u64 table;
        if (!Array(field, count, 0, m_end, &table))
            return false;
        for (u64 i = 0; i < count; ++i) {
            u64 record;
            if (!Target(table + 4 * i, recordBytes, 0, m_end, &record) || !visit(record))
                return false;
        }
        return true;
    }
    bool String(u64 field, u64 lo, u64 hi) {
        u64 at;
        if (!Target(field, 1, lo, hi, &at))
            return false;
        const void* nul = std::memchr(m_begin + at, 0, hi - at);
        if (!nul)
            return false;
        const u64 length = (u64)((const u8*)nul - (m_begin + at));
        if (length > m_budget)
            return false;
        m_budget -= length;
        return true;
    }
    u32 Word(u64 at) const { return LoadLe32(m_begin + at); }

    bool Sampler(u64 at);
    bool Shader(u64 at);
    bool Technique(u64 at);
    bool Pass(u64 at);

    const u8* m_begin;
    u64 m_end;
    u64 m_budget;
    u32 m_samplerCount = 0;
    u32 m_shaderCount = 0;
};

bool Dx9Check::Run() {
    if (m_end < 32)
        return false;
    m_samplerCount = Word(8);
    m_shaderCount = Word(16);
    return Table(12, m_samplerCount, SAMPLER_BYTES, [this](u64 at) { return Sampler(at); }) &&
           Table(20, m_shaderCount, SHADER_BYTES, [this](u64 at) { return Shader(at); }) &&
           Table(28, Word(24), TECHNIQUE_BYTES, [this](u64 at) { return Technique(at); });
}

bool Dx9Check::Sampler(u64 at) {
    const u64 values = Word(at + 4);
    u64 block;
    if (!Array(at + 8, values + 1, 0, m_end, &block))
        return false;
    return (u64)std::popcount(Word(block)) == values;
}

bool Dx9Check::Shader(u64 at) {
    // The back end copies the entry's first 8 bytes plus the length in its second word: every
    // part of the shader lies inside that copy.
    const u64 hi = at + 8 + (u64)Word(at + 4);
    if (hi > m_end)
        return false;
    const u64 tokens = Word(at + 8);
    const u64 constants = Word(at + 16);
    u64 pos;
    if (!tokens || !Array(at + 12, tokens, at, hi, &pos))
        return false;
    if (!constants)
        return true;
    u64 slots, names;
    if (!Array(at + 20, constants, at, hi, &slots) || !Array(at + 24, constants, at, hi, &names))
        return false;
    for (u64 i = 0; i < constants; ++i) {
        if (Word(slots + 4 * i) < 0x10000 || !String(names + 4 * i, at, hi))
            return false;
    }
    return true;
}

bool Dx9Check::Technique(u64 at) {
    if (Word(at) != AMAT_DATA_CHUNK_TECHNIQUE || !String(at + 8, 0, m_end))
        return false;
    return Table(at + 20, Word(at + 16), PASS_BYTES, [this](u64 pass) { return Pass(pass); });
}

bool Dx9Check::Pass(u64 at) {
    if (Word(at) != AMAT_DATA_CHUNK_PASS)
        return false;
    u64 pos;
    if (const u64 states = Word(at + 8)) {
        if (states < 2 || !Array(at + 12, states, 0, m_end, &pos))
            return false;
        if (2 + (u64)std::popcount(Word(pos)) + (u64)std::popcount(Word(pos + 4)) != states)
            return false;
    }
    if (const u64 samplers = Word(at + 16)) {
        if (!Array(at + 20, samplers, 0, m_end, &pos))
            return false;
        for (u64 i = 0; i < samplers; ++i)
            if (Word(pos + 4 * i) >= m_samplerCount)
                return false;
    }
    if (Word(at + 24) >= m_shaderCount)
        return false;
    const u64 textures = Word(at + 32);
    if (textures > MAX_PASS_TEXTURES)
        return false;
    return !textures || (Array(at + 36, textures, 0, m_end, &pos) && Array(at + 40, textures, 0, m_end, &pos));
}

}  // namespace

bool GrMaterialCheckShaderData(const u8* chunk, u64 bytes) {
    if (!chunk || bytes < 8)
        return false;
    const u64 end = 8 + (u64)LoadLe32(chunk + 4);
    if (end > bytes)
        return false;
    return Dx9Check(chunk, end).Run();
}

bool GrMaterialValidateShaderData(const void* chunk, u32 shaderId) {
    const u8* p = static_cast<const u8*>(chunk);
    if (p && GrMaterialCheckShaderData(p, 8 + (u64)LoadLe32(p + 4)))
        return true;
    LogMsg(2, "Invalid shader data for %u.", shaderId);
    return false;
}
