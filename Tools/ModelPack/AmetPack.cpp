// The effects-file writer.
#include "Tools/ModelPack/AmetPack.h"

#include <cstring>
#include <functional>

namespace {

// A growing byte buffer in which places are remembered as offsets, because a pointer would dangle
// once the vector grows. A field is reserved with Put and filled in later by Set, or by Link,
// which stores the distance from the field to the buffer's end.
class CWriter {
public:
    size_t Put(u32 v) {
        const size_t at = m_out.size();
        m_out.resize(at + 4);
        std::memcpy(m_out.data() + at, &v, 4);
        return at;
    }
    // Overwrites a word that must already exist; it never grows the buffer.
    void Set(size_t at, u32 v) { std::memcpy(m_out.data() + at, &v, 4); }
    // Points the offset field at `field` to the current end.
    void Link(size_t field) { Set(field, (u32)(m_out.size() - field)); }
    void Align() {
        while (m_out.size() % 4)
            m_out.push_back(0);
    }
    // Each unit goes low byte first, with a two-byte zero after the last. Two characters take six
    // bytes and two of padding, so the next word is aligned again.
    void PutPath(const std::u16string& s) {
        Align();
        for (char16_t c : s) {
            m_out.push_back((u8)c);
            m_out.push_back((u8)(c >> 8));
        }
        m_out.push_back(0);
        m_out.push_back(0);
        Align();
    }
    // Pads only after the zero, so it counts on starting at an aligned place; a caller can then
    // Link right before it.
    void PutName(const std::string& s) {
        m_out.insert(m_out.end(), s.begin(), s.end());
        m_out.push_back(0);
        Align();
    }
    size_t Size() const { return m_out.size(); }
    std::vector<u8>& Bytes() { return m_out; }

private:
    std::vector<u8> m_out;
};

}  // namespace

// Writes front to back in one pass: the header is reserved as zeros, then each table is linked
// from its header field just before its first word is put. Tables of variable-sized things reserve
// a row of offset fields first and link each one as its target is reached, which keeps every
// offset forward.
std::vector<u8> ApWrite(const ApFile& f) {
    CWriter w;
    // Picks numbers or paths for materials and textures alike; the lists of the other kind are
    // ignored.
    const bool numbers = (f.flags & 1) != 0;
    for (u32 i = 0; i < 19; ++i)
        w.Put(0);
    w.Set(0, 0x54454D41);
    w.Set(4, f.version);
    w.Set(12, f.flags);
    w.Set(16, (u32)f.effects.size());
    const u32 materials = (u32)(numbers ? f.materialNumbers.size() : f.materialPaths.size());
    w.Set(32, materials);
    w.Set(52, (u32)(numbers ? f.textureNumbers.size() : f.texturePaths.size()));
    w.Set(60, (u32)f.colors.size());

    // Effect keys and records.
    w.Link(20);
    for (const ApEffect& e : f.effects)
        w.Put(e.key);
    w.Link(28);
    std::vector<size_t> entries;
    for (size_t i = 0; i < f.effects.size(); ++i)
        entries.push_back(w.Put(0));
    for (size_t i = 0; i < f.effects.size(); ++i) {
        const ApEffect& e = f.effects[i];
        w.Link(entries[i]);
        const size_t record = w.Size();
        w.Put(e.flags);
        w.Put((u32)e.layers.size());
        // Five offset fields, one per layer property, filled in below. The record is 28 bytes, so
        // with three layers the first array starts at record + 28 and its field at record + 8
        // holds 20; the second field, at record + 12, holds 28.
        for (u32 k = 0; k < 5; ++k)
            w.Put(0);
        const std::function<u32(const ApLayer&)> fields[5] = {
            [](const ApLayer& l) { return l.op; }, [](const ApLayer& l) { return l.texType; },
            [](const ApLayer& l) { return l.texIndex; }, [](const ApLayer& l) { return l.argA; },
            [](const ApLayer& l) { return (u32)l.argB; }};
        // Layers are stored by property, not one after another: first every op, then every texType
        // and so on.
        for (u32 k = 0; k < 5; ++k) {
            w.Link(record + 8 + 4 * k);
            for (const ApLayer& l : e.layers)
                w.Put(fields[k](l));
        }
    }

    // Material keys and the rows of material effects.
    w.Link(36);
    std::vector<size_t> keyFields;
    // With file numbers the word is the key itself; otherwise it is a placeholder for the offset
    // to the path.
    for (u32 m = 0; m < materials; ++m)
        keyFields.push_back(w.Put(numbers ? f.materialNumbers[m] : 0));
    if (!numbers)
        for (u32 m = 0; m < materials; ++m) {
            // Aligning before Link matters: PutPath would otherwise pad after the link was set,
            // and the offset would point at the padding.
            w.Align();
            w.Link(keyFields[m]);
            w.PutPath(f.materialPaths[m]);
        }
    w.Link(40);
    std::vector<size_t> rows;
    for (size_t i = 0; i < f.effects.size(); ++i)
        rows.push_back(w.Put(0));
    // An effect without a row in materialEffects keeps 0 as its row offset.
    for (size_t i = 0; i < f.effects.size() && i < f.materialEffects.size(); ++i) {
        w.Link(rows[i]);
        const size_t row = w.Size();
        // The whole row is reserved first, 32 bytes per material, so entries stay at a fixed
        // stride while their paths and arrays go behind it. Material 2 sits at row + 64. Materials
        // the description leaves out stay all zero.
        for (u32 m = 0; m < materials; ++m)
            for (u32 k = 0; k < 8; ++k)
                w.Put(0);
        for (u32 m = 0; m < materials && m < f.materialEffects[i].size(); ++m) {
            const ApMaterialEffect& me = f.materialEffects[i][m];
            const size_t at = row + 32 * m;
            if (numbers) {
                w.Set(at, me.material);
            } else {
                w.Link(at);
                w.PutPath(me.path);
            }
            w.Set(at + 4, (u32)me.textures.size());
            // The pairs are split: all sources in one array, all args in the next, both of the
            // length at + 4 gives.
            w.Link(at + 8);
            for (const auto& t : me.textures)
                w.Put(t.first);
            w.Link(at + 12);
            for (const auto& t : me.textures)
                w.Put(t.second);
            w.Set(at + 16, (u32)me.constants.size());
            w.Link(at + 20);
            for (const ApConst& c : me.constants)
                w.Put(c.name);
            w.Link(at + 24);
            for (const ApConst& c : me.constants)
                w.Put(c.kind);
            w.Link(at + 28);
            for (const ApConst& c : me.constants)
                w.Put(c.value);
        }
    }

    // Constant names, textures, colours and constant values.
    w.Link(48);
    std::vector<size_t> names;
    for (size_t i = 0; i < f.constNames.size(); ++i)
        names.push_back(w.Put(0));
    for (size_t i = 0; i < f.constNames.size(); ++i) {
        w.Link(names[i]);
        w.PutName(f.constNames[i]);
    }
    w.Link(56);
    if (numbers) {
        for (u32 n : f.textureNumbers)
            w.Put(n);
    } else {
        std::vector<size_t> fields;
        for (size_t i = 0; i < f.texturePaths.size(); ++i)
            fields.push_back(w.Put(0));
        for (size_t i = 0; i < f.texturePaths.size(); ++i) {
            w.Align();
            w.Link(fields[i]);
            w.PutPath(f.texturePaths[i]);
        }
    }
    w.Link(64);
    for (u32 c : f.colors)
        w.Put(c);
    w.Link(72);
    for (const auto& v : f.constValues)
        for (float x : v) {
            u32 bits;
            // Copies the float's bits unchanged, where a cast would convert the value.
            std::memcpy(&bits, &x, 4);
            w.Put(bits);
        }
    w.Put(0);  // the limit stays below the size
    // Counts the closing word. With nothing in the description the 76-byte header and that word
    // make 80 bytes, so the limit is 79, and even the offset of an empty last table points inside
    // the file.
    w.Set(8, (u32)w.Size() - 1);
    // Bytes returns a reference, so without the move the whole buffer would be copied.
    return std::move(w.Bytes());
}
