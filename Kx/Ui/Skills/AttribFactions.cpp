// The character sheet's factions page: the character's standing with each faction as a bar of
// its current points against the faction's maximum. The three factions of the other lands show
// only on a map of theirs or once the character has points with one of them; the home faction
// always shows, first. Rows separate themselves from the next one with a line.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Skills/AttribFrame.h"
#include "Kx/Ui/Skills/AttribInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 VIEW_STYLE = 0x20080, CHILD_STYLE = 0x300, NAME_STYLE = 0x80300;
constexpr u32 NAME_COLOR = 0xffffeab8, BAR_SKIN = 6;
constexpr float ICON_SIDE = 32, ICON_GAP = 4;
constexpr TextId TEXT_POINTS = 31262;
// HOME_FACTION is an index into FACTIONS and also the code of that faction's row in the list.
constexpr u32 HOME_FACTION = 2, MAP_VALUE_OTHER_LANDS = 2;
constexpr u32 TIP_PLACE = 10, TIP_ANCHOR = 3;
constexpr u32 PLACE_LEFT_TOP_FIXED = 0x94, PLACE_TOP_ACROSS = 0x130;
// The icon's texture and material.
constexpr u32 ICON_TEXTURE_FLAGS = 0x20, ICON_OP = 7, ICON_OP_ARG = 18, ICON_MATERIAL_FLAGS = 0x3e0;

// Per faction: the stat of its current points, of its total points and the UI message of a
// change of its maximum (its icon: ATTRIB_FACTION_ICONS).
struct Faction {
    // The page follows totalStat to decide which rows show; a row follows currentStat and
    // maxChanged for its bar.
    u32 currentStat, totalStat, maxChanged;
};
// The position is the faction's number. It also selects the icon, the name, the maximum and the
// row, so entries can't be reordered on their own.
constexpr Faction FACTIONS[ATTRIB_FACTIONS] = {{1, 2, UI_MSG_CHAR_COUNTER_A},
                                               {3, 4, UI_MSG_CHAR_COUNTER_B},
                                               {11, 12, UI_MSG_CHAR_COUNTER_C},
                                               {5, 6, UI_MSG_CHAR_COUNTER_D}};
// The stats whose points let the other lands' factions show.
constexpr u32 OTHER_LANDS_STATS[] = {2, 4, 6};

FrameId Child(FrameId f, u32 code) {
    return FrameGetChild(f, code);
}

// The rows live in the view's page and not directly under the factions frame. Gives 0 when there
// is no view or the view doesn't answer.
FrameId PageOf(FrameId page) {
    FrameId list = 0;
    if (const FrameId view = Child(page, ATTRIB_FACTIONS_CHILD_VIEW))
        FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
    return list;
}

// Builds file, texture, material and image in turn. If the texture or the material can't be made,
// the image is left as it was.
void SetIcon(FrameId image, u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, ICON_TEXTURE_FLAGS);
    if (!texture)
        return;
    const u32 op = ICON_OP, arg = ICON_OP_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, ICON_MATERIAL_FLAGS, 0);
    if (material) {
        const FrameImageRecord record{material, {0, 0}, {1, 1}, {ICON_SIDE, ICON_SIDE}};
        FrameSendMessage(image, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&record, 0);
        // This function closes the handles it created once the image control has had the message;
        // the texture is closed even when no material came of it.
        HandleClose(material);
    }
    HandleClose(texture);
}

// Owns the scrolling view and the list in it. The rows are created once and afterwards only shown,
// hidden or moved, while each row keeps its own bar up to date.
class AttribFactions final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const CtlViewPage page{0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLE, ATTRIB_FACTIONS_CHILD_VIEW, UiCtlViewProc,
                                         (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        // The list is the page the view made from the record above, so it has to be asked for
        // after the view is created.
        const FrameId list = PageOf(m_frameId);
        // The faction number is passed twice: as the item's code, by which the list finds the row
        // later, and as the row's create parameter.
        for (u32 faction = 0; faction < ATTRIB_FACTIONS; ++faction)
            CtlFrameListAddItem(list, 0, faction, AttribFactionRowProc, faction);
        AttribFactionsUpdateRows();
        FrameRegisterBroadcast(m_frameId, UI_MSG_STAT_CHANGED);
    }
    // Works out the visibility of all rows from scratch, so repeated calls do no harm. For a
    // character with no points on a map whose value isn't 2, only row 2 remains.
    void AttribFactionsUpdateRows() {
        const FrameId list = PageOf(m_frameId);
        bool others = GmProcs().missionGetMapValue1() == MAP_VALUE_OTHER_LANDS;
        // One nonzero total is enough to show all three rows, and once the answer is yes no
        // further stat is read. The home faction's total, stat 12, has no say.
        for (u32 stat : OTHER_LANDS_STATS)
            others = others || GmProcs().charGetStat(stat) != 0;
        for (u32 faction = 0; faction < ATTRIB_FACTIONS; ++faction)
            CtlFrameListShowItem(list, faction, faction == HOME_FACTION || others);
        // The rows were added in the order 0, 1, 2, 3, so the home faction would otherwise stand
        // third.
        CtlFrameListMoveItem(list, HOME_FACTION, CTL_FRAMELIST_FIRST, 0);
        // Comes last so that it works on the list after the rows have been shown, hidden and
        // moved.
        AttribUpdateRowFlags(list);
    }
};

// One row: icon, name and bar. The base class supplies the separator and the placing helpers, and
// this class tells it which child code the separator has and where the content goes.
class CAttribFactionRow final : public AttribRow {
public:
    void OnCreate(uintptr_t createParam) override {
        m_faction = (u32)createParam;
        // The number indexes FACTIONS and the icon table from here on, so it is checked before the
        // first use.
        ASSERTMSG(m_faction < ATTRIB_FACTIONS, "m_charFaction < CHAR_FACTIONS");
        MakeSeparator();
        SetIcon(FrameCreate(m_frameId, 0, ATTRIB_FACTION_CHILD_ICON, CtlImgProc, 0, nullptr),
                ATTRIB_FACTION_ICONS[m_faction]);
        // A bar procedure supplied through GmProcs takes precedence; the standard one is the
        // fallback.
        const FrameProc barProc =
            GmProcs().progressStatProc ? GmProcs().progressStatProc : UiCtlProgressStatProc;
        const FrameId bar =
            FrameCreate(m_frameId, CHILD_STYLE, ATTRIB_FACTION_CHILD_BAR, barProc, 0, nullptr);
        // Takes all mouse flags away from the bar. The tooltip below belongs to the row frame and
        // not to the bar.
        FrameSetMouseFlags(bar, 0, ~0u);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, BAR_SKIN, 0);
        const FrameId name =
            FrameCreate(m_frameId, NAME_STYLE, ATTRIB_FACTION_CHILD_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetColor(name, NAME_COLOR);
        CtlTextSetText(name, TextEncodeId(ConstCharFactionGet(m_faction)));
        AttribSetTip(m_frameId, ATTRIB_TIP_FACTION, m_faction, TIP_PLACE, TIP_ANCHOR);
        // Fills the bar before any message has arrived; the bar child must exist by now.
        AttribFactionRowRefresh();
        FrameRegisterBroadcast(m_frameId, UI_MSG_STAT_CHANGED);
        // Each row registers for the maximum message of its own faction alone, which is why the
        // procedure can refresh on it without comparing anything.
        FrameRegisterBroadcast(m_frameId, FACTIONS[m_faction].maxChanged);
    }
    // Reads both values anew, whichever of them changed, since the caption contains the two
    // together.
    void AttribFactionRowRefresh() {
        const u32 max = GmProcs().charGetFactionMax(m_faction);
        const u32 current = GmProcs().charGetStat(FACTIONS[m_faction].currentStat);
        const FrameId bar = Child(m_frameId, ATTRIB_FACTION_CHILD_BAR);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, max, 0);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, current, 0);
        // The two numbers fill consecutive parameter slots, current first and maximum second; the
        // closing 0u ends the parameter list.
        FrameSendMessage(
            bar, CTL_PROGRESS_MSG_SET_CAPTION,
            (uintptr_t)TextEncode(TEXT_POINTS, TEXT_PARAM_NUM1, current, TEXT_PARAM_NUM1 + 1, max, 0u), 0);
    }
    u32 CurrentStat() const { return FACTIONS[m_faction].currentStat; }

private:
    u32 SeparatorCode() const override { return ATTRIB_FACTION_CHILD_SEPARATOR; }
    // The icon at the left, the name and the bar beside it, at least as tall as the icon.
    void PlaceContent(FrameRect* m, bool measuring) override {
        PlaceChild(ATTRIB_FACTION_CHILD_ICON, PLACE_LEFT_TOP_FIXED, m, measuring,
                   AttribSized(FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT, ICON_SIDE,
                               ICON_SIDE));
        FrameMarginsShrink(ICON_GAP, FrameMargin::LEFT, m);
        // The top edge is y1 and it moves down as children are placed, so the difference from this
        // value is the height that the name and bar use.
        const float textTop = m->y1;
        PlaceChild(ATTRIB_FACTION_CHILD_NAME, PLACE_TOP_ACROSS, m, measuring);
        PlaceChild(ATTRIB_FACTION_CHILD_BAR, PLACE_TOP_ACROSS, m, measuring);
        const float taken = textTop - m->y1;
        // Makes up the missing height. If name and bar take 26, another 6 is cut from the top so
        // that the row uses the icon's 32; if they take 40, nothing is added.
        if (ICON_SIDE > taken)
            FrameMarginsShrink(ICON_SIDE - taken, FrameMargin::TOP, m);
    }

    // Starts one past the last valid faction, so a row that has not been created yet can't pass
    // for faction 0.
    u32 m_faction = ATTRIB_FACTIONS;
};

}  // namespace

i32 AttribFactionsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_STAT_CHANGED) {
        // These are the totals 2, 4 and 6, the same stats as in OTHER_LANDS_STATS; the two places
        // must be changed together. Index 2 is absent because the home faction's total doesn't
        // affect which rows show.
        if (wparam == FACTIONS[0].totalStat || wparam == FACTIONS[1].totalStat ||
            wparam == FACTIONS[3].totalStat)
            UiCtlInstanceGet<AttribFactions>(hdr)->AttribFactionsUpdateRows();
        return 0;
    }
    return UiCtlInstanceProc<AttribFactions>(hdr, wparam, lparam);
}

i32 AttribFactionRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case ATTRIB_ROW_MSG_SET_FLAGS:
            UiCtlInstanceGet<CAttribFactionRow>(hdr)->SetFlags((u32)wparam);
            return 0;
        case UI_MSG_STAT_CHANGED: {
            CAttribFactionRow* row = UiCtlInstanceGet<CAttribFactionRow>(hdr);
            // The broadcast reaches all rows with the stat's number in wparam, so each one picks
            // out its own.
            if (wparam == row->CurrentStat())
                row->AttribFactionRowRefresh();
            return 0;
        }
        case UI_MSG_CHAR_COUNTER_A:
        case UI_MSG_CHAR_COUNTER_B:
        case UI_MSG_CHAR_COUNTER_C:
        case UI_MSG_CHAR_COUNTER_D:
            UiCtlInstanceGet<CAttribFactionRow>(hdr)->AttribFactionRowRefresh();
            return 0;
        default:
            return UiCtlInstanceProc<CAttribFactionRow>(hdr, wparam, lparam);
    }
}
