// The effects file: the whole-file check against damaged files, the layer-code conversion, the
// key lookups, layer appending with its 16-layer cap, and the sorted list of effect ids.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "Engine/Model/MdlAmet.h"
#include "Engine/Model/MdlEffectKey.h"
#include "Tools/ModelPack/AmetPack.h"

namespace MdlAmetTests {

namespace {

// Two effects (keys 0x105 and 0x0907), two path-keyed binary materials, a texture, a colour,
// two constant names and a constant value.
ApFile PathFile() {
    ApFile f;
    // A layer is written as operation code, texture type, texture index, argument A bits and
    // argument B. Type 0 indexes the colours and type 1 the texture paths; each table has one
    // entry, so index 1 is the first bad one, which the damage cases use. The keys must ascend, or
    // the load is refused.
    f.effects = {
        {0x105, 0x1, {{1, 0, 0, 0x1 | 0x4, -1}, {12, 1, 0, 0x10, 2}}},
        {0x0907, 0x2, {{4, 2, 0, 0, 0}, {13, 2, 0, 0x1 | 0x2 | 0x4, -3}, {0, 2, 0, 0, 0}}},
    };
    f.materialPaths = {u"fx\\glow.amat", u"stone.amat"};
    // The first list holds texture pairs (source, argument), the second constants (name index,
    // kind, argument). Source 1 and kind 3 make the argument an index into the file's own tables.
    // Source 2 and kind 4 do not: their arguments 3 and 2 load although each table has one entry.
    ApMaterialEffect glow{0, u"fx\\glow2.amat", {{1, 0}, {2, 3}}, {{1, 3, 0}, {0, 4, 2}}};
    ApMaterialEffect none{0, u"", {}, {}};
    f.materialEffects = {{glow, none}, {none, glow}};
    f.constNames = {"glowColor", "glowScale"};
    f.texturePaths = {u"fx\\noise.tex"};
    f.colors = {0xFF00FF00};
    f.constValues = {{0.25f, 0.5f, 0.75f, 1.0f}};
    return f;
}

// The same effects with materials and textures keyed by number. Flag 1 goes with the number
// tables, and the path tables are emptied so that each key has one form. The two empty material
// effects keep number 0.
ApFile NumberFile() {
    ApFile f = PathFile();
    f.flags = 1;
    f.materialPaths.clear();
    f.texturePaths.clear();
    f.materialNumbers = {0x20010, 0x20400};
    f.textureNumbers = {0x30000};
    f.materialEffects[0][0].material = 0x20011;
    f.materialEffects[1][1].material = 0x20012;
    return f;
}

// Copies the word out, so the position needs no alignment. Nothing checks the range: four bytes
// from `at` on must lie inside the buffer.
u32 Get(const std::vector<u8>& b, size_t at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Set(std::vector<u8>* b, size_t at, u32 v) {
    std::memcpy(b->data() + at, &v, 4);
}
// The target of the offset field at `at`.
size_t Target(const std::vector<u8>& b, size_t at) {
    // Offsets count from their own field, not from the start of the file: a field at 20 holding
    // 100 leads to 120.
    return at + Get(b, at);
}

TEST(MdlAmet, WrittenFilesLoadAndAnswerTheirLookups) {
    for (const ApFile& written : {PathFile(), NumberFile()}) {
        CAmetFile file;
        const char* reason = nullptr;
        ASSERT_TRUE(file.Load(ApWrite(written), &reason)) << reason;
        EXPECT_EQ(file.FindEffect(0x105), 0u);
        EXPECT_EQ(file.FindEffect(0x0907), 1u);
        // Misses on both sides of the first key, just past the last one and at both ends of the
        // range; a missing key gives ~0u, not an index.
        for (u32 absent : {0u, 0x104u, 0x106u, 0x0908u, 0xFFFFFFFFu})
            EXPECT_EQ(file.FindEffect(absent), ~0u) << absent;
        EXPECT_EQ(file.EffectFlags(1), 0x2u);
        EXPECT_EQ(file.Color(0), 0xFF00FF00u);
        float value[4];
        file.ConstValue(0, value);
        EXPECT_EQ(value[2], 0.75f);
        // The name goes through an index: constant 0 of this material effect holds name index 1,
        // which is the second entry of the name table.
        EXPECT_STREQ(file.MaterialEffectConstName(0, 0, 0), "glowScale");
        EXPECT_EQ(file.MaterialEffectConstKind(0, 0, 1), 4u);
        u32 source, arg;
        file.MaterialEffectTexture(0, 0, 1, &source, &arg);
        EXPECT_EQ(source, 2u);
        EXPECT_EQ(arg, 3u);
    }
}

TEST(MdlAmet, MaterialKeysByNumberOrByPathFoundExactly) {
    CAmetFile numbers, paths;
    ASSERT_TRUE(numbers.Load(ApWrite(NumberFile())));
    ASSERT_TRUE(paths.Load(ApWrite(PathFile())));
    EXPECT_EQ(numbers.FindMaterialNumber(0x20010), 0u);
    EXPECT_EQ(numbers.FindMaterialNumber(0x20400), 1u);
    EXPECT_EQ(numbers.FindMaterialNumber(0x20011), ~0u);
    EXPECT_EQ(numbers.MaterialEffectNumber(0, 0), 0x20011u);
    // An empty material effect reads back as number 0 here, and as an empty path in the file keyed
    // by paths.
    EXPECT_EQ(numbers.MaterialEffectNumber(0, 1), 0u);
    EXPECT_EQ(numbers.FindMaterialPath(u"stone.amat"), ~0u);  // keys are numbers there
    EXPECT_EQ(numbers.TextureNumber(0), 0x30000u);

    EXPECT_EQ(paths.FindMaterialPath(u"fx\\glow.amat"), 0u);
    EXPECT_EQ(paths.FindMaterialPath(u"stone.amat"), 1u);
    // Found case-insensitively, then held to an exact match.
    EXPECT_EQ(paths.FindMaterialPath(u"Stone.amat"), ~0u);
    // This key would sort between the two stored ones, so the search ends inside the table without
    // a match.
    EXPECT_EQ(paths.FindMaterialPath(u"rock.amat"), ~0u);
    EXPECT_EQ(std::u16string(paths.MaterialEffectPath(0, 0)), u"fx\\glow2.amat");
    EXPECT_EQ(std::u16string(paths.MaterialEffectPath(0, 1)), u"");
    EXPECT_EQ(std::u16string(paths.TexturePath(0)), u"fx\\noise.tex");
}

TEST(MdlAmet, LayerCodesAreConvertedOnce) {
    // Operations by table C; argument A bits mapped, opposite pairs cancelled, then a side
    // without an edge (or an edge without a side) dropped.
    CAmetFile file;
    ASSERT_TRUE(file.Load(ApWrite(PathFile())));
    struct Case {
        u32 effect, layer, op, argA;
        i32 argB;
    } cases[] = {
        {0, 0, 3, 0x1 | 0x8, -1},  // 0x1|0x4 -> side 0x1 with edge 0x8
        {0, 1, 6, 0x200000, 2},    // 0x10 -> 0x200000, outside the pairs
        {1, 0, 7, 0, 0},
        {1, 1, 0, 0, -3},  // code 13 has no operation; 0x1|0x2 cancel, the edge 0x8 goes
        {1, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const AmetLayer l = file.EffectLayer(c.effect, c.layer);
        EXPECT_EQ(l.op, c.op) << c.effect << "/" << c.layer;
        EXPECT_EQ(l.argA, c.argA) << c.effect << "/" << c.layer;
        EXPECT_EQ(l.argB, c.argB) << c.effect << "/" << c.layer;
    }
    // Bits 0x4 and 0x8 become the edges 0x8 and 0x20. In the first pair side 0x1 has no edge and
    // goes, leaving what 0x20 maps to; in the third, 0x4 gives an edge without a side, and nothing
    // is left.
    for (const auto& [in, out] : std::vector<std::pair<u32, u32>>{
             {0x1 | 0x20, 0x40000}, {0x2 | 0x8, 0x2 | 0x20}, {0x4 | 0x800, 0}, {0x10000, 0x80000}})
        EXPECT_EQ(MdlConvertLayerArgA(in), out) << in;
}

TEST(MdlAmet, DamagedFilesAreRefusedAndLeaveTheFileEmpty) {
    using Patch = std::function<void(std::vector<u8>*)>;
    const std::vector<u8> good = ApWrite(PathFile());
    // Positions inside the written file.
    const size_t effect0 = Target(good, Target(good, 28));
    // Two hops: the header field at 40 leads to a table of offsets, and the first of these leads
    // to the record.
    const size_t row0 = Target(good, Target(good, 40));
    // Each patch breaks one rule of a file that otherwise loads. Where a second word would also be
    // refused, it is set to a good value: the short header clears its limit, and the constant
    // value case clears the second index.
    struct Case {
        const char* name;
        Patch patch;
    } cases[] = {
        {"version 2", [](auto* b) { Set(b, 4, 2); }},
        {"magic", [](auto* b) { (*b)[0] = 'B'; }},
        {"twelve bytes", [](auto* b) { b->resize(12); }},
        {"limit at the size", [](auto* b) { Set(b, 8, (u32)b->size()); }},
        {"short header", [](auto* b) { b->resize(60); Set(b, 8, 0); }},
        {"effect count past the size", [](auto* b) { Set(b, 16, 0x40000000); }},
        {"effect keys out of the file", [](auto* b) { Set(b, 20, (u32)b->size()); }},
        {"effect keys before the file", [](auto* b) { Set(b, 20, 0xFFFFFF00); }},
        {"keys not ascending", [](auto* b) { Set(b, Target(*b, 20), 0x1000); }},
        {"effect record out of the file", [](auto* b) { Set(b, Target(*b, 28), 0x7FFFFFF0); }},
        {"layer count past the size", [&](auto* b) { Set(b, effect0 + 4, 0x10000000); }},
        {"texture type 3", [&](auto* b) { Set(b, Target(*b, effect0 + 12), 3); }},
        {"colour index", [&](auto* b) { Set(b, Target(*b, effect0 + 16), 1); }},
        {"texture index", [&](auto* b) { Set(b, Target(*b, effect0 + 16) + 4, 1); }},
        {"coordinate source below -3", [&](auto* b) { Set(b, Target(*b, effect0 + 24), (u32)-4); }},
        {"material keys out of order", [](auto* b) { Set(b, Target(*b, 36) + 4, Get(*b, Target(*b, 36) + 4) - 4); }},
        {"material effect row out of the file", [](auto* b) { Set(b, Target(*b, 40), (u32)b->size()); }},
        {"texture source 3", [&](auto* b) { Set(b, Target(*b, row0 + 8), 3); }},
        {"table texture index", [&](auto* b) { Set(b, Target(*b, row0 + 12), 1); }},
        {"constant kind 5", [&](auto* b) { Set(b, Target(*b, row0 + 24), 5); }},
        {"constant name index", [&](auto* b) { Set(b, Target(*b, row0 + 20), 0x1000000); }},
        {"constant value index", [&](auto* b) { Set(b, Target(*b, row0 + 28) + 4, 0); Set(b, Target(*b, row0 + 28), 0x100000); }},
        // The first effect's layer operations lie over a material effect's constant-name and
        // kind offsets: converting the codes would move them.
        {"layer codes over offsets", [&](auto* b) { Set(b, effect0 + 8, (u32)(row0 + 20 - (effect0 + 8))); }},
        {"odd path", [](auto* b) { Set(b, Target(*b, 56), Get(*b, Target(*b, 56)) + 1); }},
        {"unterminated path", [](auto* b) {
             const size_t field = Target(*b, 56);
             // The last four bytes become two nonzero UTF-16 units, and the path's offset is aimed
             // at them, so the text reaches the end of the file without a terminator.
             Set(b, b->size() - 4, 0xFFFFFFFF);
             Set(b, field, (u32)(b->size() - 4 - field));
         }},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so damage does not add up and the positions taken
        // from the good file still hold.
        std::vector<u8> bytes = good;
        c.patch(&bytes);
        CAmetFile file;
        const char* reason = nullptr;
        EXPECT_FALSE(file.Load(std::move(bytes), &reason)) << c.name;
        EXPECT_NE(reason, nullptr) << c.name;
        EXPECT_FALSE(file.IsLoaded());
        // The undamaged file has this key, so a miss shows that nothing of the refused file can be
        // looked up.
        EXPECT_EQ(file.FindEffect(0x105), ~0u) << c.name;
    }
}

TEST(MdlAmet, LayersAppendUpToSixteenWithTheEffectsFlags) {
    CAmetFile file;
    ASSERT_TRUE(file.Load(ApWrite(PathFile())));
    // Effect flag 0x1 comes out as 0x1000 and 0x2 as 0x800, even when the stages are full and no
    // layer is added. Only the effect with 0x2 passes the given transform, 7, on to its stages;
    // the other leaves 0.
    struct Case {
        u32 key, before, after, setFlags, transform;
    } cases[] = {
        {0x105, 0, 2, 0x1000, 0},
        {0x0907, 3, 6, 0x800, 7},
        {0x0907, 14, 16, 0x800, 7},  // the third layer is cut
        {0x0907, 16, 16, 0x800, 7},
    };
    for (const Case& c : cases) {
        AmetStage stages[AMET_MAX_LAYERS] = {};
        u32 count = c.before, flags = 0;
        EXPECT_NE(AmetAppendLayers(file, c.key, 7, stages, &count, &flags), ~0u);
        EXPECT_EQ(count, c.after);
        EXPECT_EQ(flags, c.setFlags);
        // Stages are filled from the old count on, so stage i holds the effect's layer i - before.
        // From 14, layers 0 and 1 land in stages 14 and 15.
        for (u32 i = c.before; i < c.after; ++i) {
            EXPECT_EQ(stages[i].transform, c.transform);
            EXPECT_EQ(stages[i].layer.op, file.EffectLayer(file.FindEffect(c.key), i - c.before).op);
        }
    }
    AmetStage stages[AMET_MAX_LAYERS];
    u32 count = 0, flags = 0;
    // An unknown key and a file that was never loaded both give ~0u, and the count stays as it
    // was.
    EXPECT_EQ(AmetAppendLayers(file, 0x0908, 0, stages, &count, &flags), ~0u);
    CAmetFile empty;
    EXPECT_EQ(AmetAppendLayers(empty, 0x105, 0, stages, &count, &flags), ~0u);
    EXPECT_EQ(count, 0u);
}

TEST(MdlEffectKey, SortedIdsAndTheirKey) {
    // Ids are kept in descending order with zeros behind them, and the first id is the key's
    // lowest byte: 9, 7, 5 give 9 + (7 << 8) + (5 << 16) = 0x050709. The order of adding therefore
    // does not change the key. A full list drops its smallest id for a larger one.
    struct Case {
        std::vector<int> steps;  // positive: add, negative: remove
        std::array<u8, 4> ids;
        u32 key;
    } cases[] = {
        {{5, 9, 7}, {9, 7, 5, 0}, 0x00050709},
        {{7, 5, 9}, {9, 7, 5, 0}, 0x00050709},
        {{9, 8, 7, 6, 5}, {9, 8, 7, 6}, 0x06070809},
        {{9, 8, 7, 6, 10}, {10, 9, 8, 7}, 0x0708090A},
        {{9, 8, 7, -8}, {9, 7, 0, 0}, 0x0709},
        {{9, 8, 7, -4}, {9, 8, 7, 0}, 0x070809},
        {{9, 9, 0}, {9, 0, 0, 0}, 9},
        {{255, 1, -255}, {1, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        u8 ids[4] = {};
        for (int s : c.steps)
            if (s >= 0)
                ModelEffectListAdd(ids, (u32)s);
            else
                ModelEffectListRemove(ids, (u32)-s);
        const std::array<u8, 4> got = {ids[0], ids[1], ids[2], ids[3]};
        EXPECT_EQ(got, c.ids);
        EXPECT_EQ(ModelEffectKey(ids), c.key);
    }
    // In a full list an id below the smallest, a duplicate and 0 are refused, as is removing an
    // absent id. The refusals leave the list alone, so 6 is still there to remove at the end.
    u8 ids[4] = {9, 8, 7, 6};
    EXPECT_FALSE(ModelEffectListAdd(ids, 5));
    EXPECT_FALSE(ModelEffectListAdd(ids, 8));
    EXPECT_FALSE(ModelEffectListAdd(ids, 0));
    EXPECT_FALSE(ModelEffectListRemove(ids, 4));
    EXPECT_FALSE(ModelEffectListRemove(ids, 0));
    EXPECT_TRUE(ModelEffectListRemove(ids, 6));
    // Ids are stored as bytes, where 256 would become 0, the mark of a free slot; the add stops
    // the program instead.
    EXPECT_DEATH(ModelEffectListAdd(ids, 256), "id<=255");
}

}  // namespace

}  // namespace MdlAmetTests
