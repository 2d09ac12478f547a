// The character doll: its composites, equipment, decoration, lights, background and drawing.
#include "Kx/Ui/Game/GmDoll.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlMtl.h"
#include "Engine/Model/MdlView.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmDollCamera.h"
#include "Kx/Ui/Items/GmItem.h"

namespace {

constexpr u32 DOLL_SLOTS = ITEM_EQUIP_SLOTS;
// Serves both as the full mask handed to CompositeSetPartMasks and as the part mask value at which
// Draw stops updating and drawing the figure.
constexpr u32 DOLL_ALL_PARTS = 0xFFFFFFFFu;
constexpr u32 DOLL_MOUSE_BASE = 0x11, DOLL_MOUSE_ROTATE = 0x04, DOLL_MOUSE_ZOOM = 0x22;
constexpr u32 DOLL_CREATE_FLAGS = 6, DOLL_CREATE_FLAGS_ALT = 7;
constexpr u32 DOLL_APPEARANCE_SLOT_BODY = 3, DOLL_APPEARANCE_SLOT_HEIGHT = 5;
constexpr float DOLL_FIT_HEIGHT = 72;
constexpr float DOLL_WHEEL_RATE = 0.001f, DOLL_DRAG_ZOOM_RATE = 0.001f;
constexpr u32 DOLL_DRAG_NO_TURN = 0x2;  // the drag record's flag word
constexpr float DOLL_FAR = 250;
constexpr u32 DOLL_CLEAR_COLOR = 0xFF000000u;
// These slots are the ones SetFlags and SetSlot tie to the display flags; a change here has to
// match the slot numbers named with the flags in the header.
constexpr u32 DOLL_HEAD_SLOT = 4, DOLL_COSTUME_SLOT = 7, DOLL_COSTUME_HEAD_SLOT = 8;
constexpr u32 DOLL_WEAPON_SLOT = 0;
constexpr u32 DOLL_CURSOR_HOT = 16;

// The two lights: colour, intensity, second colour, second intensity, yaw and pitch offsets.
struct DollLight {
    u32 color;
    float intensity;
    u32 second;
    float secondIntensity;
    float yawOffset, pitchOffset;
};
// Offsets are radians from the forward direction that Draw derives from the camera's yaw, so the
// lights turn with the camera. The first light is swung about 14.5 degrees sideways and tipped
// about 29 degrees downward; the second has zero offsets and shines straight along forward.
constexpr DollLight DOLL_LIGHTS[2] = {
    {0xFFD1A486, 0.347f, 0xFF626270, 1.0f, 0.2538660f, 0.5077320f},
    {0xFF7DCDFF, 0.323232f, 0x00000000, 0, 0, 0},
};

// The background: a ring around the figure with two scrolling textures.
constexpr u32 DOLL_BG_ART[2] = {108160, 108161};
constexpr u32 DOLL_BG_TEXTURE_FLAGS = 0x30;
constexpr u32 DOLL_BG_OPS[2] = {7, 4}, DOLL_BG_OP_FLAGS[2] = {0x19A, 0x19A};
constexpr u32 DOLL_BG_MATERIAL_FLAGS = 994;
constexpr float DOLL_BG_CENTRE_Z = 131.263f, DOLL_BG_RADIUS = 184.369f;
constexpr u32 DOLL_BG_RINGS = 32;
constexpr float DOLL_BG_PHASE_RATE = 0.1f, DOLL_BG_PHASE_WRAP = 4096;
constexpr float DOLL_BG_SCALE0 = 6.141412f, DOLL_BG_SCALE1 = 3.878788f;
constexpr float DOLL_BG_FAR = 48000;
// Up is negative z in this scene, so a larger z lies lower. Light pitch and both LookAt calls
// depend on that sign.
const GrVec3 DOLL_BG_EYE{0, 220.22f, 0}, DOLL_UP{0, 0, -1};
const char16_t DOLL_CURSOR_FILE[] = u"Art/Cursor/Doll.png";

// Clamps before the cast, since converting a float outside the range of u8 is undefined. The
// fraction is cut, not rounded: 127.9 gives 127.
u8 DollByte(float v) {
    return (u8)std::clamp(v, 0.0f, 255.0f);
}

// Drops the alpha byte and writes red first: 0xFFD1A486 gives 209, 164, 134.
void DollRgb(u32 argb, u8 out[3]) {
    out[0] = (u8)(argb >> 16);
    out[1] = (u8)(argb >> 8);
    out[2] = (u8)argb;
}

// Rodrigues' rotation, for which the axis must have unit length. The cross product is v by a, not
// a by v, so the turn runs opposite to the right-hand rule about a. About the up axis (0, 0, -1),
// a quarter turn takes (1, 0, 0) to (0, 1, 0).
MathVec3 DollRotate(const MathVec3& v, const MathVec3& a, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float d = a.x * v.x + a.y * v.y + a.z * v.z;
    const MathVec3 cross{v.y * a.z - v.z * a.y, v.z * a.x - v.x * a.z, v.x * a.y - v.y * a.x};
    return {v.x * c + (1 - c) * d * a.x + s * cross.x, v.y * c + (1 - c) * d * a.y + s * cross.y,
            v.z * c + (1 - c) * d * a.z + s * cross.z};
}

class CGmDoll;
// The live dolls, for the state query.
TArray<CGmDoll*> g_dolls;

// The colour channels are damped toward goals set by message, while opacity takes effect at once.
// The model stays null when the art or the material could not be made, and the code that steps and
// draws the background allows for that.
struct DollBackground {
    MathSmoothDamp1State color[4];
    HGrModel model = nullptr;
    float opacity = 1;
    float phase = 0;
    bool opaque = false;
};

// Messages change the stored appearance, items, dyes, flags and decoration, and these outlive the
// composite, so a newly made one can be dressed from them. The doll is in one of three states: no
// composite, its own (both composite handles set), or one handed in (only m_compositeBasic set).
// The class is also the camera's view of the model: it passes itself to the camera, which reads
// loading state, bounds and scale through the overrides below. Nothing is drawn until a model
// exists.
class CGmDoll final : public UiCtlInstanceBase, public GmDollModelSource {
public:
    // ---- The model as the camera reads it ----
    bool Loaded() const override { return m_model && ModelIsLoaded(m_model); }
    // The centre is written only on success, so a caller must test the result before using it.
    bool Sphere(MathVec3* centre, float* radius) const override {
        float c[3];
        if (!m_model || !ModelGetLinkSphere(m_model, 2, c, radius))
            return false;
        *centre = {c[0], c[1], c[2]};
        return true;
    }
    float Scale() const override { return m_model ? ModelGetScale(m_model) : 1; }
    float CylinderHeight() const override {
        float radius = 0, height = 0, base = 0;
        if (m_model)
            ModelGetBoundingCylinder(m_model, 1, &radius, &height, &base);
        return height;
    }
    void LinkPoints(u32 key, TArray<float>* positions, TArray<float>* directions) const override {
        if (m_model)
            ModelGetLinkPoints(m_model, key, positions, directions);
    }

    void OnCreate(uintptr_t) override {
        // A snapshot of all style bits at creation. Later decisions read m_style, so a style
        // changed on the frame afterwards does not reach them.
        m_style = FrameTestStyles(m_frameId, ~0u);
        m_camera.SetFitHeight(m_style & GM_DOLL_STYLE_FIT_HEIGHT);
        m_zone = GrLightZoneCreate(1);
        const u8 black[3] = {0, 0, 0};
        for (HGrLight& light : m_lights)
            light = GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, black, 0);
        if (m_style & GM_DOLL_STYLE_BACKGROUND)
            MakeBackground((m_style & GM_DOLL_STYLE_CLEAR) != 0);
        // Runs after the members it reads are in place; no composite is made here, as the first
        // message that needs one makes it.
        SetMouseFlags();
        g_dolls.Add(this);
    }

    void OnDestroy() override {
        // Leaving the list first means a state query can no longer find a doll that is being torn
        // down.
        for (u32 i = 0; i < g_dolls.Count(); ++i) {
            if (g_dolls[i] == this) {
                g_dolls.Remove(i);
                break;
            }
        }
        for (HGrLight& light : m_lights)
            HandleCloseSafe(light);
        HandleCloseSafe(m_zone);
        DropComposites();
        if (m_background) {
            // DollBackground has no destructor that closes its model, so the handle must be closed
            // before the delete.
            HandleCloseSafe(m_background->model);
            delete m_background;
        }
        delete m_cape;
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        m_size[0] = layout.clientWidth;
        m_size[1] = layout.clientHeight;
    }

    void OnMouseDown(const FrameMouseMsg& mouse) override {
        // Locking the cursor is what starts a drag: OnDrag is fed by the locked mouse-move
        // message. With rotation off no lock is taken, yet the parent is still told of the press.
        if (m_rotate && mouse.button <= 2)
            FrameLockCursor(mouse.button);
        FrameNotifyParent(m_frameId, GM_DOLL_NOTIFY_MOUSE_DOWN, (uintptr_t)&mouse, 0);
    }
    void OnMouseFocus(bool gained) override {
        FrameNotifyParent(m_frameId, GM_DOLL_NOTIFY_HOVER, gained ? 1 : 0, 0);
    }

    void OnDrag(const FrameMouseMsg& drag) {
        // Vertical movement zooms and horizontal movement turns, both possibly in one message. A y
        // of 200 asks for a zoom step of 0.2, while x is handed to the camera unscaled.
        if (m_camera.Mode() != GM_DOLL_CAMERA_NONE && drag.y != 0)
            m_camera.Zoom(drag.y * DOLL_DRAG_ZOOM_RATE, *this);
        if (!(drag.modifiers & DOLL_DRAG_NO_TURN) && drag.x != 0)
            m_camera.Turn(drag.x);
    }
    void OnWheel(const FrameMouseMsg& wheel) {
        // The wheel's signed travel arrives in the unsigned button field. The cast to i32 restores
        // the sign: 0xFFFFFF88 is -120 and gives -0.12, where a direct conversion to float would
        // give a step of over four million.
        m_camera.Zoom((float)(i32)wheel.button * DOLL_WHEEL_RATE, *this);
    }

    void OnDraw(const void* record) override {
        if (!m_model)
            return;
        // A missing record counts as zero elapsed time, so the frame is still drawn but nothing
        // advances.
        const float seconds = record ? *static_cast<const float*>(record) : 0;
        Draw(seconds);
    }

    i32 OnControl(u32 msgId, uintptr_t wparam);
    void GetState(GmDollState* out) const;

private:
    // Has to run again whenever m_rotate or the camera mode is changed, as the view message does.
    // With both rotation and zoom allowed the flags are 0x11 | 0x04 | 0x22 = 0x37; with zoom alone
    // they are 0x33.
    void SetMouseFlags() {
        u32 flags = DOLL_MOUSE_BASE;
        if (m_rotate)
            flags |= DOLL_MOUSE_ROTATE;
        if (m_camera.Mode() != GM_DOLL_CAMERA_NONE)
            flags |= DOLL_MOUSE_ZOOM;
        FrameSetMouseFlags(m_frameId, flags, ~flags);
        m_mouseFlags = flags;
    }

    // Returns the doll to the state without a composite, which MakeOwnComposite asserts on entry.
    // Clearing m_started makes Draw pose the next model and start the camera on it; clearing
    // m_models keeps the old model's parts from being used again. Items, flags and appearance are
    // kept.
    void DropComposites() {
        HandleCloseSafe(m_compositeBasic);
        HandleCloseSafe(m_compositePlayer);
        HandleCloseSafe(m_model);
        m_compositeBasic = nullptr;
        m_compositePlayer = nullptr;
        m_model = nullptr;
        m_started = false;
        m_models.Clear();
    }

    void MakeOwnComposite();
    // Does nothing when a composite was handed in, so callers must still test m_compositePlayer
    // afterwards.
    void EnsureComposite() {
        if (!m_compositeBasic && !m_compositePlayer)
            MakeOwnComposite();
    }
    void UseComposite(HComposite given, bool narrow);
    void SetAppearance(u32 appearance);
    void SetPartMask(u32 mask);
    void ApplyDecoration();
    void RefreshEquipment();
    void SetSlot(u32 slot, bool weaponRefresh);
    void SetFlags(u32 mask, u32 value);
    void MakeBackground(bool opaque);
    void StepBackground(float seconds);
    void StartAnimation();
    void SetLights(const MathVec3& forward);
    void Draw(float seconds);

    u32 m_style = 0;
    u32 m_appearance = 0;
    DollBackground* m_background = nullptr;
    // Set for an own composite and for one handed in alike; SetSlot dresses the figure through
    // this handle.
    HComposite m_compositeBasic = nullptr;
    // Set only for the doll's own composite, where m_compositeBasic is a duplicate of it.
    // Appearance, part masks, decoration and item models are applied only when this is set.
    HCompositePlayer m_compositePlayer = nullptr;
    HModel m_model = nullptr;
    // Bits of the parts to hide; the composite receives the complement.
    u32 m_partMask = 0;
    float m_size[2] = {0, 0};
    // What was asked for, not what is shown: a slot hidden by a display flag keeps its item here.
    // An id the item client rejects is reset to 0 by SetSlot.
    u32 m_items[DOLL_SLOTS] = {};
    u32 m_dyes[DOLL_SLOTS] = {};
    HGrLight m_lights[2] = {};
    HGrLightZone m_zone = nullptr;
    bool m_started = false;
    bool m_rotate = true;
    // The models the last ModelUpdate in Draw filled in, valid for that frame's drawing only. They
    // are cleared, not closed, here.
    TArray<HGrModel> m_models;
    // Seconds the animation still has to stand; it may end slightly below zero.
    float m_pause = 0;
    // An owned copy of the caller's data, deleted when replaced and on destruction.
    CompositeTabard* m_cape = nullptr;
    u32 m_teamColor = 0;
    u32 m_flags = 0;
    u32 m_mouseFlags = 0;
    GmDollCamera m_camera;
};

void CGmDoll::MakeOwnComposite() {
    ASSERTMSG(!m_compositeBasic, "!m_compositeBasic");
    ASSERTMSG(!m_compositePlayer, "!m_compositePlayer");
    ASSERTMSG(!m_model, "!m_model");
    const u32 flags = (m_style & GM_DOLL_STYLE_ALT_SKELETON) ? DOLL_CREATE_FLAGS_ALT : DOLL_CREATE_FLAGS;
    const u32 resolution = (m_style & GM_DOLL_STYLE_HALF_RESOLUTION) ? 1 : 0;
    // Appearance 0 means none was set yet, so a default is packed with value 1 in the body field.
    const u32 appearance = m_appearance ? m_appearance : CharCliAppearancePack(DOLL_APPEARANCE_SLOT_BODY, 1);
    const float position[3] = {0, 0, 0};
    m_compositePlayer = CompositeCreatePlayer(flags, resolution, appearance, position, &m_model, nullptr);
    if (!m_compositePlayer) {
        LogMsg(2, "Doll: no composite for appearance %#x", appearance);
        // After a failure all three handles are null again, so a later EnsureComposite or
        // SetAppearance can try once more.
        HandleCloseSafe(m_model);
        m_model = nullptr;
        return;
    }
    ApplyDecoration();
    // The mask holds hidden parts and the composite wants visible ones: hiding 0x6 passes
    // 0xFFFFFFF9. A mask of 0 needs no call on a fresh composite.
    if (m_partMask)
        CompositeSetPartMasks(m_compositePlayer, ~m_partMask, DOLL_ALL_PARTS, ~m_partMask, DOLL_ALL_PARTS);
    // Must come before RefreshEquipment, because SetSlot puts nothing on while m_compositeBasic is
    // null.
    m_compositeBasic = reinterpret_cast<HComposite>(HandleDuplicate(m_compositePlayer));
    RefreshEquipment();
}

void CGmDoll::UseComposite(HComposite given, bool narrow) {
    // Read before DropComposites, which clears both handles and with them the difference between
    // an own composite and one handed in.
    const bool hadGiven = m_compositeBasic && !m_compositePlayer;
    DropComposites();
    m_camera.SetNarrow(narrow);
    if (given) {
        // The doll holds a duplicate handle, so closing it in DropComposites leaves the caller's
        // handle alone. m_compositePlayer stays null, which marks the composite as not the doll's
        // own.
        m_compositeBasic = reinterpret_cast<HComposite>(HandleDuplicate(given));
        m_model = CompositeGetModel(given);
        RefreshEquipment();
    } else if (hadGiven) {
        MakeOwnComposite();
    }
}

void CGmDoll::SetAppearance(u32 appearance) {
    const u32 old = m_appearance;
    // Stored before anything else because MakeOwnComposite reads it. While a composite handed in
    // is shown, the new value is only remembered, for when the doll makes its own.
    m_appearance = appearance;
    if (!m_compositeBasic && !m_compositePlayer) {
        MakeOwnComposite();
        return;
    }
    if (!m_compositePlayer)
        return;
    // When the existing composite refuses the appearance, a new one is built from it. The drop has
    // to come first, as MakeOwnComposite asserts that no handle is left.
    if (!CompositeSetAppearance(m_compositePlayer, appearance, nullptr)) {
        DropComposites();
        MakeOwnComposite();
        return;
    }
    // A new height on the same body: the figure stands again and the camera aims anew.
    const bool sameBody = CharCliAppearanceUnpack(DOLL_APPEARANCE_SLOT_BODY, old) ==
                          CharCliAppearanceUnpack(DOLL_APPEARANCE_SLOT_BODY, appearance);
    const bool newHeight = CharCliAppearanceUnpack(DOLL_APPEARANCE_SLOT_HEIGHT, old) !=
                           CharCliAppearanceUnpack(DOLL_APPEARANCE_SLOT_HEIGHT, appearance);
    if (sameBody && newHeight && Loaded()) {
        // A zero-second update poses the figure at its new height without advancing the animation.
        // It precedes Reaim, which is given this doll to read the model from.
        ModelUpdate(m_model, 0, nullptr, MODEL_PASS_NO_QUEUE);
        m_models.Clear();
        m_camera.Reaim(*this);
        m_camera.Settle();
    }
}

void CGmDoll::SetPartMask(u32 mask) {
    if (mask == m_partMask)
        return;
    // Stored before EnsureComposite so that a composite made there already starts with the mask.
    // With a composite handed in only the value is kept, though Draw still honours the all-parts
    // mask.
    m_partMask = mask;
    EnsureComposite();
    if (m_compositePlayer)
        CompositeSetPartMasks(m_compositePlayer, ~mask, DOLL_ALL_PARTS, ~mask, DOLL_ALL_PARTS);
}

// The order of the tests is the priority: the flag hides everything, a cape comes next and carries
// the team colour with it, and a colour alone is used without a cape. The last branch clears, so
// that removing the cape or setting colour 0 takes effect on the composite.
void CGmDoll::ApplyDecoration() {
    if (!m_compositePlayer)
        return;
    if (m_flags & GM_DOLL_FLAG_NO_DECORATION)
        CompositeClearDecoration(m_compositePlayer);
    else if (m_cape)
        CompositeSetCape(m_compositePlayer, m_cape, m_teamColor);
    else if (m_teamColor)
        CompositeSetTeamColor(m_compositePlayer, m_teamColor);
    else
        CompositeClearDecoration(m_compositePlayer);
}

// Puts the stored items onto a composite that has just been made or handed in, then fits the
// height, so the bounds are taken after the equipment calls.
void CGmDoll::RefreshEquipment() {
    for (u32 slot = 0; slot < DOLL_SLOTS; ++slot)
        SetSlot(slot, false);
    SetSlot(DOLL_WEAPON_SLOT, true);
    if ((m_style & GM_DOLL_STYLE_FIT_HEIGHT) && m_model) {
        float radius = 0, top = 0, bottom = 0;
        ModelGetBoundingCylinder(m_model, m_camera.Narrow() ? 1 : 0, &radius, &top, &bottom);
        const float height = std::fabs(top - bottom);
        // Scales the figure to 72 units: a measured height of 80 gives 0.9. A zero height leaves
        // the scale alone and avoids the division.
        if (height > 0)
            ModelSetScale(m_model, DOLL_FIT_HEIGHT / height);
    }
}

// A slot's item onto the composite: an item the item client does not know shows as none; the
// display flags leave head pieces and costumes off; a composite handed in wears weapons only.
void CGmDoll::SetSlot(u32 slot, bool weaponRefresh) {
    (void)weaponRefresh;
    // Checked before the composite test, so an unknown id is dropped from storage even when there
    // is nothing to dress yet.
    if (m_items[slot] && !ItemCliValidate(m_items[slot])) {
        LogMsg(2, "Doll: item %u of slot %u is not known; shown as none", m_items[slot], slot);
        m_items[slot] = 0;
    }
    if (!m_compositeBasic)
        return;
    ASSERTMSG(m_model, "m_model");
    // The flags act on this local copy only; the stored item stays and comes back when its flag is
    // cleared.
    u32 item = m_items[slot];
    if ((slot == DOLL_HEAD_SLOT && (m_flags & GM_DOLL_FLAG_NO_HEAD)) ||
        (slot == DOLL_COSTUME_SLOT && (m_flags & GM_DOLL_FLAG_NO_COSTUME)) ||
        (slot == DOLL_COSTUME_HEAD_SLOT && (m_flags & GM_DOLL_FLAG_NO_COSTUME_HEAD)))
        item = 0;
    if (!m_compositePlayer && !GmItemEquipMaskHasWeapon(1u << slot))
        item = 0;
    // On the doll's own composite item 0 is passed on to empty the slot. On one handed in the slot
    // is left as it came, so its existing look is not stripped.
    if (!m_compositePlayer && !item)
        return;
    CompositeSetItem(m_compositeBasic, slot, item, item ? m_dyes[slot] : 0);
}

void CGmDoll::SetFlags(u32 mask, u32 value) {
    const u32 old = m_flags;
    m_flags = (m_flags & ~mask) | value;
    // Only bits that really flip cause work. With old flags 0x4, mask 0x6 and value 0x2, the
    // result is 0x2 and changed is 0x6, so both the head and the costume slot are set again.
    // Without an own composite the flags are just stored, and MakeOwnComposite applies them later.
    const u32 changed = old ^ m_flags;
    if (!changed || !m_compositePlayer)
        return;
    if (changed & GM_DOLL_FLAG_NO_DECORATION)
        ApplyDecoration();
    if (changed & GM_DOLL_FLAG_NO_HEAD)
        SetSlot(DOLL_HEAD_SLOT, false);
    if (changed & GM_DOLL_FLAG_NO_COSTUME)
        SetSlot(DOLL_COSTUME_SLOT, false);
    if (changed & GM_DOLL_FLAG_NO_COSTUME_HEAD)
        SetSlot(DOLL_COSTUME_HEAD_SLOT, false);
}

void CGmDoll::MakeBackground(bool opaque) {
    m_background = new DollBackground();
    for (MathSmoothDamp1State& c : m_background->color)
        c = {0.25f, 0, 0, 0};
    m_background->opaque = opaque;
    HGrTexture textures[2] = {};
    for (u32 i = 0; i < 2; ++i) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(DOLL_BG_ART[i], path);
        textures[i] = GrTextureCreateFromFile(path, DOLL_BG_TEXTURE_FLAGS);
    }
    // Both textures are required, since the material is made of two layers. If either is missing
    // the model stays null, but the background object still exists and accepts colour messages.
    if (textures[0] && textures[1]) {
        HGrMaterial material = GrMaterialCreate(2, textures, DOLL_BG_OPS, DOLL_BG_OP_FLAGS, nullptr, nullptr,
                                                DOLL_BG_MATERIAL_FLAGS, 0);
        const float centre[2] = {0, 0};
        const float range[2] = {DOLL_BG_CENTRE_Z, -DOLL_BG_CENTRE_Z};
        if (material)
            m_background->model = GrBuildCylinder(centre, DOLL_BG_RADIUS, range, DOLL_BG_RINGS, material);
        HandleCloseSafe(material);
    } else {
        LogMsg(2, "Doll: the background art is not in the archive; the background draws nothing");
    }
    // The function gives up its own texture handles on both paths.
    HandleCloseSafe(textures[0]);
    HandleCloseSafe(textures[1]);
}

void CGmDoll::StepBackground(float seconds) {
    DollBackground& bg = *m_background;
    for (MathSmoothDamp1State& c : bg.color)
        MathSmoothDamp1(&c, seconds);
    // The phase grows by 1 in ten seconds; the wrap at 4096 keeps the float small enough for fine
    // steps to register.
    bg.phase = std::fmod(bg.phase + seconds * DOLL_BG_PHASE_RATE, DOLL_BG_PHASE_WRAP);
    if (!bg.model)
        return;
    // One stack entry serves both layers in turn, so each transform must be given to the model
    // before the entry is reset for the next. The layers slide in opposite directions: at phase 1
    // the first is shifted by 0.4 and the second by -0.6.
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{bg.phase * 0.4f, 0, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{DOLL_BG_SCALE0, DOLL_BG_SCALE0, DOLL_BG_SCALE0});
    GrModelSetTextureTransform(bg.model, 0);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{-bg.phase * 0.6f, 0, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{DOLL_BG_SCALE1, DOLL_BG_SCALE1, DOLL_BG_SCALE1});
    GrModelSetTextureTransform(bg.model, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
    // The goal's bytes lie as an ARGB word does in memory: blue, green, red, alpha.
    const u32 argb = (u32)DollByte(bg.opacity * 255) << 24 | (u32)DollByte(bg.color[2].current) << 16 |
                     (u32)DollByte(bg.color[1].current) << 8 | DollByte(bg.color[0].current);
    GrModelSetColor(bg.model, argb);
}

// The caller must have checked that the model is loaded. The zero-second update gives an unposed
// model its first pose without moving the animation on; a model already posed, such as one handed
// in, is left as it is.
void CGmDoll::StartAnimation() {
    if (!ModelIsPosed(m_model)) {
        ModelUpdate(m_model, 0, nullptr, MODEL_PASS_NO_QUEUE);
        m_models.Clear();
    }
}

void CGmDoll::SetLights(const MathVec3& forward) {
    // Both intensities are halved while ModelGetTextureSet returns nonzero. The first light's main
    // intensity is then 0.5 * 1.5 * 0.347, about 0.26 instead of 0.52.
    const float brightness = ModelGetTextureSet() ? 0.5f : 1.0f;
    const MathVec3 up{0, 0, -1};
    for (u32 i = 0; i < 2; ++i) {
        const DollLight& row = DOLL_LIGHTS[i];
        u8 rgb[3];
        DollRgb(row.color, rgb);
        GrLightSetColor(m_lights[i], rgb, brightness * 1.5f * row.intensity);
        DollRgb(row.second, rgb);
        GrLightSetSecondColor(m_lights[i], rgb, brightness * row.secondIntensity);
        const MathVec3 d1 = DollRotate(forward, up, row.yawOffset);
        const float len = std::sqrt(d1.x * d1.x + d1.y * d1.y);
        // A horizontal unit axis at right angles to the light, as DollRotate needs. Pitching about
        // it adds a positive z, which points down here. The fallback axis avoids dividing by a
        // zero length.
        const MathVec3 axis = len > 0 ? MathVec3{-d1.y / len, d1.x / len, 0} : MathVec3{1, 0, 0};
        const MathVec3 d = DollRotate(d1, axis, row.pitchOffset);
        GrLightSetDirection(m_lights[i], GrVec3{d.x, d.y, d.z}, false);
    }
}

void CGmDoll::Draw(float seconds) {
    m_camera.Step(seconds, *this);
    if (m_background)
        StepBackground(seconds);
    // Happens once per model, in the first draw after it has loaded. The pose comes before the
    // camera's start, and both come before the eye and target are read below, so this same frame
    // uses the started camera.
    if (!m_started && Loaded()) {
        StartAnimation();
        m_started = true;
        m_camera.Start(*this);
    }
    const float yaw = m_camera.Yaw();
    const MathVec3 forward{-std::cos(yaw), -std::sin(yaw), 0};
    const MathVec3 eye = m_camera.Eye(), target = m_camera.Target();
    SetLights(forward);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye.x, eye.y, eye.z}, GrVec3{target.x, target.y, target.z},
                      DOLL_UP);
    // The count of 2 in the projection pop at the end belongs with this call and the push above;
    // change the three together.
    FrameSetPerspective(m_frameId, m_camera.Fov(), DOLL_FAR, 0);
    ModelViewPush();
    const MathVec3 look{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    ModelViewSet(eye.x, eye.y, eye.z, look.x, look.y, look.z);
    float elapsed = seconds;
    // Only the model stands still; the camera and background were already stepped with the full
    // time. A pause of 0.05 with frames of 0.03 holds two frames, going to 0.02 and then -0.01,
    // and the third moves again.
    if (m_pause > 0) {
        elapsed = 0;
        m_pause -= seconds;
    }
    m_models.Clear();
    // With every part hidden the model is not updated, so its animation resumes where it stopped.
    // The cleared list then leaves only the background to draw. Both branches must pop the model
    // view pushed above.
    if (m_partMask != DOLL_ALL_PARTS) {
        ModelUpdate(m_model, elapsed, &m_models, 0);
        ModelViewPop();
        if (m_models.Count()) {
            // Done while the figure's view and projection are on the stacks; the background gets
            // its own view later, before anything is rendered.
            GrModelSetViews(m_models.Count(), m_models.Ptr());
            GrModelSetLightZone(m_models.Count(), m_models.Ptr(), m_zone);
        }
    } else {
        ModelViewPop();
    }
    const u32 black = 0;
    // Haze is zeroed for the doll's own drawing and popped afterwards, so the setting from before
    // is back for whatever is drawn next.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, &black, 0, 0);
    GrDeviceSetHazeRange(nullptr, 0, 0);
    for (HGrLight light : m_lights)
        GrLightActivate(light);
    HGrModel background = m_background ? m_background->model : nullptr;
    if (background) {
        // The ring has a camera of its own, fixed in front of it.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        // The eye stands 220.22 from the centre, outside the ring's radius of 184.369. It does not
        // use the doll camera, so turning or zooming the figure leaves the background still.
        GrTransformLookAt(GR_TRANSFORM_VIEW, DOLL_BG_EYE, GrVec3{0, 0, 0}, DOLL_UP);
        FrameSetPerspective(m_frameId, GM_DOLL_BASE_FOV, DOLL_BG_FAR, 0);
        GrModelSetView(background);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 2);
        GrTransformPop(GR_TRANSFORM_VIEW);
    }
    if (m_style & GM_DOLL_STYLE_CLEAR) {
        // With this style colour is cleared too, and the background is rendered in a call of its
        // own before the figure.
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &DOLL_CLEAR_COLOR);
        if (background) {
            const void* bg = background;
            GrDeviceRenderModels(nullptr, 1, &bg, 0);
        }
        if (m_models.Count())
            GrDeviceRenderModels(nullptr, m_models.Count(), reinterpret_cast<const void* const*>(m_models.Ptr()), 0);
    } else {
        TArray<const void*> list;
        if (background)
            list.Add(background);
        for (u32 i = 0; i < m_models.Count(); ++i)
            list.Add(m_models[i]);
        // Only depth is cleared, so what the frame already shows stays visible around the figure.
        // The background leads the list.
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &DOLL_CLEAR_COLOR);
        if (list.Count())
            GrDeviceRenderModels(nullptr, list.Count(), list.Ptr(), 0);
    }
    for (HGrLight light : m_lights)
        GrLightDeactivate(light);
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 2);
}

i32 CGmDoll::OnControl(u32 msgId, uintptr_t wparam) {
    switch (msgId) {
    case GM_DOLL_MSG_PAUSE:
        ASSERTMSG(wparam, "data");
        // Replaces the time left rather than adding to it; 0 ends a pause.
        m_pause = *reinterpret_cast<const float*>(wparam);
        return 0;
    case GM_DOLL_MSG_SET_APPEARANCE:
        SetAppearance((u32)wparam);
        return 0;
    case GM_DOLL_MSG_SET_BACKGROUND: {
        ASSERTMSG(FrameTestStyles(m_frameId, GM_DOLL_STYLE_BACKGROUND), "FrameTestStyles(m_frame, DOLL_STYLE_BACKGROUND)");
        ASSERTMSG(wparam, "data");
        const auto& rec = *reinterpret_cast<const GmDollBackground*>(wparam);
        for (u32 i = 0; i < 4; ++i) {
            // Moving only the goal makes the colour glide there in StepBackground; the immediate
            // flag also sets the current value, so nothing is left to glide.
            m_background->color[i].target = rec.color[i];
            if (rec.immediate)
                m_background->color[i].current = rec.color[i];
        }
        return 0;
    }
    case GM_DOLL_MSG_SET_PART_MASK:
        SetPartMask((u32)wparam);
        return 0;
    case GM_DOLL_MSG_USE_COMPOSITE:
    case GM_DOLL_MSG_USE_COMPOSITE_NARROW:
        UseComposite(reinterpret_cast<HComposite>(wparam), msgId == GM_DOLL_MSG_USE_COMPOSITE_NARROW);
        return 0;
    case GM_DOLL_MSG_SET_ITEM: {
        ASSERTMSG(wparam, "data");
        if (m_style & GM_DOLL_STYLE_NO_EQUIPMENT)
            return 0;
        const auto& rec = *reinterpret_cast<const GmDollItem*>(wparam);
        // The slot indexes both arrays below, so it is checked before either is written.
        if (rec.slot >= DOLL_SLOTS) {
            LogMsg(2, "Doll: equipment slot %u is past the slots", rec.slot);
            return 0;
        }
        // Kept even when there is no composite; the item is then put on by RefreshEquipment once
        // one exists.
        m_items[rec.slot] = rec.itemId;
        m_dyes[rec.slot] = rec.dye;
        if (m_compositeBasic)
            SetSlot(rec.slot, false);
        return 0;
    }
    case GM_DOLL_MSG_SET_VIEW: {
        ASSERTMSG(wparam, "data");
        const auto& rec = *reinterpret_cast<const GmDollView*>(wparam);
        m_rotate = rec.rotate != 0;
        m_camera.SetMode(rec.cameraMode);
        // After both assignments above, since the flags are worked out from the rotation switch
        // and the camera mode.
        SetMouseFlags();
        if (rec.cursor)
            FrameSetCursorImage(m_frameId, DOLL_CURSOR_FILE, DOLL_CURSOR_HOT, DOLL_CURSOR_HOT);
        else
            FrameSetCursor(m_frameId, 0);
        return 0;
    }
    case GM_DOLL_MSG_SET_OPACITY: {
        ASSERTMSG(wparam, "data");
        // Clamped first, so the model gets 0 to 255: 0.5 gives 127, as the fraction is dropped.
        // The background keeps the float and mixes it into its colour at the next step.
        const float opacity = std::clamp(*reinterpret_cast<const float*>(wparam), 0.0f, 1.0f);
        if (m_model)
            ModelSetOpacity(m_model, (u32)std::floor(opacity * 255));
        if (m_background)
            m_background->opacity = opacity;
        return 0;
    }
    case GM_DOLL_MSG_SET_CAPE: {
        delete m_cape;
        // Copied, so the caller's record need not outlive the message. Null removes the cape, and
        // ApplyDecoration then falls back to the team colour if one is set.
        m_cape = wparam ? new CompositeTabard(*reinterpret_cast<const CompositeTabard*>(wparam)) : nullptr;
        ApplyDecoration();
        return 0;
    }
    case GM_DOLL_MSG_SET_TEAM_COLOR:
        if ((u32)wparam != m_teamColor) {
            m_teamColor = (u32)wparam;
            ApplyDecoration();
        }
        return 0;
    case GM_DOLL_MSG_SET_FLAGS: {
        ASSERTMSG(wparam, "data");
        const auto& rec = *reinterpret_cast<const GmDollFlags*>(wparam);
        SetFlags(rec.mask, rec.value);
        return 0;
    }
    case GM_DOLL_MSG_CAMERA: {
        ASSERTMSG(wparam, "data");
        const auto& rec = *reinterpret_cast<const GmDollCameraRequest*>(wparam);
        if (rec.mode >= GM_DOLL_CAMERA_MODES) {
            LogMsg(2, "Doll: camera mode %u is past the table", rec.mode);
            return 0;
        }
        // A request may arrive before the first draw, so a loaded model is posed first and the
        // camera measures a figure that stands. Loaded also ensures that m_model is not null for
        // the pose test.
        if (Loaded() && !ModelIsPosed(m_model))
            StartAnimation();
        m_camera.Request(rec.mode, rec.immediate != 0, *this);
        return 0;
    }
    case GM_DOLL_MSG_SET_ITEM_MODEL: {
        ASSERTMSG(wparam, "data");
        const auto& rec = *reinterpret_cast<const GmDollItemModel*>(wparam);
        // Accepts ids 1 to 3802. A composite handed in has no m_compositePlayer, so the request
        // passes it by.
        if (rec.fileId && rec.fileId < GM_DOLL_ITEM_MODEL_FILE_LIMIT) {
            EnsureComposite();
            if (m_compositePlayer)
                CompositeSetItemModel(m_compositePlayer, rec.fileId, rec.data, rec.flags);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Copies the state as it stands and changes nothing. The items are the stored ones, including
// those a display flag keeps off the figure.
void CGmDoll::GetState(GmDollState* out) const {
    *out = {};
    out->hasModel = m_model != nullptr;
    out->ownComposite = m_compositePlayer != nullptr;
    out->animationStarted = m_started;
    out->partMask = m_partMask;
    out->cameraMode = m_camera.Mode();
    out->shotMode = m_camera.ShotMode();
    out->displayFlags = m_flags;
    std::memcpy(out->items, m_items, sizeof(m_items));
    out->zoom = m_camera.Zoom();
    out->zoomGoal = m_camera.ZoomGoal();
    out->fov = m_camera.Fov();
    out->yaw = m_camera.Yaw();
    out->pause = m_pause;
    const MathVec3 t = m_camera.Target();
    out->target[0] = t.x;
    out->target[1] = t.y;
    out->target[2] = t.z;
    out->mouseFlags = m_mouseFlags;
}

// A linear search by frame id; it returns null for a frame whose doll was never created or is
// already destroyed.
CGmDoll* DollOf(FrameId doll) {
    for (CGmDoll* d : g_dolls) {
        if (d->m_frameId == doll)
            return d;
    }
    return nullptr;
}

}  // namespace

i32 GmDollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // True once the frame's instance pointer is set; before creation and after teardown the
    // messages below must not reach for the instance.
    const bool live = hdr.param && *hdr.param;
    // Control messages below GM_DOLL_MSG_EX end here with OnControl's answer. Those from
    // GM_DOLL_MSG_EX on are left to classes built on the doll and go on to the common handler.
    if (live && hdr.msgId >= FRAME_MSG_EX && hdr.msgId < GM_DOLL_MSG_EX)
        return UiCtlInstanceGet<CGmDoll>(hdr)->OnControl(hdr.msgId, wparam);
    // Drags and wheel turns are handled here and then still passed to the common handler, unlike
    // control messages.
    if (live && hdr.msgId == FRAME_MSG_MOUSE_MOVE_LOCKED && wparam)
        UiCtlInstanceGet<CGmDoll>(hdr)->OnDrag(*reinterpret_cast<const FrameMouseMsg*>(wparam));
    if (live && hdr.msgId == FRAME_MSG_MOUSE_WHEEL && wparam)
        UiCtlInstanceGet<CGmDoll>(hdr)->OnWheel(*reinterpret_cast<const FrameMouseMsg*>(wparam));
    return UiCtlInstanceProc<CGmDoll>(hdr, wparam, lparam);
}

bool GmDollGetState(FrameId doll, GmDollState* out) {
    const CGmDoll* d = DollOf(doll);
    // On false the caller's record is left untouched.
    if (!d)
        return false;
    d->GetState(out);
    return true;
}
