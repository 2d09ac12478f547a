// The texture-stage compiler: folds the layers of a material (a texture op and flags each) into
// the fixed-function stages of one pass at a time. Layers are taken in groups that can be
// folded in any order; a pass closes with its blend stage. The layer lists come from material
// and model files, so every rule the compiler relies on is checked as it goes: a list that
// breaks one is refused whole (false, logged, no stages written), never asserted.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrStage.h"

namespace {

// Layer sets are held as bits of one u32, bit i for layer i, so a list cannot be longer than 32.
constexpr u32 MAX_LAYERS = 32;
constexpr u32 MAX_STAGES = 32;

// Layer flags the compiler reads.
enum : u32 {
    LAYER_ARG_OP3 = 0x1,
    LAYER_ARG_OP13 = 0x2,
    LAYER_ARG_OP14 = GR_TEXFLAG_MODULATE_2X_ARG,
    // The same bit as GR_TEXFLAG_DXTL; on a layer it is read as an argument that takes op 7.
    LAYER_ARG_OP7 = 0x100000,
    LAYER_ARG_ONLY = GR_TEXFLAG_TEXTURE_IDENTITY,  // the argument without the texture
    LAYER_NEW_GROUP = GR_TEXFLAG_WIREFRAME,        // starts a group; carried in the pass
    LAYER_CARRY = GR_TEXFLAG_CARRY,                // carried into every later stage
    LAYER_ARG_BITS = LAYER_ARG_OP3 | LAYER_ARG_OP13 | LAYER_ARG_OP14 | LAYER_ARG_OP7,
};

constexpr u32 NO_OP = GR_TEXOPS;  // 24
// The op to use when the two inputs arrive in swapped order, indexed by layer op. Ops 3, 6, 13 and
// 14 map to themselves, values from 16 to 23 are effect ops, and 24 (NO_OP) marks op 15 as having
// no reversed form.
constexpr u32 REVERSED[16] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24};

bool IsLoad(u32 op) {
    return op <= 2;
}
bool Groupable(u32 op) {
    return op == 3 || op == 4 || op == 6 || op == 13;
}
bool Reorderable(u32 op) {
    return op == 3 || op == 13;
}
// Tells whether the first stage has to give alpha an operation of its own. Testing for effect ops
// first also keeps the index inside the 16 entries of REVERSED. Op 4 reverses to 20 and answers
// true; op 3 reverses to itself and answers false.
bool NeedsAlphaStage(u32 op) {
    if (op >= 16)
        return true;
    return REVERSED[op] >= 16 || op == 11 || op == 12;
}
// The first bit found in this order wins: flags 0x3 give op 3, not 13.
u32 ArgOp(u32 flags) {
    if (flags & LAYER_ARG_OP3)
        return 3;
    if (flags & LAYER_ARG_OP7)
        return 7;
    if (flags & LAYER_ARG_OP13)
        return 13;
    if (flags & LAYER_ARG_OP14)
        return 14;
    return NO_OP;
}
// The set must not be empty, since __builtin_ctz is undefined for 0; callers test it first.
u32 Lowest(u32 set) {
    return (u32)__builtin_ctz(set);
}

// Replays the passes from the first up to `pass`, because what a pass has to place depends on what
// the earlier ones left over. The first six members are filled by aggregate initialisation, so
// their order must match the initialiser in GrStageCompileChecked.
struct Compiler {
    u32 n;
    const u32* ops;
    const u32* flags;
    u32 pass;
    u32* counts;
    GrStageRecord* out;
    const char* refusal = nullptr;

    u32 currentPass = 0;
    u32 currentStage = 0;
    u32 groupFirst = 0;
    u32 groupEnd = 0;
    bool groupBroken = false;  // ended by a layer that starts a new group
    u32 groupColorOp = 0;
    u32 loadReversedOp = 0;
    u32 carried = 0;  // LAYER_NEW_GROUP (this pass) and LAYER_CARRY (from then on)
    // Work left in the current group, one bit per layer, cleared as stages are emitted: textures
    // to place, argument-only layers, arguments to apply, and the one layer, if there is one,
    // whose argument forces it to open a pass.
    u32 texture = 0, alpha = 0, color = 0, nonCommutative = 0;
    u32 written = 0;
    bool done = false;

    bool Refuse(const char* why) {
        if (!refusal)
            refusal = why;
        return false;
    }

    // Finds how far the group starting at groupFirst reaches and sorts its layers into the work
    // masks. After a leading load the second layer sets the op the others must share: ops 0, 3, 3,
    // 4 give a group of three, ended by the 4. Without a load only ops 3 and 13 can run on, so 4,
    // 4 gives a group of one.
    bool Classify() {
        const u32 f = groupFirst;
        const bool leadingLoad = IsLoad(ops[f]);
        const u32 ref = leadingLoad && f + 1 < n ? ops[f + 1] : ops[f];
        texture = alpha = color = nonCommutative = 0;
        groupBroken = false;
        bool haveNonCommutative = false;
        u32 i = f;
        for (; i < n; ++i) {
            // The flag is ignored on the group's own first layer; otherwise the group would end
            // empty and Run could not advance.
            if (i > f && (flags[i] & LAYER_NEW_GROUP)) {
                groupBroken = true;
                break;
            }
            const u32 beyond = leadingLoad ? f + 1 : f;
            if (i > beyond && (ops[i] != ref || !Groupable(ref) || (!leadingLoad && !Reorderable(ref))))
                break;
            const u32 arg = ArgOp(flags[i]);
            bool isNonCommutative = false;
            if (arg != NO_OP) {
                // An argument with the same op as the group can be applied at any point. One on
                // the leading load cannot, as it belongs to that layer alone.
                const bool fits = arg == ref && Groupable(ref) && !(leadingLoad && i == f);
                if (!fits) {
                    // A group can hold one such layer, because only one can come first in a pass.
                    // A second one, or one whose op has no reversed form, is left to start the
                    // next group.
                    if (haveNonCommutative || (i != f && REVERSED[ops[i]] == NO_OP))
                        break;
                    haveNonCommutative = true;
                    isNonCommutative = true;
                }
            }
            const u32 bit = 1u << i;
            if (flags[i] & LAYER_ARG_ONLY) {
                if (arg == NO_OP)
                    return Refuse("an argument-only layer without an argument");
                alpha |= bit;
            } else {
                texture |= bit;
                if (arg != NO_OP)
                    color |= bit;
                if (isNonCommutative)
                    nonCommutative |= bit;
            }
        }
        groupEnd = i;
        return true;
    }

    bool Emit(u32 colorOp, u32 alphaOp, i32 layer, u32 stageFlags) {
        // Counts are at most MAX_STAGES, so this test also keeps writes inside the output array.
        if (currentStage >= counts[currentPass])
            return Refuse("more stages than the pass allows");
        // Earlier passes only advance currentStage; their records are not kept.
        if (currentPass == pass) {
            GrStageRecord& s = out[currentStage];
            s.argMask = 0;
            s.colorOp = colorOp;
            s.alphaOp = alphaOp;
            s.texFlags = stageFlags;
            s.texLayer = layer;
            s.pixelProgram = GR_STAGE_NONE;
            s.vertexProgram = GR_STAGE_NONE;
            ++written;
        }
        ++currentStage;
        return true;
    }

    // Must be called once for each layer placed, as it also adds the layer's carried flags to
    // those of the stages that follow.
    u32 LayerStageFlags(u32 layer) {
        carried |= flags[layer] & (LAYER_NEW_GROUP | LAYER_CARRY);
        return flags[layer] | carried;
    }

    u32 StagesLeft() const { return counts[currentPass] - currentStage; }

    // One round of stages for the current group; sets *closePass or *nextGroup.
    bool Round(bool* closePass, bool* nextGroup) {
        const u32 before = currentStage;
        const bool leadingLoad = IsLoad(ops[groupFirst]);
        // The first texture stage: a layer with both its texture and its argument.
        if (currentStage == 0 && (texture & color)) {
            u32 layer;
            if (nonCommutative) {
                if ((nonCommutative & (nonCommutative - 1)) || !(nonCommutative & texture))
                    return Refuse("an inconsistent non-commutative layer");
                layer = Lowest(nonCommutative);
            } else {
                layer = Lowest(texture & color);
            }
            bool skip = false;
            u32 reversed = 0;
            // The chosen layer is loaded ahead of the group's base layer, so the base must later
            // be combined with the reversed op. With ops 0, 4 and flags 0, 0x1, layer 1 opens the
            // pass with op 3, and layer 0 follows in stage 1 with op 20 instead of a load.
            if (layer != groupFirst && leadingLoad) {
                reversed = REVERSED[ops[layer]];
                if (reversed == NO_OP)
                    return Refuse("a reversed load of an op without a reversed form");
                if (reversed >= 16 && counts[currentPass] < 2)
                    skip = true;
                else
                    loadReversedOp = reversed;
            }
            if (!skip) {
                const u32 arg = ArgOp(flags[layer]);
                const bool separate = NeedsAlphaStage(loadReversedOp) || NeedsAlphaStage(groupColorOp);
                if (!Emit(arg, separate ? arg : GR_TEXOP_NONE, (i32)layer, LayerStageFlags(layer)))
                    return false;
                texture &= ~(1u << layer);
                color &= ~(1u << layer);
                nonCommutative &= ~(1u << layer);
            }
        }
        // Further texture stages.
        while (StagesLeft() > 1 && ((texture | alpha) & ~nonCommutative)) {
            // The loop stops with one stage left, which ClosePass needs for the blend stage. A
            // non-commutative layer is passed over, since it may only go into stage 0.
            const u32 layer = Lowest((texture | alpha) & ~nonCommutative);
            u32 colorOp, alphaOp;
            if (currentStage == 0) {
                colorOp = GR_TEXOP_LOAD;
                alphaOp = NeedsAlphaStage(groupColorOp) ? GR_TEXOP_LOAD : GR_TEXOP_NONE;
            } else {
                colorOp = ops[layer];
                // While a reversed load is pending, stage 1 is reserved for the base layer; a
                // combining op there would use the wrong input order.
                if (!(IsLoad(colorOp) || currentStage != 1 || loadReversedOp == GR_TEXOP_LOAD))
                    return Refuse("a combining layer after a reversed load");
                if (colorOp == GR_TEXOP_LOAD)
                    colorOp = loadReversedOp;
                alphaOp = GR_TEXOP_NONE;
            }
            const bool hasTexture = texture & (1u << layer);
            if (!Emit(colorOp, alphaOp, hasTexture ? (i32)layer : -1, LayerStageFlags(layer)))
                return false;
            texture &= ~(1u << layer);
            alpha &= ~(1u << layer);
        }
        // An argument stage once the textures are placed.
        if (StagesLeft() > 1 && !(texture & ~nonCommutative) && (color & ~nonCommutative) &&
            !(currentStage == 1 && loadReversedOp != GR_TEXOP_LOAD)) {
            const u32 layer = Lowest(color & ~nonCommutative);
            const u32 arg = ArgOp(flags[layer]);
            bool ok;
            if (currentStage == 0) {
                // With no texture in the pass, the argument itself is applied to the frame, so its
                // op becomes the frame blend.
                groupColorOp = arg;
                ok = Emit(GR_TEXOP_LOAD, NeedsAlphaStage(arg) ? GR_TEXOP_LOAD : GR_TEXOP_NONE, -1,
                          LayerStageFlags(layer));
            } else {
                ok = Emit(arg, GR_TEXOP_NONE, -1, LayerStageFlags(layer));
            }
            if (!ok)
                return false;
            color &= ~(1u << layer);
        }
        // Go on in this pass, or close it.
        const u32 work = texture | color;
        // Another round needs room for a stage plus the blend stage. If only the non-commutative
        // layer remains, the pass must close so that it can open the next one.
        bool goOn = currentStage + 1 < counts[currentPass] && !(work && work == nonCommutative);
        if (goOn) {
            // A new-group flag carried in this pass ends it, as does running out of layers or
            // reaching a layer that starts a new group.
            const bool stop = (carried & LAYER_NEW_GROUP) || (!work && (groupEnd >= n || groupBroken));
            // A pass that loads the frame may take in following groups. One blended with op 3 or
            // 13 may only finish its own group, and any other blend closes at once.
            if (IsLoad(groupColorOp))
                goOn = !stop;
            else if (Reorderable(groupColorOp))
                goOn = work && !stop;
            else
                goOn = false;
        }
        // Without this, Run would repeat the same round forever.
        if (goOn && work && currentStage == before)
            return Refuse("a round that places nothing");
        *closePass = !goOn;
        *nextGroup = goOn && !work;
        return true;
    }

    // Adds the blend stage and resets the state that belongs to one pass; the work masks stay, so
    // leftovers move to the next pass.
    bool ClosePass() {
        if (!Emit(groupColorOp, GR_TEXOP_BLEND, -1, carried))
            return false;
        alpha &= ~1u;
        // Earlier passes must come out exactly as long as the caller says, so stageCounts has to
        // hold the used counts returned when those passes were compiled.
        if (currentPass != pass && currentStage != counts[currentPass])
            return Refuse("an earlier pass that does not fill its stages");
        if (currentPass == pass)
            counts[pass] = currentStage;
        const bool work = texture | color;
        done = !work && groupEnd >= n;
        ++currentPass;
        currentStage = 0;
        loadReversedOp = GR_TEXOP_LOAD;
        carried &= ~LAYER_NEW_GROUP;
        // Leftovers blend with the op of the group's last layer, not its load. Ops 0, 3, 3 with
        // two stages per pass give a first pass with frame blend 0 and a second with frame blend
        // 3.
        groupColorOp = ops[groupEnd - 1];
        return true;
    }

    // Alternates Classify and Round until the requested pass has been closed. A group may span
    // several passes, and a pass several groups.
    bool Run() {
        groupFirst = 0;
        while (groupFirst < n) {
            if (!Classify())
                return false;
            if (groupEnd == groupFirst)
                return Refuse("a group without layers");
            // Only a group that opens a pass sets its frame blend; one joining a pass under way
            // keeps the blend already chosen.
            if (currentStage == 0) {
                groupColorOp = ops[groupFirst];
                loadReversedOp = GR_TEXOP_LOAD;
            }
            for (;;) {
                bool closePass = false, nextGroup = false;
                const u32 stageBefore = currentStage;
                if (!Round(&closePass, &nextGroup))
                    return false;
                if (nextGroup)
                    break;
                if (closePass) {
                    if (stageBefore == 0 && currentStage == 0)
                        return Refuse("a pass that places nothing");
                    if (!ClosePass())
                        return false;
                    if (currentPass > pass)
                        return true;
                    if (done)
                        return Refuse("layers used up before the pass");
                    if (!(texture | color))
                        break;
                }
            }
            groupFirst = groupEnd;
        }
        return Refuse("layers used up before the pass");
    }
};

}  // namespace

// Works on copies of the counts and stages, so a refusal leaves the caller's arrays and *done
// untouched. On success `stages` must have room for the stages used, blend stage included.
const char* GrStageCompileChecked(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                                  GrStageRecord* stages, u32* done) {
    if (!layerCount || layerCount > MAX_LAYERS)
        return "a layer count out of range";
    for (u32 i = 0; i < layerCount; ++i) {
        // Keeps every later REVERSED lookup within the table.
        if (ops[i] >= GR_TEXOP_FIRST_EFFECT)
            return "a layer op out of range";
        if ((flags[i] & LAYER_ARG_ONLY) && !(flags[i] & LAYER_ARG_BITS))
            return "an argument-only layer without an argument";
    }
    if (pass > MAX_STAGES)
        return "a pass beyond any layer list";
    // One entry more than MAX_STAGES, because pass may equal it.
    u32 counts[MAX_STAGES + 1];
    for (u32 p = 0; p <= pass; ++p) {
        if (stageCounts[p] > MAX_STAGES)
            return "more stages in a pass than any device has";
        counts[p] = stageCounts[p];
    }
    GrStageRecord local[MAX_STAGES];
    Compiler c{layerCount, ops, flags, pass, counts, local};
    if (!c.Run())
        return c.refusal;
    std::memcpy(stages, local, c.written * sizeof(GrStageRecord));
    stageCounts[pass] = counts[pass];
    *done = c.done ? 1 : 0;
    return nullptr;
}

bool GrStageCompilePass(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                        GrStageRecord* stages, u32* done) {
    const char* refusal = GrStageCompileChecked(layerCount, ops, flags, pass, stageCounts, stages, done);
    if (refusal)
        LogMsg(2, "GrStageCompilePass: layer list of %u layers refused for pass %u: %s", layerCount, pass, refusal);
    return !refusal;
}
