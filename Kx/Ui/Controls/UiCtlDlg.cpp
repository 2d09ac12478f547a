/*
 * Lays the game's dialog frame over whatever class a window already has, and supplies the base for
 * its message boxes. Nearly every answer starts from one style word, found by ClassWord and
 * widened by Style, so painting, margins, hit testing and the close key agree with one another.
 * The default procedure runs first for margins and hit tests, and the results are then overwritten
 * here. A style message replaces the word in the slot and refreshes what depends on it. The close
 * button's image list is shared by all dialogs from class registration to unregistration.
 */
#include "Kx/Ui/Controls/UiCtlDlg.h"

#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 IMAGES = 7, IMAGE_SIZE = 16;
// Sizes are in frame units with y growing upwards, so the title band is measured down from the top
// edge.
constexpr float TITLE_BAND = 32, TITLE_TEXT_BAND = 20, TITLE_TEXT_X = 16;
constexpr float TITLE_END = 16, TITLE_END_CLOSE = 28;
constexpr u32 TITLE_COLOR = 0xFFDCDCDC, TINT = 0x50FFFFFF;
constexpr float CLOSE_SIZE = 16, CLOSE_RIGHT = 8, CLOSE_RIGHT_UNTITLED = 10, CLOSE_TOP = 2;
constexpr float GRIP_WIDTH = 28, GRIP_HEIGHT = 24;
// Both run left, bottom, right, top. They add up to 14, 16, 14, 10, before any title or close
// button changes the top.
constexpr float BORDER[4] = {9, 10, 9, 3}, MARGIN[4] = {5, 6, 5, 7};
constexpr float BORDER_TITLE = 20, BORDER_TOP_CLOSE_ONLY = 16;
constexpr u32 TEXT_FONT_FLAGS = 2;
// The painted layers: the background and edges, the frame (title band or plain frame), the
// close button and the title text.
constexpr u32 LAYER_BACK = 0, LAYER_FRAME = 1, LAYER_CLOSE = 2, LAYER_TITLE = 3;
constexpr u32 LAYER_CLOSE_BIT = 1u << LAYER_CLOSE;
// The word given by the set-style message is kept in the slot's own word, marked so that a
// word of 0 also counts as given.
constexpr uintptr_t WORD_GIVEN = uintptr_t{1} << 32;

// Null outside the time the class is registered; painting then leaves the close button out.
HFrameImageList s_imgList = nullptr;

// A resize bit brings the title with it: 0x08 becomes 0x48. Code that tests the title bit must
// therefore use the widened word, not the raw one.
u32 Style(u32 word) {
    return word & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT) ? word | UI_CTL_DLG_TITLE : word;
}

// The word given last, else the parameter the class was added with. The frame's own style
// word is not read: its low bits are the frame system's (modal, pop-up) and a dialog added with
// 0 is the plain one.
u32 ClassWord(const FrameMsgHeader& hdr) {
    // A given word of 0 is stored as 0x100000000, which still passes this test; the cast then
    // drops the mark and yields 0.
    if (hdr.param && (*hdr.param & WORD_GIVEN))
        return Style((u32)*hdr.param);
    // The dispatch flag belongs to the class registration and must not be read as part of the
    // style or colour.
    return Style(hdr.classFlags & ~CLASS_FLAG_DISPATCHABLE);
}

bool Colored(u32 word) {
    // The same word is style and colour at once: 0xFF000041 is a titled dialog with a close
    // button, whose colour has 0x41 as its blue part.
    return (word >> 24) != 0;
}

// The close button's square, from the frame's lower left corner.
FrameRect CloseSquare(u32 word, float w, float h) {
    // For a frame of 200 by 100, the titled square is x 176 to 192, y 82 to 98. Untitled it is x
    // 174 to 190, y 86 to 102, so it stands 2 units above the frame's top.
    const bool titled = word & UI_CTL_DLG_TITLE;
    const float right = w - (titled ? CLOSE_RIGHT : CLOSE_RIGHT_UNTITLED);
    const float top = titled ? h - CLOSE_TOP : h + CLOSE_TOP;
    return {right - CLOSE_SIZE, top - CLOSE_SIZE, right, top};
}

u32 EdgeArt(u32 word) {
    // Colour is tested first, so a coloured dialog that can be resized gets the coloured edge,
    // though its grip still answers the hit test.
    if (Colored(word))
        return UI_CTL_ART_DLG_EDGE_COLORED;
    switch (word & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT)) {
        case UI_CTL_DLG_SIZE_WIDTH: return UI_CTL_ART_DLG_EDGE_WIDTH;
        case UI_CTL_DLG_SIZE_HEIGHT: return UI_CTL_ART_DLG_EDGE_HEIGHT;
        case UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT: return UI_CTL_ART_DLG_EDGE_BOTH;
        default: return UI_CTL_ART_DLG_EDGE;
    }
}

void PaintTitle(FrameId frame, u32 word, const FrameRect& r) {
    const char16_t* title = FrameGetTitle(frame);
    // Without a title the key text is not shown either.
    if (!*title)
        return;
    std::u16string text = title;
    if (const char16_t* key = FrameGetHotkeyText(frame); *key)
        text += u"  [" + std::u16string(key) + u"]";
    // With a right edge at 200 and a close button, the text stops at 172, 4 units short of the
    // button's left side at 176.
    const float end = r.x1 - ((word & UI_CTL_DLG_CLOSE) ? TITLE_END_CLOSE : TITLE_END);
    const FrameRect band{r.x0 + TITLE_TEXT_X, r.y1 - TITLE_TEXT_BAND, end, r.y1};
    // With a close button, a frame 44 units wide or less (16 + 28) has no room for text.
    if (band.x0 >= band.x1)
        return;
    FrameAddText(frame, text.c_str(), (u32)text.size(), band, FrameTextAlign::CENTER_V | FrameTextAlign::SINGLE_LINE,
                 FRAME_TEXT_STYLE_DEFAULT, TEXT_FONT_FLAGS, TITLE_COLOR, nullptr, nullptr, LAYER_TITLE);
}

void Paint(const FrameMsgHeader& hdr, const FramePaintedMsg& p) {
    const FrameId frame = hdr.frameId;
    const u32 word = ClassWord(hdr);
    const bool titled = word & UI_CTL_DLG_TITLE;
    const FrameRect& r = p.rect;
    const FrameRect body{r.x0, r.y0, r.x1, r.y1 - TITLE_BAND};
    // An untitled dialog has nothing in this layer; its whole frame is drawn in the next one. The
    // colour goes in before the edge art so that it lies beneath it.
    if (p.layerMask & (1u << LAYER_BACK) && titled) {
        if (Colored(word))
            UiCtlArtAddSolid(frame, body, word, LAYER_BACK);
        UiCtlArtAdd(frame, body, EdgeArt(word), LAYER_BACK);
    }
    if (p.layerMask & (1u << LAYER_FRAME)) {
        if (titled) {
            UiCtlArtAdd(frame, {r.x0, r.y1 - TITLE_BAND, r.x1, r.y1}, UI_CTL_ART_DLG_TITLE, LAYER_FRAME);
        } else {
            UiCtlArtAdd(frame, r, UI_CTL_ART_DLG_PLAIN, LAYER_FRAME);
            if (word & UI_CTL_DLG_TINTED)
                UiCtlArtAddSolid(frame, r, TINT, LAYER_FRAME);
        }
    }
    if (p.layerMask & LAYER_CLOSE_BIT && (word & UI_CTL_DLG_CLOSE) && s_imgList) {
        const bool hovered = p.trackedElement == FRAME_HIT_CLOSE, pressed = p.clickedElement == FRAME_HIT_CLOSE;
        // Pressed counts only while the pointer is on the button: dragging off it with the button
        // held shows the normal image 0 again.
        const u32 image = !hovered ? 0 : pressed ? 2 : 1;
        FrameAddImage(frame, CloseSquare(word, r.x1 - r.x0, r.y1 - r.y0), s_imgList, image, LAYER_CLOSE, nullptr);
    }
    if (p.layerMask & (1u << LAYER_TITLE) && titled)
        PaintTitle(frame, word, r);
}

void Border(u32 word, float* border) {
    // All four entries are written, so nothing of the default answer survives. The top is 10, or
    // 30 with a title. A close button without a title replaces the top with 16, whether or not the
    // inner margin is on.
    for (u32 i = 0; i < 4; ++i)
        border[i] = BORDER[i] + ((word & UI_CTL_DLG_NO_MARGIN) ? 0 : MARGIN[i]);
    if (word & UI_CTL_DLG_TITLE)
        border[3] += BORDER_TITLE;
    else if (word & UI_CTL_DLG_CLOSE)
        border[3] = BORDER_TOP_CLOSE_ONLY;
}

// Only points within the frame are the dialog's to name.
void HitTest(u32 word, const FrameMsgHitTest& t) {
    // Relies on the default procedure having filled in the result already.
    if (!*t.result)
        return;
    const bool resizable = word & (UI_CTL_DLG_SIZE_WIDTH | UI_CTL_DLG_SIZE_HEIGHT);
    // The grip is the lower right 28 by 24 units. It is tested before the close button and the
    // caption, so it wins where they overlap in a very small frame.
    if (resizable && t.x >= t.width - GRIP_WIDTH && t.x <= t.width && t.y >= 0 && t.y <= GRIP_HEIGHT) {
        const bool width = word & UI_CTL_DLG_SIZE_WIDTH, height = word & UI_CTL_DLG_SIZE_HEIGHT;
        // Bottom right, right edge, bottom edge.
        *t.result = width && height ? 6 : width ? 9 : 10;
        return;
    }
    if (word & UI_CTL_DLG_CLOSE) {
        // Uses the same square as painting, so the clickable area cannot drift from the picture.
        const FrameRect c = CloseSquare(word, t.width, t.height);
        if (t.x >= c.x0 && t.x < c.x1 && t.y >= c.y0 && t.y < c.y1) {
            *t.result = FRAME_HIT_CLOSE;
            return;
        }
    }
    // Tested last, so the close button inside the band stays a button. Only the top 20 of the
    // band's 32 units count as caption; the lower 12 keep the default result.
    if ((word & UI_CTL_DLG_TITLE) && t.y >= t.height - TITLE_TEXT_BAND && t.y <= t.height)
        *t.result = FRAME_HIT_CAPTION;
}

bool CloseKeyCloses(u32 word) {
    // Repeats the conditions under which the key is registered, judged at the moment of the key
    // press.
    return (word & UI_CTL_DLG_CLOSE) && !(word & UI_CTL_DLG_NO_CLOSE_KEY) && !PrefGetFlag(PREF_FLAG_WINDOW_DISABLE_CLOSE);
}

void SetCloseKey(const FrameMsgHeader& hdr) {
    const u32 word = ClassWord(hdr);
    UiCtlDlgSetCloseKey(hdr.frameId, word & UI_CTL_DLG_CLOSE, !(word & UI_CTL_DLG_NO_CLOSE_KEY));
}

}  // namespace

void UiCtlDlgSetCloseKey(FrameId frameId, bool closeButton, bool closeKeyAllowed) {
    // Every call either adds or removes the key, so it must be called again whenever the style or
    // the preference changes.
    if (closeButton && closeKeyAllowed && !PrefGetFlag(PREF_FLAG_WINDOW_DISABLE_CLOSE))
        FrameAddHotkey(frameId, UI_CTL_DLG_CLOSE_KEY, 0);
    else
        FrameRemoveHotkey(frameId, UI_CTL_DLG_CLOSE_KEY, 0);
}

i32 UiCtlDlgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // A second registration without an unregistration between would overwrite the handle
            // and lose it.
            ASSERTMSG(!s_imgList, "!s_imgList");
            s_imgList = UiCtlArtImageList(UI_CTL_ART_DLG_IMAGES, {IMAGE_SIZE, IMAGE_SIZE}, IMAGES);
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_imgList) {
                HandleClose(s_imgList);
                s_imgList = nullptr;
            }
            break;
        case FRAME_MSG_CREATE:
            SetCloseKey(hdr);
            // Without this the frame would keep the key registration it was created with when the
            // preference changes.
            FrameRegisterBroadcast(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
            break;
        case FRAME_MSG_PAINTED: Paint(hdr, *reinterpret_cast<const FramePaintedMsg*>(wparam)); break;
        // The frame's margins and regions are the dialog's, whatever the classes below say.
        case FRAME_MSG_CLIENT_BORDER: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            Border(ClassWord(hdr), reinterpret_cast<float*>(lparam));
            return answer;
        }
        case FRAME_MSG_HIT_TEST_FRAME: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            HitTest(ClassWord(hdr), *reinterpret_cast<const FrameMsgHitTest*>(wparam));
            return answer;
        }
        case FRAME_MSG_KEY_DOWN:
            if (reinterpret_cast<const FrameKeyMsg*>(wparam)->key == UI_CTL_DLG_CLOSE_KEY && CloseKeyCloses(ClassWord(hdr))) {
                FrameClose(hdr.frameId);
                // Ends here, so the classes below do not see the key that closed the dialog.
                return 1;
            }
            break;
        case FRAME_MSG_NONCLIENT_HOVER:
            // Hover changes elsewhere leave the button's image as it is, so only its own layer is
            // repainted, and only when needed.
            if (reinterpret_cast<const FrameNonclientHoverMsg*>(wparam)->changedMask & (1u << FRAME_HIT_CLOSE))
                FrameInvalidateLayers(hdr.frameId, LAYER_CLOSE_BIT);
            break;
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_SIZE_END:
            if (!(ClassWord(hdr) & UI_CTL_DLG_QUIET))
                FrameBroadcast(UI_MSG_DIALOG_PLACED, hdr.frameId, 0);
            break;
        case UI_MSG_PREF_FLAG_CHANGED:
            // The first word behind the pointer is the flag that changed; other preferences do not
            // affect the dialog.
            if (wparam && reinterpret_cast<const uintptr_t*>(wparam)[0] == PREF_FLAG_WINDOW_DISABLE_CLOSE)
                SetCloseKey(hdr);
            break;
        case UI_CTL_DLG_MSG_SET_STYLE:
            // Without a slot word there is nowhere to keep the style, and the message has no
            // effect.
            if (hdr.param) {
                // Must be worked out before the store, since ClassWord reads the same slot.
                // Widened words are compared, so going from 0x08 to 0x48 is no change.
                const bool changed = ClassWord(hdr) != Style((u32)wparam);
                *hdr.param = WORD_GIVEN | (u32)wparam;
                if (changed) {
                    // The new word can alter the art, the margins and the right to the close key,
                    // so all three are refreshed. The key is set from the word just stored.
                    FrameInvalidateContent(hdr.frameId);
                    FrameInvalidateSize(hdr.frameId);
                    SetCloseKey(hdr);
                }
            }
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiCtlDlgMsgProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = DlgMsgProc; return 0;
        case DLG_MSG_MSG_GET_CLASSES: {
            // Makes the engine's message dialog build its button and text children from the game's
            // classes.
            auto* classes = reinterpret_cast<DlgMsgClasses*>(lparam);
            classes->buttonClass = UiCtlBtnProc;
            classes->textClass = UiCtlViewProc;
            return 1;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
