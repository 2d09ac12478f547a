// Materials and material programs: the shared tables, the collage, the shaders of the layer,
// stage and program forms, the material record and the five creators.
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/ProcTable.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterialInt.h"

namespace {

enum : u32 {
    FORM_BINARY = 0,
    FORM_LAYERS = 1,
    FORM_STAGES = 2,
    FORM_PROGRAMS = 3,
    // The count of forms: it sizes the shader tables and is the limit the shader destructor tests
    // m_form against.
    FORMS = 4,
};

const u32 SHADER_LINK = LINK_OFFSET(CGrShader, m_link);
const u32 MATERIAL_LINK = LINK_OFFSET(CGrMaterial, m_link);

// Every shared table of the module; an object leaves its table when its last reference goes.
struct GrMaterialTables {
    THashTable<CGrCollage> collages{LINK_OFFSET(CGrCollage, m_link)};
    THashTable<CGrConstNames> names{LINK_OFFSET(CGrConstNames, m_link)};
    THashTable<CGrMaterialProgram> programs{LINK_OFFSET(CGrMaterialProgram, m_link)};
    // One table for each form, because the compare callbacks cast the entries they get to the
    // class of that form. The cast holds only while binary, layer and stage shaders never mix; the
    // stage and program forms use the same class but compare by different rules.
    THashTable<CGrShader> shaders[FORMS] = {THashTable<CGrShader>(SHADER_LINK), THashTable<CGrShader>(SHADER_LINK),
                                            THashTable<CGrShader>(SHADER_LINK), THashTable<CGrShader>(SHADER_LINK)};
    // Creators of layers, stages and programs; files and embedded data.
    THashTable<CGrMaterial> materials[2] = {THashTable<CGrMaterial>(MATERIAL_LINK),
                                            THashTable<CGrMaterial>(MATERIAL_LINK)};
};

GrMaterialTables& Tables() {
    // Built on the first call, so the tables exist whenever a creator or destructor first asks for
    // them, whatever the order of static initialisation.
    static GrMaterialTables s_tables;
    return s_tables;
}

// The answers of modules not built yet.
bool NoTextureIsIdle(CHandleObject*) {
    return true;
}
u32 NoTextureGetCopyCount() {
    return 0;
}
u32 NoTextureGetType(CHandleObject*) {
    return 0;
}
u32 NoTextureGetDataId(CHandleObject*) {
    return DDI_INVALID_ID;
}
bool NoStageCompilePass(u32, const u32*, const u32*, u32, u32*, GrStageRecord*, u32*) {
    return false;
}

// With these answers every texture counts as idle, the copy count stays 0 so collages never
// refresh their ids, and no pass compiles.
constexpr GrMaterialSlots s_empty = {
    .textureIsIdle = NoTextureIsIdle,
    .textureGetCopyCount = NoTextureGetCopyCount,
    .textureGetType = NoTextureGetType,
    .textureGetDataId = NoTextureGetDataId,
    .stageCompilePass = NoStageCompilePass,
};

// Constant initialisation fills the slots before any dynamic initialiser runs, so a call through
// them never meets a null function pointer at start-up.
constinit GrMaterialSlots s_slots = s_empty;

template <class T>
void LeaveTable(THashTable<T>& table, T* entry) {
    // An object may be destroyed without ever having been entered, as the spare candidate in
    // ShareShader is, so the link is tested first.
    if (table.IsLinked(entry))
        table.Unlink(entry);
}

u32 HashPointer(u32 state, const void* pointer) {
    // Hashes the address, not the object behind it. That is enough for shared objects, where equal
    // contents already mean the same pointer, and an entry's own reference keeps the address from
    // being reused while the entry lives.
    const u64 value = (u64)(uintptr_t)pointer;
    return HashBytes(state, &value, sizeof value);
}

template <class T>
u32 HashVector(u32 state, const std::vector<T>& v) {
    // An empty vector leaves the state as it was. The elements are hashed as raw bytes, so T must
    // have no padding, or equal values could hash differently.
    return v.empty() ? state : HashBytes(state, v.data(), v.size() * sizeof(T));
}

bool SameStages(const std::vector<GrStageRecord>& a, const std::vector<GrStageRecord>& b) {
    return a.size() == b.size() && (a.empty() || !std::memcmp(a.data(), b.data(), a.size() * sizeof(GrStageRecord)));
}

CHandleObject* ResolveTexture(const void* handle) {
    // A null handle gives null without a lookup. The stage creator accepts that as a stage with no
    // texture; the other creators assert on it.
    return handle ? HandleLookup(handle, GR_TEXTURE_KEY) : nullptr;
}

// The collage of the textures, shared, with one reference taken.
CGrCollage* GetCollage(u32 count, CHandleObject* const* textures) {
    GrMaterialTables& t = Tables();
    // The key is the list of texture pointers in order, so the same textures in another order make
    // another collage. A count of 0 hashes to the seed, and all materials without textures share
    // one empty collage.
    const u32 hash = count ? HashBytes(BYTE_HASH_SEED, textures, count * sizeof(*textures)) : BYTE_HASH_SEED;
    CGrCollage* collage = t.collages.Find(hash, [count, textures](const CGrCollage* c) {
        return c->m_textures.size() == count &&
               (!count || !std::memcmp(c->m_textures.data(), textures, count * sizeof(*textures)));
    });
    if (!collage) {
        collage = new CGrCollage;
        collage->m_textures.assign(textures, textures + count);
        collage->m_dataIds.resize(count);
        // The copy count is read before the data ids. If it moves on later, Refresh sees a
        // difference and reads the ids again.
        collage->m_generation = s_slots.textureGetCopyCount();
        for (u32 i = 0; i < count; ++i) {
            // One reference for each entry, so a texture listed twice is held twice; the
            // destructor drops them the same way.
            textures[i]->IncRef();
            if (s_slots.textureGetType(textures[i]) == DDI_TEXTURE_CUBE)
                collage->m_cubeMask |= 1u << (i & 31);
            collage->m_dataIds[i] = s_slots.textureGetDataId(textures[i]);
        }
        collage->GrIdRegister(GR_ID_COLLAGE);
        t.collages.Add(collage, hash);
    }
    // Reached by the found and the new collage alike, so the caller owns exactly one reference in
    // both cases. ShareMaterial takes it over.
    collage->IncRef();
    return collage;
}

// Enters a new shader in its form's table, or gives the equal one there; either way with one
// reference taken. The candidate is destroyed when an equal one exists.
template <class Eq>
CGrShader* ShareShader(CGrShader* candidate, u32 form, u32 hash, Eq&& equal) {
    THashTable<CGrShader>& table = Tables().shaders[form];
    candidate->m_form = form;
    // Only the flag bits in GR_SHADER_SHARE_MASK have to match. The shader returned can therefore
    // differ from the candidate in the other bits, and callers must read the flags from the
    // result.
    CGrShader* found = table.Find(hash, [&](const CGrShader* s) {
        return ((s->m_flags ^ candidate->m_flags) & GR_SHADER_SHARE_MASK) == 0 && equal(s);
    });
    // The candidate is gone after this branch, along with the references its destructor drops.
    // Callers must go on with the returned pointer only.
    if (found) {
        delete candidate;
        found->IncRef();
        return found;
    }
    // The id is taken only once the candidate is known to stay, so discarded candidates use up
    // none.
    candidate->GrIdRegister(GR_ID_MATERIAL);
    table.Add(candidate, hash);
    candidate->IncRef();
    return candidate;
}

// The record of the parts, shared; the references of collage and shader pass to a new record
// and are dropped when an equal record exists. No reference is taken on the result.
CGrMaterial* ShareMaterial(CGrCollage* collage, CGrShader* shader, u32 flags, u32 sortOrder, bool binary) {
    THashTable<CGrMaterial>& table = Tables().materials[binary ? 1 : 0];
    // The sort order is left out of the hash and settled by the compare, which ignores it for
    // binary records. GrMaterialRehash must build its hash from the same parts in the same order,
    // or Find would miss the entries it moved.
    const u32 hash = HashPointer(HashPointer(HashBytes(BYTE_HASH_SEED, &flags, 4), collage), shader);
    CGrMaterial* found = table.Find(hash, [&](const CGrMaterial* m) {
        return m->m_collage == collage && m->m_shader == shader && m->m_flags == flags &&
               (binary || m->m_sortOrder == sortOrder);
    });
    // The found record holds its own references on this collage and shader, so dropping the
    // caller's cannot destroy them.
    if (found) {
        collage->DecRef();
        shader->DecRef();
        return found;
    }
    auto* material = new CGrMaterial;
    material->m_collage = collage;
    material->m_shader = shader;
    material->m_flags = flags;
    material->m_sortOrder = sortOrder;
    material->m_binary = binary;
    // Layer, stage and program records are complete here. A binary record starts unbuilt, and
    // GrMaterialBuild runs when a getter first needs its shader data.
    material->m_built = !binary;
    table.Add(material, hash);
    return material;
}

// The shader flag of a material drawn first.
u32 SortFlag(u32 sortOrder) {
    return sortOrder == 1 ? (u32)GR_SHADER_SORT_FIRST : 0u;
}

u32 ChooseSortOrder(u32 sortOrder, u32 materialFlags, u32 shaderFlags) {
    // An explicit order goes through GrSortCheck; only GR_SORT_DEFAULT is worked out from the
    // flags. The shader flags passed in must be those of the shared shader, since that is the one
    // the material will draw with.
    return sortOrder == GR_SORT_DEFAULT ? GrSortDefault(materialFlags, shaderFlags) : GrSortCheck(sortOrder, shaderFlags);
}

HGrMaterial MakeHandle(CGrMaterial* material) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    return reinterpret_cast<HGrMaterial>(HandleCreate(material, "HGrMaterial", GR_MATERIAL_KEY));
}

// Checks of the layer creators' texture flags.
void CheckLayerFlags(u32 layerCount, const u32* flags) {
    bool anyDxtl = false;
    bool anyConstant = false;
    for (u32 i = 0; i < layerCount; ++i) {
        const u32 f = flags[i];
        const u32 opArgs = f & GR_TEXFLAG_OP_ARG_MASK;
        // Across the next checks an op argument and a colour or alpha argument come together or
        // not at all, and the identity flag needs an op argument.
        ASSERTMSG(!(f & GR_TEXFLAG_TEXTURE_IDENTITY) || opArgs, "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || opArg");
        ASSERTMSG(!opArgs == !(f & GR_TEXFLAG_ARG_MASK), "!opArg == !(flags & GR_TEXFLAG_ARG_MASK)");
        // Clearing the lowest set bit must leave nothing: 4 & 3 is 0 and passes, 6 & 5 is 4 and
        // fails. No bit at all passes too.
        ASSERTMSG((opArgs & (opArgs - 1)) == 0, "at most one op argument");
        ASSERTMSG(std::popcount(f & GR_TEXFLAG_ARG_COLOR_MASK) <= 1, "at most one colour argument");
        ASSERTMSG(std::popcount(f & GR_TEXFLAG_ARG_ALPHA_MASK) <= 1, "at most one alpha argument");
        ASSERTMSG(!(f & GR_TEXFLAG_DXTL) || !opArgs, "!(flags & GR_TEXFLAG_DXTL) || !opArg");
        anyDxtl |= (f & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (f & (GR_TEXFLAG_COLOR_CONSTANT | GR_TEXFLAG_ALPHA_CONSTANT)) != 0;
    }
    // This rule spans the whole material: a DXTL flag on one layer excludes a constant argument on
    // every other layer, not just on its own.
    ASSERTMSG(!anyDxtl || !anyConstant, "!anyDxtl || !anyConstant");
}

// The layer form from texture objects; the record with no reference taken.
CGrMaterial* CreateLayers(u32 layerCount, CHandleObject* const* textures, const u32* ops, const u32* flags,
                          const i32* sets, const i32* slots, u32 materialFlags, u32 sortOrder) {
    // A later layer that loads replaces what the layers below it produce.
    u32 first = 0;
    // Searches from the top down to layer 1; layer 0 needs no test because first is already 0.
    // With four layers and a load at layer 2, first becomes 2 and n is 2, so layers 0 and 1 reach
    // neither the shader nor the collage.
    for (u32 i = layerCount; i-- > 1;) {
        if (ops[i] == GR_TEXOP_LOAD) {
            first = i;
            break;
        }
    }
    const u32 n = layerCount - first;
    auto* shader = new CGrLayerShader;
    shader->m_ops.assign(ops + first, ops + layerCount);
    shader->m_layerFlags.assign(n, 0);
    shader->m_sets.assign(n, 0);
    shader->m_slots.assign(n, -1);
    for (u32 i = 0; i < n; ++i) {
        const u32 op = ops[first + i];
        u32 f = flags ? flags[first + i] : 0;
        // The flag is kept for these six ops only. Clearing it elsewhere before the hash and the
        // compare lets materials that differ only in a flag without use share one shader.
        if (!(op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8))
            f &= ~GR_TEXFLAG_ALPHA_KEEP;
        shader->m_layerFlags[i] = f;
        if (sets)
            shader->m_sets[i] = sets[first + i];
        // A slot is stored only for a layer with the transform flag and is -1 otherwise, so a
        // stray value in slots cannot split equal shaders. With the flag but no slots array it is
        // 0; the stage and program forms store -1 in that case.
        if (f & GR_TEXFLAG_TRANSFORM)
            shader->m_slots[i] = slots ? slots[first + i] : 0;
    }
    // Checks the layers that are left, with their flags already cleaned. Layers dropped below a
    // load are not checked.
    CheckLayerFlags(n, shader->m_layerFlags.data());
    const GrStageDerived d = GrStageDeriveLayers(n, shader->m_ops.data(), shader->m_layerFlags.data(),
                                                 shader->m_sets.data(), shader->m_slots.data());
    // The flags must be complete before the hash, which covers them.
    shader->m_flags = GrShaderFlagsFromMaterial(materialFlags) | d.flags |
                      SortFlag(sortOrder);
    shader->m_texArrayRange = d.texArrayRange;
    shader->m_transformCount = d.transformCount;
    u32 hash = HashBytes(BYTE_HASH_SEED, &shader->m_flags, 4);
    for (u32 i = n; i-- > 0;) {
        // All four values the compare looks at go into the hash for each layer. The layers are
        // taken from last to first; the order is free as long as every call uses the same one.
        const u32 words[4] = {shader->m_ops[i], (u32)shader->m_sets[i], (u32)shader->m_slots[i],
                              shader->m_layerFlags[i]};
        hash = HashBytes(hash, words, sizeof words);
    }
    CGrCollage* collage = GetCollage(n, textures + first);
    CGrShader* shared = ShareShader(shader, FORM_LAYERS, hash, [shader](const CGrShader* s) {
        const auto* o = static_cast<const CGrLayerShader*>(s);
        return o->m_ops == shader->m_ops && o->m_layerFlags == shader->m_layerFlags && o->m_sets == shader->m_sets &&
               o->m_slots == shader->m_slots;
    });
    // Read from the shared shader, because the candidate may have been destroyed and the shared
    // flags can differ outside the share mask.
    const u32 shaderFlags = shared->m_flags;
    return ShareMaterial(collage, shared, GrMaterialKeptFlags(materialFlags, shaderFlags),
                         ChooseSortOrder(sortOrder, materialFlags, shaderFlags), false);
}

// The shader of a stored pass list, shared; one reference taken.
CGrShader* ShareStageShader(CGrStageShader* shader, u32 form) {
    // For the stage form only the records are hashed; the pass counts are left to the compare, so
    // two lists that differ only in counts meet in one bucket and are still kept apart.
    u32 hash = HashVector(BYTE_HASH_SEED, shader->m_stages);
    if (form == FORM_PROGRAMS) {
        hash = HashBytes(hash, &shader->m_flags, 4);
        hash = HashVector(hash, shader->m_counts);
        // m_pixel and m_vertex have one entry for each pass, so one index serves both. A pass with
        // no vertex program hashes a null pointer.
        for (size_t p = 0; p < shader->m_pixel.size(); ++p) {
            hash = HashPointer(hash, shader->m_pixel[p]);
            hash = HashPointer(hash, shader->m_vertex[p]);
        }
        return ShareShader(shader, form, hash, [shader](const CGrShader* s) {
            const auto* o = static_cast<const CGrStageShader*>(s);
            // The cheap compares come first, and the size test also keeps the loop below inside
            // both lists.
            if (o->m_counts != shader->m_counts || o->m_pixel != shader->m_pixel || o->m_vertex != shader->m_vertex ||
                o->m_stages.size() != shader->m_stages.size())
                return false;
            for (size_t i = 0; i < o->m_stages.size(); ++i) {
                const GrStageRecord& a = o->m_stages[i];
                const GrStageRecord& b = shader->m_stages[i];
                // Only these four fields are compared. In this form the argument mask, alpha op
                // and texture layer follow from the record's place in its pass, and the program
                // ids follow from the program pointers already compared.
                if (a.colorOp != b.colorOp || a.texFlags != b.texFlags || a.texArray != b.texArray ||
                    a.texTransform != b.texTransform)
                    return false;
            }
            return true;
        });
    }
    return ShareShader(shader, form, hash, [shader](const CGrShader* s) {
        const auto* o = static_cast<const CGrStageShader*>(s);
        return o->m_counts == shader->m_counts && SameStages(o->m_stages, shader->m_stages);
    });
}

constexpr u32 BLEND_STORED[6] = {1, 2, 4, 5, 7, 8};  // blends 17 to 22

}  // namespace

void GrMaterialSetSlots(const GrMaterialSlots* slots) {
    ProcTableSet(&s_slots, slots, s_empty);
}

const GrMaterialSlots& GrMaterialGetSlots() {
    return s_slots;
}

bool GrMaterialCompilePass(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                           GrStageRecord* stages, u32* done) {
    // Until a stage compiler is set, the default slot returns false and leaves the output arrays
    // untouched.
    return s_slots.stageCompilePass(layerCount, ops, flags, pass, stageCounts, stages, done);
}

CGrCollage::~CGrCollage() {
    // The entry leaves the table first, so no lookup can reach a collage whose textures are
    // already released.
    LeaveTable(Tables().collages, this);
    for (CHandleObject* texture : m_textures)
        texture->DecRef();
}

void CGrCollage::Refresh() {
    const u32 generation = s_slots.textureGetCopyCount();
    // Any difference counts, not just a higher number, so a counter that wraps is noticed as well.
    // On a change all ids are read again, as the count does not tell which texture moved.
    if (generation == m_generation)
        return;
    m_generation = generation;
    for (size_t i = 0; i < m_textures.size(); ++i)
        m_dataIds[i] = s_slots.textureGetDataId(m_textures[i]);
}

bool CGrCollage::IsReady() {
    // The answer sticks: once all textures have been idle together the collage stays ready and
    // they are not asked again. A collage without textures is ready at the first call.
    if (m_ready)
        return true;
    for (CHandleObject* texture : m_textures)
        if (!s_slots.textureIsIdle(texture))
            return false;
    m_ready = true;
    return true;
}

CGrShader::~CGrShader() {
    // m_form indexes the table array, so a shader that was never given a form must not reach it.
    if (m_form < FORMS)
        LeaveTable(Tables().shaders[m_form], this);
}

CGrStageShader::~CGrStageShader() {
    for (CGrMaterialProgram* p : m_pixel)
        p->DecRef();
    // Unlike the pixel entries, an entry here is null for a pass without a vertex program.
    for (CGrMaterialProgram* p : m_vertex)
        if (p)
            p->DecRef();
}

bool CGrStageShader::GetPassStages(u32 pass, u32* stageCounts, GrStageRecord* stages, u32* lastPass) {
    // stageCounts[pass] is the room in the caller's array on entry and the number of records on
    // return. If the pass does not exist or does not fit, nothing is written.
    if (pass >= m_counts.size() || m_counts[pass] > stageCounts[pass])
        return false;
    // The passes lie end to end in m_stages. With counts {3, 2}, pass 1 starts at record 3, copies
    // 2 records to the front of stages and sets lastPass to 1.
    u32 start = 0;
    for (u32 p = 0; p < pass; ++p)
        start += m_counts[p];
    std::memcpy(stages, m_stages.data() + start, m_counts[pass] * sizeof(GrStageRecord));
    stageCounts[pass] = m_counts[pass];
    *lastPass = pass + 1 == m_counts.size();
    return true;
}

CGrConstNames::~CGrConstNames() {
    LeaveTable(Tables().names, this);
}

CGrMaterialProgram::~CGrMaterialProgram() {
    LeaveTable(Tables().programs, this);
    if (m_names)
        m_names->DecRef();
}

CGrMaterial::~CGrMaterial() {
    // m_binary picks the table here as it did in ShareMaterial, so it must not change while the
    // record is linked.
    LeaveTable(Tables().materials[m_binary ? 1 : 0], this);
    m_collage->DecRef();
    m_shader->DecRef();
}

void GrMaterialRehash(CGrMaterial* material) {
    // Flags, collage and shader make up the key. After a change to any of them the record has to
    // be entered again through here, or ShareMaterial would not find it under its new key.
    THashTable<CGrMaterial>& table = Tables().materials[material->m_binary ? 1 : 0];
    LeaveTable(table, material);
    const u32 hash =
        HashPointer(HashPointer(HashBytes(BYTE_HASH_SEED, &material->m_flags, 4), material->m_collage), material->m_shader);
    table.Add(material, hash);
}

CGrBinaryShader* GrMaterialGetBinaryShader(CGrMaterialData* data, u32 flags, u32 transformCount,
                                           const u32* transforms, bool exact) {
    auto* shader = new CGrBinaryShader;
    // The shader owns this reference on the data record, which also keeps the hashed data address
    // from being reused.
    data->IncRef();
    shader->m_data = data;
    shader->m_flags = flags;
    shader->m_transforms.assign(transforms, transforms + transformCount);
    // The flags stay out of the hash, so a lookup that is not exact can find a shader whose flags
    // differ outside the share mask. With exact set, the compare asks for all flag bits to be
    // equal.
    const u32 hash = HashVector(HashPointer(BYTE_HASH_SEED, data), shader->m_transforms);
    return static_cast<CGrBinaryShader*>(ShareShader(shader, FORM_BINARY, hash, [shader, exact](const CGrShader* s) {
        const auto* o = static_cast<const CGrBinaryShader*>(s);
        return (!exact || o->m_flags == shader->m_flags) && o->m_data == shader->m_data && o->m_transforms == shader->m_transforms;
    }));
}

HGrMaterial GrMaterialCreate(u32 layerCount, const HGrTexture* textures, const u32* ops, const u32* flags,
                             const i32* sets, const i32* slots, u32 materialFlags, u32 sortOrder) {
    ASSERTMSG(layerCount, "layerCount");
    ASSERTMSG(textures, "texture");
    ASSERTMSG(ops, "texOp");
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    std::vector<CHandleObject*> objects(layerCount);
    for (u32 i = 0; i < layerCount; ++i) {
        objects[i] = ResolveTexture(textures[i]);
        ASSERTMSG(objects[i], "texturePtr[layer]");
    }
    // Effect ops are allowed in layer 0 only; each later layer must use an op below
    // GR_TEXOP_FIRST_EFFECT.
    for (u32 i = 1; i < layerCount; ++i)
        ASSERTMSG(ops[i] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
    ASSERTMSG(ops[0] < GR_TEXOPS, "texOp[0] < GR_TEXOPS");
    return MakeHandle(CreateLayers(layerCount, objects.data(), ops, flags, sets, slots, materialFlags, sortOrder));
}

CGrMaterial* GrMaterialCreateLayersRef(u32 layerCount, CHandleObject* const* textures, const u32* ops,
                                       const u32* flags, const i32* sets, const i32* slots, u32 materialFlags,
                                       u32 sortOrder) {
    ASSERTMSG(layerCount, "layerCount");
    ASSERTMSG(textures, "texture");
    ASSERTMSG(ops, "texOp");
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    for (u32 i = 0; i < layerCount; ++i)
        ASSERTMSG(textures[i], "texturePtr[layer]");
    for (u32 i = 1; i < layerCount; ++i)
        ASSERTMSG(ops[i] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
    ASSERTMSG(ops[0] < GR_TEXOPS, "texOp[0] < GR_TEXOPS");
    CGrMaterial* material = CreateLayers(layerCount, textures, ops, flags, sets, slots, materialFlags, sortOrder);
    // The caller gets the record itself with one reference instead of a handle, and gives it back
    // with GrMaterialRelease.
    material->IncRef();
    return material;
}

HGrMaterial GrMaterialCreateStages(u32 passCount, const u32* blends, const u32* stageCounts, u32 stageTotal,
                                   const u32* argMasks, const HGrTexture* textures, const u32* colorOps,
                                   const u32* alphaOps, const u32* flags, const i32* sets, const i32* slots,
                                   u32 materialFlags, u32 sortOrder) {
    ASSERTMSG(passCount, "passCount");
    ASSERTMSG(blends, "bufferOp");
    ASSERTMSG(stageCounts, "stageCount");
    ASSERTMSG(stageTotal && argMasks, "stageTotalCount");
    ASSERTMSG(textures, "texture");
    ASSERTMSG(colorOps, "texColorOp");
    ASSERTMSG(alphaOps, "texAlphaOp");
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    // The arrays for each stage hold stageTotal entries, while the loop below walks them by the
    // counts of the passes. The two must agree, or the loop would read past their ends.
    u32 sum = 0;
    for (u32 p = 0; p < passCount; ++p)
        sum += stageCounts[p];
    ASSERTMSG(sum == stageTotal, "stageTotalCount");

    auto* shader = new CGrStageShader;
    std::vector<CHandleObject*> objects;
    u32 texArrayBits = 0;
    u32 stage = 0;
    for (u32 p = 0; p < passCount; ++p) {
        // Collects the carry and wireframe flags of this pass's stages for its closing blend
        // record; it starts from 0 again in each pass.
        u32 carried = 0;
        for (u32 i = 0; i < stageCounts[p]; ++i, ++stage) {
            ASSERTMSG(colorOps[stage] < GR_TEXOPS, "texColorOp[stage] < GR_TEXOPS");
            ASSERTMSG(alphaOps[stage] < GR_TEXOPS, "texAlphaOp[stage] < GR_TEXOPS");
            GrStageRecord s{};
            s.argMask = argMasks[stage];
            s.colorOp = colorOps[stage];
            s.alphaOp = alphaOps[stage];
            s.texFlags = flags ? flags[stage] : 0;
            s.texLayer = -1;
            // A stage may go without a texture and keeps layer -1. Others get their place in the
            // collage, which has no gaps: textures A, none, B give layers 0, -1, 1.
            if (CHandleObject* texture = ResolveTexture(textures[stage])) {
                s.texLayer = (i32)objects.size();
                objects.push_back(texture);
            }
            s.texArray = sets ? sets[stage] : 0;
            s.texTransform = (s.texFlags & GR_TEXFLAG_TRANSFORM) && slots ? slots[stage] : -1;
            s.pixelProgram = GR_STAGE_NONE;
            s.vertexProgram = GR_STAGE_NONE;
            // Works on the record through a pointer, so it runs before the flags are gathered into
            // carried and the record is copied into the list.
            GrStageFinishFlags(&s);
            // The range test keeps the shift below 32 and leaves negative set numbers out of the
            // bits.
            if (s.texArray >= 0 && s.texArray < 32)
                texArrayBits |= 1u << s.texArray;
            carried |= s.texFlags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_WIREFRAME);
            shader->m_stages.push_back(s);
        }
        u32 blend = blends[p];
        ASSERTMSG(blend < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
        // These six blends are stored under another op number: blend 19 takes index 2 and becomes
        // 4. The program form stores its blends unmapped.
        if (blend >= 17 && blend <= 22)
            blend = BLEND_STORED[blend - 17];
        // Each pass ends in one extra record for its blend, hence the + 1 below. Passes of 2 and 1
        // stages give counts {3, 2} and five records in all.
        shader->m_stages.push_back({0x7FFFFFFF, blend, GR_TEXOP_BLEND, carried, -1, GR_STAGE_UNUSED, GR_STAGE_UNUSED,
                                    GR_STAGE_NONE, GR_STAGE_NONE});
        shader->m_counts.push_back(stageCounts[p] + 1);
    }
    const GrStageDerived d = GrStageDeriveStages((u32)shader->m_stages.size(), shader->m_stages.data());
    // The texture coordinate sets must be used without gaps from 0 up. A range of 3 needs the bits
    // 7, so using only sets 0 and 2, bits 5, fails. The 64-bit shift is there for a range of 32,
    // where a 32-bit one would be undefined.
    ASSERTMSG(d.texArrayRange <= 32 && (u32)((1ull << d.texArrayRange) - 1) == texArrayBits,
              "(1u << m_texArrayRange) - 1 == texArrayBits");
    shader->m_flags = GrShaderFlagsFromMaterial(materialFlags) | d.flags | SortFlag(sortOrder);
    shader->m_texArrayRange = d.texArrayRange;
    shader->m_transformCount = d.transformCount;
    CGrCollage* collage = GetCollage((u32)objects.size(), objects.data());
    CGrShader* shared = ShareStageShader(shader, FORM_STAGES);
    const u32 shaderFlags = shared->m_flags;
    return MakeHandle(ShareMaterial(collage, shared, GrMaterialKeptFlags(materialFlags, shaderFlags),
                                    ChooseSortOrder(sortOrder, materialFlags, shaderFlags), false));
}

HGrMaterial GrMaterialCreateProgram(u32 passCount, const HGrMaterialProgram* pixel, const HGrMaterialProgram* vertex,
                                    const u32* textureCounts, const HGrTexture* textures, const u32* flags,
                                    const i32* sets, const i32* slots, const u32* blends, u32 materialFlags,
                                    u32 sortOrder) {
    ASSERTMSG(passCount && pixel, "pixelProgram");
    ASSERTMSG(textureCounts, "textureCount");
    ASSERTMSG(blends, "frameBlend");
    ASSERTMSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    u32 total = 0;
    for (u32 p = 0; p < passCount; ++p)
        total += textureCounts[p];
    ASSERTMSG(!total || textures, "texture");
    std::vector<CHandleObject*> objects(total);
    for (u32 i = 0; i < total; ++i) {
        objects[i] = ResolveTexture(textures[i]);
        ASSERTMSG(objects[i], "texturePtr[layer]");
    }

    auto* shader = new CGrStageShader;
    bool anyVertex = false;
    u32 stage = 0;
    for (u32 p = 0; p < passCount; ++p) {
        auto* ps = static_cast<CGrMaterialProgram*>(HandleLookup(pixel[p], GR_MATERIAL_PROGRAM_KEY));
        ASSERTMSG(ps && ps->m_kind == GR_PROGRAM_PIXEL, "pixelProgram");
        CGrMaterialProgram* vs = nullptr;
        if (vertex && vertex[p]) {
            vs = static_cast<CGrMaterialProgram*>(HandleLookup(vertex[p], GR_MATERIAL_PROGRAM_KEY));
            ASSERTMSG(vs && vs->m_kind == GR_PROGRAM_VERTEX, "vertexProgram");
            // The shader holds one reference on each program it names. Its destructor drops them,
            // also when ShareShader discards it for an equal one.
            vs->IncRef();
            anyVertex = true;
        }
        ps->IncRef();
        shader->m_pixel.push_back(ps);
        shader->m_vertex.push_back(vs);
        for (u32 i = 0; i < textureCounts[p]; ++i, ++stage) {
            GrStageRecord s{};
            s.argMask = 3;
            s.colorOp = GR_TEXOP_LOAD;
            s.alphaOp = GR_TEXOP_NONE;
            s.texFlags = flags ? flags[stage] : 0;
            // Every texture has to resolve in this form, so the running stage number is also the
            // index into the collage.
            s.texLayer = (i32)stage;
            s.texArray = sets ? sets[stage] : 0;
            s.texTransform = (s.texFlags & GR_TEXFLAG_TRANSFORM) && slots ? slots[stage] : -1;
            s.pixelProgram = GR_STAGE_NONE;
            s.vertexProgram = GR_STAGE_NONE;
            GrStageFinishFlags(&s);
            shader->m_stages.push_back(s);
        }
        ASSERTMSG(blends[p] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
        // The program ids sit on the closing blend record, not on the texture records before it.
        shader->m_stages.push_back({0x7FFFFFFF, blends[p], GR_TEXOP_BLEND, 0, -1, GR_STAGE_UNUSED, GR_STAGE_UNUSED,
                                    ps->m_id, vs ? vs->m_id : GR_STAGE_NONE});
        shader->m_counts.push_back(textureCounts[p] + 1);
    }
    const GrStageDerived d =
        GrStageDerivePrograms((u32)shader->m_stages.size(), shader->m_stages.data(), passCount, blends);
    shader->m_flags = GrShaderFlagsFromMaterial(materialFlags) | d.flags | GR_SHADER_PROGRAM |
                      (anyVertex ? (u32)GR_SHADER_VERTEX_PROGRAM : 0u) | SortFlag(sortOrder);
    shader->m_texArrayRange = d.texArrayRange;
    shader->m_transformCount = d.transformCount;
    CGrCollage* collage = GetCollage(total, objects.data());
    CGrShader* shared = ShareStageShader(shader, FORM_PROGRAMS);
    const u32 shaderFlags = shared->m_flags;
    return MakeHandle(ShareMaterial(collage, shared, GrMaterialKeptFlags(materialFlags, shaderFlags),
                                    ChooseSortOrder(sortOrder, materialFlags, shaderFlags), false));
}

namespace {

// The binary form's record over a data record; no reference taken.
CGrMaterial* CreateBinary(CGrMaterialData* data, u32 textureCount, const HGrTexture* textures, u32 transformCount,
                          const u32* transforms, u32 materialFlags) {
    std::vector<CHandleObject*> objects(textureCount);
    for (u32 i = 0; i < textureCount; ++i) {
        objects[i] = ResolveTexture(textures[i]);
        ASSERTMSG(objects[i], "texturePtr[layer]");
    }
    CGrCollage* collage = GetCollage(textureCount, objects.data());
    const u32 flags = GrShaderFlagsFromBinaryMaterial(materialFlags);
    // An inexact match will do here, so the shader may have been made with other flags; the kept
    // material flags are worked out from the flags it really has.
    CGrBinaryShader* shader = GrMaterialGetBinaryShader(data, flags, transformCount, transforms, false);
    // The 2 is the sort order a new record starts with. It plays no part in the compare for binary
    // records.
    return ShareMaterial(collage, shader, GrMaterialKeptFlags(materialFlags, shader->m_flags), 2, true);
}

void CheckBinaryArguments(u32 textureCount, const HGrTexture* textures, u32 transformCount, const u32* transforms,
                          u32 materialFlags) {
    ASSERTMSG(!textureCount || textures, "!textureCount || texture");
    ASSERTMSG(!transformCount || transforms, "!texTransformCount || texTransform");
    ASSERTMSG(!(materialFlags & GR_MATFLAG_BINARY_INVALID), "!(materialFlags & invalidFlags)");
}

}  // namespace

HGrMaterial GrMaterialCreateFromFile(const char16_t* name, u32 textureCount, const HGrTexture* textures,
                                     u32 transformCount, const u32* transforms, u32 materialFlags) {
    ASSERTMSG(name, "filename");
    CheckBinaryArguments(textureCount, textures, transformCount, transforms, materialFlags);
    bool isNew = false;
    CGrMaterialData* data = AmatFindOrLoad(name, &isNew);
    // Until a material holds it, the new data record has no reference: take one for the span.
    data->IncRef();
    CGrMaterial* material = CreateBinary(data, textureCount, textures, transformCount, transforms, materialFlags);
    HGrMaterial handle = MakeHandle(material);
    // Only a newly loaded record is polled, and only after the material and its handle exist. The
    // local reference is still held, so the data outlives the poll.
    if (isNew)
        AmatFirstPoll(data);
    data->DecRef();
    return handle;
}

HGrMaterial GrMaterialCreateFromData(u32 bytes, const void* data, u32 textureCount, const HGrTexture* textures,
                                     u32 transformCount, const u32* transforms, u32 materialFlags) {
    ASSERTMSG(bytes && data, "bytes && data");
    CheckBinaryArguments(textureCount, textures, transformCount, transforms, materialFlags);
    CGrMaterialData* record = AmatFindOrAddEmbedded(data, bytes);
    record->IncRef();
    CGrMaterial* material = CreateBinary(record, textureCount, textures, transformCount, transforms, materialFlags);
    HGrMaterial handle = MakeHandle(material);
    // The shader keeps its own reference on the record, so the local one can go before the build.
    record->DecRef();
    // ShareMaterial may have returned a record that was built earlier, so the flag is tested even
    // right after creation.
    if (!material->m_built)
        GrMaterialBuild(material);
    return handle;
}

void GrMaterialAddRef(CGrMaterial* material) {
    material->IncRef();
}

void GrMaterialRelease(CGrMaterial* material) {
    material->DecRef();
}

CGrMaterial* GrMaterialFromHandle(const void* material) {
    auto* record = static_cast<CGrMaterial*>(HandleLookup(material, GR_MATERIAL_KEY));
    // The pointer comes back with no reference added; a caller that keeps it takes one with
    // GrMaterialAddRef.
    ASSERTMSG(record, "materialPtr");
    return record;
}

HGrMaterialProgram GrMaterialProgramCreate(u32 kind, u32 bytes, const void* data, u32 constantCount,
                                           const char* const* constants) {
    ASSERTMSG(bytes, "size");
    ASSERTMSG(data, "data");
    ASSERTMSG(!constantCount || constants, "!constantCount || constants");
    ASSERTMSG(kind <= GR_PROGRAM_VERTEX, "kind <= GR_PROGRAM_VERTEX");
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    GrMaterialTables& t = Tables();
    // Bytes and kind alone identify a program. If it exists already, the constants passed in are
    // not looked at and the program keeps its first name list.
    u32 hash = HashBytes(HashBytes(BYTE_HASH_SEED, data, bytes), &kind, 4);
    auto* program = t.programs.Find(hash, [&](const CGrMaterialProgram* p) {
        return p->m_kind == kind && p->m_bytes.size() == bytes && !std::memcmp(p->m_bytes.data(), data, bytes);
    });
    if (!program) {
        u32 namesHash = BYTE_HASH_SEED;
        // The names are hashed one after another without a separator, so {"ab", "c"} and {"a",
        // "bc"} may hash alike; the compare by name tells them apart.
        for (u32 i = 0; i < constantCount; ++i)
            namesHash = HashBytes(namesHash, constants[i], std::strlen(constants[i]));
        CGrConstNames* names = t.names.Find(namesHash, [&](const CGrConstNames* n) {
            if (n->m_names.size() != constantCount)
                return false;
            for (u32 i = 0; i < constantCount; ++i)
                if (StrCmpA(n->m_names[i].c_str(), constants[i]))
                    return false;
            return true;
        });
        if (!names) {
            names = new CGrConstNames;
            names->m_names.assign(constants, constants + constantCount);
            // The pointers refer to the strings inside m_names, so that list must be complete
            // before this loop and must not change afterwards.
            for (const std::string& name : names->m_names)
                names->m_pointers.push_back(name.c_str());
            t.names.Add(names, namesHash);
        }
        // The program owns this reference and drops it in its destructor.
        names->IncRef();
        program = new CGrMaterialProgram;
        program->m_kind = kind;
        program->m_bytes.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + bytes);
        program->m_names = names;
        program->GrIdRegister(kind == GR_PROGRAM_PIXEL ? GR_ID_PIXEL_PROGRAM : GR_ID_VERTEX_PROGRAM);
        t.programs.Add(program, hash);
    }
    return reinterpret_cast<HGrMaterialProgram>(HandleCreate(program, "HGrMaterialProgram", GR_MATERIAL_PROGRAM_KEY));
}

void GrMaterialGetInfo(CGrMaterial* material, GrMaterialInfo* info) {
    // The shader and sort order are read only after the build, so a binary record does not report
    // the values it had before it.
    if (!material->m_built)
        GrMaterialBuild(material);
    ASSERTMSG(material->m_sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    ASSERTMSG(material->m_shader, "m_shader");
    info->shaderId = material->m_shader->m_id;
    info->shaderFlags = material->m_shader->m_flags;
    info->collageId = material->m_collage->m_id;
    info->materialFlags = material->m_flags;
    info->sortOrder = material->m_sortOrder;
}

u32 GrMaterialGetTexArrayRange(CGrMaterial* material) {
    if (!material->m_built)
        GrMaterialBuild(material);
    return material->m_shader->m_texArrayRange;
}

u32 GrMaterialGetTransformCount(CGrMaterial* material) {
    if (!material->m_built)
        GrMaterialBuild(material);
    return material->m_shader->m_transformCount;
}

bool GrMaterialIsDrawable(CGrMaterial* material) {
    // This never starts a build. An invalid material is not drawable. Without the wait flag a
    // valid one is drawable at once, built or not; with it, the record must be built and all its
    // textures must have been idle.
    if (!material->m_valid)
        return false;
    if (!(material->m_flags & GR_MATFLAG_WAIT_TEXTURES))
        return true;
    if (!material->m_built)
        return false;
    return material->m_collage->IsReady();
}

bool GrMaterialIsReady(HGrMaterial material) {
    return GrMaterialIsDrawable(GrMaterialFromHandle(material));
}

bool GrMaterialBuildAndCheck(CGrMaterial* material) {
    // Builds on the spot and reports only whether the material is valid; unlike
    // GrMaterialIsDrawable it does not wait for textures.
    if (!material->m_built)
        GrMaterialBuild(material);
    return material->m_valid;
}

void GrMaterialNoteTextureUse(CGrMaterial* material, u32 deviceId, u32 shaderLevel, int depth) {
    CGrCollage* collage = material->m_collage;
    // The data ids can change when textures are copied, so they are brought up to date before they
    // are passed on as touched.
    collage->Refresh();
    GrIdTouch(deviceId, (u32)collage->m_dataIds.size(), collage->m_dataIds.data(),
              material->m_shader->LevelMask(shaderLevel), depth);
}
