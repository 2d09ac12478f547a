/*
 * Serialises material descriptions into the bytes of an "AMAT" file, and separately turns byte
 * arrays into C++ source text. Each chunk function returns one complete chunk as a string, and
 * CbMaterialFile only joins those after the magic and version, so their order is the caller's. The
 * layer and shader chunks go through a growing buffer: counts and zeroed offset fields first, then
 * the data, with each field patched when its target's position is known. Shader tokens come from
 * the Direct3D assembler wrappers at the end, which fill a CbShader for the shader chunk to store.
 */
#include "Tools/ContentBuilder/CbMaterial.h"

#include <cstdio>
#include <cstring>

#include "Platform/D3d9/D3d9.h"

namespace {

// The tags are four letters read as a little-endian word, so memory order spells them: 0x544D5247
// is stored as 47 52 4D 54, "GRMT".
constexpr u32 GRMT = 0x544D5247;
constexpr u32 GRSN = 0x4E535247;
constexpr u32 DX9S = 0x53395844;
constexpr u32 TECH = 0x48434554;
constexpr u32 PASS = 0x53534150;

// Bytes with self-relative offsets patched in once their targets are placed.
class Blob {
public:
    u32 Size() const { return (u32)m_bytes.size(); }
    // Returns a position, not a pointer, because later appends may reallocate the buffer.
    u32 Put(u32 v) {
        const u32 at = Size();
        m_bytes.append(reinterpret_cast<const char*>(&v), 4);
        return at;
    }
    void PutAll(const std::vector<u32>& words) {
        for (u32 w : words)
            Put(w);
    }
    // The terminator is stored and padded to a whole word, so what follows stays 4-aligned: "abc"
    // takes 4 bytes, "abcd" takes 8.
    void PutString(const std::string& s) {
        m_bytes += s;
        m_bytes += '\0';
        Align();
    }
    void Align() {
        while (m_bytes.size() % 4)
            m_bytes += '\0';
    }
    // Overwrites four bytes already written; `at` must be a position an earlier Put returned, as
    // nothing is appended here.
    void Set(u32 at, u32 v) { std::memcpy(&m_bytes[at], &v, 4); }
    // The offset field at `field` points at the current end.
    void PointHere(u32 field) { Set(field, Size() - field); }
    // A table of count offsets; their positions.
    std::vector<u32> Table(u32 count) {
        std::vector<u32> fields;
        for (u32 i = 0; i < count; ++i)
            fields.push_back(Put(0));
        return fields;
    }
    std::string& Bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

// Writes seven fixed words, then tokens, slots and the name table with its strings. Slots and
// names are parallel arrays sharing the one constant count. The token count is in words, not
// bytes.
void WriteShader(Blob& b, const CbShader& s) {
    const u32 entry = b.Put(0);
    const u32 length = b.Put(0);
    b.Put((u32)s.tokens.size());
    const u32 tokens = b.Put(0);
    b.Put((u32)s.constants.size());
    const u32 slots = b.Put(0);
    const u32 names = b.Put(0);
    b.PointHere(tokens);
    b.PutAll(s.tokens);
    b.PointHere(slots);
    for (const CbShaderConstant& c : s.constants)
        b.Put(c.slot);
    b.PointHere(names);
    const std::vector<u32> nameFields = b.Table((u32)s.constants.size());
    for (size_t i = 0; i < s.constants.size(); ++i) {
        b.PointHere(nameFields[i]);
        b.PutString(s.constants[i].name);
    }
    // Patched last, so the length covers tokens, slots and names, but not the entry's first two
    // words.
    b.Set(length, b.Size() - entry - 8);
}

void WritePass(Blob& b, const CbPass& p) {
    const u32 at = b.Put(PASS);
    const u32 size = b.Put(0);
    // The two mask words count as states, so a pass with 3 values stores 5.
    const u32 states = (u32)p.stateValues.size() + 2;
    b.Put(states);
    const u32 stateField = b.Put(0);
    b.Put((u32)p.samplers.size());
    const u32 samplerField = b.Put(0);
    b.Put(p.pixelShader);
    b.Put(p.secondShader);
    // This is the only count stored for the two per-sampler arrays; textureRefs goes out without
    // one, so both must have the same length.
    b.Put((u32)p.textureWords.size());
    const u32 wordsField = b.Put(0);
    const u32 refsField = b.Put(0);
    b.Put(p.flags);
    b.Put(p.bits);
    // Set before the arrays are appended, so the size covers the fixed fields alone: 13 words are
    // 52 bytes, less tag and size gives 44.
    b.Set(size, b.Size() - at - 8);
    b.PointHere(stateField);
    b.Put(p.stateMasks[0]);
    b.Put(p.stateMasks[1]);
    b.PutAll(p.stateValues);
    b.PointHere(samplerField);
    b.PutAll(p.samplers);
    b.PointHere(wordsField);
    b.PutAll(p.textureWords);
    b.PointHere(refsField);
    b.PutAll(p.textureRefs);
}

void WriteTechnique(Blob& b, const CbTechnique& t) {
    const u32 at = b.Put(TECH);
    const u32 size = b.Put(0);
    const u32 nameField = b.Put(0);
    b.Put(0);
    b.Put((u32)t.passes.size());
    const u32 tableField = b.Put(0);
    b.Put((u32)t.minCaps[0] | (u32)t.minCaps[1] << 16);
    // As in a pass, only the fixed part is measured: 7 words, 28 bytes, stored as 20. The name and
    // passes lie beyond it.
    b.Set(size, b.Size() - at - 8);
    b.PointHere(nameField);
    b.PutString(t.name);
    b.PointHere(tableField);
    const std::vector<u32> fields = b.Table((u32)t.passes.size());
    for (size_t i = 0; i < t.passes.size(); ++i) {
        b.PointHere(fields[i]);
        WritePass(b, t.passes[i]);
    }
}

}  // namespace

std::string CbMaterialChunk(u32 id, const std::string& payload) {
    std::string out(8, '\0');
    // The size counts the payload without these 8 bytes.
    const u32 size = (u32)payload.size();
    std::memcpy(&out[0], &id, 4);
    std::memcpy(&out[4], &size, 4);
    return out + payload;
}

std::string CbMaterialHeaderChunk(const CbMaterialHeader& h) {
    std::string p(24, '\0');
    p[0] = (char)h.texArrayRange;
    p[1] = (char)h.textureCount;
    p[2] = (char)h.texTransformRange;
    p[3] = (char)h.sortCode;
    std::memcpy(&p[4], &h.bits, 2);
    std::memcpy(&p[6], &h.textureTypes, 2);
    std::memcpy(&p[8], h.levelMasks, 16);
    return CbMaterialChunk(GRMT, p);
}

std::string CbMaterialLayerChunk(const std::vector<CbMaterialLayer>& layers) {
    Blob b;
    b.Put(GRSN);
    b.Put(0);
    b.Put((u32)layers.size());
    // Layers are stored as five parallel arrays, one per member, not as records. With 2 layers the
    // first array starts at byte 32 and its field is at 12, so it holds 20; the second is at 40
    // with its field at 16, holding 24.
    const std::vector<u32> fields = b.Table(5);
    for (u32 array = 0; array < 5; ++array) {
        b.PointHere(fields[array]);
        for (const CbMaterialLayer& l : layers) {
            const u32 words[5] = {l.op, (u32)l.set, (u32)l.slot, l.flags, (u32)l.texture};
            b.Put(words[array]);
        }
    }
    b.Set(4, b.Size() - 8);
    return b.Bytes();
}

std::string CbMaterialShaderChunk(const CbShaderData& d) {
    Blob b;
    b.Put(DX9S);
    b.Put(0);
    b.Put((u32)d.samplers.size());
    const u32 samplerField = b.Put(0);
    b.Put((u32)d.shaders.size());
    const u32 shaderField = b.Put(0);
    b.Put((u32)d.techniques.size());
    const u32 techField = b.Put(0);

    b.PointHere(samplerField);
    std::vector<u32> fields = b.Table((u32)d.samplers.size());
    for (size_t i = 0; i < d.samplers.size(); ++i) {
        const CbSampler& s = d.samplers[i];
        b.PointHere(fields[i]);
        b.Put(s.word);
        // Unlike a pass's state count, this one leaves out the mask word that precedes the values.
        b.Put((u32)s.values.size());
        const u32 blockField = b.Put(0);
        b.PointHere(blockField);
        b.Put(s.mask);
        b.PutAll(s.values);
    }
    b.PointHere(shaderField);
    fields = b.Table((u32)d.shaders.size());
    for (size_t i = 0; i < d.shaders.size(); ++i) {
        b.PointHere(fields[i]);
        WriteShader(b, d.shaders[i]);
    }
    b.PointHere(techField);
    fields = b.Table((u32)d.techniques.size());
    for (size_t i = 0; i < d.techniques.size(); ++i) {
        b.PointHere(fields[i]);
        WriteTechnique(b, d.techniques[i]);
    }
    b.Set(4, b.Size() - 8);
    return b.Bytes();
}

std::string CbMaterialFile(const std::vector<std::string>& chunks, u32 version) {
    std::string out = "AMAT";
    out.append(reinterpret_cast<const char*>(&version), 4);
    for (const std::string& c : chunks)
        out += c;
    return out;
}

std::string CbByteArraysSource(const std::vector<std::pair<std::string, std::string>>& arrays) {
    std::string s;
    for (const auto& [name, bytes] : arrays) {
        s += "\nconst u8 " + name + "[" + std::to_string(bytes.size()) + "] = {";
        for (size_t i = 0; i < bytes.size(); ++i) {
            char hex[8];
            // The u8 cast stops a negative char from widening to 0xffffffff, which would not fit
            // the buffer.
            std::snprintf(hex, sizeof hex, "0x%02x,", (unsigned)(u8)bytes[i]);
            s += (i % 16 == 0 ? "\n    " : " ");
            s += hex;
        }
        s += "\n};\n";
    }
    return s;
}

std::string CbByteTableSourceText(const CbByteTableSource& source,
                                  const std::vector<std::pair<std::string, std::string>>& arrays) {
    std::string s = source.comment + "#include \"" + source.header + "\"\n\n#include \"Base/Rtl/Assert.h\"\n\nnamespace {\n";
    s += CbByteArraysSource(arrays);
    s += "\nconst " + source.type + " " + source.table + "[" + source.count + "] = {\n";
    // Drops the first two characters whatever they are; a name shorter than that makes substr
    // throw.
    for (const auto& [name, bytes] : arrays)
        s += "    {\"" + name.substr(2) + "\", " + name + ", sizeof " + name + "},\n";
    s += "};\n\n}  // namespace\n\n" + source.extra;
    // The count is spliced in as text, so it may be a constant's name as well as a number, and it
    // bounds both the table and the assertion.
    s += "const " + source.type + "& " + source.getter + "(u32 which) {\n    ASSERT(which < " + source.count +
         ");\n    return " + source.table + "[which];\n}\n";
    return s;
}

bool CbMaterialAssemble(const std::string& text, CbShader* shader, std::string* error) {
    shader->tokens.clear();
    return D3d9AssembleShader(text, &shader->tokens, error);
}

bool CbMaterialAssembleNamed(const std::string& text, u32 count, const char* const* names, CbShader* shader,
                             std::string* error) {
    // On failure no constants are added; on success they are appended to those the shader already
    // has.
    if (!CbMaterialAssemble(text, shader, error))
        return false;
    // "grWorldViewProjT2" is row 2 of grWorldViewProj; false for any other name.
    const auto row = [](const std::string& name, std::string* base, u32* index) {
        const size_t n = name.size();
        // Five characters is the shortest match, as in "grXT0"; the outputs are written only when
        // the name matches.
        if (n < 5 || name.compare(0, 2, "gr") || name[n - 2] != 'T' || name[n - 1] < '0' || name[n - 1] > '3')
            return false;
        *base = name.substr(0, n - 2);
        *index = (u32)(name[n - 1] - '0');
        return true;
    };
    for (u32 r = 0; r < count; ++r) {
        std::string base;
        u32 index = 0;
        if (!row(names[r], &base, &index)) {
            // One register each: a plain name at register 5 gets 0x10005.
            shader->constants.push_back({names[r], r | 1u << 16});
            continue;
        }
        if (index != 0)
            continue;  // counted with its first row
        u32 rows = 1;
        std::string next;
        u32 nextIndex = 0;
        // The bound is tested before names is read. Rows must share the base and rise by one: T0,
        // T1, T2 from register 4 give 0x30004, while T0, T1, T3 end the run at two rows.
        while (r + rows < count && row(names[r + rows], &next, &nextIndex) && next == base && nextIndex == rows)
            ++rows;
        shader->constants.push_back({base, r | rows << 16});
    }
    return true;
}
