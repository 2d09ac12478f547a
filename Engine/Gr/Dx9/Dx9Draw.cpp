// Draw batches: the models of a frame as the graphics core hands them over. A batch's draws are
// put in drawing order (sort groups kept, each regrouped into at most four runs by vertex
// format), then every run of one shader is drawn once per pass of it, binding textures,
// buffers, the vertex program and the built-in constants. Every state is compared with what was
// last sent and sent only on change.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Dx9/Dx9Buffer.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9Tex.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrPerf.h"

using IDx9::DxBufferAlloc;
using IDx9::DxBufferItem;

namespace {

// Callback slots and their true types.
enum : u32 {
    CB_COLLAGE = 0,
    CB_CONSTANTS = 2,
    CB_ADD_COUNTER = 20,
    CB_VIEW_MATRICES = 38,
    CB_TRANSFORMS = 40,
    CB_PERTURB_MATRICES = 42,
    CB_TEX_TRANSFORMS = 43,
};
using CollageProc = void (*)(u32 collageId, u32* count, const u32** dataIds);
using ConstantsProc = void (*)(u32 deviceId, u32* count, const float** values);
using AddCounterProc = void (*)(u32 counter, u32 amount);
using ViewMatricesProc = void (*)(u32 viewId, float view[16], float projection[16], float eye[3]);
using TransformsProc = u32 (*)(u32 modelId, u32 submodel, const CGrMatrix** transforms);
using PerturbProc = void (*)(u32 modelId, u32 count, const u32* indices, float* out);
using TexTransformsProc = void (*)(u32 modelId, u32 count, const u32* indices, const u8* is3d, float* out);

// The caller alone pairs slot and signature. Nothing here checks the pair, so a new slot needs its
// function type declared with the same parameters as the callback behind it.
template <class Proc>
Proc Callback(u32 slot) {
    return GrDdiCallbackAs<Proc>(Dx9Callbacks(), slot);
}

// Shader flags of the shader record.
enum : u32 {
    SHADER_FLAG_NO_DEPTH_TEST = 0x80,
    SHADER_FLAG_NO_DEPTH_WRITE = 0x100,
    SHADER_FLAG_FACTOR_COLOR = 0x20000,
    SHADER_FLAG_FACTOR_ZERO = 0x40000,
    SHADER_FLAG_LIT = 0x80000,
    SHADER_FLAG_WRITE_UNSORTED = 0x400000,
    // Three bits tested together: one of them is enough to stop depth writes.
    SHADER_FLAG_NO_WRITE_ANY = 0x3800000,
    // Makes depth writing conditional: SHADER_FLAG_WRITE_UNSORTED must be set and the draw must
    // carry none of the DRAW_FLAG_SORTED bits.
    SHADER_FLAG_WRITE_RULE = 0x4000000,
    SHADER_FLAG_PASS_BIAS = 0x40000000,
};
// Draw flags of the draw record.
enum : u32 {
    DRAW_FLAG_DEPTH_EQUAL = 0x4,
    DRAW_FLAG_KEEP_LESSEQUAL = 0x40,
    DRAW_FLAG_NO_FOG = 0x100,
    DRAW_FLAG_NO_ANTIALIAS = 0x200,
    DRAW_FLAG_NO_DIR_LIGHTS = 0x1000,
    DRAW_FLAG_SORTED = 0xE0000,
};
// Pass flags beyond the shader pipeline's own names.
enum : u32 {
    PASS_FLAG_NO_DEPTH_TEST = 0x20,
    PASS_FLAG_NO_DEPTH_WRITE = 0x40,
};

// Fields of the records (byte offsets).
enum : u32 {
    // Offsets repeat because each belongs to its own kind of record: shader, collage or draw. The
    // first eight bytes of each hold its size and type.
    AT_SHADER_ID = 8,
    AT_SHADER_FLAGS = 12,
    AT_COLLAGE_ID = 8,
    AT_COLLAGE_DEPTH = 12,
    AT_MODEL = 8,
    AT_SUBMODEL = 12,
    AT_VIEW = 20,
    AT_DRAW_FLAGS = 24,
    AT_COLOR = 28,
    AT_SORT_GROUP = 32,
    AT_LIGHT_MASK = 36,
    AT_CONSTANTS = 40,
    // Eight bytes after AT_CONSTANTS, which leaves room for a 64-bit pointer.
    AT_CONSTANT_COUNT = 48,
};

constexpr u32 NO_ITEM = 0xFFFFFFFF;
constexpr u32 CHAINS = 4;
// Sizes the local arrays in UploadTextureMatrices, which turns away larger counts before filling
// them.
constexpr u32 MAX_TEX_COORDS = 7;
constexpr u32 MAX_PROGRAM_LIGHTS = 7;
constexpr u64 TIME_CYCLE = 288000000000ull;  // eight hours in 100 ns units
constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float ZERO[16] = {};

// One draw with the shader and collage in force when it was read. The record pointers lead into
// the batch's command memory, so an item is good only while that batch is being drawn.
struct DrawItem {
    const CGrCommand* draw;
    const CGrCommand* material;
    const CGrCommand* shader;
    u32 skinned;
    DxBufferAlloc* vertices;
    DxBufferAlloc* indices;
    u32 vertexCount;
    // An index and not a pointer, because s_items may move its storage while the list is still
    // growing.
    u32 next;
};

// One render thread: one list serves every context, its storage kept between batches.
std::vector<DrawItem> s_items;

// Logs a kind of refused data once per process.
void LogOnce(bool* done, const char* text, u32 value) {
    // The flag is raised before logging and belongs to the caller. Two messages that share a flag,
    // as the record checks in BuildList do, silence each other after the first.
    if (*done)
        return;
    *done = true;
    LogMsg(2, text, value);
}
bool s_loggedLayer, s_loggedPerturb, s_loggedLightType, s_loggedBones, s_loggedRecord, s_loggedCoords;

u32 FloatBits(float f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Reorders to red, green, blue, alpha: 0x80FF0000 becomes {1, 0, 0, 0.502}.
void ColorToVector(u32 argb, float* out) {
    out[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(argb & 0xFF) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

// A built-in constant, when the bound program reads it: at most maxRegs registers of values.
void Upload(Dx9Context* context, u32 id, const float* values, u32 maxRegs) {
    // The low half of the word is the first register and the high half the count. 0x00040008 means
    // four registers from 8; with maxRegs 1 it is sent as 0x00010008. The cap keeps the read
    // within what the caller supplies.
    const u32 word = context->selected.registers[id];
    if (word == 0xFFFFFFFF)
        return;
    const u32 count = std::min(word >> 16, maxRegs);
    Dx9SetVsConstants(context, (word & 0xFFFF) | count << 16, values);
}
void UploadMatrix(Dx9Context* context, u32 id, const float* m) {
    // Works on a copy so the caller's matrix stays row-major. After the transpose each register
    // holds one column, so a program that reads just three registers gets the first three columns,
    // with the translation in their w parts.
    float t[16];
    std::memcpy(t, m, sizeof t);
    Dx9MatrixTranspose(t);
    Upload(context, id, t, 4);
}

// The shadow passed must be the one kept for this very state, and it has to start at the device's
// real value or at one that is never asked for; otherwise a needed change is skipped.
void SetState(Dx9Context* context, D3DRENDERSTATETYPE state, u32 value, u32* shadow) {
    if (*shadow == value)
        return;
    *shadow = value;
    DX9_CHECK(context->device->SetRenderState(state, value));
}

// A stage state through the shader pipeline's shadow, so that its state blocks stay right.
void SetStageState(Dx9Context* context, u32 stage, u32 state, u32 value) {
    Dx9ShaderState& s = context->shader;
    const u32 bit = 1u << state;
    // A clear mask bit means the stage still has its default, so that is what the new value is
    // compared with.
    const u32 current = (s.tssMask[stage] & bit) ? s.tssValue[stage][state] : Dx9ShaderTssDefault(stage, state);
    if (current == value && (s.tssMask[stage] & bit))
        return;
    // A value equal to the default needs no device call, but it is still recorded below, so the
    // mask shows that the state was chosen.
    if (current != value)
        context->device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, value);
    s.tssMask[stage] |= bit;
    s.tssValue[stage][state] = value;
}

// ---- Building the draw list --------------------------------------------------------------

struct Chain {
    // A linked run of items within one sort group. first is NO_ITEM while the chain is empty, and
    // only then may the key be ignored.
    u32 first, last, key;
};

// Links the chains behind the list built so far, slot order, and empties them.
void FlushChains(Chain* chains, u32* head, u32* tail) {
    for (u32 c = 0; c < CHAINS; ++c) {
        if (chains[c].first == NO_ITEM)
            continue;
        // Only the first chain linked sets the head; later ones hang on the tail. The last item of
        // a chain already has NO_ITEM as its next, so the joined list stays terminated.
        if (*tail == NO_ITEM)
            *head = chains[c].first;
        else
            s_items[*tail].next = chains[c].first;
        *tail = chains[c].last;
        chains[c] = {NO_ITEM, NO_ITEM, 0};
    }
}

// The draw list of a batch: its head, NO_ITEM when nothing can be drawn. Buffers are written
// here, before the first draw call.
u32 BuildList(Dx9Context* context, const u8* begin, const u8* end) {
    // Clearing keeps the capacity, so later batches of similar size need no allocation.
    s_items.clear();
    Chain chains[CHAINS];
    for (Chain& c : chains)
        c = {NO_ITEM, NO_ITEM, 0};
    u32 head = NO_ITEM, tail = NO_ITEM, group = 0;
    const CGrCommand* shader = nullptr;
    const CGrCommand* material = nullptr;
    for (const u8* at = begin; at < end;) {
        const auto* rec = reinterpret_cast<const CGrCommand*>(at);
        // Size and type are read only when eight bytes are left; otherwise both become 0 and the
        // checks below end the walk.
        const u32 size = (size_t)(end - at) >= 8 ? Dx9Word(rec, 0) : 0;
        const u32 type = size ? Dx9Word(rec, 4) : 0;
        // An unknown type gets the collage size here, and is then refused by the type test below.
        const u32 need = type == DDI_CMD_DRAW_GEOSET || type == DDI_CMD_DRAW_DYNASET ? DDI_SIZE_DRAW
                         : type == DDI_CMD_BATCH_SHADER                              ? DDI_SIZE_BATCH_SHADER
                                                                                     : DDI_SIZE_BATCH_COLLAGE;
        // The size leads to the next record, so after a bad one the walk has to stop. Requiring
        // the minimum size also guarantees progress, and records must stay multiples of four
        // bytes.
        if (size < need || size > (size_t)(end - at) || (size & 3) ||
            (type != DDI_CMD_BATCH_SHADER && type != DDI_CMD_BATCH_COLLAGE && type != DDI_CMD_DRAW_GEOSET &&
             type != DDI_CMD_DRAW_DYNASET)) {
            LogOnce(&s_loggedRecord, "A draw batch ends at a record of type %u it cannot take.\n", type);
            break;
        }
        at += size;
        if (type == DDI_CMD_BATCH_SHADER) {
            // Stays in force for the draws that follow until another shader record replaces it;
            // the same holds for the collage.
            shader = rec;
            continue;
        }
        if (type == DDI_CMD_BATCH_COLLAGE) {
            material = rec;
            continue;
        }
        if (!shader || !material) {
            LogOnce(&s_loggedRecord, "A draw of type %u comes before its shader or collage.\n", type);
            // The record itself is well formed, so only this draw is dropped and the walk goes on.
            continue;
        }
        const u32 sortGroup = Dx9Word(rec, AT_SORT_GROUP);
        if (sortGroup != group) {
            // Items never cross a sort group: what has been gathered is linked before the first
            // item of the next group. A change of shader does not flush, so draws of different
            // shaders in one group may be regrouped.
            FlushChains(chains, &head, &tail);
            group = sortGroup;
        }
        DxBufferItem buffers{};
        if (type == DDI_CMD_DRAW_GEOSET)
            Dx9BufferBuildGeoset(context, Dx9Word(shader, AT_SHADER_FLAGS), rec, &buffers);
        else
            Dx9BufferBuildDynaset(context, rec, &buffers);
        // A draw whose ranges could not be made is left out; a geoset is never drawn without
        // its indices.
        if (!buffers.vertices || (type == DDI_CMD_DRAW_GEOSET && !buffers.indices))
            continue;
        const u32 index = (u32)s_items.size();
        s_items.push_back({rec, material, shader, buffers.skinned, buffers.vertices, buffers.indices,
                           buffers.vertexCount, NO_ITEM});
        // The first three chains each take one vertex key and the last takes whatever is left, in
        // arrival order. Keys A B C D A E fill the chains with items 0 4, 1, 2 and 3 5, so the
        // drawing order is 0 4 1 2 3 5.
        u32 slot = CHAINS - 1;
        for (u32 c = 0; c + 1 < CHAINS; ++c)
            if (chains[c].first == NO_ITEM || chains[c].key == buffers.fvfKey) {
                slot = c;
                break;
            }
        Chain& chain = chains[slot];
        chain.key = buffers.fvfKey;
        if (chain.first == NO_ITEM)
            chain.first = index;
        else
            s_items[chain.last].next = index;
        chain.last = index;
    }
    // The final group has no successor to flush it.
    FlushChains(chains, &head, &tail);
    return head;
}

// ---- The draw steps ----------------------------------------------------------------------

struct PassState {
    // What one shader pass asks for, filled by Dx9ShaderBeginPass and shared by the items of the
    // run until the next pass begins.
    ShaderPassOutput out;
    u32 pass = 0;
    bool applied = false;  // a new pass was applied for this item
};

// Collages are compared by record address, not by id, so two records naming the same collage are
// bound twice. That is also why the batch clears sel.material at its end: the next batch may place
// another record at the same address.
void BindTextures(Dx9Context* context, const DrawItem& item, const PassState& p, u32* materials, u32* passes) {
    Dx9DrawSelection& sel = context->selected;
    if (!p.applied && sel.material == item.material && sel.texturePass == p.pass)
        return;
    sel.material = item.material;
    sel.texturePass = p.pass;
    u32 layerCount = 0;
    const u32* ids = nullptr;
    Callback<CollageProc>(CB_COLLAGE)(Dx9Word(item.material, AT_COLLAGE_ID), &layerCount, &ids);
    u32 textures[DX9_TEX_SAMPLERS];
    // Stages beyond the fixed array are left out, which keeps the writes to textures in bounds.
    const u32 samplers = std::min(p.out.stageCount, DX9_TEX_SAMPLERS);
    for (u32 s = 0; s < samplers; ++s) {
        const u32 layer = p.out.textures ? p.out.textures[s] : DX9_INVALID_ID;
        // Set first, so a stage without a layer, or with one the collage lacks, still hands over a
        // defined id.
        textures[s] = DX9_INVALID_ID;
        if (layer == DX9_INVALID_ID)
            continue;
        if (layer >= layerCount || !ids) {
            LogOnce(&s_loggedLayer, "A pass samples layer %u beyond its collage's textures.\n", layer);
            continue;
        }
        textures[s] = ids[layer];
    }
    sel.samplerCount = samplers;
    Dx9TexBindSamplers(context, samplers, textures, Dx9Float(item.material, AT_COLLAGE_DEPTH));
    // Counts bindings, not draws: a following item with the same collage and pass returns early
    // above. Materials are counted in the first pass alone, so extra passes do not inflate that
    // number.
    ++*passes;
    if (p.pass == 0)
        ++*materials;
}

// Lights of a lit shader over vertices without colours; false when the draw is unlit.
bool ChooseLights(Dx9Context* context, const DrawItem& item, u32 shaderFlags, u32 fvf) {
    Dx9DrawSelection& sel = context->selected;
    // Cleared even for unlit draws, because the counts go into the choice of vertex program and
    // the pixel constants read them as well.
    sel.dirCount = sel.omniCount = 0;
    std::memset(sel.ambient, 0, sizeof sel.ambient);
    if (!(shaderFlags & SHADER_FLAG_LIT) || (fvf & D3DFVF_DIFFUSE))
        return false;
    const u32 mask = Dx9Word(item.draw, AT_LIGHT_MASK);
    const u32 drawFlags = Dx9Word(item.draw, AT_DRAW_FLAGS);
    // Runs from the highest slot down, so mask 0xB lists lights 3, 1, 0. When a kind has more
    // lights than its list holds, the lower slots are the ones left out.
    for (u32 n = DX9_LIGHTS; n-- > 0;) {
        if (!((mask >> n) & 1))
            continue;
        const Dx9Light& light = context->lights[n];
        if (light.type == GR_LIGHT_DIRECTIONAL) {
            // A directional light kept off the list, by the flag or by a full list, still adds its
            // ambient colour below. A light of unknown type adds nothing.
            if (sel.dirCount < DX9_DRAW_LIGHTS && !(drawFlags & DRAW_FLAG_NO_DIR_LIGHTS))
                sel.dirLights[sel.dirCount++] = n;
        } else if (light.type == GR_LIGHT_OMNI) {
            if (sel.omniCount < DX9_DRAW_LIGHTS)
                sel.omniLights[sel.omniCount++] = n;
        } else {
            LogOnce(&s_loggedLightType, "A light of type %u is left out of the draws.\n", light.type);
            continue;
        }
        for (u32 c = 0; c < 3; ++c)
            sel.ambient[c] += light.ambient[c];
    }
    return true;
}

// Call only after the vertex program is bound, since Upload looks up that program's registers.
// Entries the program does not read are passed over there.
void UploadLights(Dx9Context* context) {
    Dx9DrawSelection& sel = context->selected;
    Upload(context, SHADER_CONST_LIGHT_AMBIENT, sel.ambient, 1);
    for (u32 n = 0; n < sel.dirCount; ++n) {
        const Dx9Light& light = context->lights[sel.dirLights[n]];
        const float dir[4] = {light.position[0], light.position[1], light.position[2], 0};
        const float diffuse[4] = {light.diffuse[0], light.diffuse[1], light.diffuse[2], light.diffuse[3]};
        Upload(context, SHADER_CONST_LIGHT_DIR_DIR0 + n, dir, 1);
        Upload(context, SHADER_CONST_LIGHT_DIR_DIFFUSE0 + n, diffuse, 1);
    }
    // A program that reads the first directional light would otherwise keep the values of an
    // earlier draw; zeros make it black.
    if (!sel.dirCount) {
        Upload(context, SHADER_CONST_LIGHT_DIR_DIR0, ZERO, 1);
        Upload(context, SHADER_CONST_LIGHT_DIR_DIFFUSE0, ZERO, 1);
    }
    for (u32 n = 0; n < sel.omniCount; ++n) {
        const Dx9Light& light = context->lights[sel.omniLights[n]];
        // The w parts carry the range: 64 gives 2 here and 64 in the colour, whose own fourth
        // value is not sent.
        const float pos[4] = {light.position[0], light.position[1], light.position[2], light.range / 32.0f};
        const float diffuse[4] = {light.diffuse[0], light.diffuse[1], light.diffuse[2], light.range};
        Upload(context, SHADER_CONST_LIGHT_PT_POS0 + n, pos, 1);
        Upload(context, SHADER_CONST_LIGHT_PT_DIFFUSE0 + n, diffuse, 1);
    }
}

// Works out the depth states from shader, draw and pass flags, then sends those that differ from
// the last draw. Every value is recomputed for each item, so nothing carries over from a neighbour
// in the list.
void SetDepthState(Dx9Context* context, u32 shaderFlags, u32 drawFlags, u32 passFlags, u32 pass) {
    Dx9DrawSelection& sel = context->selected;
    u32 func, write;
    if (context->depthDisabled) {
        func = D3DCMP_ALWAYS;
        write = 0;
    } else {
        // Later passes add to pixels the first pass has laid down, so they test for equal depth.
        // The pass or the draw can ask for the ordinary comparison instead.
        func = pass > 0 && !(passFlags & SHADER_PASS_KEEP_LESSEQUAL) && !(drawFlags & DRAW_FLAG_KEEP_LESSEQUAL)
                   ? D3DCMP_EQUAL
                   : D3DCMP_LESSEQUAL;
        // The checks go from strongest to weakest: a forbidding bit, then the conditional rule,
        // then writing by default. With the rule and SHADER_FLAG_WRITE_UNSORTED set, a draw
        // flagged 0x20000 counts as sorted and writes nothing.
        if (shaderFlags & SHADER_FLAG_NO_WRITE_ANY)
            write = 0;
        else if (shaderFlags & SHADER_FLAG_WRITE_RULE)
            write = (shaderFlags & SHADER_FLAG_WRITE_UNSORTED) && !(drawFlags & DRAW_FLAG_SORTED) ? 1 : 0;
        else
            write = 1;
        if ((shaderFlags & SHADER_FLAG_NO_DEPTH_WRITE) || (passFlags & PASS_FLAG_NO_DEPTH_WRITE))
            write = 0;
    }
    // Comes last so that it also overrides the comparison chosen for a disabled depth buffer.
    if (drawFlags & DRAW_FLAG_DEPTH_EQUAL)
        func = D3DCMP_EQUAL;
    const u32 enable = (shaderFlags & SHADER_FLAG_NO_DEPTH_TEST) || (passFlags & PASS_FLAG_NO_DEPTH_TEST) ? 0 : 1;
    // Grows with the pass number: pass 2 gets -2 / 65535, about -0.00003. Without the flag, or in
    // pass 0, it is sent as zero, which clears the bias of an earlier draw.
    const u32 bias = FloatBits(pass > 0 && (shaderFlags & SHADER_FLAG_PASS_BIAS) ? -(float)pass / 65535.0f : 0.0f);
    SetState(context, D3DRS_ZFUNC, func, &sel.zFunc);
    SetState(context, D3DRS_ZWRITEENABLE, write, &sel.zWrite);
    SetState(context, D3DRS_ZENABLE, enable, &sel.zEnable);
    SetState(context, D3DRS_DEPTHBIAS, bias, &sel.depthBias);
}

// The view's matrices when the draw's view differs from the loaded one.
void LoadView(Dx9Context* context, u32 viewId) {
    Dx9DrawSelection& sel = context->selected;
    if (viewId == sel.viewId)
        return;
    sel.viewId = viewId;
    float eye[3];
    Callback<ViewMatricesProc>(CB_VIEW_MATRICES)(viewId, sel.view, sel.projection, eye);
    // Only three values are copied; the fourth keeps the 1 set by Dx9DrawResetSelection.
    std::memcpy(sel.camera, eye, sizeof eye);
    if (context->clipPlanes && (context->info.compatFlags & COMPAT_NO_CLIP_PLANES) &&
        context->clipPlaneList.Count()) {
        // No user clip planes: the first plane becomes the near plane of an oblique projection.
        float inverse[16];
        // The inverse leads from clip space back to the plane's space. If the product cannot be
        // inverted, Dx9MatrixInverse returns zeros and the new depth column becomes zero too.
        Dx9MatrixMultiply(inverse, sel.view, sel.projection);
        Dx9MatrixInverse(inverse);
        const float* plane = context->clipPlaneList[0].v;
        float clip[16];
        std::memcpy(clip, IDENTITY, sizeof clip);
        // Only the third column changes, so x, y and w pass through. The new z of a point equals
        // its dot product with the plane: zero on the plane and negative behind it, where
        // Direct3D's near test at z = 0 cuts it off.
        for (u32 r = 0; r < 4; ++r)
            clip[r * 4 + 2] = inverse[r * 4 + 0] * plane[0] + inverse[r * 4 + 1] * plane[1] +
                              inverse[r * 4 + 2] * plane[2] + inverse[r * 4 + 3] * plane[3];
        // A separate result is needed, because Dx9MatrixMultiply reads its inputs while it writes.
        float projection[16];
        Dx9MatrixMultiply(projection, sel.projection, clip);
        std::memcpy(sel.projection, projection, sizeof projection);
    }
    // Has to follow the change above, so that the combined matrix contains the oblique projection.
    Dx9MatrixMultiply(sel.viewProj, sel.view, sel.projection);
    if (context->clipPlanes && !(context->info.compatFlags & COMPAT_NO_CLIP_PLANES) &&
        Dx9DeviceGetClipFrustum(context) != viewId) {
        // With vertex shaders Direct3D 9 takes clip planes in clip space. Planes transform by the
        // inverse transpose of the point matrix, hence both steps. The id comparison avoids
        // resending when the planes already stand for this view.
        float m[16];
        std::memcpy(m, sel.viewProj, sizeof m);
        Dx9MatrixInverse(m);
        Dx9MatrixTranspose(m);
        Dx9DeviceSetClipFrustum(context, m, viewId);
    }
}

void UploadTransforms(Dx9Context* context, const DrawItem& item) {
    Dx9DrawSelection& sel = context->selected;
    // Comes first: the uploads and products below use the view, projection and camera it loads
    // into the selection.
    LoadView(context, Dx9Word(item.draw, AT_VIEW));
    UploadMatrix(context, SHADER_CONST_VIEW, sel.view);
    UploadMatrix(context, SHADER_CONST_PROJECTION, sel.projection);
    UploadMatrix(context, SHADER_CONST_VIEW_PROJ, sel.viewProj);
    float world[16];
    // Remains the world matrix for skinned items and for models without transforms.
    std::memcpy(world, IDENTITY, sizeof world);
    if (!item.skinned) {
        const CGrMatrix* transforms = nullptr;
        const u32 groups = Callback<TransformsProc>(CB_TRANSFORMS)(Dx9Word(item.draw, AT_MODEL),
                                                                   Dx9Word(item.draw, AT_SUBMODEL), &transforms);
        if (!groups || !transforms) {
            LogOnce(&s_loggedBones, "A draw of model %u has no transforms; it is drawn untransformed.\n",
                    Dx9Word(item.draw, AT_MODEL));
        } else {
            // Every group's three rows as stored; always uploaded (registers from 53 up).
            const u32 word = sel.registers[SHADER_CONST_BONES];
            if (word != 0xFFFFFFFF) {
                // Capped by the registers the program gives to bones, so surplus groups are
                // dropped. Two groups make six rows, and row 4 is row 1 of the second group.
                const u32 count = std::min(groups * 3, word >> 16);
                static std::vector<float> s_rows;
                s_rows.resize((size_t)count * 4);
                for (u32 r = 0; r < count; ++r)
                    std::memcpy(&s_rows[(size_t)r * 4], transforms[r / 3].m[r % 3], 16);
                Dx9SetVsConstants(context, (word & 0xFFFF) | count << 16, s_rows.data());
            }
            // The first group also serves as the world matrix. Its rows are turned into columns,
            // so the translation in m[0..2][3] lands in world[12..14], as row vectors need; the
            // last column stays that of the identity.
            const CGrMatrix& m = transforms[0];
            for (u32 i = 0; i < 4; ++i)
                for (u32 j = 0; j < 3; ++j)
                    world[i * 4 + j] = m.m[j][i];
        }
    }
    Upload(context, SHADER_CONST_CAMERA_POSITION, sel.camera, 1);
    float worldView[16], worldViewProj[16];
    // Points are row vectors, so the product reads left to right: world, view, projection.
    Dx9MatrixMultiply(worldView, world, sel.view);
    Dx9MatrixMultiply(worldViewProj, worldView, sel.projection);
    UploadMatrix(context, SHADER_CONST_WORLD, world);
    UploadMatrix(context, SHADER_CONST_WORLD_VIEW, worldView);
    UploadMatrix(context, SHADER_CONST_WORLD_VIEW_PROJ, worldViewProj);
}

// The list holds pairs of constant id and register word. A constant this method knows but finds no
// value for is sent as zeros, so the register does not keep what an earlier draw put there.
void UploadPixelConstants(Dx9Context* context, const DrawItem& item, const std::vector<u32>& list) {
    const Dx9DrawSelection& sel = context->selected;
    const u32 drawFlags = Dx9Word(item.draw, AT_DRAW_FLAGS);
    const auto* overrides = Dx9Ptr<const ShaderMaterialConstant>(item.draw, AT_CONSTANTS);
    const u32 overrideCount = overrides ? Dx9Word(item.draw, AT_CONSTANT_COUNT) : 0;
    u32 deviceCount = 0;
    const float* deviceValues = nullptr;
    bool haveDevice = false;
    // Testing i + 1 keeps an odd trailing entry from being read as a pair.
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const u32 id = list[i], reg = list[i + 1] & 0xFFFF;
        if (reg >= SHADER_PS_CONSTS)
            continue;
        float value[4] = {};
        if (id == SHADER_CONST_LIGHT_AMBIENT) {
            std::memcpy(value, sel.ambient, sizeof value);
        } else if (id == SHADER_CONST_LIGHT_DIR_DIFFUSE0 || id == SHADER_CONST_LIGHT_DIR_DIR0) {
            if (sel.dirCount && !(drawFlags & DRAW_FLAG_NO_DIR_LIGHTS)) {
                // The first light listed is the one in the highest slot. Twelve bytes are copied,
                // so w stays zero.
                const Dx9Light& light = context->lights[sel.dirLights[0]];
                std::memcpy(value, id == SHADER_CONST_LIGHT_DIR_DIR0 ? light.position : light.diffuse, 12);
            }
        } else if (id == SHADER_CONST_MODEL_COLOR) {
            ColorToVector(Dx9Word(item.draw, AT_COLOR), value);
        } else if (id == SHADER_CONST_HAZE_COLOR) {
            std::memcpy(value, context->hazeColor, sizeof value);
        } else if (id >= SHADER_CONST_MATERIAL) {
            const u32 m = id - SHADER_CONST_MATERIAL;
            // A binary search, so the draw's constants must be sorted by ascending id. Without
            // any, the range is empty and the search returns its end.
            const ShaderMaterialConstant* found =
                std::lower_bound(overrides, overrides + overrideCount, m,
                                 [](const ShaderMaterialConstant& c, u32 k) { return c.id < k; });
            if (found != overrides + overrideCount && found->id == m) {
                std::memcpy(value, found->value, sizeof value);
            } else {
                // The draw's own value wins, then the device's, then zeros. The device table is
                // asked for only at the first miss and reused for the rest of the list.
                if (!haveDevice) {
                    Callback<ConstantsProc>(CB_CONSTANTS)(context->grDevice, &deviceCount, &deviceValues);
                    haveDevice = true;
                }
                if (m < deviceCount && deviceValues)
                    std::memcpy(value, deviceValues + 4 * m, sizeof value);
            }
        } else {
            // An id not handled here sends nothing and leaves the register as it is.
            continue;
        }
        Dx9SetPsConstant(context, reg, value);
    }
}

// Serves two separate users of the same index list: texture coordinate transforms go to vertex
// constants, bump matrices to texture stage states. A pass may ask for both.
void UploadTextureMatrices(Dx9Context* context, const DrawItem& item, const PassState& p) {
    Dx9DrawSelection& sel = context->selected;
    const u32 coords = p.out.sourceCount;
    // Recorded before the early returns, so the selection shows this pass's count even when no
    // matrices are taken.
    sel.texCoordCount = coords;
    if (!p.out.texMatrices || !coords)
        return;
    if (coords > MAX_TEX_COORDS) {
        LogOnce(&s_loggedCoords, "A pass of %u texture coordinates takes no matrices.\n", coords);
        return;
    }
    const u32 modelId = Dx9Word(item.draw, AT_MODEL);
    u32 indices[MAX_TEX_COORDS];
    if (p.out.passFlags & SHADER_PASS_TEX_MATRICES) {
        u8 is3d[MAX_TEX_COORDS];
        float matrices[MAX_TEX_COORDS * 16];
        for (u32 n = 0; n < coords; ++n) {
            const u32 v = p.out.texMatrices[n];
            // The low byte is the matrix index; the bit above it matters only to the bump part
            // below. An invalid id is kept whole so that it can still be recognised.
            indices[n] = v == DX9_INVALID_ID ? v : v & 0xFF;
            is3d[n] = p.out.sources && (p.out.sources[n] & TEXGEN_MATRIX_3D) ? 1 : 0;
        }
        Callback<TexTransformsProc>(CB_TEX_TRANSFORMS)(modelId, coords, indices, is3d, matrices);
        for (u32 n = 0; n < coords; ++n)
            if (indices[n] != DX9_INVALID_ID)
                UploadMatrix(context, SHADER_CONST_TEX_TRANS0 + n, matrices + n * 16);
    }
    if (p.out.passFlags & SHADER_PASS_BUMP_MATRICES) {
        float matrices[MAX_TEX_COORDS * 4];
        // All bits set is a NaN pattern no ordinary matrix element has. An entry the callback
        // leaves untouched can so be told from a real matrix and is skipped.
        std::memset(matrices, 0xFF, sizeof matrices);
        bool any = false;
        for (u32 n = 0; n < coords; ++n) {
            const u32 v = p.out.texMatrices[n];
            // Only entries with bit 0x100 name a bump matrix: 0x103 gives index 3, while 0x003
            // counts as none.
            indices[n] = v != DX9_INVALID_ID && (v & 0x100) ? v & 0xFF : DX9_INVALID_ID;
            any |= indices[n] != DX9_INVALID_ID;
        }
        if (!any)
            return;
        Callback<PerturbProc>(CB_PERTURB_MATRICES)(modelId, coords, indices, matrices);
        for (u32 n = 0; n < coords; ++n) {
            if (indices[n] == DX9_INVALID_ID || FloatBits(matrices[n * 4]) == 0xFFFFFFFF)
                continue;
            for (u32 e = 0; e < 4; ++e) {
                float f = matrices[n * 4 + e];
                // Texture animations come from model files: their elements are held to -1..1.
                if (!(f >= -1.0f && f <= 1.0f)) {
                    LogOnce(&s_loggedPerturb, "A perturbation element of model %u is held to -1..1.\n", modelId);
                    f = std::isnan(f) ? 0.0f : std::clamp(f, -1.0f, 1.0f);
                }
                // The four bump matrix states have consecutive numbers in Direct3D 9, so e walks
                // through them. Going through SetStageState keeps the shader pipeline's record in
                // step with the device.
                SetStageState(context, n, D3DTSS_BUMPENVMAT00 + e, FloatBits(f));
            }
        }
    }
}

// One item under the pass in force; whether a draw call was made.
bool DrawOne(Dx9Context* context, const DrawItem& item, const PassState& p, u32* materials, u32* passes) {
    Dx9DrawSelection& sel = context->selected;
    IDirect3DDevice9* device = context->device;
    const u32 shaderId = Dx9Word(item.shader, AT_SHADER_ID);
    const u32 shaderFlags = Dx9Word(item.shader, AT_SHADER_FLAGS);
    const u32 drawFlags = Dx9Word(item.draw, AT_DRAW_FLAGS);
    const u32 color = Dx9Word(item.draw, AT_COLOR);
    const u32 passFlags = p.out.passFlags;
    // The vertex format takes part in two choices: vertices with their own colours are not lit,
    // and the vertex program is picked to match.
    const u32 fvf = Dx9BufferAllocGetFvf(item.vertices);

    BindTextures(context, item, p, materials, passes);
    // Must run before the program is bound, since the light counts are part of what selects it.
    const bool lit = ChooseLights(context, item, shaderFlags, fvf);
    const auto* overrides = Dx9Ptr<const ShaderMaterialConstant>(item.draw, AT_CONSTANTS);
    // A program's key counts up to seven lights of each kind: an eighth would wrap its count to
    // none, so the program lights with the first seven listed (the highest).
    const u32 dirLights = std::min(sel.dirCount, MAX_PROGRAM_LIGHTS);
    const u32 omniLights = std::min(sel.omniCount, MAX_PROGRAM_LIGHTS);
    // Comes before every upload of built-in constants, as these take their registers from
    // sel.registers. When no program can be bound, the item is left out and not counted as a draw
    // call.
    if (!Dx9ShaderBindVertexShader(context, shaderId, drawFlags, p.pass, fvf, dirLights, omniLights, overrides,
                                   overrides ? Dx9Word(item.draw, AT_CONSTANT_COUNT) : 0, sel.registers))
        return false;
    if (lit)
        UploadLights(context);

    // Direct3D's mask is red 1, green 2, blue 4, alpha 8. Colour off wins over alpha only, so a
    // pass with both flags writes nothing.
    const u32 colorWrite = (passFlags & SHADER_PASS_COLOR_OFF) ? 0 : (passFlags & SHADER_PASS_ALPHA_ONLY) ? 8 : 15;
    SetState(context, D3DRS_COLORWRITEENABLE, colorWrite, &sel.colorWrite);
    // Zero wins when both flags are set. With neither, the factor of the previous draw stays in
    // place.
    if (shaderFlags & SHADER_FLAG_FACTOR_ZERO)
        SetState(context, D3DRS_TEXTUREFACTOR, 0, &sel.textureFactor);
    else if (shaderFlags & SHADER_FLAG_FACTOR_COLOR)
        SetState(context, D3DRS_TEXTUREFACTOR, color, &sel.textureFactor);
    float modelColor[4];
    ColorToVector(color, modelColor);
    Upload(context, SHADER_CONST_MODEL_COLOR, modelColor, 1);

    // Haze switched off acts like a no-fog flag on each draw. With haze on, a plain draw after a
    // reset compares 0 with 0x100, finds the fog bit changed and enables fog.
    const u32 applied = drawFlags | (context->hazeOn ? 0u : (u32)DRAW_FLAG_NO_FOG);
    const u32 changed = (applied ^ sel.drawFlags) & (DRAW_FLAG_NO_FOG | DRAW_FLAG_NO_ANTIALIAS);
    if (changed & DRAW_FLAG_NO_FOG)
        DX9_CHECK(device->SetRenderState(D3DRS_FOGENABLE, (applied & DRAW_FLAG_NO_FOG) ? 0 : 1));
    if ((changed & DRAW_FLAG_NO_ANTIALIAS) && context->msType)
        DX9_CHECK(device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, (applied & DRAW_FLAG_NO_ANTIALIAS) ? 0 : 1));
    sel.drawFlags = applied;

    SetDepthState(context, shaderFlags, drawFlags, passFlags, p.pass);
    Upload(context, SHADER_CONST_HAZE_COLOR, context->hazeColor, 1);
    Upload(context, SHADER_CONST_HAZE_HEIGHT, context->hazeHeight, 1);
    Upload(context, SHADER_CONST_HAZE_PARAMS, context->hazeParams, 1);
    UploadTransforms(context, item);
    if (p.out.psBindings)
        UploadPixelConstants(context, item, *p.out.psBindings);
    // The cycle keeps the value below 28800 seconds, where neighbouring floats are about 2 ms
    // apart. The full file time would leave far too little precision for smooth animation.
    const float seconds = (float)(TimeGetFileTime() % TIME_CYCLE) / 10000000.0f;
    const float time[4] = {seconds, seconds, seconds, seconds};
    Upload(context, SHADER_CONST_TIME, time, 1);
    UploadTextureMatrices(context, item, p);

    Dx9BufferBindVertices(context, item.vertices);
    u32 firstVertex = 0, vertexTotal = 0;
    Dx9BufferAllocGetRange(item.vertices, &firstVertex, &vertexTotal);
    HRESULT hr;
    if (item.indices) {
        Dx9BufferBindIndices(context, item.indices);
        u32 firstIndex = 0, indexCount = 0;
        Dx9BufferAllocGetRange(item.indices, &firstIndex, &indexCount);
        // Indices count from the mesh's own first vertex; firstVertex shifts them to where its
        // range lies in the shared buffer. Three indices make a triangle, so 36 of them draw 12.
        hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (INT)firstVertex, 0, item.vertexCount, firstIndex,
                                          indexCount / 3);
    } else {
        hr = device->DrawPrimitive(D3DPT_TRIANGLELIST, firstVertex, item.vertexCount / 3);
    }
    // Ends the batch loop after this item and makes the batch return DDI_DRIVER_ERROR. The call
    // still counts as made.
    if (hr == D3DERR_DRIVERINTERNALERROR)
        context->needRefresh = 1;
    return true;
}

}  // namespace

// ---- Constants and matrices ----------------------------------------------------------------

void Dx9SetVsConstant(Dx9Context* context, u32 reg, const float* value) {
    Dx9SetVsConstants(context, reg | 1u << 16, value);
}

// Takes the first register in the low half and the count in the high half. The values must hold
// four floats per register.
void Dx9SetVsConstants(Dx9Context* context, u32 regAndCount, const float* values) {
    u32 reg = regAndCount & 0xFFFF, count = regAndCount >> 16;
    if (!count)
        return;
    if (reg < SHADER_MAX_VS_CONST) {
        // The mirrored part; a run that crosses into the bones sends its rest unmirrored.
        const u32 mirrored = std::min(count, SHADER_MAX_VS_CONST - reg);
        float(*mirror)[4] = context->shader.vsConst + reg;
        // Compares bits, and a single difference sends the mirrored part whole, so the mirror and
        // the device agree again after the call.
        if (std::memcmp(mirror, values, (size_t)mirrored * 16)) {
            std::memcpy(mirror, values, (size_t)mirrored * 16);
            DX9_CHECK(context->device->SetVertexShaderConstantF(reg, values, mirrored));
        }
        reg += mirrored;
        values += (size_t)mirrored * 4;
        count -= mirrored;
        if (!count)
            return;
    }
    DX9_CHECK(context->device->SetVertexShaderConstantF(reg, values, count));
}

void Dx9SetPsConstant(Dx9Context* context, u32 reg, const float* value) {
    ASSERTMSG(reg < SHADER_PS_CONSTS, "reg < SHADER_PS_CONSTS");
    float* mirror = context->shader.psConst[reg];
    // Compares as floats: a NaN equals nothing, so a constant containing one is sent on every
    // call.
    if (mirror[0] == value[0] && mirror[1] == value[1] && mirror[2] == value[2] && mirror[3] == value[3])
        return;
    std::memcpy(mirror, value, 16);
    DX9_CHECK(context->device->SetPixelShaderConstantF(reg, value, 1));
}

// Row-major product, a applied first for row vectors. The result is written while the inputs are
// still being read, so out must not be a or b.
void Dx9MatrixMultiply(float* out, const float* a, const float* b) {
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j)
            out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                             a[i * 4 + 3] * b[3 * 4 + j];
}

// Works in place. Starting j beyond i swaps each pair once; a full loop would swap every pair
// back.
void Dx9MatrixTranspose(float* m) {
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = i + 1; j < 4; ++j)
            std::swap(m[i * 4 + j], m[j * 4 + i]);
}

// Inverts in place through the table of signed cofactors divided by the determinant. A matrix that
// cannot be inverted becomes all zeros, with no other sign to the caller.
void Dx9MatrixInverse(float* m) {
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row and reuses the cofactors just computed. Scaling by 2, 2, 2 gives
    // a determinant of 8 and inv[0] = 4, so the first element ends as 0.5.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // The magnitude decides: a mirroring view or projection has a negative determinant and an
    // inverse all the same.
    if (!(std::fabs(det) > 1e-8f)) {
        std::memset(m, 0, 16 * sizeof(float));
        return;
    }
    const float r = 1.0f / det;
    for (u32 i = 0; i < 16; ++i)
        m[i] = inv[i] * r;
}

// ---- The selection -------------------------------------------------------------------------

void Dx9DrawResetSelection(Dx9Context* context) {
    Dx9DrawSelection& sel = context->selected;
    // Clears everything, after which the fields whose starting value is not zero are set. These
    // shadows decide what SetState sends, so call this only when the device's states match them.
    sel = {};
    sel.camera[3] = 1;
    sel.zFunc = D3DCMP_LESSEQUAL;
    sel.zWrite = 1;
    sel.zEnable = 1;
    // A draw asks for 0, 8 or 15, so this value matches none of them and the first draw always
    // sends its mask.
    sel.colorWrite = 0xFFFFFFFF;
    sel.textureFactor = 0xFFFFFFFF;
    sel.viewId = DX9_INVALID_ID;
    // A new device has fog off: the first draw that wants it sends it.
    sel.drawFlags = DRAW_FLAG_NO_FOG;
    for (u32& l : sel.dirLights)
        l = DX9_INVALID_ID;
    for (u32& l : sel.omniLights)
        l = DX9_INVALID_ID;
    for (u32& r : sel.registers)
        r = DX9_INVALID_ID;
}

void Dx9DrawForgetVertexFormat(Dx9Context* context) {
    context->selected.vertexFormat = 0;
}

// ---- The batch -------------------------------------------------------------------------------

u32 Dx9DrawBatch(Dx9Context* context, const CGrCommand* cmd) {
    ASSERTMSG(context->device, "context->device");
    if (!context->device)
        return DDI_NO_DEVICE;
    // The scene is opened by the first batch that needs it; a failure there is passed on before
    // anything is drawn.
    if (!context->inScene)
        if (const u32 result = Dx9DeviceBeginScene(context))
            return result;
    if (context->devLost)
        return DDI_DEVICE_LOST;
    Dx9DrawSelection& sel = context->selected;
    const u32 ambient = Dx9Word(cmd, 8);
    if (ambient != sel.ambientColor) {
        sel.ambientColor = ambient;
        DX9_CHECK(context->device->SetRenderState(D3DRS_AMBIENT, ambient));
    }
    // A length shorter than the header is raised to it, so the record range is empty and not
    // reversed.
    const u32 bytes = std::max<u32>(Dx9Word(cmd, 12), DDI_SIZE_BATCH_HEADER);
    const u8* begin = reinterpret_cast<const u8*>(cmd) + DDI_SIZE_BATCH_HEADER;
    // The whole list is built first, so the buffers it writes are filled before drawing starts.
    const u32 head = BuildList(context, begin, reinterpret_cast<const u8*>(cmd) + bytes);
    if (head == NO_ITEM)
        return DDI_OK;
    // Checked before anything is bound, so no clean-up is needed on this way out.
    if (context->needRefresh)
        return DDI_DRIVER_ERROR;

    context->drawInBatch = 1;
    u32 drawCalls = 0, materials = 0, passes = 0;
    u32 current = head, runStart = NO_ITEM;
    // True when the run at hand has had its last pass, so the next change of shader begins a new
    // run.
    bool newShader = true;
    PassState p;
    while (!context->devLost && !context->needRefresh) {
        p.applied = false;
        // The end of a run, by another shader record or the end of the list. Items 0 and 1 with a
        // two-pass shader and item 2 with another are drawn as 0, 1, then 0, 1 again in pass 1,
        // then 2.
        if (current == NO_ITEM || s_items[current].shader != sel.shader) {
            if (newShader) {
                // Tested only once the last pass is done; until then the end of the list leads
                // back to runStart.
                if (current == NO_ITEM)
                    break;
                sel.shader = s_items[current].shader;
                p.pass = 0;
                runStart = current;
            } else {
                ++p.pass;
                current = runStart;
            }
            u32 last = 1;
            p.out = {};
            if (!Dx9ShaderBeginPass(context, Dx9Word(sel.shader, AT_SHADER_ID), p.pass, &p.out, &last)) {
                newShader = true;
                sel.shader = nullptr;
                // Both branches above leave a real item in current, so its link can be followed
                // here.
                current = s_items[current].next;
                continue;
            }
            newShader = last != 0;
            // Makes BindTextures bind again even for an unchanged collage, since a new pass may
            // map other layers to the samplers.
            p.applied = true;
        }
        const DrawItem& item = s_items[current];
        sel.item = item.draw;
        if (DrawOne(context, item, p, &materials, &passes))
            ++drawCalls;
        current = item.next;
    }

    // Everything bound goes (what is unbound already is not sent again).
    IDirect3DDevice9* device = context->device;
    if (sel.vertexBuffer)
        device->SetStreamSource(0, nullptr, 0, 0);
    if (sel.indexBuffer)
        device->SetIndices(nullptr);
    context->drawInBatch = 0;
    Dx9TexUnbindAll(context);
    if (context->shader.pixelShader)
        device->SetPixelShader(nullptr);
    if (context->shader.vertexShader)
        device->SetVertexShader(nullptr);
    context->shader.pixelShader = nullptr;
    context->shader.vertexShader = nullptr;
    // The record pointers lead into this batch's memory and must not be compared with those of the
    // next one.
    sel.material = nullptr;
    // Makes the next batch ask for its view again, so a view whose matrices changed under the same
    // id is picked up.
    sel.viewId = DX9_INVALID_ID;
    sel.indexBuffer = nullptr;
    sel.shader = nullptr;
    sel.vertexBuffer = nullptr;
    sel.stride = 0;
    sel.item = nullptr;
    const auto add = Callback<AddCounterProc>(CB_ADD_COUNTER);
    add(GR_COUNTER_DRAW_CALLS, drawCalls);
    add(GR_COUNTER_MATERIALS, materials);
    add(GR_COUNTER_MATERIAL_PASSES, passes);
    return context->needRefresh ? DDI_DRIVER_ERROR : DDI_OK;
}
