// The weapon bar: a slot per enabled weapon set (boolean preferences 13..16), each drawing the
// set's items over the two halves of the bar's background and the key bound to that set. A
// click, a drop or a key switches sets: the new slot lights at once and the item client's
// answer confirms or undoes it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkArt.h"
#include "Kx/Ui/Game/GmHud.h"
#include "Kx/Ui/Game/GmHudArt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Kx/UiMsg/UiMsg.h"

namespace GmWeaponBarFile {

constexpr u32 SETS = ITEM_PLAYER_EQUIP_SETS, NO_SET = 0xFFFFFFFF;
// A slot's child id is this plus its set number, which is how the bar finds slots again and
// recognizes their notifications.
constexpr u32 SLOT_CHILD_FIRST = 0x10000000;
constexpr u32 MSG_SWITCH = 70, MSG_CYCLE = 71;
constexpr u32 NOTIFY_SLOT_PRESSED = 6;
constexpr u32 ACCEPT_DROP = 6;
constexpr u32 ACTION_SET_FIRST = 129;
constexpr u32 GLYPH_NONE = 24;
constexpr float ICON_SIZE = 52, GLYPH_SIZE = 24;
// Shade is both the slot's size and its brightness: an inactive slot is drawn at three quarters.
// At 2 a second the change takes an eighth of a second.
constexpr float SHADE_ACTIVE = 1.0f, SHADE_INACTIVE = 0.75f, SHADE_SPEED = 2.0f;

// Art and its materials.
constexpr u32 ART_BACKGROUND = GM_HUD_ART_WEAPON_BAR, ART_GLYPHS = GM_CTL_SK_ART_KEYS.fileId;
constexpr u32 TEXTURE_FLAGS = 16;
constexpr u32 LAYER_OP = 7, LAYER_ARG = 0x980, LAYER_ARG_RIGHT = 0x99A;
constexpr u32 MATERIAL_FLAGS = 0x3E0, SORT_ICON = 11, SORT_GLYPH = 15;
constexpr u32 MAX_LAYERS = 6;
// Indices into the model's texture transforms; BuildIcon lists its matrices in this order.
constexpr u32 TRANSFORM_LEFT = 0, TRANSFORM_RIGHT = 1, TRANSFORM_GLYPH = 2, TRANSFORM_ITEM = 3, TRANSFORMS = 4;
constexpr u32 CONTENT_LAYER = 4;

u32 SetPref(u32 set) {
    return GM_PREF_FLAG_WEAPON_SET_FIRST + set;
}
bool SetEnabled(u32 set) {
    return PrefGetFlag(SetPref(set)) != 0;
}

struct SetItems {
    u32 weapon = 0, offHand = 0;
};
SetItems ReadSet(u32 set) {
    SetItems items;
    GmProcs().itemGetWeaponSet(set, &items.weapon, &items.offHand);
    return items;
}

// An item the bar takes: its details are known and its type is a weapon or an off-hand.
bool IsHandItem(u32 item) {
    // Item 0 is an empty hand. The details are checked before the type is asked for.
    return item && GmProcs().itemHasDetail(item) && (GmProcs().itemGetTypeClassMask(item) & 0x3);
}

struct Vertex {
    float position[3];
    float uv[2];
};
// A square with its corner at the origin. Texture v runs against y, so the image's first row lies
// at y = size.
HGrGeoset Square(float size) {
    static constexpr u16 indices[6] = {0, 1, 2, 0, 2, 3};
    const Vertex v[4] = {{{0, 0, 0}, {0, 1}}, {{size, 0, 0}, {1, 1}}, {{size, size, 0}, {1, 0}}, {{0, size, 0}, {0, 0}}};
    return GrGeosetCreate(4, FRAME_MODEL_FVF, v, 6, indices, 0);
}

// p' = scale (p + move): the texture transforms are a scale followed by a move.
CGrMatrix ScaleMove(float sx, float sy, float mx, float my) {
    const float rows[3][4] = {{sx, 0, 0, sx * mx}, {0, sy, 0, sy * my}, {0, 0, 1, 0}};
    CGrMatrix m;
    m.SetRows(rows);
    return m;
}

// The caller owns the returned texture and has to close it.
HGrTexture LoadArt(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return GrTextureCreateFromFile(path, TEXTURE_FLAGS);
}

// Shared by the slots but owned by the bar, which loads it before making them and closes it when
// destroyed. The slots don't close it.
HGrTexture s_bgTex = nullptr;

// One weapon set's slot. The model is built in OnPainted, and later changes to the items just
// invalidate the content layer so that the next paint rebuilds the material. Lighting is separate:
// SetActive starts a fade that OnUpdate runs by moving and scaling the finished model.
class CGmWeaponSlot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t set) override {
        m_set = (u32)set;
        FrameSetMouseFlags(m_frameId, MOUSE_FLAG_DROP, 0);
        FrameSetTooltipPlacement(m_frameId, 10, 3, {0, 0});
        m_items = ReadSet(m_set);
        m_active = m_set == GmProcs().itemGetActiveWeaponSet();
        m_shade = m_active ? SHADE_ACTIVE : SHADE_INACTIVE;
        SetTooltip();
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_ICON_FORGOTTEN);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_WEAPON_SET_CHANGED);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_KEY_REMAP);
        // No glyph is set here, since there is no model yet; the first paint does that.
        m_key = FindKey();
    }
    void OnDestroy() override { ReleaseIcon(); }
    void OnLayout(const FrameMsgLayout& layout) override {
        m_scale = std::min(layout.clientWidth, layout.clientHeight) / ICON_SIZE;
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            FrameNotifyParent(m_frameId, NOTIFY_SLOT_PRESSED, m_set, 0);
    }
    void OnUpdate(const float seconds[2]) override {
        const float goal = m_active ? SHADE_ACTIVE : SHADE_INACTIVE;
        const float step = SHADE_SPEED * seconds[0];
        // Clamped to the goal from either side, so the equality test below is exact and the slot
        // stops asking for updates once the fade is over.
        m_shade = m_active ? std::min(goal, m_shade + step) : std::max(goal, m_shade - step);
        if (m_shade == goal)
            FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        PlaceIcon();
    }
    void OnKeyRemap() override {
        const u32 key = FindKey();
        if (key != m_key) {
            m_key = key;
            SetGlyph();
        }
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & (1u << CONTENT_LAYER)) || painted.width <= 0 || painted.height <= 0)
            return;
        // A new size drops the old model, and BuildIcon makes another.
        if (painted.width != m_iconWidth || painted.height != m_iconHeight) {
            ReleaseIcon();
            m_iconWidth = painted.width;
            m_iconHeight = painted.height;
        }
        // The items are read before BuildIcon, which layers their icons, and the shade is settled
        // before PlaceIcon, which scales by it. A repaint during a fade jumps straight to its end.
        m_items = ReadSet(m_set);
        BuildIcon();
        m_active = m_set == GmProcs().itemGetActiveWeaponSet();
        m_shade = m_active ? SHADE_ACTIVE : SHADE_INACTIVE;
        FrameSetZOrder(m_frameId, m_active ? 1 : 0);
        PlaceIcon();
        SetGlyph();
        SetTooltip();
        if (m_icon)
            FrameAddModels(m_frameId, 1, &m_icon, CONTENT_LAYER);
    }

    // Inside when the point lies in the shaded square.
    void HitTest(const FrameMsgHitTest& hit) const {
        // The square shrinks about its centre: side 52 at shade 0.75 gives 6.5 to 45.5. The rim
        // around an inactive slot therefore doesn't take the mouse.
        const float side = ICON_SIZE * m_scale, start = side * (1 - m_shade) / 2, end = start + side * m_shade;
        *hit.result = hit.x > start && hit.x < end && hit.y > start && hit.y < end ? 1 : 0;
    }
    void DragOver(const FrameDragMsg& drag) const {
        if (drag.dragType == DRAG_TYPE_ITEM && drag.data && IsHandItem(*(const u32*)drag.data))
            *(uintptr_t*)drag.accepted = ACCEPT_DROP;
    }
    void Drop(const FrameDragMsg& drag) {
        if (drag.dragType != DRAG_TYPE_ITEM || !drag.data)
            return;
        const u32 item = *(const u32*)drag.data;
        if (!IsHandItem(item))
            return;
        // A drop on an unlit slot first asks the bar to switch. If the bar agrees, TellSlots
        // reaches SetActive and changes m_active during the notification, which is why it is
        // tested again. When the bar declines, because a switch is pending for instance, the item
        // isn't equipped.
        if (!m_active)
            FrameNotifyParent(m_frameId, NOTIFY_SLOT_PRESSED, m_set, 0);
        if (m_active)
            FrameBroadcastWords(UI_MSG_ITEM_EQUIP, {item, GmWorldGet().ControlledAgent()});
    }
    // The bar tells the slots which set is lit.
    void SetActive(u32 set) {
        m_active = set == m_set;
        FrameSetZOrder(m_frameId, m_active ? 1 : 0);
        // Updates are asked for just for the length of the fade; OnUpdate gives them up at its
        // end.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnContents(u32 set) {
        if (set != m_set)
            return;
        m_items = ReadSet(m_set);
        RebuildMaterial();
        SetTooltip();
    }
    void OnIconReady(u32 item) {
        // The zero test matters because an empty hand is stored as 0 and would match.
        if (item && (item == m_items.weapon || item == m_items.offHand))
            RebuildMaterial();
    }

    bool Active() const { return m_active; }
    float Shade() const { return m_shade; }
    u32 Glyph() const { return GmWeaponBarGlyph(m_key); }

private:
    // The table is indexed by key and holds actions, so this searches backwards from action to
    // key: set 2 looks for action 131. The lowest key wins if several are bound, and
    // KEY_REMAP_COUNT means none.
    u32 FindKey() const {
        u32 remap[KEY_REMAP_COUNT];
        FrameGetKeyRemap(KEY_REMAP_COUNT, remap);
        const u32 action = ACTION_SET_FIRST + m_set;
        for (u32 k = 0; k < KEY_REMAP_COUNT; ++k)
            if (remap[k] == action)
                return k;
        return KEY_REMAP_COUNT;
    }
    void SetTooltip() {
        const GmUiProcs& procs = GmProcs();
        // Two items get the paired tip. Without a handler for pairs, or with one hand empty, a
        // single item is shown, the weapon first.
        if (m_items.weapon && m_items.offHand && procs.itemTipPairProc) {
            const u32 param[3] = {m_items.weapon, m_items.offHand, 255};
            FrameSetTooltip(m_frameId, 0, procs.itemTipPairProc, (uintptr_t)param, sizeof(param));
        } else if ((m_items.weapon || m_items.offHand) && procs.itemTipProc) {
            const u32 param[2] = {m_items.weapon ? m_items.weapon : m_items.offHand, 255};
            FrameSetTooltip(m_frameId, 0, procs.itemTipProc, (uintptr_t)param, sizeof(param));
        } else {
            FrameClearTooltip(m_frameId);
        }
    }

    // The layered material: the background's halves, then the off-hand's and the weapon's icons
    // (an icon not made yet is left out until the icon cache tells of it). The material holds
    // its own references to the icons.
    HGrMaterial CreateMaterial() const {
        if (!s_bgTex)
            return nullptr;
        HGrTexture textures[MAX_LAYERS] = {s_bgTex, s_bgTex};
        u32 ops[MAX_LAYERS] = {LAYER_OP, LAYER_OP};
        u32 args[MAX_LAYERS] = {LAYER_ARG, LAYER_ARG_RIGHT};
        i32 slots[MAX_LAYERS] = {TRANSFORM_LEFT, TRANSFORM_RIGHT};
        u32 layers = 2;
        // The weapon comes last and so lies in the layer above the off-hand. With both icons
        // present there are four layers.
        for (u32 item : {m_items.offHand, m_items.weapon}) {
            HGrTexture icon = item ? UiIconGetItem(item) : nullptr;
            if (!icon)
                continue;
            ASSERTMSG(layers < MAX_LAYERS, "numLayers <= MAX_LAYERS");
            textures[layers] = icon;
            ops[layers] = LAYER_OP;
            args[layers] = LAYER_ARG;
            slots[layers] = TRANSFORM_ITEM;
            ++layers;
        }
        HGrMaterial material = GrMaterialCreate(layers, textures, ops, args, nullptr, slots, MATERIAL_FLAGS, SORT_ICON);
        // Starts at 2 because the first two entries are the shared background, which belongs to
        // the bar.
        for (u32 layer = 2; layer < layers; ++layer)
            HandleClose(textures[layer]);
        return material;
    }
    // An existing model gets a new material for its first part only; the glyph part and the
    // geometry stay. If no material could be made, the old one is kept.
    void BuildIcon() {
        HGrMaterial material = CreateMaterial();
        if (m_icon) {
            if (material)
                GrModelSetMaterial(m_icon, 0, material);
        } else if (material) {
            HGrTexture glyphTex = LoadArt(ART_GLYPHS);
            const u32 op = LAYER_OP, arg = LAYER_ARG;
            const i32 slot = TRANSFORM_GLYPH;
            HGrMaterial glyph = GrMaterialCreate(1, &glyphTex, &op, &arg, nullptr, &slot, MATERIAL_FLAGS, SORT_GLYPH);
            // Part 0 is the slot's square and part 1 the smaller key glyph at the same corner.
            // Both use fixed sizes, and PlaceIcon scales them to the frame.
            HGrGeoset squares[2] = {Square(ICON_SIZE), Square(GLYPH_SIZE)};
            if (glyph && squares[0] && squares[1]) {
                const void* geometry[2] = {squares[0], squares[1]};
                const HGrMaterial materials[2] = {material, glyph};
                // The first two pick the background's left and right halves. The glyph's is a
                // placeholder until SetGlyph. The item's shifts the lookup by -0.09375, which
                // moves the icons about 4.9 units toward larger x on the 52-unit square.
                const CGrMatrix textures[TRANSFORMS] = {ScaleMove(0.5f, 1, 0, 0), ScaleMove(0.5f, 1, 1, 0),
                                                        ScaleMove(1, 1, 0, 0), ScaleMove(1, 1, -0.09375f, 0)};
                m_icon = GrModelCreateWith(2, geometry, materials, &GR_MATRIX_IDENTITY, textures, nullptr, nullptr);
                if (m_icon) {
                    GrModelSetTag(m_icon, FRAME_MODEL_TAG);
                    GrModelSetSortGroup(m_icon, FRAME_MODEL_SORT_GROUP);
                }
            }
            // The local handles are closed whether or not the model was made, and may be null
            // here.
            for (HGrGeoset s : squares)
                HandleCloseSafe(s);
            HandleCloseSafe(glyph);
            HandleCloseSafe(glyphTex);
        }
        HandleCloseSafe(material);
    }
    void RebuildMaterial() {
        // Without a model there is nothing to refresh, as the first paint reads the items itself.
        if (m_icon)
            FrameInvalidateLayers(m_frameId, 1u << CONTENT_LAYER);
    }
    void ReleaseIcon() {
        HandleCloseSafe(m_icon);
        m_icon = nullptr;
    }
    void PlaceIcon() {
        if (!m_icon)
            return;
        // Fits the 52-unit square to the smaller side and centres it. In a 104 by 104 frame at
        // shade 0.75 the scale is 1.5 and the offset 13, so it covers 13 to 91.
        const float scale = std::min(m_iconWidth, m_iconHeight) * m_shade / ICON_SIZE;
        const float rows[3][4] = {{scale, 0, 0, (1 - m_shade) * m_iconWidth / 2},
                                  {0, scale, 0, (1 - m_shade) * m_iconHeight / 2},
                                  {0, 0, 1, 0}};
        CGrMatrix world;
        world.SetRows(rows);
        GrModelSetTransforms(m_icon, 0, 1, &world);
        // Stretches the shade range onto a full byte: 0.75 gives 0, 0.875 gives 127 and 1 gives
        // 255. A shade below SHADE_INACTIVE would make the value negative before the unsigned
        // cast, so the clamp in OnUpdate matters here too.
        const u32 alpha = (u32)((m_shade - SHADE_INACTIVE) * 4 * 255);
        GrModelSetColor(m_icon, (alpha << 24) | 0xFFFFFF);
    }
    void SetGlyph() {
        if (!m_icon)
            return;
        const u32 g = Glyph();
        // Cells sit five to a row, each 0.1875 of the sheet wide, with a small inset. Glyph 7 is
        // column 2, row 1, so its u starts at 0.1875 * 2.0390625, about 0.382.
        const CGrMatrix glyph = ScaleMove(0.1875f, 0.1875f, (float)(g % 5) + 0.0390625f, (float)(g / 5) + 0.0390625f);
        // The model takes its texture transform from the current matrix of this stage, so the
        // matrix is loaded temporarily and the pop restores what other drawing had there.
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE0, glyph);
        GrModelSetTextureTransform(m_icon, TRANSFORM_GLYPH);
        GrTransformPop(GR_TRANSFORM_TEXTURE0);
    }

    u32 m_set = 0;
    bool m_active = false;
    float m_scale = 1, m_shade = SHADE_INACTIVE;
    float m_iconWidth = 0, m_iconHeight = 0;
    HGrModel m_icon = nullptr;
    SetItems m_items;
    u32 m_key = 0xFFFFFFFF;
};

// The hit test is answered here without the default handler, while drag and drop messages go on to
// it as well. Broadcasts are checked for enough words before they are read.
i32 SlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case FRAME_MSG_HIT_TEST:
            UiCtlInstanceGet<CGmWeaponSlot>(hdr)->HitTest(*(const FrameMsgHitTest*)wparam);
            return 0;
        case FRAME_MSG_DRAG_OVER:
            UiCtlInstanceGet<CGmWeaponSlot>(hdr)->DragOver(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        case FRAME_MSG_DROP:
            UiCtlInstanceGet<CGmWeaponSlot>(hdr)->Drop(*(const FrameDragMsg*)wparam);
            return FrameDefProc(hdr, wparam, lparam);
        case UI_MSG_ITEM_WEAPON_SET_ACTIVE:  // from the bar: {0, set}
            UiCtlInstanceGet<CGmWeaponSlot>(hdr)->SetActive((u32)words[1]);
            return 0;
        case UI_MSG_ITEM_WEAPON_SET_CHANGED:
            if (words && lparam >= 2)
                UiCtlInstanceGet<CGmWeaponSlot>(hdr)->OnContents((u32)words[1]);
            return 0;
        case UI_MSG_ITEM_ICON_FORGOTTEN:
            if (words && lparam >= 1)
                UiCtlInstanceGet<CGmWeaponSlot>(hdr)->OnIconReady((u32)words[0]);
            return 0;
        default: return UiCtlInstanceProc<CGmWeaponSlot>(hdr, wparam, lparam);
    }
}

// Creates and places the slots and owns the switching. m_current is the confirmed set and
// m_pending the requested one; the two keep the lit slot apart from what the item client has
// reported, so a refusal can be undone.
class CGmWeaponBar final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        ASSERTMSG(!s_bgTex, "!s_bgTex");
        // Loaded before the slots are created, because their materials are built from it.
        s_bgTex = LoadArt(ART_BACKGROUND);
        m_current = GmProcs().itemGetActiveWeaponSet();
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_WEAPON_SET_ACTIVE);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_NOTICE_13B);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 set = 0; set < SETS; ++set)
            if (SetEnabled(set))
                CreateSlot(set);
    }
    void OnDestroy() override {
        HandleCloseSafe(s_bgTex);
        s_bgTex = nullptr;
    }
    void OnNotify(const NotifyParams& notify) override {
        // The id range leaves out notifications from children that aren't slots; the data word
        // carries the set number.
        if (notify.notifyId == NOTIFY_SLOT_PRESSED && notify.childId >= SLOT_CHILD_FIRST &&
            notify.childId < SLOT_CHILD_FIRST + SETS)
            Switch((u32)notify.data);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const GmWeaponBarGrid grid = GmWeaponBarGridFor(layout.clientWidth, layout.clientHeight);
        for (u32 set = 0; set < SETS; ++set)
            if (const FrameId slot = FrameGetChild(m_frameId, SLOT_CHILD_FIRST + set)) {
                // Neighbours are 0.75 of a cell apart and overlap by a quarter. Places follow the
                // set number, so a disabled set leaves its place empty. With cell 40 and height
                // 100 the first row is at y 60 and the second at 30.
                const float x = 0.75f * grid.cell * (float)(set % grid.columns);
                const float y = layout.clientHeight - 0.75f * grid.cell * (float)(set / grid.columns) - grid.cell;
                FrameSetRect(slot, {x, y}, {grid.cell, grid.cell});
            }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const GmWeaponBarGrid grid = GmWeaponBarGridFor(measure.maxWidth, measure.maxHeight);
        const float rows = (float)(SETS / grid.columns), columns = (float)grid.columns;
        // Each cell after the first adds 0.75, so four columns need 3.25 cells. The size covers
        // all sets, enabled or not.
        measure.answer[0] = columns * grid.cell - 0.25f * (columns - 1) * grid.cell;
        measure.answer[1] = rows * grid.cell - 0.25f * (rows - 1) * grid.cell;
    }

    // Control message 70: switch to a set (a key, a click or a drop).
    void Switch(u32 set) {
        if (set >= SETS) {
            LogMsg(2, "Weapon bar: set %u is past the sets; ignored", set);
            return;
        }
        // One request at a time: until OnSetChanged or OnRefused clears m_pending, further
        // switches are dropped.
        if (m_pending != NO_SET || !SetEnabled(set))
            return;
        const GmUiProcs& procs = GmProcs();
        // Choosing the set already in hand puts down a carried bundle, if there is one, and asks
        // for no switch.
        if (set == m_current) {
            if (procs.charAgentGetBundle(GmWorldGet().ControlledAgent()))
                procs.charDropBundle();
        } else {
            TellSlots(set);
            // Marked before the request goes out, so an answer arriving inside the call clears it
            // instead of being overwritten afterwards.
            m_pending = set;
            procs.charSwitchEquipSet(set);
        }
        // Runs for a repeat of the current set as well as for a switch; a set with both hands
        // empty sends nothing.
        if (procs.actionKeyIsHeld()) {
            const SetItems items = ReadSet(set);
            if (items.weapon || items.offHand)
                procs.charSendEquipSetAction(GmWorldGet().ControlledAgent(), items.weapon, items.offHand);
        }
    }
    // Control message 71: the next enabled set in a direction (the current one when no other is).
    void Cycle(bool next) {
        u32 from = m_current < SETS ? m_current : GmProcs().itemGetActiveWeaponSet();
        if (from >= SETS)
            from = 0;
        u32 set = from;
        do
            set = (set + (next ? 1 : SETS - 1)) % SETS;
        while (set != from && !SetEnabled(set));
        Switch(set);
    }
    // The item client's answer: the reported set is the one the character holds, whichever was
    // asked for, so the bar takes it and lights its slot.
    void OnSetChanged(u32 set) {
        m_pending = NO_SET;
        if (set >= SETS) {
            LogMsg(2, "Weapon bar: the item client reported set %u, past the sets; ignored", set);
            // Puts the light back on the last confirmed set, since Switch may already have moved
            // it to the requested one.
            TellSlots(m_current);
            return;
        }
        m_current = set;
        TellSlots(set);
    }
    void OnRefused() {
        m_pending = NO_SET;
        TellSlots(m_current);
    }
    // The preference has already changed, so the slot is made to match it. Testing for an existing
    // slot keeps a repeated message from creating a second one or destroying a missing one.
    void OnPref(u32 pref, u32 value) {
        if (pref < GM_PREF_FLAG_WEAPON_SET_FIRST || pref >= GM_PREF_FLAG_WEAPON_SET_FIRST + SETS)
            return;
        const u32 set = pref - GM_PREF_FLAG_WEAPON_SET_FIRST;
        const FrameId slot = FrameGetChild(m_frameId, SLOT_CHILD_FIRST + set);
        if (value && !slot)
            CreateSlot(set);
        else if (!value && slot)
            FrameDestroy(slot);
        FrameInvalidateLayout(m_frameId);
    }

private:
    void CreateSlot(u32 set) {
        char16_t name[8] = u"Slot";
        // Overwrites the first terminator with the digit; the rest of the array is zero, so
        // "Slot1" still ends properly.
        name[4] = (char16_t)(u'1' + set);
        FrameCreate(m_frameId, 0, SLOT_CHILD_FIRST + set, SlotProc, set, name);
    }
    // Sent directly to each existing slot, with the set in the second word, where SlotProc reads
    // it.
    void TellSlots(u32 set) {
        for (u32 s = 0; s < SETS; ++s)
            if (const FrameId slot = FrameGetChild(m_frameId, SLOT_CHILD_FIRST + s)) {
                const uintptr_t words[2] = {0, set};
                FrameSendMessage(slot, UI_MSG_ITEM_WEAPON_SET_ACTIVE, (uintptr_t)words, 2);
            }
    }

    u32 m_current = 0, m_pending = NO_SET;
};

}  // namespace GmWeaponBarFile

using GmWeaponBarFile::CGmWeaponBar;

GmWeaponBarGrid GmWeaponBarGridFor(float width, float height) {
    // No height means no aspect to compute, so the division is avoided and the cells get size 0.
    if (height <= 0)
        return {4, 0};
    // The column count whose c^2 / 4 lies closest to the bar's aspect, the smaller on a tie.
    const float aspect = width / height;
    // With four sets, 1, 2 and 4 columns stand for aspects 0.25, 1 and 4. A bar of 250 by 100 has
    // aspect 2.5, equally far from 1 and 4, and the strict comparison keeps 2 columns.
    u32 columns = 1;
    float best = std::fabs(0.25f - aspect);
    for (u32 c : {2u, 4u}) {
        const float distance = std::fabs((float)(c * c) / 4 - aspect);
        if (distance < best) {
            best = distance;
            columns = c;
        }
    }
    // Divides each side by its length in overlapping cells and takes the smaller, so both
    // directions fit. At 400 by 100 the width would allow about 123, but the single row limits the
    // cell to 100.
    const float c = (float)columns, r = (float)(GmWeaponBarFile::SETS / columns);
    return {columns, std::min(width / (c - 0.25f * (c - 1)), height / (r - 0.25f * (r - 1)))};
}

// Maps a key code to a cell of the glyph sheet. Two ranges share cells: 49 and 96 both give 0, and
// 48 and 95 both give 9. Codes 32 to 43 give 10 to 21, and anything else, such as a set with no
// key found, falls to GLYPH_NONE unless its number lies in one of these ranges.
u32 GmWeaponBarGlyph(u32 key) {
    if (key >= 32 && key <= 43)
        return key - 22;
    if (key == 48 || key == 95)
        return 9;
    if (key >= 49 && key <= 57)
        return key - 49;
    if (key >= 96 && key <= 104)
        return key - 96;
    return GmWeaponBarFile::GLYPH_NONE;
}

// For the two control messages wparam is the value itself, a set number or a direction, so words
// must not be read there. In the broadcasts it points to an array.
i32 GmWeaponBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case GmWeaponBarFile::MSG_SWITCH:
            UiCtlInstanceGet<CGmWeaponBar>(hdr)->Switch((u32)wparam);
            return 0;
        case GmWeaponBarFile::MSG_CYCLE:
            UiCtlInstanceGet<CGmWeaponBar>(hdr)->Cycle(wparam != 0);
            return 0;
        case UI_MSG_ITEM_WEAPON_SET_ACTIVE:
            if (words && lparam >= 2)
                UiCtlInstanceGet<CGmWeaponBar>(hdr)->OnSetChanged((u32)words[1]);
            return 0;
        case UI_MSG_ITEM_NOTICE_13B:
            UiCtlInstanceGet<CGmWeaponBar>(hdr)->OnRefused();
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:  // {preference, value} with no count
            if (words)
                UiCtlInstanceGet<CGmWeaponBar>(hdr)->OnPref((u32)words[0], (u32)words[1]);
            return 0;
        default: return UiCtlInstanceProc<CGmWeaponBar>(hdr, wparam, lparam);
    }
}
