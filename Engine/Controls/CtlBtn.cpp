/*
 * A push button that can also act as a check box or radio button, with its checked, pushed and
 * flash state packed in one word. Frame and control messages share one handler, and mouse, key,
 * gamepad and programmed clicks all end in the same click routine. That routine notifies the
 * parent, which may destroy the button, so code after any such call tests the frame id again
 * before it touches a member. Painting and measuring ask for the check box metrics, and painting
 * draws the caption, through messages to the button's own frame. The caption's mnemonic hotkeys
 * must be removed while the old text is still held and added again once the new text is known.
 */
#include "Engine/Controls/CtlBtn.h"

#include <algorithm>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/TextChar.h"
#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrTexture.h"

namespace {

constexpr u32 LAYER_IMAGE = 0x10;  // layer 4: the image or the check box
constexpr u32 LAYER_TEXT = 0x40;   // layer 6: the caption
constexpr u32 FLASH_TIMER = 0;
constexpr float BORDER = 4;
constexpr u32 FONT_FLAGS = 2;

enum : u32 {
    STATE_CHECKED = 0x1,
    STATE_FLASH_PHASE = 0x2,  // the caption is hidden
    STATE_PUSHED = 0x4,
};

class CtlBtn final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t createParam);
    void OnDestroy();
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        return OnMessage(hdr, wparam, lparam);
    }

private:
    CtlAnswer OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
    bool Has(u32 bit) const { return (m_state & bit) != 0; }
    bool HasCheckPart() const;
    // Redraws and lays out again after a change of the checked or pushed state.
    void Changed();
    void SetPushed(bool pushed);
    void SetChecked(bool checked);
    // False when the button went away meanwhile.
    bool Click();
    void UncheckGroup();
    u32 Mnemonic() const;
    void AddMnemonic();
    void RemoveMnemonic();
    void SetFlash(const float* period);
    void PaintBackground(const FramePaintMsg& paint);
    void Paint(const FramePaintedMsg& paint);
    void DrawText(const FrameTextMessage& text);
    void Measure(FrameMsgMeasure& measure);
    CtlBtnCheckMetrics CheckMetrics();

    u32 m_state = 0;
    CtlCodedText m_text;
    // The button's own reference, duplicated when set and closed when replaced or destroyed.
    HFrameImageList m_imageList = nullptr;
    u32 m_imageIndex = 0;
    // The flash period in seconds; 0 means that no flash timer is running.
    float m_flash = 0;
};

// Styles are read once here for the hotkeys, so a style changed later does not add or remove any.
// The key-down handler does not look at which key came, so each key registered here simply clicks
// the button. A coded caption gets its mnemonic later, when FRAME_MSG_TEXT_DECODED arrives.
void CtlBtn::OnCreate(uintptr_t createParam) {
    const FrameId id = m_frameId;
    if (createParam)
        m_text.SetCoded(id, reinterpret_cast<const char16_t*>(createParam));
    FrameSetGamepadFlags(id, GAMEPAD_FLAG_ACTIONS | FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE_CHANGED);
    const u32 style = FrameTestStyles(id, 0xFFFFFFFFu);
    if (style & CTL_BTN_STYLE_DEFAULT) {
        FrameAddHotkey(id, KEY_ENTER, 0);
        FrameAddHotkey(id, KEY_NUMPAD_ENTER, 0);
        FrameAddHotkey(id, KEY_SPACE, 0);
    }
    if (style & CTL_BTN_STYLE_DEFAULT_PRIORITY) {
        FrameAddHotkey(id, KEY_ENTER, HOTKEY_FLAG_PRIORITY);
        FrameAddHotkey(id, KEY_NUMPAD_ENTER, HOTKEY_FLAG_PRIORITY);
        FrameAddHotkey(id, KEY_SPACE, 0);
    }
    if (style & CTL_BTN_STYLE_CANCEL)
        FrameAddHotkey(id, KEY_ESCAPE, HOTKEY_FLAG_PRIORITY);
}

void CtlBtn::OnDestroy() {
    HandleCloseSafe(m_imageList);
}

// The no-mark style hides only the box: Click still toggles such a button as a check box or radio
// button.
bool CtlBtn::HasCheckPart() const {
    const u32 style = FrameTestStyles(m_frameId, 0xFFFFFFFFu);
    return (style & (CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO)) && !(style & CTL_BTN_STYLE_NO_CHECK_MARK);
}

void CtlBtn::Changed() {
    FrameInvalidateContent(m_frameId);
    FrameInvalidateLayout(m_frameId);
}

// The early return makes the toggle below correct, since the bit is known to differ, and spares a
// redraw for every mouse move that changes nothing.
void CtlBtn::SetPushed(bool pushed) {
    if (pushed == Has(STATE_PUSHED))
        return;
    m_state ^= STATE_PUSHED;
    Changed();
}

// The parent is not told here. Click sends the notifications, so CTL_BTN_MSG_SET_CHECKED changes
// the state silently.
void CtlBtn::SetChecked(bool checked) {
    if (checked == Has(STATE_CHECKED))
        return;
    m_state ^= STATE_CHECKED;
    Changed();
}

// The radio buttons around this one, up to the group's edges, are unchecked.
void CtlBtn::UncheckGroup() {
    const FrameId id = m_frameId;
    const FrameId parent = FrameGetParent(id);
    // A sibling of another class ends the walk in either direction, just as a missing one does.
    auto isButton = [](FrameId f) { return f && FrameHasClass(f, CtlBtnProc); };
    // The group style marks the first button of a group. With A (group), B, C, D (group), a click
    // on C walks back over B and A, stops after A, then looks forward and stops before D. A button
    // that carries the style itself has nothing to walk back to.
    if (!FrameTestStyles(id, CTL_BTN_STYLE_GROUP)) {
        for (FrameId s = FrameEnumChildren(parent, FRAME_REL_PREV_CHILD, id); isButton(s);) {
            const u32 style = FrameTestStyles(s, CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP);
            if (style & CTL_BTN_STYLE_RADIO)
                CtlSendMsg71(s, 0);
            // The style was read before the message went out, because its handling may destroy the
            // sibling. Either frame being gone ends the walk, since the next step needs both.
            if ((style & CTL_BTN_STYLE_GROUP) || !FrameIsValid(id) || !FrameIsValid(s))
                break;
            s = FrameEnumChildren(parent, FRAME_REL_PREV_CHILD, s);
        }
    }
    // The backward walk may have ended because this button was destroyed.
    if (!FrameIsValid(id))
        return;
    for (FrameId s = FrameEnumChildren(parent, FRAME_REL_NEXT_CHILD, id);
         isButton(s) && !FrameTestStyles(s, CTL_BTN_STYLE_GROUP);) {
        if (FrameTestStyles(s, CTL_BTN_STYLE_RADIO))
            CtlSendMsg71(s, 0);
        if (!FrameIsValid(id) || !FrameIsValid(s))
            break;
        s = FrameEnumChildren(parent, FRAME_REL_NEXT_CHILD, s);
    }
}

// Returns true for a disabled button: nothing was done, but the button still exists. On false the
// caller must return at once without using a member. The id is held in a local so that it can
// still be tested after the object is gone.
bool CtlBtn::Click() {
    const FrameId id = m_frameId;
    if (!FrameIsEnabled(id))
        return true;
    const u32 style = FrameTestStyles(id, CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO);
    if (style & CTL_BTN_STYLE_CHECKBOX) {
        // The state changes before the notification, so a parent that asks for it in its handler
        // reads the new value.
        SetChecked(!Has(STATE_CHECKED));
        FrameNotifyParent(id, Has(STATE_CHECKED) ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    } else if (style & CTL_BTN_STYLE_RADIO) {
        // A first click on a radio button sends CHECKED, clears the rest of the group, then sends
        // CLICKED, so other radio buttons can still be checked while the parent handles CHECKED. A
        // click on one already checked skips CHECKED but does the rest.
        if (!Has(STATE_CHECKED)) {
            SetChecked(true);
            FrameNotifyParent(id, CTL_BTN_NOTIFY_CHECKED, 0, 0);
            if (!FrameIsValid(id))
                return false;
        }
        UncheckGroup();
    }
    // Covers the check box notification and the messages sent by UncheckGroup.
    if (!FrameIsValid(id))
        return false;
    FrameNotifyParent(id, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    return FrameIsValid(id);
}

// The key of the character behind the caption's first "_": a digit or a letter, upper case
// for a to z; 0 for none.
u32 CtlBtn::Mnemonic() const {
    const char16_t* text = m_text.Decoded();
    if (!text)
        return 0;
    while (*text && *text != u'_')
        ++text;
    if (!*text)
        return 0;
    // Reading one past the underscore stays inside the string: a caption that ends in "_" gives
    // the terminator here and so no key. "Save _as" gives 'A'. The search stops at the first
    // underscore, so "a_ _b" finds a space and gives 0.
    char16_t c = text[1];
    if (c >= u'a' && c <= u'z')
        c = (char16_t)(c - u'a' + u'A');
    if ((c >= u'0' && c <= u'9') || (c && TextIsLetter(c)))
        return c;
    return 0;
}

// The key is registered twice, plain and with Alt; the Alt form also has priority.
void CtlBtn::AddMnemonic() {
    if (u32 key = Mnemonic()) {
        FrameAddHotkey(m_frameId, key, 0);
        FrameAddHotkey(m_frameId, key, HOTKEY_FLAG_PRIORITY | HOTKEY_FLAG_ALT);
    }
}

// The key is worked out again from the current caption, so this must run before the text changes;
// afterwards it would look for the new key and leave the old one registered.
void CtlBtn::RemoveMnemonic() {
    if (u32 key = Mnemonic()) {
        FrameRemoveHotkey(m_frameId, key, 0);
        FrameRemoveHotkey(m_frameId, key, HOTKEY_FLAG_PRIORITY | HOTKEY_FLAG_ALT);
    }
}

// Starting shows the caption's hidden phase first; stopping always leaves the caption shown
// (flipping the phase back could hide it for good when the flash stops in its shown phase).
void CtlBtn::SetFlash(const float* period) {
    // A new period during a flash does not restart the timer: after 0.5 and then 0.25, the running
    // half second ends first and the timer message rearms with 0.25. As 0 stands for no flash, a
    // period has to be above 0.
    const float seconds = period ? *period : 0.0f;
    if (period && m_flash == 0) {
        m_state ^= STATE_FLASH_PHASE;
        FrameSetTimer(m_frameId, FLASH_TIMER, seconds);
    } else if (!period && m_flash != 0) {
        m_state &= ~STATE_FLASH_PHASE;
        FrameKillTimer(m_frameId, FLASH_TIMER);
    }
    m_flash = seconds;
    FrameInvalidateLayers(m_frameId, LAYER_TEXT);
}

// The record starts at zero and this class's own handler leaves it so; unless something else
// answers, the box has no size and no gap. Callers test the frame after this, because it sends a
// message.
CtlBtnCheckMetrics CtlBtn::CheckMetrics() {
    CtlBtnCheckMetrics m{0, 0, 0};
    FrameSendMessage(m_frameId, CTL_BTN_MSG_GET_CHECK_METRICS, 0, reinterpret_cast<uintptr_t>(&m));
    return m;
}

void CtlBtn::PaintBackground(const FramePaintMsg& paint) {
    const FrameId id = m_frameId;
    u32 color = 0xff404040;
    // The two queried states take precedence over the mouse highlight.
    if (CtlQueryMsg72(id) || CtlQueryMsg73(id))
        color = 0xff8080ff;
    else if (FrameHasMouseFocus(id))
        color = 0xff808080;
    if (!FrameIsValid(id))
        return;
    // The fill is inset by 1 on each side, so a rectangle 2 wide, such as 10 to 12, shrinks to 11
    // to 11 and is not drawn.
    const FrameRect r{paint.rect.x0 + 1, paint.rect.y0 + 1, paint.rect.x1 - 1, paint.rect.y1 - 1};
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return;
    HGrMaterial material = GrMaterialCreateSolidColorEx(color, 0x3E0, 0);
    FrameAddMaterial(id, r, material, {0, 0}, {1, 1}, paint.value, paint.data);
    // Closes the reference made by the creation above; the early returns all come before it
    // exists.
    HandleClose(material);
}

void CtlBtn::Paint(const FramePaintedMsg& paint) {
    const FrameId id = m_frameId;
    const CtlBtnCheckMetrics m = CheckMetrics();
    if (!FrameIsValid(id))
        return;
    const bool check = HasCheckPart();
    const FrameRect& c = paint.client;
    const float middle = (c.y0 + c.y1) / 2;
    // The area in front of the caption, of zero width unless an image list or a check box fills
    // it; the image list wins when both are there. In a client area from 0 to 24 high, a 16 by 16
    // image gets the rectangle 0, 4, 16, 20.
    FrameRect lead{c.x0, c.y0, c.x0, c.y1};
    if (m_imageList) {
        FrameVec2 dims{0, 0};
        FrameImageListGetImageDims(m_imageList, &dims);
        lead = {c.x0, middle - dims.y / 2, c.x0 + dims.x, middle + dims.y / 2};
    } else if (check) {
        lead = {c.x0, middle - m.boxHeight / 2, c.x0 + m.boxWidth, middle + m.boxHeight / 2};
    }
    if (paint.layerMask & LAYER_IMAGE) {
        if (m_imageList)
            FrameAddImage(id, lead, m_imageList, m_imageIndex, 4, nullptr);
        else if (check && lead.x1 > lead.x0 && lead.y1 > lead.y0)
            FramePaintRect(id, CTL_BTN_PAINT_CHECK, 0, lead, 4, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    const char16_t* caption = m_text.Decoded();
    if ((paint.layerMask & LAYER_TEXT) && caption) {
        // With a box 14 wide and a gap of 4 the caption starts 18 from the left edge. If the
        // client area is only 10 wide, the minimum below gives an empty rectangle at 10, not an
        // inverted one.
        const float x = lead.x1 + (check ? m.gap : 0);
        const FrameRect rect{std::min(x, c.x1), c.y0, c.x1, c.y1};
        // Beside a check part the caption is not centred horizontally, so it stays next to the
        // box.
        const u32 align = check ? (u32)FrameTextAlign::CENTER_V : (u32)(FrameTextAlign::CENTER_V | FrameTextAlign::CENTER_H);
        // In the hidden flash phase the message is still sent, with option bit 1 set, and DrawText
        // then adds nothing.
        FrameSendTextMessage(id, CTL_BTN_MSG_DRAW_TEXT, caption, 0xFFFFFFFFu, rect, align, FONT_FLAGS,
                             Has(STATE_FLASH_PHASE) ? 1 : 0, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (check)
        FrameSetGamepadNav(id, {(lead.x1 - lead.x0) / 2, (lead.y1 - lead.y0) / 2});
}

void CtlBtn::DrawText(const FrameTextMessage& text) {
    if (text.options & 1)
        return;
    const FrameId id = m_frameId;
    u32 color = 0xffdcdcdc;
    // Disabled is tested first, so a disabled button does not light up under the mouse.
    if (!FrameIsEnabled(id))
        color = 0xff808080;
    else if (FrameHasMouseFocus(id))
        color = 0xffffffff;
    FrameAddText(id, text.text, text.length, text.rect, text.alignFlags, FRAME_TEXT_STYLE_DEFAULT, text.fontFlags,
                 color, text.result, text.models, 6);
}

void CtlBtn::Measure(FrameMsgMeasure& measure) {
    const FrameId id = m_frameId;
    const CtlBtnCheckMetrics m = CheckMetrics();
    if (!FrameIsValid(id))
        return;
    const bool check = HasCheckPart();
    const float lead = check ? m.boxWidth + m.gap : 0;
    FrameVec2 size{0, 0};
    if (const char16_t* caption = m_text.Decoded()) {
        // The rectangle starts behind the check part, and the maximum keeps its width from going
        // negative when the box alone exceeds the allowed width.
        const FrameRect rect{lead, 0, std::max(measure.maxWidth, lead), measure.maxHeight};
        size = CtlMeasureText(id, caption, 0xFFFFFFFFu, rect, check ? 0u : (u32)FrameTextAlign::SINGLE_LINE, FONT_FLAGS);
    } else if (m_imageList) {
        FrameImageListGetImageDims(m_imageList, &size);
    } else {
        // With neither caption nor image the button starts from a square one font height on each
        // side.
        const float line = FrameGetFontHeight(id);
        size = {line, line};
    }
    static const float FACTORS[] = {0, 3, 4.5f, 6};
    // Two style bits choose the least width as a multiple of the height, and the mask keeps the
    // index inside the four entries. Value 2 gives 4.5, so a content height of 20 asks for at
    // least 90. A check part is added on top of that width.
    const float factor = FACTORS[(FrameTestStyles(id, CTL_BTN_STYLE_WIDTH_MASK) >> 20) & 3];
    size.x = std::max(size.x, factor * size.y);
    if (check) {
        size.x += lead;
        size.y = std::max(size.y, m.boxHeight);
    }
    measure.answer[0] = size.x;
    measure.answer[1] = size.y;
}

CtlAnswer CtlBtn::OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const FrameId id = m_frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = reinterpret_cast<const FramePaintMsg*>(wparam);
        // Other kinds of paint go on unhandled.
        if (paint->kind != 0)
            return CTL_PASS;
        PaintBackground(*paint);
        return 0;
    }
    case FRAME_MSG_PAINTED:
        Paint(*reinterpret_cast<const FramePaintedMsg*>(wparam));
        return 0;
    case FRAME_MSG_CLIENT_BORDER: {
        float* border = reinterpret_cast<float*>(lparam);
        border[0] = border[1] = border[2] = border[3] = BORDER;
        return 0;
    }
    case FRAME_MSG_MEASURE:
        Measure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (mouse->button == 0 && FrameIsEnabled(id) && !Has(STATE_PUSHED)) {
            SetPushed(true);
            // With click-on-press the click belongs to this press, and the release handler skips
            // it. If the button is gone the message must not be passed on.
            if (FrameTestStyles(id, CTL_BTN_STYLE_CLICK_ON_PRESS) && !Click())
                return 0;
        }
        return CTL_PASS;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        // While the first mouse button is held, the pushed state follows the pointer: dragging off
        // releases the button, so letting go there does not click, and dragging back pushes it
        // again. A disabled button can be released this way but not pushed in.
        if ((mouse->buttonState & 1) && !(mouse->over && !FrameIsEnabled(id)))
            SetPushed(mouse->over != 0);
        return CTL_PASS;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(wparam);
        if (mouse->button == 0 && Has(STATE_PUSHED)) {
            // Released before the click, because Click may destroy the button and because
            // CTL_BTN_MSG_CLICK is ignored while it is pushed.
            SetPushed(false);
            if (mouse->over && !FrameTestStyles(id, CTL_BTN_STYLE_CLICK_ON_PRESS) && !Click())
                return 0;
        }
        return CTL_PASS;
    }
    case FRAME_MSG_KEY_DOWN:
        return Click() ? CTL_PASS : CtlAnswer(0);
    case FRAME_MSG_GAMEPAD_ACTION:
        if (reinterpret_cast<const FrameGamepadMsg*>(wparam)->value == 1) {
            if (!Click())
                return 0;
            // The action is reported as handled only when the button outlived the click.
            if (lparam)
                *reinterpret_cast<u32*>(lparam) = 1;
        }
        return CTL_PASS;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_MOUSE_FOCUS:
    case FRAME_MSG_SHOW:
        FrameInvalidateContent(id);
        return CTL_PASS;
    case FRAME_MSG_TIMER:
        if (reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId != FLASH_TIMER)
            return CTL_PASS;
        m_state ^= STATE_FLASH_PHASE;
        // The timer is set again on every tick, with the current period.
        FrameSetTimer(id, FLASH_TIMER, m_flash);
        FrameInvalidateLayers(id, LAYER_TEXT);
        return 0;
    case FRAME_MSG_TEXT_DECODED:
        // The old key goes before OnDecoded can replace the text it is worked out from.
        RemoveMnemonic();
        if (m_text.OnDecoded(reinterpret_cast<const FrameTextDecoded*>(wparam)->text)) {
            FrameInvalidateLayers(id, LAYER_TEXT);
            FrameInvalidateSize(id);
        }
        // Runs even when OnDecoded reports false; otherwise the key removed above would stay lost.
        AddMnemonic();
        return CTL_PASS;
    case FRAME_MSG_LANGUAGE_CHANGED:
        // A literal caption has no coded form and stays as it is in every language.
        if (m_text.Coded()) {
            RemoveMnemonic();
            m_text.Redecode(id, reinterpret_cast<const u32*>(wparam)[1]);
        }
        return CTL_PASS;
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidateLayers(id, LAYER_IMAGE | LAYER_TEXT);
        FrameInvalidateSize(id);
        return CTL_PASS;
    case CTL_BTN_MSG_CLICK:
        // While the mouse holds the button down, a programmed click is ignored, so it cannot add
        // to the one the release brings.
        if (!Has(STATE_PUSHED))
            Click();
        return 0;
    case CTL_BTN_MSG_SET_CHECKED:
        SetChecked(wparam != 0);
        return 0;
    case CTL_BTN_MSG_GET_CHECKED:
        ASSERTMSG(lparam, "checked");
        *reinterpret_cast<u32*>(lparam) = Has(STATE_CHECKED) ? 1 : 0;
        return 0;
    case CTL_BTN_MSG_GET_PUSHED:
        ASSERTMSG(lparam, "pushed");
        *reinterpret_cast<u32*>(lparam) = Has(STATE_PUSHED) ? 1 : 0;
        return 0;
    case CTL_BTN_MSG_SET_IMAGE_INDEX:
        m_imageIndex = (u32)wparam;
        FrameInvalidateLayers(id, LAYER_IMAGE);
        return 0;
    case CTL_BTN_MSG_SET_IMAGE_LIST: {
        auto list = reinterpret_cast<HFrameImageList>(wparam);
        HFrameImageList old = m_imageList;
        // The new reference is taken before the old one is closed, so the same list can be set
        // again; null removes the image.
        m_imageList = list ? reinterpret_cast<HFrameImageList>(HandleDuplicate(list)) : nullptr;
        HandleCloseSafe(old);
        FrameInvalidateLayers(id, LAYER_IMAGE);
        FrameInvalidateSize(id);
        return 0;
    }
    case CTL_BTN_MSG_SET_TEXT:
        ASSERTMSG(wparam, "codedText");
        RemoveMnemonic();
        // Redrawing, sizing and the new hotkeys wait for FRAME_MSG_TEXT_DECODED.
        m_text.SetCoded(id, reinterpret_cast<const char16_t*>(wparam));
        return 0;
    case CTL_BTN_MSG_SET_FLASH:
        SetFlash(reinterpret_cast<const float*>(wparam));
        return 0;
    case CTL_BTN_MSG_SET_LITERAL_TEXT:
        ASSERTMSG(wparam, "text");
        RemoveMnemonic();
        // Literal text needs no decoding, so the repaint, the new size and the hotkeys follow here
        // directly.
        m_text.SetLiteral(reinterpret_cast<const char16_t*>(wparam));
        FrameInvalidateLayers(id, LAYER_TEXT);
        FrameInvalidateSize(id);
        AddMnemonic();
        return 0;
    case CTL_BTN_MSG_DRAW_TEXT:
        DrawText(*reinterpret_cast<const FrameTextMessage*>(wparam));
        return 0;
    case CTL_BTN_MSG_GET_CHECK_METRICS:
        // Answered without writing, which leaves the zeros that CheckMetrics put in the record.
        return 0;
    default:
        return CTL_PASS;
    }
}

}  // namespace

i32 CtlBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<CtlBtn>(hdr, wparam, lparam);
}

void CtlBtnSetText(FrameId frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(codedText, "codedText");
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_TEXT, reinterpret_cast<uintptr_t>(codedText), 0);
}

// Unlike the coded form, this caption is in place, with its mnemonic, once the message has been
// handled.
void CtlBtnSetLiteralText(FrameId frameId, const char16_t* text) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(text, "text");
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_LITERAL_TEXT, reinterpret_cast<uintptr_t>(text), 0);
}
