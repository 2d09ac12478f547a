// The attribute buttons: the step down and the step up of one attribute, each an engine button
// that wears the attribute buttons' art and shows the points the step gives back or costs. The
// lower button shows while points are assigned, the raise button while a next step exists;
// their enabling follows the map and the agent's unspent points through the character
// client's UI messages, including the changes that their own requests cause.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Skills/Attrib.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 BUTTON_STYLE = 0x20080;
// The kind does three jobs: template argument of the button procedures, user data of the engine
// button, and factor in the image index. The values must stay 0 and 1 for that last use.
constexpr u32 KIND_DEC = 0, KIND_INC = 1;
constexpr u32 IMAGE_FORMAT = 17, IMAGE_OP = 7, IMAGE_OP_ARG = 18, IMAGE_COUNT = 8, IMAGES_PER_KIND = 4;
// The art holds 128 / 32 = 4 images across and 64 / 32 = 2 down, which gives the IMAGE_COUNT of 8.
constexpr Coord2u IMAGE_SIZE{32, 32}, ART_SIZE{128, 64};
// The values are offsets into the four images of a kind, so their order has to match the order in
// the art.
enum : u32 { STATE_NORMAL = 0, STATE_LIT = 1, STATE_PUSHED = 2, STATE_DISABLED = 3 };
constexpr u32 TEXT_COLOR = 0xfff0f0f0, TEXT_COLOR_LIT = 0xfffff5df, TEXT_COLOR_DISABLED = 0xffa0a0a0;
constexpr u32 TIP_PLACE = 10, TIP_ANCHOR = 5;
constexpr FrameVec2 TIP_OFFSET_DEC{-13, 0}, TIP_OFFSET_INC{-46, 0};

// One list serves the buttons of both kinds. It exists from the registration of the paint class to
// its unregistration and is null outside that time.
HFrameImageList s_images = nullptr;

// The receiver writes its answer through the address in lparam; a message that nobody answers
// reads as 0.
u32 Query(FrameId button, u32 msg) {
    u32 value = 0;
    FrameSendMessage(button, msg, 0, (uintptr_t)&value);
    return value;
}

// The 32 x 32 square centred in a rectangle.
FrameRect Centred(const FrameRect& r) {
    // A side from 0 to 40 gives 4 to 36. A side shorter than the image is overhung equally at both
    // ends: 0 to 20 gives -6 to 26.
    const float x = (r.x0 + r.x1 - IMAGE_SIZE.x) / 2, y = (r.y0 + r.y1 - IMAGE_SIZE.y) / 2;
    return {x, y, x + IMAGE_SIZE.x, y + IMAGE_SIZE.y};
}

// A wrapper frame around a single engine button. The wrapper holds the agent and attribute,
// receives the broadcasts and turns clicks into requests, while AttribBtnPaintProc, added to the
// inner button, does the drawing.
class CAttribBtn : public UiCtlInstanceBase {
public:
    explicit CAttribBtn(u32 kind) : m_kind(kind) {}

    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        // Copied, because Refresh, the click handler and the broadcast filters need these values
        // long after the create message.
        m_create = *reinterpret_cast<const AttribCreate*>(createParam);
        const FrameId button =
            FrameCreate(m_frameId, BUTTON_STYLE, ATTRIB_BTN_CHILD_BUTTON, CtlBtnProc, 0, nullptr);
        // AttribBtnPaintProc sees only the engine button, not this object, so the kind travels to
        // it as the button's user data.
        FrameSetUserData(button, m_kind);
        FrameAddClass(button, AttribBtnPaintProc, 0);
        // Needs both m_create and the child button, so it can't move above them.
        Refresh();
        const bool dec = m_kind == KIND_DEC;
        FrameSetTooltip(button, dec ? GM_TIP_CHAR_ATTRIB_STYLE_DEC : GM_TIP_CHAR_ATTRIB_STYLE_INC,
                        GmTipCharAttribProc, (uintptr_t)&m_create, sizeof m_create);
        FrameSetTooltipPlacement(button, TIP_PLACE, TIP_ANCHOR, dec ? TIP_OFFSET_DEC : TIP_OFFSET_INC);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ATTRIB_POINTS);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ATTRIB_CHANGED);
    }
    // Sends the request and changes nothing on screen. The numbers and the enabling move only when
    // a broadcast leads back to Refresh.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != ATTRIB_BTN_CHILD_BUTTON || n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (m_kind == KIND_DEC)
            GmProcs().charAttribLower(m_create.agent, m_create.attribute);
        else
            GmProcs().charAttribRaise(m_create.agent, m_create.attribute);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_BTN_CHILD_BUTTON), {0, 0},
                     {layout.clientWidth, layout.clientHeight});
    }

    // Reads the attribute afresh on each call and keeps no earlier value, so it may be called at
    // any time once the child button exists.
    void Refresh() {
        const GmCharAttrib a = AttribGet(m_create.agent, m_create.attribute);
        const FrameId button = FrameGetChild(m_frameId, ATTRIB_BTN_CHILD_BUTTON);
        const bool outpost = AttribInOutpost();
        if (m_kind == KIND_DEC) {
            // Hides the whole wrapper, not just the button inside it. Only the base value counts
            // here.
            FrameShow(m_frameId, a.base != 0);
            // Outside an outpost the step down stays possible only while the mission's game flag
            // is set.
            FrameEnable(button, outpost || GmProcs().missionGetGameFlag());
            CtlBtnSetText(button, AttribNumberText(a.pointsBack));
            return;
        }
        FrameShow(m_frameId, a.pointsNext != GM_CHAR_ATTRIB_TOP);
        // The count is signed. Without the test for a negative value the cast would turn -1 into
        // 4294967295 and every step would look affordable. With 5 points left a step costing 4 is
        // enabled and one costing 6 is not.
        const i32 avail = GmProcs().charAttribPointsAvail(m_create.agent);
        const bool affordable =
            a.pointsNext != GM_CHAR_ATTRIB_TOP && avail >= 0 && (u32)avail >= a.pointsNext;
        // The map type can refuse a raise only outside an outpost; in an outpost it isn't even
        // asked for.
        const bool mapRefuses = !outpost && (GmProcs().missionGetMapType() & GM_SK_MAP_TYPE_RESTRICTS);
        FrameEnable(button, affordable && !mapRefuses);
        // GM_CHAR_ATTRIB_TOP is a marker and not a cost, so 0 is written in its place; the wrapper
        // is hidden in that case.
        CtlBtnSetText(button, AttribNumberText(a.pointsNext != GM_CHAR_ATTRIB_TOP ? a.pointsNext : 0));
    }
    // Ignores the attribute, since a change in unspent points can alter what is affordable for
    // each attribute of the agent.
    bool FollowsAgent(u32 agent) const { return agent == m_create.agent; }
    bool Follows(u32 agent, u32 attribute) const {
        return agent == m_create.agent && attribute == m_create.attribute;
    }

private:
    const u32 m_kind;
    AttribCreate m_create{};
};
// The two buttons differ by their kind: their images, request, tooltip and refresh.
template <u32 Kind>
class CAttribBtnOf final : public CAttribBtn {
public:
    // Binds the kind at compile time, so the class can be constructed without arguments.
    CAttribBtnOf() : CAttribBtn(Kind) {}
};

// Handles the two broadcasts itself and leaves the rest, creation included, to the instance
// procedure of the class for this kind.
template <u32 Kind>
i32 AttribBtnProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_ATTRIB_POINTS:
            // A null result means the message doesn't carry the expected word, and it is then
            // dropped. The first word is the agent.
            if (const uintptr_t* words = AttribWords(wparam, lparam, 1)) {
                CAttribBtn* b = UiCtlInstanceGet<CAttribBtn>(hdr);
                if (b->FollowsAgent((u32)words[0]))
                    b->Refresh();
            }
            return 0;
        case UI_MSG_ATTRIB_CHANGED: {
            u32 agent = 0, attribute = 0;
            CAttribBtn* b = UiCtlInstanceGet<CAttribBtn>(hdr);
            // The order matters: agent and attribute are compared only after AttribChangedOf has
            // reported success.
            if (AttribChangedOf(wparam, lparam, &agent, &attribute) && b->Follows(agent, attribute))
                b->Refresh();
            return 0;
        }
        default:
            return UiCtlInstanceProc<CAttribBtnOf<Kind>>(hdr, wparam, lparam);
    }
}

// The first match wins, so a disabled button never looks pushed or lit, and a pushed one under the
// pointer shows the pushed image.
u32 StateOf(FrameId button) {
    if (!FrameIsEnabled(button))
        return STATE_DISABLED;
    if (Query(button, CTL_BTN_MSG_GET_PUSHED))
        return STATE_PUSHED;
    if (FrameHasMouseFocus(button) || FrameHasFocus(button))
        return STATE_LIT;
    return STATE_NORMAL;
}

// The button's text in the 32 x 32 square centred in the given rectangle, moved by the state:
// left with the pointer over it and once more when disabled; the raise button's sits lower and
// sinks when pushed.
void DrawText(FrameId button, const FrameTextMessage& text) {
    const u32 kind = (u32)FrameGetUserData(button);
    const bool enabled = FrameIsEnabled(button), lit = FrameHasMouseFocus(button) || FrameHasFocus(button);
    const bool pushed = Query(button, CTL_BTN_MSG_GET_PUSHED) != 0;
    // The y axis points up, so a negative dy lowers the text. The lower button rests at (0, -1)
    // and the raise button at (0, -2).
    float dx = lit ? -1.0f : 0.0f, dy;
    if (!enabled)
        dx -= 1;
    if (kind == KIND_DEC) {
        dy = -1;
    } else {
        dy = pushed ? -3.0f : -2.0f;
        // A disabled raise button moves one further left and down than the general rule gives:
        // unlit and not pushed, it ends at (-2, -3), against (-1, -1) for the lower button.
        if (!enabled) {
            dy -= 1;
            dx -= 1;
        }
    }
    FrameRect r = Centred(text.rect);
    r = {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
    // Disabled is tested first, so the pointer over a disabled button doesn't brighten its text.
    const u32 color = !enabled ? TEXT_COLOR_DISABLED : lit ? TEXT_COLOR_LIT : TEXT_COLOR;
    FrameAddText(button, text.text, text.length, r, text.alignFlags, FRAME_TEXT_STYLE_DEFAULT, text.fontFlags,
                 color, text.result, text.models, FRAME_LAYER_TEXT);
}

}  // namespace

i32 AttribBtnDecProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return AttribBtnProc<KIND_DEC>(hdr, wparam, lparam);
}

i32 AttribBtnIncProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return AttribBtnProc<KIND_INC>(hdr, wparam, lparam);
}

// Added on top of the engine button's own procedure. The messages answered here with 0 don't reach
// FrameDefProc; everything else does.
i32 AttribBtnPaintProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: {
            ASSERTMSG(!s_images, "!s_imageList");
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(ATTRIB_BTN_ART, path);
            s_images = FrameImageListCreate(IMAGE_FORMAT, IMAGE_OP, IMAGE_OP_ARG, IMAGE_SIZE, ART_SIZE, path,
                                            IMAGE_COUNT);
            return 0;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_images, "s_imageList");
            HandleClose(s_images);
            // Cleared so that a later registration passes its assertion and a paint can't use the
            // closed list.
            s_images = nullptr;
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            // Other kinds of paint go on to the default procedure.
            if (paint.kind != 0)
                break;
            const u32 kind = (u32)FrameGetUserData(hdr.frameId);
            // Without a list nothing is drawn, yet the paint still counts as handled. The index is
            // state plus four times kind: a pushed raise button takes 2 + 4 * 1 = 6.
            if (s_images)
                FrameAddImage(hdr.frameId, Centred(paint.rect), s_images,
                              StateOf(hdr.frameId) + IMAGES_PER_KIND * kind, paint.value, nullptr);
            return 0;
        }
        case CTL_BTN_MSG_DRAW_TEXT:
            DrawText(hdr.frameId, *reinterpret_cast<const FrameTextMessage*>(wparam));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
