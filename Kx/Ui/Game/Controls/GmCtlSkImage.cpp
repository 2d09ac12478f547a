/*
 * Draws a skill's icon inside a frame cell chosen by skill type and elite flag, and stacks child
 * frames over it for recharge, adrenaline, requirements, key label and marks. Owners drive it by
 * messages: the proc passes each to a setter, which stores state, creates or removes children, or
 * drops the cached model so that the next paint builds it again. Instances share the textures,
 * empty materials and quads made at class registration, so these must outlive every control.
 * Requirements are computed by a free function from the skill record and the world, then handed to
 * a child that displays them. One arranging step decides which competing overlays are visible
 * together.
 */
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCapture.h"
#include "Kx/Ui/Game/Controls/GmCtlTextureCache.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 ICON_LAYER = 5;
constexpr u32 SORT_GROUP = 6;
constexpr u32 CHILD_STYLE = FRAME_STYLE_FILL_PARENT;
// The key label alone gets this style: OnLayout places it in the bottom right corner, while the
// other overlays stretch over the whole icon.
constexpr u32 KEY_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr u32 FRAMES_TEXTURE_FLAGS = 16;
constexpr u32 FALLBACK_COLOR = 0xC0404040;
constexpr u32 MATERIAL_FLAGS = 994;
constexpr u32 ICON_OP = 7, ICON_ARG = 26;
// Icons are converted to 64 x 64 DXT1 unless the device's capabilities say otherwise.
constexpr u32 CAPS_MASK = 0x8200, CAPS_KEEP = 0x8000;
// Applied in ClassInit before the first icon is requested, so the empty icon goes through the same
// conversion as the skill icons.
constexpr GmCtlTextureConversion ICON_CONVERSION{15, 64, 64};
constexpr u32 WAITING_STYLE = CHILD_STYLE;

// The frame cell each icon quad shows.
constexpr u32 QUAD_CELL[GM_CTL_SK_IMAGE_QUADS] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};
constexpr u32 PROFESSION_OWN_CELL = 10;  // skills of type 6 of this profession have cells of their own
// Twelve cells of 56 texels, four to a row, fill 224 x 168 of the 256 x 256 sheet. Texture
// coordinates are therefore divided by FRAMES_SIZE, not by the width of a row.
constexpr u32 CELL_SIZE = 56, CELLS_PER_ROW = 4, FRAMES_SIZE = 256;

// Skill types the frame cells and links tell apart.
constexpr u32 TYPE_STANCE = 4, TYPE_SIGNET = 6, TYPE_SPELL = 8, TYPE_STRIKE = 25;

// The requirement bits of a skill record, its attack compatibility and the combo state it
// provides: the record's requirement word (low 5 bits), its attack word and combo byte.
u32 RequirementBits(const ConstSkill& s) {
    return s.flags2 & 0x1F;
}
u32 AttackBits(const ConstSkill& s) {
    return s.small;
}
u32 ProvidedCombo(const ConstSkill& s) {
    return s.data2[0];
}

// Resources shared by all instances. ClassInit fills them and ClassExit frees them; in between,
// instances read them, and take a duplicate handle where they need to own one.
struct Statics {
    HGrTexture fallback = nullptr;
    HGrTexture frames = nullptr;
    HGrMaterial empty = nullptr, emptyDesaturated = nullptr;
    HGrGeoset quads[GM_CTL_SK_IMAGE_QUADS] = {};
};
Statics s_class;

// Builds a unit quad with two coordinate sets: the first for the icon, the second for the frame
// cell. The cell edges are pulled in by 1/512, half a texel of the 256 sheet, so that filtering
// does not pick up the neighbouring cell. Cell 5 is column 1, row 1: u runs from 56/256 + 1/512 to
// 112/256 - 1/512, and v does the same.
HGrGeoset MakeQuad(u32 cell) {
    const float u0 = (float)(cell % CELLS_PER_ROW * CELL_SIZE) / FRAMES_SIZE + 1.0f / 512;
    const float u1 = (float)(cell % CELLS_PER_ROW * CELL_SIZE + CELL_SIZE) / FRAMES_SIZE - 1.0f / 512;
    const float v0 = (float)(cell / CELLS_PER_ROW * CELL_SIZE) / FRAMES_SIZE + 1.0f / 512;
    const float v1 = (float)(cell / CELLS_PER_ROW * CELL_SIZE + CELL_SIZE) / FRAMES_SIZE - 1.0f / 512;
    struct Vertex {
        float x, y, z, iu, iv, cu, cv;
    };
    static_assert(sizeof(Vertex) == 28);
    // The icon coordinates cut 1/16 off each side, which for a 64 texel icon leaves the middle 56,
    // the size of a frame cell. The larger v goes with y = 0, since y runs upwards here and v
    // downwards.
    const Vertex v[4] = {
        {0, 0, 0, 0.0625f, 0.9375f, u0, v1},
        {1, 0, 0, 0.9375f, 0.9375f, u1, v1},
        {0, 1, 0, 0.0625f, 0.0625f, u0, v0},
        {1, 1, 0, 0.9375f, 0.0625f, u1, v0},
    };
    static const u16 indices[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2), v, 6, indices, 0);
}

// The icon inside its frame cell (the second coordinate set); the desaturated form lays the
// grey fallback over the icon before the cell.
HGrMaterial MakeIconMaterial(HGrTexture icon, bool desaturated) {
    // The sets arrays name the coordinate set of each stage: 0 takes the icon's coordinates, 1 the
    // cell's. The frames texture, and for the grey form the fallback too, must exist before this
    // is called.
    if (desaturated) {
        const HGrTexture textures[3] = {icon, s_class.fallback, s_class.frames};
        const u32 ops[3] = {ICON_OP, ICON_OP, ICON_OP}, flags[3] = {ICON_ARG, ICON_ARG, ICON_ARG};
        const i32 sets[3] = {0, 0, 1};
        return GrMaterialCreate(3, textures, ops, flags, sets, nullptr, MATERIAL_FLAGS, 0);
    }
    const HGrTexture textures[2] = {icon, s_class.frames};
    const u32 ops[2] = {ICON_OP, ICON_OP}, flags[2] = {ICON_ARG, ICON_ARG};
    const i32 sets[2] = {0, 1};
    return GrMaterialCreate(2, textures, ops, flags, sets, nullptr, MATERIAL_FLAGS, 0);
}

void ClassInit() {
    Statics& s = s_class;
    // Registration has to be paired with ClassExit, which resets the statics; a second ClassInit
    // without it stops here.
    ASSERTMSG(!s.fallback && !s.frames && !s.empty && !s.emptyDesaturated, "!sm_framesTexture");
    GmSkillIconCacheOpen();
    // Icons keep their own format only when bit 0x8000 is set and bit 0x200 is clear. Caps of
    // 0x8200 or 0 both lead to the conversion.
    if ((GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_MASK) != CAPS_KEEP)
        GmCtlTextureCacheSetConversion(GmSkillIconCache(), &ICON_CONVERSION);
    s.fallback = GrTextureCreateSolidColor(FALLBACK_COLOR);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GM_CTL_SK_IMAGE_FRAMES_FILE, path);
    s.frames = GrTextureCreateFromFile(path, FRAMES_TEXTURE_FLAGS);
    HGrTexture empty = nullptr;
    // This takes a cache reference as well as a texture handle. The handle is closed as soon as
    // both materials are made; the cache reference stays until ClassExit gives it back.
    GmCtlTextureCacheAddRef(GmSkillIconCache(), GM_CTL_SK_IMAGE_EMPTY_FILE, &empty);
    s.empty = MakeIconMaterial(empty, false);
    s.emptyDesaturated = MakeIconMaterial(empty, true);
    if (empty)
        HandleClose(empty);
    for (u32 q = 0; q < GM_CTL_SK_IMAGE_QUADS; ++q)
        s.quads[q] = MakeQuad(QUAD_CELL[q]);
}

void CloseIf(void* handle) {
    if (handle)
        HandleClose(handle);
}

void ClassExit() {
    Statics& s = s_class;
    ASSERTMSG(s.fallback, "sm_desaturationFallbackTexture");
    CloseIf(s.fallback);
    GmCtlTextureCacheRelease(GmSkillIconCache(), GM_CTL_SK_IMAGE_EMPTY_FILE);
    CloseIf(s.empty);
    CloseIf(s.emptyDesaturated);
    CloseIf(s.frames);
    for (HGrGeoset& q : s.quads) {
        CloseIf(q);
        q = nullptr;
    }
    // Clears the handles just closed, so that a later ClassInit passes its assert and nothing
    // reaches a stale handle. The icon cache is closed last because the empty icon's reference had
    // to be released into it first.
    s = {};
    GmSkillIconCacheClose();
}

const ConstSkill* SkillOf(u32 skillId) {
    // Id 0 and ids past the table both give null, which the quad, colour and requirement functions
    // take as the empty skill.
    return skillId && skillId < SKILLS ? ConstSkillGet(skillId) : nullptr;
}

// The weapon bit of an item type.
u32 WeaponBit(u32 itemType) {
    // Types 22 and 26 share a bit, so a skill that accepts one accepts the other. A type not
    // listed, such as that of empty hands, gives 0 and so matches no attack word.
    switch (itemType) {
        case 2: return 0x01;
        case 5: return 0x02;
        case 15: return 0x10;
        case 22:
        case 26: return 0x04;
        case 27: return 0x80;
        case 32: return 0x08;
        case 35: return 0x20;
        case 36: return 0x40;
        default: return 0;
    }
}

// The weapon type an attack word asks for, GM_CTL_SK_WEAPON_NONE when none.
u32 WeaponType(u32 w) {
    // The two group masks are tested first, because a word holding a whole group also contains
    // single bits that would match the table. 0xB9 is 0x80 + 0x20 + 0x10 + 0x08 + 0x01 and gives
    // 4. A word with several bits but no full group takes the first table entry that fits: 0x0A
    // holds 0x2 and 0x8 and gives 1.
    if ((w & 0xB9) == 0xB9)
        return 4;
    if ((w & 0x46) == 0x46)
        return 5;
    static const u32 order[7][2] = {{0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
    for (const auto& o : order)
        if (w & o[0])
            return o[1];
    return GM_CTL_SK_WEAPON_NONE;
}

// ---- The control -------------------------------------------------------------------------------

class CGmCtlSkImage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // Evaluated once at creation; after that, changes of skill or agent and, for a warning
        // control, the broadcasts below bring it up to date. A control without the warning style
        // must not register, as OnUiMessage asserts the style.
        Evaluate();
        if (Warns()) {
            for (u32 msg : {UI_MSG_CHAR_STATUS_CHANGED, UI_MSG_CHAR_TAG_CHANGED, UI_MSG_TARGET_CHANGED,
                            UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED})
                FrameRegisterBroadcast(m_frameId, msg);
        }
    }
    void OnDestroy() override {
        CloseIf(m_model);
        CloseIf(m_material);
        m_model = nullptr;
        m_material = nullptr;
        // The cache can already be closed when a control goes, so the release is skipped if it is
        // null. Otherwise the one reference taken in SetSkill is given back here.
        if (m_iconFileId && GmSkillIconCache())
            GmCtlTextureCacheRelease(GmSkillIconCache(), m_iconFileId);
        m_iconFileId = 0;
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & (1u << ICON_LAYER)))
            return;
        // The model is built on demand: Dirty only drops it and invalidates the layer, and the
        // work waits for the next paint of the icon layer.
        BuildModel();
        if (m_model) {
            // The unit quad scaled to the frame, from identity: the world matrix current when the
            // interface paints is whatever the scene drawn before it left there.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
            GrTransformScaleTranslate(GR_TRANSFORM_WORLD, GrVec3{painted.width, painted.height, 1}, GrVec3{0, 0, 0});
            GrModelSetTransform(m_model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD);
            FrameAddModels(m_frameId, 1, &m_model, ICON_LAYER);
        }
        // While the icon's file is not in the archive, a waiting child is laid over the frame and
        // given the file id. The check runs at each paint of this layer; SetSkill removes the
        // child when the skill changes.
        if (m_iconFileId && !FileExistsInArchive(nullptr, m_iconFileId, 0) && !Child(GM_CTL_SK_CHILD_WAITING))
            Make(GM_CTL_SK_CHILD_WAITING, GmCtlSkWaitingProc, 0, m_iconFileId, WAITING_STYLE);
    }
    void OnNotify(const NotifyParams& notify) override {
        // A finished sweep must go through the arranging step, since it may have been hiding the
        // pending animation or holding back the ready mark.
        if (notify.childId == GM_CTL_SK_CHILD_SWEEP && notify.notifyId == GM_CTL_SK_SWEEP_NOTIFY_DONE) {
            Remove(GM_CTL_SK_CHILD_SWEEP);
            SkillImageArrangeOverlays();
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        if (const FrameId key = Child(GM_CTL_SK_CHILD_KEY)) {
            FrameRect margins{0, 0, layout.clientWidth, layout.clientHeight};
            FrameMarginsParams params{};
            FramePlaceInMargins(key, FrameMargin::BOTTOM | FrameMargin::RIGHT, &margins, &params);
        }
    }

    bool Warns() const { return FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) != 0; }
    u32 Style() const {
        return FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME |
                                              GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS);
    }
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // Safe to repeat in effect: an existing child is returned as it is, and the new proc, z, param
    // and style are ignored. The z orders passed by the callers are all different, from 0 for the
    // waiting child up to 14 for the capture, so a new overlay needs a place of its own in that
    // sequence.
    FrameId Make(u32 code, FrameProc proc, i32 z, uintptr_t param = 0, u32 style = CHILD_STYLE) {
        if (const FrameId existing = Child(code))
            return existing;
        const FrameId child = FrameCreate(m_frameId, style, code, proc, param, nullptr);
        FrameSetZOrder(child, z);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        return child;
    }
    void Remove(u32 code) {
        if (const FrameId child = Child(code))
            FrameDestroy(child);
    }
    void Mark(u32 code, i32 z, GmCtlSkMark mark, bool on) {
        if (on)
            Make(code, GmCtlSkMarkProc, z, mark);
        else
            Remove(code);
    }
    // Model and material go together because the model was created with the old material. Null in
    // both members is what tells BuildModel to make new ones.
    void Dirty() {
        CloseIf(m_model);
        CloseIf(m_material);
        m_model = nullptr;
        m_material = nullptr;
        FrameInvalidateLayers(m_frameId, 1u << ICON_LAYER);
    }

    void BuildModel() {
        const Statics& s = s_class;
        if (!m_material) {
            if (m_skillId) {
                // Holds because SetSkill puts m_skillId back to 0 when the skill has no icon file,
                // so a nonzero skill has a file id.
                ASSERTMSG(m_iconFileId, "m_skillIconFileId");
                HGrTexture icon = nullptr;
                GmCtlTextureCacheAcquire(GmSkillIconCache(), m_iconFileId, &icon);
                m_material = MakeIconMaterial(icon, m_desaturated);
                CloseIf(icon);
            } else {
                // The shared material is duplicated rather than borrowed, so Dirty and OnDestroy
                // can close m_material without asking where it came from.
                HGrMaterial shared = m_desaturated ? s.emptyDesaturated : s.empty;
                m_material = shared ? reinterpret_cast<HGrMaterial>(HandleDuplicate(shared)) : nullptr;
            }
        }
        if (!m_model && m_material) {
            // The quad depends on the style as well as the skill, but it is looked up only when
            // the model is missing. If there is no quad, the material is kept and a later call
            // tries again.
            const HGrGeoset quad = s.quads[GmCtlSkImageQuad(SkillOf(m_skillId), Style())];
            if (!quad)
                return;
            const void* geometry = quad;
            m_model = GrModelCreate(1, &geometry, &m_material, nullptr, nullptr);
            if (m_model)
                GrModelSetSortGroup(m_model, SORT_GROUP);
        }
    }

    // Skill ids come from the server (skill bars, trainers, unlock lists): one past the table
    // shows the empty skill.
    void SetSkill(u32 skillId) {
        if (skillId >= SKILLS) {
            LOG_AT(1, "Skill image: skill %u is not in the skill table; the empty skill is shown", skillId);
            skillId = 0;
        }
        // Compared after the range check, so a bad id on an empty control changes nothing. From
        // here on the old icon's cache reference must be released before m_iconFileId is
        // overwritten, or it would be lost.
        if (skillId == m_skillId)
            return;
        m_skillId = skillId;
        Dirty();
        Remove(GM_CTL_SK_CHILD_WAITING);
        if (m_iconFileId)
            GmCtlTextureCacheRelease(GmSkillIconCache(), m_iconFileId);
        m_iconFileId = 0;
        if (skillId) {
            m_iconFileId = UiSkillGetIconFileId(skillId);
            if (m_iconFileId)
                GmCtlTextureCacheAddRef(GmSkillIconCache(), m_iconFileId, nullptr);
            else
                m_skillId = 0;  // a skill without an icon file shows the empty icon
        }
        // A running countdown keeps its time and only takes the new skill's colour. The skill id
        // is read back from the member because it may just have been reset to 0.
        if (const FrameId countdown = Child(GM_CTL_SK_CHILD_COUNTDOWN))
            FrameSendMessage(countdown, GM_CTL_SK_COUNTDOWN_MSG_SET_COLOR,
                             GmCtlSkImageTypeColor(SkillOf(m_skillId), Style()), 0);
        Evaluate();
    }
    void SetAgent(u32 agent) {
        if (agent == m_agentId)
            return;
        m_agentId = agent;
        // The agent affects the requirements but not the icon, so the model is left alone.
        Evaluate();
    }
    void SetDesaturated(bool on) {
        if (on == m_desaturated)
            return;
        m_desaturated = on;
        Dirty();
    }
    void SetAdrenaline(const u32* pair) {
        // The pair is current and required points; null counts as 0 of 0, which removes the fill
        // like a full bar does. Past the test, required is greater than current and so at least 1,
        // which keeps the division from having a zero divisor. 3 of 4 sends 0.75.
        const u32 current = pair ? pair[0] : 0, required = pair ? pair[1] : 0;
        if (current >= required) {
            Remove(GM_CTL_SK_CHILD_ADRENALINE);
            SkillImageArrangeOverlays();
            return;
        }
        const FrameId fill = Make(GM_CTL_SK_CHILD_ADRENALINE, GmCtlSkAdrenalineProc, 3);
        SkillImageArrangeOverlays();
        const float value = (float)current / (float)required;
        // The value is passed by address and lives on this stack frame, so the receiver has to
        // read it during the send and not keep the pointer. The time arrays sent below follow the
        // same rule.
        FrameSendMessage(fill, GM_CTL_SK_ADRENALINE_MSG_SET_FILL, (uintptr_t)&value, 0);
    }
    void SetAdrenalineTimer(const float* seconds) {
        if (!seconds) {
            LOG_AT(1, "Skill image: an adrenaline timer without a time is ignored");
            return;
        }
        // The timer goes only to a fill that already exists, so SetAdrenaline has to come first;
        // without a fill the time is dropped.
        if (const FrameId fill = Child(GM_CTL_SK_CHILD_ADRENALINE))
            FrameSendMessage(fill, GM_CTL_SK_ADRENALINE_MSG_SET_TIMER, (uintptr_t)seconds, 0);
    }
    void SetProgress(const float* pair) {
        const float time[2] = {pair ? pair[0] : 0.0f, pair ? pair[1] : 0.0f};
        // Written as a negated comparison so that NaN, like zero, a negative time or a null pair,
        // removes the bar. The countdown takes no part in the arranging step, so none is run here.
        if (!(time[0] > 0)) {
            Remove(GM_CTL_SK_CHILD_COUNTDOWN);
            return;
        }
        const FrameId bar = Make(GM_CTL_SK_CHILD_COUNTDOWN, GmCtlSkCountdownProc, 2);
        FrameSendMessage(bar, GM_CTL_SK_COUNTDOWN_MSG_SET_COLOR, GmCtlSkImageTypeColor(SkillOf(m_skillId), Style()), 0);
        FrameSendMessage(bar, GM_CTL_SK_COUNTDOWN_MSG_SET_TIME, (uintptr_t)time, 0);
    }
    void SetRecharge(const float* pair) {
        const float time[2] = {pair ? pair[0] : 0.0f, pair ? pair[1] : 0.0f};
        if (!(time[0] > 0)) {
            Remove(GM_CTL_SK_CHILD_SWEEP);
            SkillImageArrangeOverlays();
            return;
        }
        const FrameId sweep = Make(GM_CTL_SK_CHILD_SWEEP, GmCtlSkSweepProc, 4);
        // Arranged before the time is sent, so the new sweep has already hidden the pending
        // animation, or been hidden by the veil, when it starts.
        SkillImageArrangeOverlays();
        FrameSendMessage(sweep, GM_CTL_SK_SWEEP_MSG_SET_TIME, (uintptr_t)time, 0);
    }
    // Key codes come from the key bindings: one past the last shows no label.
    void SetKey(u32 key) {
        // GM_CTL_SK_KEYS itself is the ordinary way to ask for no label and is not logged; larger
        // codes are logged and then treated the same.
        if (key > GM_CTL_SK_KEYS) {
            LOG_AT(1, "Skill image: key code %u has no label", key);
            key = GM_CTL_SK_KEYS;
        }
        if (key == GM_CTL_SK_KEYS) {
            Remove(GM_CTL_SK_CHILD_KEY);
            return;
        }
        const FrameId label = Make(GM_CTL_SK_CHILD_KEY, GmCtlSkKeyProc, 10, 0, KEY_STYLE);
        FrameSendMessage(label, GM_CTL_SK_KEY_MSG_SET_KEY, key, 0);
    }
    void SetReady(bool on) {
        if (on == m_showReady)
            return;
        m_showReady = on;
        SkillImageArrangeOverlays();
    }

    void Evaluate() {
        // The marks child exists only while there is something to show. A failed requirement
        // leaves its link or weapon type set in the result, so whenever something failed the child
        // is there for the arranging step to ask.
        const GmCtlSkRequirements q = GmCtlSkImageRequirements(SkillOf(m_skillId), m_agentId, Style());
        if (q.providedLink == GM_CTL_SK_LINK_NONE && q.requiredLink == GM_CTL_SK_LINK_NONE &&
            q.requiredWeaponType == GM_CTL_SK_WEAPON_NONE) {
            if (Child(GM_CTL_SK_CHILD_REQUIREMENTS)) {
                Remove(GM_CTL_SK_CHILD_REQUIREMENTS);
                SkillImageArrangeOverlays();
            }
            return;
        }
        const FrameId marks = Make(GM_CTL_SK_CHILD_REQUIREMENTS, GmCtlSkRequirementsProc, 1);
        u32 changed = 0;
        // The child reports through the second pointer whether anything changed, which spares a
        // rearrangement on broadcasts that alter nothing.
        FrameSendMessage(marks, GM_CTL_SK_REQUIREMENTS_MSG_SET, (uintptr_t)&q, (uintptr_t)&changed);
        if (changed)
            SkillImageArrangeOverlays();
    }

    // Which overlays show together: the veil hides the sweep, the pending animation and the
    // adrenaline fill; the sweep hides the pending animation; the fill shows with the sweep
    // alone. The ready mark exists only when nothing else is shown and the owner allows it.
    void SkillImageArrangeOverlays() {
        // Each visible overlay sets a bit: veil 2, sweep 8, pending 4, fill 1, and a failed
        // requirement 0x10. The bits gathered so far decide what may still be shown, so the order
        // of the steps is the order of precedence.
        u32 state = 0;
        if (const FrameId veil = Child(GM_CTL_SK_CHILD_UNAVAILABLE)) {
            FrameShow(veil, true);
            state = 2;
        }
        auto step = [&](u32 code, u32 hideMask, u32 bit) {
            const FrameId child = Child(code);
            if (!child)
                return;
            const bool show = !(state & hideMask);
            FrameShow(child, show);
            if (show)
                state |= bit;
        };
        // With sweep, pending and fill all present, the sweep shows and state is 8. Pending is
        // hidden by any bit, and the fill ignores bit 8, so it shows and state becomes 9. Without
        // the sweep, pending sets 4 and the fill is hidden. A hidden child sets no bit.
        step(GM_CTL_SK_CHILD_SWEEP, ~0u, 8);
        step(GM_CTL_SK_CHILD_PENDING, ~0u, 4);
        step(GM_CTL_SK_CHILD_ADRENALINE, ~8u, 1);
        if (const FrameId marks = Child(GM_CTL_SK_CHILD_REQUIREMENTS)) {
            u32 failed = 0;
            FrameSendMessage(marks, GM_CTL_SK_REQUIREMENTS_MSG_GET_FAILED, (uintptr_t)&failed, 0);
            if (failed)
                state |= 0x10;
        }
        // The ready mark is created and destroyed rather than shown and hidden. Any caller that
        // adds or removes one of the overlays above must run this function again, or the mark goes
        // stale.
        if (m_showReady && !state)
            Make(GM_CTL_SK_CHILD_READY, GmCtlSkMarkProc, 7, GM_CTL_SK_MARK_READY);
        else
            Remove(GM_CTL_SK_CHILD_READY);
    }

    // The broadcasts that can change a requirement (words: the message's payload, `count` of
    // them): a status change of the current target, a combo state, a target change, and an
    // item placed in or taken from the agent's weapon slot.
    void OnUiMessage(u32 msgId, const uintptr_t* words, uintptr_t count) {
        ASSERTMSG(Warns(), "GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS");
        GmWorld& world = GmWorldGet();
        switch (msgId) {
            case UI_MSG_CHAR_STATUS_CHANGED:
                // The count is checked before the payload is read. Status changes of other
                // characters are skipped, since the link test looks only at the current target.
                if (words && count >= 1 && words[0] && (u32)words[0] == world.CurrentTarget())
                    Evaluate();
                return;
            case UI_MSG_ITEM_ADDED:
            case UI_MSG_ITEM_REMOVED:
                // Word 0 is compared with the agent's inventory and word 3 with slot 0, so four
                // words are needed before either is read.
                if (words && count >= 4 && m_agentId && (u32)words[0] == world.AgentInventory(m_agentId) &&
                    words[3] == 0)
                    Evaluate();
                return;
            default: Evaluate(); return;
        }
    }

    // Both handles are owned by the instance; null means not built yet, or dropped by Dirty.
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
    u32 m_skillId = 0;
    // While nonzero, this stands for one reference held in the icon cache, to be released exactly
    // once before the id is replaced or cleared.
    u32 m_iconFileId = 0;
    u32 m_agentId = 0;
    bool m_desaturated = false;
    // The owner's permission, not whether the mark is on screen; the arranging step decides that.
    bool m_showReady = false;
};

bool Flag(uintptr_t wparam) {
    return wparam != 0;
}

}  // namespace

u32 GmCtlSkImageQuad(const ConstSkill* skill, u32 style) {
    // Quads come in pairs, plain then elite, so the elite flag adds 1. An elite spell with the
    // type frame is quad 1 and shows cell 5; without the type frame it is quad 9 and shows cell 1.
    // No skill gives quad 8, cell 0.
    if (!skill)
        return 8;
    const u32 elite = (skill->flags & GM_CTL_SK_IMAGE_ELITE) ? 1 : 0;
    if (!(style & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
        return 8 + elite;
    switch (skill->type) {
        case TYPE_STANCE: return 4 + elite;
        case TYPE_SIGNET: return (skill->profession == PROFESSION_OWN_CELL ? 10 : 2) + elite;
        case TYPE_SPELL: return elite;
        default: return 6 + elite;
    }
}

u32 GmCtlSkImageQuadCell(u32 quad) {
    ASSERTMSG(quad < GM_CTL_SK_IMAGE_QUADS, "quad < GM_CTL_SK_IMAGE_QUADS");
    return QUAD_CELL[quad];
}

HGrModel SkillImageCreateQuadModel(const FrameRect& rect, HGrMaterial material, const float uv[2],
                                   const float size[2]) {
    // Unlike the shared unit quads, this one is laid out in the rectangle's own coordinates and
    // has a single coordinate set. The caller keeps its material handle and must close the
    // returned model; null comes back when the geometry or the model cannot be made.
    ASSERTMSG(material, "material");
    struct Vertex {
        float x, y, z, u, v;
    };
    static_assert(sizeof(Vertex) == 20);
    // uv is the low corner and size the extent, with v flipped against y. For uv {0, 0} and size
    // {0.5, 0.25}, the y0 edge gets v 0.25 and the y1 edge gets v 0.
    const float u0 = uv[0], u1 = uv[0] + size[0], vTop = uv[1] + size[1], vBottom = uv[1];
    const Vertex v[4] = {
        {rect.x0, rect.y0, 0, u0, vTop},
        {rect.x1, rect.y0, 0, u1, vTop},
        {rect.x0, rect.y1, 0, u0, vBottom},
        {rect.x1, rect.y1, 0, u1, vBottom},
    };
    static constexpr u16 indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 6, indices, 0);
    if (!geoset)
        return nullptr;
    const void* geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (model)
        GrModelSetSortGroup(model, SORT_GROUP);
    HandleClose(geoset);
    return model;
}

u32 GmCtlSkImageTypeColor(const ConstSkill* skill, u32 style) {
    // Tells apart the same types as GmCtlSkImageQuad, so a new type with its own frame needs a
    // case in both. The elite flag does not change the colour.
    if (!skill)
        return 0xFFFFFFFF;
    if (!(style & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
        return 0xFFC3C1BB;
    switch (skill->type) {
        case TYPE_STANCE: return 0xFFE93DB5;
        case TYPE_SIGNET: return skill->profession == PROFESSION_OWN_CELL ? 0xFFBE9F49 : 0xFFA8D438;
        case TYPE_SPELL: return 0xFFDFB13E;
        default: return 0xFF4E9C49;
    }
}

GmCtlSkRequirements GmCtlSkImageRequirements(const ConstSkill* skill, u32 agent, u32 style) {
    // Everything starts as none, so an early return or a skipped test leaves nothing to show. The
    // provided link needs only the skill; the required link needs the controlled agent, and the
    // weapon any nonzero agent.
    GmCtlSkRequirements q{GM_CTL_SK_LINK_NONE, GM_CTL_SK_LINK_NONE, GM_CTL_SK_WEAPON_NONE, 0};
    if (!skill)
        return q;
    GmWorld& world = GmWorldGet();
    // The link the skill provides: by its combo byte, else by its type.
    switch (ProvidedCombo(*skill)) {
        // Links share one numbering on the provided and required sides: combo values 1, 2 and 3
        // are links 1, 2 and 0, and signets and stances provide 3 and 4. The required bits below
        // map to the same numbers, so the tables must change together.
        case 1: q.providedLink = 1; break;
        case 2: q.providedLink = 2; break;
        case 3: q.providedLink = 0; break;
        default:
            q.providedLink = skill->type == TYPE_STANCE    ? 4
                             : skill->type == TYPE_SIGNET  ? 3
                             : skill->type == TYPE_STRIKE  ? 5
                                                           : GM_CTL_SK_LINK_NONE;
    }
    // The link it requires of the target: only for the controlled character's skills.
    bool linkFailed = false;
    const u32 r = RequirementBits(*skill);
    if (agent && agent == world.ControlledAgent() && r) {
        // Starting from 0 means that with no target, an invalid one or one of another category,
        // every required bit counts as unmet.
        u32 met = 0;
        const u32 target = world.CurrentTarget();
        if (target && world.AgentValid(target)) {
            const u32 category = world.AgentCategory(target);
            if (category == 2 || category == 3) {
                const u32 combo = GmProcs().avCharGetComboState(target);
                met |= combo == 3 ? 0x1 : combo == 1 ? 0x2 : combo == 2 ? 0x4 : 0;
                const u32 status = world.AgentStatus(target);
                met |= (status & 0x80) ? 0x8 : 0;
                met |= (status & 0x800) ? 0x10 : 0;
            }
        }
        static const u32 order[5][2] = {{0x2, 1}, {0x4, 2}, {0x1, 0}, {0x8, 3}, {0x10, 4}};
        for (const auto& o : order)
            if (r & o[0]) {
                q.requiredLink = o[1];
                break;
            }
        // All required bits must be met. For 0x0A, a target in combo state 1 with status 0x80
        // gives 0x2 + 0x8 and passes; without that status, 0x08 is left over and the link fails.
        linkFailed = (r & ~met) != 0;
    }
    // The weapon it needs in the agent's hands.
    bool weaponFailed = false;
    const u32 w = AttackBits(*skill);
    if (agent && w) {
        q.requiredWeaponType = WeaponType(w);
        // Here one shared bit is enough, unlike the link test: word 0x03 accepts item type 5,
        // whose bit is 0x02. While observing, the weapon is not tested and cannot fail.
        if (q.requiredWeaponType != GM_CTL_SK_WEAPON_NONE && !world.Observing())
            weaponFailed = (w & WeaponBit(world.WieldedItemType(agent))) == 0;
    }
    if (style & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
        // With the warning style, only failed requirements stay in the result, so the marks act as
        // warnings. Without it, the required link stays as plain information, the weapon is
        // dropped and failed remains 0.
        if (!linkFailed)
            q.requiredLink = GM_CTL_SK_LINK_NONE;
        if (!weaponFailed)
            q.requiredWeaponType = GM_CTL_SK_WEAPON_NONE;
        q.failed = linkFailed || weaponFailed;
    } else {
        q.requiredWeaponType = GM_CTL_SK_WEAPON_NONE;
    }
    return q;
}

i32 GmCtlSkImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CLASS_REGISTER)
        ClassInit();
    else if (hdr.msgId == FRAME_MSG_CLASS_UNREGISTER)
        ClassExit();
    // Broadcasts are handled before the range test below, which would otherwise send them to the
    // base proc. One that arrives while the frame has no instance is dropped.
    if (hdr.msgId >= UI_MSG_BASE) {
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CGmCtlSkImage>(hdr)->OnUiMessage(hdr.msgId, reinterpret_cast<const uintptr_t*>(wparam),
                                                              lparam);
        return 0;
    }
    if (hdr.msgId < FRAME_MSG_EX || hdr.msgId > GM_CTL_SKILL_IMAGE_MSG_SET_SKILL)
        return UiCtlInstanceProc<CGmCtlSkImage>(hdr, wparam, lparam);
    CGmCtlSkImage* c = UiCtlInstanceGet<CGmCtlSkImage>(hdr);
    switch (hdr.msgId) {
        case GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE: c->Make(GM_CTL_SK_CHILD_CAPTURE, GmCtlSkCaptureProc, 14); break;
        case GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL: {
            ASSERTMSG(wparam, "msg.out");
            // Built here if needed, so the caller need not wait for a paint. It receives a
            // duplicate handle of its own to close, which stays apart from the one Dirty closes;
            // the model is null if none could be built.
            c->BuildModel();
            *reinterpret_cast<GmCtlSkIconModel*>(wparam) = {c->m_model ? GrModelDuplicate(c->m_model) : nullptr, 0, 0, 1,
                                                            1};
            break;
        }
        case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT: c->SetAgent((u32)wparam); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE: c->SetAdrenaline(reinterpret_cast<const u32*>(wparam)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER:
            c->SetAdrenalineTimer(reinterpret_cast<const float*>(wparam));
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED:
            c->Mark(GM_CTL_SK_CHILD_DISABLED, 8, GM_CTL_SK_MARK_DISABLED, Flag(wparam));
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED: c->SetDesaturated(Flag(wparam)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS: c->SetProgress(reinterpret_cast<const float*>(wparam)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE:
            if (Flag(wparam))
                c->Make(GM_CTL_SK_CHILD_UNAVAILABLE, GmCtlSkUnavailableProc, 11);
            else
                c->Remove(GM_CTL_SK_CHILD_UNAVAILABLE);
            // The veil and the pending animation compete with other overlays, so their messages
            // end in the arranging step. The plain marks are independent of it and are just added
            // or removed.
            c->SkillImageArrangeOverlays();
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_EXTRA_MARK:
            c->Mark(GM_CTL_SK_CHILD_EXTRA, 12, GM_CTL_SK_MARK_EXTRA, Flag(wparam));
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_KEY: c->SetKey((u32)wparam); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT:
            c->Mark(GM_CTL_SK_CHILD_HIGHLIGHT, 13, GM_CTL_SK_MARK_HIGHLIGHT, Flag(wparam));
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_PENDING:
            if (Flag(wparam))
                c->Make(GM_CTL_SK_CHILD_PENDING, GmCtlSkPendingProc, 6);
            else
                c->Remove(GM_CTL_SK_CHILD_PENDING);
            c->SkillImageArrangeOverlays();
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE:
            c->Mark(GM_CTL_SK_CHILD_ACTIVE, 9, GM_CTL_SK_MARK_ACTIVE, Flag(wparam));
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE: c->SetRecharge(reinterpret_cast<const float*>(wparam)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET:
            c->Mark(GM_CTL_SK_CHILD_DROP_TARGET, 5, GM_CTL_SK_MARK_DROP_TARGET, Flag(wparam));
            break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_READY: c->SetReady(Flag(wparam)); break;
        case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL: c->SetSkill((u32)wparam); break;
        default: break;
    }
    return 0;
}
