// The effects file: the whole-file check, the conversion of layer codes, and the lookups.
#include "Engine/Model/MdlAmet.h"

#include <cstring>
#include <utility>

#include "Base/Rtl/Str.h"

namespace {

// Validates an effects file once, rewrites its layer codes in the loaded bytes, and then answers
// lookups by following offsets in those bytes. CAmetFile::Load runs CAmetCheck, converts the
// codes, runs the check a second time and only then marks the file loaded. The getters lean on
// that check: they do not test the indexes they are given, so callers must stay within the counts
// or use an index a find method returned. AmetAppendLayers sits on top and copies one effect's
// layers into a material's stages.
constexpr u32 NONE = ~0u;

// Table C: operation codes 0..12; others 0.
constexpr u32 OP_TABLE[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};

// Argument A: file bit i -> graphics-core flag.
constexpr u32 ARG_A_TABLE[] = {0x1,   0x2,   0x8,   0x20,   0x200000, 0x40000, 0x800,  0x80,   0x100,
                               0x200, 0x400, 0x10,  0x40,   0x4000,   0x8000,  0x20000, 0x80000};

}  // namespace

// Codes from 13 up give 0, the same answer as code 0. The mapping must not be applied twice: code
// 1 becomes 3, and 3 put through again would become 5.
u32 MdlConvertLayerOp(u32 code) {
    return code < sizeof(OP_TABLE) / sizeof(OP_TABLE[0]) ? OP_TABLE[code] : 0;
}

// Translates bit by bit, then removes combinations that can't stand. File bits past the table's 17
// entries are dropped. Flags 0x5 become 0x1 | 0x8 = 0x9 and stay, while 0x7 becomes 0xB, loses the
// pair 0x1 | 0x2, and the 0x8 left alone is cleared too, giving 0.
u32 MdlConvertLayerArgA(u32 flags) {
    u32 out = 0;
    for (u32 i = 0; i < sizeof(ARG_A_TABLE) / sizeof(ARG_A_TABLE[0]); ++i)
        if (flags & (1u << i))
            out |= ARG_A_TABLE[i];
    // Opposite pairs cancel.
    for (u32 pair : {0x1u | 0x2u, 0x8u | 0x20u, 0x10u | 0x40u})
        if ((out & pair) == pair)
            out &= ~pair;
    // Side and edge bits count only together: if either group is empty after the cancelling, the
    // other is cleared. This has to follow the pair step, which can empty a group.
    const u32 side = 0x1 | 0x2, edge = 0x8 | 0x10 | 0x20 | 0x40;
    if (!(out & side))
        out &= ~edge;
    else if (!(out & edge))
        out &= ~side;
    return out;
}

// ---- The check ------------------------------------------------------------------------------

class CAmetCheck {
public:
    explicit CAmetCheck(const std::vector<u8>& bytes) : m_b(bytes), m_size((u32)bytes.size()) {}

    const char* Run();

private:
    // A word outside the file reads as 0 (and answers false).
    bool Word(u32 pos, u32* out) const {
        // The sum is taken in 64 bits, so a position near the top of the u32 range can't wrap
        // round and pass.
        if ((u64)pos + 4 > m_size) {
            *out = 0;
            return false;
        }
        std::memcpy(out, m_b.data() + pos, 4);
        return true;
    }
    // The target of the offset field at pos, with `bytes` bytes there.
    bool Target(u32 pos, u64 bytes, u32* out) const {
        u32 value;
        if (!Word(pos, &value))
            return false;
        // The offset is signed and relative to its own field: a field at 20 holding 0xFFFFFFF8
        // (-8) points at 12. With bytes 0 a target equal to the file size passes, so an empty
        // array may sit at the very end.
        const i64 target = (i64)pos + (i32)value;
        if (target < 0 || (u64)target + bytes > m_size)
            return false;
        *out = (u32)target;
        return true;
    }
    // An array of count u32 words behind the offset field at pos.
    bool Array(u32 pos, u32 count, u32* out) const { return Target(pos, (u64)count * 4, out); }
    bool Path(u32 fieldPos) const;
    bool Name(u32 pos) const;
    int ComparePaths(u32 a, u32 b) const;

    const char* Effect(u32 pos, u32 texCount, u32 colorCount);
    const char* MaterialEffect(u32 pos, u32 texCount, u32 constNames, u32 constValues);

    const std::vector<u8>& m_b;
    u32 m_size;
};

// A UTF-16 path behind the offset field at fieldPos: even position, terminated in the file.
bool CAmetCheck::Path(u32 fieldPos) const {
    // PathAt later reads the string as char16_t in place, hence the refusal of odd positions. The
    // terminator must be a whole zero unit, both bytes at an even position; a single zero byte is
    // just half of a character.
    u32 pos;
    if (!Target(fieldPos, 2, &pos) || (pos & 1))
        return false;
    for (; (u64)pos + 2 <= m_size; pos += 2)
        if (m_b[pos] == 0 && m_b[pos + 1] == 0)
            return true;
    return false;
}

// An 8-bit name at pos, terminated in the file.
bool CAmetCheck::Name(u32 pos) const {
    return pos < m_size && std::memchr(m_b.data() + pos, 0, m_size - pos) != nullptr;
}

// Takes the positions of two offset fields, not of the strings. Both must have passed Path
// already, since the results of Target are ignored and the compare runs up to the terminators.
int CAmetCheck::ComparePaths(u32 a, u32 b) const {
    u32 pa = 0, pb = 0;
    Target(a, 2, &pa);
    Target(b, 2, &pb);
    return StrCmpI(reinterpret_cast<const char16_t*>(m_b.data() + pa), reinterpret_cast<const char16_t*>(m_b.data() + pb));
}

// The caller has made sure that the whole record lies in the file, so its fixed words are read
// without testing the answer. Returns null when the effect is sound, otherwise the name of the
// fault.
const char* CAmetCheck::Effect(u32 pos, u32 texCount, u32 colorCount) {
    u32 layers;
    Word(pos + 4, &layers);
    if ((u64)layers * 4 > m_size)
        return "layer count";
    u32 arrays[5];
    for (u32 f = 0; f < 5; ++f)
        if (!Array(pos + 8 + 4 * f, layers, &arrays[f]))
            return "layer array";
    // The arrays are in record order: op, texType, texIndex, argA, argB. Ops and argument A are
    // not tested, because the conversion gives a result for every value.
    for (u32 i = 0; i < layers; ++i) {
        u32 texType, texIndex, argB;
        Word(arrays[1] + 4 * i, &texType);
        Word(arrays[2] + 4 * i, &texIndex);
        Word(arrays[4] + 4 * i, &argB);
        if (texType > AMET_TEX_NONE)
            return "texture type";
        if ((texType == AMET_TEX_COLOR && texIndex >= colorCount) ||
            (texType == AMET_TEX_TEXTURE && texIndex >= texCount))
            return "texture index";
        // Read as signed: 0xFFFFFFFD is -3 and passes, 0xFFFFFFFC is -4 and is refused.
        if ((i32)argB < -3)
            return "coordinate source";
    }
    return nullptr;
}

// Checks one record of an effect's row, whose 32 bytes the caller has verified. The first word is
// an offset to a path only in files without file numbers; otherwise it is a plain number and there
// is nothing to follow.
const char* CAmetCheck::MaterialEffect(u32 pos, u32 texCount, u32 constNames, u32 constValues) {
    u32 flags;
    Word(AMET_H_FLAGS, &flags);
    if (!(flags & AMET_FLAG_FILE_NUMBERS) && !Path(pos))
        return "replacement path";
    u32 textures, constants;
    Word(pos + 4, &textures);
    Word(pos + 16, &constants);
    if ((u64)textures * 4 > m_size || (u64)constants * 4 > m_size)
        return "material effect count";
    u32 source, arg, name, kind, value;
    if (!Array(pos + 8, textures, &source) || !Array(pos + 12, textures, &arg) ||
        !Array(pos + 20, constants, &name) || !Array(pos + 24, constants, &kind) ||
        !Array(pos + 28, constants, &value))
        return "material effect array";
    for (u32 i = 0; i < textures; ++i) {
        u32 s, a;
        Word(source + 4 * i, &s);
        Word(arg + 4 * i, &a);
        if (s != AMET_SOURCE_TABLE && s != AMET_SOURCE_MATERIAL)
            return "texture source";
        // Only table sources are held against texCount; a slot of the binary material has nothing
        // to do with the size of this table.
        if (s == AMET_SOURCE_TABLE && a >= texCount)
            return "texture index";
    }
    for (u32 j = 0; j < constants; ++j) {
        u32 n, k, v, namePos;
        Word(name + 4 * j, &n);
        Word(kind + 4 * j, &k);
        Word(value + 4 * j, &v);
        // The table entry is tested in 64 bits first, and that makes the 32-bit sum in the next
        // call free of overflow. The entry is an offset itself, so its target and the name's
        // terminator are tested after it.
        if ((u64)constNames + (u64)n * 4 + 4 > m_size || !Target(constNames + 4 * n, 1, &namePos) || !Name(namePos))
            return "constant name";
        if (k != AMET_CONST_FIXED && k != AMET_CONST_ANIMATED)
            return "constant kind";
        // Each table value is four floats, 16 bytes, so index 2 needs bytes 32 to 47 of the table.
        // Animated constants don't index this table and skip the test.
        if (k == AMET_CONST_FIXED && (u64)constValues + (u64)v * 16 + 16 > m_size)
            return "constant value";
    }
    return nullptr;
}

// Works from the outside in: header, tables, effects, then materials, so each step reads only
// through arrays already found to lie in the file. The first fault ends the check and its name is
// returned; null means sound.
const char* CAmetCheck::Run() {
    u32 magic = 0, version = 0, limit = 0;
    // The size test comes first, as the three words read here take up 12 bytes. The full header
    // size is tested separately below.
    if (m_size <= 12 || !Word(AMET_H_MAGIC, &magic) || magic != AMET_MAGIC || !Word(AMET_H_VERSION, &version) ||
        version != AMET_VERSION || !Word(AMET_H_LIMIT, &limit) || limit >= m_size)
        return "header";
    if (m_size < AMET_HEADER_BYTES)
        return "short header";
    u32 flags, effects, materials, texCount, colorCount;
    Word(AMET_H_FLAGS, &flags);
    Word(AMET_H_EFFECT_COUNT, &effects);
    Word(AMET_H_MATERIAL_COUNT, &materials);
    Word(AMET_H_TEX_COUNT, &texCount);
    Word(AMET_H_COLOR_COUNT, &colorCount);
    const bool numbers = (flags & AMET_FLAG_FILE_NUMBERS) != 0;

    u32 textures, colors;
    if (!Array(AMET_H_TEXTURES, texCount, &textures) || !Array(AMET_H_COLORS, colorCount, &colors))
        return "texture or colour array";
    if (!numbers)
        for (u32 i = 0; i < texCount; ++i)
            if (!Path(textures + 4 * i))
                return "texture path";

    u32 keys, records;
    if (!Array(AMET_H_EFFECT_KEYS, effects, &keys) || !Array(AMET_H_EFFECTS, effects, &records))
        return "effect arrays";
    u32 previous = 0;
    for (u32 i = 0; i < effects; ++i) {
        u32 key;
        Word(keys + 4 * i, &key);
        // Keys must not descend, since FindEffect searches them by halves. Equal neighbours pass:
        // with keys 3, 5, 5 a search for 5 gives index 1, the first of them.
        if (i && key < previous)
            return "effect key order";
        previous = key;
        u32 effect;
        if (!Target(records + 4 * i, AMET_EFFECT_BYTES, &effect))
            return "effect record";
        if (const char* fault = Effect(effect, texCount, colorCount))
            return fault;
    }

    // With no material keys the material tables are left unread; the material lookups then search
    // a count of 0 and find nothing.
    if (materials) {
        u32 materialKeys, rows, constNames = 0, constValues = 0;
        if (!Array(AMET_H_MATERIAL_KEYS, materials, &materialKeys) || !Array(AMET_H_MATERIAL_EFFECTS, effects, &rows))
            return "material arrays";
        for (u32 m = 0; m < materials; ++m) {
            const u32 field = materialKeys + 4 * m;
            if (numbers) {
                u32 key, before;
                Word(field, &key);
                // The key before is read only when m is not 0, as the first key has no neighbour.
                // For paths, the earlier one passed Path in the round before, so it can be
                // compared.
                if (m && (Word(field - 4, &before), key < before))
                    return "material key order";
            } else if (!Path(field) || (m && ComparePaths(field - 4, field) > 0)) {
                return "material key";
            }
        }
        // The constant tables have no count of their own: their entries are checked as used,
        // against a size of 0 where the table lies outside the file.
        if (!Target(AMET_H_CONST_NAMES, 0, &constNames))
            constNames = m_size;
        if (!Target(AMET_H_CONST_VALUES, 0, &constValues))
            constValues = m_size;
        for (u32 i = 0; i < effects; ++i) {
            u32 row;
            // Each effect has one row, holding a record for each material key; three materials
            // need 96 bytes.
            if (!Target(rows + 4 * i, (u64)materials * AMET_MATERIAL_EFFECT_BYTES, &row))
                return "material effect row";
            for (u32 m = 0; m < materials; ++m)
                if (const char* fault =
                        MaterialEffect(row + m * AMET_MATERIAL_EFFECT_BYTES, texCount, constNames, constValues))
                    return fault;
        }
    }
    return nullptr;
}

// ---- The file -------------------------------------------------------------------------------

bool CAmetFile::Load(std::vector<u8>&& bytes, const char** reason) {
    // Any earlier file is dropped first, so a failed load leaves the object empty rather than with
    // old contents. On success *reason becomes null.
    Clear();
    m_bytes = std::move(bytes);
    const char* fault = CAmetCheck(m_bytes).Run();
    if (reason)
        *reason = fault;
    if (fault) {
        Clear();
        return false;
    }
    // Layer codes to the graphics core's, each word once even where effects share arrays. The
    // words are found in the file as checked before any is changed: a file whose layer arrays
    // lie over its own offsets would otherwise move what the rest of the walk reads.
    std::vector<std::pair<u32, bool>> words;  // position, whether an argument-A code
    // The private readers work here although m_loaded is still false, because they look only at
    // the bytes.
    for (u32 e = 0; e < EffectCount(); ++e) {
        const u32 pos = EffectPos(e);
        const u32 layers = Word(pos + 4);
        const u32 ops = Target(pos + 8), argsA = Target(pos + 20);
        for (u32 i = 0; i < layers; ++i) {
            words.emplace_back(ops + 4 * i, false);
            words.emplace_back(argsA + 4 * i, true);
        }
    }
    // One mark for each byte of the file, indexed by a word's position, so a word listed by
    // several effects is converted by the first listing only.
    std::vector<bool> converted(m_bytes.size());
    for (const auto& [at, argA] : words) {
        if (converted[at])
            continue;
        converted[at] = true;
        const u32 v = argA ? MdlConvertLayerArgA(Word(at)) : MdlConvertLayerOp(Word(at));
        std::memcpy(m_bytes.data() + at, &v, 4);
    }
    // The converted codes must leave the file as sound as the check found it.
    if (!words.empty() && CAmetCheck(m_bytes).Run()) {
        if (reason)
            *reason = "layer codes over the file's structure";
        Clear();
        return false;
    }
    m_loaded = true;
    return true;
}

void CAmetFile::Clear() {
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_loaded = false;
}

// Past the end this gives 0, so an empty file reports 0 for its flags and all its counts.
u32 CAmetFile::Word(u32 pos) const {
    u32 v = 0;
    if ((u64)pos + 4 <= m_bytes.size())
        std::memcpy(&v, m_bytes.data() + pos, 4);
    return v;
}

// Follows an offset without testing the result; Run has already proved the fields that the getters
// go through.
u32 CAmetFile::Target(u32 fieldPos) const {
    return (u32)((i64)fieldPos + (i32)Word(fieldPos));
}

// Two hops: the header field leads to an array of offsets, and the entry there leads to the
// record. With the array at 100, effect 2 has its entry at 108; a value of 40 there puts the
// record at 148.
u32 CAmetFile::EffectPos(u32 effect) const {
    return Target(Target(AMET_H_EFFECTS) + 4 * effect);
}

// Finds the effect's row in the same way, then steps over m records of 32 bytes: in a row at 400,
// material 3 is at 496.
u32 CAmetFile::MaterialEffectPos(u32 effect, u32 m) const {
    return Target(Target(AMET_H_MATERIAL_EFFECTS) + 4 * effect) + m * AMET_MATERIAL_EFFECT_BYTES;
}

// field is the byte position, within the record, of an offset to an array; the answer is element i
// of that array.
u32 CAmetFile::ArrayWord(u32 recordPos, u32 field, u32 i) const {
    return Word(Target(recordPos + field) + 4 * i);
}

const char16_t* CAmetFile::PathAt(u32 pos) const {
    return reinterpret_cast<const char16_t*>(m_bytes.data() + pos);
}

namespace {

// Lower bound over an ascending array of u32 read through get(i).
template <typename Less>
u32 LowerBound(u32 count, Less less) {
    // Gives the first index for which less is false, or count if there is none. For keys 3, 5, 9
    // and a search for 5, the middle 1 is not less, so high becomes 1; then 3 is less, low becomes
    // 1, and 1 is returned.
    u32 low = 0, high = count;
    while (low < high) {
        const u32 mid = low + (high - low) / 2;
        if (less(mid))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}  // namespace

u32 CAmetFile::FindEffect(u32 key) const {
    if (!m_loaded)
        return NONE;
    const u32 keys = Target(AMET_H_EFFECT_KEYS), count = EffectCount();
    const u32 at = LowerBound(count, [&](u32 i) { return Word(keys + 4 * i) < key; });
    // The bound is tested before the key is read, since a key above all others gives at == count.
    return at < count && Word(keys + 4 * at) == key ? at : NONE;
}

u32 CAmetFile::EffectKey(u32 effect) const {
    return Word(Target(AMET_H_EFFECT_KEYS) + 4 * effect);
}

u32 CAmetFile::EffectFlags(u32 effect) const {
    return Word(EffectPos(effect));
}

u32 CAmetFile::EffectLayerCount(u32 effect) const {
    return Word(EffectPos(effect) + 4);
}

// The operation and argument A come out already converted by Load.
AmetLayer CAmetFile::EffectLayer(u32 effect, u32 layer) const {
    const u32 pos = EffectPos(effect);
    return {ArrayWord(pos, 8, layer), ArrayWord(pos, 12, layer), ArrayWord(pos, 16, layer), ArrayWord(pos, 20, layer),
            (i32)ArrayWord(pos, 24, layer)};
}

// Answers only for files keyed by number; in a path file the same words are offsets, and comparing
// them as numbers would mean nothing.
u32 CAmetFile::FindMaterialNumber(u32 fileNumber) const {
    if (!m_loaded || !(Flags() & AMET_FLAG_FILE_NUMBERS))
        return NONE;
    const u32 keys = Target(AMET_H_MATERIAL_KEYS), count = MaterialCount();
    const u32 at = LowerBound(count, [&](u32 i) { return Word(keys + 4 * i) < fileNumber; });
    return at < count && Word(keys + 4 * at) == fileNumber ? at : NONE;
}

u32 CAmetFile::FindMaterialPath(const char16_t* path) const {
    if (!m_loaded || (Flags() & AMET_FLAG_FILE_NUMBERS))
        return NONE;
    const u32 keys = Target(AMET_H_MATERIAL_KEYS), count = MaterialCount();
    // The search must use the case-insensitive order that Run verified with ComparePaths. The
    // exact compare after it means that a path differing only in case reaches the right slot but
    // is still answered with ~0u.
    const u32 at = LowerBound(count, [&](u32 i) { return StrCmpI(PathAt(Target(keys + 4 * i)), path) < 0; });
    return at < count && StrCmp(PathAt(Target(keys + 4 * at)), path) == 0 ? at : NONE;
}

// Meaningful only in files with file numbers; in the others this word is an offset and
// MaterialEffectPath is the one to use.
u32 CAmetFile::MaterialEffectNumber(u32 effect, u32 m) const {
    return Word(MaterialEffectPos(effect, m));
}

const char16_t* CAmetFile::MaterialEffectPath(u32 effect, u32 m) const {
    return PathAt(Target(MaterialEffectPos(effect, m)));
}

u32 CAmetFile::MaterialEffectTexCount(u32 effect, u32 m) const {
    return Word(MaterialEffectPos(effect, m) + 4);
}

void CAmetFile::MaterialEffectTexture(u32 effect, u32 m, u32 i, u32* source, u32* arg) const {
    const u32 pos = MaterialEffectPos(effect, m);
    *source = ArrayWord(pos, 8, i);
    *arg = ArrayWord(pos, 12, i);
}

u32 CAmetFile::MaterialEffectConstCount(u32 effect, u32 m) const {
    return Word(MaterialEffectPos(effect, m) + 16);
}

// The constant stores an index into the names table, whose entries are offsets counted from their
// own positions. So the outer Target resolves the entry and the inner one the table.
const char* CAmetFile::MaterialEffectConstName(u32 effect, u32 m, u32 j) const {
    const u32 index = ArrayWord(MaterialEffectPos(effect, m), 20, j);
    return reinterpret_cast<const char*>(m_bytes.data() + Target(Target(AMET_H_CONST_NAMES) + 4 * index));
}

u32 CAmetFile::MaterialEffectConstKind(u32 effect, u32 m, u32 j) const {
    return ArrayWord(MaterialEffectPos(effect, m), 24, j);
}

// For a fixed constant this is the index to pass to ConstValue; test the kind first, because for
// an animated one it was not held against the value table.
u32 CAmetFile::MaterialEffectConstArg(u32 effect, u32 m, u32 j) const {
    return ArrayWord(MaterialEffectPos(effect, m), 28, j);
}

// Copies without a bounds test, so index must come from a constant of the fixed kind, which Run
// has checked.
void CAmetFile::ConstValue(u32 index, float value[4]) const {
    std::memcpy(value, m_bytes.data() + Target(AMET_H_CONST_VALUES) + 16 * index, 16);
}

u32 CAmetFile::TextureNumber(u32 i) const {
    return Word(Target(AMET_H_TEXTURES) + 4 * i);
}

// The table entry is an offset here and a plain number in TextureNumber; the file-number flag
// decides which of the two applies.
const char16_t* CAmetFile::TexturePath(u32 i) const {
    return PathAt(Target(Target(AMET_H_TEXTURES) + 4 * i));
}

u32 CAmetFile::Color(u32 i) const {
    return Word(Target(AMET_H_COLORS) + 4 * i);
}

// An unknown key leaves the stages, the count and the flags untouched. Layers go in after those
// already there: with 14 present, an effect of 4 layers adds two and the count stops at 16. The
// flags and the returned index are the same whether or not layers were dropped.
u32 AmetAppendLayers(const CAmetFile& file, u32 key, u32 projectionIndex, AmetStage* stages, u32* layerCount,
                     u32* setFlags) {
    const u32 effect = file.FindEffect(key);
    if (effect == NONE)
        return NONE;
    const u32 flags = file.EffectFlags(effect), layers = file.EffectLayerCount(effect);
    for (u32 i = 0; i < layers && *layerCount < AMET_MAX_LAYERS; ++i) {
        AmetStage& stage = stages[(*layerCount)++];
        stage.layer = file.EffectLayer(effect, i);
        stage.transform = (flags & AMET_EFFECT_PROJECTION) ? projectionIndex : 0;
    }
    if (flags & AMET_EFFECT_PARAM_COLOR)
        *setFlags |= 0x1000;
    if (flags & AMET_EFFECT_PROJECTION)
        *setFlags |= 0x800;
    return effect;
}
