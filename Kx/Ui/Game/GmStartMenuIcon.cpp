// The start menu's item icon: a 24 x 24 button showing the item's cell of the shared icon sheet
// by its state. Inside a menu entry it only lights with the entry; placed on the game view it
// is a shortcut that opens its item when clicked, shows the item's label as a tooltip and is
// dragged to another place (or onto the bar, which removes it).
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmStartMenu.h"
#include "Kx/Ui/Game/GmStartMenuInt.h"

namespace {

constexpr u32 ICON_STYLE_ADDED = UI_CTL_BTN_STYLE_FACE;
constexpr f32 SIDE = START_MENU_ICON_SIDE, DRAG_DISTANCE = 8;
constexpr u32 DRAG_TINT = 0x80808080;
constexpr f32 DRAG_SCALE = 0.875f;
constexpr u32 HOVER_HOT_X = 7, HOVER_HOT_Y = 14;
// Tooltip points: the owner's and the tip's corners (FrameTipPoint) by the icon's half of the
// screen.
constexpr u32 TIP_LEFT = FrameTipPoint::X0 | FrameTipPoint::Y1, TIP_RIGHT = FrameTipPoint::X1 | FrameTipPoint::Y1;
constexpr u32 TIP_FLIP = FrameTipPoint::Y1 - FrameTipPoint::Y0;

struct IconSheet {
    HFrameImageList list = nullptr;
    u32 instances = 0;
};
IconSheet s_sheet;

class CGmStartMenuIcon final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t item) override {
        ASSERTMSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
        m_item = (u32)item;
        m_firstCell = START_MENU_ICON_CELL[m_item] * 4;
        FrameSetMouseFlags(m_frameId, MOUSE_FLAG_DROP, 0);
        if (!s_sheet.instances++) {
            ASSERTMSG(!s_sheet.list, "!s_icons");
            s_sheet.list = GmStartMenuArtImageList(START_MENU_ART_ICONS, {START_MENU_ICON_SIDE, START_MENU_ICON_SIDE},
                                                   START_MENU_ICON_CELLS);
        }
        if (!FrameTestStyles(m_frameId, START_MENU_ICON_STYLE_NO_TIP)) {
            const char16_t* label = StartMenuGetLabel(m_item);
            FrameSetTooltip(m_frameId, 0, UiTipTextProc, (uintptr_t)label, (StrLen(label) + 1) * (u32)sizeof(char16_t));
        }
    }
    void OnDestroy() override {
        ASSERTMSG(s_sheet.list, "s_icons");
        if (!--s_sheet.instances) {
            HandleClose(s_sheet.list);
            s_sheet.list = nullptr;
        }
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u) || !s_sheet.list)
            return;
        const bool lit = m_highlight || FrameHasMouseFocus(m_frameId) || FrameHasFocus(m_frameId);
        const bool pressed = CtlQueryMsg73(m_frameId) || CtlQueryMsg72(m_frameId);
        const u32 state = (lit ? 3 : 2) & (pressed ? 3 : 1);
        // The cell's 24 units over a frame of 21 show it whole: it reaches 3 units above the top.
        const FrameRect rect{0, 0, painted.width * SIDE / 21, painted.height + 3};
        FrameAddImage(m_frameId, rect, s_sheet.list, m_firstCell + state, 0, nullptr);
    }
    void OnMouseFocus(bool gained) override {
        if (FrameTestStyles(m_frameId, START_MENU_ICON_STYLE_CURSORS)) {
            if (gained)
                GmStartMenuSetCursor(m_frameId, START_MENU_ART_CURSOR_HOVER, HOVER_HOT_X, HOVER_HOT_Y);
            else
                GmStartMenuSetCursor(m_frameId, START_MENU_ART_CURSOR_NORMAL, 0, 0);
        }
        FrameNotifyParent(m_frameId, START_MENU_ICON_NOTIFY_HOVER, gained ? 1 : 0, 0);
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override { m_press.Down(mouse); }
    void OnMouseMove(const FrameMouseMsg& mouse) override {
        if (!m_press.StartsDrag(mouse, DRAG_DISTANCE))
            return;
        GmStartMenuBeginDrag(m_frameId, StartMenuIconMakeDragModel(m_item, GM_START_MENU_DRAG_SIZE, GM_START_MENU_DRAG_HOT_SPOT),
                             START_MENU_DRAG_ICON, m_item);
    }
    void OnPlacement(const FrameMsgRectChanged& rect) override {
        const u32 corner = rect.x <= rect.parentWidth / 2 ? TIP_LEFT : TIP_RIGHT;
        const bool lower = rect.y <= rect.parentHeight / 2;
        FrameSetTooltipPlacement(m_frameId, lower ? corner : corner - TIP_FLIP, lower ? corner - TIP_FLIP : corner, {0, 0});
    }
    void OnMeasure(FrameMsgMeasure& measure) override { measure.answer[0] = measure.answer[1] = SIDE; }

    // Where the drag ended: on the bar (remove me) or elsewhere on the parent (move me there).
    void OnDragEnd(const FrameDragMsg& drag) {
        GmStartMenuEndDrag(m_frameId);
        m_press.pressed = false;
        if (drag.accepted == START_MENU_DRAG_ENTRY) {
            FrameNotifyParent(m_frameId, START_MENU_ICON_NOTIFY_REMOVE, 0, 0);
        } else if (drag.accepted == START_MENU_DRAG_ICON) {
            const FrameVec2 point = GmStartMenuDropPoint(m_frameId, drag, FrameGetParent(m_frameId));
            FrameNotifyParent(m_frameId, START_MENU_ICON_NOTIFY_MOVED, (uintptr_t)&point, 0);
        }
    }
    // A release that ended a drag is no click: the button below sees it off the icon.
    bool TakeDragRelease() { return m_press.End(); }
    void SetHighlight(bool on) {
        if (on == m_highlight)
            return;
        m_highlight = on;
        FrameInvalidateContent(m_frameId);
    }

    u32 m_item = START_MENU_ITEMS;
    u32 m_firstCell = 0;
    GmStartMenuPress m_press;
    bool m_highlight = false;
};

}  // namespace

HGrModel StartMenuIconMakeDragModel(u32 item, FrameVec2 size, FrameVec2 hotSpot) {
    ASSERTMSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
    (void)hotSpot;
    if (!s_sheet.instances || !s_sheet.list)
        return nullptr;
    FrameVec2 texSize, texPos;
    HGrMaterial material = FrameImageListGetImage(s_sheet.list, START_MENU_ICON_CELL[item] * 4, &texSize, &texPos);
    if (!material)
        return nullptr;
    // The cell shrunk to seven eighths about the middle of the drag frame.
    const f32 w = size.x * DRAG_SCALE, h = size.y * DRAG_SCALE;
    const FrameRect rect{(size.x - w) / 2, (size.y - h) / 2, (size.x + w) / 2, (size.y + h) / 2};
    HGrModel model = FrameBuildQuad(rect, texPos, {texPos.x + texSize.x, texPos.y + texSize.y}, material);
    HandleClose(material);
    if (model)
        GrModelSetColor(model, DRAG_TINT);
    return model;
}

i32 GmStartMenuIconProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlBtnProc;
            *base->styles |= ICON_STYLE_ADDED;
            *base->baseCreateParam = 0;
            return 0;
        }
        // The icon is its picture: no face, no margins.
        case FRAME_MSG_PAINT:
            if (reinterpret_cast<const FramePaintMsg*>(wparam)->kind == 0)
                return 0;
            break;
        case FRAME_MSG_CLIENT_BORDER: return 0;
        case FRAME_MSG_DRAG_MOVE:
            GmStartMenuDragCursor(hdr.frameId, reinterpret_cast<const FrameDragMsg*>(wparam)->accepted);
            return 0;
        case FRAME_MSG_DRAG_END:
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CGmStartMenuIcon>(hdr)->OnDragEnd(*reinterpret_cast<const FrameDragMsg*>(wparam));
            return 0;
        case FRAME_MSG_DRAG_OVER: {
            const auto& drag = *reinterpret_cast<const FrameDragMsg*>(wparam);
            if (drag.dragType == START_MENU_DRAG_ICON && drag.accepted)
                *reinterpret_cast<u32*>(drag.accepted) = START_MENU_DRAG_ICON;
            return 0;
        }
        case FRAME_MSG_MOUSE_UP:
            if (hdr.param && *hdr.param && UiCtlInstanceGet<CGmStartMenuIcon>(hdr)->TakeDragRelease()) {
                FrameMouseMsg off = *reinterpret_cast<const FrameMouseMsg*>(wparam);
                off.over = 0;
                return UiCtlInstanceProc<CGmStartMenuIcon>(hdr, (uintptr_t)&off, lparam);
            }
            break;
        case START_MENU_ICON_MSG_HIGHLIGHT: UiCtlInstanceGet<CGmStartMenuIcon>(hdr)->SetHighlight(wparam != 0); return 0;
        case START_MENU_ICON_MSG_DRAG_MODEL: {
            const auto& ask = *reinterpret_cast<const StartMenuDragModelAsk*>(wparam);
            *reinterpret_cast<HGrModel*>(lparam) =
                StartMenuIconMakeDragModel(UiCtlInstanceGet<CGmStartMenuIcon>(hdr)->m_item, ask.size, ask.hotSpot);
            return 0;
        }
        default: break;
    }
    return UiCtlInstanceProc<CGmStartMenuIcon>(hdr, wparam, lparam);
}
