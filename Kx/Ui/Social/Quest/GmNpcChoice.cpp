// An answer line of the NPC dialogue: its icon (by the answer's type) or the skill's image, and
// its text. A press and release of the left button inside it, or the gamepad's accept, raises
// its notification with the answer.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmNpcDialogInt.h"
#include "Kx/Ui/Social/Quest/GmQuestInt.h"

namespace {

// Turns one server answer or body link into a clickable line of the dialogue page. Messages enter
// through GmNpcChoiceProc, which hands nearly all of them to the line's CChoice instance. Class
// registration must come before the first line is created, because it builds the two image lists
// that the lines share. Creation copies the answer's numbers and builds the child frames;
// measuring, layout and hover later find those children by id. Mouse and gamepad input both end in
// Choose, which notifies the parent with the stored record.
constexpr u32 TEXT_STYLE = 0x300, TEXT_FONT = 3, TEXT_FONT_HOVER = 5;
constexpr u32 MOUSE_FLAGS_ALL = 0x3F;
constexpr Coord2u LARGE_SIZE{32, 32}, LARGE_ART{256, 128}, SMALL_SIZE{16, 16}, SMALL_ART{128, 64};
// The large art has room for 8 x 4 = 32 cells, of which 26 are used. The highest large image in
// GmNpcIconOf is 24 and its hover image 25, hence 26; the highest small pair is 20 and 21, hence
// 22.
constexpr u32 LARGE_COUNT = 26, SMALL_COUNT = 22;
constexpr u32 ART_FORMAT = 19, ART_OP = 7, ART_OP_ARG = 18;
constexpr u32 BACK_LAYER = 0;
constexpr Coord2u BACK_ART{32, 32};
constexpr float BORDER = 4, GAP = 4, TEXT_ONLY_HEIGHT = 16, SKILL_SIZE = 32;
constexpr u32 SKILL_TIP_PLACEMENT = 10, SKILL_TIP_ANCHOR = 3;
constexpr u32 GAMEPAD_ACCEPT = 1;

// Owned by the window class, not by a line: set at class registration, closed and nulled at
// unregistration.
HFrameImageList s_large = nullptr;
HFrameImageList s_small = nullptr;

HFrameImageList MakeList(u32 file, Coord2u size, Coord2u art, u32 count) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(file, path);
    return FrameImageListCreate(ART_FORMAT, ART_OP, ART_OP_ARG, size, art, path, count);
}

class CChoice final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto& a = *reinterpret_cast<const NpcDialogButton*>(createParam);
        // Only the numbers are kept. The coded text is consumed here, so its pointer need not
        // outlive creation.
        m_record = {a.type, a.dialogId, a.value};
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLE, GM_NPC_LINE_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(text, TEXT_FONT);
        FrameSetMouseFlags(text, 0, MOUSE_FLAGS_ALL);
        CtlTextMlSetText(text, GmQuestCoded(a.codedText));
        const GmNpcIcon icon = GmNpcIconOf(a.type);
        if (icon.list == GM_NPC_ICON_LARGE || icon.list == GM_NPC_ICON_SMALL) {
            const CtlImageListImage image{icon.list == GM_NPC_ICON_LARGE ? s_large : s_small, icon.image};
            FrameCreate(m_frameId, 0, GM_NPC_LINE_CHILD_ICON, CtlImageListProc, (uintptr_t)&image, nullptr);
        } else if (icon.list == GM_NPC_ICON_SKILL) {
            // A skill past the table leaves the line with text alone; IconSize then reports no
            // width and the line can still be chosen.
            if (a.value >= SKILLS) {
                LogMsg(2, "NPC dialogue: skill %u of an answer is past the table; no image", a.value);
            } else {
                const FrameId skill = FrameCreate(m_frameId, 0, GM_NPC_LINE_CHILD_SKILL, GmCtlSkImageProc, 0, nullptr);
                FrameSendMessage(skill, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, a.value, 0);
                FrameSetMouseFlags(skill, 0, MOUSE_FLAGS_ALL);
                // The tooltip is optional: without a registered procedure the skill image still
                // shows.
                if (const FrameProc tip = GmProcs().skTipProc) {
                    const TipSkillMsgCreate create{a.value, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0};
                    FrameSetTooltip(m_frameId, 0, tip, (uintptr_t)&create, sizeof create);
                    FrameSetTooltipPlacement(m_frameId, SKILL_TIP_PLACEMENT, SKILL_TIP_ANCHOR, {0, 0});
                }
            }
        }
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0 || !mouse.over)
            return;
        m_pressed = true;
        // The pressed state is visible only as the shifted border of OnClientBorder, so a change
        // of it needs a new layout.
        FrameInvalidateLayout(m_frameId);
    }
    void OnMouseUp(const FrameMouseMsg& mouse) override {
        if (mouse.button != 0 || !m_pressed)
            return;
        // The state is settled before Choose, since the parent may answer by closing the dialog. A
        // release outside the line clears the press and chooses nothing.
        m_pressed = false;
        FrameInvalidateLayout(m_frameId);
        if (mouse.over)
            Choose();
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & (1u << BACK_LAYER)))
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(m_hovered ? GM_NPC_ART_LINE_LIT : GM_NPC_ART_LINE, path);
        FrameAddArtSlicedThirds(m_frameId, painted.rect, path, BACK_ART, ART_OP, ART_OP_ARG, BACK_LAYER, nullptr);
    }
    void OnMouseFocus(bool gained) override {
        // Compared before m_hovered is overwritten, so a repeated notice does not repaint the
        // background.
        if (gained != m_hovered)
            FrameInvalidateLayers(m_frameId, 1u << BACK_LAYER);
        m_hovered = gained;
        FrameSetTextStyle(Child(GM_NPC_LINE_CHILD_TEXT), gained ? TEXT_FONT_HOVER : TEXT_FONT);
        if (const FrameId icon = Child(GM_NPC_LINE_CHILD_ICON)) {
            HFrameImageList list = nullptr;
            u32 index = 0;
            CtlImageListGetImage(icon, &list, &index);
            if (list) {
                // Setting or clearing the lowest bit moves within a pair: 20 becomes 21 on hover
                // and 21 goes back to 20. Repeating either step changes nothing.
                CtlImageListSetImage(icon, list, gained ? (index | 1) : (index & ~1u));
                // The handle received from CtlImageListGetImage is closed here, after its last
                // use; the file's own s_large and s_small stay open.
                HandleClose(list);
            }
        }
        if (const FrameId skill = Child(GM_NPC_LINE_CHILD_SKILL))
            FrameSendMessage(skill, GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT, gained, 0);
    }
    // Pressed, left and top become 5 while right and bottom become 3. Both sums stay 8, so the
    // content moves right and down without changing size.
    void OnClientBorder(float border[4]) override {
        // Left, bottom, right, top; pressed, the content shifts by one unit.
        border[0] = m_pressed ? BORDER + 1 : BORDER;
        border[1] = m_pressed ? BORDER - 1 : BORDER;
        border[2] = m_pressed ? BORDER - 1 : BORDER;
        border[3] = m_pressed ? BORDER + 1 : BORDER;
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 icon = IconSize();
        // The text gets what the image and gap leave: 250 wide with a 32 wide icon gives 214. The
        // gap is counted even without an image, as in OnLayout.
        const float rest = measure.maxWidth - icon.x - GAP;
        const FrameVec2 text = FrameMeasure(Child(GM_NPC_LINE_CHILD_TEXT), {rest > 0 ? rest : 0, 0});
        measure.answer[0] = icon.x + GAP + text.x;
        measure.answer[1] = icon.y > text.y ? icon.y : text.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        const FrameVec2 icon = IconSize();
        // OnCreate makes at most one of the two children, so the order of the lookup does not
        // matter.
        const FrameId image = Child(GM_NPC_LINE_CHILD_ICON) ? Child(GM_NPC_LINE_CHILD_ICON) : Child(GM_NPC_LINE_CHILD_SKILL);
        if (image)
            FrameSetRect(image, {f.x0, f.y0 + (f.y1 - f.y0 - icon.y) / 2}, icon);
        const float left = f.x0 + icon.x + GAP;
        FrameSetRect(Child(GM_NPC_LINE_CHILD_TEXT), {left, f.y0}, {f.x1 > left ? f.x1 - left : 0, f.y1 - f.y0});
    }
    // The gamepad's accept chooses the line.
    bool OnGamepad(const u32* record) {
        // False lets GmNpcChoiceProc pass the action on to the common instance handling.
        if (record[1] != GAMEPAD_ACCEPT)
            return false;
        Choose();
        return true;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    FrameVec2 IconSize() const {
        if (const FrameId icon = Child(GM_NPC_LINE_CHILD_ICON))
            return FrameMeasure(icon, {0, 0});
        if (Child(GM_NPC_LINE_CHILD_SKILL))
            return {SKILL_SIZE, SKILL_SIZE};
        // Without an image the line is still at least 16 high, as OnMeasure takes the larger of
        // this and the text's height.
        return {0, TEXT_ONLY_HEIGHT};
    }
    // The parent receives the address of this line's own record, which is valid only as long as
    // the line exists.
    void Choose() { FrameNotifyParent(m_frameId, GM_NPC_LINE_NOTIFY_CHOSEN, (uintptr_t)&m_record, 0); }

    GmNpcChoiceRecord m_record{};
    bool m_pressed = false;
    bool m_hovered = false;
};

}  // namespace

i32 GmNpcChoiceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_large && !s_small, "!s_iconLargeImageList && !s_iconSmallImageList");
            s_large = MakeList(GM_NPC_ART_ICONS_LARGE, LARGE_SIZE, LARGE_ART, LARGE_COUNT);
            s_small = MakeList(GM_NPC_ART_ICONS_SMALL, SMALL_SIZE, SMALL_ART, SMALL_COUNT);
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_large)
                HandleClose(s_large);
            if (s_small)
                HandleClose(s_small);
            // Nulling both lets a later registration pass its assertion.
            s_large = s_small = nullptr;
            break;
        case FRAME_MSG_GAMEPAD_ACTION:
            // The instance slot is checked before use; a handled accept returns 1 and skips
            // UiCtlInstanceProc.
            if (hdr.param && *hdr.param && UiCtlInstanceGet<CChoice>(hdr)->OnGamepad((const u32*)wparam))
                return 1;
            break;
        default: break;
    }
    return UiCtlInstanceProc<CChoice>(hdr, wparam, lparam);
}

GmNpcIcon GmNpcIconOf(u32 type) {
    constexpr u32 L = GM_NPC_ICON_LARGE, S = GM_NPC_ICON_SMALL;
    constexpr GmNpcIcon TABLE[] = {
        {L, 20}, {L, 12}, {L, 14}, {L, 2},  {L, 16}, {L, 8},  {L, 10}, {L, 6},  {L, 22}, {L, 18},  // 0-9
        {L, 24}, {S, 0},  {GM_NPC_ICON_NONE, 0}, {S, 10}, {S, 12}, {S, 2}, {L, 0}, {L, 2}, {S, 4}, {S, 20},  // 10-19
        {S, 18}, {S, 6},  {S, 8},  {L, 4},  {S, 10}, {S, 12}, {S, 14}, {GM_NPC_ICON_SKILL, 0}, {S, 16},  // 20-28
    };
    // Types past 28 get no icon. Type 13, for example, gives small image 10.
    return type < sizeof TABLE / sizeof TABLE[0] ? TABLE[type] : GmNpcIcon{GM_NPC_ICON_NONE, 0};
}

// The result is an answer type, not an image index: link 127 gives type 26, which GmNpcIconOf
// turns into small image 14. No result is the skill or web type, so a link line never opens a web
// page.
u32 GmNpcLinkIconType(u32 dialogId) {
    switch (dialogId) {
        case 127: return 26;
        case GM_NPC_DIALOG_ID_CLOSE: return 15;
        case 130: return 21;
        default: return 11;
    }
}
