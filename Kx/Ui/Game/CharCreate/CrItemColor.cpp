// The item colour group of state 4: one slot frame for each armour slot (head, torso, legs,
// hands, feet) with the item the server equipped there and a picker of the eight dye colours;
// the head's frame also holds "ShowHead". The slot under the mouse stands out, the others are
// faint. A head item of a profession whose head pieces take no dye (6 and 9) has no picker.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Game/Controls/GmCtlColorPick.h"
#include "Kx/Ui/Game/Controls/GmCtlItemImage.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Keeps the slot frames and the CrContext of the creation window in step. A pick leaves the colour
// picker as a palette index; the slot frame adds its creation slot and notifies the group, which
// checks both numbers and stores the dye's id in the context. The other way, context broadcasts
// reach the group, which reads the context anew and sends the slot frames their item, colour, form
// or redraw messages. Slot frames read the context's flags and profession but leave writing to the
// group. At creation the group builds and fills its children before it registers for broadcasts.
constexpr u32 GROUP_SLOTS = 5;  // creation slots 0..4
// A slot frame's child id is its creation slot, so Slot() and OnNotify use one number for both.
// The labels follow as child 5 + s with text 385 + s: for Legs, slot 2, that is child 7 and text
// 387.
constexpr u32 GROUP_CHILD_LABEL = 5;
const char16_t* const SLOT_NAMES[GROUP_SLOTS] = {u"Head", u"Torso", u"Legs", u"Hands", u"Feet"};
const char16_t* const LABEL_NAMES[GROUP_SLOTS] = {u"HeadLabel", u"TorsoLabel", u"LegsLabel", u"HandsLabel",
                                                  u"FeetLabel"};
constexpr u32 LABEL_TEXT_FIRST = 385, LABEL_TEXT_STYLE = 8, LABEL_STYLE = 16, LABEL_COLOR = 0xFFFFEAB8;
constexpr u32 SLOT_HEAD = 0, SLOT_TORSO = 1;
constexpr u32 PROFESSION_TORSO_FIRST = 6;
constexpr float OPEN = 1, FAINT = 0.1f, FOCUS_FADE = 0.25f;
constexpr u32 SOUND_PICK = 175330;

constexpr u32 SLOT_CHILD_SHOW_HEAD = 0, SLOT_CHILD_ICON = 1, SLOT_CHILD_COLORS = 2;
constexpr u32 SHOW_HEAD_TEXT = 409;
constexpr u32 SLOT_ALL_MOUSE = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP |
                               MOUSE_FLAG_HOVER | MOUSE_FLAG_WHEEL;

bool NoHeadDye(u32 profession) {
    return profession == 6 || profession == 9;
}

// Lives on the group's stack during one FrameCreate; the slot copies both fields in OnCreate and
// must not keep the pointer.
struct CrSlotParam {
    CrContext* context;
    u32 slot;
};

// ---- A slot frame ----
class CrItemSlot final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* p = reinterpret_cast<const CrSlotParam*>(createParam);
        ASSERTMSG(p && p->context, "msg.createParam");
        ASSERTMSG(p->slot < CR_SLOTS, "m_slot < EQUIPMENT_SLOTS");
        m_context = p->context;
        m_slot = p->slot;
        // Without a registered image procedure the icon becomes a plain frame, so child 1 exists
        // either way and the messages sent to Icon() have a target.
        const FrameProc image = GmProcs().itemImageProc ? GmProcs().itemImageProc : FrameDefProc;
        const FrameId icon = FrameCreate(m_frameId, 0, SLOT_CHILD_ICON, image, 0, u"ItemIcon");
        FrameSetMouseFlags(icon, 0, SLOT_ALL_MOUSE);
        const GmCtlColorPickCreate colors{CR_DYE_COLOUR_IDS, 0, 0, CR_DYE_COLOURS, 1, GM_CTL_COLOR_PICK_NONE};
        FrameCreate(m_frameId, 0, SLOT_CHILD_COLORS, GmCtlColorPickProc, (uintptr_t)&colors, u"Colors");
        if (m_slot == SLOT_HEAD) {
            FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX, SLOT_CHILD_SHOW_HEAD, UiCtlBtnProc,
                        (uintptr_t)TextEncodeId(SHOW_HEAD_TEXT), u"ShowHead");
            // The box is made in the head's frame alone and starts from the context's flag; from
            // then on its notifications change the flag through the group.
            FrameSendMessage(ShowHead(), CTL_BTN_MSG_SET_CHECKED, (m_context->Flags() & CR_FLAG_SHOW_HEAD) != 0, 0);
        }
        FrameSetForm(m_frameId, UsualForm());
        FrameRegisterBroadcast(m_frameId, UI_MSG_GAME_DISCONNECTED);
    }
    // The picker shows that colour selected, without a notification.
    void SetColour(u32 colour) {
        // The context holds dye ids but the picker selects by index, so the id is looked up in the
        // palette. An id that is not in it leaves GM_CTL_COLOR_PICK_NONE.
        u32 index = GM_CTL_COLOR_PICK_NONE;
        for (u32 i = 0; i < CR_DYE_COLOURS; ++i)
            if (CR_DYE_COLOUR_IDS[i] == colour)
                index = i;
        const GmCtlColorPickColors colors{CR_DYE_COLOUR_IDS, index};
        FrameSendMessage(Colors(), GM_CTL_COLOR_PICK_MSG_SET_COLORS, (uintptr_t)&colors, 0);
    }
    void SetItem(u32 item) {
        const uintptr_t record[3] = {0, item, item ? GM_CTL_ITEM_KIND_ITEM : GM_CTL_ITEM_KIND_NONE};
        FrameSendMessage(Icon(), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)record, 0);
        // Only the head can lose its picker: a head item of profession 6 hides it and brings the
        // form without helm colour, while a torso item of profession 6 keeps it. The test takes
        // the item's own profession, not the character's. Item 0 counts as dyeable, so emptying
        // the slot shows the picker again.
        const bool undyed = m_slot == SLOT_HEAD && item && NoHeadDye(ItemCliGetProfession(item));
        FrameShow(Colors(), !undyed);
        FrameSetForm(m_frameId, undyed ? u"CharCreate-ItemColorNoHelmColor" : UsualForm());
    }
    void Redraw() { FrameInvalidateContent(Icon()); }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == SLOT_CHILD_COLORS && n.notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED) {
            // The record is on this stack, so the parent has to read it before the notification
            // returns.
            const u32 record[2] = {m_slot, (u32)n.data};
            FrameNotifyParent(m_frameId, CR_SLOT_NOTIFY_COLOUR, (uintptr_t)record, 0);
            // Picking a head dye also ticks the box; in the other slots ShowHead() is 0 and
            // nothing is sent.
            if (const FrameId box = ShowHead())
                FrameSendMessage(box, CTL_BTN_MSG_SET_CHECKED, 1, 0);
            return;
        }
        if (n.childId == SLOT_CHILD_SHOW_HEAD && m_slot == SLOT_HEAD &&
            (n.notifyId == CTL_BTN_NOTIFY_CHECKED || n.notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
            CrPlaySound(SOUND_PICK);
            FrameNotifyParent(m_frameId, CR_SLOT_NOTIFY_SHOW_HEAD, n.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
        }
    }
    // The slot's usual form for the current profession.
    const char16_t* UsualForm() const {
        if (m_slot != SLOT_HEAD)
            return u"CharCreate-ItemColorPick";
        // Goes by the character's profession, where SetItem goes by the item's; the two can differ
        // while the old item is still shown.
        return NoHeadDye(m_context->Profession()) ? u"CharCreate-ItemColorNoHelmColor"
                                                  : u"CharCreate-ItemColorPickHead";
    }

private:
    FrameId Icon() const { return FrameGetChild(m_frameId, SLOT_CHILD_ICON); }
    FrameId Colors() const { return FrameGetChild(m_frameId, SLOT_CHILD_COLORS); }
    FrameId ShowHead() const { return m_slot == SLOT_HEAD ? FrameGetChild(m_frameId, SLOT_CHILD_SHOW_HEAD) : 0; }

    CrContext* m_context = nullptr;
    u32 m_slot = 0;
};

i32 CrItemSlotProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The slot's own messages need an instance. Before there is one, everything goes on to
    // UiCtlInstanceProc.
    if (hdr.param && *hdr.param) {
        auto* slot = UiCtlInstanceGet<CrItemSlot>(hdr);
        switch (hdr.msgId) {
            case CR_SLOT_MSG_COLOUR: slot->SetColour((u32)wparam); return 1;
            case CR_SLOT_MSG_ITEM: slot->SetItem((u32)wparam); return 1;
            case CR_SLOT_MSG_REDRAW: slot->Redraw(); return 1;
            case CR_SLOT_MSG_FORM: FrameSetForm(hdr.frameId, slot->UsualForm()); return 1;
            // Empties the icon only; the context keeps its item, and a later equipment or
            // profession message can show it again.
            case UI_MSG_GAME_DISCONNECTED: slot->SetItem(0); return 0;
            default: break;
        }
    }
    return UiCtlInstanceProc<CrItemSlot>(hdr, wparam, lparam);
}

// ---- The group ----
class CrItemColorGroup final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CrContext*>(createParam);
        for (u32 s = 0; s < GROUP_SLOTS; ++s) {
            const CrSlotParam param{m_context, s};
            const FrameId slot = FrameCreate(m_frameId, 0, s, CrItemSlotProc, (uintptr_t)&param, SLOT_NAMES[s]);
            FrameAddClass(slot, UiCtlTipProc, 0);
            const FrameId label = FrameCreate(m_frameId, LABEL_STYLE, GROUP_CHILD_LABEL + s, CtlTextProc,
                                              (uintptr_t)TextEncodeId(LABEL_TEXT_FIRST + s), LABEL_NAMES[s]);
            FrameSetTextStyle(label, LABEL_TEXT_STYLE);
            // The colour goes by address, which is why LABEL_COLOR has to be an object at
            // namespace scope and not a temporary.
            FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&LABEL_COLOR, 0);
            // The slot frame takes neither colour nor item from the context itself, so both are
            // pushed here and again on each change.
            FrameSendMessage(slot, CR_SLOT_MSG_COLOUR, m_context->Colour(s), 0);
            FrameSendMessage(slot, CR_SLOT_MSG_ITEM, m_context->Item(s), 0);
        }
        SetOpacities();
        for (u32 msg : {(u32)CR_MSG_SEX, (u32)CR_MSG_EQUIPMENT, (u32)CR_MSG_PROFESSION,
                        (u32)FRAME_MSG_MOUSE_FOCUS_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
        FrameSetForm(m_frameId, GroupForm());
    }
    // Opens the slot that holds the frame now under the mouse, be it the slot frame itself or
    // something inside it such as a colour button. GROUP_SLOTS stands for no hit: when the mouse
    // leaves the group, the last open slot stays open.
    void OnMouseFocusChanged(FrameId now) {
        u32 hit = GROUP_SLOTS;
        for (u32 s = 0; s < GROUP_SLOTS; ++s) {
            const FrameId slot = Slot(s);
            if (now && (now == slot || FrameIsAncestor(slot, now)))
                hit = s;
        }
        if (hit == GROUP_SLOTS)
            return;
        for (u32 s = 0; s < GROUP_SLOTS; ++s) {
            const float to = s == hit ? OPEN : FAINT;
            // Fading from the present opacity lets a fade that is still running turn back without
            // a jump. Moving from Head to Legs fades slot 0 from 1 to 0.1 and slot 2 from 0.1 to
            // 1; slots already at their target are skipped.
            const float from = FrameGetOpacity(Slot(s));
            if (from != to)
                FrameFadeOpacity(Slot(s), from, to, FOCUS_FADE, 0);
        }
    }
    void OnNotify(const NotifyParams& n) override {
        // Drops notifications of the labels, children 5 to 9; the ids that pass are slot numbers.
        if (n.childId >= GROUP_SLOTS)
            return;
        if (n.notifyId != CR_SLOT_NOTIFY_SHOW_HEAD && n.notifyId != CR_SLOT_NOTIFY_COLOUR)
            return;
        // Changes that arrive while the window is in another state are still stored, but this
        // sound is left out.
        if (m_context->State() == CR_STATE_BODY)
            CrPlaySound(SOUND_PICK);
        if (n.notifyId == CR_SLOT_NOTIFY_SHOW_HEAD) {
            if (n.data)
                m_context->SetFlag(CR_FLAG_SHOW_HEAD);
            else
                m_context->ClearFlag(CR_FLAG_SHOW_HEAD);
            return;
        }
        // Both numbers are checked before they index anything, and a null record is ignored. The
        // context gets the dye's id and not the index: {2, 3} becomes SetColour(2,
        // CR_DYE_COLOUR_IDS[3]).
        const auto* record = reinterpret_cast<const u32*>(n.data);
        if (record && record[0] < GROUP_SLOTS && record[1] < CR_DYE_COLOURS)
            m_context->SetColour(record[0], CR_DYE_COLOUR_IDS[record[1]]);
    }
    void OnLocal(u32 msg, uintptr_t wparam) {
        switch (msg) {
            case CR_MSG_SEX:
                for (u32 s = 0; s < GROUP_SLOTS; ++s)
                    FrameSendMessage(Slot(s), CR_SLOT_MSG_REDRAW, 0, 0);
                return;
            // Here wparam is the creation slot that changed. Slots from 5 up have no frame in this
            // group and are ignored.
            case CR_MSG_EQUIPMENT:
                if (wparam < GROUP_SLOTS) {
                    const FrameId slot = Slot((u32)wparam);
                    FrameSendMessage(slot, CR_SLOT_MSG_ITEM, m_context->Item((u32)wparam), 0);
                    FrameSendMessage(slot, CR_SLOT_MSG_COLOUR, m_context->Colour((u32)wparam), 0);
                    FrameSendMessage(slot, CR_SLOT_MSG_REDRAW, 0, 0);
                }
                return;
            case CR_MSG_PROFESSION:
                for (u32 s = 0; s < GROUP_SLOTS; ++s) {
                    const FrameId slot = Slot(s);
                    // A slot without an item is sent nothing, so its icon stays as it is until an
                    // equipment message comes.
                    if (const u32 item = m_context->Item(s))
                        FrameSendMessage(slot, CR_SLOT_MSG_ITEM, item, 0);
                    FrameSendMessage(slot, CR_SLOT_MSG_COLOUR, m_context->Colour(s), 0);
                    // Has to follow the item message, which sets a form too: the form for the new
                    // profession is the one that stays.
                    FrameSendMessage(slot, CR_SLOT_MSG_FORM, 0, 0);
                }
                SetOpacities();
                FrameSetForm(m_frameId, GroupForm());
                return;
            default: return;
        }
    }

private:
    FrameId Slot(u32 s) const { return FrameGetChild(m_frameId, s); }
    // The open slot is the torso for profession 6 and the head otherwise.
    void SetOpacities() {
        const u32 open = m_context->Profession() == PROFESSION_TORSO_FIRST ? SLOT_TORSO : SLOT_HEAD;
        // Set at once and not faded. This runs at creation and on a change of profession, when it
        // overrides the slot the mouse had opened.
        for (u32 s = 0; s < GROUP_SLOTS; ++s)
            FrameSetOpacity(Slot(s), s == open ? OPEN : FAINT);
    }
    const char16_t* GroupForm() const {
        return NoHeadDye(m_context->Profession()) ? u"CharCreate-ItemColorGroupNoHelmColor"
                                                  : u"CharCreate-ItemColorGroup";
    }
    CrContext* m_context = nullptr;
};

}  // namespace

i32 CrItemColorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.param && *hdr.param) {
        auto* group = UiCtlInstanceGet<CrItemColorGroup>(hdr);
        // Takes every message id in this range, including those OnLocal ignores, and keeps them
        // from UiCtlInstanceProc. A context message the group is to handle must lie between these
        // two ids and be registered in OnCreate.
        if (hdr.msgId >= CR_MSG_APPEARANCE && hdr.msgId <= CR_MSG_STATE) {
            group->OnLocal(hdr.msgId, wparam);
            return 0;
        }
        if (hdr.msgId == FRAME_MSG_MOUSE_FOCUS_CHANGED) {
            const auto* frames = reinterpret_cast<const FrameId*>(wparam);
            // The first id of the array is the frame now under the mouse; a null array counts as
            // none and changes nothing. The message then still goes on to UiCtlInstanceProc.
            group->OnMouseFocusChanged(frames ? frames[0] : 0);
        }
    }
    return UiCtlInstanceProc<CrItemColorGroup>(hdr, wparam, lparam);
}
