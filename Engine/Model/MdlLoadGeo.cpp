// Reading an expanded geometry chunk into the shared geometry record: lights and their tracks,
// layered and binary materials with their codes converted, cloth, lightning, geosets, collision
// layers, streaks, item lists and particle clouds. The file is outside data: every count,
// index and extent the later steps rely on is checked here, and a file that breaks one fails
// with the section's code (or one of ours for the faults the format leaves unchecked).
#include <algorithm>
#include <bit>
#include <cmath>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Model/MdlAmet.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlFvf.h"
#include "Engine/Model/MdlInt.h"
#include "Engine/Model/MdlOverlay.h"
#include "Engine/Model/MdlMtl.h"

namespace {

// Both material kinds are held to MAX_LAYERED, so 254 layered and 254 binary materials can stand
// in one chunk.
constexpr u32 MAX_LAYERED = 254;
constexpr u32 MAX_LAYERS = 127;
constexpr u32 MAX_SLOT_SWITCH = 7;
constexpr u32 PIXEL_SHADER_AMAT = 8;

// Material flags of a file byte.
u32 ConvertMaterialFlags(u32 g) {
    // Bits 0x2 and 0x4 each give a flag of their own, and together a third on top. So 0x6 becomes
    // 0x20000 | 0x80000 | 0x40000 = 0xE0000, while 0x9 becomes 0x80 | 0x40 = 0xC0. Bits from 0x10
    // up are ignored here.
    u32 out = 0;
    if (g & 0x1)
        out |= 0x80;  // GR_MATERIAL_DISABLE_CULLING
    if (g & 0x8)
        out |= 0x40;
    if (g & 0x2)
        out |= 0x20000;
    if (g & 0x4)
        out |= 0x80000;
    if ((g & 0x6) == 0x6)
        out |= 0x40000;
    return out;
}

// Takes the same file byte as ConvertMaterialFlags, and bit 0x2 counts in both. For 0x32 the
// result is 0x2 | 0x4 | 0x8 = 0xE. State bit 0x1 does not come from this byte: Layered() and
// Binary() add it themselves.
u32 ConvertStateFlags(u32 g) {
    return ((g & 0x2) ? 0x2 : 0) | ((g & 0x10) ? 0x4 : 0) | ((g & 0x20) ? 0x8 : 0);
}

// The top bit of the code is dropped before the lookup, so 0x88 reads as 8 and gives 11. Codes 5
// to 7 share 5, codes 8 and 9 share 11, and a code past the table falls back to 0. Clouds() may
// still raise the result for a material that a cloud uses.
u32 ConvertSortOrder(u32 code) {
    static const u32 table[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
    code &= 0x7F;
    return code < 11 ? table[code] : 0;
}

// Table D: the blit slot of a slot byte.
u32 ConvertSlot(u32 b, u32 texture) {
    // The low five bits pick the entry and bit 0x20 is carried over: 0x23 gives table[3] | 0x20 =
    // 0x22. Code 5 counts only when the texture byte has bit 0x80. With it 0x25 gives 0x24;
    // without it the answer is a plain 6, and bit 0x20 is lost, as it is for codes of 7 and up.
    static const u32 table[] = {6, 0, 1, 2, 3, 4, 5};
    u32 code = b & 0x1F;
    if (code >= 7 || (code == 5 && !(texture & 0x80)))
        return 6;
    return table[code] | (b & 0x20);
}

// Seconds to ticks; false for a time outside the clock's range.
bool SecondsToTicks(u8* at) {
    // Works in place: the four bytes hold a float before the call and a signed tick count after
    // it, so a time must be converted once only. 1.5 s becomes 150000. The product is formed in
    // double and tested before the cast, since converting an infinity, a NaN or a value outside
    // the i32 range is undefined in C++. The limit lies near 21474 seconds.
    const float s = std::bit_cast<float>(LoadLe32(at));
    const double t = std::nearbyint((double)s * 100000.0);
    if (!std::isfinite(t) || t < -2147483648.0 || t > 2147483647.0)
        return false;
    StoreLe32(at, (u32)(i32)t);
    return true;
}

// State of one pass over a chunk. The cursor in is shared by the steps, each of which starts where
// the one before stopped, so neither their order nor the number of bytes a step takes can change
// alone. h stays on the header, where most steps find their counts. A step returns 0 to go on or a
// result code that ends the load.
struct GeoReader {
    CModelGeometry* g;
    CMdlReader in;
    const u8* h;

    u32 Lights();
    u32 Anims();
    u32 Layered();
    u32 Binary();
    u32 Cloths();
    u32 Lightnings();
    u32 Geos();
    u32 Collision();
    u32 Meshes();
    u32 Streaks();
    u32 Items();
    u32 Clouds();
};

// Runs before Anims(), which checks its light ids against the count stored here. The count is
// stored only once the records have been read.
u32 GeoReader::Lights() {
    const u32 n = h[48];
    if (n > 4 || !MdlReadFixedSection(in, n, MDL_LIGHT_BYTES, &g->m_lights))
        return 20;
    g->m_lightCount = n;
    return 0;
}

// Animated lights: the light id, a word, four key counts, then each track's key times in
// seconds (made ticks here) and its values: three colour bytes a key, then floats.
u32 GeoReader::Anims() {
    const u32 n = LoadLe16(h + 80);
    if (!n)
        return 0;
    const u32 lights = g->m_lightCount;
    if (!MdlReadSection(
            in, n, 24,
            [lights](const u8* head) -> u64 {
                // Light ids start at 1, so 0 is refused along with anything above the light count.
                // The all-ones length is more than a chunk with a 32-bit size can hold, which
                // makes the section read fail without a separate error path.
                const u32 id = LoadLe32(head);
                if (!id || id > lights)
                    return ~0ull;
                // A key of the first track takes 7 bytes, a four-byte time and three colour bytes;
                // a key of the other three takes 8. The sum is formed in 64 bits so that large
                // counts cannot wrap round to a small length.
                return 7ull * LoadLe32(head + 8) +
                       8ull * ((u64)LoadLe32(head + 12) + LoadLe32(head + 16) + LoadLe32(head + 20));
            },
            &g->m_geoAnims))
        return 20;
    for (u32 i = 0; i < n; ++i) {
        u8* rec = g->m_geoAnims.Rec(i);
        u8* p = rec + 24;
        // Within a track all times come first, then all values, so only the first 4 * keys bytes
        // are converted. With 2 colour keys that is 8 bytes of times, then 6 of colour, and p
        // moves on by 14 to the next track.
        for (u32 track = 0; track < 4; ++track) {
            const u32 keys = LoadLe32(rec + 8 + 4 * track);
            for (u32 k = 0; k < keys; ++k)
                if (!SecondsToTicks(p + 4 * (size_t)k))
                    return 20;
            p += (size_t)keys * (track ? 8 : 7);
        }
    }
    return 0;
}

u32 GeoReader::Layered() {
    const u32 count = h[24];
    const u32 layers = h[28];
    const u32 slotSwitch = LoadLe32(h + 32);
    if (count > MAX_LAYERED || layers > MAX_LAYERS || slotSwitch > MAX_SLOT_SWITCH)
        return 11;
    g->m_layeredSlotSwitch = slotSwitch;
    if (!count)
        return 0;
    // The layers are stored as columns: one array per property, each with an entry for every layer
    // of all the materials. The takes must keep the file's order, and the slot column is there
    // only when the switch is not zero. One Ok() test after the last take covers them all, and no
    // pointer is read before it.
    const u8* recs = in.Take(8ull * count);
    const u8* argA = in.Take(2ull * layers);
    const u8* argB = in.Take(layers);
    const u8* hash = in.Take(4ull * layers);
    const u8* op = in.Take(layers);
    const u8* tex = in.Take(layers);
    const u8* slot = slotSwitch ? in.Take(layers) : nullptr;
    if (!in.Ok())
        return 11;
    g->m_layeredMtls.resize(count);
    u32 sum = 0;
    for (u32 i = 0; i < count; ++i) {
        const u8* r = recs + 8 * (size_t)i;
        MdlLayeredMtl& m = g->m_layeredMtls[i];
        m.flags = ConvertMaterialFlags(r[0]);
        m.stateFlags = ConvertStateFlags(r[0]);
        m.sortOrder = ConvertSortOrder(r[1]);
        m.animHash = LoadLe32(r + 2);
        m.pixelShaderId = r[6];
        m.shaderCount = r[7];
        if (m.pixelShaderId == PIXEL_SHADER_AMAT)
            return MDL_LOAD_BAD_PIXEL_SHADER;
        if (m.shaderCount >= MDLEXP_MAX_MTL_SHADERS)
            return MDL_LOAD_LAYER_COUNT;
        // The sum has to match the header's layer count, because the second loop walks the columns
        // with one running layer index and has no bounds test of its own. Materials with 2 and 3
        // layers need exactly 5 entries in each column.
        sum += m.shaderCount;
    }
    if (sum != layers)
        return 11;
    g->m_layeredLayerCount = layers;
    for (auto& stage : g->m_stages)
        stage.resize(layers);
    // The texture names must be in the record before the chunk is read, since the layers' texture
    // numbers are checked against their count.
    const u32 textureCount = g->m_textureNames.Count();
    u32 layer = 0;
    for (MdlLayeredMtl& m : g->m_layeredMtls) {
        for (u32 k = 0; k < m.shaderCount; ++k, ++layer) {
            const u32 a = MdlConvertLayerArgA(LoadLe16(argA + 2 * (size_t)layer));
            // The byte is signed: 0xFF is -1, and 0xFD, or -3, is the lowest value let through. It
            // is widened with its sign, so -1 is stored in the stage as 0xFFFFFFFF.
            const i32 b = (i8)argB[layer];
            const u32 layerHash = LoadLe32(hash + 4 * (size_t)layer);
            const u32 texture = tex[layer];
            if (b < -3)
                return MDL_LOAD_BAD_TEX_ARRAY;
            // Only the low seven bits are the texture number; bit 0x80 is the one ConvertSlot
            // looks at. A layer whose converted argument has 0x200000 is excused from the range
            // check, so its number may lie past the name list.
            if ((texture & 0x7F) >= textureCount && !(a & 0x200000))
                return 11;
            // A negative argument without flag 0x800 asks for the projection transform. Such a
            // layer may not carry a hash as well, and one of them is enough to set the flag for
            // the whole geometry.
            if (b < 0 && !(a & 0x800)) {
                if (layerHash)
                    return MDL_LOAD_PROJECTED_HASH;
                g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
            }
            if (a & (0x20 | 0x40))
                m.stateFlags |= 0x1;
            // Without a slot column each layer gets 6, the value ConvertSlot also gives for codes
            // it does not take.
            g->m_stages[MDL_STAGE_SLOT][layer] = slot ? ConvertSlot(slot[layer], texture) : 6;
            g->m_stages[MDL_STAGE_ARG_A][layer] = a;
            g->m_stages[MDL_STAGE_ARG_B][layer] = (u32)b;
            g->m_stages[MDL_STAGE_HASH][layer] = layerHash;
            // The file has no column for this stage, so it starts at zero.
            g->m_stages[MDL_STAGE_TRANSFORM][layer] = 0;
            g->m_stages[MDL_STAGE_OP][layer] = MdlConvertLayerOp(op[layer]);
            g->m_stages[MDL_STAGE_TEXTURE][layer] = texture;
        }
    }
    return 0;
}

u32 GeoReader::Binary() {
    const u32 count = h[25];
    const u32 constCount = LoadLe16(h + 26);
    const u32 slotCount = h[29];
    const u32 transformCount = LoadLe16(h + 30);
    // This is the same header word that Layered() reads. Layered() runs first and has already
    // refused values above MAX_SLOT_SWITCH, so the range is not tested again.
    const u32 slotSwitch = LoadLe32(h + 32);
    if (count > MAX_LAYERED || constCount > 255 || transformCount > 255)
        return 11;
    g->m_binarySlotSwitch = slotSwitch;
    if (!count)
        return 0;
    const u8* recs = in.Take(9ull * count);
    const u8* slotArgA = in.Take(2ull * slotCount);
    const u8* slotTex = in.Take(slotCount);
    const u8* slotByte = slotSwitch ? in.Take(slotCount) : nullptr;
    const u8* constFlags = in.Take(4ull * constCount);
    const u8* constKeys = in.Take(4ull * constCount);
    if (!in.Ok())
        return 11;
    g->m_binaryConsts.resize(constCount);
    for (u32 i = 0; i < constCount; ++i) {
        MdlBinaryConst& c = g->m_binaryConsts[i];
        // The names are zero-terminated and of varying length, and they lie between two groups of
        // columns. They have to be walked one by one before the transform columns can be found.
        // For "abc" the cursor moves 4 bytes and the length kept is 3, without the terminator.
        const u8* name = in.Pos();
        while (in.Ok() && in.U8())
            ;
        if (!in.Ok())
            return 11;
        c.name.assign((const char*)name, in.Pos() - name - 1);
        c.flags = LoadLe32(constFlags + 4 * (size_t)i);
        c.key = LoadLe32(constKeys + 4 * (size_t)i);
        c.index = 0;
        c.constId = GrMatConstGet(c.name.c_str());
    }
    const u8* trFlags = in.Take(4ull * transformCount);
    const u8* trKeys = in.Take(4ull * transformCount);
    if (!in.Ok())
        return 11;
    g->m_binaryMtls.resize(count);
    u32 slots = 0, consts = 0, transforms = 0;
    for (u32 i = 0; i < count; ++i) {
        const u8* r = recs + 9 * (size_t)i;
        MdlBinaryMtl& m = g->m_binaryMtls[i];
        m.flags = ConvertMaterialFlags(r[0]);
        // Binary materials get state bit 0x1 in every case, whereas a layered one gets it only
        // from the arguments of its layers.
        m.stateFlags = ConvertStateFlags(r[0]) | 0x1;
        m.nameIndex = r[1];
        m.animHash = LoadLe32(r + 2);
        m.slotCount = r[6];
        // The constants of a material are the half-open range from firstConst to endConst in the
        // shared list. Counts of 2 and 3 give 0 to 2 and 2 to 5. The running total must end at
        // constCount, or the last ranges would point past the list or leave constants without a
        // material.
        m.firstConst = consts;
        consts += r[7];
        m.endConst = consts;
        m.transformCount = r[8];
        slots += m.slotCount;
        transforms += m.transformCount;
    }
    if (consts != constCount)
        return MDL_LOAD_CONST_COUNT;
    // Each material's slots and transforms follow those of the one before: the counts must
    // cover the columns exactly.
    if (slots != slotCount || transforms != transformCount)
        return 11;
    g->m_binarySlots.resize(slotCount);
    for (u32 i = 0; i < slotCount; ++i) {
        const u32 texture = slotTex[i];
        g->m_binarySlots[i] = {MdlConvertLayerArgA(LoadLe16(slotArgA + 2 * (size_t)i)), texture,
                               slotByte ? ConvertSlot(slotByte[i], texture) : 6};
    }
    g->m_binaryTransforms.resize(transformCount);
    for (u32 i = 0; i < transformCount; ++i) {
        const u32 key = LoadLe32(trKeys + 4 * (size_t)i);
        g->m_binaryTransforms[i] = {LoadLe32(trFlags + 4 * (size_t)i), 0, key};
        // A transform without a key needs the identity transform, so a single one makes the
        // geometry reserve it.
        if (!key)
            g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    }
    return 0;
}

// The expanded cloth records stay whole; the build walks them.
u32 GeoReader::Cloths() {
    if (!(LoadLe32(h + 8) & MDL_GEO_FLAG_CLOTH))
        return 0;
    // Unlike the other sections, this one holds its size and count itself, and the header has only
    // the flag that says it is present. With the flag set, a count of zero is an error.
    const u32 size = in.U32();
    const u32 count = in.U32();
    const u8* p = in.Take(size);
    if (!p || !count)
        return 16;
    g->m_cloths.bytes.assign(p, p + size);
    g->m_cloths.count = count;
    g->m_clothCount = count;
    return 0;
}

u32 GeoReader::Lightnings() {
    const u32 a = LoadLe16(h + 82);
    if (!a)
        return 0;
    const u8* systems = in.Take((u64)MDL_LIGHTNING_BYTES * a);
    if (!systems)
        return 27;
    // The two pools behind the systems have no counts of their own: their sizes are the sums of
    // the words at +40 and +44 of each system. At most 65535 systems add up their 32-bit counts in
    // 64 bits, so the sums cannot wrap.
    u64 sources = 0, targets = 0;
    for (u32 i = 0; i < a; ++i) {
        sources += LoadLe32(systems + MDL_LIGHTNING_BYTES * (size_t)i + 40);
        targets += LoadLe32(systems + MDL_LIGHTNING_BYTES * (size_t)i + 44);
    }
    const u8* src = in.Take(MDL_LIGHTNING_SOURCE_BYTES * sources);
    const u8* dst = in.Take(MDL_LIGHTNING_TARGET_BYTES * targets);
    if (!in.Ok())
        return 27;
    g->m_lightningSystems.assign(systems, systems + (size_t)MDL_LIGHTNING_BYTES * a);
    g->m_lightningSources.assign(src, src + MDL_LIGHTNING_SOURCE_BYTES * sources);
    g->m_lightningTargets.assign(dst, dst + MDL_LIGHTNING_TARGET_BYTES * targets);
    g->m_lightningSystemCount = a;
    g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_IDENTITY_SLOT;
    return 0;
}

// Indices are 16 bits wide, so a limit of 0x10000 lets every one through. An empty list passes
// too; callers that need at least one index test the count themselves.
bool IndicesBelow(const u8* p, u32 count, u32 limit) {
    for (u32 i = 0; i < count; ++i)
        if (LoadLe16(p + 2 * (size_t)i) >= limit)
            return false;
    return true;
}

u32 GeoReader::Geos() {
    const u32 n = LoadLe32(h + 68);
    if (n > MDL_GEO_MAX_GEOSETS)
        return 14;
    if (!n)
        return 0;
    // Counts both kinds of material, so Layered() and Binary() must have filled their lists by
    // now.
    const u32 materials = g->MaterialCount();
    u32 maxTransform = 0;
    bool badMaterial = false;
    const bool ok = MdlReadSection(
        in, n, MDL_GEO_HEAD_BYTES,
        [&](const u8* head) -> u64 {
            const u32 full = LoadLe32(head + 4), lod1 = LoadLe32(head + 8), lod2 = LoadLe32(head + 12);
            const u32 v = LoadLe32(head + 16), fvf = LoadLe32(head + 20);
            const u32 groups = LoadLe32(head + 24), transforms = LoadLe32(head + 28),
                      kept = LoadLe32(head + 32);
            if (!full || !v || !groups || !transforms || v > 0x10000 || !(fvf & 0x1))
                return ~0ull;
            // Only noted here: returning the impossible length would end in code 14, and a bad
            // material has a result code of its own. The note counts only if the section itself
            // could be read.
            if (LoadLe16(head) >= materials)
                badMaterial = true;
            // A detail level with the same index count as the level before it has no list of its
            // own. Counts of 300, 300 and 120 mean 420 stored indices, or 840 bytes. The loop
            // further down must use the same rule, or it would look for the vertices and
            // transforms in the wrong place.
            const u64 lists =
                2ull * full + (lod1 != full ? 2ull * lod1 : 0) + (lod2 != lod1 ? 2ull * lod2 : 0);
            return lists + (u64)GrFvfGetSize(MdlFvfToGrFvf(fvf)) * v + 4ull * groups + 4ull * transforms +
                   (u64)MDL_KEPT_VERTEX_BYTES * kept;
        },
        &g->m_geos);
    if (!ok)
        return 14;
    if (badMaterial)
        return MDL_LOAD_BAD_MATERIAL_INDEX;
    for (u32 i = 0; i < n; ++i) {
        u8* head = g->m_geos.Rec(i);
        const u32 full = LoadLe32(head + 4), lod1 = LoadLe32(head + 8), lod2 = LoadLe32(head + 12);
        const u32 v = LoadLe32(head + 16);
        const u32 grFvf = MdlFvfToGrFvf(LoadLe32(head + 20));
        // The vertex format is converted inside the record, so from here on the head holds the Gr
        // form. Running MdlFvfToGrFvf on it again would be wrong; the vertex size below is taken
        // from the converted value directly.
        StoreLe32(head + 20, grFvf);
        const u8* lists = head + MDL_GEO_HEAD_BYTES;
        const u32 listCount = full + (lod1 != full ? lod1 : 0) + (lod2 != lod1 ? lod2 : 0);
        if (!IndicesBelow(lists, listCount, v))
            return 14;
        const u32 groups = LoadLe32(head + 24), transforms = LoadLe32(head + 28);
        const u8* tr = lists + 2 * (size_t)listCount + (size_t)GrFvfGetSize(grFvf) * v + 4 * (size_t)groups;
        for (u32 k = 0; k < transforms; ++k)
            maxTransform = std::max(maxTransform, LoadLe32(tr + 4 * (size_t)k) + 1);
        if (maxTransform > 0x10000)
            return 14;
    }
    g->m_geoCount = n;
    // Three empty handles for each geoset record, to be filled later.
    g->m_geosets.assign(3 * (size_t)n, nullptr);
    // The slot count is only ever raised, since Clouds() adds its own needs to the same number
    // afterwards.
    g->m_transformSlotCount = std::max(g->m_transformSlotCount, maxTransform);
    return 0;
}

u32 GeoReader::Collision() {
    const u32 n = LoadLe16(h + 76);
    g->m_collision.resize(n);
    for (u32 i = 0; i < n; ++i) {
        const u32 count = in.U32(), v = in.U32();
        const u8* idx = in.Take(2ull * count);
        const u8* pos = in.Take(12ull * v);
        // The order of the tests matters: the indices may be looked at only once Ok() has shown
        // that both takes succeeded. A layer without indices or without vertices is an error, not
        // an empty layer.
        if (!in.Ok() || !count || !v || v > 0x10000 || !IndicesBelow(idx, count, v))
            return 14;
        MdlCollisionLayer& layer = g->m_collision[i];
        layer.indices.resize(count);
        for (u32 k = 0; k < count; ++k)
            layer.indices[k] = LoadLe16(idx + 2 * (size_t)k);
        layer.positions.resize(3 * (size_t)v);
        for (size_t k = 0; k < 3 * (size_t)v; ++k)
            layer.positions[k] = std::bit_cast<float>(LoadLe32(pos + 4 * k));
    }
    g->m_collisionCount = n;
    return 0;
}

// Meshes of section flag 0x400: nothing reads them; they are stepped over whole.
u32 GeoReader::Meshes() {
    const u32 n = LoadLe16(h + 78);
    for (u32 i = 0; i < n; ++i) {
        // The first word is dropped, but it has to be read to keep the cursor in step. The two
        // counts after it give the length to skip: two bytes an index and twelve a vertex.
        in.U32();
        const u32 count = in.U32(), v = in.U32();
        if (!in.Ok() || !count || !v || !in.Take(2ull * count + 12ull * v))
            return 14;
    }
    return 0;
}

u32 GeoReader::Streaks() {
    const u32 s = h[49], e = h[50];
    if (!s && !e)
        return 0;
    const u8* systems = in.Take((u64)MDL_STREAK_BYTES * s);
    const u8* emitters = in.Take((u64)MDL_STREAK_EMITTER_BYTES * e);
    // Systems and emitters come together or not at all; one without the other fails. Nothing is
    // copied into the record until the material of each system and the system number of each
    // emitter have been checked.
    if (!in.Ok() || !s || !e)
        return 29;
    const u32 materials = g->MaterialCount();
    for (u32 i = 0; i < s; ++i) {
        const u8* r = systems + MDL_STREAK_BYTES * (size_t)i;
        if (LoadLe32(r + 4) >= materials)
            return 29;
        if ((i32)LoadLe32(r + 8) < 0)
            g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_IDENTITY_SLOT;
    }
    for (u32 i = 0; i < e; ++i)
        if (LoadLe32(emitters + MDL_STREAK_EMITTER_BYTES * (size_t)i + 4) >= s)
            return 29;
    g->m_streakSystems.assign(systems, systems + (size_t)MDL_STREAK_BYTES * s);
    g->m_streakEmitters.assign(emitters, emitters + (size_t)MDL_STREAK_EMITTER_BYTES * e);
    g->m_streakSystemCount = s;
    g->m_streakCount = e;
    return 0;
}

u32 GeoReader::Items() {
    const u32 n = LoadLe32(h + 72);
    // An item list is a four-byte count followed by 8 bytes for each item.
    if (n && !MdlReadSection(
                 in, n, 4, [](const u8* head) { return 8ull * LoadLe32(head); }, &g->m_itemLists))
        return 28;
    return 0;
}

// The cloud block: clouds, emitters, then the obstacle planes with their drags and types.
u32 GeoReader::Clouds() {
    const u32 size = LoadLe32(h + 52);
    if (!size)
        return 0;
    const u32 clouds = LoadLe32(h + 56), emitters = LoadLe32(h + 60), planes = LoadLe32(h + 64);
    if (!clouds || !emitters)
        return 15;
    // The size in the header must equal what the three counts add up to, byte for byte. The
    // pointers worked out from those counts below rely on it.
    const u64 expect =
        (u64)MDL_CLOUD_BYTES * clouds + (u64)MDL_EMITTER_BYTES * emitters + (u64)(MDL_PLANE_BYTES + 8) * planes;
    const u8* p = in.Take(size);
    if (!p || expect != size)
        return 15;
    g->m_clouds.assign(p, p + (size_t)MDL_CLOUD_BYTES * clouds);
    // m_emitters keeps more than emitters: the planes, drags and types stay behind them in the
    // same buffer. The types come last, after MDL_PLANE_BYTES + 4 bytes for each plane. A type
    // above 3 is set to 0 instead of failing the load.
    g->m_emitters.assign(p + (size_t)MDL_CLOUD_BYTES * clouds, p + size);
    u8* types = g->m_emitters.data() + (size_t)MDL_EMITTER_BYTES * emitters + (size_t)(MDL_PLANE_BYTES + 4) * planes;
    for (u32 i = 0; i < planes; ++i)
        if (LoadLe32(types + 4 * (size_t)i) > 3)
            StoreLe32(types + 4 * (size_t)i, 0);

    // Each cloud takes its emitters and planes in order; together they must be the block's.
    const u32 materials = g->MaterialCount();
    std::vector<std::pair<u32, u32>> owner;  // per emitter: cloud, index in cloud
    u64 planeSum = 0;
    for (u32 c = 0; c < clouds; ++c) {
        const u8* rec = g->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * c;
        const i32 slot = (i32)LoadLe32(rec + 4);
        const u32 material = LoadLe32(rec + 8);
        const u32 count = LoadLe32(rec + 80);
        planeSum += LoadLe32(rec + 84);
        if (material >= materials)
            return 15;
        // Compared with what is left, not added to what is used, so a huge count cannot wrap past
        // the test. owner never grows beyond emitters, which keeps the subtraction from going
        // below zero.
        if (count > emitters - owner.size())
            return MDL_LOAD_EMITTERS;
        for (u32 k = 0; k < count; ++k)
            owner.push_back({c, k});
        // A negative slot means the identity slot, so there must be at least one slot in the
        // table. Otherwise the table has to reach the slot named: slot 5 needs 6 entries.
        if (slot < 0) {
            g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_IDENTITY_SLOT;
            g->m_transformSlotCount = std::max(g->m_transformSlotCount, 1u);
        } else {
            if (slot >= 0x10000)
                return 15;
            g->m_transformSlotCount = std::max(g->m_transformSlotCount, (u32)slot + 1);
        }
    }
    if (owner.size() != emitters || planeSum != planes)
        return MDL_LOAD_EMITTERS;
    // Emitters are put in order of the byte at +16, and the stable sort leaves equal ones in file
    // order. The sort moves indices, not records, because owner is still in file order: order[i]
    // leads from the new place back to the old one and so to the right cloud.
    std::vector<u32> order(emitters);
    for (u32 i = 0; i < emitters; ++i)
        order[i] = i;
    const u8* em = g->m_emitters.data();
    std::stable_sort(order.begin(), order.end(), [em](u32 a, u32 b) {
        return em[(size_t)MDL_EMITTER_BYTES * a + 16] < em[(size_t)MDL_EMITTER_BYTES * b + 16];
    });
    std::vector<u8> sorted((size_t)MDL_EMITTER_BYTES * emitters);
    g->m_emitterCloud.resize(emitters);
    g->m_emitterIndexInCloud.resize(emitters);
    for (u32 i = 0; i < emitters; ++i) {
        std::copy_n(em + (size_t)MDL_EMITTER_BYTES * order[i], MDL_EMITTER_BYTES,
                    sorted.data() + (size_t)MDL_EMITTER_BYTES * i);
        g->m_emitterCloud[i] = (u8)owner[order[i]].first;
        g->m_emitterIndexInCloud[i] = (u8)owner[order[i]].second;
    }
    // Only the front of the buffer is written over, so the planes behind the emitters stay where
    // they are.
    std::copy(sorted.begin(), sorted.end(), g->m_emitters.begin());
    for (u32 c = 0; c < clouds; ++c) {
        const u32 material = LoadLe32(g->m_clouds.data() + (size_t)MDL_CLOUD_BYTES * c + 8);
        // Material numbers run through the layered list first and then the binary one: with 3
        // layered materials, number 4 is binary material 1. The range was checked in the loop over
        // the clouds. A layered material that a cloud uses moves from sort order 0 or 11 to 15,
        // and other orders stay.
        if (material < g->m_layeredMtls.size()) {
            MdlLayeredMtl& m = g->m_layeredMtls[material];
            m.stateFlags |= 0x8;
            if (m.sortOrder == 0 || m.sortOrder == 11)
                m.sortOrder = 15;
        } else {
            g->m_binaryMtls[material - g->m_layeredMtls.size()].stateFlags |= 0x8;
        }
    }
    g->m_cloudCount = clouds;
    g->m_emitterCount = emitters;
    g->m_obstaclePlaneCount = planes;
    return 0;
}

}  // namespace

CModelGeometry::~CModelGeometry() {
    // The material sets go first, while the record they belong to is still filled.
    ModelMaterialSetsDestroy(this);
    Clear();
}

void CModelGeometry::Clear() {
    // Handles are closed before the lists that hold them are emptied, since clearing a list would
    // lose the only way to reach them here. The record can be filled again afterwards.
    ModelOverlayCacheFree(this);
    for (HGrTexture& t : m_mipViewTexs)
        HandleCloseSafe(t);
    m_mipViewTexs.clear();
    for (HGrTexture& t : m_baseTexs)
        HandleCloseSafe(t);
    for (u32 i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        HandleCloseSafe(m_sharedBlitTexs[i]);
        HandleCloseSafe(m_secondTexs[i]);
        // These two arrays have a fixed size and are not emptied like the lists, so the old
        // handles are wiped by hand; a second Clear() then finds nothing to close.
        m_sharedBlitTexs[i] = m_secondTexs[i] = nullptr;
    }
    for (HGrGeoset& s : m_geosets)
        HandleCloseSafe(s);
    for (MdlCollisionLayer& l : m_collision)
        HandleCloseSafe(l.geoset);
    m_geometryFlags = 0;
    m_headerWords[0] = m_headerWords[1] = 0;
    m_classFlags = 0;
    m_lightCount = 0;
    m_lights.Clear();
    m_geoAnims.Clear();
    m_transformSlotCount = 0;
    m_cloudCount = m_emitterCount = m_obstaclePlaneCount = 0;
    m_clouds.clear();
    m_emitters.clear();
    m_emitterCloud.clear();
    m_emitterIndexInCloud.clear();
    m_clothCount = 0;
    m_cloths.Clear();
    m_lightningSystemCount = 0;
    m_lightningSystems.clear();
    m_lightningSources.clear();
    m_lightningTargets.clear();
    m_streakSystemCount = m_streakCount = 0;
    m_streakSystems.clear();
    m_streakEmitters.clear();
    m_geoCount = 0;
    m_geos.Clear();
    m_geosets.clear();
    m_sharedReady = false;
    m_collisionCount = 0;
    m_collision.clear();
    m_itemLists.Clear();
    m_textureNames = {};
    m_baseTexs.clear();
    m_secondNames = {};
    m_layeredLayerCount = m_layeredSlotSwitch = 0;
    m_layeredMtls.clear();
    for (auto& s : m_stages)
        s.clear();
    m_binarySlotSwitch = 0;
    m_binaryMtls.clear();
    m_binarySlots.clear();
    m_binaryConsts.clear();
    m_binaryTransforms.clear();
}

u32 CModelGeometry::GeoMaterialIndex(u32 geo) const {
    return LoadLe16(m_geos.Rec(geo));
}

// Level 0 is the full list and 1 and 2 are the reduced ones, read from +4, +8 and +12 of the head.
// The level is not checked: 3 would return the vertex count at +16.
u32 CModelGeometry::GeoIndexCount(u32 geo, u32 level) const {
    return LoadLe32(m_geos.Rec(geo) + 4 + 4 * level);
}

// On failure the record keeps whatever the earlier steps have stored; nothing is undone here.
// m_classFlags is set only when the whole chunk has been accepted.
u32 MdlReadGeometryChunk(CModelGeometry* geom, const u8* data, u32 bytes) {
    GeoReader r{geom, CMdlReader(data, data + bytes), nullptr};
    r.h = r.in.Take(MDL_GEO_EXPANDED_HEADER_BYTES);
    if (!r.h)
        return 3;
    geom->m_headerWords[0] = LoadLe32(r.h + 12);
    geom->m_headerWords[1] = LoadLe32(r.h + 16);
    const u32 classFlags = LoadLe32(r.h + 36);
    // The table is in the order of the sections in the file. It also meets the needs between
    // steps: lights before their tracks, and materials before the geosets, streaks and clouds that
    // name them.
    u32 (GeoReader::*const steps[])() = {&GeoReader::Lights,  &GeoReader::Anims,     &GeoReader::Layered,
                                         &GeoReader::Binary,  &GeoReader::Cloths,    &GeoReader::Lightnings,
                                         &GeoReader::Geos,    &GeoReader::Collision, &GeoReader::Meshes,
                                         &GeoReader::Streaks, &GeoReader::Items,     &GeoReader::Clouds};
    for (auto step : steps)
        if (u32 result = (r.*step)())
            return result;
    // Bytes left over mean that a count and the data disagree, so they fail the load even though
    // each step was content.
    if (!r.in.AtEnd())
        return MDL_LOAD_SIZE;
    if (geom->m_cloudCount || geom->m_clothCount || geom->m_lightningSystemCount)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    // These flags are added to those the steps have set, so a reserve flag may come from a layer
    // or transform as well as from the class flags.
    if (classFlags & 0x1000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
    if (classFlags & 0x10000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    if (classFlags & 0x8000)
        geom->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    geom->m_classFlags = classFlags;
    return MDL_LOAD_OK;
}
