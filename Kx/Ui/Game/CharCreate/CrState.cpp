// The state bar of the creation window: a button per creation state in a row at the top, the
// current one wide with its label on a highlight strip, the ones before it marked done; a click
// jumps to that state. It also turns the pregame camera to the state's preset.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

// Text ids indexed by creation state, so their order must follow the state values.
constexpr u32 BAR_TEXTS[CR_STATES] = {348, 349, 351, 346, 347, 350};
constexpr u32 LAYOUT_TYPES = 3, LAYOUT_TYPE_BAR = 1;
constexpr u32 BUTTON_STYLE = 256, BUTTON_TEXT_STYLE = 8;
constexpr u32 LABEL_CHILD = 1, LABEL_STYLE = 0x20300, LABEL_TEXT_STYLE = 7;
// UNBOUNDED is the room offered when measuring, large enough that a label or button answers with
// its natural size.
constexpr float SIDE = 32, LABEL_BELOW_TOP = 9, STRIP_END_UNITS = 16, UNBOUNDED = 100000;
// The state images (32 x 32 in a 64 x 64 art): 1 the done mark, 2 the state's square; and the
// current state's highlight strip.
constexpr u32 STATE_ART = 205471, STATE_STRIP_ART = 205472, STATE_ART_FLAGS = 7;
constexpr Coord2u STATE_IMAGE_DIMS{32, 32}, STATE_ART_DIMS{64, 64}, STATE_STRIP_DIMS{64, 32};
// The 64 x 64 art cut into 32 x 32 images gives two rows of two, hence 4.
constexpr u32 STATE_IMAGES = 4, IMAGE_DONE = 1, IMAGE_SQUARE = 2;
// The pregame camera's presets.
constexpr u32 VIEW_MSG_CAMERA = 81;
constexpr u32 CAMERA_WIDE = 0, CAMERA_BODY = 1, CAMERA_FACE = 2, CAMERA_NAME = 3;

// Shared by all the state buttons and counted by class registrations: the first one makes the
// list, the last unregistration closes it.
HFrameImageList s_stateImages = nullptr;
u32 s_stateImageUsers = 0;

// Read by the button during FrameCreate and not kept, so the caller may build it on the stack.
struct CrStateButtonParam {
    u32 state;
    u32 layoutType;
};

// One button of the bar. It is told the current state rather than looking it up, and its width,
// its label and its picture all follow from comparing that with its own state.
class CrStateButton final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* param = reinterpret_cast<const CrStateButtonParam*>(createParam);
        ASSERTMSG(param && param->state < CR_STATES, "state < CREATE_STATES");
        ASSERTMSG(param->layoutType < LAYOUT_TYPES, "layoutType < LAYOUT_TYPES");
        m_state = param->state;
        FrameSetTextStyle(m_frameId, BUTTON_TEXT_STYLE);
        const FrameId label = FrameCreate(m_frameId, LABEL_STYLE, LABEL_CHILD, CtlTextProc,
                                          (uintptr_t)TextEncodeId(BAR_TEXTS[m_state]), nullptr);
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        // Hidden until SetCurrent finds that this button is the current one.
        FrameShow(label, false);
    }
    // Each button gets the same value and compares it with its own state. Only the content is
    // invalidated here; the width changes too, so the caller has to lay the bar out again, as
    // Follow does.
    void SetCurrent(u32 current) {
        m_current = current;
        FrameShow(Label(), m_state == current);
        FrameInvalidateContent(m_frameId);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // With a label 50 wide the current button measures 82 and the others 32.
        measure.answer[0] = SIDE + (m_state == m_current ? LabelSize().x : 0);
        measure.answer[1] = SIDE;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const FrameVec2 size = LabelSize();
        // Centred across the button and hung from its top, y growing upwards: in a button with its
        // top at 32, a label 14 high gets its bottom at 32 - 9 - 14 = 9.
        FrameSetRect(Label(), {f.x0 + (f.x1 - f.x0 - size.x) / 2, f.y1 - LABEL_BELOW_TOP - size.y}, size);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        const FrameRect& r = painted.rect;
        if (m_state == m_current) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(STATE_STRIP_ART, path);
            const float ends[4] = {STRIP_END_UNITS, 0, STRIP_END_UNITS, 0};
            FrameAddArtSliced(m_frameId, r, ends, path, STATE_STRIP_DIMS, STATE_ART_FLAGS, 0, 0, nullptr);
            // The current button shows only the strip behind its label, neither the square nor the
            // done mark.
            return;
        }
        if (!s_stateImages)
            return;
        const float x = (r.x0 + r.x1 - SIDE) / 2, y = (r.y0 + r.y1 - SIDE) / 2;
        const FrameRect square{x, y, x + SIDE, y + SIDE};
        FrameAddImage(m_frameId, square, s_stateImages, IMAGE_SQUARE, 0, nullptr);
        // Done means a lower state number than the current one, not that the player has visited
        // the page.
        if (m_state < m_current)
            FrameAddImage(m_frameId, square, s_stateImages, IMAGE_DONE, 0, nullptr);
    }

private:
    FrameId Label() const { return FrameGetChild(m_frameId, LABEL_CHILD); }
    FrameVec2 LabelSize() const { return FrameMeasure(Label(), {UNBOUNDED, UNBOUNDED}); }

    u32 m_state = 0;
    // CR_STATES equals no button's state, so none counts as current before the first SetCurrent.
    u32 m_current = CR_STATES;
};

i32 CrStateButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The count goes up on each registration, but the list is made only when it was 0 before.
    // Unregistering counts down and closes the list on reaching 0.
    if (hdr.msgId == FRAME_MSG_CLASS_REGISTER && !s_stateImageUsers++) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(STATE_ART, path);
        s_stateImages =
            FrameImageListCreate(0, STATE_ART_FLAGS, 0, STATE_IMAGE_DIMS, STATE_ART_DIMS, path, STATE_IMAGES);
    } else if (hdr.msgId == FRAME_MSG_CLASS_UNREGISTER && s_stateImageUsers && !--s_stateImageUsers) {
        HandleCloseSafe(s_stateImages);
    }
    // Answered here without going on to the base handler, and ignored while the frame has no
    // instance yet.
    if (hdr.msgId == CR_STATE_MSG_CURRENT) {
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CrStateButton>(hdr)->SetCurrent((u32)wparam);
        return 1;
    }
    return UiCtlInstanceProc<CrStateButton>(hdr, wparam, lparam);
}

// The row of buttons. Each button's child id is its state, which lets clicks, layout and messages
// go from one to the other without a table. The context is borrowed from the creator and must
// outlive the bar.
class CrStateBar final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CrContext*>(createParam);
        for (u32 s = 0; s < CR_STATES; ++s) {
            const CrStateButtonParam param{s, LAYOUT_TYPE_BAR};
            FrameCreate(m_frameId, BUTTON_STYLE, s, CrStateButtonProc, (uintptr_t)&param, nullptr);
        }
        FrameRegisterBroadcast(m_frameId, CR_MSG_STATE);
        FrameRegisterBroadcast(m_frameId, CR_MSG_PROFESSION);
        // Sets the buttons and the camera once at the start, since no broadcast may have come yet.
        Follow();
    }
    void OnNotify(const NotifyParams& n) override {
        // Only a press of mouse button 0 on one of the state buttons counts, and it acts on the
        // press, not on the release.
        if (n.childId >= CR_STATES || n.notifyId != FRAME_NOTIFY_MOUSE_DOWN || !n.data ||
            reinterpret_cast<const FrameMouseMsg*>(n.data)->button != 0)
            return;
        CrClickSound();
        // The buttons are not touched here; they change in Follow, which runs on the state
        // broadcast.
        m_context->SetState(n.childId);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        UiArtAddPanelTop(m_frameId, {painted.width, painted.height}, 0);
    }
    // Two passes, because the row can be centred only once its total width is known. Five buttons
    // of 32 and a current one of 82 make 242, so in a bar 400 wide the first starts at (400 - 242)
    // / 2 = 79. The tops align with the bar's top edge.
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        FrameVec2 sizes[CR_STATES];
        float total = 0;
        for (u32 s = 0; s < CR_STATES; ++s) {
            sizes[s] = FrameMeasure(FrameGetChild(m_frameId, s), {UNBOUNDED, UNBOUNDED});
            total += sizes[s].x;
        }
        float x = f.x0 + (f.x1 - f.x0 - total) / 2;
        for (u32 s = 0; s < CR_STATES; ++s) {
            FrameSetRect(FrameGetChild(m_frameId, s), {x, f.y1 - sizes[s].y}, sizes[s]);
            x += sizes[s].x;
        }
    }

    // Tells the buttons the state, lays them out again and turns the camera.
    void Follow() {
        const u32 state = m_context->State();
        if (state >= CR_STATES)
            return;
        for (u32 s = 0; s < CR_STATES; ++s)
            FrameSendMessage(FrameGetChild(m_frameId, s), CR_STATE_MSG_CURRENT, state, 0);
        // Must come after the messages: the layout measures the buttons, and their widths depend
        // on the state they were just told.
        FrameInvalidateLayout(m_frameId);
        // Stays set for the life of the bar, so going back to an earlier page does not bring the
        // wide camera back.
        if (state >= CR_STATE_APPEARANCE)
            m_sawAppearance = true;
        if (const FrameId view = m_context->ViewFrame())
            FrameSendMessage(view, VIEW_MSG_CAMERA, CrCameraPreset(state, m_sawAppearance), 0);
    }

private:
    CrContext* m_context = nullptr;
    bool m_sawAppearance = false;
};

}  // namespace

// The pages without a preset of their own depend on the history: wide until the appearance state
// or a later one has been reached, then the name page's camera.
u32 CrCameraPreset(u32 state, bool sawAppearance) {
    switch (state) {
        case CR_STATE_APPEARANCE: return CAMERA_FACE;
        case CR_STATE_BODY: return CAMERA_BODY;
        case CR_STATE_NAME: return CAMERA_NAME;
        default: return sawAppearance ? CAMERA_NAME : CAMERA_WIDE;
    }
}

// Both broadcasts lead to the same full refresh and stop here; before the instance exists they do
// nothing.
i32 CrStateProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == CR_MSG_STATE || hdr.msgId == CR_MSG_PROFESSION) {
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CrStateBar>(hdr)->Follow();
        return 0;
    }
    return UiCtlInstanceProc<CrStateBar>(hdr, wparam, lparam);
}
